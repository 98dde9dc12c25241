// The shapes that vector objects are made of, drawn on any canvas in screen
// pixels: arrow lines, angles with their value, rulers with ticks or their
// length. Each grows Box by what it touched. The view's drawing and its mouse
// editing (rubber shapes) both use them.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/views/vector/ievect.h"
#include "platform/gui/canvas.h"

inline constexpr int32_t IEVUnsetPoint = -1000000;
// The empty box every drawing starts from.
inline constexpr TRect IEVEmptyPaintBox{2000000000, 2000000000, -2000000000, -2000000000};

void IEVGrowBox(TRect& Box, int32_t X, int32_t Y);

struct TIEVArrowHead {
  int32_t HalfWidth, Length, Notch;
};
// The head of size class K (the pen width) at zoom Z.
TIEVArrowHead IEVArrowHead(int32_t K, double Z);

// The charset of drawn and edited text by the system's language: Greek or
// Russian there, the default elsewhere.
uint8_t IEVCharset();

// ffFixed with the given precision and digits, "." whatever the locale.
struct TIEVNumberFormat {
  int32_t Precision = 15;
  int32_t Digits = 2;
  String Format(double Value) const;
};

void DrawArrowLine(TCanvas* Canvas, TPoint Start, TPoint End, double Z, int32_t SizeClass, bool Arrow, TRect& Box);

// Nothing when the first point is unset (x = IEVUnsetPoint).
void DrawAngle(TCanvas* Canvas, const std::array<TPoint, 3>& Points, double Z, int32_t PenWidth, TColor Colour,
               const TIEVNumberFormat& Number, TRect& Box);

struct TIEVRuler {
  TPoint Start, End;
  TIELogFontA Font;
  double Z = 1;
  uint8_t Style = 2;
  int32_t PenWidth = 1;
  TColor Colour = clBlack;
  TIEUnits Unit = TIEUnits::ieuPIXELS;
  double UnitPerPixelX = 1, UnitPerPixelY = 1;
  TIEVNumberFormat Number;
};
// Answers the number of ticks drawn. Tick levels (0.1, 0.5 and 1 unit) that
// would come closer than one pixel apart are left out, so a fine unit at a
// low resolution cannot flood the paint with millions of ticks.
int32_t DrawRuler(TCanvas* Canvas, const TIEVRuler& Ruler, TRect& Box);

// Distance of a point to an ellipse in Box (half its width and height as
// radii): to the spokes from the centre when Filled, else to the outline's
// chords; whole pixels for Filled.
double EllipseDistance(int32_t X, int32_t Y, const TRect& Box, bool Filled);
