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

#include "platform/rtl/sets.h"

class TIEMeasureBudget;

struct TIEEXIFPatch {
  int32_t Width = 0, Height = 0;  // the picture written; 0 leaves the sizes alone
  int32_t DpiX = 0, DpiY = 0;     // 0 leaves the resolution alone
  // DpiX x DpiY is the resolution the source's headers told as the reader
  // takes them (or the default where none did), not one set since: the
  // first directory's entries that tell it already stay as they are.
  bool DpiAsRead = false;
  bool Upright = false;  // the reader turned the pixels by the orientation it read
  // The picture is no longer the one the embedded pictures show: the
  // thumbnail (the chain after the first directory), the previews of
  // IFD0's SubIFDs (tag 330), the strips, tiles and JPEG the picture's own
  // directories name, the previews of a maker note and every other JPEG
  // picture the block holds go.
  bool DropThumbnail = false;
  // The picture was only turned upright, which the user did not ask for:
  // the pictures that go are named (edPictures).
  bool TellPictures = false;
};

// What a kept block lost because it named bytes it does not hold (the rest
// of the file around it, which a block written anew leaves behind) or named
// them wrongly.
enum class TIEEXIFDropped : uint8_t {
  edThumbnail = 0,  // the chain after the first directory: its link, a directory or its thumbnail lay past the
                    // block, or a directory has an entry of a type no reader knows
  edDirectory = 1,  // a link to the EXIF, GPS, interoperability or SubIFDs directories: past the block, or to
                    // no directory (of no type a link has, negative, onto the header)
  edValue = 2,      // a value (or a maker note's, or a picture's data) past the block, wholly or in part
  edPictures = 3,   // the embedded pictures, with TellPictures: they show the picture before it was turned
  // A directory of the picture's own or a SubIFDs one that runs past the
  // block, lies on another (with an entry of a type no reader knows where
  // it is one of the picture's own), or whose entries lie on other data
  // that a patch must rewrite or a crop clears.
  edDirectoryDamaged = 4,
  // An UNDEFINED value lying on the header or a directory, or starting
  // where a value of another type does (a maker note's pointer gone astray).
  edValueAstray = 5,
  edValueOnPicture = 6,    // a value lying on a picture a crop clears (the thumbnail its directory names)
  edValueUnknownType = 7,  // an entry of a type no reader knows, where the embedded pictures go
  // Entries left as the source stored them though they must change or go:
  // the bytes a change would write lie under another value, which they
  // would alter, or their directory cannot be rewritten around them.
  edValueKept = 8,
};

// Why a block cannot be written.
enum class TIEEXIFRefused : uint8_t {
  erNone = 0,
  erNotTrue = 1,             // it cannot be made true to the picture written
  erCut = 2,                 // the first directory runs past its bytes
  erPictureOnStructure = 3,  // a picture of the source lies on its directories: no crop can clear it
  erPictureEndUnknown = 4,   // a picture of the source whose end no decoder tells runs on into its values
};

struct TIEEXIFPatchOutcome {
  TIEEXIFRefused Refused = TIEEXIFRefused::erNone;  // when the patch answered false
  Set<TIEEXIFDropped> Dropped;                      // what a kept block lost
  // A kept block tells no resolution though one was asked: it lacked the
  // entries, and one JPEG segment cannot hold it grown by them; or it tells
  // another, an entry of it left as stored (edValueKept).
  bool NoResolution = false;
};

// TIFF offset of the 12-byte directory entry whose orientation the reader
// applies to the picture: the first tag 274 of the header's first directory,
// whatever its type and count, found by the same directory load as the TIFF
// reader's. -1 when the reader finds none.
int64_t IEEXIFOrientationEntry(const uint8_t* Tiff, int64_t Size);

// Patches Payload in place (it grows by a few bytes when a value must move
// off bytes another value owns; it never exceeds one JPEG segment; its
// identifier ends in two zero bytes, whatever the second was). The
// orientation entry becomes SHORT, count 1, value 1 when Upright; the first
// directory's resolution (in inches: its unit becomes inches, and the
// values it lacks are added, IEAddMissingResolution, but where the header
// is one the TIFF reader takes for the 64-bit variant's, which must keep
// its first link; with DpiAsRead a
// directory that tells it already keeps its entries) and the sizes of the
// picture's own directories become the target's; with DropThumbnail the
// bytes of every embedded picture are cleared, the thumbnail is unlinked
// (and every chain after the picture's own directories ends), the entries
// that named pictures are removed (those of a maker note of a known layout are made to
// name nothing, IEReadMakerNote), an IPTC-NAA value loses its datasets that
// hold a picture (IEIPTCWithoutPictures), a JPEG picture found by its
// markers where nothing names it (in a value no reader takes apart, or in
// bytes no value owns) is cleared, and the bytes at the block's end that
// held only what went are cut off.
// A JPEG picture the decoder reads whole is its own bytes, whatever length
// names it, and they go whatever value lies on them; one found where
// nothing names it goes on to its EOI where that closes coded data the
// decoder did not need, bounded by the next value or directory. One whose
// end the decoder does not tell reaches the later of its told end and where its
// markers and coded data reach, bounded by the next value or directory, and
// keeps the bytes of the values lying on it; one whose markers and coded
// data run on past the next value or directory, over bytes no value or
// directory holds, has an end that cannot be told (cut or coded
// arithmetically alike): the block is refused, as it is when a picture lies
// on its directories. Pictures known
// only by their length entries (strips, tiles) keep the bytes of the values
// lying on them. Every other byte of a kept value stays. Directories reached
// only through the chain or SubIFDs describe other pictures and keep their
// sizes.
// On every road, what names bytes the block does not hold is untrue and goes,
// named in Outcome: a value past its end (its entry removed, a maker note's
// entry, or its pointer to a directory of its own beyond the block, made to
// name nothing), a link to the EXIF, GPS or interoperability directory of
// the wrong type, negative, past the end, or to a directory that runs past
// the end, or lies on another or on the header holding an entry of a type
// no reader knows (removed), an UNDEFINED value lying on the header or a
// directory or starting where a value of another type does (its entry
// removed: it owns no bytes; values that lie only over each other stay), on a crop a value lying on a picture a
// directory names (removed with it), and where the pictures go an entry of a type no reader knows (its bytes, if any,
// cannot be told apart), the chain after the first directory when one of its directories, values or pictures lies past
// the end, or one of its directories has an entry of a type no reader knows (ended), a SubIFDs entry naming such a
// directory (removed). A link onto the TIFF header, and a chain's next link into a value of the picture's own
// directories (but one a pointer gone astray named) where the bytes there
// read as no directory a writer made, name no directory and go as a link
// of the wrong type does; a sub-directory's next link, which
// no reader follows, ends unnamed. A number stored as a
// SHORT or a LONG, signed or not, or as the IFD type, is read as its value
// where it is not negative: such a pointer is followed (and written as a
// LONG, but for the IFD type's); a size is written in place, as a LONG
// where its type cannot hold it, and an entry that tells it already is
// left as it is. A block whose first directory runs past its end is cut.
// An entry is written only where its value must change, and only in the
// fields that change. An entry that cannot be patched and would no longer
// be true is removed from its directory; one whose directory's count lies
// under another value names nothing in place (count and value 0); one
// that can be neither, or whose fields to write lie under another value,
// stays as stored where its directory is sound and it names nothing past
// the block, named (edValueKept); but the orientation the reader applies,
// which would turn the picture a second time: the block is not true. The
// EXIF, GPS and
// interoperability directories cost
// only themselves: their next links, which no reader follows, are ended
// where they can be and left where another value's bytes hold them (one
// the block's end cuts is made whole, the block growing by its bytes); one
// that cannot be made true in place (it runs past the block or lies on
// another directory, or a picture a crop clears lies on it) goes with its
// pointer (edDirectoryDamaged). False
// when the block cannot be made true: it must not be written (Outcome
// says why). Every picture measured draws from Budget (the
// overload makes one for the block's bytes).
bool IEPatchEXIFBlock(std::vector<uint8_t>& Payload, const TIEEXIFPatch& Patch, TIEMeasureBudget& Budget,
                      TIEEXIFPatchOutcome* Outcome = nullptr);
bool IEPatchEXIFBlock(std::vector<uint8_t>& Payload, const TIEEXIFPatch& Patch, TIEEXIFPatchOutcome* Outcome = nullptr);
