/*
 * Exercises the skinned popup menu against a headless window backend and a virtual clock. It
 * covers placement inside a set work area, keyboard and pointer navigation, submenu delays,
 * closing and command order, fade-in and drawn pixels. Each fixture test builds a borderless form
 * with an opener control and fills a TPopupMenu with items whose OnClick appends to the shared
 * Log. It then opens them through TbsSkinMenu::Popup and drives keys, pointer moves and Tick.
 * Entries from the form, the opener and item clicks record the order in which closing and command
 * notifications arrive, and Save writes screenshots to the artifact directory.
 */
#include "skin/engine/menus/skinmenus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinmessages.h"

namespace {

using TLog = std::vector<String>;

// Names only the two menu notifications; any other message gives an empty string, which the
// Dispatch overrides use to skip logging it.
String MessageName(uint32_t Msg) {
  if (Msg == WM_SKIN_MENUCLOSED) return "closed";
  if (Msg == WM_SKIN_MENUCOMMAND) return "command";
  return "";
}

// The form that owns the menu, logging the menu messages it receives.
class TLogForm : public TForm {
 public:
  TLogForm(TComponent* AOwner, TLog& ALog) : TForm(AOwner), Log(ALog) {}
  // Logs before the base class handles the message, so Log keeps the order in which messages
  // arrive.
  void Dispatch(TMessage& Message) override {
    if (!MessageName(Message.Msg).empty()) Log.push_back("form " + MessageName(Message.Msg));
    TForm::Dispatch(Message);
  }
  TLog& Log;
};

// The control that opens the menus (a menu bar, a button).
class TOpener : public TCustomControl {
 public:
  TOpener(TComponent* AOwner, TLog& ALog) : TCustomControl(AOwner), Log(ALog) {}
  void Dispatch(TMessage& Message) override {
    if (!MessageName(Message.Msg).empty()) Log.push_back("opener " + MessageName(Message.Msg));
    TCustomControl::Dispatch(Message);
  }
  TLog& Log;
};

// A clock whose Sleep reports to the test before it advances.
class TObservedClock : public VirtualClock {
 public:
  explicit TObservedClock(uint64_t Ticks) : VirtualClock(36526.0, Ticks) {}
  // OnSleep runs before the time advances, so the callback sees the state as it is just before the
  // wait, such as the alpha a fade step has just set.
  void Sleep(uint32_t ms) override {
    if (OnSleep) OnSleep();
    VirtualClock::Sleep(ms);
  }
  std::function<void()> OnSleep;
};

class SkinMenuTest : public TVclTest {
 public:
  // The form is shown and pumped before the menu exists, so menus open over a form that is already
  // on screen; the opener is owned and parented by the form and goes with it.
  void SetUp() override {
    TVclTest::SetUp();
    Form = std::make_unique<TLogForm>(nullptr, Log);
    Form->SetBorderStyle(TBorderStyle::bsNone);
    Form->SetBounds(40, 40, 300, 200);
    Opener = new TOpener(Form.get(), Log);
    Opener->SetParent(Form.get());
    Opener->SetBounds(0, 0, 80, 20);
    Form->Show();
    Pump();
    Popup = std::make_unique<TPopupMenu>(nullptr);
    Menu = std::make_unique<TbsSkinMenu>(nullptr, Form.get());
  }
  // The menu goes first, as it was given the form on construction and the skin and opener on
  // Popup; the popup, owner of every test item, goes before the skin and the form.
  void TearDown() override {
    Menu.reset();
    Popup.reset();
    Skin.reset();
    Form.reset();
    Pump();
    TVclTest::TearDown();
  }

  // Items are owned by Popup; the OnClick entry uses the raw caption, ampersand included, so
  // "&Save" logs as "click &Save".
  TMenuItem* Add(TMenuItem* Parent, const String& Caption, bool Enabled = true) {
    auto* item = new TMenuItem(Popup.get());
    item->SetCaption(Caption);
    item->SetEnabled(Enabled);
    item->OnClick = [this, Caption](TObject*) { Log.push_back("click " + Caption); };
    Parent->Add(item);
    return item;
  }
  // Captions run "Item 0" to "Item Count-1"; a Count of 0 adds nothing.
  void AddMany(TMenuItem* Parent, int32_t Count) {
    for (int32_t i = 0; i < Count; ++i) Add(Parent, "Item " + IntToStr(i));
  }
  TMenuItem* Root() { return Popup->Items(); }

  // The default anchor is an empty rectangle at (100, 100), a point; Pump lets the windows appear
  // and paint before the test looks at them.
  void Open(const TRect& R = TRect{100, 100, 100, 100}, bool Up = false) {
    Menu->Popup(Opener, Skin.get(), Up, Root(), R, 0);
    Pump();
  }
  // Depth 0 is the top menu, 1 its submenu and so on, as the tests use it.
  TbsSkinPopupWindow* Level(int32_t L) { return Menu->Windows(L); }
  // Time passes in 10 ms steps, every timer firing on the way.
  void Tick(int32_t Ms) {
    // A span that is not a multiple of 10 rounds up: Tick(5) advances 10 ms, Tick(0) nothing.
    for (int32_t t = 0; t < Ms; t += 10) {
      Clock().Advance(10);
      Pump();
    }
  }
  // Centre of the item's ItemRect in the window's own coordinates, halved with integer division.
  TPoint ItemCentre(TbsSkinPopupWindow* W, int32_t Index) {
    const TRect& r = W->Items(Index)->ItemRect;
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  // The 50 ms after the move let the menu's pointer tracking notice the item; the submenu tests
  // count their half-second delay from within this span.
  void Hover(TbsSkinPopupWindow* W, int32_t Index) {
    const TPoint p = ItemCentre(W, Index);
    MoveTo(W, p.X, p.Y);
    Tick(50);
  }
  // Keys go to the deepest open window, the one LastWindow returns.
  void Key(uint32_t Vk) {
    Menu->LastWindow()->ProcessKey(Vk);
    Pump();
  }
  // Replaces any earlier Skin; later Open calls pass it to Popup.
  void LoadSkin9() {
    Skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
    ASSERT_TRUE(Skin->LoadCompressedStoredSkin(&container));
    Pump();
  }
  // Reads the window's pixels back at window coordinates; a failed readback gives TColor(-1)
  // rather than touching a null bitmap.
  static TColor Pixel(TbsSkinPopupWindow* W, int32_t X, int32_t Y) {
    std::unique_ptr<TBitmap> bmp = WindowPixels(W->Handle(), false);
    return bmp ? bmp->Canvas()->Pixels(X, Y) : TColor(-1);
  }
  // Expected colours go through ColorToRGB so system colours such as clBtnFace compare as the RGB
  // values the readback yields.
  static TColor Rgb(TColor C) { return TColor(ColorToRGB(C)); }
  static void Save(TbsSkinPopupWindow* W, const String& Name) {
    std::unique_ptr<TBitmap> shot = WindowPixels(W->Handle(), false);
    ASSERT_TRUE(shot != nullptr);
    EXPECT_TRUE(SavePng(*shot, (ArtifactDir() / (Name + ".png")).string()));
  }
  // One monitor whose bounds and work area are both (0, 0, W, H).
  void SetWorkArea(int32_t W, int32_t H) {
    H_().SetMonitors({TMonitorDesc{TRect{0, 0, W, H}, TRect{0, 0, W, H}, "\\\\.\\DISPLAY1"}});
  }
  THeadlessBackend& H_() { return H(); }

  TLog Log;
  std::unique_ptr<TLogForm> Form;
  TOpener* Opener = nullptr;
  std::unique_ptr<TPopupMenu> Popup;
  std::unique_ptr<TbsSkinMenu> Menu;
  std::unique_ptr<TbsSkinData> Skin;
};

// ---- Placement ----------------------------------------------------------------------------------

TEST_F(SkinMenuTest, ThirtyItemsFillTheWorkAreaBesideTheAnchorAndScrollOnTheLowerStrip) {
  // Thirty items of 20 px need 600 px plus the border, more than the 400 px work area, so the
  // window is cut to the full height and scrolls.
  SetWorkArea(800, 400);
  AddMany(Root(), 30);
  Open(TRect{100, 150, 100, 150});
  TbsSkinPopupWindow* w = Level(0);
  EXPECT_EQ(w->Height(), 400);
  EXPECT_TRUE(w->Scrolling);
  EXPECT_FALSE(w->ScrollByLimit);
  // The window fills the height, so its top is 0 whatever the anchor's 150; its left is one past
  // the anchor's 100.
  EXPECT_EQ(w->ShowPos, (TPoint{101, 0}));
  EXPECT_EQ(w->BoundsRect().Top, 0);
  EXPECT_EQ(w->FirstShown, 0);
  // The items between the strips: (400 - 4 - 20) / 20 whole ones.
  EXPECT_EQ(w->ShownCount, 18);
  Save(w, "skinmenu-30-items");

  // Six pixels above the bottom edge lies in the lower scroll strip; 50 ms there sets
  // ScrollDirection to 2, the direction that raises FirstShown.
  MoveTo(w, w->Width() / 2, w->Height() - 6);
  Tick(50);
  EXPECT_EQ(w->ScrollDirection, 2);
  // Each further 100 ms moves the list on by one item.
  Tick(100);
  EXPECT_EQ(w->FirstShown, 1);
  // Twenty more steps would pass the end; scrolling stops at 30 - 18 = 12 and ScrollDirection
  // drops back to 0.
  Tick(100 * 20);
  EXPECT_EQ(w->FirstShown, 12);  // the last item is in view
  EXPECT_TRUE(w->Items(29)->Shown);
  EXPECT_EQ(w->ScrollDirection, 0);
}

TEST_F(SkinMenuTest, PlacementKeepsTheWindowInsideTheWorkArea) {
  SetWorkArea(800, 400);
  AddMany(Root(), 3);  // 100 x 64 or so
  struct TCase {
    const char* Name;
    TRect Anchor;
    bool Up;
    // Expected position from the window size (W, H).
    std::function<TPoint(int32_t W, int32_t H)> Expected;
  };
  // Case 2: 790 + W passes 800, so x is pulled back to 800 - W, and 390 + H passes 400, so the
  // window goes above the point. Case 4: 10 - H would be off the top, so the window drops to the
  // anchor's bottom, 30.
  const TCase cases[] = {
      {"below the point", TRect{100, 100, 100, 100}, false,
       [](int32_t, int32_t) {
         return TPoint{100, 100};
       }},
      {"near the bottom-right corner: above and shifted left", TRect{790, 390, 790, 390}, false,
       [](int32_t W, int32_t H) {
         return TPoint{800 - W, 390 - H};
       }},
      {"upwards", TRect{100, 300, 160, 320}, true,
       [](int32_t, int32_t H) {
         return TPoint{100, 300 - H};
       }},
      {"upwards without room above: below the anchor", TRect{100, 10, 160, 30}, true,
       [](int32_t, int32_t) {
         return TPoint{100, 30};
       }},
  };
  // Each case closes the menu before the next Open, so Level(0) is always the window just opened.
  for (const TCase& c : cases) {
    Open(c.Anchor, c.Up);
    TbsSkinPopupWindow* w = Level(0);
    EXPECT_EQ((TPoint{w->Left(), w->Top()}), c.Expected(w->Width(), w->Height())) << c.Name;
    Menu->CloseMenu();
    Pump();
  }
}

TEST_F(SkinMenuTest, SubmenuOfAnItemAtTheRightEdgeOpensToTheLeft) {
  SetWorkArea(800, 400);
  TMenuItem* file = Add(Root(), "File");
  AddMany(file, 3);
  Add(Root(), "Edit");
  // An anchor 20 px from the right edge pushes level 0 left until its right side meets 800,
  // leaving no room to its right.
  Open(TRect{780, 50, 780, 50});
  TbsSkinPopupWindow* w0 = Level(0);
  EXPECT_EQ(w0->BoundsRect().Right, 800);
  Key(39);  // Right opens the submenu of the hot item
  ASSERT_EQ(Menu->WindowCount(), 2);
  TbsSkinPopupWindow* w1 = Level(1);
  const TRect parent = w0->Items(0)->ItemRect;
  const int32_t parentLeft = w0->BoundsRect().Left + parent.Left;
  // The submenu's right edge ends one pixel left of the parent item's left edge, in screen
  // coordinates.
  EXPECT_EQ(w1->BoundsRect().Left, parentLeft - w1->Width() - 1);
  // The first item level with the parent item.
  EXPECT_EQ(w1->BoundsRect().Top + w1->Items(0)->ItemRect.Top, w0->BoundsRect().Top + parent.Top);
  EXPECT_TRUE(w0->Items(0)->SubmenuOpen);
}

// ---- Keyboard --------------------------------------------------------------------------------------

TEST_F(SkinMenuTest, MaxItemsInWindowScrollsByOneOnDownAtTheFifth) {
  Menu->MaxMenuItemsInWindow = 5;
  AddMany(Root(), 8);
  Open();
  TbsSkinPopupWindow* w = Level(0);
  EXPECT_TRUE(w->Scrolling);
  EXPECT_TRUE(w->ScrollByLimit);
  // Five rows of 20 plus 24: the 4 px of border and 20 px of scroll strips allowed in the 30-item
  // test.
  EXPECT_EQ(w->Height(), 20 * 5 + 24);
  EXPECT_EQ(w->ShownCount, 5);
  EXPECT_EQ(w->HotIndex, 0);
  // Four Downs reach index 4, the last row of the first page, without scrolling; the fifth moves
  // to 5 and scrolls by one, showing items 1 to 5.
  for (int32_t i = 0; i < 4; ++i) Key(40);
  EXPECT_EQ(w->HotIndex, 4);
  EXPECT_EQ(w->FirstShown, 0);
  Key(40);
  EXPECT_EQ(w->HotIndex, 5);
  EXPECT_EQ(w->FirstShown, 1);
  Key(40);
  Key(40);
  EXPECT_EQ(w->HotIndex, 7);
  Key(40);  // wraps to the first item and the first page
  EXPECT_EQ(w->HotIndex, 0);
  EXPECT_EQ(w->FirstShown, 0);
  Key(38);  // and back to the last page
  EXPECT_EQ(w->HotIndex, 7);
  // FirstShown 3 = 8 items - 5 shown.
  EXPECT_EQ(w->FirstShown, 3);
}

TEST_F(SkinMenuTest, DownAndUpSkipDisabledItemsAndSeparatorsAndWrapOnce) {
  Add(Root(), "A");
  Add(Root(), "B", false);
  Add(Root(), "-");
  Add(Root(), "C");
  Add(Root(), "D", false);
  Add(Root(), "-");
  Open();
  TbsSkinPopupWindow* w = Level(0);
  struct TStep {
    uint32_t Key;
    int32_t Hot;
  };
  const TStep steps[] = {
      {40, 3},  // A -> C over a disabled item and a separator
      {40, 3},  // only a disabled item and a separator follow: nothing changes
      {38, 0},  // C -> A
      {38, 3},  // A wraps to the end and walks back to C
  };
  EXPECT_EQ(w->HotIndex, 0);
  for (const TStep& s : steps) {
    Key(s.Key);
    EXPECT_EQ(w->HotIndex, s.Hot) << "key " << s.Key;
  }
  // On the last item Down wraps to the first enabled one.
  Menu->CloseMenu();
  // Clearing the root drops all six items; the next Open builds its window afresh.
  Popup->Items()->Clear();
  Add(Root(), "Off", false);
  Add(Root(), "X");
  Add(Root(), "Y");
  Open();
  w = Level(0);
  // The disabled first item is passed over when the menu opens, so X at index 1 is lit.
  EXPECT_EQ(w->HotIndex, 1);
  Key(40);
  EXPECT_EQ(w->HotIndex, 2);
  Key(40);
  EXPECT_EQ(w->HotIndex, 1);
}

// End and Home light the last and the first item that can be chosen,
// over disabled items and separators, in the menu and in its submenus,
// whether a key or the pointer opened them; Return then chooses it.
TEST_F(SkinMenuTest, EndAndHomeGoToTheLastAndFirstEnabledItems) {
  // Root: Skins 0, separator 1, Last 2, disabled Dead 3. Submenu: disabled Off 0, Border 1,
  // separator 2, One to Three 3 to 5, disabled Gone 6, separator 7. So End gives 2 and 5, Home 0
  // and 1.
  TMenuItem* sub = Add(Root(), "&Skins");
  Add(sub, "Off", false);
  Add(sub, "Border");
  Add(sub, "-");
  for (const char* name : {"One", "Two", "Three"}) Add(sub, name);
  Add(sub, "Gone", false);
  Add(sub, "-");
  Add(Root(), "-");
  Add(Root(), "Last");
  Add(Root(), "Dead", false);
  Open();
  TbsSkinPopupWindow* w = Level(0);
  EXPECT_EQ(w->HotIndex, 0);
  Key(VK_END);
  EXPECT_EQ(w->HotIndex, 2);
  EXPECT_TRUE(w->Items(2)->IsHot);
  EXPECT_FALSE(w->Items(0)->IsHot);
  Key(VK_HOME);
  EXPECT_EQ(w->HotIndex, 0);
  Key(VK_HOME);  // already there
  EXPECT_EQ(w->HotIndex, 0);
  // The second pass closes and reopens the menu, so both passes end with Three lit in a level-1
  // window.
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "opened by Right" : "opened by the pointer");
    if (byKey) {
      Key(VK_RIGHT);
    } else {
      Menu->CloseMenu();
      Open();
      Hover(Level(0), 0);
      Tick(600);
    }
    ASSERT_EQ(Menu->WindowCount(), 2);
    TbsSkinPopupWindow* s = Level(1);
    Key(VK_END);
    EXPECT_EQ(s->HotIndex, 5);
    Key(VK_HOME);
    EXPECT_EQ(s->HotIndex, 1);
    Key(VK_END);
    // End, pressed again on Three, opens and closes nothing.
    EXPECT_EQ(Menu->WindowCount(), 2);
  }
  Log.clear();
  // Return acts on the item End last lit, Three, in the submenu the pointer opened.
  Key(VK_RETURN);
  EXPECT_EQ(Log, (TLog{"opener closed", "form closed", "click Three", "opener command"}));
}

// In a window that scrolls, End shows the last page and Home the first.
TEST_F(SkinMenuTest, EndAndHomeScrollTheItemIntoView) {
  // Eleven enabled items and a disabled twelfth, five shown at a time.
  Menu->MaxMenuItemsInWindow = 5;
  AddMany(Root(), 11);
  Add(Root(), "Off", false);
  Open();
  TbsSkinPopupWindow* w = Level(0);
  ASSERT_TRUE(w->Scrolling);
  Key(VK_END);
  EXPECT_EQ(w->HotIndex, 10);
  EXPECT_TRUE(w->Items(10)->Shown);
  // FirstShown 7 = 12 - 5: End shows the last page, which ends at the disabled item, while
  // lighting item 10.
  EXPECT_EQ(w->FirstShown, 7);
  Key(VK_HOME);
  EXPECT_EQ(w->HotIndex, 0);
  EXPECT_EQ(w->FirstShown, 0);
  EXPECT_TRUE(w->Items(0)->Shown);
  EXPECT_FALSE(w->Items(10)->Shown);
  Key(VK_UP);  // wraps to the last enabled item from the first page
  EXPECT_EQ(w->HotIndex, 10);
}

TEST_F(SkinMenuTest, AcceleratorChoosesItsItem) {
  Add(Root(), "&Open");
  Add(Root(), "&Save");
  Open();
  Log.clear();
  // 'S' matches the marked letter of "&Save", which has no submenu, so it is chosen at once.
  Key('S');
  EXPECT_EQ(Log, (TLog{"opener closed", "form closed", "click &Save", "opener command"}));
  EXPECT_FALSE(Menu->IsOpen);
}

// ---- Submenus and closing ---------------------------------------------------------------------------

TEST_F(SkinMenuTest, SubmenuOpensAfterHalfASecondOfHoverAndLeavingCancelsIt) {
  TMenuItem* file = Add(Root(), "File");
  AddMany(file, 2);
  Add(Root(), "Edit");
  Open();
  TbsSkinPopupWindow* w = Level(0);
  Hover(w, 0);  // the auto-selected item, touched by the mouse: the delay starts
  EXPECT_EQ(Menu->PendingItem, w->Items(0));
  Tick(440);  // the delay started within the tracking's 50 ms
  EXPECT_EQ(Menu->WindowCount(), 1);
  // With the hover's 50 ms, the 440 ms make 490, short of 500; 60 more pass it.
  Tick(60);
  EXPECT_EQ(Menu->WindowCount(), 2);
  EXPECT_EQ(Menu->PendingItem, nullptr);

  // Escape closes only the submenu; moving off File and back starts a fresh delay, which leaving
  // again after 200 ms drops.
  Key(27);
  Hover(w, 1);
  Hover(w, 0);
  Tick(200);
  Hover(w, 1);  // left before the delay ran out
  EXPECT_EQ(Menu->PendingItem, nullptr);
  Tick(600);
  EXPECT_EQ(Menu->WindowCount(), 1);
}

TEST_F(SkinMenuTest, LeftWhileASubmenuIsPendingDropsThePendingItem) {
  TMenuItem* file = Add(Root(), "File");
  TMenuItem* recent = Add(file, "Recent");
  AddMany(recent, 2);
  Add(file, "Close");
  Open();
  Key(39);
  ASSERT_EQ(Menu->WindowCount(), 2);
  TbsSkinPopupWindow* w1 = Level(1);
  // Moving from Close back onto Recent makes Recent, which has a submenu, the pending item.
  Hover(w1, 1);
  Hover(w1, 0);
  ASSERT_EQ(Menu->PendingItem, w1->Items(0));
  Key(37);  // Left closes level 1, which holds the pending item
  EXPECT_EQ(Menu->WindowCount(), 1);
  EXPECT_EQ(Menu->PendingItem, nullptr);
  // The timer is stopped as well, so no later tick opens a submenu for a window that is gone.
  EXPECT_FALSE(Menu->SubmenuTimer()->Enabled());
  Tick(600);
  EXPECT_EQ(Menu->WindowCount(), 1);
  EXPECT_FALSE(Level(0)->Items(0)->SubmenuOpen);
}

// A submenu the keyboard opens lights its first item at once; one the
// pointer opens, by resting on its parent or by a click, lights nothing
// until the pointer or a key goes into it.
TEST_F(SkinMenuTest, OnlyASubmenuTheKeyboardOpensLightsItsFirstItemAtOnce) {
  TMenuItem* file = Add(Root(), "&File");
  AddMany(file, 3);
  Add(Root(), "Edit");
  const auto clickParent = [&] {
    const TPoint p = ItemCentre(Level(0), 0);
    MoveTo(Level(0), p.X, p.Y);
    ClickAt(Level(0), p.X, p.Y);
  };
  // A Hot of -1 means nothing is lit; the inner loop checks that IsHot is true at c.Hot and
  // nowhere else.
  const struct {
    const char* Name;
    std::function<void()> OpenIt;
    int32_t Hot;
  } cases[] = {
      {"resting on the parent", [&] { Hover(Level(0), 0), Tick(600); }, -1},
      {"a click on the parent", clickParent, -1},
      {"Right", [&] { Key(VK_RIGHT); }, 0},
      {"Enter", [&] { Key(VK_RETURN); }, 0},
      {"its accelerator", [&] { Key('F'); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Open();
    c.OpenIt();
    ASSERT_EQ(Menu->WindowCount(), 2);
    TbsSkinPopupWindow* sub = Level(1);
    EXPECT_EQ(sub->HotIndex, c.Hot);
    for (int32_t i = 0; i < sub->ItemCount(); ++i) EXPECT_EQ(sub->Items(i)->IsHot, i == c.Hot) << i;
    Menu->CloseMenu();
    Pump();
  }
  // Then the pointer, or Down, lights an item.
  Open();
  // Resting on File opens its submenu unlit; moving over its third item then lights index 2.
  Hover(Level(0), 0);
  Tick(600);
  Save(Level(1), "submenu-opened-by-hover");
  Hover(Level(1), 2);
  EXPECT_EQ(Level(1)->HotIndex, 2);
  Menu->CloseMenu();
  Open();
  Hover(Level(0), 0);
  Tick(600);
  // Down in an unlit submenu lights its first item.
  Key(VK_DOWN);
  EXPECT_EQ(Level(1)->HotIndex, 0);
  EXPECT_TRUE(Level(1)->Items(0)->IsHot);
}

TEST_F(SkinMenuTest, EscapeAtLevelZeroEndsTheMenuOnce) {
  AddMany(Root(), 3);
  Open();
  int32_t closes = 0;
  Menu->OnMenuClose = [&](TObject* Sender) {
    EXPECT_EQ(Sender, Menu.get());
    ++closes;
  };
  Log.clear();
  Key(27);
  // Escape sends the closed message to the opener only; the form's entry comes when an item is
  // chosen, as the other tests show.
  EXPECT_EQ(Log, (TLog{"opener closed"}));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(Menu->IsOpen);
  EXPECT_EQ(Menu->WindowCount(), 0);
  EXPECT_FALSE(Menu->OnMenuClose);  // one-shot
  // A second CloseLevels(0) on the closed menu finds no handler and counts nothing.
  Menu->CloseLevels(0);
  EXPECT_EQ(closes, 1);
}

// Choosing by mouse release, by Enter and by the submenu's item: the closing
// messages come before the command, the command message after it.
TEST_F(SkinMenuTest, ChoosingAnItemNotifiesInOrder) {
  TMenuItem* file = Add(Root(), "File");
  Add(file, "Open");
  Add(Root(), "Quit");
  const TLog expected{"opener closed", "form closed", "click Quit", "opener command"};

  Open();
  Log.clear();
  const TPoint p = At(Level(0), ItemCentre(Level(0), 1).X, ItemCentre(Level(0), 1).Y);
  H().MouseMove(p.X, p.Y);
  Pump();
  // Advancing past the double-click time keeps this click from pairing with an earlier one into a
  // double click.
  Clock().Advance(GetDoubleClickTime() + 1);
  H().Click(p.X, p.Y);
  Pump();
  EXPECT_EQ(Log, expected);
  EXPECT_EQ(Menu->WindowCount(), 0);

  Open();
  // Down moves from File at index 0 to Quit at 1.
  Key(40);
  Log.clear();
  Key(13);
  EXPECT_EQ(Log, expected);

  Open();
  // Right opens File's submenu with Open lit, so Enter chooses Open.
  Key(39);
  Log.clear();
  Key(13);
  EXPECT_EQ(Log, (TLog{"opener closed", "form closed", "click Open", "opener command"}));
}

// Under ASan: windows closed from inside their own handlers live until the
// handlers return.
TEST_F(SkinMenuTest, ClosingFromEveryLevelFreesNoWindowInUse) {
  TMenuItem* a = Add(Root(), "A");
  TMenuItem* b = Add(a, "B");
  Add(b, "C");
  Add(b, "D");
  // Escape closes one level per press down to none. Left closes levels 2 and 1 but leaves level 0.
  // Enter on C, lit because the keyboard opened its window, chooses it and closes all three, which
  // ends the inner loop early.
  for (const uint32_t last : {uint32_t(27), uint32_t(37), uint32_t(13)}) {
    Open();
    Key(39);
    Key(39);
    ASSERT_EQ(Menu->WindowCount(), 3);
    for (int32_t level = 2; level >= 0 && Menu->WindowCount() > 0; --level) Key(last);
    Pump();
    EXPECT_EQ(Menu->WindowCount(), last == 37 ? 1 : 0) << last;
    // Closes whatever the key left open, the one level Left keeps.
    Menu->CloseMenu();
    Pump();
  }
  // A click on the deepest level closes all three from its own handler.
  Open();
  Key(39);
  Key(39);
  TbsSkinPopupWindow* w2 = Level(2);
  const TPoint p = At(w2, ItemCentre(w2, 1).X, ItemCentre(w2, 1).Y);
  H().MouseMove(p.X, p.Y);
  Pump();
  Clock().Advance(GetDoubleClickTime() + 1);
  Log.clear();
  H().Click(p.X, p.Y);
  Pump();
  EXPECT_EQ(Log, (TLog{"opener closed", "form closed", "click D", "opener command"}));
  EXPECT_EQ(Menu->WindowCount(), 0);
}

// A handler that frees the menu as it closes a level, runs an item's
// command or gives way to the next menu ends the menu's work there (ASan);
// the form and the opener go on.
TEST_F(SkinMenuTest, AHandlerFreeingTheMenuEndsItsWorkThere) {
  struct TCase {
    const char* Name;
    std::function<void(SkinMenuTest*, TNotifyEvent)> Arm;
    std::function<void(SkinMenuTest*)> Act;
  };
  const TCase cases[] = {
      {"OnMenuClose as Escape closes the last level",
       [](SkinMenuTest* T, TNotifyEvent Free) { T->Menu->OnMenuClose = Free; }, [](SkinMenuTest* T) { T->Key(27); }},
      {"the command of an item with a submenu, chosen by Enter",
       [](SkinMenuTest* T, TNotifyEvent Free) { T->Root()->Items(0)->OnClick = Free; },
       [](SkinMenuTest* T) { T->Key(13); }},
      {"the command of an item chosen by a click",
       [](SkinMenuTest* T, TNotifyEvent Free) { T->Root()->Items(1)->OnClick = Free; },
       [](SkinMenuTest* T) {
         TbsSkinPopupWindow* w = T->Level(0);
         const TPoint p = T->At(w, T->ItemCentre(w, 1).X, T->ItemCentre(w, 1).Y);
         T->H().MouseMove(p.X, p.Y);
         T->Pump();
         T->Clock().Advance(GetDoubleClickTime() + 1);
         T->H().Click(p.X, p.Y);
       }},
      {"OnMenuClose as the next menu replaces it",
       [](SkinMenuTest* T, TNotifyEvent Free) { T->Menu->OnMenuClose = Free; },
       [](SkinMenuTest* T) {
         T->Open(TRect{150, 120, 150, 120});
       }},
      {"OnDrawItem as the menu window repaints",
       [](SkinMenuTest* T, TNotifyEvent Free) {
         // Free ignores its argument, so it is called with nullptr.
         T->Root()->Items(1)->OnDrawItem = [Free](TObject*, TCanvas*, const TRect&, bool) { Free(nullptr); };
       },
       [](SkinMenuTest* T) { T->Level(0)->Repaint(); }},
      {"OnDrawItem as the pointer lights the item",
       [](SkinMenuTest* T, TNotifyEvent Free) {
         T->Root()->Items(1)->OnDrawItem = [Free](TObject*, TCanvas*, const TRect&, bool Hot) {
           if (Hot) Free(nullptr);
         };
       },
       [](SkinMenuTest* T) {
         T->Hover(T->Level(0), 1);
         T->Tick(200);  // the hover's effect runs out
       }},
  };
  TMenuItem* file = Add(Root(), "File");
  Add(file, "Open");
  Add(Root(), "Quit");
  // A fresh menu for each case, as each case ends with its handler having freed the last one.
  for (const TCase& c : cases) {
    Menu = std::make_unique<TbsSkinMenu>(nullptr, Form.get());
    Open();
    ASSERT_EQ(Menu->WindowCount(), 1) << c.Name;
    int32_t frees = 0;
    // The handler holds frees, a local of this pass, by reference, so the handlers a case may set
    // are cleared below before the pass ends.
    c.Arm(this, [this, &frees](TObject*) {
      ++frees;
      Menu.reset();
    });
    c.Act(this);
    Pump();
    EXPECT_EQ(frees, 1) << c.Name;
    EXPECT_EQ(Menu, nullptr) << c.Name;
    file->OnClick = nullptr;
    Root()->Items(1)->OnClick = nullptr;
    Root()->Items(1)->OnDrawItem = nullptr;
    Log.clear();
    // Sent straight to the form, this shows the form still answers after the menu is gone.
    Form->Perform(WM_SKIN_MENUCLOSED, 0, 0);
    EXPECT_EQ(Log, (TLog{"form closed"})) << c.Name << ": the form answers";
  }
  // The pointer leaves where the next menus open.
  H().MouseMove(0, 0);
  Pump();
}

// ---- Fade-in -----------------------------------------------------------------------------------------

TEST_F(SkinMenuTest, FadeInRaisesTheAlphaByTenInVirtualTime) {
  AddMany(Root(), 2);
  Menu->AlphaBlend = true;
  Menu->AlphaBlendAnimation = true;
  // Starts at the fixture clock's tick count so the two clocks agree when swapped.
  TObservedClock clock(Clock().GetTickCount64());
  std::vector<int32_t> seen;
  clock.OnSleep = [&] {
    TbsSkinPopupWindow* w = Menu->LastWindow();
    uint8_t alpha = 0;
    if (w == nullptr || !GetLayeredWindowAttributes(w->Handle(), nullptr, &alpha, nullptr)) return;
    if (seen.empty() || seen.back() != alpha) seen.push_back(alpha);
  };
  // Only Open runs on the observed clock, so afterwards the gap between the two clocks is the time
  // the fade waited.
  SetClock(&clock);
  Open();
  SetClock(&Clock());
  std::vector<int32_t> expected;
  // The callback sees each alpha before the wait that follows it: 0 to 140 in steps of 10. The
  // step to 150 ends the loop with no further wait, so 150 is checked on its own below.
  for (int32_t a = 0; a < 150; a += 10) expected.push_back(a);
  EXPECT_EQ(seen, expected);
  uint8_t alpha = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(Level(0)->Handle(), nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 150);
  // Fifteen steps, each waiting more than 5 ms, stay under 200 ms.
  EXPECT_LT(clock.GetTickCount64() - Clock().GetTickCount64(), 200u);

  // Switching straight to another menu does not fade again.
  seen.clear();
  SetClock(&clock);
  Open();
  SetClock(&Clock());
  EXPECT_TRUE(seen.empty());
}

// ---- Pixels ------------------------------------------------------------------------------------------

TEST_F(SkinMenuTest, DefaultLookPixels) {
  Add(Root(), "Normal");
  Add(Root(), "-");
  Add(Root(), "Checked")->SetChecked(true);
  TMenuItem* radio = Add(Root(), "Radio");
  radio->SetRadioItem(true);
  radio->SetChecked(true);
  Add(Root(), "Off", false);
  Open();
  TbsSkinPopupWindow* w = Level(0);
  Save(w, "skinmenu-default");
  // Item 0 is lit as the menu opens, so its rectangle shows the hot look.
  const TRect hot = w->Items(0)->ItemRect;
  EXPECT_EQ(Pixel(w, hot.Left, hot.Top), Rgb(TColor(0x800000)));  // navy frame
  EXPECT_EQ(Pixel(w, hot.Right - 3, hot.Top + 2), Rgb(TColor(182 | (189 << 8) | (210 << 16))));
  const TRect sep = w->Items(1)->ItemRect;
  // Two pixels down the separator, at x + 30, the shadow line runs under a window-coloured one; at
  // x + 5 only the face colour shows.
  EXPECT_EQ(Pixel(w, sep.Left + 30, sep.Top + 2), Rgb(clBtnShadow));
  EXPECT_EQ(Pixel(w, sep.Left + 30, sep.Top + 1), Rgb(clWindow));
  EXPECT_EQ(Pixel(w, sep.Left + 5, sep.Top + 1), Rgb(clBtnFace));
  // Tick: its first stroke starts at (I.Left + 3, centre - 4 + 5).
  const TRect chk = w->Items(2)->ItemRect;
  const int32_t cx = chk.Left + 2 + 3, cy = (chk.Top + 2 + chk.Bottom - 2) / 2 - 4;
  EXPECT_EQ(Pixel(w, cx, cy + 5), Rgb(clWindowText));
  EXPECT_EQ(Pixel(w, cx, cy), Rgb(clBtnFace));
  // The radio dot is a filled square: its corner is set.
  const TRect rad = w->Items(3)->ItemRect;
  const int32_t rx = rad.Left + 2 + 3, ry = (rad.Top + 2 + rad.Bottom - 2) / 2 - 3;
  EXPECT_EQ(Pixel(w, rx, ry), Rgb(clWindowText));
  EXPECT_EQ(Pixel(w, rx + 5, ry + 5), Rgb(clWindowText));
  EXPECT_EQ(Pixel(w, rx + 6, ry + 6), Rgb(clBtnFace));
  // The border: clBtnShadow, then clWindow inside.
  EXPECT_EQ(Pixel(w, 0, w->Height() / 2), Rgb(clBtnShadow));
  EXPECT_EQ(Pixel(w, w->Width() - 2, w->Height() / 2), Rgb(clWindow));
  // Disabled text is clBtnShadow somewhere in the caption.
  const TRect off = w->Items(4)->ItemRect;
  int32_t shadow = 0;
  // The test counts over the caption area instead of probing one pixel, since where the glyph
  // strokes fall depends on the font.
  for (int32_t x = off.Left + 21; x < off.Left + 60; ++x)
    for (int32_t y = off.Top; y < off.Bottom; ++y) shadow += Pixel(w, x, y) == Rgb(clBtnShadow);
  EXPECT_GT(shadow, 2);
}

TEST_F(SkinMenuTest, SkinNineItemsDrawFromTheirPictureWithACircularRadioMark) {
  LoadSkin9();
  Add(Root(), "Normal");
  Add(Root(), "Other");
  TMenuItem* radio = Add(Root(), "Radio");
  radio->SetRadioItem(true);
  radio->SetChecked(true);
  Open();
  TbsSkinPopupWindow* w = Level(0);
  ASSERT_TRUE(w->Skinned());
  ASSERT_NE(w->ItemDescription, nullptr);
  Tick(200);  // skin 9 morphs its items: the transition runs to its end
  EXPECT_EQ(w->Items(0)->MorphPos, 1.0);
  Save(w, "skinmenu-skin9");
  const TbsDataSkinMenuItem& d = *w->ItemDescription;
  // Lit and unlit items are compared, one pixel in from their corner, with the same point of
  // ActiveSkinRect and SkinRect in the picture the skin's item description names.
  TBitmap* pic = Skin->ActivePictures[size_t(d.ActivePictureIndex)].get();
  const TRect hot = w->Items(0)->ItemRect, rest = w->Items(1)->ItemRect;
  EXPECT_EQ(Pixel(w, hot.Left + 1, hot.Top + 1),
            pic->Canvas()->Pixels(d.ActiveSkinRect.Left + 1, d.ActiveSkinRect.Top + 1));
  EXPECT_EQ(Pixel(w, rest.Left + 1, rest.Top + 1), pic->Canvas()->Pixels(d.SkinRect.Left + 1, d.SkinRect.Top + 1));
  // Unlit items take their height from the skin rectangle.
  EXPECT_EQ(RectHeight(rest), RectHeight(d.SkinRect));
  // The radio circle, 6 x 6 at (x, y + 1), centred on "imagerect".
  const TRect rad = w->Items(2)->ItemRect;
  const int32_t x = rad.Left + d.ImageRect.Left + RectWidth(d.ImageRect) / 2 - 4;
  const int32_t y = rad.Top + d.ImageRect.Top + RectHeight(d.ImageRect) / 2 - 4 + 1;
  const TColor mark = Rgb(d.FontColor);
  EXPECT_EQ(Pixel(w, x + 3, y + 3), mark);
  EXPECT_NE(Pixel(w, x, y), mark);  // a circle leaves its corners
}

TEST_F(SkinMenuTest, InvalidWindowPictureFallsBackToTheDefaultLook) {
  LoadSkin9();
  // No picture exists at index 99, so the frame stays unskinned; ItemsArea is then the client
  // inset by 2 on each side.
  Skin->PopupWindowData.WindowPictureIndex = 99;
  AddMany(Root(), 3);
  Open();
  TbsSkinPopupWindow* w = Level(0);
  EXPECT_FALSE(w->Skinned());
  EXPECT_EQ(w->ItemDescription, nullptr);
  EXPECT_EQ(w->Items(1)->Description, nullptr);
  EXPECT_EQ(w->ItemsArea, (TRect{2, 2, w->Width() - 2, w->Height() - 2}));
  EXPECT_EQ(Pixel(w, 0, 0), Rgb(clBtnShadow));
  const TRect rest = w->Items(2)->ItemRect;
  EXPECT_EQ(Pixel(w, rest.Left + 3, rest.Top + 3), Rgb(clBtnFace));
}

TEST(SkinMenuCloseMessages, ExactlyTheThirteen) {
  const uint32_t closing[] = {3, 5, 6, 8, 31, 33, 161, 164, 167, 513, 516, 519, 528};
  int32_t count = 0;
  // Counting over 0 to 1023, together with checking each listed value, shows that these thirteen
  // are the only close messages in that range.
  for (uint32_t m = 0; m < 1024; ++m) count += IsMenuCloseMessage(m);
  EXPECT_EQ(count, 13);
  for (uint32_t m : closing) EXPECT_TRUE(IsMenuCloseMessage(m)) << m;
}

}  // namespace
