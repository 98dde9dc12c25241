// The conversion road on real windows: the main window with its convert tab
// on the SDL2 backend under a private X server, driven only by real input
// through XTest. For each output format: the source folder typed, "Add all"
// clicked, the output folder typed, the format chosen in the opened format
// box, Start clicked, the folder question answered by a click (the
// unreadable files ask nothing: their rows say why), and Done clicked once
// the run is over. A screenshot of the progress dialog with its rows is kept
// per format. Then: Cancel at the first overwrite question in two skins, and
// runs whose advanced options cannot apply to the pictures.
// Steps run from a timer of the test, inside whatever loop runs; every wait
// is bounded.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/convert/batchconverttab.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/convert/convert_fixture_testing.h"
#include "app/convert/convertdialog.h"
#include "app/main/bconvert.h"
#include "app/main/xvfb_road_testing.h"
#include "app/main/tabregistry.h"
#include "app/settings/commonclass.h"
#include "app/settings/marloutils.h"
#include "app/settings/settingsstore.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/core/ieformats.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_menus.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/forms.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"

namespace {

namespace fs = std::filesystem;

// The ceiling of one step's wait: the step that waits for a run's end waits
// for the whole run (about a minute in the debug preset). Only a hang
// reaches it.
const uint64_t kRunTimeoutMs = HangCeilingMs(2);

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

// ---- Steps run from a timer -------------------------------------------------

using TStep = TRoadDriver::TStep;

TStep Do(std::function<void()> Action) {
  return [Action] {
    Action();
    return true;
  };
}

std::string ReadAll(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

int64_t MTime(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

struct TFormat {
  int32_t Index;
  const char* Name;
  const char* Ext;
  const char* Magick;
};
const TFormat kFormats[] = {{0, "jpeg", ".jpg", "JPEG"}, {1, "bmp", ".bmp", "BMP"}, {2, "gif", ".gif", "GIF"},
                            {3, "png", ".png", "PNG"},   {4, "jp2", ".jp2", "JP2"}, {5, "tiff", ".tif", "TIFF"}};

class ConvertRoad : public TMainWindowXvfbTest {
 protected:
  void SetUp() override {
    TMainWindowXvfbTest::SetUp();
    if (!Ready()) return;
    std::string missing;
    if (!ConvertFixtureAvailable(missing)) {
      if (RunningInCI()) FAIL() << "missing " << missing;
      GTEST_SKIP() << "missing " << missing;
    }
    RegisterBatchConvertTab();
    In = Root.File("in");
    fs::create_directories(In);
    Fixture = MakeConvertFixture(In);
    // The photos and the unreadable files; the derived formats are the
    // headless tests' business.
    for (const char* derived : {"alpha.png", "pages.tif", "frames.gif", "alpha32.bmp", "flowers_tga.tga",
                                "flowers_psd.psd", "flowers_jp2.jp2"}) {
      fs::remove(In + "/" + derived);
      std::erase(Fixture.Readable, derived);
    }
    fs::remove_all(In + "/sub");
    Fixture.InSub.clear();
    App->CreateForm(Form);
    Form->Show();
  }
  void TearDown() override {
    if (Form != nullptr) {
      Form->Close();
      App->ProcessMessages();
      delete Form;
    }
    TMainWindowXvfbTest::TearDown();
  }
  TBatchConvertTab* Tab() const { return dynamic_cast<TBatchConvertTab*>(Form->ConvertTab()); }

  // The steps of one run into Out with Format; InputSteps: up to Start.
  std::vector<TStep> RunSteps(const TFormat& F, const std::string& Out);
  std::vector<TStep> InputSteps(const TFormat& F, const std::string& Out);
  TStep AnswerBoxesUntilDone(const TFormat& F);
  void CheckRun(const TFormat& F, const std::string& Out);

  std::string In;
  TConvertFixture Fixture;
  TBatchConvert* Form = nullptr;
  struct TRow {
    String Status, OldSize, NewSize;
  };
  std::map<String, TRow> Rows;
  bool ScreenshotSaved = false;
  int32_t ErrorBoxes = 0;
};

// The typed text of an edit replaced: a click, End, Shift+Home, the keys.
std::vector<TStep> TypeInto(std::function<TWinControl*()> Edit, const std::string& Text) {
  return {Do([Edit] { ClickOn(Edit()); }),
          // The click has arrived: the keys go to the edit.
          [Edit] {
            gWorld->Backend->PumpEvents();
            return Edit()->HandleAllocated() && GetFocus() == Edit()->Handle();
          },
          Settled(150), [Text] { return Press("End") && Press("Home", true) && TypeKeys(Text); }, Settled(150)};
}

// Answers the folder question by a click (and closes any error box, which
// the run must not show); once the run is over, takes the picture, reads the
// rows and clicks Done.
TStep ConvertRoad::AnswerBoxesUntilDone(const TFormat& F) {
  auto doneSince = std::make_shared<uint64_t>(0);
  auto lastAnswer = std::make_shared<uint64_t>(0);
  return [this, F, doneSince, lastAnswer] {
    TCustomForm* active = Screen->ActiveCustomForm();
    if (active == nullptr) return false;
    const String caption = active->Caption();
    if (caption == "Confirm" || caption == "Error") {
      // One answer per box: the next waits until the box had time to go.
      if (GetTickCount64() - *lastAnswer < 500) return false;
      *lastAnswer = GetTickCount64();
      // No input of a run needs an answer but the folder question; an
      // error box is counted (and closed, so the run can end).
      if (caption == "Error") ++ErrorBoxes;
      if (TControl* b = FindCaptionedControl(active, caption == "Error" ? "OK" : "Yes")) ClickOn(b);
      return false;
    }
    auto* d = dynamic_cast<TBatchConvertDialog*>(active);
    if (d == nullptr || d->BntCancel->Caption() != "Done") return false;
    gWorld->Backend->PumpEvents();
    if (*doneSince == 0) *doneSince = GetTickCount64();
    if (GetTickCount64() - *doneSince < 400) return false;
    ScreenshotSaved = SaveScreenShot(std::string("convertroad-") + F.Name + ".png");
    Rows.clear();
    for (int32_t r = 0; r < d->ListView->Items()->Count(); ++r) {
      TStrings* s = d->ListView->Items()->Item(r)->SubItems();
      Rows[s->Strings(0)] = TRow{s->Strings(2), s->Strings(3), s->Strings(4)};
    }
    ClickOn(d->BntCancel);
    return true;
  };
}

std::vector<TStep> ConvertRoad::RunSteps(const TFormat& F, const std::string& Out) {
  std::vector<TStep> s = InputSteps(F, Out);
  s.insert(s.end(), {Do([this] { ClickOn(Tab()->BntStart); }), AnswerBoxesUntilDone(F),
                     [this] { return Tab()->ConvertDialog() == nullptr; }, Settled()});
  return s;
}

std::vector<TStep> ConvertRoad::InputSteps(const TFormat& F, const std::string& Out) {
  std::vector<TStep> s{Settled(), [this] { return Tab() != nullptr && Tab()->Visible(); }, Settled()};
  auto add = [&s](std::vector<TStep> More) { s.insert(s.end(), More.begin(), More.end()); };
  // The list of the run before cleared, the source folder typed and opened,
  // every file added.
  add({[this] {
         if (Tab()->FileCount() > 0) ClickOn(Tab()->InputTree().BntClear);
         return true;
       },
       [this] { return Tab()->FileCount() == 0; }, Settled()});
  add(TypeInto([this] { return Tab()->Browser().SourceFolder; }, In));
  add({[this] { return Tab()->Browser().SourceFolder->Text() == In && Press("Return"); },
       [this] {
         return Tab()->Browser().ShellList->GetPath().rfind(In, 0) == 0 &&
                Tab()->Browser().ShellList->Items()->Count() > 0;
       },
       Settled(), Do([this] { ClickOn(Tab()->InputTree().BntAddAll); }),
       [this] { return Tab()->FileCount() == int32_t(Fixture.Readable.size() + Fixture.Unreadable.size()); },
       Settled()});
  add(TypeInto([this] { return Tab()->OutputFolder; }, Out));
  s.push_back([this, Out] { return Tab()->OutputFolder->Text() == Out; });
  // The format box opened by a click, the format chosen with the keys.
  add({Do([this] { ClickOn(Tab()->OutputFormat); }),
       [this] {
         gWorld->Backend->PumpEvents();
         return Tab()->OutputFormat->GetDroppedDown();
       },
       Settled(300),
       [F] {
         // The open list moves by Up and Down from the chosen format.
         bool ok = true;
         for (int32_t i = 0; i < int32_t(std::size(kFormats)); ++i) ok = ok && Press("Up");
         for (int32_t i = 0; i < F.Index; ++i) ok = ok && Press("Down");
         return ok && Press("Return");
       },
       Settled(200), [this, F] { return Tab()->OutputFormat->ItemIndex() == F.Index; }});
  return s;
}

void ConvertRoad::CheckRun(const TFormat& F, const std::string& Out) {
  EXPECT_TRUE(ScreenshotSaved);
  if (ScreenshotSaved) ExpectPngcheckPasses(gWorld->OutDir + "/convertroad-" + F.Name + ".png");
  EXPECT_EQ(Rows.size(), Fixture.Readable.size() + Fixture.Unreadable.size());
  for (const std::string& name : Fixture.Readable) {
    SCOPED_TRACE(name);
    const std::string src = In + "/" + name, out = Out + "/" + fs::path(name).stem().string() + F.Ext;
    ASSERT_TRUE(fs::exists(out)) << out;
    const TRow& row = Rows[src];
    // A JPEG of a photo turned upright names the EXIF pictures that showed it unturned.
    const bool turned = F.Index == 0 && (name == "camera_turned.jpg" || name == "phone.jpg");
    EXPECT_EQ(row.Status, String(turned ? "Done; EXIF thumbnail and previews left out: they showed the picture "
                                          "before it was turned upright"
                                        : "Done") +
                              convert_fixture::MetadataNotes(name, F.Index));
    EXPECT_EQ(row.OldSize, FormatSizeKB(" ", int64_t(fs::file_size(src))));
    EXPECT_EQ(row.NewSize, FormatSizeKB(" ", int64_t(fs::file_size(out))));
    EXPECT_EQ(MTime(out), MTime(src));
    // The format, and the upright size (the turned photo swaps its sides).
    const std::string got = Identify(out);
    EXPECT_EQ(got.substr(0, std::string(F.Magick).size()), F.Magick) << got;
    EXPECT_EQ(got.substr(got.find(' ') + 1), ToolText({"convert", src, "-auto-orient", "-format", "%w %h", "info:"}));
  }
  // The files that are no readable image held nothing up: no box, and the
  // row says why.
  EXPECT_EQ(ErrorBoxes, 0);
  const std::map<std::string, std::string> why = {{"cut.png", "Failed: the PNG file is cut short"},
                                                  {"empty.jpg", "Format not recognised: the file is empty"},
                                                  {"notes.png", "Format not recognised: not a readable image"}};
  for (const std::string& name : Fixture.Unreadable) {
    SCOPED_TRACE(name);
    const TRow& row = Rows[In + "/" + name];
    EXPECT_EQ(row.Status, why.at(name));
    EXPECT_EQ(row.NewSize, "");
    EXPECT_FALSE(fs::exists(Out + "/" + fs::path(name).stem().string() + F.Ext));
  }
}

// One run per format, each a test of its own (ctest runs them one by one).
class ConvertRoadFormat : public ConvertRoad, public ::testing::WithParamInterface<TFormat> {};

TEST_P(ConvertRoadFormat, ByRealInput) {
  const TFormat& F = GetParam();
  const std::string out = Root.File(std::string("out_") + F.Name);
  TRoadDriver driver(RunSteps(F, out), kRunTimeoutMs);
  driver.Run();
  ASSERT_FALSE(driver.TimedOut()) << driver.Hang();
  CheckRun(F, out);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertRoadFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<TFormat>& I) { return std::string(I.param.Name); });

// ---- A run stopped by the user ----------------------------------------------

struct TStopWay {
  const char* Name;
  std::function<void(TBatchConvertDialog* D)> Stop;
};
const TStopWay kStopWays[] = {
    {"cancel", [](TBatchConvertDialog* D) { ClickOn(D->BntCancel); }},
    {"escape", [](TBatchConvertDialog*) { Press("Escape"); }},
    // What the backend delivers when the window manager's close is used.
    {"close", [](TBatchConvertDialog* D) { PostMessage(D->Handle(), WM_CLOSE, 0, 0); }},
};

class ConvertRoadStop : public ConvertRoad, public ::testing::WithParamInterface<TStopWay> {
 protected:
  // Inside the run, once a few rows are done and the clock has ticked: the
  // picture, the stop, and the wait for it to be seen.
  TStep StopDuringTheRun(const TStopWay& W);
  // The run over: the picture, the rows read, Done clicked.
  TStep ReadWhenDone(const TStopWay& W);

  struct TSeen {
    int32_t Rows = 0, Gauge = 0;
    String Time;
  } During;
  int32_t GaugeAtStop = 0;
  std::vector<String> Statuses;
  String Line;
  bool ShotDuring = false, ShotAfter = false;
};

TStep ConvertRoadStop::StopDuringTheRun(const TStopWay& W) {
  return [this, W] {
    TCustomForm* active = Screen->ActiveCustomForm();
    if (active != nullptr && active->Caption() == "Confirm") {
      if (TControl* b = FindCaptionedControl(active, "Yes")) ClickOn(b);
      return false;
    }
    auto* d = dynamic_cast<TBatchConvertDialog*>(Tab()->ConvertDialog());
    if (d == nullptr || !d->Running() || d->PBar->Value() < 3) return false;
    // The run waits in its progress call while this pumps: rows, gauge and
    // clock must have reached the screen without the run ending.
    if (!PumpUntil([d] { return d->LabelTime->Caption() != "00:00:00"; })) return false;
    Settle();
    During = TSeen{d->ListView->Items()->Count(), d->PBar->Value(), d->LabelTime->Caption()};
    ShotDuring = SaveScreenShot(std::string("convertstop-") + W.Name + "-during.png");
    GaugeAtStop = d->PBar->Value();
    W.Stop(d);
    // A close only marks the modal result; the run's next progress call
    // turns it into the stop.
    PumpUntil([d] { return d->Cancelled() || d->ModalResult() != mrNone; });
    return true;
  };
}

TStep ConvertRoadStop::ReadWhenDone(const TStopWay& W) {
  auto doneSince = std::make_shared<uint64_t>(0);
  return [this, W, doneSince] {
    auto* d = dynamic_cast<TBatchConvertDialog*>(Tab()->ConvertDialog());
    if (d == nullptr || d->Running() || d->BntCancel->Caption() != "Done") return false;
    gWorld->Backend->PumpEvents();
    if (*doneSince == 0) *doneSince = GetTickCount64();
    if (GetTickCount64() - *doneSince < 400) return false;
    ShotAfter = SaveScreenShot(std::string("convertstop-") + W.Name + "-after.png");
    for (int32_t r = 0; r < d->ListView->Items()->Count(); ++r)
      Statuses.push_back(d->ListView->Items()->Item(r)->SubItems()->Strings(2));
    Line = d->LabelFiles->Caption();
    ClickOn(d->BntCancel);
    return true;
  };
}

TEST_P(ConvertRoadStop, AfterTheFileUnderWay) {
  const TStopWay& W = GetParam();
  // Many files, so that the run is far from its end when it is stopped.
  const std::string many = Root.File("many");
  fs::create_directories(many);
  int32_t files = 0;
  for (int32_t copy = 0; copy < 6; ++copy)
    for (const std::string& name : Fixture.Readable) {
      fs::copy_file(In + "/" + name, many + "/" + std::to_string(copy) + "_" + name);
      ++files;
    }
  In = many;
  Fixture.Readable.clear();
  for (const auto& e : fs::directory_iterator(many)) Fixture.Readable.push_back(e.path().filename().string());
  Fixture.Unreadable.clear();
  const std::string out = Root.File("out_stop");
  std::vector<TStep> steps = InputSteps(kFormats[0], out);
  steps.insert(steps.end(), {Do([this] { ClickOn(Tab()->BntStart); }), StopDuringTheRun(W), ReadWhenDone(W),
                             [this] { return Tab()->ConvertDialog() == nullptr; }, Settled()});
  TRoadDriver driver(steps, kRunTimeoutMs);
  driver.Run();
  ASSERT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_TRUE(ShotDuring && ShotAfter);
  // While it ran: a row per file begun, the gauge moving, the clock going.
  EXPECT_GE(During.Gauge, 3);
  EXPECT_GE(During.Rows, During.Gauge);
  EXPECT_LE(During.Rows, During.Gauge + 1);
  EXPECT_NE(During.Time, "00:00:00");
  // The file under way was finished or stopped, as its row says (a stop
  // inside its save leaves nothing of it), nothing after it begun; the rows
  // stay.
  ASSERT_GE(int32_t(Statuses.size()), GaugeAtStop);
  EXPECT_LE(int32_t(Statuses.size()), GaugeAtStop + 1);
  EXPECT_LT(int32_t(Statuses.size()), files);
  ASSERT_FALSE(Statuses.empty());
  // A written row may also name what the output left out of the source's metadata.
  const auto written = [](const String& S) { return S == "Done" || S.rfind("Done; ", 0) == 0; };
  for (size_t r = 0; r + 1 < Statuses.size(); ++r) EXPECT_TRUE(written(Statuses[r])) << Statuses[r];
  EXPECT_TRUE(written(Statuses.back()) || Statuses.back() == "Stopped: nothing was written") << Statuses.back();
  const auto done = size_t(std::count_if(Statuses.begin(), Statuses.end(), written));
  size_t files_written = 0;
  for (const auto& e : fs::directory_iterator(out)) files_written += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files_written, done);
  EXPECT_EQ(Line, "Stopped: " + std::to_string(done) + " of " + std::to_string(files) + " files done");
}

INSTANTIATE_TEST_SUITE_P(Ways, ConvertRoadStop, ::testing::ValuesIn(kStopWays),
                         [](const ::testing::TestParamInfo<TStopWay>& I) { return std::string(I.param.Name); });

// ---- The overwrite question answered with Cancel -----------------------------

// Five photos whose outputs exist: Cancel at the first question stops the
// run with nothing written, and the dialog says so. The question and the
// stopped dialog are kept as pictures in skin 9 (the first start's) and in
// skin 2.
class ConvertRoadQuestion : public ConvertRoad, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ConvertRoadQuestion, CancelAtTheFirstQuestionWritesNothing) {
  const int32_t skin = GetParam();
  const std::string five = Root.File("five"), out = Root.File("out_five");
  fs::create_directories(five);
  fs::create_directories(out);
  const std::vector<std::string> photos = {"camera.jpg", "branches.jpg", "flowers.jpg", "plasma.jpg", "phone.jpg"};
  for (const std::string& name : photos) {
    fs::copy_file(In + "/" + name, five + "/" + name);
    std::ofstream(out + "/" + name) << "earlier";
  }
  In = five;
  Fixture.Readable = photos;
  Fixture.Unreadable.clear();
  if (skin != 9) Form->SelectSkin(IntToStr(skin));
  const std::string tag = "-skin" + std::to_string(skin) + ".png";
  std::vector<String> buttons, statuses;
  String line;
  bool shotQuestion = false, shotAfter = false;
  auto question = [] {
    TCustomForm* a = Screen->ActiveCustomForm();
    return a != nullptr && a->Caption() == "Confirm" ? a : nullptr;
  };
  std::vector<TStep> steps = InputSteps(kFormats[0], out);
  steps.insert(steps.end(),
               {Do([this] {
                  if (!Tab()->BntAsk->Checked()) ClickOn(Tab()->BntAsk);
                }),
                Settled(), [this] { return Tab()->BntAsk->Checked(); }, Do([this] { ClickOn(Tab()->BntStart); }),
                [&] { return question() != nullptr; }, Pause(500),
                [&] {
                  TCustomForm* box = question();
                  for (int32_t i = 0; i < box->ControlCount(); ++i)
                    if (auto* b = dynamic_cast<TbsSkinButton*>(box->Controls(i)))
                      buttons.push_back(StripHotkey(b->Caption()));
                  shotQuestion = SaveScreenShot("overwrite-question" + tag);
                  if (TControl* cancel = FindCaptionedControl(box, "Cancel")) ClickOn(cancel);
                  return true;
                },
                [this] {
                  auto* d = Tab()->ConvertDialog();
                  return d != nullptr && !d->Running() && d->BntCancel->Caption() == "Done";
                },
                Pause(500),
                [&] {
                  auto* d = Tab()->ConvertDialog();
                  shotAfter = SaveScreenShot("progress-cancelled" + tag);
                  line = d->LabelFiles->Caption();
                  for (int32_t r = 0; r < d->ListView->Items()->Count(); ++r)
                    statuses.push_back(d->ListView->Items()->Item(r)->SubItems()->Strings(2));
                  ClickOn(d->BntCancel);
                  return true;
                },
                [this] { return Tab()->ConvertDialog() == nullptr; }, Settled()});
  TRoadDriver driver(steps, kRunTimeoutMs);
  driver.Run();
  ASSERT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_TRUE(shotQuestion && shotAfter);
  EXPECT_EQ(buttons, (std::vector<String>{"Yes", "No", "Cancel", "No to All", "Yes to All"}));
  EXPECT_EQ(line, "Stopped: 0 of 5 files done");
  EXPECT_EQ(statuses, std::vector<String>{"Cancelled"});
  for (const std::string& name : photos) EXPECT_EQ(ReadAll(out + "/" + name), "earlier") << name;
}

INSTANTIATE_TEST_SUITE_P(Skins, ConvertRoadQuestion, ::testing::Values(9, 2),
                         [](const ::testing::TestParamInfo<int32_t>& I) { return "skin" + std::to_string(I.param); });

// ---- Advanced options a picture cannot take ------------------------------------

// A run of a photo and a file that is no picture, with an advanced option that
// cannot apply to the photo: the photo is written and its row names the step
// not applied after "Done"; the other row says why it is no picture. Nothing
// asks the user anything but the new output folder.
struct TNoteCase {
  const char* Name;
  std::function<void(TOptionsInfo& O, const std::string& Folder)> Set;
  const char* Status;
};
const TNoteCase kNoteCases[] = {
    {"crop_outside",
     [](TOptionsInfo& O, const std::string&) {
       O.UseCrop = O.CropUseXY = true;
       O.CropMethod = 0;
       O.CropX = O.CropY = 5000;
       O.CropW = O.CropH = 100;
     },
     "Done; crop outside the picture, not applied"},
    {"watermark_no_picture",
     [](TOptionsInfo& O, const std::string& Folder) {
       // Chosen while it was a picture; it is text by the time of the run.
       std::ofstream(Folder + "/mark.png") << "shopping list: milk, bread\n";
       O.UseWatermark = true;
       O.ImageFilename = UTF8ToUTF16(Folder + "/mark.png");
     },
     "Done; watermark file is no readable image, not applied"},
};

class ConvertRoadNotes : public ConvertRoad, public ::testing::WithParamInterface<TNoteCase> {};

TEST_P(ConvertRoadNotes, TheRowNamesTheStepNotApplied) {
  const TNoteCase& c = GetParam();
  const std::string two = Root.File("two");
  fs::create_directories(two);
  fs::copy_file(In + "/plasma.jpg", two + "/plasma.jpg");
  fs::copy_file(In + "/notes.png", two + "/notes.png");
  In = two;
  Fixture.Readable = {"plasma.jpg"};
  Fixture.Unreadable = {"notes.png"};
  TOptionsInfo* o = nullptr;
  std::vector<TStep> steps = {Settled(),
                              [&] {
                                if (Tab() == nullptr || Tab()->LiveSettings() == nullptr) return false;
                                o = Tab()->LiveSettings()->AdvancedOptions.get();
                                c.Set(*o, Root.Path());
                                if (!Tab()->ChkAdvancedOptions->Checked()) ClickOn(Tab()->ChkAdvancedOptions);
                                return true;
                              },
                              [this] { return Tab()->ChkAdvancedOptions->Checked(); }};
  const std::string out = Root.File("out_notes");
  const std::vector<TStep> run = RunSteps(kFormats[3], out);
  steps.insert(steps.end(), run.begin(), run.end());
  TRoadDriver driver(steps, kRunTimeoutMs);
  driver.Run();
  ASSERT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_EQ(ErrorBoxes, 0);
  EXPECT_EQ(Rows[In + "/plasma.jpg"].Status, c.Status);
  EXPECT_TRUE(fs::exists(out + "/plasma.png"));
  EXPECT_EQ(Rows[In + "/notes.png"].Status, "Format not recognised: not a readable image");
  EXPECT_EQ(Identify(out + "/plasma.png"), "PNG 512 384") << "the picture as it was";
}

INSTANTIATE_TEST_SUITE_P(Steps, ConvertRoadNotes, ::testing::ValuesIn(kNoteCases),
                         [](const ::testing::TestParamInfo<TNoteCase>& I) { return std::string(I.param.Name); });

}  // namespace
