// TSpeedButton: a graphic button drawn on its parent.
#include "platform/vcl/speedctrls.h"

#include <algorithm>

#include "platform/gui/syscolors.h"
#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/drawframe.h"
#include "platform/vcl/menus.h"

namespace {

void StdFrame(TCanvas* c, const TRect& r, TColor color) {
  c->Brush()->SetColor(color);
  c->FrameRect(r);
}

}  // namespace

// The constructor always gives FGlyph a bitmap, and SetGlyph(nullptr) swaps in an empty one rather
// than null, so DrawGlyph and Paint use FGlyph without a null check; the default size is 23 by 22.
TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  SetBounds(0, 0, 23, 22);
  SetControlStyle(TControlStyle{TControlStyleItem::csCaptureMouse, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csSetCaption});
  FParentColor = true;
}

TSpeedButton::~TSpeedButton() = default;

// Value's image is copied through Assign, and the caller keeps Value; a null Value leaves an empty
// glyph and the old FNumGlyphs.
void TSpeedButton::SetGlyph(TBitmap* Value) {
  if (Value != nullptr)
    FGlyph->Assign(Value);
  else
    FGlyph = std::make_unique<TBitmap>();
  // A strip of square images tells its own count.
  if (Value != nullptr && FGlyph->Height() > 0 && FGlyph->Width() % FGlyph->Height() == 0) {
    // A 64 by 16 strip gives 4 images and a 48 by 16 strip gives 3, while an 80 by 16 strip gives
    // 5, which is out of range, so FNumGlyphs keeps its old value; a 20 by 16 strip fails the
    // modulo test and changes nothing.
    const int32_t n = FGlyph->Width() / FGlyph->Height();
    if (n >= 1 && n <= 4) FNumGlyphs = n;
  }
  Invalidate();
}

void TSpeedButton::SetNumGlyphs(int32_t Value) {
  // Zero becomes 1 and 7 becomes 4, which keeps the divisions by FNumGlyphs in DrawGlyph and Paint
  // off zero.
  Value = std::clamp(Value, 1, 4);
  if (Value == FNumGlyphs) return;
  FNumGlyphs = Value;
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TSpeedButton::SetMargin(int32_t Value) {
  // -1 asks Paint to centre the glyph and text block; anything below -1 is ignored.
  if (Value == FMargin || Value < -1) return;
  FMargin = Value;
  Invalidate();
}

// -1 asks Paint to work the gap out; no other value is refused.
void TSpeedButton::SetSpacing(int32_t Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  Invalidate();
}

void TSpeedButton::SetFlat(bool Value) {
  if (Value == FFlat) return;
  FFlat = Value;
  Invalidate();
}

void TSpeedButton::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Invalidate();
}

void TSpeedButton::SetDown(bool Value) {
  // A button outside any group (index 0) can never stay down.
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  // Value differs from FDown here, so this refuses only raising: a down button whose group forbids
  // all-up stays down.
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  FState = Value ? TSpeedButtonState::bsExclusive : TSpeedButtonState::bsUp;
  Invalidate();
  // FDown is set before the broadcast because each sibling reads sender->Down() to decide whether
  // to raise itself.
  if (Value) UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int32_t Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  // This broadcasts even when the button is up, so the siblings at least copy its AllowAllUp.
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool Value) {
  if (Value == FAllowAllUp) return;
  FAllowAllUp = Value;
  UpdateExclusive();
}

// Tells the other buttons of the group (same parent, same index) about this
// one: they raise themselves when it went down, and share AllowAllUp.
void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || Parent() == nullptr) return;
  TMessage m;
  m.Msg = CM_BUTTONPRESSED;
  m.WParam = WPARAM(FGroupIndex);
  m.LParam = reinterpret_cast<LPARAM>(this);
  m.Result = 0;
  // Each control of the parent gets the message in its Dispatch, which ignores it when the index
  // differs or the sender is itself.
  Parent()->Broadcast(m);
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // self turns null if the OnMouseDown handler frees the button, and then no field is touched.
  TComponentRef<TSpeedButton> self(this);
  TGraphicControl::MouseDown(Button, Shift, X, Y);  // OnMouseDown first
  if (!self || Button != TMouseButton::mbLeft || !Enabled()) return;
  // An up button shows bsDown while pressed, and a latched one keeps bsExclusive; FDragging lets
  // MouseMove and MouseUp act only on presses that began here.
  if (!FDown) {
    FState = TSpeedButtonState::bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TSpeedButton> self(this);
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!self || !FDragging) return;
  // The right and bottom edges are outside: with Width 23, X = 23 counts as leaving.
  const bool inside = X >= 0 && X < Width() && Y >= 0 && Y < Height();
  TSpeedButtonState now = FDown ? TSpeedButtonState::bsExclusive : TSpeedButtonState::bsUp;
  // While dragging, the pressed look follows the pointer in and out; a latched button stays
  // bsExclusive either way.
  if (inside) now = FDown ? TSpeedButtonState::bsExclusive : TSpeedButtonState::bsDown;
  if (now != FState) {
    FState = now;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TSpeedButton> self(this);
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!self || !FDragging || Button != TMouseButton::mbLeft) return;
  FDragging = false;
  const bool inside = X >= 0 && X < Width() && Y >= 0 && Y < Height();
  // A plain button only springs back up, but a grouped one toggles only when released inside.
  if (FGroupIndex == 0) {
    FState = TSpeedButtonState::bsUp;
    Invalidate();
  } else if (inside) {
    // SetDown may refuse to raise the button, so FState is resynced from FDown afterwards instead
    // of from the requested value.
    SetDown(!FDown);
    FState = FDown ? TSpeedButtonState::bsExclusive : TSpeedButtonState::bsUp;
    Invalidate();
  } else {
    FState = FDown ? TSpeedButtonState::bsExclusive : TSpeedButtonState::bsUp;
    Invalidate();
  }
  // The click fires only for a release inside, even when SetDown refused the toggle.
  if (inside) Click();
}

void TSpeedButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Group notices end here and never reach the base Dispatch.
    case CM_BUTTONPRESSED: {
      auto* sender = reinterpret_cast<TSpeedButton*>(Message.LParam);
      if (int32_t(Message.WParam) == FGroupIndex && sender != nullptr && sender != this) {
        // A sibling that went down raises this one; this one stays down when the sender only
        // changed group or AllowAllUp while up.
        if (sender->Down() && FDown) {
          FDown = false;
          FState = TSpeedButtonState::bsUp;
          Invalidate();
        }
        FAllowAllUp = sender->AllowAllUp();
      }
      return;
    }
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
      const bool enter = Message.Msg == CM_MOUSEENTER;
      // A notice that names another control is passed on unchanged.
      if (Message.LParam != 0 && reinterpret_cast<TControl*>(Message.LParam) != this) break;
      // Disabled buttons do not track hover, and only the flat look changes with it, so only flat
      // buttons repaint.
      if (enter != FMouseInControl && Enabled()) {
        FMouseInControl = enter;
        if (FFlat) Invalidate();
      }
      break;
    }
    case CM_ENABLEDCHANGED:
      if (!Enabled()) {
        // Disabling ends hover and any drag, so a later release neither toggles nor clicks.
        FMouseInControl = false;
        FDragging = false;
      }
      Invalidate();
      break;
    case CM_TEXTCHANGED: Invalidate(); break;
    case CM_DIALOGCHAR:
      // The caption's accelerator acts as a click released on the button.
      if (IsAccel(uint32_t(Message.WParam), Caption()) && Enabled() && Visible() && Parent() != nullptr &&
          Parent()->Showing()) {
        // This is the same toggle as a release inside the button in MouseUp.
        if (FGroupIndex != 0) {
          SetDown(!FDown);
          FState = FDown ? TSpeedButtonState::bsExclusive : TSpeedButtonState::bsUp;
          Invalidate();
        }
        // Result 1 marks the character as used, and the return keeps it from the base Dispatch.
        Message.Result = 1;
        Click();
        return;
      }
      break;
    default: break;
  }
  TGraphicControl::Dispatch(Message);
}

// Image index State of the strip, or the first one greyed when the disabled
// image is missing.
void TSpeedButton::DrawGlyph(int32_t X, int32_t Y, TSpeedButtonState State) {
  if (FGlyph->Empty() || FGlyph->Width() <= 0) return;
  // w is the width of one image, so a 64 by 16 strip of 4 gives 16.
  const int32_t w = FGlyph->Width() / FNumGlyphs, h = FGlyph->Height();
  // A strip narrower than its count, such as 3 pixels for 4 images, has nothing to draw.
  if (w <= 0) return;
  int32_t index = int32_t(State);
  // A state with no image of its own falls back to image 0.
  if (index >= FNumGlyphs) index = 0;
  TCanvas* src = FGlyph->Canvas();
  // The bottom-left pixel names the colour treated as see-through in both the embossed and the
  // normal path.
  const TColor clear = src->Pixels(0, h - 1);
  TCanvas* dst = Canvas();
  if (State == TSpeedButtonState::bsDisabled && FNumGlyphs < 2) {
    // Embossed: every opaque pixel in clBtnHighlight one pixel down-right,
    // then in clBtnShadow.
    const TColor light = TColor(ColorToRGB(clBtnHighlight)), shadow = TColor(ColorToRGB(clBtnShadow));
    // The highlight pass goes first, so the shadow pass covers it wherever the two overlap.
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (src->Pixels(x, y) != clear)
            SetPixel(dst->Handle(), X + x + (pass == 0 ? 1 : 0), Y + y + (pass == 0 ? 1 : 0),
                     COLORREF(pass == 0 ? light : shadow));
    return;
  }
  // The source starts at index times w, so image 2 of 16-pixel images is read from x = 32; pixels
  // of the clear colour are skipped.
  TransparentStretchBlt(dst->Handle(), X, Y, w, h, FGlyph->Handle(), index * w, 0, w, h, COLORREF(clear));
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  const TRect client{0, 0, Width(), Height()};
  // FState holds bsDisabled only while the button is disabled, and becoming enabled again restores
  // it from FDown.
  if (!Enabled())
    FState = TSpeedButtonState::bsDisabled;
  else if (FState == TSpeedButtonState::bsDisabled)
    FState = FDown ? TSpeedButtonState::bsExclusive : TSpeedButtonState::bsUp;
  const bool pushed = FState == TSpeedButtonState::bsDown || FState == TSpeedButtonState::bsExclusive;
  HDC dc = c->Handle();

  TRect inside = client;
  if (!FFlat) {
    uint32_t state = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
    if (pushed) state |= DFCS_PUSHED;
    // DFCS_ADJUSTRECT shrinks inside to the face within the frame, so the checker below stays
    // inside the frame.
    DrawFrameControl(dc, &inside, DFC_BUTTON, state);
  } else {
    // An up flat transparent button leaves the parent's background showing, but a pushed one is
    // always filled.
    if (!FTransparent || pushed) {
      c->Brush()->SetColor(Color());
      c->FillRect(client);
    }
    // A flat button shows a border only when pushed or under the pointer: sunken for pushed,
    // raised for hover.
    if (pushed || (FMouseInControl && Enabled())) {
      TRect r = client;
      DrawEdge(dc, r, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    InflateRect(inside, -1, -1);
  }
  // A hovered flat button hides the checker and shows its sunken edge instead.
  if (FState == TSpeedButtonState::bsExclusive && (!FFlat || !FMouseInControl)) {
    // The latched look: a checker of the face and the highlight.
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Each row starts one pixel further right than the row above it, so the lit pixels alternate
    // like a chessboard.
    for (int32_t y = inside.Top; y < inside.Bottom; ++y)
      for (int32_t x = inside.Left + ((y - inside.Top) & 1); x < inside.Right; x += 2) SetPixel(dc, x, y, light);
  }

  // Layout of the glyph and the caption within the client area.
  const int32_t offset = pushed ? 1 : 0;
  c->Font()->Assign(Font());
  dc = c->Handle();  // selects the font just assigned into the DC
  const String caption = Caption();
  TRect textSize{0, 0, 0, 0};
  if (!caption.empty()) {
    String s = caption;
    // DT_CALCRECT only measures: textSize gets the caption's width and height with the font just
    // selected.
    DrawText(dc, s, &textSize, DT_CALCRECT | DT_SINGLELINE);
  }
  // gw is the width of one image, and both gw and gh are 0 for an empty glyph.
  const int32_t gw = FGlyph->Empty() ? 0 : FGlyph->Width() / FNumGlyphs, gh = FGlyph->Empty() ? 0 : FGlyph->Height();
  const bool horz = FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphRight;
  const int32_t extent = horz ? Width() : Height();
  const int32_t glyphLen = horz ? gw : gh, textLen = horz ? textSize.Width() : textSize.Height();
  int32_t spacing = FSpacing, margin = FMargin;
  // A gap is only needed when both the glyph and the caption are present.
  if (glyphLen == 0 || textLen == 0) spacing = 0;
  if (margin == -1) {
    if (spacing == -1) {
      // With both automatic, margin, gap and far margin are equal: Width 100, glyph 16 and text 40
      // give spacing = margin = (100-16-40)/3 = 14.
      spacing = (extent - glyphLen - textLen) / 3;
      margin = spacing;
    } else {
      // The whole block is centred: Width 100 with spacing 4 gives margin (100-60+1)/2 = 20.
      margin = (extent - (glyphLen + spacing + textLen) + 1) / 2;
    }
  } else if (spacing == -1) {
    // The gap takes half of what remains: margin 5 gives (100-5-16-40)/2 = 19.
    spacing = (extent - margin - glyphLen - textLen) / 2;
  }
  // The cross axis centres each part, rounding up: Height 22 and gh 16 give (22-16+1)/2 = 3.
  TPoint glyphAt{(Width() - gw + 1) / 2, (Height() - gh + 1) / 2};
  TPoint textAt{(Width() - textSize.Width() + 1) / 2, (Height() - textSize.Height() + 1) / 2};
  switch (FLayout) {
    case TButtonLayout::blGlyphLeft:
      glyphAt.X = margin;
      textAt.X = margin + gw + spacing;
      break;
    case TButtonLayout::blGlyphRight:
      // For the right and bottom layouts, the glyph sits against the far margin and the text ends
      // one gap before it.
      glyphAt.X = Width() - margin - gw;
      textAt.X = glyphAt.X - spacing - textSize.Width();
      break;
    case TButtonLayout::blGlyphTop:
      glyphAt.Y = margin;
      textAt.Y = margin + gh + spacing;
      break;
    case TButtonLayout::blGlyphBottom:
      glyphAt.Y = Height() - margin - gh;
      textAt.Y = glyphAt.Y - spacing - textSize.Height();
      break;
  }
  // When pushed, the glyph and the caption shift one pixel right and down.
  DrawGlyph(glyphAt.X + offset, glyphAt.Y + offset, FState);
  if (!caption.empty()) {
    TRect tr{textAt.X + offset, textAt.Y + offset, textAt.X + offset + textSize.Width(),
             textAt.Y + offset + textSize.Height()};
    StdDrawCaption(dc, caption, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE, Enabled(),
                   COLORREF(ColorToRGB(Font()->Color())));
  }
}

// ================================================================================
// TSplitter
// ================================================================================

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  // The splitter starts 3 by 100, aligned left, with the horizontal-split cursor.
  SetBounds(0, 0, 3, 100);
  SetAlign(TAlign::alLeft);
  SetCursor(crHSplit);
  FParentColor = true;
}

TSplitter::~TSplitter() {
  // Both steps also end any drag that is still running when the splitter is destroyed.
  UnhookFocusedKeys();
  ReleaseLineDC();
}

void TSplitter::SetBeveled(bool Value) {
  if (Value == FBeveled) return;
  FBeveled = Value;
  Invalidate();
}

void TSplitter::RequestAlign() {
  TGraphicControl::RequestAlign();
  // A cursor other than the two split cursors was set on purpose and is kept.
  if (Cursor() != crHSplit && Cursor() != crVSplit) return;
  SetCursor(Horizontal() ? crHSplit : crVSplit);
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  TRect r{0, 0, Width(), Height()};
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  if (!FBeveled) return;
  // A light line pair down-right of a dark one: a groove along the bar.
  if (Horizontal())
    InflateRect(r, -1, 2);
  else
    InflateRect(r, 2, -1);
  OffsetRect(r, 1, 1);
  StdFrame(c, r, clBtnHighlight);
  OffsetRect(r, -2, -2);
  StdFrame(c, r, clBtnShadow);
}

TControl* TSplitter::FindControl() {
  TWinControl* parent = Parent();
  if (parent == nullptr) return nullptr;
  // The probe is one pixel outside the edge that Align names: Left-1 for alLeft and Left+Width for
  // alRight.
  TPoint p{Left(), Top()};
  switch (Align()) {
    case TAlign::alLeft: p.X -= 1; break;
    case TAlign::alRight: p.X += Width(); break;
    case TAlign::alTop: p.Y -= 1; break;
    case TAlign::alBottom: p.Y += Height(); break;
    default: return nullptr;
  }
  for (int32_t i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    // Only a visible, enabled control with the same Align can be the neighbour, and the first one
    // that contains the probe wins.
    if (c == this || !c->Visible() || !c->Enabled() || c->Align() != Align()) continue;
    TRect r = c->BoundsRect();
    // A neighbour collapsed to nothing still touches.
    if (r.Width() == 0) r.Left -= 1;
    if (r.Height() == 0) r.Top -= 1;
    if (PtInRect(r, p)) return c;
  }
  return nullptr;
}

void TSplitter::CalcSplitSize(int32_t X, int32_t Y, int32_t& NewSize, int32_t& Split) {
  // Split is how far the pointer has moved along the drag axis since the press.
  Split = Horizontal() ? X - FDownPos.X : Y - FDownPos.Y;
  int32_t s = 0;
  switch (Align()) {
    case TAlign::alLeft: s = FControl->Width() + Split; break;
    case TAlign::alRight: s = FControl->Width() - Split; break;
    case TAlign::alTop: s = FControl->Height() + Split; break;
    case TAlign::alBottom: s = FControl->Height() - Split; break;
    default: break;
  }
  // Clamping: alLeft with width 100 and Split 30 gives s 130; with FMaxSize 120, NewSize is 120
  // and Split falls back to 20, so the line stops at the limit.
  NewSize = std::clamp(s, FMinSize, std::max(FMinSize, FMaxSize));
  if (s != NewSize) {
    if (Align() == TAlign::alRight || Align() == TAlign::alBottom)
      Split += s - NewSize;
    else
      Split += NewSize - s;
  }
}

// A handler that frees the splitter refuses the size.
bool TSplitter::CanResize(int32_t& NewSize) {
  bool accept = true;
  // accept starts true, and the handler may also change NewSize.
  return FireEvent(OnCanResize, this, NewSize, accept) && accept;
}

bool TSplitter::DoCanResize(int32_t& NewSize) {
  const bool ok = CanResize(NewSize);
  // With AutoSnap on and MinSize 30, a size of 30 or less becomes 0 and collapses the neighbour.
  if (ok && NewSize <= FMinSize && FAutoSnap) NewSize = 0;
  return ok;
}

void TSplitter::Moved() { FireEvent(OnMoved, this); }

void TSplitter::AllocateLineDC() {
  // The DC is taken once per drag and drawn on in the parent's client coordinates, the same ones
  // Left and Top use.
  if (FLineDC != nullptr || Parent() == nullptr) return;
  FLineWnd = Parent()->Handle();
  FLineDC = GetDCEx(FLineWnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  // The rsLine style leaves FBrush null, so DrawLine falls back to DSTINVERT.
  if (FResizeStyle == TResizeStyle::rsPattern) {
    // A one-pixel checker: every other pixel inverted.
    TBitmap pattern;
    pattern.SetPixelFormat(TPixelFormat::pf24bit);
    pattern.SetSize(8, 8);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) SetPixel(pattern.Canvas()->Handle(), x, y, ((x + y) & 1) != 0 ? 0xFFFFFF : 0);
    FBrush = CreatePatternBrush(pattern.Handle());
  }
}

void TSplitter::ReleaseLineDC() {
  // Nulling the handles makes a second call, such as the destructor's after StopSizing, do
  // nothing.
  if (FLineDC != nullptr) ReleaseDC(FLineWnd, FLineDC);
  FLineDC = nullptr;
  FLineWnd = nullptr;
  if (FBrush != nullptr) DeleteObject(FBrush);
  FBrush = nullptr;
}

// Inverts the bar at the split; a second call erases it.
void TSplitter::DrawLine() {
  if (FLineDC == nullptr) return;
  // Both inversions undo themselves when repeated, so FLineVisible tracks whether a line is on
  // screen for MouseUp and CancelSizing.
  FLineVisible = !FLineVisible;
  TPoint p{Left(), Top()};
  if (Horizontal())
    p.X += FSplit;
  else
    p.Y += FSplit;
  if (FBrush != nullptr) {
    HGDIOBJ old = SelectObject(FLineDC, FBrush);
    PatBlt(FLineDC, p.X, p.Y, Width(), Height(), PATINVERT);
    SelectObject(FLineDC, old);
  } else {
    PatBlt(FLineDC, p.X, p.Y, Width(), Height(), DSTINVERT);
  }
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TSplitter> self(this);
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (!self || Button != TMouseButton::mbLeft) return;
  // The neighbour is looked up on each press, and without one FControl stays null and every later
  // drag handler returns early.
  FControl = FindControl();
  FDownPos = TPoint{X, Y};
  if (FControl == nullptr) return;
  // The neighbour may grow until the rest of the parent keeps MinSize.
  TWinControl* parent = Parent();
  const bool horz = Horizontal();
  // Client width 500, MinSize 30, visible side controls of 100 (neighbour), 3 and 50 give
  // 500-30-153+100 = 417.
  FMaxSize = (horz ? parent->ClientWidth() : parent->ClientHeight()) - FMinSize;
  for (int32_t i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    const TAlign a = c->Align();
    if (horz && (a == TAlign::alLeft || a == TAlign::alRight)) FMaxSize -= c->Width();
    if (!horz && (a == TAlign::alTop || a == TAlign::alBottom)) FMaxSize -= c->Height();
  }
  FMaxSize += horz ? FControl->Width() : FControl->Height();
  FOldSize = horz ? FControl->Width() : FControl->Height();
  // FStartSize is kept for Escape, while FOldSize is what MouseUp compares against to decide on
  // OnMoved.
  FStartSize = FOldSize;
  // At the press point Split comes out 0, so the first line covers the splitter itself.
  CalcSplitSize(X, Y, FNewSize, FSplit);
  HookFocusedKeys();
  if (FResizeStyle == TResizeStyle::rsLine || FResizeStyle == TResizeStyle::rsPattern) {
    AllocateLineDC();
    DrawLine();
  }
}

void TSplitter::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TSplitter> self(this);
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!self || FControl == nullptr || !Shift.Contains(TShiftStateItem::ssLeft)) return;
  int32_t newSize = 0, split = 0;
  CalcSplitSize(X, Y, newSize, split);
  // A refused size leaves the line and the neighbour where they were.
  if (!DoCanResize(newSize)) return;
  const bool line = FResizeStyle == TResizeStyle::rsLine || FResizeStyle == TResizeStyle::rsPattern;
  // The old line is erased before FSplit changes and drawn again after, keeping the inversions in
  // pairs.
  if (line) DrawLine();
  FNewSize = newSize;
  FSplit = split;
  if (FResizeStyle == TResizeStyle::rsUpdate) {
    const int32_t old = FOldSize;
    // A false result means the splitter was freed during the live resize, so no field is touched.
    if (!UpdateControlSize()) return;
    FOldSize = old;  // OnMoved waits for the release
  }
  if (line) DrawLine();
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TComponentRef<TSplitter> self(this);
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!self || FControl == nullptr || Button != TMouseButton::mbLeft) return;
  // The line is erased before the resize, or it would stay inverted on the parent.
  if (FLineVisible) DrawLine();
  // This is read before UpdateControlSize, which overwrites FOldSize.
  const bool changed = FNewSize != FOldSize;
  if (!UpdateControlSize()) return;
  StopSizing();
  // OnMoved runs after StopSizing, so its handler sees a splitter that is no longer dragging.
  if (changed) Moved();
}

namespace {

// The neighbour on the side Align names takes Size, its far edge kept.
void SizeNeighbour(TControl* Control, TAlign Align, int32_t Size) {
  switch (Align) {
    case TAlign::alLeft: Control->SetWidth(Size); break;
    case TAlign::alTop: Control->SetHeight(Size); break;
    case TAlign::alRight:
      // The far edge stays put: Left 300 and Width 100 resized to 120 give Left 280.
      Control->SetBounds(Control->Left() + Control->Width() - Size, Control->Top(), Size, Control->Height());
      break;
    case TAlign::alBottom:
      Control->SetBounds(Control->Left(), Control->Top() + Control->Height() - Size, Control->Width(), Size);
      break;
    default: break;
  }
}

}  // namespace

// The neighbour's OnResize, and the parent's realignment and paint after
// it, may free the splitter (or the parent): nothing of it is touched then,
// and the parent aligns again.
bool TSplitter::UpdateControlSize() {
  if (FControl == nullptr) return true;
  const int32_t size = FNewSize;
  // An unchanged size only records FOldSize and triggers no realignment.
  if (size == (Horizontal() ? FControl->Width() : FControl->Height())) {
    FOldSize = size;
    return true;
  }
  const TComponentRef<TSplitter> self(this);
  const TComponentRef<TWinControl> parent(Parent());
  // Alignment is held off during the resize, so the parent aligns once in EnableAlign and not
  // halfway through.
  parent->DisableAlign();
  SizeNeighbour(FControl, Align(), size);
  if (parent) parent->EnableAlign();
  if (parent) parent->Update();
  if (!self) return false;
  FOldSize = size;
  return true;
}

void TSplitter::HookFocusedKeys() {
  // Escape reaches the focused window and not the splitter, so that window's procedure is hooked;
  // without a focused control there is no Escape cancel.
  TWinControl* target = ::FindControl(GetFocus());
  // Only one hook is kept at a time.
  if (target == nullptr || FKeyControl) return;
  FKeyControl = target;
  FKeyHookId = target->HookWindowProc([self = this, target](TMessage& Message) {
    // The hook may be removed while it runs: nothing captured is used after.
    TSplitter* splitter = self;
    // Escape is swallowed only during a drag; every other message goes on to the hooked window.
    if (Message.Msg == WM_KEYDOWN && Message.WParam == VK_ESCAPE && splitter->FControl != nullptr) {
      splitter->CancelSizing();
      Message.Result = 0;
      return;
    }
    target->CallNextWindowProc(splitter->FKeyHookId, Message);
  });
}

void TSplitter::UnhookFocusedKeys() {
  if (FKeyControl) FKeyControl->UnhookWindowProc(FKeyHookId);
  FKeyControl = nullptr;
  FKeyHookId = 0;
}

// Puts the neighbour back to its size at the press; no OnMoved.
void TSplitter::CancelSizing() {
  // FNewSize is set back to the start size and applied through the same path as a release.
  if (FControl == nullptr) return;
  if (FLineVisible) DrawLine();
  FNewSize = FStartSize;
  if (!UpdateControlSize()) return;
  StopSizing();
  // After StopSizing FControl is null, so the release that follows returns early and fires no
  // OnMoved.
  SetMouseCapture(false);
}

void TSplitter::StopSizing() {
  UnhookFocusedKeys();
  // A null FControl is what ends the drag for the mouse handlers and the Escape hook.
  FControl = nullptr;
  FLineVisible = false;
  ReleaseLineDC();
}

// ================================================================================
// TScrollBox
// ================================================================================

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  // A scroll box starts at 185 by 41 and is not a tab stop.
  SetBounds(0, 0, 185, 41);
  FControlStyle.Include(TControlStyleItem::csCaptureMouse);
  FControlStyle.Include(TControlStyleItem::csClickEvents);
  FControlStyle.Include(TControlStyleItem::csSetCaption);
  FControlStyle.Include(TControlStyleItem::csDoubleClicks);
  SetTabStop(false);
}

void TScrollBox::SetBorderStyle(TBorderStyle Value) {
  // Any style other than bsSingle counts as bsNone.
  if (Value != TBorderStyle::bsSingle) Value = TBorderStyle::bsNone;
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // The border is an extended window style that is only set at creation in CreateParams, so the
  // window is rebuilt.
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  if (FBorderStyle == TBorderStyle::bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}
