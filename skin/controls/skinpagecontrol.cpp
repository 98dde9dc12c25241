/*
 * Builds a page control whose painting, hot tracking and tab scroller are handed to the
 * TbsSkinTabs helper FTabs. FTabs reads the pages back through the item callbacks that this class
 * implements. Window creation, loading, notifications, skin changes and processed messages reach
 * FTabs after the base class has handled them. Base calls that can fire user events run inside
 * Survives, and nothing touches the control afterwards if a handler freed it. Tab sheets paint
 * their background from a wallpaper, from the owning skinned page control's description, or in
 * plain button-face colour, and they tell windowed children when a stretched description is
 * resized.
 */
#include "skin/controls/skinpagecontrol.h"

#include "platform/gui/dcscope.h"
#include "platform/gui/gdi.h"
#include "platform/gui/syscolors.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/messages.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/updown.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinmessages.h"

// ---- TbsSkinPageControl ----------------------------------------------------------------

TbsSkinPageControl::TbsSkinPageControl(TComponent* AOwner) : TPageControl(AOwner), FTabs(this, this) {
  // The control's Font starts as a copy of the helper's default font, so the unskinned tab text
  // uses the same face.
  Font()->Assign(FTabs.DefaultFont.get());
}

// The scroller belongs to FTabs and is released before the member itself is destroyed.
TbsSkinPageControl::~TbsSkinPageControl() { FTabs.FreeScroller(); }

int32_t TbsSkinPageControl::VisibleTabCount() { return Tabs()->Count(); }

int32_t TbsSkinPageControl::ItemOfTab(int32_t Tab) {
  // Tab is a visible-tab index. The object stored with that tab is taken as its sheet, and its
  // PageIndex is returned. Out of range or no object gives -1.
  if (Tab < 0 || Tab >= Tabs()->Count()) return -1;
  auto* page = static_cast<TTabSheet*>(Tabs()->Objects(Tab));
  return page != nullptr ? page->PageIndex() : -1;
}

// Item is a page index as ItemOfTab returns it; Pages(Item) is not range-checked here.
String TbsSkinPageControl::ItemText(int32_t Item) { return Pages(Item)->Caption(); }
int32_t TbsSkinPageControl::ItemImageIndex(int32_t Item) { return Pages(Item)->ImageIndex(); }
bool TbsSkinPageControl::ItemEnabled(int32_t Item) { return Pages(Item)->Enabled(); }

void TbsSkinPageControl::SetSkinData(TbsSkinData* Value) { FTabs.SetSkinData(Value, this); }

void TbsSkinPageControl::CreateWnd() {
  TPageControl::CreateWnd();
  // The helper is told only after the base has created the window, so a handle exists for it.
  FTabs.WindowCreated();
}

void TbsSkinPageControl::Notification(TComponent* AComponent, TOperation Operation) {
  TPageControl::Notification(AComponent, Operation);
  // FTabs gets every removal notice too, so it can react to components it refers to.
  FTabs.Notification(AComponent, Operation);
}

void TbsSkinPageControl::ApplyTabSize(int32_t H) { FTabs.ApplyTabSize(H); }

void TbsSkinPageControl::ChangeSkinData() {
  // Order matters: reload the description, apply its font, take the tab height from it, then drop
  // and rebuild the scroller for the new tab sizes, and finally repaint the active sheet, whose
  // background also comes from the description.
  FTabs.GetSkinData();
  FTabs.ApplyFont();
  ApplyTabSize(FTabs.TabSizeHeight());
  FTabs.FreeScroller();
  UpdateScroller();
  if (ActivePage() != nullptr) ActivePage()->Invalidate();
}

void TbsSkinPageControl::UpdateTabSize() {
  // Keeps the current tab width. Multi-line rows wrap instead of scrolling, so the scroller is
  // released for them.
  SetTabSize(TabWidth(), FTabs.TabSizeHeight());
  if (MultiLine()) FTabs.FreeScroller();
  Realign();
}

void TbsSkinPageControl::SetTabsBGTransparent(bool Value) { FTabs.SetTabsBGTransparent(Value); }

void TbsSkinPageControl::SetDefaultItemHeight(int32_t Value) { FTabs.SetDefaultItemHeight(Value); }

void TbsSkinPageControl::Loaded() {
  TPageControl::Loaded();
  FTabs.Loaded();
}

void TbsSkinPageControl::Change() {
  // The scroller is placed before the base fires OnChange. If that handler frees the control, the
  // repaints are skipped.
  FTabs.PlaceScroller();
  if (!Survives([this] { TPageControl::Change(); })) return;
  Invalidate();
  if (ActivePage() != nullptr) ActivePage()->Invalidate();
}

void TbsSkinPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Only a left press updates the hot tab, and only if the control survived the base handling.
  if (Survives([&] { TPageControl::MouseDown(Button, Shift, X, Y); }) && Button == TMouseButton::mbLeft)
    FTabs.TrackHotTab(X, Y);
}

void TbsSkinPageControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (Survives([&] { TPageControl::MouseMove(Shift, X, Y); })) FTabs.TrackHotTab(X, Y);
}

// The handling may fire OnChange or another event whose handler frees the control.
void TbsSkinPageControl::WndProc(TMessage& Message) {
  if (Survives([&] { TPageControl::WndProc(Message); })) FTabs.AfterWndProc(Message, true, true);
}

void TbsSkinPageControl::WMEraseBkgnd(TMessage& Message) {
  // Result 1 reports the background as erased. While pages exist nothing is drawn here, and
  // PaintWindow and the sheets cover the area.
  Message.Result = 1;
  if (PageCount() > 0) return;
  FTabs.GetSkinData();
  if (!FTabs.Described()) {
    TPageControl::Dispatch(Message);
    return;
  }
  TCanvas c;
  // The borrowed DC from WParam is wrapped in a temporary canvas and detached again before c goes
  // out of scope.
  c.SetHandle(reinterpret_cast<HDC>(Message.WParam));
  FTabs.FillBackground(&c, TRect{0, 0, Width(), Height()});
  c.SetHandle(nullptr);
}

void TbsSkinPageControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case WM_HSCROLL:
      if (Survives([&] { TPageControl::Dispatch(Message); })) Invalidate();
      break;
    case CM_MOUSELEAVE:
      if (Survives([&] { TPageControl::Dispatch(Message); }))
        FTabs.MouseLeave(reinterpret_cast<TControl*>(Message.LParam));
      break;
    case WM_SKIN_PARENTCHANGED:
      // A parent's background change matters only when the tab row is drawn transparently over it.
      if (FTabs.TabsBGTransparent) Invalidate();
      break;
    default: TPageControl::Dispatch(Message); break;
  }
}

void TbsSkinPageControl::PaintWindow(HDC DC) {
  // A zero-sized window returns before the canvas is bound to DC.
  if (Width() <= 0 || Height() <= 0) return;
  FTabs.GetSkinData();
  TDCCanvasScope canvas(Canvas(), DC);
  TRect F = FTabs.FrameRect();
  if (FTabs.Described())
    FTabs.PaintPageFrame(Canvas(), F);
  else
    FTabs.PaintDefaultFrame(Canvas());
  // When PaintTabRow reports false, the scope is told to Forget before it ends.
  if (!FTabs.PaintTabRow(Canvas(), F)) canvas.Forget();
}

// ---- Tab sheets --------------------------------------------------------------------------

TbsSkinCustomTabSheet::TbsSkinCustomTabSheet(TComponent* AOwner)
    : TTabSheet(AOwner), FWallPaper(std::make_unique<TBitmap>()) {
  // The sheet fills the page area, accepts child controls, stays invisible at design time and
  // starts hidden.
  SetAlign(TAlign::alClient);
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csAcceptsControls);
  style.Include(TControlStyleItem::csNoDesignVisible);
  SetControlStyle(style);
  SetVisible(false);
}

// Detaches from the page control first, so that control's page list no longer holds the sheet.
TbsSkinCustomTabSheet::~TbsSkinCustomTabSheet() { SetPageControl(nullptr); }

void TbsSkinCustomTabSheet::SetWallPaper(TBitmap* Value) {
  // Assign copies into the sheet's own bitmap; the caller keeps Value. Only design time
  // invalidates here.
  FWallPaper->Assign(Value);
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) Invalidate();
}

void TbsSkinCustomTabSheet::CreateParams(TCreateParams& Params) {
  TTabSheet::CreateParams(Params);
  // Without the redraw-on-resize class styles, a resize does not repaint the whole window by
  // itself; WMSize repaints explicitly.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TbsSkinCustomTabSheet::PaintBackground(TCanvas* C) {
  const TRect all{0, 0, Width(), Height()};
  // Precedence: a non-empty wallpaper stretched over the whole sheet, then the page control's
  // description, then solid clBtnFace.
  if (!FWallPaper->Empty()) {
    FillSkinTiles(C, FWallPaper.get(), all, false, TbsStretchType::stFull);
    return;
  }
  // Only a TbsSkinPageControl owner supplies a description; any other owner gets the plain fill.
  auto* pc = dynamic_cast<TbsSkinPageControl*>(PageControl());
  TbsSkinTabs* tabs = pc != nullptr ? &pc->Painter() : nullptr;
  if (tabs != nullptr) tabs->GetSkinData();
  if (tabs == nullptr || !tabs->Described()) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(all);
    return;
  }
  tabs->FillBackground(C, all);
}

void TbsSkinCustomTabSheet::WMEraseBkgnd(TMessage& Message) {
  Message.Result = 1;
  // A zero-sized sheet or one with no page control still reports the background as erased but
  // draws nothing.
  if (Width() <= 0 || Height() <= 0 || PageControl() == nullptr) return;
  TCanvas c;
  c.SetHandle(reinterpret_cast<HDC>(Message.WParam));
  PaintBackground(&c);
  c.SetHandle(nullptr);
}

// A stretched background changes with the size: transparent children follow.
void TbsSkinCustomTabSheet::WMSize(TMessage& Message) {
  // The base handles the resize first; if a handler freed the sheet, it stops there.
  if (!Survives([&] { TTabSheet::Dispatch(Message); })) return;
  Repaint();
  auto* pc = dynamic_cast<TbsSkinPageControl*>(PageControl());
  // Children are notified only with non-empty skin data whose description uses a stretch effect; a
  // tiled background keeps its pattern in place as the size changes.
  if (pc == nullptr || pc->SkinData() == nullptr || pc->SkinData()->Empty) return;
  pc->Painter().GetSkinData();
  if (!pc->Painter().Described() || !pc->Painter().Description().StretchEffect) return;
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(Controls(i))) SendMessage(w->Handle(), WM_SKIN_PARENTCHANGED, 0, 0);
}

void TbsSkinCustomTabSheet::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    case WM_SIZE: WMSize(Message); break;
    default: TTabSheet::Dispatch(Message); break;
  }
}
