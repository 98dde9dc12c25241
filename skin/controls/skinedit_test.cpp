/*
 * Tests for the plain edit (TbsCustomEdit) and the framed, skinnable edit (TbsSkinCustomEdit), run
 * on a shown form. They cover focus and selection, Enter and Escape, the context menu's items,
 * captions and position, clipboard traffic, frame geometry, disabled and focused drawing, and skin
 * switching. Ctrl+A and paste are also checked across several editor kinds. The SkinEdit fixture
 * extends TSkinBarTest with helpers that build an edit, pump messages, read the built context menu
 * and send WM_CONTEXTMENU. Event handlers append to its Log, and tests compare the whole sequence.
 * SkinEditFramed adds a builder for framed edits whose edit-button click is logged.
 */
#include "skin/controls/skinedit.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/gui/win_clipboard.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/stringlist.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/paste_testing.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/data/storedskin_testing.h"
#include "skin/controls/bars_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinmemo.h"
#include "skin/controls/skinrichedit.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/testkit/skinkit_edits.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinmenus.h"
#include "skin/engine/menus/skinpopupmenu.h"

namespace {

using namespace SkinKit;

// Each helper that changes the form ends with Pump(), so a test reads state only after the posted
// messages have run.
class SkinEdit : public TSkinBarTest {
 public:
  // ShowForm() comes first, so the edit gets a parent window before its text and bounds are set;
  // the edit is created with the form as owner, and most tests never delete it.
  TbsCustomEdit* AddEdit(const String& Text) {
    ShowForm();
    auto* e = new TbsCustomEdit(Form.get());
    e->SetParent(Form.get());
    e->SetBounds(20, 20, 120, 20);
    e->SetText(Text);
    Pump();
    return e;
  }
  // A skin component on the form so the skinned menus open.
  TbsSkinForm* AddSkinForm() {
    auto* f = new TbsSkinForm(Form.get());
    f->SetSkinData(Skin.get());
    return f;
  }
  void Focus(TWinControl* C) {
    C->SetFocus();
    Pump();
  }
  // The enabled states of the context menu's items (separators left out).
  std::vector<std::pair<String, bool>> MenuItems(TbsCustomEdit* E) {
    // An empty vector comes back when no edit menu exists, so a comparison against the six
    // expected items fails on size. Separators are skipped by their "-" caption, so these indexes
    // differ from the popup window's: Paste is 3 here but window item 4, and Select All is 5 here
    // but window item 7.
    std::vector<std::pair<String, bool>> r;
    if (E->EditMenu() == nullptr) return r;
    TMenuItem* root = E->EditMenu()->Items();
    for (int32_t i = 0; i < root->Count(); ++i)
      if (root->Items(i)->Caption() != "-") r.emplace_back(root->Items(i)->Caption(), root->Items(i)->Enabled());
    return r;
  }
  void ContextMenuAt(TbsCustomEdit* E, int32_t X, int32_t Y) {
    // wParam names the edit itself and lParam packs X and Y unchanged; the keyboard test expects
    // LastPopupPoint to equal these values, for example (200, 150).
    SendMessage(E->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(E->Handle()), MAKELPARAM(X, Y));
    Pump();
  }
  // Filled by button, key, menu and edit-button handlers; cleared only by the fixture's lifetime,
  // so each test's expected list starts from empty.
  std::vector<String> Log;
};

// AutoSelect selects the whole text when the edit is entered (Tab, a click
// elsewhere first), not when the focus comes back to it: after a modal
// window, or another window of the program, the caret and the selection
// the user left are kept, and a letter typed goes where the caret was.
TEST_F(SkinEdit, FocusGivenBackKeepsTheCaretAndTheSelection) {
  const String path = "/home/user/pictures";
  // n is the length of the whole text, the SelLength expected whenever the edit is entered and
  // selects everything.
  const auto n = int32_t(path.size());
  // Both kinds run the same sequence; the lambdas capture path and the fixture by reference, so
  // they are used only inside the loop.
  const std::vector<std::pair<const char*, std::function<TbsCustomEdit*()>>> kinds = {
      {"edit", [&] { return AddEdit(path); }},
      {"skinned edit",
       [&] {
         ShowForm();
         auto* e = new TbsSkinCustomEdit(Form.get());
         e->SetParent(Form.get());
         e->SetBounds(20, 20, 120, 20);
         e->SetSkinData(Skin.get());
         e->SetText(path);
         Pump();
         // The cast lets both kinds share the loop body, which uses only TbsCustomEdit members.
         return static_cast<TbsCustomEdit*>(e);
       }},
  };
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    TbsCustomEdit* e = make();
    // A second edit gives focus somewhere to come from, so Focus(e) counts as entering e rather
    // than getting focus back.
    auto* other = new TbsCustomEdit(Form.get());
    other->SetParent(Form.get());
    other->SetBounds(20, 50, 120, 20);
    Focus(other);
    Focus(e);
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), n);
    // End collapses the selection to a caret at n; later checks after the modal window depend on
    // this state, hence the ASSERTs.
    Press(VK_END);
    ASSERT_EQ(e->SelStart(), n);
    ASSERT_EQ(e->SelLength(), 0);
    TForm dialog(nullptr);
    dialog.SetBounds(300, 300, 200, 120);
    // The queued action sets ModalResult from inside the modal loop, so ShowModal returns and the
    // test continues.
    H().QueueIdleAction([&] { dialog.SetModalResult(mrCancel); });
    dialog.ShowModal();
    Pump();
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->SelStart(), n) << "after a modal window";
    EXPECT_EQ(e->SelLength(), 0) << "after a modal window";
    // A selection of 5..9 differs from both a select-all (0, n) and a bare caret, so the checks
    // after reactivation tell kept from reset.
    e->SetSelStart(5);
    e->SetSelLength(4);
    TForm second(nullptr);
    second.SetBounds(400, 400, 200, 120);
    second.Show();
    // Activating another top-level window and then the main form again gives focus back to e
    // without entering it.
    SetActiveWindow(second.Handle());
    Pump();
    SetActiveWindow(Form->Handle());
    Pump();
    EXPECT_TRUE(e->Focused());
    EXPECT_EQ(e->SelStart(), 5) << "after another window";
    EXPECT_EQ(e->SelLength(), 4) << "after another window";
    // Typing after End makes the text path + "x", which is why the final select-all expects n + 1
    // characters.
    Press(VK_END);
    H().TypeText("x");
    Pump();
    EXPECT_EQ(e->Text(), path + "x");
    // Entered again: the whole text.
    Focus(other);
    Focus(e);
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), n + 1);
    // Deleted each round because the next kind is created at the same bounds.
    delete other;
    delete e;
  }
}

TEST_F(SkinEdit, EnterAndEscapeWorkTheDialogButtonsAndInsertNothing) {
  TbsCustomEdit* e = AddEdit("abc");
  auto* ok = new TbsSkinButton(Form.get());
  ok->SetParent(Form.get());
  ok->SetBounds(20, 60, 75, 25);
  ok->SetDefault(true);
  // The OK button is the default and Cancel the cancel button, so Return and Escape reach their
  // OnClick handlers.
  ok->OnClick = [this](TObject*) { Log.push_back("ok"); };
  auto* cancel = new TbsSkinButton(Form.get());
  cancel->SetParent(Form.get());
  cancel->SetBounds(100, 60, 75, 25);
  cancel->SetCancel(true);
  cancel->OnClick = [this](TObject*) { Log.push_back("cancel"); };
  e->OnKeyPress = [this](TObject*, char32_t& Key) {
    Log.push_back("key " + std::to_string(uint32_t(Key)));
    Key = 'x';  // a copy: changing it inserts nothing
  };
  Focus(e);
  // The caret sits at the end of "abc"; an inserted key would change the text checked at the end.
  e->SetSelStart(3);
  Press(VK_RETURN);
  Press(VK_ESCAPE);
  // Each key reaches OnKeyPress (13, then 27) before its button's click, and neither key nor the
  // 'x' written back changes the text.
  EXPECT_EQ(Log, (std::vector<String>{"key 13", "ok", "key 27", "cancel"}));
  EXPECT_EQ(e->Text(), "abc");
}

TEST_F(SkinEdit, ContextMenuEnablingTable) {
  // The Cut column also gives the expected state of Copy and Delete (see expected below). Example:
  // "no selection" (caret 2 in "hello") disables all three, while "all selected" (0, 5) disables
  // only Select All. An empty edit disables Select All as well.
  struct {
    const char* What;
    String Text;
    int32_t SelStart, SelLength;
    bool ClipboardText;
    bool Cut, Paste, SelectAll;
  } cases[] = {
      {"no selection", "hello", 2, 0, true, false, true, true},
      {"part selected, empty clipboard", "hello", 1, 2, false, true, false, true},
      {"all selected", "hello", 0, 5, true, true, true, false},
      {"empty edit", "", 0, 0, true, false, true, false},
  };
  // One edit serves every row; ClearUndo after each SetText keeps Undo disabled in every row.
  TbsCustomEdit* e = AddEdit("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    e->SetText(c.Text);
    e->ClearUndo();
    e->SetSelStart(c.SelStart);
    e->SetSelLength(c.SelLength);
    // The clipboard is set per row, so Paste follows ClipboardText alone.
    if (c.ClipboardText)
      Clipboard()->SetAsText("pasted");
    else
      Clipboard()->Clear();
    ContextMenuAt(e, 30, 30);
    const std::vector<std::pair<String, bool>> expected = {{"Undo", false},   {"Cut", c.Cut},
                                                           {"Copy", c.Cut},   {"Paste", c.Paste},
                                                           {"Delete", c.Cut}, {"Select All", c.SelectAll}};
    EXPECT_EQ(MenuItems(e), expected);
  }
  // Typing makes Undo possible.
  Focus(e);
  // One typed letter is enough to make item 0, Undo, enabled in the next menu.
  H().TypeText("z");
  Pump();
  ContextMenuAt(e, 30, 30);
  EXPECT_TRUE(MenuItems(e).at(0).second);
}

TEST_F(SkinEdit, MenuTextsComeFromTheSkinsResourceTable) {
  TbsResourceStrData strings(nullptr);
  auto lines = std::make_unique<TStringList>();
  // Only two names are in the table; the other captions come out empty, as the Cut check below
  // shows.
  lines->SetText("EDIT_UNDO=Zurück\nEDIT_SELECTALL=Alles");
  strings.SetResStrings(lines.get());
  Skin->SetResourceStrData(&strings);
  // A skin form is needed for the skinned menu to open, and it is closed again before teardown.
  AddSkinForm();
  TbsCustomEdit* e = AddEdit("abc");
  ContextMenuAt(e, 100, 100);
  const std::vector<std::pair<String, bool>> items = MenuItems(e);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].first, "Zurück");
  EXPECT_EQ(items[5].first, "Alles");
  EXPECT_EQ(items[1].first, "") << "a name the table lacks";
  FindFormSkinForm(Form.get())->SkinMenu()->CloseMenu();
  // Set back to nullptr before the local strings object goes out of scope.
  Skin->SetResourceStrData(nullptr);
}

TEST_F(SkinEdit, KeyboardRequestsOpenTheMenuAtTheCentre) {
  AddSkinForm();
  TbsCustomEdit* e = AddEdit("abc");
  const TPoint origin = e->ClientOrigin();
  // The centre is half of the 120 by 20 bounds that AddEdit gives, taken from the client origin:
  // (60, 10).
  const TPoint centre{origin.X + 60, origin.Y + 10};
  struct {
    const char* What;
    uint32_t Vk, Modifiers;
  } cases[] = {{"shift+f10", VK_F10, hkShift}, {"menu key", VK_APPS, 0}};
  TbsSkinMenu* menu = FindFormSkinForm(Form.get())->SkinMenu();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Focus(e);
    // Each round expects the menu closed at its start, so the loop closes it before moving on.
    ASSERT_FALSE(menu->IsOpen);
    Press(c.Vk, c.Modifiers);
    ASSERT_NE(e->EditMenu(), nullptr);
    EXPECT_TRUE(menu->IsOpen) << "the key showed no menu";
    EXPECT_EQ(e->EditMenu()->LastPopupPoint(), centre);
    menu->CloseMenu();
    Pump();
  }
  // A request with a point, unlike one from the keyboard, uses that point as given.
  ContextMenuAt(e, 200, 150);
  EXPECT_EQ(e->EditMenu()->LastPopupPoint(), (TPoint{200, 150}));
}

TEST_F(SkinEdit, AMenuCommandRunsAndTheMenuGoesAfterwards) {
  TbsCustomEdit* e = AddEdit("hello");
  TbsSkinForm* sf = AddSkinForm();
  Focus(e);
  // A bare caret at 1, so SelLength 5 afterwards proves Select All ran on "hello".
  e->SetSelStart(1);
  ContextMenuAt(e, 100, 100);
  TbsSkinMenu* menu = sf->SkinMenu();
  ASSERT_TRUE(menu->IsOpen);
  TbsSkinPopupWindow* w = menu->Windows(0);
  // Window item indexes count separators, so Select All is 7 here while MenuItems would report it
  // at 5.
  const TRect r = w->Items(7)->ItemRect;  // Select All
  ClickAt(w, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  EXPECT_EQ(e->SelLength(), 5);
  // After the command the edit's own menu is gone and the skinned menu is closed.
  EXPECT_EQ(e->EditMenu(), nullptr);
  EXPECT_FALSE(menu->IsOpen);
}

TEST_F(SkinEdit, AnAssignedPopupMenuReplacesTheSkinnedOne) {
  TbsCustomEdit* e = AddEdit("abc");
  AddSkinForm();
  auto* own = new TbsSkinPopupMenu(Form.get());
  auto* item = new TMenuItem(own);
  item->SetCaption("Own");
  own->Items()->Add(item);
  own->OnPopup = [this](TObject*) { Log.push_back("own"); };
  // With its own popup menu assigned, only that menu's OnPopup runs and the edit builds no menu of
  // its own.
  e->SetPopupMenu(own);
  ContextMenuAt(e, 100, 100);
  EXPECT_EQ(Log, (std::vector<String>{"own"}));
  EXPECT_EQ(e->EditMenu(), nullptr);
}

TEST_F(SkinEdit, PasteAndSetTextKeepOneLine) {
  TbsCustomEdit* e = AddEdit("ab");
  Focus(e);
  e->SetSelStart(1);
  Clipboard()->SetAsText("12\r\n3");
  Focus(e);
  e->SetSelStart(1);
  e->SetSelLength(0);
  // Pasting "12\r\n3" at 1 in "ab" gives "a12b": only the text before the first line break goes
  // in.
  e->PasteFromClipboard();
  EXPECT_EQ(e->Text(), "a12b");
  // A lone CR also ends the line, so "one\rtwo" keeps only "one".
  e->SetText("one\rtwo");
  EXPECT_EQ(e->Text(), "one");
}

// Another program may be slow to give its text: a paste asks the desktop
// once, whichever way it comes (the menu asks once more as it opens), and a
// copy or a cut asks nothing.
TEST_F(SkinEdit, APasteAsksTheDesktopOnceAndACopyNever) {
  TbsSkinForm* sf = AddSkinForm();
  TbsCustomEdit* e = AddEdit("");
  int asked = 0;
  // Writes to the desktop are ignored; each read adds one to asked and answers "theirs".
  SetClipboardMirror(TClipboardMirror{[](const String&) {},
                                      [&asked](String& Utf8) {
                                        ++asked;
                                        Utf8 = "theirs";
                                        return true;
                                      }});
  // The default mirror is put back when the test leaves, however it leaves.
  auto quiet = ScopeExit([] { SetClipboardMirror(TClipboardMirror{}); });
  const auto menuPaste = [&] {
    ContextMenuAt(e, 100, 100);
    ASSERT_TRUE(sf->SkinMenu()->IsOpen);
    TbsSkinPopupWindow* w = sf->SkinMenu()->Windows(0);
    // Window item 4 is Paste, counting the separator after Undo.
    const TRect r = w->Items(4)->ItemRect;  // Paste
    ClickAt(w, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  // Asks is how many desktop reads the way makes: 2 for the menu (one as it opens, one for the
  // paste), 1 for either key, and 0 for copy or cut. Text is the result with "mine" selected.
  const struct {
    const char* Way;
    std::function<void()> Do;
    int Asks;
    const char* Text;
  } cases[] = {
      {"Ctrl+V", [&] { Press('V', hkCtrl); }, 1, "theirs"},
      {"Shift+Insert", [&] { Press(VK_INSERT, hkShift); }, 1, "theirs"},
      {"the menu's Paste", menuPaste, 2, "theirs"},
      {"Ctrl+C", [&] { Press('C', hkCtrl); }, 0, "mine"},
      {"Ctrl+Insert", [&] { Press(VK_INSERT, hkCtrl); }, 0, "mine"},
      {"Ctrl+X", [&] { Press('X', hkCtrl); }, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    Focus(e);
    e->SetText("mine");
    e->SelectAll();
    // Reset after setup, so reads caused by SetText or SelectAll are not counted.
    asked = 0;
    c.Do();
    Pump();
    EXPECT_EQ(asked, c.Asks);
    EXPECT_EQ(e->Text(), c.Text);
  }
}

TEST_F(SkinEdit, CancelModeRunsTheHandlerWithTheSender) {
  TbsCustomEdit* e = AddEdit("abc");
  TObject* sender = nullptr;
  e->FCancelModeHandler = [&sender](TObject* Sender) { sender = Sender; };
  // Perform delivers CM_CANCELMODE directly, and the form pointer in lParam is expected to reach
  // the handler as its sender.
  e->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Form.get()));
  EXPECT_EQ(sender, Form.get());
}

TEST_F(SkinEdit, TransparentTextLeavesTheParentPixelsBetweenGlyphs) {
  TbsCustomEdit* e = AddEdit("1");
  // The form takes the EditFace colour so that pixels showing through from the parent can be told
  // from the edit's clWindow.
  Form->SetColor(EditFace);
  e->SetTransparentText(true);
  e->Invalidate();
  Pump();
  // (100, 10) lies past the single glyph and (5, 1) lies above it, so both should show the
  // parent's colour while transparent.
  EXPECT_EQ(Probe(e, 100, 10), Rgb(EditFace));
  EXPECT_EQ(Probe(e, 5, 1), Rgb(EditFace));
  e->SetTransparentText(false);
  Pump();
  EXPECT_EQ(Probe(e, 100, 10), Rgb(clWindow));
}

// ---- TbsSkinCustomEdit ---------------------------------------------------------------

class SkinEditFramed : public SkinEdit {
 public:
  // The edit button is set before the skin data and bounds; the text is four wide 'M's, and a
  // click on the edit button logs "button".
  TbsSkinCustomEdit* Add(bool Skinned, bool Button) {
    ShowForm();
    auto* e = new TbsSkinCustomEdit(Form.get());
    e->SetParent(Form.get());
    e->SetShowEditButton(Button);
    if (Skinned) e->SetSkinData(Skin.get());
    e->SetBounds(20, 20, 100, 20);
    e->SetText("MMMM");
    e->OnEditButtonClick = [this](TObject*) { Log.push_back("button"); };
    Pump();
    return e;
  }
};

// Plain: the button takes the right 20 pixels (80..100), and the 2-pixel inset text rectangle
// 2..78 gives ClientWidth 76. Skinned: text 5..80 by 3..17 gives client 75 by 14, the button sits
// inside the frame at 82..97, and the height stays 20.
TEST_F(SkinEditFramed, GeometryPlainAndSkinned) {
  TbsSkinCustomEdit* plain = Add(false, true);
  EXPECT_EQ(plain->EditButtonRect(), (TRect{80, 0, 100, 20}));
  EXPECT_EQ(plain->TextRect(), (TRect{2, 2, 78, 18}));
  EXPECT_EQ(plain->ClientWidth(), 76);
  TbsSkinCustomEdit* skinned = Add(true, true);
  EXPECT_EQ(skinned->Height(), 20);
  EXPECT_EQ(skinned->TextRect(), (TRect{5, 3, 80, 17}));
  EXPECT_EQ(skinned->EditButtonRect(), (TRect{82, 3, 97, 17}));
  EXPECT_EQ(skinned->ClientWidth(), 75);
  EXPECT_EQ(skinned->ClientHeight(), 14);
}

TEST_F(SkinEditFramed, ReleaseOverTheButtonClicksAndFocuses) {
  TbsSkinCustomEdit* e = Add(false, true);
  auto* other = new TbsCustomEdit(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(20, 80, 100, 20);
  // Focus starts elsewhere so that the later Focused() check shows the button click moved it.
  Focus(other);
  // Window point (90, 10) is client (88, 8).
  Down(e, 88, 8);
  EXPECT_TRUE(e->EditButtonDown());
  Up(e, 88, 8);
  EXPECT_EQ(Log, (std::vector<String>{"button"}));
  EXPECT_TRUE(e->Focused());
  EXPECT_FALSE(e->EditButtonDown());
  // The frame answers a hit code no bar stands behind: a press there tracks nothing.
  Down(e, -1, 5);
  EXPECT_EQ(GetCapture(), nullptr);
  Up(e, -1, 5);
  // Still one entry: the release on the frame clicked nothing.
  EXPECT_EQ(Log.size(), 1u);
}

TEST_F(SkinEditFramed, DisabledUndescribedEditDrawsGrayText) {
  TbsSkinCustomEdit* e = Add(false, false);
  const TRect area{0, 0, e->ClientWidth(), e->ClientHeight()};
  // Gray pixels are counted enabled first, so the check below needs more than 10 new ones, not
  // just any.
  const int32_t enabled = CountColor(e->Handle(), area, clGrayText);
  e->SetEnabled(false);
  Pump();
  EXPECT_GT(CountColor(e->Handle(), area, clGrayText), enabled + 10);
  // No black pixels must remain anywhere in the client area once disabled.
  EXPECT_EQ(CountColor(e->Handle(), area, clBlack), 0);
}

// Disabled, a password edit shows its mask as it does enabled: its pixels
// are those of a disabled edit whose text is the mask, plain and skinned.
TEST_F(SkinEditFramed, DisabledPasswordEditShowsItsMask) {
  // Widened so the second edit, moved to left 140 and 100 wide, fits within 260.
  Form->SetBounds(50, 50, 260, 90);
  for (const bool skinned : {false, true}) {
    TbsSkinCustomEdit* password = Add(skinned, false);
    password->SetPasswordChar(U'*');
    // The reference edit holds "****" literally, the same four characters that the password edit
    // masks.
    TbsSkinCustomEdit* mask = Add(skinned, false);
    mask->SetText("****");
    mask->SetLeft(140);
    password->SetEnabled(false);
    mask->SetEnabled(false);
    Pump();
    std::unique_ptr<TBitmap> shown = WindowPixels(password->Handle(), true);
    std::unique_ptr<TBitmap> expected = WindowPixels(mask->Handle(), true);
    ASSERT_TRUE(shown && expected);
    EXPECT_TRUE(SamePixels(shown.get(), expected.get())) << "skinned " << skinned;
    // The sheet is saved for looking at, named by mode; nothing is checked about the file.
    SaveSheet(Form.get(), skinned ? "skinedit-password-disabled-skinned" : "skinedit-password-disabled-plain");
    // Both are deleted so the skinned round starts from an empty form.
    delete password;
    delete mask;
  }
}

TEST_F(SkinEditFramed, SkinnedFrameFollowsFocus) {
  TbsSkinCustomEdit* e = Add(true, false);
  std::unique_ptr<TBitmap> shot = WindowPixels(e->Handle(), true);
  ASSERT_TRUE(shot);
  // Pixel (0, 0) of the window is a frame pixel, compared before and after focus together with the
  // font colour.
  EXPECT_EQ(shot->Canvas()->Pixels(0, 0), Rgb(EditFrame));
  EXPECT_EQ(e->Font()->Color(), EditFont);
  Focus(e);
  shot = WindowPixels(e->Handle(), true);
  EXPECT_EQ(shot->Canvas()->Pixels(0, 0), Rgb(EditActiveFrame));
  EXPECT_EQ(e->Font()->Color(), EditActiveFont);
}

}  // namespace

namespace {

// Plain and skinned edits at rest, with the button, focused with a
// selection, under the mouse and disabled, saved for looking at.
TEST_F(SkinEditFramed, ContactSheet) {
  // Three columns at 10, 120 and 230, each 100 wide, and three rows at 10, 50 and 90 fit in 360 by
  // 150.
  Form->SetBounds(50, 50, 360, 150);
  Form->SetColor(clBtnFace);
  struct {
    bool Skinned, Button;
    int32_t X, Y;
    String Text;
  } cells[] = {
      {false, false, 10, 10, "Plain"},    {false, true, 120, 10, "Button"},  {false, false, 230, 10, "Focused"},
      {false, false, 10, 50, "Disabled"}, {true, false, 120, 50, "Skinned"}, {true, true, 230, 50, "Button"},
      {true, false, 10, 90, "Hot"},       {true, false, 120, 90, "Focused"}, {true, false, 230, 90, "Disabled"}};
  // Indexes follow the cells table: 2 and 7 are the Focused cells, 3 and 8 Disabled, 6 Hot.
  std::vector<TbsSkinCustomEdit*> edits;
  for (const auto& c : cells) {
    TbsSkinCustomEdit* e = Add(c.Skinned, c.Button);
    // The height is kept from Add, so skinned cells keep the height their skin gave them.
    e->SetBounds(c.X, c.Y, 100, e->Height());
    e->SetText(c.Text);
    edits.push_back(e);
  }
  edits[3]->SetEnabled(false);
  edits[8]->SetEnabled(false);
  Focus(edits[2]);
  edits[2]->SetSelStart(1);
  edits[2]->SetSelLength(3);
  // Moving the mouse over cell 6 draws it in its hot state.
  MoveTo(edits[6], 20, 5);
  Focus(edits[7]);
  edits[7]->SetSelStart(0);
  edits[7]->SetSelLength(4);
  Form->Invalidate();
  Pump();
  // SaveSheet answers the saved file's path, and only the file's existence is checked.
  EXPECT_TRUE(std::filesystem::exists(SaveSheet(Form.get(), "skinedit")));
}

}  // namespace

namespace {

// The form's skin switch walks the skinned edit too: it takes the new
// skin's font (here: none, so its default font) without a paint.
TEST_F(SkinEdit, TheFormsSkinSwitchReachesTheSkinnedEdit) {
  ShowForm();
  TbsSkinForm* f = AddSkinForm();
  auto* e = new TbsSkinCustomEdit(Form.get());
  e->SetParent(Form.get());
  e->SetBounds(20, 20, 120, 21);
  // The default font gets height 30 before the skin applies, so the skin's font differs from it,
  // as the ASSERT checks.
  e->DefaultFont()->SetHeight(30);
  e->SetSkinData(Skin.get());
  Pump();
  ASSERT_NE(e->SkinIndex(), -1);
  ASSERT_NE(e->Font()->Height(), 30);
  // A name no description has: after the switch the skin index is -1 and the default height 30
  // comes back.
  e->SetSkinDataName("nosuchedit");
  // No Pump follows, so the checks show the change came from the switch itself and not from a
  // paint.
  f->ChangeControlsSkinData(Skin.get(), Form.get());
  EXPECT_EQ(e->SkinIndex(), -1);
  EXPECT_EQ(e->Font()->Height(), 30);
}

// Ctrl+A selects the whole text of every edit and of every combo box's edit
// part, so that what is typed next replaces it; a combo box whose items
// complete typed text leaves that selection alone too.
TEST_F(SkinEdit, CtrlASelectsAllAndTypingReplacesIt) {
  ShowForm();
  const String text = "Image#####";
  auto place = [this](TWinControl* C) {
    C->SetParent(Form.get());
    C->SetBounds(20, 20, 160, 24);
  };
  auto combo = [&](bool AutoComplete) {
    auto* b = new TbsSkinComboBox(Form.get());
    place(b);
    b->SetStyle(TbsSkinCustomComboBoxStyle::bscbEditStyle);
    b->SetAutoComplete(AutoComplete);
    for (const char* item : {"Image#####", "$P_#####"}) b->Items()->Add(item);
    b->SetText(text);
    // Each case answers the control to delete plus the window that takes the keys, here the combo
    // box's inner edit.
    return std::pair<TWinControl*, HWND>{b, b->Edit()->Handle()};
  };
  auto plain = [&](TWinControl* C) {
    place(C);
    C->SetText(text);
    return std::pair<TWinControl*, HWND>{C, C->Handle()};
  };
  const std::pair<const char*, std::function<std::pair<TWinControl*, HWND>()>> cases[] = {
      {"edit", [&] { return plain(new TbsCustomEdit(Form.get())); }},
      {"framed edit", [&] { return plain(new TbsSkinCustomEdit(Form.get())); }},
      {"memo", [&] { return plain(new TbsSkinMemo(Form.get())); }},
      {"rich edit", [&] { return plain(new TbsSkinRichEdit(Form.get())); }},
      {"spin edit",
       [&] {
         auto* s = new TbsSkinSpinEdit(Form.get());
         place(s);
         s->SetValue(123456);
         return std::pair<TWinControl*, HWND>{s, s->Editor()->Handle()};
       }},
      {"completing combo box", [&] { return combo(true); }},
      {"combo box", [&] { return combo(false); }},
      {"platform combo box",
       [&] {
         auto* b = new TComboBox(Form.get());
         place(b);
         b->SetStyle(TComboBoxStyle::csDropDown);
         b->Items()->Add(text);
         b->SetText(text);
         // The platform combo box's edit part is found as its child window of class "Edit".
         return std::pair<TWinControl*, HWND>{b, FindWindowEx(b->Handle(), nullptr, "Edit", nullptr)};
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const auto [control, edit] = make();
    Pump();
    SetFocus(edit);
    // A bare caret at 3, so a Ctrl+A that selected nothing would leave the '7' inserted inside the
    // text instead of replacing it.
    SendMessage(edit, EM_SETSEL, 3, 3);
    Pump();
    // The clock moves on before Ctrl+A and again before the digit, so each keystroke comes well
    // after any earlier typing.
    Clock().Advance(1000);  // well after any earlier typing
    Press('A', hkCtrl);
    Clock().Advance(1000);
    H().TypeText("7");
    Pump();
    EXPECT_EQ(GetWindowTextString(edit), "7");
    // Deleted so the next case's control takes the same place alone.
    delete control;
  }
}

// A picture copied in another program, an empty clipboard or one without
// owner is nothing to paste: every skinned editor keeps its selected text
// (the output folder a Tab selected stays), whichever way Paste comes.
TEST_F(SkinEdit, PasteWithoutTextOnTheClipboardChangesNothing) {
  ShowForm();
  auto place = [this](TWinControl* C) {
    C->SetParent(Form.get());
    C->SetBounds(20, 20, 200, 24);
    return C;
  };
  // A combo box in edit style with no items and no text.
  auto combo = [&] {
    auto* b = new TbsSkinComboBox(Form.get());
    place(b);
    b->SetStyle(TbsSkinCustomComboBoxStyle::bscbEditStyle);
    return std::pair<TWinControl*, HWND>{b, b->Edit()->Handle()};
  };
  auto plain = [&](TWinControl* C) { return std::pair<TWinControl*, HWND>{place(C), C->Handle()}; };
  const std::pair<const char*, std::function<std::pair<TWinControl*, HWND>()>> cases[] = {
      {"edit", [&] { return plain(new TbsCustomEdit(Form.get())); }},
      {"framed edit", [&] { return plain(new TbsSkinCustomEdit(Form.get())); }},
      {"combo box", combo},
      {"memo", [&] { return plain(new TbsSkinMemo(Form.get())); }},
      {"plain memo", [&] { return plain(new TbsSkinMemo2(Form.get())); }},
      {"rich edit", [&] { return plain(new TbsSkinRichEdit(Form.get())); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const auto [control, edit] = make();
    Pump();
    // CheckPasteTable runs the clipboard states and paste ways against the window that takes the
    // keys.
    CheckPasteTable(*this, edit);
    delete control;
  }
}

}  // namespace
