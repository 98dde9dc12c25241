/*
 * Free helpers the codecs and views call directly: file size and zero-filled memory blocks,
 * integer and real powers, the angle at a polyline vertex, cubic Bezier sampling, line
 * constraining, sRGB to CIE L*a*b* and back, lenient float parsing, placeholder substitution and
 * base64 output. The only state is IECenterWindowHook and the sRGB tables, which are built once on
 * first use and only read afterwards. IERGBToCIELab checks each candidate L*a*b* value by running
 * it back through the same LabToRGB that IECIELabToRGB uses, so the two conversions agree.
 */
#include "imaging/model/pixels/ieroutines.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/rtl/arith.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

// Empty until a caller assigns it.
std::function<void(HWND__* Window)> IECenterWindowHook;

// ---- Files and memory ------------------------------------------------------------

bool IEDirectoryExists(const String& Path) { return DirectoryExists(Path); }

bool IEForceDirectories(const String& Path) {
  // An empty path raises before ForceDirectories is reached.
  if (Path.empty()) throw Exception("Cannot Create Directory");
  return ForceDirectories(Path);
}

int32_t IEGetFileSize(const String& FileName) {
  struct stat st;
  // Any stat failure or a directory gives -1.
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  // Sizes that do not fit int32 give -1 instead of a truncated value.
  if (st.st_size < 0 || st.st_size > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(st.st_size);
}

void* IEVirtualAlloc(int64_t Size) {
  // Sizes above half the address space are refused; calloc supplies the zero fill.
  if (Size <= 0 || static_cast<uint64_t>(Size) > std::numeric_limits<size_t>::max() / 2) return nullptr;
  return std::calloc(1, static_cast<size_t>(Size));
}

void IEVirtualFree(void*& Address) {
  std::free(Address);
  Address = nullptr;
}

// ---- Maths ------------------------------------------------------------------------------

double IEIntPower(double Base, int32_t Exponent) {
  // The magnitude in 64 bits: -(-2147483648) does not fit in int32.
  uint64_t n = Exponent < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(Exponent)) : static_cast<uint64_t>(Exponent);
  // Binary exponentiation, e.g. Base 3, Exponent 5 (binary 101): result 3 with x 9, then x 81,
  // then result 3*81 = 243.
  double result = 1, x = Base;
  while (n != 0) {
    if (n & 1) result *= x;
    x *= x;
    n >>= 1;
  }
  // A negative exponent takes the reciprocal at the end: 2^-2 computes 4, returns 0.25.
  return Exponent < 0 ? 1 / result : result;
}

double IEPower(double Base, double Exponent) {
  // Exponent 0 is tested first, so even 0^0 gives 1.
  if (Exponent == 0) return 1;
  if (Base == 0 && Exponent > 0) return 0;
  // Integral exponents skip the logarithm, so a negative base works: (-2)^3 = -8; -2147483648 is
  // outside the range tested and takes the exp/log path.
  if (std::trunc(Exponent) == Exponent && std::fabs(Exponent) <= 2147483647.0)
    return IEIntPower(Base, static_cast<int32_t>(Exponent));
  // Only fractional powers reach here; ln of a negative base or NaN has no real value.
  if (Base < 0 || std::isnan(Base)) throw EInvalidOp("Invalid floating point operation");
  return std::exp(Exponent * std::log(Base));
}

double IEAngleBetween(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  // a is P1->P2 and b is P2->P3; for (0,0),(1,0),(1,1) the dot product is 0, so c = 0 and the
  // angle is pi/2.
  const double ax = X2 - X1, ay = Y2 - Y1, bx = X3 - X2, by = Y3 - Y2;
  const double la = ax * ax + ay * ay, lb = bx * bx + by * by;
  if (la == 0 || lb == 0) return 0;
  // One square root of the product: for (anti)parallel integer vectors it is
  // exactly |dot|, so the quotient is exactly +-1 and never rounds past it.
  const double c = (ax * bx + ay * by) / std::sqrt(la * lb);
  // Rounding past +-1 would give arccos no real value; such a case returns 0.
  if (c > 1 || c < -1) return 0;
  return IEArcCos(c);
}

void IEBezierPoints(const TPoint& P0, const TPoint& P1, const TPoint& P2, const TPoint& P3, TPoint* Points,
                    int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) {
    // t runs from 1/Count to exactly 1 (i + 1), so P0 is skipped and the last point has k3 = 1,
    // i.e. P3; a Count of 0 or less writes nothing.
    const double t = static_cast<double>(i + 1) / Count, u = 1 - t;
    const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
    Points[i].X = static_cast<int32_t>(Round(k0 * P0.X + k1 * P1.X + k2 * P2.X + k3 * P3.X));
    Points[i].Y = static_cast<int32_t>(Round(k0 * P0.Y + k1 * P1.Y + k2 * P2.Y + k3 * P3.Y));
  }
}

void IEConstrainLine(int32_t X0, int32_t Y0, int32_t& X1, int32_t& Y1) {
  // 64-bit differences, so that extreme int32 coordinates cannot overflow.
  const int64_t dx = int64_t{X0} - X1, dy = int64_t{Y0} - Y1;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  if (ady > adx + 30) {
    X1 = X0;
    return;
  }
  if (adx > ady + 30) {
    Y1 = Y0;
    return;
  }
  // Moving the shorter or longer side by k makes both lengths equal: for start (0,0) and end
  // (10,20), adx 10 and ady 20 are within 30, k = 10, and the right-below branch moves X1 to 20,
  // giving (20,20).
  const int32_t k = static_cast<int32_t>(adx > ady ? adx - ady : ady - adx);
  const bool xShorter = adx < ady;
  if (dx < 0 && dy < 0) {  // end right-below: lengthen the shorter side
    if (xShorter)
      X1 = AddWrap32(X1, k);
    else
      Y1 = AddWrap32(Y1, k);
  } else if (dx > 0 && dy > 0) {  // end left-above: shorten the longer side
    // For end (-10,-20), adx is not larger, so Y1 moves by 10 to -10, giving (-10,-10).
    if (adx > ady)
      X1 = AddWrap32(X1, k);
    else
      Y1 = AddWrap32(Y1, k);
  } else if (dx > 0) {  // end left (and below or level): lengthen the shorter side
    // For end (-10,20), x is shorter, so X1 moves by 10 to -20, giving (-20,20).
    if (xShorter)
      X1 = SubWrap32(X1, k);
    else
      Y1 = AddWrap32(Y1, k);
  } else if (dy > 0) {  // end above (and right or level): lengthen the shorter side
    if (xShorter)
      X1 = AddWrap32(X1, k);
    else
      Y1 = SubWrap32(Y1, k);
  }
}

// ---- Lab colour --------------------------------------------------------------------------

namespace {
// sRGB (IEC 61966-2-1) levels as linear light, and back through the linear
// values halfway between two levels.
struct TSRGBTables {
  std::array<double, 256> Linear;
  // Bounds are the midpoints between two levels in encoded space, so a search through them rounds
  // to the nearest level.
  std::array<double, 255> Bounds;  // Bounds[k]: lowest linear value of level k + 1
  TSRGBTables() {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // Linear[i] is the linear light of level i (i / 255).
    for (int32_t i = 0; i < 256; ++i) Linear[size_t(i)] = linear(i / 255.0);
    for (int32_t k = 0; k < 255; ++k) Bounds[size_t(k)] = linear((k + 0.5) / 255.0);
  }
};
const TSRGBTables& SRGB() {
  // A function-local static is built once on first call; C++ makes that initialization
  // thread-safe.
  static const TSRGBTables tables;
  return tables;
}
uint8_t LinearToSRGB(double c) {
  const auto& b = SRGB().Bounds;
  // Values below the first bound, and NaN, which fails every comparison, give level 0.
  if (!(c >= b[0])) return 0;  // NaN too
  // upper_bound counts the bounds at or below c: between Bounds[0] and Bounds[1] gives 1, at or
  // above Bounds[254] gives 255, so no clamp is needed.
  return static_cast<uint8_t>(std::upper_bound(b.begin(), b.end(), c) - b.begin());
}
constexpr double kLabEpsilon = 216.0 / 24389.0, kLabKappa = 24389.0 / 27.0;
// The L*a*b* cube-root function, linear at or below kLabEpsilon; LabInverseF undoes it by testing
// the cube against the same threshold.
double LabF(double t) { return t > kLabEpsilon ? std::cbrt(t) : (kLabKappa * t + 16) / 116; }
double LabInverseF(double f) { return f * f * f > kLabEpsilon ? f * f * f : (116 * f - 16) / kLabKappa; }
// The white of chromaticity (x, y) as X and Z for Y = 1.
void WhiteXZ(double WhiteX, double WhiteY, double& Xn, double& Zn) {
  // The negated test also catches NaN; a chromaticity that is no white falls back to D65.
  if (!(WhiteX > 0.01 && WhiteY > 0.01 && WhiteX + WhiteY < 1)) {
    WhiteX = IED65WhiteX;
    WhiteY = IED65WhiteY;
  }
  Xn = WhiteX / WhiteY;
  Zn = (1 - WhiteX - WhiteY) / WhiteY;
}
TRGB LabToRGB(double L, double A, double B, double Xn, double Zn) {
  // L arrives on the 0..255 scale and is brought back to 0..100 before the inverse.
  const double fy = (L * 100 / 255 + 16) / 116, fx = fy + A / 500, fz = fy - B / 200;
  const double x = LabInverseF(fx) * Xn, y = LabInverseF(fy), z = LabInverseF(fz) * Zn;
  return MakeTRGB(LinearToSRGB(3.2404542 * x - 1.5371385 * y - 0.4985314 * z),
                  LinearToSRGB(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z),
                  LinearToSRGB(0.0556434 * x - 0.2040259 * y + 1.0572252 * z));
}
// The byte below and above V, clamped.
std::array<int32_t, 2> Neighbours(double V, int32_t Lo, int32_t Hi) {
  // E.g. 3.4 gives {3,4}, an integral 5 gives {5,5}, and 300 clamps to {255,255}.
  const double c = std::clamp(V, double(Lo), double(Hi));
  return {static_cast<int32_t>(std::floor(c)), static_cast<int32_t>(std::ceil(c))};
}
}  // namespace

void IERGBToCIELab(TCIELab& Lab, uint32_t Colour) {
  const TRGB src =
      MakeTRGB(static_cast<uint8_t>(Colour >> 16), static_cast<uint8_t>(Colour >> 8), static_cast<uint8_t>(Colour));
  const auto& lin = SRGB().Linear;
  const double r = lin[src.r], g = lin[src.g], b = lin[src.b];
  double xn, zn;
  WhiteXZ(IED65WhiteX, IED65WhiteY, xn, zn);
  const double fx = LabF((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / xn);
  const double fy = LabF(0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
  const double fz = LabF((0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / zn);
  // L* is scaled to 0..255 here, as LabToRGB expects it.
  const double exact[3] = {(116 * fy - 16) * 255 / 100, 500 * (fx - fy), 200 * (fy - fz)};
  // Of the bytes just below and above each value, the three whose colour
  // reads back nearest the source, then nearest the exact values: plain
  // rounding turns saturated colours by a few levels.
  double best[2] = {1e9, 1e9};
  for (int32_t l : Neighbours(exact[0], 0, 255))
    for (int32_t a : Neighbours(exact[1], -128, 127))
      for (int32_t bb : Neighbours(exact[2], -128, 127)) {
        const TRGB c = LabToRGB(l, a, bb, xn, zn);
        const int32_t dr = std::abs(c.r - src.r), dg = std::abs(c.g - src.g), db = std::abs(c.b - src.b);
        const double score[2] = {double(std::max({dr, dg, db})),
                                 std::abs(l - exact[0]) + std::abs(a - exact[1]) + std::abs(bb - exact[2])};
        // Only a strictly smaller score replaces the best; on a tie the earlier candidate (the
        // lower byte, since floor comes first) stays.
        if (!std::lexicographical_compare(score, score + 2, best, best + 2)) continue;
        std::copy(score, score + 2, best);
        Lab = TCIELab{static_cast<uint8_t>(l), static_cast<int8_t>(a), static_cast<int8_t>(bb)};
      }
}

void IECIELabToRGB(TRGB& Colour, const TCIELab& Lab, double WhiteX, double WhiteY) {
  double xn, zn;
  WhiteXZ(WhiteX, WhiteY, xn, zn);
  Colour = LabToRGB(Lab.l, Lab.a, Lab.b, xn, zn);
}

// ---- System and text ---------------------------------------------------------------------

double IEStrToFloatDef(const String& Text, double Default) {
  double v;
  // The first attempt uses the text exactly as given.
  if (TryStrToFloat(Text, v)) return v;
  String alt = Text;
  // Only the first separator is swapped; any later one is left as it is.
  size_t p = alt.find(',');
  if (p != String::npos)
    alt[p] = '.';
  else if ((p = alt.find('.')) != String::npos)
    alt[p] = ',';
  if (TryStrToFloat(alt, v)) return v;
  return Default;
}

void IEReplacePlaceholders(const String& Template, const String& V1, const String& V2, const String& V3,
                           const String& V4, String& Result) {
  const TReplaceFlags all{TReplaceFlag::rfReplaceAll};
  // V1 is always substituted, even when empty; the others only when non-empty.
  Result = StringReplace(Template, "%1%", V1, all);
  if (!V2.empty()) Result = StringReplace(Result, "%2%", V2, all);
  if (!V3.empty()) Result = StringReplace(Result, "%3%", V3, all);
  if (!V4.empty()) Result = StringReplace(Result, "%4%", V4, all);
}

// ---- Base64 -----------------------------------------------------------------------------

namespace {
constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void IEBase64EncodeTriplet(const uint8_t* Bytes, char* Out, int32_t Count) {
  // Bytes past Count are never read; e.g. one byte yields two characters and "==".
  const uint32_t v =
      (uint32_t{Bytes[0]} << 16) | (Count > 1 ? uint32_t{Bytes[1]} << 8 : 0) | (Count > 2 ? uint32_t{Bytes[2]} : 0);
  Out[0] = Base64Alphabet[(v >> 18) & 63];
  Out[1] = Base64Alphabet[(v >> 12) & 63];
  Out[2] = Count > 1 ? Base64Alphabet[(v >> 6) & 63] : '=';
  Out[3] = Count > 2 ? Base64Alphabet[v & 63] : '=';
}

void IEBase64EncodeStream(TStream* Stream, TStream* TextFile, int32_t LineLength) {
  // E.g. LineLength 76 gives 19 units, 57 input bytes and 76 characters per line; below 4 one unit
  // is still used.
  const int32_t unitsPerLine = std::max(LineLength / 4, 1);
  // One line of input at a time: 3 bytes per unit.
  std::vector<uint8_t> in(static_cast<size_t>(unitsPerLine) * 3);
  // The two extra characters hold the CR LF.
  std::vector<char> out(static_cast<size_t>(unitsPerLine) * 4 + 2);
  for (;;) {
    // Fill the whole line's input, so that only the stream's end can leave a
    // unit short.
    int32_t got = 0;
    const int32_t want = static_cast<int32_t>(in.size());
    // Read may return fewer bytes than asked, so it is repeated until the line's input is full or
    // the stream ends.
    while (got < want) {
      const int32_t n = Stream->Read(in.data() + got, want - got);
      if (n <= 0) break;
      got += n;
    }
    // Nothing read: an empty stream writes nothing, and a stream that ends exactly at a line
    // boundary gets no empty last line.
    if (got == 0) return;
    size_t len = 0;
    for (int32_t i = 0; i < got; i += 3) {
      IEBase64EncodeTriplet(in.data() + i, out.data() + len, std::min(3, got - i));
      len += 4;
    }
    out[len++] = '\r';
    out[len++] = '\n';
    TextFile->WriteBuffer(out.data(), static_cast<int64_t>(len));
    // A short read means the stream has ended, so that line was the last.
    if (got < want) return;
  }
}
