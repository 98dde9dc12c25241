// One rule for the resolution a photo's headers tell, in dots per inch:
// the JPEG reader takes the picture's resolution by it, and a JPEG written
// of it with that resolution keeps each header that tells it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/model/containers/iephotoshop.h"

// Dots per inch of Value dots per inch, or per centimetre, to the nearest
// whole dot; 0 when it tells none (not above 0 once rounded, not a number,
// past what a 32-bit field holds).
int32_t IEDpiOf(double Value, bool Centimetres);

// What a photo's headers tell of its resolution.
struct TIEResolutionHeaders {
  // The JFIF header, when there is one: units 1 (inches) and 2
  // (centimetres) give its densities a size; 0 (an aspect ratio only) and
  // any other unit tell none.
  bool Jfif = false;
  uint8_t JfifUnit = 0;
  uint16_t JfifX = 0, JfifY = 0;
  // IFD0's XResolution and YResolution as stored (0 when missing or of a
  // type that holds no number) and its ResolutionUnit: 3 centimetres, 1 no
  // absolute unit (an aspect ratio only, telling no resolution, as a JFIF
  // unit 0 does), anything else inches, as without the tag.
  double ExifX = 0, ExifY = 0;
  int32_t ExifUnit = 2;
  // The first Photoshop ResolutionInfo's values, which count per inch
  // whatever unit they are shown in; 0 without one.
  double PhotoshopX = 0, PhotoshopY = 0;
};

// The resolution of the first header that tells one in both directions (at
// least 2 dots per inch: writers put 1 x 1 for none): the JFIF density, else
// IFD0's resolution, else Photoshop's. False, with X and Y untouched, when
// none does: the default resolution applies.
bool IEToldResolution(const TIEResolutionHeaders& Headers, int32_t& X, int32_t& Y);
// The same rule for one header: whether the JFIF density, IFD0's values in
// their unit, or Photoshop's values tell X x Y.
bool IEJfifTells(uint8_t Unit, uint16_t DensityX, uint16_t DensityY, int32_t X, int32_t Y);
bool IEExifTells(double ValueX, double ValueY, int32_t Unit, int32_t X, int32_t Y);
// Whether an EXIF or TIFF ResolutionUnit gives the values a size: all but 1.
constexpr bool IEExifUnitTells(int32_t Unit) { return Unit != 1; }
bool IEPhotoshopTells(double ValueX, double ValueY, int32_t X, int32_t Y);
// Whether the headers tell X x Y as written, whatever its size (a resolution
// of 1 dpi too): every header that tells one at all (above 0 in either
// direction; Photoshop's only with Photoshop) tells X x Y, and one does.
bool IEEveryHeaderTells(const TIEResolutionHeaders& Headers, int32_t X, int32_t Y, bool Photoshop);

// A Photoshop resource list (an APP13 payload: "Photoshop 3.0", a zero
// byte, then the resources).
constexpr uint16_t IEPhotoshopResolutionInfo = 0x03ED;
// ResolutionInfo: hRes (16.16), hResUnit, widthUnit, vRes (16.16), vResUnit,
// heightUnit, all big-endian.
constexpr size_t IEPhotoshopResolutionSize = 16;

// The values per inch of the first ResolutionInfo of Block long enough for
// them; false when it has none.
bool IEPhotoshopResolution(std::string_view Block, double& X, double& Y);
