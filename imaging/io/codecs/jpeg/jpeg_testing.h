// Helpers of the JPEG codec's tests: encode and decode through memory
// streams, walk and splice segments, and make small pictures.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/streams.h"

namespace jpegtest {

using Bytes = std::vector<uint8_t>;

// A picture whose colours vary along both axes (and a red, green, blue
// stripe pattern in the top rows), ie24RGB.
inline void MakePicture(TIEBitmap& Bitmap, int32_t Width, int32_t Height) {
  Bitmap.Allocate(Width, Height, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < Height; ++y) {
    auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    for (int32_t x = 0; x < Width; ++x) {
      row[x * 3 + 0] = static_cast<uint8_t>(x * 255 / (Width > 1 ? Width - 1 : 1));    // blue
      row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / (Height > 1 ? Height - 1 : 1));  // green
      row[x * 3 + 2] = static_cast<uint8_t>(255 - x * 128 / (Width > 1 ? Width : 1));  // red
    }
  }
}

// One colour everywhere (TRGB order: blue, green, red).
inline void MakeFlat(TIEBitmap& Bitmap, int32_t Width, int32_t Height, uint8_t R, uint8_t G, uint8_t B) {
  Bitmap.Allocate(Width, Height, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < Height; ++y) {
    auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y));
    for (int32_t x = 0; x < Width; ++x) {
      row[x * 3 + 0] = B;
      row[x * 3 + 1] = G;
      row[x * 3 + 2] = R;
    }
  }
}

inline Bytes StreamBytes(TMemoryStream& Stream) {
  const auto* p = static_cast<const uint8_t*>(Stream.Memory());
  return Bytes(p, p + Stream.Size());
}

struct TEncodeResult {
  Bytes Data;
  bool Aborted = false;
};

// Writes Bitmap with the record's choices; Setup adjusts a fresh record.
inline TEncodeResult Encode(TIEBitmap& Bitmap, const std::function<void(TIOParamsVals&)>& Setup = nullptr) {
  TIOParamsVals params;
  params.JPEGQuality = 90;
  if (Setup) Setup(params);
  TMemoryStream stream;
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  IEEncodeJPEG(&stream, &Bitmap, params, progress);
  return TEncodeResult{StreamBytes(stream), abort.load()};
}

struct TDecodeOptions {
  bool ParamsOnly = false;
  bool KeepYCbCr = false;
  bool ReadMetadata = true;
  bool InvertCMYK = false;
  const Bytes* Tables = nullptr;
  int64_t Position = 0;  // where the read starts in Data
};

// Reads Data into Bitmap and Params; answers the abort flag.
inline bool Decode(const Bytes& Data, TIEBitmap& Bitmap, TIOParamsVals& Params,
                   const TDecodeOptions& Options = TDecodeOptions()) {
  TCustomMemoryStream stream;
  stream.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  stream.SetPosition(Options.Position);
  TCustomMemoryStream tables;
  if (Options.Tables != nullptr)
    tables.SetPointer(Options.Tables->data(), static_cast<int64_t>(Options.Tables->size()));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  IEDecodeJPEG(&stream, Options.Tables != nullptr ? &tables : nullptr, &Bitmap, Params, progress, Options.ParamsOnly,
               Options.KeepYCbCr, Options.ReadMetadata, Options.InvertCMYK, true);
  return abort.load();
}

// One marker segment of a file, up to the first SOS.
struct TSegment {
  uint8_t Marker = 0;
  size_t Offset = 0;  // of the FF byte
  size_t Length = 0;  // the whole segment: FF, marker, length field and payload
};

inline std::vector<TSegment> Segments(const Bytes& Data) {
  std::vector<TSegment> out;
  size_t p = 2;  // after SOI
  while (p + 4 <= Data.size() && Data[p] == 0xFF) {
    TSegment s;
    s.Marker = Data[p + 1];
    s.Offset = p;
    s.Length = 2 + (static_cast<size_t>(Data[p + 2]) << 8 | Data[p + 3]);
    out.push_back(s);
    if (s.Marker == 0xDA) break;
    p += s.Length;
  }
  return out;
}

// Every marker of a file in order, walked by the segments' lengths and past
// each scan's entropy-coded data (where FF stands before 00, a restart
// marker or another FF), so that bytes inside a segment, a table holding
// FF DA say, are never taken for a marker. Markers without a segment (SOI,
// EOI, TEM) have a Length of 2. Ends where the bytes stop being markers.
inline std::vector<TSegment> AllSegments(const Bytes& Data) {
  std::vector<TSegment> out;
  const auto standalone = [](uint8_t M) { return M == 0xD8 || M == 0xD9 || M == 0x01; };
  size_t p = 0;
  while (p + 2 <= Data.size() && Data[p] == 0xFF) {
    if (Data[p + 1] == 0xFF) {  // fill bytes
      ++p;
      continue;
    }
    TSegment s{Data[p + 1], p, 2};
    if (!standalone(s.Marker)) {
      if (p + 4 > Data.size()) break;
      s.Length = 2 + (size_t{Data[p + 2]} << 8 | Data[p + 3]);
    }
    out.push_back(s);
    p += s.Length;
    if (s.Marker != 0xDA) continue;
    // The entropy-coded data runs to the next FF that starts a marker.
    while (p + 1 < Data.size() &&
           !(Data[p] == 0xFF && Data[p + 1] != 0x00 && !(Data[p + 1] >= 0xD0 && Data[p + 1] <= 0xD7)))
      ++p;
  }
  return out;
}

// Where each scan's SOS marker stands.
inline std::vector<size_t> ScanStarts(const Bytes& Data) {
  std::vector<size_t> at;
  for (const TSegment& s : AllSegments(Data))
    if (s.Marker == 0xDA) at.push_back(s.Offset);
  return at;
}

// How much of the picture the scan headers of a file send, told from the
// headers alone: every component, every band of coefficients of each, and
// every band to its last bit (a sequential scan sends them all).
struct TScriptSent {
  bool EveryBand = false;
  bool EveryBit = false;
};

inline TScriptSent ScriptSent(const Bytes& Data) {
  std::vector<uint8_t> ids;
  bool progressive = false;
  // Per component and coefficient: -1 never sent, else the lowest bit sent.
  std::vector<std::array<int, 64>> low;
  for (const TSegment& s : AllSegments(Data)) {
    // The payload, as far as the file holds it.
    const uint8_t* p = Data.data() + s.Offset + 4;
    const size_t n =
        s.Length > 4 ? std::min(s.Length, Data.size() - s.Offset) - std::min<size_t>(4, Data.size() - s.Offset) : 0;
    const bool frame = s.Marker >= 0xC0 && s.Marker <= 0xCF && s.Marker != 0xC4 && s.Marker != 0xC8 && s.Marker != 0xCC;
    if (frame && ids.empty() && n >= 6) {
      progressive = (s.Marker & 3) == 2;
      for (size_t c = 0; c < p[5] && 6 + 3 * c < n; ++c) ids.push_back(p[6 + 3 * c]);
      low.assign(ids.size(), {});
      for (auto& l : low) l.fill(-1);
    }
    if (s.Marker != 0xDA || n < 1 || n < 1 + 2 * size_t{p[0]} + 3) continue;
    const size_t count = p[0];
    const uint8_t ss = progressive ? p[1 + 2 * count] : 0, se = progressive ? p[2 + 2 * count] : 63;
    const int al = progressive ? p[3 + 2 * count] & 15 : 0;
    for (size_t i = 0; i < count; ++i) {
      const auto id = std::find(ids.begin(), ids.end(), p[1 + 2 * i]);
      if (id == ids.end()) continue;
      auto& l = low[size_t(id - ids.begin())];
      for (int k = ss; k <= std::min<int>(se, 63); ++k)
        l[size_t(k)] = l[size_t(k)] < 0 ? al : std::min(l[size_t(k)], al);
    }
  }
  TScriptSent sent{!low.empty(), !low.empty()};
  for (const auto& l : low)
    for (const int b : l) {
      sent.EveryBand = sent.EveryBand && b >= 0;
      sent.EveryBit = sent.EveryBit && b == 0;
    }
  return sent;
}

inline Bytes PayloadOf(const Bytes& Data, const TSegment& S) {
  return Bytes(Data.begin() + static_cast<ptrdiff_t>(S.Offset + 4),
               Data.begin() + static_cast<ptrdiff_t>(S.Offset + S.Length));
}

// A segment of Marker with Payload.
inline Bytes Segment(uint8_t Marker, const Bytes& Payload) {
  Bytes s{0xFF, Marker, static_cast<uint8_t>((Payload.size() + 2) >> 8), static_cast<uint8_t>(Payload.size() + 2)};
  s.insert(s.end(), Payload.begin(), Payload.end());
  return s;
}

inline Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes out;
  for (const auto& p : Parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text(const std::string& S) { return Bytes(S.begin(), S.end()); }

// Data with Insert placed right after SOI (or at Offset).
inline Bytes InsertAt(const Bytes& Data, size_t Offset, const Bytes& Insert) {
  Bytes out(Data.begin(), Data.begin() + static_cast<ptrdiff_t>(Offset));
  out.insert(out.end(), Insert.begin(), Insert.end());
  out.insert(out.end(), Data.begin() + static_cast<ptrdiff_t>(Offset), Data.end());
  return out;
}

// Data with as many empty comments as the reader keeps segments right after
// SOI, then Extra: Extra's segments, and the file's own, stand past the kept
// ones.
inline Bytes PastTheKept(const Bytes& Data, const Bytes& Extra) {
  Bytes padding;
  const Bytes comment = Segment(0xFE, {});
  for (int32_t i = 0; i < IEJPEGMaxSavedMarkers; ++i) padding.insert(padding.end(), comment.begin(), comment.end());
  return InsertAt(Data, 2, Join({padding, Extra}));
}

// Data without the segments of Marker before SOS.
inline Bytes RemoveSegments(const Bytes& Data, uint8_t Marker) {
  Bytes out = Data;
  auto segs = Segments(Data);
  for (auto it = segs.rbegin(); it != segs.rend(); ++it)
    if (it->Marker == Marker)
      out.erase(out.begin() + static_cast<ptrdiff_t>(it->Offset),
                out.begin() + static_cast<ptrdiff_t>(it->Offset + it->Length));
  return out;
}

// Data with its segments of Marker moved past the kept ones.
inline Bytes MovedPastTheKept(const Bytes& Data, uint8_t Marker) {
  Bytes moved;
  for (const TSegment& s : Segments(Data))
    if (s.Marker == Marker)
      moved.insert(moved.end(), Data.begin() + static_cast<ptrdiff_t>(s.Offset),
                   Data.begin() + static_cast<ptrdiff_t>(s.Offset + s.Length));
  return PastTheKept(RemoveSegments(Data, Marker), moved);
}

// The largest difference of one channel between two ie24RGB bitmaps of the
// same size; -1 when their shapes differ.
inline int32_t MaxDifference(TIEBitmap& A, TIEBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat()) return -1;
  const int32_t n = A.Width() * IEBitsPerPixel(A.PixelFormat()) / 8;
  int32_t worst = 0;
  for (int32_t y = 0; y < A.Height(); ++y) {
    const auto* a = static_cast<const uint8_t*>(A.ScanLine(y));
    const auto* b = static_cast<const uint8_t*>(B.ScanLine(y));
    for (int32_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int32_t{a[i]} - int32_t{b[i]}));
  }
  return worst;
}

}  // namespace jpegtest
