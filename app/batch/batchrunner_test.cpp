#include "app/batch/batchrunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/codecs/tiff/tiffread_testing.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/loginbus_testing.h"
#include "platform/rtl/safewriter.h"

namespace {

namespace fs = std::filesystem;

struct TResultRow {
  int32_t Kind;
  String Source, Destination, Status;
  int64_t OldSize, NewSize;
};

// The rows of a run, as the progress dialog would get them.
class TRecordedRun : public IConvertProgress, public IConvertQuestions {
 public:
  void AddFileRow(int32_t, const String&, const String&, const String&) override {}
  void ReportFileResult(int32_t Kind, const String& Source, const String& Destination, const String& Status,
                        int64_t OldSize, int64_t NewSize) override {
    Rows.push_back({Kind, Source, Destination, Status, OldSize, NewSize});
    if (OnRow) OnRow();
  }
  bool Cancelled() const override { return Stop; }
  void SetCancelled(bool Value) override { Stop = Value; }
  void FileEnded() override {}
  // The window's queue is served: a Cancel waiting there is taken.
  void KeepResponsive() override {
    if (Fail) throw std::runtime_error("the window is gone");
    Stop = Stop || EscapeQueued;
  }
  void QuestionOpen(bool) override {}
  TOverwriteReply AskOverwrite(const String& Text) override {
    Asked.push_back(Text);
    return Reply;
  }
  bool ShowError(const String& Text) override {
    Errors.push_back(Text);
    return true;
  }
  // The sizes the totals count: new and replaced files only.
  int64_t CountedNewSize() const {
    int64_t n = 0;
    for (const TResultRow& r : Rows) n += r.Kind == crNewFile || r.Kind == crReplaced ? r.NewSize : 0;
    return n;
  }

  std::vector<TResultRow> Rows;
  std::vector<String> Asked, Errors;
  std::function<void()> OnRow;
  TOverwriteReply Reply = TOverwriteReply::Yes;
  // The user's Cancel: pressed, or answered to a box; pressed while the
  // program was busy, waiting in the window's queue.
  bool Stop = false;
  bool EscapeQueued = false;
  // The run fails at the next file.
  bool Fail = false;
};

String RunText(int32_t Slot) {
  switch (Slot) {
    case ctOverwrite: return "overwrite %1%?";
    case ctDone: return "done";
    case ctReplaced: return "replaced";
    case ctFailed: return "failed";
    case ctCancelled: return "cancelled";
    default: return ConvertRunText(Slot);
  }
}

// A plain picture of one colour: a BMP or a JPEG by its name, else a PNG.
void MakePicture(const std::string& Path, uint8_t R, uint8_t G, uint8_t B) {
  TImgIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  b->Allocate(8, 6, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < b->Height(); ++y)
    for (int32_t x = 0; x < b->Width(); ++x) *b->PixelRGB(x, y) = TRGB{B, G, R};
  const std::string ext = fs::path(Path).extension().string();
  if (ext == ".bmp")
    io.SaveBMPFile(Path);
  else if (ext == ".jpg")
    io.SaveJPEGFile(Path);
  else
    io.SavePNGFile(Path);
  ASSERT_FALSE(io.AbortFlag) << Path;
}

// A channel of the top-left pixel of a picture file; -1 when unreadable.
int32_t ChannelOf(const std::string& Path, uint8_t TRGB::*Channel) {
  TImgIO io(nullptr);
  io.LoadFromFileByContent(Path);
  if (io.AbortFlag || io.IEBitmap()->Width() <= 0) return -1;
  return io.IEBitmap()->PixelRGB(0, 0)->*Channel;
}
int32_t RedOf(const std::string& Path) { return ChannelOf(Path, &TRGB::r); }
int32_t BlueOf(const std::string& Path) { return ChannelOf(Path, &TRGB::b); }

class BatchRun : public ::testing::Test {
 public:
  void SetUp() override {
    IEInitImageIO();
    ASSERT_FALSE(Dir.Path().empty());
    Road.Progress = &Run;
  }
  TConvertJob Job(std::vector<TJobInput> Inputs, bool Ask, int32_t Format = ofPNG, bool Options = false) const {
    TRunOutput o;
    o.OutputFolder = Dir.File("out");
    o.FolderStructure = false;
    return MakeConvertJob(Format, Paras, this->Options, TConvertSwitches{Options, false, Ask}, o, std::move(Inputs));
  }
  // The names in a folder of the test's.
  std::vector<std::string> Names(const std::string& Folder) const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(Dir.File(Folder))) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  TIETempDir Dir;
  TIOParas Paras;
  TOptionsInfo Options;
  TRecordedRun Run;
  TConvertRoad Road{&Run, RunText};
  TBatchRunner Runner{Road};
};

// Two folders each holding an x.png, into one output folder: the first
// source's output stays and the second is a failed row naming it, whether
// the overwrite question is on or not. A later run starts afresh.
TEST_F(BatchRun, TwoSourcesOfOneRunNeverShareAnOutput) {
  for (const char* f : {"a", "b", "out"}) fs::create_directory(Dir.File(f));
  MakePicture(Dir.File("a/x.png"), 200, 0, 0);
  MakePicture(Dir.File("b/x.png"), 10, 0, 250);
  const std::vector<TJobInput> inputs = {
      {Dir.File("a"), "a", true}, {Dir.File("a/x.png"), "a"}, {Dir.File("b"), "b", true}, {Dir.File("b/x.png"), "b"}};
  const String taken = "failed: another file of this run was saved under this name (from " + Dir.File("a/x.png") + ")";
  struct TCase {
    bool Ask;
    int32_t FirstKind;  // the first run writes a new file, the later ones replace it
    size_t Questions;   // only about the file that was there before the run
  };
  const TCase cases[] = {{false, crNewFile, 0}, {true, crReplaced, 1}, {false, crReplaced, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ask);
    Run = TRecordedRun();
    Runner.RunBatch(Job(inputs, c.Ask));
    ASSERT_EQ(Run.Rows.size(), 2u);
    EXPECT_EQ(Run.Rows[0].Kind, c.FirstKind);
    EXPECT_EQ(Run.Rows[1].Kind, crFailed);
    EXPECT_EQ(Run.Rows[1].Status, taken);
    EXPECT_EQ(Run.Asked.size(), c.Questions);
    EXPECT_TRUE(Run.Errors.empty());
    EXPECT_EQ(RedOf(Dir.File("out/x.png")), 200);
    EXPECT_EQ(Run.CountedNewSize(), int64_t(fs::file_size(Dir.File("out/x.png"))));
  }
  // Outside a run the road converts as it is told.
  Run = TRecordedRun();
  EXPECT_TRUE(Road.ConvertFile(Job({}, false), Dir.File("b/x.png"), Dir.File("out/x.png"), false, nullptr, nullptr));
  EXPECT_EQ(RedOf(Dir.File("out/x.png")), 10);
}

// A folder holds a.bmp (green) and a.png (blue); both are converted to PNG
// into that folder. a.bmp's output would be a.png, a picture of the run not
// yet or already converted: it fails by name and a.png stays blue, with the
// question on or off. a.png itself is converted in place as before.
TEST_F(BatchRun, AnOutputNeverReplacesAnotherSourceOfTheRun) {
  fs::create_directory(Dir.File("in"));
  const std::vector<TJobInput> bmpFirst = {{Dir.File("in/a.bmp"), ""}, {Dir.File("in/a.png"), ""}};
  const std::vector<TJobInput> pngFirst = {bmpFirst[1], bmpFirst[0]};
  const String refused = "failed: " + Dir.File("in/a.png") + " is a picture of this run and is not replaced";
  struct TCase {
    const std::vector<TJobInput>* Inputs;
    bool Ask;
  };
  const TCase cases[] = {{&bmpFirst, false}, {&bmpFirst, true}, {&pngFirst, false}, {&pngFirst, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Inputs == &bmpFirst ? "a.bmp first" : "a.png first") << ", ask " << c.Ask);
    MakePicture(Dir.File("in/a.bmp"), 0, 200, 0);
    MakePicture(Dir.File("in/a.png"), 0, 0, 250);
    Run = TRecordedRun();
    TConvertJob job = Job(*c.Inputs, c.Ask);
    job.Output.OutputFolder = Dir.File("in");
    Runner.RunBatch(job);
    ASSERT_EQ(Run.Rows.size(), 2u);
    const size_t bmp = c.Inputs == &bmpFirst ? 0 : 1;
    EXPECT_EQ(Run.Rows[bmp].Kind, crFailed);
    EXPECT_EQ(Run.Rows[bmp].Status, refused);
    EXPECT_EQ(Run.Rows[1 - bmp].Kind, crReplaced);
    // Only a.png, about itself, is asked about; nothing failed to be saved.
    const std::vector<String> asked =
        c.Ask ? std::vector<String>{"overwrite " + Dir.File("in/a.png") + "?"} : std::vector<String>{};
    EXPECT_EQ(Run.Asked, asked);
    EXPECT_TRUE(Run.Errors.empty());
    EXPECT_EQ(RedOf(Dir.File("in/a.png")), 0);
    EXPECT_EQ(BlueOf(Dir.File("in/a.png")), 250);
  }
}

std::string BytesOf(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A source reached through a link is the file it reaches. The photo in/a.png
// (blue) is read as in/sub/up/a.png where in/sub/up links to in, as the file
// link in/l.png, or as itself with the output folder given as a link to in.
// a.bmp's output would replace it: that row fails naming the name, and the
// photo's bytes are what they were before that row, in either order, with
// the question off or answered Yes. The photo's own row converts it into its
// own name as before (a file link is replaced, the photo it reached kept).
TEST_F(BatchRun, ASourceReachedThroughALinkIsNeverReplaced) {
  struct TCase {
    const char* Name;
    const char* Photo;   // how the run names the photo
    const char* Output;  // the output folder; nullptr: beside the sources
  };
  const TCase cases[] = {{"folder link", "in/sub/up/a.png", nullptr},
                         {"file link", "in/l.png", nullptr},
                         {"linked output folder", "in/a.png", "outlink"}};
  for (const TCase& c : cases)
    for (const bool photoFirst : {false, true})
      for (const bool ask : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.Name << (photoFirst ? ", photo first" : ", a.bmp first") << ", ask "
                                        << ask);
        fs::remove_all(Dir.File("in"));
        fs::remove(Dir.File("outlink"));
        fs::create_directories(Dir.File("in/sub"));
        fs::create_directory_symlink("..", Dir.File("in/sub/up"));
        fs::create_symlink("a.png", Dir.File("in/l.png"));
        fs::create_directory_symlink("in", Dir.File("outlink"));
        MakePicture(Dir.File("in/a.bmp"), 0, 200, 0);
        MakePicture(Dir.File("in/a.png"), 0, 0, 250);
        const TJobInput bmp{Dir.File("in/a.bmp"), ""}, photo{Dir.File(c.Photo), ""};
        TConvertJob job =
            Job(photoFirst ? std::vector<TJobInput>{photo, bmp} : std::vector<TJobInput>{bmp, photo}, ask);
        job.Output.BesideSource = c.Output == nullptr;
        job.Output.OutputFolder = c.Output == nullptr ? String() : Dir.File(c.Output);
        const String target = c.Output == nullptr ? Dir.File("in/a.png") : Dir.File("outlink/a.png");
        Run = TRecordedRun();
        std::vector<std::string> bytes{BytesOf(Dir.File("in/a.png"))};
        Run.OnRow = [&] { bytes.push_back(BytesOf(Dir.File("in/a.png"))); };
        Runner.RunBatch(job);
        ASSERT_EQ(Run.Rows.size(), 2u);
        const size_t row = photoFirst ? 1 : 0;
        EXPECT_EQ(Run.Rows[row].Kind, crFailed);
        EXPECT_EQ(Run.Rows[row].Status, "failed: " + target + " is a picture of this run and is not replaced");
        EXPECT_EQ(bytes[row + 1], bytes[row]) << "a.bmp's row replaced the photo";
        EXPECT_EQ(Run.Rows[1 - row].Kind, crReplaced) << Run.Rows[1 - row].Status;
        EXPECT_EQ(BlueOf(Dir.File("in/a.png")), 250);
        EXPECT_EQ(Run.Asked.size(), ask ? 1u : 0u) << "only the photo, about its own name";
        EXPECT_TRUE(Run.Errors.empty());
      }
}

// Before a two-page TIFF x.tif, x_(2).png took the name of its second page:
// the first page is on disk, and its row says so, names the page refused and
// why, and counts the size written.
TEST_F(BatchRun, ASourcePartlyWrittenSaysWhichPagesAndCountsThem) {
  for (const char* f : {"in", "out"}) fs::create_directory(Dir.File(f));
  MakePicture(Dir.File("in/x_(2).png"), 10, 0, 0);
  {
    TImgIO io(nullptr);
    io.LoadFromFileByContent(Dir.File("in/x_(2).png"));
    io.SaveTIFFFile(Dir.File("in/x.tif"));
    io.Params().TIFFImageIndex = 1;
    ASSERT_EQ(io.InsertTIFFFile(Dir.File("in/x.tif")), 2);
  }
  Runner.RunBatch(Job({{Dir.File("in/x_(2).png"), ""}, {Dir.File("in/x.tif"), ""}}, false));
  ASSERT_EQ(Run.Rows.size(), 2u);
  const TResultRow& row = Run.Rows[1];
  EXPECT_EQ(row.Kind, crPartly);
  EXPECT_EQ(row.Destination, Dir.File("out/x.png"));
  EXPECT_EQ(row.Status,
            "Partly done, 1 of 2 pages written; page 2 failed: another file of this run was saved under this "
            "name (from " +
                Dir.File("in/x_(2).png") + ")");
  EXPECT_EQ(row.NewSize, int64_t(fs::file_size(Dir.File("out/x.png"))));
  EXPECT_EQ(Run.CountedNewSize(), int64_t(fs::file_size(Dir.File("out/x_(2).png"))));
  EXPECT_TRUE(Run.Errors.empty());
}

// A TIFF of one page for each letter of Pages: 'o' a 40 x 30 gray page of
// 60 times its number, 'd' the same page compressed with Deflate, which the
// reader refuses by name, 'w' a 65600 x 8 page, wider than JPEG holds.
void MakePages(const std::string& Path, const std::string& Pages) {
  std::vector<tiffread::TPage> pages;
  for (size_t i = 0; i < Pages.size(); ++i) {
    const bool wide = Pages[i] == 'w';
    const int32_t w = wide ? 65600 : 40, h = wide ? 8 : 30;
    tiffread::TPage page;
    page.Tags = tiffread::PageTags(w, h, 8, 1, 1, Pages[i] == 'd' ? 8 : 1);
    page.Blocks = {tiffread::TBytes(size_t(w) * size_t(h), uint8_t(60 * (i + 1)))};
    pages.push_back(page);
  }
  const tiffread::TBytes bytes = tiffread::TBuilder(false).Build(pages);
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The gray of each page of a picture file, in order; -1 for a page that
// does not load.
std::vector<int32_t> GraysOf(const std::string& Path) {
  std::vector<int32_t> grays;
  TImgIO io(nullptr);
  io.LoadFromFileByContent(Path);
  const int32_t pages = io.Params().FileType == fcTIFF ? std::max(io.Params().TIFFImageCount, 1) : 1;
  for (int32_t i = 0; i < pages; ++i) {
    io.Params().TIFFImageIndex = i;
    if (i > 0) io.LoadTIFFFile(Path);
    grays.push_back(io.AbortFlag || io.IEBitmap()->Width() <= 0 ? -1 : io.IEBitmap()->PixelRGB(0, 0)->g);
  }
  return grays;
}

// A source of three pages some of which cannot be converted: a page the
// reader refuses, or one wider than the output format holds, first, in the
// middle, last, alone or with others. Every other page is written, under
// the name its number gives it (into one file for TIFF); the row counts
// the pages written of the three, names every page that failed with why
// (pages that failed alike together) and counts the sizes written; no box
// interrupts the run, and a source none of whose pages was written failed.
TEST_F(BatchRun, EveryPageThatCanBeConvertedIsAndTheRowNamesTheOthers) {
  const String deflate = "TIFF compression 8 (Deflate) is not supported";
  const String wide = ConvertRunText(ctTooLargeForFormat);
  struct TCase {
    const char* Pages;
    int32_t Format;
    // The files written and the gray of each of their pages.
    std::vector<std::pair<std::string, std::vector<int32_t>>> Files;
    int32_t Kind;
    String Status;
  };
  const auto partly = [](int32_t Written, const String& Failed) {
    return "Partly done, " + std::to_string(Written) + " of 3 pages written; " + Failed;
  };
  const String p1 = "page 1 failed: ", p2 = "page 2 failed: ", p3 = "page 3 failed: ";
  const TCase cases[] = {
      {"doo", ofJPEG, {{"x_(2).jpg", {120}}, {"x_(3).jpg", {180}}}, crPartly, partly(2, p1 + deflate)},
      {"odo", ofJPEG, {{"x.jpg", {60}}, {"x_(3).jpg", {180}}}, crPartly, partly(2, p2 + deflate)},
      {"ood", ofJPEG, {{"x.jpg", {60}}, {"x_(2).jpg", {120}}}, crPartly, partly(2, p3 + deflate)},
      {"woo", ofJPEG, {{"x_(2).jpg", {120}}, {"x_(3).jpg", {180}}}, crPartly, partly(2, p1 + wide)},
      {"owo", ofJPEG, {{"x.jpg", {60}}, {"x_(3).jpg", {180}}}, crPartly, partly(2, p2 + wide)},
      {"oow", ofJPEG, {{"x.jpg", {60}}, {"x_(2).jpg", {120}}}, crPartly, partly(2, p3 + wide)},
      {"dow", ofJPEG, {{"x_(2).jpg", {120}}}, crPartly, partly(1, p1 + deflate + "; " + p3 + wide)},
      {"dod", ofJPEG, {{"x_(2).jpg", {120}}}, crPartly, partly(1, "pages 1, 3 failed: " + deflate)},
      {"ddd", ofJPEG, {}, crFailed, "failed: 0 of 3 pages written; pages 1, 2, 3 failed: " + deflate},
      // Into one file: the first page that is read starts it.
      {"doo", ofTIFF, {{"x.tif", {120, 180}}}, crPartly, partly(2, p1 + deflate)},
      {"odo", ofTIFF, {{"x.tif", {60, 180}}}, crPartly, partly(2, p2 + deflate)},
      {"ood", ofTIFF, {{"x.tif", {60, 120}}}, crPartly, partly(2, p3 + deflate)},
      {"owo", ofTIFF, {{"x.tif", {60, 120, 180}}}, crNewFile, "done"},
  };
  fs::create_directory(Dir.File("in"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Pages << " to " << OutputFormatRow(c.Format).Extension);
    fs::remove_all(Dir.File("out"));
    fs::create_directory(Dir.File("out"));
    MakePages(Dir.File("in/x.tif"), c.Pages);
    Run = TRecordedRun();
    Runner.RunBatch(Job({{Dir.File("in/x.tif"), ""}}, false, c.Format));
    ASSERT_EQ(Run.Rows.size(), 1u);
    const TResultRow& row = Run.Rows[0];
    EXPECT_EQ(row.Kind, c.Kind);
    EXPECT_EQ(row.Status, c.Status);
    std::vector<std::string> names;
    int64_t size = 0;
    for (const auto& [name, grays] : c.Files) {
      names.push_back(name);
      size += int64_t(fs::file_size(Dir.File("out/" + name)));
      std::vector<int32_t> got = GraysOf(Dir.File("out/" + name));
      for (int32_t& g : got) g = g < 0 ? g : (g + 5) / 10 * 10;  // JPEG's small errors
      EXPECT_EQ(got, grays) << name;
    }
    EXPECT_EQ(Names("out"), names) << "written, and no temporary file left";
    const size_t pages = c.Kind == crNewFile ? 3 : size_t(std::count(c.Pages, c.Pages + 3, 'o'));
    const String first = OutputFormatRow(c.Format).Extension;
    EXPECT_EQ(row.Destination, Dir.File("out/x" + first) + (pages > 1 ? " [" + std::to_string(pages) + "P]" : ""));
    EXPECT_EQ(row.NewSize, c.Kind == crFailed ? 0 : size);
    EXPECT_TRUE(Run.Errors.empty()) << Run.Errors.front();
  }
}

// A page whose write fails for a reason found only when writing (its name
// is a folder) is named in the row with the system's words, and the box
// asks whether to go on, once for the file; the pages after it are written.
TEST_F(BatchRun, APageThatCannotBeWrittenIsNamedAndThePagesAfterItAreWritten) {
  for (const char* f : {"in", "out", "out/x_(2).jpg"}) fs::create_directory(Dir.File(f));
  MakePages(Dir.File("in/x.tif"), "ooo");
  Runner.RunBatch(Job({{Dir.File("in/x.tif"), ""}, {Dir.File("in/x.tif"), ""}}, false, ofJPEG));
  ASSERT_EQ(Run.Rows.size(), 2u) << "the box's OK goes on with the next file";
  EXPECT_EQ(Run.Rows[0].Kind, crPartly);
  EXPECT_EQ(Run.Rows[0].Status, "Partly done, 2 of 3 pages written; page 2 failed: " + String(std::strerror(EISDIR)));
  EXPECT_EQ(Names("out"), (std::vector<std::string>{"x.jpg", "x_(2).jpg", "x_(3).jpg"}));
  EXPECT_EQ(GraysOf(Dir.File("out/x_(3).jpg")).size(), 1u);
  ASSERT_EQ(Run.Errors.size(), 2u);
  EXPECT_EQ(Run.Errors[0].rfind(Run.Rows[0].Status, 0), 0u) << Run.Errors[0];
}

// Cancel pressed while a file is read or written (a progress report of the
// load or the save sees the flag), or after the writer's last report while
// its file is written out and flushed (the Cancel waits in the window's queue
// until the commit asks, right before its rename): the codec stops or the
// commit is abandoned, the file it would have replaced is as it was, no
// temporary file is left, the row says the file was stopped and no later
// file is converted. Pages written before the stop stay and are counted in
// the row.
TEST_F(BatchRun, CancelDuringALoadOrASaveAbandonsTheFile) {
  for (const char* f : {"in", "out"}) fs::create_directory(Dir.File(f));
  MakePicture(Dir.File("in/a.png"), 200, 10, 10);
  MakePicture(Dir.File("in/b.png"), 10, 200, 10);
  MakePages(Dir.File("in/x.tif"), "ooo");
  enum class TWhen { Load, Save, SecondSave, Commit, SecondCommit };
  struct TCase {
    const char* Name;
    const char* Source;
    int32_t Format;
    TWhen When;
    bool Existed;
    String Status;
    std::vector<std::string> Left;  // the output folder afterwards
  };
  const String kept = "Stopped: the file there was kept as it was", nothing = "Stopped: nothing was written";
  std::vector<TCase> cases;
  for (const int32_t format : {ofJPEG, ofBMP, ofGIF, ofPNG, ofJPEG2000, ofTIFF}) {
    const std::string a = std::string("a") + OutputFormatRow(format).Extension;
    cases.push_back({"save over a file", "in/a.png", format, TWhen::Save, true, kept, {a}});
    cases.push_back({"save into a new file", "in/a.png", format, TWhen::Save, false, nothing, {}});
    cases.push_back({"commit over a file", "in/a.png", format, TWhen::Commit, true, kept, {a}});
    cases.push_back({"commit into a new file", "in/a.png", format, TWhen::Commit, false, nothing, {}});
  }
  cases.push_back({"load", "in/a.png", ofPNG, TWhen::Load, true, kept, {"a.png"}});
  cases.push_back({"load", "in/x.tif", ofJPEG, TWhen::Load, false, nothing, {}});
  cases.push_back(
      {"second page", "in/x.tif", ofJPEG, TWhen::SecondSave, false, "Stopped: 1 of 3 pages written", {"x.jpg"}});
  cases.push_back(
      {"second page", "in/x.tif", ofTIFF, TWhen::SecondSave, true, "Stopped: 1 of 3 pages written", {"x.tif"}});
  cases.push_back({"second page's commit",
                   "in/x.tif",
                   ofTIFF,
                   TWhen::SecondCommit,
                   true,
                   "Stopped: 1 of 3 pages written",
                   {"x.tif"}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Name << " " << c.Source << " to " << OutputFormatRow(c.Format).Extension);
    fs::remove_all(Dir.File("out"));
    fs::create_directory(Dir.File("out"));
    const std::string target =
        Dir.File("out/" + fs::path(c.Source).stem().string() + OutputFormatRow(c.Format).Extension);
    if (c.Existed) std::ofstream(target) << "the earlier output";
    Run = TRecordedRun();
    // The user's Cancel lands during the first progress report of the load,
    // or of the save (the advanced options run between the two), or of the
    // second page's save.
    int32_t saves = 0;
    bool saving = false;
    Road.ApplyAdvancedOptions = [&](TImgView&, TStepNotes&) {
      saving = true;
      ++saves;
    };
    TImgIO& io = *Road.WorkView().GetImageIO();
    io.OnProgress = [&](TObject*, int32_t Per) {
      const bool now = c.When == TWhen::Load   ? !saving
                       : c.When == TWhen::Save ? saving
                                               : c.When == TWhen::SecondSave && saves == 2;
      if (now && Per < 100) Run.Stop = true;
    };
    int32_t commits = 0;
    SafeFileWriterSeams.BeforeRename = [&](const String&) {
      ++commits;
      Run.EscapeQueued = c.When == TWhen::Commit || (c.When == TWhen::SecondCommit && commits == 2);
    };
    Runner.RunBatch(Job({{Dir.File(c.Source), ""}, {Dir.File("in/b.png"), ""}}, false, c.Format, true));
    SafeFileWriterSeams = TSafeFileWriterSeams();
    io.OnProgress = nullptr;
    Road.ApplyAdvancedOptions = nullptr;
    ASSERT_EQ(Run.Rows.size(), 1u) << "a file converted after the stop";
    EXPECT_EQ(Run.Rows[0].Kind, crCancelled);
    EXPECT_EQ(Run.Rows[0].Status, c.Status);
    EXPECT_EQ(Names("out"), c.Left) << "no temporary file, no later file";
    if (c.Existed && c.When != TWhen::SecondSave && c.When != TWhen::SecondCommit) {
      std::ifstream in(target);
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, "the earlier output");
    }
    EXPECT_TRUE(Run.Errors.empty());
  }
}

// The destination is looked at when its file starts; what happens under its
// name before the new file is renamed into place changes nothing of that: a
// file that appeared meanwhile (another run, a camera import) stays and the
// row says the name was taken, with the overwrite question on or off; a
// folder whose path was meanwhile made a link to the sources' folder is not
// followed, so no source is replaced: the output, new or replacing the one
// agreed to, goes into the folder found at the start, wherever that folder
// was moved. The row says where that is, and its size is the file's there.
// For every writer.
TEST_F(BatchRun, ATargetThatChangesDuringTheSaveIsNotReplaced) {
  enum TMove { Stays, Away, Swapped };  // Swapped: moved, its path a link to "in"
  struct TCase {
    const char* Name;
    bool Existed, Ask, Appears;
    TMove Move;
    int32_t Kind;
    String Status;
  };
  const String went = "; the output folder was moved during the save: the file went with it";
  const TCase cases[] = {
      {"a file appears", false, false, true, Stays, crFailed, "failed: another file has this name"},
      {"a file appears, question on", false, true, true, Stays, crFailed, "failed: another file has this name"},
      {"the folder is moved away", false, false, false, Away, crNewFile, "done" + went},
      {"the folder is swapped", false, false, false, Swapped, crNewFile, "done" + went},
      {"replaced as agreed, the folder moved away", true, true, false, Away, crReplaced, "replaced" + went},
      {"replaced as agreed, the folder swapped", true, true, false, Swapped, crReplaced, "replaced" + went},
      {"a file appears, the folder swapped", false, false, true, Swapped, crFailed,
       "failed: another file has this name"},
  };
  for (const int32_t format : {ofJPEG, ofBMP, ofGIF, ofPNG, ofJPEG2000, ofTIFF})
    for (const TCase& c : cases) {
      const std::string name = std::string("a") + OutputFormatRow(format).Extension;
      SCOPED_TRACE(testing::Message() << c.Name << ", " << name);
      for (const char* f : {"in", "out", "moved"}) fs::remove_all(Dir.File(f));
      for (const char* f : {"in", "out"}) fs::create_directory(Dir.File(f));
      MakePicture(Dir.File("in/a.png"), 200, 10, 10);
      // What the sources' folder holds under the output's name: the source
      // itself for PNG, else another file.
      if (format != ofPNG) std::ofstream(Dir.File("in/" + name)) << "a source";
      const auto content = [](const std::string& Path) {
        std::ifstream f(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      };
      const std::string before = content(Dir.File("in/" + name));
      if (c.Existed) std::ofstream(Dir.File("out/" + name)) << "the earlier output";
      Run = TRecordedRun();
      SafeFileWriterSeams.BeforeRename = [&](const String&) {
        if (c.Appears) std::ofstream(Dir.File("out/" + name)) << "appeared";
        if (c.Move == Stays) return;
        fs::rename(Dir.File("out"), Dir.File("moved"));
        if (c.Move == Swapped) fs::create_directory_symlink(Dir.File("in"), Dir.File("out"));
      };
      Runner.RunBatch(Job({{Dir.File("in/a.png"), ""}}, c.Ask, format));
      SafeFileWriterSeams = TSafeFileWriterSeams();
      ASSERT_EQ(Run.Rows.size(), 1u);
      EXPECT_EQ(Run.Rows[0].Kind, c.Kind);
      EXPECT_EQ(Run.Rows[0].Status, c.Status);
      EXPECT_EQ(content(Dir.File("in/" + name)), before) << "a source was replaced";
      std::vector<std::string> sources{"a.png"};
      if (format != ofPNG) sources.push_back(name);
      std::sort(sources.begin(), sources.end());
      EXPECT_EQ(Names("in"), sources) << "the sources' folder got a file";
      const std::string held = c.Move != Stays ? "moved" : "out";
      EXPECT_EQ(Names(held), std::vector<std::string>{name}) << "a temporary file was left";
      std::ifstream in(Dir.File(held + "/" + name));
      std::string text;
      std::getline(in, text);
      if (c.Appears) {
        EXPECT_EQ(text, "appeared");
        continue;
      }
      EXPECT_GT(RedOf(Dir.File(held + "/" + name)), 150) << "not the new picture";
      const std::string where =
          c.Move != Stays ? (fs::canonical(Dir.File(held)) / name).string() : Dir.File(held + "/" + name);
      EXPECT_EQ(Run.Rows[0].Destination, where);
      EXPECT_EQ(Run.Rows[0].NewSize, int64_t(fs::file_size(Dir.File(held + "/" + name))));
    }
}

// A source of several pages: its output folder moved, or swapped for a link
// to the sources' folder, at its first page's commit. The later pages follow
// the first into the folder where it went (a TIFF's later pages are added to
// the file there), none goes through the link, and the row says where they
// are.
TEST_F(BatchRun, ThePagesOfASourceFollowTheirFolder) {
  for (const int32_t format : {ofPNG, ofTIFF})
    for (const bool swapped : {false, true}) {
      const std::string ext = OutputFormatRow(format).Extension;
      SCOPED_TRACE(testing::Message() << ext << (swapped ? ", swapped" : ", moved away"));
      for (const char* f : {"in", "out", "moved"}) fs::remove_all(Dir.File(f));
      for (const char* f : {"in", "out"}) fs::create_directory(Dir.File(f));
      MakePages(Dir.File("in/x.tif"), "ooo");
      const std::vector<int32_t> grays = GraysOf(Dir.File("in/x.tif"));
      Run = TRecordedRun();
      SafeFileWriterSeams.BeforeRename = [&](const String&) {
        if (fs::exists(Dir.File("moved"))) return;
        fs::rename(Dir.File("out"), Dir.File("moved"));
        if (swapped) fs::create_directory_symlink(Dir.File("in"), Dir.File("out"));
      };
      Runner.RunBatch(Job({{Dir.File("in/x.tif"), ""}}, false, format));
      SafeFileWriterSeams = TSafeFileWriterSeams();
      ASSERT_EQ(Run.Rows.size(), 1u);
      EXPECT_EQ(Run.Rows[0].Kind, crNewFile);
      EXPECT_EQ(Run.Rows[0].Status, "done; the output folder was moved during the save: the file went with it");
      EXPECT_EQ(Run.Rows[0].Destination, (fs::canonical(Dir.File("moved")) / ("x" + ext)).string() + " [3P]");
      EXPECT_EQ(Names("in"), std::vector<std::string>{"x.tif"});
      EXPECT_EQ(GraysOf(Dir.File("in/x.tif")), grays) << "the source was changed";
      if (format == ofTIFF) {
        EXPECT_EQ(Names("moved"), std::vector<std::string>{"x.tif"});
        EXPECT_EQ(GraysOf(Dir.File("moved/x.tif")), grays);
      } else {
        EXPECT_EQ(Names("moved"), (std::vector<std::string>{"x.png", "x_(2).png", "x_(3).png"}));
        EXPECT_EQ(GraysOf(Dir.File("moved/x_(3).png")), std::vector<int32_t>{grays[2]});
      }
    }
}

// The output folder is the run's from its start: moved away, or swapped
// for a link to the sources' folder or to another folder, during the first
// file's save or after its row, it keeps taking the run's files where it
// went. Nothing goes through the link: every source keeps its bytes, the
// other folder is untouched, a question is asked only about a file in the
// run's folder and names where it is, a name another source of the run took
// there is refused, and every row names where its file is.
TEST_F(BatchRun, TheRunKeepsItsOutputFolderWhateverTakesItsPath) {
  enum TMove { Away, ToSources, Elsewhere };
  const char* const moves[] = {"moved away", "swapped for a link to the sources", "swapped for a link elsewhere"};
  const String during = "; the output folder was moved during the save: the file went with it";
  const String before = "; the output folder was moved during the run: the file went where it is now";
  struct TSource {
    const char* Path;
    uint8_t Red;
  };
  const TSource sources[] = {{"in/a.png", 200}, {"in/b.png", 150}, {"in/c.png", 100}, {"in/d/a.png", 50}};
  for (const TMove move : {Away, ToSources, Elsewhere})
    for (const bool ask : {false, true})
      for (const bool atCommit : {false, true}) {
        SCOPED_TRACE(testing::Message() << moves[move] << (atCommit ? " during the first save" : " after the first row")
                                        << ", ask " << ask);
        for (const char* f : {"in", "out", "moved", "else"}) fs::remove_all(Dir.File(f));
        for (const char* f : {"in", "in/d", "out", "else"}) fs::create_directory(Dir.File(f));
        std::vector<TJobInput> inputs;
        std::vector<std::string> bytes;
        for (const TSource& source : sources) {
          if (String(source.Path) == "in/d/a.png") inputs.push_back({Dir.File("in/d"), "d", true});
          MakePicture(Dir.File(source.Path), source.Red, 0, 0);
          inputs.push_back({Dir.File(source.Path), ""});
          bytes.push_back(BytesOf(Dir.File(source.Path)));
        }
        std::ofstream(Dir.File("out/c.png")) << "the earlier output";
        std::ofstream(Dir.File("else/c.png")) << "another program's file";
        const auto swap = [&] {
          if (fs::exists(Dir.File("moved"))) return;
          fs::rename(Dir.File("out"), Dir.File("moved"));
          if (move != Away) fs::create_directory_symlink(Dir.File(move == ToSources ? "in" : "else"), Dir.File("out"));
        };
        Run = TRecordedRun();
        if (atCommit)
          SafeFileWriterSeams.BeforeRename = [&](const String&) { swap(); };
        else
          Run.OnRow = swap;
        Runner.RunBatch(Job(inputs, ask));
        SafeFileWriterSeams = TSafeFileWriterSeams();
        const String went = fs::canonical(Dir.File("moved")).string() + "/";
        ASSERT_EQ(Run.Rows.size(), 4u);
        EXPECT_EQ(Run.Rows[0].Kind, crNewFile);
        EXPECT_EQ(Run.Rows[0].Status, "done" + (atCommit ? during : String()));
        EXPECT_EQ(Run.Rows[0].Destination, atCommit ? went + "a.png" : Dir.File("out/a.png"));
        EXPECT_EQ(Run.Rows[1].Kind, crNewFile);
        EXPECT_EQ(Run.Rows[1].Status, "done" + before);
        EXPECT_EQ(Run.Rows[1].Destination, went + "b.png");
        EXPECT_EQ(Run.Rows[2].Kind, crReplaced);
        EXPECT_EQ(Run.Rows[2].Status, "replaced" + before);
        EXPECT_EQ(Run.Rows[2].Destination, went + "c.png");
        EXPECT_EQ(Run.Rows[3].Kind, crFailed);
        EXPECT_EQ(Run.Rows[3].Status,
                  "failed: another file of this run was saved under this name (from " + Dir.File("in/a.png") + ")");
        EXPECT_EQ(Run.Asked, ask ? std::vector<String>{"overwrite " + went + "c.png?"} : std::vector<String>{});
        EXPECT_TRUE(Run.Errors.empty());
        for (size_t i = 0; i < std::size(sources); ++i)
          EXPECT_EQ(BytesOf(Dir.File(sources[i].Path)), bytes[i]) << sources[i].Path << " was replaced";
        EXPECT_EQ(Names("in"), (std::vector<std::string>{"a.png", "b.png", "c.png", "d"}));
        EXPECT_EQ(Names("in/d"), std::vector<std::string>{"a.png"});
        EXPECT_EQ(Names("else"), std::vector<std::string>{"c.png"});
        EXPECT_EQ(BytesOf(Dir.File("else/c.png")), "another program's file");
        EXPECT_EQ(Names("moved"), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
        for (size_t i = 0; i < 3; ++i)
          EXPECT_EQ(RedOf(went + fs::path(sources[i].Path).filename().string()), sources[i].Red) << sources[i].Path;
        int64_t written = 0;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
          std::error_code missing;
          written += int64_t(fs::file_size(went + name, missing));
        }
        EXPECT_EQ(Run.CountedNewSize(), written);
      }
}

// A source of several pages, the question on: its folder moved away, or
// swapped for a link to the sources' folder, at its first page's commit,
// where the name of its second page was taken. The second page is asked
// about where it would go, in the folder moved, and No keeps the file there.
TEST_F(BatchRun, ALaterPageIsAskedAboutInTheFolderItGoesTo) {
  for (const bool swapped : {false, true})
    for (const TOverwriteReply reply : {TOverwriteReply::No, TOverwriteReply::Yes}) {
      const bool yes = reply == TOverwriteReply::Yes;
      SCOPED_TRACE(testing::Message() << (swapped ? "swapped" : "moved away") << ", answered " << (yes ? "Yes" : "No"));
      for (const char* f : {"in", "out", "moved"}) fs::remove_all(Dir.File(f));
      for (const char* f : {"in", "out"}) fs::create_directory(Dir.File(f));
      MakePages(Dir.File("in/x.tif"), "ooo");
      const std::string source = BytesOf(Dir.File("in/x.tif"));
      std::ofstream(Dir.File("out/x_(2).png")) << "the earlier page";
      Run = TRecordedRun();
      Run.Reply = reply;
      SafeFileWriterSeams.BeforeRename = [&](const String&) {
        if (fs::exists(Dir.File("moved"))) return;
        fs::rename(Dir.File("out"), Dir.File("moved"));
        if (swapped) fs::create_directory_symlink(Dir.File("in"), Dir.File("out"));
      };
      Runner.RunBatch(Job({{Dir.File("in/x.tif"), ""}}, true, ofPNG));
      SafeFileWriterSeams = TSafeFileWriterSeams();
      const String went = fs::canonical(Dir.File("moved")).string() + "/";
      EXPECT_EQ(Run.Asked, std::vector<String>{"overwrite " + went + "x_(2).png?"});
      ASSERT_EQ(Run.Rows.size(), 1u);
      EXPECT_EQ(Run.Rows[0].Kind, crNewFile);
      EXPECT_EQ(Run.Rows[0].Destination, went + "x.png" + (yes ? " [3P]" : ""));
      EXPECT_EQ(BytesOf(Dir.File("in/x.tif")), source);
      EXPECT_EQ(Names("in"), std::vector<std::string>{"x.tif"});
      if (yes) {
        EXPECT_EQ(Names("moved"), (std::vector<std::string>{"x.png", "x_(2).png", "x_(3).png"}));
        EXPECT_EQ(GraysOf(Dir.File("moved/x_(2).png")), std::vector<int32_t>{120});
      } else {
        EXPECT_EQ(Names("moved"), (std::vector<std::string>{"x.png", "x_(2).png"}));
        EXPECT_EQ(BytesOf(Dir.File("moved/x_(2).png")), "the earlier page");
      }
    }
}

// The structure kept: the output's folder A is taken as it stands when the
// run enters it. A link there before the run is followed: into another
// folder, where A's files go, or into the sources' own folder, where no
// source is replaced. Moved away after its first file's row, A takes the
// rest where it went and their rows say so. Its name given after that row
// to a link (to the sources' folder or to another) or a file, the rest are
// refused by their rows and nothing is written through the link. With the
// question on or off: only a file there to be replaced is asked about, in
// the folder it is in, no box appears, the run goes on with the next
// folder, and every source keeps its bytes.
TEST_F(BatchRun, AFolderBelowTheOutputIsTakenAsTheRunEntersIt) {
  enum TState { LinkedElsewhere, LinkedToSources, MovedAway, SwappedToSources, SwappedElsewhere, SwappedForAFile };
  struct TCase {
    const char* Name;
    TState State;
    const char* Went;  // where A's outputs are; nullptr: none written
  };
  const TCase cases[] = {{"a link before the run", LinkedElsewhere, "else"},
                         {"a link into the sources before the run", LinkedToSources, nullptr},
                         {"moved away", MovedAway, "moved"},
                         {"swapped for a link to the sources", SwappedToSources, "moved"},
                         {"swapped for a link elsewhere", SwappedElsewhere, "moved"},
                         {"swapped for a file", SwappedForAFile, "moved"}};
  const char* const sources[] = {"in/A/p1.png", "in/A/p2.png", "in/B/p1.png"};
  for (const TCase& c : cases)
    for (const bool ask : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Name << ", ask " << ask);
      for (const char* f : {"in", "out", "else", "moved"}) fs::remove_all(Dir.File(f));
      for (const char* f : {"in", "in/A", "in/B", "out", "else"}) fs::create_directory(Dir.File(f));
      std::vector<std::string> bytes;
      for (const char* f : sources) {
        MakePicture(Dir.File(f), 200, 0, 0);
        bytes.push_back(BytesOf(Dir.File(f)));
      }
      const bool linked = c.State == LinkedElsewhere || c.State == LinkedToSources;
      if (linked)
        fs::create_directory_symlink(Dir.File(c.State == LinkedToSources ? "in/A" : "else"), Dir.File("out/A"));
      else
        fs::create_directory(Dir.File("out/A"));
      // The earlier output the folder taken holds.
      if (c.State != LinkedToSources) std::ofstream(Dir.File("out/A/p2.png")) << "the earlier output";
      TConvertJob job = Job({{Dir.File("in/A"), "A", true},
                             {Dir.File("in/A/p1.png"), "A"},
                             {Dir.File("in/A/p2.png"), "A"},
                             {Dir.File("in/B"), "B", true},
                             {Dir.File("in/B/p1.png"), "B"}},
                            ask);
      job.Output.FolderStructure = true;
      Run = TRecordedRun();
      Run.OnRow = [&] {
        if (Run.Rows.size() != 1 || linked) return;
        fs::rename(Dir.File("out/A"), Dir.File("moved"));
        if (c.State == SwappedForAFile)
          std::ofstream(Dir.File("out/A")) << "not a folder";
        else if (c.State != MovedAway)
          fs::create_directory_symlink(Dir.File(c.State == SwappedToSources ? "in/A" : "else"), Dir.File("out/A"));
      };
      Runner.RunBatch(job);
      ASSERT_EQ(Run.Rows.size(), 3u);
      const String p2 =
          c.State == MovedAway ? (fs::canonical(Dir.File("moved")) / "p2.png").string() : Dir.File("out/A/p2.png");
      const String refused = " is a picture of this run and is not replaced";
      if (c.State == LinkedToSources) {
        EXPECT_EQ(Run.Rows[0].Kind, crFailed);
        EXPECT_EQ(Run.Rows[0].Status, "failed: " + Dir.File("out/A/p1.png") + refused);
        EXPECT_EQ(Run.Rows[1].Kind, crFailed);
        EXPECT_EQ(Run.Rows[1].Status, "failed: " + p2 + refused);
      } else if (c.State == LinkedElsewhere || c.State == MovedAway) {
        EXPECT_EQ(Run.Rows[0].Kind, crNewFile);
        EXPECT_EQ(Run.Rows[1].Kind, crReplaced);
        EXPECT_EQ(Run.Rows[1].Status,
                  c.State == MovedAway
                      ? "replaced; the output folder was moved during the run: the file went where it is now"
                      : "replaced");
        EXPECT_EQ(RedOf(Dir.File(std::string(c.Went) + "/p2.png")), 200);
      } else {
        EXPECT_EQ(Run.Rows[0].Kind, crNewFile);
        EXPECT_EQ(Run.Rows[1].Kind, crFailed);
        EXPECT_EQ(Run.Rows[1].Status,
                  "failed: a folder on its path is now a link or no folder, which is not followed: nothing was "
                  "written");
        EXPECT_EQ(BytesOf(Dir.File("moved/p2.png")), "the earlier output");
      }
      EXPECT_EQ(Run.Rows[0].Destination, Dir.File("out/A/p1.png"));
      EXPECT_EQ(Run.Rows[1].Destination, p2);
      const bool asked = ask && (c.State == LinkedElsewhere || c.State == MovedAway);
      EXPECT_EQ(Run.Asked, asked ? std::vector<String>{"overwrite " + p2 + "?"} : std::vector<String>{});
      EXPECT_EQ(Run.Rows[2].Kind, crNewFile);
      EXPECT_EQ(Run.Rows[2].Destination, Dir.File("out/B/p1.png"));
      EXPECT_TRUE(Run.Errors.empty());
      for (size_t i = 0; i < std::size(sources); ++i)
        EXPECT_EQ(BytesOf(Dir.File(sources[i])), bytes[i]) << sources[i] << " was replaced";
      EXPECT_EQ(Names("in/A"), (std::vector<std::string>{"p1.png", "p2.png"}));
      if (c.Went != nullptr) {
        EXPECT_EQ(Names(c.Went), (std::vector<std::string>{"p1.png", "p2.png"}));
      }
      if (c.State != LinkedElsewhere) {
        EXPECT_TRUE(fs::is_empty(Dir.File("else")));
      }
    }
}

void Dated(const std::string& Path, time_t Changed) {
  const struct timespec times[2] = {{Changed, 0}, {Changed, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, 0), 0) << Path;
}

void Touch(const std::string& Path, time_t Changed) {
  std::ofstream(Path) << "part of a picture";
  Dated(Path, Changed);
}

time_t MTime(const std::string& Path) {
  struct stat st {};
  return ::lstat(Path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// The source's date, kept, is the file's before the file takes its name: a
// link put under the name right after the commit does not take it, and the
// file has it wherever it went. On the re-encoding road and the lossless
// cut, which dates the file just after its source when the date is not
// kept.
TEST_F(BatchRun, TheDateIsTheFilesBeforeItTakesItsName) {
  struct TCase {
    const char* Name;
    bool Lossless, KeepDate;
    time_t Later;  // than the source, in whole seconds
  };
  const TCase cases[] = {
      {"re-encoded", false, true, 0}, {"cut", true, true, 0}, {"cut, the date not kept", true, false, 2}};
  const time_t dated = 981173106, another = 1262304000;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Lossless) IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
    for (const char* f : {"in", "out", "else"}) fs::remove_all(Dir.File(f));
    for (const char* f : {"in", "out", "else"}) fs::create_directory(Dir.File(f));
    MakePicture(Dir.File("in/a.jpg"), 200, 0, 0);
    Dated(Dir.File("in/a.jpg"), dated);
    Touch(Dir.File("else/another.png"), another);
    Options.UseCrop = Options.CropLossless = c.Lossless;
    Options.CropW = 8;
    Options.CropH = 6;
    TConvertJob job = Job({{Dir.File("in/a.jpg"), ""}}, false, c.Lossless ? ofJPEG : ofPNG, c.Lossless);
    ASSERT_EQ(job.Lossless, c.Lossless);
    job.Switches.KeepDate = c.KeepDate;
    const std::string name = c.Lossless ? "a.jpg" : "a.png";
    SafeFileWriterSeams.AfterRename = [&](const String&) {
      fs::rename(Dir.File("out/" + name), Dir.File("out/kept"));
      fs::create_symlink(Dir.File("else/another.png"), Dir.File("out/" + name));
    };
    Run = TRecordedRun();
    Runner.RunBatch(job);
    SafeFileWriterSeams = TSafeFileWriterSeams();
    ASSERT_EQ(Run.Rows.size(), 1u);
    EXPECT_EQ(Run.Rows[0].Kind, crNewFile) << Run.Rows[0].Status;
    EXPECT_EQ(MTime(Dir.File("out/kept")), dated + c.Later);
    EXPECT_EQ(MTime(Dir.File("else/another.png")), another) << "the link took the date";
  }
}

// What a killed run left goes from the folders the next run writes into:
// the writer's own temporary names of an output's name, older than the run.
// Anything else stays: another program's file, a write under way (newer
// than the run), a link, and the folders the run does not write into.
TEST_F(BatchRun, ARunClearsItsOwnStaleTemporaryFiles) {
  for (const char* f : {"in", "out", "other"}) fs::create_directory(Dir.File(f));
  MakePicture(Dir.File("in/m064.png"), 9, 9, 9);
  const time_t old = time(nullptr) - 3600, later = time(nullptr) + 3600;
  struct TCase {
    const char* Name;
    time_t Changed;
    bool Removed;
  };
  const TCase cases[] = {
      {"out/.m064.png.0123456789ab.tmp", old, true},    {"out/.photo.JPG.fedcba987654.tmp", old, true},
      {"out/.m065.png.0123456789ab.tmp", later, false},  // a write under way
      {"out/.notes.txt.0123456789ab.tmp", old, false},  {"out/m064.png.0123456789ab.tmp", old, false},
      {"out/.m064.png.0123456789AB.tmp", old, false},   {"out/.m064.png.0123456789a.tmp", old, false},
      {"out/.m064.png.0123456789ab.temp", old, false},  {"other/.m064.png.0123456789ab.tmp", old, false},
      {"in/.m064.png.0123456789ab.tmp", old, false},
  };
  for (const TCase& c : cases) Touch(Dir.File(c.Name), c.Changed);
  fs::create_symlink(Dir.File("other/.m064.png.0123456789ab.tmp"), Dir.File("out/.link.png.0123456789ab.tmp"));
  Runner.RunBatch(Job({{Dir.File("in/m064.png"), ""}}, false));
  ASSERT_EQ(Run.Rows.size(), 1u);
  EXPECT_EQ(Run.Rows[0].Kind, crNewFile);
  for (const TCase& c : cases) EXPECT_EQ(fs::exists(Dir.File(c.Name)), !c.Removed) << c.Name;
  EXPECT_TRUE(fs::is_symlink(Dir.File("out/.link.png.0123456789ab.tmp")));
}

// The run holds the system awake without waiting for the bus: the first file
// goes while the login manager still holds its answer back, the lock is taken
// when the answer comes and held while the files go, and released when the
// run ends, is cancelled or fails, or at once where the answer comes after
// the run. Without a bus, or with one that never answers, the run converts
// all the same, hears its Cancel and keeps no connection.
TEST_F(BatchRun, HoldsTheSystemAwakeWhileItGoes) {
  REQUIRE_TOOL("dbus-daemon", "dbus-daemon");
  TStandInLoginBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "the stand-in bus did not start";
  TSilentBus silent;
  ASSERT_FALSE(silent.Address().empty()) << "the silent bus could not be made";
  TSystemAwakeDeadline deadline;
  MakePicture(Dir.File("a.png"), 200, 10, 10);
  MakePicture(Dir.File("b.png"), 10, 200, 10);
  enum class TEnd : uint8_t { Ends, Cancelled, Fails, AnsweredAfter, NoBus, SilentBus };
  struct TCase {
    const char* Name;
    TEnd End;
    size_t Rows;
  };
  const TCase cases[] = {{"ends", TEnd::Ends, 2},    {"cancelled", TEnd::Cancelled, 1},
                         {"fails", TEnd::Fails, 1},  {"answered after the run", TEnd::AnsweredAfter, 1},
                         {"no bus", TEnd::NoBus, 2}, {"silent bus", TEnd::SilentBus, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Dir.File("out"));
    fs::create_directory(Dir.File("out"));
    const bool standIn = c.End != TEnd::NoBus && c.End != TEnd::SilentBus;
    TSystemBusAt at(c.End == TEnd::NoBus ? kNoBusAddress : c.End == TEnd::SilentBus ? silent.Address() : bus.Address());
    const size_t lock = bus.Calls().size();
    if (standIn) bus.Hold();
    Run.Rows.clear();
    Run.Stop = Run.Fail = false;
    bool heldAtEachFile = true, askingAtFirstFile = true;
    Run.OnRow = [&] {
      if (Run.Rows.size() == 1 && standIn) {
        askingAtFirstFile = bus.AwaitCall(lock) && !AwaitSystemAwake(0);
        if (c.End != TEnd::AnsweredAfter) bus.Answer();
      }
      if (Run.Rows.size() == 1 && c.End == TEnd::SilentBus)
        askingAtFirstFile = silent.AwaitClient() && !silent.HungUp();
      if (standIn && c.End != TEnd::AnsweredAfter)
        heldAtEachFile =
            heldAtEachFile && AwaitSystemAwake(HangCeilingMs()) && bus.Calls().size() == lock + 1 && bus.Held(lock);
      Run.Stop = c.End == TEnd::Cancelled || c.End == TEnd::AnsweredAfter || c.End == TEnd::SilentBus;
      Run.Fail = c.End == TEnd::Fails;
    };
    TGuardedRecorder guard;
    Runner.RunBatch(Job({{Dir.File("a.png"), ""}, {Dir.File("b.png"), ""}}, false));
    EXPECT_EQ(guard.Take().size(), c.End == TEnd::Fails ? 1u : 0u);
    EXPECT_EQ(Run.Rows.size(), c.Rows);
    EXPECT_EQ(Names("out").size(), c.Rows);
    EXPECT_TRUE(askingAtFirstFile);
    if (!standIn) {
      EXPECT_EQ(bus.Calls().size(), lock);
      if (c.End == TEnd::SilentBus) {
        EXPECT_TRUE(silent.AwaitHangUp());
      }
      continue;
    }
    bus.Answer();
    EXPECT_TRUE(heldAtEachFile);
    ASSERT_EQ(bus.Calls().size(), lock + 1);
    EXPECT_TRUE(bus.AwaitRelease(lock));
  }
}

// A run's names by the walk alone: two files at the top, a folder with an
// empty folder and a folder inside it, one more file at the top.
TEST(BatchRunner, CounterRestartsAroundFoldersKeptApart) {
  const std::vector<TJobInput> inputs = {
      {"/in/t1.png", ""},        {"/in/t2.png", ""},        {"/in/A", "A", true},  {"/in/A/a1.png", "A"},
      {"/in/A/a2.png", "A"},     {"/in/A/E", "A/E", true},  {"/in/A/a3.png", "A"}, {"/in/A/B", "A/B", true},
      {"/in/A/B/b1.png", "A/B"}, {"/in/A/B/b2.png", "A/B"}, {"/in/A/a4.png", "A"}, {"/in/t3.png", ""},
  };
  const char* const files[] = {"t1", "t2", "A/a1", "A/a2", "A/a3", "A/B/b1", "A/B/b2", "A/a4", "t3"};
  struct TCase {
    const char* Name;
    bool Structure, Continue, Beside;
    std::vector<String> Expected;
  };
  const TCase cases[] = {
      // An empty folder ends a run of numbers as any other folder does.
      {"structure",
       true,
       false,
       false,
       {"/out/n01.png", "/out/n02.png", "/out/A/n01.png", "/out/A/n02.png", "/out/A/n01.png", "/out/A/B/n01.png",
        "/out/A/B/n02.png", "/out/A/n01.png", "/out/n01.png"}},
      {"continued",
       true,
       true,
       false,
       {"/out/n01.png", "/out/n02.png", "/out/A/n03.png", "/out/A/n04.png", "/out/A/n05.png", "/out/A/B/n06.png",
        "/out/A/B/n07.png", "/out/A/n08.png", "/out/n09.png"}},
      {"flat",
       false,
       false,
       false,
       {"/out/n01.png", "/out/n02.png", "/out/n03.png", "/out/n04.png", "/out/n05.png", "/out/n06.png", "/out/n07.png",
        "/out/n08.png", "/out/n09.png"}},
      {"beside",
       true,
       false,
       true,
       {"n01.png", "n02.png", "n01.png", "n02.png", "n01.png", "n01.png", "n02.png", "n01.png", "n01.png"}},
  };
  TIOParas paras;
  TOptionsInfo options;
  TConvertRoad road(nullptr, [](int32_t) { return String(); });
  TBatchRunner runner(road);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRunOutput o;
    o.OutputFolder = "/out";
    o.FolderStructure = c.Structure;
    o.ContinueSN = c.Continue;
    o.BesideSource = c.Beside;
    o.Rename = true;
    o.Pattern = "n##";
    const TConvertJob job = MakeConvertJob(ofPNG, paras, options, TConvertSwitches{}, o, inputs);
    for (size_t i = 0; i < std::size(files); ++i)
      EXPECT_EQ(runner.PlannedDestination(job, String("/in/") + files[i] + ".png"), c.Expected[i]) << files[i];
  }
  EXPECT_EQ(runner.PlannedDestination(MakeConvertJob(ofPNG, paras, options, {}, {}, inputs), "/in/none.png"), "");
}

}  // namespace
