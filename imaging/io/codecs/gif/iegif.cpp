#include "imaging/io/codecs/gif/iegif.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ielzwhooks.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/model/containers/iegeom.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iecolordepth.h"
#include "imaging/model/processing/iequantizer.h"
#include "imaging/model/processing/ieview.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/streams.h"

namespace {

constexpr int64_t kMaxImageBytes = 2147483647;

// Reads exactly Count bytes; false (and whatever came) when the stream ends.
bool ReadExact(TStream* Stream, void* Buffer, int32_t Count) { return Stream->Read(Buffer, Count) == Count; }

// Skips a sequence of sub-blocks up to and including its terminator; false
// when the stream ends first.
bool SkipSubBlocks(TStream* Stream, int64_t Size) {
  uint8_t len = 0;
  while (Stream->Read(&len, 1) == 1) {
    if (len == 0) return true;
    const int64_t pos = Stream->Position();
    if (pos + len > Size) {
      Stream->Seek(Size, soBeginning);
      return false;
    }
    Stream->Seek(pos + len, soBeginning);
  }
  return false;
}

// A colour table of 2^(Bits) entries read as red, green, blue; entries the
// stream does not hold stay black, and Whole tells whether it held them all.
std::vector<TRGB> ReadColorTable(TStream* Stream, int32_t Bits, bool* Whole = nullptr) {
  const int32_t count = 1 << Bits;
  std::vector<uint8_t> raw(static_cast<size_t>(count) * 3, 0);
  const int32_t got = Stream->Read(raw.data(), static_cast<int32_t>(raw.size()));
  if (Whole != nullptr) *Whole = got == static_cast<int32_t>(raw.size());
  std::vector<TRGB> table(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = &raw[static_cast<size_t>(i) * 3];
    table[static_cast<size_t>(i)] = TRGB{p[2], p[1], p[0]};
  }
  return table;
}

void Report(TIECodecProgress& Progress, int32_t Percent) { IEReportProgress(Progress, Percent); }

// A frame decoded only in part keeps its pixels and says so; damage noted by
// an earlier frame of the same load is never taken back.
void NoteDamage(TIOParamsVals& IOParams, TIEGIFLZWEnd End) {
  TIELoadDamage damage = TIELoadDamage::ldNone;
  if (End == TIEGIFLZWEnd::geCutShort) damage = TIELoadDamage::ldCutShort;
  if (End == TIEGIFLZWEnd::geDamaged) damage = TIELoadDamage::ldDamaged;
  if (damage > IOParams.LoadDamage) IOParams.LoadDamage = damage;
}

// Raised from inside the LZW encoder when the abort flag is up.
struct TEncodeAborted : std::exception {};

// Where the LZW encoder puts the frame's data: each of its writes (every 64
// KiB) goes on to the stream at once and reports progress from 70 towards
// 99 % (by the bytes against the pixels); a failed write or the flag up stops
// the encoder, so a large picture can be cancelled while it is compressed and
// written out.
class TEncodeProgressStream final : public TStream {
 public:
  TEncodeProgressStream(TStream* Out, TIECodecProgress& Progress, int64_t Pixels)
      : FOut(Out), FProgress(Progress), FPixels(std::max<int64_t>(Pixels, 1)) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override {
    bool failed = false;
    IEStreamWriteChecked(FOut, failed, Buffer, Count);
    if (failed) throw TEncodeAborted();
    FWritten += Count;
    Report(FProgress, int32_t(70 + std::min<int64_t>(29, FWritten * 2 * 29 / FPixels)));
    if (IEAborting(FProgress)) throw TEncodeAborted();
    return Count;
  }
  // The encoder only writes: its position is what it wrote.
  int64_t Seek(int64_t, TSeekOrigin) override { return FWritten; }

 private:
  TStream* FOut;
  TIECodecProgress& FProgress;
  int64_t FPixels;
  int64_t FWritten = 0;
};

// Reports 0 to 30 % while the pixels are mapped to the table, every 64 rows;
// true when the flag is up.
bool MappingStopped(TIECodecProgress& Progress, int32_t Y, int32_t Height) {
  if ((Y & 63) != 0) return false;
  Report(Progress, int32_t(int64_t(Y) * 30 / std::max(Height, 1)));
  return IEAborting(Progress);
}

}  // namespace

namespace {

// What comes before a frame's image data.
struct TFrameHead {
  uint8_t Control[4] = {};  // flags, delay (2), transparent index
  uint8_t Desc[9] = {};     // left, top, width, height (2 each), flags
  std::vector<TRGB> Table;  // the local table, else the global one
  int32_t TableBits = 0;
};

// The graphic control extension: its first sub-block holds the control
// data (a longer one is cut). False when the stream ends first.
bool ReadControl(TStream* Stream, int64_t Size, uint8_t (&Control)[4]) {
  uint8_t len = 0;
  if (Stream->Read(&len, 1) != 1) return false;
  uint8_t data[255] = {};
  const int32_t got = Stream->Read(data, len);
  std::memcpy(Control, data, 4);
  if (len == 0) return true;
  return got == len && SkipSubBlocks(Stream, Size);
}

// Comment sub-blocks, each taken up to its first zero byte and kept when
// not empty. False when the stream ends first.
bool ReadComments(TStream* Stream, TStringList& Comments) {
  uint8_t len = 0;
  while (Stream->Read(&len, 1) == 1) {
    if (len == 0) return true;
    char text[256];
    const int32_t got = Stream->Read(text, len);
    const size_t n = strnlen(text, static_cast<size_t>(std::max(got, 0)));
    if (n > 0) Comments.Add(String(text, n));
    if (got < len) return false;
  }
  return false;
}

// An extension after its introducer, its label into Label; the control
// data only when Control is given. False when the stream ends first.
bool ReadExtension(TStream* Stream, const TIEGIFWalk& Walk, uint8_t (*Control)[4], TIOParamsVals& IOParams,
                   uint8_t& Label) {
  Label = 0;
  if (Stream->Read(&Label, 1) != 1) return false;
  if (Label == 0xF9 && Control != nullptr) return ReadControl(Stream, Walk.Size, *Control);
  if (Label == 0xFE && Walk.KeepComments) return ReadComments(Stream, IOParams.GIFComments);
  return SkipSubBlocks(Stream, Walk.Size);
}

// The descriptor and local table after the separator, and the frame's
// table. False when the stream ends before the code size and a byte of
// data: such a frame is not there at all.
bool ReadFrameHead(TStream* Stream, const TIEGIFWalk& Walk, TFrameHead& Head) {
  if (!ReadExact(Stream, Head.Desc, 9)) return false;
  const bool hasLocal = (Head.Desc[8] & 0x80) != 0;
  bool whole = true;
  Head.TableBits = hasLocal ? (Head.Desc[8] & 7) + 1 : Walk.GlobalBits;
  // Without any table, the entries are black.
  Head.Table = hasLocal ? ReadColorTable(Stream, Head.TableBits, &whole) : Walk.GlobalTable;
  Head.Table.resize(size_t{1} << Head.TableBits);
  return whole && Stream->Position() + 2 <= Walk.Size;
}

TIEPixelFormat FrameFormat(const TFrameHead& Head, const TIOParamsVals& IOParams) {
  const TRGB black{0, 0, 0};
  const TRGB white{255, 255, 255};
  if (Head.TableBits == 1 && Head.Table[0] == black && Head.Table[1] == white) return TIEPixelFormat::ie1g;
  return IOParams.NativePixelFormat ? TIEPixelFormat::ie8p : TIEPixelFormat::ie24RGB;
}

// The frame's own fields of the record.
void PutFrameFields(const TFrameHead& Head, TIOParamsVals& IOParams) {
  const size_t transIndex = Head.Control[3];
  IOParams.GIFTransparentColor = Head.Table[std::min(transIndex, Head.Table.size() - 1)];
  IOParams.GIFXPos = GetLE16(Head.Desc);
  IOParams.GIFYPos = GetLE16(Head.Desc + 2);
  IOParams.Width = GetLE16(Head.Desc + 4);
  IOParams.Height = GetLE16(Head.Desc + 6);
  IOParams.GIFDelayTime = GetLE16(Head.Control + 1);
  IOParams.GIFTransparent = (Head.Control[0] & 1) != 0;
  IOParams.GIFInterlaced = (Head.Desc[8] & 0x40) != 0;
  IOParams.GIFDisposal = static_cast<uint8_t>((Head.Control[0] >> 2) & 7);
}

// The frame's indexes from its image data; false (abort flag set) when none
// could be decoded or the frame could never be filled by what is left.
bool DecodeIndexes(TStream* Stream, TIEPixelFormat Format, TIOParamsVals& IOParams, TIECodecProgress& Progress,
                   std::vector<uint8_t>& Pixels) {
  const int32_t width = IOParams.Width, height = IOParams.Height;
  const int64_t bytes = int64_t{width} * height;
  // A code of at least 3 bits stands for at most 4096 pixels: a frame
  // larger than the rest of the stream could ever fill is refused before
  // its buffers are allocated.
  const int64_t left = std::max<int64_t>(Stream->Size() - Stream->Position(), 0);
  // The bitmap is sized first: an index buffer is never allocated for a
  // frame whose bitmap would be refused.
  const int64_t bitmapBytes = IEBitmapRowLen(width, IEBitsPerPixel(Format), 32) * height;
  if (bytes > 0 && (bytes > kMaxImageBytes || bitmapBytes > IEMaxImageBytes)) {
    IETooLarge(IOParams, Progress, "GIF", width, height);
    return false;
  }
  if (bytes <= 0 || bytes > left * 8 / 3 * 4096) {
    IESetAborting(Progress);
    return false;
  }
  Pixels.assign(static_cast<size_t>(bytes), 0);
  const TIEGIFLZWDecoderFunc decoder = IOParams.GIFLZWDecoder != nullptr ? IOParams.GIFLZWDecoder : IEGIFLZWDecoderHook;
  const int64_t before = Stream->Position();
  TIEGIFLZWEnd end = TIEGIFLZWEnd::geWhole;
  if (decoder != nullptr) end = decoder(Stream, height, width, IOParams.GIFInterlaced, Pixels.data());
  if (decoder == nullptr || Stream->Position() == before) {
    IESetAborting(Progress);
    return false;
  }
  NoteDamage(IOParams, end);
  Report(Progress, 70);
  return !IEAborting(Progress);
}

// The indexes into Bitmap in Format, and the transparent ones into Mask.
void FillFrame(const TFrameHead& Head, TIEPixelFormat Format, const std::vector<uint8_t>& Pixels, TIEBitmap* Bitmap,
               std::unique_ptr<TIEMask>& Mask, bool NoMask) {
  const int32_t width = GetLE16(Head.Desc + 4), height = GetLE16(Head.Desc + 6);
  const bool transparent = (Head.Control[0] & 1) != 0;
  const int32_t transIndex = Head.Control[3];
  Bitmap->Allocate(width, height, Format);
  TIEMask* mask = nullptr;
  if (!NoMask) {
    if (!Mask) Mask = std::make_unique<TIEMask>();
    Mask->Allocate(width, height, 8);
    Mask->Fill(255);
    mask = Mask.get();
  }
  // Indexes past the table are clamped to its last entry.
  const int32_t last = static_cast<int32_t>(Head.Table.size()) - 1;
  uint8_t clamp[256];
  for (int32_t i = 0; i < 256; ++i) clamp[i] = static_cast<uint8_t>(std::min(i, last));
  TRGB lut[256];
  for (int32_t i = 0; i < 256; ++i) lut[i] = Head.Table[clamp[i]];
  if (Format == TIEPixelFormat::ie8p) {
    for (int32_t i = 0; i <= last; ++i) Bitmap->SetPaletteColor(i, Head.Table[static_cast<size_t>(i)]);
    Bitmap->SetQuantizeColors(1 << Head.TableBits);
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = Pixels.data() + static_cast<int64_t>(y) * width;
    void* dst = Bitmap->ScanLine(y);
    if (Format == TIEPixelFormat::ie1g) {
      auto* d = static_cast<uint8_t*>(dst);
      std::memset(d, 0, static_cast<size_t>((width + 7) / 8));
      for (int32_t x = 0; x < width; ++x)
        if (src[x] != 0) d[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    } else if (Format == TIEPixelFormat::ie8p) {
      auto* d = static_cast<uint8_t*>(dst);
      for (int32_t x = 0; x < width; ++x) d[x] = clamp[src[x]];
    } else {
      auto* d = static_cast<TRGB*>(dst);
      for (int32_t x = 0; x < width; ++x) d[x] = lut[src[x]];
    }
    if (mask != nullptr && transparent) {
      uint8_t* m = mask->ScanLine(y);
      for (int32_t x = 0; x < width; ++x)
        if (src[x] == transIndex) m[x] = 0;
    }
  }
  if (mask == nullptr) return;
  mask->CheckFull();
  if (mask->Full())
    Mask.reset();
  else
    mask->SyncBoundingBox();
}

// The frame whose head was read, from its code size on: its fields, its
// table as the palette and, unless only its fields are asked for, its
// pixels. False with the abort flag set when it could not be decoded.
bool ReadFrame(TStream* Stream, const TIEGIFWalk& Walk, const TFrameHead& Head, TIEGIFFrameRead Read, TIEBitmap* Bitmap,
               TIOParamsVals& IOParams, TIECodecProgress& Progress, std::unique_ptr<TIEMask>& Mask, bool NoMask) {
  Report(Progress, 30);
  if (IEAborting(Progress)) return false;
  PutFrameFields(Head, IOParams);
  const TIEPixelFormat format = FrameFormat(Head, IOParams);
  std::vector<uint8_t> pixels;
  if (Read == TIEGIFFrameRead::frParams) {
    uint8_t codeSize = 0;
    Stream->Read(&codeSize, 1);
    SkipSubBlocks(Stream, Walk.Size);
  } else if (!DecodeIndexes(Stream, format, IOParams, Progress, pixels)) {
    return false;
  }
  IOParams.Palette = Head.Table;
  IOParams.BitsPerSample = Head.TableBits;
  if (Read == TIEGIFFrameRead::frDecode) FillFrame(Head, format, pixels, Bitmap, Mask, NoMask);
  return true;
}

}  // namespace

void IEGIFPutHeader(const TIEGIFWalk& Walk, TIOParamsVals& IOParams) {
  IOParams.GIFVersion = String(reinterpret_cast<const char*>(Walk.Header), 6);
  IOParams.GIFScreenWidth = GetLE16(Walk.Header + 6);
  IOParams.GIFScreenHeight = GetLE16(Walk.Header + 8);
  IOParams.GIFAspectRatio = Walk.Header[12];
  IOParams.SetDpiX(IEDefaultDpiX);
  IOParams.SetDpiY(IEDefaultDpiY);
  IOParams.SamplesPerPixel = 1;
  if (!Walk.GlobalTable.empty())
    IOParams.GIFBackground = Walk.GlobalTable[std::min<size_t>(Walk.Header[11], Walk.GlobalTable.size() - 1)];
}

bool IEGIFWalkStart(TStream* Stream, TIEGIFWalk& Walk, TIOParamsVals& IOParams, TIECodecProgress& Progress) {
  Walk = TIEGIFWalk{};
  Walk.Size = Stream->Size();
  const int32_t got = Stream->Read(Walk.Header, 13);
  if (got < 3 || std::memcmp(Walk.Header, "GIF", 3) != 0) {
    IESetAborting(Progress);
    return false;
  }
  if (got < 13) {
    IECutShort(IOParams, Progress, false, "GIF");
    return false;
  }
  Walk.GlobalBits = (Walk.Header[10] & 7) + 1;
  bool whole = true;
  if (Walk.Header[10] & 0x80) Walk.GlobalTable = ReadColorTable(Stream, Walk.GlobalBits, &whole);
  IEGIFPutHeader(Walk, IOParams);
  Walk.Next = Stream->Position();
  if (!whole || Walk.Next >= Walk.Size) {
    IECutShort(IOParams, Progress, false, "GIF");
    return false;
  }
  return true;
}

void IEGIFNoFrame(const TIEGIFWalk& Walk, TIOParamsVals& IOParams, TIECodecProgress& Progress) {
  if (Walk.Cut)
    IECutShort(IOParams, Progress, false, "GIF");
  else
    IESetAborting(Progress);
}

namespace {

// Whether the introducer at Pos, met after bytes that begin no block, begins
// one. Among stray bytes an introducer is as likely as any other byte; a
// head as a writer makes it is not: an extension's label and first
// sub-block go together (or the end comes between them), a frame has a
// size within the 16-bit plane of positions, a code size of 2 to 8 and
// data (its first sub-block is not the terminator). Where it lies on that
// plane does not matter: a frame off the logical screen is clipped there. A
// head the end cuts begins a block when the fields it still holds parse (an
// introducer alone among them), so that the cut is told as one. At(P) is
// the byte at P, -1 past the end.
template <class TByteAt>
bool BeginsBlock(const TByteAt& At, int64_t Pos) {
  if (At(Pos) == 0x21) {
    const int32_t label = At(Pos + 1), first = At(Pos + 2);
    const bool known = label == 0xF9 || label == 0xFF || label == 0x01 || label == 0xFE;
    return label < 0 || (known && first < 0) || (label == 0xF9 && first == 4) || (label == 0xFF && first == 11) ||
           (label == 0x01 && first == 12) || (label == 0xFE && first > 0);
  }
  if (At(Pos) != 0x2C) return false;
  // A word of the descriptor, -1 where the end cuts it.
  const auto word = [&](int64_t Field) {
    const int32_t low = At(Pos + 1 + 2 * Field), high = At(Pos + 2 + 2 * Field);
    return low < 0 || high < 0 ? -1 : low | high << 8;
  };
  const auto spans = [](int32_t Start, int32_t Extent) {
    return Extent < 0 || (Extent > 0 && (Start < 0 || Start + Extent <= 0xFFFF));
  };
  if (!spans(word(0), word(2)) || !spans(word(1), word(3))) return false;
  const int32_t flags = At(Pos + 9);
  if (flags < 0) return true;
  const int64_t codeAt = Pos + 10 + ((flags & 0x80) != 0 ? int64_t{3} << ((flags & 7) + 1) : 0);
  const int32_t code = At(codeAt);
  return code < 0 || (code >= 2 && code <= 8 && At(codeAt + 1) != 0);
}

// Whether pages may be missing where the stream ends without its trailer,
// after whole blocks: not when the last frame's data is whole and no control
// extension waits for the frame it belongs to (some writers leave the
// trailer out). A lone frame whose data the end cuts is that picture cut
// short instead.
bool EndedCut(TStream* Stream, const TIEGIFWalk& Walk, bool Announced, TIOParamsVals& IOParams) {
  if (Walk.Frames == 0) return true;
  const int64_t at = Stream->Position();
  Stream->SetPosition(Walk.LastData + 1);
  const bool dataWhole = SkipSubBlocks(Stream, Walk.Size);
  Stream->SetPosition(at);
  if (dataWhole) return Announced;
  if (Walk.Frames > 1) return true;
  if (IOParams.LoadDamage < TIELoadDamage::ldCutShort) IOParams.LoadDamage = TIELoadDamage::ldCutShort;
  return false;
}

}  // namespace

bool IEGIFWalkFrame(TStream* Stream, TIEGIFWalk& Walk, TIEGIFFrameRead Read, TIEBitmap* Bitmap, TIOParamsVals& IOParams,
                    TIECodecProgress& Progress, std::unique_ptr<TIEMask>& Mask, bool NoMask) {
  if (Walk.Ended) return false;
  const auto ended = [&](bool Cut) {
    Walk.Ended = true;
    Walk.Cut = Cut;
    return false;
  };
  Stream->SetPosition(Walk.Next);
  TFrameHead head;
  // Only the frame read for its fields takes the control data before it.
  uint8_t(*control)[4] = Read == TIEGIFFrameRead::frSkip ? nullptr : &head.Control;
  bool announced = false;  // a control extension waits for its frame
  bool stray = false;      // bytes that begin no block were passed over
  const auto byteAt = [&](int64_t At) {
    uint8_t b = 0;
    Stream->SetPosition(At);
    return At < Walk.Size && Stream->Read(&b, 1) == 1 ? int32_t{b} : -1;
  };
  while (!IEAborting(Progress)) {
    uint8_t block = 0;
    if (Stream->Read(&block, 1) != 1) return ended(EndedCut(Stream, Walk, announced, IOParams));
    if (block == 0x3B) return ended(false);
    if (stray && (block == 0x21 || block == 0x2C)) {
      const int64_t at = Stream->Position() - 1;
      const bool begins = BeginsBlock(byteAt, at);
      Stream->SetPosition(at + 1);
      if (!begins) continue;
    }
    stray = false;
    if (block == 0x21) {
      uint8_t label = 0;
      if (!ReadExtension(Stream, Walk, control, IOParams, label)) return ended(true);
      announced = announced || label == 0xF9;
    } else if (block == 0x2C) {
      if (!ReadFrameHead(Stream, Walk, head)) return ended(true);
      ++Walk.Frames;
      Walk.LastData = Stream->Position();
      if (Read == TIEGIFFrameRead::frSkip) {
        Stream->Seek(1, soCurrent);  // the code size
        SkipSubBlocks(Stream, Walk.Size);
      } else if (!ReadFrame(Stream, Walk, head, Read, Bitmap, IOParams, Progress, Mask, NoMask)) {
        return false;
      }
      Walk.Next = Stream->Position();
      return true;
    } else {
      stray = true;
    }
  }
  return false;
}

void IEDecodeGIF(TStream* Stream, TIEBitmap* Bitmap, int32_t& FrameCount, TIOParamsVals& IOParams,
                 TIECodecProgress& Progress, bool Preview, std::unique_ptr<TIEMask>& Mask, bool NoMask) {
  FrameCount = 0;
  Report(Progress, 0);
  if (IEAborting(Progress)) return;
  try {
    TIEGIFWalk walk;
    if (!IEGIFWalkStart(Stream, walk, IOParams, Progress)) return;
    const int32_t selected = IOParams.GIFImageIndex;
    while (!IEAborting(Progress)) {
      TIEGIFFrameRead read = TIEGIFFrameRead::frSkip;
      if (walk.Frames == selected) read = Preview ? TIEGIFFrameRead::frParams : TIEGIFFrameRead::frDecode;
      if (!IEGIFWalkFrame(Stream, walk, read, Bitmap, IOParams, Progress, Mask, NoMask)) break;
    }
    FrameCount = walk.Frames;
    IOParams.SetImageCount(FrameCount);
    IOParams.GIFTransparent = false;
    if (walk.Cut) IOParams.LoadPagesMissing = true;
    // A stream without any frame holds no image at all.
    if (FrameCount == 0) IEGIFNoFrame(walk, IOParams, Progress);
    if (!IEAborting(Progress)) Report(Progress, 100);
  } catch (const std::exception&) {
    IESetAborting(Progress);
  }
}

namespace {

// The parts around the image data are put together in memory and written in
// one checked write each.
void PutBytes(std::vector<uint8_t>& Out, const void* Data, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  Out.insert(Out.end(), p, p + Count);
}
void PutWord(std::vector<uint8_t>& Out, int32_t Value) {
  Out.push_back(static_cast<uint8_t>(Value & 0xFF));
  Out.push_back(static_cast<uint8_t>((Value >> 8) & 0xFF));
}

uint8_t* IndexRow(std::vector<uint8_t>& Indexes, int32_t Y, int32_t Width) {
  return &Indexes[static_cast<size_t>(int64_t{Y} * Width)];
}

// The transparent colour is matched exactly, without tolerance: a colour
// one step away is another colour of the picture and stays opaque. Its
// pixels become transparent only through an entry that stands for them
// alone, so no other pixel merged into that entry turns transparent too.

// True when a pixel of the ie24RGB bitmap is Colour.
bool HoldsColor(TIEBitmap* Bitmap, const TRGB& Colour) {
  const int32_t width = Bitmap->Width();
  for (int32_t y = 0; y < Bitmap->Height(); ++y) {
    const auto* s = static_cast<const TRGB*>(Bitmap->ScanLine(y));
    if (std::find(s, s + width, Colour) != s + width) return true;
  }
  return false;
}

// The entry of a two-entry table that holds exactly the pixels of Colour in
// Source, and some; else -1. A picture reduced to black and white usually
// merges near colours into the entry, and then none can be transparent.
int32_t OwnEntryOf1Bit(TIEBitmap* Source, const std::vector<uint8_t>& Indexes, const std::vector<TRGB>& Table,
                       const TRGB& Colour) {
  const int32_t key = Table[0] == Colour ? 0 : (Table[1] == Colour ? 1 : -1);
  const int32_t width = Source->Width();
  bool held = false;
  for (int32_t y = 0; key >= 0 && y < Source->Height(); ++y) {
    const uint8_t* d = Indexes.data() + int64_t{y} * width;
    for (int32_t x = 0; x < width; ++x) {
      TRGB c;
      Source->GetPixelAsRGB(x, y, c);
      if ((c == Colour) != (d[x] == key)) return -1;
      held = held || c == Colour;
    }
  }
  return held ? key : -1;
}

// The entry the pixels of Colour take in an ie8p picture written with Count
// entries: -1 when no pixel is Colour; the first entry of Colour they use
// when every pixel uses one of the Count entries; else Count - 1, the last
// entry, to be kept for them alone.
int32_t PaletteKey(TIEBitmap* Bitmap, int32_t Count, const TRGB& Colour) {
  bool used[256] = {};
  for (int32_t y = 0; y < Bitmap->Height(); ++y) {
    const auto* s = static_cast<const uint8_t*>(Bitmap->ScanLine(y));
    for (int32_t x = 0; x < Bitmap->Width(); ++x) used[s[x]] = true;
  }
  int32_t key = -1;
  bool fits = true;
  for (int32_t v = 0; v < 256; ++v) {
    if (!used[v]) continue;
    TRGB c;
    Bitmap->GetPaletteColor(v, c);
    if (c == Colour && key < 0) key = v;
    fits = fits && v < Count;
  }
  return key < 0 || fits ? key : Count - 1;
}

// True when an alpha channel covers the picture and holds a value below 255
// somewhere: a channel that is opaque all over (a PNG source's often is)
// makes no pixel transparent.
bool HasTransparentPixels(TIEBitmap* Bitmap) {
  if (!IEAlphaCovers(Bitmap)) return false;
  TIEBitmap* alpha = Bitmap->AlphaChannel();
  for (int32_t y = 0; y < Bitmap->Height(); ++y) {
    const auto* a = static_cast<const uint8_t*>(alpha->ScanLine(y));
    if (std::any_of(a, a + Bitmap->Width(), [](uint8_t v) { return v < 255; })) return true;
  }
  return false;
}

// ie1g pixels to indexes 0 and 1; true when stopped.
bool Map1Bit(TIEBitmap* Work, std::vector<uint8_t>& Indexes, TIECodecProgress& Progress) {
  const int32_t width = Work->Width(), height = Work->Height();
  for (int32_t y = 0; y < height; ++y) {
    if (MappingStopped(Progress, y, height)) return true;
    const auto* s = static_cast<const uint8_t*>(Work->ScanLine(y));
    uint8_t* d = IndexRow(Indexes, y, width);
    for (int32_t x = 0; x < width; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
  }
  return false;
}

// The colour table of the file as it is built.
struct TGifTable {
  std::vector<TRGB> Entries;
  int32_t Colours = 0;  // entries for the picture's colours
  int32_t Key = -1;     // the transparent index, -1 for none
  std::unique_ptr<TIEQuantizer> Quantizer;

  void Quantize(TIEBitmap* Work) {
    Quantizer =
        std::make_unique<TIEQuantizer>(Work, Entries.data(), static_cast<int32_t>(Entries.size()) - 1, Colours, -1, 0);
  }
  // The last entry becomes the transparent pixels' alone.
  void Reserve() { Key = --Colours; }
};

// ie8p pixels to the first entries of the table (the others take their
// nearest kept colour), with Keyed those of that colour to an entry of
// their own; true when stopped.
bool MapPalette(TIEBitmap* Work, TGifTable& Table, const TRGB* Keyed, std::vector<uint8_t>& Indexes,
                TIECodecProgress& Progress) {
  if (Keyed != nullptr) Table.Key = PaletteKey(Work, Table.Colours, *Keyed);
  if (Keyed != nullptr && Table.Key == Table.Colours - 1) Table.Reserve();
  Table.Quantize(Work);
  const int32_t kept = std::max(Table.Quantizer->ColorCount(), 1);
  const bool keyed = Keyed != nullptr && Table.Key >= 0;
  uint8_t lut[256];
  for (int32_t v = 0; v < 256; ++v) {
    TRGB c;
    Work->GetPaletteColor(v, c);
    const int32_t i =
        keyed && c == *Keyed ? Table.Key : (v < kept ? v : NearestPaletteIndex(Table.Entries.data(), kept, c));
    lut[v] = static_cast<uint8_t>(i);
  }
  const int32_t width = Work->Width(), height = Work->Height();
  for (int32_t y = 0; y < height; ++y) {
    if (MappingStopped(Progress, y, height)) return true;
    const auto* s = static_cast<const uint8_t*>(Work->ScanLine(y));
    uint8_t* d = IndexRow(Indexes, y, width);
    for (int32_t x = 0; x < width; ++x) d[x] = lut[s[x]];
  }
  return false;
}

// ie24RGB pixels through the quantizer, with Keyed those of that colour to
// an entry of their own; true when stopped.
bool MapTrueColor(TIEBitmap* Work, TGifTable& Table, const TRGB* Keyed, std::vector<uint8_t>& Indexes,
                  TIECodecProgress& Progress) {
  Table.Quantize(Work);
  if (Keyed != nullptr && Table.Quantizer->ExactColors() != nullptr) {
    Table.Key = FindExactColor(Table.Quantizer->ExactColors(), *Keyed);
  } else if (Keyed != nullptr && HoldsColor(Work, *Keyed)) {
    // Any other table shares the colour's entry with its near colours.
    Table.Reserve();
    std::fill(Table.Entries.begin(), Table.Entries.end(), TRGB{});
    Table.Quantize(Work);
  }
  const bool keyed = Keyed != nullptr && Table.Key >= 0;
  const TIEQuantizer& quantizer = *Table.Quantizer;
  const int32_t width = Work->Width(), height = Work->Height();
  for (int32_t y = 0; y < height; ++y) {
    if (MappingStopped(Progress, y, height)) return true;
    const auto* s = static_cast<const TRGB*>(Work->ScanLine(y));
    uint8_t* d = IndexRow(Indexes, y, width);
    for (int32_t x = 0; x < width; ++x)
      d[x] = static_cast<uint8_t>(keyed && s[x] == *Keyed ? Table.Key : quantizer.RGBIndex(s[x]));
  }
  return false;
}

}  // namespace

void IEEncodeGIF(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress) {
  Report(Progress, 0);
  if (IEAborting(Progress)) return;
  try {
    const int32_t bits = std::clamp(IOParams.BitsPerSample, 1, 8);
    const bool hasAlpha = HasTransparentPixels(Bitmap);
    // Two entries leave none for transparency without giving a colour of
    // the picture away: the table takes a third (and fourth) entry, and the
    // picture keeps both its colours and its transparent pixels.
    const int32_t tableBits = bits == 1 && hasAlpha ? 2 : bits;
    const int32_t width = Bitmap->Width();
    const int32_t height = Bitmap->Height();
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
      IESetAborting(Progress);
      return;
    }

    // The working image: ie1g for 1 bit, else ie8p or ie24RGB.
    std::unique_ptr<TIEBitmap> owned;
    TIEBitmap* work = Bitmap;
    TGifTable table;
    table.Entries.resize(size_t{1} << tableBits);
    table.Colours = 1 << tableBits;
    if (bits == 1) {
      TIEOneBitPicture one = IEOneBitPicture(Bitmap);
      table.Entries[0] = one.Colours[0];
      table.Entries[1] = one.Colours[1];
      owned = std::move(one.Own);
      work = one.Bits;
    } else if (Bitmap->PixelFormat() != TIEPixelFormat::ie8p && Bitmap->PixelFormat() != TIEPixelFormat::ie24RGB) {
      owned = std::make_unique<TIEBitmap>();
      owned->Assign(Bitmap);
      owned->ConvertFormat(TIEPixelFormat::ie24RGB);
      work = owned.get();
    }

    // Transparent pixels of an alpha channel reserve the last entry; the
    // transparent colour gets an entry only when the picture holds it.
    const TRGB keyColour = IOParams.GIFTransparentColor;
    const TRGB* keyed = IOParams.GIFTransparent && !hasAlpha ? &keyColour : nullptr;
    if (hasAlpha) {
      table.Reserve();
      IOParams.GIFTransparent = true;
    }

    std::vector<uint8_t> indexes(static_cast<size_t>(int64_t{width} * height));
    const TIEPixelFormat format = work->PixelFormat();
    bool stopped = false;
    if (format == TIEPixelFormat::ie1g) {
      stopped = Map1Bit(work, indexes, Progress);
      if (keyed != nullptr && !stopped) table.Key = OwnEntryOf1Bit(Bitmap, indexes, table.Entries, keyColour);
    } else if (format == TIEPixelFormat::ie8p) {
      stopped = MapPalette(work, table, keyed, indexes, Progress);
    } else {
      stopped = MapTrueColor(work, table, keyed, indexes, Progress);
    }
    if (stopped) return;
    if (keyed != nullptr && table.Key >= 0) table.Entries[static_cast<size_t>(table.Key)] = keyColour;
    if (hasAlpha) {
      TIEBitmap* alpha = Bitmap->AlphaChannel();
      for (int32_t y = 0; y < height; ++y) {
        const auto* a = static_cast<const uint8_t*>(alpha->ScanLine(y));
        uint8_t* d = IndexRow(indexes, y, width);
        for (int32_t x = 0; x < width; ++x)
          if (a[x] < 255) d[x] = static_cast<uint8_t>(table.Key);
      }
    }

    Report(Progress, 30);
    if (IEAborting(Progress)) return;

    // The index of a colour in the written table.
    const TIEQuantizer* quantizer = table.Quantizer.get();
    const int32_t tableColors = format == TIEPixelFormat::ie1g ? 2 : std::max(quantizer->EntriesBuilt(), 1);
    const int32_t ncolors = table.Colours;
    auto indexOf = [&](const TRGB& c) {
      if (format == TIEPixelFormat::ie24RGB) return quantizer->RGBIndex(c);
      return NearestPaletteIndex(table.Entries.data(), std::min(tableColors, ncolors > 0 ? ncolors : 1), c);
    };

    std::vector<uint8_t> out;
    out.reserve(indexes.size() / 2 + 1024);
    String version = IOParams.GIFVersion.substr(0, 6);
    if (version.size() != 6 || version.compare(0, 3, "GIF") != 0) version = "GIF89a";
    PutBytes(out, version.data(), 6);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(static_cast<uint8_t>(0x80 + (tableBits - 1) * 16 + (tableBits - 1)));
    out.push_back(static_cast<uint8_t>(indexOf(IOParams.GIFBackground)));
    out.push_back(0);
    for (const TRGB& c : table.Entries) {
      out.push_back(c.r);
      out.push_back(c.g);
      out.push_back(c.b);
    }
    if (table.Key >= 0) {
      const uint8_t gce[3] = {0x21, 0xF9, 4};
      PutBytes(out, gce, 3);
      out.push_back(static_cast<uint8_t>(1 + 8));
      PutWord(out, IOParams.GIFDelayTime & 0xFFFF);
      out.push_back(static_cast<uint8_t>(table.Key));
      out.push_back(0);
    }
    out.push_back(0x2C);
    PutWord(out, IOParams.GIFXPos);
    PutWord(out, IOParams.GIFYPos);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(IOParams.GIFInterlaced ? 64 : 0);

    Report(Progress, 70);
    if (IEAborting(Progress)) return;

    const TIEGIFLZWEncoderFunc encoder =
        IOParams.GIFLZWEncoder != nullptr ? IOParams.GIFLZWEncoder : IEGIFLZWEncoderHook;
    if (encoder == nullptr) {
      IESetAborting(Progress);
      return;
    }
    bool aborting = false;
    IEStreamWriteChecked(Stream, aborting, out.data(), static_cast<int32_t>(out.size()));
    out.clear();
    if (!aborting) {
      TEncodeProgressStream data(Stream, Progress, int64_t{width} * height);
      encoder(&data, height, width, IOParams.GIFInterlaced, indexes.data(), tableBits);
    }

    // Comments: sub-blocks of at most 255 bytes; an empty one would end the
    // extension, so empty lines are left out.
    std::vector<uint8_t> comments;
    for (int32_t i = 0; i < IOParams.GIFComments.Count(); ++i) {
      const String line = IOParams.GIFComments.Strings(i);
      for (size_t at = 0; at < line.size(); at += 255) {
        const size_t n = std::min<size_t>(255, line.size() - at);
        comments.push_back(static_cast<uint8_t>(n));
        PutBytes(comments, line.data() + at, n);
      }
    }
    if (!comments.empty()) {
      out.push_back(0x21);
      out.push_back(0xFE);
      PutBytes(out, comments.data(), comments.size());
      out.push_back(0);
    }
    out.push_back(0x3B);
    if (!aborting) IEStreamWriteChecked(Stream, aborting, out.data(), static_cast<int32_t>(out.size()));
    if (aborting) {
      IESetAborting(Progress);
      return;
    }
    Report(Progress, 100);
  } catch (const std::exception&) {
    IESetAborting(Progress);
  }
}

void IEEncodeGIFFile(const String& FileName, TIEBitmap* Bitmap, TIOParamsVals& IOParams, TIECodecProgress& Progress) {
  try {
    TSafeFileWriter writer(FileName);
    IEEncodeGIF(&writer.Stream(), Bitmap, IOParams, Progress);
    if (!IEAborting(Progress)) writer.Commit(true);
  } catch (const std::exception&) {
    IESetAborting(Progress);
  }
}

int32_t IEScanGIFFrames(const String& FileName, int32_t DropIndex, bool Rewrite) {
  std::vector<uint8_t> file;
  {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = f.Size();
    file.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (!file.empty()) f.ReadBuffer(file.data(), static_cast<int64_t>(file.size()));
  }
  const size_t size = file.size();
  if (size < 13 || std::memcmp(file.data(), "GIF", 3) != 0) return 0;

  std::vector<uint8_t> copy;
  copy.reserve(size);
  PutBytes(copy, "GIF89a", 6);
  PutBytes(copy, file.data() + 6, 7);
  size_t at = 13;
  if (file[10] & 0x80) {
    const size_t n = std::min<size_t>(size - at, size_t{3} << ((file[10] & 7) + 1));
    PutBytes(copy, file.data() + at, n);
    at += n;
  }

  // Copies (or with Keep false skips) a sequence of sub-blocks; false when one
  // runs past the end (copied cut to the bytes there, then terminated).
  auto subBlocks = [&](bool Keep) {
    while (at < size) {
      const size_t len = file[at++];
      if (len == 0) {
        if (Keep) copy.push_back(0);
        return true;
      }
      const size_t n = std::min(len, size - at);
      if (Keep && n > 0) {
        copy.push_back(static_cast<uint8_t>(n));
        PutBytes(copy, file.data() + at, n);
      }
      at += n;
      if (n < len) break;
    }
    if (Keep) copy.push_back(0);
    return false;
  };

  const auto byteAt = [&](int64_t At) { return At < int64_t(size) ? int32_t{file[size_t(At)]} : -1; };
  int32_t counter = 0;
  int32_t copied = 0;
  bool stray = false;  // bytes that begin no block were passed over, as the reader passes them
  while (at < size) {
    const uint8_t block = file[at++];
    if (stray && (block == 0x21 || block == 0x2C) && !BeginsBlock(byteAt, int64_t(at) - 1)) continue;
    stray = false;
    if (block == 0x21) {
      if (at >= size) break;
      const uint8_t label = file[at++];
      const bool keep = !(label == 0xF9 && counter == DropIndex);
      if (keep) {
        copy.push_back(0x21);
        copy.push_back(label);
      }
      subBlocks(keep);
    } else if (block == 0x2C) {
      if (size - at < 9) break;
      const uint8_t* desc = file.data() + at;
      size_t tableBytes = (desc[8] & 0x80) ? size_t{3} << ((desc[8] & 7) + 1) : 0;
      const size_t start = at - 1;
      at += 9;
      if (size - at < tableBytes + 1) break;
      at += tableBytes + 1;  // the table and the code size byte
      const size_t mark = copy.size();
      const bool keep = counter != DropIndex;
      if (keep) PutBytes(copy, file.data() + start, at - start);
      if (!subBlocks(keep)) {
        copy.resize(mark);
        break;
      }
      if (keep) ++copied;
      ++counter;
    } else if (block == 0x3B) {
      break;
    } else {
      stray = true;
    }
  }
  copy.push_back(0x3B);
  if (Rewrite) SaveBytesToFile(FileName, copy.data(), copy.size(), true);
  return copied;
}
