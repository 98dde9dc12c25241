#include "app/convert/batchconverttab.h"

#include <gtest/gtest.h>

#include "app/convert/converttab_testing.h"
#include "app/input/previewopener.h"
#include "app/settings/commonclass.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "platform/gui/backend.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tempdir_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/storedskin.h"

namespace {

using converttest::ConvertTabTest;
using ConvertTab = ConvertTabTest;

TEST_F(ConvertTab, FolderStructureAndCounterFollowTheList) {
  struct TCase {
    const char* Name;
    bool Folder;    // the list holds a folder
    bool ToFolder;  // outputs go to the output folder
    bool Rename;    // renaming is on
    const char* Pattern;
    bool Structure, Counter;
  };
  const TCase cases[] = {
      {"files only", false, true, true, "Image#####", false, false},
      {"a folder", true, true, false, "Image#####", true, false},
      {"beside the sources", true, false, false, "Image#####", false, false},
      {"renaming with a counter", true, true, true, "$P_#####", true, true},
      {"renaming without a counter", true, true, true, "*_tn", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tab->BntClearClick(nullptr);
    Add({c.Folder ? MakeDir("f") : Write("a.jpg")});
    Tab->ChkSaveInSameFolder->SetChecked(c.ToFolder);
    Tab->ChkRename->SetChecked(c.Rename);
    Tab->NameEdit->SetText(c.Pattern);
    Tab->DisplayFileNumberTimerTimer(nullptr);
    EXPECT_EQ(Tab->ChkFolderStructure->Visible(), c.Structure);
    EXPECT_EQ(Tab->ContinueSN->Visible(), c.Counter);
    EXPECT_EQ(Tab->ChkKeepDataTime->Top(), Tab->ContinueSN->Top() + (c.Counter ? 24 : 0));
    EXPECT_EQ(Tab->BntAsk->Top(), Tab->ChkKeepDataTime->Top() + 24);
    EXPECT_EQ(Tab->NameEdit->Visible(), c.Rename);
    EXPECT_EQ(Tab->CaseList->Visible(), c.Rename);
    EXPECT_EQ(Tab->InputTree().LabelFileNumber->Caption(), c.Folder ? "0 files" : "1 file");
  }
}

TEST_F(ConvertTab, OutputFolderOrTheNoteAboutTheSources) {
  for (bool toFolder : {false, true}) {
    SCOPED_TRACE(toFolder);
    Tab->ChkSaveInSameFolder->SetChecked(toFolder);
    EXPECT_EQ(Tab->OutputFolder->Visible(), toFolder);
    EXPECT_EQ(Tab->BntSelectFolder->Visible(), toFolder);
    EXPECT_EQ(Tab->OriFolderTips->Visible(), !toFolder);
  }
}

// Settings to controls and back give the same values; a folder that is gone
// is not shown and stored empty.
TEST_F(ConvertTab, SettingsRoundTripThroughTheControls) {
  std::unique_ptr<TPictovalSettings> in = NewPictovalSettings();
  in->OutputFormat = 3;
  in->OutputFolder = MakeDir("out");
  in->SaveInSameFolder = true;
  in->UsefolderStructure = false;
  in->UseAdvancedOptions = true;
  in->UseRename = true;
  in->RenameFormatString = u"$Y-$M-$D_#####";
  in->CaseNo = 1;
  in->AskBeforeOverwrite = false;
  in->KeepOriginalDate = false;
  in->MainPreviewEnabled = false;
  Tab->LoadControls(*in);
  // The boxes ran their handlers.
  EXPECT_TRUE(Tab->BntAdvancedOptions->Visible());
  EXPECT_TRUE(Tab->NameEdit->Visible());
  EXPECT_TRUE(Tab->OriFolderTips->Visible());
  EXPECT_FALSE(Tab->SmallPreview().FileInfo1->Visible());

  std::unique_ptr<TPictovalSettings> out = NewPictovalSettings();
  Tab->StoreControls(*out);
  EXPECT_EQ(out->OutputFormat, 3);
  EXPECT_EQ(out->OutputFolder, in->OutputFolder);
  EXPECT_TRUE(out->SaveInSameFolder);
  EXPECT_FALSE(out->UsefolderStructure);
  EXPECT_TRUE(out->UseAdvancedOptions);
  EXPECT_TRUE(out->UseRename);
  EXPECT_EQ(out->RenameFormatString, u"$Y-$M-$D_#####");
  EXPECT_EQ(out->CaseNo, 1);
  EXPECT_FALSE(out->AskBeforeOverwrite);
  EXPECT_FALSE(out->KeepOriginalDate);

  std::unique_ptr<TPictovalSettings> gone = NewPictovalSettings();
  gone->OutputFolder = Dir + "/gone";
  gone->OutputFormat = 9;  // not an item: the list keeps its index
  Tab->OutputFolder->SetText(String());
  Tab->LoadControls(*gone);
  EXPECT_EQ(Tab->OutputFolder->Text(), "");
  EXPECT_EQ(Tab->OutputFormat->ItemIndex(), 3);
  Tab->OutputFolder->SetText(Dir + "/gone");
  Tab->StoreControls(*out);
  EXPECT_EQ(out->OutputFolder, "");
}

TEST_F(ConvertTab, PreviewBoxWritesTheLiveSetting) {
  std::unique_ptr<TPictovalSettings> live = NewPictovalSettings();
  Tab->SetLiveSettings(live.get());
  Tab->SmallPreview().ChkPreview->SetChecked(false);
  EXPECT_FALSE(live->MainPreviewEnabled);
  Tab->ContinueSN->SetChecked(true);
  EXPECT_TRUE(live->ContinueSN);
  Tab->SetLiveSettings(nullptr);
}

// Start checks before it runs: with no output folder it says so and opens no
// progress dialog. Without live settings the format button has no options to
// edit; the preview and advanced-options buttons have no window behind them.
// None of them touches the input list.
TEST_F(ConvertTab, ButtonsWithoutARunChangeNothing) {
  Add({Write("a.jpg")});
  TDialogScript script;
  script.ExpectModalForm("Information")
      .Do([](TScriptTarget t, const auto& fail) {
        auto* box = dynamic_cast<TbsMessageForm*>(t.Form);
        if (box == nullptr || box->MessageLabel()->Caption() != "No output folder is given.")
          fail("the box does not name the missing output folder");
      })
      .PressCaption("OK");
  Tab->BntStart->OnClick(Tab->BntStart);
  script.Verify();
  EXPECT_EQ(Tab->ConvertDialog(), nullptr);
  for (TbsSkinButton* b : {Tab->BntPreview, Tab->bsSkinButton3, Tab->BntAdvancedOptions}) b->OnClick(b);
  EXPECT_EQ(Tab->OutputFormatOptions(), nullptr);
  EXPECT_EQ(Tab->FileCount(), 1);
  EXPECT_EQ(Tree(), "a.jpg");
}

// The before/after preview needs a file to convert: with folders alone, or
// nothing, the button says the input list is empty instead of opening an
// empty window.
TEST_F(ConvertTab, PreviewOpensOnlyWithFilesToConvert) {
  std::vector<TPreviewRequest> opened;
  RegisterPreviewOpener([&](TComponent*, const TPreviewRequest& Request) { opened.push_back(Request); });
  auto forget = ScopeExit([] { RegisterPreviewOpener(nullptr); });
  struct TCase {
    const char* Name;
    std::vector<String> Inputs;
    bool Opens;
  };
  const TCase cases[] = {
      {"files", {Write("a.jpg"), MakeDir("f")}, true},
      {"folders only", {MakeDir("g"), MakeDir("h")}, false},
      {"an empty list", {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tab->BntClearClick(nullptr);
    if (!c.Inputs.empty()) Add(c.Inputs);
    opened.clear();
    String text;
    TDialogScript script;
    if (!c.Opens)
      script.ExpectModalForm("Information")
          .Do([&](TScriptTarget t, const auto&) {
            if (auto* box = dynamic_cast<TbsMessageForm*>(t.Form)) text = box->MessageLabel()->Caption();
          })
          .PressCaption("OK");
    Tab->BntPreview->OnClick(Tab->BntPreview);
    script.Verify();
    EXPECT_EQ(opened.size(), c.Opens ? 1u : 0u);
    EXPECT_EQ(text, c.Opens ? "" : "The input list is empty.");
  }
}

// The date under the small preview is not cut off: its label lies inside the
// panel and is as wide as a date in its font.
TEST_F(ConvertTab, ThePreviewDateFitsInsideItsPanel) {
  TBitmap measure;
  measure.SetSize(1, 1);
  measure.Canvas()->Font()->Assign(Tab->SmallPreview().FileInfo3->DefaultFont());
  EXPECT_GE(Tab->SmallPreview().FileInfo3->Width(), measure.Canvas()->TextWidth("2020-12-31 23:59:59"));
  EXPECT_GE(Tab->SmallPreview().FileInfo3->Left(), 0);
  EXPECT_LE(Tab->SmallPreview().FileInfo3->Left() + Tab->SmallPreview().FileInfo3->Width(), Tab->PP2->ClientWidth());
}

// The tab as it shows, plain and in skin 9, with a folder and files in the
// list and a picture in the preview; saved for looking at.
TEST_F(ConvertTab, Pictures) {
  MakeDir("Holiday/Beach");
  Write("Holiday/Beach/IMG_0012.jpg");
  Write("Holiday/IMG_0001.jpg");
  Write("Holiday/IMG_0002.png");
  Add({Dir + "/Holiday", Write("scan.tif")});
  Tab->Browser().ShellList->SetPath(Dir + "/Holiday");
  Tab->ChkRename->SetChecked(true);
  Tab->DisplayFileNumberTimerTimer(nullptr);
  const String picture = Dir + "/sunset.png";
  if (HaveTool("convert") &&
      IERunTool({"convert", "-size", "160x100", "gradient:orange-navy", picture}).ExitStatus == 0)
    Tab->LoadSelectedPreview(picture, 1);
  ShowForm();
  Pump();
  TSkinKitTest::SaveSheet(Form.get(), "converttab-plain");

  auto skin9 = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin9->LoadCompressedStoredSkin(&container));
  Tab->SetSkinData(skin9.get());
  Pump();
  TSkinKitTest::SaveSheet(Form.get(), "converttab-skin9");
  Tab->SetSkinData(nullptr);
}

// A list past the limit of a file list is refused whole, never cut; any
// other drop adds what it can. A drop that left items out says so in one
// message after the addition: with nothing added, why the first item not
// taken was not; with the rest added, how many were left out and why the
// first was. The first is the first in the list's order, whether the
// program refused it (a missing file, a file of no known type) or another
// program's drag could not bring it as a file (a list too long to read, an
// address that names no file here). The item is shown whole up to a few
// hundred characters, a zero byte in it as "%00". Another program's drag
// hears "copy" while it goes on, so that the drop is made and the message
// can be shown, and "nothing done" at a drop that added nothing.
TEST_F(ConvertTab, ADropIsTakenWholeOrRefusedWithItsReason) {
  // Past the limit the names are not looked at: they need not exist.
  std::vector<String> past;
  for (size_t i = 0; i <= kMaxDropNames; ++i) past.push_back(Dir + "/many/p" + std::to_string(i) + ".jpg");
  const String picture = Write("c.jpg"), notes = Write("notes.txt"), gone = Dir + "/gone.jpg";
  // Names that are not UTF-8 (Latin-1 "été") name their files and are shown
  // read as Windows-1252.
  const String latin1 = Write("\xE9t\xE9.jpg"), goneLatin1 = Dir + "/gone \xE9t\xE9.jpg";
  const String far = "file://far/a.jpg";
  const String hostile = "https://x.org/" + String(100000, 'a') + "/end.jpg";
  using L = TDropLeftOut;
  struct TCase {
    const char* Name;
    bool FromADrag;  // another program's drag, else a drop of the window system
    std::vector<String> Paths;
    TDropLeftOut LeftOut;
    int32_t Files;             // listed after the drop
    String Message;            // the message after its lead; empty: taken, no message
    String Listed = String();  // the list's text after the drop, when given
  };
  const TCase cases[] = {
      {"one file more than a list gives", false, past, {}, 0, "more than 65,536 files were dropped at once."},
      {"a list too long", true, {}, L{L::TooLarge, ""}, 0, "the list of dropped files is longer than 64 MiB."},
      {"another computer", true, {}, L{L::OtherHost, far}, 0, "\"file://far/a.jpg\" is on another computer."},
      {"no file", true, {}, L{L::NotAFile, "https://x.org/a.jpg"}, 0, "\"https://x.org/a.jpg\" is not a file."},
      {"no full path", true, {}, L{L::NotAbsolute, "file:a.jpg"}, 0, "\"file:a.jpg\" is not a full path."},
      {"a zero",
       true,
       {},
       L{L::ZeroInName, "file:///a%00.jpg"},
       0,
       "\"file:///a%00.jpg\" holds a zero byte in its name."},
      {"a raw zero",
       true,
       {},
       L{L::ZeroInName, String("file:///a\0b.jpg", 15)},
       0,
       "\"file:///a%00b.jpg\" holds a zero byte in its name."},
      {"a missing file", false, {gone}, {}, 0, "\"" + gone + "\" does not exist."},
      {"a missing file, dragged", true, {gone}, {}, 0, "\"" + gone + "\" does not exist."},
      {"a picture whose name is not UTF-8", false, {latin1}, {}, 1, "", "\xC3\xA9t\xC3\xA9.jpg"},
      {"a picture whose name is not UTF-8, dragged", true, {latin1}, {}, 1, "", "\xC3\xA9t\xC3\xA9.jpg"},
      {"a missing file whose name is not UTF-8",
       false,
       {goneLatin1},
       {},
       0,
       "\"" + Dir + "/gone \xC3\xA9t\xC3\xA9.jpg\" does not exist."},
      {"a file of no known type",
       false,
       {notes},
       {},
       0,
       "\"" + notes + "\" is neither a folder nor a picture of a known type."},
      {"a missing file, then another computer's",
       true,
       {gone},
       L{L::OtherHost, far, 1, 1},
       0,
       "\"" + gone + "\" does not exist."},
      {"another computer's file, then a missing one",
       true,
       {gone},
       L{L::OtherHost, far, 1, 0},
       0,
       "\"file://far/a.jpg\" is on another computer."},
      {"a picture and a missing file",
       false,
       {picture, gone},
       {},
       1,
       "1 of the dropped items. The first, \"" + gone + "\", does not exist."},
      {"a picture and another computer's file",
       true,
       {picture},
       L{L::OtherHost, far, 1, 1},
       1,
       "1 of the dropped items. The first, \"file://far/a.jpg\", is on another computer."},
      {"a picture and a text file",
       false,
       {picture, notes},
       {},
       1,
       "1 of the dropped items. The first, \"" + notes + "\", is neither a folder nor a picture of a known type."},
      {"a missing file, a picture, addresses",
       true,
       {gone, picture},
       L{L::NotAFile, "https://x.org/a.jpg", 2, 1},
       1,
       "3 of the dropped items. The first, \"" + gone + "\", does not exist."},
      {"a picture and a hostile address",
       true,
       {picture},
       L{L::NotAFile, hostile, 1, 1},
       1,
       "1 of the dropped items. The first, \"https://x.org/aaa"},
  };
  ShowForm();
  Tab->RegisterDropTarget();
  const TPoint at = Tab->InputTree().TreeView->ClientToScreen(TPoint{40, 150});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool message = !c.Message.empty();
    TDialogScript script;
    std::vector<String> texts;
    if (message)
      script.ExpectModalForm("Information")
          .Do([&](TScriptTarget t, const auto&) {
            auto* f = dynamic_cast<TbsMessageForm*>(t.Form);
            if (f == nullptr) return;
            texts.push_back(f->MessageLabel()->Caption());
            if (texts.size() == 1 && c.LeftOut.Why == L::OtherHost && c.Files == 0)
              SavePng(*WindowPixels(f->Handle(), true), (ArtifactDir() / "convert-drop-refused.png").string());
            if (texts.size() == 1 && c.Paths == std::vector<String>{goneLatin1})
              SavePng(*WindowPixels(f->Handle(), true), (ArtifactDir() / "convert-drop-missing-latin1.png").string());
            if (texts.size() == 1 && c.LeftOut.Why == L::NotAFile && c.Files > 0)
              SavePng(*WindowPixels(f->Handle(), true),
                      (ArtifactDir() /
                       (c.LeftOut.Item == hostile ? "convert-drop-partial-long.png" : "convert-drop-partial.png"))
                          .string());
          })
          .PressCaption("OK");
    const bool taken = c.Files > 0 || !message;
    if (c.FromADrag) {
      EXPECT_EQ(WinInputDragFiles(c.Paths, at, MK_LBUTTON, DROPEFFECT_COPY, c.LeftOut), DROPEFFECT_COPY);
      EXPECT_EQ(WinInputDropDraggedFiles(0), taken ? DROPEFFECT_COPY : DROPEFFECT_NONE);
    } else {
      EXPECT_EQ(H().DropFiles(c.Paths, at.X, at.Y), taken);
    }
    Clock().Advance(100);
    Pump();
    script.Verify();
    EXPECT_EQ(Tab->FileCount(), c.Files);
    if (!c.Listed.empty()) {
      EXPECT_EQ(Tree(), c.Listed);
      if (!c.FromADrag) TSkinKitTest::SaveSheet(Form.get(), "convert-drop-latin1");
    }
    if (message) {
      ASSERT_EQ(texts.size(), 1u);
      const String lead = c.Files > 0 ? "Not added to the input list: " : "Nothing was added to the input list: ";
      if (c.LeftOut.Item != hostile) {
        EXPECT_EQ(texts[0], lead + c.Message);
      } else {
        EXPECT_EQ(texts[0].substr(0, lead.size() + c.Message.size()), lead + c.Message);
        EXPECT_TRUE(texts[0].ends_with("/end.jpg\", is not a file.")) << texts[0];
        EXPECT_LT(texts[0].size(), 400u) << "shortened";
      }
    }
    Tab->BntClearClick(nullptr);
  }
  Tab->RevokeDropTarget();
}

// One file dropped under several spellings is listed once, by its resolved
// path; dropped again under another, it is already in the list and the
// question says so, as for the same path dropped again.
TEST_F(ConvertTab, AFileDroppedUnderSeveralSpellingsIsListedOnce) {
  const String x = Write("d/x.jpg");
  MakeDir("d/sub");
  ShowForm();
  Tab->RegisterDropTarget();
  const TPoint at = Tab->InputTree().TreeView->ClientToScreen(TPoint{40, 150});
  EXPECT_TRUE(H().DropFiles({x, Dir + "/d/./x.jpg", Dir + "/d//x.jpg", Dir + "/d/sub/../x.jpg"}, at.X, at.Y));
  Clock().Advance(100);
  Pump();
  EXPECT_EQ(Tree(), "x.jpg");
  EXPECT_EQ(Tab->FileCount(), 1);
  for (const String& again : {x, Dir + "/d/sub/.././x.jpg"}) {
    SCOPED_TRACE(again);
    TDialogScript script;
    String text;
    script.ExpectModalForm("Confirm")
        .Do([&](TScriptTarget t, const auto&) {
          if (auto* f = dynamic_cast<TbsMessageForm*>(t.Form)) text = f->MessageLabel()->Caption();
        })
        .PressCaption("No");
    EXPECT_TRUE(H().DropFiles({again, Dir + "/d//x.jpg"}, at.X, at.Y));
    Clock().Advance(100);
    Pump();
    script.Verify();
    EXPECT_NE(text.find("\"x.jpg\" is already in the input list"), String::npos) << text;
    EXPECT_EQ(Tree(), "x.jpg");
    EXPECT_EQ(Tab->FileCount(), 1);
  }
  // First named through "..", it is listed, and its run's row shows it, by
  // its resolved path.
  Tab->BntClearClick(nullptr);
  EXPECT_TRUE(H().DropFiles({Dir + "/d/sub/../../d/x.jpg"}, at.X, at.Y));
  Clock().Advance(100);
  Pump();
  ASSERT_EQ(Tree(), "x.jpg");
  EXPECT_EQ(TInputTabBase::Record(Tab->InputTree().TreeView->Items()->GetFirstNode())->Path, x);
  Tab->RevokeDropTarget();
}

}  // namespace
