#include "imaging/io/codecs/exif/ieexifpatch.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "imaging/io/codecs/exif/ieexifresolution.h"
#include "imaging/io/codecs/exif/iemakernote.h"
#include "imaging/io/codecs/exif/iepictures.h"
#include "imaging/io/contract/ieresolution.h"
#include "imaging/model/containers/ieifd.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

constexpr int64_t kExifHeader = 6;  // "Exif" and two zero bytes
constexpr int64_t kTiffHeader = 8;
// What one JPEG segment holds after its length field.
constexpr int64_t kMaxPayload = 65533;
// A real block has five or six directories; a hostile one gets no more
// attention than this.
constexpr size_t kMaxDirectories = 64;
// Rounds of one patch: each may take out an entry or move a value.
constexpr int32_t kMaxRounds = 32;
// Strips of one embedded picture followed; a picture in more is not known.
constexpr int64_t kMaxStrips = 1024;
// A real block holds a picture or two that nothing names; one that holds
// more is not kept.
constexpr int32_t kMaxFoundPictures = 16;
constexpr int64_t kEntrySize = 12;
constexpr uint32_t kTypeIFD = 13;

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint32_t kInches = 2;
constexpr uint16_t kTagSubIFDs = 330;
// Directories of the picture itself: EXIF, GPS, interoperability.
constexpr uint16_t kOwnDirectoryTags[] = {0x8769, 0x8825, 0xA005};
// The one JPEG of a directory: its offset and length.
constexpr uint16_t kTagJPEGOffset = 513, kTagJPEGLength = 514;
// Offsets and lengths of the strips and tiles of embedded pictures.
constexpr uint16_t kPictureData[][2] = {{273, 279}, {324, 325}};
constexpr uint16_t kTagIptc = 33723;
constexpr uint16_t kTagMakerNote = 0x927C;
// Values that embed other blocks of the source, pictures among them: XMP and
// Photoshop's image resources.
constexpr uint16_t kEmbeddedBlocks[] = {700, 0x8649};
// What the picture's own directories lose with the embedded pictures.
constexpr uint16_t kDroppedTags[] = {kTagSubIFDs, 513, 514, 273, 279, 324, 325, 700, 0x8649};

template <size_t K>
bool OneOf(uint32_t Tag, const uint16_t (&Tags)[K]) {
  return std::find(std::begin(Tags), std::end(Tags), Tag) != std::end(Tags);
}

int64_t TypeSize(uint32_t Type) {
  switch (Type) {
    case IEIFD_BYTE:
    case IEIFD_ASCII:
    case IEIFD_SBYTE:
    case IEIFD_UNDEFINED: return 1;
    case IEIFD_SHORT:
    case IEIFD_SSHORT: return 2;
    case IEIFD_LONG:
    case IEIFD_SLONG:
    case IEIFD_FLOAT:
    case kTypeIFD: return 4;
    case IEIFD_RATIONAL:
    case IEIFD_SRATIONAL:
    case IEIFD_DOUBLE: return 8;
    default: return 0;
  }
}

// Types a number may be stored in: SHORT or LONG, signed or not, and the
// IFD type's LONGs.
bool IntegerType(uint32_t Type) {
  return Type == IEIFD_SHORT || Type == IEIFD_SSHORT || Type == IEIFD_LONG || Type == IEIFD_SLONG || Type == kTypeIFD;
}

// One directory of the block as it stands.
struct TDir {
  int64_t Offset = 0;
  int64_t Count = 0;  // as declared
  int64_t Whole = 0;  // entries that lie in the block
  // It runs past the block, or (another than the first) lies on a sound
  // directory walked before it: damage, of which only the entries that lie in the
  // block whole are read, as the readers read them; its bytes are no
  // structure but whatever else lies there.
  bool Damaged = false;
  // Describes another picture than the one written: the thumbnail (the
  // chain after the first directory), a SubIFDs preview, or a directory
  // reached only through one of them.
  bool Other = false;
  // Its next link's bytes are another directory's: it has none.
  bool NoLink = false;
  // What leads to it from the picture's own directories: the entry that
  // links it (a pointer or a SubIFDs entry) in directory ViaDir, or a next
  // link there (ViaLink: the chain); -1 for the first directory.
  int64_t Via = -1;
  int32_t ViaDir = -1;
  bool ViaLink = false;
  int64_t Entry(int64_t I) const { return Offset + 2 + kEntrySize * I; }
  int64_t Link() const { return Entry(Count); }
  int64_t End() const { return Link() + 4; }
  // A directory of the picture's own that a pointer leads to (EXIF, GPS,
  // interoperability): no reader follows its next link, and it can go
  // alone with its pointer.
  bool Sub() const { return !Other && Via >= 0; }
  // Such a directory, damaged: it goes with its pointer, as one past the
  // block does.
  bool Unlinkable() const { return Damaged && Sub(); }
};

// Bytes [First, Last) of the TIFF header or of a directory's structure.
using TRange = std::pair<int64_t, int64_t>;

// Sorted and joined.
std::vector<TRange> Merged(std::vector<TRange> Ranges) {
  std::sort(Ranges.begin(), Ranges.end());
  std::vector<TRange> merged;
  for (const TRange& r : Ranges) {
    if (!merged.empty() && r.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  return merged;
}

// Whether [First, Last) touches one of Ranges (merged).
bool Touches(const std::vector<TRange>& Ranges, int64_t First, int64_t Last) {
  const auto k =
      std::upper_bound(Ranges.begin(), Ranges.end(), First, [](int64_t v, const TRange& r) { return v < r.second; });
  return k != Ranges.end() && k->first < Last;
}

// Bytes an entry points to: its value, or the data of the picture its
// offsets name.
struct TOwned {
  int64_t First = 0, Last = 0;
  int64_t Entry = -1;  // TIFF offset of the entry
  bool Other = false;  // of a directory of another picture
  bool Picture = false;
  // A maker note read by its layout: its directories and values are told
  // apart, so its bytes as a whole protect nothing.
  bool Container = false;
  // A picture's own bytes, measured by its markers and coded data: they go
  // whatever value they lie in. A picture known only by a length entry
  // keeps the bytes of the values that lie in it.
  bool Measured = false;
  // A picture found by its markers whose end the decoder does not tell:
  // where its markers and coded data reach, and whether its end cannot be
  // told from its neighbours (reaching on past the next value or directory
  // over bytes none of them holds).
  int64_t Reach = 0;
  bool Undecided = false;
  // A value a crop's picture starts in, or a whole one lies on: it is cut
  // into anyway, so its bytes may as well be another picture's that walks
  // into it; it bounds no picture and tells no byte apart from one.
  bool GivenUp = false;
  // Of a directory reached through the first directory's chain: it goes
  // with the chain.
  bool Chain = false;
};

// A directory to walk: where it is, and what leads to it (TDir).
struct TLead {
  int64_t Offset = 0;
  int64_t Via = -1;
  int32_t ViaDir = -1;
  bool ViaLink = false;
};

// What a pass asks of the next round: to take entries out of a directory,
// to move an entry's value, to grow the block to Entry bytes, or only to
// walk the block again after a change in place.
struct TStep {
  enum TKind { skNone, skRemove, skMove, skGrow, skAgain };
  TStep(TKind K = skNone, int32_t D = -1, int64_t E = -1) : Kind(K), Dir(D), Entry(E) {}
  TKind Kind;
  int32_t Dir;
  int64_t Entry;              // TIFF offset of the entry
  std::vector<int64_t> More;  // further entries of Dir to take out with it
  // What the removal loses, named once it is done.
  Set<TIEEXIFDropped> Named;
  // The entry is a pointer whose directories go with it: those that are no
  // longer the picture's structure (Lose).
  std::vector<int64_t> Lost;
};

class TTiffBlock {
 public:
  // Original: the picture's own structure as the source had it, which no
  // value may be written over after an entry was taken out. Dropping: the
  // embedded pictures go, so their bytes protect nothing. Measure holds what
  // is known of the block's pictures from round to round; Dropped gathers
  // what the block loses as untrue.
  // Starts: where pictures start in the block as the source had it, which
  // the pictures dropped are found by, whatever the patch wrote since.
  // Phantoms: the sub-directories found to be none (Phantom) in earlier
  // rounds, when what they lay on may since have gone. Kept: the entries
  // left as stored in earlier rounds (Keep).
  TTiffBlock(uint8_t* Data, int64_t Size, const std::vector<TRange>& Original, bool Dropping,
             TIEPictureMeasure& Measure, const std::vector<int64_t>& Starts, Set<TIEEXIFDropped>& Dropped,
             std::set<int64_t>& Phantoms, std::set<int64_t>& Kept)
      : D(Data),
        N(Size),
        Little(Data[0] == 'I'),
        FOriginal(Original),
        FDropping(Dropping),
        FMeasure(Measure),
        FStarts(Starts),
        FDroppedKinds(Dropped),
        FPhantom(Phantoms),
        FKept(Kept) {
    Walk();
    CollectOwned();
  }
  // The TIFF header and the picture's own directories.
  std::vector<TRange> OwnStructure() const;

  // One pass of every patch. False when the block cannot be made true
  // (Refused says why); otherwise Step names an entry to take out, or whose
  // value to move, before the next pass.
  bool Pass(const TIEEXIFPatch& P, TStep& Step);
  TIEEXIFRefused Refused() const { return FRefused; }
  // After a pass: the first directory told the resolution as read, and kept it.
  bool ResolutionTold() const { return FResolutionTold; }
  // A resolution entry of the first directory stays as stored (Keep): the
  // block tells another resolution than the one written.
  bool ResolutionKept() const {
    return std::any_of(FKept.begin(), FKept.end(), [this](int64_t E) {
      return DirOf(E) == 0 && (U16(E) == 282 || U16(E) == 283 || U16(E) == kTagResolutionUnit);
    });
  }
  bool Remove(const TStep& S);
  bool Neutralise(const TStep& S);
  // Whether the step's entries may stay as stored: their directory lies
  // where it is told, on no other's bytes, and none names bytes past the
  // block, which no copy may name.
  bool MayStay(const TStep& S) const;
  // The entries of a step that can be neither taken out nor made to name
  // nothing stay as the source stored them, named: their directory is
  // sound, and what lies over them is not theirs to change.
  void Keep(const TStep& S);
  // A sub-directory that cannot be made true goes alone: Step becomes the
  // removal of its pointer, named. False for the first directory (and any
  // other that no pointer of the picture's own leads to).
  bool Lose(size_t K, TStep& Step);
  // The even offset at the block's end where a moved value's bytes can go,
  // -1 when a value or a directory already reaches past the end.
  int64_t AppendAt() const;
  // Points the entry at a value of one item at At.
  void PointTo(int64_t Entry, int64_t At);
  // Whether the block holds an embedded picture (one its entries name, or
  // one found by its markers) or another picture's directory.
  bool HoldsPictures() const;
  // What dropping the pictures takes out of the block: the directories and
  // values of the other pictures, and every embedded picture; merged.
  std::vector<TRange> Dropped() const;
  // The size the block can be cut to once the pictures went: past all it
  // still names, and past every byte that is neither cleared nor Dropped's.
  int64_t CutSize(const std::vector<TRange>& Dropped) const;
  // Where the next links lie of the directories that have none because
  // those bytes are the first directory's count or entries: once that
  // directory is written anew elsewhere, they would read as links. Shared:
  // a value lies on one of them.
  std::vector<int64_t> LinksOnFirst(bool& Shared) const;

 private:
  uint8_t* D;
  int64_t N;
  bool Little;
  std::vector<TDir> Dirs;  // the header's first directory first
  std::vector<TOwned> FOwned;
  std::vector<TLead> FPast;      // links to directories that start past the block
  std::vector<TLead> FNoLinks;   // links of the wrong type or count, or naming no directory
  bool FFirstPast = false;       // the header names a first directory past the block
  bool FUnknownPicture = false;  // a picture whose bytes cannot be told
  bool FWalkCut = false;         // directories were left unwalked
  std::set<int64_t> FNoLink;     // directories whose next link lies on another's entries
  std::set<int64_t> FAstray;     // entries whose values own no bytes: on the structure, or on a picture that goes
  std::set<int64_t> FOnPicture;  // those on a picture that goes
  TIEMakerNote FNote;            // of the picture's own directories
  int64_t FNoteEntry = -1;
  const std::vector<TRange>& FOriginal;
  bool FDropping;
  TIEPictureMeasure& FMeasure;
  const std::vector<int64_t>& FStarts;
  Set<TIEEXIFDropped>& FDroppedKinds;
  std::set<int64_t>& FPhantom;  // sub-directories read from bytes that are no directory (Phantom)
  std::set<int64_t>& FKept;     // entries left as stored (Keep)
  TIEEXIFRefused FRefused = TIEEXIFRefused::erNotTrue;
  bool FResolutionTold = false;

  uint32_t U16(int64_t P) const { return GetOrdered16(D + P, Little); }
  uint32_t U32(int64_t P) const { return GetOrdered32(D + P, Little); }
  void Put16(int64_t P, uint32_t V) { Little ? PutLE16(D + P, uint16_t(V)) : PutBE16(D + P, uint16_t(V)); }
  void Put32(int64_t P, uint32_t V) { Little ? PutLE32(D + P, V) : PutBE32(D + P, V); }

  void Walk();
  void WalkOnce();
  std::vector<TRange> OwnValues() const;
  bool NamesNoDirectory(const TLead& Lead, const std::vector<TRange>& OwnValues) const;
  std::set<int64_t> Astray(const std::vector<std::pair<TRange, int64_t>>& Values) const;
  std::set<int64_t> OnPictures(const std::vector<std::pair<TRange, int64_t>>& Values) const;
  std::vector<std::pair<TRange, int64_t>> OwnOutOfLine() const;
  bool EndCutLink(TStep& Step);
  std::vector<TRange> ToldBytes() const;
  void Follow(size_t Dir, std::deque<TLead>& Own, std::deque<TLead>& Other);
  void CollectOwned();
  void GiveUpCutValues();
  void ReadMakerNote(int64_t Entry);
  int64_t Number(int64_t At, uint32_t Type) const;
  int64_t Integer(int64_t Entry) const;
  int64_t Item(int64_t Entry, int64_t Count, int64_t I) const;
  bool JPEGRange(const TDir& Dir, std::vector<TOwned>& Out) const;
  bool PictureRanges(const TDir& Dir, std::vector<TOwned>& Out) const;
  bool OnStructure(int64_t Pos, int64_t Length, int32_t Own) const;
  bool OnOwnDirectory(int64_t Pos, int64_t Length) const;
  bool Shared(int64_t Pos, int64_t Length, int64_t Except) const;
  bool Shared(int64_t Pos, int64_t Length, const std::vector<int64_t>& Except) const;
  bool Named(int64_t At) const;
  std::vector<TRange> KnownBytes() const;
  bool LeftBeyond(int64_t First, int64_t Last, const std::vector<TRange>& Known) const;
  bool EntryFree(int64_t Entry, int32_t Dir) const;
  bool BytesFree(int64_t First, int64_t Last, int32_t Dir, int64_t Entry) const;
  void KeepEntry(int64_t Entry);
  int32_t DirOf(int64_t Entry) const;
  bool Leads(size_t K, int32_t Dir) const;
  bool ValueFree(int64_t Pos, int64_t Length, int64_t Entry) const;
  int64_t Find(const TDir& Dir, uint16_t Tag) const;
  bool SetInteger(int64_t Entry, uint32_t Value);
  // The value of the entry lies where a picture that goes is cleared.
  bool ClearedWithPicture(int64_t Entry) const;
  bool SetResolution(int64_t E, uint32_t Value, TStep& Step);
  bool Upright(int64_t Entry) const;
  bool OrientationUpright();
  bool TellsResolution(const TIEEXIFPatch& P) const;
  bool PatchResolution(const TIEEXIFPatch& P, TStep& Step);
  bool PatchSizes(const TIEEXIFPatch& P, TStep& Step);
  bool FilterIptc(TStep& Step);
  bool DropPictures(TStep& Step);
  std::vector<TRange> OwnStructureWithNote() const;
  int64_t NextStart(int64_t Pos) const;
  // Whether a directory or a value stays what it is, so that a picture
  // reaching into it ends there: not when it goes with the pictures (of
  // another picture's directory, or of an entry that names or embeds
  // pictures), or is cut into anyway.
  bool Bounds(const TDir& Dir) const { return !Dir.Damaged && !(FDropping && Dir.Other); }
  bool Bounds(const TOwned& O) const {
    const bool goes = O.Other || (O.Entry >= 0 && OneOf(U16(O.Entry), kDroppedTags));
    return !O.Picture && !O.GivenUp && !(FDropping && goes);
  }
  bool Refuse(TIEEXIFRefused Why);
  bool PicturesClearable(TStep& Step);
  void ClearFoundPictures();
  bool ClearNoteLinks();
  void ClearUnowned(int64_t First, int64_t Last, const std::vector<TRange>& Kept);
  std::vector<int64_t> DataPast(const TDir& Dir) const;
  std::vector<int64_t> ValuesPast(const TDir& Dir) const;
  bool UnknownType(const TDir& Dir) const;
  bool OtherGoes(const TDir& Dir) const;
  bool Phantom(const TDir& Dir) const;
  bool Plausible(int64_t Offset) const;
  bool Untrue(TStep& Step);
  void LongPointers();
};

// The walk, again without the next links that lie on another directory's
// count or entries until it meets none: those bytes are that directory's,
// and the one before it has no link (cameras write the interoperability
// directory so, the thumbnail's right after it). A directory the link
// itself leads to does not count. So for a sub-directory's next link that
// lies on a value (a writer that left the link out and put the value
// there, or a pointer that lands inside a value).
void TTiffBlock::Walk() {
  for (size_t pass = 0; pass <= kMaxDirectories; ++pass) {
    WalkOnce();
    const size_t known = FNoLink.size();
    // A directory reached only through the link itself does not take it.
    const auto through = [this](const TDir& D, const TDir& E) {
      return !D.Other && E.Other && E.ViaLink && E.ViaDir == int32_t(&D - Dirs.data());
    };
    for (const TDir& d : Dirs)
      for (const TDir& e : Dirs)
        if (&e != &d && !e.Damaged && !through(d, e) && e.Offset < d.Link() + 4 && d.Link() < e.Link())
          FNoLink.insert(d.Offset);
    // A sub-directory's next link that lies on a value or a picture is that
    // value's bytes: no reader follows it, and it cannot be cleared.
    const std::vector<TRange> told = ToldBytes();
    for (const TDir& d : Dirs)
      if (d.Sub() && !d.Damaged && Touches(told, d.Link(), d.End())) FNoLink.insert(d.Offset);
    const size_t phantoms = FPhantom.size();
    for (const TDir& d : Dirs)
      if (Phantom(d)) FPhantom.insert(d.Offset);
    if (FNoLink.size() == known && FPhantom.size() == phantoms) return;
    Dirs.clear();
    FPast.clear();
    FNoLinks.clear();
    FFirstPast = FWalkCut = false;
  }
}

// What the directories walked name by what their entries tell: their
// values, and the data of their JPEG, strips and tiles as long as their
// lengths tell; merged. A damaged directory's entries name nothing (one a
// link leads to past the block would otherwise take that very link away).
std::vector<TRange> TTiffBlock::ToldBytes() const {
  std::vector<TRange> told;
  for (const TDir& d : Dirs) {
    if (d.Damaged) continue;
    for (int64_t i = 0; i < d.Whole; ++i) {
      const int64_t e = d.Entry(i), bytes = int64_t(U32(e + 4)) * TypeSize(U16(e + 2));
      if (bytes > 4) told.emplace_back(U32(e + 8), int64_t(U32(e + 8)) + bytes);
    }
    const int64_t offset = Find(d, kTagJPEGOffset), length = Find(d, kTagJPEGLength);
    const int64_t at = offset < 0 ? -1 : Item(offset, U32(offset + 4), 0);
    const int64_t bytes = length < 0 ? -1 : Item(length, U32(length + 4), 0);
    if (at >= 0 && bytes > 0) told.emplace_back(at, at + bytes);
    for (const auto& tags : kPictureData) {
      const int64_t offsets = Find(d, tags[0]), lengths = Find(d, tags[1]);
      if (offsets < 0 || lengths < 0) continue;
      const int64_t count = U32(offsets + 4);
      if (count > kMaxStrips || count != int64_t(U32(lengths + 4))) continue;
      for (int64_t i = 0; i < count; ++i) {
        const int64_t first = Item(offsets, count, i), size = Item(lengths, count, i);
        if (first >= 0 && size > 0) told.emplace_back(first, first + size);
      }
    }
  }
  return Merged(told);
}

// The picture's own directories first, so that a directory reached both
// ways counts as the picture's; then those of the other pictures.
void TTiffBlock::WalkOnce() {
  std::deque<TLead> own{TLead{U32(4)}}, other;
  std::set<int64_t> seen;
  std::optional<std::vector<TRange>> ownValues;  // once every own directory is walked
  while (!own.empty() || !other.empty()) {
    const bool isOther = own.empty();
    std::deque<TLead>& queue = isOther ? other : own;
    const TLead lead = queue.front();
    queue.pop_front();
    if (lead.Offset <= 0) continue;
    if (isOther && !ownValues) ownValues = OwnValues();
    if (NamesNoDirectory(lead, ownValues ? *ownValues : std::vector<TRange>())) {
      FNoLinks.push_back(lead);
      continue;
    }
    if (lead.Offset + 2 > N) {  // its bytes are not in the block
      if (lead.Via < 0)
        FFirstPast = true;
      else
        FPast.push_back(lead);
      continue;
    }
    if (!seen.insert(lead.Offset).second) continue;
    if (Dirs.size() == kMaxDirectories) {
      FWalkCut = true;
      return;
    }
    TDir d;
    d.Offset = lead.Offset;
    d.Count = U16(lead.Offset);
    d.Whole = std::min(d.Count, (N - lead.Offset - 2) / kEntrySize);
    // A sub-directory's next link, which no reader follows, may be cut by
    // the block's end where one segment can hold it whole (EndCutLink).
    const bool sub = !isOther && lead.Via >= 0;
    d.Damaged = (sub && kExifHeader + d.End() <= kMaxPayload ? d.Link() : d.End()) > N;
    for (const TDir& e : Dirs)  // the bytes of a damaged one are no directory's
      d.Damaged = d.Damaged || (!e.Damaged && e.Offset < d.Link() && d.Offset < e.Link());
    d.Damaged = d.Damaged || FPhantom.count(d.Offset) > 0;
    d.NoLink = FNoLink.count(d.Offset) > 0;
    d.Other = isOther;
    d.Via = lead.Via;
    d.ViaDir = lead.ViaDir;
    d.ViaLink = lead.ViaLink;
    Dirs.push_back(d);
    if (!d.Unlinkable()) Follow(Dirs.size() - 1, own, other);
  }
}

// The out-of-line values of the picture's own directories (but those a
// pointer gone astray names, Astray), merged.
std::vector<TRange> TTiffBlock::OwnValues() const {
  const std::vector<std::pair<TRange, int64_t>> own = OwnOutOfLine();
  const std::set<int64_t> astray = Astray(own);
  std::vector<TRange> values;
  for (const auto& [v, e] : own)
    if (astray.count(e) == 0) values.push_back(v);
  return Merged(values);
}

// A link onto the TIFF header names no directory, whatever its bytes read
// as; nor does a chain's link into a value of the picture's own directories
// (OwnValues) where those bytes read as no directory: they are the value's.
// Either goes alone, as a link of the wrong type does, and its bytes are
// never walked as a directory (a crop would find pictures named there that
// no reader shows). A sound directory inside a value's bytes tells that
// value's count too long instead.
bool TTiffBlock::NamesNoDirectory(const TLead& Lead, const std::vector<TRange>& OwnValues) const {
  if (Lead.Via < 0) return false;  // the first directory: the block is cut without it
  return Lead.Offset < kTiffHeader ||
         (Lead.ViaLink && Touches(OwnValues, Lead.Offset, Lead.Offset + 1) && !Plausible(Lead.Offset));
}

// Queues the directories a directory points to: its EXIF, GPS and
// interoperability directories, its SubIFDs (previews) and the next one in
// the chain (the thumbnail). A link is a number of any type one may be
// stored in, as the readers take it (SHORT or LONG, signed or not, or the
// IFD type); one of another type, of the wrong count, or negative (no
// offset) is no link.
void TTiffBlock::Follow(size_t K, std::deque<TLead>& Own, std::deque<TLead>& Other) {
  const TDir& dir = Dirs[K];
  // Another picture's directories lead back to what led to it.
  const auto lead = [&dir, K](int64_t Offset, int64_t Via, bool Link) {
    return dir.Other ? TLead{Offset, dir.Via, dir.ViaDir, dir.ViaLink} : TLead{Offset, Via, int32_t(K), Link};
  };
  for (int64_t i = 0; i < dir.Whole; ++i) {
    const int64_t e = dir.Entry(i);
    const uint32_t tag = U16(e), type = U16(e + 2);
    const bool own = OneOf(tag, kOwnDirectoryTags);
    if (!own && tag != kTagSubIFDs) continue;
    const int64_t count = U32(e + 4);
    if (count == 0) continue;  // names nothing, as one made so does
    if (!IntegerType(type) || (own && count != 1) || (count == 1 && Integer(e) < 0)) {
      FNoLinks.push_back(lead(0, e, false));
      continue;
    }
    std::deque<TLead>& queue = own && !dir.Other ? Own : Other;
    if (count == 1) {
      queue.push_back(lead(Integer(e), e, false));
      continue;
    }
    // More directories than a walk takes cannot all be looked at.
    if (count > int64_t(kMaxDirectories)) FWalkCut = true;
    const int64_t size = TypeSize(type), at = count * size <= 4 ? e + 8 : int64_t(U32(e + 8));
    if (at + size * count > N) FPast.push_back(lead(0, e, false));  // some of the list lies past the block
    for (int64_t k = 0; k < std::min<int64_t>(count, kMaxDirectories) && at + size * k + size <= N; ++k)
      queue.push_back(lead(Number(at + size * k, type), e, false));  // a negative one names nothing
  }
  // The readers follow the first directory's link to the thumbnail even
  // where its bytes are another directory's too: what it names in the block
  // is walked, so that nothing changes under it unnamed.
  const bool followed = !dir.NoLink || (dir.Via < 0 && int64_t(U32(dir.Link())) + 2 <= N);
  if (followed && dir.End() <= N && U32(dir.Link()) != 0) Other.push_back(lead(U32(dir.Link()), dir.Link(), true));
}

// The number of Type at At, as the readers take it; -1 for another type,
// and for a negative one, which is no offset and no size.
int64_t TTiffBlock::Number(int64_t At, uint32_t Type) const {
  switch (Type) {
    case IEIFD_SHORT: return U16(At);
    case IEIFD_SSHORT: return int16_t(U16(At)) < 0 ? -1 : int64_t(U16(At));
    case IEIFD_LONG:
    case kTypeIFD: return U32(At);
    case IEIFD_SLONG: return int32_t(U32(At)) < 0 ? -1 : int64_t(U32(At));
    default: return -1;
  }
}

// The value of an entry of one number (Number); -1 for any other entry.
int64_t TTiffBlock::Integer(int64_t Entry) const {
  return U32(Entry + 4) == 1 ? Number(Entry + 8, U16(Entry + 2)) : -1;
}

// The I-th item of an entry of Count numbers (Number): -2 for another type,
// -1 outside the block or negative.
int64_t TTiffBlock::Item(int64_t Entry, int64_t Count, int64_t I) const {
  const uint32_t type = U16(Entry + 2);
  if (!IntegerType(type)) return -2;
  if (I >= Count) return -1;
  const int64_t size = TypeSize(type);
  const int64_t at = Count * size <= 4 ? Entry + 8 + I * size : int64_t(U32(Entry + 8)) + I * size;
  if (at < 0 || at + size > N) return -1;
  return Number(at, type);
}

// The one JPEG of a directory, owned by its offset entry: as far as its
// length says, or, when the pictures go and a picture starts there, its own
// bytes where the decoder reads it whole, else as far as its markers and
// coded data reach (a length may be missing, short or long). False when
// the offset cannot be told.
bool TTiffBlock::JPEGRange(const TDir& Dir, std::vector<TOwned>& Out) const {
  const int64_t offset = Find(Dir, kTagJPEGOffset), lengths = Find(Dir, kTagJPEGLength);
  if (offset < 0) return true;
  const int64_t at = Item(offset, U32(offset + 4), 0);
  if (at == -2) return false;
  if (at < 0) return true;  // no reader finds a picture there
  const int64_t told = lengths < 0 ? -1 : Item(lengths, U32(lengths + 4), 0);
  TOwned o{at, told > 0 ? at + told : -1, offset, Dir.Other, true};
  if (FDropping && at < N) {
    const TIEPictureExtent e = FMeasure.Extent(D, N, at);
    o.Measured = e.End == TIEPictureEnd::peWhole;
    if (o.Measured) o.Last = at + e.Length;
    o.Reach = e.Reach > 0 && !o.Measured ? at + e.Reach : 0;  // its end is found once every value is known
  }
  if (o.Last > 0 || o.Reach > 0) Out.push_back(o);
  return true;
}

// The strips or tiles and the one JPEG of a directory's embedded pictures,
// owned by their offsets entries. False when the offsets cannot be told.
bool TTiffBlock::PictureRanges(const TDir& Dir, std::vector<TOwned>& Out) const {
  if (!JPEGRange(Dir, Out)) return false;
  for (const auto& tags : kPictureData) {
    const int64_t offsets = Find(Dir, tags[0]), lengths = Find(Dir, tags[1]);
    if (offsets < 0 || lengths < 0) continue;
    const int64_t count = U32(offsets + 4);
    if (count != int64_t(U32(lengths + 4)) || count > kMaxStrips) return false;
    for (int64_t i = 0; i < count; ++i) {
      const int64_t at = Item(offsets, count, i), length = Item(lengths, count, i);
      if (at == -2 || length == -2) return false;
      if (at < 0 || length <= 0) continue;  // no reader finds a picture there
      Out.push_back({at, at + length, offsets, Dir.Other, true});
    }
  }
  return true;
}

// The entries of Values (OwnOutOfLine) astray: an UNDEFINED value of the
// picture's own directories that lies on the TIFF header or on a
// directory's count, entries or link, or starts where a value of another
// type does, was named by a pointer gone astray (a maker note's, mostly):
// it owns nothing, and its entry goes (Untrue). A directory that starts
// inside a value, and the values of its entries, are no cause: its pointer
// is the one astray; but not where the value's own entry lies in that
// directory, or in one it leads to: no value holds the directory that
// names it. Values that lie only over each other are kept: a
// count too long covers bytes it does not change, and writers store equal
// values once.
std::set<int64_t> TTiffBlock::Astray(const std::vector<std::pair<TRange, int64_t>>& Values) const {
  std::set<int64_t> found;
  const auto inside = [](int64_t At, const TRange& V) { return V.first < At && At < V.second; };
  for (const auto& [v, e] : Values) {
    if (U16(e + 2) != IEIFD_UNDEFINED) continue;
    bool astray = v.first < kTiffHeader;
    const int32_t own = DirOf(e);
    for (size_t k = 0; k < Dirs.size() && !astray; ++k) {
      const TDir& d = Dirs[k];
      const int64_t end = d.NoLink && k > 0 ? d.Link() : d.End();
      const bool pointerAstray = k > 0 && inside(d.Offset, v) && !Leads(k, own);
      astray = !d.Damaged && !pointerAstray && v.first < end && d.Offset < v.second;
    }
    for (const auto& [w, f] : Values)
      astray = astray || (f != e && w.first == v.first && U16(f + 2) != IEIFD_UNDEFINED);
    if (astray) found.insert(e);
  }
  return found;
}

// On a crop, the entries of Values (OwnOutOfLine) that lie on the bytes of
// a picture a directory names by its offsets and lengths, which the crop
// clears whatever lies there (the decoder reads it whole): they go with it.
// A value that holds a whole picture is cut into instead, as a maker note
// holding its preview is; one on a picture known only by its length keeps
// its bytes.
std::set<int64_t> TTiffBlock::OnPictures(const std::vector<std::pair<TRange, int64_t>>& Values) const {
  std::set<int64_t> found;
  if (!FDropping) return found;
  std::vector<TOwned> pictures;
  for (const TDir& d : Dirs)
    if (!d.Unlinkable()) PictureRanges(d, pictures);
  for (const auto& [v, e] : Values) {
    if (OneOf(U16(e), kDroppedTags)) continue;  // goes with the pictures anyway
    for (const TOwned& p : pictures)
      if (p.Measured && v.first < p.Last && p.First < v.second && !(v.first <= p.First && p.Last <= v.second))
        found.insert(e);
  }
  return found;
}

// The out-of-line values of the picture's own directories, by entry: but a
// damaged sub-directory's, whose entries are none, and those past the
// block, which go and hold no bytes.
std::vector<std::pair<TRange, int64_t>> TTiffBlock::OwnOutOfLine() const {
  std::vector<std::pair<TRange, int64_t>> values;
  for (const TDir& d : Dirs) {
    if (d.Other || d.Unlinkable()) continue;
    for (int64_t i = 0; i < d.Whole; ++i) {
      const int64_t e = d.Entry(i), bytes = int64_t(U32(e + 4)) * TypeSize(U16(e + 2));
      const int64_t at = U32(e + 8);
      if (bytes > 4 && at + bytes <= N) values.push_back({{at, at + bytes}, e});
    }
  }
  return values;
}

void TTiffBlock::CollectOwned() {
  const std::vector<std::pair<TRange, int64_t>> own = OwnOutOfLine();
  FAstray = Astray(own);
  FOnPicture = OnPictures(own);
  for (const int64_t e : FOnPicture) FAstray.insert(e);
  for (const TDir& d : Dirs) {
    if (d.Unlinkable()) continue;  // its entries are no entries
    const size_t first = FOwned.size();
    for (int64_t i = 0; i < d.Whole; ++i) {
      const int64_t e = d.Entry(i);
      const uint32_t tag = U16(e);
      const int64_t bytes = int64_t(U32(e + 4)) * TypeSize(U16(e + 2));
      if (bytes <= 4 || FAstray.count(e) > 0) continue;
      const int64_t at = U32(e + 8);
      FOwned.push_back({at, at + bytes, e, d.Other, OneOf(tag, kEmbeddedBlocks)});
      // A note running past the block goes with its entry: what it seems to
      // name holds no bytes.
      if (tag == kTagMakerNote && !d.Other && FNoteEntry < 0 && at + bytes <= N) ReadMakerNote(e);
    }
    if (!PictureRanges(d, FOwned)) FUnknownPicture = true;
    for (size_t k = first; k < FOwned.size(); ++k) FOwned[k].Chain = d.Other && d.ViaLink;
  }
  GiveUpCutValues();
  // A picture whose end the decoder does not tell ends at the later of its
  // told end and where its markers and coded data reach, bounded by the next
  // value or directory after its told end. One whose markers and coded data
  // reach on past that, over bytes no value or directory holds, cannot be
  // told from what lies there, cut or not.
  const std::vector<TRange> known = KnownBytes();
  for (TOwned& o : FOwned) {
    if (o.Last >= 0 && o.Reach == 0) continue;
    const int64_t next = o.Last > o.First ? NextStart(o.Last - 1) : NextStart(o.First);
    o.Last = std::max(o.Last, o.Reach > 0 ? std::min(o.Reach, next) : next);
    o.Undecided = o.Reach > o.Last && LeftBeyond(o.Last, o.Reach, known);
  }
}

void TTiffBlock::GiveUpCutValues() {
  for (const int64_t at : FStarts) {
    const TIEPictureExtent e = FMeasure.Extent(D, N, at);
    const bool whole = e.End == TIEPictureEnd::peWhole;
    if (!whole && e.Reach == 0) continue;  // nothing of it is cleared
    for (TOwned& o : FOwned)
      if (!o.Picture && !o.Container && (whole ? o.First < at + e.Length && at < o.Last : o.First <= at && at < o.Last))
        o.GivenUp = true;
  }
}

// A maker note of a known layout (the value last collected) gives its
// values (kept) and its previews (pictures) instead of its bytes as a whole.
void TTiffBlock::ReadMakerNote(int64_t Entry) {
  TOwned& note = FOwned.back();
  FNote = IEReadMakerNote(D, N, Little, note.First, note.Last - note.First, FDropping ? &FMeasure : nullptr);
  if (!FNote.Known) return;
  note.Container = true;
  FNoteEntry = Entry;
  // Owned by entries of the note, none of the block's own directories.
  for (const TRange& v : FNote.Values) FOwned.push_back({v.first, v.second, -2, false, false});
  // A preview the decoder cannot read whole reaches as far as its markers
  // and coded data do, whatever length the note tells: the note's
  // directories and values after it bound it.
  for (const TIENotePicture& p : FNote.Pictures) {
    FOwned.push_back({p.First, p.Last, -2, false, true, false, p.Measured});
    FOwned.back().Reach = p.Measured ? 0 : p.Reach;
  }
}

// Whether the bytes touch the count or entries of one of the picture's own
// directories.
bool TTiffBlock::OnOwnDirectory(int64_t Pos, int64_t Length) const {
  for (const TDir& d : Dirs)
    if (!d.Other && !d.Damaged && Pos < d.Link() && d.Offset < Pos + Length) return true;
  return false;
}

// Whether the bytes touch the TIFF header or a directory's count, entries
// or link other than directory Own's. A directory without a link, but the
// first (whose link the readers follow to the thumbnail whatever lies
// there), owns no bytes past its entries: they are another directory's or
// a value's, which keep them. Else a directory that garbage leads to, its
// count on a value's last bytes, holds the sound directory after it in
// place, and that directory goes for an entry it could lose alone.
bool TTiffBlock::OnStructure(int64_t Pos, int64_t Length, int32_t Own) const {
  if (Pos < kTiffHeader) return true;
  for (size_t k = 0; k < Dirs.size(); ++k) {
    if (int32_t(k) == Own || Dirs[k].Damaged) continue;
    const int64_t end = Dirs[k].NoLink && k > 0 ? Dirs[k].Link() : Dirs[k].End();
    if (Pos < end && Dirs[k].Offset < Pos + Length) return true;
  }
  return false;
}

// Whether another entry's value or picture takes in any of the bytes. The
// pictures that go protect nothing, nor do the values of the directories
// that go with them.
bool TTiffBlock::Shared(int64_t Pos, int64_t Length, int64_t Except) const {
  return Shared(Pos, Length, std::vector<int64_t>{Except});
}

bool TTiffBlock::Shared(int64_t Pos, int64_t Length, const std::vector<int64_t>& Except) const {
  for (const TOwned& o : FOwned) {
    if (std::find(Except.begin(), Except.end(), o.Entry) != Except.end() || (FDropping && (o.Other || o.Picture)))
      continue;
    if (Pos < o.Last && o.First < Pos + Length) return true;
  }
  return false;
}

// An entry of directory Dir may be rewritten: no other directory's
// structure and no other value lies on it.
bool TTiffBlock::EntryFree(int64_t Entry, int32_t Dir) const {
  return BytesFree(Entry, Entry + kEntrySize, Dir, Entry);
}

// Bytes [First, Last) of Entry, in directory Dir, may be written: no other
// directory's structure and no other value lies on them. A value lying on
// an entry's other bytes keeps them so.
bool TTiffBlock::BytesFree(int64_t First, int64_t Last, int32_t Dir, int64_t Entry) const {
  return !OnStructure(First, Last - First, Dir) && !Shared(First, Last - First, Entry);
}

void TTiffBlock::KeepEntry(int64_t Entry) {
  FKept.insert(Entry);
  FDroppedKinds.Include(TIEEXIFDropped::edValueKept);
}

bool TTiffBlock::MayStay(const TStep& S) const {
  if (S.Dir < 0 || size_t(S.Dir) >= Dirs.size() || Dirs[size_t(S.Dir)].Damaged) return false;
  const TDir& d = Dirs[size_t(S.Dir)];
  std::vector<int64_t> past = ValuesPast(d), data = DataPast(d);
  past.insert(past.end(), data.begin(), data.end());
  for (const TLead& l : FPast) past.push_back(l.Via);
  for (const TDir& e : Dirs)
    if (e.End() > N) past.push_back(e.Via);  // a pointer to a directory the block's end cuts
  std::vector<int64_t> entries = S.More;
  entries.push_back(S.Entry);
  return std::none_of(entries.begin(), entries.end(),
                      [&past](int64_t E) { return std::find(past.begin(), past.end(), E) != past.end(); });
}

void TTiffBlock::Keep(const TStep& S) {
  KeepEntry(S.Entry);
  for (const int64_t e : S.More) KeepEntry(e);
}

// The directory whose entries hold Entry; -1 for none.
int32_t TTiffBlock::DirOf(int64_t Entry) const {
  for (size_t k = 0; k < Dirs.size(); ++k)
    if (Dirs[k].Entry(0) <= Entry && Entry < Dirs[k].Entry(Dirs[k].Whole)) return int32_t(k);
  return -1;
}

// Whether directory K is Dir, or one the pointers lead through to it.
bool TTiffBlock::Leads(size_t K, int32_t Dir) const {
  for (size_t depth = 0; Dir >= 0 && depth <= Dirs.size(); ++depth) {
    if (size_t(Dir) == K) return true;
    if (!Dirs[size_t(Dir)].Sub()) return false;
    Dir = Dirs[size_t(Dir)].ViaDir;
  }
  return false;
}

std::vector<TRange> TTiffBlock::OwnStructure() const {
  std::vector<TRange> ranges{{0, kTiffHeader}};
  for (const TDir& d : Dirs)
    if (!d.Damaged && !d.Other) ranges.emplace_back(d.Offset, d.End());
  return ranges;
}

bool TTiffBlock::ValueFree(int64_t Pos, int64_t Length, int64_t Entry) const {
  if (Pos < 0 || Length < 0 || Pos + Length > N || OnStructure(Pos, Length, -1) || Shared(Pos, Length, Entry))
    return false;
  for (const auto& [first, last] : FOriginal)
    if (Pos < last && first < Pos + Length) return false;
  return true;
}

int64_t TTiffBlock::AppendAt() const {
  const int64_t at = (N + 1) & ~int64_t(1);  // values start on a word boundary
  const auto reaches = [this, at](int64_t First, int64_t Last) { return First < at + 8 && Last > N; };
  for (const TDir& d : Dirs)
    if (reaches(d.Offset, d.End())) return -1;
  for (const auto& [first, last] : FOriginal)
    if (reaches(first, last)) return -1;
  for (const TOwned& o : FOwned)
    if (reaches(o.First, o.Last)) return -1;
  return at;
}

void TTiffBlock::PointTo(int64_t Entry, int64_t At) {
  Put32(Entry + 4, 1);
  Put32(Entry + 8, uint32_t(At));
}

int64_t TTiffBlock::Find(const TDir& Dir, uint16_t Tag) const {
  for (int64_t i = 0; i < Dir.Whole; ++i)
    if (U16(Dir.Entry(i)) == Tag) return Dir.Entry(i);
  return -1;
}

// A one-number entry (Number) takes the value in its own field (one whose
// type is too small for it becomes a LONG); one that tells it already stays
// as it is; any other entry cannot.
bool TTiffBlock::SetInteger(int64_t Entry, uint32_t Value) {
  const uint32_t type = U16(Entry + 2);
  if (U32(Entry + 4) != 1 || !IntegerType(type)) return false;
  if (Integer(Entry) == int64_t(Value)) return true;
  const uint32_t most = type == IEIFD_SHORT    ? 0xFFFF
                        : type == IEIFD_SSHORT ? 0x7FFF
                        : type == IEIFD_SLONG  ? 0x7FFFFFFF
                                               : 0xFFFFFFFF;
  if (TypeSize(type) == 2 && Value <= most) {
    Put16(Entry + 8, Value);
    Put16(Entry + 10, 0);
  } else {
    if (TypeSize(type) == 2 || Value > most) Put16(Entry + 2, IEIFD_LONG);
    Put32(Entry + 8, Value);
  }
  return true;
}

bool TTiffBlock::Upright(int64_t Entry) const {
  return U16(Entry + 2) == IEIFD_SHORT && U32(Entry + 4) == 1 && U16(Entry + 8) == 1;
}

// The entry the reader turned the picture by, and every other orientation
// of the picture's directories, become SHORT, count 1, value 1: only the
// fields that change are written. Another whose fields lie under another
// value stays as stored, named (Keep); the reader's cannot (every reader
// would turn the picture a second time), and the block is not true.
bool TTiffBlock::OrientationUpright() {
  const int64_t read = IEEXIFOrientationEntry(D, N);
  for (size_t k = 0; k < Dirs.size(); ++k) {
    if (Dirs[k].Other) continue;
    for (int64_t i = 0; i < Dirs[k].Whole; ++i) {
      const int64_t e = Dirs[k].Entry(i);
      if (U16(e) != kTagOrientation || Upright(e) || FKept.count(e) > 0) continue;
      const bool valueOnly = U16(e + 2) == IEIFD_SHORT && U32(e + 4) == 1;
      if (!BytesFree(valueOnly ? e + 8 : e + 2, e + kEntrySize, int32_t(k), e)) {
        if (e == read) return false;
        KeepEntry(e);
        continue;
      }
      Put16(e + 2, IEIFD_SHORT);
      Put32(e + 4, 1);
      Put16(e + 8, 1);
      Put16(e + 10, 0);
    }
  }
  // The reader's entry lies in the first directory, which the walk took too.
  return read < 0 || (!Dirs.empty() && U16(read) == kTagOrientation && U16(read + 8) == 1);
}

bool TTiffBlock::ClearedWithPicture(int64_t Entry) const {
  return FDropping &&
         std::any_of(FOwned.begin(), FOwned.end(), [Entry](const TOwned& o) { return o.Entry == Entry && o.GivenUp; });
}

// One resolution entry made to tell Value: a rational in place, or moved
// off bytes it does not own alone; an integer in its field (one of the IFD
// type, which no reader takes for a number, becomes a LONG); an entry of
// another type goes.
bool TTiffBlock::SetResolution(int64_t E, uint32_t Value, TStep& Step) {
  const uint32_t type = U16(E + 2);
  if ((type == IEIFD_RATIONAL || type == IEIFD_SRATIONAL) && U32(E + 4) >= 1) {
    const int64_t at = U32(E + 8);
    if (ValueFree(at, 8, E) && !ClearedWithPicture(E)) {
      Put32(at, Value);
      Put32(at + 4, 1);
      return true;
    }
    // Bytes another value, the structure or a picture that goes owns: the
    // value moves, which rewrites the entry's count and offset.
    if (!BytesFree(E + 4, E + kEntrySize, 0, E)) {
      KeepEntry(E);
      return true;
    }
    Step = {TStep::skMove, 0, E};
    return true;
  }
  if (!BytesFree(E + 2, E + kEntrySize, 0, E)) {
    KeepEntry(E);
    return true;
  }
  if (type == kTypeIFD && U32(E + 4) == 1) Put16(E + 2, IEIFD_LONG);
  if (!SetInteger(E, Value)) Step = {TStep::skRemove, 0, E};
  return true;
}

// Whether the first directory tells P's resolution as the JPEG reader
// takes it: every XResolution and YResolution (a hostile directory may
// repeat a tag, and readers differ in which they take) a number of its own
// type, rounded in the unit every ResolutionUnit tells alike, on bytes of
// its own that stay.
bool TTiffBlock::TellsResolution(const TIEEXIFPatch& P) const {
  const TDir& d = Dirs.front();
  std::optional<bool> centimetres;
  for (int64_t i = 0; i < d.Whole; ++i) {
    const int64_t e = d.Entry(i);
    if (U16(e) != kTagResolutionUnit) continue;
    // The reader's scalar: the first value the entry's field holds, or the
    // whole field for a type of another size.
    int64_t unit = int32_t(U32(e + 8));
    switch (U16(e + 2)) {
      case IEIFD_SHORT: unit = U16(e + 8); break;
      case IEIFD_SSHORT: unit = int16_t(U16(e + 8)); break;
      case IEIFD_BYTE:
      case IEIFD_UNDEFINED: unit = D[e + 8]; break;
      case IEIFD_SBYTE: unit = int8_t(D[e + 8]); break;
      default: break;
    }
    if (centimetres.has_value() && *centimetres != (unit == 3)) return false;
    centimetres = unit == 3;
  }
  bool x = false, y = false;
  for (int64_t i = 0; i < d.Whole; ++i) {
    const int64_t e = d.Entry(i);
    const uint32_t tag = U16(e), type = U16(e + 2), count = U32(e + 4);
    if (tag != 282 && tag != 283) continue;
    const int64_t size = TypeSize(type);
    const int64_t at = size * count <= 4 ? e + 8 : int64_t(U32(e + 8));
    const bool number = type == IEIFD_RATIONAL || type == IEIFD_SRATIONAL || (IntegerType(type) && type != kTypeIFD);
    // A value on bytes another value or the structure owns moves, as one
    // written does, so that those can be made true.
    const bool own = at == e + 8 || ValueFree(at, size, e);
    if (!number || count < 1 || at + size > N || !own || ClearedWithPicture(e)) return false;
    const int32_t dpi = IEDpiOf(IEIFDNumber(D + at, type, Little), centimetres.value_or(false));
    if (dpi != (tag == 282 ? P.DpiX : P.DpiY)) return false;
    (tag == 282 ? x : y) = true;
  }
  return x && y;
}

// Every resolution entry of the first directory (a hostile one may repeat
// a tag, and readers differ in which they take) tells the resolution
// written; one the source told as read stays as it is.
bool TTiffBlock::PatchResolution(const TIEEXIFPatch& P, TStep& Step) {
  if (P.DpiX <= 0 && P.DpiY <= 0) return true;
  FResolutionTold = P.DpiAsRead && TellsResolution(P);
  if (FResolutionTold) return true;
  const TDir& d = Dirs.front();
  for (int64_t i = 0; i < d.Whole && Step.Kind == TStep::skNone; ++i) {
    const int64_t e = d.Entry(i);
    const uint32_t tag = U16(e);
    const int32_t value = tag == 282 ? P.DpiX : tag == 283 ? P.DpiY : 0;
    if (FKept.count(e) > 0) continue;
    if (value > 0 && !SetResolution(e, uint32_t(value), Step)) return false;
    // The values written, and those added where the block lacks them, are
    // in inches: a unit of centimetres left beside them would tell a print
    // 2.54 times too small. Without the tag the unit is inches. One of the
    // IFD type, which no reader takes for a number, becomes a LONG.
    const bool ifdType = U16(e + 2) == kTypeIFD && U32(e + 4) == 1;
    if (tag != kTagResolutionUnit || (Integer(e) == kInches && !ifdType)) continue;
    if (!BytesFree(e + 2, e + kEntrySize, 0, e)) {
      KeepEntry(e);
      continue;
    }
    if (ifdType) Put16(e + 2, IEIFD_LONG);
    if (!SetInteger(e, kInches)) Step = {TStep::skRemove, 0, e};
  }
  return true;
}

bool TTiffBlock::PatchSizes(const TIEEXIFPatch& P, TStep& Step) {
  if (P.Width <= 0 || P.Height <= 0) return true;
  const std::pair<uint16_t, int32_t> wanted[] = {
      {256, P.Width}, {257, P.Height}, {0xA002, P.Width}, {0xA003, P.Height}};
  for (size_t k = 0; k < Dirs.size(); ++k) {
    if (Dirs[k].Other) continue;
    for (const auto& [tag, value] : wanted) {
      const int64_t e = Find(Dirs[k], tag);
      if (e < 0 || U32(e + 4) == 0 || FKept.count(e) > 0) continue;  // tells no size, or stays
      if (Integer(e) == int64_t(value)) continue;                    // tells it already
      if (!BytesFree(e + 2, e + kEntrySize, int32_t(k), e)) {
        KeepEntry(e);
        continue;
      }
      if (!SetInteger(e, uint32_t(value))) {
        Step = {TStep::skRemove, int32_t(k), e};
        return true;
      }
    }
  }
  return true;
}

// Clears [First, Last) but for the bytes of Kept (sorted, disjoint).
void TTiffBlock::ClearUnowned(int64_t First, int64_t Last, const std::vector<TRange>& Kept) {
  int64_t p = std::max<int64_t>(First, 0);
  const int64_t end = std::min(Last, N);
  auto k = std::upper_bound(Kept.begin(), Kept.end(), p, [](int64_t v, const TRange& r) { return v < r.second; });
  for (; p < end && k != Kept.end(); ++k) {
    if (k->first >= end) break;
    if (k->first > p) std::memset(D + p, 0, size_t(k->first - p));
    p = std::max(p, k->second);
  }
  if (p < end) std::memset(D + p, 0, size_t(end - p));
}

// An IPTC-NAA value of the picture's directories loses the datasets that
// hold a picture in place: the kept ones move up, the rest of the value is
// cleared and its count shrinks. An entry whose value cannot be rewritten,
// or that keeps nothing, goes.
bool TTiffBlock::FilterIptc(TStep& Step) {
  for (size_t k = 0; k < Dirs.size(); ++k) {
    const int64_t e = Dirs[k].Other ? -1 : Find(Dirs[k], kTagIptc);
    const int64_t unit = e < 0 ? 0 : TypeSize(U16(e + 2));
    const int64_t at = e < 0 ? 0 : U32(e + 8), bytes = e < 0 ? 0 : int64_t(U32(e + 4)) * unit;
    if (bytes <= 4 || at >= N) continue;
    const int64_t last = std::min(at + bytes, N);
    const std::string_view value(reinterpret_cast<const char*>(D + at), size_t(last - at));
    std::string kept;
    if (FKept.count(e) > 0 || !IEIPTCWithoutPictures(value, kept)) continue;
    // The count is rewritten with the value; where either lies under
    // another value the entry goes, or stays as stored.
    const bool rewrite = BytesFree(e + 4, e + 8, int32_t(k), e) && ValueFree(at, last - at, e);
    if (rewrite) {
      std::memcpy(D + at, kept.data(), kept.size());
      std::memset(D + at + kept.size(), 0, size_t(last - at) - kept.size());
      Put32(e + 4, uint32_t((int64_t(kept.size()) + unit - 1) / unit));
    }
    if (!rewrite || kept.empty()) {
      Step = {TStep::skRemove, int32_t(k), e};
      return true;
    }
  }
  return true;
}

// The TIFF header and the picture's own directories as they are and as they
// were, with the maker note's header and directories (their next links
// included): what keeps its bytes whatever picture lies there.
std::vector<TRange> TTiffBlock::OwnStructureWithNote() const {
  std::vector<TRange> ranges = OwnStructure();
  ranges.insert(ranges.end(), FOriginal.begin(), FOriginal.end());
  if (FNoteEntry < 0) return ranges;
  ranges.push_back(FNote.Header);
  for (const TIENoteDir& d : FNote.Dirs) ranges.emplace_back(d.Offset, d.End() + 4);
  return ranges;
}

// Where the next value or directory after Pos begins (of the other pictures
// too), or the block's end: what a picture whose end is not told is bounded
// by.
int64_t TTiffBlock::NextStart(int64_t Pos) const {
  int64_t next = N;
  for (const TRange& r : OwnStructureWithNote())
    if (r.first > Pos) next = std::min(next, r.first);
  for (const TDir& d : Dirs)
    if (d.Offset > Pos && Bounds(d)) next = std::min(next, d.Offset);
  for (const TOwned& o : FOwned)
    if (Bounds(o) && o.First > Pos) next = std::min(next, o.First);
  return next;
}

// The bytes that are no picture's: the structure, every directory's, and
// every value's but a maker note's read by its layout (its own values and
// directories are among them).
std::vector<TRange> TTiffBlock::KnownBytes() const {
  std::vector<TRange> known = OwnStructureWithNote();
  for (const TDir& d : Dirs)
    if (Bounds(d)) known.emplace_back(d.Offset, d.End());
  for (const TOwned& o : FOwned)
    if (Bounds(o) && !o.Container) known.emplace_back(o.First, o.Last);
  return Merged(known);
}

// Whether [First, Last) holds a byte of something no value or directory
// holds (Known, merged): a picture's bytes may lie there. Zero bytes hold
// nothing.
bool TTiffBlock::LeftBeyond(int64_t First, int64_t Last, const std::vector<TRange>& Known) const {
  int64_t p = std::max<int64_t>(First, 0);
  const int64_t end = std::min(Last, N);
  auto k = std::upper_bound(Known.begin(), Known.end(), p, [](int64_t v, const TRange& r) { return v < r.second; });
  for (; p < end; ++p) {
    while (k != Known.end() && k->second <= p) ++k;
    if (k != Known.end() && k->first <= p) {
      p = k->second - 1;
      continue;
    }
    if (D[p] != 0) return true;
  }
  return false;
}

bool TTiffBlock::Named(int64_t At) const {
  return std::any_of(FOwned.begin(), FOwned.end(), [At](const TOwned& o) { return o.Picture && o.First == At; });
}

bool TTiffBlock::Refuse(TIEEXIFRefused Why) {
  FRefused = Why;
  return false;
}

// Whether a crop can clear every picture of the block: none lies on the
// structure that keeps its bytes, and every one the decoder does not read
// whole ends before the next value or directory, or reaches on past it over
// nothing but values, directories and zero bytes. Each picture found by its
// markers, and each one named, is measured once for the whole patch.
bool TTiffBlock::PicturesClearable(TStep& Step) {
  const std::vector<TRange> structure = Merged(OwnStructureWithNote());
  // A sub-directory a picture lies on goes with its pointer instead.
  const auto onStructure = [this, &structure, &Step](int64_t First, int64_t Last) {
    if (!Touches(structure, First, Last)) return false;
    for (size_t k = 0; k < Dirs.size(); ++k) {
      int64_t end = Dirs[k].End();
      for (const TRange& r : FOriginal) end = r.first == Dirs[k].Offset ? std::max(end, r.second) : end;
      if (Dirs[k].Sub() && !Dirs[k].Damaged && First < end && Dirs[k].Offset < Last)
        return FKept.count(Dirs[k].Via) > 0 || !Lose(k, Step);
    }
    return true;
  };
  for (const TOwned& o : FOwned) {
    if (!o.Picture || (!o.Measured && o.Reach == 0)) continue;  // known by its length entries alone
    if (onStructure(o.First, o.Measured ? o.Last : o.First + 1)) return Refuse(TIEEXIFRefused::erPictureOnStructure);
    if (Step.Kind != TStep::skNone) return true;
    if (o.Undecided) return Refuse(TIEEXIFRefused::erPictureEndUnknown);
  }
  const std::vector<TRange> known = KnownBytes();
  for (const int64_t at : FStarts) {
    const TIEPictureExtent e = FMeasure.Extent(D, N, at);
    const bool whole = e.End == TIEPictureEnd::peWhole;
    if (onStructure(at, whole ? at + e.Length : at + 1)) return Refuse(TIEEXIFRefused::erPictureOnStructure);
    if (Step.Kind != TStep::skNone) return true;
    if (whole || Named(at)) continue;  // a named one ends as what names it tells
    const int64_t last = std::min(at + e.Reach, NextStart(at));
    if (at + e.Reach > last && LeftBeyond(last, at + e.Reach, known))
      return Refuse(TIEEXIFRefused::erPictureEndUnknown);
  }
  return true;
}

// Clears every JPEG picture found by its markers that nothing names: in a
// value no reader takes apart (a maker note of an unknown layout, a private
// tag) or in bytes no value owns: its own bytes, and as far as its markers
// and coded data reach before the next value or directory where the decoder
// does not tell its end, or where its EOI closes coded data the decoder did
// not need. Only the structure keeps its bytes. The pictures are those the
// source's bytes held, as measured then: what the patch wrote since (a
// length's bytes cleared, a resolution written) hides none. A picture an
// entry names goes as that entry tells (a note's length bounds its preview).
void TTiffBlock::ClearFoundPictures() {
  const std::vector<TRange> structure = Merged(OwnStructureWithNote());
  for (const int64_t at : FStarts) {
    if (Named(at)) continue;  // cleared as what names it tells
    const TIEPictureExtent e = FMeasure.Extent(D, N, at);
    const bool whole = e.End == TIEPictureEnd::peWhole;
    const int64_t own = whole ? at + e.Length : at, reach = whole && !e.Closed ? own : at + e.Reach;
    ClearUnowned(at, std::max(own, std::min(reach, NextStart(std::max(own - 1, at)))), structure);
  }
}

// Makes the maker note's entries that name bytes the written block does not
// hold name nothing: its values beyond the block, and the previews beyond
// it, on every road; every preview's when the pictures go. False when an
// entry beyond the block shares its bytes with another value and cannot be
// cleared.
bool TTiffBlock::ClearNoteLinks() {
  if (FNoteEntry < 0) return true;
  bool untrue = false;
  for (const int64_t e : FNote.ValuesBeyond) {
    if (!ValueFree(e, kEntrySize, FNoteEntry)) return false;
    untrue = true;
    IEClearNoteEntry(D, e);
  }
  for (const int64_t e : FNote.LinksBeyond) {
    if (!ValueFree(e, kEntrySize, FNoteEntry)) return false;
    untrue = untrue || !FDropping;
    IEClearNoteEntry(D, e);
  }
  for (const int64_t e : FDropping ? FNote.Links : std::vector<int64_t>())
    if (ValueFree(e, kEntrySize, FNoteEntry)) IEClearNoteEntry(D, e);
  // A next link that names nothing the block holds ends the note's chain.
  for (const int64_t e : FNote.NextBeyond) {
    if (!ValueFree(e, 4, FNoteEntry)) return false;
    Put32(e, 0);
  }
  if (untrue) FDroppedKinds.Include(TIEEXIFDropped::edValue);
  return true;
}

// The offsets entries of a directory's picture data (its JPEG, strips or
// tiles) that name bytes past the block.
std::vector<int64_t> TTiffBlock::DataPast(const TDir& Dir) const {
  std::vector<int64_t> past;
  const int64_t offset = Find(Dir, kTagJPEGOffset), length = Find(Dir, kTagJPEGLength);
  const int64_t at = offset < 0 ? -1 : Item(offset, U32(offset + 4), 0);
  const int64_t told = length < 0 ? -1 : Item(length, U32(length + 4), 0);
  if (at >= N || (at >= 0 && told > 0 && at + told > N)) past.push_back(offset);
  for (const auto& tags : kPictureData) {
    const int64_t offsets = Find(Dir, tags[0]), lengths = Find(Dir, tags[1]);
    const int64_t count = offsets < 0 || lengths < 0 ? 0 : std::min<int64_t>(U32(offsets + 4), kMaxStrips);
    for (int64_t i = 0; i < count; ++i) {
      const int64_t first = Item(offsets, count, i), bytes = Item(lengths, count, i);
      if (first >= 0 && bytes > 0 && first + bytes > N) {
        past.push_back(offsets);
        break;
      }
    }
  }
  return past;
}

// The entries of a directory whose values lie past the block, wholly or in
// part.
std::vector<int64_t> TTiffBlock::ValuesPast(const TDir& Dir) const {
  std::vector<int64_t> past;
  for (int64_t i = 0; i < Dir.Whole; ++i) {
    const int64_t e = Dir.Entry(i), bytes = int64_t(U32(e + 4)) * TypeSize(U16(e + 2));
    if (bytes > 4 && int64_t(U32(e + 8)) + bytes > N) past.push_back(e);
  }
  return past;
}

// Whether an entry of the directory has a type no reader knows: its count
// and value field tell nothing a reader can take.
bool TTiffBlock::UnknownType(const TDir& Dir) const {
  for (int64_t i = 0; i < Dir.Whole; ++i)
    if (TypeSize(U16(Dir.Entry(i) + 2)) == 0) return true;
  return false;
}

// Whether another picture's directory goes on every road: one running past
// the block ends the chain or list entry that leads to all of them. (One
// damaged by lying on a directory of the picture's own may yet stay: that
// one may be none.)
bool TTiffBlock::OtherGoes(const TDir& Dir) const {
  return Dir.Other && std::any_of(Dirs.begin(), Dirs.end(), [this, &Dir](const TDir& D) {
           return D.Other && D.End() > N && D.Via == Dir.Via && D.ViaDir == Dir.ViaDir && D.ViaLink == Dir.ViaLink;
         });
}

// A sub-directory read from bytes that are no directory (a pointer gone
// astray): an entry of a type no reader knows, and it lies on the header,
// on another directory that lies in the block (wherever the walk met that
// one) or on the bytes a next link names. An entry of an unknown type in
// a directory that lies alone costs only itself.
bool TTiffBlock::Phantom(const TDir& Dir) const {
  if (!Dir.Sub() || Dir.Damaged || !UnknownType(Dir)) return false;
  if (Dir.Offset < kTiffHeader) return true;
  const auto named = [&Dir](const TLead& L) { return L.ViaLink && Dir.Offset < L.Offset && L.Offset < Dir.End(); };
  return std::any_of(FNoLinks.begin(), FNoLinks.end(), named) ||
         std::any_of(Dirs.begin(), Dirs.end(), [this, &Dir](const TDir& E) {
           const auto on = [](const TDir& A, const TDir& B) { return A.Offset < B.End() && B.Offset < A.End(); };
           // A chain after a sub-directory is no reader's, a directory of no
           // entries holds nothing, one lying on a third is none itself, and
           // another picture's whose chain a directory past the block ends
           // is gone on every road.
           const bool read = !(E.Other && E.ViaLink && E.ViaDir > 0) && !OtherGoes(E) && E.Count > 0 &&
                             std::none_of(Dirs.begin(), Dirs.end(), [&](const TDir& F) {
                               return &F != &E && &F != &Dir && !F.Damaged && on(E, F);
                             });
           return &E != &Dir && read && E.End() <= N && on(E, Dir);
         });
}

// Whether the bytes at Offset read as a directory a writer made: entries
// that lie in the block with their link, each of a known type, its value
// in the block.
bool TTiffBlock::Plausible(int64_t Offset) const {
  if (Offset < kTiffHeader || Offset + 2 > N) return false;
  const int64_t count = U16(Offset);
  if (count == 0 || Offset + 2 + kEntrySize * count + 4 > N) return false;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t e = Offset + 2 + kEntrySize * i, bytes = int64_t(U32(e + 4)) * TypeSize(U16(e + 2));
    if (TypeSize(U16(e + 2)) == 0 || (bytes > 4 && int64_t(U32(e + 8)) + bytes > N)) return false;
  }
  return true;
}

// Whatever names bytes the block does not hold is untrue and goes: a link
// of the wrong type; a link past the block, or to a directory of the
// picture's own that runs past it or lies on another; the chain or the
// SubIFDs entry that leads to another picture's directory lying past it, or
// one of whose values or pictures does; the chain that leads to a directory
// with an entry no reader can read (a thumbnail the output can do without);
// a value of the picture's own directories past it. What goes with the
// pictures anyway is left to that.
// Every link of the chain goes at once, in place; else every untrue entry of
// one directory at once.
bool TTiffBlock::Untrue(TStep& Step) {
  const auto goesAnyway = [this](const TLead& L) { return FDropping && (L.ViaLink || U16(L.Via) == kTagSubIFDs); };
  // A link out of a directory that goes itself goes with it.
  const auto leadsOn = [this, &goesAnyway](const TLead& L) {
    return !goesAnyway(L) && !(L.ViaDir >= 0 && Dirs[size_t(L.ViaDir)].Unlinkable());
  };
  std::vector<std::pair<TLead, TIEEXIFDropped>> untrue;
  for (const TDir& d : Dirs)
    if (d.Unlinkable()) untrue.push_back({{d.Offset, d.Via, d.ViaDir, false}, TIEEXIFDropped::edDirectoryDamaged});
  for (const std::vector<TLead>* leads : {&FNoLinks, &FPast})
    for (const TLead& l : *leads)
      if (leadsOn(l)) untrue.push_back({l, TIEEXIFDropped::edDirectory});
  for (const TDir& d : Dirs) {
    const TLead l{d.Offset, d.Via, d.ViaDir, d.ViaLink};
    if (d.Other && leadsOn(l) &&
        (d.Damaged || !ValuesPast(d).empty() || !DataPast(d).empty() || (d.ViaLink && UnknownType(d))))
      untrue.push_back({l, TIEEXIFDropped::edDirectoryDamaged});
  }
  for (size_t k = 0; k < Dirs.size(); ++k) {
    if (Dirs[k].Other || Dirs[k].Unlinkable()) continue;
    std::vector<std::pair<int64_t, TIEEXIFDropped>> entries;
    for (const int64_t e : ValuesPast(Dirs[k])) entries.push_back({e, TIEEXIFDropped::edValue});
    for (const int64_t e : DataPast(Dirs[k])) entries.push_back({e, TIEEXIFDropped::edValue});
    for (int64_t i = 0; i < Dirs[k].Whole; ++i) {
      const int64_t e = Dirs[k].Entry(i);
      if (FAstray.count(e) > 0)
        entries.push_back({e, FOnPicture.count(e) ? TIEEXIFDropped::edValueOnPicture : TIEEXIFDropped::edValueAstray});
      // Its bytes, if any, are known to no one: they cannot be kept where the
      // pictures' bytes are cleared and the block is cut after what it names.
      if (FDropping && TypeSize(U16(e + 2)) == 0 && U32(e + 4) > 0)
        entries.push_back({e, TIEEXIFDropped::edValueUnknownType});
    }
    for (const auto& [e, kind] : entries)
      if (!(FDropping && OneOf(U16(e), kDroppedTags))) untrue.push_back({{0, e, int32_t(k), false}, kind});
  }
  // The chain ends where it leads past the block. Only the first
  // directory's leads to a thumbnail: a chain after another directory
  // names nothing a reader shows, and where its link cannot be cleared it
  // is left as it is.
  // The chain's own values go with it: they do not keep its link.
  const auto keeps = [this](int64_t Link) {
    return std::any_of(FOwned.begin(), FOwned.end(), [this, Link](const TOwned& o) {
      return !o.Chain && !(FDropping && (o.Other || o.Picture)) && Link < o.Last && o.First < Link + 4;
    });
  };
  const auto fixed = [this, &keeps](const TLead& L) { return !OnStructure(L.Via, 4, L.ViaDir) && !keeps(L.Via); };
  untrue.erase(std::remove_if(untrue.begin(), untrue.end(),
                              [&](const auto& U) {
                                return (U.first.ViaLink && Dirs[size_t(U.first.ViaDir)].Sub() && !fixed(U.first)) ||
                                       (!U.first.ViaLink && FKept.count(U.first.Via) > 0);
                              }),
               untrue.end());
  bool ended = false;
  for (const auto& [lead, kind] : untrue) {
    if (!lead.ViaLink) continue;
    if (!fixed(lead)) return false;
    Put32(lead.Via, 0);
    if (lead.ViaDir == 0) FDroppedKinds.Include(TIEEXIFDropped::edThumbnail);
    ended = true;
  }
  if (ended) {
    Step = {TStep::skAgain};
    return true;
  }
  if (untrue.empty()) return true;
  Step = {TStep::skRemove, untrue.front().first.ViaDir, untrue.front().first.Via};
  for (const auto& [lead, kind] : untrue) {
    if (lead.ViaDir != Step.Dir) continue;
    Step.Named.Include(kind);
    if (lead.Via != Step.Entry) Step.More.push_back(lead.Via);
  }
  return true;
}

// A pointer to the EXIF, GPS or interoperability directory stored as a
// SHORT or a signed number, which the readers follow, is written as the
// LONG it stands for.
void TTiffBlock::LongPointers() {
  for (size_t k = 0; k < Dirs.size(); ++k) {
    if (Dirs[k].Other || Dirs[k].Damaged) continue;
    for (int64_t i = 0; i < Dirs[k].Whole; ++i) {
      const int64_t e = Dirs[k].Entry(i), offset = Integer(e);
      const uint32_t type = U16(e + 2);
      if (!OneOf(U16(e), kOwnDirectoryTags) || type == IEIFD_LONG || type == kTypeIFD || offset < 0) continue;
      if (!EntryFree(e, int32_t(k))) continue;  // as the source has it: the readers follow it still
      Put16(e + 2, IEIFD_LONG);
      Put32(e + 8, uint32_t(offset));
    }
  }
}

// Clears the bytes of every embedded picture (and embedded block) but the
// structure's, and those of a kept value where only a length entry tells
// the picture; and of every picture found by its markers. Ends the chains
// after the picture's own directories and takes the entries that named the
// pictures out of them, a directory a pass.
bool TTiffBlock::DropPictures(TStep& Step) {
  if (FUnknownPicture || FWalkCut) return false;
  const std::vector<TRange> structure = OwnStructureWithNote();
  std::vector<TRange> kept = structure;
  for (const TOwned& o : FOwned)
    if (Bounds(o) && !o.Container) kept.emplace_back(o.First, o.Last);
  const std::vector<TRange> own = Merged(structure), told = Merged(kept);
  for (const TOwned& o : FOwned)
    if (o.Picture) ClearUnowned(o.First, o.Last, o.Measured ? own : told);
  ClearFoundPictures();
  // Every chain out of the picture's own directories leads to other
  // pictures (IFD0's to the thumbnail): each ends. Where a directory has no
  // link, the bytes after it that only another picture's directory held
  // become its end of the chain, or a link past the block once that
  // directory is cut off. A sub-directory's link that another's bytes hold
  // stays: no reader follows it.
  for (size_t k = 0; k < Dirs.size(); ++k) {
    const TDir& d = Dirs[k];
    if (d.Other || d.Damaged || d.End() > N || U32(d.Link()) == 0) continue;
    if (d.NoLink ? OnOwnDirectory(d.Link(), 4) : OnStructure(d.Link(), 4, int32_t(k))) {
      if (d.NoLink || d.Sub()) continue;
      return false;
    }
    if (Shared(d.Link(), 4, -1)) {
      if (d.Sub()) continue;
      return false;
    }
    Put32(d.Link(), 0);
  }
  for (size_t k = 0; k < Dirs.size() && Step.Kind == TStep::skNone; ++k) {
    if (Dirs[k].Other) continue;
    for (int64_t i = 0; i < Dirs[k].Whole; ++i) {
      if (!OneOf(U16(Dirs[k].Entry(i)), kDroppedTags) || U32(Dirs[k].Entry(i) + 4) == 0 ||
          FKept.count(Dirs[k].Entry(i)) > 0)
        continue;
      if (Step.Kind == TStep::skNone)
        Step = {TStep::skRemove, int32_t(k), Dirs[k].Entry(i)};
      else
        Step.More.push_back(Dirs[k].Entry(i));
    }
  }
  return true;
}

bool TTiffBlock::HoldsPictures() const {
  const auto picture = [this](const TOwned& o) {
    return o.Picture && (o.Entry < 0 || !OneOf(U16(o.Entry), kEmbeddedBlocks));
  };
  return !FStarts.empty() || !FNote.Links.empty() ||
         std::any_of(Dirs.begin(), Dirs.end(), [](const TDir& d) { return d.Other; }) ||
         std::any_of(FOwned.begin(), FOwned.end(), picture);
}

std::vector<TRange> TTiffBlock::Dropped() const {
  std::vector<TRange> dropped;
  for (const TDir& d : Dirs)
    if (d.Other) dropped.emplace_back(d.Offset, d.End());
  for (const TOwned& o : FOwned)
    if (o.Other || o.Picture) dropped.emplace_back(o.First, o.Last);
  return Merged(dropped);
}

int64_t TTiffBlock::CutSize(const std::vector<TRange>& Dropped) const {
  if (FWalkCut) return N;
  int64_t end = kTiffHeader;
  for (const TDir& d : Dirs) end = std::max(end, d.End());
  for (const TOwned& o : FOwned) end = std::max(end, o.Last);
  if (FNoteEntry >= 0) {
    end = std::max(end, FNote.Header.second);
    for (const TIENoteDir& d : FNote.Dirs) end = std::max(end, d.End() + 4);
  }
  auto k = Dropped.rbegin();
  for (int64_t p = N - 1; p >= end; --p) {
    while (k != Dropped.rend() && k->first > p) ++k;
    if (D[p] != 0 && !(k != Dropped.rend() && p < k->second)) return p + 1;
  }
  return std::min(end, N);
}

std::vector<int64_t> TTiffBlock::LinksOnFirst(bool& Shared) const {
  std::vector<int64_t> links;
  Shared = false;
  if (Dirs.empty() || Dirs.front().Damaged) return links;
  const TDir& first = Dirs.front();
  for (const TDir& d : Dirs)
    if (&d != &first && d.NoLink && d.End() <= N && d.Link() < first.Link() && first.Offset < d.End()) {
      links.push_back(d.Link());
      Shared = Shared || this->Shared(d.Link(), 4, -1);
    }
  return links;
}

// A sub-directory whose next link the block's end cuts (a writer that ended
// the segment after the last entry) keeps its entries: the link's bytes
// the block holds are cleared where nothing else owns them, and Step grows
// the block to hold the rest.
bool TTiffBlock::EndCutLink(TStep& Step) {
  for (size_t k = 0; k < Dirs.size(); ++k) {
    const TDir& d = Dirs[k];
    if (!d.Sub() || d.Damaged || d.End() <= N) continue;
    if (!OnStructure(d.Link(), N - d.Link(), int32_t(k)) && !Shared(d.Link(), N - d.Link(), -1))
      std::memset(D + d.Link(), 0, size_t(N - d.Link()));
    Step = {TStep::skGrow, -1, d.End()};
    return true;
  }
  return false;
}

bool TTiffBlock::Pass(const TIEEXIFPatch& P, TStep& Step) {
  if (FFirstPast) return Refuse(TIEEXIFRefused::erCut);
  // Without the first directory the reader found no orientation to apply,
  // and nothing names a picture; a changed picture's block still loses the
  // pictures its bytes hold.
  if (Dirs.empty()) {
    if (P.DropThumbnail && !PicturesClearable(Step)) return false;
    if (P.DropThumbnail) ClearFoundPictures();
    return true;
  }
  if (Dirs.front().Damaged) return Refuse(TIEEXIFRefused::erCut);
  if (EndCutLink(Step)) return true;
  if (FDropping && !PicturesClearable(Step)) return false;
  if (Step.Kind != TStep::skNone) return true;
  if (!Untrue(Step)) return false;
  if (Step.Kind != TStep::skNone) return true;
  LongPointers();
  if (!ClearNoteLinks()) return false;
  if (P.Upright && !OrientationUpright()) return false;
  if (!PatchResolution(P, Step)) return false;
  if (Step.Kind != TStep::skNone) return true;
  if (!PatchSizes(P, Step)) return false;
  if (Step.Kind != TStep::skNone || !P.DropThumbnail) return true;
  if (!FilterIptc(Step)) return false;
  return Step.Kind != TStep::skNone || DropPictures(Step);
}

// Takes the entries out of their directory: the later entries and the link
// move up, the count drops by as many, the freed bytes are cleared. No
// other value may lie on the bytes that move.
bool TTiffBlock::Remove(const TStep& S) {
  const TDir& d = Dirs[size_t(S.Dir)];
  // Without a link of its own, the entries move alone: the bytes after them
  // are another directory's, and a zero link follows them.
  const int64_t last = d.NoLink ? d.Link() : d.End();
  if (d.End() > N || OnStructure(d.Offset, last - d.Offset, S.Dir)) return false;
  std::vector<int64_t> gone = S.More;
  gone.push_back(S.Entry);
  std::sort(gone.begin(), gone.end(), std::greater<>());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  for (const int64_t e : gone)
    if (e < d.Entry(0) || e >= d.Link() || (e - d.Entry(0)) % kEntrySize != 0) return false;
  // Its count is rewritten, and the entries after the first that goes and
  // the link move.
  if (Shared(d.Offset, 2, gone) || Shared(gone.back(), last - gone.back(), gone)) return false;
  // A link lying on another directory's entries is read where the table
  // ends all the same: moved, the table ends on a zero link, so the chain a
  // reader followed out of the first directory, its thumbnail's, ends.
  if (d.NoLink && S.Dir == 0 && U32(d.Link()) != 0) FDroppedKinds.Include(TIEEXIFDropped::edThumbnail);
  int64_t end = last;
  for (const int64_t e : gone) {
    std::memmove(D + e, D + e + kEntrySize, size_t(end - e - kEntrySize));
    end -= kEntrySize;
    std::memset(D + end, 0, size_t(kEntrySize));
  }
  Put16(d.Offset, uint32_t(d.Count - int64_t(gone.size())));
  return true;
}

// Where the entries cannot be taken out (their directory's count lies
// under another value), each is made to name nothing in place: count and
// value 0. False where an entry lies on other data, or already names
// nothing.
bool TTiffBlock::Neutralise(const TStep& S) {
  const TDir& d = Dirs[size_t(S.Dir)];
  std::vector<int64_t> gone = S.More;
  gone.push_back(S.Entry);
  for (const int64_t e : gone)
    if (e < d.Entry(0) || e >= d.Entry(d.Whole) || (e - d.Entry(0)) % kEntrySize != 0 ||
        !BytesFree(e + 4, e + kEntrySize, S.Dir, e) || (U32(e + 4) == 0 && U32(e + 8) == 0))
      return false;
  for (const int64_t e : gone) {
    Put32(e + 4, 0);
    Put32(e + 8, 0);
  }
  return true;
}

bool TTiffBlock::Lose(size_t K, TStep& Step) {
  if (!Dirs[K].Sub()) return false;
  Step = {TStep::skRemove, Dirs[K].ViaDir, Dirs[K].Via};
  // It, and the sub-directories only it leads to.
  for (size_t j = 0; j < Dirs.size(); ++j) {
    size_t up = j;
    for (size_t depth = 0; depth < Dirs.size() && up != K && Dirs[up].Sub(); ++depth) up = size_t(Dirs[up].ViaDir);
    if (up == K) Step.Lost.push_back(Dirs[j].Offset);
  }
  Step.Named = {TIEEXIFDropped::edDirectoryDamaged};
  return true;
}

// Version 43 with 8-byte offsets: the TIFF reader reads such a block as the
// 64-bit variant, whose directories it does not read.
bool BigTiffHeader(const uint8_t* Tiff) {
  const bool little = Tiff[0] == 'I';
  return GetOrdered16(Tiff + 2, little) == 43 && GetOrdered16(Tiff + 4, little) == 8 &&
         GetOrdered16(Tiff + 6, little) == 0;
}

// Cuts off the bytes at the block's end that only held what went (the
// thumbnail usually lies there), instead of keeping them cleared.
void CutDroppedTail(std::vector<uint8_t>& Payload, const std::vector<TRange>& Original,
                    const std::vector<TRange>& Dropped, TIEPictureMeasure& Measure) {
  const int64_t size = int64_t(Payload.size()) - kExifHeader;
  Set<TIEEXIFDropped> none;
  const std::vector<int64_t> starts;
  std::set<int64_t> phantoms, kept;
  const TTiffBlock block(Payload.data() + kExifHeader, size, Original, true, Measure, starts, none, phantoms, kept);
  Payload.resize(size_t(kExifHeader + block.CutSize(Dropped)));
}

}  // namespace

int64_t IEEXIFOrientationEntry(const uint8_t* Tiff, int64_t Size) {
  if (Tiff == nullptr || Size < kTiffHeader) return -1;
  const bool little = Tiff[0] == 'I' && Tiff[1] == 'I';
  if (!little && !(Tiff[0] == 'M' && Tiff[1] == 'M')) return -1;
  const uint32_t first = GetOrdered32(Tiff + 4, little);
  if (first == 0) return -1;
  TCustomMemoryStream stream;
  stream.SetPointer(Tiff, Size);
  TIEIFDReader reader;
  reader.LittleEndian = little ? 1 : 0;
  reader.Stream = &stream;
  reader.Base = 0;
  int32_t pages = 0;
  if (!IEIFDLoad(0, first, reader, pages)) return -1;
  const int32_t i = IEIFDFindTag(kTagOrientation, reader);
  return i < 0 ? -1 : int64_t(first) + 2 + kEntrySize * i;
}

bool IEPatchEXIFBlock(std::vector<uint8_t>& Payload, const TIEEXIFPatch& Patch, TIEMeasureBudget& Budget,
                      TIEEXIFPatchOutcome* Outcome) {
  TIEEXIFPatchOutcome local;
  TIEEXIFPatchOutcome& out = Outcome != nullptr ? *Outcome : local;
  out = TIEEXIFPatchOutcome{};
  out.Refused = TIEEXIFRefused::erNotTrue;
  if (int64_t(Payload.size()) - kExifHeader < kTiffHeader || std::memcmp(Payload.data(), "Exif\0", 5) != 0)
    return false;
  const uint8_t* head = Payload.data() + kExifHeader;
  if (!((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) return false;
  TIEPictureMeasure measure(Budget);
  // A real block holds a picture or two; one that holds more is not kept,
  // and nothing is measured to learn that.
  const std::vector<int64_t> starts =
      Patch.DropThumbnail ? IEJPEGPictureStarts(head, int64_t(Payload.size()) - kExifHeader, kMaxFoundPictures)
                          : std::vector<int64_t>();
  if (starts.size() > size_t(kMaxFoundPictures)) return false;
  std::vector<TRange> original, dropped;
  std::set<int64_t> phantoms, kept;
  for (int32_t round = 0; round <= kMaxRounds; ++round) {
    const int64_t size = int64_t(Payload.size()) - kExifHeader;
    TTiffBlock block(Payload.data() + kExifHeader, size, original, Patch.DropThumbnail, measure, starts, out.Dropped,
                     phantoms, kept);
    if (round == 0) {
      original = block.OwnStructure();
      dropped = block.Dropped();
      if (Patch.DropThumbnail && Patch.TellPictures && block.HoldsPictures())
        out.Dropped.Include(TIEEXIFDropped::edPictures);
    }
    TStep step;
    if (!block.Pass(Patch, step)) {
      out.Refused = block.Refused();
      return false;
    }
    if (step.Kind == TStep::skNone) {
      bool shared = false;
      const std::vector<int64_t> onFirst = block.LinksOnFirst(shared);
      const bool resolutionKept = block.ResolutionKept();  // before the bytes move
      if (Patch.DropThumbnail) CutDroppedTail(Payload, original, dropped, measure);
      // A block that told no resolution tells the one written; one that
      // cannot hold it grown stays true, without it, and says so. Where the
      // first directory, written anew, leaves bytes behind that others'
      // next links lie on, those links end; where a value holds one of them,
      // the block stays as it was.
      // A header the TIFF reader takes for the 64-bit variant's reads as
      // nothing, and as another block once it leads elsewhere: it stays.
      const bool big = BigTiffHeader(Payload.data() + kExifHeader);
      const std::vector<uint8_t> unmoved = onFirst.empty() && !big ? std::vector<uint8_t>() : Payload;
      out.NoResolution = !block.ResolutionTold() && !IEAddMissingResolution(Payload, Patch.DpiX, Patch.DpiY);
      out.NoResolution = out.NoResolution || ((Patch.DpiX > 0 || Patch.DpiY > 0) && resolutionKept);
      const auto moved = [&unmoved, &Payload] {
        return !unmoved.empty() && std::memcmp(unmoved.data() + kExifHeader + 4, Payload.data() + kExifHeader + 4, 4);
      };
      if (moved() && (shared || big)) {
        Payload = unmoved;
        out.NoResolution = true;
      } else if (moved()) {
        for (const int64_t link : onFirst)
          if (kExifHeader + link + 4 <= int64_t(Payload.size()))
            std::memset(&Payload[size_t(kExifHeader + link)], 0, 4);
      }
      // The identifier's pad byte: readers that find another there take no
      // EXIF block, and so no resolution.
      Payload[kExifHeader - 1] = 0;
      out.Refused = TIEEXIFRefused::erNone;
      return true;
    }
    if (step.Kind == TStep::skAgain) continue;
    if (step.Kind == TStep::skGrow) {  // within one segment: the walk took it so
      Payload.resize(size_t(kExifHeader + step.Entry), 0);
      continue;
    }
    if (step.Kind == TStep::skMove) {
      const int64_t at = block.AppendAt();
      if (at >= 0 && kExifHeader + at + 8 <= kMaxPayload) {
        block.PointTo(step.Entry, at);
        Payload.resize(size_t(kExifHeader + at + 8), 0);
        continue;
      }
      // No fresh bytes for it: the value goes with its entry.
    }
    // Entries that cannot be taken out name nothing in place; where they
    // cannot either, they stay as stored in a sound directory (but one
    // naming past the block), and cost only their sub-directory else.
    bool stays = false;
    while (!stays && !block.Remove(step) && !block.Neutralise(step)) {
      stays = block.MayStay(step);
      if (stays)
        block.Keep(step);
      else if (!block.Lose(size_t(step.Dir), step))
        return false;
    }
    if (stays) continue;
    out.Dropped += step.Named;
    // The bytes of the directories that went are no structure now.
    original.erase(std::remove_if(original.begin(), original.end(),
                                  [&step](const TRange& R) {
                                    return std::find(step.Lost.begin(), step.Lost.end(), R.first) != step.Lost.end();
                                  }),
                   original.end());
  }
  return false;
}

bool IEPatchEXIFBlock(std::vector<uint8_t>& Payload, const TIEEXIFPatch& Patch, TIEEXIFPatchOutcome* Outcome) {
  TIEMeasureBudget budget(int64_t(Payload.size()));
  return IEPatchEXIFBlock(Payload, Patch, budget, Outcome);
}
