/*
 * Tests the MDI container through a fixture whose main form is an fsMDIForm frame with a 30-pixel
 * top bar and a 20-pixel bottom bar. Each child is a TLogChild that records the WM_NCACTIVATE and
 * WM_MDIACTIVATE it receives in the fixture's Log, so tests can compare the exact order of
 * activation messages. AddChild shows a child and pumps messages, so its window exists and the
 * frame lists it before any check runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/vcl_testing.h"

namespace {

using Lines = std::vector<String>;

// An MDI child logging its activation messages.
class TLogChild : public TForm {
 public:
  TLogChild(TComponent* AOwner, const String& AName, Lines& ALog) : TForm(AOwner), Log(ALog) {
    SetCaption(AName);
    // Set before Show makes the handle, so the window is created with MDIChildParams applied, as a
    // child of the frame's client window.
    SetFormStyle(TFormStyle::fsMDIChild);
    SetBounds(10, 10, 160, 120);
  }
  void Dispatch(TMessage& Message) override {
    // MDIActivate sends WParam 1 to the child gaining the activation and 0 to the one losing it.
    if (Message.Msg == WM_NCACTIVATE) Log.push_back(Caption() + (Message.WParam != 0 ? " nc on" : " nc off"));
    // Both children get the same LParam, the window gaining the activation, so only that child
    // logs "mdi on".
    if (Message.Msg == WM_MDIACTIVATE)
      Log.push_back(Caption() + (reinterpret_cast<HWND>(Message.LParam) == Handle() ? " mdi on" : " mdi off"));
    TForm::Dispatch(Message);
  }
  Lines& Log;
};

class MDIContainer : public TVclTest {
 public:
  void SetUp() override {
    TVclTest::SetUp();
    // As the first form made, Frame becomes MainForm, which MDIFrameForChild needs before it gives
    // children a frame.
    App->CreateForm(Frame);
    Frame->SetFormStyle(TFormStyle::fsMDIForm);
    Frame->SetBounds(0, 0, 600, 400);
    Top = new TPanel(Frame);
    Top->SetParent(Frame);
    Top->SetHeight(30);
    Top->SetAlign(TAlign::alTop);
    Bottom = new TPanel(Frame);
    Bottom->SetParent(Frame);
    Bottom->SetHeight(20);
    Bottom->SetAlign(TAlign::alBottom);
    Frame->Show();
    Pump();
  }
  // The children log into this fixture: they go first.
  void TearDown() override {
    TVclTest::TearDown();
    App.reset();
  }
  TLogChild* AddChild(const String& Name) {
    auto* child = new TLogChild(App.get(), Name, Log);
    // Keeps 160-pixel children apart: the third goes to 10 + 170 * 2 = 350, so a click lands in
    // the intended child.
    child->SetLeft(10 + 170 * Frame->MDIChildCount());  // side by side
    child->Show();
    Pump();
    return child;
  }

  TForm* Frame = nullptr;
  TPanel* Top = nullptr;
  TPanel* Bottom = nullptr;
  Lines Log;
};

TEST_F(MDIContainer, TheClientWindowFillsWhatTheBarsLeaveAndFollowsResizing) {
  HWND client = Frame->ClientHandle();
  ASSERT_NE(client, nullptr);
  char name[32] = {};
  GetClassName(client, name, sizeof name);
  EXPECT_STREQ(name, "MDIClient");
  EXPECT_EQ(GetParent(client), Frame->Handle());
  auto placed = [&] {
    TRect r{};
    GetWindowRect(client, &r);
    const TPoint origin = Frame->ClientToScreen(TPoint{0, 0});
    return TRect{r.Left - origin.X, r.Top - origin.Y, r.Right - origin.X, r.Bottom - origin.Y};
  };
  // The client starts below the 30-pixel bar and ends 20 pixels above the bottom, as AlignControls
  // places it in the rectangle the panels leave.
  EXPECT_EQ(placed(), (TRect{0, 30, Frame->ClientWidth(), Frame->ClientHeight() - 20}));
  Frame->SetBounds(0, 0, 500, 300);
  Pump();
  EXPECT_EQ(placed(), (TRect{0, 30, Frame->ClientWidth(), Frame->ClientHeight() - 20}));
  // Plain forms have no client window.
  TForm plain(nullptr);
  plain.HandleNeeded();
  EXPECT_EQ(plain.ClientHandle(), nullptr);
}

TEST_F(MDIContainer, ChildrenAreFramedWindowsOfTheClientInCreationOrder) {
  TLogChild* a = AddChild("a");
  TLogChild* b = AddChild("b");
  TLogChild* c = AddChild("c");
  ASSERT_EQ(Frame->MDIChildCount(), 3);
  EXPECT_EQ(Frame->MDIChildren(0), a);
  EXPECT_EQ(Frame->MDIChildren(1), b);
  EXPECT_EQ(Frame->MDIChildren(2), c);
  EXPECT_EQ(Frame->MDIChildren(3), nullptr);
  for (TLogChild* child : {a, b, c}) {
    EXPECT_EQ(GetParent(child->Handle()), Frame->ClientHandle());
    // A caption and a frame of its own: the client area is smaller.
    EXPECT_LT(child->ClientHeight(), child->Height());
    EXPECT_NE(GetWindowLong(child->Handle(), GWL_STYLE) & WS_CAPTION, 0);
  }
  EXPECT_EQ(Frame->ActiveMDIChild(), c);
  // Answered by the native client procedure, which asks the frame for its ActiveMDIChild.
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(Frame->ClientHandle(), WM_MDIGETACTIVE, 0, 0)), c->Handle());
  // A freed child leaves the list.
  delete a;
  EXPECT_EQ(Frame->MDIChildCount(), 2);
  EXPECT_EQ(Frame->MDIChildren(0), b);
}

TEST_F(MDIContainer, ActivationMovesWithMessagesToBothChildren) {
  TLogChild* a = AddChild("a");
  TLogChild* b = AddChild("b");
  // The first child has no predecessor, so it logs only "on" messages; showing b sends a its "off"
  // pair before b's "on" pair.
  EXPECT_EQ(Log, (Lines{"a nc on", "a mdi on", "a nc off", "a mdi off", "b nc on", "b mdi on"}));
  // Through the client window, as a window menu does.
  Log.clear();
  // The client procedure passes the child in WParam on to the frame's MDIActivate.
  SendMessage(Frame->ClientHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a->Handle()), 0);
  EXPECT_EQ(Frame->ActiveMDIChild(), a);
  EXPECT_EQ(Log, (Lines{"b nc off", "b mdi off", "a nc on", "a mdi on"}));
  // A click into a child.
  Log.clear();
  ClickAt(b, 20, 20);
  EXPECT_EQ(Frame->ActiveMDIChild(), b);
  EXPECT_EQ(Log, (Lines{"a nc off", "a mdi off", "b nc on", "b mdi on"}));
}

TEST_F(MDIContainer, ClosingAChildHidesOrFreesItAndActivatesTheNextOne) {
  TLogChild* a = AddChild("a");
  TLogChild* b = AddChild("b");
  TLogChild* c = AddChild("c");
  b->OnClose = [](TObject*, TCloseAction& Action) { Action = TCloseAction::caFree; };
  // caHide, the default: hidden, still listed, the next child is active.
  c->Close();
  Pump();
  EXPECT_FALSE(c->Visible());
  EXPECT_EQ(Frame->MDIChildCount(), 3);
  EXPECT_EQ(Frame->ActiveMDIChild(), b);
  // caFree: gone once the message is handled.
  b->Close();
  Pump();
  EXPECT_EQ(Frame->MDIChildCount(), 2);
  EXPECT_EQ(Frame->MDIChildren(0), a);
  EXPECT_EQ(Frame->ActiveMDIChild(), a);
  // With no visible child left, ActivateTopMDIChild falls back to MDIActivate(nullptr).
  a->Hide();
  Pump();
  EXPECT_EQ(Frame->ActiveMDIChild(), nullptr);
}

TEST_F(MDIContainer, WindowMenuIsSetAndClearedWhenItGoes) {
  auto* menu = new TMainMenu(Frame);
  auto* window = new TMenuItem(menu);
  menu->Items()->Add(window);
  Frame->SetWindowMenu(window);
  EXPECT_EQ(Frame->WindowMenu(), window);
  // SetWindowMenu asked for a free notification, so the frame clears its pointer when the item is
  // freed.
  delete window;
  EXPECT_EQ(Frame->WindowMenu(), nullptr);
}

TEST_F(MDIContainer, WithoutAnMDIFrameAChildStaysTopLevel) {
  // Leaving fsMDIForm destroys the client window, so a child shown now finds no frame and stays
  // top-level.
  Frame->SetFormStyle(TFormStyle::fsNormal);
  EXPECT_EQ(Frame->ClientHandle(), nullptr);
  TLogChild* child = AddChild("alone");
  EXPECT_EQ(GetParent(child->Handle()), nullptr);
  EXPECT_EQ(Frame->MDIChildCount(), 0);
  // The frame comes back with a new client window; a child shown then is
  // one of its windows.
  Frame->SetFormStyle(TFormStyle::fsMDIForm);
  ASSERT_NE(Frame->ClientHandle(), nullptr);
  TLogChild* inside = AddChild("inside");
  EXPECT_EQ(GetParent(inside->Handle()), Frame->ClientHandle());
  EXPECT_EQ(Frame->MDIChildCount(), 1);
}

}  // namespace
