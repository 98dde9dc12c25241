// The memos' shared behaviour, TbsSkinMemo's read-only guards and colours,
// and TbsSkinMemo2.
#include "skin/controls/skinmemo.h"

#include <algorithm>

#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/gui/windows.h"
#include "platform/vcl/messages.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/controls/skinviewbars.h"

namespace {

// Ctrl+C arrives as WM_CHAR with character code 3. Refuses lets it through, so copying still works
// in a read-only memo.
constexpr char32_t kCtrlC = 3;

}  // namespace

// Arial, 14 pixels, black is the default font copied into Font. Later changes to the default font
// reach Font only while no description applies (FIndex -1). ssBoth gives the edit native scroll
// state in both directions for SyncBar to read.
TbsSkinMemoBase::TbsSkinMemoBase(TComponent* AOwner) : TMemo(AOwner), FDefaultFont(std::make_unique<TFont>()) {
  FDefaultFont->SetName("Arial");
  FDefaultFont->SetHeight(14);
  FDefaultFont->SetColor(clBlack);
  Font()->Assign(FDefaultFont.get());
  FDefaultFont->OnChange = [this](TObject*) {
    if (FIndex == -1) Font()->Assign(FDefaultFont.get());
  };
  SetAutoSize(false);
  SetScrollBars(TScrollStyle::ssBoth);
}

// A bar that outlives the memo must not call back into it.
TbsSkinMemoBase::~TbsSkinMemoBase() {
  // The font handler captures this, so it is cleared before teardown continues.
  FDefaultFont->OnChange = nullptr;
  // Passing null through LinkBar clears the old bar's OnChange and its free notification.
  SetVScrollBar(nullptr);
  SetHScrollBar(nullptr);
}

// When the skin data or a linked bar is freed, the matching pointer is cleared so nothing points
// at it afterwards.
void TbsSkinMemoBase::Notification(TComponent* AComponent, TOperation Operation) {
  TMemo::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FSkinData) FSkinData = nullptr;
  if (AComponent == FVScrollBar) FVScrollBar = nullptr;
  if (AComponent == FHScrollBar) FHScrollBar = nullptr;
}

void TbsSkinMemoBase::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  // The description is applied only with ready skin data and outside design time. Otherwise the
  // reference alone changes.
  if (SkinDataReady(Value) && !ComponentState().Contains(TComponentStateItem::csDesigning)) ChangeSkinData();
}

// ---- Description ----------------------------------------------------------------------------

void TbsSkinMemoBase::GetSkinData() {
  // A missing name or a description that is not a memo description leaves FIndex -1 and FPicture
  // null. The other copies keep their previous values.
  FIndex = SkinDescriptionIndex(FSkinData, FSkinDataName);
  auto* D = FIndex == -1 ? nullptr
                         : dynamic_cast<TbsDataSkinMemoControl*>(FSkinData->ControlDescriptions[size_t(FIndex)].get());
  if (D == nullptr) {
    FIndex = -1;
    FPicture = nullptr;
    return;
  }
  FPicture = SkinActivePicture(FSkinData, D->PictureIndex);
  FSkinRect = D->SkinRect;
  // A null active rectangle falls back to the normal one.
  FActiveSkinRect = IsNullRect(D->ActiveSkinRect) ? D->SkinRect : D->ActiveSkinRect;
  FLTPoint = D->LeftTopPoint;
  FRTPoint = D->RightTopPoint;
  FLBPoint = D->LeftBottomPoint;
  FRBPoint = D->RightBottomPoint;
  FSkinClientRect = D->ClientRect;
  FSkinFontName = D->FontName;
  FSkinFontStyle = D->FontStyle;
  FSkinFontHeight = D->FontHeight;
  FFontColor = D->FontColor;
  FActiveFontColor = D->ActiveFontColor;
  FBGColor = D->BGColor;
  FActiveBGColor = D->ActiveBGColor;
  FLeftStretch = D->LeftStretch;
  FTopStretch = D->TopStretch;
  FRightStretch = D->RightStretch;
  FBottomStretch = D->BottomStretch;
  FStretchEffect = D->StretchEffect;
  FStretchType = D->StretchType;
}

void TbsSkinMemoBase::ApplySkinFont() {
  GetSkinData();
  if (FIndex == -1) {
    Font()->Assign(FDefaultFont.get());
  } else {
    if (FUseSkinFont) {
      Font()->SetName(FSkinFontName);
      Font()->SetStyle(FSkinFontStyle);
      Font()->SetHeight(FSkinFontHeight);
    } else {
      Font()->Assign(FDefaultFont.get());
    }
    // The text colour follows focus at the moment of the call, and it is only set when
    // UseSkinFontColor is on.
    if (FUseSkinFontColor) Font()->SetColor(HandleAllocated() && Focused() ? FActiveFontColor : FFontColor);
    SetColor(FBGColor);
  }
  // The charset comes from the skin's resource strings when present, else from the default font.
  if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
    Font()->SetCharset(FSkinData->ResourceStrData()->CharSet());
  else
    Font()->SetCharset(FDefaultFont->Charset());
  SyncScrollBars();
  for (TbsSkinScrollBar* bar : {FVScrollBar, FHScrollBar})
    if (bar != nullptr) bar->SetAlign(bar->Align());
}

TColor TbsSkinMemoBase::DisabledFontColor() const { return DisabledTextColor(FSkinData, FIndex != -1); }

void TbsSkinMemoBase::SetActiveLook(bool Active) {
  // Without a description the look never changes.
  if (FIndex == -1) return;
  if (FUseSkinFontColor) Font()->SetColor(Active ? FActiveFontColor : FFontColor);
  SetColor(Active ? FActiveBGColor : FBGColor);
}

// ---- Scroll bars ----------------------------------------------------------------------------

void TbsSkinMemoBase::LinkBar(TbsSkinScrollBar*& Field, TbsSkinScrollBar* Value, uint32_t ScrollMsg) {
  // The previous bar loses its OnChange and free notification, so it stops scrolling this memo.
  if (Field != nullptr) {
    Field->OnChange = nullptr;
    Field->RemoveFreeNotification(this);
  }
  Field = Value;
  if (Value == nullptr) return;
  Value->FreeNotification(this);
  // The new bar holds an empty range until SyncScrollBars below reads the native state.
  Value->SetRange(0, 0, 0, 0);
  // Moving the bar scrolls the memo when a window exists, and it repaints in either case.
  Value->OnChange = [this, Value, ScrollMsg](TObject*) {
    if (HandleAllocated()) ScrollToBar(ScrollMsg, Value->Position());
    Invalidate();
  };
  SyncScrollBars();
}

// Lines go by their count: a thumb message carries 16 bits of the position,
// read back signed, so from line 32,768 on the memo would show its top.
void TbsSkinMemoBase::ScrollToBar(uint32_t ScrollMsg, int32_t Position) {
  if (ScrollMsg == WM_HSCROLL) {
    // Horizontal positions are pixels, sent as a thumb position in the low 16 bits.
    SendMessage(Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, uint16_t(Position)), 0);
    return;
  }
  // Vertical positions scroll relatively from the first visible line: with first 10 and position
  // 4, EM_LINESCROLL gets -6. The bars are read back afterwards, since the edit may stop short.
  const int32_t first = int32_t(SendMessage(Handle(), EM_GETFIRSTVISIBLELINE, 0, 0));
  SendMessage(Handle(), EM_LINESCROLL, 0, LPARAM(Position - first));
  SyncScrollBars();
}

void TbsSkinMemoBase::SetVScrollBar(TbsSkinScrollBar* Value) { LinkBar(FVScrollBar, Value, WM_VSCROLL); }

void TbsSkinMemoBase::SetHScrollBar(TbsSkinScrollBar* Value) { LinkBar(FHScrollBar, Value, WM_HSCROLL); }

void TbsSkinMemoBase::SyncScrollBars() {
  SyncBar(FVScrollBar, SB_VERT);
  SyncBar(FHScrollBar, SB_HORZ);
}

// The vertical range counts lines (nMax the last line), the horizontal one
// pixels (nMax the width).
void TbsSkinMemoBase::SyncBar(TbsSkinScrollBar* Bar, int32_t Kind) {
  if (Bar == nullptr) return;
  // A disabled memo or one without a window disables the bar but leaves its range untouched.
  if (!Enabled() || !HandleAllocated()) {
    Bar->SetEnabled(false);
    return;
  }
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  GetScrollInfo(Handle(), Kind, &si);
  // With 20 lines, nMax is 19 and limit is 20, so a page of 10 enables the bar with range 0 to 19
  // and page 10. A page of 20 or more zeroes the bar and disables it.
  const int32_t limit = Kind == SB_VERT ? si.nMax + 1 : si.nMax;
  if (int32_t(si.nPage) < limit) {
    Bar->SetRange(0, si.nMax, si.nPos, int32_t(si.nPage));
    Bar->SetEnabled(true);
  } else {
    Bar->SetRange(0, 0, 0, 0);
    Bar->SetEnabled(false);
  }
}

void TbsSkinMemoBase::Change() {
  // The bars are read only if the change handler did not free the memo.
  if (Survives([this] { TMemo::Change(); })) SyncScrollBars();
}

// ---- Messages -------------------------------------------------------------------------------

void TbsSkinMemoBase::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Returning 0 without the inherited handling leaves no non-client area, so the native border
    // and bars take no room.
    case WM_NCCALCSIZE: Message.Result = 0; break;
    case WM_SIZE:
    case WM_MOVE:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SETTEXT:
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    // Each of these can change the text, size or scroll position, so the bars are read again
    // afterwards.
    case WM_UNDO: InheritedAndSync(Message); break;
    case WM_LBUTTONDOWN: MouseButton(Message, true); break;
    case WM_LBUTTONUP: MouseButton(Message, false); break;
    case WM_MOUSEMOVE: MouseMoved(Message); break;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); break;
    case WM_PAINT: WMPaint(Message); break;
    case WM_SETFOCUS: WMFocus(Message, true); break;
    case WM_KILLFOCUS: WMFocus(Message, false); break;
    case CM_MOUSEENTER: CMMouse(Message, true); break;
    case CM_MOUSELEAVE: CMMouse(Message, false); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); break;
    case WM_CONTEXTMENU: WMContextMenu(Message); break;
    case WM_SKIN_MENUCOMMAND: FMenus.Retire(HandleAllocated() ? Handle() : nullptr); break;
    case CM_RELEASEEDITMENU: FMenus.Release(); break;
    default: TMemo::Dispatch(Message); break;
  }
}

// The handling may fire a key, mouse or change event, whose handler may free the memo.
void TbsSkinMemoBase::InheritedAndSync(TMessage& Message) {
  if (Survives([&] { TMemo::Dispatch(Message); })) SyncScrollBars();
}

void TbsSkinMemoBase::MouseButton(TMessage& Message, bool Down) {
  // MouseMoved uses this flag to know a drag is under way.
  FLButtonDown = Down;
  InheritedAndSync(Message);
}

// A drag selects and scrolls.
void TbsSkinMemoBase::MouseMoved(TMessage& Message) {
  // The bars are read again only while the left button is held.
  if (Survives([&] { TMemo::Dispatch(Message); }) && FLButtonDown) SyncScrollBars();
}

// One line per notch.
void TbsSkinMemoBase::WMMouseWheel(TMessage& Message) {
  // Only the sign of the delta is read, so each wheel message scrolls exactly one line.
  const bool up = GET_WHEEL_DELTA_WPARAM(Message.WParam) > 0;
  SendMessage(Handle(), WM_VSCROLL, up ? SB_LINEUP : SB_LINEDOWN, 0);
  SyncScrollBars();
  Message.Result = 1;
}

void TbsSkinMemoBase::WMFocus(TMessage& Message, bool Gained) {
  // While the pointer is inside, the active look already shows, so focus changes leave it alone.
  if (Survives([&] { TMemo::Dispatch(Message); }) && !FMouseInside) SetActiveLook(Gained);
}

// The base passes the news on to the parent, whose handler may free the memo.
void TbsSkinMemoBase::CMMouse(TMessage& Message, bool Entered) {
  if (!Survives([&] { TMemo::Dispatch(Message); })) return;
  FMouseInside = Entered;
  // A focused memo keeps its active look whatever the pointer does.
  if (!(HandleAllocated() && Focused())) SetActiveLook(Entered);
  FireEvent(Entered ? OnMouseEnter : OnMouseLeave, this);
}

// Disabled, the memo shows its lines from column 0.
void TbsSkinMemoBase::CMEnabledChanged(TMessage& Message) {
  // The view is reset to column 0 before the inherited handling of the enabled change.
  if (HandleAllocated()) SendMessage(Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  TMemo::Dispatch(Message);
  SyncScrollBars();
}

void TbsSkinMemoBase::WMContextMenu(TMessage& Message) {
  // A popup menu assigned to the memo takes precedence. Otherwise the skinned menu is shown with
  // the skin's strings, the read-only flag of MenuReadOnly and whether the selection covers the
  // whole text.
  if (PopupMenu() != nullptr) return TMemo::Dispatch(Message);
  const TbsResourceStrData* strings = FSkinData != nullptr ? FSkinData->ResourceStrData() : nullptr;
  FMenus.Popup(this, Message.LParam, strings, MenuReadOnly(), SelText() == Text());
  Message.Result = 1;
}

// ---- Disabled text --------------------------------------------------------------------------

void TbsSkinMemoBase::WMPaint(TMessage& Message) {
  // Enabled, the edit paints itself. Disabled, the memo draws its lines in the disabled colour on
  // the DC passed in WParam, or on its own BeginPaint/EndPaint pair when none is passed.
  if (Enabled()) return TMemo::Dispatch(Message);
  PAINTSTRUCT ps;
  HDC dc = Message.WParam != 0 ? reinterpret_cast<HDC>(Message.WParam) : BeginPaint(Handle(), &ps);
  PaintDisabledText(dc);
  if (Message.WParam == 0) EndPaint(Handle(), &ps);
  Message.Result = 0;
}

TRect TbsSkinMemoBase::DisabledTextRect() { return ClientRect(); }

// One line fewer than fit is drawn, from the first visible line.
void TbsSkinMemoBase::PaintDisabledText(HDC DC) {
  TCanvas C;
  C.SetHandle(DC);
  SetSkinControlFont(C.Font(), FIndex != -1 && FUseSkinFont, FSkinFontName, FSkinFontHeight, FSkinFontStyle,
                     FDefaultFont.get(), FSkinData);
  C.Font()->SetColor(DisabledFontColor());
  C.Brush()->SetStyle(TBrushStyle::bsClear);
  const int32_t lineHeight = std::max(1, C.TextHeight("Wq"));
  const int32_t n = ClientHeight() == 0 ? 1 : ClientHeight() / lineHeight;
  const int32_t first = int32_t(Perform(EM_GETFIRSTVISIBLELINE, 0, 0));
  const TRect R = DisabledTextRect();
  const int32_t last = std::min(first + n - 2, Lines()->Count() - 1);
  for (int32_t i = first; i <= last; ++i) {
    const String line = Lines()->Strings(i);
    const int32_t tw = C.TextWidth(line);
    int32_t x = R.Left;
    // Left alignment keeps R.Left; the other alignments place the line by its measured width.
    if (Alignment() == TAlignment::taRightJustify)
      x = R.Right - tw;
    else if (Alignment() == TAlignment::taCenter)
      x = R.Left + (R.Width() - tw) / 2;
    const int32_t y = R.Top + (i - first) * lineHeight;
    // Each line is clipped to its own band of R.
    C.TextRect(TRect{R.Left, y, R.Right, y + lineHeight}, x, y, line);
  }
  // The DC belongs to the paint or the caller, so it is detached before the canvas goes.
  C.SetHandle(nullptr);
}

// ---- TbsSkinMemo: window, guards, colours ------------------------------------------------------

TbsSkinMemo::TbsSkinMemo(TComponent* AOwner) : TbsSkinMemoBase(AOwner) {}

void TbsSkinMemo::CreateParams(TCreateParams& Params) {
  TbsSkinMemoBase::CreateParams(Params);
  // The native client edge, border and transparency are removed, multi-line is forced, and
  // resizing no longer triggers a whole-window redraw.
  Params.ExStyle &= ~(WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT);
  Params.Style &= ~WS_BORDER;
  Params.Style |= ES_MULTILINE;
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// A new window has the edit's own text rectangle.
void TbsSkinMemo::CreateWnd() {
  TbsSkinMemoBase::CreateWnd();
  // The stored text rectangle is reset before SetTextRect gives the new window its rectangle.
  FTextRect = TRect{};
  SetTextRect();
}

void TbsSkinMemo::SetBitMapBG(bool Value) {
  FBitMapBG = Value;
  // The window is re-created so the new setting takes effect on a fresh window.
  RecreateWnd();
}

void TbsSkinMemo::Invalidate() {
  // When the memo paints its own background, the redraw includes an erase so WM_ERASEBKGND
  // repaints it behind the text.
  if (OwnBackground() && Parent() != nullptr && HandleAllocated()) {
    RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
    return;
  }
  TbsSkinMemoBase::Invalidate();
}

void TbsSkinMemo::ChangeSkinData() {
  ApplySkinFont();
  // The text colour chosen, in order: grey when disabled, the default font's colour without a
  // description, else the skin colour for the current focus.
  if (!Enabled())
    Font()->SetColor(clGrayText);
  else if (FIndex == -1)
    Font()->SetColor(FDefaultFont->Color());
  else if (FUseSkinFontColor)
    Font()->SetColor(HandleAllocated() && Focused() ? FActiveFontColor : FFontColor);
  SetTextRect();
  Invalidate();
}

// The skin picture shows the look; the background colour changes only
// without it.
void TbsSkinMemo::SetActiveLook(bool Active) {
  if (FIndex != -1) {
    if (FUseSkinFontColor) Font()->SetColor(Active ? FActiveFontColor : FFontColor);
    if (!FBitMapBG) SetColor(Active ? FActiveBGColor : FBGColor);
  }
  // The memo repaints even without a description.
  Invalidate();
}

// What the memo's own read-only flag refuses: every change of the text.
bool TbsSkinMemo::Refuses(const TMessage& Message) const {
  // With the flag set, every WM_CHAR except Ctrl+C is refused, so typing and Backspace do nothing.
  // Of the key-down messages only Delete is refused, which leaves arrows and paging free.
  if (!FReadOnly) return false;
  switch (Message.Msg) {
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO: return true;
    case WM_CHAR: return char32_t(Message.WParam) != kCtrlC;
    case WM_KEYDOWN: return Message.WParam == VK_DELETE;
    default: return false;
  }
}

void TbsSkinMemo::CNCtlColor(TMessage& Message) {
  // Without its own background the inherited handling colours the edit. Otherwise the text is
  // drawn transparently in Font's colour over a null brush, so the painted background stays
  // visible.
  if (!OwnBackground()) return TbsSkinMemoBase::Dispatch(Message);
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void TbsSkinMemo::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case WM_CHAR:
    case WM_KEYDOWN:
      // A refused message skips the inherited handling but still reaches the bar sync. A message
      // whose handling frees the memo ends here at once.
      if (!Refuses(Message) && !Survives([&] { TbsSkinMemoBase::Dispatch(Message); })) break;
      SyncScrollBars();
      if (FBitMapBG) Invalidate();
      break;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); break;
    // Native non-client painting is swallowed.
    case WM_NCPAINT: break;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: CNCtlColor(Message); break;
    default: TbsSkinMemoBase::Dispatch(Message); break;
  }
}

// ---- TbsSkinMemo2 ---------------------------------------------------------------------------------

void TbsSkinMemo2::ChangeSkinData() {
  // Only font and colours are applied; this memo has no text rectangle or frame to update.
  ApplySkinFont();
  Invalidate();
}

TRect TbsSkinMemo2::DisabledTextRect() {
  TRect R = ClientRect();
  // With a window, the edit's own formatting rectangle is used; otherwise the client rectangle.
  if (HandleAllocated()) Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&R));
  return R;
}
