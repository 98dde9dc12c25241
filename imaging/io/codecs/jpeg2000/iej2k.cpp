#include "imaging/io/codecs/jpeg2000/iej2k.h"

#include <openjpeg.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "imaging/io/codecs/jpeg2000/iej2kstream.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/ieicc.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/ieview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/byteorder.h"

using enum TIEPixelFormat;

namespace {

constexpr int64_t kMaxImageBytes = 2147483647;  // one image is at most 2^31 - 1 bytes

// Reads up to Count bytes at the position and puts the position back.
int32_t PeekBytes(TStream* Stream, uint8_t* Buffer, int32_t Count) {
  try {
    const int64_t pos = Stream->Position();
    const int32_t n = Stream->Read(Buffer, Count);
    Stream->SetPosition(pos);
    return n;
  } catch (...) {
    return 0;
  }
}

// ---- What the code stream can hold -------------------------------------------
// Before OpenJPEG reads the header (which sets up state for every tile and
// component) and before it decodes (which sets up every precinct and
// code-block of a tile, then the samples of its components), what the code
// stream declares is weighed against its bytes (iej2kstream.h counts it).
//
// A tile needs a tile-part: a 12-byte SOT segment and a SOD marker.
constexpr uint64_t kBytesPerTile = 14;
// Every packet - one a layer for each precinct of each resolution of each
// component of each tile - starts with at least one bit of header, its
// "zero length" flag (ISO/IEC 15444-1 B.10.3; the header is then filled out
// to a whole byte, B.10.1), wherever PPM or PPT segments put the headers:
// N bytes hold at most 8N packets. A tile-component with a sample has one
// packet at least, and one without any is no encoder's; the decoder keeps
// about a kilobyte of state for each from the header on, so they count too.
constexpr uint64_t kPacketsPerByte = 8;
constexpr uint64_t kTileComponentsPerByte = 8;
// A code-block needs no bit of its own (the code-blocks a layer leaves out
// of a precinct cost a bit of its inclusion tree together), yet the decoder
// sets some 400 bytes up for each one of every component, decoded or not.
// 256 a byte of code stream let through every flat picture the sample
// bound lets through in blocks of 32 x 32 samples or more (64 x 64, the
// usual size, make some 43 a byte there); a picture with data has a few a
// byte even in blocks of 4 x 4.
constexpr uint64_t kCodeBlocksPerByte = 256;
// The samples decoded, four bytes each in the decoder: at most 16,384 a bit
// of code stream. The JPEG reader allows 4,096 pixels (of up to three
// samples) a bit; our own writer's flattest tiles, mid-gray RGB, take 32
// bytes for 3 x 1,048,576 samples, 12,288 a bit.
constexpr int64_t kSamplesPerByte = 131072;

// Why the tiles, components, precincts and layers the code stream declares
// cannot be held by its bytes, or where its tile-parts are damaged; empty
// when neither.
std::string StructureRefusal(const TJ2kFacts& F) {
  const std::string bytes = std::to_string(F.CodestreamBytes) + " bytes";
  if (F.TooManyTiles)
    return "JPEG 2000 code stream of " + bytes + " cannot hold the " + std::to_string(F.Tiles) + " tiles it declares";
  if (F.TooManyTileComponents)
    return "JPEG 2000 code stream of " + bytes + " cannot hold " + std::to_string(F.Tiles) + " tiles of " +
           std::to_string(F.Components) + " components";
  if (!F.Damage.empty())
    return "JPEG 2000 code stream of " + bytes + " is damaged at byte " + std::to_string(F.DamageAt) + ": " + F.Damage;
  if (F.TooManyPackets)
    return "JPEG 2000 code stream of " + bytes + " cannot hold the " + std::to_string(F.Packets) +
           " or more packets its precincts and layers declare";
  if (F.TooComplex) return "JPEG 2000 code stream of " + bytes + " declares more coding styles than it can hold";
  if (F.Tiles > 0 && F.TilesAbsent >= F.Tiles - F.TilesEmpty)
    return "JPEG 2000 code stream of " + bytes + " holds none of the " + std::to_string(F.Tiles) + " tiles it declares";
  return std::string();
}

// What the decoder read of the tile grid, where it is less than the whole,
// of the tiles that hold a sample: tiles the code stream does not hold at
// all are counted (they stay black), and so are tiles short of the
// tile-parts they declare where EOC follows; without EOC such a tile was
// cut, and tiles that do not declare their counts leave the end unknown.
void NoteTiles(const TJ2kFacts& F, TIOParamsVals& Params) {
  if (Params.LoadDamage != TIELoadDamage::ldNone) return;
  const bool counted = F.TilesAbsent > 0 || (F.TilesPartial > 0 && !F.EocMissing);
  if (counted) {
    Params.LoadDamage = F.TilesAbsent > 0 ? TIELoadDamage::ldTilesMissing : TIELoadDamage::ldTilesPartial;
    Params.LoadTilesMissing = static_cast<int32_t>(F.TilesAbsent);
    Params.LoadTilesPartial = static_cast<int32_t>(F.TilesPartial);
    Params.LoadTileCount = static_cast<int32_t>(F.Tiles - F.TilesEmpty);
  } else if (F.TilesPartial > 0) {
    Params.LoadDamage = TIELoadDamage::ldCutShort;
  } else if (F.EocMissing && !F.TilesWhole) {
    Params.LoadDamage = TIELoadDamage::ldEndMissing;
  }
}

std::string CodeBlockRefusal(const TJ2kFacts& F) {
  if (!F.TooManyCodeBlocks) return std::string();
  return "JPEG 2000 code stream of " + std::to_string(F.CodestreamBytes) + " bytes cannot fill the " +
         std::to_string(F.CodeBlocks) + " or more code-blocks it declares";
}

// ---- Stream binding ------------------------------------------------------------
// OpenJPEG offsets count from where the image starts in our stream. A code
// stream that ends right after a tile-part, without its EOC, is read with
// one after its Length bytes (Tail): the decoder refuses a stream that stops
// without it, and what it lacks is weighed by the tiles (NoteTiles).
struct TStreamBinding {
  TStream* Stream;
  int64_t Start;
  int64_t Length = 0;
  const uint8_t* Tail = nullptr;
  int64_t TailBytes = 0;
  int64_t Beyond = 0;  // how far into the tail the decoder has read
};

constexpr uint8_t kEOC[2] = {0xFF, 0xD9};

// The decoder's position, the tail counted.
int64_t LogicalPosition(const TStreamBinding& B) { return B.Stream->Position() - B.Start + B.Beyond; }

// Moves to a position within the data and the tail; false past them.
bool MoveTo(TStreamBinding& B, int64_t To) {
  if (To < 0 || To > B.Length + B.TailBytes) return false;
  B.Stream->SetPosition(B.Start + std::min(To, B.Length));
  B.Beyond = std::max<int64_t>(0, To - B.Length);
  return true;
}

OPJ_SIZE_T StreamRead(void* Buffer, OPJ_SIZE_T Count, void* User) {
  try {
    auto* b = static_cast<TStreamBinding*>(User);
    const auto want = static_cast<int32_t>(std::min<OPJ_SIZE_T>(Count, 0x40000000));
    int32_t n = b->Beyond == 0 ? std::max(b->Stream->Read(Buffer, want), 0) : 0;
    if (n < want && b->TailBytes > 0 && LogicalPosition(*b) >= b->Length) {
      const auto more = static_cast<int32_t>(std::min<int64_t>(want - n, b->TailBytes - b->Beyond));
      std::memcpy(static_cast<uint8_t*>(Buffer) + n, b->Tail + b->Beyond, static_cast<size_t>(more));
      b->Beyond += more;
      n += more;
    }
    return n > 0 ? static_cast<OPJ_SIZE_T>(n) : static_cast<OPJ_SIZE_T>(-1);
  } catch (...) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
}

OPJ_SIZE_T StreamWrite(void* Buffer, OPJ_SIZE_T Count, void* User) {
  try {
    auto* b = static_cast<TStreamBinding*>(User);
    if (Count > 0x40000000) return static_cast<OPJ_SIZE_T>(-1);
    const auto n = b->Stream->Write(Buffer, static_cast<int32_t>(Count));
    return static_cast<OPJ_SIZE_T>(n) == Count ? Count : static_cast<OPJ_SIZE_T>(-1);
  } catch (...) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T Count, void* User) {
  try {
    auto* b = static_cast<TStreamBinding*>(User);
    if (b->TailBytes > 0) return MoveTo(*b, LogicalPosition(*b) + Count) ? Count : -1;
    const int64_t from = b->Stream->Position();
    const int64_t to = b->Stream->Seek(Count, soCurrent);
    return to - from == Count ? Count : -1;
  } catch (...) {
    return -1;
  }
}

OPJ_BOOL StreamSeek(OPJ_OFF_T Offset, void* User) {
  try {
    auto* b = static_cast<TStreamBinding*>(User);
    if (b->TailBytes > 0) return MoveTo(*b, Offset) ? OPJ_TRUE : OPJ_FALSE;
    return b->Stream->Seek(b->Start + Offset, soBeginning) == b->Start + Offset ? OPJ_TRUE : OPJ_FALSE;
  } catch (...) {
    return OPJ_FALSE;
  }
}

void QuietMessage(const char*, void*) {}

struct TCodecDeleter {
  void operator()(opj_codec_t* P) const { opj_destroy_codec(P); }
};
struct TStreamDeleter {
  void operator()(opj_stream_t* P) const { opj_stream_destroy(P); }
};
struct TImageDeleter {
  void operator()(opj_image_t* P) const { opj_image_destroy(P); }
};
using TCodec = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TOpjStream = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TImage = std::unique_ptr<opj_image_t, TImageDeleter>;

TOpjStream MakeStream(TStreamBinding& Binding, bool Input, uint64_t Length) {
  TOpjStream s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, Input ? OPJ_TRUE : OPJ_FALSE));
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &Binding, nullptr);
  if (Input) {
    opj_stream_set_user_data_length(s.get(), Length);
    opj_stream_set_read_function(s.get(), StreamRead);
  } else {
    opj_stream_set_write_function(s.get(), StreamWrite);
  }
  opj_stream_set_skip_function(s.get(), StreamSkip);
  opj_stream_set_seek_function(s.get(), StreamSeek);
  return s;
}

void SetHandlers(opj_codec_t* Codec) {
  opj_set_error_handler(Codec, QuietMessage, nullptr);
  opj_set_warning_handler(Codec, QuietMessage, nullptr);
  opj_set_info_handler(Codec, QuietMessage, nullptr);
}

// A sample of precision Prec (1..32) in 8 bits: the top 8 bits, or spread
// over 0..255 below 8 bits (4-bit 15 is 255); signed samples are moved up by
// half their range first.
inline uint8_t To8(int32_t Sample, uint32_t Prec, bool Signed) {
  uint32_t s = static_cast<uint32_t>(Sample);
  if (Signed) s += 1u << (Prec - 1);
  if (Prec < 8) return static_cast<uint8_t>((s & ((1u << Prec) - 1)) * 255 / ((1u << Prec) - 1));
  return static_cast<uint8_t>((s << (32 - Prec)) >> 24);
}

// The grid of the picture. Output pixel (x, y) lies at (X0 + x) * DX,
// (Y0 + y) * DY of the reference grid: one pixel a grid point over the
// image's extent, or one pixel a sample of component 0 when that component
// is shown alone as a picture of its own.
struct TSampleGrid {
  int64_t X0 = 0, Y0 = 0;
  int64_t DX = 1, DY = 1;
};

// The sample of a component with Count samples from Origin on, one every
// Step grid points, that holds grid point At. A point before the first
// sample (an image origin between two samples) takes the first: each sample
// covers the points from its own up to the next one.
int32_t SampleAt(int64_t At, uint32_t Step, uint32_t Origin, uint32_t Count) {
  if (Count == 0) return -1;
  const int64_t i = At / std::max<uint32_t>(Step, 1) - int64_t(Origin);
  return static_cast<int32_t>(std::clamp<int64_t>(i, 0, int64_t(Count) - 1));
}

// Nearest-sample access to one component in the picture's coordinates.
struct TComponentReader {
  const opj_image_comp_t* C = nullptr;
  std::vector<int32_t> Column;  // component column per picture column, -1 for an empty component
  uint8_t Value8(int32_t X, int32_t Row) const {
    const int32_t col = Column[static_cast<size_t>(X)];
    if (Row < 0 || col < 0 || C->data == nullptr) return 0;
    return To8(C->data[static_cast<size_t>(Row) * C->w + static_cast<uint32_t>(col)], C->prec, C->sgnd != 0);
  }
  void Setup(const TSampleGrid& Grid, const opj_image_comp_t* Comp, int32_t Width) {
    C = Comp;
    Column.resize(static_cast<size_t>(Width));
    for (int32_t x = 0; x < Width; ++x)
      Column[static_cast<size_t>(x)] = SampleAt((Grid.X0 + x) * Grid.DX, Comp->dx, Comp->x0, Comp->w);
  }
  int32_t RowOf(const TSampleGrid& Grid, int32_t Y) const {
    return SampleAt((Grid.Y0 + Y) * Grid.DY, C->dy, C->y0, C->h);
  }
};

enum class TJ2KColour { Gray, RGB, YCbCr };

bool SameSampling(const opj_image_comp_t& A, const opj_image_comp_t& B) { return A.dx == B.dx && A.dy == B.dy; }

// A raw code stream has no colour space: one or two components are gray;
// three or more are RGB when the first three share their sampling, luma and
// chroma when the second and third share one that is a whole multiple of
// the first's, coarser (nobody halves green). Components sampled otherwise
// are separate pictures, not the colours of one: the first is shown, gray.
TJ2KColour ColourByComponents(const opj_image_t* Image) {
  const opj_image_comp_t* c = Image->comps;
  if (Image->numcomps < 3) return TJ2KColour::Gray;
  if (SameSampling(c[0], c[1]) && SameSampling(c[0], c[2])) return TJ2KColour::RGB;
  const bool chroma =
      SameSampling(c[1], c[2]) && c[0].dx > 0 && c[0].dy > 0 && c[1].dx % c[0].dx == 0 && c[1].dy % c[0].dy == 0;
  return chroma ? TJ2KColour::YCbCr : TJ2KColour::Gray;
}

constexpr uint32_t kIccGray = 0x47524159u;  // 'GRAY'
constexpr uint32_t kIccRGB = 0x52474220u;   // 'RGB '

bool HasProfile(const opj_image_t* Image) { return Image->icc_profile_buf != nullptr && Image->icc_profile_len > 0; }

// Whether the profile describes the components there are: gray one or two
// (gray and alpha), RGB three or more. A profile of gray over three
// colours would show the first alone and make the second its alpha.
bool ProfileFitsComponents(const opj_image_t* Image) {
  if (!HasProfile(Image) || Image->icc_profile_len < 20) return false;
  const uint32_t space = GetBE32(Image->icc_profile_buf + 16);
  return (space == kIccGray && Image->numcomps < 3) || (space == kIccRGB && Image->numcomps >= 3);
}

// OpenJPEG names only the enumerated spaces it converts; a colour box that
// carries an ICC profile (or names another space) reads as unknown. Such a
// picture is what its profile's data colour space (bytes 16..19) says when
// that fits the components; one with no profile, or with a gray or RGB one
// that does not fit, is read as a raw code stream is: the components decide.
bool ColourOfUnknown(const opj_image_t* Image, TJ2KColour& Colour) {
  if (!HasProfile(Image)) {
    Colour = ColourByComponents(Image);
    return true;
  }
  if (Image->icc_profile_len < 20) return false;
  const uint32_t space = GetBE32(Image->icc_profile_buf + 16);
  if (space != kIccGray && space != kIccRGB) return false;
  if (!ProfileFitsComponents(Image)) {
    Colour = ColourByComponents(Image);
  } else {
    Colour = space == kIccGray ? TJ2KColour::Gray : TJ2KColour::RGB;
  }
  return true;
}

// The channels of an ICC profile's data colour space: four for CMYK, n for
// the n-colour spaces ("2CLR" to "FCLR"), one for gray, three for the rest.
uint32_t ProfileChannels(uint32_t Space) {
  if (Space == kIccGray) return 1;
  if (Space == 0x434D594Bu) return 4;  // 'CMYK'
  const uint32_t n = Space >> 24;
  if ((Space & 0xFFFFFFu) == 0x434C52u && n >= '2' && n <= 'F') return n <= '9' ? n - '0' : n - 'A' + 10;  // 'nCLR'
  return 3;
}

// A JP2 colour box's ICC profile that the picture cannot use: shorter than
// an ICC header or than the size it declares (cut), unreadable to the
// colour library, gray or RGB where the Channels are not, or of a space of
// more channels than there are. It is left out, and the components decide
// the picture as where there is none. A profile of another space that the
// channels could be (CMYK over four) is theirs, and is refused by name.
bool ProfileUnusable(const TJp2Boxes& J, uint32_t Channels) {
  if (!J.HasColr || J.Method != 2) return false;
  const std::vector<uint8_t>& p = J.Profile;
  if (p.size() < 128 || GetBE32(p.data()) < 128 || GetBE32(p.data()) > p.size()) return true;
  const uint32_t space = GetBE32(p.data() + 16);
  if (space == kIccGray || space == kIccRGB) {
    if ((space == kIccGray) != (Channels < 3)) return true;
    TIEICC icc;
    icc.LoadFromBuffer(p.data(), static_cast<int32_t>(GetBE32(p.data())));
    return !icc.IsValid();
  }
  return Channels < ProfileChannels(space);
}

// An image read without its profile: OpenJPEG frees the bytes with it.
void LeaveOutProfile(opj_image_t* Image) { Image->icc_profile_len = 0; }

// CMYK, e-sYCC and profiles of other spaces are refused.
bool ColourOf(const opj_image_t* Image, TJ2KColour& Colour) {
  switch (Image->color_space) {
    case OPJ_CLRSPC_GRAY: Colour = TJ2KColour::Gray; return true;
    case OPJ_CLRSPC_SRGB: Colour = TJ2KColour::RGB; return true;
    case OPJ_CLRSPC_SYCC: Colour = TJ2KColour::YCbCr; return true;
    case OPJ_CLRSPC_UNSPECIFIED: Colour = ColourByComponents(Image); return true;
    case OPJ_CLRSPC_UNKNOWN: return ColourOfUnknown(Image, Colour);
    default: return false;
  }
}

// Why ColourOf refused the image, in words for the user.
std::string ColourRefusal(const opj_image_t* Image) {
  if (Image->color_space == OPJ_CLRSPC_UNKNOWN) {
    if (Image->icc_profile_len < 20) return "JPEG 2000 colour profile is damaged";
    std::string space(reinterpret_cast<const char*>(Image->icc_profile_buf) + 16, 4);
    for (char& c : space)
      if (c < 0x20 || c > 0x7E) c = '?';
    return "JPEG 2000 colour profile of the \"" + space + "\" colour space is not supported";
  }
  const std::string space = Image->color_space == OPJ_CLRSPC_CMYK   ? "CMYK"
                            : Image->color_space == OPJ_CLRSPC_EYCC ? "e-sYCC"
                                                                    : std::to_string(Image->color_space);
  return "JPEG 2000 colour space " + space + " is not supported";
}

// No encoder of pictures samples a component more coarsely than this many
// grid points a sample; a tiny code stream could otherwise stretch a few
// samples over gigabytes of picture. Why a component is refused, or empty.
constexpr int64_t kMaxGridPointsPerSample = 4096;

std::string SamplingRefusal(const opj_image_t* Image) {
  for (uint32_t i = 0; i < Image->numcomps; ++i) {
    const opj_image_comp_t& c = Image->comps[i];
    if (int64_t(c.dx) * int64_t(c.dy) > kMaxGridPointsPerSample)
      return "JPEG 2000 component sampled every " + std::to_string(c.dx) + " x " + std::to_string(c.dy) +
             " pixels is not supported";
  }
  return std::string();
}

// A sample fills at most this many pixels of a picture that is not
// stretched: 2 x 2 steps on the finest component, twice that each way for
// an image origin between samples.
constexpr int64_t kMaxPixelsPerSample = 16;
// A stretched picture needs a byte of data for this many of its bytes.
constexpr int64_t kMaxStretchedRatio = 1024;

// A picture its components cannot fill. The code stream holds the samples
// of its components, each spread over its steps; even a huge flat picture
// on their own grid takes few bytes, so bytes alone bound nothing. A
// picture more than 16 times its finest component's samples is stretched
// (no encoder makes that of a real picture but to test it), and is read
// only from data of at least a 1,024th of its bytes: a few bytes sampled
// every 64 x 64 grid points no longer make gigabytes of picture. Why, or
// empty.
std::string FillRefusal(const opj_image_t* Image, int64_t Width, int64_t Height, int64_t DataBytes) {
  int64_t samples = 0;
  int64_t w = 0, h = 0;
  for (uint32_t i = 0; i < Image->numcomps; ++i) {
    const opj_image_comp_t& c = Image->comps[i];
    if (int64_t(c.w) * c.h >= samples) std::tie(samples, w, h) = std::tuple(int64_t(c.w) * c.h, c.w, c.h);
  }
  if (Width * Height <= (w + 1) * (h + 1) * kMaxPixelsPerSample) return std::string();
  if (!IEDataCannotFill(DataBytes, Width * Height * 3, kMaxStretchedRatio)) return std::string();
  return "JPEG 2000 picture of " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels cannot be filled from " + std::to_string(DataBytes) + " bytes of components of at most " +
         std::to_string(w) + " x " + std::to_string(h) + " samples";
}

// The component that is the picture's alpha, 0 for none. A JP2 file marks
// its alpha in its channel definitions (OpenJPEG sets the component's alpha
// type from them), and nothing else is alpha; a code stream has no such
// marks, and the component after the colour ones, sampled as the first, is
// alpha, as the tools read it.
uint32_t AlphaIndex(const opj_image_t* Image, TJ2KColour Colour, bool Jp2) {
  const uint32_t after = Colour == TJ2KColour::Gray ? 1 : 3;
  for (uint32_t i = after; i < Image->numcomps; ++i) {
    const bool marked = Jp2 ? Image->comps[i].alpha != 0 : i == after;
    if (marked && SameSampling(Image->comps[i], Image->comps[0])) return i;
    if (!Jp2) break;
  }
  return 0;
}

// Sets the abort flag with the reason the user is shown.
void Refuse(TIOParamsVals& Params, TIECodecProgress& Progress, std::string Reason) {
  Params.LoadFailure = std::move(Reason);
  IESetAborting(Progress);
}

int64_t CeilDiv(int64_t A, int64_t B) { return (A + B - 1) / B; }

// The picture spans the image's extent, each component reaching it through
// its own steps. Only the components of a raw code stream that are separate
// pictures (read as gray, yet not all sampled alike) show the first at its
// own size, as a picture of its own.
TSampleGrid GridOf(const opj_image_t* Image, TJ2KColour Colour, bool Raw) {
  TSampleGrid g;
  const opj_image_comp_t& first = Image->comps[0];
  bool alike = true;
  for (uint32_t i = 1; i < Image->numcomps; ++i) alike = alike && SameSampling(Image->comps[i], first);
  if (Raw && Colour == TJ2KColour::Gray && !alike) {
    g.DX = std::max<uint32_t>(first.dx, 1);
    g.DY = std::max<uint32_t>(first.dy, 1);
  }
  g.X0 = CeilDiv(Image->x0, g.DX);
  g.Y0 = CeilDiv(Image->y0, g.DY);
  return g;
}

// ---- The components the picture uses -------------------------------------------
// OpenJPEG decodes only the components it is given (opj_set_decoded_components),
// but then leaves out the multiple component transform and every JP2
// channel transformation. So the JP2 header's part is done here when the
// set is restricted, as OpenJPEG does it after decoding (opj_jp2_decode): the
// colour space of the first colour box, its profile, and the channel
// definitions, which mark alpha and move colours to their places. A picture
// whose tiles use the transform, or a JP2 palette, is decoded whole.

// The image as the picture reads it: the header's components in the order
// and with the alpha marks of the JP2 channel definitions, the colour space
// and profile of the colour box (a code stream's as they are), and, once
// decoded, their samples. Order[i] is the code stream's component at i.
struct TPictureView {
  opj_image_t Image{};
  std::vector<opj_image_comp_t> Comps;
  std::vector<uint32_t> Order;
  std::vector<uint8_t> Profile;
  bool ChannelsValid = true;  // the channel definitions name every component, and only those
};

OPJ_COLOR_SPACE SpaceOfEnum(uint32_t EnumCS) {
  switch (EnumCS) {
    case 16: return OPJ_CLRSPC_SRGB;
    case 17: return OPJ_CLRSPC_GRAY;
    case 18: return OPJ_CLRSPC_SYCC;
    case 24: return OPJ_CLRSPC_EYCC;
    case 12: return OPJ_CLRSPC_CMYK;
    default: return OPJ_CLRSPC_UNKNOWN;
  }
}

// OpenJPEG's opj_jp2_check_color and opj_jp2_apply_cdef over the view.
void ApplyChannels(const TJp2Boxes& J, TPictureView& V) {
  const auto n = static_cast<uint32_t>(V.Comps.size());
  std::vector<bool> named(n, false);
  for (const TJ2kChannel& c : J.Channels) {
    if (c.Cn >= n || (c.Asoc != 65535 && c.Asoc > 0 && uint32_t(c.Asoc - 1) >= n)) V.ChannelsValid = false;
    if (c.Cn < n) named[c.Cn] = true;
  }
  if (std::find(named.begin(), named.end(), false) != named.end()) V.ChannelsValid = false;
  if (!V.ChannelsValid) return;
  std::vector<uint16_t> cn;
  for (const TJ2kChannel& c : J.Channels) cn.push_back(c.Cn);
  for (size_t i = 0; i < J.Channels.size(); ++i) {
    const TJ2kChannel& c = J.Channels[i];
    if (cn[i] >= n) continue;
    if (c.Asoc == 0 || c.Asoc == 65535) {
      V.Comps[cn[i]].alpha = c.Typ;
      continue;
    }
    const uint16_t acn = static_cast<uint16_t>(c.Asoc - 1);
    if (acn >= n) continue;
    if (cn[i] != acn && c.Typ == 0) {
      std::swap(V.Comps[cn[i]], V.Comps[acn]);
      std::swap(V.Order[cn[i]], V.Order[acn]);
      const uint16_t was = cn[i];
      for (size_t j = i + 1; j < cn.size(); ++j) {
        if (cn[j] == was) {
          cn[j] = acn;
        } else if (cn[j] == acn) {
          cn[j] = was;
        }
      }
    }
    V.Comps[cn[i]].alpha = c.Typ;
  }
}

// The view of a header just read. A JP2 file with a palette has none of its
// own: OpenJPEG maps its components.
TPictureView ViewOf(const opj_image_t* Header, bool Jp2, const TJp2Boxes& J) {
  TPictureView v;
  v.Image = *Header;
  v.Comps.assign(Header->comps, Header->comps + Header->numcomps);
  for (opj_image_comp_t& c : v.Comps) {
    c.data = nullptr;
    c.alpha = 0;
  }
  v.Order.resize(v.Comps.size());
  for (uint32_t i = 0; i < v.Order.size(); ++i) v.Order[i] = i;
  if (Jp2) {
    v.Image.color_space = J.HasColr && J.Method == 1 ? SpaceOfEnum(J.EnumCS) : OPJ_CLRSPC_UNKNOWN;
    if (J.HasColr && J.Method == 2) v.Profile = J.Profile;
    if (J.HasCdef) ApplyChannels(J, v);
  }
  v.Image.comps = v.Comps.data();
  v.Image.icc_profile_buf = v.Profile.empty() ? nullptr : v.Profile.data();
  v.Image.icc_profile_len = static_cast<OPJ_UINT32>(v.Profile.size());
  return v;
}

bool HasPalette(bool Jp2, const TJp2Boxes& J) { return Jp2 && J.HasPclr && !J.MappedComponents.empty(); }

// The channels a JP2 picture's colour box speaks of: those of its palette,
// or its components.
uint32_t ChannelsOf(const opj_image_t* Header, bool Jp2, const TJp2Boxes& J) {
  return HasPalette(Jp2, J) ? static_cast<uint32_t>(J.MappedComponents.size()) : Header->numcomps;
}

// The code stream's components the picture reads, sorted; empty when the
// view's colour is refused.
std::vector<uint32_t> UsedComponents(const TPictureView& V, bool Jp2, const TJp2Boxes& J) {
  std::vector<uint32_t> used;
  const uint32_t n = V.Image.numcomps;
  if (HasPalette(Jp2, J)) {
    for (uint16_t c : J.MappedComponents)
      if (c < n) used.push_back(c);
  } else {
    TJ2KColour colour;
    if (!ColourOf(&V.Image, colour)) return used;
    const uint32_t colours = colour == TJ2KColour::Gray ? 1 : 3;
    for (uint32_t i = 0; i < colours && i < n; ++i) used.push_back(V.Order[i]);
    if (const uint32_t alpha = AlphaIndex(&V.Image, colour, Jp2); alpha != 0) used.push_back(V.Order[alpha]);
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

int64_t SamplesOf(const opj_image_t* Image, const std::vector<uint32_t>& Comps) {
  int64_t n = 0;
  for (uint32_t c : Comps) n += int64_t(Image->comps[c].w) * Image->comps[c].h;
  return n;
}

// ---- Tiled encoding -------------------------------------------------------------
// The writer hands OpenJPEG one tile at a time, so the encoder's 32-bit
// copies and code-block state cover a tile, not the picture.
constexpr int32_t kEncoderTile = 1024;

// What the tiles are cut from: a 24-bit or 1-bit picture written as
// NumComps components of Bits bits on a grid of TileW x TileH tiles.
struct TTileSource {
  TIEBitmap* Picture;
  uint32_t NumComps;
  int32_t Bits;
  int32_t TileW, TileH;
};

// The samples of one tile as opj_write_tile takes them: each component's
// rows in turn, one Sample a value (a byte up to 8 bits, two above). Gray
// is the weighted sum of the colours; 8-bit values are scaled down to Bits.
template <typename Sample>
void FillTile(const TTileSource& S, int32_t X0, int32_t Y0, int32_t W, int32_t H, std::vector<Sample>& Tile) {
  const int32_t maxval = (1 << S.Bits) - 1;
  const size_t area = static_cast<size_t>(W) * static_cast<size_t>(H);
  Tile.resize(area * S.NumComps);
  Sample* plane[3] = {Tile.data(), Tile.data() + area, Tile.data() + 2 * area};
  const auto scale = [maxval](int32_t V) { return static_cast<Sample>(V * maxval / 255); };
  const bool bilevel = S.Picture->PixelFormat() == ie1g;
  for (int32_t y = 0; y < H; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(W);
    if (bilevel) {
      const auto* row = static_cast<const uint8_t*>(S.Picture->ScanLine(Y0 + y));
      for (int32_t x = 0; x < W; ++x) {
        const int32_t px = X0 + x;
        const auto v = static_cast<Sample>((row[px >> 3] & (0x80 >> (px & 7))) ? maxval : 0);
        for (uint32_t c = 0; c < S.NumComps; ++c) plane[c][at + static_cast<size_t>(x)] = v;
      }
      continue;
    }
    const TRGB* row = static_cast<const TRGB*>(S.Picture->ScanLine(Y0 + y)) + X0;
    if (S.NumComps == 1) {
      for (int32_t x = 0; x < W; ++x)
        plane[0][at + static_cast<size_t>(x)] = scale((row[x].r * 21 + row[x].g * 71 + row[x].b * 8) / 100);
      continue;
    }
    for (int32_t x = 0; x < W; ++x) {
      plane[0][at + static_cast<size_t>(x)] = scale(row[x].r);
      plane[1][at + static_cast<size_t>(x)] = scale(row[x].g);
      plane[2][at + static_cast<size_t>(x)] = scale(row[x].b);
    }
  }
}

// Encodes the tiles in the order of their indexes (rows of tiles from the
// top), each filled from the picture's rows just before it is written. False
// when the encoder fails or the flag is set.
template <typename Sample>
bool WriteTiles(opj_codec_t* Codec, opj_stream_t* Stream, const TTileSource& S, TIECodecProgress& Progress) {
  const int32_t w = S.Picture->Width(), h = S.Picture->Height();
  const int32_t across = (w + S.TileW - 1) / S.TileW, down = (h + S.TileH - 1) / S.TileH;
  // Reported before each tile, so a picture of one tile can be cancelled too.
  IEProgressStart(Progress, int64_t(across) * down);
  std::vector<Sample> tile;
  for (int32_t ty = 0; ty < down; ++ty)
    for (int32_t tx = 0; tx < across; ++tx) {
      const int32_t x0 = tx * S.TileW, y0 = ty * S.TileH;
      const auto index = static_cast<OPJ_UINT32>(ty * across + tx);
      if (IEProgressRow(Progress, index)) return false;
      FillTile(S, x0, y0, std::min(S.TileW, w - x0), std::min(S.TileH, h - y0), tile);
      if (!opj_write_tile(Codec, index, reinterpret_cast<OPJ_BYTE*>(tile.data()),
                          static_cast<OPJ_UINT32>(tile.size() * sizeof(Sample)), Stream))
        return false;
    }
  return true;
}

// One quality layer at the rate asked for, reversible coding, no more
// resolutions than the picture's shorter side takes, tiles of at most
// kEncoderTile a side.
opj_cparameters_t EncoderParameters(const TIOParamsVals& Params, int32_t W, int32_t H, uint32_t NumComps) {
  opj_cparameters_t ep;
  opj_set_default_encoder_parameters(&ep);
  ep.tcp_numlayers = 1;
  ep.tcp_rates[0] = Params.J2000Rate > 0 && Params.J2000Rate < 1 ? static_cast<float>(1.0 / Params.J2000Rate) : 0.0f;
  ep.cp_disto_alloc = 1;
  ep.prog_order = Params.J2000Progression == 1 ? OPJ_RLCP : OPJ_LRCP;
  ep.irreversible = 0;
  ep.tcp_mct = NumComps == 3 ? 1 : 0;
  // Small images cannot take the default six resolutions.
  int32_t levels = 1;
  while (levels < 6 && (1 << levels) <= std::min(W, H)) ++levels;
  ep.numresolution = std::min(ep.numresolution, levels);
  ep.tile_size_on = OPJ_TRUE;
  ep.cp_tx0 = ep.cp_ty0 = 0;
  ep.cp_tdx = std::min(W, kEncoderTile);
  ep.cp_tdy = std::min(H, kEncoderTile);
  return ep;
}

}  // namespace

const TIEJ2000YCbCrTables& IEJ2000YCbCr() {
  static const TIEJ2000YCbCrTables tables = [] {
    TIEJ2000YCbCrTables t{};
    const float wr = 0.299f, wg = 0.587f, wb = 0.114f;
    const float crr = 2.0f - 2.0f * wr;
    const float cbb = 2.0f - 2.0f * wb;
    const float crg = wr * crr / wg;
    const float cbg = wb * cbb / wg;
    for (int32_t i = 0; i < 256; ++i) {
      const double d = i - 128;
      t.CrToR[i] = static_cast<int32_t>(Round(double(crr) * d));
      t.CbToB[i] = static_cast<int32_t>(Round(double(cbb) * d));
      t.CrToG[i] = -static_cast<int32_t>(Round(double(crg) * d));
      t.CbToG[i] = -static_cast<int32_t>(Round(double(cbg) * d));
    }
    return t;
  }();
  return tables;
}

bool IETestJP2(TStream* Stream) {
  uint8_t b[12];
  if (PeekBytes(Stream, b, 12) != 12) return false;
  return GetBE32(b) == 12 && GetBE32(b + 4) == 0x6A502020u && GetBE32(b + 8) == 0x0D0A870Au;
}

bool IETestJ2K(TStream* Stream) {
  uint8_t b[4];
  if (PeekBytes(Stream, b, 4) != 4) return false;
  return b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51;
}

void IEDecodeJ2000(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress,
                   bool ParamsOnly) {
  OPJ_CODEC_FORMAT format;
  if (IETestJP2(Stream)) {
    format = OPJ_CODEC_JP2;
  } else if (IETestJ2K(Stream)) {
    format = OPJ_CODEC_J2K;
  } else {
    IESetAborting(Progress);
    return;
  }
  TStreamBinding binding{Stream, 0};
  int64_t length = 0;
  try {
    binding.Start = Stream->Position();
    length = Stream->Size() - binding.Start;
  } catch (...) {
    IESetAborting(Progress);
    return;
  }
  const bool jp2 = format == OPJ_CODEC_JP2;
  TJ2kFacts facts;
  const TJ2kSurveyLimits limits{kBytesPerTile, kTileComponentsPerByte, kPacketsPerByte, kCodeBlocksPerByte,
                                [&Progress] { return IEAborting(Progress); }};
  const bool surveyed = IESurveyJ2k(Stream, binding.Start, length, jp2, limits, facts);
  if (!surveyed || facts.Cancelled) {
    if (facts.TooComplex || (facts.Tiles > 0 && facts.TilesAbsent == facts.Tiles))
      Params.LoadFailure = StructureRefusal(facts);
    IESetAborting(Progress);
    return;
  }
  if (std::string why = StructureRefusal(facts); !why.empty()) {
    Refuse(Params, Progress, std::move(why));
    return;
  }
  if (facts.EocMissing) {
    binding.Length = length;
    binding.Tail = kEOC;
    binding.TailBytes = sizeof kEOC;
  }
  TCodec codec(opj_create_decompress(format));
  TOpjStream stream =
      MakeStream(binding, true, static_cast<uint64_t>(std::max<int64_t>(length, 0) + binding.TailBytes));
  if (!codec || !stream) {
    IESetAborting(Progress);
    return;
  }
  SetHandlers(codec.get());
  opj_dparameters_t dp;
  opj_set_default_decoder_parameters(&dp);
  opj_image_t* raw = nullptr;
  if (!opj_setup_decoder(codec.get(), &dp) || !opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE) ||
      !opj_read_header(stream.get(), codec.get(), &raw)) {
    if (raw) opj_image_destroy(raw);
    IESetAborting(Progress);
    return;
  }
  TImage image(raw);
  // A profile the picture cannot use is left out before anything reads it.
  const bool profileLeftOut = jp2 && ProfileUnusable(facts.Jp2, ChannelsOf(image.get(), jp2, facts.Jp2));
  if (profileLeftOut) {
    Params.LoadProfileLeftOut = true;
    facts.Jp2.Profile.clear();
    LeaveOutProfile(image.get());
  }

  // Size limits before anything large is allocated. A JP2 file's colour
  // space is known only after decoding; the header gives the component
  // count, which is what the picture's grid depends on.
  TJ2KColour colour;
  if (image->numcomps < 1) {
    IESetAborting(Progress);
    return;
  }
  if (std::string why = SamplingRefusal(image.get()); !why.empty()) {
    Refuse(Params, Progress, std::move(why));
    return;
  }
  if (!ColourOf(image.get(), colour)) {
    Refuse(Params, Progress, ColourRefusal(image.get()));
    return;
  }
  const TSampleGrid grid = GridOf(image.get(), colour, format == OPJ_CODEC_J2K);
  const int64_t width = CeilDiv(image->x1, grid.DX) - grid.X0;
  const int64_t height = CeilDiv(image->y1, grid.DY) - grid.Y0;
  if (width < 1 || height < 1) {
    IESetAborting(Progress);
    return;
  }
  if (width * height * 3 > kMaxImageBytes) {
    IETooLarge(Params, Progress, "JPEG 2000", width, height);
    return;
  }
  if (std::string why = FillRefusal(image.get(), width, height, length); !why.empty()) {
    Refuse(Params, Progress, std::move(why));
    return;
  }
  int64_t componentBytes = 0;
  for (uint32_t i = 0; i < image->numcomps; ++i) {
    const opj_image_comp_t& c = image->comps[i];
    if (c.prec < 1 || c.prec > 32) {
      IESetAborting(Progress);
      return;
    }
    componentBytes += int64_t(c.w) * int64_t(c.h) * 4;
  }
  if (componentBytes > kMaxImageBytes) {
    Refuse(Params, Progress,
           "JPEG 2000 components of " + std::to_string(componentBytes / 4) +
               " samples are too large: they need over 2,147,483,647 bytes");
    return;
  }

  // The components decoded: those the picture reads when OpenJPEG can
  // leave the others out, else all of them, and then those the picture
  // leaves unread may take no more than the ones it reads. Their samples
  // are bounded by the code stream's bytes.
  TPictureView view = ViewOf(image.get(), jp2, facts.Jp2);
  const std::vector<uint32_t> used = UsedComponents(view, jp2, facts.Jp2);
  std::vector<uint32_t> all(image->numcomps);
  for (uint32_t i = 0; i < image->numcomps; ++i) all[i] = i;
  const bool transform = facts.Transform && image->numcomps >= 3;
  const bool restricted = !used.empty() && used.size() < all.size() && !transform && !HasPalette(jp2, facts.Jp2);
  const int64_t usedSamples = SamplesOf(image.get(), used.empty() ? all : used);
  const int64_t decodedSamples = restricted ? usedSamples : SamplesOf(image.get(), all);
  if (IEDataCannotFill(facts.CodestreamBytes, decodedSamples, kSamplesPerByte)) {
    Refuse(Params, Progress,
           "JPEG 2000 picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
               std::to_string(decodedSamples) + " samples) cannot be filled from " +
               std::to_string(facts.CodestreamBytes) + " bytes of code stream");
    return;
  }
  if (decodedSamples - usedSamples > usedSamples) {
    Refuse(Params, Progress,
           "JPEG 2000 picture reads " + std::to_string(used.size()) + " of " + std::to_string(image->numcomps) +
               " components, and " + (transform ? "its colour transform" : "its palette") +
               " needs them all decoded: " + std::to_string(decodedSamples) + " samples");
    return;
  }
  if (std::string why = CodeBlockRefusal(facts); !why.empty()) {
    Refuse(Params, Progress, std::move(why));
    return;
  }

  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  Params.Width = w;
  Params.Height = h;
  Params.BitsPerSample = static_cast<int32_t>(image->comps[0].prec);
  Params.SamplesPerPixel = colour == TJ2KColour::Gray ? 1 : 3;
  Params.SetDpiX(IEDefaultDpiX);
  Params.SetDpiY(IEDefaultDpiY);
  Params.Palette.clear();
  if (ParamsOnly) return;

  // What the JP2 layer would refuse after decoding is refused before.
  if (!HasPalette(jp2, facts.Jp2)) {
    if (!view.ChannelsValid) {
      IESetAborting(Progress);
      return;
    }
    if (used.empty()) {
      Refuse(Params, Progress, ColourRefusal(&view.Image));
      return;
    }
  }
  if (restricted &&
      !opj_set_decoded_components(codec.get(), static_cast<OPJ_UINT32>(used.size()), used.data(), OPJ_FALSE)) {
    IESetAborting(Progress);
    return;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
    IESetAborting(Progress);
    return;
  }
  NoteTiles(facts, Params);
  if (profileLeftOut) LeaveOutProfile(image.get());
  // The picture: the view, given the decoded samples, or the image as
  // OpenJPEG leaves it when it decoded every component.
  const opj_image_t* picture = image.get();
  if (restricted) {
    if (image->numcomps != used.size()) {
      IESetAborting(Progress);
      return;
    }
    for (uint32_t i = 0; i < view.Order.size(); ++i) {
      const auto at = std::lower_bound(used.begin(), used.end(), view.Order[i]);
      if (at != used.end() && *at == view.Order[i]) view.Comps[i].data = image->comps[at - used.begin()].data;
    }
    picture = &view.Image;
  }
  if (!ColourOf(picture, colour)) {
    Refuse(Params, Progress, ColourRefusal(picture));
    return;
  }
  Params.SamplesPerPixel = colour == TJ2KColour::Gray ? 1 : 3;
  // A profile that does not fit the components was not followed: it is
  // not theirs.
  if (ProfileFitsComponents(picture) && picture->icc_profile_len <= INT32_MAX)
    Params.GetInputICC()->LoadFromBuffer(picture->icc_profile_buf, static_cast<int32_t>(picture->icc_profile_len));

  // A component the image lacks reads as component 0.
  const auto comp = [&](uint32_t I) { return &picture->comps[I < picture->numcomps ? I : 0]; };
  // A 1-bit gray page with alpha stays 24-bit to keep it.
  const uint32_t alphaIndex = AlphaIndex(picture, colour, jp2);
  const bool withAlpha = alphaIndex != 0;
  const bool bilevel = colour == TJ2KColour::Gray && Params.BitsPerSample == 1 && !withAlpha;
  Bitmap->Allocate(w, h, bilevel ? ie1g : ie24RGB);
  TComponentReader ra;
  if (withAlpha) {
    ra.Setup(grid, comp(alphaIndex), w);
    Bitmap->AlphaChannel()->Fill(255);
  }
  TComponentReader r0, r1, r2;
  r0.Setup(grid, comp(0), w);
  if (colour != TJ2KColour::Gray) {
    r1.Setup(grid, comp(1), w);
    r2.Setup(grid, comp(2), w);
  }
  const TIEJ2000YCbCrTables& t = IEJ2000YCbCr();
  IEProgressStart(Progress, h);
  for (int32_t y = 0; y < h; ++y) {
    if (IEProgressRow(Progress, y)) return;
    const int32_t y0 = r0.RowOf(grid, y);
    if (withAlpha) {
      const int32_t ya = ra.RowOf(grid, y);
      for (int32_t x = 0; x < w; ++x) Bitmap->SetAlpha(x, y, ra.Value8(x, ya));
    }
    if (bilevel) {
      auto* row = static_cast<uint8_t*>(Bitmap->ScanLine(y));
      for (int32_t x = 0; x < w; ++x)
        if (r0.Value8(x, y0) != 0) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      continue;
    }
    auto* row = static_cast<TRGB*>(Bitmap->ScanLine(y));
    if (colour == TJ2KColour::Gray) {
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t g = r0.Value8(x, y0);
        row[x] = TRGB{g, g, g};
      }
      continue;
    }
    const int32_t y1 = r1.RowOf(grid, y);
    const int32_t y2 = r2.RowOf(grid, y);
    if (colour == TJ2KColour::RGB) {
      for (int32_t x = 0; x < w; ++x) row[x] = TRGB{r2.Value8(x, y2), r1.Value8(x, y1), r0.Value8(x, y0)};
    } else {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t yy = r0.Value8(x, y0);
        const uint8_t cb = r1.Value8(x, y1);
        const uint8_t cr = r2.Value8(x, y2);
        row[x] = TRGB{static_cast<uint8_t>(std::clamp(yy + t.CbToB[cb], 0, 255)),
                      static_cast<uint8_t>(std::clamp(yy + t.CbToG[cb] + t.CrToG[cr], 0, 255)),
                      static_cast<uint8_t>(std::clamp(yy + t.CrToR[cr], 0, 255))};
      }
    }
  }
}

std::string IEJ2000OptionText(const TIOParamsVals& Params) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, Params.J2000Rate);
  std::string text = "rate=" + std::string(buf, res.ptr);
  if (Params.J2000Progression == 0) text += " prg=lrcp";
  if (Params.J2000Progression == 1) text += " prg=rlcp";
  return text;
}

void IEEncodeJ2000(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress,
                   int32_t Format) {
  if (Bitmap->PixelFormat() == ie1g) {
    Params.BitsPerSample = 1;
    Params.J2000ColorSpace = 0;
  }
  // Fewer than 8 bits of one sample describe a palette source: its colours
  // need 8-bit components.
  const bool paletteSource = Params.SamplesPerPixel == 1 && Params.BitsPerSample > 1 && Params.BitsPerSample < 8 &&
                             Params.J2000ColorSpace != 0;
  const int32_t bits = paletteSource ? 8 : Params.BitsPerSample;
  const int32_t w = Bitmap->Width();
  const int32_t h = Bitmap->Height();
  if (Params.J2000ColorSpace > 2 || (Format != 0 && Format != 1) || bits < 1 || bits > 16 || w < 1 || h < 1) {
    IESetAborting(Progress);
    return;
  }

  // Other formats and transparency are handled on a copy.
  std::unique_ptr<TIEBitmap> copy;
  TIEBitmap* source = Bitmap;
  const bool alpha = Bitmap->PixelFormat() == ie24RGB && Bitmap->HasAlphaChannel() && IEHasTransparency(Bitmap);
  if (alpha || (Bitmap->PixelFormat() != ie24RGB && Bitmap->PixelFormat() != ie1g)) {
    copy = std::make_unique<TIEBitmap>();
    copy->Assign(Bitmap);
    if (copy->PixelFormat() != ie24RGB) copy->ConvertFormat(ie24RGB);
    if (alpha) IEMergeAlphaWithBackground(copy.get(), 0xFFFFFF);
    source = copy.get();
  }

  const uint32_t numcomps = Params.J2000ColorSpace == 0 ? 1 : 3;
  opj_image_cmptparm_t cp[3];
  std::memset(cp, 0, sizeof cp);
  for (uint32_t i = 0; i < numcomps; ++i) {
    cp[i].dx = cp[i].dy = 1;
    cp[i].w = static_cast<OPJ_UINT32>(w);
    cp[i].h = static_cast<OPJ_UINT32>(h);
    cp[i].prec = static_cast<OPJ_UINT32>(bits);
    cp[i].sgnd = 0;
  }
  // The samples reach the encoder a tile at a time: the image holds none.
  TImage image(opj_image_tile_create(numcomps, cp, numcomps == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!image) {
    IESetAborting(Progress);
    return;
  }
  image->x0 = image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(w);
  image->y1 = static_cast<OPJ_UINT32>(h);

  opj_cparameters_t ep = EncoderParameters(Params, w, h, numcomps);

  TStreamBinding binding{Stream, 0};
  try {
    binding.Start = Stream->Position();
  } catch (...) {
    IESetAborting(Progress);
    return;
  }
  TCodec codec(opj_create_compress(Format == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  TOpjStream stream = MakeStream(binding, false, 0);
  if (!codec || !stream) {
    IESetAborting(Progress);
    return;
  }
  SetHandlers(codec.get());
  const TTileSource tiles{source, numcomps, bits, ep.cp_tdx, ep.cp_tdy};
  if (!opj_setup_encoder(codec.get(), &ep, image.get()) ||
      !opj_start_compress(codec.get(), image.get(), stream.get()) ||
      !(bits > 8 ? WriteTiles<uint16_t>(codec.get(), stream.get(), tiles, Progress)
                 : WriteTiles<uint8_t>(codec.get(), stream.get(), tiles, Progress)) ||
      !opj_end_compress(codec.get(), stream.get())) {
    IESetAborting(Progress);
  }
}
