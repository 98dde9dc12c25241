// Makes a kept EXIF APP1 payload ("Exif", two zero bytes, a TIFF structure)
// true to the picture written with it. Every write stays inside bytes that
// only the value or entry written owns: nothing is written over the TIFF
// header, another whole directory's count, entries or next-directory link,
// or the bytes of any other entry's value or embedded picture (crafted
// blocks let values overlap); only a dropped picture's bytes are cleared
// whatever value lies on them. A value whose bytes another shares is
// written to fresh bytes at the block's end instead. What cannot be made
// true is dropped: an entry, an embedded picture, or the whole block.
#pragma once

#include <cstdint>
#include <vector>

struct TIEEXIFPatch {
  int32_t Width = 0, Height = 0;  // the picture written; 0 leaves the sizes alone
  int32_t DpiX = 0, DpiY = 0;     // 0 leaves the resolution alone
  bool Upright = false;           // the reader turned the pixels by the orientation it read
  // The picture is no longer the one the embedded pictures show: the
  // thumbnail (the chain after the first directory), the previews of
  // IFD0's SubIFDs (tag 330), the strips, tiles and JPEG the picture's own
  // directories name, the previews of a maker note and every other JPEG
  // picture the block holds go.
  bool DropThumbnail = false;
};

// TIFF offset of the 12-byte directory entry whose orientation the reader
// applies to the picture: the first tag 274 of the header's first directory,
// whatever its type and count, found by the same directory load as the TIFF
// reader's. -1 when the reader finds none.
int64_t IEEXIFOrientationEntry(const uint8_t* Tiff, int64_t Size);

// Patches Payload in place (it grows by a few bytes when a value must move
// off bytes another value owns; it never exceeds one JPEG segment). The
// orientation entry becomes SHORT, count 1, value 1 when Upright; the first
// directory's resolution and the sizes of the picture's own directories
// become the target's; with DropThumbnail the bytes of every embedded
// picture are cleared, the thumbnail is unlinked, the entries that named
// pictures are removed (those of a maker note of a known layout are made to
// name nothing, IEReadMakerNote), an IPTC-NAA value loses its datasets that
// hold a picture (IEIPTCWithoutPictures), a JPEG picture found by its
// markers where nothing names it (in a value no reader takes apart, or in
// bytes no value owns) is cleared, and the bytes at the block's end that
// held only what went are cut off. A JPEG picture the decoder reads whole
// is its own bytes (IEJPEGPictureLength), whatever length names it, and
// they go whatever value lies on them; a picture known only by its length
// entries (strips, tiles, a JPEG offset where no picture starts, or one the
// decoder cannot read whole) keeps the bytes of the values lying on it, and
// one whose end nothing tells ends where the next value or directory
// begins. Every other byte of a kept value stays. Directories
// reached only through the chain or SubIFDs describe other pictures and
// keep their sizes; a directory that runs past the block is damage: only
// the entries that lie in it whole are read, as the readers read them, and
// its bytes are no structure but whatever else lies there.
// Whether or not the pictures go, the entries of a maker note of a known
// layout that name a preview beyond the block (in the file around it, which
// a block written anew does not keep) are made to name nothing.
// An entry that cannot be patched and would no longer be true is removed
// from its directory. False when the block cannot be made true at all: it
// must not be written.
bool IEPatchEXIFBlock(std::vector<uint8_t>& Payload, const TIEEXIFPatch& Patch);
