// The watermark and text steps of the advanced options: a picture file or a
// block of text placed at one of seven positions plus an offset, keyed by a
// colour or its own alpha, in a rounded outline, with a shadow and an
// opacity, composed through layers and cut at the picture's edges.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/metadata/exifreader.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/canvas.h"
#include "platform/gui/gdi.h"
#include "platform/gui/graphics.h"
#include "platform/gui/text.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/strings.h"

namespace {

// The area outside a rounded outline; it becomes transparent.
constexpr TColor kOutsideKey = RGB(1, 11, 111);

int32_t ShadowMargin(bool Shadow) { return Shadow ? 3 : 0; }

// A point of a box that may be far larger than any picture.
struct TPoint64 {
  int64_t X = 0, Y = 0;
};

// The top-left corner of a box at Position plus the offsets (PlaceOverlay),
// in 64 bits.
TPoint64 PlaceBox(int64_t W, int64_t H, int64_t BoxWidth, int64_t BoxHeight, int32_t Position, int64_t OffsetX,
                  int64_t OffsetY) {
  const int64_t middle = W / 2 - BoxWidth / 2, right = W - BoxWidth, bottom = H - BoxHeight;
  TPoint64 p{0, 0};
  switch (Position) {
    case 1: p = {middle, 0}; break;
    case 2: p = {right, 0}; break;
    case 3: p = {middle, H / 2 - BoxHeight / 2}; break;
    case 4: p = {0, bottom}; break;
    case 5: p = {middle, bottom}; break;
    case 6: p = {right, bottom}; break;
    default: break;
  }
  return {p.X + OffsetX, p.Y + OffsetY};
}

// Layer operations through a processing component of their own.
void WithProc(TIEBitmap* B, const std::function<void(TImgProc&)>& Fn) {
  TImgProc proc(nullptr);
  proc.SetAutoUndo(false);
  proc.SetAttachedBitmap(B);
  Fn(proc);
}

void FillLayer(TIEBitmap* Layer, TRGB K) {
  for (int32_t y = 0; y < Layer->Height(); ++y)
    for (int32_t x = 0; x < Layer->Width(); ++x) *Layer->PixelRGB(x, y) = K;
}

// The layer shows Picture (read at the layer's own coordinates) where a box
// of BoxWidth x BoxHeight covers it, cut to a rounded outline when Round, and
// the key colour K elsewhere. The layer is the part of the box from (X, Y)
// on.
void KeyedCopy(TIEBitmap* Layer, TIEBitmap* Picture, TRGB K, bool Round, int64_t BoxWidth, int64_t BoxHeight,
               int64_t X = 0, int64_t Y = 0) {
  const int32_t w = std::min<int64_t>({Picture->Width(), Layer->Width(), BoxWidth - X});
  const int32_t h = std::min<int64_t>({Picture->Height(), Layer->Height(), BoxHeight - Y});
  FillLayer(Layer, K);
  // The outline in the layer's coordinates; a side far beyond the layer is
  // brought near it, where its corners still lie outside.
  constexpr int64_t kFar = 16;
  auto near = [](int64_t V, int64_t Low, int64_t High) { return static_cast<int32_t>(std::clamp(V, Low, High)); };
  HRGN clip =
      Round ? CreateRoundRectRgn(near(-X, -kFar, 0), near(-Y, -kFar, 0), near(BoxWidth - X, 0, Layer->Width() + kFar),
                                 near(BoxHeight - Y, 0, Layer->Height() + kFar), 5, 5)
            : nullptr;
  auto freeClip = ScopeExit([clip] {
    if (clip != nullptr) DeleteObject(clip);
  });
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (clip == nullptr || PtInRegion(clip, x, y)) *Layer->PixelRGB(x, y) = *Picture->PixelRGB(x, y);
}

// The layer of the box: the watermark with its own alpha, or keyed.
void PrepareLayer(TIEBitmap* Layer, const TIEBitmap& Water, const TOptionsInfo& O) {
  TIEBitmap water;
  water.Assign(const_cast<TIEBitmap*>(&Water));
  if (water.PixelFormat() != TIEPixelFormat::ie24RGB) water.SetPixelFormat(TIEPixelFormat::ie24RGB);
  const int32_t s = ShadowMargin(O.WaterShadow);
  if (water.HasAlphaChannel()) {
    Layer->Assign(&water);
  } else {
    Layer->Allocate(water.Width() + s, water.Height() + s, TIEPixelFormat::ie24RGB);
    const TRGB k =
        O.WaterBackground ? ColorToTRGB(kOutsideKey) : *water.PixelRGB(water.Width() - 1, water.Height() - 1);
    KeyedCopy(Layer, &water, k, O.WaterBackground && O.WaterRound, water.Width() + 1, water.Height() + 1);
    WithProc(Layer, [&](TImgProc& p) { p.SetTransparentColors(k, k, 0); });
  }
  if (O.WaterShadow) WithProc(Layer, [](TImgProc& p) { p.AddSoftShadow(1, 1, 1, false, clBlack, 100, false); });
}

int32_t Opacity(int32_t Percent) {
  return static_cast<int32_t>(std::clamp<int64_t>(Round(Percent * 255.0 / 100), 0, 255));
}

// Top over the part of the picture under it at the opacity, through a layer
// of the scratch view; only the visible part of Top goes on the layer.
void MergePart(TImgView& Scratch, const TIEBitmap& Top, int32_t TopX, int32_t TopY, int32_t Opacity) {
  TIEBitmap* part = Scratch.GetIEBitmap();
  const int32_t w = part->Width(), h = part->Height();
  const int32_t layer = Scratch.AddLayer();
  TIEBitmap* upper = Scratch.GetLayer(layer)->Bitmap;
  upper->Allocate(w, h, TIEPixelFormat::ie24RGB);
  auto* top = const_cast<TIEBitmap*>(&Top);
  top->CopyRectTo(upper, TopX, TopY, 0, 0, w, h);
  if (top->HasAlphaChannel()) {
    upper->AlphaChannel()->Fill(0);
    top->MergeAlphaRectTo(upper, TopX, TopY, 0, 0, w, h);
  }
  Scratch.GetLayer(layer)->Transparency = Opacity;
  Scratch.MergeLayers(0, layer, true);
}

// Picture rows Top .. Bottom - 1.
struct TRows {
  int32_t Top = 0, Bottom = INT32_MAX;
};

// True when a box of BoxWidth x BoxHeight at At covers a pixel of a W x H
// picture.
bool MeetsPicture(TPoint64 At, int64_t BoxWidth, int64_t BoxHeight, int64_t W, int64_t H) {
  return At.X < W && At.Y < H && At.X + BoxWidth > 0 && At.Y + BoxHeight > 0;
}

// Box over the picture at At (a picture without alpha), on the rows Rows:
// the part under it is composed in the scratch view, Finish runs on it, and
// it is copied back; the picture keeps its place and size.
void ComposeBox(TImgView& Img, TImgView& Scratch, const TIEBitmap& Box, TPoint At, int32_t Opacity,
                const std::function<void(TImgView& Scratch, TPoint Origin)>& Finish, TRows Rows = {}) {
  TIEBitmap* image = Img.GetIEBitmap();
  const int32_t x0 = std::max(0, At.X), y0 = std::max({0, At.Y, Rows.Top});
  const int32_t x1 = std::min<int64_t>(image->Width(), int64_t{At.X} + Box.Width());
  const int32_t y1 = std::min<int64_t>({image->Height(), int64_t{At.Y} + Box.Height(), Rows.Bottom});
  if (x1 <= x0 || y1 <= y0) return;
  // The part is composed in colour: a gray or palette picture is widened.
  if (image->PixelFormat() != TIEPixelFormat::ie24RGB) image->SetPixelFormat(TIEPixelFormat::ie24RGB);
  auto clear = ScopeExit([&] {
    Scratch.SetEnableAlphaChannel(false);
    Scratch.SetSyncLayerExtent(true);
    while (Scratch.GetLayerCount() > 1) Scratch.RemoveLayer(Scratch.GetLayerCount() - 1);
    Scratch.ClearImage();
  });
  Scratch.SetEnableAlphaChannel(true);
  Scratch.SetSyncLayerExtent(false);
  TIEBitmap* part = Scratch.GetIEBitmap();
  part->Allocate(x1 - x0, y1 - y0, TIEPixelFormat::ie24RGB);
  image->CopyRectTo(part, x0, y0, 0, 0, x1 - x0, y1 - y0);
  MergePart(Scratch, Box, x0 - At.X, y0 - At.Y, Opacity);
  if (Finish) Finish(Scratch, TPoint{x0, y0});
  Scratch.GetIEBitmap()->CopyRectTo(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
  Img.Update();
}

// True when some of the watermark's box, shadow included, lands on the
// picture.
bool WatermarkMeetsPicture(const TIEBitmap& Image, const TIEBitmap& Water, const TOptionsInfo& O) {
  const int32_t s = ShadowMargin(O.WaterShadow);
  const int64_t bw = int64_t{Water.Width()} + s, bh = int64_t{Water.Height()} + s;
  const TPoint64 at = PlaceBox(Image.Width(), Image.Height(), bw, bh, O.WaterPosition, O.WaterX, O.WaterY);
  return MeetsPicture(at, bw, bh, Image.Width(), Image.Height());
}

void DrawWatermark(TImgView& Img, TPipelineState& State, const TOptionsInfo& O) {
  const TIEBitmap& water = State.WaterImage();
  if (water.Width() <= 0) return;
  TIEBitmap box;
  PrepareLayer(&box, water, O);
  const TIEBitmap* image = Img.GetIEBitmap();
  const TPoint at = PlaceOverlay(image->Width(), image->Height(), water.Width() + ShadowMargin(O.WaterShadow),
                                 water.Height() + ShadowMargin(O.WaterShadow), O.WaterPosition, O.WaterX, O.WaterY);
  ComposeBox(Img, State.Scratch(), box, at, Opacity(O.WaterTrans), {});
}

// The box on a picture with alpha: merged as a layer of the working view;
// what reached outside is cut back to the picture's frame.
void DrawWatermarkAlpha(TImgView& Img, TPipelineState& State, const TOptionsInfo& O) {
  const TIEBitmap& water = State.WaterImage();
  if (water.Width() <= 0) return;
  const int32_t w = Img.GetIEBitmap()->Width(), h = Img.GetIEBitmap()->Height();
  const int32_t s = ShadowMargin(O.WaterShadow);
  const int32_t bw = water.Width() + s, bh = water.Height() + s;
  const TPoint at = PlaceOverlay(w, h, bw, bh, O.WaterPosition, O.WaterX, O.WaterY);
  Img.SetEnableAlphaChannel(true);
  Img.SetSyncLayerExtent(false);
  auto restore = ScopeExit([&] {
    Img.SetEnableAlphaChannel(false);
    Img.SetSyncLayerExtent(true);
  });
  const int32_t layer = Img.AddLayer();
  TIELayer* l = Img.GetLayer(layer);
  PrepareLayer(l->Bitmap, water, O);
  l->PosX = at.X;
  l->PosY = at.Y;
  l->Transparency = Opacity(O.WaterTrans);
  Img.MergeLayers(0, layer, true);
  if (at.X < 0 || at.Y < 0 || int64_t{at.X} + bw > w || int64_t{at.Y} + bh > h)
    CropToRect(Img, TCropRect{int32_t(std::min<int64_t>(std::max<int64_t>(0, -int64_t{at.X}), INT32_MAX)),
                              int32_t(std::min<int64_t>(std::max<int64_t>(0, -int64_t{at.Y}), INT32_MAX)), w, h});
}

// ---- Text ----

// Unfilled background of the text block, and the area outside a box with
// a background: both become transparent.
constexpr TColor kNoFillKey = RGB(7, 77, 117);

// How far around the part of the box that is seen the box is also made: the
// shadow's blur and offset reach 5 pixels, so what is seen comes out as if
// the whole box had been made.
constexpr int32_t kSeenMargin = 8;

// The laid-out lines: each line's top and height in the block. A block may
// be far taller than the picture; only what is seen of it is drawn.
struct TTextBlock {
  std::vector<String> Lines;  // as drawn: a blank line is one blank
  std::vector<int64_t> Tops;
  std::vector<int32_t> Heights;
  int32_t Width = 0;
  int64_t Height = 0;
};

// How far down the block is laid out: twice the picture's longer side, and
// as much again for an offset that moves the block. A block taller than
// that cannot be seen whole on the picture; the lines past it are left out,
// so the text costs what the picture can show of it.
int64_t LaidOutHeight(const TOptionsInfo& O, int32_t W, int32_t H) {
  const int64_t side = 2 * int64_t{std::max(W, H)};
  return side + std::min<int64_t>(std::abs(int64_t{O.TextY}), side) + kSeenMargin;
}

// A rectangle of the box (box coordinates), the part that is made.
struct TBoxPart {
  int64_t X = 0, Y = 0;
  int32_t Width = 0, Height = 0;
};

void SetTextFont(TCanvas* C, const TOptionsInfo& O) {
  C->Font()->SetName(UTF16ToUTF8(O.TextFont));
  C->Font()->SetStyle(O.TextStyle);
  C->Font()->SetSize(O.TextSize);
  C->Font()->SetColor(O.TextColor);
  C->Brush()->SetStyle(TBrushStyle::bsClear);
}

uint32_t TextFlags(const TOptionsInfo& O) {
  const uint32_t align = O.TextAlign == 1 ? DT_CENTER : (O.TextAlign == 2 ? DT_RIGHT : DT_LEFT);
  return DT_WORDBREAK | DT_WORD_ELLIPSIS | DT_NOPREFIX | align;
}

// The width lines wrap at: the picture's less its margin and the offset.
int32_t WrapWidth(const TOptionsInfo& O, int32_t W) {
  int64_t w = std::max(10, W - 12);
  const int32_t p = O.TextPosition;
  if (p == 0 || p == 4)
    w -= O.TextX;
  else if (p == 1 || p == 3 || p == 5)
    w -= 2 * std::abs(int64_t{O.TextX});
  else if (p == 2 || p == 6)
    w += O.TextX;
  if (O.TextShadow) w -= 2;
  return static_cast<int32_t>(std::clamp<int64_t>(w, 100, INT32_MAX / 2));
}

// A blank line still takes the height of one blank.
String Drawable(const String& Line) { return TrimView(Line).empty() ? String(" ") : Line; }

// Character widths in the canvas's font, each asked for once.
class TAdvances {
 public:
  explicit TAdvances(TCanvas* C) : FDC(C->Handle()) {}
  int32_t operator()(char32_t Char) {
    const auto found = FWidths.find(Char);
    if (found != FWidths.end()) return found->second;
    int32_t w = 0;
    GetCharWidth32W(FDC, Char, Char, &w);
    return FWidths[Char] = w;
  }

 private:
  HDC FDC;
  std::unordered_map<char32_t, int32_t> FWidths;
};

// The code point of valid UTF-8 at I, and its length.
char32_t NextChar(std::string_view S, size_t I, size_t& Length) {
  const auto b = static_cast<uint8_t>(S[I]);
  Length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = Length == 1 ? b : b & (0x7F >> Length);
  for (size_t k = 1; k < Length && I + k < S.size(); ++k) c = (c << 6) | (static_cast<uint8_t>(S[I + k]) & 0x3F);
  return c;
}

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// CutTextToRows over valid UTF-8. A word or a run of blanks wider than a
// row lays out the same (alone, ending in an ellipsis, or dropped at a
// break) when cut just past the row's width; the words of Rows rows fill at
// most Rows widths, so the words after them are left out. The block is
// drawn a few pixels wider than it wraps (its margins), so a row is taken
// as that much wider.
String CutUTF8ToRows(std::string_view S, int32_t Wrap, int64_t Rows, TAdvances& Advance) {
  const int64_t row = int64_t{Wrap} + 8, budget = Rows * (row + 1);
  String out;
  int64_t used = 0;
  for (size_t i = 0; i < S.size() && used <= budget;) {
    const bool blank = IsBlank(S[i]);
    const size_t start = i;
    size_t keep = i, length = 1;
    int64_t w = 0;
    for (; i < S.size() && IsBlank(S[i]) == blank; i += length) {
      const char32_t c = NextChar(S, i, length);
      if (w > row) continue;
      w += Advance(c);
      keep = std::min(i + length, S.size());
    }
    out.append(S.substr(start, keep - start));
    if (!blank) used += std::clamp<int64_t>(w, 1, row + 1);
  }
  return out;
}

// Text that is not UTF-8 is taken as it is shown.
String CutToRows(std::string_view Line, int32_t Wrap, int64_t Rows, TAdvances& Advance) {
  if (IsValidUTF8(Line)) return CutUTF8ToRows(Line, Wrap, Rows, Advance);
  return CutUTF8ToRows(CP1252ToUTF8(Line), Wrap, Rows, Advance);
}

// The lines of the block whose tops lie above Limit, each cut to what can
// show above Limit; the text's lines as the string list splits it: at CR,
// LF or CR LF, and a break at the end adds no line.
TTextBlock MeasureBlock(TCanvas* C, const String& Text, const TOptionsInfo& O, int32_t Wrap, int64_t Limit) {
  TTextBlock b;
  TAdvances advance(C);
  TEXTMETRIC metrics{};
  GetTextMetrics(C->Handle(), &metrics);
  const int64_t lineHeight = std::max<int64_t>(metrics.tmHeight, 1);
  int32_t widest = 0;
  int64_t y = 0;
  for (size_t at = 0; at < Text.size() && y < Limit;) {
    const size_t end = std::min(Text.find_first_of("\r\n", at), Text.size());
    const std::string_view line = std::string_view(Text).substr(at, end - at);
    at = end + (Text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    b.Lines.push_back(Drawable(CutToRows(line, Wrap, (Limit - y) / lineHeight + 1, advance)));
    TRect r{0, 0, Wrap, 0};
    DrawText(C->Handle(), b.Lines.back(), &r, TextFlags(O) | DT_CALCRECT);
    widest = std::max(widest, r.Right);
    b.Tops.push_back(y);
    b.Heights.push_back(r.Height());
    y += r.Height() + 3;
  }
  b.Width = widest + 8;
  b.Height = y - 3 + 2;
  return b;
}

// The lines of the block with its top-left corner at (X, Y) that reach the
// rows Top .. Bottom - 1 of the canvas; the others are not laid out.
void DrawLines(TCanvas* C, const TTextBlock& B, const TOptionsInfo& O, int64_t X, int64_t Y, int32_t Top,
               int32_t Bottom) {
  const size_t first =
      static_cast<size_t>(std::upper_bound(B.Tops.begin(), B.Tops.end(), int64_t{Top} - Y) - B.Tops.begin());
  auto at = [](int64_t V) { return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN / 2, INT32_MAX / 2)); };
  for (size_t i = first > 0 ? first - 1 : 0; i < B.Lines.size() && Y + B.Tops[i] < Bottom; ++i) {
    if (Y + B.Tops[i] + B.Heights[i] <= Top) continue;
    String text = B.Lines[i];
    TRect r{at(X + 3), at(Y + B.Tops[i]), at(X + B.Width - 3), at(Y + B.Tops[i] + B.Heights[i])};
    DrawText(C->Handle(), text, &r, TextFlags(O));
  }
}

// Pixels between a platform bitmap and the image library's, both 24-bit.
void CopyPixels(TBitmap& From, TIEBitmap& To) {
  for (int32_t y = 0; y < To.Height(); ++y) std::memcpy(To.ScanLine(y), From.ScanLine(y), size_t(To.Width()) * 3);
}
void CopyPixels(TIEBitmap& From, TBitmap& To) {
  for (int32_t y = 0; y < From.Height(); ++y) std::memcpy(To.ScanLine(y), From.ScanLine(y), size_t(From.Width()) * 3);
}

// The part of a box of BoxWidth x BoxHeight at At that lies on a W x H
// picture, with kSeenMargin around it; empty when none of it does.
TBoxPart SeenPart(TPoint64 At, int64_t BoxWidth, int64_t BoxHeight, int32_t W, int32_t H) {
  const int64_t x0 = std::max<int64_t>(0, At.X), y0 = std::max<int64_t>(0, At.Y);
  const int64_t x1 = std::min<int64_t>(W, At.X + BoxWidth), y1 = std::min<int64_t>(H, At.Y + BoxHeight);
  if (x1 <= x0 || y1 <= y0) return {};
  TBoxPart p;
  p.X = std::max<int64_t>(0, x0 - At.X - kSeenMargin);
  p.Y = std::max<int64_t>(0, y0 - At.Y - kSeenMargin);
  p.Width = static_cast<int32_t>(std::min(BoxWidth, x1 - At.X + kSeenMargin) - p.X);
  p.Height = static_cast<int32_t>(std::min(BoxHeight, y1 - At.Y + kSeenMargin) - p.Y);
  return p;
}

// The part of the block's box: the text on its background or on a key, cut
// to the rounded outline, keyed, shadowed.
void PrepareTextLayer(TIEBitmap& Layer, TBitmap& Text, const TTextBlock& B, const TOptionsInfo& O,
                      const TBoxPart& Part) {
  Layer.Allocate(Part.Width, Part.Height, TIEPixelFormat::ie24RGB);
  const TRGB k = ColorToTRGB(O.TextBackground ? kOutsideKey : kNoFillKey);
  TIEBitmap text;
  text.Allocate(Part.Width, Part.Height, TIEPixelFormat::ie24RGB);
  CopyPixels(Text, text);
  if (O.TextBackground || O.TextShadow)
    KeyedCopy(&Layer, &text, k, O.TextRound, B.Width, B.Height, Part.X, Part.Y);
  else
    FillLayer(&Layer, k);
  WithProc(&Layer, [&](TImgProc& p) { p.SetTransparentColors(k, k, 0); });
  if (O.TextShadow)
    WithProc(&Layer, [&](TImgProc& p) { p.AddSoftShadow(1, 1, 1, false, clBlack, 100, !O.TextBackground); });
}

// The rows of the box made and composed at a time: the picture's width by
// this many rows, whatever the picture's height.
constexpr int64_t kBandRows = 512;

// The part of the block's box placed at At on the picture, composed on the
// picture's rows Rows (the part reaches kSeenMargin beyond them).
void DrawBoxPart(TImgView& Img, TPipelineState& State, const TOptionsInfo& O, const TTextBlock& B, TPoint64 At,
                 const TBoxPart& Part, TRows Rows) {
  TBitmap text;
  text.SetPixelFormat(TPixelFormat::pf24bit);
  text.SetSize(Part.Width, Part.Height);
  text.Canvas()->Brush()->SetStyle(TBrushStyle::bsSolid);
  text.Canvas()->Brush()->SetColor(O.TextBackground ? O.TextBackgroundColor : kNoFillKey);
  text.Canvas()->FillRect(TRect{0, 0, Part.Width, Part.Height});
  SetTextFont(text.Canvas(), O);
  DrawLines(text.Canvas(), B, O, -Part.X, -Part.Y, 0, Part.Height);
  TIEBitmap box;
  PrepareTextLayer(box, text, B, O, Part);
  const int32_t opacity = Opacity(O.TextTrans);
  // Without a background the text is drawn again, crisp, over its shadow.
  auto crisp = [&](TImgView& Scratch, TPoint Origin) {
    TIEBitmap* piece = Scratch.GetIEBitmap();
    TBitmap copy;
    copy.SetPixelFormat(TPixelFormat::pf24bit);
    copy.SetSize(piece->Width(), piece->Height());
    CopyPixels(*piece, copy);
    SetTextFont(copy.Canvas(), O);
    const TCanvasFontQuality quality = SelectCanvasFontQuality(copy.Canvas(), true);
    DrawLines(copy.Canvas(), B, O, At.X - Origin.X, At.Y - Origin.Y, 0, piece->Height());
    TIEBitmap drawn;
    drawn.Allocate(piece->Width(), piece->Height(), TIEPixelFormat::ie24RGB);
    CopyPixels(copy, drawn);
    MergePart(Scratch, drawn, 0, 0, opacity);
  };
  ComposeBox(Img, State.Scratch(), box, TPoint{int32_t(At.X + Part.X), int32_t(At.Y + Part.Y)}, opacity,
             O.TextBackground ? std::function<void(TImgView&, TPoint)>() : crisp, Rows);
}

}  // namespace

TPipelineState::TPipelineState() = default;
TPipelineState::~TPipelineState() = default;

TImgView& TPipelineState::Scratch() {
  if (!FScratch) {
    FScratch = std::make_unique<TImgView>(nullptr);
    FScratch->SetVisible(false);
    FScratch->SetLegacyBitmap(false);
    FScratch->GetImageProc()->SetAutoUndo(false);
    FScratch->SelectionBase = TIESelectionBase::iesbBitmap;
  }
  return *FScratch;
}

TimgData& TPipelineState::ExifReader() {
  if (!FExifReader) FExifReader = std::make_unique<TimgData>(255);
  return *FExifReader;
}

TIEBitmap& TPipelineState::WaterImage() {
  if (!FWaterImage) FWaterImage = std::make_unique<TIEBitmap>();
  return *FWaterImage;
}

TPoint PlaceOverlay(int32_t W, int32_t H, int32_t BoxWidth, int32_t BoxHeight, int32_t Position, int32_t OffsetX,
                    int32_t OffsetY) {
  const TPoint64 p = PlaceBox(W, H, BoxWidth, BoxHeight, Position, OffsetX, OffsetY);
  auto side = [](int64_t V) { return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); };
  return {side(p.X), side(p.Y)};
}

String CutTextToRows(TCanvas* C, const String& Line, int32_t Wrap, int64_t Rows) {
  TAdvances advance(C);
  return CutToRows(Line, Wrap, Rows, advance);
}

bool LoadWatermarkImage(TPipelineState& State, const String& FileName) {
  TIEBitmap& water = State.WaterImage();
  bool loaded = false;
  Guarded([&] {
    // Only the chosen file is ever drawn: one that is missing or cannot be
    // read leaves no picture at all.
    water.Allocate(0, 0, TIEPixelFormat::ie24RGB);
    if (!FastFileExists(FileName)) return;
    TImgView& scratch = State.Scratch();
    auto clear = ScopeExit([&] { scratch.ClearImage(); });
    TImgIO* io = scratch.GetImageIO();
    io->Params().JPEGAdjustOrientation = true;
    io->Params().TIFFAdjustOrientation = true;
    scratch.SetEnableAlphaChannel(true);
    io->LoadFromFileByContent(FileName);
    if (io->AbortFlag || scratch.GetIEBitmap()->Width() <= 0) return;
    water.Assign(scratch.GetIEBitmap());
    // An alpha channel the view made for a picture without one is opaque
    // everywhere: such a picture is keyed by its colour.
    if (water.HasAlphaChannel()) {
      water.AlphaChannel()->SyncFull();
      if (water.AlphaChannel()->Full()) water.RemoveAlphaChannel();
    }
    loaded = water.Width() > 0;
  });
  return loaded;
}

bool DrawTextOverlay(TImgView& Img, TPipelineState& State, const TOptionsInfo& O) {
  String expanded;
  Guarded([&] {
    while (Img.GetLayerCount() > 1) Img.RemoveLayer(Img.GetLayerCount() - 1);
    expanded = ExpandTextVariables(UTF16ToUTF8(O.Text), Img, State.Source, State.Target, State.ExifReader());
  });
  return DrawTextBlock(Img, State, O, expanded);
}

bool DrawTextBlock(TImgView& Img, TPipelineState& State, const TOptionsInfo& O, const String& expanded) {
  bool seen = true;
  Guarded([&] {
    if (TrimView(expanded).empty()) return;
    TBitmap text;
    text.SetPixelFormat(TPixelFormat::pf24bit);
    text.SetSize(1, 1);
    SetTextFont(text.Canvas(), O);
    const TIEBitmap* image = Img.GetIEBitmap();
    const int32_t w = image->Width(), h = image->Height();
    const TTextBlock b = MeasureBlock(text.Canvas(), expanded, O, WrapWidth(O, w), LaidOutHeight(O, w, h));
    const int32_t s = ShadowMargin(O.TextShadow);
    const TPoint64 at = PlaceBox(w, h, int64_t{b.Width} + s, b.Height + s, O.TextPosition, O.TextX, O.TextY);
    // Only the part of the box on the picture is made, whatever the length
    // of the text, a band of rows at a time.
    const int64_t boxHeight = b.Height + s;
    const TBoxPart visible = SeenPart(at, int64_t{b.Width} + s, boxHeight, w, h);
    seen = visible.Width > 0 && visible.Height > 0;
    if (!seen) return;
    const int64_t bottom = std::min<int64_t>(h, at.Y + boxHeight);
    for (int64_t top = std::max<int64_t>(0, at.Y); top < bottom; top += kBandRows) {
      const TRows rows{int32_t(top), int32_t(std::min(bottom, top + kBandRows))};
      TBoxPart part = visible;
      part.Y = std::max(visible.Y, rows.Top - at.Y - kSeenMargin);
      part.Height = int32_t(std::min(visible.Y + visible.Height, rows.Bottom - at.Y + kSeenMargin) - part.Y);
      DrawBoxPart(Img, State, O, b, at, part, rows);
    }
  });
  return seen;
}

bool AddWatermark(TImgView& Img, TPipelineState& State, const TOptionsInfo& O, bool* Outside) {
  if (!LoadWatermarkImage(State, UTF16ToUTF8(O.ImageFilename))) return false;
  if (!WatermarkMeetsPicture(*Img.GetIEBitmap(), State.WaterImage(), O)) {
    if (Outside != nullptr) *Outside = true;
    return false;
  }
  return Guarded([&] {
    if (Img.GetIEBitmap()->HasAlphaChannel())
      DrawWatermarkAlpha(Img, State, O);
    else
      DrawWatermark(Img, State, O);
  });
}
