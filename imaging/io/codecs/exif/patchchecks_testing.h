// What a user relies on after the kept EXIF block's patch, checked on one
// result: after a crop no run of a picture of the source is left; nothing
// the block names lies past its end; every value the patch has no cause to
// touch keeps its bytes unless a drop that names it is told, a maker note's
// as read apart from the patch's reader; the decoder's work drew from the
// block's budget and no decode went on past its bound; the block reads back
// as it was. Shared by the patch's fuzz target and the tests that show each
// check fails on a result made wrong on purpose and passes real cameras'.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/codecs/exif/ieexifpatch.h"
#include "imaging/io/codecs/exif/iepictures.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/ieifd.h"
#include "platform/rtl/byteorder.h"

namespace patchcheck {

enum class TFault : uint8_t {
  fNone,
  fPictureLeft,    // kRun bytes of a picture of the source are in the cropped block
  fValueLost,      // a value went that no drop told names
  fValueChanged,   // a value kept its entry but not its bytes
  fNoteChanged,    // a value or an entry of the maker note changed
  fWorkUncharged,  // the decoder did more than the budget was charged
  fWorkUnbounded,  // one decode passed over more blocks than its bytes and frame warrant
  fReadBack,       // the block reads back other values, or not at all
  fPastBlock,      // a link, directory, value or picture named past the block's end
  fDirectoryLost,  // a directory of the picture's own went though its link and bytes were sound
};

// What the decoder did for one patch: its decodes, the blocks of the frames
// they cleared, the scans it started and the blocks those passed over; and
// the most blocks one decode passed over past what its bytes and frame
// warrant (DecodeBound).
struct TWork {
  int64_t Decodes = 0, FrameBlocks = 0, Scans = 0, ScanBlocks = 0;
  int64_t Overrun = 0;
};

// What the budget charges at the least for a decode and for a scan besides
// their blocks: setting either up costs the decoder as much as passing over
// a thousand blocks and a hundred.
struct TCharges {
  int64_t Decode = 1000, Scan = 100;
};

// The blocks one decode of a picture of Bytes bytes over a frame of Frame
// blocks may pass over: a real picture passes over its frame a dozen times
// at most, or a few times its bytes; one of many tiny scans over a large
// frame is stopped well before.
inline int64_t DecodeBound(int64_t Bytes, int64_t Frame) { return 1024 + 32 * std::max(Bytes, Frame); }

// Runs of a picture this long left in a block would show it to a reader.
constexpr size_t kRun = 512;
constexpr size_t kMaxDirectories = 64;
constexpr uint16_t kOwnLinks[] = {0x8769, 0x8825, 0xA005};  // EXIF, GPS, interoperability
constexpr uint16_t kMakerNote = 0x927C;
// What the patch rewrites or takes out in the picture's own directories:
// orientation, resolution and its unit, the sizes, the IPTC-NAA block, the
// maker note (checked entry by entry) and what names or embeds pictures.
constexpr uint16_t kRewritten[] = {274, 282, 283, 296, 256, 257, 0xA002, 0xA003, 33723, kMakerNote,
                                   273, 279, 324, 325, 513, 514, 330,    700,    0x8649};
// Where the chain's first directory (the thumbnail's) goes in the view.
constexpr const char* kIfd1 = "/next";

template <size_t K>
bool OneOf(uint32_t Tag, const uint16_t (&Tags)[K]) {
  return std::find(std::begin(Tags), std::end(Tags), Tag) != std::end(Tags);
}

// A number at P as the readers take it: SHORT or LONG, signed or not, or
// the IFD type's LONG; -1 for another type, and for a negative number,
// which is no offset.
inline int64_t Number(const uint8_t* P, uint32_t Type, bool Little) {
  switch (Type) {
    case 3: return GetOrdered16(P, Little);
    case 8: return int16_t(GetOrdered16(P, Little)) < 0 ? -1 : int64_t(GetOrdered16(P, Little));
    case 4:
    case 13: return GetOrdered32(P, Little);
    case 9: return int32_t(GetOrdered32(P, Little)) < 0 ? -1 : int64_t(GetOrdered32(P, Little));
    default: return -1;
  }
}

// The offset a one-item entry holds, as a link to a directory; -1 when it
// holds none.
inline int64_t LinkOf(const uint8_t* Entry, bool Little) {
  return GetOrdered32(Entry + 4, Little) == 1 ? Number(Entry + 8, GetOrdered16(Entry + 2, Little), Little) : -1;
}

// One entry's value as a reader reads it: inline, or Bytes at First.
struct TValue {
  uint16_t Tag = 0, Type = 0;
  uint32_t Count = 0;
  int64_t Entry = -1;             // where its entry lies
  int64_t First = -1, Last = -1;  // out of line: its bytes in the block
  std::string Bytes;
  bool Past = false;  // out of line, not wholly in the block
  bool operator==(const TValue& O) const {
    return Tag == O.Tag && Type == O.Type && Count == O.Count && Bytes == O.Bytes;
  }
};

using TDirectories = std::map<std::string, std::vector<TValue>>;

class TBlockView {
 public:
  explicit TBlockView(std::string_view Tiff)
      : D(reinterpret_cast<const uint8_t*>(Tiff.data())), N(int64_t(Tiff.size())), Little(N >= 2 && D[0] == 'I') {}

  // The picture's own directories, each by the links that lead to it from
  // IFD0 ("", "/34665", "/34665/40965"...), and with Chain the chain's first
  // directory (kIfd1): their whole entries. A link is followed as the
  // program's reader follows it: SHORT or LONG, signed or not, or IFD. With
  // Structure, the bytes of each directory walked, its next link among
  // them; with Places, those bytes by the directory's path.
  TDirectories Directories(bool Chain, std::vector<std::pair<int64_t, int64_t>>* Structure = nullptr,
                           std::map<std::string, std::pair<int64_t, int64_t>>* Places = nullptr) const {
    TDirectories dirs;
    if (N < 8) return dirs;
    std::deque<std::pair<std::string, int64_t>> queue{{"", U32(4)}};
    std::set<int64_t> seen;
    while (!queue.empty() && dirs.size() < kMaxDirectories) {
      const auto [path, at] = queue.front();
      queue.pop_front();
      if (at <= 0 || at + 2 > N || !seen.insert(at).second) continue;
      std::vector<TValue>& entries = dirs[path];
      const int64_t count = U16(at), end = at + 2 + 12 * count;
      if (Structure != nullptr) Structure->emplace_back(at, end + 4);
      if (Places != nullptr) Places->emplace(path, std::make_pair(at, end + 4));
      std::vector<std::pair<uint16_t, int64_t>> links;
      for (int64_t e = at + 2; e < end && e + 12 <= N; e += 12) {
        const TValue v = Value(e);
        if (path != kIfd1 && OneOf(v.Tag, kOwnLinks) && LinkOf(D + e, Little) >= 0)
          links.emplace_back(v.Tag, LinkOf(D + e, Little));
        entries.push_back(v);
      }
      // Two links of one tag (a hostile block) name their directories
      // apart, by where they lie, so that the one left is not compared
      // with the other's entries.
      for (const auto& link : links) {
        const auto same = [&link](const auto& L) { return L.first == link.first; };
        const bool twice = std::count_if(links.begin(), links.end(), same) > 1;
        queue.emplace_back(path + "/" + std::to_string(link.first) + (twice ? "@" + std::to_string(link.second) : ""),
                           link.second);
      }
      if (Chain && path.empty() && end + 4 <= N) queue.emplace_back(kIfd1, U32(end));
    }
    return dirs;
  }

  // The TIFF header and the picture's own directories.
  std::vector<std::pair<int64_t, int64_t>> Structure() const {
    std::vector<std::pair<int64_t, int64_t>> ranges{{0, 8}};
    Directories(false, &ranges);
    return ranges;
  }

  const uint8_t* Data() const { return D; }
  int64_t Size() const { return N; }
  bool IsLittle() const { return Little; }

 private:
  const uint8_t* D;
  int64_t N;
  bool Little;

  uint32_t U16(int64_t P) const { return GetOrdered16(D + P, Little); }
  uint32_t U32(int64_t P) const { return GetOrdered32(D + P, Little); }

  TValue Value(int64_t Entry) const {
    TValue v;
    v.Entry = Entry;
    v.Tag = uint16_t(U16(Entry));
    v.Type = uint16_t(U16(Entry + 2));
    v.Count = U32(Entry + 4);
    const int64_t bytes = int64_t(v.Count) * IEIFDTypeSize(v.Type);
    const auto* p = reinterpret_cast<const char*>(D);
    if (bytes <= 4) {
      v.Bytes.assign(p + Entry + 8, size_t(bytes));
      return v;
    }
    v.First = U32(Entry + 8);
    v.Last = v.First + bytes;
    v.Past = v.Last > N;
    if (!v.Past) v.Bytes.assign(p + v.First, size_t(bytes));
    return v;
  }
};

// A JPEG picture of the source found by its markers: its own bytes where
// the decoder reads it whole (IEJPEGPictureLength), else as far as its
// markers and coded data reach (a cut picture is as much a picture).
// Unknown: the decoder told nothing of its end (arithmetic coding, a
// budget spent); a crop clears it as far as it reaches, but where it ends
// is not the picture's.
struct TPicture {
  int64_t First = 0, Last = 0;
  bool Whole = false, Unknown = false;
};

inline std::vector<TPicture> SourcePictures(std::string_view Source) {
  const auto* d = reinterpret_cast<const uint8_t*>(Source.data());
  const size_t n = Source.size();
  std::vector<TPicture> pictures;
  for (size_t p = 0; p + 3 <= n; ++p) {
    if (d[p] != 0xFF || !IEStartsJPEGPicture(d + p, int64_t(n - p))) continue;
    TIEMeasureBudget budget(int64_t(n - p));
    const TIEPictureExtent e = TIEPictureMeasure(budget).Extent(d + p, int64_t(n - p), 0);
    const bool whole = e.End == TIEPictureEnd::peWhole, unknown = e.End == TIEPictureEnd::peUnknown;
    if (unknown && e.Reach == 0) continue;
    pictures.push_back({int64_t(p), int64_t(p) + (whole ? e.Length : e.Reach), whole, unknown});
  }
  return pictures;
}

// Whether a crop may clear bytes [First, Last) of a value: a picture read
// whole lies on them, or one that is not starts in the value (such a
// picture stops at the next value).
inline bool ClearedByCrop(int64_t First, int64_t Last, const std::vector<TPicture>& Pictures) {
  for (const TPicture& p : Pictures)
    if (First < p.Last && p.First < Last && (p.Whole || First <= p.First)) return true;
  return false;
}

// Hashes of every kRun bytes of Bytes, rolled from one to the next.
inline std::vector<uint64_t> RunHashes(std::string_view Bytes) {
  constexpr uint64_t kBase = 1099511628211u;
  uint64_t first = 1;  // the weight of a run's first byte
  for (size_t k = 1; k < kRun; ++k) first *= kBase;
  std::vector<uint64_t> hashes;
  uint64_t h = 0;
  for (size_t at = 0; at < Bytes.size(); ++at) {
    if (at >= kRun) h -= first * uint8_t(Bytes[at - kRun]);
    h = h * kBase + uint8_t(Bytes[at]);
    if (at + 1 >= kRun) hashes.push_back(h);
  }
  return hashes;
}

// For each run of kRun bytes of Out, in one subtraction, whether any of its
// bytes breaks a rule: counts of the bytes that do, summed from the start.
class TRunRule {
 public:
  template <class TBreaks>
  TRunRule(size_t Size, TBreaks Breaks) : FSum(Size + 1, 0) {
    for (size_t i = 0; i < Size; ++i) FSum[i + 1] = FSum[i] + (Breaks(i) ? 1 : 0);
  }
  bool Holds(size_t At) const { return FSum[At + kRun] == FSum[At]; }

 private:
  std::vector<uint32_t> FSum;
};

// Whether Out's bytes at At are all zero or in Ranges.
inline TRunRule WithinRanges(std::string_view Out, const std::vector<std::pair<int64_t, int64_t>>& Ranges) {
  const int64_t n = int64_t(Out.size());
  std::vector<int32_t> starts(Out.size() + 1, 0);  // ranges opening less those closing at each byte
  for (const auto& [first, last] : Ranges) {
    const int64_t from = std::clamp<int64_t>(first, 0, n), to = std::clamp<int64_t>(last, 0, n);
    if (from >= to) continue;
    ++starts[size_t(from)];
    --starts[size_t(to)];
  }
  int32_t open = 0;
  return TRunRule(Out.size(), [&](size_t i) {
    open += starts[i];
    return Out[i] != 0 && open == 0;
  });
}

// Whether Out's bytes at At are all zero, in Ranges, or the source's own
// bytes left in place where no picture of it lies (Pictures): such a run is
// no picture's, even where it reaches past the source's end into what a
// grown block appended there.
inline TRunRule WithinRangesOrInPlace(std::string_view Source, std::string_view Out,
                                      const std::vector<std::pair<int64_t, int64_t>>& Ranges,
                                      const std::vector<TPicture>& Pictures) {
  std::vector<std::pair<int64_t, int64_t>> pictures;
  for (const TPicture& p : Pictures) pictures.emplace_back(p.First, p.Last);
  std::vector<bool> picture(Source.size(), false);
  for (const auto& [first, last] : pictures)
    for (int64_t i = std::max<int64_t>(first, 0); i < std::min<int64_t>(last, int64_t(Source.size())); ++i)
      picture[size_t(i)] = true;
  std::vector<bool> ranged(Out.size(), false);
  for (const auto& [first, last] : Ranges)
    for (int64_t i = std::max<int64_t>(first, 0); i < std::min<int64_t>(last, int64_t(Out.size())); ++i)
      ranged[size_t(i)] = true;
  return TRunRule(Out.size(), [&](size_t i) {
    const bool inPlace = i < Source.size() && Out[i] == Source[i] && !picture[i];
    return Out[i] != 0 && !ranged[i] && !inPlace;
  });
}

// The source's runs by their hashes, each told once: where a picture whose
// end is known holds it, and whether it lies anywhere else. A run on the
// source's own directories lies elsewhere: a hostile block may lay one on
// a picture's bytes, and those are the directory's, which a patch may copy.
class TSourceRuns {
 public:
  struct TRun {
    int64_t Place = -1;               // one place of its bytes
    std::vector<int64_t> InPictures;  // sorted
    bool Elsewhere = false;
  };

  TSourceRuns(std::string_view Source, const std::vector<TPicture>& Pictures)
      : S(Source), P(Pictures), FStructure(WithinRanges(Source, TBlockView(Source).Structure())) {
    const std::vector<uint64_t> hashes = RunHashes(Source);
    FPlaces.reserve(hashes.size());
    for (size_t at = 0; at < hashes.size(); ++at) FPlaces.emplace_back(hashes[at], int64_t(at));
    std::sort(FPlaces.begin(), FPlaces.end());
  }

  // What the source holds of Run; nullptr when it holds none.
  const TRun* Find(std::string_view Run, uint64_t Hash) {
    auto [known, added] = FRuns.try_emplace(Hash);
    TRun& r = known->second;
    if (added) {
      const auto range = std::equal_range(FPlaces.begin(), FPlaces.end(), std::make_pair(Hash, int64_t(-1)),
                                          [](const auto& A, const auto& B) { return A.first < B.first; });
      for (auto k = range.first; k != range.second; ++k) {
        const int64_t at = k->second;
        if (r.Place < 0) r.Place = at;
        if (S.compare(size_t(at), kRun, S.substr(size_t(r.Place), kRun)) != 0) continue;  // another run, one hash
        if (InPicture(at) && !FStructure.Holds(size_t(at)))
          r.InPictures.push_back(at);
        else
          r.Elsewhere = true;
      }
    }
    if (r.Place < 0 || S.compare(size_t(r.Place), kRun, Run) != 0) return nullptr;
    return &r;
  }

 private:
  std::string_view S;
  const std::vector<TPicture>& P;
  std::vector<std::pair<uint64_t, int64_t>> FPlaces;
  std::unordered_map<uint64_t, TRun> FRuns;
  TRunRule FStructure;  // whether a run lies on the source's directories

  // Whether the run at At lies wholly in a picture whose end is known.
  bool InPicture(int64_t At) const {
    return std::any_of(P.begin(), P.end(),
                       [At](const TPicture& p) { return !p.Unknown && p.First <= At && At + int64_t(kRun) <= p.Last; });
  }
};

// No kRun bytes of a picture of the source are left in Out, whether the
// decoder reads it whole or not, but for runs of one byte (cleared bytes
// are zeros), runs the source holds elsewhere too, the source's own bytes
// elsewhere that clearing made read like the run, and runs whose every
// byte but a cleared one lies in Out's own directories or, in place, in
// Kept (values and structure the checks want kept byte for byte); a run of
// another picture's place may also lie on the source's bytes left in place
// where none of its pictures lies (a grown block's run reaching past the
// source's end holds no run the source held there): a cut
// picture's coded data may walk over them, and entries move up as others
// go. Each run of Out is looked up once by its hash, so the search costs
// what the bytes do, however often a picture repeats itself.
inline bool NoPictureLeft(std::string_view Source, std::string_view Out, const std::vector<TPicture>& Pictures,
                          std::vector<std::pair<int64_t, int64_t>> Kept = {}) {
  if (Out.size() < kRun) return true;
  const std::vector<std::pair<int64_t, int64_t>> structure = TBlockView(Out).Structure();
  Kept.insert(Kept.end(), structure.begin(), structure.end());
  const TRunRule inKept = WithinRanges(Out, Kept),
                 inStructure = WithinRangesOrInPlace(Source, Out, structure, Pictures);
  const TRunRule sourcesOwn(Out.size(),
                            [&](size_t i) { return Out[i] != 0 && (i >= Source.size() || Out[i] != Source[i]); });
  TSourceRuns source(Source, Pictures);
  const std::vector<uint64_t> hashes = RunHashes(Out);
  for (size_t at = 0; at < hashes.size(); ++at) {
    const std::string_view run = Out.substr(at, kRun);
    if (run.find_first_not_of(run[0]) == std::string_view::npos) continue;
    const TSourceRuns::TRun* found = source.Find(run, hashes[at]);
    if (found == nullptr || found->InPictures.empty() || found->Elsewhere) continue;
    // A picture holds it at its own place here, or at another.
    const bool own = std::binary_search(found->InPictures.begin(), found->InPictures.end(), int64_t(at));
    const bool other = found->InPictures.size() > (own ? 1u : 0u);
    if ((own && !inKept.Holds(at)) || (other && !inStructure.Holds(at) && !sourcesOwn.Holds(at))) return false;
  }
  return true;
}

// Tags of each directory whose values the checks excused: a reader may
// read them differently.
using TExcused = std::set<std::pair<std::string, uint16_t>>;

// Bytes [4, 8) of the TIFF header: the link to the first directory, which
// the patch writes anew at the block's end to give it the resolution it
// lacks. A value lying on them is the header's bytes and is compared
// without them.
constexpr int64_t kFirstLink = 4, kTiffHeader = 8;

// Clears the bytes of each value of Dirs that lie on the first link; with
// Excused, their tags go there too (a reader may read them differently).
inline void MaskFirstLink(TDirectories& Dirs, TExcused* Excused) {
  for (auto& [path, entries] : Dirs)
    for (TValue& v : entries) {
      if (v.First < 0 || v.Past || v.First >= kTiffHeader || v.Last <= kFirstLink) continue;
      const int64_t from = std::max(v.First, kFirstLink), to = std::min(v.Last, kTiffHeader);
      std::fill(v.Bytes.begin() + (from - v.First), v.Bytes.begin() + (to - v.First), '\0');
      if (Excused != nullptr) Excused->insert({path, v.Tag});
    }
}

// Whether a drop of values is named, for whatever cause.
inline bool ValuesNamed(const Set<TIEEXIFDropped>& Dropped) {
  return Dropped.Contains(TIEEXIFDropped::edValue) || Dropped.Contains(TIEEXIFDropped::edValueAstray) ||
         Dropped.Contains(TIEEXIFDropped::edValueOnPicture) || Dropped.Contains(TIEEXIFDropped::edValueUnknownType);
}

// Compares one directory of the source with the same directory of Out.
inline TFault DirectoryKept(const std::string& Path, const std::vector<TValue>& Entries,
                            const std::vector<TValue>& Written, const std::vector<TPicture>& Pictures,
                            const Set<TIEEXIFDropped>& Dropped, TExcused& Excused,
                            const std::set<int64_t>& Astray = {}) {
  const bool own = Path != kIfd1;
  // An entry of a type no reader knows has no value to compare; the
  // program's reader may still make something of it.
  const auto unknownType = [](const TValue& V) { return V.Type < 1 || V.Type > 12; };
  std::map<uint16_t, int32_t> excused;  // values of a tag that may differ
  std::vector<uint16_t> missing;
  // Out's entries not yet matched, by what a reader reads of them.
  using TKey = std::tuple<uint16_t, uint16_t, uint32_t, std::string_view>;
  std::map<TKey, int32_t> left;
  std::map<uint16_t, int32_t> leftTags;
  for (const TValue& v : Written) {
    ++left[TKey{v.Tag, v.Type, v.Count, v.Bytes}];
    ++leftTags[v.Tag];
  }
  for (const TValue& v : Entries) {
    const bool rewritten = own && (OneOf(v.Tag, kRewritten) || OneOf(v.Tag, kOwnLinks));
    const bool past = (v.Past || Astray.count(v.Entry) > 0) && ValuesNamed(Dropped);
    if (unknownType(v) || rewritten || past || (v.First >= 0 && !v.Past && ClearedByCrop(v.First, v.Last, Pictures))) {
      ++excused[v.Tag];
      Excused.insert({Path, v.Tag});
      continue;
    }
    const auto at = left.find(TKey{v.Tag, v.Type, v.Count, v.Bytes});
    if (at == left.end() || at->second == 0) {
      missing.push_back(v.Tag);
      continue;
    }
    --at->second;
    --leftTags[v.Tag];
  }
  // A value missing whose tag Out still holds was changed.
  for (const uint16_t tag : missing)
    if (leftTags[tag] <= 0) return TFault::fValueLost;
  if (!missing.empty()) return TFault::fValueChanged;
  for (const auto& [key, count] : left) {
    const uint16_t tag = std::get<0>(key), type = std::get<1>(key);
    if (count <= 0 || type < 1 || type > 12 || (own && (OneOf(tag, kRewritten) || OneOf(tag, kOwnLinks)))) continue;
    excused[tag] -= count;
    if (excused[tag] < 0) return TFault::fValueChanged;
  }
  return TFault::fNone;
}

// The maker note's entry of the EXIF directory of a view, if any.
inline const TValue* NoteValue(const TDirectories& Dirs) {
  const auto exif = Dirs.find("/34665");
  if (exif == Dirs.end()) return nullptr;
  for (const TValue& v : exif->second)
    if (v.Tag == kMakerNote && v.First >= 0 && !v.Past) return &v;
  return nullptr;
}

// Whether a note entry was made to name nothing: its tag and type, count
// and value 0.
inline bool ClearedEntry(const uint8_t* Was, const uint8_t* Is) {
  static constexpr uint8_t kZero[8] = {};
  return std::equal(Was, Was + 4, Is) && std::equal(kZero, kZero + 8, Is + 4);
}

// A maker note as the checks read it, apart from the patch's reader, so
// that a directory the patch takes wrongly is not excused on both sides:
// by the headers of the layouts that hold previews, the first directory,
// the sub-directory the layout names and those IFD entries name; each in
// the note, of entries of the known types, on no other and not on the
// header. What it tells of each entry: it may be made to name nothing on a
// crop (it names a preview), or where a drop of values is named (it names
// bytes past the block).
class TNoteView {
 public:
  struct TEntry {
    int64_t At = 0;
    bool Preview = false, Past = false;
  };
  struct TDir {
    int64_t At = 0, Count = 0;
    int64_t End() const { return At + 2 + 12 * Count; }
  };

  TNoteView(const TBlockView& Block, int64_t First, int64_t Last)
      : D(Block.Data()), N(Block.Size()), FFirst(First), FLast(std::min(Last, Block.Size())), Little(Block.IsLittle()) {
    Read();
  }
  bool Known = false;
  std::pair<int64_t, int64_t> Header{0, 0};
  std::vector<TDir> Dirs;
  std::vector<TEntry> Entries;
  std::vector<std::pair<int64_t, int64_t>> Values;  // in the block, each with its entry's place
  std::vector<int64_t> ValueEntries;
  std::vector<int64_t> PastLinks;  // next links naming bytes past the block

  const TEntry* Entry(int64_t At) const {
    for (const TEntry& e : Entries)
      if (e.At == At) return &e;
    return nullptr;
  }

 private:
  // Header; where "II" or "MM" tells the order; a TIFF header naming the
  // first directory; the first directory without one; where offsets count
  // from (-1: the block's TIFF header); the sub-directory and preview pair.
  struct TForm {
    std::string_view Header;
    int OrderAt, TiffAt, DirAt, BaseAt;
    uint16_t Sub, Start, Length;
    bool Olympus;  // the first directory names its other sub-directories by tag, as LONG (signed or not) or IFD
  };
  const uint8_t* D;
  int64_t N, FFirst, FLast, FBase = 0, FHeaderEnd = 0;
  bool Little;

  uint32_t U16(int64_t P) const { return GetOrdered16(D + P, Little); }
  uint32_t U32(int64_t P) const { return GetOrdered32(D + P, Little); }
  int Order(int64_t P) const {
    if (P + 2 > FLast) return -1;
    if (D[P] == 'I' && D[P + 1] == 'I') return 1;
    return D[P] == 'M' && D[P + 1] == 'M' ? 0 : -1;
  }
  // One SHORT, LONG or IFD value; -1 for another entry.
  int64_t Offset(int64_t E) const {
    const uint32_t type = U16(E + 2);
    return U32(E + 4) != 1 ? -1 : Number(D + E + 8, type, Little);
  }
  bool Dir(int64_t At) {
    if (At < FFirst || At + 2 > FLast || Dirs.size() >= 16) return false;
    for (const TDir& d : Dirs)
      if (d.At == At) return true;
    const TDir dir{At, U16(At)};
    if (dir.Count < 1 || dir.Count > 512 || dir.End() > FLast || (At < FHeaderEnd && FFirst < dir.End())) return false;
    for (const TDir& d : Dirs)
      if (At < d.End() && d.At < dir.End()) return false;
    for (int64_t i = 0; i < dir.Count; ++i)
      if (U16(At + 2 + 12 * i + 2) < 1 || U16(At + 2 + 12 * i + 2) > 13) return false;
    Dirs.push_back(dir);
    return true;
  }
  int64_t Find(const TDir& Dir, uint16_t Tag) const {
    for (int64_t i = 0; Tag != 0 && i < Dir.Count; ++i)
      if (U16(Dir.At + 2 + 12 * i) == Tag) return Dir.At + 2 + 12 * i;
    return -1;
  }
  TEntry& Mark(int64_t At) {
    for (TEntry& e : Entries)
      if (e.At == At) return e;
    return Entries.emplace_back(TEntry{At});
  }

  void Read() {
    using namespace std::string_view_literals;
    static constexpr TForm kForms[] = {
        {"Nikon\0\x02"sv, 10, 10, 0, 10, 0x0011, 0x0201, 0x0202, false},
        {"OLYMPUS\0"sv, 8, -1, 12, 0, 0x2020, 0x0101, 0x0102, true},
        {"OM SYSTEM\0\0\0"sv, 12, -1, 16, 0, 0x2020, 0x0101, 0x0102, true},
        {"OLYMP\0"sv, -1, -1, 8, -1, 0x2020, 0x0101, 0x0102, true},
        {"AOC\0"sv, 4, -1, 6, -1, 0, 0x0004, 0x0003, false},
        {"PENTAX \0"sv, 8, -1, 10, 0, 0, 0x0004, 0x0003, false},
        {"QVC\0\0\0"sv, -1, -1, 6, -1, 0, 0x0004, 0x0003, false},
        {""sv, -1, -1, 0, -1, 0, 0x0088, 0x0089, false},
    };
    // Olympus's sub-directories: equipment, raw development, image
    // processing, focus and the rest, 0x2010 to 0x2900 and three after.
    const auto olympusSub = [](int64_t Tag) {
      return Tag == 0x2010 || Tag == 0x2030 || Tag == 0x2031 || Tag == 0x2040 || Tag == 0x2050 ||
             (Tag >= 0x2100 && Tag <= 0x2900 && Tag % 0x100 == 0) || Tag == 0x3000 || Tag == 0x4000 || Tag == 0x5000;
    };
    const std::string_view note(reinterpret_cast<const char*>(D + FFirst), size_t(FLast - FFirst));
    const TForm* f = nullptr;
    for (const TForm& form : kForms)
      if (!f && note.substr(0, form.Header.size()) == form.Header) f = &form;
    if (!f) return;
    if (f->OrderAt >= 0 && Order(FFirst + f->OrderAt) >= 0) Little = Order(FFirst + f->OrderAt) == 1;
    FBase = f->BaseAt < 0 ? 0 : FFirst + f->BaseAt;
    int64_t first = FFirst + f->DirAt;
    FHeaderEnd = first;
    if (f->TiffAt >= 0) {
      const int64_t tiff = FFirst + f->TiffAt;
      if (Order(tiff) < 0 || tiff + 8 > FLast || U16(tiff + 2) != 42) return;
      first = FBase + U32(tiff + 4);
      FHeaderEnd = tiff + 8;
    }
    if (!Dir(first)) return;
    Known = true;
    Header = {FFirst, FHeaderEnd};
    const int64_t sub = Find(Dirs[0], f->Sub), subAt = sub < 0 ? -1 : Offset(sub);
    if (subAt >= 0 && FBase + subAt + 2 > N) Mark(sub).Past = true;
    const bool pair = f->Start != 0 && (f->Sub == 0 || (subAt >= 0 && Dir(FBase + subAt)));
    const int64_t pairAt = f->Sub == 0 ? Dirs[0].At : FBase + subAt;
    for (size_t k = 0; k < Dirs.size(); ++k)
      for (int64_t i = 0; i < Dirs[k].Count; ++i) {
        const int64_t e = Dirs[k].At + 2 + 12 * i;
        const bool named = f->Olympus && k == 0 && olympusSub(U16(e)) && (U16(e + 2) == 4 || U16(e + 2) == 9);
        if ((U16(e + 2) != 13 && !named) || Offset(e) < 0) continue;
        if (FBase + Offset(e) + 2 > N) Mark(e).Past = true;
        Dir(FBase + Offset(e));
      }
    for (const TDir& d : Dirs) {
      ReadValues(d);
      if (d.End() + 4 > FLast) continue;
      bool onDir = false;
      for (const TDir& o : Dirs) onDir = onDir || (&o != &d && d.End() < o.End() && o.At < d.End() + 4);
      if (!onDir && U32(d.End()) != 0 && FBase + int64_t(U32(d.End())) >= N) PastLinks.push_back(d.End());
    }
    for (const TDir& d : Dirs)
      if (pair && d.At == pairAt) ReadPair(d, *f);
  }

  void ReadValues(const TDir& Dir) {
    for (int64_t i = 0; i < Dir.Count; ++i) {
      const int64_t e = Dir.At + 2 + 12 * i, type = U16(e + 2);
      const int64_t bytes = int64_t(U32(e + 4)) * IEIFDTypeSize(uint16_t(type));
      if (bytes <= 4 || type > 12) continue;
      const int64_t at = FBase + U32(e + 8);
      if (at + bytes > N) Mark(e).Past = true;
      if (at >= N) continue;
      if (IEStartsJPEGPicture(D + at, N - at)) {
        Mark(e).Preview = true;
        continue;
      }
      Values.emplace_back(at, std::min(at + bytes, N));
      ValueEntries.push_back(e);
    }
  }

  void ReadPair(const TDir& Dir, const TForm& F) {
    const int64_t start = Find(Dir, F.Start), length = Find(Dir, F.Length);
    const int64_t offset = start < 0 ? -1 : Offset(start);
    if (offset < 0) return;
    const int64_t at = FBase + offset, told = length < 0 ? -1 : Offset(length);
    if (at < N && !IEStartsJPEGPicture(D + at, N - at)) return;
    const bool past = at >= N || (told > 0 && at + told > N);
    for (const int64_t e : {start, length}) {
      if (e < 0) continue;
      TEntry& entry = Mark(e);
      entry.Preview = true;
      entry.Past = entry.Past || past;
    }
  }
};

// Every entry, next link and value of a maker note of a known layout keeps
// its bytes, but for the entries naming previews on a crop, those naming
// bytes past the block where that drop is named (next links past it may
// end), and a crop's pictures.
inline TFault NoteKept(const TBlockView& Source, const TBlockView& Out, const TDirectories& Was, const TDirectories& Is,
                       bool Crop, const std::vector<TPicture>& Pictures, const Set<TIEEXIFDropped>& Dropped) {
  const TValue* was = NoteValue(Was);
  if (was == nullptr) return TFault::fNone;
  const TNoteView note(Source, was->First, was->Last);
  if (!note.Known) return TFault::fNone;
  // A directory that went was checked as such.
  if (Is.find("/34665") == Is.end()) return TFault::fNone;
  const TValue* is = NoteValue(Is);
  const bool pastNamed = Dropped.Contains(TIEEXIFDropped::edValue);
  if (is == nullptr) return pastNamed ? TFault::fNone : TFault::fNoteChanged;
  const int64_t delta = is->First - was->First;
  const auto in = [&](int64_t First, int64_t Last) { return First + delta >= 0 && Last + delta <= Out.Size(); };
  const auto same = [&](int64_t At, int64_t Bytes) {
    return std::equal(Source.Data() + At, Source.Data() + At + Bytes, Out.Data() + At + delta);
  };
  for (const TNoteView::TDir& d : note.Dirs)
    for (int64_t e = d.At + 2; e < d.End(); e += 12) {
      if (!in(e, e + 12)) return TFault::fNoteChanged;
      if (same(e, 12)) continue;
      const TNoteView::TEntry* told = note.Entry(e);
      const bool mayClear = told && ((Crop && told->Preview) || (pastNamed && told->Past));
      if (!mayClear || !ClearedEntry(Source.Data() + e, Out.Data() + e + delta)) return TFault::fNoteChanged;
    }
  for (const int64_t link : note.PastLinks) {
    static constexpr uint8_t kZero[4] = {};
    if (!in(link, link + 4) || !(same(link, 4) || std::equal(kZero, kZero + 4, Out.Data() + link + delta)))
      return TFault::fNoteChanged;
  }
  for (size_t k = 0; k < note.Values.size(); ++k) {
    const auto [first, last] = note.Values[k];
    const int64_t e = note.ValueEntries[k];
    if (ClearedByCrop(first, last, Pictures)) continue;  // cut into: its tail may go with the picture's
    // Its entry names nothing now: its bytes past the block went with it.
    if (pastNamed && note.Entry(e) && note.Entry(e)->Past && in(e, e + 12) &&
        ClearedEntry(Source.Data() + e, Out.Data() + e + delta))
      continue;
    if (!in(first, last) || !same(first, last - first)) return TFault::fNoteChanged;
  }
  return TFault::fNone;
}

// Nothing the block names lies past its end: every directory a link of
// the picture's own directories leads to (pointers, SubIFDs, next links,
// and on through the other pictures' directories), whole with its next
// link, each value of theirs, and each JPEG, strip or tile their offsets
// name. A next link lying on another directory's count or entries is that
// directory's bytes: walked again without it; so is the next link of an
// EXIF, GPS or interoperability directory that lies on a value or on the
// data a JPEG, strip or tile entry names by its length (no reader follows
// those links). The walk takes the picture's own directories first and
// stops after as many as the patch looks at.
class TPastCheck {
 public:
  using TRanges = std::vector<std::pair<int64_t, int64_t>>;

  explicit TPastCheck(std::string_view Tiff)
      : D(reinterpret_cast<const uint8_t*>(Tiff.data())), N(int64_t(Tiff.size())), Little(N >= 1 && D[0] == 'I') {}

  TFault Fault() {
    if (N < 8) return TFault::fNone;
    Settle();
    return Walk(true);
  }

  // Every directory walked (its count, entries and next link), and the
  // values and data their entries name, merged.
  void Layout(TRanges& Dirs, TRanges& Told) {
    Dirs.clear();
    Told.clear();
    if (N < 8) return;
    Settle();
    Walk(false);
    for (const auto& [at, end] : FDirs) Dirs.emplace_back(at, end + 4);
    Told = FTold;
  }

  static TRanges Merged(TRanges Ranges) {
    std::sort(Ranges.begin(), Ranges.end());
    TRanges merged;
    for (const auto& r : Ranges) {
      if (!merged.empty() && r.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, r.second);
      else
        merged.push_back(r);
    }
    return merged;
  }
  static bool Touches(const TRanges& Merged, int64_t First, int64_t Last) {
    const auto k = std::upper_bound(Merged.begin(), Merged.end(), First,
                                    [](int64_t v, const std::pair<int64_t, int64_t>& r) { return v < r.second; });
    return k != Merged.end() && k->first < Last;
  }

 private:
  const uint8_t* D;
  int64_t N;
  bool Little;
  std::set<int64_t> FNoLink;
  std::vector<std::pair<int64_t, int64_t>> FDirs;  // each one's count and entries
  std::set<int64_t> FSubs;                         // the EXIF, GPS and interoperability directories walked
  TRanges FTold;                                   // what the entries walked name, merged

  void Settle() {
    for (size_t pass = 0; pass <= kMaxDirectories; ++pass) {
      const size_t known = FNoLink.size();
      Walk(false);
      for (const auto& [at, end] : FDirs)
        for (const auto& [other, otherEnd] : FDirs)
          if (other != at && other < end + 4 && end < otherEnd) FNoLink.insert(at);
      for (const auto& [at, end] : FDirs)
        if (FSubs.count(at) && Touches(FTold, end, end + 4)) FNoLink.insert(at);
      if (FNoLink.size() == known) break;
    }
  }

  int64_t U16(int64_t P) const { return GetOrdered16(D + P, Little); }
  int64_t U32(int64_t P) const { return GetOrdered32(D + P, Little); }
  // The I-th of an entry's numbers (Number); -1 for another type, outside
  // the block or negative.
  int64_t Item(int64_t E, int64_t I) const {
    const int64_t type = U16(E + 2), count = U32(E + 4), size = type == 3 || type == 8 ? 2 : 4;
    if (type != 3 && type != 4 && type != 8 && type != 9 && type != 13) return -1;
    const int64_t at = count * size <= 4 ? E + 8 + I * size : U32(E + 8) + I * size;
    return at + size > N ? -1 : Number(D + at, uint32_t(type), Little);
  }
  int64_t Find(int64_t Dir, int64_t Tag) const {
    for (int64_t e = Dir + 2; e < Dir + 2 + 12 * U16(Dir); e += 12)
      if (U16(e) == Tag) return e;
    return -1;
  }
  // Whether the offsets and lengths entries name bytes past the block.
  bool DataPast(int64_t Dir) const {
    const int64_t jpeg = Find(Dir, 513), length = Find(Dir, 514);
    const int64_t at = jpeg < 0 ? -1 : Item(jpeg, 0), told = length < 0 ? -1 : Item(length, 0);
    if (at >= N || (at >= 0 && told > 0 && at + told > N)) return true;
    for (const auto& [offsets, lengths] : {std::pair<int64_t, int64_t>{273, 279}, {324, 325}}) {
      const int64_t o = Find(Dir, offsets), l = Find(Dir, lengths);
      for (int64_t k = 0; o >= 0 && l >= 0 && k < std::min<int64_t>(U32(o + 4), 1024); ++k)
        if (Item(o, k) >= 0 && Item(l, k) > 0 && Item(o, k) + Item(l, k) > N) return true;
    }
    return false;
  }

  // The values and data the entries of the directory at Dir name.
  void Told(int64_t Dir, TRanges& Out) const {
    for (int64_t e = Dir + 2; e < Dir + 2 + 12 * U16(Dir); e += 12) {
      const int64_t type = U16(e + 2);
      const int64_t bytes = type < 1 || type > 13 ? 0 : U32(e + 4) * (type == 13 ? 4 : IEIFDTypeSize(uint16_t(type)));
      if (bytes > 4) Out.emplace_back(U32(e + 8), U32(e + 8) + bytes);
    }
    const int64_t jpeg = Find(Dir, 513), length = Find(Dir, 514);
    const int64_t at = jpeg < 0 ? -1 : Item(jpeg, 0), told = length < 0 ? -1 : Item(length, 0);
    if (at >= 0 && told > 0) Out.emplace_back(at, at + told);
    for (const auto& [offsets, lengths] : {std::pair<int64_t, int64_t>{273, 279}, {324, 325}}) {
      const int64_t o = Find(Dir, offsets), l = Find(Dir, lengths);
      if (o < 0 || l < 0 || U32(o + 4) != U32(l + 4) || U32(o + 4) > 1024) continue;
      for (int64_t k = 0; k < U32(o + 4); ++k)
        if (Item(o, k) >= 0 && Item(l, k) > 0) Out.emplace_back(Item(o, k), Item(o, k) + Item(l, k));
    }
  }

  TFault Walk(bool Judge) {
    FDirs.clear();
    FSubs.clear();
    TRanges told;
    std::deque<int64_t> own{U32(4)}, other;
    std::set<int64_t> seen;
    while (!own.empty() || !other.empty()) {
      const bool isOther = own.empty();
      std::deque<int64_t>& queue = isOther ? other : own;
      const int64_t at = queue.front();
      queue.pop_front();
      if (at <= 0) continue;  // none, or a negative number: no offset
      if (at + 2 > N) {
        if (Judge) return TFault::fPastBlock;
        continue;
      }
      if (!seen.insert(at).second) continue;
      if (seen.size() > kMaxDirectories) break;
      const int64_t count = U16(at), end = at + 2 + 12 * count;
      FDirs.emplace_back(at, end);
      if (!isOther && at != U32(4)) FSubs.insert(at);
      if (end + 4 > N) {
        if (Judge) return TFault::fPastBlock;
        continue;
      }
      Told(at, told);
      for (int64_t e = at + 2; e < end; e += 12) {
        const int64_t tag = U16(e), type = U16(e + 2), items = U32(e + 4);
        // A type no reader knows has no value; the IFD type's are LONGs.
        const int64_t bytes = type < 1 || type > 13 ? 0 : items * (type == 13 ? 4 : IEIFDTypeSize(uint16_t(type)));
        if (bytes > 4 && U32(e + 8) + bytes > N) {
          if (Judge) return TFault::fPastBlock;
          continue;
        }
        if (OneOf(uint32_t(tag), kOwnLinks) && LinkOf(D + e, Little) >= 0)
          (isOther ? other : own).push_back(LinkOf(D + e, Little));
        if (tag == 330)
          for (int64_t k = 0; k < std::min<int64_t>(items, kMaxDirectories); ++k) other.push_back(Item(e, k));
      }
      // The readers follow the first directory's link into the block even
      // where its bytes are another directory's too.
      if (!FNoLink.count(at) || (at == U32(4) && U32(end) + 2 <= N)) other.push_back(U32(end));
      if (Judge && DataPast(at)) return TFault::fPastBlock;
    }
    FTold = Merged(told);
    return TFault::fNone;
  }
};

inline TFault NothingPast(std::string_view Tiff) { return TPastCheck(Tiff).Fault(); }

// What else a directory of the source may share its bytes with: every
// directory a reader may walk (TPastCheck's), what their entries name, and
// on a crop the pictures it clears.
struct TOccupied {
  TPastCheck::TRanges Dirs, Told, Pictures;
};

inline TOccupied Occupied(std::string_view Source, const std::vector<TPicture>* Pictures) {
  TOccupied o;
  TPastCheck(Source).Layout(o.Dirs, o.Told);
  for (const TPicture& p : Pictures != nullptr ? *Pictures : std::vector<TPicture>())
    o.Pictures.emplace_back(p.First, p.Last);
  o.Pictures = TPastCheck::Merged(o.Pictures);
  return o;
}

// Whether the source's directory at Path was sound where its link named
// it, so that nothing untrue took it out: the directory it hangs from is
// kept in Out (Kept), its link was a number the readers follow (as every
// link walked is), and its count, entries and next link lie in the block,
// on no other directory's bytes or the TIFF header, on no value or data an
// entry names, and on a crop on no picture it clears: a directory that
// shares its bytes cannot change without changing another, and may go
// where it must change. Two links of one tag in a directory are left
// alone: which one a directory kept came by cannot be told.
inline bool SoundDirectory(const std::string& Path, const std::map<std::string, std::pair<int64_t, int64_t>>& Places,
                           const std::vector<std::pair<int64_t, int64_t>>& Structure, int64_t Size,
                           const TDirectories& Kept, const TOccupied& Others) {
  const auto place = Places.find(Path);
  if (Path.empty() || Path == kIfd1 || Path.find('@') != std::string::npos || place == Places.end()) return false;
  if (!Kept.count(Path.substr(0, Path.rfind('/')))) return false;
  const auto [first, last] = place->second;
  if (first < 8 || last > Size) return false;
  int32_t overlaps = 0;  // its own bytes among them
  for (const auto& [from, to] : Structure) overlaps += from < last && first < to ? 1 : 0;
  int32_t walked = 0;  // so too
  for (const auto& [from, to] : Others.Dirs) walked += from < last && first < to ? 1 : 0;
  return overlaps == 1 && walked <= 1 && !TPastCheck::Touches(Others.Told, first, last) &&
         !TPastCheck::Touches(Others.Pictures, first, last);
}

// The entries of the picture's own directories whose UNDEFINED values lie
// on the TIFF header, a directory (Structure) or another value: a pointer
// gone astray, whose entry may go where a drop of values is named.
inline std::set<int64_t> AstrayValues(const TDirectories& Dirs,
                                      const std::vector<std::pair<int64_t, int64_t>>& Structure) {
  std::vector<const TValue*> values;
  for (const auto& [path, entries] : Dirs)
    for (const TValue& v : entries)
      if (path != kIfd1 && v.First >= 0 && !v.Past) values.push_back(&v);
  std::set<int64_t> astray;
  for (const TValue* v : values) {
    if (v->Type != 7) continue;
    bool on = v->First < 8;
    for (const auto& [first, last] : Structure) on = on || (v->First < last && first < v->Last);
    for (const TValue* w : values) on = on || (w != v && v->First < w->Last && w->First < v->Last);
    if (on) astray.insert(v->Entry);
  }
  return astray;
}

// The items of a list of numbers (Number) as a reader reads them.
inline std::vector<int64_t> Numbers(const TValue& V, bool Little) {
  const size_t size = V.Type == 3 || V.Type == 8 ? 2 : 4;
  std::vector<int64_t> items;
  for (size_t k = 0; k + size <= V.Bytes.size() && k / size < V.Count; k += size)
    items.push_back(Number(reinterpret_cast<const uint8_t*>(V.Bytes.data()) + k, V.Type, Little));
  return items;
}

// On a crop, the entries of the source's own directories whose values lie
// on a picture a directory names by its offsets and lengths (the thumbnail,
// strips, tiles) where the decoder reads one whole, but not those that hold
// it whole: they may go with it where that drop is named.
inline std::set<int64_t> OnNamedPictures(const TBlockView& Was, const TDirectories& Dirs,
                                         const std::vector<TPicture>& Found) {
  const uint16_t kNamed[][2] = {{513, 514}, {273, 279}, {324, 325}};
  std::vector<std::pair<int64_t, int64_t>> pictures;
  for (const auto& [path, entries] : Was.Directories(true))
    for (const auto& tags : kNamed) {
      std::vector<int64_t> at, length;
      for (const TValue& v : entries) {
        if (v.Tag == tags[0]) at = Numbers(v, Was.IsLittle());
        if (v.Tag == tags[1]) length = Numbers(v, Was.IsLittle());
      }
      for (size_t k = 0; k < std::min(at.size(), length.size()); ++k)
        for (const TPicture& p : Found)
          if (p.Whole && p.First == at[k] && length[k] > 0) pictures.emplace_back(p.First, p.Last);
    }
  std::set<int64_t> on;
  for (const auto& [path, entries] : Dirs)
    for (const TValue& v : entries)
      for (const auto& [first, last] : pictures)
        if (path != kIfd1 && v.First >= 0 && !v.Past && v.First < last && first < v.Last &&
            !(v.First <= first && last <= v.Last))
          on.insert(v.Entry);
  return on;
}

// Every value of the source's own directories (and on a plain conversion
// its thumbnail's directory) that the patch has no cause to touch is in the
// same directory of Out at the same tag, byte for byte. A drop excuses only
// what it names: a value past the block, a directory whose link went, the
// thumbnail's chain. A crop's pictures go whatever value lies on them.
inline TFault ValuesKept(std::string_view Source, std::string_view Out, bool Crop,
                         const std::vector<TPicture>& Pictures, const Set<TIEEXIFDropped>& Dropped,
                         TExcused* Excused = nullptr) {
  const TBlockView was(Source), is(Out);
  std::vector<std::pair<int64_t, int64_t>> structure;
  std::map<std::string, std::pair<int64_t, int64_t>> places;
  TDirectories before = was.Directories(!Crop, &structure, &places), after = is.Directories(!Crop);
  TExcused excused;
  const bool relinked = Source.size() >= kTiffHeader && Out.size() >= kTiffHeader &&
                        Source.substr(kFirstLink, 4) != Out.substr(kFirstLink, 4);
  MaskFirstLink(before, relinked ? &excused : nullptr);
  MaskFirstLink(after, nullptr);
  std::set<int64_t> astray = AstrayValues(before, structure);
  if (Crop)
    for (const int64_t e : OnNamedPictures(was, before, Pictures)) astray.insert(e);
  for (const auto& [path, entries] : before) {
    const auto written = after.find(path);
    if (written == after.end()) {
      const bool named = path == kIfd1 ? Dropped.Contains(TIEEXIFDropped::edThumbnail)
                                       : Dropped.Contains(TIEEXIFDropped::edDirectory) ||
                                             Dropped.Contains(TIEEXIFDropped::edDirectoryDamaged);
      if (!named) return TFault::fValueLost;
      // An entry of a type no reader knows costs only itself.
      if (SoundDirectory(path, places, structure, was.Size(), after, Occupied(Source, Crop ? &Pictures : nullptr)))
        return TFault::fDirectoryLost;
      for (const TValue& v : entries) excused.insert({path, v.Tag});
      continue;
    }
    const TFault f = DirectoryKept(path, entries, written->second, Pictures, Dropped, excused, astray);
    if (f != TFault::fNone) return f;
  }
  // A pointer of a type no link has names no directory the checks walk, yet
  // a lenient reader may follow it: where such links' drop is named, what
  // it names is excused whole (tag 0). So is what one stored as an SSHORT
  // names to the program's reader, which takes its four bytes as the
  // offset: a block of either order reads differently once it is a LONG.
  for (const auto& [path, entries] : before)
    for (const TValue& v : entries) {
      if (path == kIfd1 || !OneOf(v.Tag, kOwnLinks)) continue;
      const bool noLink = LinkOf(was.Data() + v.Entry, was.IsLittle()) < 0;
      if ((Dropped.Contains(TIEEXIFDropped::edDirectory) && noLink) || v.Type == 8)
        excused.insert({path + "/" + std::to_string(v.Tag), 0});
    }
  if (Excused != nullptr) *Excused = excused;
  return NoteKept(was, is, before, after, Crop, Pictures, Dropped);
}

// What the decoder did is within what the budget was charged, and no
// decode went on past its bound.
inline TFault WorkCharged(const TWork& W, const TCharges& C, int64_t Spent) {
  const int64_t work = W.Decodes * C.Decode + W.FrameBlocks + W.Scans * C.Scan + W.ScanBlocks;
  if (work > Spent) return TFault::fWorkUncharged;
  return W.Overrun > 0 ? TFault::fWorkUnbounded : TFault::fNone;
}

// A block whose source reads reads too, the values a user sees as they
// were where their tags were not excused, turned upright where asked.
inline TFault ReadsBack(std::string_view Source, std::string_view Out, bool Upright, const TExcused& Excused) {
  const auto load = [](std::string_view Tiff, TIOParamsVals& P) {
    std::string block("Exif\0\0", 6);
    block.append(Tiff);
    return IELoadEXIFFromBlock(block.data(), int32_t(block.size()), P);
  };
  TIOParamsVals was, is;
  if (!load(Source, was)) return TFault::fNone;
  if (!load(Out, is)) return TFault::fReadBack;
  const struct {
    const char* Path;
    uint16_t Tag;
    String TIOParamsVals::*Field;
  } fields[] = {
      {"", 271, &TIOParamsVals::EXIFMake},
      {"", 272, &TIOParamsVals::EXIFModel},
      {"", 305, &TIOParamsVals::EXIFSoftware},
      {"", 315, &TIOParamsVals::EXIFArtist},
      {"", 306, &TIOParamsVals::EXIFDateTime},
      {"", 33432, &TIOParamsVals::EXIFCopyright},
      {"/34665", 36867, &TIOParamsVals::EXIFDateTimeOriginal},
  };
  for (const auto& f : fields)
    if (!Excused.count({f.Path, f.Tag}) && !Excused.count({f.Path, 0}) && was.*f.Field != is.*f.Field)
      return TFault::fReadBack;
  return Upright && is.EXIFOrientation > 1 ? TFault::fReadBack : TFault::fNone;
}

// What a crop keeps byte for byte: the structure of the source's own
// directories and of its maker note, and their out-of-line values no
// picture it clears lies on (a maker note of an unknown layout is one).
inline std::vector<std::pair<int64_t, int64_t>> BytesToKeep(std::string_view Source,
                                                            const std::vector<TPicture>& Pictures) {
  const TBlockView was(Source);
  std::vector<std::pair<int64_t, int64_t>> kept{{0, 8}};
  const TDirectories dirs = was.Directories(false, &kept);
  for (const auto& [path, entries] : dirs)
    for (const TValue& v : entries)
      if (v.First >= 0 && !v.Past && !OneOf(v.Tag, kRewritten) && !ClearedByCrop(v.First, v.Last, Pictures))
        kept.emplace_back(v.First, v.Last);
  const TValue* note = NoteValue(dirs);
  if (note == nullptr) return kept;
  const TNoteView n(was, note->First, note->Last);
  if (!n.Known) {  // kept as a whole but for the pictures in it
    if (!ClearedByCrop(note->First, note->Last, Pictures)) kept.emplace_back(note->First, note->Last);
    return kept;
  }
  kept.push_back(n.Header);
  for (const TNoteView::TDir& d : n.Dirs) kept.emplace_back(d.At, d.End() + 4);
  for (const auto& [first, last] : n.Values)
    if (!ClearedByCrop(first, last, Pictures)) kept.emplace_back(first, last);
  return kept;
}

// One patch's result: the TIFF blocks (after "Exif" and two zero bytes)
// before and after it, whether it kept the block and what it named, what
// its budget was charged and what the decoder did.
struct TResult {
  std::string_view Source, Out;
  TIEEXIFPatch Patch;
  bool Kept = false;
  TIEEXIFPatchOutcome Outcome;
  int64_t Spent = 0;
  TWork Work;
};

inline TFault Check(const TResult& R, const TCharges& C) {
  if (const TFault f = WorkCharged(R.Work, C, R.Spent); f != TFault::fNone || !R.Kept) return f;
  const std::vector<TPicture> pictures = R.Patch.DropThumbnail ? SourcePictures(R.Source) : std::vector<TPicture>();
  if (R.Patch.DropThumbnail && !NoPictureLeft(R.Source, R.Out, pictures, BytesToKeep(R.Source, pictures)))
    return TFault::fPictureLeft;
  if (const TFault f = NothingPast(R.Out); f != TFault::fNone) return f;
  TExcused excused;
  const TFault f = ValuesKept(R.Source, R.Out, R.Patch.DropThumbnail, pictures, R.Outcome.Dropped, &excused);
  return f != TFault::fNone ? f : ReadsBack(R.Source, R.Out, R.Patch.Upright, excused);
}

}  // namespace patchcheck
