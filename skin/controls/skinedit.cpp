#include "skin/controls/skinedit.h"

#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "skin/engine/data/resstrdata.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinpopupmenu.h"

namespace {

// Text up to its first line break: the edit shows one line.
String FirstLine(const String& S) {
  const size_t n = S.find_first_of("\r\n");
  return n == String::npos ? S : S.substr(0, n);
}

}  // namespace

TbsCustomEdit::TbsCustomEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csOpaque);
  SetControlStyle(style);
}

void TbsCustomEdit::CreateParams(TCreateParams& Params) {
  TCustomMaskEdit::CreateParams(Params);
  Params.Style &= ~WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
  if (FTransparentText) Params.ExStyle |= WS_EX_TRANSPARENT;
  Params.Style |= PasswordChar() != 0 ? ES_PASSWORD : ES_MULTILINE;
}

void TbsCustomEdit::SetTransparentText(bool Value) {
  FTransparentText = Value;
  RecreateWnd();
}

void TbsCustomEdit::Invalidate() {
  if (!FTransparentText) return TCustomMaskEdit::Invalidate();
  if (Parent() == nullptr || !HandleAllocated() || !Parent()->HandleAllocated()) return;
  TRect R = ClientRect();
  MapWindowPoints(Handle(), Parent()->Handle(), &R);
  InvalidateRect(Parent()->Handle(), &R, true);
  RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TbsCustomEdit::Change() {
  if (Survives([this] { TCustomMaskEdit::Change(); }) && FTransparentText) Invalidate();
}

// The handling may fire OnChange or a key event, whose handler may free the edit.
void TbsCustomEdit::InheritedAndInvalidate(TMessage& Message) {
  if (Survives([&] { TCustomMaskEdit::Dispatch(Message); }) && FTransparentText) Invalidate();
}

void TbsCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR: WMChar(Message); break;
    case WM_SETTEXT: WMSetText(Message); break;
    case WM_PASTE: WMPaste(Message); break;
    case WM_CONTEXTMENU: WMContextMenu(Message); break;
    case WM_SETFOCUS: WMSetFocus(Message); break;
    case CM_ENTER:
      if (!Survives([&] { TCustomMaskEdit::Dispatch(Message); })) break;
      if (AutoSelect() && !ControlState().Contains(TControlStateItem::csLButtonDown)) SelectAll();
      break;
    case WM_SETFONT:
      TCustomMaskEdit::Dispatch(Message);
      Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(2, 0));
      break;
    case WM_KEYDOWN:
    case WM_MOVE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case WM_KILLFOCUS: InheritedAndInvalidate(Message); break;
    case WM_LBUTTONDOWN:
      FLButtonDown = true;
      InheritedAndInvalidate(Message);
      break;
    case WM_LBUTTONUP:
      FLButtonDown = false;
      TCustomMaskEdit::Dispatch(Message);
      break;
    case WM_MOUSEMOVE:
      if (Survives([&] { TCustomMaskEdit::Dispatch(Message); }) && FLButtonDown && FTransparentText) Invalidate();
      break;
    case WM_ERASEBKGND:
      if (!FTransparentText) return TCustomMaskEdit::Dispatch(Message);
      Invalidate();
      Message.Result = 1;
      break;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: CNCtlColor(Message); break;
    case CM_CANCELMODE:
      if (Survives([&] { TCustomMaskEdit::Dispatch(Message); }))
        FireEvent(FCancelModeHandler, reinterpret_cast<TObject*>(Message.LParam));
      break;
    case WM_SKIN_MENUCOMMAND: WMSkinMenuCommand(Message); break;
    case CM_RELEASEEDITMENU: ReleaseEditMenu(Message); break;
    default: TCustomMaskEdit::Dispatch(Message); break;
  }
}

// Enter and Escape work the form's default and cancel buttons; the edit
// never inserts them.
void TbsCustomEdit::WMChar(TMessage& Message) {
  const WPARAM ch = Message.WParam;
  if (ch != 13 && ch != 27) return TCustomMaskEdit::Dispatch(Message);
  char32_t copy = char32_t(ch);
  if (!FireEvent(OnKeyPress, this, copy)) return;
  if (TCustomForm* form = GetParentForm(this)) form->Perform(CM_DIALOGKEY, ch, Message.LParam);
}

void TbsCustomEdit::WMSetText(TMessage& Message) {
  const char* text = reinterpret_cast<const char*>(Message.LParam);
  if (text != nullptr) {
    const String line = FirstLine(text);
    Message.LParam = reinterpret_cast<LPARAM>(line.c_str());
    InheritedAndInvalidate(Message);
    Message.LParam = reinterpret_cast<LPARAM>(text);
    return;
  }
  InheritedAndInvalidate(Message);
}

// The clipboard is read once (another program may be slow to answer) and
// its text's first line replaces the selection, as the edit shows one line;
// without text the selection stays.
void TbsCustomEdit::WMPaste(TMessage& Message) {
  if (ReadOnly()) return InheritedAndInvalidate(Message);
  const String text = Clipboard()->AsText();
  if (text.empty()) return;
  const String line = FirstLine(text);
  if (Survives([&] { Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(line.c_str())); }) && FTransparentText)
    Invalidate();
}

// AutoSelect selects the whole text when the edit becomes its form's focused
// control (CM_ENTER, sent from the focus change), not at every WM_SETFOCUS:
// the focus given back to the edit when its form is active again, after a
// modal window or another program, keeps the caret and the selection the
// user left. The edit's window is multi-line (CreateParams), which the
// platform edit's own CM_ENTER leaves alone.
void TbsCustomEdit::WMSetFocus(TMessage& Message) { InheritedAndInvalidate(Message); }

void TbsCustomEdit::CNCtlColor(TMessage& Message) {
  if (!FTransparentText) return TCustomMaskEdit::Dispatch(Message);
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

// ---- Context menu ----------------------------------------------------------------------

void TbsCustomEdit::WMContextMenu(TMessage& Message) {
  if (PopupMenu() != nullptr) return TCustomMaskEdit::Dispatch(Message);
  TbsSkinForm* skinForm = FindFormSkinForm(GetParentForm(this));
  const TbsResourceStrData* strings = nullptr;
  if (skinForm != nullptr && skinForm->SkinData() != nullptr) strings = skinForm->SkinData()->ResourceStrData();
  const bool allSelected = SelStart() == 0 && SelStart() + SelLength() == GetTextLen();
  FMenus.Popup(this, Message.LParam, strings, false, allSelected);
  Message.Result = 1;
}

// The controller is still inside the item's command when it sends this:
// the menu goes once that has returned.
void TbsCustomEdit::WMSkinMenuCommand(TMessage& Message) {
  Message.Result = 0;
  FMenus.Retire(HandleAllocated() ? Handle() : nullptr);
}

void TbsCustomEdit::ReleaseEditMenu(TMessage& Message) {
  Message.Result = 0;
  FMenus.Release();
}
