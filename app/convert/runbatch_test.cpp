// The Start button of the convert tab: its checks and a whole run inside
// the modal progress dialog.
#include <gtest/gtest.h>

#include "app/convert/batchconverttab.h"
#include "app/batch/convert_testing.h"
#include "app/convert/convertdialog.h"
#include "app/convert/converttab_testing.h"
#include "app/settings/commonclass.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/gui/text.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/comctrls_listview.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"

namespace {

using converttest::ConvertTabTest;

class StartButton : public ConvertTabTest {
 public:
  void SetUp() override {
    ConvertTabTest::SetUp();
    App->SetTitle("Pictoval");
    Script = std::make_unique<TDialogScript>();
  }
  void TearDown() override {
    Script.reset();
    ConvertTabTest::TearDown();
  }
  // A small picture made by ImageMagick; answers its path.
  String Picture(const String& Relative) {
    const String path = Dir + "/" + Relative;
    ForceDirectories(ExtractFilePath(path));
    EXPECT_EQ(IERunTool({"convert", "-size", "24x16", "xc:orange", path}).ExitStatus, 0);
    return path;
  }
  // The run's dialog: the clock moves until the run is over, the rows are
  // read, Done is pressed.
  void ExpectRun() {
    Script->ExpectModalForm("Converting pictures").Do([this](TScriptTarget t, const auto&) {
      auto* d = dynamic_cast<TBatchConvertDialog*>(t.Form);
      for (int32_t i = 0; i < 200 && d->BntCancel->Caption() != "Done"; ++i) H().AdvanceClock(50);
      Statuses.clear();
      for (int32_t r = 0; r < d->ListView->Items()->Count(); ++r)
        Statuses.push_back(d->ListView->Items()->Item(r)->SubItems()->Strings(2));
      TitleAtEnd = App->Title();
      d->BntCancel->ButtonClick();
    });
  }
  // An information box that says Text, closed with OK.
  void Info(const String& Text) {
    Script->ExpectModalForm("Information")
        .Do([Text](TScriptTarget t, const auto& fail) {
          auto* f = dynamic_cast<TbsMessageForm*>(t.Form);
          if (f == nullptr || f->MessageLabel()->Caption().find(Text) == String::npos)
            fail("the box does not say \"" + Text + "\"");
        })
        .PressCaption("OK");
  }

  std::unique_ptr<TDialogScript> Script;
  std::vector<String> Statuses;
  String TitleAtEnd;
};

TEST_F(StartButton, ARelativeOutputFolderIsTakenBelowTheListedFolder) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  Add({Picture("in/a.png"), Picture("in/b.png")});
  Tab->Browser().ShellList->SetPath(Dir);
  Pump();
  Tab->ChkSaveInSameFolder->SetChecked(true);
  Tab->OutputFolder->SetText("out");
  Tab->OutputFormat->SetItemIndex(3);
  Script->ExpectModalForm("Confirm").PressCaption("Yes");  // create the folder
  ExpectRun();
  Tab->BntStartClick(nullptr);
  Script->Verify();
  EXPECT_EQ(Tab->OutputFolder->Text(), Dir + "/out");
  EXPECT_TRUE(FileExists(Dir + "/out/a.png"));
  EXPECT_TRUE(FileExists(Dir + "/out/b.png"));
  EXPECT_EQ(Statuses, (std::vector<String>{"Done", "Done"}));
  EXPECT_EQ(TitleAtEnd.substr(0, 5), "100% ");
  EXPECT_EQ(App->Title(), "Pictoval");
  EXPECT_EQ(Tab->ConvertDialog(), nullptr);
}

TEST_F(StartButton, ChecksStopBeforeTheRun) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // An empty list.
  Info("The input list is empty.");
  Tab->BntStartClick(nullptr);
  Script->Verify();
  Add({Picture("in/a.png")});
  Tab->ChkSaveInSameFolder->SetChecked(true);
  // No output folder.
  Tab->OutputFolder->SetText("  ");
  Info("No output folder");
  Tab->BntStartClick(nullptr);
  Script->Verify();
  // A pattern that would write elsewhere, and one without a counter.
  Tab->OutputFolder->SetText(Dir);
  Tab->ChkRename->SetChecked(true);
  for (const char* pattern : {"../up/#####", "a\\b#", "plain"}) {
    SCOPED_TRACE(pattern);
    Tab->NameEdit->SetText(pattern);
    Info(String(pattern) == "plain" ? "at least one" : "may not contain / or \\");
    Tab->BntStartClick(nullptr);
    Script->Verify();
  }
  // A missing folder the user does not want.
  Tab->NameEdit->SetText("Image#####");
  Tab->OutputFolder->SetText(Dir + "/new");
  Script->ExpectModalForm("Confirm").PressCaption("No");
  Tab->BntStartClick(nullptr);
  Script->Verify();
  EXPECT_FALSE(DirectoryExists(Dir + "/new"));
  EXPECT_EQ(App->Title(), "Pictoval");
}

// An output folder that cannot be made: the question and the refusal fit the
// screen however long the path, and the refusal says why.
TEST_F(StartButton, AFolderThatCannotBeMadeIsToldWithItsReasonInABoxThatFits) {
  Add({Write("in/a.jpg")});
  Write("plain");
  Tab->ChkSaveInSameFolder->SetChecked(true);
  struct TCase {
    String Folder;
    const char* Reason;
  };
  String deep = Dir + "/deep";
  while (deep.size() < 3000000) deep += "/" + String(200, 'd');
  const TCase cases[] = {
      {Dir + "/" + String(3000000, 'n'), "the name is too long"},
      {deep, "the name is too long"},
      {Dir + "/plain/sub", "a file of that name is in the way"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reason);
    Tab->OutputFolder->SetText(c.Folder);
    const auto fits = [&](const char* Says) {
      return [Says](TScriptTarget t, const auto& fail) {
        auto* f = dynamic_cast<TbsMessageForm*>(t.Form);
        if (f == nullptr) return fail("no message box");
        const String text = f->MessageLabel()->Caption();
        EXPECT_NE(text.find(Says), String::npos) << text.substr(0, 300);
        EXPECT_NE(text.find("..."), String::npos) << "the path is shortened";
        EXPECT_LE(f->Width(), Screen->Width());
        const TControl* label = f->MessageLabel();
        EXPECT_LE(label->Left() + label->Width(), f->ClientWidth()) << "the whole text shows";
      };
    };
    if (c.Folder.size() > 1000) {
      Script->ExpectModalForm("Confirm").Do(fits("Create it?")).PressCaption("Yes");
      Script->ExpectModalForm("Error").Do(fits(c.Reason)).PressCaption("OK");
    } else {
      Script->ExpectModalForm("Confirm").PressCaption("Yes");
      Script->ExpectModalForm("Error")
          .Do([&](TScriptTarget t, const auto&) {
            auto* f = dynamic_cast<TbsMessageForm*>(t.Form);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->MessageLabel()->Caption(),
                      "The folder \"" + c.Folder + "\" cannot be created: " + c.Reason + ".");
          })
          .PressCaption("OK");
    }
    Tab->BntStartClick(nullptr);
    Script->Verify();
  }
  EXPECT_FALSE(DirectoryExists(Dir + "/deep")) << "nothing of a path too long is made";
}

// The refusal of a separator comes from the tab's message table, as every
// other message of the checks does, so a translated table translates it.
TEST_F(StartButton, TheSeparatorRefusalIsInTheMessageTable) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  Add({Picture("in/a.png")});
  Tab->ChkSaveInSameFolder->SetChecked(true);
  Tab->OutputFolder->SetText(Dir);
  Tab->ChkRename->SetChecked(true);
  Tab->NameEdit->SetText("sub/#####");
  Tab->MyStringCollection->SetS(25, "Das Muster darf kein / oder \\ enthalten.");
  Info("Das Muster darf kein / oder \\ enthalten.");
  Tab->BntStartClick(nullptr);
  Script->Verify();
}

// The advanced options reach the road through the tab: the live settings'
// options, the box that switches them, the lossless road decided per run.
class PipelineTab : public StartButton {
 public:
  void SetUp() override {
    StartButton::SetUp();
    Settings = NewPictovalSettings();
    Tab->SetLiveSettings(Settings.get());
    O = Settings->AdvancedOptions.get();
  }
  void TearDown() override {
    StartButton::TearDown();
    Settings.reset();
  }
  // A 160 x 128 picture in our own writer's JPEG (no subsampling) or PNG.
  String Made(const String& Relative) {
    const String path = Dir + "/" + Relative;
    ForceDirectories(ExtractFilePath(path));
    TImgIO io(nullptr);
    io.IEBitmap()->Allocate(160, 128, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 128; ++y)
      for (int32_t x = 0; x < 160; ++x) *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(y * 2), 90, uint8_t(x)};
    io.Params().JPEGQuality = 95;
    io.Params().JPEGSubSampling = 0;
    io.SaveToFile(path);
    return path;
  }
  static String Size(const String& Path) {
    TImgIO io(nullptr);
    io.LoadFromFile(Path);
    return std::to_string(io.IEBitmap()->Width()) + "x" + std::to_string(io.IEBitmap()->Height());
  }

  std::unique_ptr<TPictovalSettings> Settings;
  TOptionsInfo* O = nullptr;
};

TEST_F(PipelineTab, ConvertFileAppliesTheLiveOptionsWhenChecked) {
  const String source = Made("a.png");
  O->UseResize = O->InPixel = true;
  O->resizeWidth = 40;
  O->resizeHeight = 40;
  Tab->OutputFormat->SetItemIndex(3);
  Tab->ChkAdvancedOptions->SetChecked(true);
  Tab->ConvertFile(source, Dir + "/on.png", false, nullptr, nullptr);
  EXPECT_EQ(Size(Dir + "/on.png"), "40x32");
  Tab->ChkAdvancedOptions->SetChecked(false);
  Tab->ConvertFile(source, Dir + "/off.png", false, nullptr, nullptr);
  EXPECT_EQ(Size(Dir + "/off.png"), "160x128");
}

// A job is what the controls and the options were when it was made: edits
// after it reach only the next one.
TEST_F(PipelineTab, AJobKeepsTheOptionsItWasMadeWith) {
  const String source = Made("a.png");
  O->UseResize = O->InPixel = true;
  O->resizeWidth = O->resizeHeight = 40;
  Tab->OutputFormat->SetItemIndex(3);
  Tab->ChkAdvancedOptions->SetChecked(true);
  const TConvertJob job = Tab->MakeJob();
  O->resizeWidth = O->resizeHeight = 20;
  Tab->OutputFormat->SetItemIndex(1);
  Tab->ChkAdvancedOptions->SetChecked(false);
  Tab->ConvertFile(job, source, Dir + "/job.png", false, nullptr, nullptr);
  EXPECT_EQ(Size(Dir + "/job.png"), "40x32");
  Tab->ConvertFile(Tab->MakeJob(), source, Dir + "/now.bmp", false, nullptr, nullptr);
  EXPECT_EQ(Size(Dir + "/now.bmp"), "160x128");
}

// The conversion preview names the file a run would write (the text's
// variables show it), by the run's own folder and counter, and asks nothing.
TEST_F(PipelineTab, APreviewNamesTheFileARunWouldWrite) {
  const String a = Made("in/a.png"), b = Made("in/b.png");
  Add({a, b});
  Tab->ChkRename->SetChecked(true);
  Tab->NameEdit->SetText("pic##");
  Tab->OutputFormat->SetItemIndex(3);
  Tab->ChkAdvancedOptions->SetChecked(true);
  const std::pair<bool, String> cases[] = {{true, Dir + "/out/pic02.png"}, {false, Dir + "/in/pic02.png"}};
  for (const auto& [toFolder, expected] : cases) {
    SCOPED_TRACE(expected);
    Tab->ChkSaveInSameFolder->SetChecked(toFolder);
    Tab->OutputFolder->SetText(Dir + "/out");
    TMemoryStream stream;
    Tab->ConvertFile(b, String(), true, &stream, nullptr);
    EXPECT_EQ(Tab->Road().CurrentTarget, expected);
    EXPECT_GT(stream.Size(), 0);
  }
  EXPECT_FALSE(DirectoryExists(Dir + "/out"));
  // A run writes there.
  Tab->ChkSaveInSameFolder->SetChecked(true);
  Script->ExpectModalForm("Confirm").PressCaption("Yes");  // create the folder
  ExpectRun();
  Tab->BntStartClick(nullptr);
  Script->Verify();
  EXPECT_TRUE(FileExists(Dir + "/out/pic02.png"));
}

// The text step in a run of the tab: each output carries its own name in a
// box as wide as that name's text, not the name of the file converted before.
TEST_F(PipelineTab, ARunWritesEachFilesNameOnIt) {
  Add({Made("in/a.png"), Made("in/b-longer.png")});
  O->UseText = true;
  O->Text = u"($C1)";
  O->TextFont = u"Verdana";
  O->TextSize = 12;
  O->TextPosition = 0;
  O->TextShadow = false;
  O->TextRound = false;
  O->TextBackground = true;
  O->TextBackgroundColor = clYellow;
  O->TextColor = clBlack;
  Tab->ChkAdvancedOptions->SetChecked(true);
  Tab->ChkSaveInSameFolder->SetChecked(true);
  Tab->OutputFolder->SetText(Dir + "/out");
  Tab->OutputFormat->SetItemIndex(3);
  Script->ExpectModalForm("Confirm").PressCaption("Yes");  // create the folder
  ExpectRun();
  Tab->BntStartClick(nullptr);
  Script->Verify();
  ASSERT_EQ(Statuses, (std::vector<String>{"Done", "Done"}));
  TBitmap measure;
  measure.Canvas()->Font()->SetName("Verdana");
  measure.Canvas()->Font()->SetSize(12);
  measure.Canvas()->Font()->SetStyle(O->TextStyle);
  for (const String name : {"a.png", "b-longer.png"}) {
    SCOPED_TRACE(name);
    String shown = name;
    TRect r{0, 0, 1000, 0};
    DrawText(measure.Canvas()->Handle(), shown, &r, DT_CALCRECT | DT_NOPREFIX);
    TImgIO io(nullptr);
    io.LoadFromFile(Dir + "/out/" + name);
    TIEBitmap* b = io.IEBitmap();
    ASSERT_EQ(b->Width(), 160);
    const TRGB yellow{0, 255, 255};
    int32_t width = 0, ink = 0;
    // The row under the line holds no glyph.
    while (width < b->Width() && *b->PixelRGB(width, r.Bottom) == yellow) ++width;
    EXPECT_EQ(width, r.Right + 8);
    for (int32_t y = 0; y < r.Bottom; ++y)
      for (int32_t x = 0; x < width; ++x) ink += b->PixelRGB(x, y)->g < 64;
    EXPECT_GT(ink, 10);
    EXPECT_EQ(*b->PixelRGB(159, 127), (TRGB{127 * 2, 90, 159}));
  }
}

// A file dropped by a name that is not UTF-8 (Latin-1 "été") is listed and
// converted under its own bytes.
TEST_F(PipelineTab, ADroppedFileWhoseNameIsNotUtf8IsConverted) {
  const String source = Made("in/\xE9t\xE9.jpg");
  ShowForm();
  Tab->RegisterDropTarget();
  const TPoint at = Tab->InputTree().TreeView->ClientToScreen(TPoint{40, 150});
  EXPECT_TRUE(H().DropFiles({source}, at.X, at.Y));
  Clock().Advance(100);
  Pump();
  Tab->RevokeDropTarget();
  ASSERT_EQ(Tab->FileCount(), 1);
  Tab->ChkSaveInSameFolder->SetChecked(true);
  Tab->OutputFolder->SetText(Dir + "/out");
  Tab->OutputFormat->SetItemIndex(3);
  Script->ExpectModalForm("Confirm").PressCaption("Yes");  // create the folder
  ExpectRun();
  Tab->BntStartClick(nullptr);
  Script->Verify();
  EXPECT_EQ(Statuses, (std::vector<String>{"Done"}));
  EXPECT_EQ(Size(Dir + "/out/\xE9t\xE9.png"), "160x128");
}

// A run on a crop alone cuts its JPEGs with jpegtran (the same pixels as
// the source's, where a decode and encode would change them) and converts
// the rest through the chain.
class PipelineXcheckTab : public PipelineTab {};

TEST_F(PipelineXcheckTab, ARunCutsItsJpegsLosslessly) {
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  Add({Made("in/a.jpg"), Made("in/b.png")});
  O->UseCrop = O->CropLossless = true;
  O->CropW = 64;
  O->CropH = 48;
  Tab->ChkAdvancedOptions->SetChecked(true);
  Tab->ChkSaveInSameFolder->SetChecked(true);
  Tab->OutputFolder->SetText(Dir + "/out");
  Tab->OutputFormat->SetItemIndex(0);
  Script->ExpectModalForm("Confirm").PressCaption("Yes");  // create the folder
  ExpectRun();
  Tab->BntStartClick(nullptr);
  Script->Verify();
  EXPECT_EQ(Statuses, (std::vector<String>{"Done", "Done"}));
  EXPECT_EQ(Size(Dir + "/out/a.jpg"), "64x48");
  EXPECT_EQ(Size(Dir + "/out/b.jpg"), "64x48");
  const String cut = Dir + "/cut.png";
  ASSERT_EQ(IERunTool({"convert", Dir + "/in/a.jpg", "-crop", "64x48+48+32", "+repage", cut}).ExitStatus, 0);
  EXPECT_EQ(
      ToolText({"convert", Dir + "/out/a.jpg", cut, "-metric", "AE", "-compare", "-format", "%[distortion]", "info:"}),
      "0");
}

}  // namespace
