// A conversion run stopped while a large file is written, and a source one
// of whose pages cannot be read, in the built program: the file it would
// replace stays as it was, and every page that can be written is. The
// screenshots of the steps are kept under ArtifactDir()/acceptance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program/acceptance/acceptance_run_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace acceptancerun;

// A picture of noise from a fixed generator: no writer packs it small, so
// its save takes many progress reports (rows, or JPEG 2000 tiles of 1024).
void MakeNoise(const fs::path& Path, int32_t W, int32_t H) {
  fs::create_directories(Path.parent_path());
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(W, H);
  uint32_t state = 12345;
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < 3 * W; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = static_cast<uint8_t>(state >> 24);
    }
  }
  ASSERT_TRUE(SavePng(b, Path.string()));
}

std::string Bytes(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> NamesIn(const fs::path& Folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary file the writer fills before it replaces Target holds at
// least Bytes: its name is "." + Target's name + "." + 12 hex digits +
// ".tmp".
bool WritingInto(const fs::path& Target, uintmax_t Bytes = 0) {
  const std::string start = "." + Target.filename().string() + ".";
  std::error_code ec;
  for (const std::string& name : NamesIn(Target.parent_path()))
    if (name.rfind(start, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
      const uintmax_t size = fs::file_size(Target.parent_path() / name, ec);
      if (!ec && size >= Bytes) return true;
    }
  return false;
}

class StoppedRun : public AcceptanceRun {
 protected:
  // The program started, everything in In added to the input list (files
  // only, no options: no tab stop more) and Start pressed, by keys alone.
  void StartRunOf(TProgramDriver& P, const fs::path& In) {
    Start(P);
    AddAllOf(P, In);
    std::vector<std::string> keys = Tabs("BntAddAll", "BntStart");
    keys.push_back("Return");
    ASSERT_TRUE(P.Keys(keys));
  }
  // big.png (3072 x 2048 of noise) converted to Format over an earlier
  // out/big<Extension>, the question answered Yes; Cancel (Escape) pressed
  // while the new file is being written, once its temporary file holds
  // Written bytes. The earlier file stays byte for byte, no temporary file
  // is left, the row says the file was stopped and kept, and the window
  // says the run stopped with no file done.
  void CancelWhileWriting(int32_t Format, const std::string& Extension, uintmax_t Written = 0) {
    const fs::path in = Root.Path() + "in", out = Root.Path() + "out";
    MakeNoise(in / "big.png", 3072, 2048);
    const fs::path target = out / ("big" + Extension);
    MakePicture(out / "earlier.png", 64, 48, 30, 90, 200);
    fs::rename(out / "earlier.png", target);
    const std::string earlier = Bytes(target);
    TProgramDriver p(Root.Path() + Name);
    PresetConvertSettings(p, out, [&](TPictovalSettings& s) { s.OutputFormat = Format; });
    StartRunOf(p, in);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&] { return gAcceptance->Input.FindShownWindow("Confirm") != 0; }, "the question"));
    ASSERT_TRUE(p.Settle());
    p.Shot(Name + "-question");
    // Yes has the focus; the run goes on at once, so nothing settles.
    ASSERT_TRUE(p.Chord("Return"));
    ASSERT_TRUE(WaitFor([&] { return WritingInto(target, Written); }, "the new file to be written"));
    // Escape reaches the program while the writer is still at its work.
    ASSERT_TRUE(p.Pause());
    const bool pressed = p.Chord("Escape");
    p.Resume();
    ASSERT_TRUE(pressed);
    TPixels screen;
    TArea dialog{};
    ASSERT_TRUE(RunUntil(p, "Stopped: 0 of 1 file done", screen, dialog))
        << "the window does not say the run stopped with no file done";
    p.Shot(Name + "-stopped");
    EXPECT_EQ(gAcceptance->Input.FindShownWindow("Error"), 0u);
    EXPECT_TRUE(Bytes(target) == earlier) << "the earlier file was replaced";
    EXPECT_EQ(NamesIn(out), std::vector<std::string>{target.filename().string()}) << "a temporary file was left";
    EXPECT_TRUE(ShowsWholeReason(p, screen, dialog, 0, "Stopped: the file there was kept as it was"))
        << "the row does not say the file was stopped";
    p.Shot(Name + "-row");
    // Done closes the window.
    ASSERT_TRUE(p.Keys({"Return"}));
    ExpectCleanClose(p);
  }
};

TEST_F(StoppedRun, CancelWhileAJpeg2000FileIsWrittenKeepsTheOldFile) {
  Name = "stop-jp2";
  CancelWhileWriting(4, ".jp2");
}

TEST_F(StoppedRun, CancelWhileAPngFileIsWrittenKeepsTheOldFile) {
  Name = "stop-png";
  CancelWhileWriting(3, ".png");
}

// A GIF's compressed data goes out to its file as it is made: Escape while
// the file grows, a megabyte into it, is taken before the file is committed.
TEST_F(StoppedRun, CancelWhileAGifFileIsWrittenOutKeepsTheOldFile) {
  Name = "stop-gif";
  CancelWhileWriting(2, ".gif", 1 << 20);
}

// A TIFF of three pages (red, green, blue) whose second page is Deflate
// data, which the reader refuses, converted to JPEG: pages 1 and 3 are
// written, no box interrupts the run, the row counts two of three pages
// written and names page 2 with why, and the window counts the file apart
// from the files done.
TEST_F(StoppedRun, AnUnreadablePageIsNamedAndThePagesAroundItAreWritten) {
  for (const char* tool : {"convert", "tiffcp"})
    if (!HaveTool(tool)) {
      if (RunningInCI()) FAIL() << tool << " is not installed (Debian packages imagemagick, libtiff-tools)";
      GTEST_SKIP() << tool << " is not installed (Debian packages imagemagick, libtiff-tools)";
    }
  Name = "run-unreadable-page";
  const fs::path in = Root.Path() + "in", out = Root.Path() + "out", parts = Root.Path() + "parts";
  fs::create_directories(in);
  fs::create_directories(out);
  fs::create_directories(parts);
  const char* const colours[] = {"rgb(220,20,20)", "rgb(20,220,20)", "rgb(20,20,220)"};
  std::vector<std::string> pages;
  for (int32_t i = 0; i < 3; ++i) {
    pages.push_back((parts / ("p" + std::to_string(i) + ".tif")).string());
    const TToolRun r = RunToolCaptured({ToolPath("convert"), "-size", "320x240", std::string("xc:") + colours[i],
                                        "-compress", i == 1 ? "Zip" : "None", pages.back()});
    ASSERT_EQ(r.ExitStatus, 0) << pages.back();
  }
  // tiffcp keeps each page's own compression.
  ASSERT_EQ(RunToolCaptured({ToolPath("tiffcp"), pages[0], pages[1], pages[2], (in / "x.tif").string()}).ExitStatus, 0);
  TProgramDriver p(Root.Path() + "unreadable-page");
  PresetConvertSettings(p, out, [&](TPictovalSettings& s) { s.OutputFormat = 0; });
  StartRunOf(p, in);
  if (HasFatalFailure()) return;
  TPixels screen;
  TArea dialog{};
  ASSERT_TRUE(RunUntil(p, "Finished: 0 of 1 file done, 1 with failed pages", screen, dialog))
      << "the window does not count the file apart";
  p.Shot(Name + "-ended");
  EXPECT_EQ(gAcceptance->Input.FindShownWindow("Error"), 0u) << "a box for a page refused before writing";
  EXPECT_TRUE(ShowsWholeReason(p, screen, dialog, 0,
                               "Partly done, 2 of 3 pages written; page 2 failed: TIFF compression 8 (Deflate) is "
                               "not supported"))
      << "the row does not name page 2";
  p.Shot(Name + "-hint");
  EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"x.jpg", "x_(3).jpg"}));
  int32_t w = 0, h = 0;
  const int64_t red = CentreOf(out / "x.jpg", w, h), blue = CentreOf(out / "x_(3).jpg", w, h);
  EXPECT_TRUE((red >> 16) > 180 && (red & 0xFF) < 60) << std::hex << red;
  EXPECT_TRUE((blue & 0xFF) > 180 && (blue >> 16) < 60) << std::hex << blue;
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  ASSERT_TRUE(p.Keys({"Return"}));
  ExpectCleanClose(p);
}

}  // namespace
