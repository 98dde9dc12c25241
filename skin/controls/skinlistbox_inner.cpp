// The inner list of the skinned list box: items, empty area and background
// painted from the frame, input passed up to it, its scroll bars kept in step.
#include "platform/gui/dcscope.h"
#include "platform/gui/gdi.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/messages.h"
#include "skin/controls/listboxdraw.h"
#include "skin/controls/skinlistbox.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"

namespace {

// Test the owner-draw state bits that GetItemState builds and the system passes with CN_DRAWITEM.
bool IsSelected(uint32_t State) { return (State & ODS_SELECTED) != 0; }
bool IsFocused(uint32_t State) { return (State & ODS_FOCUS) != 0; }

}  // namespace

TbsListBox::TbsListBox(TComponent* AOwner) : TListBox(AOwner) {
  // Opaque because the list paints its whole window itself, items and background alike.
  SetControlStyle(
      TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks});
}

void TbsListBox::CreateParams(TCreateParams& Params) {
  TListBox::CreateParams(Params);
  // Neither a border nor a sunken client edge is kept on the list window.
  Params.Style &= ~WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
  Params.Style |= WS_TABSTOP;
  // The class style is replaced with CS_DBLCLKS alone, so WM_LBUTTONDBLCLK arrives for
  // AfterMessage to forward.
  Params.WindowClass.style = CS_DBLCLKS;
}

void TbsListBox::CreateWnd() {
  TListBox::CreateWnd();
  // Each time the window is created, including re-creation, the frame is told after the base class
  // has made it.
  if (FSkinListBox != nullptr) FSkinListBox->ListBoxCreateWnd();
}

void TbsListBox::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  const int32_t oldWidth = Width();
  // Stops if setting the bounds freed the list.
  if (!Survives([&] { TListBox::SetBounds(ALeft, ATop, AWidth, AHeight); })) return;
  if (oldWidth == Width() || FHorzExtent < 1) return;
  // Widening reduces the horizontal shift by the width gained and narrowing adds to it, never
  // going below 0. A shift of 30 becomes 10 after widening by 20, 0 after widening by 50, and 50
  // after narrowing by 20.
  FHorzExtent = IntMax(0, FHorzExtent + oldWidth - Width());
  Repaint();
}

// ---- Messages -------------------------------------------------------------------------------

void TbsListBox::WndProc(TMessage& Message) {
  // Default processing runs only while handled is true. It stays true without a frame; with one,
  // ListBoxWProc decides it.
  bool handled = true;
  if (FSkinListBox != nullptr) {
    handled = false;
    FSkinListBox->ListBoxWProc(Message, handled);
  }
  if (!handled || !Survives([&] { TListBox::WndProc(Message); })) return;
  if (FSkinListBox != nullptr) AfterMessage(Message);
}

void TbsListBox::AfterMessage(TMessage& Message) {
  // Runs after the list's own processing, so item counts and scroll positions are already up to
  // date here.
  switch (Message.Msg) {
    case WM_ERASEBKGND:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING: FSkinListBox->UpdateScrollBars(); break;
    case WM_LBUTTONDBLCLK: FSkinListBox->ListBoxDblClick(); break;
    case WM_MOUSEWHEEL: WheelScroll(Message); break;
    case WM_SKIN_PAINTBACKGROUND: AnswerPaintBackground(Message); break;
    default: break;
  }
}

void TbsListBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: PaintHandler(Message); break;
    case WM_ERASEBKGND: EraseBackground(Message); break;
    // Not passed on, so no non-client area is reserved and the client area is the whole window.
    case WM_NCCALCSIZE: break;
    case CN_DRAWITEM: CNDrawItem(Message); break;
    case CM_ENTER:
      // The frame hears of focus entry and exit before the base handling.
      if (FSkinListBox != nullptr) FSkinListBox->ListBoxEnter();
      TListBox::Dispatch(Message);
      break;
    case CM_EXIT:
      if (FSkinListBox != nullptr) FSkinListBox->ListBoxExit();
      TListBox::Dispatch(Message);
      break;
    default: TListBox::Dispatch(Message); break;
  }
}

// The wheel towards the user scrolls down a line.
void TbsListBox::WheelScroll(TMessage& Message) {
  // The wheel delta sits in the high word of WParam, so a negative delta makes the 32-bit value
  // negative; zero also counts as towards the user.
  const bool towards = int32_t(uint32_t(Message.WParam)) < 1;
  // With the main bar, the list scrolls itself and the bars are re-synced. Otherwise the
  // horizontal bar, if any, moves by its small change.
  if (FSkinListBox->FScrollBar != nullptr) {
    SendMessage(Handle(), WM_VSCROLL, towards ? SB_LINEDOWN : SB_LINEUP, 0);
    FSkinListBox->UpdateScrollBars();
  } else if (TbsSkinScrollBar* bar = FSkinListBox->FHScrollBar) {
    bar->SetPosition(bar->Position() + (towards ? bar->SmallChange() : -bar->SmallChange()));
  }
}

// Only an empty list paints its background for others.
void TbsListBox::AnswerPaintBackground(TMessage& Message) {
  // Answers only a request whose LParam carries bsSkinPaintAnswer, and only while the list is
  // empty. A zero WParam gets the answer without any painting.
  if (Message.LParam != bsSkinPaintAnswer || Count() != 0) return;
  if (Message.WParam != 0) PaintBackground(reinterpret_cast<HDC>(Message.WParam));
  Message.Result = bsSkinPaintAnswer;
}

void TbsListBox::EraseBackground(TMessage& Message) {
  if (Width() > 0 && Height() > 0) PaintBackground(reinterpret_cast<HDC>(Message.WParam));
  // Reports the background as erased even when the window has no area.
  Message.Result = 1;
}

void TbsListBox::CNDrawItem(TMessage& Message) {
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  // A canvas over the system's item DC, given the list's font and brush before the shared item
  // drawing.
  TDCCanvasScope C(d->hDC);
  C->Font()->Assign(Font());
  C->Brush()->Assign(Brush());
  DrawItemTo(C.Get(), int32_t(d->itemID), d->rcItem, d->itemState);
  Message.Result = 1;
}

// ---- Input passed up ----------------------------------------------------------------------

// The frame's handler may free the frame, and this list with it.
bool TbsListBox::PassUp(const std::function<void(TbsSkinCustomListBox*)>& Call) {
  // True without a frame. Otherwise true only if the list survived the frame's handler, and only
  // then does the base handler run.
  return FSkinListBox == nullptr || Survives([&] { Call(FSkinListBox); });
}

void TbsListBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (PassUp([&](TbsSkinCustomListBox* F) { F->ListBoxMouseDown(Button, Shift, X, Y); }))
    TListBox::MouseDown(Button, Shift, X, Y);
}

void TbsListBox::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (PassUp([&](TbsSkinCustomListBox* F) { F->ListBoxMouseMove(Shift, X, Y); })) TListBox::MouseMove(Shift, X, Y);
}

void TbsListBox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (PassUp([&](TbsSkinCustomListBox* F) { F->ListBoxMouseUp(Button, Shift, X, Y); }))
    TListBox::MouseUp(Button, Shift, X, Y);
}

// Left and right move the horizontal bar when there is one.
void TbsListBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (!PassUp([&](TbsSkinCustomListBox* F) { F->ListBoxKeyDown(Key, Shift); })) return;
  if (FSkinListBox != nullptr) {
    if (TbsSkinScrollBar* bar = FSkinListBox->FHScrollBar) {
      // Left and right are consumed (Key becomes 0) so the base handler does not also act on them.
      // The bar's SetPosition may free the list.
      if (Key == VK_LEFT || Key == VK_RIGHT) {
        const int32_t to = bar->Position() + (Key == VK_LEFT ? -bar->SmallChange() : bar->SmallChange());
        Key = 0;
        if (!Survives([&] { bar->SetPosition(to); })) return;
      }
    }
  }
  TListBox::KeyDown(Key, Shift);
}

void TbsListBox::KeyUp(uint16_t& Key, TShiftState Shift) {
  if (PassUp([&](TbsSkinCustomListBox* F) { F->ListBoxKeyUp(Key, Shift); })) TListBox::KeyUp(Key, Shift);
}

void TbsListBox::KeyPress(char32_t& Key) {
  if (PassUp([&](TbsSkinCustomListBox* F) { F->ListBoxKeyPress(Key); })) TListBox::KeyPress(Key);
}

void TbsListBox::Click() {
  if (PassUp([](TbsSkinCustomListBox* F) { F->ListBoxClick(); })) TListBox::Click();
}

// ---- Painting -----------------------------------------------------------------------------

int32_t TbsListBox::SafeItemHeight() { return IntMax(1, ItemHeight()); }

uint32_t TbsListBox::GetItemState(int32_t Index) {
  // The item index is always selected, and also focused while the list has focus. Other items
  // count as selected only when a selection exists.
  if (Index == ItemIndex()) return Focused() ? ODS_SELECTED | ODS_FOCUS : ODS_SELECTED;
  return SelCount() > 0 && Selected(Index) ? ODS_SELECTED : 0;
}

void TbsListBox::PaintBackground(HDC DC) {
  TDCCanvasScope C(DC);
  FillRest(C.Get(), 0);
}

void TbsListBox::FillRest(TCanvas* C, int32_t Bottom) {
  TbsSkinCustomListBox* f = FSkinListBox;
  // Skin data is refreshed before reading FSkinIndex. Without a frame or skin, the rest is filled
  // with the window colour from Bottom down.
  if (f != nullptr) f->GetSkinData();
  if (f == nullptr || f->FSkinIndex == -1) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(clWindow);
    C->FillRect(TRect{0, Bottom, Width(), Height()});
    return;
  }
  // Tiles the frame picture's client part over everything from Bottom to the window's foot.
  TileSkinClient(C, f->FPicture, f->FSkinRect, f->FSkinClientRect, 0, Bottom, Width(), Height() - Bottom);
}

void TbsListBox::PaintWindow(HDC DC) {
  if (Width() <= 0 || Height() <= 0) return;
  TDCCanvasScope C(DC);
  if (Columns() <= 0)
    PaintRows(C.Get());
  else
    PaintColumns(C.Get());
}

void TbsListBox::PaintRows(TCanvas* C) {
  const int32_t top = TopIndex();
  // Visible rows are the whole rows that fit, plus the one at the bottom edge, capped at the last
  // item. Height 116 with 20-pixel rows and top 0 draws items 0 to 5.
  const int32_t last = IntMin(top + Height() / SafeItemHeight(), Count() - 1);
  int32_t bottom = 0;
  for (int32_t i = top; i <= last; ++i) {
    const TRect R = ItemRect(i);
    // A false result means OnDrawItem freed the list, so painting stops at once.
    if (!DrawItemTo(C, i, R, GetItemState(i))) return;
    bottom = R.Bottom;
  }
  // Below the last row the background is filled; an empty list leaves bottom at 0 and fills the
  // whole window.
  if (bottom < Height()) FillRest(C, bottom);
}

void TbsListBox::PaintColumns(TCanvas* C) {
  const int32_t top = TopIndex();
  // Rows per column times the column count. Columns leave the area below their items unfilled.
  const int32_t last = IntMin(top + (Height() / SafeItemHeight()) * Columns(), Count() - 1);
  for (int32_t i = top; i <= last; ++i)
    if (!DrawItemTo(C, i, ItemRect(i), GetItemState(i))) return;
}

bool TbsListBox::DrawItemTo(TCanvas* C, int32_t Index, const TRect& R, uint32_t State) {
  // Out-of-range items and a list without a frame draw nothing, and painting carries on.
  if (Index < 0 || Index >= Count() || FSkinListBox == nullptr) return true;
  TbsSkinCustomListBox* f = FSkinListBox;
  if (f->FSkinIndex == -1) return DrawDefaultItem(C, Index, R, State);
  if (f->FPicture == nullptr) return true;
  // The skin's own item height composes pictures horizontally; otherwise the item picture is
  // stretched to the row.
  if (f->FUseSkinItemHeight) return DrawSkinItem(C, Index, R, State);
  return DrawStretchItem(C, Index, R, State);
}

TBitmap* TbsListBox::FramePicture() const { return FSkinListBox != nullptr ? FSkinListBox->FPicture : nullptr; }

TbsDataSkinControl* TbsListBox::FrameDescription() const {
  TbsSkinCustomListBox* f = FSkinListBox;
  // Null when there is no frame, no skin index or no skin data.
  if (f == nullptr || f->FSkinIndex < 0 || f->FSkinData == nullptr) return nullptr;
  return f->FSkinData->ControlDescriptions[size_t(f->FSkinIndex)].get();
}

bool TbsListBox::DrawDefaultItem(TCanvas* C, int32_t Index, const TRect& R, uint32_t State) {
  TbsSkinCustomListBox* f = FSkinListBox;
  const int32_t w = RectWidth(R), h = RectHeight(R);
  if (w <= 0 || h <= 0) return true;
  // A strip CheckInset pixels wide at the left stays in the window colour; the selection fill
  // starts after it.
  const int32_t inset = CheckInset();
  // The item is composed in an off-screen bitmap and copied to R only when complete.
  TBitmap B;
  B.SetSize(w, h);
  TCanvas* bc = B.Canvas();
  bc->Font()->Assign(f->Font());
  if (f->FSkinData != nullptr && f->FSkinData->ResourceStrData() != nullptr)
    bc->Font()->SetCharset(f->FSkinData->ResourceStrData()->CharSet());
  else
    bc->Font()->SetCharset(f->DefaultFont()->Charset());
  const bool selected = IsSelected(State);
  bc->Brush()->SetColor(selected ? clHighlight : clWindow);
  bc->Font()->SetColor(selected ? clHighlightText : f->Font()->Color());
  if (inset > 0) {
    bc->Brush()->SetColor(clWindow);
    bc->FillRect(TRect{0, 0, inset, h});
    bc->Brush()->SetColor(selected ? clHighlight : clWindow);
  }
  bc->FillRect(TRect{inset, 0, w, h});
  // The text must not paint over the image beside it.
  bc->Brush()->SetStyle(TBrushStyle::bsClear);
  // On false the list is gone, so the bitmap must not be drawn to C.
  if (!DrawContent(bc, Index, w, h, h, TRect{inset + 2, 0, w - 2, h}, State, false)) return false;
  if (IsFocused(State)) bc->DrawFocusRect(TRect{inset, 0, w, h});
  // The check is drawn last, over the text and the focus rect.
  DrawItemCheck(bc, Index, w, h, 0);
  C->Draw(R.Left, R.Top, &B);
  return true;
}

void TbsListBox::SetItemFont(TCanvas* C) {
  TbsSkinCustomListBox* f = FSkinListBox;
  SetSkinControlFont(C->Font(), f->UseSkinFont(), f->FSkinFontName, f->FSkinFontHeight, f->FSkinFontStyle,
                     f->DefaultFont(), f->FSkinData);
  C->Brush()->SetStyle(TBrushStyle::bsClear);
}

bool TbsListBox::DrawStretchItem(TCanvas* C, int32_t Index, const TRect& R, uint32_t State) {
  TbsSkinCustomListBox* f = FSkinListBox;
  const int32_t w = RectWidth(R), h = RectHeight(R);
  if (w <= 0 || h <= 0) return true;
  const bool selected = IsSelected(State), focused = IsFocused(State);
  // The focus picture wins over the selected one, and the normal picture is used otherwise.
  const TRect& picture = focused ? f->FFocusItemRect : (selected ? f->FActiveItemRect : f->FSItemRect);
  TRect client = f->FItemTextRect;
  // The stretch region is the text rect shrunk by a pixel on each side.
  InflateRect(client, -1, -1);
  TBitmap B;
  B.SetSize(w, h);
  // An empty picture rect leaves the bitmap unpainted.
  if (!IsNullRect(picture)) BuildStretchedSkinImage(&B, f->FPicture, picture, client, true);
  TRect T = f->FItemTextRect;
  T.Right += w - RectWidth(f->FSItemRect);
  // The text rect grows by the row's growth over the picture: an 18-high picture in a 30-high row
  // adds 12 to its bottom.
  T.Bottom += h - RectHeight(f->FSItemRect);
  // The check's vertical placement is offset by the same growth.
  DrawItemCheck(B.Canvas(), Index, w, h, h - RectHeight(f->FSItemRect));
  TCanvas* bc = B.Canvas();
  SetItemFont(bc);
  bc->Font()->SetColor(focused ? f->FFocusFontColor : (selected ? f->FActiveFontColor : f->FFontColor));
  // OnDrawItem is told the picture's own height; the focus goes round the item.
  if (!DrawContent(bc, Index, w, h, RectHeight(f->FSItemRect), T, State, true)) return false;
  C->Draw(R.Left, R.Top, &B);
  return true;
}

bool TbsListBox::DrawSkinItem(TCanvas* C, int32_t Index, const TRect& R, uint32_t State) {
  TbsSkinCustomListBox* f = FSkinListBox;
  // The height comes from the item picture, not from R.
  const int32_t w = RectWidth(R), h = RectHeight(f->FSItemRect);
  // An empty "itemrect" has no picture to compose.
  if (w <= 0 || h <= 0) return true;
  const bool selected = IsSelected(State), focused = IsFocused(State);
  // Focus without selection keeps the normal picture and adds a dotted focus rect below; focus
  // with selection uses the focus picture.
  const TRect& picture =
      focused ? (selected ? f->FFocusItemRect : f->FSItemRect) : (selected ? f->FActiveItemRect : f->FSItemRect);
  const bool stretch = (focused || selected) && f->FStretchEffect;
  TBitmap B;
  B.SetSize(w, h);
  // The picture's left and right offsets are kept and its middle is filled out to width w.
  BuildHSkinImage(f->FItemLeftOffset, f->FItemRightOffset, &B, f->FPicture, picture, w, h, stretch);
  TCanvas* bc = B.Canvas();
  if (focused && !selected) bc->DrawFocusRect(TRect{0, 0, w, h});
  DrawItemCheck(bc, Index, w, h, 0);
  TRect T = f->FItemTextRect;
  // Only the width grows, since the row already has the picture's height.
  T.Right += w - RectWidth(f->FSItemRect);
  SetItemFont(bc);
  bc->Font()->SetColor(focused && selected ? f->FFocusFontColor : (selected ? f->FActiveFontColor : f->FFontColor));
  if (!DrawContent(bc, Index, w, h, h, T, State, true)) return false;
  C->Draw(R.Left, R.Top, &B);
  return true;
}

// Image and text of an item; texts start Images.Width + 2 right of the text
// rect also when the item has no image.
bool TbsListBox::DrawContent(TCanvas* C, int32_t Index, int32_t W, int32_t H, int32_t EventHeight, const TRect& T,
                             uint32_t State, bool Skinned) {
  TbsSkinCustomListBox* f = FSkinListBox;
  // The handler may free the list box, this inner list with it: the paint ends.
  if (f->OnDrawItem) return FireEvent(f->OnDrawItem, C, Index, W, EventHeight, T, OwnerDrawStateFromBits(State));
  // The skinned focus rect is drawn only when the frame's FShowFocus is set, with its brush in the
  // skin's button-face colour.
  if (Skinned && IsFocused(State) && f->FShowFocus) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(f->FSkinData->SkinColors.CBtnFace);
    C->DrawFocusRect(TRect{0, 0, W, H});
    C->Brush()->SetStyle(TBrushStyle::bsClear);
  }
  int32_t start = 0;
  if (TCustomImageList* images = f->FImages) {
    // A negative FImageIndex picks the item's own index; otherwise every item shows the same
    // image.
    const int32_t image = f->FImageIndex < 0 ? Index : f->FImageIndex;
    if (image < images->Count())
      images->Draw(C, T.Left - FHorzExtent, T.Top + Div(RectHeight(T), 2) - Div(images->Height(), 2), image, true);
    // Text starts after the image's width plus 2, even when this item has no image.
    start = images->Width() + 2;
  }
  const String text = Items()->Strings(Index);
  // Tab stops apply only in single-column lists that have tab widths.
  if (f->FTabWidths->Count() > 0 && Columns() == 0)
    DrawTabbedText(C, text, f->FTabWidths.get(), start, T);
  else
    DrawRectTextOffset(C, text, T, start - FHorzExtent);
  return true;
}
