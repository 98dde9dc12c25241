/*
 * Renders diagnostic sheet pages for a skin and writes them as PNG files. The atlas page doubles
 * each active picture and outlines its rects by coordinate frame; the elements page composes each
 * section in every state at three sizes; the frame page builds the border at three sizes and
 * overlays the mask. TPageLayout places rasters in rows that wrap and collects labels, which are
 * drawn through a canvas last. SheetPages is the list of pages; each entry renders from the staged
 * skin or from a live skin, and WriteContactSheets loads both inside a headless session and saves
 * one file per page.
 */
#include "skins/gen/sheets.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "platform/gui/graphics.h"
#include "platform/gui/headless.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/files.h"
#include "platform/vcl/forms.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/skinimage.h"
#include "skins/gen/atlas.h"
#include "skins/gen/generator.h"
#include "skins/gen/lint.h"
#include "skins/gen/sheets_live.h"
#include "skins/gen/specimen.h"

namespace {

// Outline colours: red for rects absolute in the picture, blue for rects relative to another rect,
// grey for a key with no recorded frame; FramePage reuses blue and red for the mask's inside and
// edge.
constexpr TRgb kAbsolute{230, 30, 30}, kRelative{20, 90, 230}, kGap{128, 128, 128};
constexpr TRgb kInk{0, 0, 0};

// TColor keeps red in its low byte, then green, then blue, so 0x00BBGGRR unpacks to {RR, GG, BB}.
TRgb FromColour(TColor C) { return {uint8_t(C & 0xFF), uint8_t((C >> 8) & 0xFF), uint8_t((C >> 16) & 0xFF)}; }

// Draws a one-pixel border inside Rc; because Right and Bottom are exclusive, the last column and
// row drawn are Right-1 and Bottom-1.
void Outline(TRaster& R, const TRect& Rc, TRgb C) {
  for (int32_t x = Rc.Left; x < Rc.Right; ++x) {
    R.Set(x, Rc.Top, C);
    R.Set(x, Rc.Bottom - 1, C);
  }
  for (int32_t y = Rc.Top; y < Rc.Bottom; ++y) {
    R.Set(Rc.Left, y, C);
    R.Set(Rc.Right - 1, y, C);
  }
}

// Squares of 6 pixels alternate between light grey and paper: (7, 0) gives 1+0 = 1, which is odd,
// so grey; (0, 0) gives paper.
TRaster Checkerboard(int32_t W, int32_t H) {
  TRaster r(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) r.Set(x, y, ((x / 6) + (y / 6)) % 2 ? TRgb{204, 204, 204} : kPaper);
  return r;
}

// A text drawn onto a page after its images, on a paper-coloured cell.
struct TLabel {
  TPoint At;
  String Text;
  TRgb Colour;
};

// The label font height is also the vertical space reserved for a title line.
constexpr int32_t kLabelHeight = 11;

// The same font serves drawing and measuring, so the extents used for fitting labels match the
// drawn text.
void LabelFont(TCanvas* C) {
  C->Font()->SetName("Arial");
  C->Font()->SetHeight(kLabelHeight);
}

// Draws the labels through the canvas (fonts of the headless session): the
// pictures themselves never contain text.
TRaster WithLabels(const TRaster& Page, const std::vector<TLabel>& Labels) {
  TBitmap b;
  RasterToBitmap(Page, b, false);
  TCanvas* c = b.Canvas();
  LabelFont(c);
  c->Brush()->SetColor(ColourValue(kPaper));
  for (const TLabel& l : Labels) {
    c->Font()->SetColor(ColourValue(l.Colour));
    c->TextOut(l.At.X, l.At.Y, l.Text);
  }
  return BitmapToRaster(b);
}

// Rows of images left to right, wrapping at a page width; each image's place
// on the page is answered for its labels.
class TPageLayout {
 public:
  // Starts a new row only when the current row already holds an image and this one would pass 1400
  // pixels, so an image wider than a page still sits alone in its row. The point returned includes
  // the 10-pixel page margin that Build adds.
  TPoint Add(const TRaster& Image) {
    if (FX > 0 && FX + Image.Width() > 1400) NewRow();
    FItems.push_back({Image, FX, FY});
    const TPoint at{FX + 10, FY + 10};
    // Images are separated by 6 pixels, and FRow tracks the tallest image in the current row.
    FX += Image.Width() + 6;
    FRow = std::max(FRow, Image.Height());
    return at;
  }
  // A title line above the next row.
  void Title(const String& Text) {
    // The title closes the current row and then takes one label line plus 4 pixels.
    NewRow();
    FLabels.push_back({TPoint{10, FY + 10}, Text, kInk});
    FY += kLabelHeight + 4;
  }
  void Label(TLabel L) { FLabels.push_back(std::move(L)); }
  // Moves down by the tallest image plus 10, so calling it on an empty row still adds 10 pixels.
  void NewRow() {
    FY += FRow + 10;
    FX = 0;
    FRow = 0;
  }
  // The page width is the farthest right edge of any image, plus a margin of 10 on each side; the
  // height includes the row still open. Labels are drawn only when there are any.
  TRaster Build() const {
    int32_t w = 1;
    for (const auto& i : FItems) w = std::max(w, i.X + i.Image.Width());
    TRaster page(w + 20, FY + FRow + 20, kPaper);
    for (const auto& i : FItems) page.Blit(i.Image, i.X + 10, i.Y + 10);
    return FLabels.empty() ? page : WithLabels(page, FLabels);
  }

 private:
  struct TItem {
    TRaster Image;
    int32_t X, Y;
  };
  std::vector<TItem> FItems;
  std::vector<TLabel> FLabels;
  int32_t FX = 0, FY = 0, FRow = 0;
};

// Nearest-pixel doubling: each source pixel becomes a 2x2 block.
TRaster Scale2(const TRaster& R) {
  TRaster s(R.Width() * 2, R.Height() * 2);
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) s.Set(x, y, R.At(x / 2, y / 2));
  return s;
}

// ---- atlas: every active picture at 2x, rects outlined by coordinate frame ----
// Red: absolute in the picture; blue: relative to another rect of the
// section; grey: a key whose frame is not recorded. A section's "skinrect"
// carries its name; other rects their key where the label fits.

struct TMark {
  int32_t Picture;
  TRect R;  // in the picture
  TRgb Colour;
  String Label;
  bool Bottom;  // label at the bottom-left (relative rects), else top-left
};

// Rect keys are gathered into a map, so they are handled in key order and a repeated key keeps its
// last value.
template <class D>
void MarkSection(std::vector<TMark>& Marks, const String& Name, D& Desc, int32_t Picture,
                 const std::function<TKeyFrame(const String&)>& FrameOf) {
  std::map<String, TRect> rects;
  Desc.EnumKeys([&](const TbsKeyInfo& Info, const TbsKeyValue& Value) {
    if (Info.Form == TbsKeyForm::kfRect) rects[Info.Key] = **std::get_if<TRect*>(&Value);
  });
  for (const auto& [key, r] : rects) {
    if (r.Width() <= 0 || r.Height() <= 0) continue;
    const TKeyFrame f = FrameOf(key);
    // "skinrect" is labelled with the section name; other keys lose their last four characters
    // ("buttonrect" becomes "button"), and keys of four or fewer characters are kept whole.
    const String tag = key == "skinrect" ? Name : key.size() > 4 ? key.substr(0, key.size() - 4) : key;
    // A relative rect is shifted by its base's top-left, for example r (4,4,20,12) on a base at
    // (100,50) becomes (104,54,120,62). It is drawn only when the base exists and is itself
    // absolute in the picture.
    if (f.Frame == TRectFrame::rfRelative) {
      const auto base = rects.find(f.Base);
      if (base == rects.end() || FrameOf(f.Base).Frame != TRectFrame::rfPicture) continue;
      const TRect& b = base->second;
      Marks.push_back(
          {Picture, Rect(b.Left + r.Left, b.Top + r.Top, b.Left + r.Right, b.Top + r.Bottom), kRelative, tag, true});
    } else {
      Marks.push_back({Picture, r, f.Frame == TRectFrame::rfPicture ? kAbsolute : kGap, tag, false});
    }
  }
}

TRaster AtlasPage(const TbsStagedSkin& Skin) {
  std::vector<TMark> marks;
  for (const auto& c : Skin.Contents.ControlDescriptions)
    MarkSection(marks, c->SectionName, *c, c->PictureIndex,
                [&](const String& Key) { return ControlKeyFrame(*c, Key); });
  // Skin objects are marked only when their rect lies in a picture.
  for (const auto& o : Skin.Contents.SkinObjects)
    if (o->SkinRectInAPicture)
      MarkSection(marks, o->SectionName, *o, o->ActivePictureIndex,
                  [&](const String& Key) { return ObjectKeyFrame(*o, Key); });
  // the menu and hint windows: their geometry is absolute in their picture
  const auto& pw = Skin.Contents.PopupWindowData;
  const auto& hw = Skin.Contents.HintWindowData;
  // These marks are added without a check; a mark whose picture index matches no active picture is
  // never drawn, because the loop below draws marks only for existing pictures.
  marks.push_back({pw.WindowPictureIndex, pw.ItemsRect, kAbsolute, "POPUPWINDOW items", false});
  marks.push_back({hw.WindowPictureIndex, hw.ClientRect, kAbsolute, "HINTWINDOW client", false});
  TPageLayout page;
  page.Title("picture");
  // The main picture comes first, doubled, and carries no marks.
  page.Add(Scale2(BitmapToRaster(*Skin.Layout.MainPicture)));
  TBitmap measure;
  LabelFont(measure.Canvas());
  for (int32_t i = 0; i < int32_t(Skin.Layout.ActivePictures.size()); ++i) {
    TRaster pic = Scale2(BitmapToRaster(*Skin.Layout.ActivePictures[i]));
    std::vector<TLabel> labels;
    for (const TMark& m : marks) {
      if (m.Picture != i) continue;
      // Mark coordinates are doubled to match the scaled picture.
      const TRect r = Rect(m.R.Left * 2, m.R.Top * 2, m.R.Right * 2, m.R.Bottom * 2);
      Outline(pic, r, m.Colour);
      const TSize size = measure.Canvas()->TextExtent(m.Label);
      // A label is drawn only when its text plus 4 pixels fits the rect's width and its height
      // plus 2 fits the rect's height; otherwise the rect gets only its outline.
      if (size.cx + 4 > r.Width() || size.cy + 2 > r.Height()) continue;
      labels.push_back({TPoint{r.Left + 2, m.Bottom ? r.Bottom - size.cy - 1 : r.Top + 1}, m.Label, m.Colour});
    }
    // The name list may be shorter than the picture list; an unnamed picture is titled by its
    // index alone.
    const bool named = i < Skin.Contents.ActivePictureNames->Count();
    page.Title("active picture " + IntToStr(i) + (named ? ": " + Skin.Contents.ActivePictureNames->Strings(i) : ""));
    const TPoint at = page.Add(pic);
    // Label points are relative to the picture, so they are shifted by the place Add returned.
    for (TLabel& l : labels) page.Label({TPoint{at.X + l.At.X, at.Y + l.At.Y}, l.Text, l.Colour});
  }
  return page.Build();
}

// ---- elements: every section composed at three sizes, each state --------------

}  // namespace

// The branch follows which points are set: nine-part when both RightBottomPoint coordinates are
// nonzero, horizontal when RightTopPoint.X is nonzero (the height stays h), vertical when
// LeftBottomPoint.Y is nonzero (the width stays w), and otherwise a plain copy at the section's
// own size that ignores W and H.
TRaster ComposeSection(const TbsDataSkinCustomControl& C, TBitmap& Source, const TRect& State, int32_t W, int32_t H,
                       TRgb Under) {
  const int32_t w = C.SkinRect.Width(), h = C.SkinRect.Height();
  TBitmap b;
  RasterToBitmap(TRaster(W, H, Under), b, false);
  const bool nine = C.RightBottomPoint.X != 0 && C.RightBottomPoint.Y != 0;
  if (nine) {
    const TRect& cr = C.ClientRect;
    // The right and bottom targets keep their distance from the far edge. With w=40,
    // RightTopPoint.X=25 and W=53, the right top maps to 38, which keeps the 15-pixel right part.
    BuildSkinImage(C.LeftTopPoint, C.RightTopPoint, C.LeftBottomPoint, C.RightBottomPoint, cr, C.LeftTopPoint,
                   Point(W - (w - C.RightTopPoint.X), C.RightTopPoint.Y),
                   Point(C.LeftBottomPoint.X, H - (h - C.LeftBottomPoint.Y)),
                   Point(W - (w - C.RightBottomPoint.X), H - (h - C.RightBottomPoint.Y)),
                   Rect(cr.Left, cr.Top, W - (w - cr.Right), H - (h - cr.Bottom)), &b, &Source, State, W, H, true,
                   C.LeftStretch, C.TopStretch, C.RightStretch, C.BottomStretch, C.StretchEffect, C.StretchType);
  } else if (C.RightTopPoint.X != 0) {
    BuildHSkinImage(C.LeftTopPoint.X, w - C.RightTopPoint.X, &b, &Source, State, W, h, C.StretchEffect);
  } else if (C.LeftBottomPoint.Y != 0) {
    BuildVSkinImage(C.LeftTopPoint.Y, h - C.LeftBottomPoint.Y, &b, &Source, State, w, H, C.StretchEffect);
  } else {
    b.SetSize(w, h);
    b.Canvas()->CopyRect(Rect(0, 0, w, h), Source.Canvas(), State);
  }
  return BitmapToRaster(b);
}

namespace {

// A keyed sprite drawn over a background: key pixels show the background.
TRaster OverBackground(const TRaster& Sprite, const TRaster& Background) {
  // Starts from the background, and only non-key sprite pixels overwrite it; the background must
  // be at least the sprite's size.
  TRaster r = Background;
  for (int32_t y = 0; y < Sprite.Height(); ++y)
    for (int32_t x = 0; x < Sprite.Width(); ++x)
      if (!(Sprite.At(x, y) == kKeyColour)) r.Set(x, y, Sprite.At(x, y));
  return r;
}

// Copies R pixel by pixel, so R must lie within Pic.
TRaster Cut(const TRaster& Pic, const TRect& R) {
  TRaster r(R.Width(), R.Height());
  for (int32_t y = 0; y < R.Height(); ++y)
    for (int32_t x = 0; x < R.Width(); ++x) r.Set(x, y, Pic.At(R.Left + x, R.Top + y));
  return r;
}

TRaster ElementsPage(const TbsStagedSkin& Skin) {
  TPageLayout page;
  const TRgb face = FromColour(Skin.Contents.SkinColors.CBtnFace);
  for (const auto& c : Skin.Contents.ControlDescriptions) {
    auto* cc = dynamic_cast<TbsDataSkinCustomControl*>(c.get());
    const int32_t pi = c->PictureIndex;
    // Sections with no picture, or with an index past the active pictures, are left off the page.
    if (!cc || pi < 0 || pi >= int32_t(Skin.Layout.ActivePictures.size())) continue;
    TBitmap& src = *Skin.Layout.ActivePictures[pi];
    const TRaster pic = BitmapToRaster(src);
    std::vector<TRect> states, sprites;
    c->EnumKeys([&](const TbsKeyInfo& Info, const TbsKeyValue& Value) {
      if (Info.Form != TbsKeyForm::kfRect) return;
      const String key = Info.Key;
      const TRect r = **std::get_if<TRect*>(&Value);
      if (r.Width() <= 0 || r.Height() <= 0) return;
      // State keys are composed; check images, thumbs and grippers are shown as sprites, and
      // button rects are shown as sprites only in sections whose name contains "track".
      if (key == "skinrect" || key == "activeskinrect" || key == "downskinrect" || key == "disabledskinrect")
        states.push_back(r);
      else if (key.find("checkimagerect") != String::npos || key.find("thumbrect") != String::npos ||
               key == "gripperrect" ||
               (key.find("buttonrect") != String::npos && cc->SectionName.find("track") != String::npos))
        sprites.push_back(r);
    });
    page.Title(c->SectionName);
    const int32_t w = c->SkinRect.Width(), h = c->SkinRect.Height();
    // With w=90 and h=24 the sizes are 90x24, then max(60, 70)=70 x 24, then 142x41; the narrow
    // size is two-thirds of the width but never more than 20 pixels narrower.
    const std::pair<int32_t, int32_t> sizes[] = {
        {w, h}, {std::max(w * 2 / 3, w - 20), h}, {w * 3 / 2 + 7, h * 3 / 2 + 5}};
    for (const auto& [W, H] : sizes) {
      // All states are added at one size before the next size.
      for (const TRect& s : states) page.Add(ComposeSection(*cc, src, s, W, H, kPaper));
    }
    for (const TRect& s : sprites) {
      const TRaster sprite = Cut(pic, s);
      // Each sprite is shown twice: over the face colour and over the checkerboard.
      page.Add(OverBackground(sprite, TRaster(sprite.Width(), sprite.Height(), face)));
      page.Add(OverBackground(sprite, Checkerboard(sprite.Width(), sprite.Height())));
    }
    // Each section starts a fresh row after its title row.
    page.NewRow();
  }
  return page.Build();
}

// ---- frame: the border strips at three sizes, active and inactive, and the mask

TRaster FrameAt(const TbsSkinFormInfo& F, TBitmap& Source, int32_t W, int32_t H) {
  // The source picture's size is the frame's own size; the target points are moved as in
  // ComposeSection, so the right and bottom parts keep their widths.
  const int32_t w = Source.Width(), h = Source.Height();
  const TRect& cr = F.ClientRect;
  const TPoint nrt{W - (w - F.RightTopPoint.X), F.RightTopPoint.Y};
  const TPoint nlb{F.LeftBottomPoint.X, H - (h - F.LeftBottomPoint.Y)};
  const TPoint nrb{W - (w - F.RightBottomPoint.X), H - (h - F.RightBottomPoint.Y)};
  const TRect ncr{cr.Left, cr.Top, W - (w - cr.Right), H - (h - cr.Bottom)};
  TBitmap l, t, r, b;
  BuildSkinBorderImages(F.LeftTopPoint, F.RightTopPoint, F.LeftBottomPoint, F.RightBottomPoint, cr, F.LeftTopPoint, nrt,
                        nlb, nrb, ncr, &l, &t, &r, &b, &Source, Rect(0, 0, w, h), W, H, F.LeftStretch, F.TopStretch,
                        F.RightStretch, F.BottomStretch);
  // The four strips are placed on white: the top strip at the origin, the left and right strips
  // below it at the client top, and the bottom strip at the client bottom, so the client area
  // stays white.
  TRaster out(W, H, FromColour(clWhite));
  out.Blit(BitmapToRaster(t), 0, 0);
  out.Blit(BitmapToRaster(l), 0, ncr.Top);
  out.Blit(BitmapToRaster(r), ncr.Right, ncr.Top);
  out.Blit(BitmapToRaster(b), 0, ncr.Bottom);
  return out;
}

// Shows the main and the inactive picture at three fixed sizes each, skipping an empty picture,
// then the mask doubled over a checkerboard.
TRaster FramePage(const TbsStagedSkin& Skin) {
  TPageLayout page;
  const TbsSkinFormInfo& f = Skin.Contents.FormInfo;
  const std::pair<int32_t, int32_t> sizes[] = {{320, 200}, {260, 120}, {520, 340}};
  for (TBitmap* pic : {Skin.Layout.MainPicture.get(), Skin.Layout.InactivePicture.get()}) {
    if (pic->Empty()) continue;
    for (const auto& [w, h] : sizes) page.Add(FrameAt(f, *pic, w, h));
    page.NewRow();
  }
  if (!Skin.Layout.MaskPicture->Empty()) {
    const TRaster mask = BitmapToRaster(*Skin.Layout.MaskPicture);
    TRaster over = Checkerboard(mask.Width(), mask.Height());
    for (int32_t y = 0; y < mask.Height(); ++y)
      for (int32_t x = 0; x < mask.Width(); ++x) {
        // A black mask pixel is inside. It counts as edge when it sits on the first row or column,
        // or when its left or upper neighbour is outside; right and lower neighbours are not
        // checked.
        const bool in = mask.At(x, y) == TRgb{};
        const bool edge = in && (x == 0 || y == 0 || !(mask.At(x - 1, y) == TRgb{}) || !(mask.At(x, y - 1) == TRgb{}));
        // Inside pixels are blended toward blue, and edge pixels are then overwritten with red.
        if (in) over.Blend(x, y, kRelative, 16);
        if (edge) over.Set(x, y, kAbsolute);
      }
    page.Add(Scale2(over));
  }
  return page.Build();
}

}  // namespace

// A function-local static built on first call. Each entry sets either a staged-skin renderer or a
// live one, and RegisterSheetPage appends entries, so registered pages follow the built-in ones in
// writing order.
std::vector<TSheetPage>& SheetPages() {
  static std::vector<TSheetPage> pages = {{"atlas", AtlasPage, nullptr},           {"elements", ElementsPage, nullptr},
                                          {"frame", FramePage, nullptr},           {"menus", nullptr, MenusPage},
                                          {"skinframe", nullptr, SkinFramePage},   {"menubar", nullptr, MenuBarPage},
                                          {"imagesmenu", nullptr, ImagesMenuPage}, {"specimen", nullptr, SpecimenPage},
                                          {"controls", nullptr, ControlsPage}};
  return pages;
}

void RegisterSheetPage(TSheetPage Page) { SheetPages().push_back(std::move(Page)); }

// Reads rectangle R from the desktop's pixels.
TRaster DesktopPart(TRect R) { return BitmapPartToRaster(*DesktopPixels(), R); }

namespace {

// Averages 2x2 blocks. An odd last column or row is dropped (5 wide gives 2, from columns 0..3);
// the clamping matters only for a 1-pixel side, where the single pixel is read twice, and the
// result is never smaller than 1x1.
TRaster HalfSize(const TRaster& R) {
  TRaster out(std::max(1, R.Width() / 2), std::max(1, R.Height() / 2));
  for (int32_t y = 0; y < out.Height(); ++y)
    for (int32_t x = 0; x < out.Width(); ++x) {
      int32_t sum[3] = {};
      for (int32_t i = 0; i < 4; ++i) {
        const TRgb c = R.At(std::min(R.Width() - 1, 2 * x + i % 2), std::min(R.Height() - 1, 2 * y + i / 2));
        sum[0] += c.R, sum[1] += c.G, sum[2] += c.B;
      }
      out.Set(x, y, TRgb{uint8_t(sum[0] / 4), uint8_t(sum[1] / 4), uint8_t(sum[2] / 4)});
    }
  return out;
}

// Creates the directory if needed, and throws EWriteError when the PNG cannot be saved.
String SavePage(const TRaster& Page, const String& Dir, const String& Name) {
  ForceDirectories(Dir);
  TBitmap b;
  RasterToBitmap(Page, b, false);
  const String out = IncludeTrailingPathDelimiter(Dir) + Name;
  if (!SavePng(b, out)) throw EWriteError("cannot write " + out);
  return out;
}

}  // namespace

// Each row is a title line, then each item's caption with its image 3 pixels below; a row's height
// is label + 3 + tallest image + 14. The placed entries point into Rows and are used before
// return.
TRaster BuildLabelledSheetPage(const std::vector<TLabelledRow>& Rows) {
  TBitmap measure;
  LabelFont(measure.Canvas());
  struct TPlaced {
    const TRaster* Image;
    TPoint At;
  };
  std::vector<TPlaced> placed;
  std::vector<TLabel> labels;
  int32_t y = 10, w = 1;
  for (const TLabelledRow& row : Rows) {
    labels.push_back({TPoint{10, y}, row.Title, kInk});
    y += kLabelHeight + 6;
    int32_t x = 10, h = 0;
    for (const auto& [caption, image] : row.Items) {
      labels.push_back({TPoint{x, y}, caption, kGap});
      placed.push_back({&image, TPoint{x, y + kLabelHeight + 3}});
      // A column is as wide as the larger of image and caption, plus 14; an 80-pixel image with a
      // 95-pixel caption advances x by 109.
      x += std::max(image.Width(), measure.Canvas()->TextExtent(caption).cx) + 14;
      h = std::max(h, image.Height());
    }
    w = std::max(w, x);
    y += kLabelHeight + 3 + h + 14;
  }
  TRaster page(w, y, kPaper);
  for (const TPlaced& p : placed) page.Blit(*p.Image, p.At.X, p.At.Y);
  return WithLabels(page, labels);
}

// The screen and application are created after the headless session and destroyed before it ends.
// A skin that fails to load is skipped, so its column is missing from both rows.
String WriteSpecimenOverview(const std::vector<String>& SknFileNames, const String& Dir) {
  THeadlessSession session;
  auto screen = std::make_unique<TScreen>(nullptr);
  auto app = std::make_unique<TApplication>(nullptr);
  std::vector<std::vector<TRaster>> rows(2);
  for (const String& file : SknFileNames) {
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(file);
    TbsSkinData live(nullptr);
    if (!live.LoadCompressedStoredSkin(&container)) continue;
    // The guard lives until the end of this iteration, through both captures.
    TEffectsOff off(live);
    std::unique_ptr<TSpecimenForm> form = MakeSpecimen(live);
    for (int32_t frame = 0; frame < 2; ++frame)
      rows[frame].push_back(HalfSize(SpecimenPixels(*form, live, frame == 1)));
  }
  return SavePage(BuildSheetPage(rows), Dir, "overview.png");
}

String WriteHalfSizeSheet(const std::vector<std::pair<String, TRaster>>& Pictures, int32_t Columns, const String& Dir,
                          const String& Name) {
  std::vector<TLabelledRow> rows;
  for (size_t i = 0; i < Pictures.size(); ++i) {
    // A Columns value below 1 is treated as 1; 7 pictures in 3 columns give rows of 3, 3 and 1.
    if (i % size_t(std::max(1, Columns)) == 0) rows.push_back({});
    rows.back().Items.emplace_back(Pictures[i].first, HalfSize(Pictures[i].second));
  }
  return SavePage(BuildLabelledSheetPage(rows), Dir, Name);
}

std::vector<String> WriteContactSheets(const String& SknFileName, int32_t Number, const String& Dir) {
  THeadlessSession session;
  auto screen = std::make_unique<TScreen>(nullptr);
  auto app = std::make_unique<TApplication>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SknFileName);
  TbsStagedSkin skin;
  // Both a staged and a live copy are needed; if either fails, nothing is written and the list is
  // empty.
  if (!StageSkin(&container, skin)) return {};
  TbsSkinData live(nullptr);
  if (!live.LoadCompressedStoredSkin(&container)) return {};
  ForceDirectories(Dir);
  std::vector<String> files;
  // Numbers below 10 are zero-padded: 7 gives "07-", so the atlas page is saved as
  // "<dir>/07-atlas.png".
  const String prefix = IncludeTrailingPathDelimiter(Dir) + (Number < 10 ? "0" : "") + IntToStr(Number) + "-";
  for (const TSheetPage& p : SheetPages()) {
    TBitmap b;
    // The staged renderer is used when it is set; otherwise the live one is used.
    RasterToBitmap(p.Render ? p.Render(skin) : p.RenderLive(live), b, false);
    const String file = prefix + p.Name + ".png";
    if (!SavePng(b, file)) throw EWriteError("cannot write " + file);
    files.push_back(file);
  }
  return files;
}
