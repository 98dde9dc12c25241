// The colour dialog: a grid of basic colours, sixteen custom slots, and when
// fully open a hue and saturation field, a luminance bar, the six edits and a
// sample. The basic and custom grids, the field, the bar and the sample are
// drawn by the dialog itself and answer the mouse.
#include "platform/vcl/dialogs_color.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls_native.h"
#include "platform/gui/dcscope.h"

namespace {

// Components of THls run from 0 to this value; hue wraps here, so its largest value is one less.
inline constexpr int32_t kHlsMax = 240;
// The hue given to a grey, where the three channels are equal; two thirds of the scale, 160.
inline constexpr int32_t kHueUndefined = kHlsMax * 2 / 3;
inline constexpr int32_t kBasicCount = 48;
inline constexpr int32_t kCustomCount = 16;
inline constexpr int32_t kGridColumns = 8;

constexpr COLORREF C(uint8_t r, uint8_t g, uint8_t b) { return COLORREF(RGB(r, g, b)); }

// Columns: red, orange, yellow, green, cyan, blue, magenta, grey; rows from
// pale to dark. The named colours of the framework are all among them.
const COLORREF kBasic[kBasicCount] = {
    C(255, 128, 128), C(255, 192, 128), C(255, 255, 128), C(128, 255, 128), C(128, 255, 255), C(128, 128, 255),
    C(255, 128, 255), C(255, 255, 255), C(255, 64, 64),   C(255, 160, 64),  C(255, 255, 64),  C(64, 255, 64),
    C(64, 255, 255),  C(64, 64, 255),   C(255, 64, 255),  C(224, 224, 224), C(255, 0, 0),     C(255, 128, 0),
    C(255, 255, 0),   C(0, 255, 0),     C(0, 255, 255),   C(0, 0, 255),     C(255, 0, 255),   C(192, 192, 192),
    C(192, 0, 0),     C(192, 96, 0),    C(192, 192, 0),   C(0, 192, 0),     C(0, 192, 192),   C(0, 0, 192),
    C(192, 0, 192),   C(128, 128, 128), C(128, 0, 0),     C(128, 64, 0),    C(128, 128, 0),   C(0, 128, 0),
    C(0, 128, 128),   C(0, 0, 128),     C(128, 0, 128),   C(64, 64, 64),    C(64, 0, 0),      C(64, 32, 0),
    C(64, 64, 0),     C(0, 64, 0),      C(0, 64, 64),     C(0, 0, 64),      C(64, 0, 64),     C(0, 0, 0),
};

// Dialog-unit layout. The compact dialog shows the left column only.
inline constexpr int32_t kCompactWidth = 150;
// Dialog units, turned into client pixels once in Init by MapDialogRect.
inline constexpr int32_t kFullWidth = 298;
inline constexpr int32_t kHeight = 184;
const TRect kBasicArea{4, 14, 144, 98};
const TRect kCustomArea{4, 114, 144, 142};
const TRect kRainbowArea{152, 4, 270, 118};
const TRect kLumArea{276, 4, 284, 118};
// The arrow column spans 4 units above and below the bar, so the arrow still fits when it sits at
// either end of the bar.
const TRect kLumArrowArea{285, 0, 294, 122};
const TRect kSampleArea{152, 124, 192, 150};

inline constexpr int32_t kLabelIdBase = 0x0700;  // labels of the six edits: base + 1 .. 6

enum class TTrack : uint8_t { None, Rainbow, Lum };

// The state of one open dialog. It lives on ChooseColor's stack, arrives as the WM_INITDIALOG
// lParam and is kept in DWLP_USER, from where State reads it.
struct TColorDlg {
  // The caller's struct: its flags and hook steer the dialog, and its custom colour array is
  // written back when the dialog ends.
  CHOOSECOLOR* Cc = nullptr;
  COLORREF Rgb = 0;  // the colour; what OK answers
  THls Hls;          // shown; set from Rgb, or by the field, the bar and their edits
  // A working copy of the caller's custom colours; only EndColorDialog copies it back.
  COLORREF Custom[kCustomCount] = {};
  int32_t CustomNext = 0;  // the slot "Add to Custom Colours" fills
  int32_t Sel = -1;        // 0..47 a basic cell, 48..63 a custom slot, -1 none
  bool Full = false;
  // A counter rather than a flag, so nested writes stay guarded until the outermost one ends.
  int32_t Updating = 0;  // edits written by the dialog: no EN_CHANGE handling
  TTrack Tracking = TTrack::None;
  // Client-pixel rectangles, mapped from the dialog-unit layout in Init.
  TRect Basic, CustomR, Rainbow, Lum, LumArrow, Sample;
  // A cache of the hue and saturation field, rebuilt only when the field's pixel size changes.
  std::vector<COLORREF> RainbowPixels;
};

TRect Mapped(HWND h, const TRect& du) {
  TRect r = du;
  MapDialogRect(h, &r);
  return r;
}

int32_t RoundToInt(double v) { return int32_t(std::floor(v + 0.5)); }

// Null until WM_INITDIALOG has stored the pointer.
TColorDlg* State(HWND h) { return reinterpret_cast<TColorDlg*>(GetWindowLong(h, DWLP_USER)); }

intptr_t CallHook(HWND h, TColorDlg* s, uint32_t msg, WPARAM w, LPARAM l) {
  // Answers 0 when there is no hook, so the caller goes on with its own handling.
  if (s == nullptr || (s->Cc->Flags & CC_ENABLEHOOK) == 0 || s->Cc->lpfnHook == nullptr) return 0;
  return s->Cc->lpfnHook(h, msg, w, l);
}

// The cell rectangle of index i in a grid area of rows x 8 cells.
TRect Cell(const TRect& area, int32_t rows, int32_t i) {
  // Integer division spreads any remainder over the cells. With a width of 140 px, column 1 spans
  // Left+17 to Left+35 and the cell becomes Left+19 to Left+33. The 2-pixel inset leaves a gap for
  // the selection frame.
  const int32_t col = i % kGridColumns, row = i / kGridColumns;
  const int32_t x0 = area.Left + area.Width() * col / kGridColumns;
  const int32_t x1 = area.Left + area.Width() * (col + 1) / kGridColumns;
  const int32_t y0 = area.Top + area.Height() * row / rows;
  const int32_t y1 = area.Top + area.Height() * (row + 1) / rows;
  return TRect{x0 + 2, y0 + 2, x1 - 2, y1 - 2};
}

// A point in a gap still counts as the nearest cell, since the whole area is split into rows x 8
// parts. The clamps keep the index in range.
int32_t CellAt(const TRect& area, int32_t rows, TPoint p) {
  if (!PtInRect(area, p)) return -1;
  const int32_t col = std::clamp((p.X - area.Left) * kGridColumns / std::max(1, area.Width()), 0, kGridColumns - 1);
  const int32_t row = std::clamp((p.Y - area.Top) * rows / std::max(1, area.Height()), 0, rows - 1);
  return row * kGridColumns + col;
}

// Left to right gives hue 0..239, and top to bottom gives saturation 240..0; luminance is kept.
// With a field 115 px high, the top row gives S 240 and row Top+114 gives 240 - 114*240/114 = 0.
THls RainbowHls(const TColorDlg* s, TPoint p) {
  const TRect& r = s->Rainbow;
  THls hls = s->Hls;
  hls.H = std::clamp((p.X - r.Left) * kHlsMax / std::max(1, r.Width()), 0, kHlsMax - 1);
  hls.S = std::clamp(kHlsMax - (p.Y - r.Top) * kHlsMax / std::max(1, r.Height() - 1), 0, kHlsMax);
  return hls;
}

// Top row is L 240, bottom row L 0, with the same mapping as the field's saturation.
int32_t LumAt(const TColorDlg* s, int32_t y) {
  const TRect& r = s->Lum;
  return std::clamp(kHlsMax - (y - r.Top) * kHlsMax / std::max(1, r.Height() - 1), 0, kHlsMax);
}

// The inverse of LumAt: L 240 gives Top, and L 0 gives Top + Height - 1.
int32_t LumY(const TColorDlg* s) { return s->Lum.Top + (kHlsMax - s->Hls.L) * (s->Lum.Height() - 1) / kHlsMax; }

// The compact dialog shows none of these areas. The bar's rectangle is widened to the arrow column
// and its taller span and erased, so the old arrow is cleared.
void InvalidateColor(HWND h, TColorDlg* s) {
  if (s->Full) {
    InvalidateRect(h, &s->Rainbow, false);
    TRect lum = s->Lum;
    lum.Right = s->LumArrow.Right;
    lum.Top = s->LumArrow.Top;
    lum.Bottom = s->LumArrow.Bottom;
    InvalidateRect(h, &lum, true);
    InvalidateRect(h, &s->Sample, false);
  }
}

// Values follow the ids COLOR_HUE + 0..5: hue, sat, lum, red, green, blue. exceptId skips the edit
// the user is typing in, so its text is not rewritten under them. Updating makes Command ignore
// the EN_CHANGE these writes send.
void WriteEdits(HWND h, TColorDlg* s, int32_t exceptId) {
  ++s->Updating;
  const int32_t values[] = {
      s->Hls.H, s->Hls.S, s->Hls.L, GetRValue(TColor(s->Rgb)), GetGValue(TColor(s->Rgb)), GetBValue(TColor(s->Rgb))};
  for (int32_t i = 0; i < 6; ++i)
    if (COLOR_HUE + i != exceptId) SetDlgItemInt(h, COLOR_HUE + i, uint32_t(values[i]), false);
  --s->Updating;
}

// The top byte is masked off, and HLS is derived from the colour so the two stay consistent.
void SetRgb(HWND h, TColorDlg* s, COLORREF rgb, int32_t exceptId) {
  s->Rgb = rgb & 0xFFFFFF;
  s->Hls = ColorRGBToHLS(s->Rgb);
  WriteEdits(h, s, exceptId);
  InvalidateColor(h, s);
}

// The given HLS is kept as it is rather than recomputed from Rgb. A grey's hue therefore survives
// while the saturation is dragged down to 0.
void SetHls(HWND h, TColorDlg* s, const THls& hls, int32_t exceptId) {
  s->Hls = hls;
  s->Rgb = ColorHLSToRGB(hls);
  WriteEdits(h, s, exceptId);
  InvalidateColor(h, s);
}

void Select(HWND h, TColorDlg* s, int32_t sel) {
  // An unchanged selection causes no repaint.
  if (sel == s->Sel) return;
  s->Sel = sel;
  // The selection frame lies in the gaps between cells: erase them.
  InvalidateRect(h, &s->Basic, true);
  InvalidateRect(h, &s->CustomR, true);
}

// The selection a colour gets when it is set from outside: its basic cell,
// else its custom slot, else none.
int32_t SelectionOf(const TColorDlg* s, COLORREF rgb) {
  for (int32_t i = 0; i < kBasicCount; ++i)
    if (kBasic[i] == rgb) return i;
  for (int32_t i = 0; i < kCustomCount; ++i)
    if ((s->Custom[i] & 0xFFFFFF) == rgb) return kBasicCount + i;
  return -1;
}

// Empty or non-numeric text reads as 0, and values above max are cut: "300" in Red gives 255.
int32_t EditValue(HWND h, int32_t id, int32_t max) {
  bool ok = false;
  const uint32_t v = GetDlgItemInt(h, id, &ok, false);
  return ok ? int32_t(std::min<uint32_t>(v, uint32_t(max))) : 0;
}

// Hue goes to 239, saturation and luminance to 240, and the RGB edits to 255.
int32_t EditMax(int32_t id) { return id == COLOR_HUE ? kHlsMax - 1 : id <= COLOR_LUM ? kHlsMax : 255; }

void EditChanged(HWND h, TColorDlg* s, int32_t id) {
  // A change to any RGB edit rebuilds the colour from all three.
  if (id >= COLOR_RED) {
    const COLORREF rgb = C(uint8_t(EditValue(h, COLOR_RED, 255)), uint8_t(EditValue(h, COLOR_GREEN, 255)),
                           uint8_t(EditValue(h, COLOR_BLUE, 255)));
    if (rgb != s->Rgb) SetRgb(h, s, rgb, id);
  } else {
    // THls is built in H, L, S order, hence hue, lum, sat here. The comparison skips needless
    // rewrites.
    THls hls{EditValue(h, COLOR_HUE, kHlsMax - 1), EditValue(h, COLOR_LUM, kHlsMax), EditValue(h, COLOR_SAT, kHlsMax)};
    if (!(hls == s->Hls)) SetHls(h, s, hls, id);
  }
  // Typing always drops the grid selection, even when the value is unchanged.
  Select(h, s, -1);
}

void ShowFull(HWND h, TColorDlg* s) {
  // Opening is one-way; nothing here narrows the dialog again.
  if (s->Full) return;
  s->Full = true;
  for (int32_t i = 0; i < 6; ++i) {
    ShowWindow(GetDlgItem(h, COLOR_HUE + i), SW_SHOWNA);
    ShowWindow(GetDlgItem(h, kLabelIdBase + 1 + i), SW_SHOWNA);
  }
  ShowWindow(GetDlgItem(h, COLOR_ADD), SW_SHOWNA);
  TRect wr, cr;
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  const TRect full = Mapped(h, TRect{0, 0, kFullWidth, kHeight});
  // Adds the frame and caption size (window minus client) to the full client width. The height is
  // kept.
  SetWindowPos(h, nullptr, 0, 0, full.Width() + wr.Width() - cr.Width(), wr.Height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND mix = GetDlgItem(h, COLOR_MIX);
  // Focus is moved to the hue edit if it was on the button being disabled.
  const bool mixFocused = GetFocus() == mix;
  EnableWindow(mix, false);
  if (mixFocused) SetFocus(GetDlgItem(h, COLOR_HUE));
  WriteEdits(h, s, 0);
  // The whole client is repainted, because the field, bar and sample appear now.
  InvalidateRect(h, nullptr, true);
}

// A sel outside 0..count-1 draws no frame; the custom grid gets Sel - 48, so basic cell 5 gives
// -43 there.
void PaintGrid(HDC dc, const TRect& area, int32_t rows, const COLORREF* colors, int32_t count, int32_t sel) {
  for (int32_t i = 0; i < count; ++i) {
    TRect cell = Cell(area, rows, i);
    if (i == sel) {
      // on the dialog's face, in its text colour
      TRect frame = cell;
      // Two 1-pixel frames fill the 2-pixel gap that Cell leaves around the cell.
      InflateRect(frame, 2, 2);
      FrameRect(dc, frame, GetSysColorBrush(COLOR_BTNTEXT));
      InflateRect(frame, -1, -1);
      FrameRect(dc, frame, GetSysColorBrush(COLOR_BTNTEXT));
    }
    TRect edge = cell;
    // BF_ADJUST shrinks edge to the inside of the sunken border, which is then filled with the
    // colour.
    DrawEdge(dc, edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    HBRUSH b = CreateSolidBrush(colors[i] & 0xFFFFFF);
    FillRect(dc, edge, b);
    DeleteObject(b);
  }
}

void PaintFull(HDC dc, TColorDlg* s) {
  const TRect& r = s->Rainbow;
  const int32_t w = r.Width(), hgt = r.Height();
  if (w <= 0 || hgt <= 0) return;
  // The field shows every hue and saturation at middle luminance, 120.
  if (s->RainbowPixels.size() != size_t(w) * size_t(hgt)) {
    s->RainbowPixels.resize(size_t(w) * size_t(hgt));
    for (int32_t y = 0; y < hgt; ++y)
      for (int32_t x = 0; x < w; ++x) {
        THls hls{std::clamp(x * kHlsMax / w, 0, kHlsMax - 1), kHlsMax / 2,
                 std::clamp(kHlsMax - y * kHlsMax / std::max(1, hgt - 1), 0, kHlsMax)};
        s->RainbowPixels[size_t(y) * size_t(w) + size_t(x)] = ColorHLSToRGB(hls);
      }
  }
  DrawColorBlock(dc, r.Left, r.Top, w, hgt, s->RainbowPixels.data(), nullptr);
  // The cross at the current hue and saturation, kept inside the field.
  HBRUSH black = GetSysColorBrush(COLOR_WINDOWTEXT);
  {
    // The clip is undone when the scope ends, so the bar and sample below are not clipped to the
    // field.
    auto dcState = SavedDCScope(dc);
    IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    // Each arm is 3 px thick, and the arms leave a gap around the centre so the colour under the
    // cross stays visible.
    const int32_t cx = r.Left + s->Hls.H * w / kHlsMax;
    const int32_t cy = r.Top + (kHlsMax - s->Hls.S) * (hgt - 1) / kHlsMax;
    TRect bar{std::max(r.Left, cx - 7), cy - 1, std::min(r.Right, cx + 8), cy + 2};
    FillRect(dc, TRect{bar.Left, bar.Top, std::max(bar.Left, cx - 2), bar.Bottom}, black);
    FillRect(dc, TRect{std::min(bar.Right, cx + 3), bar.Top, bar.Right, bar.Bottom}, black);
    FillRect(dc, TRect{cx - 1, std::max(r.Top, cy - 7), cx + 2, std::max(r.Top, cy - 2)}, black);
    FillRect(dc, TRect{cx - 1, std::min(r.Bottom, cy + 3), cx + 2, std::min(r.Bottom, cy + 8)}, black);
  }

  // The luminance bar of the current hue and saturation, and its arrow.
  const TRect& lb = s->Lum;
  // One colour per row, from LumAt for that row, repeated across the bar's width.
  std::vector<COLORREF> column(size_t(std::max(0, lb.Height())) * size_t(std::max(0, lb.Width())));
  for (int32_t y = 0; y < lb.Height(); ++y) {
    const COLORREF c = ColorHLSToRGB(THls{s->Hls.H, LumAt(s, lb.Top + y), s->Hls.S});
    std::fill_n(column.begin() + ptrdiff_t(y) * lb.Width(), lb.Width(), c);
  }
  DrawColorBlock(dc, lb.Left, lb.Top, lb.Width(), lb.Height(), column.data(), nullptr);
  const int32_t ay = LumY(s);
  const int32_t ax = s->LumArrow.Left + 1;
  HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);  // the arrow lies on the face
  // Columns 11, 9, ... 1 pixels tall from ax to ax+5, centred on row ay, form a triangle.
  for (int32_t i = 0; i < 6; ++i) FillRect(dc, TRect{ax + i, ay - (5 - i), ax + i + 1, ay + (5 - i) + 1}, ink);

  TRect sample = s->Sample;
  DrawEdge(dc, sample, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  HBRUSH b = CreateSolidBrush(s->Rgb);
  FillRect(dc, sample, b);
  DeleteObject(b);
}

void Paint(HWND h, TColorDlg* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  // The grids are drawn in every mode; the custom grid's selection is shifted by the 48 basic
  // cells.
  PaintGrid(dc, s->Basic, 6, kBasic, kBasicCount, s->Sel);
  PaintGrid(dc, s->CustomR, 2, s->Custom, kCustomCount, s->Sel - kBasicCount);
  if (s->Full) PaintFull(dc, s);
  EndPaint(h, &ps);
}

void Track(HWND h, TColorDlg* s, TPoint p) {
  if (s->Tracking == TTrack::Rainbow) {
    const THls hls = RainbowHls(s, p);
    // exceptId 0: every edit is rewritten while dragging.
    if (!(hls == s->Hls)) SetHls(h, s, hls, 0);
  } else if (s->Tracking == TTrack::Lum) {
    THls hls = s->Hls;
    hls.L = LumAt(s, p.Y);
    if (!(hls == s->Hls)) SetHls(h, s, hls, 0);
  }
}

void MouseDown(HWND h, TColorDlg* s, TPoint p) {
  if (const int32_t i = CellAt(s->Basic, 6, p); i >= 0) {
    Select(h, s, i);
    SetRgb(h, s, kBasic[i], 0);
    return;
  }
  if (const int32_t i = CellAt(s->CustomR, 2, p); i >= 0) {
    Select(h, s, kBasicCount + i);
    // The clicked slot becomes the one "Add to Custom Colours" fills next.
    s->CustomNext = i;
    SetRgb(h, s, s->Custom[i] & 0xFFFFFF, 0);
    return;
  }
  // The field and bar only answer in the full dialog.
  if (!s->Full) return;
  TRect lum = s->Lum;
  // The bar's hit area takes in the arrow column, but not the arrow column's extra height.
  lum.Right = s->LumArrow.Right;
  if (PtInRect(s->Rainbow, p))
    s->Tracking = TTrack::Rainbow;
  else if (PtInRect(lum, p))
    s->Tracking = TTrack::Lum;
  else
    return;
  Select(h, s, -1);
  // Capture keeps moves outside the dialog flowing to the drag, and the Track call makes a click
  // alone set the colour.
  SetCapture(h);
  Track(h, s, p);
}

void EndColorDialog(HWND h, TColorDlg* s, intptr_t result) {
  // The custom colours are handed back on Cancel as well as on OK.
  for (int32_t i = 0; i < kCustomCount; ++i) s->Cc->lpCustColors[i] = s->Custom[i];
  EndDialog(h, result);
}

bool Command(HWND h, TColorDlg* s, int32_t id, uint32_t code) {
  if (id >= COLOR_HUE && id <= COLOR_BLUE) {
    if (code == EN_CHANGE && s->Updating == 0) EditChanged(h, s, id);
    // Leaving an edit normalises its text: "300" in Red becomes "255", and empty becomes "0".
    if (code == EN_KILLFOCUS && s->Updating == 0) {
      ++s->Updating;
      SetDlgItemInt(h, id, uint32_t(EditValue(h, id, EditMax(id))), false);
      --s->Updating;
    }
    // Edit notifications are reported handled whatever their code.
    return true;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDOK: {
      // rgbResult is filled before the hook runs, so the hook can read the chosen colour. A
      // nonzero reply keeps the dialog open.
      s->Cc->rgbResult = s->Rgb;
      if (CallHook(h, s, RegisterWindowMessage(COLOROKSTRING), 0, reinterpret_cast<LPARAM>(s->Cc)) != 0) return true;
      EndColorDialog(h, s, IDOK);
      return true;
    }
    case IDCANCEL: EndColorDialog(h, s, IDCANCEL); return true;
    case COLOR_MIX: ShowFull(h, s); return true;
    case COLOR_ADD: {
      s->Custom[s->CustomNext] = s->Rgb;
      Select(h, s, kBasicCount + s->CustomNext);
      // Slots fill in a ring: after slot 15 comes slot 0.
      s->CustomNext = (s->CustomNext + 1) % kCustomCount;
      InvalidateRect(h, &s->CustomR, false);
      return true;
    }
    case kColorHelpId: {
      HWND owner = s->Cc->hwndOwner;
      // Without an owner, the application's window gets the help message.
      if (owner == nullptr && Application != nullptr) owner = Application->Handle();
      if (owner != nullptr)
        SendMessage(owner, RegisterWindowMessage(HELPMSGSTRING), reinterpret_cast<WPARAM>(h),
                    reinterpret_cast<LPARAM>(s->Cc));
      return true;
    }
    default: return false;
  }
}

void Init(HWND h, TColorDlg* s) {
  s->Basic = Mapped(h, kBasicArea);
  s->CustomR = Mapped(h, kCustomArea);
  s->Rainbow = Mapped(h, kRainbowArea);
  s->Lum = Mapped(h, kLumArea);
  s->LumArrow = Mapped(h, kLumArrowArea);
  s->Sample = Mapped(h, kSampleArea);
  // Three digits are enough for every range, which tops out at 255.
  for (int32_t id = COLOR_HUE; id <= COLOR_BLUE; ++id) SendDlgItemMessage(h, id, EM_LIMITTEXT, 3, 0);
  // Without CC_RGBINIT the dialog starts on black.
  s->Rgb = (s->Cc->Flags & CC_RGBINIT) != 0 ? ColorToRGB(TColor(s->Cc->rgbResult)) & 0xFFFFFF : 0;
  s->Hls = ColorRGBToHLS(s->Rgb);
  s->Sel = SelectionOf(s, s->Rgb);
  if ((s->Cc->Flags & CC_PREVENTFULLOPEN) != 0) EnableWindow(GetDlgItem(h, COLOR_MIX), false);
  WriteEdits(h, s, 0);
  // Centred on the owner's monitor.
  HWND owner = GetParent(h);
  MONITORINFO mi;
  GetMonitorInfo(owner != nullptr ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                                  : MonitorFromPoint(TPoint{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                 &mi);
  // Opening comes before centring, so the centring uses the full window width.
  if ((s->Cc->Flags & CC_FULLOPEN) != 0 && (s->Cc->Flags & CC_PREVENTFULLOPEN) == 0) ShowFull(h, s);
  TRect wr;
  GetWindowRect(h, &wr);
  // A window larger than the work area is aligned to the work area's top-left instead of being
  // centred.
  SetWindowPos(h, nullptr, mi.rcWork.Left + std::max(0, (mi.rcWork.Width() - wr.Width()) / 2),
               mi.rcWork.Top + std::max(0, (mi.rcWork.Height() - wr.Height()) / 2), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  TDialogInfo info;
  info.Kind = TDialogKind::dkColor;
  info.Caption = "Colour";
  // Only buttons that exist are listed; Help is present only with CC_SHOWHELP.
  for (int32_t id : {IDOK, IDCANCEL, COLOR_MIX, COLOR_ADD, kColorHelpId})
    if (GetDlgItem(h, id) != nullptr) info.Buttons.push_back(GetDlgItemTextString(h, id));
  SetDialogInfo(h, info);
}

intptr_t ColorProc(HWND h, uint32_t msg, WPARAM w, LPARAM l) {
  // Before WM_INITDIALOG stores the pointer, State answers null and messages go unhandled.
  TColorDlg* s = msg == WM_INITDIALOG ? reinterpret_cast<TColorDlg*>(l) : State(h);
  if (s == nullptr) return 0;
  if (msg == WM_INITDIALOG) {
    SetWindowLong(h, DWLP_USER, l);
    Init(h, s);
    // The first tab stop may be the button that Init disabled.
    HWND focus = reinterpret_cast<HWND>(w);
    if (focus == nullptr || !IsWindowEnabled(focus)) focus = GetDlgItem(h, IDOK);
    // The hook receives the CHOOSECOLOR as lParam, not the dialog state. A reply of 0 means the
    // hook placed the focus itself.
    if ((s->Cc->Flags & CC_ENABLEHOOK) != 0 && s->Cc->lpfnHook != nullptr &&
        s->Cc->lpfnHook(h, msg, reinterpret_cast<WPARAM>(focus), reinterpret_cast<LPARAM>(s->Cc)) == 0)
      return 0;  // the hook set the focus
    SetFocus(focus);
    return 0;
  }
  // Any nonzero hook reply ends handling here, even for paint and mouse messages.
  if (const intptr_t r = CallHook(h, s, msg, w, l); r != 0) return r;
  // The range test avoids calling RegisterWindowMessage for ordinary messages.
  if (msg >= WM_REGISTERED_FIRST && msg == RegisterWindowMessage(SETRGBSTRING)) {
    const COLORREF rgb = COLORREF(l) & 0xFFFFFF;
    SetRgb(h, s, rgb, 0);
    // A colour set from outside also selects its grid cell, or clears the selection when it is in
    // neither grid.
    Select(h, s, SelectionOf(s, rgb));
    return 1;
  }
  switch (msg) {
    case WM_PAINT: Paint(h, s); return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: MouseDown(h, s, LParamToPoint(l)); return 1;
    case WM_MOUSEMOVE:
      if (s->Tracking != TTrack::None) Track(h, s, LParamToPoint(l));
      return 1;
    case WM_LBUTTONUP:
      if (s->Tracking != TTrack::None) {
        Track(h, s, LParamToPoint(l));
        s->Tracking = TTrack::None;
        ReleaseCapture();
      }
      return 1;
    // If the capture is lost elsewhere, the drag ends without a final Track.
    case WM_CAPTURECHANGED: s->Tracking = TTrack::None; return 1;
    case WM_COMMAND: return Command(h, s, LOWORD(w), HIWORD(w)) ? 1 : 0;
    default: return 0;
  }
}

// The template is the compact dialog. The edits, their labels and the Add button lack WS_VISIBLE
// until ShowFull shows them.
TDialogTemplate ColorTemplate(uint32_t flags) {
  TDialogTemplate t;
  t.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.ExStyle = WS_EX_DLGMODALFRAME;
  t.CX = kCompactWidth;
  t.CY = kHeight;
  t.Title = "Colour";
  const uint32_t label = WS_CHILD | WS_VISIBLE | SS_LEFT;
  const uint32_t button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const uint32_t edit = WS_CHILD | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL;
  t.Items = {
      {"Static", -1, "&Basic colours:", label, 0, 4, 4, 140, 9},
      {"Static", -1, "&Custom colours:", label, 0, 4, 104, 140, 9},
      {"Button", COLOR_MIX, "&Define Custom Colours >>", button | WS_GROUP, 0, 4, 148, 140, 14},
      {"Button", IDOK, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 4, 166, 44, 14},
      {"Button", IDCANCEL, "Cancel", button, 0, 52, 166, 44, 14},
  };
  if ((flags & CC_SHOWHELP) != 0) t.Items.push_back({"Button", kColorHelpId, "&Help", button, 0, 100, 166, 44, 14});
  const char* labels[] = {"Hu&e:", "&Sat:", "&Lum:", "&Red:", "&Green:", "Bl&ue:"};
  for (int32_t i = 0; i < 6; ++i) {
    // The edits form two columns of three, 14 units apart. Each label is 22 or 28 units wide, and
    // its edit follows it.
    const int32_t x = i < 3 ? 194 : 242, y = 124 + (i % 3) * 14;
    t.Items.push_back({"Static", kLabelIdBase + 1 + i, labels[i], WS_CHILD | SS_LEFT, 0, x, y + 2, i < 3 ? 22 : 28, 9});
    t.Items.push_back({"Edit", COLOR_HUE + i, "", edit | (i == 0 ? WS_GROUP : 0), WS_EX_CLIENTEDGE,
                       x + (i < 3 ? 22 : 28), y, 20, 12});
  }
  t.Items.push_back({"Button", COLOR_ADD, "&Add to Custom Colours", WS_CHILD | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0,
                     152, 166, 142, 14});
  return t;
}

}  // namespace

const COLORREF* ColorDialogBasicColors() { return kBasic; }

// Answers client pixels, or an empty rectangle for a dead window or an index outside 0..63.
TRect ColorDialogCellRect(HWND hdlg, int32_t Index) {
  const TColorDlg* s = IsWindow(hdlg) ? State(hdlg) : nullptr;
  if (s == nullptr || Index < 0 || Index >= kBasicCount + kCustomCount) return TRect{};
  return Index < kBasicCount ? Cell(s->Basic, 6, Index) : Cell(s->CustomR, 2, Index - kBasicCount);
}

// Pure red (255,0,0): L = 255*240/510 = 120; the sum 255 is at most 255, so S = 240*255/255 = 240;
// h = 0, so H = 0.
THls ColorRGBToHLS(COLORREF Rgb) {
  const int32_t r = GetRValue(TColor(Rgb)), g = GetGValue(TColor(Rgb)), b = GetBValue(TColor(Rgb));
  const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
  THls out;
  out.L = RoundToInt(double(mx + mn) * kHlsMax / 510.0);
  if (mx == mn) {
    out.S = 0;
    out.H = kHueUndefined;
    return out;
  }
  const double d = mx - mn;
  const double sum = mx + mn;
  out.S = RoundToInt(kHlsMax * (sum <= 255 ? d / sum : d / (510.0 - sum)));
  double h;
  // The six hue sectors cover one unit each; blue (0,0,255) gives h = 4 and H = 4*240/6 = 160.
  if (mx == r)
    h = (g - b) / d;
  else if (mx == g)
    h = 2.0 + (b - r) / d;
  else
    h = 4.0 + (r - g) / d;
  int32_t hue = RoundToInt(h * kHlsMax / 6.0);
  // A negative h wraps around. (255,0,128) gives h = -128/255, so -20.08 rounds to -20, then 220.
  // A hue rounding up to 240 wraps to 0.
  hue %= kHlsMax;
  if (hue < 0) hue += kHlsMax;
  out.H = hue;
  out.S = std::clamp(out.S, 0, kHlsMax);
  return out;
}

// Pure red back: l = 0.5 and s = 1 give q = 1 and p = 0. R = channel(1/3) = q (255), G =
// channel(0) = p (0), B = channel(2/3) = p (0).
COLORREF ColorHLSToRGB(const THls& Hls) {
  const double l = std::clamp(Hls.L, 0, kHlsMax) / double(kHlsMax);
  const double s = std::clamp(Hls.S, 0, kHlsMax) / double(kHlsMax);
  // With no saturation the hue is ignored: L 240 gives white, and L 0 gives black.
  if (s == 0) {
    const uint8_t v = uint8_t(RoundToInt(l * 255));
    return C(v, v, v);
  }
  const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  const double h = std::clamp(Hls.H, 0, kHlsMax - 1) / double(kHlsMax);
  auto channel = [&](double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    double v;
    if (t < 1.0 / 6)
      v = p + (q - p) * 6 * t;
    else if (t < 0.5)
      v = q;
    else if (t < 2.0 / 3)
      v = p + (q - p) * (2.0 / 3 - t) * 6;
    else
      v = p;
    return uint8_t(std::clamp(RoundToInt(v * 255), 0, 255));
  };
  return C(channel(h + 1.0 / 3), channel(h), channel(h - 1.0 / 3));
}

bool ChooseColor(CHOOSECOLOR* cc) {
  // A wrong struct size or a missing custom colour array refuses the call before any window is
  // made.
  if (cc == nullptr || cc->lStructSize != sizeof(CHOOSECOLOR) || cc->lpCustColors == nullptr) return false;
  TColorDlg state;
  state.Cc = cc;
  for (int32_t i = 0; i < kCustomCount; ++i) state.Custom[i] = cc->lpCustColors[i] & 0xFFFFFF;
  const intptr_t r = DialogBoxIndirectParam(nullptr, ColorTemplate(cc->Flags), cc->hwndOwner, ColorProc,
                                            reinterpret_cast<LPARAM>(&state));
  // Only OK answers true; Cancel and failure both give false.
  return r == IDOK;
}

// ================================================================================
// TColorDialog
// ================================================================================

namespace {

// Slots 0..15 get the names ColorA to ColorP.
String CustomName(int32_t i) { return String("Color") + char('A' + i); }

}  // namespace

TColorDialog::TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner), FCustomColors(new TStringList) {}

TColorDialog::~TColorDialog() { delete FCustomColors; }

void TColorDialog::SetCustomColors(TStrings* Value) { FCustomColors->Assign(Value); }

// lCustData carries the component through the CHOOSECOLOR. Replying 1 leaves the focus to
// ColorProc, and other messages get 0, so the dialog handles them itself.
intptr_t TColorDialog::Hook(HWND hdlg, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return 0;
  auto* cc = reinterpret_cast<CHOOSECOLOR*>(lParam);
  auto* self = reinterpret_cast<TColorDialog*>(cc->lCustData);
  self->AttachDialog(hdlg, msg, wParam, lParam);
  return 1;
}

bool TColorDialog::Execute(HWND ParentWnd) {
  COLORREF custom[kCustomCount];
  // A value must be 1 to 6 hex digits; otherwise the slot starts white.
  for (int32_t i = 0; i < kCustomCount; ++i) {
    const String v = Trim(FCustomColors->Values(CustomName(i)));
    int32_t value = 0;
    const bool ok = !v.empty() && v.find_first_not_of("0123456789abcdefABCDEF") == String::npos && v.size() <= 6 &&
                    TryStrToInt("$" + v, value);
    custom[i] = ok ? COLORREF(value) : 0xFFFFFF;
  }
  CHOOSECOLOR cc;
  cc.hwndOwner = ParentWnd;
  // The top byte is masked off after ColorToRGB, matching what the dialog keeps.
  cc.rgbResult = ColorToRGB(FColor) & 0xFFFFFF;
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
  if (FOptions.Contains(TColorDialogOption::cdFullOpen)) cc.Flags |= CC_FULLOPEN;
  if (FOptions.Contains(TColorDialogOption::cdPreventFullOpen)) cc.Flags |= CC_PREVENTFULLOPEN;
  if (FOptions.Contains(TColorDialogOption::cdShowHelp)) cc.Flags |= CC_SHOWHELP;
  if (FOptions.Contains(TColorDialogOption::cdSolidColor)) cc.Flags |= CC_SOLIDCOLOR;
  if (FOptions.Contains(TColorDialogOption::cdAnyColor)) cc.Flags |= CC_ANYCOLOR;
  cc.lCustData = reinterpret_cast<LPARAM>(this);
  cc.lpfnHook = &TColorDialog::Hook;
  bool result = false;
  // A handler run meanwhile may free the component: nothing of it is touched then.
  if (!Survives([&] { result = TaskModalDialog([&] { return ChooseColor(&cc); }); })) return false;
  // The custom colours are stored back whether or not the user chose OK, as six hex digits.
  if (result) FColor = TColor(cc.rgbResult);
  for (int32_t i = 0; i < kCustomCount; ++i) FCustomColors->SetValue(CustomName(i), IntToHex(int32_t(custom[i]), 6));
  return result;
}
