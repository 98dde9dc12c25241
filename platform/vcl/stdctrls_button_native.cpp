// The native "Button" class: push buttons, check boxes, radio buttons and
// group boxes.
#include <memory>

#include "platform/vcl/drawframe.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/stdctrls_internal.h"
#include "platform/gui/dcscope.h"

// ================================================================================
// The native class
// ================================================================================

namespace {

// Per-window state of the native class, kept in window slot 0. It is created at WM_NCCREATE and
// deleted at WM_NCDESTROY. Check holds a BST_ value, Pushed the sunken look, Captured a mouse
// press in progress, and SpaceDown a Space press that started on this button.
struct TButtonState {
  uint32_t Check = BST_UNCHECKED;
  bool Pushed = false;
  bool Focused = false;
  bool Captured = false;
  bool SpaceDown = false;
  HFONT Font = nullptr;
};

uint32_t ButtonType(HWND hwnd) { return uint32_t(GetWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsPush(uint32_t type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
bool IsRadio(uint32_t type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsCheck(uint32_t type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, false); }

// What a click does: auto styles change their check first, then BN_CLICKED.
void ButtonClick(HWND hwnd, TButtonState* s) {
  const uint32_t type = ButtonType(hwnd);
  switch (type) {
    // Auto check boxes flip between checked and unchecked.
    case BS_AUTOCHECKBOX: s->Check = s->Check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE are 0, 1 and 2, so this goes through the
    // three states in turn.
    case BS_AUTO3STATE: s->Check = (s->Check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: {
      s->Check = BST_CHECKED;
      HWND parent = GetParent(hwnd);
      // Only sibling windows of class "Button" with the auto radio style are unchecked. Plain
      // radio buttons are left to their owners.
      for (HWND h = parent != nullptr ? GetWindow(parent, GW_CHILD) : nullptr; h != nullptr;
           h = GetWindow(h, GW_HWNDNEXT))
        if (h != hwnd && GetClassNameString(h) == "Button" && ButtonType(h) == BS_AUTORADIOBUTTON)
          SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
      break;
    }
    default: break;
  }
  Redraw(hwnd);
  // The parent is told only after the check has changed, so a handler reading BM_GETCHECK sees the
  // new value.
  StdNotifyParent(hwnd, BN_CLICKED);
}

void PaintButton(HWND hwnd, HDC dc, TButtonState* s) {
  const uint32_t style = uint32_t(GetWindowLong(hwnd, GWL_STYLE));
  const uint32_t type = style & BS_TYPEMASK;
  const bool enabled = IsWindowEnabled(hwnd);
  TRect client;
  GetClientRect(hwnd, &client);
  // The saved DC state undoes the font selected below when painting ends.
  auto dcState = SavedDCScope(dc);
  if (s->Font != nullptr) SelectObject(dc, s->Font);
  String caption = GetWindowTextString(hwnd);
  const uint32_t wrap = (style & BS_MULTILINE) != 0 ? DT_WORDBREAK : DT_SINGLELINE;

  // Owner-drawn buttons are drawn entirely by the parent through WM_DRAWITEM.
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_BUTTON;
    d.CtlID = uint32_t(GetWindowLong(hwnd, GWL_ID));
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = (s->Pushed ? ODS_SELECTED : 0) | (s->Focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    d.hwndItem = hwnd;
    d.hDC = dc;
    d.rcItem = client;
    SendMessage(GetParent(hwnd), WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    return;
  }

  if (IsPush(type)) {
    // A push button always has the system's face, so its caption keeps the
    // system's text colour: a parent's font colour chosen for another
    // background (a dark tab row) would make it unreadable.
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    TRect r = client;
    // The default button gets an extra frame in the window-frame colour, and the push face is
    // drawn one pixel inside it.
    if (type == BS_DEFPUSHBUTTON) {
      StdFrameRect(dc, r, COLOR_WINDOWFRAME);
      InflateRect(r, -1, -1);
    }
    TRect inside = r;
    // DFCS_ADJUSTRECT shrinks inside to the face's content. A pushed button moves its caption one
    // pixel down and to the right.
    DrawFrameControl(dc, &inside, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (s->Pushed ? DFCS_PUSHED : 0));
    if (s->Pushed) OffsetRect(inside, 1, 1);
    TRect tr = inside;
    if (wrap == DT_WORDBREAK) {
      TRect calc = tr;
      String c = caption;
      DrawText(dc, c, &calc, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
      // A wrapped caption is centred by its measured height: a 21-pixel face and 13-pixel text
      // move the top down by 4.
      tr.Top += (tr.Height() - calc.Height()) / 2;
      StdDrawCaption(dc, caption, tr, DT_CENTER | DT_WORDBREAK, enabled, text);
    } else {
      StdDrawCaption(dc, caption, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled, text);
    }
    if (s->Focused) {
      TRect f = client;
      InflateRect(f, -4, -4);
      DrawFocusRect(dc, f);
    }
    return;
  }

  // Check boxes, radio buttons and group boxes sit on the parent's colour.
  HBRUSH brush = StdCtlColor(hwnd, WM_CTLCOLORSTATIC, dc);
  const COLORREF text = brush != nullptr ? GetTextColor(dc) : GetSysColor(COLOR_BTNTEXT);
  if (brush == nullptr) brush = GetSysColorBrush(COLOR_BTNFACE);
  if (!StdIsNullBrush(brush)) FillRect(dc, client, brush);

  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  if (type == BS_GROUPBOX) {
    TRect frame = client;
    // The etched frame starts half a text line down, so the caption sits across its top edge.
    frame.Top += tm.tmHeight / 2;
    DrawEdge(dc, frame, EDGE_ETCHED, BF_RECT);
    if (!caption.empty()) {
      TRect calc{0, 0, 0, 0};
      String c = caption;
      DrawText(dc, c, &calc, DT_CALCRECT | DT_SINGLELINE);
      // The caption's background is cleared 8 pixels from the left and 2 pixels wider than the
      // text, and the text is drawn 1 pixel in.
      TRect tr{client.Left + 8, client.Top, client.Left + 8 + calc.Width() + 2, client.Top + tm.tmHeight};
      if (!StdIsNullBrush(brush)) FillRect(dc, tr, brush);
      tr.Left += 1;
      StdDrawCaption(dc, caption, tr, DT_LEFT | DT_SINGLELINE, enabled, text);
    }
    return;
  }

  const bool radio = IsRadio(type);
  const int32_t box = radio ? StdRadioSize : StdCheckSize;
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  TRect boxRect;
  // The box is centred vertically: a client 17 high and a 13-pixel box give Top 2. With
  // BS_LEFTTEXT it sits at the right edge.
  boxRect.Top = client.Top + (client.Height() - box) / 2;
  boxRect.Bottom = boxRect.Top + box;
  boxRect.Left = leftText ? client.Right - box : client.Left;
  boxRect.Right = boxRect.Left + box;
  uint32_t state = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (s->Check == BST_CHECKED) state |= DFCS_CHECKED;
  // The indeterminate look is drawn for check boxes only.
  if (s->Check == BST_INDETERMINATE && !radio) state |= DFCS_CHECKED | DFCS_BUTTON3STATE;
  if (s->Pushed) state |= DFCS_PUSHED;
  if (!enabled) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &boxRect, DFC_BUTTON, state);

  TRect tr = client;
  // The text keeps 4 pixels from the box and is aligned toward it.
  if (leftText)
    tr.Right = boxRect.Left - 4;
  else
    tr.Left = boxRect.Right + 4;
  const uint32_t align = leftText ? DT_RIGHT : DT_LEFT;
  TRect calc = tr;
  String c = caption;
  DrawText(dc, c, &calc, DT_CALCRECT | align | wrap);
  TRect textRect = tr;
  // The text is centred vertically by its measured height, not by the client height.
  textRect.Top = client.Top + (client.Height() - calc.Height()) / 2;
  textRect.Bottom = textRect.Top + calc.Height();
  StdDrawCaption(dc, caption, textRect, align | wrap, enabled, text);
  if (s->Focused && !caption.empty()) {
    // The focus rectangle wraps only the measured caption, one pixel out, and is not drawn for an
    // empty caption.
    TRect f{leftText ? tr.Right - calc.Width() : tr.Left, textRect.Top, leftText ? tr.Right : tr.Left + calc.Width(),
            textRect.Bottom};
    InflateRect(f, 1, 1);
    DrawFocusRect(dc, f);
  }
}

bool ArrowKeyDown() {
  for (int32_t vk : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN})
    if (GetKeyState(vk) < 0) return true;
  return false;
}

}  // namespace

LRESULT StdButtonWndProc(HWND hwnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TButtonState* s = StdState<TButtonState>(hwnd);
  // Messages that come before WM_NCCREATE, or after the state is gone, go to the default
  // procedure.
  if (s == nullptr && msg != WM_NCCREATE) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLong(hwnd, 0, reinterpret_cast<intptr_t>(new TButtonState));
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
      // The slot is cleared before the delete, so any later message finds no state and falls
      // through to the default.
      SetWindowLong(hwnd, 0, 0);
      delete s;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE: {
      const uint32_t type = ButtonType(hwnd);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers the whole client area
    case WM_PAINT: return StdPaintMessage(hwnd, wParam, [&](HDC dc) { PaintButton(hwnd, dc, s); });
    case WM_SETFONT:
      s->Font = reinterpret_cast<HFONT>(wParam);
      if (lParam != 0) Redraw(hwnd);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->Font);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      Redraw(hwnd);
      return r;
    }
    case WM_ENABLE:
    case WM_STYLECHANGED: Redraw(hwnd); return 0;
    case WM_SETFOCUS:
      s->Focused = true;
      Redraw(hwnd);
      // A radio button reached by an arrow key is clicked.
      if (IsRadio(ButtonType(hwnd)) && ArrowKeyDown() && s->Check != BST_CHECKED) ButtonClick(hwnd, s);
      return 0;
    case WM_KILLFOCUS:
      s->Focused = false;
      // Losing focus cancels a Space press and a mouse press, so no click can follow.
      s->SpaceDown = false;
      if (s->Captured) ReleaseCapture();
      s->Pushed = false;
      Redraw(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Group boxes ignore the mouse.
      if (ButtonType(hwnd) == BS_GROUPBOX) return 0;
      // For radio and owner-drawn buttons a double click only notifies the parent. Other buttons
      // treat it as another press.
      if (msg == WM_LBUTTONDBLCLK && (IsRadio(ButtonType(hwnd)) || ButtonType(hwnd) == BS_OWNERDRAW)) {
        StdNotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      if (GetFocus() != hwnd) SetFocus(hwnd);
      SetCapture(hwnd);
      s->Captured = true;
      s->Pushed = true;
      Redraw(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      // While captured, the pushed look follows the pointer in and out of the button.
      if (s->Captured) {
        TRect client;
        GetClientRect(hwnd, &client);
        const bool inside = PtInRect(client, LParamToPoint(lParam));
        if (inside != s->Pushed) {
          s->Pushed = inside;
          Redraw(hwnd);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->Captured) {
        TRect client;
        GetClientRect(hwnd, &client);
        // The position is tested before the capture is released. A release outside the button
        // gives no click.
        const bool inside = PtInRect(client, LParamToPoint(lParam));
        ReleaseCapture();  // WM_CAPTURECHANGED clears the pushed look
        if (inside) ButtonClick(hwnd, s);
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (s->Captured) {
        s->Captured = false;
        s->Pushed = false;
        Redraw(hwnd);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && !s->Captured) {
        // Bit 30 is set for auto-repeat, so only the first Space press pushes the button. Space is
        // ignored during a mouse press.
        if ((lParam & (1 << 30)) == 0) {
          s->SpaceDown = true;
          s->Pushed = true;
          Redraw(hwnd);
        }
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
      // A Space release clicks only if the Space press started here.
      if (wParam == VK_SPACE && s->SpaceDown) {
        s->SpaceDown = false;
        s->Pushed = false;
        ButtonClick(hwnd, s);
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case BM_GETCHECK: return s->Check;
    case BM_SETCHECK:
      if (IsCheck(ButtonType(hwnd)) || IsRadio(ButtonType(hwnd))) {
        uint32_t v = uint32_t(wParam);
        // Values above BST_INDETERMINATE count as checked, and so does indeterminate on a radio
        // button: wParam 5 stores BST_CHECKED. Push buttons and group boxes ignore the message.
        if (v > BST_INDETERMINATE || (v == BST_INDETERMINATE && (IsRadio(ButtonType(hwnd))))) v = BST_CHECKED;
        if (v != s->Check) {
          s->Check = v;
          Redraw(hwnd);
        }
      }
      return 0;
    case BM_GETSTATE: return s->Check | (s->Pushed ? BST_PUSHED : 0) | (s->Focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      if (s->Pushed != (wParam != 0)) {
        s->Pushed = wParam != 0;
        Redraw(hwnd);
      }
      return 0;
    case BM_SETSTYLE: {
      const uint32_t style = uint32_t(GetWindowLong(hwnd, GWL_STYLE));
      // Only the type bits are replaced, and the other style bits are kept.
      SetWindowLong(hwnd, GWL_STYLE, intptr_t((style & ~BS_TYPEMASK) | (uint32_t(wParam) & BS_TYPEMASK)));
      if (lParam != 0) Redraw(hwnd);
      return 0;
    }
    case BM_CLICK:
      // A disabled button ignores BM_CLICK.
      if (IsWindowEnabled(hwnd)) ButtonClick(hwnd, s);
      return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
