/*
 * Implements the simple graphic and container controls: a bevel, a shape drawn with its own pen
 * and brush, a paint box that forwards painting to an event, an image that scales a picture, and
 * the panel and group box containers. Each property setter returns early when the value is
 * unchanged, and otherwise invalidates; setters that change the client area also call Realign.
 * Panels paint in layers with Frame3D, each layer shrinking the rect before the next one draws.
 * The group box and panel captions go through StdDrawCaption, so disabled text comes out embossed.
 */
#include "platform/vcl/extctrls.h"

#include <algorithm>

#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/vcl/drawframe.h"
#include "platform/rtl/scopeguard.h"

// ================================================================================
// TBevel
// ================================================================================

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csReplicatable);
  SetControlStyle(style);
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value) {
  if (FShape == Value) return;
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Invalidate();
}

void TBevel::DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor C) {
  TCanvas* canvas = TGraphicControl::Canvas();
  canvas->Pen()->SetColor(C);
  canvas->MoveTo(X1, Y1);
  canvas->LineTo(X2, Y2);
}

// C1 draws the left and top sides and C2 the right and bottom sides; passing clNone for either
// skips those sides.
void TBevel::DrawBevelRect(const TRect& R, TColor C1, TColor C2) {
  TCanvas* canvas = TGraphicControl::Canvas();
  if (C1 != clNone) {
    canvas->Pen()->SetColor(C1);
    const TPoint a[] = {{R.Left, R.Bottom}, {R.Left, R.Top}, {R.Right, R.Top}};
    canvas->Polyline(a, 3);
  }
  if (C2 != clNone) {
    canvas->Pen()->SetColor(C2);
    const TPoint b[] = {{R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}};
    canvas->Polyline(b, 3);
  }
}

void TBevel::Paint() {
  TCanvas* canvas = TGraphicControl::Canvas();
  canvas->Pen()->SetStyle(TPenStyle::psSolid);
  canvas->Pen()->SetMode(TPenMode::pmCopy);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(clBlack);
  // Lowered puts the dark colour on the top-left and the light colour on the bottom-right; raised
  // swaps the two.
  const TColor c1 = FStyle == TBevelStyle::bsLowered ? DarkColor() : LightColor();
  const TColor c2 = FStyle == TBevelStyle::bsLowered ? LightColor() : DarkColor();
  const int32_t w = Width(), h = Height();
  switch (FShape) {
    case TBevelShape::bsBox: DrawBevelRect(Rect(0, 0, w - 1, h - 1), c1, c2); break;
    case TBevelShape::bsFrame:
      // The frame is two outlines offset by one pixel: c2 shifted to (1,1) and c1 at (0,0). This
      // gives a double etched line on every side.
      DrawBevelRect(Rect(1, 1, w - 1, h - 1), c2, c2);
      DrawBevelRect(Rect(0, 0, w - 2, h - 2), c1, c1);
      break;
    case TBevelShape::bsTopLine:
      DrawLine(0, 0, w, 0, c1);
      DrawLine(0, 1, w, 1, c2);
      break;
    case TBevelShape::bsBottomLine:
      DrawLine(0, h - 2, w, h - 2, c1);
      DrawLine(0, h - 1, w, h - 1, c2);
      break;
    case TBevelShape::bsLeftLine:
      DrawLine(0, 0, 0, h, c1);
      DrawLine(1, 0, 1, h, c2);
      break;
    case TBevelShape::bsRightLine:
      DrawLine(w - 2, 0, w - 2, h, c1);
      DrawLine(w - 1, 0, w - 1, h, c2);
      break;
    case TBevelShape::bsSpacer: break;
  }
}

// ================================================================================
// TShape
// ================================================================================

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csReplicatable);
  SetControlStyle(style);
  SetBounds(0, 0, 65, 65);
  FPen = std::make_unique<TPen>();
  // The pen and brush belong to the shape, and editing either one repaints the control.
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  FBrush = std::make_unique<TBrush>();
  FBrush->OnChange = [this](TObject*) { Invalidate(); };
}

void TShape::SetShape(TShapeType Value) {
  if (FShape == Value) return;
  FShape = Value;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* canvas = TGraphicControl::Canvas();
  canvas->SetPen(FPen.get());
  canvas->SetBrush(FBrush.get());
  const int32_t pw = FPen->Width();
  // Shapes are inset by half the pen width so a wide pen stays inside the bounds. A 65x65 shape
  // with a 3-pixel pen draws from (1,1) with w=h=63.
  int32_t x = pw / 2, y = x;
  int32_t w = Width() - pw + 1, h = Height() - pw + 1;
  // With a zero-width pen, w and h come out as Width()+1 and Height()+1, so one is taken off to
  // match the control exactly.
  if (pw == 0) {
    --w;
    --h;
  }
  const int32_t s = std::min(w, h);
  if (FShape == TShapeType::stSquare || FShape == TShapeType::stRoundSquare || FShape == TShapeType::stCircle) {
    // Square, round-square and circle use the shorter side and are centred along the longer one.
    // In a 100x60 control with a 1-pixel pen, s=60 and x moves right by 20.
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = s;
    h = s;
  }
  switch (FShape) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare: canvas->Rectangle(x, y, x + w, y + h); break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare: canvas->RoundRect(x, y, x + w, y + h, s / 4, s / 4); break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle: canvas->Ellipse(x, y, x + w, y + h); break;
  }
}

// ================================================================================
// TPaintBox
// ================================================================================

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csReplicatable);
  SetControlStyle(style);
  SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint() {
  TCanvas* canvas = TGraphicControl::Canvas();
  // The control's font and colour are set on the canvas before OnPaint runs, so the handler draws
  // with them.
  canvas->SetFont(Font());
  canvas->Brush()->SetColor(Color());
  FireEvent(OnPaint, this);
}

// ================================================================================
// TImage
// ================================================================================

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csReplicatable);
  SetControlStyle(style);
  FPicture = std::make_unique<TPicture>();
  FPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
  SetBounds(0, 0, 105, 105);
}

// Clearing the callback keeps changes made while the picture is destroyed from calling back into
// this image.
TImage::~TImage() { FPicture->OnChange = nullptr; }

TCanvas* TImage::Canvas() {
  // Asking for the canvas of an empty image first gives it a bitmap the size of the control, so
  // drawing can start at once.
  if (FPicture->Graphic() == nullptr) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(Width(), Height());
    FPicture->SetGraphic(bmp.get());
  }
  auto* bmp = dynamic_cast<TBitmap*>(FPicture->Graphic());
  if (bmp == nullptr) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  return bmp->Canvas();
}

void TImage::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  PictureChanged(this);
}

void TImage::SetProportional(bool Value) {
  if (FProportional == Value) return;
  FProportional = Value;
  PictureChanged(this);
}

void TImage::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  PictureChanged(this);
}

void TImage::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  PictureChanged(this);
}

TRect TImage::DestRect() {
  int32_t w = FPicture->Width(), h = FPicture->Height();
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  // Scaling happens when Stretch is set, or when Proportional is set and the picture is larger
  // than the client. A smaller picture with only Proportional keeps its natural size.
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      const double aspect = double(w) / double(h);
      // The longer side is fitted first and the other follows the aspect ratio, then the fit is
      // redone on the other side if it overflows. Example: 200x100 into a 100x100 client gives
      // aspect 2, w=100 and h=50, and centring then shifts it down by 25.
      if (w > h) {
        w = cw;
        h = int32_t(cw / aspect);
        if (h > ch) {
          h = ch;
          w = int32_t(ch * aspect);
        }
      } else {
        h = ch;
        w = int32_t(ch * aspect);
        if (w > cw) {
          w = cw;
          h = int32_t(cw / aspect);
        }
      }
    } else {
      // Also reached when Proportional is set but the picture has a zero side, so the picture
      // fills the whole client.
      w = cw;
      h = ch;
    }
  }
  TRect r = Rect(0, 0, w, h);
  if (FCenter) OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TGraphic* g = FPicture->Graphic();
  if (g == nullptr || g->Empty()) return;
  // FDrawing stops PictureChanged from reacting to changes made while the graphic is drawn. The
  // scope guard clears it even if StretchDraw throws.
  FDrawing = true;
  auto cleanup = ScopeExit([&] { FDrawing = false; });
  TGraphicControl::Canvas()->StretchDraw(DestRect(), g);
}

bool TImage::CanAutoSize(int32_t& NewWidth, int32_t& NewHeight) {
  // An empty or zero-sized picture leaves NewWidth and NewHeight untouched and refuses
  // auto-sizing.
  if (FPicture->Width() <= 0 || FPicture->Height() <= 0) return false;
  NewWidth = FPicture->Width();
  NewHeight = FPicture->Height();
  return true;
}

void TImage::PictureChanged(TObject*) {
  if (FDrawing) return;
  if (TGraphic* g = FPicture->Graphic()) {
    // Transparency is passed on to every graphic except icons.
    if (dynamic_cast<TIcon*>(g) == nullptr && g->Transparent() != FTransparent) g->SetTransparent(FTransparent);
  }
  if (AutoSize()) AdjustSize();
  Invalidate();
}

// ================================================================================
// Panels
// ================================================================================

void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int32_t Width) {
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetStyle(TPenStyle::psSolid);
  // Right and Bottom are made inclusive for the lines and restored after the loop, so Rect returns
  // shrunk by Width on every side. Example: (0,0,100,40) with width 2 comes back as (2,2,98,38).
  --Rect.Bottom;
  --Rect.Right;
  for (int32_t i = 0; i < Width; ++i) {
    Canvas->Pen()->SetColor(TopColor);
    const TPoint a[] = {{Rect.Left, Rect.Bottom}, {Rect.Left, Rect.Top}, {Rect.Right, Rect.Top}};
    Canvas->Polyline(a, 3);
    Canvas->Pen()->SetColor(BottomColor);
    // The bottom line ends at Left-1 because Polyline leaves out its last point, and this way the
    // bottom-left corner pixel still gets drawn.
    const TPoint b[] = {{Rect.Right, Rect.Top}, {Rect.Right, Rect.Bottom}, {Rect.Left - 1, Rect.Bottom}};
    Canvas->Polyline(b, 3);
    InflateRect(Rect, -1, -1);
  }
  ++Rect.Bottom;
  ++Rect.Right;
}

namespace {

void BevelColors(TBevelCut Bevel, TColor Face, TColor& Top, TColor& Bottom) {
  Top = clBtnHighlight;
  Bottom = clBtnShadow;
  if (Bevel == TBevelCut::bvLowered) std::swap(Top, Bottom);
  // bvSpace takes up the bevel width but paints it in the face colour, so nothing shows.
  if (Bevel == TBevelCut::bvSpace) Top = Bottom = Face;
}

uint32_t AlignmentFormat(TAlignment A) {
  switch (A) {
    case TAlignment::taLeftJustify: return DT_LEFT;
    case TAlignment::taRightJustify: return DT_RIGHT;
    // taCenter and any other value both centre the text.
    default: return DT_CENTER;
  }
}

}  // namespace

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csOpaque, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csReplicatable});
  SetBounds(0, 0, 185, 41);
  FColor = clBtnFace;
  FParentColor = false;
  Brush()->SetColor(clBtnFace);
}

void TCustomPanel::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (FBorderStyle == TBorderStyle::bsSingle) Params.Style |= WS_BORDER;
  // Without CS_HREDRAW and CS_VREDRAW, resizing does not force the class to redraw the whole
  // window.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
  if (FBevelInner == Value) return;
  FBevelInner = Value;
  // Changing the bevels alters the client rect that AdjustClientRect reports, so child controls
  // are laid out again before the repaint.
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  if (FBevelOuter == Value) return;
  FBevelOuter = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int32_t Value) {
  if (FBevelWidth == Value) return;
  FBevelWidth = Value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // WS_BORDER is set only in CreateParams, so the window has to be recreated for a border change
  // to show.
  RecreateWnd();
}

void TCustomPanel::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  int32_t bevel = 0;
  if (FBevelOuter != TBevelCut::bvNone) bevel += FBevelWidth;
  if (FBevelInner != TBevelCut::bvNone) bevel += FBevelWidth;
  // Each bevel that is not bvNone takes FBevelWidth off every side. Two 1-pixel bevels inset the
  // client rect by 2.
  InflateRect(Rect, -bevel, -bevel);
}

void TCustomPanel::Paint() {
  TCanvas* canvas = TCustomControl::Canvas();
  TRect r = ClientRect();
  TColor top, bottom;
  // Layers go from outside to inside: outer bevel, then a border of BorderWidth in the panel
  // colour, then inner bevel. Each Frame3D call shrinks r, and whatever is left is filled and
  // holds the caption.
  if (FBevelOuter != TBevelCut::bvNone) {
    BevelColors(FBevelOuter, Color(), top, bottom);
    Frame3D(canvas, r, top, bottom, FBevelWidth);
  }
  Frame3D(canvas, r, Color(), Color(), BorderWidth());
  if (FBevelInner != TBevelCut::bvNone) {
    BevelColors(FBevelInner, Color(), top, bottom);
    Frame3D(canvas, r, top, bottom, FBevelWidth);
  }
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  canvas->FillRect(r);
  const String caption = Caption();
  if (caption.empty()) return;
  canvas->SetFont(Font());
  // The caption is a single line centred vertically in the area left inside the bevels, with
  // horizontal placement taken from Alignment.
  StdDrawCaption(canvas->Handle(), caption, r, DT_SINGLELINE | DT_VCENTER | AlignmentFormat(FAlignment), Enabled(),
                 ColorToRGB(Font()->Color()));
}

void TCustomPanel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // A caption or enabled change goes to the base class first, then repaints, because both appear
    // in Paint.
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
      TCustomControl::Dispatch(Message);
      Invalidate();
      return;
    default: TCustomControl::Dispatch(Message); return;
  }
}

// ================================================================================
// TCustomGroupBox
// ================================================================================

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  SetControlStyle(TControlStyle{TControlStyleItem::csAcceptsControls, TControlStyleItem::csCaptureMouse,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csSetCaption,
                                TControlStyleItem::csDoubleClicks, TControlStyleItem::csReplicatable});
  SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  // Children start below a full line of the font's height plus a 2-pixel margin, which keeps them
  // clear of the caption.
  Rect.Top += StdFontHeight(Font()->Handle());
  InflateRect(Rect, -2, -2);
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = TCustomControl::Canvas();
  canvas->SetFont(Font());
  const int32_t h = StdFontHeight(Font()->Handle());
  TRect client = ClientRect();
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(TBrushStyle::bsSolid);
  canvas->FillRect(client);
  HDC dc = canvas->Handle();
  TRect frame = client;
  // The etched frame starts half a line down, so its top edge runs through the middle of the
  // caption.
  frame.Top += h / 2;
  DrawEdge(dc, frame, EDGE_ETCHED, BF_RECT);
  const String caption = Caption();
  if (caption.empty()) return;
  TRect calc{0, 0, 0, 0};
  String c = caption;
  DrawText(dc, c, &calc, DT_CALCRECT | DT_SINGLELINE);
  // The caption background is filled from x=8, two pixels wider than the measured text. This
  // breaks the etched line behind the caption, and the text starts one pixel in.
  TRect tr{8, 0, 8 + calc.Width() + 2, h};
  canvas->FillRect(tr);
  tr.Left += 1;
  StdDrawCaption(dc, caption, tr, DT_LEFT | DT_SINGLELINE, Enabled(), ColorToRGB(Font()->Color()));
}

void TCustomGroupBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
      TCustomControl::Dispatch(Message);
      Invalidate();
      return;
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(Message);
      // The client rect depends on the font height, so a font change re-lays-out the children as
      // well as repainting.
      Realign();
      Invalidate();
      return;
    default: TCustomControl::Dispatch(Message); return;
  }
}
