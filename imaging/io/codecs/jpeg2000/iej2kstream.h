// What a JPEG 2000 file declares, read from its marker segments and boxes
// without OpenJPEG, so that the reader can weigh it against the bytes that
// hold it before the decoder sets anything up: the tile grid and components
// of SIZ, the coding styles of the main header and of every tile-part
// header (COD, COC), and in a JP2 file the boxes of its header that decide
// which components make the picture (colr, cdef, pclr, cmap).
//
// The counts follow OpenJPEG 2.5's decoder: the precincts of a resolution
// are those of ISO/IEC 15444-1 B.6 over its extent in the tile-component,
// the code-blocks those of each sub-band's partition (B.7), both for every
// component, whether decoded or not, since the decoder sets up the
// structures of all of them to read their packets. A tile whose coding
// style changes from one of its tile-parts to the next counts once for each
// style it shows (OpenJPEG sets a tile up again when it reads more of it);
// a tile no tile-part names counts with the main header's coding, as every
// tile of the grid must have its packets.
//
// The walk of the tile-parts reads them as OpenJPEG does, on to where it
// stops reading: EOC, the end of the data (past the end of a JP2 file's code
// stream box, which the decoder does not heed), or a last tile-part (Psot 0)
// that holds the rest. An empty tile-part (Psot 12) is its SOT and a SOD
// right after it, and the walk goes on past it as the decoder does. Wherever
// else the walk ends, the decoder either fails or reads on with codings the
// walk never saw, so the stream is refused (TJ2kFacts::Damage).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStream;

// What a code stream of N bytes may declare, each a multiple of N (a tile
// the other way round: the bytes it needs at least). The survey stops
// counting once a count passes its limit, so its time follows the bytes,
// not what they declare; past a grid limit nothing else is counted.
struct TJ2kSurveyLimits {
  uint64_t BytesPerTile = 0;
  uint64_t TileComponentsPerByte = UINT64_MAX;  // tiles times components
  uint64_t PacketsPerByte = UINT64_MAX;
  uint64_t CodeBlocksPerByte = UINT64_MAX;
  // Asked now and then; true stops the survey.
  std::function<bool()> Cancelled;
};

struct TJ2kChannel {
  uint16_t Cn = 0, Typ = 0, Asoc = 0;  // a cdef entry
};

// The boxes of a JP2 header that decide the picture's components, as
// OpenJPEG reads them: the first colour box, the channel definitions, and
// whether a palette maps the components (with its component mapping).
struct TJp2Boxes {
  bool HasColr = false;
  uint32_t Method = 0;           // colr METH: 1 enumerated, 2 ICC profile
  uint32_t EnumCS = 0;           // with method 1
  std::vector<uint8_t> Profile;  // with method 2
  bool HasCdef = false;
  std::vector<TJ2kChannel> Channels;
  bool HasPclr = false;
  std::vector<uint16_t> MappedComponents;  // cmap's CMP of each channel
};

struct TJ2kFacts {
  int64_t CodestreamStart = 0;  // offset in the stream
  int64_t CodestreamBytes = 0;  // from SOC to the end of the box or of the stream
  uint64_t Tiles = 0;
  uint32_t Components = 0;
  uint64_t Packets = 0;     // at least this many (saturating; stops past its limit)
  uint64_t CodeBlocks = 0;  // likewise
  bool Cancelled = false;   // the survey was stopped
  // Which limit the declarations pass, if any.
  bool TooManyTiles = false, TooManyTileComponents = false, TooManyPackets = false, TooManyCodeBlocks = false;
  // Some COD of the main header or of a tile-part asks for the multiple
  // component transform, which OpenJPEG applies only when it decodes every
  // component.
  bool Transform = false;
  // The survey's own work passed its budget (a few dozen steps a byte):
  // no encoder's stream comes near it.
  bool TooComplex = false;
  // Why the walk of the tile-parts ended before the decoder would stop
  // reading, and where (an offset in the code stream); empty when it did not.
  std::string Damage;
  int64_t DamageAt = 0;
  // The data ends right where its last tile-part does (by its Psot),
  // without the EOC marker after it.
  bool EocMissing = false;
  // Where the walk ends as the decoder stops reading (EOC, the end of the
  // data, a last tile-part), each tile of the grid weighed: with TilesWhole
  // every tile holds all the tile-parts it declares, and the code stream
  // lacks nothing else (a tile that does not declare its count may lack
  // later parts); TilesAbsent have no tile-part at all, TilesPartial fewer
  // than they declare or some out of their order. Tiles whose area holds no
  // sample of any component (TilesEmpty: at an edge of the grid, of
  // components sampled more coarsely than the tile is wide or high) are
  // written by no encoder and weighed by none of these.
  bool TilesWhole = false;
  uint64_t TilesAbsent = 0;
  uint64_t TilesPartial = 0;
  uint64_t TilesEmpty = 0;
  TJp2Boxes Jp2;
};

// Reads the file from Start (Length bytes, to the end of the stream; Jp2 for
// a JP2 file, else a bare code stream). False when there is no code stream with SOC and a SIZ that
// OpenJPEG would take, or, in a JP2 file, no code stream box to be found,
// or a main header that nothing but its end follows (TilesAbsent is then
// every tile): the stream is then unreadable. The position is restored.
bool IESurveyJ2k(TStream* Stream, int64_t Start, int64_t Length, bool Jp2, const TJ2kSurveyLimits& Limits,
                 TJ2kFacts& Facts);
