// Whole conversions through the real main window with its convert tab, on
// the headless backend, driven by injected input only: the folder typed in,
// "Add all", the output folder typed, the format picked with the keyboard,
// Start, the folder question, the clock until Done, the rows read back. The
// outputs are checked with independent tools.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/batch/convertroad.h"
#include "app/convert/batchconverttab.h"
#include "app/convert/convert_fixture_testing.h"
#include "app/convert/convertdialog.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/main/mainwindow_testing.h"
#include "app/settings/marloutils.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skingauge.h"

namespace {

namespace fs = std::filesystem;

struct TE2ERow {
  String Destination, Status, OldSize, NewSize;
};

struct TFormatCase {
  int32_t Index;
  const char* Ext;
  const char* Magick;  // identify's name of the format
};

const TFormatCase kJpeg{0, ".jpg", "JPEG"}, kBmp{1, ".bmp", "BMP"}, kGif{2, ".gif", "GIF"}, kPng{3, ".png", "PNG"},
    kJp2{4, ".jp2", "JP2"}, kTiff{5, ".tif", "TIFF"};

std::string ReadAll(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

int64_t MTime(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

// The lines of a tool's output.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> r;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) r.push_back(line);
  return r;
}

// identify's Format of each of Paths: in one run, or when one of them does
// not read, one run each.
std::vector<std::string> IdentifyEach(const std::vector<std::string>& Paths, const std::string& Format) {
  std::vector<std::string> argv{"identify", "-format", Format + "\n"};
  argv.insert(argv.end(), Paths.begin(), Paths.end());
  std::vector<std::string> r = Lines(ToolText(argv));
  if (r.size() == Paths.size()) return r;
  r.clear();
  for (const std::string& p : Paths) r.push_back(ToolText({"identify", "-format", Format, p}));
  return r;
}

// Each pair of pictures has the same pixels within Fuzz: all pairs in one
// run, one above the other; when they differ, one run each names the pairs.
void ExpectEqualPictures(const std::vector<std::pair<std::string, std::string>>& Pairs, const char* Fuzz) {
  if (Pairs.empty()) return;
  std::vector<std::string> argv{"convert", "("};
  for (const auto& p : Pairs) argv.push_back(p.first);
  argv.insert(argv.end(), {"-append", ")", "("});
  for (const auto& p : Pairs) argv.push_back(p.second);
  argv.insert(argv.end(),
              {"-append", ")", "-fuzz", Fuzz, "-metric", "AE", "-compare", "-format", "%[distortion]", "info:"});
  if (ToolText(argv) == "0") return;
  for (const auto& [out, ref] : Pairs) EXPECT_EQ(Distortion(out, ref, "AE", Fuzz), 0) << out;
}

// A checking tool accepts every file: in one run when the tool takes many,
// else (or to name the ones it refuses) one run each.
void ExpectAccepted(const std::vector<std::string>& Argv, const std::vector<std::string>& Files, bool Many = true) {
  if (Files.empty()) return;
  std::vector<std::string> all = Argv;
  all.insert(all.end(), Files.begin(), Files.end());
  if (Many && IERunTool(all).ExitStatus == 0) return;
  for (const std::string& f : Files) {
    std::vector<std::string> one = Argv;
    one.push_back(f);
    EXPECT_EQ(IERunTool(one).ExitStatus, 0) << Argv[0] << " " << f;
  }
}

class E2EConvert : public TMainWindowTest {
 public:
  E2EConvert() {
    IEInitImageIO();
    GraphicExInitialize();
    RegisterBatchConvertTab();
  }
  ~E2EConvert() override { GraphicExFinalize(); }
  void SetUp() override {
    TMainWindowTest::SetUp();
    std::string missing;
    if (!ConvertFixtureAvailable(missing)) {
      if (RunningInCI()) FAIL() << "missing " << missing;
      GTEST_SKIP() << "missing " << missing;
    }
    In = TempRoot.File("in");
    fs::create_directories(In);
    Fixture = MakeConvertFixture(In);
    Boot();
    TitleBefore = App->Title();
    Tab = dynamic_cast<TBatchConvertTab*>(Form->ConvertTab());
    ASSERT_NE(Tab, nullptr);
    Script = std::make_unique<TDialogScript>();
  }
  void TearDown() override {
    Script.reset();
    if (Form != nullptr) CloseAndFree();
    TMainWindowTest::TearDown();
  }

  // ---- The user's steps ----
  void ClickOn(TControl* C) {
    ASSERT_TRUE(C->Visible()) << C->Name();
    ClickAt(C, C->Width() / 2, C->Height() / 2);
  }
  void TypeInto(TControl* Edit, const String& Text) {
    ClickOn(Edit);
    Press(VK_END);
    Press(VK_HOME, hkShift);
    H().TypeText(Text);
    Pump();
  }
  void OpenSource() {
    TypeInto(Tab->Browser().SourceFolder, In);
    Press(VK_RETURN);
  }
  void AddAll() { ClickOn(Tab->InputTree().BntAddAll); }
  void PickFormat(int32_t Index) {
    ClickOn(Tab->OutputFormat);
    Press(VK_ESCAPE);  // the list the click opened
    Press(VK_HOME);
    for (int32_t i = 0; i < Index; ++i) Press(VK_DOWN);
    ASSERT_EQ(Tab->OutputFormat->ItemIndex(), Index);
  }
  // The run's dialog: the clock until Done, the rows read, then Done.
  void ExpectRun(bool PressDone = true) {
    Script->ExpectModalForm("Converting pictures").Do([this, PressDone](TScriptTarget t, const auto& fail) {
      auto* d = dynamic_cast<TBatchConvertDialog*>(t.Form);
      if (d == nullptr) return fail("not the progress dialog");
      for (int32_t i = 0; i < 4000 && d->BntCancel->Caption() != "Done" && !d->Cancelled(); ++i) H().AdvanceClock(50);
      ReadRows(d);
      if (!Picture.empty()) SavePicture(d, Picture);
      if (PressDone && !d->Cancelled()) {
        const TPoint p = d->BntCancel->ClientToScreen(TPoint{d->BntCancel->Width() / 2, d->BntCancel->Height() / 2});
        H().Click(p.X, p.Y);
      }
    });
  }
  // The dialog as it shows, as $TMPDIR/pictoval-artifacts/Name.png.
  static void SavePicture(TWinControl* W, const std::string& Name) {
    const std::filesystem::path dir = ArtifactDir();
    std::unique_ptr<TBitmap> shot = WindowPixels(W->Handle(), true);
    ASSERT_TRUE(shot != nullptr);
    EXPECT_TRUE(SavePng(*shot, (dir / (Name + ".png")).string()));
  }
  void ReadRows(TBatchConvertDialog* D) {
    Rows.clear();
    RowOrder.clear();
    for (int32_t r = 0; r < D->ListView->Items()->Count(); ++r) {
      TStrings* s = D->ListView->Items()->Item(r)->SubItems();
      Rows[s->Strings(0)] = TE2ERow{s->Strings(1), s->Strings(2), s->Strings(3), s->Strings(4)};
      RowOrder.push_back(s->Strings(0));
    }
    TitleAtEnd = App->Title();
  }
  void Start() {
    ClickOn(Tab->BntStart);
    Script->Verify();
  }
  // A whole first run into Out with the format. The unreadable inputs ask
  // nothing: their rows say why.
  void RunInto(const std::string& OutName, int32_t Format) {
    Out = TempRoot.File(OutName);
    OpenSource();
    AddAll();
    TypeInto(Tab->OutputFolder, Out);
    PickFormat(Format);
    Script->ExpectModalForm("Confirm").PressCaption("Yes");  // create the folder
    ExpectRun();
    Start();
  }

  // ---- Checks ----
  std::string Output(const std::string& Source, const TFormatCase& F, int32_t Page = 0) {
    const fs::path rel = fs::relative(Source, In);
    std::string name = rel.stem().string();
    if (Page > 0) name += "_(" + std::to_string(Page + 1) + ")";
    return (fs::path(Out) / rel.parent_path() / (name + F.Ext)).string();
  }
  void CheckRun(const TFormatCase& F);
  std::vector<std::string> CheckFiles(const std::string& Source, const TFormatCase& F);
  void CheckPages(const std::string& Source, const TFormatCase& F, const std::vector<std::string>& Identified);

  TIETempDir TempRoot;
  std::string In, Out;
  TConvertFixture Fixture;
  TBatchConvertTab* Tab = nullptr;
  std::unique_ptr<TDialogScript> Script;
  std::map<String, TE2ERow> Rows;
  std::vector<String> RowOrder;
  String TitleAtEnd, TitleBefore;
  std::string Picture;  // a name: the dialog at its end is saved under it
  // The pairs (output page, reference) to compare, gathered to compare them
  // in few runs of ImageMagick: the same pixels, the same within 1% (two
  // JPEG decoders), at least Floor dB.
  struct {
    std::vector<std::pair<std::string, std::string>> Equal, AlmostEqual, Lossy;
    std::vector<double> Floor;
  } Compare;
};

int32_t PagesOf(const std::string& Name) { return Name == "pages.tif" || Name == "frames.gif" ? 3 : 1; }
bool IsJpegSource(const std::string& Name) { return fs::path(Name).extension() == ".jpg"; }
bool HasAlpha(const std::string& Name) { return Name == "alpha.png" || Name == "alpha32.bmp"; }

// The source's output files, their times and its row; answers the pages to
// look at ("file" or "file[page]").
std::vector<std::string> E2EConvert::CheckFiles(const std::string& Source, const TFormatCase& F) {
  const std::string name = fs::path(Source).filename().string();
  SCOPED_TRACE(name);
  const int32_t pages = PagesOf(name);
  const bool oneFile = F.Index == kTiff.Index;
  std::vector<std::string> outs;
  for (int32_t p = 0; p < (oneFile ? 1 : pages); ++p) outs.push_back(Output(Source, F, p));
  int64_t sum = 0;
  for (const std::string& o : outs) {
    EXPECT_TRUE(fs::exists(o)) << o;
    if (!fs::exists(o)) return {};
    sum += int64_t(fs::file_size(o));
    EXPECT_EQ(MTime(o), MTime(Source)) << o;
  }
  const auto row = Rows.find(Source);
  EXPECT_NE(row, Rows.end());
  if (row == Rows.end()) return {};
  // A JPEG of a photo turned upright names the EXIF pictures that showed it unturned.
  const bool turned = F.Index == kJpeg.Index && (name == "camera_turned.jpg" || name == "phone.jpg");
  EXPECT_EQ(row->second.Status, String(turned ? "Done; EXIF thumbnail and previews left out: they showed the picture "
                                                "before it was turned upright"
                                              : "Done") +
                                    convert_fixture::MetadataNotes(name, F.Index));
  EXPECT_EQ(row->second.OldSize, FormatSizeKB(" ", int64_t(fs::file_size(Source))));
  EXPECT_EQ(row->second.NewSize, FormatSizeKB(" ", sum));
  EXPECT_EQ(row->second.Destination, outs[0] + (pages > 1 ? " [" + std::to_string(pages) + "P]" : ""));
  if (!oneFile) return outs;
  std::vector<std::string> r;
  for (int32_t p = 0; p < pages; ++p) r.push_back(outs[0] + "[" + std::to_string(p) + "]");
  return r;
}

// The pages against their references; Identified: "format width height
// alpha [colours]" of each page.
void E2EConvert::CheckPages(const std::string& Source, const TFormatCase& F,
                            const std::vector<std::string>& Identified) {
  const std::string name = fs::path(Source).filename().string(), rel = fs::relative(Source, In).string();
  SCOPED_TRACE(name);
  const bool oneFile = F.Index == kTiff.Index;
  for (int32_t p = 0; p < int32_t(Identified.size()); ++p) {
    const TConvertReference& ref = Fixture.Reference(rel, p);
    const std::string out = oneFile ? Output(Source, F) + "[" + std::to_string(p) + "]" : Output(Source, F, p);
    std::istringstream got(Identified[size_t(p)]);
    std::string format, width, height, alpha;
    int64_t colours = -1;
    got >> format >> width >> height >> alpha >> colours;
    EXPECT_EQ(format.substr(0, std::string(F.Magick).size()), F.Magick) << Identified[size_t(p)];
    EXPECT_EQ(width + " " + height, ref.Size) << out;
    const bool lossless = F.Index == kPng.Index || F.Index == kBmp.Index || F.Index == kTiff.Index;
    if (lossless && !HasAlpha(name)) {
      // Two JPEG decoders may differ by one step of a channel.
      (IsJpegSource(name) ? Compare.AlmostEqual : Compare.Equal).emplace_back(out, ref.Path);
    }
    if ((F.Index == kJpeg.Index || F.Index == kJp2.Index) && !HasAlpha(name)) {
      Compare.Lossy.emplace_back(out, ref.Path);
      Compare.Floor.push_back(F.Index == kJpeg.Index ? ref.JpegPsnrFloor : 30);
    }
    if (F.Index == kGif.Index) {
      EXPECT_LE(colours, 256) << out;
    }
    if (F.Index == kPng.Index && name == "alpha.png") {
      EXPECT_TRUE(alpha == "Blend" || alpha == "True") << alpha;
    }
    if (F.Index == kJpeg.Index && (name == "camera.jpg" || name == "camera_turned.jpg")) {
      const std::vector<std::string> tags =
          Lines(ToolText({"exiftool", "-s3", "-n", "-f", "-Make", "-Model", "-Orientation", "-ExifImageWidth", out}));
      EXPECT_EQ(tags, (std::vector<std::string>{"NIKON CORPORATION", "NIKON D2H", "1", width})) << out;
    }
  }
}

void E2EConvert::CheckRun(const TFormatCase& F) {
  std::vector<std::string> sources, pages;
  std::vector<size_t> firstPage{0};
  for (const std::string& name : Fixture.Readable) sources.push_back(In + "/" + name);
  for (const std::string& name : Fixture.InSub) sources.push_back(In + "/sub/" + name);
  for (const std::string& source : sources) {
    const std::vector<std::string> p = CheckFiles(source, F);
    pages.insert(pages.end(), p.begin(), p.end());
    firstPage.push_back(pages.size());
  }
  Compare = {};
  // Counting the colours is dear: only a GIF's count is looked at.
  const std::vector<std::string> identified =
      IdentifyEach(pages, F.Index == kGif.Index ? "%m %w %h %A %k" : "%m %w %h %A");
  for (size_t i = 0; i < sources.size(); ++i)
    CheckPages(sources[i], F,
               {identified.begin() + ptrdiff_t(firstPage[i]), identified.begin() + ptrdiff_t(firstPage[i + 1])});
  ExpectEqualPictures(Compare.Equal, "0");
  ExpectEqualPictures(Compare.AlmostEqual, "1%");
  const std::vector<double> psnr = PsnrEach(Compare.Lossy);
  for (size_t i = 0; i < psnr.size(); ++i) EXPECT_GE(psnr[i], Compare.Floor[i]) << Compare.Lossy[i].first;
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(Out))
    if (e.is_regular_file()) files.push_back(e.path().string());
  if (F.Index == kPng.Index) ExpectAccepted({"pngcheck", "-q"}, files);
  if (F.Index == kGif.Index) ExpectAccepted({"gifsicle", "--info"}, files);
  if (F.Index == kJp2.Index) ExpectAccepted({"opj_dump", "-i"}, files, false);
  if (F.Index == kTiff.Index) {
    ExpectAccepted({"tiffinfo"}, files);
    // One page per source page (tiffinfo also lists the EXIF directories).
    std::map<std::string, int32_t> pageCount;
    for (const std::string& page : pages) ++pageCount[page.substr(0, page.rfind('['))];
    std::vector<std::string> argv{"identify", "-format", "%i\n"};
    argv.insert(argv.end(), files.begin(), files.end());
    std::map<std::string, int32_t> found;
    for (const std::string& f : Lines(ToolText(argv))) ++found[f];
    EXPECT_EQ(found, pageCount);
  }
  for (const std::string& name : Fixture.Unreadable) {
    SCOPED_TRACE(name);
    const auto row = Rows.find(In + "/" + name);
    ASSERT_NE(row, Rows.end());
    const char* const why =
        name == std::string("cut.png") ? "Failed: the PNG file is cut short" : "Format not recognised: ";
    EXPECT_EQ(row->second.Status.rfind(why, 0), 0u) << row->second.Status;
    EXPECT_EQ(row->second.NewSize, "");
    EXPECT_FALSE(fs::exists(Output(In + "/" + name, F)));
  }
  EXPECT_EQ(Rows.size(), Fixture.Readable.size() + Fixture.InSub.size() + Fixture.Unreadable.size());
  EXPECT_EQ(TitleAtEnd.substr(0, 5), "100% ");
  EXPECT_EQ(App->Title(), TitleBefore);
}

TEST_F(E2EConvert, ToJpeg) {
  Picture = "convertdialog-e2e-jpeg";
  RunInto("out", kJpeg.Index);
  CheckRun(kJpeg);
}

TEST_F(E2EConvert, ToBmp) {
  RunInto("out", kBmp.Index);
  CheckRun(kBmp);
}

TEST_F(E2EConvert, ToGif) {
  RunInto("out", kGif.Index);
  CheckRun(kGif);
}

TEST_F(E2EConvert, ToPng) {
  RunInto("out", kPng.Index);
  CheckRun(kPng);
}

TEST_F(E2EConvert, ToJpeg2000) {
  RunInto("out", kJp2.Index);
  CheckRun(kJp2);
}

TEST_F(E2EConvert, ToTiff) {
  RunInto("out", kTiff.Index);
  CheckRun(kTiff);
}

// A second run into the same folder: No to All keeps every output, Yes to
// All replaces them. A few of the inputs show it: a photo, a picture of
// several pages, one in a subfolder and an unreadable one.
TEST_F(E2EConvert, SecondRunAnswersForAll) {
  const std::string in2 = TempRoot.File("in2");
  fs::create_directories(in2 + "/sub");
  for (const char* name : {"camera.jpg", "pages.tif", "notes.png", "sub/branches_copy.jpg"})
    fs::copy_file(In + "/" + name, in2 + "/" + name);
  In = in2;
  RunInto("out", kPng.Index);
  std::map<std::string, std::string> before;
  for (const auto& e : fs::recursive_directory_iterator(Out))
    if (e.is_regular_file()) before[e.path().string()] = ReadAll(e.path().string());
  // The buttons say what they mean, in words.
  for (const char* answer : {"No to All", "Yes to All"}) {
    SCOPED_TRACE(answer);
    ExpectRun();
    Script->ExpectModalForm("Confirm").PressCaption(answer);
    Start();
    EXPECT_EQ(Rows.size(), 4u);
    const bool skipped = std::string(answer) == "No to All";
    for (const auto& [source, row] : Rows) {
      if (std::find(Fixture.Unreadable.begin(), Fixture.Unreadable.end(), fs::path(source).filename().string()) !=
          Fixture.Unreadable.end())
        continue;
      EXPECT_EQ(row.Status,
                skipped ? String("Skipped") : "Replaced" + convert_fixture::MetadataNotes(source, kPng.Index))
          << source;
    }
    if (std::string(answer) == "No to All") {
      for (const auto& [path, bytes] : before) EXPECT_EQ(ReadAll(path), bytes) << path;
    }
  }
}

// Cancel during the second file: it is abandoned (its earlier output stays
// as it was and its row says so), the third is not converted and the
// stopped run stays on screen. The second file's output exists already, so
// its overwrite question is the moment to press Escape (the key reaches the
// dialog once the box is gone, while the second file is read).
TEST_F(E2EConvert, CancelDuringTheSecondFile) {
  const std::string in2 = TempRoot.File("in2");
  fs::create_directories(in2);
  fs::copy_file(In + "/branches.jpg", in2 + "/a.jpg");
  fs::copy_file(In + "/plasma.jpg", in2 + "/b.jpg");
  fs::copy_file(In + "/flowers.jpg", in2 + "/c.jpg");
  In = in2;
  Out = TempRoot.File("out");
  fs::create_directories(Out);
  std::ofstream(Out + "/b.png") << "earlier";
  OpenSource();
  AddAll();
  TypeInto(Tab->OutputFolder, Out);
  PickFormat(kPng.Index);
  TComponentRef<TBatchConvertDialog> dialog;
  String DoneCaption;
  Script->ExpectModalForm("Converting pictures").Do([&](TScriptTarget t, const auto&) {
    dialog = dynamic_cast<TBatchConvertDialog*>(t.Form);
    for (int32_t i = 0; i < 100 && dialog.Get() != nullptr && !dialog.Get()->Cancelled(); ++i) H().AdvanceClock(50);
  });
  Script->ExpectModalForm("Confirm").Do([&](TScriptTarget t, const auto& fail) {
    if (dialog.Get() == nullptr) return fail("no progress dialog");
    auto* box = dynamic_cast<TForm*>(t.Form);
    for (int32_t i = 0; i < box->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<TbsSkinButton*>(box->Components(i)); b != nullptr && b->Name() == "Yes") {
        const TPoint p = b->ClientToScreen(TPoint{b->Width() / 2, b->Height() / 2});
        H().Click(p.X, p.Y);
      }
    H().PressKey(VK_ESCAPE);
    // The stopped run stays on screen with its rows until Done is clicked.
    H().QueueIdleAction([&] {
      TBatchConvertDialog* d = dialog.Get();
      if (d == nullptr) return;
      ReadRows(d);
      DoneCaption = d->BntCancel->Caption();
      const TPoint p = d->BntCancel->ClientToScreen(TPoint{d->BntCancel->Width() / 2, d->BntCancel->Height() / 2});
      H().Click(p.X, p.Y);
    });
  });
  Start();
  EXPECT_EQ(DoneCaption, "Done");
  EXPECT_EQ(Tab->ConvertDialog(), nullptr);
  EXPECT_TRUE(fs::exists(Out + "/a.png"));
  EXPECT_EQ(ReadAll(Out + "/b.png"), "earlier");
  EXPECT_FALSE(fs::exists(Out + "/c.png"));
  EXPECT_EQ(RowOrder.size(), 2u);
  EXPECT_EQ(Rows[In + "/b.jpg"].Status, "Stopped: the file there was kept as it was");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(Out)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.png", "b.png"})) << "no temporary file is left";
}

// A save that fails over an earlier output: "failed" with the error box, and
// the earlier file stays byte for byte.
TEST_F(E2EConvert, AFailedSaveKeepsTheEarlierOutput) {
  const std::string in3 = TempRoot.File("in3");
  fs::create_directories(in3);
  fs::copy_file(In + "/plasma.jpg", in3 + "/plasma.jpg");
  In = in3;
  RunInto("out", kBmp.Index);
  const std::string out = Out + "/plasma.bmp";
  const std::string before = ReadAll(out);
  ASSERT_FALSE(before.empty());
  ExpectRun();
  Script->ExpectModalForm("Confirm").PressCaption("Yes");
  Script->ExpectModalForm("Error").PressCaption("OK");
  // Not as root, a folder without write permission refuses the new file;
  // root ignores that, and the file-size limit stops the writer instead.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (::geteuid() != 0) {
    ::chmod(Out.c_str(), 0555);
  } else {
    struct rlimit low = old;
    low.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  }
  Start();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ::chmod(Out.c_str(), 0755);
  // Root writes into the folder anyway and meets the size limit, which
  // the writer does not tell apart.
  EXPECT_EQ(Rows[in3 + "/plasma.jpg"].Status,
            ::geteuid() != 0 ? "Failed: the folder cannot be written" : "Failed: the file could not be written");
  EXPECT_EQ(ReadAll(out), before);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(Out)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "a temporary file was left";
}

}  // namespace
