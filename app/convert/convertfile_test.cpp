/*
 * Exercises the convert road's one-file conversion, then the batch runner that walks an input tree
 * through it. The fixture wires a road to a skinned message-box question object and to a batch
 * dialog that serves as its progress sink. Modal boxes are answered by a dialog script queued
 * before each conversion. Source pictures are made in a temporary folder by ImageMagick's convert
 * tool. Each outcome is read back from the dialog's last list row (destination, status, old and
 * new size), from the files on disk, and from ImageMagick's identify.
 */
#include "app/convert/convertfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/batch/convert_testing.h"
#include "app/convert/convertdialog.h"
#include "app/batch/outputnaming.h"
#include "app/batch/batchrunner.h"
#include "app/batch/convertjob.h"
#include "app/input/inputtree.h"
#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded_testing.h"
#include "app/settings/marloutils.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/views/view/imgview.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/testkit/skinkit_testing.h"

namespace {

namespace fs = std::filesystem;

// The road's text source: known slots get fixed English so a row's status can be compared
// literally, and any other slot falls back to ConvertRunText. The overwrite text keeps its "%1%"
// placeholder for the file name.
String TestText(int32_t Slot) {
  switch (Slot) {
    case ctOverwrite: return "The file \"%1%\" exists already. Overwrite it?";
    case ctProcessing: return "processing";
    case ctNotFound: return "not found";
    case ctCancelled: return "cancelled";
    case ctSkipped: return "skipped";
    case ctUnknownFormat: return "unknown format";
    case ctReplaced: return "replaced";
    case ctDone: return "done";
    case ctFailed: return "failed";
    case ctBesideSources: return "The pictures are saved beside their sources.";
    default: return ConvertRunText(Slot);
  }
}

// A missing or unreadable file yields an empty string, because the stream fails and the iterator
// range is empty.
std::string ReadAll(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Creates or truncates the file; empty Bytes leaves a zero-length file, which is how empty.jpg is
// made.
void WriteAll(const std::string& Path, const std::string& Bytes) {
  std::ofstream f(Path, std::ios::binary);
  f << Bytes;
}

// Sub-items 1 to 4 of a list row; sub-item 0 is not read here.
struct TRow {
  String Destination, Status, OldSize, NewSize;
};

class ConvertFileTest : public TSkinKitTest {
 public:
  // The order matters. The question object needs the messager, and the road needs the question
  // object. The dialog must exist before it becomes the road's progress sink. Img points into the
  // road's own work view, so it is valid only while C lives.
  void SetUp() override {
    TSkinKitTest::SetUp();
    IEInitImageIO();
    Settings = NewPictovalSettings();
    Messager = new TbsSkinMessage(Form.get());
    Questions = std::make_unique<TMessageBoxQuestions>(Messager);
    Dialog = std::make_unique<TBatchConvertDialog>(nullptr);
    Dialog->PBar->SetMaxValue(1000);
    Dialog->PBar->SetValue(0);
    Dialog->Show();
    C = std::make_unique<TConvertRoad>(Questions.get(), TestText);
    Img = &C->WorkView();
    C->Progress = Dialog.get();
    Script = std::make_unique<TDialogScript>();
  }
  // The road is released before the dialog it reports progress to.
  void TearDown() override {
    Script.reset();
    C.reset();
    Dialog.reset();
    Settings.reset();
    TSkinKitTest::TearDown();
  }
  // Makes Name in the test folder with ImageMagick.
  // Prefix: ImageMagick's output format ("PNG32:").
  std::string Make(const std::string& Name, std::vector<std::string> Args, const std::string& Prefix = "") {
    // Example: Make("a.png", {"-size","64x48","gradient:red-blue"}) runs "convert -size 64x48
    // gradient:red-blue <dir>/a.png". A non-zero exit fails the test but still returns the path.
    const std::string path = Dir.File(Name);
    Args.insert(Args.begin(), "convert");
    Args.push_back(Prefix + path);
    EXPECT_EQ(IERunTool(Args).ExitStatus, 0) << Name;
    return path;
  }
  // A job of the settings as they are now.
  TConvertJob Job(int32_t Format) const {
    // Built anew on every call, so changes made to Settings, Switches or Output between cases
    // reach the next conversion.
    return MakeConvertJob(Format, *Settings->IOPara, *Settings->AdvancedOptions, Switches, Output);
  }
  bool Convert(const std::string& Source, const std::string& Destination, int32_t Format) {
    // A real write, not a preview: no stream and no bitmap, and a row is added to the dialog.
    return C->ConvertFile(Job(Format), Source, Destination, false, nullptr, nullptr);
  }
  // Gives an all-empty row when the list has no items.
  TRow LastRow() {
    const int32_t n = Dialog->ListView->Items()->Count();
    if (n == 0) return TRow{};
    TStrings* s = Dialog->ListView->Items()->Item(n - 1)->SubItems();
    return TRow{s->Strings(1), s->Strings(2), s->Strings(3), s->Strings(4)};
  }
  // The next overwrite question is answered by the button of this caption.
  void Answer(const String& Button) { Script->ExpectModalForm("Confirm").PressCaption(Button); }
  void ExpectErrorBox() { Script->ExpectModalForm("Error").PressCaption("OK"); }
  // Top-level names only, sorted, so the comparison does not depend on directory order.
  std::vector<std::string> Names() {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(Dir.Path())) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  TIETempDir Dir;
  std::unique_ptr<TPictovalSettings> Settings;
  TImgView* Img = nullptr;
  TbsSkinMessage* Messager = nullptr;
  std::unique_ptr<TBatchConvertDialog> Dialog;
  std::unique_ptr<TMessageBoxQuestions> Questions;
  std::unique_ptr<TConvertRoad> C;
  std::unique_ptr<TDialogScript> Script;
  TConvertSwitches Switches;
  TRunOutput Output;
};

TEST_F(ConvertFileTest, ResultKindsOfOneFile) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // The 64x48 picture every written case is checked against ("JPEG 64 48").
  const std::string png = Make("a.png", {"-size", "64x48", "gradient:red-blue"});
  WriteAll(Dir.File("empty.jpg"), "");
  WriteAll(Dir.File("notes.txt"), "shopping list: milk, bread\n");
  WriteAll(Dir.File("notes.png"), "shopping list: milk, bread\n");
  // Keeps the first 40 bytes, enough for the PNG signature, while the picture data is cut off.
  WriteAll(Dir.File("cut.png"), ReadAll(png).substr(0, 40));
  const std::string jpg = Make("whole.jpg", {"-size", "64x48", "plasma:"});
  // Two thirds of a JPEG. The whole file is then removed so it does not show in the final listing.
  WriteAll(Dir.File("cut.jpg"), ReadAll(jpg).substr(0, ReadAll(jpg).size() * 2 / 3));
  fs::remove(jpg);
  WriteAll(Dir.File("old.jpg"), "old bytes");
  WriteAll(Dir.File("locked.jpg"), "protected bytes");
  // All permission bits are removed so that writing into this target is refused.
  fs::permissions(Dir.File("locked.jpg"), fs::perms::all, fs::perm_options::remove);
  const auto failed = [](const char* Reason) { return "failed: " + std::string(Reason); };
  struct TCase {
    std::string Source, Destination;
    bool Ask;
    std::string Status;
    bool Result;
    bool Written;
  };
  // Ask is false for the two existing targets, so they reach the write without a question. In the
  // other cases no question arises, because either the target is new or the source never loads.
  const TCase cases[] = {
      {png, "new.jpg", true, "done", true, true},
      {png, "old.jpg", false, "replaced", true, true},  // no question without the box
      {Dir.File("missing.png"), "m.jpg", true, "not found", false, false},
      // No readable image: the row says why and nothing asks the user.
      // Not a picture by its content, and no reader claims it.
      {Dir.File("notes.txt"), "t.png", true, "unknown format: not a readable image", false, false},
      // Handed to a reader by its name, which ends with the abort flag.
      {Dir.File("empty.jpg"), "e.png", true, "unknown format: the file is empty", false, false},
      {Dir.File("notes.png"), "n.jpg", true, "unknown format: not a readable image", false, false},
      {Dir.File("cut.png"), "c.jpg", true, "failed: the PNG file is cut short", false, false},
      // The JPEG reader completes a cut file and says so.
      {Dir.File("cut.jpg"), "cj.jpg", true, "done, damaged input: the picture was cut short", true, true},
      {png, "locked.jpg", false, failed("the target is read-only"), true, false},
      {png, "nowhere/x.jpg", true, failed("the folder cannot be written"), true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Source + " -> " + c.Destination);
    // A write that fails shows a box; a source cut short is told by its row only.
    if (c.Status.rfind("failed", 0) == 0 && c.Source != Dir.File("cut.png")) ExpectErrorBox();
    Switches.AskOverwrite = c.Ask;
    // Used below to prove that a case that writes nothing adds nothing to the dialog's total.
    const int64_t before = Dialog->TotalNewSize();
    EXPECT_EQ(Convert(c.Source, Dir.File(c.Destination), 0), c.Result);
    const TRow row = LastRow();
    EXPECT_EQ(row.Status, c.Status);
    // The two pre-existing targets stay on disk even when the conversion fails or does not write.
    EXPECT_EQ(fs::exists(Dir.File(c.Destination)),
              c.Written || c.Destination == "old.jpg" || c.Destination == "locked.jpg");
    const bool counted = c.Written;
    EXPECT_EQ(row.NewSize.empty(), !counted);
    if (counted) {
      // Both sizes go through FormatSizeKB with a space separator. The cut JPEG, completed by its
      // reader, is counted like any other written file.
      EXPECT_EQ(row.OldSize, FormatSizeKB(" ", int64_t(fs::file_size(c.Source))));
      EXPECT_EQ(row.NewSize, FormatSizeKB(" ", int64_t(fs::file_size(Dir.File(c.Destination)))));
      EXPECT_EQ(Identify(Dir.File(c.Destination)), "JPEG 64 48");
    } else {
      EXPECT_EQ(Dialog->TotalNewSize(), before);
    }
  }
  Script->Verify();
  // No temporary file was left behind by the failed loads.
  EXPECT_EQ(ReadAll(Dir.File("locked.jpg")), "protected bytes");
  // whole.jpg is absent because it was removed. No target of a failed or unknown-format case
  // appears.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "cj.jpg", "cut.jpg", "cut.png", "empty.jpg", "locked.jpg",
                                               "new.jpg", "notes.png", "notes.txt", "old.jpg"}));
}

// A step that cannot apply to a picture is named after "done" (or
// "replaced"), never a silent done; the file is still written.
TEST_F(ConvertFileTest, StepsNotAppliedAreNamedInTheRow) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const std::string src = Make("s.png", {"-size", "40x30", "xc:red"});
  const std::string notes = Dir.File("notes.png");
  WriteAll(notes, "shopping list: milk, bread\n");
  // Without this switch the job ignores the advanced options set per case.
  Switches.AdvancedOptions = true;
  Switches.AskOverwrite = false;
  const auto crop = [](TOptionsInfo& O) {
    O.UseCrop = O.CropUseXY = true;
    O.CropMethod = 0;
    // An offset far outside the 40x30 picture, so the crop cannot apply.
    O.CropX = O.CropY = 50000;
  };
  const auto resize = [](TOptionsInfo& O) {
    O.UseResize = O.InPixel = true;
    O.PreserveAspectRatio = O.SmartCropping = false;
    // A size the resize refuses. The output stays 40x30.
    O.resizeWidth = O.resizeHeight = 100000;
  };
  struct TCase {
    const char* Name;
    std::function<void(TOptionsInfo&)> Set;
    const char* Status;
  };
  const TCase cases[] = {
      {"crop", crop, "done; crop outside the picture, not applied"},
      {"resize", resize, "replaced; resize not applied"},
      {"watermark",
       [&](TOptionsInfo& O) {
         O.UseWatermark = true;
         O.ImageFilename = UTF8ToUTF16(notes);
       },
       "replaced; watermark file is no readable image, not applied"},
      {"both",
       [&](TOptionsInfo& O) {
         crop(O);
         resize(O);
       },
       "replaced; crop outside the picture, not applied; resize not applied"},
      {"crop larger",
       [](TOptionsInfo& O) {
         O.UseCrop = true;
         O.CropMethod = 0;
         O.CropW = 1200;
         O.CropH = 900;
       },
       "replaced; crop larger than the picture, not applied"},
      {"beside the picture",
       [&](TOptionsInfo& O) {
         O.UseWatermark = true;
         O.ImageFilename = UTF8ToUTF16(src);
         O.WaterPosition = 0;
         O.WaterX = 1000;
         O.WaterY = -1000;
         O.UseText = true;
         O.Text = u"Hello";
         O.TextPosition = 0;
         O.TextX = O.TextY = 1000;
       },
       "replaced; watermark outside the picture, not applied; text outside the picture, not applied"},
      {"nothing missed", [](TOptionsInfo& O) { O.UseRotate = O.FlipHorizontal = true; }, "replaced"},
  };
  TGuardedRecorder guard;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Fresh options for each case, so a previous case's steps do not carry over. The first case's
    // status is "done" because out.png does not exist yet; later cases overwrite it and read
    // "replaced".
    Settings->AdvancedOptions = std::make_unique<TOptionsInfo>();
    c.Set(*Settings->AdvancedOptions);
    ASSERT_TRUE(Convert(src, Dir.File("out.png"), ofPNG));
    EXPECT_EQ(LastRow().Status, c.Status);
    // Whatever was not applied, the picture is written at its original size.
    EXPECT_EQ(Identify(Dir.File("out.png")), "PNG 40 30");
    guard.Take();
  }
}

TEST_F(ConvertFileTest, OverwriteAnswersAndTheirMemory) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const std::string src = Make("s.png", {"-size", "16x16", "xc:red"});
  struct TCase {
    std::vector<String> Answers;  // one per question asked
    std::vector<const char*> Statuses;
    bool CancelledAfter;
  };
  const TCase cases[] = {
      {{"Yes", "No", "Cancel"}, {"replaced", "skipped", "cancelled"}, true},
      {{"NoToAll"}, {"skipped", "skipped", "skipped"}, false},
      {{"YesToAll"}, {"replaced", "replaced", "replaced"}, false},
      {{"No", "YesToAll"}, {"skipped", "replaced", "replaced"}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Answers.front());
    // The three targets are rewritten before each case so that every case meets three existing
    // files.
    for (int32_t i = 0; i < 3; ++i) WriteAll(Dir.File("d" + std::to_string(i) + ".png"), "old");
    // The first case ends cancelled, so the flag must be cleared for the next case.
    Dialog->SetCancelled(false);
    // Clears the remembered YesToAll or NoToAll from the previous case. Without it, a case would
    // ask no question and the queued answers would go unused.
    C->OverwriteAnswer = 0;
    // One answer per question actually asked. After NoToAll or YesToAll the road asks no more, so
    // a single answer covers all three files.
    for (const String& a : c.Answers) Answer(a);
    for (int32_t i = 0; i < 3; ++i) {
      const std::string d = Dir.File("d" + std::to_string(i) + ".png");
      Convert(src, d, 3);
      EXPECT_EQ(LastRow().Status, c.Statuses[size_t(i)]) << i;
      // A target keeps its "old" bytes unless its status is "replaced". Example: Yes, No, Cancel
      // replaces d0 and keeps d1 and d2.
      EXPECT_EQ(ReadAll(d) == "old", std::string(c.Statuses[size_t(i)]) != "replaced") << i;
    }
    Script->Verify();
    EXPECT_EQ(Dialog->Cancelled(), c.CancelledAfter);
  }
  // A cancelled run converts nothing more and adds no row.
  Dialog->SetCancelled(true);
  const int32_t rows = Dialog->ListView->Items()->Count();
  // Once cancelled, ConvertFile returns false at once, with no row and no file.
  EXPECT_FALSE(Convert(src, Dir.File("later.png"), 3));
  EXPECT_EQ(Dialog->ListView->Items()->Count(), rows);
  EXPECT_FALSE(fs::exists(Dir.File("later.png")));
}

TEST_F(ConvertFileTest, PagesAndFramesGetTheirOwnFiles) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  const std::string tif = Make("x.tif", {"-size", "40x30", "xc:red", "xc:lime", "xc:blue"});
  const std::string gif = Make("a.gif", {"-size", "64x48", "xc:red", "xc:lime", "xc:blue", "-set", "delay", "20"});
  const std::string one = Make("one.gif", {"-size", "40x30", "xc:red"});
  fs::create_directory(Dir.File("out"));
  // Ends with a slash so that the plain concatenations below form paths inside out.
  const std::string out = Dir.File("out/");
  struct TCase {
    std::string Source, Destination;
    int32_t Format;
    std::vector<std::string> Files;
    const char* Suffix;
  };
  // Several pages or frames become one file each, with "_(n)" from the second one on. The row
  // shows the first name with " [3P]". A TIFF target keeps all pages in one file but still carries
  // the suffix. A single frame gets no suffix and no numbered file.
  const TCase cases[] = {
      {tif, "x.jpg", 0, {"x.jpg", "x_(2).jpg", "x_(3).jpg"}, " [3P]"},
      {gif, "a.png", 3, {"a.png", "a_(2).png", "a_(3).png"}, " [3P]"},
      {tif, "t.tif", 5, {"t.tif"}, " [3P]"},
      {one, "one.png", 3, {"one.png"}, ""},
      // A two-colour frame loads as 1 bit, which is no JPEG 2000 colour
      // layout: the writer gets 8 bits per channel.
      {gif, "g.jp2", 4, {"g.jp2", "g_(2).jp2", "g_(3).jp2"}, " [3P]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Destination);
    ASSERT_TRUE(Convert(c.Source, out + c.Destination, c.Format));
    int64_t sum = 0;
    for (const std::string& f : c.Files) {
      ASSERT_TRUE(fs::exists(out + f)) << f;
      sum += int64_t(fs::file_size(out + f));
    }
    const TRow row = LastRow();
    EXPECT_EQ(row.Status, "done");
    EXPECT_EQ(row.Destination, out + c.Destination + c.Suffix);
    // The row's new size is the sum of every file written for the source.
    EXPECT_EQ(row.NewSize, FormatSizeKB(" ", sum));
  }
  // The frames are the pictures of the pages, in order.
  EXPECT_NE(ToolText({"convert", out + "a_(2).png", "-format", "%[pixel:p{5,5}]", "info:"}).find("(0,255,0"),
            std::string::npos);
  // identify prints one line per page; the first character is the page count.
  EXPECT_EQ(ToolText({"identify", "-format", "%n\n", out + "t.tif"}).substr(0, 1), "3");
  EXPECT_FALSE(fs::exists(out + "one_(2).png"));
  // Lossy, but still the green frame.
  EXPECT_EQ(ToolText({"convert", out + "g_(2).jp2", "-format",
                      "%[fx:p{5,5}.g > 0.97 && p{5,5}.r < 0.03 && p{5,5}.b < 0.03]", "info:"}),
            "1");
}

// Every page of a TIFF written from several frames or pages carries its own
// number and the count, whatever the source's pages carried.
TEST_F(ConvertFileTest, TiffPagesCarryTheirOwnNumbers) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const std::string gif =
      Make("a.gif", {"-size", "20x10", "xc:red", "xc:lime", "xc:blue", "xc:white", "-set", "delay", "20"});
  const std::string tif = Make("x.tif", {"-size", "20x10", "xc:red", "xc:lime", "xc:blue"});
  for (const std::string& source : {gif, tif}) {
    SCOPED_TRACE(source);
    const std::string out = source + ".out.tif";
    ASSERT_TRUE(Convert(source, out, ofTIFF));
    // As asserted below, loading with no index returns the page count. Setting TIFFImageIndex
    // before each reload selects the page whose own number and count are read back.
    TImgIO io(nullptr);
    const int32_t pages = io.LoadTIFFFile(out);
    ASSERT_EQ(pages, source == gif ? 4 : 3);
    for (int32_t i = 0; i < pages; ++i) {
      io.Params().TIFFImageIndex = i;
      io.LoadTIFFFile(out);
      // Pages are numbered from 0, and each page carries the full count.
      EXPECT_EQ(io.Params().TIFFPageNumber, i);
      EXPECT_EQ(io.Params().TIFFPageCount, pages);
    }
  }
}

TEST_F(ConvertFileTest, AnExistingPageTargetIsAskedAbout) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const std::string tif = Make("x.tif", {"-size", "40x30", "xc:red", "xc:lime", "xc:blue"});
  struct TCase {
    String Answer;
    std::vector<std::string> Written;  // new files
    const char* Row;
    bool Cancelled;
  };
  const TCase cases[] = {
      {"No", {"p.jpg"}, "p.jpg", false},
      {"Yes", {"p.jpg", "p_(3).jpg"}, "p.jpg [3P]", false},
      {"Cancel", {"p.jpg"}, "p.jpg", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Answer);
    // Only p_(2).jpg exists before the conversion, so the question comes when the second page
    // reaches it.
    for (const char* f : {"p.jpg", "p_(3).jpg"}) fs::remove(Dir.File(f));
    WriteAll(Dir.File("p_(2).jpg"), "older page");
    Dialog->SetCancelled(false);
    C->OverwriteAnswer = 0;
    Answer(c.Answer);
    Convert(tif, Dir.File("p.jpg"), 0);
    Script->Verify();
    for (const std::string& f : c.Written) EXPECT_TRUE(fs::exists(Dir.File(f))) << f;
    // A third page is written only after Yes. No skips the rest of the pages, and Cancel ends the
    // run. In both cases the row shows only the first file and has no page suffix.
    EXPECT_EQ(fs::exists(Dir.File("p_(3).jpg")), c.Written.size() == 2);
    EXPECT_EQ(ReadAll(Dir.File("p_(2).jpg")) == "older page", c.Answer != "Yes");
    EXPECT_EQ(Dialog->Cancelled(), c.Cancelled);
    if (!c.Cancelled) {
      EXPECT_EQ(LastRow().Destination, Dir.File(c.Row));
      EXPECT_EQ(LastRow().Status, "done");
    } else {
      EXPECT_EQ(LastRow().Status, "cancelled");
    }
  }
}

TEST_F(ConvertFileTest, AlphaKeptOrDroppedByType) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // A 40x30 image with an opaque red left half (x 0 to 19) and a fully transparent right half,
  // written as 32-bit PNG.
  const std::string png =
      Make("alpha.png", {"-size", "40x30", "xc:none", "-fill", "red", "-draw", "rectangle 0,0 19,29"}, "PNG32:");
  // The TGA and BMP copies are made from the PNG above.
  Make("alpha.tga", {png});
  Make("alpha.bmp", {png, "-define", "bmp:format=bmp4"}, "BMP:");
  struct TCase {
    const char* Source;
    bool KeepsAlpha;
  };
  for (const TCase c : {TCase{"alpha.png", true}, TCase{"alpha.tga", false}, TCase{"alpha.bmp", false}}) {
    SCOPED_TRACE(c.Source);
    const std::string out = Dir.File(std::string(c.Source) + ".out.png");
    ASSERT_TRUE(Convert(Dir.File(c.Source), out, 3));
    EXPECT_EQ(LastRow().Status, "done");
    const std::string alpha = ToolText({"identify", "-format", "%A", out});
    // identify's %A reports "Blend" or "True" when the output has an alpha channel.
    EXPECT_EQ(alpha == "Blend" || alpha == "True", c.KeepsAlpha) << alpha;
    // Dropped without blending: the transparent half keeps its colour.
    if (!c.KeepsAlpha) {
      // Pixel (30,10) lies in the transparent half. Because it does not read as white, the alpha
      // was not blended onto a white background.
      EXPECT_NE(ToolText({"convert", out, "-format", "%[pixel:p{30,10}]", "info:"}), "srgb(255,255,255)");
    }
  }
}

TEST_F(ConvertFileTest, AFailingWriterLeavesTheOldFileWhole) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const std::string src = Make("big.png", {"-seed", "1", "-size", "300x200", "plasma:"});
  const std::string dst = Dir.File("keep.bmp");
  WriteAll(dst, "the earlier output, not to be lost");
  // By the file-size limit: the writer's temporary file cannot grow.
  {
    // The soft file-size limit is lowered to 4000 bytes, far below a 300x200 bitmap. SIGXFSZ is
    // ignored, so an oversize write fails instead of ending the process.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit low = old;
    low.rlim_cur = 4000;
    Switches.AskOverwrite = false;
    // Queued before the limit takes effect. The limit and the signal handler are restored right
    // after the conversion, before anything else writes.
    ExpectErrorBox();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    Convert(src, dst, 1);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
  Script->Verify();
  EXPECT_EQ(LastRow().Status, "failed: the file could not be written");
  EXPECT_EQ(ReadAll(dst), "the earlier output, not to be lost");
  // By the abort flag, set while the writer reports progress.
  for (int32_t format : {1, 2, 3, 4, 5, 0}) {
    SCOPED_TRACE(format);
    // This hook runs in place of the advanced options and installs a progress handler that raises
    // the abort flag as soon as the writer reports progress.
    C->ApplyAdvancedOptions = [this](TImgView&, TStepNotes&) {
      Img->GetImageIO()->OnProgress = [this](TObject*, int32_t) { Img->GetImageIO()->AbortFlag = true; };
    };
    // Makes the job call the hook above.
    Switches.AdvancedOptions = true;
    // Each target uses the extension of its format's row, and it exists beforehand so that its old
    // bytes can be checked afterwards.
    const std::string target = Dir.File("keep" + String(OutputFormatRow(format).Extension));
    WriteAll(target, "earlier");
    ExpectErrorBox();
    Convert(src, target, format);
    // Cleared so that later loads and writes are not aborted.
    Img->GetImageIO()->OnProgress = nullptr;
    Script->Verify();
    EXPECT_EQ(LastRow().Status, "failed: the file could not be written");
    EXPECT_EQ(ReadAll(target), "earlier");
  }
  // Only the source and the pre-written targets: any temporary file left by an aborted or failed
  // write would raise the count.
  EXPECT_EQ(Names().size(), 7u) << "temporary files left";
}

TEST_F(ConvertFileTest, OriginalQualityStaysOutOfTheOptions) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // The source is written at quality 75.
  const std::string src = Make("q75.jpg", {"-seed", "3", "-size", "96x64", "plasma:", "-quality", "75"});
  TIOParas* paras = Settings->IOPara.get();
  paras->JPEGQuality = 95;
  paras->JPEGUseOriginalQuality = true;
  ASSERT_TRUE(Convert(src, Dir.File("o.jpg"), 0));
  // Using the source's quality must not overwrite the quality stored in the settings.
  EXPECT_EQ(paras->JPEGQuality, 95);
  const int q = std::stoi(ToolText({"identify", "-format", "%Q", Dir.File("o.jpg")}));
  // The JPEG quality that identify reports is an estimate, hence the tolerance of 2.
  EXPECT_NEAR(q, 75, 2);
  paras->JPEGUseOriginalQuality = false;
  ASSERT_TRUE(Convert(src, Dir.File("p.jpg"), 0));
  EXPECT_NEAR(std::stoi(ToolText({"identify", "-format", "%Q", Dir.File("p.jpg")})), 95, 2);
}

TEST_F(ConvertFileTest, PreviewWritesIntoTheStreamOnly) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const std::string src = Make("s.png", {"-size", "32x24", "xc:red"});
  TImgView* view = new TImgView(Form.get());
  view->SetParent(Form.get());
  const int32_t rows = Dialog->ListView->Items()->Count();
  for (int32_t format : {0, 1, 3}) {
    TMemoryStream s;
    // Preview mode: no destination, and the encoded picture goes into the stream. The bitmap
    // receives the picture as well, since its width is checked as 32 below.
    EXPECT_TRUE(C->ConvertFile(Job(format), src, String(), true, &s, view->GetIEBitmap()));
    ASSERT_GT(s.Size(), 10);
    TImgIO io(nullptr);
    s.SetPosition(0);
    io.LoadFromStream(&s);
    EXPECT_EQ(io.IEBitmap()->Width(), 32);
    EXPECT_EQ(view->GetIEBitmap()->Width(), 32);
  }
  // A preview adds no row and, as the listing shows, creates no file beside the source.
  EXPECT_EQ(Dialog->ListView->Items()->Count(), rows);
  EXPECT_EQ(Names(), (std::vector<std::string>{"s.png"}));
}

// ---- The traversal ----------------------------------------------------------

class BatchRunTest : public ConvertFileTest {
 public:
  void SetUp() override {
    ConvertFileTest::SetUp();
    // The tree must have a parent before nodes are added to it.
    Tree = new TTreeView(Form.get());
    Tree->SetParent(Form.get());
  }
  // Each node's data points at a record kept alive by Records, so the pointer stays valid for as
  // long as the fixture lives.
  TTreeNode* Add(TTreeNode* Parent, const std::string& Path, bool Folder) {
    auto r = std::make_unique<TMyFileObject>();
    r->Path = Path;
    r->Name = fs::path(Path).filename().string();
    r->IsFolder = Folder;
    TTreeNode* n = Tree->Items()->AddChildObject(Parent, r->Name, r.get());
    Records.push_back(std::move(r));
    return n;
  }
  // Folders A and B with three pictures each.
  void MakeTree() {
    for (const char* folder : {"A", "B"}) {
      fs::create_directories(Dir.File(std::string("in/") + folder));
      TTreeNode* node = Add(nullptr, Dir.File(std::string("in/") + folder), true);
      for (int32_t i = 1; i <= 3; ++i) {
        const std::string file = std::string("in/") + folder + "/p" + std::to_string(i) + ".bmp";
        Make(file, {"-size", "8x8", "xc:red"});
        Add(node, Dir.File(file), false);
      }
    }
  }
  // Regular files only, relative to out. A file standing where a folder was expected therefore
  // appears under its own name.
  std::vector<std::string> Outputs() {
    std::vector<std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(Dir.File("out")))
      if (e.is_regular_file()) r.push_back(fs::relative(e.path(), Dir.File("out")).string());
    std::sort(r.begin(), r.end());
    return r;
  }
  // The tree's files as PNG.
  void Run(TBatchRunner& Runner) {
    TConvertJob job = Job(ofPNG);
    // The job's inputs are taken from the tree, so folder nodes and their children decide the
    // output layout.
    job.Inputs = JobInputsOf(Tree);
    Runner.RunBatch(job);
  }
  TTreeView* Tree = nullptr;
  std::vector<std::unique_ptr<TMyFileObject>> Records;
};

TEST_F(BatchRunTest, CounterRules) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  MakeTree();
  struct TCase {
    bool Structure, Continue;
    std::vector<std::string> Files;
  };
  // "#####" is a five-digit counter. Keeping the structure with ContinueSN off restarts the
  // counter in each folder. With the structure kept and ContinueSN on, B continues at 00004.
  // Without the structure, the six files are numbered 1 to 6 in one folder either way.
  const TCase cases[] = {
      {true,
       false,
       {"A/Image00001.png", "A/Image00002.png", "A/Image00003.png", "B/Image00001.png", "B/Image00002.png",
        "B/Image00003.png"}},
      {false,
       false,
       {"Image00001.png", "Image00002.png", "Image00003.png", "Image00004.png", "Image00005.png", "Image00006.png"}},
      {true,
       true,
       {"A/Image00001.png", "A/Image00002.png", "A/Image00003.png", "B/Image00004.png", "B/Image00005.png",
        "B/Image00006.png"}},
      {false,
       true,
       {"Image00001.png", "Image00002.png", "Image00003.png", "Image00004.png", "Image00005.png", "Image00006.png"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Structure) + std::to_string(c.Continue));
    // Emptied for each case so that only this case's outputs are listed.
    fs::remove_all(Dir.File("out"));
    fs::create_directory(Dir.File("out"));
    TBatchRunner run(*C);
    Output.OutputFolder = Dir.File("out");
    Output.FolderStructure = c.Structure;
    Output.ContinueSN = c.Continue;
    Output.Rename = true;
    Output.Pattern = "Image#####";
    Run(run);
    EXPECT_EQ(Outputs(), c.Files);
  }
}

TEST_F(BatchRunTest, AFolderThatCannotBeMadeIsReportedFileByFile) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  MakeTree();
  fs::create_directory(Dir.File("out"));
  // A plain file named A blocks the creation of the A output folder.
  WriteAll(Dir.File("out/A"), "a file where the folder should go");
  const int32_t rows = Dialog->ListView->Items()->Count();
  TBatchRunner run(*C);
  Output.OutputFolder = Dir.File("out") + "/";
  Run(run);
  // One row per input file: A's three rows fail on the folder, and B's three succeed.
  ASSERT_EQ(Dialog->ListView->Items()->Count(), rows + 6);
  for (int32_t i = 0; i < 6; ++i) {
    TStrings* row = Dialog->ListView->Items()->Item(rows + i)->SubItems();
    EXPECT_EQ(row->Strings(2), i < 3 ? "failed: the folder cannot be written" : "done") << i;
    EXPECT_EQ(row->Strings(1),
              Dir.File(std::string(i < 3 ? "out/A/p" : "out/B/p") + std::to_string(i % 3 + 1) + ".png"));
  }
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"A", "B/p1.png", "B/p2.png", "B/p3.png"}));
  // The progress bar advances for every file gone through, failures included.
  EXPECT_EQ(Dialog->PBar->Value(), 6);  // the files gone through
}

// Into read-only targets: the first failure box's Cancel ends the run there.
TEST_F(BatchRunTest, AFailureBoxCanStopTheRun) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  MakeTree();
  for (const char* folder : {"A", "B"}) {
    fs::create_directories(Dir.File(std::string("out/") + folder));
    for (int32_t i = 1; i <= 3; ++i) {
      const std::string target = Dir.File(std::string("out/") + folder + "/p" + std::to_string(i) + ".png");
      WriteAll(target, "protected");
      // Every target exists and is read-only. With AskOverwrite off, each write goes straight to a
      // failure.
      fs::permissions(target, fs::perms::all, fs::perm_options::remove);
    }
  }
  Switches.AskOverwrite = false;
  const int32_t rows = Dialog->ListView->Items()->Count();
  // Only one box is queued. Its Cancel cancels the dialog, so the run stops after the first row.
  Script->ExpectModalForm("Error").PressCaption("Cancel");
  TBatchRunner run(*C);
  Output.OutputFolder = Dir.File("out");
  Run(run);
  Script->Verify();
  EXPECT_TRUE(Dialog->Cancelled());
  ASSERT_EQ(Dialog->ListView->Items()->Count(), rows + 1);
  EXPECT_EQ(LastRow().Status, "failed: the target is read-only");
}

}  // namespace
