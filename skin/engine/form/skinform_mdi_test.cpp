/*
 * Tests of a skinned MDI frame and of its tabs bar. MDIFrameTest builds one frame of skin 9 with a
 * menu bar, a tabs bar, a status panel and a window menu. Its tests add children and check how the
 * client window is hooked and painted, where maximised and minimised children go, the window items
 * and tabs, and that the frame stays sound when a maximised child or a child's skin component is
 * freed. MDITabsTest puts a TbsSkinMDITabsBar alone on a borderless host to check tab widths, drag
 * reordering, handlers that free the bar, hot-tab tracking and skinned drawing. Several tests save
 * their screenshots under ArtifactDir.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/data/storedskin_testing.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/form/skinframe_testing.h"
#include "skin/engine/form/skinmditabs.h"
#include "skin/engine/menus/menubarobjects.h"
#include "skin/engine/menus/skinmainmenubar.h"

namespace {

using TNames = std::vector<String>;

// A skinned MDI frame of skin 9 with a menu bar and a tabs bar at the top, a
// status panel at the bottom and a window menu, on the real container.
class MDIFrameTest : public TVclTest {
 public:
  // The skin is loaded before any form. The two bars are aligned to the top in creation order, so
  // Tabs sits below Bar. The frame is shown and pumped last, so that its client window exists and
  // is hooked before any test runs.
  void SetUp() override {
    TVclTest::SetUp();
    Skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
    ASSERT_TRUE(Skin->LoadCompressedStoredSkin(&container));
    App->CreateForm(Main);
    Main->SetFormStyle(TFormStyle::fsMDIForm);
    Main->SetBounds(20, 20, 700, 500);
    Main->SetCaption("Frame");
    MainSkin = new TbsSkinForm(Main);
    auto* menu = new TMainMenu(Main);
    Window = new TMenuItem(Main);
    Window->SetCaption("&Window");
    menu->Items()->Add(Window);
    // The window menu is where the frame lists its children, as the PhotoN_BSFCHILDITEM items that
    // WindowItems reads.
    Main->SetWindowMenu(Window);
    Bar = new TbsSkinMainMenuBar(Main);
    Bar->SetParent(Main);
    Bar->SetAlign(TAlign::alTop);
    Bar->SetMainMenu(menu);
    MainSkin->SetMainMenuBar(Bar);
    Tabs = new TbsSkinMDITabsBar(Main);
    Tabs->SetParent(Main);
    Tabs->SetAlign(TAlign::alTop);
    Tabs->SetSkinForm(MainSkin);
    MainSkin->SetMDITabsBar(Tabs);
    Status = new TPanel(Main);
    Status->SetParent(Main);
    Status->SetHeight(22);
    Status->SetAlign(TAlign::alBottom);
    for (IbsSkinAware* c : std::vector<IbsSkinAware*>{Bar, Tabs}) c->SetSkinData(Skin.get());
    MainSkin->SetSkinData(Skin.get());
    Main->Show();
    Pump();
  }
  void TearDown() override {
    // Children holds raw pointers only, so clearing it frees nothing. Pending messages are pumped
    // while the skin data still exists.
    Children.clear();
    Pump();
    Skin.reset();
    TVclTest::TearDown();
  }
  TForm* AddChild(const String& Caption) {
    auto* child = new TForm(App.get());
    // The names Photo1, Photo2 and so on show up in the window item names. The bounds (10, 10)
    // with size 240x160 become the restored rectangle {10, 10, 250, 170}.
    child->SetName("Photo" + IntToStr(int32_t(Children.size()) + 1));
    child->SetCaption(Caption);
    child->SetFormStyle(TFormStyle::fsMDIChild);
    child->SetBounds(10, 10, 240, 160);
    auto* skin = new TbsSkinForm(child);
    skin->SetSkinData(Skin.get());
    child->Show();
    Pump();
    Children.push_back(child);
    ChildSkins.push_back(skin);
    return child;
  }
  // The space between the top bars and the status panel, in the client
  // window's coordinates.
  TSize Between() const {
    // The top is the lower of the two bars' bottom edges. For example, bars ending at 20 and 41
    // give top 41, and a status panel at 478 then gives cy 437.
    const int32_t top = std::max(Bar->Top() + Bar->Height(), Tabs->Top() + Tabs->Height());
    return TSize{Main->ClientWidth(), Status->Top() - top};
  }
  TNames WindowItems() const {
    TNames names;
    for (int32_t i = 0; i < Window->Count(); ++i) names.push_back(Window->Items(i)->Name());
    return names;
  }

  std::unique_ptr<TbsSkinData> Skin;
  TForm* Main = nullptr;
  TbsSkinForm* MainSkin = nullptr;
  TMenuItem* Window = nullptr;
  TbsSkinMainMenuBar* Bar = nullptr;
  TbsSkinMDITabsBar* Tabs = nullptr;
  TPanel* Status = nullptr;
  std::vector<TForm*> Children;
  std::vector<TbsSkinForm*> ChildSkins;
};

TEST_F(MDIFrameTest, TheClientWindowIsHookedOnceAndAgainWhenItIsMadeAnew) {
  HWND client = Main->ClientHandle();
  ASSERT_NE(client, nullptr);
  // The hook runs as soon as the frame is shown, with no further call.
  EXPECT_EQ(MainSkin->HookedClient(), client);
  // No border: the whole window is client area.
  TRect w{}, c{};
  GetWindowRect(client, &w);
  GetClientRect(client, &c);
  EXPECT_EQ(c.Width(), w.Width());
  // The hook answers WM_NCACTIVATE with 1 without passing it on.
  EXPECT_EQ(SendMessage(client, WM_NCACTIVATE, 0, 0), 1);
  // The skin's background, not the application workspace colour.
  RedrawWindow(client, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  std::unique_ptr<TBitmap> pixels = WindowPixels(client, false);
  ASSERT_NE(pixels, nullptr);
  EXPECT_NE(ColorToRGB(pixels->Canvas()->Pixels(5, 5)), ColorToRGB(clAppWorkSpace));
  EXPECT_TRUE(SavePng(*pixels, (ArtifactDir() / "mdi-client-skin9.png").string()));
  // A new frame window brings a new client window, hooked again.
  Main->SetFormStyle(TFormStyle::fsNormal);
  Main->SetFormStyle(TFormStyle::fsMDIForm);
  Main->Hide();
  Main->Show();
  Pump();
  ASSERT_NE(Main->ClientHandle(), nullptr);
  EXPECT_EQ(MainSkin->HookedClient(), Main->ClientHandle());
}

TEST_F(MDIFrameTest, AMaximisedChildFillsTheSpaceBetweenTheBars) {
  AddChild("first.png");
  TForm* child = AddChild("second.png");
  TbsSkinForm* skin = ChildSkins[1];
  skin->SetWindowState(2);
  Pump();
  // The child fills the whole client window, which lies between the top bars and the status panel.
  EXPECT_EQ(child->BoundsRect(), (TRect{0, 0, Between().cx, Between().cy}));
  EXPECT_TRUE(MainSkin->ChildMaximized());
  EXPECT_TRUE(Bar->MDIButtonsShown());
  EXPECT_EQ(MainSkin->FindMaximizedChild(), child);
  std::unique_ptr<TBitmap> frame = WindowPixels(Main->Handle(), true);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(SavePng(*frame, (ArtifactDir() / "mdi-frame-maximised-skin9.png").string()));

  // The frame grows: the child follows.
  Main->SetBounds(20, 20, 800, 560);
  Pump();
  EXPECT_EQ(child->BoundsRect(), (TRect{0, 0, Between().cx, Between().cy}));

  skin->SetWindowState(0);
  Pump();
  EXPECT_FALSE(MainSkin->ChildMaximized());
  EXPECT_FALSE(Bar->MDIButtonsShown());
  // Restoring brings back the bounds that AddChild set.
  EXPECT_EQ(child->BoundsRect(), (TRect{10, 10, 250, 170}));
  EXPECT_EQ(MainSkin->FindMaximizedChild(), nullptr);
}

TEST_F(MDIFrameTest, ChildrenHaveWindowItemsAndTabsWhileShown) {
  for (const char* caption : {"a.png", "b.png", "c.png"}) AddChild(caption);
  EXPECT_EQ(WindowItems(), (TNames{"Photo1_BSFCHILDITEM", "Photo2_BSFCHILDITEM", "Photo3_BSFCHILDITEM"}));
  ASSERT_EQ(Tabs->TabCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Tabs->Tabs(i)->FChild, Children[size_t(i)]);
  EXPECT_TRUE(Tabs->Tabs(2)->FActive);
  // A click on a tab activates its child.
  Tabs->CalcTabRects();
  const TRect first = Tabs->Tabs(0)->FTabRect;
  ClickAt(Tabs, first.Left + 10, first.Top + 5);
  EXPECT_EQ(Main->ActiveMDIChild(), Children[0]);
  EXPECT_TRUE(Tabs->Tabs(0)->FActive);
  EXPECT_FALSE(Tabs->Tabs(2)->FActive);
  std::unique_ptr<TBitmap> frame = WindowPixels(Main->Handle(), true);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(SavePng(*frame, (ArtifactDir() / "mdi-frame-three-children-skin9.png").string()));

  // Close on this child hides it, and the hidden child loses its tab and its window item.
  Children[1]->Close();  // hidden
  Pump();
  EXPECT_EQ(Tabs->TabCount(), 2);
  EXPECT_EQ(WindowItems().size(), 2u);
  delete Children[0];
  Children[2]->OnClose = [](TObject*, TCloseAction& A) { A = TCloseAction::caFree; };
  Children[2]->Close();
  Pump();
  // Every child is now gone, so the raw pointers are dropped before TearDown.
  Children.clear();
  EXPECT_EQ(Tabs->TabCount(), 0);
  EXPECT_TRUE(WindowItems().empty());
}

// A maximised child freed, by delete or by its close button on the menu
// bar: the frame's caption and menu bar are as they were before it was
// maximised.
TEST_F(MDIFrameTest, AMaximisedChildFreedLeavesNoMaximisedChildBehind) {
  struct TCase {
    const char* Name;
    std::function<void(TForm*)> Free;
  };
  auto pressClose = [this](TForm* Child) {
    Child->OnClose = [](TObject*, TCloseAction& A) { A = TCloseAction::caFree; };
    for (int32_t i = 0; i < Bar->ButtonCount(); ++i) {
      auto* b = static_cast<TbsSkinMainMenuBarButton*>(Bar->Objects(i));
      // The close button is found by its ButtonCommand of 0. With no such button the case fails.
      if (b->ButtonCommand != 0) continue;
      ClickAt(Bar, (b->BarRect.Left + b->BarRect.Right) / 2, (b->BarRect.Top + b->BarRect.Bottom) / 2);
      return;
    }
    ADD_FAILURE() << "no close button";
  };
  const std::vector<TCase> cases = {{"delete", [](TForm* Child) { delete Child; }}, {"close-button", pressClose}};
  // The frame above its client area, and the menu bar.
  auto shots = [this] {
    TRect w{};
    GetWindowRect(Main->Handle(), &w);
    // top is the height of the frame above its client area, so comparing that many rows compares
    // the caption.
    const int32_t top = Main->ClientToScreen(TPoint{0, 0}).Y - w.Top;
    std::unique_ptr<TBitmap> frame = WindowPixels(Main->Handle(), true);
    std::unique_ptr<TBitmap> bar = WindowPixels(Bar->Handle(), false);
    return std::make_tuple(top, std::move(frame), std::move(bar));
  };
  auto same = [](TBitmap* A, TBitmap* B, int32_t Rows) {
    // Pictures of different widths, or too short for Rows, count as different.
    if (A == nullptr || B == nullptr || A->Width() != B->Width() || A->Height() < Rows || B->Height() < Rows)
      return false;
    for (int32_t y = 0; y < Rows; ++y)
      for (int32_t x = 0; x < A->Width(); ++x)
        if (A->Canvas()->Pixels(x, y) != B->Canvas()->Pixels(x, y)) return false;
    return true;
  };
  for (const TCase& c : cases) {
    AddChild("kept.png");
    TForm* child = AddChild("freed.png");
    // Pictures taken before the child is maximised are the reference that the frame must return
    // to.
    const auto [top, plainFrame, plainBar] = shots();
    ASSERT_GT(top, 0);
    ChildSkins.back()->SetWindowState(2);
    Pump();
    ASSERT_TRUE(MainSkin->ChildMaximized()) << c.Name;
    ASSERT_TRUE(Bar->MDIButtonsShown()) << c.Name;
    c.Free(child);
    // Both vectors drop the freed child, so later code and TearDown do not touch it.
    Children.pop_back();
    ChildSkins.pop_back();
    Pump();
    EXPECT_FALSE(MainSkin->ChildMaximized()) << c.Name;
    EXPECT_FALSE(Bar->MDIButtonsShown()) << c.Name;
    EXPECT_EQ(Bar->ButtonCount(), 0) << c.Name;
    ASSERT_EQ(Tabs->TabCount(), 1) << c.Name;
    EXPECT_EQ(Tabs->Tabs(0)->FChild, Children.back()) << c.Name;
    const auto [topAfter, frame, bar] = shots();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(
        SavePng(*frame, (ArtifactDir() / (String("mdi-frame-maximised-child-freed-") + c.Name + ".png")).string()));
    EXPECT_EQ(topAfter, top) << c.Name;
    EXPECT_TRUE(same(frame.get(), plainFrame.get(), top)) << c.Name << ": the caption";
    EXPECT_TRUE(same(bar.get(), plainBar.get(), Bar->Height())) << c.Name << ": the menu bar";
    // Deleting the kept child and clearing both vectors lets the next case start with an empty
    // frame.
    delete Children.back();
    Children.clear();
    ChildSkins.clear();
    Pump();
  }
}

// A click that activates the active child's frame drawn inactive fires the
// child component's OnActivate, which frees it: the click goes on to the
// child, and after a paint, a click and a resize of the child the frame's
// component still answers.
TEST_F(MDIFrameTest, AChildsComponentFreedByItsOnActivateOnAMouseActivation) {
  TForm* child = AddChild("freed.png");
  TbsSkinForm* skin = ChildSkins.back();
  ASSERT_EQ(Main->ActiveMDIChild(), child);
  // This draws the active child's frame inactive, so the mouse activation below has to activate it
  // again.
  SendMessage(child->Handle(), WM_NCACTIVATE, 0, 0);
  ASSERT_FALSE(skin->NCActive());
  bool fired = false;
  skin->OnActivate = [&](TObject*) {
    fired = true;
    delete skin;
  };
  const LRESULT answer = SendMessage(child->Handle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(Main->Handle()),
                                     MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN));
  ASSERT_TRUE(fired);
  // The freed skin component leaves the vector. The paint, click and resize that follow must then
  // run without it.
  ChildSkins.pop_back();
  EXPECT_NE(answer, 0) << "the click did not reach the child";
  RedrawWindow(child->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  SendMessage(child->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  SendMessage(child->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  child->SetBounds(child->Left(), child->Top(), child->Width() + 10, child->Height() + 10);
  Pump();
  bool closed = false;
  MainSkin->OnSkinMenuClose = [&](TObject*) { closed = true; };
  // The frame's own skin component must still answer after the child's component is freed.
  SendMessage(Main->Handle(), WM_SKIN_MENUCLOSED, 0, 0);
  EXPECT_TRUE(closed);
}

TEST_F(MDIFrameTest, RightClickOnATabOpensThatChildsSystemMenu) {
  AddChild("a.png");
  AddChild("b.png");
  // The first child is minimised, so the two tabs must offer different system menu items.
  ChildSkins[0]->SetWindowState(1);
  Pump();
  Tabs->CalcTabRects();
  auto namesOfOpenMenu = [this] {
    TNames names;
    TbsSkinPopupWindow* w = MainSkin->SkinMenu()->LastWindow();
    if (w == nullptr) return names;
    // The names are read from the source items of the last popup window the frame's skin menu
    // opened.
    for (int32_t i = 0; i < w->ItemCount(); ++i) names.push_back(w->Items(i)->SourceItem->Name());
    return names;
  };
  for (int32_t i : {0, 1}) {
    const TRect r = Tabs->Tabs(i)->FTabRect;
    ClickAt(Tabs, r.Left + 10, r.Top + 5, TRawButton::Right);
    ASSERT_TRUE(MainSkin->SkinMenu()->IsOpen) << i;
    const TNames names = namesOfOpenMenu();
    // The minimised child offers Restore, the normal one Minimize.
    const bool has[] = {std::find(names.begin(), names.end(), "BSF_RESTORE") != names.end(),
                        std::find(names.begin(), names.end(), "BSF_MINITEM") != names.end()};
    EXPECT_EQ(has[0], i == 0) << i;
    EXPECT_EQ(has[1], i == 1) << i;
    MainSkin->SkinMenu()->CloseMenu();
    Pump();
  }
}

TEST_F(MDIFrameTest, MinimisedChildrenLineUpFromTheBottomLeftOfTheClientArea) {
  for (const char* caption : {"a.png", "b.png", "c.png"}) AddChild(caption);
  for (TbsSkinForm* s : ChildSkins) s->SetWindowState(1);
  Pump();
  // Rows from the bottom-left: as many as fit side by side, then the next
  // row above.
  const int32_t w = Children[0]->Width(), h = Children[0]->Height();
  // Column i % perRow, row i / perRow counted up from the bottom. For example, with perRow 2 the
  // third child sits at (0, cy - 2h).
  const int32_t perRow = Between().cx / w;
  ASSERT_GE(perRow, 1);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ((TPoint{Children[size_t(i)]->Left(), Children[size_t(i)]->Top()}),
              (TPoint{(i % perRow) * w, Between().cy - h * (1 + i / perRow)}))
        << i;
}

// ---- The tabs bar on its own ----------------------------------------------------------------------

class MDITabsTest : public TVclTest {
 public:
  void SetUp() override {
    TVclTest::SetUp();
    Host = std::make_unique<TForm>(nullptr);
    // A borderless host makes the bar's coordinates line up with the host's client area.
    Host->SetBorderStyle(TBorderStyle::bsNone);
    Host->SetBounds(0, 0, 600, 120);
    Bar = new TbsSkinMDITabsBar(Host.get());
    Bar->SetParent(Host.get());
    Bar->SetBounds(0, 0, 600, 21);
    Host->Show();
    Pump();
  }
  void TearDown() override {
    // Resetting the host frees the bar it owns, before the children its tabs point to are freed.
    Host.reset();
    Children.clear();
    Skin.reset();
    Pump();
    TVclTest::TearDown();
  }
  void AddTabs(int32_t N) {
    for (int32_t i = 0; i < N; ++i) {
      Children.push_back(std::make_unique<TForm>(nullptr));
      Children.back()->SetCaption("Photo " + IntToStr(i + 1));
      // A press on a tab shows its child: away from the bar.
      Children.back()->SetBounds(800 + i * 10, 600, 60, 40);
      Bar->AddTab(Children.back().get());
    }
    Bar->CalcTabRects();
  }
  void LoadSkin9() {
    Skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
    ASSERT_TRUE(Skin->LoadCompressedStoredSkin(&container));
    Bar->SetSkinData(Skin.get());
  }
  void Drag(int32_t FromX, int32_t ToX) {
    const TPoint from = At(Bar, FromX, 10), to = At(Bar, ToX, 10);
    H().MouseMove(from.X, from.Y);
    // Waiting past the double-click time keeps this press from pairing with the previous drag's
    // press as a double click.
    Clock().Advance(GetDoubleClickTime() + 1);
    H().MouseDown(from.X, from.Y, TRawButton::Left);
    Pump();
    H().MouseMove(to.X, to.Y);
    Pump();
    H().MouseUp(to.X, to.Y, TRawButton::Left);
    Pump();
  }
  String Order() const {
    String s;
    // The order is the last character of each caption. For example, "213" means Photo 2, then
    // Photo 1, then Photo 3.
    for (int32_t i = 0; i < Bar->TabCount(); ++i) s += Bar->Tabs(i)->FChild->Caption().back();
    return s;
  }

  std::unique_ptr<TForm> Host;
  TbsSkinMDITabsBar* Bar = nullptr;
  std::vector<std::unique_ptr<TForm>> Children;
  std::unique_ptr<TbsSkinData> Skin;
};

TEST_F(MDITabsTest, TabsShareTheBarUpToTheirDefaultWidth) {
  struct TCase {
    int32_t Tabs;
    int32_t Width;
    int32_t LastRight;
  };
  // 8 tabs of 75 fill 600 exactly. With 7 tabs, six are 85 wide and the last stretches from 510 to
  // 600, taking the 5 spare pixels. 3 tabs keep the default 100 and end at 300.
  for (const TCase& c : {TCase{8, 75, 600}, TCase{7, 85, 600}, TCase{3, 100, 300}}) {
    Bar->ClearTabs();
    Children.clear();
    AddTabs(c.Tabs);
    for (int32_t i = 0; i + 1 < c.Tabs; ++i)
      EXPECT_EQ(Bar->Tabs(i)->FTabRect, (TRect{i * c.Width, 0, (i + 1) * c.Width, 21})) << c.Tabs << " " << i;
    EXPECT_EQ(Bar->Tabs(c.Tabs - 1)->FTabRect.Right, c.LastRight) << c.Tabs;
  }
  EXPECT_EQ(Bar->TabAt(100, 5), 0);  // edges belong to the first tab holding them
  EXPECT_EQ(Bar->TabAt(350, 5), -1);
}

TEST_F(MDITabsTest, DraggingPastANeighboursCentreSwapsAndBeforeItKeepsTheOrder) {
  AddTabs(3);
  struct TCase {
    int32_t FromX, ToX;
    const char* Order;
  };
  // The first tab's right edge passes the second's centre (150) after 50.
  for (const TCase& c : {TCase{50, 95, "123"}, TCase{50, 110, "213"}, TCase{250, 160, "231"}, TCase{250, 240, "231"}}) {
    Drag(c.FromX, c.ToX);
    EXPECT_EQ(Order(), c.Order) << c.FromX << " -> " << c.ToX;
    EXPECT_FALSE(Bar->DragActive());
  }
  // A press alone reorders nothing.
  const TPoint p = At(Bar, 50, 10);
  H().MouseMove(p.X, p.Y);
  Clock().Advance(GetDoubleClickTime() + 1);
  H().MouseDown(p.X, p.Y, TRawButton::Left);
  Pump();
  EXPECT_EQ(Order(), "231");
  H().MouseUp(p.X, p.Y, TRawButton::Left);
  Pump();
}

// The bar's own mouse handlers that free it end its press, move or release
// there (ASan); the host goes on.
TEST_F(MDITabsTest, ABarFreedByItsOwnMouseHandlerStopsThere) {
  using TFree = std::function<void()>;
  struct TCase {
    const char* Name;
    std::function<void(TbsSkinMDITabsBar*, TFree)> Arm;
  };
  // Fired in place, not through a copy: each free runs from a copy of its own.
  const TCase cases[] = {
      {"OnMouseDown",
       [](TbsSkinMDITabsBar* B, TFree Free) {
         // Each handler deletes the bar it belongs to, so the handler is destroyed while it runs.
         // Calling a copy of Free keeps that call's own state alive.
         B->OnMouseDown = [Free](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { TFree{Free}(); };
       }},
      {"OnMouseMove",
       [](TbsSkinMDITabsBar* B, TFree Free) {
         B->OnMouseMove = [Free](TObject*, TShiftState, int32_t, int32_t) { TFree{Free}(); };
       }},
      {"OnMouseUp",
       [](TbsSkinMDITabsBar* B, TFree Free) {
         B->OnMouseUp = [Free](TObject*, TMouseButton, TShiftState, int32_t, int32_t) { TFree{Free}(); };
       }},
  };
  for (const TCase& c : cases) {
    // After a case frees the bar, a new bar is built and the old children are dropped before the
    // next case.
    if (Bar == nullptr) {
      Bar = new TbsSkinMDITabsBar(Host.get());
      Bar->SetParent(Host.get());
      Bar->SetBounds(0, 0, 600, 21);
      Children.clear();
      Pump();
    }
    AddTabs(2);
    int32_t frees = 0;
    c.Arm(Bar, [this, &frees] {
      ++frees;
      delete Bar;
      Bar = nullptr;
    });
    Drag(50, 60);
    EXPECT_EQ(frees, 1) << c.Name;
    // A host with no controls left shows that the bar was freed exactly once and that the host
    // kept running.
    EXPECT_EQ(Host->ControlCount(), 0) << c.Name;
  }
}

// The hot tab follows its child when the tabs before it change: a move
// within that tab fires nothing, a move off it one leave for that child.
TEST_F(MDITabsTest, TheHotTabStaysWithItsChild) {
  struct TCase {
    const char* Name;
    int32_t Hovered;                  // the tab under the mouse first
    std::function<void()> Change;     // with the mouse still there
    std::vector<String> AtTheChange;  // events the change fires
    int32_t HotAfter;                 // -1: the hovered tab went
  };
  std::vector<String> log;
  Bar->OnTabMouseEnter = [&](TObject*, TbsMDITab* Tab) { log.push_back("enter " + Tab->FChild->Caption()); };
  Bar->OnTabMouseLeave = [&](TObject*, TbsMDITab* Tab) { log.push_back("leave " + Tab->FChild->Caption()); };
  const std::vector<TCase> cases = {
      {"an earlier tab removed", 2, [&] { Bar->RemoveTab(Children[0].get()); }, {}, 1},
      {"a later tab removed", 0, [&] { Bar->RemoveTab(Children[2].get()); }, {}, 0},
      {"the hot tab removed", 1, [&] { Bar->RemoveTab(Children[1].get()); }, {"leave Photo 2"}, -1},
      // press on the first tab, drop it past the second's centre
      {"the hot tab dragged on", 0, [&] { Drag(50, 110); }, {}, 1},
  };
  for (const TCase& c : cases) {
    Bar->ClearTabs();
    Children.clear();
    AddTabs(3);
    const String hovered = Children[size_t(c.Hovered)]->Caption();
    const TRect r = Bar->Tabs(c.Hovered)->FTabRect;
    // The mouse rests at the centre of the hovered tab. Each change runs with the mouse still
    // there, and CalcTabRects then lays the tabs out again.
    MoveTo(Bar, (r.Left + r.Right) / 2, 10);
    ASSERT_EQ(Bar->HotTab(), c.Hovered) << c.Name;
    log.clear();
    c.Change();
    Bar->CalcTabRects();
    EXPECT_EQ(log, c.AtTheChange) << c.Name;
    EXPECT_EQ(Bar->HotTab(), c.HotAfter) << c.Name;
    log.clear();
    if (c.HotAfter >= 0) {
      EXPECT_EQ(Bar->Tabs(c.HotAfter)->FChild->Caption(), hovered) << c.Name;
      EXPECT_TRUE(Bar->Tabs(c.HotAfter)->FMouseOver) << c.Name;
      const TRect now = Bar->Tabs(c.HotAfter)->FTabRect;
      // A move within the tab that now holds the hovered child must fire no enter or leave event.
      MoveTo(Bar, (now.Left + now.Right) / 2 + 1, 10);
      EXPECT_TRUE(log.empty()) << c.Name;
    }
    // Three tabs of 100 end at 300, so x 590 is over no tab.
    MoveTo(Bar, 590, 10);  // right of every tab
    EXPECT_EQ(log, c.HotAfter >= 0 ? std::vector<String>{"leave " + hovered} : std::vector<String>{}) << c.Name;
    for (int32_t i = 0; i < Bar->TabCount(); ++i) EXPECT_FALSE(Bar->Tabs(i)->FMouseOver) << c.Name << " " << i;
  }
}

TEST_F(MDITabsTest, ABottomAlignedSkinnedBarDrawsItsTabsUpsideDown) {
  LoadSkin9();
  AddTabs(2);
  Bar->ChangeSkinData();
  const int32_t h = Bar->Height();
  ASSERT_GT(h, 4);
  auto tabPixels = [&] {
    Bar->Invalidate();
    Bar->Update();
    return WindowPixels(Bar->Handle(), false);
  };
  std::unique_ptr<TBitmap> top = tabPixels();
  Bar->SetAlign(TAlign::alBottom);
  Pump();
  std::unique_ptr<TBitmap> bottom = tabPixels();
  ASSERT_TRUE(top != nullptr && bottom != nullptr);
  SavePng(*top, (ArtifactDir() / "mditabs-top-skin9.png").string());
  SavePng(*bottom, (ArtifactDir() / "mditabs-bottom-skin9.png").string());
  // The second tab's left edge column, away from its centred text.
  const int32_t x = Bar->Tabs(1)->FTabRect.Left + 2;
  int32_t differs = 0;
  for (int32_t y = 0; y < h; ++y) {
    // Each row of the bottom-aligned bar must equal the row mirrored across the height of the
    // top-aligned bar. The differs count checks that the probed column is not symmetric on its
    // own, so the check can fail.
    EXPECT_EQ(ColorToRGB(bottom->Canvas()->Pixels(x, y)), ColorToRGB(top->Canvas()->Pixels(x, h - 1 - y))) << y;
    if (top->Canvas()->Pixels(x, y) != top->Canvas()->Pixels(x, h - 1 - y)) ++differs;
  }
  EXPECT_GT(differs, 0) << "the tab picture is symmetric: the probe shows nothing";
}

TEST_F(MDITabsTest, AsButtonsTheSkinsResizeButtonDraws) {
  LoadSkin9();
  AddTabs(3);
  Bar->SetTabKind(TbsSkinMDITabKind::bstkButton);
  Bar->Invalidate();
  Bar->Update();
  std::unique_ptr<TBitmap> shot = WindowPixels(Bar->Handle(), false);
  ASSERT_TRUE(shot != nullptr);
  SavePng(*shot, (ArtifactDir() / "mditabs-buttons-skin9.png").string());
  // Without a tab description the plain look: the active tab in its fill.
  Bar->SetSkinData(nullptr);
  Bar->Tabs(1)->FActive = true;
  Bar->Invalidate();
  Bar->Update();
  shot = WindowPixels(Bar->Handle(), false);
  ASSERT_TRUE(shot != nullptr);
  // Without skin data the bar falls back to its plain look. Tabs are 100 wide, so x 102 lies in
  // the active second tab, drawn in its fill colour, and x 2 lies in the first tab, drawn in
  // clBtnFace.
  EXPECT_EQ(ColorToRGB(shot->Canvas()->Pixels(102, 2)), ColorToRGB(TColor(0xB59385)));
  EXPECT_EQ(ColorToRGB(shot->Canvas()->Pixels(2, 2)), ColorToRGB(clBtnFace));
}

}  // namespace
