// Whether text can be read on its ground: every run of text drawn while a
// recorder lives is kept with the colours it lands on, and its contrast is
// measured against what a reader needs: 4.5:1, or 3:1 for disabled text and
// large text (24 pixels, or 18.67 pixels bold). Selected text in the
// system's own selection colours is the platform's, not a skin's, and is
// passed over.
#pragma once

#include <vector>

#include "platform/gui/text.h"
#include "platform/rtl/strings.h"
#include "skins/gen/raster.h"

class TWinControl;

// Keeps the runs of text drawn during its life (one recorder at a time; it
// is read on the thread that paints, while no other thread draws text).
class TInkRecorder {
 public:
  TInkRecorder();
  ~TInkRecorder();
  TInkRecorder(const TInkRecorder&) = delete;
  TInkRecorder& operator=(const TInkRecorder&) = delete;
  // The runs so far, each emboss or shadow folded into the text it
  // decorates and a text drawn again at its place kept once, in its last
  // colour; the recorder starts afresh.
  std::vector<TTextInk> Take();

 private:
  std::vector<TTextInk> FInks;
};

struct TReadabilityFault {
  String Where, Text;
  TRgb Ink, Ground;
  int32_t Ratio100 = 0, Needed100 = 0;
};
// "where: "text" 2.10:1, needs 4.50:1 (#RRGGBB on #RRGGBB)".
String Describe(const TReadabilityFault& F);

// The contrast of a run against the middle of its ground (by luminance),
// times 100, and the contrast it needs.
int32_t InkContrast100(const TTextInk& Ink);
int32_t NeededContrast100(const TTextInk& Ink, bool Disabled);

// Adds a fault, named Where, for each run below the contrast it needs.
void JudgeInks(const std::vector<TTextInk>& Inks, const String& Where, bool Disabled,
               std::vector<TReadabilityFault>& Faults);

// Every showing windowed control of Window, itself included, repainted on
// its own with the windows that are parts of it (a list's column header)
// and its text judged; a text is named by the control that shows it and
// judged as disabled when that control or one it sits in is.
std::vector<TReadabilityFault> WindowReadability(TWinControl* Window, const String& Where);

// A straight run of light pixels in a picture of a window: a bright header,
// grid line or edge in a dark skin. Light is what a dark ground cannot
// show without glaring: a contrast of 7:1 or more with black (a relative
// luminance of 0.3, the grey 150).
struct TLightBand {
  int32_t X = 0, Y = 0, Length = 0;
  bool Vertical = false;
};
// "light band of N pixels across from (X, Y)" or "... down from ...".
String Describe(const TLightBand& B);

// Every run of light pixels along a row or a column of Picture longer than
// MaxRun, outside the rectangles Skip (pictures a window shows). Text makes
// only short runs: a glyph's strokes are a few pixels long.
std::vector<TLightBand> LightBands(const TRaster& Picture, const std::vector<TRect>& Skip, int32_t MaxRun);
