// Fuzz target for the JPEG writer that keeps the source's own metadata: the
// input is a JPEG's head (the segments after SOI), put before a small
// picture. The file is read with its orientation applied, written with the
// source's metadata as it is and as a changed picture, at a resolution set
// and at the one read, and read again: the written file must read, hold the
// picture at the size written, never be turned a second time; at a
// resolution set (where the source told none, also a caller's equal to the
// default the load gave) tell it (as other programs read it) unless the write named
// it as not written (or an EXIF entry left as stored), and in every Photoshop resolution resource it keeps; at
// the one read be read at it again, unless named, its JFIF header the
// source's as stored (or one telling none where the source had none), and
// a copy of a picture kept as it is must keep every resolution entry of
// IFD0 and every Photoshop resolution resource as stored, even where they
// disagree, and every IPTC dataset of whole Photoshop lists, however many
// segments a list takes (counted in the copy by a walk of the fuzz target's
// own, not by the reader under test); and a changed picture's file
// must hold no EXIF thumbnail of the source. An input that starts as a TIFF
// does is read as one and written as a JPEG that keeps its metadata,
// whatever size its blocks have: the JPEG must be written and read at the
// size written.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/io/codecs/exif/patchchecks_testing.h"
#include "imaging/io/codecs/exif/resolution_testing.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/contract/ieresolution.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/containers/ieifd.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string Text(TCustomMemoryStream& S) { return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// An 8 x 4 picture encoded once without metadata, and without the JFIF
// header the encoder writes, so that the input's headers tell the
// resolution: SOI, the image.
const std::string& Picture() {
  static const std::string bytes = [] {
    IEInitImageIO();  // the JPEG reader's EXIF parser, as in the program
    TImgIO io;
    io.IEBitmap()->Allocate(8, 4, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 8; ++x) *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(30 * x), uint8_t(60 * y), 90};
    io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
    TMemoryStream s;
    io.SaveJPEGStream(&s);
    std::string jpeg = Text(s);
    const size_t jfif = 2 + (size_t(uint8_t(jpeg[4])) << 8 | uint8_t(jpeg[5]));
    return jpeg.erase(2, jfif);
  }();
  return bytes;
}

void Read(TImgIO& Io, const std::string& Jpeg) {
  Io.Params().JPEGAdjustOrientation = true;
  TMemoryStream s;
  s.WriteBuffer(Jpeg.data(), int64_t(Jpeg.size()));
  s.SetPosition(0);
  Io.LoadJPEGStream(&s);
}

// Writes Io's picture with the metadata it keeps and reads the file into
// Back: it must read, at the size written; with Dpi, it must tell that
// resolution unless the write named it as not written.
void WriteAndReadBack(TImgIO& Io, TImgIO& Back, int32_t Dpi = 0) {
  const int32_t width = Io.IEBitmap()->Width(), height = Io.IEBitmap()->Height();
  Io.Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
  TMemoryStream written;
  Io.SaveJPEGStream(&written);
  Check(!Io.AbortFlag);
  // A resolution entry left as stored under another value is named so.
  Check(Dpi == 0 || Io.Params().JPEGLeftOut.Contains(TIEJPEGLeftOut::jlEXIFResolution) ||
        Io.Params().JPEGLeftOut.Contains(TIEJPEGLeftOut::jlEXIFValuesKept) ||
        restest::JpegTellsDpi(Text(written), Dpi));
  Check(Dpi == 0 || restest::PhotoshopTellsDpi(Text(written), Dpi));
  Read(Back, Text(written));
  Check(!Back.AbortFlag);
  Check(Back.IEBitmap()->Width() == width && Back.IEBitmap()->Height() == height);
}

bool IsTIFF(const uint8_t* Data, size_t Size) {
  return Size >= 4 && (std::memcmp(Data, "II*\0", 4) == 0 || std::memcmp(Data, "MM\0*", 4) == 0);
}

void KeepFromTIFF(const uint8_t* Data, size_t Size) {
  TImgIO io;
  io.Params().TIFFAdjustOrientation = true;
  TMemoryStream s;
  s.WriteBuffer(Data, int64_t(Size));
  s.SetPosition(0);
  io.LoadTIFFStream(&s);
  const int32_t width = io.IEBitmap()->Width(), height = io.IEBitmap()->Height();
  // Sides past libjpeg's limit fail the write by design.
  if (io.AbortFlag || width == 0 || height == 0 || width > 65500 || height > 65500) return;
  TImgIO back;
  WriteAndReadBack(io, back);
}

}  // namespace

std::string_view Payload(const TIEMarkerList& M, int32_t I) {
  return {reinterpret_cast<const char*>(M.MarkerData(I)), size_t(M.MarkerLength(I))};
}

// Entry V of Tiff with its value as the patch takes it: none for an entry
// of no TIFF type, LONGs for one of the IFD type, which it writes as such;
// Past where the value does not lie wholly in the block.
patchcheck::TValue AsPatched(std::string_view Tiff, bool Little, patchcheck::TValue V) {
  const int64_t size = V.Type == 13 ? 4 : V.Type >= 1 && V.Type <= 12 ? IEIFDTypeSize(V.Type) : 0;
  const int64_t bytes = int64_t(V.Count) * size;
  const int64_t at =
      bytes <= 4 ? V.Entry + 8 : GetOrdered32(reinterpret_cast<const uint8_t*>(Tiff.data()) + V.Entry + 8, Little);
  V.Type = V.Type == 13 ? 4 : V.Type;
  V.Past = at + bytes > int64_t(Tiff.size());
  V.Bytes = V.Past ? std::string() : std::string(Tiff.substr(size_t(at), size_t(bytes)));
  return V;
}

// The resolution entries of IFD0 (every one, a hostile block may repeat a
// tag) of the EXIF block the reader took, as stored, but those whose values
// lie past the block, which a copy loses or, where it cannot take the entry
// out, keeps with a count of 0: an entry of no value tells no resolution.
std::vector<patchcheck::TValue> ExifResolution(const TIEMarkerList& M) {
  std::vector<patchcheck::TValue> entries;
  const int32_t exif = IEJPEGExifMarker(M);
  // A block no longer than its identifier holds no directory.
  if (exif < 0 || Payload(M, exif).size() <= 6) return entries;
  const std::string_view tiff = Payload(M, exif).substr(6);
  const patchcheck::TBlockView view(tiff);
  for (const patchcheck::TValue& v : restest::IFD0ResolutionEntries(view)) {
    const patchcheck::TValue value = AsPatched(tiff, view.IsLittle(), v);
    if (!value.Past && value.Count != 0) entries.push_back(value);
  }
  return entries;
}

// The data of every Photoshop resolution resource among M's APP13 blocks,
// in their order.
std::vector<std::string> PhotoshopResolution(const TIEMarkerList& M) {
  std::vector<std::string> resources;
  for (int32_t i = 0; i < M.Count(); ++i) {
    if (M.MarkerType(i) != 0xED) continue;
    const std::string_view block = Payload(M, i);
    IEForEachPhotoshopResource(block, [&](const TIEPhotoshopResource& r) {
      if (r.Id == IEPhotoshopResolutionInfo) resources.emplace_back(block.substr(r.Data, r.Size));
    });
  }
  return resources;
}

// Whether the segments of M, a JFIF header aside, tell X x Y.
bool SegmentsTell(const TIEMarkerList& M, int32_t X, int32_t Y) {
  int32_t x = 0, y = 0;
  return IEJPEGToldResolution(M, TIEJFIFDensity(), x, y) && x == X && y == Y;
}

// The copy's JFIF header is the source's as stored; where the source had
// none, the copy has none or one that tells none. Where the copy's other
// segments no longer tell the X x Y the source's did (an EXIF block left out
// or cut to the picture) and the source's header did not tell it, it may
// carry that in dots per inch instead, the stored header's version kept.
bool JfifAsStored(const TIEJFIFDensity& Source, const TIEJFIFDensity& Copy, bool Lost, int32_t X, int32_t Y) {
  const bool carries = Lost && !(Source.Present && IEJfifTells(Source.Unit, Source.X, Source.Y, X, Y)) &&
                       Copy.Present && Copy.Unit == 1 && Copy.X == X && Copy.Y == Y &&
                       (!Source.Present || (Copy.Major == Source.Major && Copy.Minor == Source.Minor));
  if (carries) return true;
  if (Source.Present) return Copy == Source;
  return !Copy.Present || (Copy.Unit == 0 && Copy.X == 1 && Copy.Y == 1);
}

bool EXIFLeftOut(const Set<TIEJPEGLeftOut>& Left) {
  using L = TIEJPEGLeftOut;
  for (const L l : {L::jlEXIF, L::jlEXIFCut, L::jlEXIFNotTrue, L::jlEXIFPictureOnStructure, L::jlEXIFPictureEndUnknown})
    if (Left.Contains(l)) return true;
  return false;
}

// Whether a Photoshop list of the record ends inside a resource: damage
// that a list after it cannot be kept apart from whole.
bool CutList(const TIEMarkerList& M) {
  for (int32_t i = 0; i < M.Count(); ++i)
    if (M.MarkerType(i) == 0xED && IEJPEGPhotoshopRunsOn(std::string_view(
                                       reinterpret_cast<const char*>(M.MarkerData(i)), size_t(M.MarkerLength(i)))))
      return true;
  return false;
}

// The IPTC datasets a JPEG file holds, walked here apart from the reader
// under test, as readers take them: the APPn and COM segments before the
// first scan, the file's first APP0 aside; a Photoshop list joined with
// the Photoshop APP13 segments right after it while it ends inside a
// resource; in each APP13 the datasets of a list's first IPTC resource
// (whole or cut by the list's end), of any signature the resources before
// it have, or of the whole segment where it holds no list, from its first
// 0x1C on up to the first that does not fit.
namespace iptcwalk {

constexpr std::string_view kHeader("Photoshop 3.0\0", 14);
constexpr std::string_view kSignatures[] = {"8BIM", "PHUT", "AgHg", "DCSR", "MeSa"};

// The resources of List from its header on: Visit(id, data) for each whole
// one and one its end cuts; true when the list ends inside one.
template <typename F>
bool Resources(std::string_view List, F Visit) {
  for (std::string_view rest = List.substr(kHeader.size()); !rest.empty();) {
    const std::string_view sig = rest.substr(0, 4);
    bool known = false;
    for (const std::string_view s : kSignatures) known = known || s.starts_with(sig);
    if (!known) return false;
    if (rest.size() < 7) return true;
    const size_t name = (size_t(uint8_t(rest[6])) + 2) / 2 * 2;
    if (rest.size() < 6 + name + 4) return true;
    const auto* b = reinterpret_cast<const uint8_t*>(rest.data());
    const uint64_t size = GetBE32(b + 6 + name);
    const std::string_view data = rest.substr(6 + name + 4);
    Visit(uint16_t(b[4] << 8 | b[5]), data.substr(0, size_t(std::min<uint64_t>(size, data.size()))));
    if (data.size() < size) return true;
    rest = data.substr(size_t(std::min<uint64_t>(size + (size & 1), data.size())));
  }
  return false;
}

size_t Datasets(std::string_view Bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(Bytes.data());
  const int64_t end = int64_t(Bytes.size());
  int64_t pos = int64_t(std::min(Bytes.find('\x1C'), Bytes.size()));
  size_t count = 0;
  while (pos + 5 <= end && p[pos] == 0x1C) {
    int64_t length = (p[pos + 3] << 8) | p[pos + 4], start = pos + 5;
    if (p[pos + 3] & 0x80) {
      if (pos + 9 > end) break;
      length = std::abs(int64_t(int32_t(GetBE32(p + pos + 5))));
      start = pos + 9;
    }
    if (length > end - start) break;
    ++count;
    pos = start + length;
  }
  return count;
}

size_t InBlock(std::string_view Block) {
  if (!Block.starts_with(kHeader)) return Datasets(Block);
  std::string_view iptc;
  bool found = false;
  Resources(Block, [&](uint16_t Id, std::string_view Data) {
    if (!found && Id == 0x0404) iptc = Data, found = true;
  });
  return found ? Datasets(iptc) : 0;
}

size_t InFile(std::string_view Jpeg) {
  std::vector<std::pair<uint8_t, std::string_view>> segments;
  bool firstApp0 = true;
  for (size_t at = 2; at + 4 <= Jpeg.size() && uint8_t(Jpeg[at]) == 0xFF;) {
    const uint8_t marker = uint8_t(Jpeg[at + 1]);
    const size_t length = GetBE16(reinterpret_cast<const uint8_t*>(Jpeg.data()) + at + 2);
    if (marker == 0xDA || length < 2 || at + 2 + length > Jpeg.size()) break;
    const std::string_view payload = Jpeg.substr(at + 4, length - 2);
    at += 2 + length;
    if (marker == 0xE0 && firstApp0) {
      firstApp0 = false;
      continue;
    }
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) segments.emplace_back(marker, payload);
  }
  size_t count = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].first != 0xED) continue;
    std::string block(segments[i].second);
    const auto photoshop = [&](size_t k) {
      return k < segments.size() && segments[k].first == 0xED && segments[k].second.starts_with(kHeader);
    };
    while (photoshop(i) && photoshop(i + 1) && Resources(block, [](uint16_t, std::string_view) {}))
      block.append(segments[++i].second.substr(kHeader.size()));
    count += InBlock(block);
  }
  return count;
}

}  // namespace iptcwalk

// Writes Io's picture at the resolution read: the file must be read at it
// again where its headers can hold it, unless the write named it as not
// written; its JFIF header is the source's as stored; a copy of a picture
// whose kept segments stay as they are keeps IFD0's resolution entries and
// every Photoshop resolution resource as stored and every IPTC dataset of
// whole lists (a list longer than a segment goes over several: the reader
// joins only resource lists, so no APP13 it keeps is left out).
void WriteAtTheResolutionRead(TImgIO& Io, bool Stripped) {
  const TIOParamsVals& p = Io.Params();
  Stripped = Stripped || CutList(p.JPEGMarkers);
  const int32_t x = p.DpiX, y = p.DpiY, datasets = p.IPTCInfo.Count();
  const TIEJFIFDensity jfif = p.JPEGDensity;
  const std::vector<patchcheck::TValue> exif = ExifResolution(p.JPEGMarkers);
  const std::vector<std::string> photoshop = PhotoshopResolution(p.JPEGMarkers);
  const bool told = SegmentsTell(p.JPEGMarkers, x, y);
  Io.Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
  TMemoryStream written;
  Io.SaveJPEGStream(&written);
  Check(!Io.AbortFlag);
  const Set<TIEJPEGLeftOut> left = Io.Params().JPEGLeftOut;
  TImgIO back;
  Read(back, Text(written));
  Check(!back.AbortFlag);
  const TIOParamsVals& b = back.Params();
  const bool holds = x > 0 && y > 0 && x <= 0xFFFF && y <= 0xFFFF;
  Check(!holds || left.Contains(TIEJPEGLeftOut::jlEXIFResolution) || (b.DpiX == x && b.DpiY == y));
  Check(JfifAsStored(jfif, b.JPEGDensity, told && !SegmentsTell(b.JPEGMarkers, x, y), x, y));
  Check(Stripped || EXIFLeftOut(left) || ExifResolution(b.JPEGMarkers) == exif);
  Check(Stripped || PhotoshopResolution(b.JPEGMarkers) == photoshop);
  Check(Stripped || iptcwalk::InFile(Text(written)) == size_t(datasets));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > (1u << 20)) return 0;
  if (IsTIFF(Data, Size)) {
    KeepFromTIFF(Data, Size);
    return 0;
  }
  std::string source = Picture();
  source.insert(2, reinterpret_cast<const char*>(Data), Size);
  for (const bool changed : {false, true}) {
    TImgIO io;
    Read(io, source);
    const int32_t width = io.IEBitmap()->Width(), height = io.IEBitmap()->Height();
    if (io.AbortFlag || width == 0 || height == 0) return 0;
    TIOParamsVals& p = io.Params();
    p.PictureChanged = changed;
    {
      // A picture turned upright loses its pictures as a changed one does.
      const bool turned = p.JPEGAdjustOrientation && p.HasEXIFData && p.EXIFOrientation >= 2 && p.EXIFOrientation <= 8;
      TImgIO read;
      Read(read, source);
      read.Params().PictureChanged = changed;
      WriteAtTheResolutionRead(read, changed || turned);
    }
    int32_t toldX = 0, toldY = 0;
    if (!IEJPEGToldResolution(p.JPEGMarkers, p.JPEGDensity, toldX, toldY)) {
      // Where the source told none, a caller's value counts even when it is
      // the default the load gave.
      TImgIO set, back;
      Read(set, source);
      set.Params().PictureChanged = changed;
      set.Params().SetDpi(IEDefaultDpiX);
      WriteAndReadBack(set, back, IEDefaultDpiX);
    }
    p.SetDpi(150);
    p.DpiChanged = true;
    TImgIO back;
    WriteAndReadBack(io, back, 150);
    if (changed) Check(!back.Params().EXIFThumbnail || back.Params().EXIFThumbnail->IsEmpty());
  }
  return 0;
}
