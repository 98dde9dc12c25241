#include "imaging/io/codecs/jpeg2000/iej2kstream.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

namespace {

constexpr uint32_t kSIZ = 0xFF51, kCOD = 0xFF52, kCOC = 0xFF53, kSOT = 0xFF90, kSOD = 0xFF93, kEOC = 0xFFD9;
constexpr uint32_t kMaxResolutions = 33;  // OpenJPEG's OPJ_J2K_MAXRLVLS

uint64_t SatAdd(uint64_t A, uint64_t B) { return A > UINT64_MAX - B ? UINT64_MAX : A + B; }
uint64_t SatMul(uint64_t A, uint64_t B) { return A != 0 && B > UINT64_MAX / A ? UINT64_MAX : A * B; }

// Reads Count bytes at the absolute offset, or returns false.
bool ReadAt(TStream* Stream, int64_t Offset, uint8_t* Buffer, int64_t Count) {
  try {
    Stream->SetPosition(Offset);
    return Stream->Read(Buffer, static_cast<int32_t>(Count)) == Count;
  } catch (...) {
    return false;
  }
}

// Ceiling and floor of A / 2^B for the signed coordinates of sub-bands.
int64_t CeilPow2(int64_t A, uint32_t B) { return (A + (int64_t(1) << B) - 1) >> B; }
int64_t FloorPow2(int64_t A, uint32_t B) { return A >> B; }
int64_t CeilDiv(int64_t A, int64_t B) { return (A + B - 1) / B; }

// A component's coding style, from SPcod or SPcoc.
struct TCoding {
  uint8_t Levels = 0;        // decomposition levels: resolutions less one
  uint8_t CbW = 6, CbH = 6;  // code-block size exponents
  uint8_t PPx[kMaxResolutions] = {}, PPy[kMaxResolutions] = {};
  bool operator==(const TCoding&) const = default;
};

// SPcod or SPcoc (N bytes at B) with precinct sizes when Precincts, as
// OpenJPEG takes them: false where it refuses the segment, including bytes
// left over.
bool ParseCoding(const uint8_t* B, size_t N, bool Precincts, TCoding& C) {
  if (N < 5) return false;
  const uint32_t resolutions = uint32_t(B[0]) + 1;
  const uint32_t cbw = uint32_t(B[1]) + 2, cbh = uint32_t(B[2]) + 2;
  if (resolutions > kMaxResolutions || cbw > 10 || cbh > 10 || cbw + cbh > 12 || (B[3] & 0x80) != 0 || B[4] > 1)
    return false;
  C.Levels = static_cast<uint8_t>(resolutions - 1);
  C.CbW = static_cast<uint8_t>(cbw);
  C.CbH = static_cast<uint8_t>(cbh);
  if (!Precincts) {
    std::fill(std::begin(C.PPx), std::end(C.PPx), uint8_t(15));
    std::fill(std::begin(C.PPy), std::end(C.PPy), uint8_t(15));
    return N == 5;
  }
  if (N != 5 + resolutions) return false;
  for (uint32_t r = 0; r < resolutions; ++r) {
    const uint8_t p = B[5 + r];
    if (r != 0 && ((p & 0xF) == 0 || (p >> 4) == 0)) return false;
    C.PPx[r] = p & 0xF;
    C.PPy[r] = p >> 4;
  }
  return true;
}

// The coding of the main header, or what a tile's own COD and COC
// segments set over it. Without a COD of its own a tile keeps the main
// header's COD and COC segments under its own COC segments; a COD of its
// own replaces them all (OpenJPEG copies it to every component).
struct TStyle {
  bool HasCod = false;
  TCoding Base;
  uint32_t Layers = 1;
  bool Transform = false;
  std::vector<std::pair<uint32_t, TCoding>> Own;  // COC segments since that COD, in order
  bool operator==(const TStyle&) const = default;
};

// A COD or COC segment's body applied to a style; false where OpenJPEG
// refuses the segment.
bool ApplyCod(const uint8_t* B, size_t N, TStyle& S) {
  if (N < 5 || (B[0] & ~0x07u) != 0) return false;
  const uint32_t layers = GetBE16(B + 2);
  if (layers < 1 || B[4] > 1) return false;
  TCoding c;
  if (!ParseCoding(B + 5, N - 5, (B[0] & 1) != 0, c)) return false;
  S.HasCod = true;
  S.Base = c;
  S.Layers = layers;
  S.Transform = B[4] == 1;
  S.Own.clear();
  return true;
}

bool ApplyCoc(const uint8_t* B, size_t N, uint32_t Components, TStyle& S) {
  const size_t room = Components <= 256 ? 1 : 2;
  if (N < room + 1) return false;
  const uint32_t comp = room == 1 ? B[0] : GetBE16(B);
  if (comp >= Components) return false;
  TCoding c;
  if (!ParseCoding(B + room + 1, N - room - 1, (B[room] & 1) != 0, c)) return false;
  S.Own.emplace_back(comp, c);
  return true;
}

// The markers OpenJPEG 2.5 has a handler for; in a main header it passes
// over any other two bytes at a time until one of these.
constexpr uint32_t kKnownMarkers[] = {0xFF90, 0xFF52, 0xFF53, 0xFF5E, 0xFF5C, 0xFF5D, 0xFF5F, 0xFF51,
                                      0xFF55, 0xFF57, 0xFF58, 0xFF60, 0xFF61, 0xFF91, 0xFF63, 0xFF64,
                                      0xFF74, 0xFF78, 0xFF50, 0xFF59, 0xFF75, 0xFF77};
bool KnownMarker(uint32_t M) {
  return std::find(std::begin(kKnownMarkers), std::end(kKnownMarkers), M) != std::end(kKnownMarkers);
}
// Those of them a main header may hold (SIZ only first, SOT ends it).
bool MainHeaderMarker(uint32_t M) { return KnownMarker(M) && M != kSIZ && M != 0xFF58 && M != 0xFF61 && M != 0xFF91; }

struct TComponent {
  uint32_t Dx, Dy;
};

class TSurvey {
 public:
  // The code stream starts at Begin; End ends its box in a JP2 file, and
  // the data the decoder reads ends at StreamEnd.
  TSurvey(TStream* S, int64_t Begin, int64_t End, int64_t StreamEnd, const TJ2kSurveyLimits& L, TJ2kFacts& F)
      : Stream(S), Begin(Begin), End(End), Size(StreamEnd - Begin), Limits(L), Facts(F) {
    Budget = SatAdd(SatMul(uint64_t(Size), 64), uint64_t(1) << 24);
  }

  bool Run() {
    int64_t pos = 0;
    if (!ReadSiz(pos) || !ReadMainHeader(pos)) return false;
    const uint64_t bytes = uint64_t(End - Begin);
    Facts.TooManyTiles = Limits.BytesPerTile != 0 && Facts.Tiles > bytes / Limits.BytesPerTile;
    Facts.TooManyTileComponents = SatMul(Facts.Tiles, Comps.size()) > SatMul(bytes, Limits.TileComponentsPerByte);
    if (Facts.TooManyTiles || Facts.TooManyTileComponents) return true;
    MaxPackets = SatMul(bytes, Limits.PacketsPerByte);
    MaxCodeBlocks = SatMul(bytes, Limits.CodeBlocksPerByte);
    if (!ReadTileParts(pos)) return true;
    Count();
    Facts.TooManyPackets = Facts.Packets > MaxPackets;
    Facts.TooManyCodeBlocks = Facts.CodeBlocks > MaxCodeBlocks;
    return true;
  }

 private:
  TStream* Stream;
  int64_t Begin, End;
  int64_t Size;  // the bytes from Begin that the decoder may read
  const TJ2kSurveyLimits& Limits;
  TJ2kFacts& Facts;
  uint64_t Budget = 0, Work = 0;
  uint64_t MaxPackets = 0, MaxCodeBlocks = 0;

  // SIZ as OpenJPEG holds it: 32-bit numbers.
  uint32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0, TX0 = 0, TY0 = 0, TW = 0, TH = 0, Across = 0, Down = 0;
  std::vector<TComponent> Comps;
  TStyle Main;
  // The styles each tile shows, one after each of its tile-parts that
  // changes it; a tile absent here shows the main header's.
  std::unordered_map<uint32_t, std::vector<TStyle>> TileStyles;

  bool Spend(uint64_t Steps) {
    const uint64_t before = Work;
    Work = SatAdd(Work, Steps);
    if (Work > Budget) {
      Facts.TooComplex = true;
      return false;
    }
    if ((before >> 16) != (Work >> 16) && Limits.Cancelled && Limits.Cancelled()) {
      Facts.Cancelled = true;
      return false;
    }
    return true;
  }

  // Reads through a window of the stream, so that walking from one marker
  // to the next does not go to the stream each time.
  std::vector<uint8_t> Window;
  int64_t WindowAt = -1;
  bool Read(int64_t At, uint8_t* Buffer, int64_t Count) {
    if (At < 0 || Count < 0 || At > Size - Count) return false;
    constexpr int64_t kWindow = 4096;
    if (Count > kWindow) return ReadAt(Stream, Begin + At, Buffer, Count);
    if (WindowAt < 0 || At < WindowAt || At + Count > WindowAt + int64_t(Window.size())) {
      Window.resize(size_t(std::min(kWindow, Size - At)));
      WindowAt = -1;
      if (!ReadAt(Stream, Begin + At, Window.data(), int64_t(Window.size()))) return false;
      WindowAt = At;
    }
    std::copy_n(Window.begin() + (At - WindowAt), Count, Buffer);
    return true;
  }
  bool Read16(int64_t At, uint32_t& V) {
    uint8_t b[2];
    if (!Read(At, b, 2)) return false;
    V = GetBE16(b);
    return true;
  }

  // SOC, then SIZ with the checks OpenJPEG makes of it.
  bool ReadSiz(int64_t& Pos) {
    uint8_t h[6];
    if (!Read(0, h, 6) || GetBE16(h) != 0xFF4F || GetBE16(h + 2) != kSIZ) return false;
    const uint32_t length = GetBE16(h + 4);
    if (length < 38 || (length - 38) % 3 != 0) return false;
    std::vector<uint8_t> s(length - 2);
    if (!Read(6, s.data(), int64_t(s.size()))) return false;
    X1 = GetBE32(s.data() + 2), Y1 = GetBE32(s.data() + 6), X0 = GetBE32(s.data() + 10), Y0 = GetBE32(s.data() + 14);
    TW = GetBE32(s.data() + 18), TH = GetBE32(s.data() + 22), TX0 = GetBE32(s.data() + 26),
    TY0 = GetBE32(s.data() + 30);
    const uint32_t count = GetBE16(s.data() + 34);
    if (count == 0 || count > 16384 || count != (length - 38) / 3) return false;
    if (X0 >= X1 || Y0 >= Y1 || TW == 0 || TH == 0 || TX0 > X0 || TY0 > Y0 || uint64_t(TX0) + TW <= X0 ||
        uint64_t(TY0) + TH <= Y0)
      return false;
    Comps.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* c = s.data() + 36 + 3 * i;
      if ((c[0] & 0x7F) + 1 > 38 || c[1] == 0 || c[2] == 0) return false;
      Comps[i] = TComponent{c[1], c[2]};
    }
    // OpenJPEG's tile counts: the ceiling of signed 32-bit quotients.
    const auto ceil32 = [](uint32_t A, uint32_t B) {
      const int32_t a = static_cast<int32_t>(A), b = static_cast<int32_t>(B);
      return static_cast<uint32_t>(static_cast<int32_t>((int64_t(a) + b - 1) / b));
    };
    Across = ceil32(X1 - TX0, TW);
    Down = ceil32(Y1 - TY0, TH);
    if (Across == 0 || Down == 0 || Across > 65535 / Down) return false;
    Facts.Tiles = uint64_t(Across) * Down;
    Facts.Components = count;
    Pos = 4 + length;
    return true;
  }

  // The main header up to its first SOT, as OpenJPEG walks it; false where
  // OpenJPEG refuses it, or when it has no COD.
  bool ReadMainHeader(int64_t& Pos) {
    bool cod = false;
    for (;;) {
      uint32_t m;
      // A main header followed by nothing but its end holds no tile.
      if (cod && (Pos + 2 > Size || (Read16(Pos, m) && m == kEOC))) {
        Facts.TilesAbsent = Facts.Tiles;
        return false;
      }
      if (!Spend(1) || !Read16(Pos, m) || m < 0xFF00) return false;
      if (m == kSOT) break;
      if (!KnownMarker(m)) {
        do {
          Pos += 2;
          if (!Spend(1) || !Read16(Pos, m)) return false;
        } while (!(m >= 0xFF00 && KnownMarker(m)));
        if (m == kSOT) break;
      }
      if (!MainHeaderMarker(m)) return false;
      uint32_t length;
      if (!Read16(Pos + 2, length) || length < 2) return false;
      if (m == kCOD || m == kCOC) {
        std::vector<uint8_t> body(length - 2);
        if (!Read(Pos + 4, body.data(), int64_t(body.size()))) return false;
        const bool ok = m == kCOD ? ApplyCod(body.data(), body.size(), Main)
                                  : ApplyCoc(body.data(), body.size(), uint32_t(Comps.size()), Main);
        if (!ok) return false;
        cod = cod || m == kCOD;
        Facts.Transform = Facts.Transform || Main.Transform;
      } else if (Pos + 4 + length - 2 > Size) {
        return false;
      }
      Pos += 2 + length;
    }
    return cod;
  }

  // The walk ends early at At: the decoder fails there or reads on where
  // the walk cannot follow.
  bool Damaged(int64_t At, const char* Why) {
    Facts.Damage = Why;
    Facts.DamageAt = At;
    return false;
  }

  // Follows the tile-parts from Pos as OpenJPEG reads them, gathering the
  // coding each tile-part header sets. False where the walk ends before the
  // decoder stops reading, or the survey was stopped.
  bool ReadTileParts(int64_t Pos) {
    bool afterTilePart = false;
    for (;;) {
      uint32_t m;
      if (!Spend(1)) return false;
      // The decoder takes the last two bytes as a marker, whatever they are,
      // and stops.
      if (Size - Pos <= 2) {
        Facts.EocMissing = Pos == Size && afterTilePart;
        return TallyTiles();
      }
      if (!Read16(Pos, m)) return Damaged(Pos, "its data cannot be read");
      if (m == kEOC) return TallyTiles();
      if (m != kSOT) return Damaged(Pos, "a tile-part is followed by neither a tile-part nor EOC");
      uint8_t sot[12];
      if (!Read(Pos, sot, 12)) return Damaged(Pos, "its data ends within a tile-part's SOT segment");
      if (GetBE16(sot + 2) != 10) return Damaged(Pos, "a SOT segment is not 10 bytes long");
      const uint32_t tile = GetBE16(sot + 4);
      const uint32_t psot = GetBE32(sot + 6);
      if (tile >= Facts.Tiles) return Damaged(Pos, "a tile-part names a tile outside the grid");
      NoteTilePart(tile, sot[10], sot[11]);
      afterTilePart = true;
      if (psot == 12) {
        if (!EmptyTilePart(tile, Pos)) return false;
        continue;
      }
      if (psot != 0 && psot < 14) return Damaged(Pos, "a tile-part's length (Psot) is less than 14 bytes");
      const int64_t partEnd = psot == 0 ? Size : Pos + psot;
      if (partEnd > Size) return Damaged(Pos, "its data ends within a tile-part");
      if (!ReadTilePartHeader(tile, Pos + 12, partEnd)) return false;
      // A last tile-part holds the rest of the stream.
      if (psot == 0) return TallyTiles();
      Pos = partEnd;
    }
  }

  // The tile-parts each tile has shown, in order (TPsot 0, 1, ...), and
  // how many it declares (TNsot, 0 while unknown); a tile whose parts come
  // out of order counts as never whole.
  std::vector<uint8_t> PartsSeen, PartsDeclared;
  std::vector<bool> PartsOutOfOrder;
  void NoteTilePart(uint32_t Tile, uint8_t Index, uint8_t Declared) {
    if (PartsSeen.empty()) {
      PartsSeen.assign(Facts.Tiles, 0);
      PartsDeclared.assign(Facts.Tiles, 0);
      PartsOutOfOrder.assign(Facts.Tiles, false);
    }
    if (Index != PartsSeen[Tile] || PartsSeen[Tile] == 255) PartsOutOfOrder[Tile] = true;
    if (PartsSeen[Tile] < 255) ++PartsSeen[Tile];
    if (Declared != 0) PartsDeclared[Tile] = Declared;
  }
  // Where the decoder stops reading, every tile of the grid that holds a
  // sample is weighed: whole (all the tile-parts it declares), absent
  // (none), in part (fewer than it declares, or out of order), or of an
  // unknown count.
  bool TallyTiles() {
    if (PartsSeen.size() != Facts.Tiles) {
      Facts.TilesAbsent = Facts.Tiles;
      return true;
    }
    GroupComponents();
    Facts.TilesWhole = true;
    for (size_t t = 0; t < PartsSeen.size(); ++t) {
      if (HoldsNoSample(uint32_t(t))) {
        ++Facts.TilesEmpty;
        continue;
      }
      const bool absent = PartsSeen[t] == 0;
      const bool partial = !absent && (PartsOutOfOrder[t] || PartsSeen[t] < PartsDeclared[t]);
      Facts.TilesAbsent += absent ? 1 : 0;
      Facts.TilesPartial += partial ? 1 : 0;
      if (absent || partial || PartsDeclared[t] == 0 || PartsSeen[t] != PartsDeclared[t]) Facts.TilesWhole = false;
    }
    return true;
  }

  // An empty tile-part (Psot 12): the decoder reads a SOD right after its
  // SOT segment, no data, and goes on after it; the tile shows the style it
  // has. Pos moves past it.
  bool EmptyTilePart(uint32_t Tile, int64_t& Pos) {
    if (TileStyles.find(Tile) == TileStyles.end()) TileStyles[Tile].push_back(Inherited());
    uint32_t m;
    Pos += 12;
    if (Size - Pos <= 2) return true;
    if (!Read16(Pos, m) || m != kSOD) return Damaged(Pos, "an empty tile-part (Psot 12) is not followed by SOD");
    Pos += 2;
    return true;
  }

  // The marker segments of one tile-part's header, from At to its SOD within
  // PartEnd, applied to the tile's style.
  bool ReadTilePartHeader(uint32_t Tile, int64_t At, int64_t PartEnd) {
    auto found = TileStyles.find(Tile);
    TStyle style = found == TileStyles.end() ? Inherited() : found->second.back();
    bool changed = false;
    for (;;) {
      uint32_t m, length;
      if (!Spend(1)) return false;
      if (At + 2 > PartEnd || !Read16(At, m)) return Damaged(At, "a tile-part header has no SOD marker");
      if (m == kSOD) break;
      if (At + 4 > PartEnd || !Read16(At + 2, length) || length < 2 || At + 2 + length > PartEnd)
        return Damaged(At, "a marker segment does not fit in its tile-part");
      if (m == kCOD || m == kCOC) {
        std::vector<uint8_t> body(length - 2);
        if (!Read(At + 4, body.data(), int64_t(body.size()))) return Damaged(At, "its data cannot be read");
        if (!Spend(style.Own.size())) return false;
        const bool ok = m == kCOD ? ApplyCod(body.data(), body.size(), style)
                                  : ApplyCoc(body.data(), body.size(), uint32_t(Comps.size()), style);
        if (!ok) return Damaged(At, "a tile-part's COD or COC segment is invalid");
        changed = true;
        Facts.Transform = Facts.Transform || style.Transform;
      }
      At += 2 + length;
    }
    if (found == TileStyles.end()) {
      TileStyles[Tile].push_back(std::move(style));
    } else if (changed && !(style == found->second.back())) {
      found->second.push_back(std::move(style));
    }
    return true;
  }

  // A tile's style before its own segments: the main header's COD, layers
  // and transform, without its COC segments (which stay the main header's
  // until a COD of the tile's own replaces them).
  TStyle Inherited() const {
    TStyle s;
    s.Base = Main.Base;
    s.Layers = Main.Layers;
    s.Transform = Main.Transform;
    return s;
  }

  // The packets and code-blocks of Count components sampled as C and coded
  // as K in the tile spanning [Tx0, Tx1) x [Ty0, Ty1) of the grid.
  bool Add(uint64_t Count, const TComponent& C, const TCoding& K, uint32_t Layers, uint64_t Tx0, uint64_t Ty0,
           uint64_t Tx1, uint64_t Ty1) {
    const int64_t cx0 = CeilDiv(int64_t(Tx0), C.Dx), cx1 = CeilDiv(int64_t(Tx1), C.Dx);
    const int64_t cy0 = CeilDiv(int64_t(Ty0), C.Dy), cy1 = CeilDiv(int64_t(Ty1), C.Dy);
    if (cx0 >= cx1 || cy0 >= cy1) return Spend(1);
    const uint32_t resolutions = uint32_t(K.Levels) + 1;
    if (!Spend(resolutions)) return false;
    uint64_t packets = 0, blocks = 0;
    for (uint32_t r = 0; r < resolutions; ++r) {
      const uint32_t level = resolutions - 1 - r;
      const int64_t rx0 = CeilPow2(cx0, level), rx1 = CeilPow2(cx1, level);
      const int64_t ry0 = CeilPow2(cy0, level), ry1 = CeilPow2(cy1, level);
      if (rx0 >= rx1 || ry0 >= ry1) continue;
      const uint64_t pw = uint64_t(CeilPow2(rx1, K.PPx[r]) - FloorPow2(rx0, K.PPx[r]));
      const uint64_t ph = uint64_t(CeilPow2(ry1, K.PPy[r]) - FloorPow2(ry0, K.PPy[r]));
      packets = SatAdd(packets, SatMul(SatMul(pw, ph), Layers));
      // The code-blocks of each sub-band, at most as large as a precinct's
      // part of it.
      const uint32_t bw = std::min<uint32_t>(K.CbW, r == 0 ? K.PPx[0] : K.PPx[r] - 1u);
      const uint32_t bh = std::min<uint32_t>(K.CbH, r == 0 ? K.PPy[0] : K.PPy[r] - 1u);
      for (uint32_t band = r == 0 ? 0 : 1; band <= (r == 0 ? 0u : 3u); ++band) {
        int64_t bx0 = rx0, bx1 = rx1, by0 = ry0, by1 = ry1;
        if (r != 0) {
          const int64_t ox = int64_t(band & 1) << level, oy = int64_t(band >> 1) << level;
          bx0 = CeilPow2(cx0 - ox, level + 1), bx1 = CeilPow2(cx1 - ox, level + 1);
          by0 = CeilPow2(cy0 - oy, level + 1), by1 = CeilPow2(cy1 - oy, level + 1);
        }
        if (bx0 >= bx1 || by0 >= by1) continue;
        const uint64_t across = uint64_t(CeilPow2(bx1, bw) - FloorPow2(bx0, bw));
        const uint64_t down = uint64_t(CeilPow2(by1, bh) - FloorPow2(by0, bh));
        blocks = SatAdd(blocks, SatMul(across, down));
      }
    }
    Facts.Packets = SatAdd(Facts.Packets, SatMul(packets, Count));
    Facts.CodeBlocks = SatAdd(Facts.CodeBlocks, SatMul(blocks, Count));
    return Facts.Packets <= MaxPackets && Facts.CodeBlocks <= MaxCodeBlocks;
  }

  // One entry of a style as it falls on the components: Count components
  // sampled alike and coded alike.
  struct TEntry {
    uint64_t Count;
    TComponent Sampling;
    const TCoding* Coding;
  };

  // The components of a style grouped by sampling and coding: those with
  // COC segments in force one by one, the others by their sampling.
  bool Entries(const TStyle& S, std::vector<TEntry>& Out, uint32_t& Layers) {
    Out.clear();
    const TStyle& base = S.HasCod ? S : Main;
    Layers = base.Layers;
    std::map<uint32_t, const TCoding*> own;
    if (!S.HasCod)
      for (const auto& [c, k] : Main.Own) own[c] = &k;
    for (const auto& [c, k] : S.Own) own[c] = &k;
    if (!Spend(own.size() + Groups.size())) return false;
    std::vector<uint64_t> counts(GroupCounts);
    for (const auto& [c, k] : own) {
      --counts[GroupOf[c]];
      Out.push_back(TEntry{1, Comps[c], k});
    }
    for (size_t g = 0; g < Groups.size(); ++g)
      if (counts[g] != 0) Out.push_back(TEntry{counts[g], Groups[g], &base.Base});
    return true;
  }

  // Tile T as OpenJPEG sets it up (opj_tcd_init_tile), in its 32-bit
  // arithmetic; false for a tile it refuses to set up.
  bool TileRect(uint32_t T, uint32_t& Tx0, uint32_t& Ty0, uint32_t& Tx1, uint32_t& Ty1) const {
    const uint32_t p = T % Across, q = T / Across;
    const uint32_t x = TX0 + p * TW, y = TY0 + q * TH;
    const auto adds = [](uint32_t A, uint32_t B) { return A > UINT32_MAX - B ? UINT32_MAX : A + B; };
    Tx0 = std::max(x, X0), Tx1 = std::min(adds(x, TW), X1);
    Ty0 = std::max(y, Y0), Ty1 = std::min(adds(y, TH), Y1);
    return int32_t(Tx0) >= 0 && int32_t(Tx1) > int32_t(Tx0) && int32_t(Ty0) >= 0 && int32_t(Ty1) > int32_t(Ty0);
  }

  // The components grouped by their sampling.
  std::vector<TComponent> Groups;
  std::vector<uint64_t> GroupCounts;
  std::vector<uint32_t> GroupOf;
  void GroupComponents() {
    if (!GroupOf.empty()) return;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> index;
    GroupOf.resize(Comps.size());
    for (size_t i = 0; i < Comps.size(); ++i) {
      auto [it, added] = index.try_emplace({Comps[i].Dx, Comps[i].Dy}, uint32_t(Groups.size()));
      if (added) {
        Groups.push_back(Comps[i]);
        GroupCounts.push_back(0);
      }
      ++GroupCounts[it->second];
      GroupOf[i] = it->second;
    }
  }

  // Tile T's area meets no sample of any component: through some sampling
  // of each, its bounds give an empty range (ceil(x0 / XRsiz) equals
  // ceil(x1 / XRsiz), or likewise down). Tiles times components is bounded
  // by the bytes before the walk, and so is this.
  bool HoldsNoSample(uint32_t T) const {
    uint32_t tx0, ty0, tx1, ty1;
    if (!TileRect(T, tx0, ty0, tx1, ty1)) return false;
    for (const TComponent& c : Groups)
      if (CeilDiv(tx0, c.Dx) < CeilDiv(tx1, c.Dx) && CeilDiv(ty0, c.Dy) < CeilDiv(ty1, c.Dy)) return false;
    return true;
  }

  void Count() {
    GroupComponents();
    std::vector<TEntry> mainEntries, entries;
    uint32_t mainLayers = 0, layers = 0;
    if (!Entries(Main, mainEntries, mainLayers)) return;
    const uint64_t tiles = Facts.Tiles;
    for (uint64_t t = 0; t < tiles; ++t) {
      uint32_t tx0, ty0, tx1, ty1;
      if (!TileRect(uint32_t(t), tx0, ty0, tx1, ty1)) continue;
      const auto styles = TileStyles.find(uint32_t(t));
      const size_t n = styles == TileStyles.end() ? 1 : styles->second.size();
      for (size_t s = 0; s < n; ++s) {
        const std::vector<TEntry>* use = &mainEntries;
        uint32_t useLayers = mainLayers;
        if (styles != TileStyles.end()) {
          if (!Entries(styles->second[s], entries, layers)) return;
          use = &entries;
          useLayers = layers;
        }
        for (const TEntry& e : *use)
          if (!Add(e.Count, e.Sampling, *e.Coding, useLayers, tx0, ty0, tx1, ty1)) return;
      }
    }
  }
};

// ---- JP2 boxes ------------------------------------------------------------------------
constexpr uint32_t kJp2c = 0x6A703263u;  // 'jp2c'

// A box header at At (absolute) within [At, End): its type, where its
// contents start and end. False when it does not fit, but for a code
// stream box that runs past End: the decoder reads the code stream to the
// end of the data whatever its box says, so its end is End.
bool BoxAt(TStream* Stream, int64_t At, int64_t End, uint32_t& Type, int64_t& Body, int64_t& BoxEnd) {
  uint8_t h[16];
  if (End - At < 8 || !ReadAt(Stream, At, h, 8)) return false;
  uint64_t size = GetBE32(h);
  int64_t header = 8;
  if (size == 1) {
    if (End - At < 16 || !ReadAt(Stream, At + 8, h + 8, 8)) return false;
    size = uint64_t(GetBE32(h + 8)) << 32 | GetBE32(h + 12);
    header = 16;
  } else if (size == 0) {
    size = uint64_t(End - At);
  }
  Type = GetBE32(h + 4);
  if (size > uint64_t(End - At) && Type == kJp2c) size = uint64_t(End - At);
  if (size < uint64_t(header) || size > uint64_t(End - At)) return false;
  Body = At + header;
  BoxEnd = At + int64_t(size);
  return true;
}

bool ReadBody(TStream* Stream, int64_t Body, int64_t End, std::vector<uint8_t>& Out) {
  if (End - Body > (int64_t(1) << 26)) return false;
  Out.resize(size_t(End - Body));
  return Out.empty() || ReadAt(Stream, Body, Out.data(), int64_t(Out.size()));
}

// The children of the JP2 header box that OpenJPEG follows.
void ReadJp2Header(TStream* Stream, int64_t At, int64_t End, TJp2Boxes& J) {
  uint32_t npc = 0;
  for (uint32_t type; At < End;) {
    int64_t body, boxEnd;
    if (!BoxAt(Stream, At, End, type, body, boxEnd)) return;
    std::vector<uint8_t> b;
    if (type == 0x636F6C72u && !J.HasColr && ReadBody(Stream, body, boxEnd, b) && b.size() >= 3) {  // 'colr'
      if (b[0] == 1 && b.size() >= 7) {
        J.HasColr = true;
        J.Method = 1;
        J.EnumCS = GetBE32(b.data() + 3);
      } else if (b[0] == 2) {
        J.HasColr = true;
        J.Method = 2;
        J.Profile.assign(b.begin() + 3, b.end());
      }
    } else if (type == 0x63646566u && !J.HasCdef && ReadBody(Stream, body, boxEnd, b) && b.size() >= 2) {  // 'cdef'
      const uint32_t n = GetBE16(b.data());
      if (n != 0 && b.size() >= 2 + size_t(n) * 6) {
        J.HasCdef = true;
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t* e = b.data() + 2 + 6 * i;
          J.Channels.push_back(TJ2kChannel{uint16_t(GetBE16(e)), uint16_t(GetBE16(e + 2)), uint16_t(GetBE16(e + 4))});
        }
      }
    } else if (type == 0x70636C72u && ReadBody(Stream, body, boxEnd, b) && b.size() >= 3) {  // 'pclr'
      J.HasPclr = true;
      npc = b[2];
    } else if (type == 0x636D6170u && J.HasPclr && ReadBody(Stream, body, boxEnd, b)) {  // 'cmap'
      for (uint32_t i = 0; i < npc && 4 * size_t(i) + 4 <= b.size(); ++i)
        J.MappedComponents.push_back(uint16_t(GetBE16(b.data() + 4 * i)));
    }
    At = boxEnd;
  }
}

// The code stream box of a JP2 file, and its header's boxes.
bool FindCodestream(TStream* Stream, int64_t Start, int64_t End, const TJ2kSurveyLimits& Limits, TJ2kFacts& Facts) {
  bool header = false;
  for (int64_t at = Start, boxes = 1; at < End; ++boxes) {
    if (boxes % 65536 == 0 && Limits.Cancelled && Limits.Cancelled()) {
      Facts.Cancelled = true;
      return false;
    }
    uint32_t type;
    int64_t body, boxEnd;
    if (!BoxAt(Stream, at, End, type, body, boxEnd)) return false;
    if (type == 0x6A703268u && !header) {  // 'jp2h'
      header = true;
      ReadJp2Header(Stream, body, boxEnd, Facts.Jp2);
    } else if (type == kJp2c) {
      Facts.CodestreamStart = body;
      Facts.CodestreamBytes = boxEnd - body;
      return true;
    }
    at = boxEnd;
  }
  return false;
}

}  // namespace

bool IESurveyJ2k(TStream* Stream, int64_t Start, int64_t Length, bool Jp2, const TJ2kSurveyLimits& Limits,
                 TJ2kFacts& Facts) {
  Facts = TJ2kFacts{};
  int64_t pos = 0;
  try {
    pos = Stream->Position();
  } catch (...) {
    return false;
  }
  bool ok = true;
  if (Jp2) {
    ok = FindCodestream(Stream, Start, Start + Length, Limits, Facts);
  } else {
    Facts.CodestreamStart = Start;
    Facts.CodestreamBytes = Length;
  }
  if (ok) {
    TSurvey survey(Stream, Facts.CodestreamStart, Facts.CodestreamStart + Facts.CodestreamBytes, Start + Length, Limits,
                   Facts);
    ok = survey.Run();
  }
  try {
    Stream->SetPosition(pos);
  } catch (...) {
    return false;
  }
  return ok;
}
