/*
 * Implements the skinned list box frame. It builds the inner owner-drawn list, copies the skin's
 * "listbox" description into fields, and lays out the inner list and up to two skinned scroll bars
 * for the current size. It keeps those bars in step with the list's native scroll state and passes
 * the list's events up with the frame as sender. A size or skin change runs CalcListRects first
 * and then UpdateScrollBars, which creates or removes the bars on demand. Each bar's OnChange then
 * drives the list, through messages or the list's HorzExtent.
 */
#include "skin/controls/skinlistbox.h"

#include "platform/gui/win_scrollbars.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"

namespace {

// The plain look's scroll bar thickness.
constexpr int32_t kPlainBar = 19;

}  // namespace

// The list comes from MakeList when one is given, otherwise it is a plain TbsListBox. The list is
// made before the size is set: CalcListRects and UpdateScrollBars return at once while FListBox is
// still null.
TbsSkinCustomListBox::TbsSkinCustomListBox(TComponent* AOwner, TListFactory MakeList)
    : TbsSkinCustomControl(AOwner),
      FTabWidths(std::make_unique<TStringList>()),
      FGlyph(std::make_unique<TBitmap>()),
      FDefaultCaptionFont(CreateSkinDefaultFont()) {
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csOpaque,
                                TControlStyleItem::csDoubleClicks, TControlStyleItem::csReplicatable});
  FPaintInStrips = true;
  FFillClientPart = false;
  // Caption font changes repaint only in the plain look with caption mode on.
  FDefaultCaptionFont->OnChange = [this](TObject*) {
    if (FSkinIndex == -1 && FCaptionMode) Repaint();
  };
  Font()->SetName("Arial");
  Font()->SetHeight(14);
  Font()->SetColor(clWindowText);
  Font()->SetStyle(TFontStyles{});
  FListBox = MakeList != nullptr ? MakeList(this) : new TbsListBox(this);
  FListBox->SetSkinListBox(this);
  // Fixed owner-draw rows of FDefaultItemHeight (20 unless changed) until a skin sets its own item
  // height.
  FListBox->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
  FListBox->SetItemHeight(FDefaultItemHeight);
  FListBox->SetParent(this);
  FListBox->SetVisible(true);
  SetHeight(120);
  SetWidth(120);
  SetSkinDataName("listbox");
}

// The main bar and the list are owned components too: freed early, they
// leave this control's list, so nothing is freed twice.
TbsSkinCustomListBox::~TbsSkinCustomListBox() {
  // The handler captures this, and the font outlives this body (it is a member), so it is detached
  // first.
  FDefaultCaptionFont->OnChange = nullptr;
  StopRepeat();
  delete FScrollBar;
  FScrollBar = nullptr;
  // FListBox is nulled and the list is unhooked from the frame before deletion, so CalcListRects
  // and UpdateScrollBars, which test FListBox, do nothing while it goes.
  TbsListBox* list = FListBox;
  FListBox = nullptr;
  list->SetSkinListBox(nullptr);
  delete list;
  delete FHScrollBar;
  FHScrollBar = nullptr;
}

void TbsSkinCustomListBox::CreateParams(TCreateParams& Params) {
  TbsSkinCustomControl::CreateParams(Params);
  // Dropping CS_HREDRAW and CS_VREDRAW stops every resize from invalidating the whole window;
  // WMSize lays out and repaints what changed.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TbsSkinCustomListBox::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinCustomControl::Notification(AComponent, Operation);
  // Only removals matter. Pointers to freed images and bars are cleared so nothing is used or
  // deleted again. Clearing images through SetImages also repaints the list.
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FImages) SetImages(nullptr);
  if (AComponent == FScrollBar) FScrollBar = nullptr;
  if (AComponent == FHScrollBar) FHScrollBar = nullptr;
}

// ---- Skin data ------------------------------------------------------------------------

void TbsSkinCustomListBox::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  // With no skin, or a description of another kind, the fields keep their last values.
  if (FSkinIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinListBox*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  if (D == nullptr) return;
  FSkinFontName = D->FontName;
  FSkinFontStyle = D->FontStyle;
  FSkinFontHeight = D->FontHeight;
  FSItemRect = D->ItemRect;
  // Empty active, focus and down pictures fall back to the plain item rect or to the active button
  // rect.
  FActiveItemRect = IsNullRect(D->ActiveItemRect) ? D->ItemRect : D->ActiveItemRect;
  FFocusItemRect = IsNullRect(D->FocusItemRect) ? D->ItemRect : D->FocusItemRect;
  FItemLeftOffset = D->ItemLeftOffset;
  FItemRightOffset = D->ItemRightOffset;
  FItemTextRect = D->ItemTextRect;
  FFontColor = D->FontColor;
  FActiveFontColor = D->ActiveFontColor;
  FFocusFontColor = D->FocusFontColor;
  FSkinCaptionRect = D->CaptionRect;
  FCaptionFontName = D->CaptionFontName;
  FCaptionFontStyle = D->CaptionFontStyle;
  FCaptionTextHeight = D->CaptionFontHeight;
  FCaptionFontColor = D->CaptionFontColor;
  FUpButtonRect = D->UpButtonRect;
  FActiveUpButtonRect = D->ActiveUpButtonRect;
  FDownUpButtonRect = IsNullRect(D->DownUpButtonRect) ? D->ActiveUpButtonRect : D->DownUpButtonRect;
  FDownButtonRect = D->DownButtonRect;
  FActiveDownButtonRect = D->ActiveDownButtonRect;
  FDownDownButtonRect = IsNullRect(D->DownDownButtonRect) ? D->ActiveDownButtonRect : D->DownDownButtonRect;
  FCheckButtonRect = D->CheckButtonRect;
  FActiveCheckButtonRect = D->ActiveCheckButtonRect;
  FDownCheckButtonRect = IsNullRect(D->DownCheckButtonRect) ? D->ActiveCheckButtonRect : D->DownCheckButtonRect;
  FVScrollBarName = D->VScrollBarName;
  FHScrollBarName = D->HScrollBarName;
  FBothScrollBarName = D->BothScrollBarName;
  FShowFocus = D->ShowFocus;
}

void TbsSkinCustomListBox::ChangeSkinData() {
  TbsSkinCustomControl::ChangeSkinData();
  // While this flag is set, any UpdateScrollBars reached (as from the SetHeight below) removes the
  // horizontal bar. The call after the flag is cleared measures again and may bring it back.
  FInChangeSkinData = true;
  if (FSkinIndex == -1) {
    // The plain look goes back to the default item height and font. The skinned look takes the
    // height of "itemrect" only when UseSkinItemHeight is on.
    FListBox->SetItemHeight(FDefaultItemHeight);
    FListBox->Font()->Assign(DefaultFont());
  } else if (FUseSkinItemHeight) {
    // An empty "itemrect" must not leave the rows 0 pixels high.
    FListBox->SetItemHeight(IntMax(1, RectHeight(FSItemRect)));
  }
  if (FScrollBar != nullptr) {
    // Bar names follow the new skin. The main bar takes the horizontal name in columns mode, and a
    // horizontal bar beside a main bar takes the corner name.
    SetBarNames(FScrollBar, Columns() >= 1);
    FScrollBar->SetSkinData(FSkinData);
  }
  if (FHScrollBar != nullptr) {
    if (FScrollBar != nullptr)
      SetBothNames(FHScrollBar);
    else
      SetBarNames(FHScrollBar, true);
    FHScrollBar->SetSkinData(FSkinData);
  }
  // A fixed row count is turned back into a pixel height, because the frame around the rows
  // changes with the skin.
  if (FRowCount != 0) SetHeight(CalcHeight(FRowCount));
  CalcListRects();
  FInChangeSkinData = false;
  UpdateScrollBars();
  FListBox->Repaint();
}

void TbsSkinCustomListBox::DefaultFontChanged() {
  // Only the plain look follows the default font; a skin supplies its own.
  if (FSkinIndex == -1) Font()->Assign(DefaultFont());
}

void TbsSkinCustomListBox::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (!Survives([&] { TbsSkinCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight); })) return;
  // Only the plain look repaints here after the bounds change.
  if (FSkinIndex == -1) Repaint();
}

// ---- Messages -----------------------------------------------------------------------------

void TbsSkinCustomListBox::Dispatch(TMessage& Message) {
  // Five messages go to this frame's handlers. Everything else goes straight to the base control.
  switch (Message.Msg) {
    case WM_SIZE: WMSize(Message); break;
    case WM_TIMER: WMTimer(Message); break;
    case CM_TEXTCHANGED: CMTextChanged(Message); break;
    case CM_MOUSEENTER: FrameMouseEnter(Message); break;
    case CM_MOUSELEAVE: FrameMouseLeave(Message); break;
    default: TbsSkinCustomControl::Dispatch(Message); break;
  }
}

void TbsSkinCustomListBox::WMSize(TMessage& Message) {
  // The base handles the size first, so Width and Height are current before the layout and the
  // bars are redone.
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); })) return;
  CalcListRects();
  UpdateScrollBars();
  if (FScrollBar != nullptr) FScrollBar->Repaint();
}

void TbsSkinCustomListBox::CMTextChanged(TMessage& Message) {
  TbsSkinCustomControl::Dispatch(Message);
  // The caption text is drawn only in caption mode.
  if (FCaptionMode) Repaint();
}

void TbsSkinCustomListBox::FrameMouseEnter(TMessage& Message) {
  if (Survives([&] { TbsSkinCustomControl::Dispatch(Message); }) && FCaptionMode) TestActive(-1, -1);
}

// The check button keeps its hot state until the next hit test.
void TbsSkinCustomListBox::FrameMouseLeave(TMessage& Message) {
  if (!Survives([&] { TbsSkinCustomControl::Dispatch(Message); }) || !FCaptionMode) return;
  for (int32_t i : {0, 1})
    if (FButtons[i].MouseIn) {
      FButtons[i].MouseIn = false;
      RedrawButton(i);
    }
}

// ---- Forwarded properties and setters --------------------------------------------------

void TbsSkinCustomListBox::SetItems(TStrings* Value) {
  // The items are copied from Value, not adopted.
  FListBox->Items()->Assign(Value);
  UpdateScrollBars();
}

void TbsSkinCustomListBox::SetColumns(int32_t Value) {
  FListBox->SetColumns(Value);
  UpdateScrollBars();
}

void TbsSkinCustomListBox::SetSorted(bool Value) {
  // The main bar is dropped before sorting and not rebuilt here. The next UpdateScrollBars brings
  // it back if the list still scrolls.
  if (FScrollBar != nullptr) RemoveMainBar();
  FListBox->SetSorted(Value);
}

void TbsSkinCustomListBox::SetTabWidths(TStrings* Value) {
  FTabWidths->Assign(Value);
  // Only a non-empty tab list invalidates the items.
  if (FTabWidths->Count() > 0) FListBox->Invalidate();
}

void TbsSkinCustomListBox::SetHorizontalExtent(bool Value) {
  FHorizontalExtent = Value;
  UpdateScrollBars();
}

void TbsSkinCustomListBox::SetRowCount(int32_t Value) {
  FRowCount = Value;
  // A row count of 0 leaves the height as it is.
  if (Value != 0) SetHeight(CalcHeight(Value));
  UpdateScrollBars();
}

void TbsSkinCustomListBox::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  Repaint();
}

void TbsSkinCustomListBox::SetNumGlyphs(int32_t Value) {
  FNumGlyphs = Value;
  Repaint();
}

void TbsSkinCustomListBox::SetSpacing(int32_t Value) {
  FSpacing = Value;
  Repaint();
}

void TbsSkinCustomListBox::SetImages(TCustomImageList* Value) {
  // The free notification moves to the new list, so Notification can clear FImages. FListBox may
  // be null while the frame is being destroyed.
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  if (FListBox != nullptr) FListBox->Repaint();
}

void TbsSkinCustomListBox::SetImageIndex(int32_t Value) {
  FImageIndex = Value;
  FListBox->Repaint();
}

void TbsSkinCustomListBox::SetCaptionMode(bool Value) {
  FCaptionMode = Value;
  // Only the plain look relays the caption area here.
  if (FSkinIndex != -1) return;
  CalcListRects();
  Repaint();
}

void TbsSkinCustomListBox::SetDefaultCaptionHeight(int32_t Value) {
  FDefaultCaptionHeight = Value;
  // Takes effect right away only in the plain look with caption mode on.
  if (FSkinIndex != -1 || !FCaptionMode) return;
  CalcListRects();
  Repaint();
}

void TbsSkinCustomListBox::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  if (FCaptionMode) Repaint();
}

void TbsSkinCustomListBox::SetDefaultItemHeight(int32_t Value) {
  FDefaultItemHeight = Value;
  // The height is applied now unless a skin is active and its item height is in use.
  if (FSkinIndex == -1 || !FUseSkinItemHeight) FListBox->SetItemHeight(Value);
}

// For example, plain look with 5 rows of 20 and a caption of 20 gives 5*20 + 4 + 20 = 124.
// Skinned, with a picture 100 high and a client part 80 high, 5 rows give 100 + 100 - 80 = 120, so
// the frame keeps its skin border. A visible horizontal bar adds its height. The item height is
// clamped to at least 1.
int32_t TbsSkinCustomListBox::CalcHeight(int32_t Rows) {
  const int32_t itemHeight = IntMax(1, FListBox->ItemHeight());
  int32_t h;
  if (FSkinIndex == -1)
    h = Rows * itemHeight + 4 + (FCaptionMode && CaptionInPlainHeight() ? FDefaultCaptionHeight : 0);
  else
    h = RectHeight(FSkinRect) + Rows * itemHeight - RectHeight(FSkinClientRect);
  if (FHScrollBar != nullptr) h += FHScrollBar->Height();
  return h;
}

int32_t TbsSkinCustomListBox::GetItemWidth(int32_t Index, TCanvas* Canvas) {
  // Measures with whatever font Canvas holds; UpdateHorizontalExtent sets that font first.
  return Canvas->TextWidth(Items()->Strings(Index));
}

// ---- Events from the inner list ----------------------------------------------------------

void TbsSkinCustomListBox::ListBoxMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FireEvent(OnListBoxMouseDown, this, Button, Shift, X, Y);
}

void TbsSkinCustomListBox::ListBoxMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  FireEvent(OnListBoxMouseMove, this, Shift, X, Y);
}

void TbsSkinCustomListBox::ListBoxMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  FireEvent(OnListBoxMouseUp, this, Button, Shift, X, Y);
}

void TbsSkinCustomListBox::ListBoxClick() { FireEvent(OnListBoxClick, this); }

void TbsSkinCustomListBox::ListBoxDblClick() { FireEvent(OnListBoxDblClick, this); }

void TbsSkinCustomListBox::ListBoxKeyDown(uint16_t& Key, TShiftState Shift) {
  FireEvent(OnListBoxKeyDown, this, Key, Shift);
}

void TbsSkinCustomListBox::ListBoxKeyUp(uint16_t& Key, TShiftState Shift) {
  FireEvent(OnListBoxKeyUp, this, Key, Shift);
}

void TbsSkinCustomListBox::ListBoxKeyPress(char32_t& Key) { FireEvent(OnListBoxKeyPress, this, Key); }

// ---- Layout ---------------------------------------------------------------------------------

TRect TbsSkinCustomListBox::BarRect(TbsSkinScrollBar* Bar) const {
  // The bar's bounds in this control's coordinates.
  return TRect{Bar->Left(), Bar->Top(), Bar->Left() + Bar->Width(), Bar->Top() + Bar->Height()};
}

// Places the horizontal bar; answers the height it takes at the bottom.
int32_t TbsSkinCustomListBox::PlaceHScrollBar() {
  // Columns mode, a missing bar and a hidden bar all reserve nothing.
  if (Columns() != 0 || FHScrollBar == nullptr || !FHScrollBar->Visible()) return 0;
  const int32_t W = Width(), H = Height();
  if (FSkinIndex == -1) {
    // In the plain look the bar is 19 high at H - 20 and inset 1 pixel at each side. Answering 18
    // makes the list bottom H - 18 - 2 = H - 20, the bar's top.
    FHScrollBar->SetBounds(1, H - 20, W - 2, kPlainBar);
    return FHScrollBar->Height() - 1;
  }
  const int32_t h = FHScrollBar->Height();
  FHScrollBar->SetBounds(FListRect.Left, FListRect.Bottom - h, RectWidth(FListRect), h);
  return FHScrollBar->Height();
}

// C is the top of the list area (1, or the caption height in plain caption mode) and B the height
// kept for the horizontal bar. L receives the list's rect.
void TbsSkinCustomListBox::PlaceMainBar(int32_t C, int32_t B, TRect& L) {
  const int32_t W = Width(), H = Height();
  TbsSkinScrollBar* bar = FScrollBar;
  if (FSkinIndex == -1) {
    if (Columns() <= 0) {
      // For example, W = H = 120, C = 1, B = 0 give the bar (100, 1, 19 wide, 118 high) and the
      // list from x 2 to 100, y 2 to 118.
      bar->SetBounds(W - 20, C, kPlainBar, H - C - B - 1);
      L = TRect{2, C + 1, bar->Left(), H - B - 2};
    } else {
      bar->SetBounds(1, H - 20, W - 2, kPlainBar);
      L = TRect{2, C + 1, W - 2, bar->Top()};
    }
    return;
  }
  L = FListRect;
  if (Columns() <= 0) {
    const int32_t w = bar->Width();
    // In the skinned look the vertical bar stops B short of the bottom, so it ends above the
    // horizontal bar.
    bar->SetBounds(FListRect.Right - w, FListRect.Top, w, RectHeight(FListRect) - B);
    L.Right -= w;
  } else {
    const int32_t h = bar->Height();
    bar->SetBounds(FListRect.Left, FListRect.Bottom - h, RectWidth(FListRect), h);
    L.Bottom -= h;
  }
  // B is taken off both kinds of layout; in columns mode PlaceHScrollBar answers 0.
  L.Bottom -= B;
}

void TbsSkinCustomListBox::CalcListRects() {
  if (FListBox == nullptr) return;
  // The description is copied again on each layout, so the rects below use the current skin.
  GetSkinData();
  const int32_t W = Width(), H = Height();
  int32_t C = 1;
  if (FSkinIndex == -1) {
    if (FCaptionMode) C = FDefaultCaptionHeight;
  } else {
    // The skin's client part grows by however much the control is larger than the skin picture.
    // For example, a 100x100 picture with client (5,5,95,95) at 200x150 gives (5,5,195,145).
    FListRect = FSkinClientRect;
    FListRect.Right += W - RectWidth(FSkinRect);
    FListRect.Bottom += H - RectHeight(FSkinRect);
  }
  // The horizontal bar is placed first, because its height B is kept free below both the main bar
  // and the list.
  const int32_t B = PlaceHScrollBar();
  TRect L;
  if (FScrollBar != nullptr && FScrollBar->Visible()) {
    PlaceMainBar(C, B, L);
  } else if (FSkinIndex == -1) {
    L = TRect{2, C + 1, W - 2, H - B - 2};
  } else {
    L = FListRect;
    L.Bottom -= B;
  }
  FListBoxRect = L;
  // Width and height are clamped at 0 for controls smaller than their frame.
  FListBox->SetBounds(L.Left, L.Top, IntMax(0, RectWidth(L)), IntMax(0, RectHeight(L)));
}

// ---- Scroll bars ----------------------------------------------------------------------------

void TbsSkinCustomListBox::UpdateScrollBars() {
  if (FListBox == nullptr) return;
  // Rows mode measures the horizontal extent and then checks the vertical bar; columns mode checks
  // only the columns bar. When neither answers true, a visible main bar is removed.
  if (Columns() < 1) {
    UpdateHorizontalExtent();
    if (UpdateVerticalBar()) return;
  } else if (UpdateColumnsBar()) {
    return;
  }
  if (FScrollBar != nullptr && FScrollBar->Visible()) RemoveMainBar();
}

void TbsSkinCustomListBox::UpdateHorizontalExtent() {
  // The horizontal bar appears only when HorizontalExtent is on and no skin change is under way.
  if (!FHorizontalExtent || FInChangeSkinData) {
    if (FHScrollBar != nullptr && FHScrollBar->Visible()) RemoveHScrollBar();
    return;
  }
  TCanvas* C = FListBox->Canvas();
  // The measuring font matches the item font: the skin's when skinned with UseSkinFont on,
  // otherwise the list's.
  if (FSkinIndex != -1 && FUseSkinFont) {
    C->Font()->SetName(FSkinFontName);
    C->Font()->SetStyle(FSkinFontStyle);
    C->Font()->SetHeight(FSkinFontHeight);
  } else {
    C->Font()->Assign(FListBox->Font());
  }
  int32_t M = 0;
  for (int32_t i = 0; i < Items()->Count(); ++i) M = IntMax(M, GetItemWidth(i, C));
  // R is the width item text can use. In the skinned look it is the list width less the item
  // picture's margins: a 200 list with a 100-wide "itemrect" and an 80-wide text rect gives 180.
  // Images take off their width plus 4.
  int32_t R =
      FSkinIndex == -1 ? FListBox->Width() - 4 : FListBox->Width() + RectWidth(FItemTextRect) - RectWidth(FSItemRect);
  if (FImages != nullptr) R -= FImages->Width() + 4;
  // The bar is needed only when the widest item (M) is wider than R.
  if (R >= M) {
    if (FHScrollBar != nullptr && FHScrollBar->Visible()) RemoveHScrollBar();
    return;
  }
  if (FHScrollBar == nullptr) CreateHScrollBar();
  // Range 0..M with page R keeps the current position, and both steps are the width of "0".
  FHScrollBar->SetRange(0, M, FHScrollBar->Position(), R);
  const int32_t zero = C->TextWidth("0");
  FHScrollBar->SetSmallChange(zero);
  FHScrollBar->SetLargeChange(zero);
}

// The list's own vertical scroll state: 0 .. count - 1, position the top item.
bool TbsSkinCustomListBox::UpdateVerticalBar() {
  const int32_t count = Items()->Count();
  // A fixed row count equal to the item count means every item fits, so no bar.
  if (FRowCount >= 1 && FRowCount == count) return false;
  int32_t Min = 0, Max = 0;
  GetScrollRange(FListBox->Handle(), SB_VERT, &Min, &Max);
  const int32_t position = GetScrollPos(FListBox->Handle(), SB_VERT);
  // V is how many whole rows fit: 118 pixels of 20-high rows give 5.
  const int32_t V = FListBox->Height() / IntMax(1, FListBox->ItemHeight());
  // A bar needs a non-empty native range, a position inside it, and more items than fit.
  if (!(Min < Max && Max >= position && V < count)) return false;
  ShowMainBar(Min, Max, V, position);
  FScrollBar->SetLargeChange(V);
  return true;
}

bool TbsSkinCustomListBox::UpdateColumnsBar() {
  int32_t Min = 0, Max = 0;
  GetScrollRange(FListBox->Handle(), SB_HORZ, &Min, &Max);
  const int32_t position = GetScrollPos(FListBox->Handle(), SB_HORZ);
  const int32_t rows = FListBox->Height() / IntMax(1, FListBox->ItemHeight());
  // For example, 5 rows by 2 columns show 10 items, so the bar waits for 11, unless
  // ColumnsBarNeedsOverflow answers false.
  const bool overflow = !ColumnsBarNeedsOverflow() || rows * Columns() < Items()->Count();
  // The page is the number of columns, and the native range must reach at least that many.
  if (!(Min < Max && Max >= position && Max >= Columns() && overflow)) return false;
  ShowMainBar(Min, Max, Columns(), position);
  return true;
}

void TbsSkinCustomListBox::ShowMainBar(int32_t Min, int32_t Max, int32_t Page, int32_t Position) {
  // The main bar is made on first need and only has its range updated after that.
  if (FScrollBar == nullptr) CreateMainBar();
  FScrollBar->SetRange(Min, Max, Position, Page);
}

void TbsSkinCustomListBox::SetBarNames(TbsSkinScrollBar* Bar, bool Horizontal) {
  // The plain look uses an empty skin name.
  if (FSkinIndex == -1)
    Bar->SetSkinDataName("");
  else
    Bar->SetSkinDataName(Horizontal ? FHScrollBarName : FVScrollBarName);
}

// The horizontal bar beside a main bar carries the corner square.
void TbsSkinCustomListBox::SetBothNames(TbsSkinScrollBar* Bar) {
  if (FSkinIndex == -1) {
    Bar->SetSkinDataName("");
    Bar->SetBoth(true);
    // The plain corner marker is as wide as the plain bar is thick (19).
    Bar->SetBothMarkerWidth(kPlainBar);
    return;
  }
  Bar->SetBothSkinDataName(FBothScrollBarName);
  Bar->SetSkinDataName(FBothScrollBarName);
  Bar->SetBoth(true);
}

void TbsSkinCustomListBox::CreateMainBar() {
  auto* bar = new TbsSkinScrollBar(this);
  FScrollBar = bar;
  // The kind follows the columns setting at creation; SetColumns does not rebuild the bar.
  bar->SetKind(Columns() <= 0 ? TScrollBarKind::sbVertical : TScrollBarKind::sbHorizontal);
  bar->SetBounds(bar->Left(), bar->Top(), 20, 100);
  // Resets position and page, keeping the maximum.
  bar->SetRange(0, bar->Max(), 0, 0);
  bar->OnChange = [this](TObject* Sender) { ScrollBarChange(Sender); };
  SetBarNames(bar, Columns() > 0);
  bar->SetSkinData(FSkinData);
  // A horizontal bar already present now sits beside the main bar and switches to the corner name.
  if (FHScrollBar != nullptr) {
    SetBothNames(FHScrollBar);
    FHScrollBar->SetSkinData(FSkinData);
  }
  bar->SetParent(this);
  CalcListRects();
  bar->SetVisible(true);
  Repaint();
}

void TbsSkinCustomListBox::CreateHScrollBar() {
  auto* bar = new TbsSkinScrollBar(this);
  FHScrollBar = bar;
  bar->SetKind(TScrollBarKind::sbHorizontal);
  bar->SetBounds(bar->Left(), bar->Top(), 20, 100);
  bar->SetRange(0, bar->Max(), 0, 0);
  // The bar's position drives the list's HorzExtent through HScrollBarChange.
  bar->OnChange = [this](TObject* Sender) { HScrollBarChange(Sender); };
  if (FScrollBar != nullptr) {
    SetBothNames(bar);
  } else {
    SetBarNames(bar, true);
    // A lone horizontal bar uses the horizontal name for both its names.
    bar->SetBothSkinDataName(FHScrollBarName);
  }
  bar->SetSkinData(FSkinData);
  bar->SetParent(this);
  // The bar is made visible before the layout, because PlaceHScrollBar skips hidden bars.
  bar->SetVisible(true);
  CalcListRects();
  Repaint();
}

void TbsSkinCustomListBox::RemoveMainBar() {
  TbsSkinScrollBar* bar = FScrollBar;
  // The field is cleared before deletion, so Notification and any layout during it see no bar.
  FScrollBar = nullptr;
  bar->SetVisible(false);
  delete bar;
  CalcListRects();
}

void TbsSkinCustomListBox::RemoveHScrollBar() {
  // The list text stops being shifted before the bar goes.
  FListBox->SetHorzExtent(0);
  TbsSkinScrollBar* bar = FHScrollBar;
  FHScrollBar = nullptr;
  bar->SetVisible(false);
  delete bar;
  CalcListRects();
  FListBox->Repaint();
}

// Rows go by their index: a thumb message carries 16 bits of the position,
// read back signed, so from item 32,768 on the list would show its top.
void TbsSkinCustomListBox::ScrollBarChange(TObject*) {
  if (Columns() <= 0)
    SendMessage(FListBox->Handle(), LB_SETTOPINDEX, WPARAM(FScrollBar->Position()), 0);
  else
    SendMessage(FListBox->Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, FScrollBar->Position()), 0);
}

void TbsSkinCustomListBox::HScrollBarChange(TObject*) {
  // The bar's position is the pixel shift of the item text and images.
  FListBox->SetHorzExtent(FHScrollBar->Position());
  FListBox->Repaint();
}
