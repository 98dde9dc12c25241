/*
 * Tests of the skinned message box. Most build the form with CreateMessageForm and check its
 * layout, roles, texts and icons. Others run MessageDlg under a dialog script that presses buttons
 * by caption or sends keys, then check the modal result and ShowAgainFlagValue. The last ones load
 * generated skins to walk the Tab order and to save pictures.
 */
#include "skin/controls/skinmessage.h"

#include <gtest/gtest.h>

#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/tabwalk_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"

namespace {

using B = TMsgDlgBtn;

// A generated skin (1 .. 10).
std::unique_ptr<TbsSkinData> LoadSkin(int32_t Number) {
  // The load is checked with EXPECT, so a missing skin fails the test but still returns the skin
  // object.
  auto skin = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(String(SKINS_BUILD_DIR "/skn/") + std::to_string(Number) + ".skn");
  EXPECT_TRUE(skin->LoadCompressedStoredSkin(&container));
  return skin;
}

// The generated skin 9, for pictures of whole skinned windows.
std::unique_ptr<TbsSkinData> LoadSkin9() { return LoadSkin(9); }

TbsSkinButton* ButtonOf(TForm* F, const String& Name) { return dynamic_cast<TbsSkinButton*>(F->FindComponent(Name)); }

// Collects buttons in component order, which is the order they were created in and laid out.
std::vector<TbsSkinButton*> ButtonsOf(TForm* F) {
  std::vector<TbsSkinButton*> r;
  for (int32_t i = 0; i < F->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TbsSkinButton*>(F->Components(i))) r.push_back(b);
  return r;
}

class SkinMessage : public TSkinKitTest {
 public:
  // The caller owns the built form, so it is wrapped at once.
  std::unique_ptr<TbsMessageForm> Build(const String& Msg, TMsgDlgType T, TMsgDlgButtons Buttons) {
    return std::unique_ptr<TbsMessageForm>(M.CreateMessageForm(Msg, T, Buttons));
  }
  // The text width of the box's text in its own font.
  static int32_t TextWidthIn(TForm* F, TFont* Font, const String& S) {
    // Measures on the form's own canvas in the given font.
    F->Canvas()->Font()->Assign(Font);
    return F->Canvas()->TextWidth(S);
  }
  // Has no owner; each test sets its skin data and flags directly.
  TbsSkinMessage M{nullptr};
};

// Without a control skin, buttons are 25 high and 75 wide, with 15 between them. A row of n
// buttons is n * 90 - 15 wide, and each button's top lies 35 above the client bottom.
TEST_F(SkinMessage, ButtonSetsRolesAndLayout) {
  struct TCase {
    const char* Name;
    TMsgDlgButtons Buttons;
    std::vector<String> Order;
    const char* Default;  // "" none
    const char* Cancel;
  };
  const TCase cases[] = {
      {"OK and Cancel", mbOKCancel, {"OK", "Cancel"}, "OK", "Cancel"},
      {"Yes and No", TMsgDlgButtons{B::mbYes, B::mbNo}, {"Yes", "No"}, "Yes", "No"},
      {"Abort, Retry, Ignore", mbAbortRetryIgnore, {"Abort", "Retry", "Ignore"}, "Retry", ""},
      {"all the application's", mbYesAllNoAllCancel, {"Yes", "No", "Cancel", "NoToAll", "YesToAll"}, "Yes", "Cancel"},
      {"empty", TMsgDlgButtons{}, {}, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto f = Build("Proceed?", TMsgDlgType::mtConfirmation, c.Buttons);
    const std::vector<TbsSkinButton*> bs = ButtonsOf(f.get());
    ASSERT_EQ(bs.size(), c.Order.size());
    // For example, three buttons: 3 * 90 - 15 = 255.
    const int32_t row = c.Order.empty() ? 0 : int32_t(c.Order.size()) * 90 - 15;
    int32_t x = (f->ClientWidth() - row) / 2;
    for (size_t i = 0; i < bs.size(); ++i) {
      EXPECT_EQ(bs[i]->Name(), c.Order[i]);
      EXPECT_EQ(bs[i]->Default(), bs[i]->Name() == c.Default) << bs[i]->Name();
      EXPECT_EQ(bs[i]->Cancel(), bs[i]->Name() == c.Cancel) << bs[i]->Name();
      EXPECT_EQ(bs[i]->BoundsRect(), (TRect{x, f->ClientHeight() - 35, x + 75, f->ClientHeight() - 10}));
      x += 90;
    }
    TbsSkinStdLabel* l = f->MessageLabel();
    EXPECT_EQ(l->Left(), 55);
    EXPECT_EQ(l->Top(), 15);
    EXPECT_EQ(f->ClientWidth(), std::max(row, l->Left() + l->Width()) + 80);
    EXPECT_EQ(f->ClientHeight(), 25 + l->Height() + 50);
  }
}

// A caption longer than the standard button widens every button of the row
// alike, so it is drawn on one line.
TEST_F(SkinMessage, ALongCaptionWidensTheButtons) {
  TbsSkinData skin(nullptr);
  TbsResourceStrData texts(nullptr);
  // The table's caption replaces the built-in one; it is measured without its hotkey marker.
  texts.ResStrings()->SetValue("MSG_BTN_YESTOALL", "Yes to &all of the files");
  skin.SetResourceStrData(&texts);
  M.SetCtrlSkinData(&skin);
  auto f = Build("Proceed?", TMsgDlgType::mtConfirmation, mbYesAllNoAllCancel);
  const std::vector<TbsSkinButton*> bs = ButtonsOf(f.get());
  ASSERT_EQ(bs.size(), 5u);
  const int32_t text = TextWidthIn(f.get(), M.DefaultButtonFont(), "Yes to all of the files");
  EXPECT_GT(bs[0]->Width(), 75);
  // At least the text width plus the 20 pixels of padding.
  EXPECT_GE(bs[0]->Width(), text + 20);
  for (size_t i = 1; i < bs.size(); ++i) {
    EXPECT_EQ(bs[i]->Width(), bs[0]->Width());
    EXPECT_EQ(bs[i]->Left(), bs[i - 1]->Left() + bs[0]->Width() + 15);
  }
  EXPECT_GE(bs[0]->Left(), 0);
  EXPECT_LE(bs[4]->Left() + bs[4]->Width(), f->ClientWidth());
  M.SetCtrlSkinData(nullptr);
}

// Each case presses one caption and expects the standard modal result number of that button.
TEST_F(SkinMessage, ModalResultOfAScriptedClickForEachSetInUse) {
  struct TCase {
    TMsgDlgButtons Buttons;
    const char* Press;
    int32_t Result;
  };
  const TCase cases[] = {
      {TMsgDlgButtons{B::mbOK}, "OK", 1},
      {mbOKCancel, "Cancel", 2},
      {TMsgDlgButtons{B::mbYes, B::mbNo}, "No", 7},
      {mbYesNoCancel, "Yes", 6},
      {TMsgDlgButtons{B::mbYes, B::mbNo, B::mbCancel, B::mbYesToAll}, "&YesToAll", 10},
      {mbYesAllNoAllCancel, "N&oToAll", 9},
      {mbAbortRetryIgnore, "Ignore", 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Press);
    TDialogScript script;
    script.ExpectModalForm("Confirm").PressCaption(c.Press);
    EXPECT_EQ(M.MessageDlg("Replace the file?", TMsgDlgType::mtConfirmation, c.Buttons, 0), c.Result);
  }
}

// Enter answers the default button and Escape the cancel button, as DefaultButton and CancelButton
// choose them.
TEST_F(SkinMessage, EnterAndEscape) {
  struct TCase {
    const char* Name;
    TMsgDlgButtons Buttons;
    uint32_t Key;
    int32_t Result;
  };
  const TCase cases[] = {
      {"Enter: OK", mbOKCancel, VK_RETURN, 1},
      {"Escape: Cancel", mbOKCancel, VK_ESCAPE, 2},
      {"Enter: Yes", TMsgDlgButtons{B::mbYes, B::mbNo}, VK_RETURN, 6},
      {"Escape: No", TMsgDlgButtons{B::mbYes, B::mbNo}, VK_ESCAPE, 7},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDialogScript script;
    script.ExpectModalForm("Warning").Key(c.Key);
    EXPECT_EQ(M.MessageDlg("Careful", TMsgDlgType::mtWarning, c.Buttons, 0), c.Result);
  }
}

TEST_F(SkinMessage, EscapeClosesNothingWithoutACancelRole) {
  TDialogScript script;
  // Abort, Retry, Ignore has no cancel role, so Escape leaves the modal result at mrNone. The
  // script then sets mrRetry itself to end the loop.
  script.ExpectModalForm("Error").Key(VK_ESCAPE).Do([](TScriptTarget t, const auto& fail) {
    if (t.Form == nullptr || t.Form->ModalResult() != mrNone) fail("Escape closed the box");
    if (t.Form != nullptr) t.Form->SetModalResult(mrRetry);
  });
  EXPECT_EQ(M.MessageDlg("Disk error", TMsgDlgType::mtError, mbAbortRetryIgnore, 0), mrRetry);
}

TEST_F(SkinMessage, HelpButtonHandsTheContextToTheApplicationAndStaysOpen) {
  Application->SetHelpContext(0);
  TDialogScript script;
  // Help hands 42 to the application and leaves the box open; OK then closes it.
  script.ExpectModalForm("Information")
      .PressCaption("Help")
      .Do([](TScriptTarget t, const auto& fail) {
        if (t.Form == nullptr || t.Form->ModalResult() != mrNone) fail("Help closed the box");
      })
      .PressCaption("OK");
  EXPECT_EQ(M.MessageDlg("Read this", TMsgDlgType::mtInformation, TMsgDlgButtons{B::mbOK, B::mbHelp}, 42), mrOk);
  EXPECT_EQ(Application->HelpContext(), 42);
}

TEST_F(SkinMessage, ShowAgainFlagValueInAndOut) {
  struct TCase {
    const char* Name;
    bool In;
    bool Click;  // toggles the box before OK
    bool Out;
  };
  // The box starts ticked when the value going in is false; the value coming out is the inverse of
  // the final tick.
  const TCase cases[] = {
      {"starts ticked, left ticked", false, false, false},
      {"starts ticked, unticked", false, true, true},
      {"starts unticked, left", true, false, true},
      {"starts unticked, ticked", true, true, false},
  };
  M.ShowAgainFlag = true;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    M.ShowAgainFlagValue = c.In;
    TDialogScript script;
    auto& e = script.ExpectModalForm("Information").Do([c](TScriptTarget t, const auto& fail) {
      auto* box = t.Form != nullptr ? dynamic_cast<TbsSkinCheckRadioBox*>(t.Form->FindComponent("checkbox")) : nullptr;
      if (box == nullptr || box->Checked() != !c.In) fail("the box does not start as asked");
    });
    if (c.Click) e.PressCaption("Do not display this message again");
    e.PressCaption("OK");
    EXPECT_EQ(M.MessageDlg("Done", TMsgDlgType::mtInformation, TMsgDlgButtons{B::mbOK}, 0), mrOk);
    EXPECT_EQ(M.ShowAgainFlagValue, c.Out);
  }
}

TEST_F(SkinMessage, ShowAgainFlagValueWrittenAndBoxFreedWhenTheLoopThrows) {
  M.ShowAgainFlag = true;
  M.ShowAgainFlagValue = false;
  TComponentRef<TCustomForm> seen;
  TDialogScript script;
  // The handler unticks the box and throws. The flag must still be written, as true, and the form
  // must still be freed.
  script.ExpectModalForm("Information").Do([&seen](TScriptTarget t, const auto&) {
    seen = t.Form;
    dynamic_cast<TbsSkinCheckRadioBox*>(t.Form->FindComponent("checkbox"))->SetChecked(false);
    throw std::runtime_error("handler failed");
  });
  EXPECT_THROW(M.MessageDlg("Done", TMsgDlgType::mtInformation, TMsgDlgButtons{B::mbOK}, 0), std::runtime_error);
  EXPECT_TRUE(M.ShowAgainFlagValue);
  EXPECT_FALSE(seen.Assigned()) << "the box is freed";
}

// In every skin Tab goes from the check box along the buttons as they stand
// and back, each step showing where the focus went.
TEST_F(SkinMessage, TabWalksTheBoxVisiblyInEverySkin) {
  M.ShowAgainFlag = true;
  const TMsgDlgButtons buttons{B::mbYes, B::mbNo, B::mbCancel, B::mbNoToAll, B::mbYesToAll};
  for (int32_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE("skin " + std::to_string(n));
    std::unique_ptr<TbsSkinData> skin = LoadSkin(n);
    // the window and its controls in one skin, as the program shows it
    M.SetSkinData(skin.get());
    M.SetCtrlSkinData(skin.get());
    auto f = Build("The file exists. Overwrite it?", TMsgDlgType::mtConfirmation, buttons);
    f->Show();
    auto* box = dynamic_cast<TWinControl*>(f->FindComponent("checkbox"));
    ASSERT_NE(box, nullptr);
    // Only skin 10 saves a picture of the walk.
    const std::vector<TTabStop> walk = WalkTab(*this, f.get(), box, false, n == 10 ? "skinmessage-tab" : "");
    EXPECT_EQ(TabNames(walk), (std::vector<String>{"Yes", "No", "Cancel", "NoToAll", "YesToAll", "checkbox"}));
    for (const TTabStop& stop : walk) {
      // The default button shows its active look while the focus is on the
      // check box, where it answers Return: the focus reaching it shows as
      // the box losing its rectangle.
      const int32_t shown = stop.Name == "Yes" ? stop.LeftChanged : stop.Changed;
      EXPECT_GT(shown, 0) << stop.Name << " shows no focus";
    }
    // Frees the form before detaching the skin data it was built with.
    f.reset();
    M.SetSkinData(nullptr);
    M.SetCtrlSkinData(nullptr);
  }
}

TEST_F(SkinMessage, ButtonTextsFromTheTableWithBuiltInFallback) {
  TbsResourceStrData table(nullptr);
  struct TCase {
    const char* Name;
    bool UseTable;
    std::vector<String> Lines;
    String Yes, No;
  };
  // A key missing from the table falls back to the built-in text; the caption changes only when
  // MSG_CAP_CONFIRM is in the table.
  const TCase cases[] = {
      {"no table", false, {}, "&Yes", "&No"},
      {"full table", true, {"MSG_BTN_YES=&Ja", "MSG_BTN_NO=&Nein", "MSG_CAP_CONFIRM=Frage"}, "&Ja", "&Nein"},
      {"table without MSG_BTN_NO", true, {"MSG_BTN_YES=&Ja"}, "&Ja", "&No"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    table.ResStrings()->Clear();
    for (const String& l : c.Lines) table.ResStrings()->Add(l);
    Skin->SetResourceStrData(c.UseTable ? &table : nullptr);
    M.SetCtrlSkinData(Skin.get());
    auto f = Build("Sure?", TMsgDlgType::mtConfirmation, TMsgDlgButtons{B::mbYes, B::mbNo});
    EXPECT_EQ(ButtonOf(f.get(), "Yes")->Caption(), c.Yes);
    EXPECT_EQ(ButtonOf(f.get(), "No")->Caption(), c.No);
    EXPECT_EQ(f->Caption(), c.Lines.size() == 3 ? "Frage" : "Confirm");
  }
  Skin->SetResourceStrData(nullptr);
}

TEST_F(SkinMessage, KindsGiveCaptionAndIcon) {
  // The custom kind takes its caption from this title and shows no icon.
  Application->SetTitle("Pictoval");
  struct TCase {
    TMsgDlgType Kind;
    const char* Caption;
    bool Icon;
  };
  const TCase cases[] = {{TMsgDlgType::mtWarning, "Warning", true},
                         {TMsgDlgType::mtError, "Error", true},
                         {TMsgDlgType::mtInformation, "Information", true},
                         {TMsgDlgType::mtConfirmation, "Confirm", true},
                         {TMsgDlgType::mtCustom, "Pictoval", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    auto f = Build("Text", c.Kind, TMsgDlgButtons{B::mbOK});
    EXPECT_EQ(f->Caption(), c.Caption);
    auto* image = dynamic_cast<TImage*>(f->FindComponent("Image"));
    ASSERT_EQ(image != nullptr, c.Icon);
    if (image == nullptr) continue;
    TbsSkinStdLabel* l = f->MessageLabel();
    // A 32-pixel square at left 10, centred on the label's middle but never above y = 10.
    EXPECT_EQ(image->BoundsRect(), (TRect{10, std::max(10, l->Top() + l->Height() / 2 - 16), 42,
                                          std::max(10, l->Top() + l->Height() / 2 - 16) + 32}));
  }
}

TEST_F(SkinMessage, WidthsForALongMessageAndALongCheckBoxText) {
  const String longMsg(60, 'W');
  auto f = Build(longMsg, TMsgDlgType::mtInformation, TMsgDlgButtons{B::mbOK});
  TbsSkinStdLabel* l = f->MessageLabel();
  EXPECT_GT(l->Width(), 75);
  EXPECT_EQ(f->ClientWidth(), 55 + l->Width() + 80);

  // Wider than the screen: the form-skin component's limit applies.
  auto huge = Build(String(400, 'W'), TMsgDlgType::mtInformation, TMsgDlgButtons{B::mbOK});
  EXPECT_EQ(huge->Width(), huge->SkinForm()->GetMaxWidth());
  EXPECT_LT(huge->ClientWidth(), 55 + huge->MessageLabel()->Width() + 80);

  TbsResourceStrData table(nullptr);
  const String longBox = "Never show this message again, whatever happens in the batch that follows";
  table.ResStrings()->Clear();
  table.ResStrings()->Add("MSG_CAP_SHOWFLAG=" + longBox);
  Skin->SetResourceStrData(&table);
  M.SetCtrlSkinData(Skin.get());
  M.ShowAgainFlag = true;
  // With skin fonts off, the box text is measured in the default font, so the form's client width
  // is exactly that width plus 60.
  M.UseSkinFont = false;
  auto g = Build("Short", TMsgDlgType::mtInformation, TMsgDlgButtons{B::mbOK});
  const int32_t tw = TextWidthIn(g.get(), M.DefaultFont(), longBox);
  EXPECT_EQ(g->ShowAgainBox()->Caption(), longBox);
  EXPECT_EQ(g->ClientWidth(), tw + 60);
  const int32_t bh = M.ButtonHeight();
  EXPECT_EQ(g->ShowAgainBox()->BoundsRect(),
            (TRect{5, g->ClientHeight() - bh - 50, 5 + tw + 55, g->ClientHeight() - bh - 50 + 30}));
  // The check box adds 40 to the usual height.
  EXPECT_EQ(g->ClientHeight(), bh + g->MessageLabel()->Height() + 50 + 40);
  Skin->SetResourceStrData(nullptr);
}

TEST_F(SkinMessage, ContactSheetPlainAndSkinned) {
  for (bool skinned : {false, true}) {
    // The skinned pass also turns on the check box, and both settings stay on for the rest of this
    // test.
    if (skinned) {
      M.SetCtrlSkinData(Skin.get());
      M.ShowAgainFlag = true;
    }
    auto f = Build("The folder holds 12 files of another type.\nConvert them as well?", TMsgDlgType::mtConfirmation,
                   mbYesAllNoAllCancel);
    f->Show();
    Pump();
    SaveSheet(f.get(), skinned ? "skinmessage-skinned" : "skinmessage-plain");
  }
}

TEST_F(SkinMessage, PictureInSkin9WithItsFrame) {
  std::unique_ptr<TbsSkinData> skin9 = LoadSkin9();
  // The window and the controls share skin 9, so the picture shows the skin's frame around the
  // box.
  M.SetSkinData(skin9.get());
  M.SetCtrlSkinData(skin9.get());
  auto f = Build("The folder holds 12 files of another type.\nConvert them as well?", TMsgDlgType::mtConfirmation,
                 mbYesAllNoAllCancel);
  f->Show();
  Pump();
  SaveSheet(f.get(), "skinmessage-skin9");
  f.reset();
  M.SetSkinData(nullptr);
  M.SetCtrlSkinData(nullptr);
}

}  // namespace
