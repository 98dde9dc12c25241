// The framework's status bar, tool bar, cool bar and control bar over the
// native bar classes.
#include "platform/vcl/comctrls_bars.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/dcscope.h"
#include "platform/vcl/comctrls_common.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/menus.h"
#include "platform/rtl/scopeguard.h"

namespace {

// Lends Canvas (Owner's) to a drawing handler on DC for the duration of
// Draw; answers whether Owner still stands.
template <class DrawFn>
bool DrawOnCanvas(TComponent* Owner, TCanvas* Canvas, HDC DC, TFont* Font, TBrush* Brush, DrawFn&& Draw) {
  // Binds the owner's canvas to the item's DC for the duration of the drawing and gives it the
  // owner's font and brush. If the owner is freed during Draw, the scope is told to forget the
  // canvas, which went with the owner, and false is returned.
  TDCCanvasScope canvas(Canvas, DC);
  Canvas->Font()->Assign(Font);
  Canvas->Brush()->Assign(Brush);
  if (Owner->Survives(std::forward<DrawFn>(Draw))) return true;
  canvas.Forget();
  return false;
}

}  // namespace

// ================================================================================
// TStatusBar
// ================================================================================

void TStatusPanel::Assign(TPersistent* Source) {
  // Copies all of a panel's own fields and reports one change for the whole set. A source of
  // another type goes to the base Assign.
  if (auto* p = dynamic_cast<TStatusPanel*>(Source)) {
    FText = p->FText;
    FWidth = p->FWidth;
    FAlignment = p->FAlignment;
    FBevel = p->FBevel;
    FStyle = p->FStyle;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TStatusPanel::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  Changed(false);
}

// A width change moves the edges of every later panel, so it asks for the whole bar
// (Changed(true)). The other setters ask for a single panel.
void TStatusPanel::SetWidth(int32_t Value) {
  if (Value == FWidth) return;
  FWidth = Value;
  Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
  if (Value == FBevel) return;
  FBevel = Value;
  Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed(false);
}

TStatusPanels::TStatusPanels(TStatusBar* StatusBar)
    : TCollection(CollectionItemFactory<TStatusPanel>()), FStatusBar(StatusBar) {}

TPersistent* TStatusPanels::GetOwner() const { return FStatusBar; }

// A null item means the whole collection changed, so every panel is laid out again. Otherwise only
// that panel's text and style are re-sent.
void TStatusPanels::Update(TCollectionItem* Item) {
  if (Item != nullptr)
    FStatusBar->UpdatePanel(static_cast<TStatusPanel*>(Item));
  else
    FStatusBar->UpdatePanels();
}

// The bar is aligned to the bottom and owns its panel collection. The control canvas is bound to
// the bar so DrawOnCanvas can lend it to OnDrawPanel.
TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csClickEvents,
                                TControlStyleItem::csDoubleClicks, TControlStyleItem::csOpaque});
  SetColor(clBtnFace);
  SetBounds(0, 0, 200, 19);
  SetAlign(TAlign::alBottom);
  FPanels = std::make_unique<TStatusPanels>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

TStatusBar::~TStatusBar() = default;

// CCS_NORESIZE and CCS_NOPARENTALIGN keep the native bar from sizing and placing itself, which
// leaves bounds and alignment to the framework. The size grip is a creation style, hence the
// recreate in SetSizeGrip.
void TStatusBar::CreateParams(TCreateParams& Params) {
  RegisterComBarClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "msctls_statusbar32");
  Params.Style |= CCS_NORESIZE | CCS_NOPARENTALIGN;
  if (FSizeGrip) Params.Style |= SBARS_SIZEGRIP;
}

void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdatePanels();
}

// The low bits of wParam carry the part index and the rest carries bevel and drawing flags. In
// simple mode the parts are hidden, so nothing is sent. Owner-drawn panels send no text and are
// painted through CN_DRAWITEM.
void TStatusBar::UpdatePanel(TStatusPanel* Panel) {
  if (!HandleAllocated() || FSimplePanel) return;
  uint32_t flags = uint32_t(Panel->Index());
  switch (Panel->Bevel()) {
    case TStatusPanelBevel::pbNone: flags |= SBT_NOBORDERS; break;
    case TStatusPanelBevel::pbRaised: flags |= SBT_POPOUT; break;
    default: break;
  }
  if (Panel->Style() == TStatusPanelStyle::psOwnerDraw) {
    Perform(SB_SETTEXT, flags | SBT_OWNERDRAW, LPARAM(Panel->Index()));
    return;
  }
  String text = Panel->Text();
  // The native status bar centres text after one leading tab and right-aligns it after two.
  if (Panel->Alignment() == TAlignment::taCenter) text = "\t" + text;
  if (Panel->Alignment() == TAlignment::taRightJustify) text = "\t\t" + text;
  Perform(SB_SETTEXT, flags, reinterpret_cast<LPARAM>(text.c_str()));
}

// In simple mode only the simple text is sent. Otherwise the right edges are running sums of the
// widths, and the last part gets -1 so it reaches the bar's edge. Example: widths 50, 80, 30 give
// edges 50, 130, -1, and the last width is never used.
void TStatusBar::UpdatePanels() {
  if (!HandleAllocated()) return;
  Perform(SB_SIMPLE, FSimplePanel ? 1 : 0, 0);
  if (FSimplePanel) {
    Perform(SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>(FSimpleText.c_str()));
    return;
  }
  const int32_t n = FPanels->Count();
  // At least one part is kept, so a bar with no panels still has a single full-width part, which
  // is cleared right after.
  std::vector<int32_t> rights(size_t(std::max(n, 1)), -1);
  int32_t edge = 0;
  // The last panel takes the rest of the bar.
  for (int32_t i = 0; i + 1 < n; ++i) rights[size_t(i)] = edge += FPanels->Items(i)->Width();
  Perform(SB_SETPARTS, WPARAM(rights.size()), reinterpret_cast<LPARAM>(rights.data()));
  if (n == 0) Perform(SB_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  for (int32_t i = 0; i < n; ++i) UpdatePanel(FPanels->Items(i));
}

void TStatusBar::SetSimplePanel(bool Value) {
  if (Value == FSimplePanel) return;
  FSimplePanel = Value;
  UpdatePanels();
}

// The text is always stored but shown only while the bar is in simple mode. UpdatePanels sends it
// when that mode is turned on.
void TStatusBar::SetSimpleText(const String& Value) {
  FSimpleText = Value;
  if (HandleAllocated() && FSimplePanel) Perform(SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TStatusBar::SetSizeGrip(bool Value) {
  if (Value == FSizeGrip) return;
  FSizeGrip = Value;
  RecreateWnd();
}

// Without a handler, the panel is filled with the canvas brush that DrawOnCanvas copied from the
// bar.
void TStatusBar::DrawPanel(TStatusPanel* Panel, const TRect& Rect) {
  if (OnDrawPanel)
    FireEvent(OnDrawPanel, this, Panel, Rect);
  else
    FCanvas->FillRect(Rect);
}

// itemID is the part index. Parts with no matching panel are ignored. The result 1 reports the
// item as drawn in every case.
void TStatusBar::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_DRAWITEM) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
    if (d != nullptr && int32_t(d->itemID) < FPanels->Count()) {
      TStatusPanel* panel = FPanels->Items(int32_t(d->itemID));
      DrawOnCanvas(this, FCanvas.get(), d->hDC, Font(), Brush(), [&] { DrawPanel(panel, d->rcItem); });
    }
    Message.Result = 1;
    return;
  }
  TWinControl::Dispatch(Message);
}

// ================================================================================
// TToolButton / TToolBar
// ================================================================================

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  // The button captures the mouse so MouseUp reaches it after a press that left its bounds. A
  // caption change realigns the bar through CM_TEXTCHANGED.
  SetControlStyle(TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csClickEvents});
  SetBounds(0, 0, 23, 22);
}

// Returns null when the parent is not a tool bar. Painting, grouping and sizing all check for
// that.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

// The style changes the width ButtonSize gives, e.g. a separator is 8 wide, so the parent lays its
// buttons out again.
void TToolButton::SetStyle(TToolButtonStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  if (Parent() != nullptr) Parent()->Realign();
  Invalidate();
}

void TToolButton::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Invalidate();
}

// A grouped check button that may not leave its group all up cannot be raised directly, only by
// pressing a neighbour. Pressing walks left and right over the unbroken run of grouped check
// buttons and raises them through their fields, bypassing that guard. Example: in A(down) B
// [separator] C, pressing B raises A but not C.
void TToolButton::SetDown(bool Value) {
  if (Value == FDown) return;
  if (!Value && FGrouped && !FAllowAllUp && FStyle == TToolButtonStyle::tbsCheck) return;
  FDown = Value;
  if (Value && FGrouped && ToolBar() != nullptr) {
    // The neighbours of the group (adjacent grouped check buttons) come up.
    const std::vector<TToolButton*> row = ToolBar()->OrderedButtons();
    const auto self = std::find(row.begin(), row.end(), this);
    auto isGroup = [](TToolButton* b) { return b->FGrouped && b->FStyle == TToolButtonStyle::tbsCheck; };
    for (auto it = self; it != row.begin() && isGroup(*(it - 1));) {
      --it;
      if ((*it)->FDown) (*it)->FDown = false, (*it)->Invalidate();
    }
    for (auto it = self + 1; it != row.end() && isGroup(*it); ++it)
      if ((*it)->FDown) (*it)->FDown = false, (*it)->Invalidate();
  }
  Invalidate();
}

// A check button toggles Down before OnClick. A drop-down button pops its menu at its lower-left
// corner. If the popup's handlers free the button, OnClick is skipped.
void TToolButton::Click() {
  if (FStyle == TToolButtonStyle::tbsCheck) SetDown(!FDown);
  if (FStyle == TToolButtonStyle::tbsDropDown && FDropdownMenu != nullptr) {
    const TPoint p = ClientToScreen(TPoint{0, Height()});
    if (!Survives([&] { FDropdownMenu->Popup(p.X, p.Y); })) return;
  }
  TGraphicControl::Click();
}

// Only a left press on an enabled button that is not a separator or divider marks it pressed,
// which Paint shows sunken.
void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == TMouseButton::mbLeft && Enabled() && FStyle != TToolButtonStyle::tbsSeparator &&
      FStyle != TToolButtonStyle::tbsDivider) {
    FPressed = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(Button, Shift, X, Y);
}

// Leaving the button while held raises it. Coming back does not press it again, since only
// MouseDown sets FPressed.
void TToolButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  const bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
  if (FPressed && !inside) {
    FPressed = false;
    Invalidate();
  }
  TGraphicControl::MouseMove(Shift, X, Y);
}

void TToolButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FPressed = false;
  Invalidate();
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

// A button counts as hot only while the mouse is over it and it is enabled. A caption change
// realigns the bar because ButtonSize may widen the button to fit the text.
void TToolButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      FHot = Message.Msg == CM_MOUSEENTER && Enabled();
      Invalidate();
      break;
    case CM_TEXTCHANGED:
      if (Parent() != nullptr) Parent()->Realign();
      break;
    default: break;
  }
  TGraphicControl::Dispatch(Message);
}

// Separators draw nothing and dividers draw one etched line down the middle. A pressed or down
// button is sunken, and one that is down but not held gets a highlight fill. A hot button, or any
// button on a bar that is not flat, gets a raised edge. Sunken content shifts one pixel right and
// down.
void TToolButton::Paint() {
  TCanvas* c = Canvas();
  TToolBar* bar = ToolBar();
  TRect r{0, 0, Width(), Height()};
  HDC dc = c->Handle();
  if (FStyle == TToolButtonStyle::tbsSeparator) return;
  if (FStyle == TToolButtonStyle::tbsDivider) {
    TRect line{r.Width() / 2 - 1, 1, r.Width() / 2 + 1, r.Height() - 1};
    DrawEdge(dc, line, EDGE_ETCHED, BF_LEFT);
    return;
  }
  const bool sunken = FPressed || FDown;
  if (sunken) {
    if (FDown && !FPressed) {
      c->Brush()->SetColor(clBtnHighlight);
      c->FillRect(TRect{1, 1, r.Right - 1, r.Bottom - 1});
    }
    DrawEdge(dc, r, BDR_SUNKENOUTER, BF_RECT);
  } else if (FHot || (bar != nullptr && !bar->Flat())) {
    DrawEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
  }
  const int32_t shift = sunken ? 1 : 0;
  TRect content{r.Left + 2 + shift, r.Top + 2 + shift, r.Right - 2 + shift, r.Bottom - 2 + shift};
  if (FStyle == TToolButtonStyle::tbsDropDown) {
    // The arrow in the right 12 pixels.
    const int32_t ax = r.Right - 9, ay = r.Height() / 2 - 1;
    for (int32_t k = 0; k < 3; ++k)
      FillRect(dc, TRect{ax + k, ay + k, ax + 5 - k, ay + k + 1}, GetSysColorBrush(COLOR_BTNTEXT));
    content.Right -= 12;
  }
  TCustomImageList* images = bar != nullptr ? bar->Images() : nullptr;
  const bool caption = bar != nullptr && bar->ShowCaptions() && !Caption().empty();
  const bool list = bar != nullptr && bar->List();
  int32_t textLeft = content.Left, textTop = content.Top;
  // In list mode, or with no caption, the image is vertically centred, at the left when a list
  // caption follows and otherwise centred, and text starts 4 pixels after it. Otherwise the image
  // sits top-centred and the text goes below it.
  if (images != nullptr && FImageIndex >= 0 && FImageIndex < images->Count()) {
    int32_t ix, iy;
    if (list || !caption) {
      ix = list && caption ? content.Left + 2 : content.Left + (content.Width() - images->Width()) / 2;
      iy = content.Top + (content.Height() - images->Height()) / 2;
      textLeft = ix + images->Width() + 4;
    } else {
      ix = content.Left + (content.Width() - images->Width()) / 2;
      iy = content.Top + 1;
      textTop = iy + images->Height() + 1;
    }
    images->Draw(c, ix, iy, FImageIndex, Enabled());
  }
  if (caption) {
    c->Font()->Assign(bar->Font());
    TRect tr{list ? textLeft : content.Left, textTop, content.Right, content.Bottom};
    // List captions are left-aligned and vertically centred. Other captions are centred, at the
    // top when an image sits above them.
    const uint32_t fmt =
        DT_SINGLELINE | (list ? DT_LEFT | DT_VCENTER : DT_CENTER | (textTop > content.Top ? DT_TOP : DT_VCENTER));
    StdDrawCaption(dc, Caption(), tr, fmt, Enabled(), GetSysColor(COLOR_BTNTEXT));
  }
}

// The bar aligns to the top and accepts child controls. Any change in its image list repaints it
// through the change link.
TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csDoubleClicks});
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 29);
  SetAlign(TAlign::alTop);
  FImageChangeLink = std::make_unique<TChangeLink>();
  FImageChangeLink->OnChange = [this](TObject*) { Invalidate(); };
}

// Unregisters the change link so the image list stops calling into the freed bar.
TToolBar::~TToolBar() {
  if (FImages != nullptr) FImages->UnRegisterChanges(FImageChangeLink.get());
}

// Collects the tool-button children in child-list order and skips any other controls. The vector
// is built anew on every call, so ButtonCount and Buttons each scan all children.
std::vector<TToolButton*> TToolBar::OrderedButtons() const {
  std::vector<TToolButton*> r;
  for (int32_t i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i))) r.push_back(b);
  return r;
}

int32_t TToolBar::ButtonCount() const { return int32_t(OrderedButtons().size()); }

// Throws EListError for an index outside the current button list.
TToolButton* TToolBar::Buttons(int32_t Index) const {
  const std::vector<TToolButton*> r = OrderedButtons();
  if (Index < 0 || Index >= int32_t(r.size()))
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return r[size_t(Index)];
}

// Separators and dividers are 8 wide. Other buttons take at least ButtonWidth, widened to the
// caption plus 8, plus image width and 4 in list mode. Drop-downs add 12 for the arrow Paint
// reserves. Example: caption 30 px with 16-px list images gives 58, and a drop-down makes it 70.
TSize TToolBar::ButtonSize(TToolButton* Button) const {
  if (Button->Style() == TToolButtonStyle::tbsSeparator || Button->Style() == TToolButtonStyle::tbsDivider)
    return TSize{8, FButtonHeight};
  int32_t w = FButtonWidth;
  if (FShowCaptions && !Button->Caption().empty()) {
    int32_t text = ComTextWidth(nullptr, Font()->Handle(), Button->Caption()) + 8;
    if (FList && FImages != nullptr) text += FImages->Width() + 4;
    w = std::max(w, text);
  }
  if (Button->Style() == TToolButtonStyle::tbsDropDown) w += 12;
  return TSize{w, FButtonHeight};
}

// FAligning stops the re-entry that the buttons' SetBounds would cause. Buttons are laid left to
// right. With Wrapable, a button that is not first in its row and would overflow starts a new row
// one ButtonHeight down. Example: with room 100 and buttons 40 wide, the third wraps. Buttons
// freed along the way are skipped. If the bar itself is freed, the method returns without touching
// its fields.
void TToolBar::AlignControls(TControl* AControl, TRect& Rect) {
  if (FAligning) return;
  FAligning = true;
  int32_t x = 0, y = 0;
  const int32_t room = ClientWidth();
  // A button's OnResize may free the bar or a button after it.
  const std::vector<TToolButton*> ordered = OrderedButtons();
  const std::vector<TComponentRef<TToolButton>> buttons(ordered.begin(), ordered.end());
  for (const TComponentRef<TToolButton>& ref : buttons) {
    TToolButton* b = ref.Get();
    if (b == nullptr || !b->Visible()) continue;
    const TSize sz = ButtonSize(b);
    if (FWrapable && x > 0 && x + sz.cx > room) {
      x = 0;
      y += FButtonHeight;
    }
    if (!Survives([&] { b->SetBounds(x, y, sz.cx, sz.cy); })) return;
    x += sz.cx;
  }
  FAligning = false;
  TWinControl::AlignControls(AControl, Rect);
  // With AutoSize, the bar's height covers every row used, e.g. two rows of 22 give 44.
  if (AutoSize()) SetHeight(y + FButtonHeight);
}

// When the image list is freed, it is dropped through SetImages, so the change link is detached
// and the buttons are laid out again.
void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FImages) SetImages(nullptr);
}

// The bar draws nothing of its own in its window paint, which is left to the base class and to the
// buttons.
void TToolBar::PaintWindow(HDC) {}

// Nothing happens unless ReplaceImageList reports a replacement. Image width enters ButtonSize in
// list mode, hence the realign.
void TToolBar::SetImages(TCustomImageList* Value) {
  if (!ReplaceImageList(this, FImages, Value, FImageChangeLink.get())) return;
  Realign();
  Invalidate();
}

// These setters have no equality check, so each call realigns or repaints even when the value is
// unchanged.
void TToolBar::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}

void TToolBar::SetShowCaptions(bool Value) {
  FShowCaptions = Value;
  Realign();
  Invalidate();
}

void TToolBar::SetButtonWidth(int32_t Value) {
  FButtonWidth = Value;
  Realign();
}

void TToolBar::SetButtonHeight(int32_t Value) {
  FButtonHeight = Value;
  Realign();
}

void TToolBar::SetList(bool Value) {
  FList = Value;
  Realign();
  Invalidate();
}

void TToolBar::SetWrapable(bool Value) {
  FWrapable = Value;
  Realign();
}

// ================================================================================
// TCoolBar
// ================================================================================

TCoolBand::TCoolBand(TCollection* Collection) : TCollectionItem(Collection) { Changed(true); }

// Removes the bar's free notification from the control. The control's own destruction then no
// longer notifies the bar for this band.
TCoolBand::~TCoolBand() {
  if (FControl != nullptr && CoolBar() != nullptr) FControl->RemoveFreeNotification(CoolBar());
}

// Returns null when the band is not held by a TCoolBands collection. Callers check for that before
// touching the bar.
TCoolBar* TCoolBand::CoolBar() const {
  auto* bands = dynamic_cast<TCoolBands*>(Collection());
  return bands != nullptr ? bands->CoolBar() : nullptr;
}

// Copies every band field except the control, so a control is never shared between two bands
// through Assign.
void TCoolBand::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TCoolBand*>(Source)) {
    FText = b->FText;
    FImageIndex = b->FImageIndex;
    FWidth = b->FWidth;
    FMinWidth = b->FMinWidth;
    FMinHeight = b->FMinHeight;
    FBreak = b->FBreak;
    FFixedSize = b->FFixedSize;
    FFixedBackground = b->FFixedBackground;
    FVisible = b->FVisible;
    FHorizontalOnly = b->FHorizontalOnly;
    Changed(true);
    return;
  }
  TCollectionItem::Assign(Source);
}

// A control belongs to at most one band, so another band holding it lets go first. The free
// notification moves from the old control to the new one. Reparenting runs under FUpdating so
// CM_CONTROLCHANGE does not add a band for it.
void TCoolBand::SetControl(TWinControl* Value) {
  if (Value == FControl) return;
  TCoolBar* bar = CoolBar();
  if (Value != nullptr && bar != nullptr)
    if (TCoolBand* other = bar->Bands()->FindBand(Value)) other->FControl = nullptr;
  if (FControl != nullptr && bar != nullptr) FControl->RemoveFreeNotification(bar);
  FControl = Value;
  if (Value != nullptr && bar != nullptr) {
    Value->FreeNotification(bar);
    if (Value->Parent() != bar) {
      ++bar->FUpdating;  // the band exists already: no second one for the new child
      Value->SetParent(bar);
      --bar->FUpdating;
    }
  }
  Changed(true);
}

void TCoolBand::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  Changed(true);
}

void TCoolBand::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Changed(true);
}

void TCoolBand::SetWidth(int32_t Value) {
  if (Value == FWidth) return;
  FWidth = Value;
  Changed(true);
}

void TCoolBand::SetMinWidth(int32_t Value) {
  if (Value == FMinWidth) return;
  FMinWidth = Value;
  Changed(true);
}

void TCoolBand::SetMinHeight(int32_t Value) {
  if (Value == FMinHeight) return;
  FMinHeight = Value;
  Changed(true);
}

void TCoolBand::SetBreak(bool Value) {
  if (Value == FBreak) return;
  FBreak = Value;
  Changed(true);
}

void TCoolBand::SetFixedSize(bool Value) {
  if (Value == FFixedSize) return;
  FFixedSize = Value;
  Changed(true);
}

void TCoolBand::SetFixedBackground(bool Value) {
  if (Value == FFixedBackground) return;
  FFixedBackground = Value;
  Changed(true);
}

// The control's visibility follows the band. hasBar tells a band that never had a bar, which still
// reports its change, apart from one whose bar was freed meanwhile, which returns at once.
void TCoolBand::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  // The control's handlers may free the bar, its bands with it.
  TComponentRef<TCoolBar> bar(CoolBar());
  const bool hasBar = bar.Assigned();
  if (FControl != nullptr) FControl->SetVisible(Value);
  if (hasBar && !bar) return;
  Changed(true);
}

void TCoolBand::SetHorizontalOnly(bool Value) {
  if (Value == FHorizontalOnly) return;
  FHorizontalOnly = Value;
  Changed(true);
}

TCoolBands::TCoolBands(TCoolBar* CoolBar) : TCollection(CollectionItemFactory<TCoolBand>()), FCoolBar(CoolBar) {}

TPersistent* TCoolBands::GetOwner() const { return FCoolBar; }

// Linear search that returns the first band holding the control, or null.
TCoolBand* TCoolBands::FindBand(TControl* AControl) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->FControl == AControl) return Items(i);
  return nullptr;
}

// Any band change rebuilds all native bands, since FillBandInfo fills every field each time.
void TCoolBands::Update(TCollectionItem*) { FCoolBar->UpdateBands(); }

// The bar aligns to the top. Changes to its background bitmap or its image list both rebuild the
// native bands.
TCoolBar::TCoolBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csOpaque});
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 75);
  SetAlign(TAlign::alTop);
  FBands = std::make_unique<TCoolBands>(this);
  FBitmap = std::make_unique<TBitmap>();
  FBitmap->OnChange = [this](TObject* Sender) { BitmapChanged(Sender); };
  FImageChangeLink = std::make_unique<TChangeLink>();
  FImageChangeLink->OnChange = [this](TObject*) { UpdateBands(); };
}

// The link is unregistered first. FUpdating is raised before the bands go, so UpdateBands calls
// made while they are destroyed return at once.
TCoolBar::~TCoolBar() {
  if (FImages != nullptr) FImages->UnRegisterChanges(FImageChangeLink.get());
  ++FUpdating;
  FBands.reset();
}

// As with the status bar, the native rebar does not size or place itself. WS_CLIPCHILDREN keeps
// band painting off the children. Orientation, fixed order and band borders are creation styles.
void TCoolBar::CreateParams(TCreateParams& Params) {
  RegisterComBarClasses();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "ReBarWindow32");
  Params.Style |= CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | WS_CLIPCHILDREN;
  if (FVertical) Params.Style |= CCS_VERT;
  if (FFixedOrder) Params.Style |= RBS_FIXEDORDER;
  if (FBandBorderStyle == TBorderStyle::bsSingle) Params.Style |= RBS_BANDBORDERS;
}

// The image list is set before the bands, so each band's image index refers to a list that is
// already in place.
void TCoolBar::CreateWnd() {
  TWinControl::CreateWnd();
  REBARINFO ri;
  ri.fMask = RBIM_IMAGELIST;
  ri.himl = FImages != nullptr ? FImages->Handle() : nullptr;
  Perform(RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&ri));
  UpdateBands();
}

// Text is an out-parameter so the string behind lpText stays alive while Info is sent. A band is
// hidden when invisible or when it is horizontal-only on a vertical bar. Only a control parented
// on the bar is attached. lParam carries the band pointer.
void TCoolBar::FillBandInfo(TCoolBand* Band, REBARBANDINFO& Info, String& Text) {
  Info.fMask = RBBIM_STYLE | RBBIM_TEXT | RBBIM_IMAGE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_BACKGROUND |
               RBBIM_ID | RBBIM_LPARAM;
  Info.fStyle = 0;
  if (Band->FBreak) Info.fStyle |= RBBS_BREAK;
  if (Band->FFixedSize) Info.fStyle |= RBBS_FIXEDSIZE;
  if (Band->FFixedBackground) Info.fStyle |= RBBS_FIXEDBMP;
  if (!Band->FVisible || (FVertical && Band->FHorizontalOnly)) Info.fStyle |= RBBS_HIDDEN;
  Text = FShowText ? Band->FText : String();
  Info.lpText = const_cast<char*>(Text.c_str());
  Info.iImage = FImages != nullptr ? Band->FImageIndex : -1;
  TWinControl* c = Band->FControl;
  Info.hwndChild = c != nullptr && c->Parent() == this ? c->Handle() : nullptr;
  Info.cxMinChild = Band->FMinWidth;
  // The child keeps its own depth (the band's minimum when it has none).
  Info.cyMinChild = c != nullptr ? (FVertical ? c->Width() : c->Height()) : Band->FMinHeight;
  Info.cx = Band->FWidth;
  Info.hbmBack = FBitmap->Empty() ? nullptr : FBitmap->Handle();
  Info.wID = uint32_t(Band->ID());
  Info.lParam = reinterpret_cast<LPARAM>(Band);
}

// Skips the work without a handle or while FUpdating is raised, and raises it itself against
// re-entry. Surplus native bands are deleted at index n until the counts match, existing ones are
// updated in place, and missing ones are appended. Example: 5 native and 3 bands delete index 3
// twice. The counter drops even on an exception.
void TCoolBar::UpdateBands() {
  if (!HandleAllocated() || FBands == nullptr || FUpdating > 0) return;
  ++FUpdating;
  {
    auto cleanup = ScopeExit([&] { --FUpdating; });
    const int32_t n = FBands->Count();
    while (int32_t(Perform(RB_GETBANDCOUNT, 0, 0)) > n) Perform(RB_DELETEBAND, WPARAM(n), 0);
    for (int32_t i = 0; i < n; ++i) {
      REBARBANDINFO info;
      String text;
      FillBandInfo(FBands->Items(i), info, text);
      if (i < int32_t(Perform(RB_GETBANDCOUNT, 0, 0)))
        Perform(RB_SETBANDINFO, WPARAM(i), reinterpret_cast<LPARAM>(&info));
      else
        Perform(RB_INSERTBAND, WPARAM(-1), reinterpret_cast<LPARAM>(&info));
    }
  }
  // With AutoSize, the bar is fitted to the rebar's total extent, as width when vertical. A
  // handler that frees the bar ends the method there.
  if (AutoSize()) {
    const int32_t extent = int32_t(Perform(RB_GETBARHEIGHT, 0, 0));
    if (!Survives([&] { FVertical ? SetWidth(extent) : SetHeight(extent); })) return;
  }
  Invalidate();
}

// The native rebar places the children, so framework alignment is replaced by a band rebuild.
void TCoolBar::AlignControls(TControl*, TRect&) { UpdateBands(); }

// A freed image list is dropped. Every band still holding the freed component lets go by a direct
// field write, without a change report.
void TCoolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FImages) SetImages(nullptr);
  if (FBands != nullptr)
    for (int32_t i = 0; i < FBands->Count(); ++i)
      if (FBands->Items(i)->FControl == AComponent) FBands->Items(i)->FControl = nullptr;
}

// Swaps width and height before the recreate so a 150 x 75 bar becomes 75 x 150.
void TCoolBar::SetVertical(bool Value) {
  if (Value == FVertical) return;
  FVertical = Value;
  SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TCoolBar::SetShowText(bool Value) {
  if (Value == FShowText) return;
  FShowText = Value;
  UpdateBands();
}

void TCoolBar::SetImages(TCustomImageList* Value) {
  if (!ReplaceImageList(this, FImages, Value, FImageChangeLink.get())) return;
  if (HandleAllocated()) {
    REBARINFO ri;
    ri.fMask = RBIM_IMAGELIST;
    ri.himl = Value != nullptr ? Value->Handle() : nullptr;
    Perform(RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&ri));
  }
  UpdateBands();
}

void TCoolBar::SetFixedOrder(bool Value) {
  if (Value == FFixedOrder) return;
  FFixedOrder = Value;
  RecreateWnd();
}

void TCoolBar::SetBandBorderStyle(TBorderStyle Value) {
  if (Value == FBandBorderStyle) return;
  FBandBorderStyle = Value;
  RecreateWnd();
}

void TCoolBar::SetBitmap(TBitmap* Value) { FBitmap->Assign(Value); }

void TCoolBar::BitmapChanged(TObject*) { UpdateBands(); }

void TCoolBar::SetAutoSize(bool Value) {
  TWinControl::SetAutoSize(Value);
  UpdateBands();
}

// A windowed child put on the bar gets a band unless one holds it or FUpdating is raised. The band
// is added under FUpdating so no rebuild runs before its control is set. A child taken off the bar
// has its band deleted unless the bar is being destroyed, and its control is cleared first so the
// band's destructor leaves the notification alone. A font change rebuilds after the base handling.
void TCoolBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_CONTROLCHANGE:
      // A windowed child put on the bar gets a band of its own.
      if (Message.LParam != 0 && FUpdating == 0 && FBands != nullptr) {
        auto* c = dynamic_cast<TWinControl*>(reinterpret_cast<TControl*>(Message.WParam));
        if (c != nullptr && FBands->FindBand(c) == nullptr) {
          ++FUpdating;
          TCoolBand* band = FBands->Add();
          band->FControl = c;
          c->FreeNotification(this);
          --FUpdating;
          UpdateBands();
        }
      }
      break;
    case CM_CONTROLLISTCHANGE:
      // A child taken off the bar takes its band with it.
      if (Message.LParam == 0 && FBands != nullptr && !ComponentState().Contains(TComponentStateItem::csDestroying))
        if (TCoolBand* band = FBands->FindBand(reinterpret_cast<TControl*>(Message.WParam))) {
          band->FControl = nullptr;
          delete band;
        }
      break;
    case CM_FONTCHANGED:
      TWinControl::Dispatch(Message);
      UpdateBands();
      return;
    default: break;
  }
  TWinControl::Dispatch(Message);
}

// ================================================================================
// TCustomControlBar
// ================================================================================

namespace {
constexpr int32_t kGrabber = 11;  // the band's strip left of its control
}  // namespace

// The bar accepts child controls as bands, and a change to its picture repaints it.
TCustomControlBar::TCustomControlBar(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csOpaque});
  SetColor(clBtnFace);
  SetBounds(0, 0, 100, 50);
  FPicture = std::make_unique<TPicture>();
  FPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
}

TCustomControlBar::~TCustomControlBar() = default;

// The band's frame around a control: the grabber strip on the left and 2 pixels on every other
// side. Example: a control at (20, 5) sized 50 x 20 gives (9, 3)-(72, 27).
TRect TCustomControlBar::BandRect(TControl* Control) {
  return TRect{Control->Left() - kGrabber, Control->Top() - 2, Control->Left() + Control->Width() + 2,
               Control->Top() + Control->Height() + 2};
}

// Searches from the last child, so where band frames overlap the later child wins. Hidden children
// are ignored.
TControl* TCustomControlBar::BandAt(const TPoint& Pos) {
  for (int32_t i = ControlCount() - 1; i >= 0; --i) {
    TControl* c = Controls(i);
    if (c->Visible() && PtInRect(BandRect(c), Pos)) return c;
  }
  return nullptr;
}

// Zero and negative sizes are ignored, since AlignControls and MouseMove divide by the row size.
void TCustomControlBar::SetRowSize(int32_t Value) {
  if (Value == FRowSize || Value <= 0) return;
  FRowSize = Value;
  Realign();
  Invalidate();
}

void TCustomControlBar::SetRowSnap(bool Value) {
  if (Value == FRowSnap) return;
  FRowSnap = Value;
  Realign();
}

void TCustomControlBar::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

void TCustomControlBar::PictureChanged(TObject*) { Invalidate(); }

void TCustomControlBar::SetAutoSize(bool Value) {
  TCustomControl::SetAutoSize(Value);
  Realign();
}

// Each visible child gets the row nearest its top, e.g. row size 26 and top 30 give (30 - 2 + 13)
// / 26 = row 1, placed at top 28. Without RowSnap all children count as row 0. Within a row, bands
// are pushed right so each starts at least 2 plus the grabber width after the previous one.
// Example: a band at left 5 moves to 11, and a 50-wide band there makes the next start at 74 or
// later.
void TCustomControlBar::AlignControls(TControl* AControl, TRect& Rect) {
  if (FAligning) return;
  FAligning = true;
  struct TBand {
    TControl* Control;
    int32_t Row;
  };
  std::vector<TBand> bands;
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    const int32_t row = FRowSnap ? std::max(0, c->Top() - 2 + FRowSize / 2) / FRowSize : 0;
    bands.push_back(TBand{c, row});
  }
  // In each row the bands keep their order from left to right without overlapping.
  std::stable_sort(bands.begin(), bands.end(), [](const TBand& a, const TBand& b) {
    return a.Row != b.Row ? a.Row < b.Row : a.Control->Left() < b.Control->Left();
  });
  int32_t lastRow = -1, nextLeft = kGrabber, extent = 0;
  {
    // A band's OnResize may free the bar or a band after it.
    bool stands = true;
    // FAligning is reset only while the bar still stands, since a freed bar's fields must not be
    // written.
    auto cleanup = ScopeExit([&] {
      if (stands) FAligning = false;
    });
    std::vector<TComponentRef<TControl>> refs;
    for (const TBand& b : bands) refs.emplace_back(b.Control);
    for (size_t k = 0; k < bands.size(); ++k) {
      const TBand& b = bands[k];
      // A band freed by an earlier band's resize is skipped. One freed by its own SetBounds does
      // not advance the row.
      if (!refs[k]) continue;
      if (b.Row != lastRow) nextLeft = kGrabber, lastRow = b.Row;
      const int32_t left = std::max(b.Control->Left(), nextLeft);
      const int32_t top = FRowSnap ? b.Row * FRowSize + 2 : std::max(b.Control->Top(), 2);
      if (left != b.Control->Left() || top != b.Control->Top())
        stands = Survives([&] { b.Control->SetBounds(left, top, b.Control->Width(), b.Control->Height()); });
      if (!stands) return;
      if (!refs[k]) continue;
      nextLeft = left + b.Control->Width() + 2 + kGrabber;
      // The extent is the bottom of the last snapped row, or the lowest band's bottom plus 2
      // without snapping.
      extent = std::max(extent, FRowSnap ? (b.Row + 1) * FRowSize : top + b.Control->Height() + 2);
    }
  }
  (void)AControl;
  (void)Rect;
  // With AutoSize, the height follows the bands. With no visible band the extent stays 0 and the
  // height is kept.
  if (AutoSize() && extent > 0 && !Survives([&] { SetHeight(extent); })) return;
  Invalidate();
}

// A non-empty picture is tiled from the client's origin, otherwise the client is filled with
// Color. For each visible child, OnBandPaint may change the frame and the options before they are
// drawn. A false return, meaning the bar was freed, stops painting.
void TCustomControlBar::Paint() {
  TCanvas* c = Canvas();
  const TRect client = ClientRect();
  TGraphic* g = FPicture->Graphic();
  if (g != nullptr && !g->Empty() && g->Width() > 0 && g->Height() > 0) {
    for (int32_t y = 0; y < client.Bottom; y += g->Height())
      for (int32_t x = 0; x < client.Right; x += g->Width()) c->Draw(x, y, g);
  } else {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
    c->FillRect(client);
  }
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    if (!child->Visible()) continue;
    TRect r = BandRect(child);
    TBandPaintOptions options{TBandPaintOption::bpoGrabber, TBandPaintOption::bpoFrame};
    if (!FireEvent(OnBandPaint, this, child, c, r, options)) return;
    FPaintOptions = options;
    PaintControlFrame(c, child, r);
  }
}

// Draws what the options left in FPaintOptions: a raised frame, and two raised 3-pixel bars in the
// grabber strip. With a frame at left 9, the bars span x 12..15 and 15..18.
void TCustomControlBar::PaintControlFrame(TCanvas* Canvas, TControl*, const TRect& ARect) {
  HDC dc = Canvas->Handle();
  if (FPaintOptions.Contains(TBandPaintOption::bpoFrame)) {
    TRect r = ARect;
    DrawEdge(dc, r, BDR_RAISEDINNER, BF_RECT);
  }
  if (FPaintOptions.Contains(TBandPaintOption::bpoGrabber)) {
    // Two raised vertical lines in the grabber strip.
    for (int32_t k = 0; k < 2; ++k) {
      TRect g{ARect.Left + 3 + 3 * k, ARect.Top + 2, ARect.Left + 6 + 3 * k, ARect.Bottom - 2};
      DrawEdge(dc, g, BDR_RAISEDINNER, BF_RECT);
    }
  }
}

// A drag starts only with AutoDrag, for a left press in a band's grabber strip, left of its
// control. The offset within the control is kept so the band does not jump under the mouse.
void TCustomControlBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == TMouseButton::mbLeft && FAutoDrag)
    if (TControl* c = BandAt(TPoint{X, Y}); c != nullptr && X < c->Left()) {
      FDragControl = c;
      FDragOffset = TPoint{X - c->Left(), Y - c->Top()};
    }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

// The proposed frame keeps the grabber inside the bar and snaps its top to a row with the same
// rounding as AlignControls. OnBandMove may change that frame. The control is then sized from it
// by undoing BandRect: its left is 11 in, and it is 13 narrower and 4 shorter. If the handler
// freed the band, the drag was cleared through Dispatch.
void TCustomControlBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (FDragControl != nullptr) {
    TControl* c = FDragControl;
    int32_t left = std::max(kGrabber, X - FDragOffset.X);
    int32_t top = Y - FDragOffset.Y;
    if (FRowSnap) top = std::max(0, top - 2 + FRowSize / 2) / FRowSize * FRowSize + 2;
    TRect r{left - kGrabber, top - 2, left + c->Width() + 2, top + c->Height() + 2};
    // The handler may free the bar, or the band (which ends the drag).
    if (!FireEvent(OnBandMove, this, c, r)) return;
    if (FDragControl == c && r != BandRect(c)) {
      // The others in its new row make room to its right.
      if (!Survives([&] { c->SetBounds(r.Left + kGrabber, r.Top + 2, r.Width() - kGrabber - 2, r.Height() - 4); }))
        return;
      Realign();
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

// Any button release ends a drag.
void TCustomControlBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FDragControl = nullptr;
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

// A dragged child taken off the bar ends the drag, so MouseMove never moves a removed control.
void TCustomControlBar::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_CONTROLLISTCHANGE && Message.LParam == 0 &&
      reinterpret_cast<TControl*>(Message.WParam) == FDragControl)
    FDragControl = nullptr;
  TCustomControl::Dispatch(Message);
}
