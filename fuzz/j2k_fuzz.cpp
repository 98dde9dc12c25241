// The JPEG 2000 reader (JP2 files and code streams), as a Preview read and in
// full. A picture read whole, cut short (at its EOC, or where the bytes'
// hash says), is refused, is named damaged, or is still that same picture:
// never a part of it taken for the whole. A code stream whose tile-parts
// lead to its EOC, one of its tiles taken out (the EOC kept or not), is
// refused, names exactly that one tile missing, or reads as the same
// picture (the tile held no sample). One of its tile-parts taken out, of a
// tile that declares its count, is refused, or names that one tile
// incomplete before the EOC and the picture cut short without it.
#include <atomic>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "imaging/io/codecs/jpeg2000/iej2k.h"
#include "imaging/io/codecs/jpeg2000/j2k_testing.h"

namespace {

struct TPicture {
  bool Aborted = true;
  bool Named = false;
  TIELoadDamage Damage = TIELoadDamage::ldNone;
  int32_t TilesMissing = 0, TilesPartial = 0;
  TIEBitmap Bitmap;
};

// A full read of the first Size bytes, of pictures up to 2^22 pixels
// (larger ones count as refused).
void Decode(const std::vector<uint8_t>& Bytes, size_t Size, TPicture& P) {
  TCustomMemoryStream s;
  s.SetPointer(Size == 0 ? nullptr : Bytes.data(), int64_t(Size));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  TIOParamsVals params;
  IEDecodeJ2000(&s, &P.Bitmap, params, progress, true);
  if (abort || int64_t(params.Width) * params.Height > (int64_t(1) << 22)) return;
  s.SetPosition(0);
  IEDecodeJ2000(&s, &P.Bitmap, params, progress, false);
  P.Aborted = abort.load();
  P.Named = params.LoadDamage != TIELoadDamage::ldNone;
  P.Damage = params.LoadDamage;
  P.TilesMissing = params.LoadDamage == TIELoadDamage::ldTilesMissing ? params.LoadTilesMissing : -1;
  P.TilesPartial = params.LoadTilesPartial;
}

bool SameRows(TIEBitmap& A, TIEBitmap& B) {
  return fuzzreader::SameRows(A, B) && A.HasAlphaChannel() == B.HasAlphaChannel();
}

void TileTakenOutIsCounted(const std::vector<uint8_t>& Bytes, TPicture& Whole, uint32_t Hash) {
  const std::vector<j2ktest::TTilePartAt> parts = j2ktest::TilePartsOf(Bytes);
  const size_t n = Bytes.size();
  if (parts.size() < 2 || GetBE16(Bytes.data()) != 0xFF4F || parts.back().End != n - 2 ||
      GetBE16(&Bytes[n - 2]) != 0xFFD9)
    return;
  const uint32_t tile = parts[Hash % parts.size()].Tile;
  const bool eoc = (Hash >> 16) & 1;
  const std::vector<uint8_t> fewer = j2ktest::WithoutTiles(Bytes, {tile}, eoc);
  TPicture less;
  Decode(fewer, fewer.size(), less);
  fuzzreader::Check(less.Aborted || less.TilesMissing == 1 || (!less.Named && SameRows(less.Bitmap, Whole.Bitmap)));

  // A later tile-part of a tile that declares its count (TNsot).
  const j2ktest::TTilePartAt& part = parts[(Hash >> 8) % parts.size()];
  if (part.Index == 0 || Bytes[part.Begin + 11] < 2) return;
  const std::vector<uint8_t> shorter = j2ktest::WithoutTileParts(
      Bytes, [&](const j2ktest::TTilePartAt& P) { return P.Begin == part.Begin; }, eoc);
  TPicture partial;
  Decode(shorter, shorter.size(), partial);
  fuzzreader::Check(partial.Aborted ||
                    (eoc ? partial.Damage == TIELoadDamage::ldTilesPartial && partial.TilesPartial == 1
                         : partial.Damage == TIELoadDamage::ldCutShort));
}

void CutsAreRefusedOrWhole(const std::vector<uint8_t>& Bytes) {
  if (Bytes.size() < 16) return;
  TPicture whole;
  Decode(Bytes, Bytes.size(), whole);
  if (whole.Aborted || whole.Named) return;
  uint32_t h = 2166136261u;
  for (const uint8_t b : Bytes) h = (h ^ b) * 16777619u;
  for (const size_t cut : {Bytes.size() - 2, size_t(12 + (Bytes.size() - 12) * (h % 997) / 997)}) {
    TPicture head;
    Decode(Bytes, cut, head);
    if (!head.Aborted && !head.Named) fuzzreader::Check(SameRows(head.Bitmap, whole.Bitmap));
  }
  TileTakenOutIsCounted(Bytes, whole, h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IEFuzzReadProc(IEDecodeJ2000, data, size);
  CutsAreRefusedOrWhole(std::vector<uint8_t>(data, data + size));
  return 0;
}
