// The EXIF block parser over arbitrary bytes as an APP1 payload. It never
// throws, never reads outside the bytes, and leaves the record alone for a
// payload that is not "Exif", a zero byte, a byte and a TIFF header. The
// block written back from what it read holds no EXIF tag the source did not
// hold: no value of the shot is made up (but the resolution and orientation
// every block is written with).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/model/containers/ieifd.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The tags of a TIFF structure's first directory and of its EXIF
// directory, the latter offset by 0x10000 to tell them apart.
std::set<uint32_t> ExifTags(const uint8_t* Tiff, size_t Size) {
  std::set<uint32_t> tags;
  if (Size < 8) return tags;
  TCustomMemoryStream stream;
  stream.SetPointer(Tiff, int64_t(Size));
  const bool little = Tiff[0] == 'I';
  const auto load = [&](int64_t Offset, uint32_t Mark) {
    TIEIFDReader r;
    r.LittleEndian = little ? 1 : 0;
    r.Stream = &stream;
    int32_t pages = 0;
    if (Offset <= 0 || !IEIFDLoad(0, Offset, r, pages)) return r;
    for (const TIFDEntry& e : r.Entries)
      if (IEIFDIsFieldType(e.DataType)) tags.insert(Mark + e.Tag);
    return r;
  };
  const TIEIFDReader main = load(little ? GetLE32(Tiff + 4) : GetBE32(Tiff + 4), 0);
  if (IEIFDFindTag(34665, main) >= 0) load(IEIFDScalar(main, 34665, 0), 0x10000);
  return tags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IEInitImageIO();  // the LZW hooks, as in the program
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> bytes(data, data + size);  // exact size: reads past it are caught
  TIOParamsVals params;
  params.EXIFMake = "sentinel";
  bool loaded = true;
  try {
    loaded = IELoadEXIFFromBlock(bytes.data(), static_cast<int32_t>(bytes.size()), params);
  } catch (...) {
    Check(false);
  }
  const bool shaped = size >= 14 && std::memcmp(data, "Exif\0", 5) == 0 &&
                      ((data[6] == 'I' && data[7] == 'I') || (data[6] == 'M' && data[7] == 'M'));
  if (!shaped) Check(!loaded && !params.HasEXIFData && !params.EXIFThumbnail && params.EXIFMake == "sentinel");
  if (!loaded) return 0;
  Check(params.HasEXIFData);
  Check(params.EXIFThumbnail != nullptr);
  if (!params.EXIFThumbnail->IsEmpty()) Check(params.EXIFThumbnail->Width() > 0 && params.EXIFThumbnail->Height() > 0);

  std::vector<uint8_t> block;
  if (!IESaveEXIFToBlock(params, block) || block.size() < 14) return 0;
  const std::set<uint32_t> held = ExifTags(data + 6, size - 6);
  for (const uint32_t tag : ExifTags(block.data() + 6, block.size() - 6)) {
    const bool always = tag == 274 || tag == 282 || tag == 283 || tag == 296;
    Check(always || held.count(tag) > 0);
  }
  return 0;
}
