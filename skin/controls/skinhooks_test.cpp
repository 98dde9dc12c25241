// A caller's handler of a skinned control's own event may free the control
// there and then: the control touches nothing of itself afterwards (the
// cases run clean under the sanitizers) and the form answers on.
#include <gtest/gtest.h>

#include <functional>

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/menus.h"

#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "skin/controls/scrollbar.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skinchecklistbox.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlistbox.h"
#include "skin/controls/skinmemo.h"
#include "skin/controls/skinmenuspeedbutton.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinprogressdialog.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/skintabcontrol.h"
#include "skin/controls/slider.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/controls/updown.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinpopupmenu.h"

namespace {

// Each case gets a shown form holding one extra button, Other. Counting its clicks shows after
// every case that the form still takes input.
class SkinControlHooks : public TSkinKitTest {
 public:
  void SetUp() override {
    TSkinKitTest::SetUp();
    // Other lies to the right of every rectangle the cases use (x up to 230), so no case's control
    // covers it.
    Other = Add<TbsSkinButton>(TRect{240, 200, 310, 225});
    Other->OnClick = [this](TObject*) { ++OtherClicks; };
    ShowForm();
  }
  // The form is owner and parent. R gives position and size, so {10,40,210,59} makes a 200×19
  // control at (10,40).
  template <class T>
  T* Add(const TRect& R) {
    auto* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    return c;
  }
  // The pointer moves to P, then the left button goes down or up there.
  void DownAt(const TPoint& P) {
    // Moving the clock past the double-click time makes each press a fresh single click, not the
    // second half of a double click with the previous case's press.
    Clock().Advance(GetDoubleClickTime() + 1);
    H().MouseMove(P.X, P.Y);
    H().MouseDown(P.X, P.Y);
    // Pumping delivers the queued mouse messages, so the handler the press fires has run before
    // DownAt returns.
    Pump();
  }
  void UpAt(const TPoint& P) {
    // There is no clock step here, so the release pairs with the press before it as one click.
    H().MouseMove(P.X, P.Y);
    H().MouseUp(P.X, P.Y);
    Pump();
  }
  // Where the click lands is taken first: the control may be gone after.
  void Click(TControl* C, int32_t X, int32_t Y) {
    const TPoint p = At(C, X, Y);
    // The point was computed from C beforehand, so the release is sent even if the press's handler
    // freed C.
    DownAt(p);
    UpAt(p);
  }
  void ClickItem(TListBox* L, int32_t Index, int32_t X) {
    // The click goes to the vertical middle of the item's row; a row with top 18 and height 18 is
    // clicked at y 27.
    const TRect r = L->ItemRect(Index);
    Click(L, X, r.Top + r.Height() / 2);
  }
  void Focus(TWinControl* C) {
    // Focus messages are pumped before any key is pressed, so the key goes to C.
    C->SetFocus();
    Pump();
  }

  // A menu of two items on a skin form, opened by the menu buttons.
  TbsSkinPopupMenu* PopupMenu() {
    // A skin form is attached only once and then reused; the test loop finds it through the same
    // lookup to close any menu left open.
    if (FindFormSkinForm(Form.get()) == nullptr) new TbsSkinForm(Form.get());
    // The popup is owned by the form, and its items by the popup.
    auto* popup = new TbsSkinPopupMenu(Form.get());
    for (const char* caption : {"One", "Two"}) {
      auto* item = new TMenuItem(popup);
      item->SetCaption(caption);
      popup->Items()->Add(item);
    }
    return popup;
  }

  TbsSkinButton* Other = nullptr;
  // Each case compares this count before and after one click on Other.
  int32_t OtherClicks = 0;
};

using TFree = std::function<void()>;
using TEvent = std::function<void(TObject*)>;

// Adapts a free callback to a component event by dropping the sender.
TEvent Calls(TFree Free) {
  return [Free](TObject*) { Free(); };
}

// Four items in a fixed order, so an index picks a known item: 1 is "bravo" and 2 is "charlie".
void AddItems(TStrings* Items) {
  for (const char* s : {"alpha", "bravo", "charlie", "delta"}) Items->Add(s);
}

struct THookCase {
  // Shown by SCOPED_TRACE when a check in that case fails.
  const char* Name;
  // Makes the control on the form with a handler that calls Free; answers
  // the component the handler frees.
  std::function<TComponent*(SkinControlHooks&, TFree)> Make;
  // Drives the path that fires the handler.
  std::function<void(SkinControlHooks&, TComponent*)> Drive;
};

template <class T>
T* As(TComponent* C) {
  // An unchecked cast; each Drive uses the type its Make created.
  return static_cast<T*>(C);
}

// The cases run in this order on one fixture, so state carries from one to the next. The menu
// button cases come last because they leave a skin form on the test form.
const THookCase kCases[] = {
    {"scroll bar OnChange of a page click",
     [](SkinControlHooks& T, TFree Free) {
       // The click at x 150 lands between the two arrow ends of the 200-wide bar, at mid-height (y
       // 9 of 19).
       auto* b = T.Add<TbsSkinScrollBar>(TRect{10, 40, 210, 59});
       b->OnChange = Calls(Free);
       return b;
     },
     [](SkinControlHooks& T, TComponent* V) { T.Click(As<TControl>(V), 150, 9); }},
    {"scroll bar OnUpButtonClick of an arrow click",
     [](SkinControlHooks& T, TFree Free) {
       auto* b = T.Add<TbsSkinScrollBar>(TRect{10, 40, 210, 59});
       // Both arrow handlers free the bar, so a click 5 pixels in frees it whichever arrow sits at
       // that end.
       b->OnUpButtonClick = Calls(Free);
       b->OnDownButtonClick = Calls(Free);
       return b;
     },
     [](SkinControlHooks& T, TComponent* V) { T.Click(As<TControl>(V), 5, 9); }},
    {"check box freed by a group member's OnClick",
     [](SkinControlHooks& T, TFree Free) {
       // Here the freed control, a, is not the one whose event fires. Checking a in group 1
       // unchecks b, whose OnClick deletes a while a's SetChecked is still running.
       auto* a = T.Add<TbsSkinCheckRadioBox>(TRect{10, 70, 160, 95});
       auto* b = T.Add<TbsSkinCheckRadioBox>(TRect{170, 70, 230, 95});
       a->SetGroupIndex(1);
       b->SetGroupIndex(1);
       b->SetChecked(true);
       b->OnClick = Calls(Free);
       // b stays on the form after the case, owned by it.
       return a;
     },
     [](SkinControlHooks&, TComponent* V) { As<TbsSkinCheckRadioBox>(V)->SetChecked(true); }},
    {"combo box OnClick of an item picked in its list",
     [](SkinControlHooks& T, TFree Free) {
       auto* b = T.Add<TbsSkinComboBox>(TRect{10, 10, 130, 30});
       AddItems(b->Items());
       b->OnClick = Calls(Free);
       return b;
     },
     [](SkinControlHooks& T, TComponent* V) {
       auto* b = As<TbsSkinComboBox>(V);
       // The click at x 110 near the right end of the 120-wide box opens the list; the item click
       // then picks "charlie" at x 5 in the drop-down list.
       T.Click(b, 110, 10);
       T.ClickItem(b->ListBox()->ListBox(), 2, 5);
     }},
    // A repaint of the box with an owner-drawn item: the paint ends there.
    {"combo box OnComboBoxDrawItem in a repaint",
     [](SkinControlHooks& T, TFree Free) {
       auto* b = T.Add<TbsSkinComboBox>(TRect{10, 10, 130, 30});
       AddItems(b->Items());
       // With a selected item, the repaint has an item to draw through OnComboBoxDrawItem.
       b->SetItemIndex(1);
       b->OnComboBoxDrawItem = [Free](TCanvas*, int32_t, int32_t, int32_t, TRect, TOwnerDrawState) { Free(); };
       return b;
     },
     [](SkinControlHooks&, TComponent* V) { As<TControl>(V)->Repaint(); }},
    {"tab control OnDrawSkinTab in a repaint",
     [](SkinControlHooks& T, TFree Free) {
       auto* t = T.Add<TbsSkinTabControl>(TRect{10, 10, 210, 110});
       for (const char* s : {"One", "Two"}) t->Tabs()->Add(s);
       // OnDrawSkinTab() yields the handler slot, which is assigned directly.
       t->OnDrawSkinTab() = [Free](int32_t, const TRect&, bool, bool, TCanvas*) { Free(); };
       return t;
     },
     [](SkinControlHooks&, TComponent* V) { As<TControl>(V)->Repaint(); }},
    {"edit combo box OnChange of the Down key",
     [](SkinControlHooks& T, TFree Free) {
       auto* b = T.Add<TbsSkinComboBox>(TRect{10, 10, 130, 30});
       b->SetStyle(TbsSkinCustomComboBoxStyle::bscbEditStyle);
       AddItems(b->Items());
       // Starting at item 0 means Down moves to item 1 and changes the text, which fires OnChange.
       b->SetItemIndex(0);
       b->OnChange = Calls(Free);
       return b;
     },
     [](SkinControlHooks& T, TComponent* V) {
       T.Focus(As<TWinControl>(V));
       T.Press(VK_DOWN);
     }},
    {"spin edit OnChange of its up button",
     [](SkinControlHooks& T, TFree Free) {
       auto* e = T.Add<TbsSkinSpinEdit>(TRect{10, 10, 130, 30});
       e->OnChange = Calls(Free);
       return e;
     },
     [](SkinControlHooks& T, TComponent* V) { T.Click(As<TControl>(V), 110, 5); }},
    {"up-down OnChange of a click",
     [](SkinControlHooks& T, TFree Free) {
       auto* u = T.Add<TbsSkinUpDown>(TRect{10, 10, 60, 35});
       u->OnChange = Calls(Free);
       return u;
     },
     [](SkinControlHooks& T, TComponent* V) { T.Click(As<TControl>(V), 40, 12); }},
    {"slider OnChange of the Right key",
     [](SkinControlHooks& T, TFree Free) {
       auto* s = T.Add<TbsSkinSlider>(TRect{10, 10, 160, 50});
       s->OnChange = Calls(Free);
       return s;
     },
     [](SkinControlHooks& T, TComponent* V) {
       T.Focus(As<TWinControl>(V));
       T.Press(VK_RIGHT);
     }},
    {"check list box OnClickCheck of a click on a check",
     [](SkinControlHooks& T, TFree Free) {
       auto* l = T.Add<TbsSkinCheckListBox>(TRect{10, 10, 160, 110});
       AddItems(l->Items());
       // The handler is set through a setter, not a field.
       l->SetOnClickCheck(Calls(Free));
       return l;
     },
     [](SkinControlHooks& T, TComponent* V) { T.ClickItem(As<TbsSkinCheckListBox>(V)->ListBox(), 1, 8); }},
    {"list box OnListBoxClick of an item click",
     [](SkinControlHooks& T, TFree Free) {
       auto* l = T.Add<TbsSkinListBox>(TRect{10, 10, 160, 110});
       AddItems(l->Items());
       l->OnListBoxClick = Calls(Free);
       return l;
     },
     [](SkinControlHooks& T, TComponent* V) { T.ClickItem(As<TbsSkinListBox>(V)->ListBox(), 1, 30); }},
    // The paint ends where the handler freed the list; the form paints on.
    {"list box OnDrawItem in a paint",
     [](SkinControlHooks& T, TFree Free) {
       auto* l = T.Add<TbsSkinListBox>(TRect{10, 10, 160, 110});
       AddItems(l->Items());
       l->OnDrawItem = [Free](TCanvas*, int32_t, int32_t, int32_t, TRect, TOwnerDrawState) { Free(); };
       return l;
     },
     [](SkinControlHooks& T, TComponent*) { T.Pump(); }},
    {"panel OnChecked of a caption click",
     [](SkinControlHooks& T, TFree Free) {
       auto* p = T.Add<TbsSkinPanel>(TRect{10, 10, 160, 110});
       // Caption mode with checked mode makes the caption strip clickable; the click at y 10 falls
       // in it.
       p->SetCaptionMode(true);
       p->SetCheckedMode(true);
       p->OnChecked = Calls(Free);
       return p;
     },
     [](SkinControlHooks& T, TComponent* V) { T.Click(As<TControl>(V), 40, 10); }},
    {"speed button OnMouseEnter",
     [](SkinControlHooks& T, TFree Free) {
       auto* b = T.Add<TbsSkinSpeedButton>(TRect{10, 10, 40, 40});
       b->OnMouseEnter = Calls(Free);
       return b;
     },
     [](SkinControlHooks& T, TComponent* V) {
       // The pointer first rests on the form away from the button, so the next move is an entry
       // that fires OnMouseEnter.
       T.MoveTo(T.Form.get(), 200, 150);
       T.MoveTo(As<TControl>(V), 15, 15);
     }},
    {"spin edit OnMouseEnter of its editor",
     [](SkinControlHooks& T, TFree Free) {
       auto* e = T.Add<TbsSkinSpinEdit>(TRect{10, 10, 130, 30});
       e->OnMouseEnter = Calls(Free);
       return e;
     },
     [](SkinControlHooks& T, TComponent* V) {
       // The same entry as above, this time at (30, 10) on the spin edit, where the case name puts
       // its editor.
       T.MoveTo(T.Form.get(), 200, 150);
       T.MoveTo(As<TControl>(V), 30, 10);
     }},
    {"skinned edit OnChange of a typed key",
     [](SkinControlHooks& T, TFree Free) {
       auto* e = T.Add<TbsSkinCustomEdit>(TRect{10, 10, 130, 30});
       // Each skinned edit and memo is given the fixture's skin before its handler is set.
       e->SetSkinData(T.Skin.get());
       e->OnChange = Calls(Free);
       return e;
     },
     [](SkinControlHooks& T, TComponent* V) {
       T.Focus(As<TWinControl>(V));
       // The typed text is pumped so the change message reaches OnChange within the case.
       T.H().TypeText("a");
       T.Pump();
     }},
    {"skinned edit OnChange of a paste",
     [](SkinControlHooks& T, TFree Free) {
       auto* e = T.Add<TbsSkinCustomEdit>(TRect{10, 10, 130, 30});
       e->SetSkinData(T.Skin.get());
       e->OnChange = Calls(Free);
       return e;
     },
     [](SkinControlHooks& T, TComponent* V) {
       T.Focus(As<TWinControl>(V));
       // The clipboard is filled before Ctrl+V, so the paste inserts text and fires OnChange.
       Clipboard()->SetAsText("pasted");
       T.Press('V', hkCtrl);
     }},
    {"skinned memo OnChange of a typed key",
     [](SkinControlHooks& T, TFree Free) {
       auto* m = T.Add<TbsSkinMemo>(TRect{10, 10, 160, 110});
       m->SetSkinData(T.Skin.get());
       m->OnChange = Calls(Free);
       return m;
     },
     [](SkinControlHooks& T, TComponent* V) {
       T.Focus(As<TWinControl>(V));
       T.H().TypeText("a");
       T.Pump();
     }},
    {"skinned memo OnChange of a paste",
     [](SkinControlHooks& T, TFree Free) {
       auto* m = T.Add<TbsSkinMemo>(TRect{10, 10, 160, 110});
       m->SetSkinData(T.Skin.get());
       m->OnChange = Calls(Free);
       return m;
     },
     [](SkinControlHooks& T, TComponent* V) {
       T.Focus(As<TWinControl>(V));
       Clipboard()->SetAsText("pasted");
       T.Press('V', hkCtrl);
     }},
    // The window's WM_SIZE fires OnResize inside the resize.
    {"combo box OnResize of a resize",
     [](SkinControlHooks& T, TFree Free) {
       auto* b = T.Add<TbsSkinComboBox>(TRect{10, 10, 130, 30});
       b->SetSkinData(T.Skin.get());
       b->OnResize = Calls(Free);
       return b;
     },
     [](SkinControlHooks&, TComponent* V) { As<TControl>(V)->SetWidth(150); }},
    {"skinned edit OnResize of a resize",
     [](SkinControlHooks& T, TFree Free) {
       auto* e = T.Add<TbsSkinCustomEdit>(TRect{10, 10, 130, 30});
       e->SetSkinData(T.Skin.get());
       e->OnResize = Calls(Free);
       return e;
     },
     [](SkinControlHooks&, TComponent* V) { As<TControl>(V)->SetWidth(150); }},
    {"progress dialog OnShow",
     [](SkinControlHooks&, TFree Free) {
       // The dialog has no owner and no parent, so only the handler's delete frees it.
       auto* d = new TbsSkinProgressDialog(nullptr);
       d->OnShow = Calls(Free);
       return d;
     },
     [](SkinControlHooks&, TComponent* V) { As<TbsSkinProgressDialog>(V)->Execute(true); }},
    // Last: the skin form stays on the test form.
    {"menu speed button OnShowTrackMenu",
     [](SkinControlHooks& T, TFree Free) {
       auto* b = T.Add<TbsSkinMenuSpeedButton>(TRect{10, 10, 70, 30});
       // The click at (20, 10) on the 60×20 button opens its popup, which fires OnShowTrackMenu.
       b->SetSkinPopupMenu(T.PopupMenu());
       b->OnShowTrackMenu = Calls(Free);
       return b;
     },
     [](SkinControlHooks& T, TComponent* V) { T.Click(As<TControl>(V), 20, 10); }},
    // The menu still opens, with no opener.
    {"menu speed button freed by its menu's OnPopup",
     [](SkinControlHooks& T, TFree Free) {
       auto* b = T.Add<TbsSkinMenuSpeedButton>(TRect{10, 10, 70, 30});
       TbsSkinPopupMenu* popup = T.PopupMenu();
       // Here the menu's OnPopup frees the button that opened it.
       popup->OnPopup = Calls(Free);
       b->SetSkinPopupMenu(popup);
       return b;
     },
     [](SkinControlHooks& T, TComponent* V) {
       T.Click(As<TControl>(V), 20, 10);
       EXPECT_TRUE(FindFormSkinForm(T.Form.get())->SkinMenu()->IsOpen);
     }},
};

TEST_F(SkinControlHooks, AHandlerFreeingItsControlEndsThePathThere) {
  // All cases share one fixture and run in sequence; SCOPED_TRACE labels any failure with the
  // case's name.
  for (const THookCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    TComponent* victim = nullptr;
    int32_t frees = 0;
    // victim is captured by reference because Make returns before it is assigned. Only the first
    // call deletes, so a handler that fires twice shows frees == 2 without a second delete.
    const TFree free = [&victim, &frees] {
      if (frees++ == 0) delete victim;
    };
    victim = c.Make(*this, free);
    // The reference is taken right after Make; the test expects it to read unassigned once the
    // victim is deleted.
    const TComponentRef<TComponent> ref(victim);
    c.Drive(*this, victim);
    // Messages queued by Drive are delivered before anything is checked.
    Pump();
    // Any skin menu left open by the menu cases is closed, so the later click on Other reaches the
    // button and not the menu.
    if (TbsSkinForm* sf = FindFormSkinForm(Form.get())) sf->SkinMenu()->CloseMenu();
    Pump();
    EXPECT_EQ(frees, 1) << "the handler ran once";
    EXPECT_FALSE(ref.Assigned());
    // The count is taken before the click, so each case checks exactly one new click on Other.
    const int32_t before = OtherClicks;
    Click(Other, 35, 12);
    EXPECT_EQ(OtherClicks, before + 1) << "the form answers";
  }
}

}  // namespace
