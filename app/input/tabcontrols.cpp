/*
 * Builds the controls the input tabs are made of. Each builder makes one component owned by Owner,
 * names it, gives it its parent and place, and returns it, so the caller keeps a typed pointer.
 * Tool-button pictures are drawn by DrawGlyph into a 16 x 16 bitmap that is first flooded with
 * fuchsia, then covered with shapes in one colour. TToolButton draws its picture again at each
 * skin change. PopupFromKeyboard takes over the control's OnContextPopup so that keyboard requests
 * open the menu at the control's own point.
 */
#include "app/input/tabcontrols.h"

#include <memory>

#include "imaging/io/core/ieimgio.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/graphics.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/engine/data/skindata.h"

namespace tabcontrols {

namespace {

void DrawGlyph(TCanvas* C, TToolGlyph Glyph, TColor Color) {
  // The whole cell is painted fuchsia first, so every pixel that no shape covers keeps the
  // background colour.
  C->Brush()->SetColor(clFuchsia);
  C->FillRect(TRect{0, 0, 16, 16});
  // Pen and brush both take Color, so the polygons are filled and outlined in the same colour.
  C->Pen()->SetColor(Color);
  C->Brush()->SetColor(Color);
  switch (Glyph) {
    case TToolGlyph::Up:
      // The head runs from the tip (8,2) out to x 2 and x 14 at y 8, then a stem 4 wide (x 6..10)
      // goes down to y 13.
      C->Polygon(std::vector<TPoint>{{8, 2}, {2, 8}, {6, 8}, {6, 13}, {10, 13}, {10, 8}, {14, 8}});
      break;
    case TToolGlyph::Refresh:
      // Three quarters of a circle, its arrow head on the right end.
      C->Pen()->SetWidth(2);
      // A clear brush keeps the arc from filling a pie; the arc runs in the 2..14 box from the top
      // point (8,2) to the right point (14,8).
      C->Brush()->SetStyle(TBrushStyle::bsClear);
      C->Arc(2, 2, 14, 14, 8, 2, 14, 8);
      C->Pen()->SetWidth(1);
      // The brush is solid again so that the triangle (10,8), (16,8), (13,4) is filled; it sits on
      // the arc's end at y 8.
      C->Brush()->SetStyle(TBrushStyle::bsSolid);
      C->Polygon(std::vector<TPoint>{{10, 8}, {16, 8}, {13, 4}});
      break;
    case TToolGlyph::Details:
      for (int32_t y : {3, 7, 11}) {
        // Each of the rows at y 3, 7 and 11 gets a 2 x 2 bullet at x 2 and a bar 2 high from x 6
        // to 14.
        C->FillRect(TRect{2, y, 4, y + 2});
        C->FillRect(TRect{6, y, 14, y + 2});
      }
      break;
    case TToolGlyph::List:
      for (int32_t y : {3, 7, 11})
        for (int32_t x : {1, 9}) {
          // There are two columns, at x 1 and x 9; for x 9 the bullet covers 9..11 and the bar
          // 12..15.
          C->FillRect(TRect{x, y, x + 2, y + 2});
          C->FillRect(TRect{x + 3, y, x + 6, y + 2});
        }
      break;
    case TToolGlyph::Thumbnails:
      for (int32_t y : {2, 9})
        for (int32_t x : {2, 9}) C->FillRect(TRect{x, y, x + 5, y + 5});
      break;
    case TToolGlyph::Fit:
      // The picture in the middle; at each corner of the view two arms, 5
      // long and 2 thick, along its edges.
      C->FillRect(TRect{6, 6, 10, 10});
      for (int32_t y : {1, 10})
        for (int32_t x : {1, 10}) {
          // A corner at x 1 keeps its vertical arm at 1..3, and a corner at x 10 moves it to
          // 13..15, while the horizontal arm spans 10..15; y works the same way, so each arm ends
          // at the cell's edge.
          const int32_t edgeX = x == 1 ? 1 : 13, edgeY = y == 1 ? 1 : 13;
          C->FillRect(TRect{x, edgeY, x + 5, edgeY + 2});
          C->FillRect(TRect{edgeX, y, edgeX + 2, y + 5});
        }
      break;
  }
}

}  // namespace

void MakeToolGlyph(TBitmap& Glyph, TToolGlyph Kind, TColor Color) {
  // The format and size are set before drawing, so the canvas covers the full cell and any earlier
  // content is painted over.
  Glyph.SetPixelFormat(TPixelFormat::pf24bit);
  Glyph.SetSize(16, 16);
  DrawGlyph(Glyph.Canvas(), Kind, Color);
}

TbsSkinButton* MakeButton(TComponent* Owner, TWinControl* Parent, const char* Name, const String& Caption, int32_t X,
                          int32_t Y, int32_t W, int32_t H) {
  auto* b = Make<TbsSkinButton>(Owner, Parent, Name, X, Y, W, H);
  b->SetCaption(Caption);
  return b;
}

namespace {

// A tool button whose picture takes the colour its skin writes button text
// in, made again at each skin change, so that it shows on every skin's face
// (a dark skin hid the plain dark grey); the plain look keeps the grey.
class TToolButton : public TbsSkinSpeedButton {
 public:
  TToolButton(TComponent* AOwner, TToolGlyph Kind) : TbsSkinSpeedButton(AOwner), FKind(Kind) { MakeGlyph(); }
  void ChangeSkinData() override {
    TbsSkinSpeedButton::ChangeSkinData();
    MakeGlyph();
  }

 private:
  // A missing or empty skin falls back to the default dark grey from the declaration's default
  // argument.
  void MakeGlyph() {
    TbsSkinData* skin = SkinData();
    TBitmap glyph;
    if (skin != nullptr && !skin->Empty)
      MakeToolGlyph(glyph, FKind, skin->SkinColors.CBtnText);
    else
      MakeToolGlyph(glyph, FKind);
    SetGlyph(&glyph);
  }

  TToolGlyph FKind;
};

}  // namespace

TbsSkinSpeedButton* MakeSpeedButton(TComponent* Owner, TWinControl* Parent, const char* Name, TToolGlyph Glyph,
                                    int32_t X, int32_t Y, const String& Hint) {
  auto* b = new TToolButton(Owner, Glyph);
  b->SetName(Name);
  b->SetParent(Parent);
  // The size is fixed at 25 x 22, whatever the picture; hints are always switched on.
  b->SetBounds(X, Y, 25, 22);
  b->SetFlat(true);
  b->SetHint(Hint);
  b->SetShowHint(true);
  return b;
}

TbsSkinStdLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, const char* Name, const String& Caption, int32_t X,
                           int32_t Y) {
  auto* l = new TbsSkinStdLabel(Owner);
  l->SetName(Name);
  l->SetParent(Parent);
  // Only the position is set; the label's size is left to the label itself.
  l->SetLeft(X);
  l->SetTop(Y);
  l->SetCaption(Caption);
  return l;
}

TbsSkinCheckRadioBox* MakeCheck(TComponent* Owner, TWinControl* Parent, const char* Name, const String& Caption,
                                int32_t X, int32_t Y, int32_t W) {
  // The height is fixed at 20; only the width comes from the caller.
  auto* c = Make<TbsSkinCheckRadioBox>(Owner, Parent, Name, X, Y, W, 20);
  c->SetCaption(Caption);
  return c;
}

TImgView* MakePreviewView(TComponent* Owner, TWinControl* Parent, const char* Name) {
  // At (1,1) with 103 x 78, the view stays one pixel inside its 105 x 80 frame on every side.
  auto* v = Make<TImgView>(Owner, Parent, Name, 1, 1, 103, 78);
  v->SetBorderStyle(TBorderStyle::bsNone);
  v->SetScrollBars(TScrollStyle::ssNone);
  v->SetZoomFilter(TResampleFilter::rfFastLinear);
  v->SetCenter(true);
  v->ClearImage();
  v->GetImageIO()->Params().JPEGQuality = 90;
  v->SetBackground(clWhite);
  // White is set on the view, its processor and its I/O alike, so a cleared or loaded preview
  // shows no other colour behind the picture.
  v->GetImageProc()->SetBackground(clWhite);
  v->GetImageIO()->SetBackground(clWhite);
  v->GetImageIO()->Params().SetImageIndex(0);
  v->WheelParams.Action = TIEMouseWheelAction::iemwNone;
  v->SetVisible(false);
  return v;
}

TMenuItem* AddMenuItem(TComponent* Owner, TPopupMenu* Menu, const char* Name, const String& Caption) {
  auto* item = new TMenuItem(Owner);
  item->SetName(Name);
  item->SetCaption(Caption);
  // Owner frees the item; Menu only lists it, after any items added before.
  Menu->Items()->Add(item);
  return item;
}

void PopupFromKeyboard(TControl* Control, TPopupMenu* Menu) {
  // Assigning the handler replaces any OnContextPopup the control had; the lambda keeps raw
  // Control and Menu pointers.
  Control->OnContextPopup = [Control, Menu](TObject*, TPoint MousePos, bool& Handled) {
    // A position of (-1,-1) marks a keyboard request; for a real mouse position the handler
    // returns without setting Handled, so the normal right-click handling goes on.
    if (MousePos.X != -1 || MousePos.Y != -1) return;
    // Setting Handled keeps the default popup from opening as well.
    Handled = true;
    const TPoint at = Control->KeyboardPopupPoint();
    Menu->Popup(at.X, at.Y);
  };
}

TTimer* MakeTimer(TComponent* Owner, const char* Name, uint32_t Interval, bool Enabled) {
  auto* t = new TTimer(Owner);
  t->SetName(Name);
  // No OnTimer is attached here; Enabled decides whether the timer starts running at once.
  t->SetInterval(Interval);
  t->SetEnabled(Enabled);
  return t;
}

}  // namespace tabcontrols
