// The previews a camera's maker note holds, read in place inside its EXIF
// block by the layouts of the notes that carry them: each note keeps its
// directory where its header says, in its own byte order, with offsets
// counted from its own base.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/io/codecs/exif/iepictures.h"

// Bytes [First, Last) of a TIFF block.
using TIEByteRange = std::pair<int64_t, int64_t>;

// One directory of a maker note.
struct TIENoteDir {
  int64_t Offset = 0;  // of its entry count in the block
  int64_t Count = 0;   // entries
  int64_t Entry(int64_t I) const { return Offset + 2 + 12 * I; }
  int64_t End() const { return Entry(Count); }
};

// A preview's bytes [First, Last). Measured: the picture's own, as the
// decoder read them. Otherwise as far as its length entry or its value's
// count tells (Last is -1 where nothing tells it), and Reach tells where its
// markers and coded data reach.
struct TIENotePicture {
  int64_t First = 0, Last = -1;
  bool Measured = false;
  int64_t Reach = 0;
};

struct TIEMakerNote {
  bool Known = false;  // a layout was recognised and its first directory read
  bool Little = false;
  TIEByteRange Header{0, 0};
  // Its directories: the first, the one the layout names, and those its IFD
  // entries point to; none lies on another.
  std::vector<TIENoteDir> Dirs;
  std::vector<TIEByteRange> Values;  // the other values of its entries that lie in the block whole
  // The previews: each picture's own bytes where the decoder reads it whole
  // (IEJPEGPictureLength), not the span a length entry or a value's count
  // gives; otherwise that span.
  std::vector<TIENotePicture> Pictures;
  // Block positions of the entries that name a preview: its offset and
  // length (also where the offset points beyond the block), or an entry
  // whose value is the picture.
  std::vector<int64_t> Links;
  // Those of Links that name a preview beyond the block, in the file around
  // it: a block written anew leaves those bytes behind.
  std::vector<int64_t> LinksBeyond;
  // Block positions of its directories' next links that name bytes beyond
  // the block.
  std::vector<int64_t> NextBeyond;
  // Entries whose values lie past the block, wholly or in part, or that
  // name a directory of the note beyond it: bytes a block written anew does
  // not hold.
  std::vector<int64_t> ValuesBeyond;
};

// The note whose value is Tiff[At, At + Length) of a block in the byte order
// Little; its previews measured through Measure, or, without one, known by
// what the note tells of them.
// Not Known for a layout without previews or a note that does not read as
// its layout says; nothing is then told about its bytes.
TIEMakerNote IEReadMakerNote(const uint8_t* Tiff, int64_t Size, bool Little, int64_t At, int64_t Length,
                             TIEPictureMeasure* Measure);

// Makes the entry at Entry name nothing: its count and its value field
// become 0. It keeps its place, as every other entry and value does (some
// readers find a note's base by where its values start after its
// directory).
void IEClearNoteEntry(uint8_t* Tiff, int64_t Entry);
