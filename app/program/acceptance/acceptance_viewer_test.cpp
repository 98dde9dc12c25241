// The picture viewer as a user meets it: the built pictoval on a private X
// server (program_driver_testing.h), its keys sent as the keyboard sends
// them. Screenshots go to ArtifactDir()/acceptance as viewer-*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/acceptance_run_testing.h"
#include "app/program/acceptance/program_driver_testing.h"
#include "platform/gui/graphics.h"

namespace {

class Viewer : public TAcceptanceCase {
 protected:
  TempDir Root{"viewer"};

  // The title of the window that has the keyboard.
  static std::string FocusTitle() {
    const unsigned long w = gAcceptance->Input.FocusWindow();
    return w != 0 ? gAcceptance->Input.Title(w) : std::string();
  }
  // The zoom the viewer's title shows ("( 52% )"), or "" while no viewer
  // has the keyboard.
  static std::string ShownZoom() {
    const std::string title = FocusTitle();
    if (title.rfind("View - ", 0) != 0) return std::string();
    const size_t open = title.rfind("( ");
    return open != std::string::npos ? title.substr(open) : std::string();
  }
  // The viewer opened by keys on the only file of Dir, as Return on the file
  // list opens it: the screen once it has settled, and the viewer's area.
  void OpenViewerOn(TProgramDriver& P, const std::filesystem::path& Dir, acceptancerun::TPixels& Screen,
                    acceptancerun::TArea& Area) {
    ASSERT_TRUE(P.Keys(ConvertTabs("Pages", "SourceFolder")));
    ASSERT_TRUE(P.Type(Dir.string()));
    ASSERT_TRUE(P.Keys({"Return", "Home", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return !ShownZoom().empty() && P.Settle(); })) << "no viewer: " << FocusTitle();
    const unsigned long w = gAcceptance->Input.FocusWindow();
    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(gAcceptance->Input.Geometry(w, x, y, width, height));
    Area = acceptancerun::TArea{x, y, x + width, y + height};
    ASSERT_TRUE(P.Grab(Screen));
  }
  // A pixel of the screen as 0xRRGGBB is near the colour.
  static bool Near(const acceptancerun::TPixels& Screen, int32_t X, int32_t Y, uint32_t Colour) {
    const uint32_t p = Screen[size_t(Y) * TProgramDriver::kScreenW + size_t(X)];
    for (int shift : {16, 8, 0})
      if (std::abs(int32_t((p >> shift) & 0xFF) - int32_t((Colour >> shift) & 0xFF)) > 40) return false;
    return true;
  }
  // The bar's line, in its skinned label's font (Arial of 14 pixels) or
  // another of the program's.
  static bool BarShows(const acceptancerun::TPixels& Screen, const String& Text, acceptancerun::TArea Bar) {
    return acceptancerun::ShowsTextIn(Screen, Text, "Arial", Bar, 14) ||
           acceptancerun::ShowsTextIn(Screen, Text, "Arial", Bar) || acceptancerun::ShowsText(Screen, Text, Bar);
  }
  static void RequireMagick() {
    for (const char* tool : {"convert", "exiftool"})
      if (!HaveTool(tool)) {
        if (RunningInCI()) FAIL() << tool << " is not installed (imagemagick, libimage-exiftool-perl)";
        GTEST_SKIP() << tool << " is not installed (imagemagick, libimage-exiftool-perl)";
      }
  }
};

// A picture larger than the screen opens at the fit zoom with the keys on
// the picture: a zoom key changes the zoom, Space fits it again (the window
// stays, no button takes the key), the keypad's digits zoom as the digits do
// with Num Lock on, and Escape closes the viewer.
TEST_F(Viewer, SpaceFitsThePictureAndEscapeCloses) {
  const std::filesystem::path dir = Root.Path() + "pictures";
  std::filesystem::create_directories(dir);
  TBitmap big;
  big.SetPixelFormat(TPixelFormat::pf24bit);
  big.SetSize(2400, 1800);
  for (int32_t y = 0; y < 1800; ++y) {
    auto* row = static_cast<uint8_t*>(big.ScanLine(y));
    for (int32_t x = 0; x < 2400; ++x) {
      row[3 * x] = uint8_t(x / 10);
      row[3 * x + 1] = uint8_t(y / 8);
      row[3 * x + 2] = uint8_t((x + y) / 20);
    }
  }
  big.SaveToFile((dir / "big.bmp").string());
  TProgramDriver p(Root.Path() + "run");
  Start(p);
  ASSERT_TRUE(p.Keys(ConvertTabs("Pages", "SourceFolder")));
  ASSERT_TRUE(p.Type(dir.string()));
  // Return opens the folder and hands the focus to its file list; Home
  // takes its only file, Return views it.
  ASSERT_TRUE(p.Keys({"Return", "Home", "Return"}));
  std::string fit;
  ASSERT_TRUE(WaitFor([&] { return !(fit = ShownZoom()).empty() && p.Settle(); })) << "no viewer: " << FocusTitle();
  EXPECT_NE(fit, "( 100% )") << "the picture is larger than the screen";
  p.Shot("viewer-opened");
  ASSERT_TRUE(p.Keys({"equal"}));
  EXPECT_NE(ShownZoom(), fit) << "+ zooms in";
  ASSERT_TRUE(p.Keys({"space"}));
  p.Shot("viewer-after-space");
  EXPECT_EQ(ShownZoom(), fit) << "Space fits the picture and leaves the viewer open";
  ASSERT_TRUE(p.Keys({"3"}));
  EXPECT_EQ(ShownZoom(), "( 300% )");
  ASSERT_TRUE(p.Keys({"b"}));
  EXPECT_EQ(ShownZoom(), fit);
  // The keypad's digits, Num Lock on: 2 after a fit, 0 straight after 1.
  ASSERT_TRUE(p.Keys({"Num_Lock", "KP_2"}));
  EXPECT_EQ(ShownZoom(), "( 200% )");
  ASSERT_TRUE(p.Keys({"KP_1"}));
  EXPECT_EQ(ShownZoom(), "( 100% )");
  ASSERT_TRUE(p.Keys({"KP_0"}));
  EXPECT_EQ(ShownZoom(), fit);
  ASSERT_TRUE(p.Keys({"Num_Lock", "Escape"}));
  EXPECT_TRUE(WaitFor([&] { return ShownZoom().empty(); })) << "Escape closes the viewer";
  p.Shot("viewer-closed");
  ExpectCleanClose(p);
}

// A camera picture stored 1280 x 1920 with EXIF orientation 6 (turn it a
// quarter clockwise to show it) opens upright, as its thumbnail, the
// previews and the outputs show it: the bar says 1920 x 1280 and the stored
// left half (red) stands above the right half (blue).
TEST_F(Viewer, ACameraPictureOpensUpright) {
  RequireMagick();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::filesystem::path dir = Root.Path() + "camera";
  std::filesystem::create_directories(dir);
  const std::string jpeg = (dir / "turned.jpg").string();
  ASSERT_EQ(RunToolCaptured({ToolPath("convert"), "-size", "640x1920", "xc:rgb(220,20,20)", "-size", "640x1920",
                             "xc:rgb(20,20,220)", "+append", jpeg})
                .ExitStatus,
            0);
  ASSERT_EQ(
      RunToolCaptured({ToolPath("exiftool"), "-q", "-n", "-Orientation=6", "-overwrite_original", jpeg}).ExitStatus, 0);
  TProgramDriver p(Root.Path() + "camera-run");
  Start(p);
  acceptancerun::TPixels screen;
  acceptancerun::TArea area{};
  OpenViewerOn(p, dir, screen, area);
  if (HasFatalFailure()) return;
  p.Shot("viewer-camera-upright");
  const acceptancerun::TArea bar{area.Left, area.Bottom - 60, area.Right, area.Bottom};
  EXPECT_TRUE(BarShows(screen, "turned.jpg (1920 x 1280", bar)) << "the bar gives the upright size";
  EXPECT_FALSE(BarShows(screen, "1280 x 1920", bar));
  // The picture fills the window's width at the fit zoom: above the middle
  // of its column red, below it blue (turned sideways, left red and right
  // blue from top to bottom).
  const int32_t cx = (area.Left + area.Right) / 2, cy = (area.Top + area.Bottom - 40) / 2;
  for (int32_t dx : {-200, 0, 200}) {
    EXPECT_TRUE(Near(screen, cx + dx, cy - 150, 0xDC1414)) << "red above, at " << dx;
    EXPECT_TRUE(Near(screen, cx + dx, cy + 150, 0x1414DC)) << "blue below, at " << dx;
  }
  ASSERT_TRUE(p.Keys({"Escape"}));
  EXPECT_TRUE(WaitFor([&] { return ShownZoom().empty(); }));
  ExpectCleanClose(p);
}

// An 8-bit PSD that ImageMagick wrote, which the small preview shows and the
// run converts, opens in the viewer too: its size in the bar and its green
// in the window.
TEST_F(Viewer, APsdFileOpens) {
  RequireMagick();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::filesystem::path dir = Root.Path() + "psd";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(RunToolCaptured({ToolPath("convert"), "-size", "640x480", "xc:rgb(20,200,20)", "-depth", "8",
                             (dir / "psd1_8.psd").string()})
                .ExitStatus,
            0);
  TProgramDriver p(Root.Path() + "psd-run");
  Start(p);
  acceptancerun::TPixels screen;
  acceptancerun::TArea area{};
  OpenViewerOn(p, dir, screen, area);
  if (HasFatalFailure()) return;
  p.Shot("viewer-psd");
  const acceptancerun::TArea bar{area.Left, area.Bottom - 60, area.Right, area.Bottom};
  EXPECT_TRUE(BarShows(screen, "psd1_8.psd (640 x 480", bar)) << "the bar gives the PSD's size";
  EXPECT_FALSE(BarShows(screen, "not a readable image", bar));
  const int32_t cx = (area.Left + area.Right) / 2, cy = (area.Top + area.Bottom - 40) / 2;
  EXPECT_TRUE(Near(screen, cx, cy, 0x14C814)) << "the PSD's green in the middle";
  ASSERT_TRUE(p.Keys({"Escape"}));
  EXPECT_TRUE(WaitFor([&] { return ShownZoom().empty(); }));
  ExpectCleanClose(p);
}

}  // namespace
