/*
 * Tests for the VCL-style control layer, built on a TVclTest fixture that supplies a message pump
 * (Pump), simulated input (ClickAt, Press, MoveTo, H()) and coordinate helpers. Each test builds a
 * small form or probe control and drives it through setters, window messages or simulated input.
 * It then compares either control state or the lines written to a TEventLog with what is expected.
 * Probe controls (TWinProbe, TGraphicProbe) log only the messages they were told to watch, so many
 * expectations are exact message sequences. The tests cover handlers that free controls
 * mid-message, change notifications, handles and re-creation, WindowProc replacements and hook
 * chains, parent versus owner lifetime, reflection, the screen lists and cursor, actions and
 * auto-scroll.
 */
#include "platform/vcl/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/win_paint.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl_probes_testing.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// Adds nothing to TVclTest; every helper these tests call comes from that fixture.
class VclControls : public TVclTest {};

// ---- Handlers that free what they belong to --------------------------------------

// A handler frees its own control, a sibling or the parent on the way of a
// click, an alignment, a key or the wheel: the message ends there, nothing
// freed is touched (ASan), and the form goes on aligning and taking keys.
TEST_F(VclControls, AHandlerFreeingItsControlOrAnotherEndsTheMessageThere) {
  // Rebuilt from scratch for each case, so a control freed by one case never reaches the next.
  struct TScene {
    std::unique_ptr<TForm> Form;
    TPanel* Panel = nullptr;    // on the form, with Child on it
    TPanel* Child = nullptr;    // at Panel's bottom
    TPanel* Sibling = nullptr;  // under Panel, both on top
    TEdit* Edit = nullptr;      // on the form, focused
    TPaintBox* Box = nullptr;   // on Panel
  };
  // What labels failure messages. Arm installs a handler that calls Free at the chosen moment and
  // returns the control Free will delete. Act drives the message path that reaches that handler.
  struct TCase {
    const char* What;
    // Arms the handler with Free, which frees the victim; the victim.
    std::function<TControl*(TScene&, std::function<void()> Free)> Arm;
    std::function<void(TScene&)> Act;
  };
  const TCase cases[] = {
      {"a graphic child's click frees its parent",
       [](TScene& s, std::function<void()> Free) {
         // The click runs inside the box's own message while its parent, and with it the box, is
         // deleted.
         s.Box->OnClick = [Free](TObject*) { Free(); };
         return static_cast<TControl*>(s.Panel);
       },
       [this](TScene& s) { ClickAt(s.Box, 5, 5); }},
      {"OnResize in an alignment frees the next sibling",
       [](TScene& s, std::function<void()> Free) {
         // Widening the form realigns both top panels. Panel's resize during that pass deletes
         // Sibling, which the same pass still has to place.
         s.Panel->OnResize = [Free](TObject*) { Free(); };
         return static_cast<TControl*>(s.Sibling);
       },
       [](TScene& s) { s.Form->SetWidth(s.Form->Width() + 20); }},
      {"OnResize in an alignment frees the parent",
       [](TScene& s, std::function<void()> Free) {
         // Child is realigned inside Panel when Panel changes width, so its handler deletes the
         // container in the middle of the container's alignment.
         s.Child->OnResize = [Free](TObject*) { Free(); };
         return static_cast<TControl*>(s.Panel);
       },
       [](TScene& s) { s.Form->SetWidth(s.Form->Width() + 20); }},
      {"OnResize frees its own control",
       [](TScene& s, std::function<void()> Free) {
         // Growing Panel's height fires Panel's own resize, which deletes Panel.
         s.Panel->OnResize = [Free](TObject*) { Free(); };
         return static_cast<TControl*>(s.Panel);
       },
       [](TScene& s) { s.Panel->SetHeight(s.Panel->Height() + 10); }},
      {"the form's key preview frees the focused control",
       [](TScene& s, std::function<void()> Free) {
         // With key preview the form's OnKeyDown sees the key before the focused edit, and it
         // deletes the edit that was about to handle it.
         s.Form->SetKeyPreview(true);
         s.Form->OnKeyDown = [Free](TObject*, uint16_t&, TShiftState) { Free(); };
         return static_cast<TControl*>(s.Edit);
       },
       [this](TScene&) { Press('A'); }},
      {"a child's handler of a broadcast frees the parent",
       [](TScene& s, std::function<void()> Free) {
         // Wraps the box's procedure to catch the parent-color broadcast that Panel->SetColor
         // sends to its children, so the parent is deleted while it is still broadcasting.
         TWndMethod inner = s.Box->WindowProc;
         s.Box->WindowProc = [inner, Free](TMessage& M) {
           if (M.Msg == CM_PARENTCOLORCHANGED) return Free();  // the box goes with its parent
           inner(M);
         };
         return static_cast<TControl*>(s.Panel);
       },
       [](TScene& s) { s.Panel->SetColor(clRed); }},
      {"OnMouseWheel frees its own control",
       [](TScene& s, std::function<void()> Free) {
         // The wheel handler deletes the very control the wheel message was delivered to.
         s.Panel->OnMouseWheel = [Free](TObject*, TShiftState, int32_t, TPoint, bool&) { Free(); };
         return static_cast<TControl*>(s.Panel);
       },
       [this](TScene& s) {
         // Panel is top-aligned, so its width stretches to the form's 320. Panel-local 150,50 is
         // therefore inside Panel and clear of Box, which spans 10..40. Moving there first puts
         // the pointer over Panel so the wheel goes to it.
         const TPoint p = At(s.Panel, 150, 50);
         H().MouseMove(p.X, p.Y);
         H().Wheel(p.X, p.Y, -WHEEL_DELTA);
         Pump();
       }},
  };
  for (const TCase& c : cases) {
    TScene s;
    // With no border the client area equals the 320x240 bounds, which the later width checks
    // compare against.
    s.Form = std::make_unique<TForm>(nullptr);
    s.Form->SetBorderStyle(TBorderStyle::bsNone);
    s.Form->SetBounds(40, 40, 320, 240);
    s.Sibling = new TPanel(s.Form.get());
    s.Sibling->SetParent(s.Form.get());
    // Top 100 against Panel's 0 keeps Sibling under Panel among the top-aligned controls.
    s.Sibling->SetBounds(0, 100, 100, 40);
    s.Sibling->SetAlign(TAlign::alTop);
    s.Panel = new TPanel(s.Form.get());
    s.Panel->SetParent(s.Form.get());
    s.Panel->SetBounds(0, 0, 100, 100);
    s.Panel->SetAlign(TAlign::alTop);
    // Owned by the form but parented on Panel. Height 30 with alBottom keeps it at Panel's bottom,
    // so Panel's resizes realign it.
    s.Child = new TPanel(s.Form.get());
    s.Child->SetParent(s.Panel);
    s.Child->SetHeight(30);
    s.Child->SetAlign(TAlign::alBottom);
    // A graphic control on Panel at 10,10 with size 30x30; box-local 5,5 falls inside it.
    s.Box = new TPaintBox(s.Form.get());
    s.Box->SetParent(s.Panel);
    s.Box->SetBounds(10, 10, 30, 30);
    s.Edit = new TEdit(s.Form.get());
    s.Edit->SetParent(s.Form.get());
    s.Edit->SetBounds(10, 200, 100, 21);
    // Showing and pumping first creates the handles; focus is set only after that, on a shown
    // form.
    s.Form->Show();
    Pump();
    s.Edit->SetFocus();
    Pump();
    // These refs go empty when their component is freed, so the cleanup below can tell which of
    // the two survived the case.
    const TComponentRef<TPanel> panel(s.Panel), child(s.Child);
    TComponentRef<TControl> victim;
    int32_t frees = 0;
    // Free deletes through the ref and counts the deletion. If a handler fires again after the
    // victim is gone, the empty-ref guard makes that call do nothing, so frees counts real
    // deletions only.
    victim = c.Arm(s, [&] {
      if (!victim) return;
      ++frees;
      delete victim.Get();
    });
    // Arm must return a live control, or the case would prove nothing.
    ASSERT_TRUE(victim) << c.What;
    c.Act(s);
    Pump();
    // Exactly one deletion happened, and the ref reports the victim gone.
    EXPECT_EQ(frees, 1) << c.What;
    EXPECT_FALSE(victim) << c.What;
    // The rest answers: the form aligns what is left and takes keys.
    s.Form->OnKeyDown = nullptr;
    if (panel) panel->OnResize = nullptr;
    if (child) child->OnResize = nullptr;
    // Shrinking by 40 forces one more alignment pass over what is left.
    s.Form->SetWidth(s.Form->Width() - 40);
    Pump();
    // The form directly holds Sibling, Panel and Edit, which makes 3. Every case frees exactly one
    // of these: Panel, Sibling or Edit. Box and Child sit on Panel, so the count is always 3 - 1 =
    // 2.
    EXPECT_EQ(s.Form->ControlCount(), 2) << c.What;
    for (int32_t i = 0; i < s.Form->ControlCount(); ++i) {
      // Only panels are checked: alTop stretches them to the form's client width, while the edit
      // keeps its own width.
      if (auto* p = dynamic_cast<TPanel*>(s.Form->Controls(i))) {
        EXPECT_EQ(p->Width(), s.Form->ClientWidth()) << c.What << ": the top panels follow the form";
      }
    }
    // One press with preview on must reach the form's handler once, whether or not the edit
    // survived.
    int32_t keys = 0;
    s.Form->SetKeyPreview(true);
    s.Form->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++keys; };
    Press('B');
    EXPECT_EQ(keys, 1) << c.What;
  }
}

// ---- Notifications -----------------------------------------------------------------

struct TSetterCase {
  // Labels the case in failure messages.
  const char* Name;
  // The one message the probe watches; the log must hold it exactly once.
  uint32_t Msg;
  // Applies a change that differs from the default, so the first call always notifies.
  std::function<void(TControl*)> Change;
};

TEST_F(VclControls, SettersNotifyOnlyOnChangeAndWithoutAHandle) {
  const std::vector<TSetterCase> cases = {
      {"Text", CM_TEXTCHANGED, [](TControl* c) { c->SetText("abc"); }},
      {"Color", CM_COLORCHANGED, [](TControl* c) { c->SetColor(clRed); }},
      {"Font", CM_FONTCHANGED, [](TControl* c) { c->Font()->SetColor(clBlue); }},
      {"Enabled", CM_ENABLEDCHANGED, [](TControl* c) { c->SetEnabled(false); }},
      {"Visible", CM_VISIBLECHANGED, [](TControl* c) { c->SetVisible(false); }},
      {"Cursor", CM_CURSORCHANGED, [](TControl* c) { c->SetCursor(crHandPoint); }},
      {"ShowHint", CM_SHOWHINTCHANGED, [](TControl* c) { c->SetShowHint(true); }},
  };
  // Neither probe has a parent, so no window handle is made in either case; the notification must
  // not depend on one.
  for (bool windowed : {false, true}) {
    for (const TSetterCase& k : cases) {
      TEventLog log;
      std::unique_ptr<TControl> c;
      if (windowed)
        c = std::make_unique<TWinProbe>(nullptr, &log, "c", std::set<uint32_t>{k.Msg});
      else
        c = std::make_unique<TGraphicProbe>(nullptr, &log, "c", std::set<uint32_t>{k.Msg});
      k.Change(c.get());
      // Existing comment covers the repeat; the expected line has the form "c " followed by the
      // message name.
      k.Change(c.get());  // the same value again: no second notification
      EXPECT_EQ(log.Lines, std::vector<String>{"c " + VclMsgName(k.Msg)})
          << k.Name << (windowed ? " windowed" : " graphic");
    }
  }
  // Setting a font equal to the current one is no change either.
  TEventLog log;
  // Only CM_FONTCHANGED is logged, so any font notification would show up in the log.
  TWinProbe c(nullptr, &log, "c", {CM_FONTCHANGED});
  TFont same;
  // The copy holds equal properties, so SetFont with it changes no value.
  same.Assign(c.Font());
  c.SetFont(&same);
  EXPECT_TRUE(log.Lines.empty());
}

TEST_F(VclControls, ParentFontColorAndShowHintFollowTheParent) {
  TEventLog log;
  TCustomControl parent(nullptr);
  parent.SetColor(clYellow);
  parent.Font()->SetName("Arial");
  parent.SetShowHint(true);
  // Parented and owned by the stack control, so it is destroyed with that control; it logs font
  // and color notifications.
  auto* child = new TGraphicProbe(&parent, &log, "child", {CM_FONTCHANGED, CM_COLORCHANGED});
  child->SetParent(&parent);
  EXPECT_EQ(child->Color(), clYellow);
  EXPECT_EQ(child->Font()->Name(), "Arial");
  EXPECT_TRUE(child->ShowHint());
  EXPECT_TRUE(child->ParentFont());
  EXPECT_TRUE(child->ParentColor());
  // Drops whatever the initial inheritance logged, so only the changes below count.
  log.Clear();
  parent.Font()->SetSize(14);
  EXPECT_EQ(child->Font()->Size(), 14);
  EXPECT_TRUE(child->ParentFont());
  // A font of its own ends the inheritance.
  child->Font()->SetStyle(TFontStyles{TFontStyle::fsBold});
  EXPECT_FALSE(child->ParentFont());
  parent.Font()->SetSize(20);
  EXPECT_EQ(child->Font()->Size(), 14);
  // ParentColor is still set, so the new color reaches the child and logs the third line.
  parent.SetColor(clAqua);
  EXPECT_EQ(child->Color(), clAqua);
  EXPECT_EQ(log.Lines, (std::vector<String>{"child CM_FONTCHANGED", "child CM_FONTCHANGED", "child CM_COLORCHANGED"}));
}

// ---- Handles, WindowProc and re-creation ----------------------------------------------

TEST_F(VclControls, HandlesAreMadeOnDemandAndParentNilDestroysOnlyTheWindow) {
  TForm form(nullptr);
  // No handle exists for form, panel or inner until one is asked for.
  auto* panel = new TCustomControl(&form);
  panel->SetParent(&form);
  auto* inner = new TCustomControl(&form);
  inner->SetParent(panel);
  inner->SetBounds(3, 4, 20, 10);
  inner->SetText("inner");
  EXPECT_FALSE(form.HandleAllocated());
  EXPECT_FALSE(inner->HandleAllocated());
  // A child window needs its parent's, so asking for inner's handle creates the form's and panel's
  // first.
  HWND h = inner->Handle();  // the parents first
  EXPECT_TRUE(form.HandleAllocated());
  EXPECT_TRUE(panel->HandleAllocated());
  EXPECT_EQ(GetParent(h), panel->Handle());
  // FindControl maps the raw handle back to the object that owns it.
  EXPECT_EQ(FindControl(h), inner);
  EXPECT_EQ(GetWindowTextString(h), "inner");
  // Removing the parent destroys the window only. Text, owner and bounds stay in the object, and
  // re-parenting rebuilds from them, as Left 3 shows.
  inner->SetParent(nullptr);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(inner->HandleAllocated());
  EXPECT_EQ(inner->Text(), "inner");
  EXPECT_EQ(inner->Owner(), &form);
  inner->SetParent(panel);
  EXPECT_EQ(inner->Left(), 3);
}

TEST_F(VclControls, RecreateWndKeepsStateAndTheWindowProcChain) {
  TEventLog log;
  TForm form(nullptr);
  form.SetBounds(50, 50, 300, 200);
  auto* c = new TWinProbe(&form, &log, "c", {WM_MOUSEMOVE});
  c->SetParent(&form);
  c->SetBounds(10, 20, 100, 50);
  c->SetText("kept");
  c->SetTabStop(true);
  form.Show();
  c->SetFocus();
  Pump();
  ASSERT_TRUE(c->Focused());

  // Two replacements, each calling the procedure it saved.
  TWndMethod first = c->WindowProc;
  c->WindowProc = [&, first](TMessage& m) {
    if (m.Msg == WM_MOUSEMOVE) log.Add("hook1");
    first(m);
  };
  TWndMethod second = c->WindowProc;
  c->WindowProc = [&, second](TMessage& m) {
    if (m.Msg == WM_MOUSEMOVE) log.Add("hook2");
    second(m);
  };
  const HWND before = c->Handle();
  TEventLog enterExit;
  c->OnEnter = [&](TObject*) { enterExit.Add("enter"); };
  c->OnExit = [&](TObject*) { enterExit.Add("exit"); };
  // Re-creation must give a new window carrying the stored text, bounds, visibility and focus.
  c->RecreateWnd();
  EXPECT_NE(c->Handle(), before);
  EXPECT_FALSE(IsWindow(before));
  EXPECT_EQ(c->Text(), "kept");
  EXPECT_EQ(GetWindowTextString(c->Handle()), "kept");
  EXPECT_EQ(c->BoundsRect(), Bounds(10, 20, 100, 50));
  EXPECT_TRUE(IsWindowVisible(c->Handle()));
  EXPECT_TRUE(c->Focused());
  // Focus is restored onto the new window without firing OnExit or OnEnter.
  EXPECT_TRUE(enterExit.Lines.empty()) << "re-creation is no focus change";

  // The message arrives through the new window, yet both replacements still run newest first,
  // showing the chain survived re-creation.
  SendMessage(c->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(log.Lines, (std::vector<String>{"hook2", "hook1", "c WM_MOUSEMOVE"}));
  // Removed in reverse order.
  c->WindowProc = second;
  c->WindowProc = first;
  EXPECT_TRUE(c->HasOwnWindowProc());
  log.Clear();
  SendMessage(c->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(log.Lines, std::vector<String>{"c WM_MOUSEMOVE"});
}

// Hooks made in order 1, 2, 3 and removed in every order: after each
// removal a message passes the remaining hooks, newest first, then the
// control itself; when all have gone WindowProc is the control's own.
TEST_F(VclControls, WindowProcHooksLeaveInAnyOrder) {
  // Starting sorted, next_permutation walks all 6 removal orders.
  std::vector<int32_t> order = {0, 1, 2};
  do {
    TEventLog log;
    TForm form(nullptr);
    auto* c = new TWinProbe(&form, &log, "c", {WM_MOUSEMOVE});
    c->SetParent(&form);
    // ids is captured by reference, so each hook reads its id after HookWindowProc has returned
    // it. CallNextWindowProc passes the message to the next older hook, or to the control.
    int32_t ids[3] = {};
    for (int32_t i = 0; i < 3; ++i)
      ids[i] = c->HookWindowProc([&, c, i](TMessage& m) {
        if (m.Msg == WM_MOUSEMOVE) log.Add("hook" + IntToStr(i + 1));
        c->CallNextWindowProc(ids[i], m);
      });
    // left[i] turns true once hook i has been removed. For example, order 1,0,2 gives hook3,
    // hook1, c after the first removal, then hook3, c.
    bool left[3] = {};
    for (int32_t gone : order) {
      c->UnhookWindowProc(ids[gone]);
      left[gone] = true;
      log.Clear();
      c->Perform(WM_MOUSEMOVE, 0, 0);
      std::vector<String> expected;
      // Walks from the newest hook down, skipping the removed ones.
      for (int32_t i = 2; i >= 0; --i)
        if (!left[i]) expected.push_back("hook" + IntToStr(i + 1));
      expected.push_back("c WM_MOUSEMOVE");
      EXPECT_EQ(log.Lines, expected) << order[0] << order[1] << order[2] << " after " << gone;
    }
    // Once all three are removed, no hook remains in front of the control.
    EXPECT_TRUE(c->HasOwnWindowProc()) << order[0] << order[1] << order[2];
  } while (std::next_permutation(order.begin(), order.end()));
}

// A hook that goes while a message runs through it (its owner freed by the
// message) finishes that message; the one it removed is skipped. Hooks
// under a plain replacement stay under it until it is taken off.
TEST_F(VclControls, WindowProcHooksGoneDuringAMessageOrUnderAReplacement) {
  TEventLog log;
  TForm form(nullptr);
  auto* c = new TWinProbe(&form, &log, "c", {WM_MOUSEMOVE});
  c->SetParent(&form);
  int32_t first = 0, second = 0;
  first = c->HookWindowProc([&, c](TMessage& m) {
    if (m.Msg == WM_MOUSEMOVE) log.Add("first");
    c->CallNextWindowProc(first, m);
  });
  // text lives in the closure. Logging it after the hook removed itself shows the closure survives
  // until its call returns.
  second = c->HookWindowProc([&, c, text = String("second")](TMessage& m) {
    c->UnhookWindowProc(first);
    c->UnhookWindowProc(second);
    if (m.Msg == WM_MOUSEMOVE) log.Add(text);  // still alive
    c->CallNextWindowProc(second, m);
  });
  c->Perform(WM_MOUSEMOVE, 0, 0);
  // first was removed before the call moved on, so it is skipped and the message goes straight to
  // the control.
  EXPECT_EQ(log.Lines, (std::vector<String>{"second", "c WM_MOUSEMOVE"}));
  EXPECT_TRUE(c->HasOwnWindowProc());

  const int32_t hook = c->HookWindowProc([&, c](TMessage& m) {
    if (m.Msg == WM_MOUSEMOVE) log.Add("hook");
    c->CallNextWindowProc(hook, m);
  });
  // A plain replacement now sits on top of the hook.
  TWndMethod saved = c->WindowProc;
  c->WindowProc = [&, saved](TMessage& m) {
    if (m.Msg == WM_MOUSEMOVE) log.Add("plain");
    saved(m);
  };
  // Removing the hook from under the replacement takes it out of the path; the replacement then
  // leads straight to the control.
  c->UnhookWindowProc(hook);
  log.Clear();
  c->Perform(WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(log.Lines, (std::vector<String>{"plain", "c WM_MOUSEMOVE"}));
  // Putting back the saved procedure leaves the control with its own again.
  c->WindowProc = saved;
  EXPECT_TRUE(c->HasOwnWindowProc());
  // Hooks made now go under nothing else.
  const int32_t again = c->HookWindowProc([&, c](TMessage& m) {
    if (m.Msg == WM_MOUSEMOVE) log.Add("again");
    c->CallNextWindowProc(again, m);
  });
  log.Clear();
  c->Perform(WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(log.Lines, (std::vector<String>{"again", "c WM_MOUSEMOVE"}));
  c->UnhookWindowProc(again);
  EXPECT_TRUE(c->HasOwnWindowProc());
}

// A hook learns, when its message comes back, whether it is still in
// place: not when the message removed it (its component freed) or freed
// the control itself, and then it touches nothing.
TEST_F(VclControls, WindowProcHooksLearnWhetherTheMessageRemovedThem) {
  // Lower runs under upper and either does nothing, removes upper, or deletes the control.
  enum class TGone { Nothing, Hook, Control };
  for (TGone gone : {TGone::Nothing, TGone::Hook, TGone::Control}) {
    TEventLog log;
    // Created with no owner, so each case deletes it itself.
    auto* c = new TWinProbe(nullptr, &log, "c", {WM_MOUSEMOVE});
    int32_t lower = 0, upper = 0;
    lower = c->HookWindowProc([&, c](TMessage& m) {
      if (gone == TGone::Hook) c->UnhookWindowProc(upper);
      if (gone == TGone::Control) delete c;
      if (gone != TGone::Control) c->CallNextWindowProc(lower, m);
    });
    bool stayed = false;
    // Upper records what CallNextWindowProc reports once the rest of the chain has run: true only
    // in the case where nothing was removed.
    upper = c->HookWindowProc([&, c](TMessage& m) { stayed = c->CallNextWindowProc(upper, m); });
    c->Perform(WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(stayed, gone == TGone::Nothing) << int(gone);
    // The control is already deleted here, and it never logged because lower stopped the message.
    if (gone == TGone::Control) continue;
    // In both remaining cases lower passed the message on, so the control logged it once.
    EXPECT_EQ(log.Lines, std::vector<String>{"c WM_MOUSEMOVE"}) << int(gone);
    delete c;
  }
}

// A caller's own replacement made before the first hook and taken off while
// hooks live: the next message (through the window or Perform) or the next
// hook puts them all back in front of the control.
TEST_F(VclControls, WindowProcHooksComeBackAfterAReplacementUnderThemIsTakenOff) {
  TEventLog log;
  TForm form(nullptr);
  auto* c = new TWinProbe(&form, &log, "c", {WM_MOUSEMOVE});
  c->SetParent(&form);
  // The control's own procedure, saved before any replacement or hook.
  const TWndMethod own = c->WindowProc;
  c->WindowProc = [&, own](TMessage& m) {
    if (m.Msg == WM_MOUSEMOVE) log.Add("plain");
    own(m);
  };
  int32_t ids[2] = {};
  auto hook = [&, c](int32_t i) {
    ids[i] = c->HookWindowProc([&, c, i](TMessage& m) {
      if (m.Msg == WM_MOUSEMOVE) log.Add("hook" + IntToStr(i + 1));
      c->CallNextWindowProc(ids[i], m);
    });
  };
  // hook1 goes on top of the replacement. Setting WindowProc back to own then takes the
  // replacement away from under it.
  hook(0);
  c->WindowProc = own;
  SendMessage(c->Handle(), WM_MOUSEMOVE, 0, 0);
  c->Perform(WM_MOUSEMOVE, 0, 0);
  // Through the window and through Perform alike, hook1 is back in front of the control and the
  // replacement no longer runs.
  EXPECT_EQ(log.Lines, (std::vector<String>{"hook1", "c WM_MOUSEMOVE", "hook1", "c WM_MOUSEMOVE"}));
  log.Clear();
  // The newer hook goes in front of hook1.
  hook(1);
  c->Perform(WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(log.Lines, (std::vector<String>{"hook2", "hook1", "c WM_MOUSEMOVE"}));
  // With both hooks gone the control runs its own procedure and nothing else.
  c->UnhookWindowProc(ids[0]);
  c->UnhookWindowProc(ids[1]);
  EXPECT_TRUE(c->HasOwnWindowProc());
  log.Clear();
  c->Perform(WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(log.Lines, std::vector<String>{"c WM_MOUSEMOVE"});
}

TEST_F(VclControls, RecreatingAFormRemakesItsChildrenQuietly) {
  TEventLog log;
  TForm form(nullptr);
  form.SetCaption("Title");
  form.SetBounds(30, 40, 300, 200);
  auto* edit = new TCustomControl(&form);
  edit->SetParent(&form);
  edit->SetBounds(10, 10, 50, 20);
  edit->SetTabStop(true);
  edit->SetText("text");
  // OnEnter, OnExit and OnShow log, so any extra focus change or show during re-creation would
  // appear.
  edit->OnEnter = [&](TObject*) { log.Add("enter"); };
  edit->OnExit = [&](TObject*) { log.Add("exit"); };
  form.OnShow = [&](TObject*) { log.Add("show"); };
  form.Show();
  Pump();
  ASSERT_TRUE(edit->Focused());
  const HWND oldForm = form.Handle(), oldEdit = edit->Handle();
  // Changing the border style replaces the form's window, and the child's window with it.
  form.SetBorderStyle(TBorderStyle::bsDialog);
  Pump();
  EXPECT_NE(form.Handle(), oldForm);
  EXPECT_NE(edit->Handle(), oldEdit);
  EXPECT_EQ(GetParent(edit->Handle()), form.Handle());
  EXPECT_TRUE(IsWindowVisible(edit->Handle()));
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(GetWindowTextString(form.Handle()), "Title");
  EXPECT_EQ(edit->Text(), "text");
  EXPECT_EQ(form.BoundsRect(), Bounds(30, 40, 300, 200));
  // Only the first show and the first focus are logged; the re-creation added nothing.
  EXPECT_EQ(log.Lines, (std::vector<String>{"show", "enter"}));
}

TEST_F(VclControls, AFormDestroyedWithAForeignWindowProcIsReported) {
  std::vector<TControl*> reported;
  // A process-wide hook, saved here and restored before the check so later tests see the original.
  auto saved = OnForeignWindowProc;
  OnForeignWindowProc = [&](TControl* c) { reported.push_back(c); };
  TControl* address = nullptr;
  {
    // Destroyed at the brace while WindowProc is still a replacement, so it must be reported. The
    // address is kept only to compare, never read through.
    TForm form(nullptr);
    address = &form;
    TWndMethod old = form.WindowProc;
    form.WindowProc = [old](TMessage& m) { old(m); };
  }
  {
    TForm tidy(nullptr);  // restored in time: nothing to report
    TWndMethod old = tidy.WindowProc;
    tidy.WindowProc = [old](TMessage& m) { old(m); };
    tidy.WindowProc = old;
  }
  // Restored before checking that only the first form was reported.
  OnForeignWindowProc = saved;
  EXPECT_EQ(reported, std::vector<TControl*>{address});
}

// A control that subclasses a raw child window it makes itself (as a list
// view does with its header): the hook must be installed again for each new
// window.
class THostOfRaw : public TCustomControl {
 public:
  // MakeObjectInstance gives a raw window procedure that forwards to this object's RawProc. It is
  // made once per host and freed in the destructor.
  explicit THostOfRaw(TComponent* AOwner) : TCustomControl(AOwner) {
    FInstance = MakeObjectInstance([this](TMessage& m) { RawProc(m); });
  }
  // The old procedure goes back first so the raw window no longer points at the instance about to
  // be freed.
  ~THostOfRaw() override {
    Unhook();
    FreeObjectInstance(FInstance);
  }
  // Handle of the most recently created raw child; Seen records the messages RawProc picked out.
  HWND Raw = nullptr;
  std::vector<uint32_t> Seen;

 protected:
  // Runs for every host window, including after RecreateWnd. It makes a fresh raw child on the new
  // window and swaps that child's procedure for the instance, keeping the previous one in
  // FOldProc.
  void CreateWnd() override {
    TCustomControl::CreateWnd();
    Raw = CreateWindowEx(0, "STATIC_RAW_V1", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, WindowHandle(), nullptr, nullptr,
                         nullptr);
    FOldProc = reinterpret_cast<WNDPROC>(SetWindowLong(Raw, GWL_WNDPROC, reinterpret_cast<intptr_t>(FInstance)));
  }
  // The raw child's old procedure is put back before the host's window is destroyed.
  void DestroyWnd() override {
    Unhook();
    TCustomControl::DestroyWnd();
  }

 private:
  // Restores only when the raw window still exists and a saved procedure is held. Clearing
  // FOldProc turns a second call, as from the destructor after DestroyWnd, into a no-op.
  void Unhook() {
    if (Raw != nullptr && IsWindow(Raw) && FOldProc != nullptr)
      SetWindowLong(Raw, GWL_WNDPROC, reinterpret_cast<intptr_t>(FOldProc));
    FOldProc = nullptr;
  }
  // Records only WM_USER + 7 and passes every message on to the saved procedure, keeping its
  // result.
  void RawProc(TMessage& m) {
    if (m.Msg == WM_USER + 7) Seen.push_back(m.Msg);
    m.Result = CallWindowProc(FOldProc, Raw, m.Msg, m.WParam, m.LParam);
  }
  WNDPROC FInstance = nullptr;
  WNDPROC FOldProc = nullptr;
};

TEST_F(VclControls, RawChildWindowsAreSubclassedThroughObjectInstances) {
  // Registers the raw class only if it is not yet known, so a repeated run does not register it
  // twice.
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "STATIC_RAW_V1";
  WNDCLASS existing;
  if (!GetClassInfo(nullptr, wc.lpszClassName, &existing)) RegisterClass(wc);
  TForm form(nullptr);
  auto* host = new THostOfRaw(&form);
  host->SetParent(&form);
  form.Show();
  Pump();
  HWND raw1 = host->Raw;
  // Goes through the swapped procedure, so Seen grows to 1.
  SendMessage(raw1, WM_USER + 7, 0, 0);
  EXPECT_EQ(host->Seen.size(), 1u);
  // DestroyWnd unhooks the old raw child and CreateWnd hooks a new one. A message to the new child
  // then brings Seen to 2.
  host->RecreateWnd();
  ASSERT_NE(host->Raw, raw1);
  SendMessage(host->Raw, WM_USER + 7, 0, 0);
  EXPECT_EQ(host->Seen.size(), 2u);
  // Distinct instances are distinct procedures.
  WNDPROC a = MakeObjectInstance([](TMessage&) {});
  WNDPROC b = MakeObjectInstance([](TMessage&) {});
  EXPECT_NE(a, b);
  FreeObjectInstance(a);
  FreeObjectInstance(b);
}

// ---- Parent versus owner ------------------------------------------------------------

TEST_F(VclControls, ParentDestroysChildrenOwnedByOthersAndOwnersFreeTheirOwn) {
  auto owner = std::make_unique<TComponent>(nullptr);
  TComponentRef<TControl> child;
  TComponentRef<TControl> grandChild;
  {
    TForm form(nullptr);
    auto* panel = new TCustomControl(&form);
    panel->SetParent(&form);
    // Parent and owner differ here, so the two lifetimes can be told apart.
    auto* c = new TCustomControl(owner.get());  // owned elsewhere, parented here
    c->SetParent(panel);
    auto* g = new TGraphicControl(owner.get());
    g->SetParent(c);
    child = c;
    grandChild = g;
    form.Show();
    Pump();
    // c and g are both owned by owner, so its count is 2.
    ASSERT_EQ(owner->ComponentCount(), 2);
  }
  // Destroying the form destroys the children parented under it even though owner owns them. Both
  // refs empty and owner's count drops to 0.
  EXPECT_FALSE(child.Assigned());
  EXPECT_FALSE(grandChild.Assigned());
  EXPECT_EQ(owner->ComponentCount(), 0) << "the owner's list followed";

  // The other way round: the owner frees a control first; the parent's
  // lists follow.
  TForm form(nullptr);
  auto* c = new TCustomControl(owner.get());
  c->SetParent(&form);
  auto* g = new TGraphicControl(owner.get());
  g->SetParent(&form);
  form.Show();
  Pump();
  EXPECT_EQ(form.ControlCount(), 2);
  // Freeing the owner deletes c and g, and the form's control count drops from 2 to 0.
  owner.reset();
  EXPECT_EQ(form.ControlCount(), 0);
  Pump();
}

// ---- Reflection -------------------------------------------------------------------------

TEST_F(VclControls, NotificationsAreReflectedToTheChildControl) {
  TEventLog log;
  TForm form(nullptr);
  // The child watches only the reflected CN_ messages, so the log shows what the form forwarded to
  // it.
  auto* child = new TWinProbe(&form, &log, "child", {CN_COMMAND, CN_NOTIFY, CN_DRAWITEM, CN_MEASUREITEM});
  child->SetParent(&form);
  HWND ch = child->Handle();
  HWND fh = form.Handle();
  // lParam carries the child's handle, which is how the form finds the control to reflect to.
  SendMessage(fh, WM_COMMAND, MAKEWPARAM(1, 0), reinterpret_cast<LPARAM>(ch));
  // Only hwndFrom is set; it names the child.
  NMHDR nm;
  nm.hwndFrom = ch;
  SendMessage(fh, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  // hwndItem names the child for the draw request.
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_BUTTON;
  dis.hwndItem = ch;
  SendMessage(fh, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
  // A measure request carries no window handle, so the child is named by its control ID, taken
  // from GWL_ID and passed both as wParam and in CtlID.
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = uint32_t(GetWindowLong(ch, GWL_ID));
  SendMessage(fh, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  EXPECT_EQ(log.Lines,
            (std::vector<String>{"child CN_COMMAND", "child CN_NOTIFY", "child CN_DRAWITEM", "child CN_MEASUREITEM"}));
  // The child's answer is the parent's answer.
  child->Handlers[CN_COMMAND] = [](TMessage& m) {
    m.Result = 42;
    return true;
  };
  EXPECT_EQ(SendMessage(fh, WM_COMMAND, 0, reinterpret_cast<LPARAM>(ch)), 42);
}

// ---- Screen --------------------------------------------------------------------------------

TEST_F(VclControls, ScreenFormsAreInCreationOrder) {
  auto a = std::make_unique<TForm>(nullptr);
  auto b = std::make_unique<TForm>(nullptr);
  auto c = std::make_unique<TForm>(nullptr);
  // Shown in the order c, a, b, yet the list keeps creation order a, b, c, and the last one shown,
  // b, is active.
  c->Show();
  a->Show();
  b->Show();
  Pump();
  ASSERT_EQ(Screen->FormCount(), 3);
  EXPECT_EQ(Screen->Forms(0), a.get());
  EXPECT_EQ(Screen->Forms(1), b.get());
  EXPECT_EQ(Screen->Forms(2), c.get());
  EXPECT_EQ(Screen->ActiveForm(), b.get());
  // Freeing b leaves 3 - 1 = 2 forms with c moving to index 1, and some form is still active.
  b.reset();
  EXPECT_EQ(Screen->FormCount(), 2);
  EXPECT_EQ(Screen->Forms(1), c.get());
  EXPECT_NE(Screen->ActiveForm(), nullptr);
}

TEST_F(VclControls, ScreenCursorOverridesTheControls) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 200);
  auto* c = new TCustomControl(&form);
  c->SetParent(&form);
  c->SetBounds(10, 10, 50, 50);
  c->SetCursor(crHandPoint);
  form.Show();
  // Over the control its own hand cursor shows; the screen cursor then overrides it, even across a
  // fresh move, until crDefault hands control back.
  MoveTo(c, 5, 5);
  EXPECT_EQ(H().Cursor(), Screen->Cursors(crHandPoint));
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(H().Cursor(), Screen->Cursors(crHourGlass));
  MoveTo(c, 6, 6);
  EXPECT_EQ(H().Cursor(), Screen->Cursors(crHourGlass));
  Screen->SetCursor(crDefault);
  EXPECT_EQ(H().Cursor(), Screen->Cursors(crHandPoint));
}

// ---- Actions and scrolling --------------------------------------------------------------

TEST_F(VclControls, ActionsDriveTheirControlsAndUpdateOnIdle) {
  TForm form(nullptr);
  auto* list = new TActionList(&form);
  auto* action = new TAction(&form);
  action->SetActionList(list);
  action->SetCaption("Run");
  auto* button = new TTestButton(&form);
  button->SetParent(&form);
  // Linking the action copies its caption onto the button.
  button->SetAction(action);
  EXPECT_EQ(button->Caption(), "Run");
  int executed = 0, updated = 0;
  bool canRun = true;
  action->OnExecute = [&](TObject*) { ++executed; };
  // Each idle update copies canRun into the action's Enabled, which the action passes on to the
  // button.
  action->OnUpdate = [&](TObject*) {
    ++updated;
    action->SetEnabled(canRun);
  };
  form.Show();
  Pump();
  // DoIdle runs the update, so the button is enabled before the click executes the action once.
  App->DoIdle();
  EXPECT_GE(updated, 1);
  EXPECT_TRUE(button->Enabled());
  ClickAt(button, 5, 5);
  EXPECT_EQ(executed, 1);
  canRun = false;
  App->DoIdle();
  EXPECT_FALSE(button->Enabled()) << "the action's change reached the control";
  // The list may take the execution first.
  canRun = true;
  App->DoIdle();
  // The list marks the execution handled, so the action's own OnExecute is not run and executed
  // stays 1.
  list->OnExecute = [](TBasicAction*, bool& Handled) { Handled = true; };
  ClickAt(button, 5, 5);
  EXPECT_EQ(executed, 1);
  // An action freed first leaves its client alone.
  delete action;
  EXPECT_EQ(button->Action(), nullptr);
  ClickAt(button, 5, 5);
}

TEST_F(VclControls, AutoScrollRangesFollowTheChildrenAndFocusScrollsIntoView) {
  TForm form(nullptr);
  form.SetBorderStyle(TBorderStyle::bsNone);
  // With no border the client area is 200x100.
  form.SetBounds(0, 0, 200, 100);
  auto* far = new TCustomControl(&form);
  far->SetParent(&form);
  far->SetBounds(10, 300, 50, 20);
  far->SetTabStop(true);
  auto* near = new TCustomControl(&form);
  near->SetParent(&form);
  near->SetBounds(10, 10, 50, 20);
  near->SetTabStop(true);
  form.Show();
  Pump();
  // far ends at 300 + 20 = 320, beyond the height of 100, so a vertical bar shows. The widest
  // extent is 10 + 50 = 60, within 200, so there is no horizontal bar.
  EXPECT_EQ(form.VertScrollBar()->Range(), 320);
  EXPECT_TRUE(form.VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(form.HorzScrollBar()->Range(), 60);
  EXPECT_FALSE(form.HorzScrollBar()->IsScrollBarVisible());
  // Focusing far scrolls until it fits inside the client height, and every child's Top shifts by
  // the bar position, as near's 10 - Position shows.
  far->SetFocus();
  Pump();
  EXPECT_GT(form.VertScrollBar()->Position(), 0);
  EXPECT_LE(far->Top() + far->Height(), form.ClientHeight());
  EXPECT_GE(far->Top(), 0);
  EXPECT_EQ(near->Top(), 10 - form.VertScrollBar()->Position());
  TRect r;
  GetWindowRect(far->Handle(), &r);
  // The window itself moved, not just the stored Top.
  EXPECT_EQ(r.Top - form.ClientOrigin().Y, far->Top()) << "the window moved with it";
  // Back at position 0, both controls return to their set tops of 10 and 300.
  form.VertScrollBar()->SetPosition(0);
  EXPECT_EQ(near->Top(), 10);
  EXPECT_EQ(far->Top(), 300);
}

}  // namespace
