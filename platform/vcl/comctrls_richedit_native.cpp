// The native rich edit "RICHEDIT50W": the "Edit" engine with a host that gives
// it the rich edit's colours, font and event mask.
#include "platform/vcl/comctrls_richedit.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/win_paint.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/comctrls_common.h"
#include "platform/vcl/stdctrls_internal.h"

// ================================================================================
// "RICHEDIT50W"
// ================================================================================

namespace {

// Byte offset of the second extra window slot, where the host pointer is kept; the first belongs
// to the engine (see cbWndExtra below).
constexpr int32_t kHostSlot = int32_t(sizeof(intptr_t));

// Per-window state that the edit engine asks for colours, notification filtering and scroll flags.
// It is created in WM_NCCREATE and deleted in WM_NCDESTROY.
class TRichHost : public TEditHost {
 public:
  ~TRichHost() override {
    if (Brush != nullptr) DeleteObject(Brush);
    if (Font != nullptr) DeleteObject(Font);
  }

  HBRUSH EditColors(HWND, HDC dc) override {
    // SystemBack stays true until EM_SETBKGNDCOLOR arrives with wParam 0.
    const COLORREF back = SystemBack ? GetSysColor(COLOR_WINDOW) : Back;
    SetTextColor(dc, (Format.dwEffects & CFE_AUTOCOLOR) != 0 ? GetSysColor(COLOR_WINDOWTEXT) : Format.crTextColor);
    SetBkColor(dc, back);
    // The brush is cached and rebuilt only when the background colour changes; the old one is
    // deleted first, and the destructor frees the last.
    if (Brush == nullptr || BrushColor != back) {
      if (Brush != nullptr) DeleteObject(Brush);
      Brush = CreateSolidBrush(back);
      BrushColor = back;
    }
    return Brush;
  }
  bool EditNotifies(HWND, uint32_t code) override {
    // EN_CHANGE and EN_UPDATE are filtered by the mask from EM_SETEVENTMASK; every other code
    // passes.
    switch (code) {
      case EN_CHANGE: return (EventMask & ENM_CHANGE) != 0;
      case EN_UPDATE: return (EventMask & ENM_UPDATE) != 0;
      default: return true;
    }
  }
  uint32_t EditScrollFlags(HWND) override { return DisableNoScroll ? SIF_DISABLENOSCROLL : 0; }

  // One format for all the text. EM_SETCHARFORMAT merges into it whatever its wParam says, so
  // selection and default attributes read and write the same values.
  CHARFORMAT Format;
  bool SystemBack = true;
  COLORREF Back = 0;
  uint32_t EventMask = 0;
  bool DisableNoScroll = false;
  // Stays false until WM_CREATE has finished, so CheckSelection is silent while the engine is
  // being built.
  bool Ready = false;
  // Last range seen by CheckSelection; only a difference from it raises EN_SELCHANGE.
  CHARRANGE LastSel;
  // The font the engine draws with, owned by the host and replaced by ApplyFormatFont.
  HFONT Font = nullptr;
  HBRUSH Brush = nullptr;
  COLORREF BrushColor = 0;
};

TRichHost* Host(HWND h) { return static_cast<TRichHost*>(StdEditHost(h)); }

void SetFace(CHARFORMAT& f, const String& face) { ComCopyText(face, f.szFaceName, int32_t(sizeof f.szFaceName)); }

// The engine's font from the format.
void ApplyFormatFont(HWND h, TRichHost* host, bool redraw) {
  LOGFONT lf;
  // Twips to a negative pixel height: 165 gives -11.
  lf.lfHeight = -MulDiv(host->Format.yHeight, 96, 1440);
  lf.lfWeight = (host->Format.dwEffects & CFE_BOLD) != 0 ? 700 : 400;
  lf.lfItalic = (host->Format.dwEffects & CFE_ITALIC) != 0 ? 1 : 0;
  lf.lfUnderline = (host->Format.dwEffects & CFE_UNDERLINE) != 0 ? 1 : 0;
  lf.lfStrikeOut = (host->Format.dwEffects & CFE_STRIKEOUT) != 0 ? 1 : 0;
  lf.lfCharSet = host->Format.bCharSet;
  lf.lfFaceName = host->Format.szFaceName;
  HFONT font = CreateFontIndirect(lf);
  HFONT old = host->Font;
  host->Font = font;
  // Goes straight to the engine rather than through RichEditWndProc. Its WM_SETFONT case would
  // read this font back into the format and call this function again.
  StdEditWndProc(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? 1 : 0);
  // The old font is deleted only after the engine has switched to the new one.
  if (old != nullptr) DeleteObject(old);
}

void MergeFormat(CHARFORMAT& into, const CHARFORMAT& from) {
  // The effect bits named in the mask replace those in the target; bits not named are kept.
  const uint32_t effects = from.dwMask & CFM_EFFECTS;
  into.dwEffects = (into.dwEffects & ~effects) | (from.dwEffects & effects);
  if ((from.dwMask & CFM_COLOR) != 0) {
    // Colour carries its auto flag: an explicit colour clears CFE_AUTOCOLOR and an auto colour
    // sets it.
    into.dwEffects = (into.dwEffects & ~CFE_AUTOCOLOR) | (from.dwEffects & CFE_AUTOCOLOR);
    into.crTextColor = from.crTextColor;
  }
  // A size of zero or less and an empty face name leave the current values in place.
  if ((from.dwMask & CFM_SIZE) != 0 && from.yHeight > 0) into.yHeight = from.yHeight;
  if ((from.dwMask & CFM_FACE) != 0 && from.szFaceName[0] != 0) SetFace(into, from.szFaceName);
  if ((from.dwMask & CFM_CHARSET) != 0) into.bCharSet = from.bCharSet;
}

// The format as a font would give it.
void FormatFromFont(CHARFORMAT& f, HFONT font) {
  LOGFONT lf;
  // A null font, or one GetObject cannot read, leaves the format unchanged.
  if (font == nullptr || GetObject(font, int32_t(sizeof lf), &lf) == 0) return;
  const int32_t px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  // Cell (positive) and character (negative) heights are both taken as pixels: 11 and -11 each
  // give 165 twips.
  if (px > 0) f.yHeight = MulDiv(px, 1440, 96);
  if (!lf.lfFaceName.empty()) SetFace(f, lf.lfFaceName);
  // Only the four style bits are rewritten; the colour and CFE_AUTOCOLOR are kept.
  f.dwEffects &= ~(CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT);
  // Weights of 600 and above count as bold, which fits the 700/400 pair ApplyFormatFont writes.
  if (lf.lfWeight >= 600) f.dwEffects |= CFE_BOLD;
  if (lf.lfItalic != 0) f.dwEffects |= CFE_ITALIC;
  if (lf.lfUnderline != 0) f.dwEffects |= CFE_UNDERLINE;
  if (lf.lfStrikeOut != 0) f.dwEffects |= CFE_STRIKEOUT;
  f.bCharSet = lf.lfCharSet;
}

CHARRANGE EngineSel(HWND h) {
  CHARRANGE r;
  StdEditWndProc(h, EM_GETSEL, reinterpret_cast<WPARAM>(&r.cpMin), reinterpret_cast<LPARAM>(&r.cpMax));
  return r;
}

// EN_SELCHANGE after anything that moved the caret or the selection.
void CheckSelection(HWND h) {
  TRichHost* host = Host(h);
  if (host == nullptr || !host->Ready) return;
  const CHARRANGE sel = EngineSel(h);
  if (sel.cpMin == host->LastSel.cpMin && sel.cpMax == host->LastSel.cpMax) return;
  host->LastSel = sel;
  // LastSel is updated before the mask check, so switching ENM_SELCHANGE on later does not report
  // an old move.
  if ((host->EventMask & ENM_SELCHANGE) == 0) return;
  SELCHANGE nm;
  nm.chrg = sel;
  // A range such as 5..5 is just the caret and reports SEL_EMPTY; 5..9 reports SEL_TEXT.
  nm.seltyp = sel.cpMin == sel.cpMax ? SEL_EMPTY : SEL_TEXT;
  ComNotify(h, EN_SELCHANGE, &nm.nmhdr);
}

LRESULT RichEditWndProc(HWND h, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TRichHost* host = Host(h);
  switch (msg) {
    case WM_NCCREATE: {
      // The host is stored before the engine sees WM_NCCREATE, so the engine finds it for anything
      // it asks during creation.
      host = new TRichHost;
      host->Format.dwMask = CFM_ALL;
      host->Format.dwEffects = CFE_AUTOCOLOR;
      host->Format.yHeight = 165;  // 8.25 points: the default 11-pixel font
      SetFace(host->Format, "MS Sans Serif");
      SetWindowLong(h, kHostSlot, reinterpret_cast<intptr_t>(host));
      // The engine reads 0x2000 as ES_NUMBER: the rich edit keeps it to itself.
      const uint32_t style = uint32_t(GetWindowLong(h, GWL_STYLE));
      // Kept in the host for EditScrollFlags, and removed from the style before the engine reads
      // it.
      host->DisableNoScroll = (style & ES_DISABLENOSCROLL) != 0;
      if (host->DisableNoScroll) SetWindowLong(h, GWL_STYLE, intptr_t(style & ~ES_DISABLENOSCROLL));
      return StdEditWndProc(h, msg, wParam, lParam);
    }
    case WM_CREATE: {
      const LRESULT r = StdEditWndProc(h, msg, wParam, lParam);
      if ((host = Host(h)) != nullptr) {
        // The engine gets the format's font without a redraw, and its current selection becomes
        // the baseline for CheckSelection.
        ApplyFormatFont(h, host, false);
        host->LastSel = EngineSel(h);
        host->Ready = true;
      }
      return r;
    }
    case WM_NCDESTROY: {
      const LRESULT r = StdEditWndProc(h, msg, wParam, lParam);
      // The slot is cleared before the host is deleted, so any later message finds no host and
      // goes straight to the engine.
      SetWindowLong(h, kHostSlot, 0);
      delete host;
      return r;
    }
    default: break;
  }
  // Without a host, messages go to the engine unchanged.
  if (host == nullptr) return StdEditWndProc(h, msg, wParam, lParam);
  switch (msg) {
    case WM_SETFONT:
      // The caller's font is not kept. Its metrics are copied into the format, and a font owned by
      // the host is built from them.
      FormatFromFont(host->Format, reinterpret_cast<HFONT>(wParam));
      ApplyFormatFont(h, host, lParam != 0);
      return 0;
    case EM_SETBKGNDCOLOR: {
      // Returns the previous colour, which is the system colour when none was set.
      const COLORREF old = host->SystemBack ? GetSysColor(COLOR_WINDOW) : host->Back;
      host->SystemBack = wParam != 0;
      host->Back = COLORREF(lParam);
      InvalidateRect(h, nullptr, true);
      return LRESULT(old);
    }
    case EM_SETCHARFORMAT: {
      const auto* f = reinterpret_cast<const CHARFORMAT*>(lParam);
      if (f == nullptr) return 0;
      MergeFormat(host->Format, *f);
      ApplyFormatFont(h, host, true);
      return 1;
    }
    case EM_GETCHARFORMAT: {
      auto* f = reinterpret_cast<CHARFORMAT*>(lParam);
      if (f == nullptr) return 0;
      *f = host->Format;
      // Every field except protection is reported as valid, and that mask is also the return
      // value.
      f->dwMask = CFM_ALL & ~CFM_PROTECTED;
      return LRESULT(f->dwMask);
    }
    case EM_SETEVENTMASK: {
      const uint32_t old = host->EventMask;
      host->EventMask = uint32_t(lParam);
      return LRESULT(old);
    }
    case EM_GETEVENTMASK: return LRESULT(host->EventMask);
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) *r = EngineSel(h);
      return 0;
    case EM_EXSETSEL: {
      const auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
      if (r == nullptr) return 0;
      // Mapped onto the engine's EM_SETSEL. The result is the end of the selection the engine
      // reports afterwards, not the requested cpMax.
      StdEditWndProc(h, EM_SETSEL, WPARAM(intptr_t(r->cpMin)), r->cpMax);
      CheckSelection(h);
      return EngineSel(h).cpMax;
    }
    case WM_STYLECHANGING:
      // Later style changes get the same handling as WM_NCCREATE: the flag is remembered and
      // removed from the new style.
      if (wParam == WPARAM(GWL_STYLE))
        if (auto* ss = reinterpret_cast<STYLESTRUCT*>(lParam);
            ss != nullptr && (ss->styleNew & ES_DISABLENOSCROLL) != 0) {
          host->DisableNoScroll = true;
          ss->styleNew &= ~ES_DISABLENOSCROLL;
        }
      return StdEditWndProc(h, msg, wParam, lParam);
    default: break;
  }
  // Keys, mouse input, EM_SETSEL and text changes can all move the caret, so every other message
  // is followed by a selection check.
  const LRESULT r = StdEditWndProc(h, msg, wParam, lParam);
  CheckSelection(h);
  return r;
}

}  // namespace

void RegisterRichEditClass() {
  WNDCLASS existing;
  // Registration happens once per process; later calls return at once.
  if (GetClassInfo(nullptr, "RICHEDIT50W", &existing)) return;
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = RichEditWndProc;
  wc.cbWndExtra = 2 * sizeof(intptr_t);  // the engine's state, then the host
  wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
  wc.lpszClassName = "RICHEDIT50W";
  RegisterClass(wc);
}
