// Makes a kept EXIF APP1 payload ("Exif", two zero bytes, a TIFF structure)
// true to the picture written with it. Every write stays inside the bytes of
// one value or rewrites one directory entry of its own directory; nothing is
// written over the TIFF header or over another directory's count, entries or
// next-directory link. What cannot be made true is dropped: an entry, the
// thumbnail, or the whole block.
#pragma once

#include <cstdint>
#include <vector>

struct TIEEXIFPatch {
  int32_t Width = 0, Height = 0;  // the picture written; 0 leaves the sizes alone
  int32_t DpiX = 0, DpiY = 0;     // 0 leaves the resolution alone
  bool Upright = false;           // the reader turned the pixels by the orientation it read
  bool DropThumbnail = false;     // the picture is no longer the one the thumbnail shows
};

// TIFF offset of the 12-byte directory entry whose orientation the reader
// applies to the picture: the first tag 274 of the header's first directory,
// whatever its type and count, found by the same directory load as the TIFF
// reader's. -1 when the reader finds none.
int64_t IEEXIFOrientationEntry(const uint8_t* Tiff, int64_t Size);

// Patches Payload in place. The orientation entry becomes SHORT, count 1,
// value 1 when Upright; the first directory's resolution and the sizes of
// the picture's directories become the target's; the thumbnail's bytes are
// cleared and unlinked when DropThumbnail. An entry that cannot be patched
// and would no longer be true is removed from its directory. False when the
// block cannot be made true at all: it must not be written.
bool IEPatchEXIFBlock(std::vector<uint8_t>& Payload, const TIEEXIFPatch& Patch);
