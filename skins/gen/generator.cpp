#include "skins/gen/generator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

#include "platform/gui/graphics.h"
#include "platform/rtl/files.h"
#include "platform/rtl/inifiles.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/skinobjects.h"
#include "skins/gen/atlas.h"
#include "skins/gen/glyphs.h"
#include "skins/gen/lint.h"

namespace {

constexpr TRgb kWhite{255, 255, 255}, kBlack{0, 0, 0};
enum TState { sNormal, sHot, sPressed, sDisabled };
// The popup-menu and hint windows compose their frame from a whole picture
// (its size is the frame's size), so each has a picture of its own.
enum TPictureSlot { pCaption, pWindows, pButtons, pBars, pContainers, pPopup, pHint, pCount };
constexpr int32_t kFrameWidth = 320, kFrameHeight = 200;
// How far inside a button its focus rectangle runs.
constexpr int32_t kFocusInset = 4;

TRgb Lighten(TRgb C, int32_t S) { return Mix(kWhite, C, S); }
TRgb Darken(TRgb C, int32_t S) { return Mix(kBlack, C, S); }

// C taken away from Ground in steps of Step (of 64), lighter on a dark ground
// and darker on a light one, until it reads at Minimum (contrast times 100).
TRgb AwayFrom(TRgb C, TRgb Ground, int32_t Minimum, int32_t Step) {
  const bool dark = ContrastRatio100(Ground, kBlack) < ContrastRatio100(Ground, kWhite);
  for (int i = 0; i < 24 && ContrastRatio100(C, Ground) < Minimum; ++i) C = dark ? Lighten(C, Step) : Darken(C, Step);
  return C;
}
int32_t CV(TRgb C) { return ColourValue(C); }

// Black where a rounded W x H box covers, white outside: what a window's
// region is cut from.
TRaster RoundMask(int32_t W, int32_t H, TRadii Radii) {
  TRaster m(W, H, kWhite);
  const auto inside = RoundRectShape(0, 0, W, H, Radii);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (Coverage(inside, x, y) >= 32) m.Set(x, y, kBlack);
  return m;
}

// A window picture whose border ring (and inner light ring) follows the
// curve its mask cuts; the edge colour also fills the cut corners, so the
// pixels the mask keeps there show no halo.
TRaster RoundedWindow(int32_t W, int32_t H, int32_t R, TRgb Edge, TOptRgb Light, TRgb Fill) {
  TRaster r(W, H, Edge);
  int32_t i = 1;
  if (Light) {
    const int32_t rl = std::max(0, R - 1);
    FillShape(r, RoundRectShape(1, 1, W - 1, H - 1, {rl, rl, rl, rl}), 1, 1, W - 1, H - 1, *Light);
    i = 2;
  }
  const int32_t rf = std::max(0, R - i);
  FillShape(r, RoundRectShape(i, i, W - i, H - i, {rf, rf, rf, rf}), i, i, W - i, H - i, Fill);
  return r;
}

// The list word of a description: the kind whose class it is exactly.
template <class Base>
String KindWord(const Base& Description, std::span<const TbsDescriptionKind<Base>> Kinds) {
  for (const auto& k : Kinds)
    if (typeid(*k.Create("")) == typeid(Description)) return k.Kind;
  return "";
}

// Nine-part geometry with the same inset on every side.
template <class T>
void NinePart(T& D, const TRect& SR, int32_t Inset) {
  const int32_t w = SR.Width(), h = SR.Height();
  D.SkinRect = SR;
  D.LeftTopPoint = Point(Inset, Inset);
  D.RightTopPoint = Point(w - Inset, Inset);
  D.LeftBottomPoint = Point(Inset, h - Inset);
  D.RightBottomPoint = Point(w - Inset, h - Inset);
  D.ClientRect = Rect(Inset, Inset, w - Inset, h - Inset);
}

// A field with its buttons at the right end: the fixed right part holds them,
// so they follow the right edge, and the client rect (where the text goes)
// stops before them. That side carries glyphs: stretched, never tiled.
template <class T>
void FieldNinePart(T& D, const TRect& SR, int32_t Inset, int32_t Right) {
  NinePart(D, SR, Inset);
  D.RightTopPoint.X = D.RightBottomPoint.X = Right;
  D.ClientRect.Right = Right;
  D.RightStretch = true;
}

class TGenerator {
 public:
  explicit TGenerator(const TSkinTheme& Theme) : T(Theme), P(Theme.Palette), M(Theme.Metrics), L(Theme.Look) {
    for (int i = 0; i < pCount; ++i) FAtlas.emplace_back(P.Face);
  }
  TGeneratedSkin Run();

 private:
  // ---- painters ----
  std::vector<TStop> MaterialStops(TRgb C) const;
  // A theme gradient: four colours on a glossy material make two bands
  // meeting at Split, otherwise the colours are evenly spaced.
  std::vector<TStop> Stops(const TGradient& G, int32_t Split) const;
  std::vector<TStop> Stops(const TGradient& G) const { return Stops(G, T.Split); }
  // Alternate lighter and darker rows, for brushed bars.
  void Stripe(TRaster& R, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const;
  // The content surfaces: panels, group boxes, pages, the client area.
  TRgb ContentFace() const { return L.Content.Face.value_or(P.Face); }
  TRgb ContentText() const { return L.Content.Text.value_or(P.Text); }
  TRgb DisabledShadow() const;
  // A square field on a bevelled material is sunk two pixels deep.
  bool SunkFields() const { return T.Material == TSkinMaterial::smBevel && M.FieldRadius == 0; }
  int32_t FieldInset() const { return M.FieldRadius + (SunkFields() ? 2 : 1); }
  // A field's arrow: the field's text colour at rest, the button's text on a lit face.
  TRgb FieldArrowInk(TState S) const {
    return S == sNormal ? P.FieldText : L.Button.State[S].Text.value_or(S == sDisabled ? P.DisabledText : P.Text);
  }
  void Texture(TRaster& R, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, bool Across = false) const;
  TRadii CaptionButtonRadii(int Place) const;
  TRgb Tone(TState S) const;
  // Horizontal runs the shading left to right, for a face tiled vertically.
  // Fill, when given, replaces the state's fill.
  TRaster Face(int32_t W, int32_t H, int32_t Radius, TState S, TRgb Surface, bool Horizontal = false,
               const TGradient* Fill = nullptr) const;
  TRaster Field(int32_t W, int32_t H, TState S) const;
  TRaster Panel(int32_t W, int32_t H, TRgb Fill, bool Content = false) const;
  TRaster Sprite(int32_t W, int32_t H, TRgb Surface, TGlyph G, TRgb C) const;
  TRaster CheckBox(int32_t G, TRgb Surface, int32_t Radius, TGlyph Mark, bool On, TState S) const;
  TRaster CaptionButton(TGlyph G, TState S, bool Close, bool Active, int Place) const;
  TRaster BevelKey(TGlyph G, TState S, bool Active) const;
  void RaisedEdges(TRaster& R, TState S, TRgb Border) const;
  TRaster CaptionBand(bool Active) const;
  const TGradient* CaptionButtonFill(TState S, bool Close, bool Active) const;
  TRaster FramePicture(bool Active) const;
  TRaster FrameMask() const;
  // A picture of its own for a window's mask; answers its index.
  int32_t MaskPicture(const TRaster& Mask);

  // ---- builders ----
  template <class D>
  D& Control(const String& Name) {
    auto d = std::make_unique<D>(Name);
    D& r = *d;
    FControls.push_back(std::move(d));
    return r;
  }
  template <class D>
  void Fonts(D& Desc, int32_t Height) {
    Desc.FontName = "Arial";
    Desc.FontHeight = Height;
  }
  std::vector<TRect> States(TPictureSlot Slot, int32_t W, int32_t H, int32_t Radius, bool FieldLook, int32_t Count = 4);
  void Button(const String& Name, int32_t W, int32_t H, bool Menu);
  void Panel(const String& Name, int32_t W, int32_t H, bool Field);
  void CheckRadio(const String& Name, bool Radio);
  void Gauge(const String& Name, bool Vertical);
  void Label(const String& Name);
  void TrackBar(const String& Name, bool Vertical);
  void Splitter(const String& Name, bool Vertical);
  void UpDown(const String& Name, bool Vertical);
  void Edit(const String& Name, bool Memo);
  void ListBox(const String& Name, bool Check, bool Caption);
  void ComboBox(const String& Name);
  void ScrollBar(const String& Name, bool Vertical, bool Corner);
  void SpinEdit(const String& Name);
  void Singles();
  void Frame();
  void Objects();
  void Windows();
  void PopupWindow();
  void HintWindow();
  void Controls();
  String IniText();

  const TSkinTheme& T;
  const TSkinPalette& P;
  const TSkinMetrics& M;
  const TSkinLook& L;
  std::vector<TAtlas> FAtlas;
  TbsSkinContents FContents;
  TbsSkinControlList FControls;
  TbsSkinObjectList FObjects;
  TRect FButtonRects[6];  // caption buttons in the frame
};

std::vector<TStop> TGenerator::MaterialStops(TRgb C) const {
  const int32_t s = T.Strength;
  switch (T.Material) {
    case TSkinMaterial::smFlat:
    case TSkinMaterial::smBevel:
    case TSkinMaterial::smPinstripe: return {{0, C}, {1024, C}};
    case TSkinMaterial::smGradient: return {{0, Lighten(C, s)}, {1024, Darken(C, s / 2)}};
    case TSkinMaterial::smGlossy:
      return GlossyStops(Lighten(C, s), Lighten(C, s / 2), Darken(C, s / 4), Lighten(C, s / 4), T.Split);
    case TSkinMaterial::smGlass:
      return {{0, Lighten(C, s)}, {T.Split, Lighten(C, s / 3)}, {T.Split + 1, Darken(C, s / 4)}, {1024, C}};
  }
  return {{0, C}, {1024, C}};
}

std::vector<TStop> TGenerator::Stops(const TGradient& G, int32_t Split) const {
  if (G.size() == 4 && T.Material == TSkinMaterial::smGlossy) return GlossyStops(G[0], G[1], G[2], G[3], Split);
  std::vector<TStop> stops;
  for (size_t i = 0; i < G.size(); ++i) stops.push_back({int32_t(i * 1024 / (G.size() - 1)), G[i]});
  return stops;
}

void TGenerator::Stripe(TRaster& R, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) const {
  if (L.Stripes == 0) return;
  for (int32_t y = Y0; y < Y1; ++y)
    for (int32_t x = X0; x < X1; ++x) R.Blend(x, y, (y - Y0) % 2 ? kBlack : kWhite, L.Stripes * ((y - Y0) % 2 ? 1 : 2));
}

// The material's surface over a filled box. Brushed pinstripes run along the
// rows (period 2), so a box stays uniform along its tiled width; smoked glass
// carries a one-pixel sheen under its top edge and a shadow over its bottom.
// Across runs the stripes and the glass edges down the columns, for a face
// shaded left to right.
void TGenerator::Texture(TRaster& R, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, bool Across) const {
  const auto blend = [&](int32_t Along, int32_t Other, TRgb C, int32_t S) {
    Across ? R.Blend(Along, Other, C, S) : R.Blend(Other, Along, C, S);
  };
  const int32_t a0 = Across ? X0 : Y0, a1 = Across ? X1 : Y1, o0 = Across ? Y0 : X0, o1 = Across ? Y1 : X1;
  if (T.Material == TSkinMaterial::smPinstripe) {
    for (int32_t a = a0 + 1; a < a1; a += 2)
      for (int32_t o = o0; o < o1; ++o) blend(a, o, P.FaceDark, T.Strength / 4);
  } else if (T.Material == TSkinMaterial::smGlass && a1 - a0 > 2) {
    for (int32_t o = o0; o < o1; ++o) {
      blend(a0, o, kWhite, 40);
      blend(a1 - 1, o, kBlack, 10);
    }
  }
}

TRgb TGenerator::Tone(TState S) const {
  switch (S) {
    case sHot: return Mix(P.Accent, P.FaceLight, 18);
    case sPressed: return Mix(P.Accent, P.Face, 30);
    case sDisabled: return Mix(P.FaceLight, P.Face, 40);
    default: return P.Face;
  }
}

// A rounded box: its edge anti-aliased over Surface, a border, the material
// inside. The fill is stretched across, so its gradient never tiles.
TRaster TGenerator::Face(int32_t W, int32_t H, int32_t Radius, TState S, TRgb Surface, bool Horizontal,
                         const TGradient* Fill) const {
  TRaster r(W, H, Surface);
  const TStateLook& look = L.Button.State[S];
  const TRgb border = look.Border.value_or(S == sDisabled ? Mix(P.Border, P.Face, 24)
                                           : S == sNormal ? P.Border
                                                          : P.Accent);
  FillShape(r, RoundRectShape(0, 0, W, H, {Radius, Radius, Radius, Radius}), 0, 0, W, H, border);
  const TGradient& given = Fill && !Fill->empty() ? *Fill : look.Fill;
  const auto stops = given.empty() ? MaterialStops(Tone(S)) : Stops(given);
  const int32_t ri = std::max(0, Radius - 1);
  TRaster fill(W, H);
  FillGradient(fill, 1, 1, W - 1, H - 1, stops, !Horizontal);
  Texture(fill, 1, 1, W - 1, H - 1, Horizontal);
  FillShapeWith(r, RoundRectShape(1, 1, W - 1, H - 1, {ri, ri, ri, ri}), 1, 1, W - 1, H - 1,
                [&](int32_t x, int32_t y) { return fill.At(x, y); });
  if (T.Material == TSkinMaterial::smBevel) RaisedEdges(r, S, border);
  // an inner ring inside the border, as a hot button shows it
  if (look.Ring && W > 4 && H > 4) {
    const int32_t rr = std::max(0, Radius - 2);
    const TInside outer = RoundRectShape(1, 1, W - 1, H - 1, {ri, ri, ri, ri});
    const TInside inner = RoundRectShape(3, 3, W - 3, H - 3, {rr, rr, rr, rr});
    FillShape(
        r, [&](int32_t X, int32_t Y) { return outer(X, Y) && !inner(X, Y); }, 1, 1, W - 1, H - 1, *look.Ring);
  }
  return r;
}

// Two-tone edges, sunk when pressed; a hot face keeps its border as a frame
// round them, so every state reads apart.
void TGenerator::RaisedEdges(TRaster& R, TState S, TRgb Border) const {
  const int32_t W = R.Width(), H = R.Height(), o = S == sHot ? 1 : 0;
  if (o) Bevel(R, 0, 0, W, H, Border, Border);
  const bool down = S == sPressed, off = S == sDisabled;
  const TRgb light = P.FaceLight, lightIn = Mix(P.FaceLight, P.Face, 32);
  const TRgb dark = off ? P.FaceDark : P.Border, darkIn = off ? Mix(P.FaceDark, P.Face, 32) : P.FaceDark;
  Bevel(R, o, o, W - o, H - o, down ? dark : light, down ? light : dark);
  Bevel(R, o + 1, o + 1, W - o - 1, H - o - 1, down ? darkIn : lightIn, down ? lightIn : darkIn);
}

TRaster TGenerator::Field(int32_t W, int32_t H, TState S) const {
  TRaster r(W, H, P.Face);
  const int32_t rad = M.FieldRadius;
  const TRgb border = S == sHot        ? L.Field.HotBorder.value_or(P.Accent)
                      : S == sDisabled ? Mix(L.Field.Border.value_or(P.Border), P.Face, 24)
                                       : L.Field.Border.value_or(P.FaceDark);
  FillShape(r, RoundRectShape(0, 0, W, H, {rad, rad, rad, rad}), 0, 0, W, H, border);
  const int32_t ri = std::max(0, rad - 1);
  const TRgb fill = S == sDisabled ? L.Field.Disabled.value_or(P.Face) : P.Field;
  FillShape(r, RoundRectShape(1, 1, W - 1, H - 1, {ri, ri, ri, ri}), 1, 1, W - 1, H - 1, fill);
  if (SunkFields()) {
    // sunk two pixels deep; the hot field rings itself in its border colour
    const bool hot = S == sHot;
    Bevel(r, 0, 0, W, H, hot ? border : P.FaceDark, hot ? border : P.FaceLight);
    Bevel(r, 1, 1, W - 1, H - 1, hot ? border : P.Border, hot ? border : Mix(P.FaceLight, P.Face, 32));
  }
  if (L.Field.InnerShadow)
    for (int32_t x = 1; x < W - 1; ++x) r.Blend(x, 1, kBlack, 6);
  return r;
}

TRaster TGenerator::Panel(int32_t W, int32_t H, TRgb Fill, bool Content) const {
  TRaster r(W, H, Fill);
  if (Content)
    Bevel(r, 0, 0, W, H, L.Content.Light.value_or(P.FaceLight), L.Content.Dark.value_or(P.FaceDark));
  else
    Bevel(r, 0, 0, W, H, P.FaceLight, P.FaceDark);
  return r;
}

// A glyph composited over Surface, for a sprite that is drawn with a key
// margin around it.
TRaster TGenerator::Sprite(int32_t W, int32_t H, TRgb Surface, TGlyph G, TRgb C) const {
  TRaster r(W, H, Surface);
  DrawGlyph(r, G, 0, 0, W, H, C);
  return r;
}

// A check or radio box over Surface: the hot box takes the accent border and
// mark, the disabled one fades, so that every state reads at a glance.
TRaster TGenerator::CheckBox(int32_t G, TRgb Surface, int32_t Radius, TGlyph Mark, bool On, TState S) const {
  TRaster r(G, G, Surface);
  const TRgb edge = L.Check.Border.value_or(P.FaceDark);
  const TRgb border = S == sHot ? P.Accent : S == sDisabled ? Mix(edge, Surface, 24) : edge;
  const bool filled = On && L.Check.CheckedFill && S != sDisabled;
  const TRgb fill = S == sDisabled ? Mix(P.Face, P.Field, 32)
                    : filled       ? (S == sHot ? Lighten(*L.Check.CheckedFill, 10) : *L.Check.CheckedFill)
                    : S == sHot    ? Mix(P.Accent, P.Field, 20)
                                   : P.Field;
  FillShape(r, RoundRectShape(0, 0, G, G, {Radius, Radius, Radius, Radius}), 0, 0, G, G, border);
  const int32_t ri = std::max(0, Radius - 1);
  FillShape(r, RoundRectShape(1, 1, G - 1, G - 1, {ri, ri, ri, ri}), 1, 1, G - 1, G - 1, fill);
  const TRgb tick = L.Check.Tick.value_or(P.Text);
  const TRgb ink = S == sDisabled ? P.DisabledText
                   : filled       ? L.Check.CheckedTick.value_or(kWhite)
                   : S == sHot    ? (L.Check.Tick ? tick : Darken(P.Accent, 8))
                                  : tick;
  if (On) DrawGlyph(r, Mark, 0, 0, G, G, ink);
  return r;
}

std::vector<TRect> TGenerator::States(TPictureSlot Slot, int32_t W, int32_t H, int32_t Radius, bool FieldLook,
                                      int32_t Count) {
  std::vector<TRaster> images;
  for (int32_t s = 0; s < Count; ++s)
    images.push_back(FieldLook ? Field(W, H, TState(s)) : Face(W, H, Radius, TState(s), P.Face));
  return FAtlas[Slot].Add(images, false);
}

// ---- control sections ----------------------------------------------------------

void TGenerator::Button(const String& Name, int32_t W, int32_t H, bool Menu) {
  auto& d = Menu ? Control<TbsDataSkinMenuButtonControl>(Name) : Control<TbsDataSkinButtonControl>(Name);
  // a wide button is a pill, rounded as far as the nine parts leave a middle
  // to tile; a squarer one keeps a quarter of its side, so it stays a key
  const int32_t pill = W >= 2 * H ? std::min(H / 2, (H - 1) / 2 - 1) : std::min(W, H) / 4;
  const int32_t rad = L.Button.Pill ? pill : M.ButtonRadius;
  const auto r = States(pButtons, W, H, rad, false);
  // The fixed parts hold the whole edge: a bevel's two raised rings and the
  // frame a hot face keeps round them. A ring left in the middle would be
  // tiled into a wider button as a seam.
  const int32_t edge = T.Material == TSkinMaterial::smBevel ? 3 : 1;
  NinePart(d, r[0], rad + edge);
  // A header section draws its text in the client rect: it spans the
  // button's height inside the border, the rounded ends staying at the sides.
  if (Name == "resizebutton") d.ClientRect = Rect(d.LeftTopPoint.X, 2, d.RightTopPoint.X, H - 2);
  // the dotted focus rectangle runs round the client rect, clear of the edge
  d.ShowFocus = L.Button.FocusRect && !Menu && Name == "button";
  if (d.ShowFocus) d.ClientRect = Rect(kFocusInset, kFocusInset, W - kFocusInset, H - kFocusInset);
  d.PictureIndex = pButtons;
  d.ActiveSkinRect = r[1];
  d.DownSkinRect = r[2];
  d.DisabledSkinRect = r[3];
  d.LeftStretch = d.RightStretch = d.StretchEffect = true;
  Fonts(d, M.FontHeight);
  const auto text = [&](TState S, TRgb Default) { return CV(L.Button.State[S].Text.value_or(Default)); };
  d.FontColor = text(sNormal, P.Text);
  d.ActiveFontColor = text(sHot, P.Text);
  d.DownFontColor = text(sPressed, P.Text);
  d.DisabledFontColor = text(sDisabled, P.DisabledText);
  d.Morphing = T.Morphing;
  d.MorphKind = T.MorphKind;
  if (Menu) static_cast<TbsDataSkinMenuButtonControl&>(d).TrackButtonRect = Rect(W - 14, 0, W, H);
}

void TGenerator::Panel(const String& Name, int32_t W, int32_t H, bool FieldLook) {
  auto& d = Control<TbsDataSkinPanelControl>(Name);
  // tool panels and the status bar are chrome, the rest content
  const String n = Name;
  const bool chrome = n == "toolpanel" || n == "statusbar" || n == "bigtoolpanel" || n == "resizetoolpanel";
  TRaster panel = Panel(W, H, FieldLook ? P.Field : chrome ? P.Face : ContentFace(), !chrome);
  // a bar gradient runs top to bottom, so the panel stretches to any height
  const bool shaded = chrome && !L.Bars.empty();
  if (shaded) {
    FillGradient(panel, 0, 0, W, H, Stops(L.Bars), true);
    Bevel(panel, 0, 0, W, H, P.FaceLight, P.FaceDark);
  }
  const auto r = FAtlas[pContainers].Add({panel}, false);
  NinePart(d, r[0], 2);
  d.StretchEffect = d.LeftStretch = d.RightStretch = shaded;
  d.PictureIndex = pContainers;
  Fonts(d, M.FontHeight);
  d.FontColor = CV(chrome ? P.Text : ContentText());
  // A captioned panel paints its caption into its top strip, whose height is
  // the client rect's top, so the client starts under the caption. The
  // caption rect keeps its skin width at every size: the caption starts at
  // its left, where a long one is not cut as a centred one would be.
  if (Name == "groupbox" || Name == "rolluppanel") {
    d.CaptionRect = Rect(6, 0, W - 6, 16);
    d.Alignment = TAlignment::taLeftJustify;
    d.LeftTopPoint.Y = d.RightTopPoint.Y = d.ClientRect.Top = 17;
  } else if (Name == "panel") {
    // a plain panel centres its caption over its client, as a message panel
    // ("Processing...") shows it, and keeps its children's area
    d.CaptionRect = d.ClientRect;
  }
}

void TGenerator::CheckRadio(const String& Name, bool Radio) {
  auto& d = Control<TbsDataSkinCheckRadioControl>(Name);
  const int32_t w = 80, h = 17, g = 13;
  // the hot image frames the whole box and its text in a light accent
  const TRgb face = ContentFace();
  TRaster hot(w, h, face);
  FillShape(hot, RoundRectShape(0, 0, w, h, {3, 3, 3, 3}), 0, 0, w, h, Mix(P.Accent, face, 24));
  FillShape(hot, RoundRectShape(1, 1, w - 1, h - 1, {2, 2, 2, 2}), 0, 0, w, h,
            Mix(P.Accent, L.Content.Light.value_or(P.FaceLight), 6));
  const auto bg = FAtlas[pButtons].Add({TRaster(w, h, face), hot}, false);
  NinePart(d, bg[0], 2);
  d.PictureIndex = pButtons;
  d.ActiveSkinRect = bg[1];
  d.CheckImageArea = Rect(0, 2, g + 2, g + 4);
  d.TextArea = Rect(g + 6, 0, w, h);
  const int32_t rad = Radio ? g / 2 : 2;
  const TGlyph mark = Radio ? TGlyph::gDot : TGlyph::gTick;
  const auto box = [&](bool On, TState S) { return CheckBox(g, face, rad, mark, On, S); };
  const auto s = FAtlas[pButtons].Add({box(true, sNormal), box(false, sNormal), box(true, sHot), box(false, sHot),
                                       box(true, sDisabled), box(false, sDisabled)},
                                      true);
  d.CheckImageRect = s[0];
  d.UnCheckImageRect = s[1];
  d.ActiveCheckImageRect = s[2];
  d.ActiveUnCheckImageRect = s[3];
  d.UnEnabledCheckImageRect = s[4];
  d.UnEnabledUnCheckImageRect = s[5];
  Fonts(d, M.FontHeight);
  d.FontColor = d.ActiveFontColor = d.FrameFontColor = CV(ContentText());
  d.UnEnabledFontColor = CV(L.Content.DisabledText.value_or(P.DisabledText));
}

void TGenerator::Gauge(const String& Name, bool Vertical) {
  auto& d = Control<TbsDataSkinGaugeControl>(Name);
  const int32_t w = Vertical ? 17 : 100, h = Vertical ? 100 : 17;
  const auto r = FAtlas[pBars].Add({Field(w, h, sNormal)}, false);
  NinePart(d, r[0], 2);
  d.PictureIndex = pBars;
  d.Vertical = Vertical;
  d.ProgressArea = Rect(2, 2, w - 2, h - 2);
  const TProgressKind kind = L.Progress.Kind;
  // blocks of 8 with gaps of 2, or stripes of period 8: a tile of whole periods
  const int32_t along = kind == TProgressKind::pkBlocks ? 10 : 24;
  const int32_t pw = Vertical ? w - 4 : along, ph = Vertical ? along : h - 4;
  const auto stops = L.Progress.Fill.empty() ? MaterialStops(P.Progress) : Stops(L.Progress.Fill);
  TRaster bar(pw, ph, P.Progress);
  FillGradient(bar, 0, 0, pw, ph, stops, !Vertical);
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) {
      const int32_t a = Vertical ? y : x, o = Vertical ? x : y;
      if (kind == TProgressKind::pkBlocks && a >= 8) bar.Set(x, y, P.Field);
      if (kind == TProgressKind::pkStripes && (a + o) % 8 < 3) bar.Blend(x, y, kWhite, 20);
    }
  d.ProgressRect = FAtlas[pBars].Add({bar}, false)[0];
  d.ProgressStretch = kind == TProgressKind::pkBar;
  Fonts(d, M.FontHeight);
  d.FontColor = CV(P.FieldText);
}

void TGenerator::Label(const String& Name) {
  auto& d = Control<TbsDataSkinLabelControl>(Name);
  const bool content = Name == "label";
  const auto r =
      FAtlas[pContainers].Add({Panel(60, M.StatusBarHeight, content ? ContentFace() : P.Face, content)}, false);
  NinePart(d, r[0], 2);
  d.PictureIndex = pContainers;
  Fonts(d, M.FontHeight);
  d.FontColor = CV(content ? ContentText() : P.Text);
}

void TGenerator::TrackBar(const String& Name, bool Vertical) {
  auto& d = Control<TbsDataSkinTrackBarControl>(Name);
  const int32_t w = Vertical ? 24 : 100, h = Vertical ? 100 : 24;
  // the hot groove takes the accent
  const auto groove = [&](TRgb C) {
    TRaster g(w, h, P.Face);
    const TInside shape = Vertical ? RoundRectShape(w / 2 - 2, 4, w / 2 + 2, h - 4, {2, 2, 2, 2})
                                   : RoundRectShape(4, h / 2 - 2, w - 4, h / 2 + 2, {2, 2, 2, 2});
    FillShape(g, shape, 0, 0, w, h, C);
    return g;
  };
  const auto r = FAtlas[pBars].Add({groove(P.Track), groove(Mix(P.Accent, P.Track, 24))}, false);
  NinePart(d, r[0], 6);
  // the groove runs across the sides: stretched, never tiled
  d.LeftStretch = d.RightStretch = d.TopStretch = d.BottomStretch = d.StretchEffect = true;
  d.PictureIndex = pBars;
  d.ActiveSkinRect = r[1];
  d.Vertical = Vertical;
  d.TrackArea = Vertical ? Rect(0, 6, w, h - 6) : Rect(6, 0, w - 6, h);
  const int32_t tw = Vertical ? 19 : 11, th = Vertical ? 11 : 19;
  const auto thumb = [&](TState S) { return Face(tw, th, 2, S, P.Face); };
  const auto s = FAtlas[pBars].Add({thumb(sNormal), thumb(sHot)}, true);
  d.ButtonRect = s[0];
  d.ActiveButtonRect = s[1];
  d.ButtonTransparent = true;
  d.ButtonTransparentColor = CV(kKeyColour);
}

void TGenerator::Splitter(const String& Name, bool Vertical) {
  auto& d = Control<TbsDataSkinSplitterControl>(Name);
  const int32_t w = Vertical ? 6 : 40, h = Vertical ? 40 : 6;
  const auto r = FAtlas[pBars].Add({Panel(w, h, P.Face)}, false);
  NinePart(d, r[0], 1);
  d.PictureIndex = pBars;
  const int32_t gw = Vertical ? 4 : 16, gh = Vertical ? 16 : 4;
  d.GripperRect = FAtlas[pBars].Add({Sprite(gw, gh, P.Face, TGlyph::gGripDots, P.FaceDark)}, true)[0];
  d.GripperTransparent = true;
  d.GripperTransparentColor = CV(kKeyColour);
}

// Button 0 of an up-down increases: it sits at "upbuttonrect", right of the
// decreasing button (horizontal) or above it (vertical). The two button rects
// are places in the control; only the hot and pressed images are sprites.
void TGenerator::UpDown(const String& Name, bool Vertical) {
  auto& d = Control<TbsDataSkinUpDownControl>(Name);
  const int32_t w = Vertical ? 17 : 34, h = Vertical ? 22 : 17;
  const int32_t bw = Vertical ? w : w / 2, bh = Vertical ? h / 2 : h;
  const TGlyph inc = Vertical ? TGlyph::gArrowUp : TGlyph::gArrowRight;
  const TGlyph dec = Vertical ? TGlyph::gArrowDown : TGlyph::gArrowLeft;
  const auto part = [&](TGlyph G, TState S) {
    TRaster r = Face(bw, bh, 2, S, P.Face);
    DrawGlyph(r, G, (bw - 9) / 2, (bh - 9) / 2, 9, 9, P.Text);
    return r;
  };
  d.UpButtonRect = Vertical ? Rect(0, 0, w, bh) : Rect(w - bw, 0, w, h);
  d.DownButtonRect = Vertical ? Rect(0, h - bh, w, h) : Rect(0, 0, bw, h);
  TRaster whole(w, h, P.Face);
  whole.Blit(part(inc, sNormal), d.UpButtonRect.Left, d.UpButtonRect.Top);
  whole.Blit(part(dec, sNormal), d.DownButtonRect.Left, d.DownButtonRect.Top);
  d.SkinRect = FAtlas[pBars].Add({whole}, false)[0];
  d.PictureIndex = pBars;
  const auto up = FAtlas[pBars].Add({part(inc, sHot), part(inc, sPressed)}, false);
  const auto dn = FAtlas[pBars].Add({part(dec, sHot), part(dec, sPressed)}, false);
  d.ActiveUpButtonRect = up[0];
  d.DownUpButtonRect = up[1];
  d.ActiveDownButtonRect = dn[0];
  d.DownDownButtonRect = dn[1];
}

void TGenerator::Edit(const String& Name, bool Memo) {
  auto& d = Memo ? Control<TbsDataSkinMemoControl>(Name) : Control<TbsDataSkinEditControl>(Name);
  const int32_t h = Memo ? 60 : M.EditHeight;
  const auto r = States(pButtons, 100, h, 0, true, 2);
  NinePart(d, r[0], FieldInset());
  d.PictureIndex = pButtons;
  d.ActiveSkinRect = r[1];
  Fonts(d, M.FontHeight);
  d.FontColor = d.ActiveFontColor = CV(P.FieldText);
  d.DisabledFontColor = CV(L.Field.DisabledText.value_or(P.DisabledText));
  if (Memo) {
    auto& m = static_cast<TbsDataSkinMemoControl&>(d);
    m.BGColor = m.ActiveBGColor = CV(P.Field);
  }
}

void TGenerator::ListBox(const String& Name, bool Check, bool Caption) {
  auto& d = Check ? Control<TbsDataSkinCheckListBox>(Name) : Control<TbsDataSkinListBox>(Name);
  const int32_t w = 100, h = 80, ih = 18;
  const auto r = FAtlas[pContainers].Add({Field(w, h, sNormal)}, false);
  NinePart(d, r[0], FieldInset());
  d.PictureIndex = pContainers;
  TRaster item(40, ih, P.Field), active(40, ih, P.Selection), focus(40, ih, P.Selection);
  Bevel(focus, 0, 0, 40, ih, P.Accent, P.Accent);
  const auto it = FAtlas[pContainers].Add({item, active, focus}, false);
  d.ItemRect = it[0];
  d.ActiveItemRect = it[1];
  d.FocusItemRect = it[2];
  // A check list keeps its text clear of the check box.
  d.ItemTextRect = Check ? Rect(20, 0, 37, ih) : Rect(3, 0, 37, ih);
  Fonts(d, M.FontHeight);
  d.FontColor = CV(P.FieldText);
  d.ActiveFontColor = d.FocusFontColor = CV(P.SelectionText);
  d.CaptionFontName = "Arial";
  d.CaptionFontHeight = M.FontHeight;
  d.CaptionFontColor = CV(P.FieldText);
  if (Caption) d.CaptionRect = Rect(3, 3, w - 3, 19);
  if (Check) {
    auto& c = static_cast<TbsDataSkinCheckListBox&>(d);
    c.ItemCheckRect = Rect(2, 2, 17, 17);
    const auto s = FAtlas[pContainers].Add({CheckBox(13, P.Field, 2, TGlyph::gTick, true, sNormal),
                                            CheckBox(13, P.Field, 2, TGlyph::gTick, false, sNormal)},
                                           true);
    c.CheckImageRect = s[0];
    c.UnCheckImageRect = s[1];
  }
}

// The controls draw the hot, pressed and disabled buttons over the frame
// picture; the normal button is part of both frame pictures. "itemtextrect"
// lies in the item picture, which fills the client rect.
void TGenerator::ComboBox(const String& Name) {
  auto& d = Control<TbsDataSkinComboBox>(Name);
  const int32_t w = 100, h = M.EditHeight, bw = 17, in = FieldInset();
  const TRect place = Rect(w - bw - 1, 1, w - 1, h - 1);
  const auto button = [&](TState S) {
    TRaster r = S == sNormal ? TRaster(bw, h - 2, P.Field) : Face(bw, h - 2, 2, S, P.Field);
    DrawGlyph(r, TGlyph::gArrowDown, (bw - 9) / 2, (h - 2 - 9) / 2, 9, 9, FieldArrowInk(S));
    return r;
  };
  const auto field = [&](TState S) {
    TRaster r = Field(w, h, S);
    r.Blit(button(sNormal), place.Left, place.Top);
    return r;
  };
  const auto fields = FAtlas[pButtons].Add({field(sNormal), field(sHot)}, false);
  FieldNinePart(d, fields[0], in, place.Left - 1);
  d.PictureIndex = pButtons;
  d.ActiveSkinRect = fields[1];
  d.ButtonRect = place;
  const auto b = FAtlas[pButtons].Add({button(sHot), button(sPressed), button(sDisabled)}, false);
  d.ActiveButtonRect = b[0];
  d.DownButtonRect = b[1];
  d.UnEnabledButtonRect = b[2];
  // focused: the shown item on the selection colour, a field-coloured ring round it
  const int32_t iw = d.ClientRect.Width(), ih = d.ClientRect.Height();
  TRaster focus(iw, ih, P.Field);
  focus.FillRect(1, 1, iw - 1, ih - 1, P.Selection);
  d.ItemRect = d.ActiveItemRect = Rect(0, 0, 0, 0);
  d.FocusItemRect = FAtlas[pButtons].Add({focus}, false)[0];
  d.ItemLeftOffset = d.ItemRightOffset = 1;
  d.ItemTextRect = Rect(1, 0, iw - 1, ih);
  d.ListBoxName = "listbox";
  Fonts(d, M.FontHeight);
  d.FontColor = d.ActiveFontColor = CV(P.FieldText);
  d.FocusFontColor = CV(P.SelectionText);
}

// "upbuttonrect" is the increasing arrow (right or bottom), past the corner
// point so that it follows the bar's size. The corner bar ends in the square
// under the vertical bar, which stays fixed with the right arrow.
void TGenerator::ScrollBar(const String& Name, bool Vertical, bool Corner) {
  auto& d = Control<TbsDataSkinScrollBarControl>(Name);
  const int32_t s = M.ScrollBarSize, len = 100, square = Corner ? s : 0;
  const int32_t w = Vertical ? s : len, h = Vertical ? len : s;
  const TGlyph inc = Vertical ? TGlyph::gArrowDown : TGlyph::gArrowRight;
  const TGlyph dec = Vertical ? TGlyph::gArrowUp : TGlyph::gArrowLeft;
  const auto arrow = [&](TGlyph G, TState S) {
    TRaster r = S == sNormal ? TRaster(s, s, P.Track) : Face(s, s, 2, S, P.Track);
    DrawGlyph(r, G, (s - 9) / 2, (s - 9) / 2, 9, 9, P.Text);
    return r;
  };
  TRaster bar(w, h, P.Track);
  if (Corner) bar.Blit(Panel(s, s, P.Face), w - s, 0);
  bar.Blit(arrow(dec, sNormal), 0, 0);
  bar.Blit(arrow(inc, sNormal), Vertical ? 0 : w - square - s, Vertical ? h - s : 0);
  d.SkinRect = FAtlas[pBars].Add({bar}, false)[0];
  d.PictureIndex = pBars;
  if (Vertical) {
    d.LeftTopPoint = Point(1, s);
    d.LeftBottomPoint = Point(1, h - s);
    d.TrackArea = Rect(0, s, w, h - s);
    d.UpButtonRect = Rect(0, h - s, s, h);
    d.DownButtonRect = Rect(0, 0, s, s);
  } else {
    d.LeftTopPoint = Point(s, 1);
    d.RightTopPoint = Point(w - square - s, 1);
    d.TrackArea = Rect(s, 0, w - square - s, h);
    d.UpButtonRect = Rect(w - square - s, 0, w - square, h);
    d.DownButtonRect = Rect(0, 0, s, s);
  }
  const auto up = FAtlas[pBars].Add({arrow(inc, sHot), arrow(inc, sPressed)}, false);
  const auto dn = FAtlas[pBars].Add({arrow(dec, sHot), arrow(dec, sPressed)}, false);
  d.ActiveUpButtonRect = up[0];
  d.DownUpButtonRect = up[1];
  d.ActiveDownButtonRect = dn[0];
  d.DownDownButtonRect = dn[1];
  const int32_t tw = Vertical ? s - 2 : 30, th = Vertical ? 30 : s - 2;
  // with a page size the thumb's middle is tiled along the bar: shaded across
  const auto thumb = [&](TState S) {
    const TGradient* fill = S == sNormal ? &L.Scroll.Thumb : S == sHot ? &L.Scroll.HotThumb : &L.Scroll.PressedThumb;
    return Face(tw, th, 3, S, P.Track, Vertical, fill);
  };
  const auto t = FAtlas[pBars].Add({thumb(sNormal), thumb(sHot), thumb(sPressed)}, true);
  d.ThumbRect = t[0];
  d.ActiveThumbRect = t[1];
  d.DownThumbRect = t[2];
  d.ThumbOffset1 = d.ThumbOffset2 = 5;
  d.ThumbTransparent = true;
  d.ThumbTransparentColor = CV(kKeyColour);
}

// As the combo box: the normal buttons are part of the frame pictures.
void TGenerator::SpinEdit(const String& Name) {
  auto& d = Control<TbsDataSkinSpinEditControl>(Name);
  const int32_t w = 100, h = M.EditHeight, bw = 15, bh = (h - 2) / 2;
  const auto part = [&](TGlyph G, TState S) {
    TRaster r = S == sNormal ? TRaster(bw, bh, P.Field) : Face(bw, bh, 1, S, P.Field);
    DrawGlyph(r, G, (bw - 7) / 2, (bh - 7) / 2, 7, 7, FieldArrowInk(S));
    return r;
  };
  d.UpButtonRect = Rect(w - bw - 1, 1, w - 1, 1 + bh);
  d.DownButtonRect = Rect(w - bw - 1, 1 + bh, w - 1, 1 + 2 * bh);
  const auto field = [&](TState S) {
    TRaster r = Field(w, h, S);
    r.Blit(part(TGlyph::gArrowUp, sNormal), d.UpButtonRect.Left, d.UpButtonRect.Top);
    r.Blit(part(TGlyph::gArrowDown, sNormal), d.DownButtonRect.Left, d.DownButtonRect.Top);
    return r;
  };
  const auto fields = FAtlas[pButtons].Add({field(sNormal), field(sHot)}, false);
  FieldNinePart(d, fields[0], FieldInset(), d.UpButtonRect.Left - 1);
  d.PictureIndex = pButtons;
  d.ActiveSkinRect = fields[1];
  const auto up = FAtlas[pButtons].Add({part(TGlyph::gArrowUp, sHot), part(TGlyph::gArrowUp, sPressed)}, false);
  const auto dn = FAtlas[pButtons].Add({part(TGlyph::gArrowDown, sHot), part(TGlyph::gArrowDown, sPressed)}, false);
  d.ActiveUpButtonRect = up[0];
  d.DownUpButtonRect = up[1];
  d.ActiveDownButtonRect = dn[0];
  d.DownDownButtonRect = dn[1];
  Fonts(d, M.FontHeight);
  d.FontColor = d.ActiveFontColor = CV(P.FieldText);
  d.DisabledFontColor = CV(L.Field.DisabledText.value_or(P.DisabledText));
}

// The kinds with a single section each.
void TGenerator::Singles() {
  {
    auto& d = Control<TbsDataSkinExPanelControl>("expanel");
    const auto r = FAtlas[pContainers].Add({Panel(80, 60, ContentFace(), true)}, false);
    NinePart(d, r[0], 2);
    d.PictureIndex = pContainers;
    d.CaptionRect = Rect(2, 2, 78, 20);
    Fonts(d, M.FontHeight);
    d.FontColor = CV(ContentText());
  }
  {
    auto& d = Control<TbsDataSkinScrollBoxControl>("scrollbox");
    const auto r = FAtlas[pContainers].Add({Field(60, 60, sNormal)}, false);
    NinePart(d, r[0], FieldInset());
    d.PictureIndex = pContainers;
  }
  {
    auto& d = Control<TbsDataSkinControlBar>("controlbar");
    const auto r = FAtlas[pContainers].Add({Panel(60, 30, P.Face)}, false);
    NinePart(d, r[0], 2);
    d.PictureIndex = pContainers;
  }
  {
    auto& d = Control<TbsDataSkinStdLabelControl>("stdlabel");
    Fonts(d, M.FontHeight);
    // labels sit on content; a link is the selection colour, taken from the
    // content until it reads
    d.FontColor = CV(ContentText());
    d.ActiveFontColor = CV(AwayFrom(Darken(P.Selection, 8), ContentFace(), 450, 12));
  }
  {
    auto& d = Control<TbsDataSkinGridControl>("grid");
    d.PictureIndex = pContainers;
    TRaster fixed = Face(40, 18, 0, sNormal, P.Face), sel(40, 18, P.Selection), foc(40, 18, P.Selection);
    Bevel(foc, 0, 0, 40, 18, P.Accent, P.Accent);
    const auto r = FAtlas[pContainers].Add({fixed, sel, foc}, false);
    d.FixedCellRect = r[0];
    d.SelectCellRect = r[1];
    d.FocusCellRect = r[2];
    d.FixedCellTextRect = d.CellTextRect = Rect(2, 0, 38, 18);
    d.LinesColor = CV(P.FaceDark);
    d.BGColor = CV(P.Field);
    Fonts(d, M.FontHeight);
    d.FontColor = CV(P.FieldText);
    d.SelectFontColor = d.FocusFontColor = CV(P.SelectionText);
    d.FixedFontName = "Arial";
    d.FixedFontHeight = M.FontHeight;
    d.FixedFontColor = CV(P.Text);
    d.FixedCellStretchEffect = d.CellStretchEffect = true;
  }
  {
    auto& d = Control<TbsDataSkinTabControl>("tab");
    d.PictureIndex = pContainers;
    const int32_t tw = 60, th = M.TabHeight, rad = M.TabRadius;
    const TTabLook& look = L.Tabs;
    const auto tab = [&](TState S, TRgb Fill) {
      TRaster r(tw, th, P.Face);
      FillShape(r, RoundRectShape(0, 0, tw, th + rad, {rad, rad, 0, 0}), 0, 0, tw, th, P.FaceDark);
      FillShape(r, RoundRectShape(1, 1, tw - 1, th + rad, {rad, rad, 0, 0}), 0, 0, tw, th,
                S == sHot ? Mix(P.Accent, Fill, 12) : Fill);
      // the selected tab carries an accent line under its top edge, a hot one its own line
      const int32_t line = 1 + look.SelectedLineWidth;
      if (S == sPressed)
        FillShape(r, RoundRectShape(1, 1, tw - 1, line, {rad, rad, 0, 0}), 0, 0, tw, line,
                  look.SelectedLine.value_or(P.Accent));
      if (S == sHot && look.HotLine)
        FillShape(r, RoundRectShape(1, 1, tw - 1, 3, {rad, rad, 0, 0}), 0, 0, tw, 3, *look.HotLine);
      return r;
    };
    const TRgb selected = look.Selected.value_or(P.Field);
    const auto t = FAtlas[pContainers].Add({tab(sNormal, P.Face), tab(sPressed, selected), tab(sHot, P.Face)}, false);
    d.TabRect = t[0];
    // The selected tab keeps its accent with the focus, and shows it by the
    // dotted rectangle round its caption, as every other control does.
    d.ActiveTabRect = d.FocusTabRect = t[1];
    d.MouseInTabRect = t[2];
    d.ShowFocus = true;
    d.FocusOffsetX = rad + 2;
    d.FocusOffsetY = 2 + look.SelectedLineWidth;
    d.TabLeftOffset = d.TabRightOffset = rad + 1;
    const TRgb pageFill = look.Page.value_or(L.Content.Face.value_or(P.Field));
    const auto page = FAtlas[pContainers].Add({Panel(80, 60, pageFill, true)}, false);
    d.SkinRect = page[0];
    // the row beside the tabs is chrome: filled with the page colour it would
    // hide which tab is selected wherever the page itself is covered
    d.TabsBGRect = FAtlas[pContainers].Add({TRaster(8, th, P.Face)}, false)[0];
    d.LeftTopPoint = Point(2, 2);
    d.RightTopPoint = Point(78, 2);
    d.LeftBottomPoint = Point(2, 58);
    d.RightBottomPoint = Point(78, 58);
    d.ClientRect = Rect(2, 2, 78, 58);
    Fonts(d, M.FontHeight);
    d.FontColor = d.MouseInFontColor = CV(P.Text);
    d.ActiveFontColor = d.FocusFontColor = CV(look.SelectedText.value_or(P.Text));
    d.UpDown = "hupdown";
  }
  {
    auto& d = Control<TbsDataSkinMainMenuBar>("mainmenubar");
    d.PictureIndex = pCaption;
    TRaster bar(60, M.MenuBarHeight, P.Menu);
    if (M.MenuBarHeight % 2 == 0) Stripe(bar, 0, 0, 60, M.MenuBarHeight);
    d.SkinRect = FAtlas[pCaption].Add({bar}, false)[0];
    d.ItemsRect = Rect(0, 0, 60, M.MenuBarHeight);
    d.MenuBarItem = "mainmenubaritem";
    d.CloseButton = "mdiclosebutton";
    d.MinButton = "mdiminbutton";
    d.MaxButton = "mdimaxbutton";
    d.SysMenuButton = "mdisysmenubutton";
    d.TrackMarkColor = CV(P.FaceDark);
    d.TrackMarkActiveColor = CV(P.Accent);
    d.StretchEffect = true;
  }
  const auto plainFont = [&](auto& D) {
    Fonts(D, M.FontHeight);
    D.FontColor = CV(P.FieldText);
    D.BGColor = CV(P.Field);
  };
  plainFont(Control<TbsDataSkinTreeView>("treeview"));
  plainFont(Control<TbsDataSkinListView>("listview"));
  plainFont(Control<TbsDataSkinRichEdit>("richedit"));
  {
    auto& d = Control<TbsDataSkinSlider>("slider");
    d.PictureIndex = pBars;
    // Ruler and thumbs are drawn with their bottom-left pixel as the key, so
    // each keeps a key margin; a thumb holds its normal and its pressed state
    // side by side and lies across its ruler.
    const int32_t len = 40, across = 6, rad = 2;
    const auto ruler = [&](bool Vertical) {
      const int32_t w = Vertical ? across : len, h = Vertical ? len : across;
      TRaster r(w, h, P.Face);
      FillShape(r, RoundRectShape(0, 0, w, h, {rad, rad, rad, rad}), 0, 0, w, h, P.FaceDark);
      FillShape(r, RoundRectShape(1, 1, w - 1, h - 1, {rad - 1, rad - 1, rad - 1, rad - 1}), 1, 1, w - 1, h - 1,
                P.Track);
      return r;
    };
    // The engine shows the second thumb for a pressed and for a disabled
    // slider alike: the normal thumb sunk towards the dark face, not lit.
    const auto thumb = [&](int32_t W, int32_t H) {
      const TRaster normal = Face(W, H, 2, sNormal, P.Face);
      TRaster down = normal;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
          if (normal.At(x, y) != kKeyColour) down.Set(x, y, Mix(P.FaceDark, normal.At(x, y), 24));
      return FAtlas[pBars].Add({normal, down}, true);
    };
    const auto both = [](const std::vector<TRect>& R) { return Rect(R[0].Left, R[0].Top, R[1].Right, R[1].Bottom); };
    d.HRulerRect = FAtlas[pBars].Add({ruler(false)}, true)[0];
    d.VRulerRect = FAtlas[pBars].Add({ruler(true)}, true)[0];
    d.HThumbRect = both(thumb(11, 19));
    d.VThumbRect = both(thumb(19, 11));
    d.EdgeSize = rad + 2;
    d.BGColor = CV(P.Face);
    d.PointsColor = CV(P.FaceDark);
  }
  {
    auto& d = Control<TbsDataSkinBevel>("bevel");
    d.LightColor = CV(P.FaceLight);
    d.DarkColor = CV(P.FaceDark);
  }
}

void TGenerator::Controls() {
  const int32_t bh = M.EditHeight + 2;
  Button("button", 75, bh, false);
  Button("toolbutton", 24, 22, false);
  Button("resizebutton", 60, 20, false);
  Button("resizetoolbutton", 40, 22, false);
  Button("bigtoolbutton", 40, 40, false);
  Button("combobutton", 17, M.EditHeight, false);
  Button("editbutton", 17, M.EditHeight, false);
  Button("menuitembutton", 40, M.MenuItemHeight, false);
  Button("vtracktoolbutton", 17, 30, false);
  Button("htracktoolbutton", 30, 17, false);
  Button("toolmenubutton", 36, 22, true);
  Button("toolmenutrackbutton", 36, 22, true);
  Button("bigtoolmenubutton", 52, 40, true);
  Button("bigtoolmenutrackbutton", 52, 40, true);
  for (const char* name :
       {"panel", "toolpanel", "groupbox", "statusbar", "bigtoolpanel", "resizetoolpanel", "rolluppanel"})
    Panel(name, 60, String(name) == "statusbar" ? M.StatusBarHeight : 40, false);
  CheckRadio("checkbox", false);
  CheckRadio("radiobox", true);
  Gauge("gauge", false);
  Gauge("vgauge", true);
  Gauge("statusgauge", false);
  Label("label");
  Label("statuspanel");
  TrackBar("trackbar", false);
  TrackBar("htrackbar", false);
  Splitter("vsplitter", true);
  Splitter("hsplitter", false);
  UpDown("vupdown", true);
  UpDown("hupdown", false);
  for (const char* name : {"edit", "buttonedit", "statusedit", "statusbuttonedit", "tooledit", "toolbuttonedit"})
    Edit(name, false);
  Edit("memo", true);
  ListBox("listbox", false, false);
  ListBox("captionlistbox", false, true);
  ListBox("checklistbox", true, false);
  ListBox("captionchecklistbox", true, true);
  for (const char* name : {"combobox", "captioncombobox", "statuscombobox", "toolcombobox"}) ComboBox(name);
  ScrollBar("hscrollbar", false, false);
  ScrollBar("vscrollbar", true, false);
  ScrollBar("bothhscrollbar", false, true);
  for (const char* name : {"spinedit", "statusspinedit", "toolspinedit"}) SpinEdit(name);
  Singles();
}

// ---- frame, objects, windows ----------------------------------------------------

// The frame picture's surface before the client: the caption band over the
// top, the side and bottom borders in the caption's last colour (or the face
// of a bevelled frame).
TRaster TGenerator::CaptionBand(bool Active) const {
  const int32_t W = kFrameWidth, H = kFrameHeight, bw = M.FrameBorder, ch = M.CaptionHeight;
  const TGradient& given = Active ? L.Caption.Active : L.Caption.Inactive;
  const TRgb top = given.empty() ? (Active ? P.CaptionTop : P.InactiveCaptionTop) : given.front();
  const TRgb bottom = given.empty() ? (Active ? P.CaptionBottom : P.InactiveCaptionBottom) : given.back();
  const int32_t split = L.Caption.Split.value_or(T.Split);
  std::vector<TStop> stops{{0, top}, {1024, bottom}};
  if (!given.empty())
    stops = Stops(given, split);
  else if (T.Material == TSkinMaterial::smGlossy)
    stops = GlossyStops(Lighten(top, 20), top, bottom, bottom, split);
  // smoked glass: a bright sheen above the split, the smoky tint below it
  else if (T.Material == TSkinMaterial::smGlass)
    stops = GlossyStops(Lighten(top, T.Strength), Lighten(top, T.Strength / 3), Darken(bottom, T.Strength / 3), bottom,
                        split);
  const bool bevel = L.Caption.BevelFrame;
  TRaster band(W, H, bevel ? P.Face : bottom);
  const int32_t x0 = bevel ? bw : 0, x1 = bevel ? W - bw : W, y0 = bevel ? bw : 1;
  FillGradient(band, x0, y0, x1, ch, stops, !L.Caption.Horizontal);
  if (T.Material == TSkinMaterial::smPinstripe) Texture(band, 0, 1, W, ch);
  if (Active) Stripe(band, x0, y0, x1, ch);
  // frosted glass: a 2 x 2 dither, whose period divides the caption's tile
  if (T.Material == TSkinMaterial::smGlass) Dither(band, 0, 1, W, ch, kWhite, T.Strength / 4);
  if (Active && L.Caption.TopLine) band.FillRect(x0, y0, x1, y0 + 1, *L.Caption.TopLine);
  return band;
}

TRaster TGenerator::FramePicture(bool Active) const {
  const int32_t W = kFrameWidth, H = kFrameHeight, bw = M.FrameBorder, ch = M.CaptionHeight;
  const TGradient& given = Active ? L.Caption.Active : L.Caption.Inactive;
  const TRgb bottom = given.empty() ? (Active ? P.CaptionBottom : P.InactiveCaptionBottom) : given.back();
  TRaster r(W, H, P.Face);
  const TRadii radii{M.TopRadius, M.TopRadius, M.BottomRadius, M.BottomRadius};
  FillShape(r, RoundRectShape(0, 0, W, H, radii), 0, 0, W, H, P.Border);
  const auto less = [&](int32_t D) {
    return TRadii{std::max(0, M.TopRadius - D), std::max(0, M.TopRadius - D), std::max(0, M.BottomRadius - D),
                  std::max(0, M.BottomRadius - D)};
  };
  int32_t in = 1;
  if (L.Caption.InnerLine) {
    FillShape(r, RoundRectShape(1, 1, W - 1, H - 1, less(1)), 0, 0, W, H, *L.Caption.InnerLine);
    in = 2;
  }
  const TRaster band = CaptionBand(Active);
  FillShapeWith(r, RoundRectShape(in, in, W - in, H - in, less(in)), 0, 0, W, H,
                [&](int32_t x, int32_t y) { return band.At(x, y); });
  r.FillRect(bw - 1, ch - 1, W - bw + 1, H - bw + 1, L.Caption.BottomLine.value_or(Darken(bottom, 16)));
  r.FillRect(bw, ch, W - bw, H - bw, ContentFace());
  if (L.Caption.BevelFrame) RaisedEdges(r, sNormal, P.Border);
  // the client tile: brushed lines faint enough for a plain dialog, at a
  // period that divides the tile's height so that it repeats seamlessly
  const int32_t tile = H - bw - ch;
  if (T.Material == TSkinMaterial::smPinstripe)
    for (int32_t period : {3, 2, 4})
      if (tile % period == 0) {
        for (int32_t y = ch + period - 1; y < H - bw; y += period)
          for (int32_t x = bw; x < W - bw; ++x) r.Blend(x, y, P.FaceLight, 24);
        break;
      }
  return r;
}

TRaster TGenerator::FrameMask() const {
  return RoundMask(kFrameWidth, kFrameHeight, {M.TopRadius, M.TopRadius, M.BottomRadius, M.BottomRadius});
}

int32_t TGenerator::MaskPicture(const TRaster& Mask) {
  FAtlas.emplace_back(kWhite);
  FAtlas.back().Add({Mask}, false);
  return int32_t(FAtlas.size()) - 1;
}

// Corners of the caption button at a place: a joined strip rounds only its
// outer ends (close at the outside, minimise at the inside of the strip).
TRadii TGenerator::CaptionButtonRadii(int Place) const {
  const int32_t r = M.ButtonRadius;
  switch (M.ButtonShape) {
    case TButtonShape::bsSquare: return {};
    case TButtonShape::bsStrip: {
      const bool outer = Place == 0, inner = Place == 2 || Place == 3;
      if (!outer && !inner) return Place == 1 ? TRadii{} : TRadii{r, r, r, r};
      const bool left = outer == M.ButtonsLeft;
      return left ? TRadii{r, 0, 0, r} : TRadii{0, r, r, 0};
    }
    default: return {r, r, r, r};
  }
}

// A bevelled key of the face colour, sunk when pressed, its glyph pushed
// down and right with it.
TRaster TGenerator::BevelKey(TGlyph G, TState S, bool Active) const {
  const int32_t w = M.ButtonWidth, h = M.ButtonHeight, g = std::min(w, h) - 6, d = S == sPressed ? 1 : 0;
  TRaster r(w, h, S == sHot ? Lighten(P.Face, 12) : P.Face);
  RaisedEdges(r, S, L.Button.State[sHot].Border.value_or(P.Border));
  const TRgb ink = S == sDisabled || !Active ? P.DisabledText : L.CaptionButtons.Glyph.value_or(P.Text);
  DrawGlyph(r, G, (w - g) / 2 + d, (h - g) / 2 + d, g, g, ink);
  return r;
}

// The theme's gradient for a caption button's state, if it gives one.
const TGradient* TGenerator::CaptionButtonFill(TState S, bool Close, bool Active) const {
  const TCaptionButtonLook& cb = L.CaptionButtons;
  const auto given = [](const TGradient& G) { return G.empty() ? nullptr : &G; };
  if (!Active) return given(cb.Inactive);
  if (S == sDisabled) return nullptr;
  if (Close) return given(S == sNormal ? cb.Close : cb.CloseHot);
  return given(S == sNormal ? cb.Normal : S == sHot ? cb.Hot : cb.Pressed.empty() ? cb.Hot : cb.Pressed);
}

TRaster TGenerator::CaptionButton(TGlyph G, TState S, bool Close, bool Active, int Place) const {
  if (M.ButtonShape == TButtonShape::bsBevel) return BevelKey(G, S, Active);
  const int32_t w = M.ButtonWidth, h = M.ButtonHeight;
  const TRgb surface = Active ? P.CaptionTop : P.InactiveCaptionTop;
  TRaster r(w, h, surface);
  // over a caption of the theme's own gradient the button shows the band under it
  if (!(Active ? L.Caption.Active : L.Caption.Inactive).empty()) {
    const TRaster band = CaptionBand(Active);
    const TRect at = FButtonRects[Place];
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) r.Set(x, y, band.At(at.Left + x, at.Top + y));
  }
  TRgb fill = Mix(P.FaceLight, surface, S == sNormal ? 8 : 24);
  if (Close)
    fill = S == sNormal ? Mix(P.CloseHot, surface, 40) : S == sHot ? P.CloseHot : Darken(P.CloseHot, 16);
  else if (S == sHot)
    fill = Mix(P.Accent, P.FaceLight, 36);
  else if (S == sPressed)
    fill = Mix(P.Accent, P.Face, 40);
  if (S == sDisabled) fill = Mix(P.Face, surface, 20);
  const TRgb edge = S == sDisabled ? Mix(P.Border, surface, 24) : L.CaptionButtons.Ring.value_or(Darken(P.Border, 8));
  const TGradient* given = CaptionButtonFill(S, Close, Active);
  const bool darker = given && S == sPressed && (Close || L.CaptionButtons.Pressed.empty());
  const auto stops = given ? Stops(*given) : MaterialStops(fill);
  const auto paint = [&](int32_t, int32_t y) {
    const TRgb c = GradientAt(stops, y - 1, h - 2);
    return darker ? Darken(c, 12) : c;
  };
  int32_t g = std::min(w, h) - 4;
  if (M.ButtonShape == TButtonShape::bsCell) {
    // a flat cell: the caption shows through until the pointer lights it
    if (S != sNormal && Active) FillShapeWith(r, RoundRectShape(0, 0, w, h, {}), 0, 0, w, h, paint);
    g = std::min(10, h - 6);
  } else if (M.ButtonShape == TButtonShape::bsDisc) {
    // a disc of the button's height, centred; its glyph fits inside the circle
    const int32_t d = std::min(w, h), cx = w * 8, cy = h * 8;
    FillShape(r, DiscShape(cx, cy, d * 8), 0, 0, w, h, edge);
    FillShapeWith(r, DiscShape(cx, cy, d * 8 - 16), 0, 0, w, h, paint);
    g = d * 2 / 3;
  } else {
    const TRadii radii = CaptionButtonRadii(Place);
    const TRadii in{std::max(0, radii.LT - 1), std::max(0, radii.RT - 1), std::max(0, radii.RB - 1),
                    std::max(0, radii.LB - 1)};
    FillShape(r, RoundRectShape(0, 0, w, h, radii), 0, 0, w, h, edge);
    FillShapeWith(r, RoundRectShape(1, 1, w - 1, h - 1, in), 0, 0, w, h, paint);
  }
  const TCaptionButtonLook& cb = L.CaptionButtons;
  const TRgb plain = Close ? P.AccentText : P.CaptionText;
  // a lit close button takes the accent text colour on its own fill; over a
  // theme's inactive fill every glyph takes the inactive caption text
  const bool lit = (S == sHot || S == sPressed) && Active;
  const TRgb ink = S == sDisabled                    ? P.DisabledText
                   : !Active && !cb.Inactive.empty() ? P.InactiveCaptionText
                   : Close                           ? (lit || !Active ? plain : cb.CloseGlyph.value_or(plain))
                   : lit                             ? cb.HotGlyph.value_or(cb.Glyph.value_or(plain))
                   : Active                          ? cb.Glyph.value_or(plain)
                                                     : plain;
  DrawGlyph(r, G, (w - g) / 2, (h - g) / 2, g, g, ink);
  return r;
}

void TGenerator::Frame() {
  const int32_t W = kFrameWidth, H = kFrameHeight, bw = M.FrameBorder, ch = M.CaptionHeight;
  auto& f = FContents.FormInfo;
  // the corners hold their whole rounding, so no part of it is tiled into
  // the edges between them
  const int32_t top = std::max(bw, M.TopRadius), bottom = std::max(bw, M.BottomRadius);
  f.LeftTopPoint = Point(top, ch);
  f.RightTopPoint = Point(W - top, ch);
  f.LeftBottomPoint = Point(bottom, H - bw);
  f.RightBottomPoint = Point(W - bottom, H - bw);
  f.ClientRect = Rect(bw, ch, W - bw, H - bw);
  f.FormMinWidth = 6 * (M.ButtonWidth + M.ButtonGap) + 60 + 2 * bw;
  f.CaptionRect = Rect(bw, 1, W - bw, ch - 1);
  f.LeftStretch = f.RightStretch = false;
  // a gradient along the caption is stretched, never tiled
  f.TopStretch = L.Caption.Horizontal;
  f.BottomStretch = false;
  f.BGPictureIndex = -1;
  f.MDIBGPictureIndex = -1;
  f.ButtonsInLeft = M.ButtonsLeft;
  // a joined strip has no gaps between its buttons
  const bool joined = M.ButtonShape == TButtonShape::bsStrip || M.ButtonShape == TButtonShape::bsCell;
  const int32_t gap = joined ? 0 : M.ButtonGap, apart = L.CaptionButtons.CloseGap;
  const int32_t n = 3, by = (ch - M.ButtonHeight) / 2, bwid = M.ButtonWidth;
  const int32_t right = W - bw;
  const int32_t left = right - n * bwid - (n - 1) * gap - apart;
  // places are laid out for buttons at the right and mirrored for the left
  const auto place = [&](int32_t X) {
    const int32_t x = M.ButtonsLeft ? W - X - bwid : X;
    return Rect(x, by, x + bwid, by + M.ButtonHeight);
  };
  f.ButtonsRect =
      M.ButtonsLeft ? Rect(W - right, by, W - left, by + M.ButtonHeight) : Rect(left, by, right, by + M.ButtonHeight);
  f.ButtonsOffset = 0;
  if (M.Mask) f.MaskRectArea = f.ClientRect;
  // Every corner grips diagonally for kGrip pixels past its rounding, along
  // both edges and inwards: the hit-test points lie that far beyond the
  // corner parts (a skin without a mask keeps them as written, and points
  // left at 0, 0 would make the very corner pixel the only grip), and the
  // border the hit test probes reaches that far past the cut of a rounding.
  constexpr int32_t kGrip = 3;
  const auto cut = [](int32_t R) { return R - int32_t(std::floor(R / std::sqrt(2.0))); };
  f.BorderWidth = std::max({bw, cut(M.TopRadius) + kGrip, cut(M.BottomRadius) + kGrip});
  f.HitTestLeftTopPoint = Point(top + kGrip, ch);
  f.HitTestRightTopPoint = Point(W - top - kGrip, ch);
  f.HitTestLeftBottomPoint = Point(bottom + kGrip, H - bottom - kGrip);
  f.HitTestRightBottomPoint = Point(W - bottom - kGrip, H - bottom - kGrip);
  if (!T.InactivePicture) {
    f.AutoRenderingInActiveImage = true;
    f.InActiveEffect = T.InactiveEffect;
  }
  // close, max, min at the outer end; the others share the places they replace
  for (int i = 0; i < 3; ++i) FButtonRects[i] = place(right - (i + 1) * bwid - i * gap - (i > 0 ? apart : 0));
  FButtonRects[3] = FButtonRects[2];                   // roll-up
  FButtonRects[4] = place(bw + 2);                     // system menu, at the other end
  FButtonRects[5] = place(left - bwid - M.ButtonGap);  // tray, apart from a strip
}

void TGenerator::Objects() {
  auto& caption = *FObjects.emplace_back(std::make_unique<TbsDataSkinCaption>("caption"));
  auto& c = static_cast<TbsDataSkinCaption&>(caption);
  // The caption starts one pixel inside the frame's left part: an object
  // reaching from there into the right part follows the frame's width, so a
  // centred title stays centred and a long one is not cut on a wide window.
  const TRect& cr = FContents.FormInfo.CaptionRect;
  c.SkinRect = Rect(cr.Left - 1, cr.Top, cr.Right, cr.Bottom);
  c.ActivePictureIndex = -1;
  // between the system-menu button and the three buttons, whichever side they take
  // (the left margin counts from the object's left, one pixel further out)
  const int32_t near = M.ButtonWidth + 8, far = 3 * (M.ButtonWidth + M.ButtonGap) + L.CaptionButtons.CloseGap + 4;
  const int32_t w = c.SkinRect.Width(), h = c.SkinRect.Height();
  c.TextRect = M.ButtonsLeft ? Rect(far + 1, 0, w - near, h) : Rect(near + 1, 0, w - far, h);
  c.FontName = "Arial";
  c.FontHeight = M.CaptionFontHeight;
  c.FontStyle = TFontStyles{TFontStyle::fsBold};
  c.FontColor = CV(P.InactiveCaptionText);
  c.ActiveFontColor = CV(P.CaptionText);
  c.Alignment = L.Caption.Centred ? TAlignment::taCenter : TAlignment::taLeftJustify;
  if (L.Caption.Emboss) {
    c.Light = true;
    c.LightColor = c.ActiveLightColor = CV(*L.Caption.Emboss);
  }
  if (L.Caption.Shadow) {
    c.Shadow = true;
    // the inactive caption's shadow melts into its band
    c.ActiveShadowColor = CV(*L.Caption.Shadow);
    c.ShadowColor = CV(L.Caption.Inactive.empty() ? P.InactiveCaptionBottom : L.Caption.Inactive.back());
  }

  // Normal images sit in picture 0 where the frame shows them.
  TRaster top(kFrameWidth, M.CaptionHeight, P.Face);
  struct TBtn {
    const char* Name;
    TGlyph Glyph, Restore;
    TbsStdCommand Command;
    int Place;
  };
  const TBtn buttons[] = {{"closebutton", TGlyph::gClose, TGlyph::gClose, TbsStdCommand::cmClose, 0},
                          {"maxbutton", TGlyph::gMaximize, TGlyph::gRestore, TbsStdCommand::cmMaximize, 1},
                          {"minbutton", TGlyph::gMinimize, TGlyph::gRestore, TbsStdCommand::cmMinimize, 2},
                          {"rollupbutton", TGlyph::gRollUp, TGlyph::gRollDown, TbsStdCommand::cmRollUp, 3},
                          {"sysmenubutton", TGlyph::gSysMenu, TGlyph::gSysMenu, TbsStdCommand::cmSysMenu, 4},
                          {"traybutton", TGlyph::gTray, TGlyph::gTray, TbsStdCommand::cmMinimizeToTray, 5}};
  std::vector<std::pair<TbsDataSkinStdButton*, const TBtn*>> made;
  for (const TBtn& b : buttons) {
    auto& o =
        static_cast<TbsDataSkinStdButton&>(*FObjects.emplace_back(std::make_unique<TbsDataSkinStdButton>(b.Name)));
    const bool close = b.Command == TbsStdCommand::cmClose;
    o.ActivePictureIndex = pCaption;
    o.SkinRectInAPicture = true;
    o.SkinRect = FButtonRects[b.Place];
    if (b.Place != 3) top.Blit(CaptionButton(b.Glyph, sNormal, close, true, b.Place), o.SkinRect.Left, o.SkinRect.Top);
    o.Command = b.Command;
    o.Morphing = T.Morphing;
    o.MorphKind = T.MorphKind;
    made.push_back({&o, &b});
  }
  FAtlas[pCaption].Reserve(top);
  for (auto [o, b] : made) {
    const bool close = b->Command == TbsStdCommand::cmClose;
    const auto look = [&, b = b](TGlyph G, TState S, bool Active) {
      return CaptionButton(G, S, close, Active, b->Place);
    };
    const auto s =
        FAtlas[pCaption].Add({look(b->Glyph, sNormal, true), look(b->Glyph, sHot, true), look(b->Glyph, sPressed, true),
                              look(b->Glyph, sDisabled, true), look(b->Glyph, sNormal, false)},
                             false);
    if (b->Place == 3) o->SkinRect = s[0];
    o->ActiveSkinRect = s[1];
    o->DownRect = s[2];
    o->DisableSkinRect = s[3];
    o->InActiveSkinRect = s[4];
    const bool restores = b->Command == TbsStdCommand::cmMaximize || b->Command == TbsStdCommand::cmMinimize ||
                          b->Command == TbsStdCommand::cmRollUp;
    if (!restores) continue;
    const auto r = FAtlas[pCaption].Add({look(b->Restore, sNormal, true), look(b->Restore, sHot, true),
                                         look(b->Restore, sPressed, true), look(b->Restore, sNormal, false)},
                                        false);
    o->RestoreRect = r[0];
    o->RestoreActiveRect = r[1];
    o->RestoreDownRect = r[2];
    o->RestoreInActiveRect = r[3];
  }

  // menu item rows in the windows picture
  const int32_t mw = 100, mh = M.MenuItemHeight;
  auto& mi =
      static_cast<TbsDataSkinMenuItem&>(*FObjects.emplace_back(std::make_unique<TbsDataSkinMenuItem>("menuitem")));
  TRaster normal(mw, mh, P.Menu), active(mw, mh, P.Menu), divider(mw, M.MenuSeparator, P.Menu);
  const TMenuLook& ml = L.Menu;
  if (ml.GlyphColumn) {
    normal.FillRect(0, 0, 24, mh, *ml.GlyphColumn);
    divider.FillRect(0, 0, 24, M.MenuSeparator, *ml.GlyphColumn);
  }
  // the highlight band: a border round a fill, or the selection colour
  const int32_t hr = ml.Radius, hi = std::max(0, hr - 1);
  const TInside band = RoundRectShape(1, 0, mw - 1, mh, {hr, hr, hr, hr});
  if (ml.HighlightBorder) FillShape(active, band, 0, 0, mw, mh, *ml.HighlightBorder);
  const int32_t in = ml.HighlightBorder ? 1 : 0;
  const TInside fill = in ? RoundRectShape(2, 1, mw - 2, mh - 1, {hi, hi, hi, hi}) : band;
  if (ml.Highlight.empty())
    FillShape(active, fill, 0, 0, mw, mh, P.Selection);
  else
    FillShapeWith(active, fill, 0, 0, mw, mh,
                  [&](int32_t, int32_t y) { return GradientAt(Stops(ml.Highlight), y, mh); });
  divider.FillRect(26, M.MenuSeparator / 2, mw - 2, M.MenuSeparator / 2 + 1, ml.Separator.value_or(P.FaceDark));
  const auto rows = FAtlas[pWindows].Add({normal, active}, false);
  mi.ActivePictureIndex = pWindows;
  mi.SkinRectInAPicture = true;
  mi.SkinRect = rows[0];
  mi.ActiveSkinRect = rows[1];
  mi.DividerRect = FAtlas[pWindows].Add({divider}, false)[0];
  // a glyph column keeps its width: the row's left part up to it is fixed, as the divider's is
  mi.ItemLeftOffset = ml.GlyphColumn ? 26 : 4;
  mi.ItemRightOffset = 4;
  mi.DividerLeftOffset = 26;
  mi.DividerRightOffset = 2;
  mi.TextRect = Rect(26, 0, mw - 20, mh);
  mi.ImageRect = Rect(3, 0, 23, mh);
  mi.FontHeight = M.FontHeight;
  mi.FontColor = CV(P.MenuText);
  mi.ActiveFontColor = CV(ml.HighlightText.value_or(P.SelectionText));
  mi.UnEnabledFontColor = CV(P.DisabledText);
  mi.StretchEffect = mi.InActiveStretchEffect = mi.DividerStretchEffect = true;
  mi.Morphing = T.Morphing;
  mi.MorphKind = T.MorphKind;

  auto& bi = static_cast<TbsDataSkinMainMenuBarItem&>(
      *FObjects.emplace_back(std::make_unique<TbsDataSkinMainMenuBarItem>("mainmenubaritem")));
  const int32_t iw = 40, ih = M.MenuBarHeight;
  TRaster item(iw, ih, P.Menu);
  if (ih % 2 == 0) Stripe(item, 0, 0, iw, ih);
  TRaster hot = Face(iw, ih, 3, sHot, P.Menu), down = Face(iw, ih, 3, sPressed, P.Menu);
  const auto b = FAtlas[pCaption].Add({item, hot, down}, false);
  bi.ActivePictureIndex = pCaption;
  bi.SkinRectInAPicture = true;
  bi.SkinRect = b[0];
  bi.ActiveSkinRect = b[1];
  bi.DownRect = b[2];
  bi.ItemLeftOffset = bi.ItemRightOffset = 4;
  bi.TextRect = Rect(4, 0, iw - 4, ih);
  bi.FontHeight = M.FontHeight;
  bi.FontColor = CV(P.MenuText);
  bi.ActiveFontColor = CV(L.Button.State[sHot].Text.value_or(P.MenuText));
  bi.DownFontColor = CV(L.Button.State[sPressed].Text.value_or(P.MenuText));
  bi.UnEnabledFontColor = CV(P.DisabledText);
  bi.StretchEffect = true;

  const std::pair<const char*, std::pair<TGlyph, TbsStdCommand>> mdi[] = {
      {"mdiclosebutton", {TGlyph::gClose, TbsStdCommand::cmClose}},
      {"mdimaxbutton", {TGlyph::gRestore, TbsStdCommand::cmMaximize}},
      {"mdiminbutton", {TGlyph::gMinimize, TbsStdCommand::cmMinimize}},
      {"mdisysmenubutton", {TGlyph::gSysMenu, TbsStdCommand::cmSysMenu}}};
  for (const auto& [name, what] : mdi) {
    const TGlyph face = what.first;  // clang 14 cannot capture a structured binding
    auto& o = static_cast<TbsDataSkinMainMenuBarButton&>(
        *FObjects.emplace_back(std::make_unique<TbsDataSkinMainMenuBarButton>(name)));
    const auto glyph = [&](TState S) {
      TRaster r = S == sNormal ? TRaster(16, 16, P.Menu) : Face(16, 16, 2, S, P.Menu);
      DrawGlyph(r, face, 2, 2, 12, 12, S == sDisabled ? P.DisabledText : P.MenuText);
      return r;
    };
    const auto s = FAtlas[pCaption].Add({glyph(sNormal), glyph(sHot), glyph(sPressed), glyph(sDisabled)}, false);
    o.ActivePictureIndex = pCaption;
    o.SkinRectInAPicture = true;
    o.SkinRect = s[0];
    o.ActiveSkinRect = s[1];
    o.DownRect = s[2];
    o.DisableSkinRect = s[3];
    o.Command = what.second;
  }
}

// The corner parts hold the whole curve, so stretching never bends it.
void TGenerator::PopupWindow() {
  auto& pw = FContents.PopupWindowData;
  const int32_t w = 100, h = 60, rad = L.Menu.WindowRadius;
  const TRgb edge = L.Menu.Border.value_or(P.FaceDark);
  TRaster popup(w, h, P.Menu);
  if (rad > 0) {
    popup = RoundedWindow(w, h, rad, edge, P.FaceLight, P.Menu);
  } else if (T.Material == TSkinMaterial::smBevel) {
    RaisedEdges(popup, sNormal, P.Border);
  } else {
    Bevel(popup, 0, 0, w, h, edge, edge);
    Bevel(popup, 1, 1, w - 1, h - 1, P.FaceLight, P.FaceLight);
  }
  pw.WindowPictureIndex = pPopup;
  const auto r = FAtlas[pPopup].Add({popup}, false)[0];
  const int32_t c = std::max(3, rad);
  pw.LeftTopPoint = Point(r.Left + c, r.Top + c);
  pw.RightTopPoint = Point(r.Right - c, r.Top + c);
  pw.LeftBottomPoint = Point(r.Left + c, r.Bottom - c);
  pw.RightBottomPoint = Point(r.Right - c, r.Bottom - c);
  // The items keep their width and start below the top curve: the region
  // takes the items area whole, so the curves must lie outside it.
  pw.ItemsRect = Rect(r.Left + 3, r.Top + c, r.Right - 3, r.Bottom - c);
  pw.ScrollMarkerColor = CV(P.MenuText);
  pw.ScrollMarkerActiveColor = CV(P.Accent);
  if (rad > 0) pw.MaskPictureIndex = MaskPicture(RoundMask(w, h, {rad, rad, rad, rad}));
}

void TGenerator::HintWindow() {
  auto& hw = FContents.HintWindowData;
  const int32_t w = 60, h = 24, rad = L.HintRadius;
  const TRgb edge = L.HintBorder.value_or(P.FaceDark);
  TRaster hint(w, h, P.Hint);
  if (rad > 0)
    hint = RoundedWindow(w, h, rad, edge, std::nullopt, P.Hint);
  else
    Bevel(hint, 0, 0, w, h, edge, edge);
  hw.WindowPictureIndex = pHint;
  const auto q = FAtlas[pHint].Add({hint}, false)[0];
  // A rounded hint keeps its text a pixel clear of the curve.
  const int32_t c = rad > 0 ? rad + 1 : 2;
  hw.LeftTopPoint = Point(q.Left + c, q.Top + c);
  hw.RightTopPoint = Point(q.Right - c, q.Top + c);
  hw.LeftBottomPoint = Point(q.Left + c, q.Bottom - c);
  hw.RightBottomPoint = Point(q.Right - c, q.Bottom - c);
  hw.ClientRect = Rect(q.Left + c, q.Top + c, q.Right - c, q.Bottom - c);
  hw.FontHeight = M.HintFontHeight;
  hw.FontColor = CV(P.HintText);
  if (rad > 0) hw.MaskPictureIndex = MaskPicture(RoundMask(w, h, {rad, rad, rad, rad}));
}

void TGenerator::Windows() {
  PopupWindow();
  HintWindow();
  auto& sc = FContents.SkinColors;
  sc.CBtnFace = CV(ContentFace());
  sc.CBtnText = CV(ContentText());
  sc.CWindow = CV(P.Field);
  sc.CWindowText = CV(P.FieldText);
  sc.CHighLight = CV(P.Selection);
  sc.CHighLightText = CV(P.SelectionText);
  sc.CBtnHighLight = CV(L.Content.Light.value_or(P.FaceLight));
  sc.CBtnShadow = CV(DisabledShadow());
}

// The shadow colour is also the text of a disabled label (embossed on the
// highlight) and speed button: a face's shade alone hardly shows on the
// face, so it is taken away from the face until disabled text reads (3:1):
// darker on a light face, lighter on a dark one.
TRgb TGenerator::DisabledShadow() const {
  const TRgb face = ContentFace();
  const bool dark = ContrastRatio100(face, kBlack) < ContrastRatio100(face, kWhite);
  return AwayFrom(dark ? L.Content.Light.value_or(P.FaceLight) : L.Content.Dark.value_or(P.FaceDark), face, 300, 6);
}

String TGenerator::IniText() {
  TMemIniFile ini("");
  ini.WriteString("VERSION", "skinname", T.SkinName);
  ini.WriteString("VERSION", "skinauthor", T.Author);
  ini.WriteString("VERSION", "authoremail", T.Email);
  ini.WriteString("VERSION", "authorurl", T.Url);
  ini.WriteString("VERSION", "skincomments", T.Comment);
  ini.WriteString("PICTURES", "picture", kPictureFile);
  ini.WriteString("PICTURES", "inactivepicture", T.InactivePicture ? kInactivePictureFile : "");
  ini.WriteString("PICTURES", "mask", M.Mask ? kMaskFile : "");
  const int32_t count = int32_t(FAtlas.size());
  ini.WriteInteger("PICTURES", "activepicturescount", count);
  for (int32_t i = 0; i < count; ++i) ini.WriteString("PICTURES", IntToStr(i), ActivePictureFile(i));
  FContents.FormInfo.SaveToIni(&ini);
  FContents.PopupWindowData.SaveToIni(&ini);
  FContents.HintWindowData.SaveToIni(&ini);
  FContents.SkinColors.SaveToIni(&ini);
  ini.WriteInteger("SKINOBJECTS", "count", int32_t(FObjects.size()));
  for (size_t i = 0; i < FObjects.size(); ++i) {
    const TbsDataSkinObject& o = *FObjects[i];
    ini.WriteString("SKINOBJECTS", IntToStr(int32_t(i)), o.SectionName + ":" + KindWord(o, SkinObjectKinds()));
  }
  for (auto& o : FObjects) o->SaveToIni(&ini);
  ini.WriteInteger("SKINCONTROLS", "count", int32_t(FControls.size()));
  for (size_t i = 0; i < FControls.size(); ++i)
    ini.WriteString("SKINCONTROLS", IntToStr(int32_t(i)),
                    FControls[i]->SectionName + ":" + KindWord(*FControls[i], SkinControlKinds()));
  for (auto& c : FControls) c->SaveToIni(&ini);
  return ini.GetText();
}

TGeneratedSkin TGenerator::Run() {
  Frame();
  Objects();
  Windows();
  Controls();
  TGeneratedSkin s;
  s.Picture = FramePicture(true);
  if (T.InactivePicture) s.InactivePicture = FramePicture(false);
  if (M.Mask) s.Mask = FrameMask();
  for (const TAtlas& a : FAtlas) s.Active.push_back(a.Build());
  s.IniText = IniText();
  return s;
}

}  // namespace

String ActivePictureFile(int32_t Index) { return "active" + IntToStr(Index) + ".bmp"; }

TGeneratedSkin GenerateSkin(const TSkinTheme& Theme) { return TGenerator(Theme).Run(); }

void RasterToBitmap(const TRaster& R, TBitmap& B, bool OneBit) {
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(R.Width(), R.Height());
  for (int32_t y = 0; y < R.Height(); ++y) {
    uint8_t* row = B.ScanLine(y);
    for (int32_t x = 0; x < R.Width(); ++x) {
      const TRgb c = R.At(x, y);
      row[3 * x] = c.B;
      row[3 * x + 1] = c.G;
      row[3 * x + 2] = c.R;
    }
  }
  if (OneBit) B.SetPixelFormat(TPixelFormat::pf1bit);
}

void WriteSkinFiles(const TGeneratedSkin& Skin, const String& Dir) {
  const String dir = IncludeTrailingPathDelimiter(Dir);
  const auto save = [&](const TRaster& R, const String& Name, bool OneBit) {
    if (R.Width() == 0) return;
    TBitmap b;
    RasterToBitmap(R, b, OneBit);
    b.SaveToFile(dir + Name);
  };
  save(Skin.Picture, kPictureFile, false);
  save(Skin.InactivePicture, kInactivePictureFile, false);
  save(Skin.Mask, kMaskFile, true);
  for (size_t i = 0; i < Skin.Active.size(); ++i) save(Skin.Active[i], ActivePictureFile(int32_t(i)), false);
  TMemIniFile ini(dir + "skin.ini");
  ini.SetText(Skin.IniText);
  ini.UpdateFile();
}
