// What a user relies on after the kept EXIF block's patch, checked on one
// result: after a crop no run of a picture of the source is left; every
// value the patch has no cause to touch keeps its bytes unless a drop that
// names it is told; the decoder's work drew from the block's budget; the
// block reads back as it was. Shared by the patch's fuzz target and the
// test that shows each check fails on a result made wrong on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "imaging/io/codecs/exif/ieexifblock.h"
#include "imaging/io/codecs/exif/ieexifpatch.h"
#include "imaging/io/codecs/exif/iemakernote.h"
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
  fReadBack,       // the block reads back other values, or not at all
};

// What the decoder did for one patch: its decodes, the blocks of the frames
// they cleared, the scans it started and the blocks those passed over.
struct TWork {
  int64_t Decodes = 0, FrameBlocks = 0, Scans = 0, ScanBlocks = 0;
};

// What the budget charges at the least for a decode and for a scan besides
// their blocks.
struct TCharges {
  int64_t Decode = 0, Scan = 0;
};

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

// One entry's value as a reader reads it: inline, or Bytes at First.
struct TValue {
  uint16_t Tag = 0, Type = 0;
  uint32_t Count = 0;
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
  // program's reader follows it: LONG, IFD or SHORT. With Structure, the
  // bytes of each directory walked, its next link among them.
  TDirectories Directories(bool Chain, std::vector<std::pair<int64_t, int64_t>>* Structure = nullptr) const {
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
      std::vector<std::pair<uint16_t, int64_t>> links;
      for (int64_t e = at + 2; e < end && e + 12 <= N; e += 12) {
        const TValue v = Value(e);
        if (path != kIfd1 && OneOf(v.Tag, kOwnLinks) && v.Count == 1 && (v.Type == 3 || v.Type == 4 || v.Type == 13))
          links.emplace_back(v.Tag, v.Type == 3 ? U16(e + 8) : U32(e + 8));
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

// Whether Run also lies in the source where no picture covers it all: a
// kept value may hold the same bytes.
inline bool ElsewhereInSource(std::string_view Source, std::string_view Run, const std::vector<TPicture>& Pictures) {
  for (size_t at = Source.find(Run); at != std::string_view::npos; at = Source.find(Run, at + 1)) {
    const auto covered = [&](const TPicture& p) {
      return !p.Unknown && p.First <= int64_t(at) && int64_t(at + Run.size()) <= p.Last;
    };
    if (std::none_of(Pictures.begin(), Pictures.end(), covered)) return true;
  }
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

// Whether Out's bytes at At are the source's own there, some cleared: not a
// picture's bytes moved, though clearing may make them read like a run of
// one.
inline bool SourcesOwnBytes(std::string_view Source, std::string_view Out, size_t At) {
  for (size_t i = 0; i < kRun; ++i)
    if (Out[At + i] != 0 && (At + i >= Source.size() || Out[At + i] != Source[At + i])) return false;
  return true;
}

// No kRun bytes of a picture of the source are left in Out, whether the
// decoder reads it whole or not, but for runs of one byte (cleared bytes
// are zeros), runs the source holds elsewhere too, the source's own bytes
// elsewhere that clearing made read like the run, and runs whose every
// byte but a cleared one lies in Out's own directories or, in place, in
// Kept (values and structure the checks want kept byte for byte): a cut
// picture's coded data may walk over them, and entries move up as others
// go.
inline bool NoPictureLeft(std::string_view Source, std::string_view Out, const std::vector<TPicture>& Pictures,
                          std::vector<std::pair<int64_t, int64_t>> Kept = {}) {
  const std::vector<std::pair<int64_t, int64_t>> structure = TBlockView(Out).Structure();
  Kept.insert(Kept.end(), structure.begin(), structure.end());
  const auto within = [&Out](int64_t At, const std::vector<std::pair<int64_t, int64_t>>& Ranges) {
    for (int64_t i = At; i < At + int64_t(kRun); ++i)
      if (Out[size_t(i)] != 0 &&
          std::none_of(Ranges.begin(), Ranges.end(), [i](const auto& r) { return r.first <= i && i < r.second; }))
        return false;
    return true;
  };
  const std::vector<uint64_t> out = RunHashes(Out);
  const std::unordered_set<uint64_t> runs(out.begin(), out.end());
  // A picture of repeating scans holds the same run many times over: each
  // is looked for elsewhere once.
  std::unordered_map<std::string_view, bool> elsewhere;
  const auto foundElsewhere = [&](std::string_view Run) {
    const auto [at, added] = elsewhere.try_emplace(Run, false);
    if (added) at->second = ElsewhereInSource(Source, Run, Pictures);
    return at->second;
  };
  for (const TPicture& p : Pictures) {
    if (p.Unknown) continue;
    const std::string_view picture = Source.substr(size_t(p.First), size_t(p.Last - p.First));
    const std::vector<uint64_t> hashes = RunHashes(picture);
    for (size_t k = 0; k < hashes.size(); ++k) {
      const std::string_view run = picture.substr(k, kRun);
      if (!runs.count(hashes[k])) continue;
      if (run.find_first_not_of(run[0]) == std::string_view::npos || foundElsewhere(run)) continue;
      for (size_t at = Out.find(run); at != std::string_view::npos; at = Out.find(run, at + 1))
        if (at == size_t(p.First) + k ? !within(int64_t(at), Kept)
                                      : !within(int64_t(at), structure) && !SourcesOwnBytes(Source, Out, at))
          return false;
    }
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

// Compares one directory of the source with the same directory of Out.
inline TFault DirectoryKept(const std::string& Path, const std::vector<TValue>& Entries, std::vector<TValue> Written,
                            const std::vector<TPicture>& Pictures, const Set<TIEEXIFDropped>& Dropped,
                            TExcused& Excused) {
  const bool own = Path != kIfd1;
  // An entry of a type no reader knows has no value to compare; the
  // program's reader may still make something of it.
  const auto unknownType = [](const TValue& V) { return V.Type < 1 || V.Type > 12; };
  std::map<uint16_t, int32_t> excused;  // values of a tag that may differ
  std::vector<uint16_t> missing;
  for (const TValue& v : Entries) {
    const bool rewritten = own && (OneOf(v.Tag, kRewritten) || OneOf(v.Tag, kOwnLinks));
    const bool past = v.Past && Dropped.Contains(TIEEXIFDropped::edValue);
    if (unknownType(v) || rewritten || past || (v.First >= 0 && !v.Past && ClearedByCrop(v.First, v.Last, Pictures))) {
      ++excused[v.Tag];
      Excused.insert({Path, v.Tag});
      continue;
    }
    const auto at = std::find(Written.begin(), Written.end(), v);
    if (at == Written.end())
      missing.push_back(v.Tag);
    else
      Written.erase(at);
  }
  // A value missing whose tag Out still holds was changed.
  for (const uint16_t tag : missing)
    if (std::none_of(Written.begin(), Written.end(), [tag](const TValue& v) { return v.Tag == tag; }))
      return TFault::fValueLost;
  if (!missing.empty()) return TFault::fValueChanged;
  for (const TValue& v : Written)
    if (!unknownType(v) && !(own && (OneOf(v.Tag, kRewritten) || OneOf(v.Tag, kOwnLinks))) && excused[v.Tag]-- <= 0)
      return TFault::fValueChanged;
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

// The note of the source as read with the entries of its values past the
// block made to name nothing where Out made them so: the values it keeps.
inline TIEMakerNote NoteLeft(const TBlockView& Source, const TBlockView& Out, const TValue& Was,
                             const TIEMakerNote& Note, int64_t Delta) {
  std::string copy(reinterpret_cast<const char*>(Source.Data()), size_t(Source.Size()));
  auto* d = reinterpret_cast<uint8_t*>(copy.data());
  for (const int64_t e : Note.ValuesBeyond)
    if (e + Delta >= 0 && e + Delta + 12 <= Out.Size() && ClearedEntry(d + e, Out.Data() + e + Delta))
      IEClearNoteEntry(d, e);
  return IEReadMakerNote(d, Source.Size(), Source.IsLittle(), Was.First, Was.Last - Was.First, nullptr);
}

// Every entry and value of a maker note of a known layout keeps its bytes,
// but for the entries naming previews or bytes past the block, which may be
// made to name nothing, and for a crop's pictures. A value past the block
// whose entry names nothing went with it where the drop is named.
inline TFault NoteKept(const TBlockView& Source, const TBlockView& Out, const TDirectories& Was, const TDirectories& Is,
                       const std::vector<TPicture>& Pictures, const Set<TIEEXIFDropped>& Dropped) {
  const TValue* was = NoteValue(Was);
  if (was == nullptr) return TFault::fNone;
  const TIEMakerNote note =
      IEReadMakerNote(Source.Data(), Source.Size(), Source.IsLittle(), was->First, was->Last - was->First, nullptr);
  if (!note.Known) return TFault::fNone;
  // A directory that went was checked as such.
  if (Is.find("/34665") == Is.end()) return TFault::fNone;
  const TValue* is = NoteValue(Is);
  if (is == nullptr) return Dropped.Contains(TIEEXIFDropped::edValue) ? TFault::fNone : TFault::fNoteChanged;
  const int64_t delta = is->First - was->First;
  const auto in = [&](int64_t First, int64_t Last) { return First + delta >= 0 && Last + delta <= Out.Size(); };
  const auto listed = [](const std::vector<int64_t>& L, int64_t E) {
    return std::find(L.begin(), L.end(), E) != L.end();
  };
  const bool pastNamed = Dropped.Contains(TIEEXIFDropped::edValue);
  for (const TIENoteDir& d : note.Dirs)
    for (int64_t i = 0; i < d.Count; ++i) {
      const int64_t e = d.Entry(i);
      if (!in(e, e + 12)) return TFault::fNoteChanged;
      const uint8_t *w = Source.Data() + e, *o = Out.Data() + e + delta;
      if (std::equal(w, w + 12, o)) continue;
      const uint32_t type = GetOrdered16(w + 2, note.Little);
      const bool pointer = GetOrdered32(w + 4, note.Little) == 1 && (type == 4 || type == 13);
      const bool mayClear = listed(note.Links, e) || listed(note.ValuesBeyond, e) || (pastNamed && pointer);
      if (!mayClear || !ClearedEntry(w, o)) return TFault::fNoteChanged;
    }
  const TIEMakerNote left = pastNamed ? NoteLeft(Source, Out, *was, note, delta) : note;
  for (const auto& [first, last] : left.Values) {
    if (ClearedByCrop(first, last, Pictures)) continue;  // cut into: its tail may go with the picture's
    if (!in(first, last)) return TFault::fNoteChanged;
    if (!std::equal(Source.Data() + first, Source.Data() + last, Out.Data() + first + delta))
      return TFault::fNoteChanged;
  }
  return TFault::fNone;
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
  TDirectories before = was.Directories(!Crop), after = is.Directories(!Crop);
  TExcused excused;
  const bool relinked = Source.size() >= kTiffHeader && Out.size() >= kTiffHeader &&
                        Source.substr(kFirstLink, 4) != Out.substr(kFirstLink, 4);
  MaskFirstLink(before, relinked ? &excused : nullptr);
  MaskFirstLink(after, nullptr);
  for (const auto& [path, entries] : before) {
    const auto written = after.find(path);
    if (written == after.end()) {
      const auto drop = path == kIfd1 ? TIEEXIFDropped::edThumbnail : TIEEXIFDropped::edDirectory;
      if (!Dropped.Contains(drop)) return TFault::fValueLost;
      for (const TValue& v : entries) excused.insert({path, v.Tag});
      continue;
    }
    const TFault f = DirectoryKept(path, entries, written->second, Pictures, Dropped, excused);
    if (f != TFault::fNone) return f;
  }
  if (Excused != nullptr) *Excused = excused;
  return NoteKept(was, is, before, after, Pictures, Dropped);
}

// What the decoder did is within what the budget was charged.
inline TFault WorkCharged(const TWork& W, const TCharges& C, int64_t Spent) {
  const int64_t work = W.Decodes * C.Decode + W.FrameBlocks + W.Scans * C.Scan + W.ScanBlocks;
  return work <= Spent ? TFault::fNone : TFault::fWorkUncharged;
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
    if (!Excused.count({f.Path, f.Tag}) && was.*f.Field != is.*f.Field) return TFault::fReadBack;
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
  const TIEMakerNote n =
      IEReadMakerNote(was.Data(), was.Size(), was.IsLittle(), note->First, note->Last - note->First, nullptr);
  if (!n.Known) {  // kept as a whole but for the pictures in it
    if (!ClearedByCrop(note->First, note->Last, Pictures)) kept.emplace_back(note->First, note->Last);
    return kept;
  }
  kept.emplace_back(n.Header.first, n.Header.second);
  for (const TIENoteDir& d : n.Dirs) kept.emplace_back(d.Offset, d.End() + 4);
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
  TExcused excused;
  const TFault f = ValuesKept(R.Source, R.Out, R.Patch.DropThumbnail, pictures, R.Outcome.Dropped, &excused);
  return f != TFault::fNone ? f : ReadsBack(R.Source, R.Out, R.Patch.Upright, excused);
}

}  // namespace patchcheck
