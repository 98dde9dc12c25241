#include "platform/gui/backend.h"
#include "platform/gui/headless.h"
#include "platform/vcl/stdctrls.h"
#include "skin/engine/form/appmessagehook.h"
#include "skin/engine/form/skinframe_testing.h"
#include "skin/engine/menus/skinmainmenubar.h"
#include "skin/engine/menus/skinpopupmenu.h"

namespace {

using TLog = std::vector<String>;

class MenuHookTest : public SkinFrameTest {
 public:
  void SetUp() override {
    SkinFrameTest::SetUp();
    App->OnMessage = [this](TMSG& Msg, bool&) {
      if (Msg.message == WM_KEYDOWN) Log.push_back("original key");
    };
  }
  void TearDown() override {
    App->OnMessage = nullptr;
    SkinFrameTest::TearDown();
  }
  // A message through whatever handler the application has now.
  bool Deliver(uint32_t Msg) {
    TMSG m;
    m.message = Msg;
    m.wParam = 'A';
    bool handled = false;
    if (App->OnMessage) App->OnMessage(m, handled);
    return handled;
  }
  TLog Log;
};

// Hooks that end out of order leave exactly the others in place, and the
// application's own handler once all have gone.
TEST_F(MenuHookTest, TwoHooksRemovedInEitherOrder) {
  for (const bool firstGoesFirst : {true, false}) {
    Log.clear();
    const int32_t a = PushAppMessageHook([this](TMSG&, bool& Handled) { Log.push_back("a"), Handled = true; });
    const int32_t b = PushAppMessageHook([this](TMSG&, bool& Handled) { Log.push_back("b"), Handled = true; });
    EXPECT_TRUE(Deliver(WM_KEYDOWN));
    RemoveAppMessageHook(firstGoesFirst ? a : b);
    EXPECT_TRUE(Deliver(WM_KEYDOWN));
    RemoveAppMessageHook(firstGoesFirst ? b : a);
    EXPECT_FALSE(Deliver(WM_KEYDOWN));
    EXPECT_EQ(Log, (TLog{"b", firstGoesFirst ? "b" : "a", "original key"}));
    EXPECT_EQ(AppMessageHookCount(), 0);
    RemoveAppMessageHook(a);  // a second removal changes nothing
    EXPECT_EQ(AppMessageHookCount(), 0);
  }
}

// A handler swapped in by hand over the stack and put back later finds
// the stack as it is by then.
TEST_F(MenuHookTest, AHandSwappedHandlerOnTopComesBackToTheStack) {
  const int32_t a = PushAppMessageHook([this](TMSG&, bool&) { Log.push_back("a"); });
  TMessageEvent saved = App->OnMessage;
  App->OnMessage = [this](TMSG&, bool&) { Log.push_back("by hand"); };
  RemoveAppMessageHook(a);
  Deliver(WM_KEYDOWN);
  App->OnMessage = saved;
  Deliver(WM_KEYDOWN);
  EXPECT_EQ(Log, (TLog{"by hand", "original key"}));
}

// Two forms' menus that close in the order they opened: keys reach the
// application again afterwards, and none is swallowed by a dead hook.
TEST_F(MenuHookTest, MenusOfTwoFormsClosingInOpeningOrder) {
  ShowActive();
  TForm second(nullptr);
  second.SetBounds(500, 300, 200, 150);
  auto* secondSkin = new TbsSkinForm(&second);
  second.Show();
  Pump();
  auto menuOf = [](TCustomForm* F) {
    auto* m = new TbsSkinPopupMenu(F);
    auto* item = new TMenuItem(m);
    item->SetCaption("Item");
    m->Items()->Add(item);
    return m;
  };
  menuOf(Form.get())->Popup(50, 50);
  menuOf(&second)->Popup(550, 350);
  // Opening twice keeps one entry per form.
  SF->SkinMenuOpened();
  EXPECT_EQ(AppMessageHookCount(), 2);
  EXPECT_TRUE(Deliver(WM_KEYDOWN));
  EXPECT_TRUE(Deliver(WM_MOUSEWHEEL));
  EXPECT_FALSE(Deliver(WM_MOUSEMOVE));
  SF->SkinMenu()->CloseMenu();
  EXPECT_TRUE(Deliver(WM_KEYDOWN));
  secondSkin->SkinMenu()->CloseMenu();
  EXPECT_EQ(AppMessageHookCount(), 0);
  EXPECT_TRUE(Log.empty());
  H().PressKey('A');
  Pump();
  EXPECT_EQ(Log, TLog{"original key"});
}

// A popup menu with no items shows nothing and starts no menu state,
// through each of its ways in: the next key reaches the program. One that
// its OnPopup fills opens as any other.
TEST_F(MenuHookTest, AnEmptyPopupMenuLeavesTheKeysToTheProgram) {
  ShowActive();
  int32_t opened = 0;
  SF->OnSkinMenuOpen = [&](TObject*) { ++opened; };
  auto* menu = new TbsSkinPopupMenu(Form.get());
  const std::function<void()> ways[] = {
      [&] { menu->Popup(50, 50); },
      [&] {
        menu->PopupFromRect(nullptr, TRect{50, 50, 80, 60}, false);
      },
      [&] { menu->PopupFromControl(Form.get(), 50, 50); },
      [&] {
        PopupSkinMenuAtRect(menu, TRect{50, 50, 80, 60}, false);
      },
  };
  for (size_t i = 0; i < std::size(ways); ++i) {
    SCOPED_TRACE(i);
    Log.clear();
    ways[i]();
    EXPECT_FALSE(SF->SkinMenu()->IsOpen);
    EXPECT_FALSE(SF->SkinMenuOpen());
    EXPECT_EQ(AppMessageHookCount(), 0);
    H().PressKey('A');
    Pump();
    EXPECT_EQ(Log, TLog{"original key"});
  }
  EXPECT_EQ(opened, 0);
  menu->OnPopup = [&](TObject*) {
    if (menu->Items()->Count() > 0) return;
    auto* item = new TMenuItem(menu);
    item->SetCaption("Filled");
    menu->Items()->Add(item);
  };
  menu->Popup(50, 50);
  EXPECT_TRUE(SF->SkinMenu()->IsOpen);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(AppMessageHookCount(), 1);
  SF->SkinMenu()->CloseMenu();
  EXPECT_EQ(AppMessageHookCount(), 0);
}

// The menu's OnPopup frees the control it opens from (a menu button, an
// edit): the menu opens where asked all the same, with no opener to tell.
TEST_F(MenuHookTest, AnOpenerFreedByOnPopupLeavesTheMenuOpeningWithoutIt) {
  ShowActive();
  auto* menu = new TbsSkinPopupMenu(Form.get());
  menu->SetSkinData(Skin.get());  // an edit's menu needs one
  auto* item = new TMenuItem(menu);
  item->SetCaption("One");
  menu->Items()->Add(item);
  const std::function<void(TControl*)> ways[] = {
      [&](TControl* Opener) {
        menu->PopupFromRect(Opener, TRect{50, 60, 80, 70}, false);
      },
      [&](TControl* Opener) { menu->PopupFromControl(Opener, 50, 60); },
  };
  for (size_t i = 0; i < std::size(ways); ++i) {
    SCOPED_TRACE(i);
    auto* opener = new TButton(Form.get());
    opener->SetParent(Form.get());
    menu->OnPopup = [&opener](TObject*) {
      delete opener;
      opener = nullptr;
    };
    ways[i](opener);
    EXPECT_EQ(opener, nullptr);
    EXPECT_TRUE(SF->SkinMenu()->IsOpen);
    EXPECT_EQ(SF->SkinMenu()->OpenerControl(), nullptr);
    EXPECT_EQ(menu->LastPopupPoint(), (TPoint{50, 60}));
    SF->SkinMenu()->CloseMenu();
    EXPECT_FALSE(SF->SkinMenu()->IsOpen);
  }
}

// A form that goes with its menu open takes its hook with it.
TEST_F(MenuHookTest, AFormThatGoesTakesItsHook) {
  ShowActive();
  SF->SkinMenuOpened();
  EXPECT_EQ(AppMessageHookCount(), 1);
  Form.reset();
  EXPECT_EQ(AppMessageHookCount(), 0);
  EXPECT_FALSE(Deliver(WM_KEYDOWN));
  EXPECT_EQ(Log, TLog{"original key"});
}

// A skin-9 form with a menu bar of three items, each with two children,
// driven from injected keys only.
class MenuKeysTest : public SkinFrameTest {
 public:
  void SetUp() override {
    SkinFrameTest::SetUp();
    Menu = new TbsSkinMainMenu(Form.get());
    for (const char* caption : {"&File", "&Edit", "&Settings"}) {
      const String name = String(caption).substr(1);
      TMenuItem* top = Add(Menu->Items(), name, caption);
      Add(top, name + "Open", "&Open");
      Add(top, name + "Close", "&Close");
    }
    Bar = new TbsSkinMainMenuBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->SetSkinForm(SF);
    Bar->SetMainMenu(Menu);
    SF->SetMainMenuBar(Bar);
    SF->OnMainMenuEnter = [this](TObject*) { Log.push_back("enter"); };
    SF->OnMainMenuExit = [this](TObject*) { Log.push_back("exit"); };
    SF->OnSkinMenuClose = [this](TObject*) { Log.push_back("menu closed"); };
    Form->OnClose = [this](TObject*, TCloseAction& Action) {
      Log.push_back("form closed");
      Action = TCloseAction::caHide;
    };
    LoadSkin9();
    Bar->SetSkinData(Skin.get());
    ShowActive();
  }
  TMenuItem* Add(TMenuItem* Parent, const String& Name, const String& Caption) {
    auto* item = new TMenuItem(Form.get());
    item->SetName(Name);
    item->SetCaption(Caption);
    item->OnClick = [this, Name](TObject*) { Log.push_back("click " + Name); };
    Parent->Add(item);
    return item;
  }
  void Key(uint32_t Vk, uint32_t Modifiers = 0) {
    H().PressKey(Vk, Modifiers);
    Pump();
  }
  void AltAlone() {
    H().KeyDown(VK_MENU);
    H().KeyUp(VK_MENU);
    Pump();
  }
  // The index of the highlighted or pressed item, -1 for none.
  int32_t Hot() {
    for (int32_t i = 0; i < Bar->ItemCount(); ++i)
      if (Bar->Items(i) == Bar->HotItem()) return i;
    return -1;
  }
  bool DropDownOf(int32_t Index) {
    TbsSkinMenu* m = SF->SkinMenu();
    return m->IsOpen && m->WindowCount() == 1 && m->Windows(0)->ItemCount() > 0 &&
           m->Windows(0)->Items(0)->SourceItem->Parent() == Menu->Items()->Items(Index);
  }
  TbsSkinMainMenu* Menu = nullptr;
  TbsSkinMainMenuBar* Bar = nullptr;
  TLog Log;
};

TEST_F(MenuKeysTest, AltAloneArrowsAndEnterRunOneCommand) {
  AltAlone();
  EXPECT_TRUE(SF->MainMenuMode());
  EXPECT_EQ(Hot(), 0);
  EXPECT_EQ(Log, TLog{"enter"});
  // Right and Left move the highlight round the bar.
  const std::vector<std::pair<uint32_t, int32_t>> moves = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 0},
                                                           {VK_LEFT, 2},  {VK_LEFT, 1},  {VK_LEFT, 0}};
  for (const auto& [key, hot] : moves) {
    Key(key);
    EXPECT_EQ(Hot(), hot) << key;
  }
  EXPECT_FALSE(SF->SkinMenu()->IsOpen);
  Key(VK_DOWN);
  ASSERT_TRUE(DropDownOf(0));
  // With a drop-down open the arrows take it along.
  Key(VK_RIGHT);
  EXPECT_TRUE(DropDownOf(1));
  Key(VK_LEFT);
  ASSERT_TRUE(DropDownOf(0));
  EXPECT_TRUE(SF->MainMenuMode());
  Key(VK_DOWN);
  TbsSkinPopupWindow* w = SF->SkinMenu()->Windows(0);
  ASSERT_GE(w->HotIndex, 0);
  const String chosen = w->Items(w->HotIndex)->SourceItem->Name();
  Log.clear();
  Key(VK_RETURN);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "click " + chosen), 1);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "exit"), 1);
  EXPECT_FALSE(SF->MainMenuMode());
  EXPECT_FALSE(SF->SkinMenu()->IsOpen);
  EXPECT_EQ(Hot(), -1);
  EXPECT_EQ(AppMessageHookCount(), 0);
  // F10 enters too, and Alt alone leaves.
  Key(VK_F10);
  EXPECT_TRUE(SF->MainMenuMode());
  AltAlone();
  EXPECT_FALSE(SF->MainMenuMode());
}

// Alt with an accelerator opens that item; Escape goes back to the bar, a
// second Escape leaves menu mode; Alt+F4 is the close, never an accelerator.
TEST_F(MenuKeysTest, AcceleratorsEscapeAndAltF4) {
  Key('E', hkAlt);
  ASSERT_TRUE(DropDownOf(1));
  EXPECT_EQ(Hot(), 1);
  Log.clear();
  Key(VK_ESCAPE);
  EXPECT_FALSE(SF->SkinMenu()->IsOpen);
  EXPECT_TRUE(SF->MainMenuMode());
  EXPECT_EQ(Hot(), 1);
  EXPECT_FALSE(Bar->Items(1)->IsDown);
  EXPECT_EQ(Log, TLog{"menu closed"});
  // In menu mode a plain letter is an accelerator.
  Key('F');
  EXPECT_TRUE(DropDownOf(0));
  Key(VK_ESCAPE);
  Log.clear();
  Key(VK_ESCAPE);
  EXPECT_FALSE(SF->MainMenuMode());
  EXPECT_EQ(Log, TLog{"exit"});
  EXPECT_EQ(Hot(), -1);
  EXPECT_EQ(AppMessageHookCount(), 0);
  Log.clear();
  Key(VK_F4, hkAlt);
  EXPECT_EQ(Log, TLog{"form closed"});
  EXPECT_FALSE(SF->SkinMenu()->IsOpen);
}

// The form's own handler first, then the menu's short-cuts, each press
// once.
TEST_F(MenuKeysTest, ShortCutsGoToTheFormFirstThenToTheMenu) {
  Menu->Items()->Items(0)->Items(0)->SetShortCut(TextToShortCut("Ctrl+O"));
  bool take = true;
  SF->OnShortCut = [&](TWMKey& Msg, bool& Handled) {
    if (Msg.CharCode == 'O') Log.push_back("form short-cut");
    Handled = take;
  };
  Key('O', hkCtrl);
  take = false;
  Key('O', hkCtrl);
  Key('O', hkCtrl);
  EXPECT_EQ(Log, (TLog{"form short-cut", "form short-cut", "click FileOpen", "form short-cut", "click FileOpen"}));
  EXPECT_TRUE(SF->LastKeyWasShortCut());
  EXPECT_FALSE(SF->MainMenuMode());
}

// The menu bar and two edits, the first focused: the keys are the edit's
// again as soon as the menus are left for the rest of the program.
class MenuLeftTest : public MenuKeysTest {
 public:
  void SetUp() override {
    MenuKeysTest::SetUp();
    for (TEdit*& e : Edits) {
      e = new TEdit(Form.get());
      e->SetParent(Form.get());
      e->SetBounds(20, &e == &Edits[0] ? 80 : 120, 200, 24);
    }
    // A submenu under Settings, Open.
    TMenuItem* open = Menu->Items()->Items(2)->Items(0);
    Add(open, "Recent1", "Recent &1");
    Add(open, "Recent2", "Recent &2");
    Pump();
    Edits[0]->SetFocus();
    Pump();
  }
  TPoint Centre(const TRect& R) { return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
  void PressBarItem(int32_t Index) {
    const TPoint p = Centre(Bar->Items(Index)->BarRect);
    MoveTo(Bar, p.X, p.Y);
    PressAt(Bar, p.X, p.Y);
    ReleaseAt(Bar, p.X, p.Y);
  }
  // The pointer rests on an item of the open drop-down until its submenu
  // has had time to open.
  void HoverDropDownItem(int32_t Index) {
    TbsSkinPopupWindow* w = SF->SkinMenu()->Windows(0);
    const TPoint p = Centre(w->Items(Index)->ItemRect);
    for (int32_t t = 0; t < 700; t += 10) {
      MoveTo(w, p.X, p.Y);
      Clock().Advance(10);
      Pump();
    }
  }
  TEdit* Edits[2] = {};
};

TEST_F(MenuLeftTest, APressOrAFocusChangeElsewhereEndsTheMenusAndTheKeysGoToTheFocusedEdit) {
  const struct {
    const char* Name;
    std::function<void()> Into;
    // Leaves the menus; answers the edit that has the keys then.
    std::function<TEdit*()> Leave;
  } cases[] = {
      {"Alt+E, Escape, a press in the edit", [&] { Key('E', hkAlt), Key(VK_ESCAPE); },
       [&] { return ClickAt(Edits[0], 5, 5), Edits[0]; }},
      {"a press on Edit, Escape, a press in the other edit", [&] { PressBarItem(1), Key(VK_ESCAPE); },
       [&] { return ClickAt(Edits[1], 5, 5), Edits[1]; }},
      {"a submenu opened by hover, Escape twice, a press in the edit",
       [&] {
         PressBarItem(2);
         HoverDropDownItem(0);
         ASSERT_EQ(SF->SkinMenu()->WindowCount(), 2);
         Key(VK_ESCAPE), Key(VK_ESCAPE);
       },
       [&] { return ClickAt(Edits[0], 5, 5), Edits[0]; }},
      {"Alt+F with its drop-down open, a press in the edit", [&] { Key('F', hkAlt); },
       [&] { return ClickAt(Edits[0], 5, 5), Edits[0]; }},
      {"F10, the program focuses the other edit", [&] { Key(VK_F10); },
       [&] { return Edits[1]->SetFocus(), Pump(), Edits[1]; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (TEdit* e : Edits) e->SetText("/old/path");
    c.Into();
    ASSERT_TRUE(SF->MainMenuMode());
    // Text that comes apart from its key is the menu's too while it runs.
    PostMessage(Edits[0]->Handle(), WM_CHAR, 'q', 1);
    Pump();
    EXPECT_EQ(Edits[0]->Text(), "/old/path");
    TEdit* edit = c.Leave();
    EXPECT_FALSE(SF->MainMenuMode());
    EXPECT_FALSE(SF->SkinMenu()->IsOpen);
    EXPECT_EQ(Hot(), -1);
    EXPECT_EQ(AppMessageHookCount(), 0);
    ASSERT_TRUE(edit->Focused());
    Key(VK_END);
    Key(VK_BACK);
    Key('X');
    Key('A', hkCtrl);
    EXPECT_EQ(edit->Text(), "/old/patx");
    EXPECT_EQ(edit->SelLength(), 9) << "Ctrl+A selected nothing";
  }
}

// The key that ends the menus is theirs to its release: the focused edit
// hears nothing of it (an Enter released there would act a second time).
TEST_F(MenuLeftTest, TheReleaseOfTheKeyThatEndsTheMenusStaysInThem) {
  std::vector<uint16_t> released;
  Edits[0]->OnKeyUp = [&](TObject*, uint16_t& Key, TShiftState) { released.push_back(Key); };
  const struct {
    const char* Name;
    std::function<void()> Open;
    uint32_t End;
  } cases[] = {
      {"Alt+F, Enter on its first item", [&] { Key('F', hkAlt); }, VK_RETURN},
      {"Alt+F, its item's letter", [&] { Key('F', hkAlt); }, 'C'},
      {"F10, Escape", [&] { Key(VK_F10); }, VK_ESCAPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Open();
    ASSERT_TRUE(SF->MainMenuMode());
    released.clear();
    Key(c.End);
    EXPECT_FALSE(SF->MainMenuMode());
    EXPECT_EQ(released, std::vector<uint16_t>{});
  }
  Key(VK_RETURN);
  EXPECT_EQ(released, std::vector<uint16_t>{VK_RETURN}) << "the next press is the edit's";
}

// Presses on the menu bar and on the open drop-down stay the menus' own.
TEST_F(MenuLeftTest, PressesOnTheBarAndTheDropDownStayTheMenus) {
  Key('E', hkAlt);
  Key(VK_ESCAPE);
  PressBarItem(0);
  ASSERT_TRUE(DropDownOf(0));
  EXPECT_TRUE(SF->MainMenuMode());
  TbsSkinPopupWindow* w = SF->SkinMenu()->Windows(0);
  const TPoint p = Centre(w->Items(1)->ItemRect);
  Log.clear();
  MoveTo(w, p.X, p.Y);
  ClickAt(w, p.X, p.Y);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "click FileClose"), 1);
  EXPECT_FALSE(SF->MainMenuMode());
  EXPECT_EQ(AppMessageHookCount(), 0);
}

// Settings also holds "Change &skin" (a submenu; S is the bar's letter of
// Settings), "&File names" (F is the bar's letter of File) and "&Preview".
class MenuLettersTest : public MenuLeftTest {
 public:
  void SetUp() override {
    MenuLeftTest::SetUp();
    TMenuItem* settings = Menu->Items()->Items(2);
    TMenuItem* skins = Add(settings, "ChangeSkin", "Change &skin");
    Add(skins, "Corona", "&Corona");
    Add(skins, "MacX", "&MacX");
    Add(settings, "FileNames", "&File names");
    Add(settings, "Preview", "&Preview");
    Bar->UpdateItems();
    Pump();
  }
  void LeaveMenus() {
    for (int32_t i = 0; i < 4 && SF->MainMenuMode(); ++i) Key(VK_ESCAPE);
    ASSERT_FALSE(SF->MainMenuMode());
  }
  // The source item lit in the window of Level, "" for none.
  String Lit(int32_t Level) {
    TbsSkinMenu* m = SF->SkinMenu();
    if (Level >= m->WindowCount()) return "(closed)";
    TbsSkinPopupWindow* w = m->Windows(Level);
    return w->HotIndex >= 0 ? w->Items(w->HotIndex)->SourceItem->Name() : String();
  }
  // A key as the SDL2 backend hands it over: its press, the text it types
  // as an event of its own, its release, all queued before any is handled.
  void KeyWithText(uint32_t Vk, uint32_t Text) {
    H().KeyDown(Vk);
    WinInputChar(Text);
    H().KeyUp(Vk);
    Pump();
  }
};

// In an open drop-down its own letters come before the menu bar's, and the
// letter of an item with children opens its submenu with the first item lit.
TEST_F(MenuLettersTest, TheDropDownsLettersComeFirstAndOpenSubmenus) {
  const struct {
    const char* Name;
    uint32_t Key;
    int32_t Windows;    // open levels afterwards
    String SubmenuLit;  // lit in level 1
    int32_t BarHot;     // the bar's highlighted item
    String Clicked;     // the item clicked, if any
  } cases[] = {
      {"S, also the bar's Settings", 'S', 2, "Corona", 2, "click ChangeSkin"},
      {"F, also the bar's File", 'F', 0, "(closed)", -1, "click FileNames"},
      {"E, the bar's Edit only", 'E', 1, "(closed)", 1, ""},
      {"F1, whose code is a lower-case p", VK_F1, 1, "(closed)", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Key('S', hkAlt);
    ASSERT_TRUE(DropDownOf(2));
    Log.clear();
    Key(c.Key);
    EXPECT_EQ(SF->SkinMenu()->WindowCount(), c.Windows);
    EXPECT_EQ(Lit(1), c.SubmenuLit);
    EXPECT_EQ(Hot(), c.BarHot);
    TLog clicks;
    std::copy_if(Log.begin(), Log.end(), std::back_inserter(clicks),
                 [](const String& L) { return L.rfind("click", 0) == 0; });
    EXPECT_EQ(clicks, c.Clicked.empty() ? TLog{} : TLog{c.Clicked});
    LeaveMenus();
  }
}

// Right enters a submenu that is open, whichever way it opened, and Left
// leaves it with its item still lit; the keys then work in it as usual.
TEST_F(MenuLettersTest, RightEntersAnOpenSubmenuAndLeftLeavesIt) {
  const struct {
    const char* Name;
    std::function<void()> Into;
  } cases[] = {
      {"the pointer rests on its item", [&] { PressBarItem(2), HoverDropDownItem(0); }},
      {"a click on its item",
       [&] {
         PressBarItem(2);
         TbsSkinPopupWindow* w = SF->SkinMenu()->Windows(0);
         const TPoint p = Centre(w->Items(0)->ItemRect);
         MoveTo(w, p.X, p.Y);
         ClickAt(w, p.X, p.Y);
       }},
      {"Alt+S, its item lit", [&] { Key('S', hkAlt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Into();
    ASSERT_EQ(Lit(0), "SettingsOpen");
    Key(VK_RIGHT);
    EXPECT_EQ(Lit(1), "Recent1");
    EXPECT_EQ(Hot(), 2);
    Key(VK_LEFT);
    EXPECT_EQ(SF->SkinMenu()->WindowCount(), 1);
    EXPECT_EQ(Lit(0), "SettingsOpen");
    EXPECT_EQ(Hot(), 2);
    Key(VK_RIGHT);
    Key(VK_DOWN);
    Log.clear();
    Key(VK_RETURN);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "click Recent2"), 1);
    EXPECT_FALSE(SF->MainMenuMode());
  }
}

// The key that ends the menus is theirs with its text: a command chosen by
// its letter leaves the focused field as it was, and the field's keys come
// back at once.
TEST_F(MenuLettersTest, TheTextOfTheKeyThatEndsTheMenusStaysInThem) {
  const struct {
    const char* Name;
    std::function<void()> Choose;
    const char* Clicked;
  } cases[] = {
      {"File, Open", [&] { Key('F', hkAlt), KeyWithText('O', 'o'); }, "click FileOpen"},
      {"Settings, Open, Recent 1", [&] { Key('S', hkAlt), KeyWithText('O', 'o'), KeyWithText('1', '1'); },
       "click Recent1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Edits[0]->SetText("/old/path");
    Log.clear();
    c.Choose();
    EXPECT_EQ(std::count(Log.begin(), Log.end(), c.Clicked), 1);
    EXPECT_FALSE(SF->MainMenuMode());
    EXPECT_EQ(Edits[0]->Text(), "/old/path");
    EXPECT_EQ(AppMessageHookCount(), 0);
    ASSERT_TRUE(Edits[0]->Focused());
    Key(VK_END);
    Key('X');
    EXPECT_EQ(Edits[0]->Text(), "/old/pathx");
  }
}

// The program rebuilds the bar's items whenever one of its menus closes. A
// drop-down that Escape closes leaves its item lit on the bar while menu
// mode goes on, however it opened and wherever the pointer goes then: a
// letter opens its item's menu, and a second Escape gives the keys back to
// the focused field. Pictures: menubar-escape-*.png.
TEST_F(MenuLettersTest, EscapeFromADropDownLeavesItsItemLitThroughARebuild) {
  SF->OnSkinMenuClose = [this](TObject*) { Bar->UpdateItems(); };
  const auto settle = [&] {
    for (int32_t t = 0; t < 600; t += 25) Clock().Advance(25), Pump();
  };
  const auto picture = [&] {
    UpdateWindow(Bar->Handle());
    return WindowPixels(Bar->Handle(), false);
  };
  const auto differing = [](TBitmap* A, TBitmap* B, const TRect& R) {
    int32_t n = 0;
    for (int32_t y = R.Top; y < R.Bottom; ++y)
      for (int32_t x = R.Left; x < R.Right; ++x) n += A->Canvas()->Pixels(x, y) != B->Canvas()->Pixels(x, y);
    return n;
  };
  settle();
  const TRect file = Bar->Items(0)->BarRect;
  ASSERT_GT(file.Width() * file.Height(), 0);
  const std::unique_ptr<TBitmap> unlit = picture();
  const struct {
    const char* Name;
    std::function<void()> Into;
  } cases[] = {
      {"alt-down", [&] { AltAlone(), Key(VK_DOWN), Key(VK_ESCAPE); }},
      {"alt-f", [&] { Key('F', hkAlt), Key(VK_ESCAPE); }},
      {"pressed-pointer-gone", [&] { PressBarItem(0), Key(VK_ESCAPE), settle(), MoveTo(Edits[1], 5, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Edits[0]->SetText("/old/path");
    c.Into();
    settle();
    ASSERT_TRUE(SF->MainMenuMode());
    EXPECT_FALSE(SF->SkinMenu()->IsOpen);
    EXPECT_EQ(Hot(), 0);
    const std::unique_ptr<TBitmap> lit = picture();
    Save(lit.get(), (String("menubar-escape-") + c.Name + ".png").c_str());
    EXPECT_GT(differing(unlit.get(), lit.get(), file), file.Width() * file.Height() / 4) << "File is not lit";
    KeyWithText('S', 's');
    EXPECT_TRUE(DropDownOf(2));
    Key(VK_ESCAPE);
    settle();
    EXPECT_EQ(Hot(), 2);
    Key(VK_ESCAPE);
    settle();
    EXPECT_FALSE(SF->MainMenuMode());
    EXPECT_EQ(Hot(), -1);
    EXPECT_EQ(differing(unlit.get(), picture().get(), TRect{0, 0, Bar->Width(), Bar->Height()}), 0);
    ASSERT_TRUE(Edits[0]->Focused());
    Key(VK_END);
    for (const uint32_t key : {'A', 'B', '1'}) Key(key);
    EXPECT_EQ(Edits[0]->Text(), "/old/pathab1");
  }
}

}  // namespace
