// The per-format load and save methods of TImgIO over the real codecs: the
// dispatch round trip, stream header blocks, GIF composition, the EXIF and
// JPEG marker steps of the savers, the writers' conversions, the loader
// differences, the metafile import, safe file saves and the text export.
#include "imaging/io/core/ieimgio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/codecs/bmp/ieico.h"
#include "imaging/io/codecs/gif/gif_testing.h"
#include "imaging/io/codecs/gif/lzw/giflzw_testing.h"
#include "imaging/io/codecs/pcx/iepcx.h"
#include "imaging/io/codecs/png/iepng.h"
#include "imaging/io/codecs/tiff/ietiffread.h"
#include "imaging/io/core/ieimgio_testing.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/containers/ielists.h"
#include "imaging/model/containers/iemask.h"
#include "imaging/model/processing/ieview_testing.h"
#include "platform/gui/graphics.h"
#include "platform/gui/metafile_testing.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kUnchanged = 77;  // FileType before an operation

Bytes Contents(TCustomMemoryStream& S) {
  const auto* p = static_cast<const uint8_t*>(S.Memory());
  return Bytes(p, p + S.Size());
}

Bytes FileBytes(const std::string& Path) {
  Bytes b;
  IEReadBytesFile(Path, b);
  return b;
}

// W x H ie24RGB with a different colour in every pixel.
void Gradient(TIEBitmap* B, int32_t W, int32_t H) {
  B->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) *B->PixelRGB(x, y) = TRGB{uint8_t(100), uint8_t(40 * y), uint8_t(30 * x)};
}

TRGB Pixel(TIEBitmap* B, int32_t X, int32_t Y) {
  TRGB c;
  B->GetPixelAsRGB(X, Y, c);
  return c;
}

bool Same(const TRGB& A, const TRGB& B) { return A.r == B.r && A.g == B.g && A.b == B.b; }

// The codes of the marker segments of a JPEG stream up to its first scan.
std::vector<uint8_t> MarkerCodes(const Bytes& Jpeg) {
  std::vector<uint8_t> codes;
  for (size_t i = 2; i + 4 <= Jpeg.size() && Jpeg[i] == 0xFF && Jpeg[i + 1] != 0xDA;
       i += 2 + size_t(Jpeg[i + 2] << 8 | Jpeg[i + 3]))
    codes.push_back(Jpeg[i + 1]);
  return codes;
}

size_t Count(const std::vector<uint8_t>& Codes, uint8_t Code) {
  return size_t(std::count(Codes.begin(), Codes.end(), Code));
}

// A component with its events counted and an image to save.
class ImgIOMethodsTest : public ::testing::Test {
 public:
  void SetUp() override {
    IEInitImageIO();
    Fresh();
  }
  void Fresh() {
    IO = std::make_unique<TImgIO>();
    Log = std::make_unique<TEventLog>();
    Log->Attach(*IO);
  }
  TIEBitmap* Bitmap() { return IO->IEBitmap(); }

  TIETempDir Dir;
  std::unique_ptr<TImgIO> IO;
  std::unique_ptr<TEventLog> Log;
};

// ---- Dispatch -------------------------------------------------------------------------------

class ImgIOMethodsDispatch : public ImgIOMethodsTest {};

// Every stream saver and loader of the table, through SaveToStream,
// LoadFromStreamAs and the header-only read.
TEST_F(ImgIOMethodsDispatch, EveryFormatGoesThroughItsStreamMethods) {
  struct TCase {
    int32_t Code;
    TIEPixelFormat Loaded;
  };
  const TCase cases[] = {
      {fcTIFF, TIEPixelFormat::ie24RGB}, {fcGIF, TIEPixelFormat::ie24RGB}, {fcJPEG, TIEPixelFormat::ie24RGB},
      {fcPCX, TIEPixelFormat::ie24RGB},  {fcBMP, TIEPixelFormat::ie24RGB}, {fcICO, TIEPixelFormat::ie24RGB},
      {fcPNG, TIEPixelFormat::ie24RGB},  {fcTGA, TIEPixelFormat::ie24RGB}, {fcPXM, TIEPixelFormat::ie24RGB},
      {fcJP2, TIEPixelFormat::ie24RGB},  {fcJ2K, TIEPixelFormat::ie24RGB}, {fcWBMP, TIEPixelFormat::ie1g},
      {fcDCX, TIEPixelFormat::ie24RGB},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    Fresh();
    Gradient(Bitmap(), 8, 6);
    IO->Params().ICOSizes[0] = TIEICOSize{8, 6};
    IO->Params().ICOBitCounts[0] = 24;
    TMemoryStream s;
    IO->SaveToStream(&s, c.Code);
    EXPECT_FALSE(IO->AbortFlag);
    ASSERT_GT(s.Size(), 0);

    TImgIO in;
    TEventLog log;
    log.Attach(in);
    in.Params().FileType = kUnchanged;
    s.SetPosition(0);
    in.ReadParamsFromStreamAs(&s, c.Code);
    EXPECT_FALSE(in.AbortFlag);
    EXPECT_EQ(in.Params().Width, 8);
    EXPECT_EQ(in.Params().Height, 6);
    EXPECT_TRUE(in.IEBitmap()->IsEmpty());  // a header-only read draws nothing
    s.SetPosition(0);
    in.LoadFromStreamAs(&s, c.Code);
    EXPECT_FALSE(in.AbortFlag);
    EXPECT_EQ(in.Params().FileType, c.Code);
    EXPECT_EQ(in.IEBitmap()->Width(), 8);
    EXPECT_EQ(in.IEBitmap()->Height(), 6);
    EXPECT_EQ(in.IEBitmap()->PixelFormat(), c.Loaded);
    EXPECT_EQ(log.Finished.load(), 2);
  }
}

TEST_F(ImgIOMethodsDispatch, FilesLoadByExtensionAndContent) {
  Gradient(Bitmap(), 8, 6);
  const char* names[] = {"a.tif", "a.gif", "a.jpg", "a.pcx", "a.bmp", "a.png",
                         "a.tga", "a.ppm", "a.jp2", "a.j2k", "a.dcx", "a.wbmp"};
  const int32_t codes[] = {fcTIFF, fcGIF, fcJPEG, fcPCX, fcBMP, fcPNG, fcTGA, fcPXM, fcJP2, fcJ2K, fcDCX, fcWBMP};
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    IO->SaveToFile(Dir.File(names[i]));
    EXPECT_FALSE(IO->AbortFlag);
    TImgIO in;
    // Name and type are in place when the end event fires.
    String nameAtFinish;
    int32_t typeAtFinish = 0;
    in.OnFinishWork = [&](TObject*) {
      nameAtFinish = in.Params().FileName;
      typeAtFinish = in.Params().FileType;
    };
    in.LoadFromFile(Dir.File(names[i]));
    EXPECT_FALSE(in.AbortFlag);
    EXPECT_EQ(in.Params().FileType, codes[i]);
    EXPECT_EQ(in.Params().FileName, Dir.File(names[i]));
    EXPECT_EQ(nameAtFinish, Dir.File(names[i]));
    EXPECT_EQ(typeAtFinish, codes[i]);
    EXPECT_EQ(in.IEBitmap()->Width(), 8);
    if (codes[i] != fcWBMP) {  // not detected by content
      TImgIO byContent;
      byContent.LoadFromFileByContent(Dir.File(names[i]));
      EXPECT_EQ(byContent.Params().FileType, codes[i]);
      EXPECT_EQ(byContent.IEBitmap()->Height(), 6);
    }
  }
  // PostScript and PDF are written, one page each.
  IO->SaveToFile(Dir.File("a.ps"));
  IO->SaveToFile(Dir.File("a.pdf"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FileBytes(Dir.File("a.ps")).data()), 4), "%!PS");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FileBytes(Dir.File("a.pdf")).data()), 4), "%PDF");
}

// Every format a file is loaded in by its extension, the metafiles and AVI too.
const char* const kFileLoaders[] = {"a.tif", "a.gif", "a.jpg", "a.pcx",  "a.bmp", "a.ico", "a.cur", "a.png", "a.wmf",
                                    "a.emf", "a.tga", "a.ppm", "a.wbmp", "a.jp2", "a.j2k", "a.dcx", "a.raw", "a.avi"};

// A file that is not there fails its load as damaged data does: the flag is
// raised and the end event fires once.
TEST_F(ImgIOMethodsDispatch, AFileThatCannotBeOpenedFailsTheLoad) {
  for (const char* name : kFileLoaders) {
    SCOPED_TRACE(name);
    Fresh();
    IO->LoadFromFile(Dir.File(name));
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_EQ(Log->Finished.load(), 1);
  }
}

// A progress handler that frees the component (or its owner) ends the load
// there: nothing of the component is read or written after it.
TEST_F(ImgIOMethodsDispatch, AProgressHandlerFreeingTheComponentEndsTheLoad) {
  Gradient(Bitmap(), 16, 40);
  struct TCase {
    const char* Name;
    bool FreeOwner;
    bool FromStream;
  };
  const TCase cases[] = {{"f.png", false, false},
                         {"f.jpg", false, false},
                         {"f.png", true, false},
                         {"f.jpg", true, true},
                         {"f.png", false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.FreeOwner ? " owner" : "") + (c.FromStream ? " stream" : ""));
    IO->SaveToFile(Dir.File(c.Name));
    ASSERT_FALSE(IO->AbortFlag);
    auto* owner = new TComponent(nullptr);
    auto* in = new TImgIO(owner);
    const TComponentRef<TImgIO> ref(in);
    int32_t events = 0, finished = 0;
    in->OnFinishWork = [&](TObject*) { ++finished; };
    in->OnProgress = [&](TObject*, int32_t) {
      ++events;
      if (c.FreeOwner) {
        delete owner;
        owner = nullptr;
      } else {
        delete in;
      }
    };
    if (c.FromStream) {
      TFileStream stream(Dir.File(c.Name), fmOpenRead);
      in->LoadFromStream(&stream);
    } else {
      in->LoadFromFile(Dir.File(c.Name));
    }
    EXPECT_FALSE(ref);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(finished, 0);
    delete owner;
  }
}

// ---- Stream header blocks ---------------------------------------------------------------------

class ImgIOMethodsStreamHeaders : public ImgIOMethodsTest {};

int32_t BlockLength(const Bytes& B, size_t At) {
  return int32_t(uint32_t(B[At + 8]) | uint32_t(B[At + 9]) << 8 | uint32_t(B[At + 10]) << 16 |
                 uint32_t(B[At + 11]) << 24);
}

TEST_F(ImgIOMethodsStreamHeaders, ImagesFollowOneAnotherInOneStream) {
  IO->StreamHeaders = true;
  TMemoryStream s;
  std::vector<int64_t> ends;
  const struct {
    int32_t W;
    void (TImgIO::*Save)(TStream*);
    const char* Magic;
  } saves[] = {{8, &TImgIO::SaveTIFFStream, "TIFF"},
               {5, &TImgIO::SaveJPEGStream, "JFIF"},
               {7, &TImgIO::SaveTIFFStream, "TIFF"},  // offsets past the blocks before it
               {3, &TImgIO::SavePCXStream, "PCX2"}};
  for (const auto& save : saves) {
    Gradient(Bitmap(), save.W, 4);
    (IO.get()->*save.Save)(&s);
    EXPECT_FALSE(IO->AbortFlag);
    ends.push_back(s.Position());
  }
  const Bytes all = Contents(s);
  int64_t start = 0;
  for (size_t i = 0; i < std::size(saves); ++i) {
    SCOPED_TRACE(saves[i].Magic);
    EXPECT_EQ(std::memcmp(&all[size_t(start)], saves[i].Magic, 4), 0);
    EXPECT_EQ(all[size_t(start) + 4], 0);
    // The length is that of the data after the block, which ends where the
    // stream ends.
    EXPECT_EQ(BlockLength(all, size_t(start)), ends[i] - start - 12);
    start = ends[i];
  }
  EXPECT_EQ(s.Size(), ends.back());
  // The data after a block is the image written without one.
  {
    TImgIO plain;
    Gradient(plain.IEBitmap(), 5, 4);
    TMemoryStream j;
    plain.SaveJPEGStream(&j);
    const Bytes jpeg = Contents(j);
    ASSERT_EQ(ends[1] - ends[0] - 12, int64_t(jpeg.size()));
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.end(), all.begin() + ends[0] + 12));
  }

  // Loaded back in turn; each load leaves the stream at the next block.
  TImgIO in;
  in.StreamHeaders = true;
  s.SetPosition(0);
  EXPECT_EQ(in.LoadTIFFStream(&s), 1);
  EXPECT_EQ(in.IEBitmap()->Width(), 8);
  EXPECT_TRUE(Same(Pixel(in.IEBitmap(), 7, 3), TRGB{100, 120, 210}));
  EXPECT_EQ(s.Position(), ends[0]);
  in.LoadJPEGStream(&s);
  EXPECT_FALSE(in.AbortFlag);
  EXPECT_EQ(in.IEBitmap()->Width(), 5);
  EXPECT_EQ(s.Position(), ends[1]);
  EXPECT_EQ(in.LoadTIFFStream(&s), 1);
  EXPECT_FALSE(in.AbortFlag);
  EXPECT_EQ(in.IEBitmap()->Width(), 7);
  EXPECT_TRUE(Same(Pixel(in.IEBitmap(), 6, 3), TRGB{100, 120, 180}));
  EXPECT_EQ(s.Position(), ends[2]);
  in.LoadPCXStream(&s);
  EXPECT_FALSE(in.AbortFlag);
  EXPECT_EQ(in.IEBitmap()->Width(), 3);
  EXPECT_EQ(s.Position(), ends[3]);
}

TEST_F(ImgIOMethodsStreamHeaders, BlocksAreReadOnlyWhenTheyAreWhole) {
  TImgIO maker;
  Gradient(maker.IEBitmap(), 6, 3);
  TMemoryStream ms;
  maker.SaveJPEGStream(&ms);
  const Bytes jpeg = Contents(ms);
  ms.SetSize(0);
  maker.SavePCXStream(&ms);
  const Bytes pcx = Contents(ms);
  ms.SetSize(0);
  maker.SaveTIFFStream(&ms);
  const Bytes tiff = Contents(ms);
  const auto block = [](const char* Magic, int32_t Length, const Bytes& Data) {
    Bytes b(12, 0xAA);  // bytes 5 to 7 are not read
    std::memcpy(b.data(), Magic, std::strlen(Magic));
    if (std::strlen(Magic) < 5) b[std::strlen(Magic)] = 0;
    for (int i = 0; i < 4; ++i) b[size_t(8 + i)] = uint8_t(uint32_t(Length) >> (8 * i));
    b.insert(b.end(), Data.begin(), Data.end());
    return b;
  };
  const auto plus = [](Bytes A, const char* Tail) {
    A.insert(A.end(), Tail, Tail + std::strlen(Tail));
    return A;
  };
  Bytes oldPCX{'P', 'C', 'X', '?'};
  oldPCX.insert(oldPCX.end(), pcx.begin(), pcx.end());
  struct TCase {
    const char* Name;
    Bytes Data;
    int32_t Code;
    bool StreamHeaders;
    bool Loads;
    int64_t PositionAfter;  // -1: not checked
  };
  const int64_t jpegBlockEnd = 12 + int64_t(jpeg.size());
  const TCase cases[] = {
      {"JPEG from its first byte with StreamHeaders", jpeg, fcJPEG, true, true, -1},
      {"JFIF block recognised without StreamHeaders", plus(block("JFIF", int32_t(jpeg.size()), jpeg), "next"), fcJPEG,
       false, true, jpegBlockEnd},
      {"old 4-byte PCX header", oldPCX, fcPCX, true, true, -1},
      {"PCX2 block", plus(block("PCX2", int32_t(pcx.size()), pcx), "next"), fcPCX, true, true,
       12 + int64_t(pcx.size())},
      {"wrong TIFF magic", block("TIFX", int32_t(tiff.size()), tiff), fcTIFF, true, false, 12},
      {"TIFF magic of five letters", block("TIFFF", int32_t(tiff.size()), tiff), fcTIFF, true, false, 12},
      {"wrong PCX magic", block("XPC2", int32_t(pcx.size()), pcx), fcPCX, true, false, 12},
      {"negative length", block("TIFF", -5, tiff), fcTIFF, true, false, 12},
      {"length past the stream", block("JFIF", int32_t(jpeg.size()) + 1, jpeg), fcJPEG, false, false, 12},
      {"block cut short", Bytes{'T', 'I', 'F', 'F', 0, 0}, fcTIFF, true, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    IO->StreamHeaders = c.StreamHeaders;
    IO->Params().FileType = kUnchanged;
    TIEMemStream s(c.Data.data(), int64_t(c.Data.size()));
    int32_t pages = -2;
    if (c.Code == fcTIFF)
      pages = IO->LoadTIFFStream(&s);
    else if (c.Code == fcPCX)
      IO->LoadPCXStream(&s);
    else
      IO->LoadJPEGStream(&s);
    EXPECT_EQ(Log->Finished.load(), 1);
    EXPECT_EQ(IO->AbortFlag.load(), !c.Loads);
    EXPECT_EQ(Bitmap()->Width(), c.Loads ? 6 : 0);
    if (c.Code == fcTIFF) {
      EXPECT_EQ(pages, c.Loads ? 1 : 0);
    }
    if (c.Code != fcJPEG && !c.Loads) {
      EXPECT_EQ(IO->Params().FileType, kUnchanged);  // ended before the tail
    }
    if (c.PositionAfter >= 0) {
      EXPECT_EQ(s.Position(), c.PositionAfter);
    }
  }
}

TEST_F(ImgIOMethodsStreamHeaders, AFailedPCXSaveLeavesTheReservedBytes) {
  IO->StreamHeaders = true;
  Gradient(Bitmap(), 6, 40);
  TMemoryStream s;
  s.WriteBuffer("ab", 2);
  IO->OnProgress = [this](TObject*, int32_t Per) {
    if (Per > 0 && Per < 100) IO->AbortFlag = true;
  };
  IO->SavePCXStream(&s);
  EXPECT_TRUE(IO->AbortFlag);
  const Bytes b = Contents(s);
  ASSERT_GE(b.size(), 14u);
  EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 14), Bytes(12, 0));  // no magic, no length
}

// ---- GIF composition --------------------------------------------------------------------------

class ImgIOMethodsGIF : public ImgIOMethodsTest {
 public:
  // black, white, red, green, blue, yellow, magenta, cyan
  static std::vector<giftest::TRgb3> Table() {
    return {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
            {0, 0, 255}, {255, 255, 0},   {255, 0, 255}, {0, 255, 255}};
  }
  // A 4 x 3 screen on white: frame 0 red at (0, 0) 3 x 2 with the given
  // disposal; frame 1 at (1, 1) 2 x 2, green with one transparent pixel at
  // (2, 1); frame 2 blue over the whole screen. Broken: frame 2's image
  // data has a code size no decoder takes.
  static Bytes ThreeFrames(uint8_t Disposal0 = 0, bool Broken = false) {
    giftest::TGifBuilder b(4, 3, Table(), "GIF89a", 1);
    b.Control(uint8_t(Disposal0 << 2), 10, 0).Image(0, 0, 3, 2, Bytes(6, 2));
    b.Control(0x01, 10, 7).Image(1, 1, 2, 2, {3, 7, 3, 3});
    if (Broken) return b.Control(0, 10, 0).Raw({0x2C, 0, 0, 0, 0, 4, 0, 3, 0, 0, 12, 1, 0xFF, 0}).Done();
    b.Control(0, 10, 0).Image(0, 0, 4, 3, Bytes(12, 4));
    return b.Done();
  }
  int32_t Load(const Bytes& Gif, int32_t Index) {
    IO->Params().GIFImageIndex = Index;
    TIEMemStream s(Gif.data(), int64_t(Gif.size()));
    return IO->LoadGIFStream(&s);
  }
  // The colour and alpha of a pixel of the working bitmap.
  std::pair<TRGB, int> At(int32_t X, int32_t Y) {
    return {Pixel(Bitmap(), X, Y), Bitmap()->HasAlphaChannel() ? Bitmap()->AlphaChannel()->GetPixel8(X, Y) : -1};
  }
};

constexpr TRGB kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST_F(ImgIOMethodsGIF, FramesAreComposedOnTheLogicalScreen) {
  struct TPixel {
    int32_t X, Y;
    TRGB Colour;
    int Alpha;
  };
  struct TCase {
    const char* Name;
    uint8_t Disposal0;
    int32_t Index;
    std::vector<TPixel> Pixels;
  };
  const TCase cases[] = {
      {"frame 1 over frame 0",
       0,
       1,
       {{0, 0, kRed, 255},
        {1, 1, kGreen, 255},
        {2, 1, kRed, 255},
        {1, 2, kGreen, 255},
        {3, 0, kWhite, 0},
        {0, 2, kWhite, 0}}},
      {"frame 0 restored to the background",
       2,
       1,
       {{0, 0, kWhite, 0}, {1, 1, kGreen, 255}, {2, 1, kWhite, 0}, {2, 2, kGreen, 255}, {3, 2, kWhite, 0}}},
      // Before the first frame the screen was background, transparent.
      {"frame 0 restored to what was before it",
       3,
       1,
       {{0, 0, kWhite, 0}, {1, 1, kGreen, 255}, {2, 1, kWhite, 0}, {2, 2, kGreen, 255}, {3, 2, kWhite, 0}}},
      {"first frame alone on the screen", 0, 0, {{0, 0, kRed, 255}, {2, 1, kRed, 255}, {3, 2, kWhite, 0}}},
      {"negative index: every frame", 0, -1, {{0, 0, kBlue, 255}, {3, 2, kBlue, 255}}},
      {"index past the last frame: every frame", 0, 99, {{1, 1, kBlue, 255}, {3, 0, kBlue, 255}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    EXPECT_EQ(Load(ThreeFrames(c.Disposal0), c.Index), 3);
    EXPECT_FALSE(IO->AbortFlag);
    EXPECT_EQ(Log->Finished.load(), 1);
    EXPECT_EQ(IO->Params().GIFImageIndex, c.Index);
    EXPECT_EQ(IO->Params().FileType, fcGIF);
    ASSERT_EQ(Bitmap()->Width(), 4);
    ASSERT_EQ(Bitmap()->Height(), 3);
    EXPECT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
    for (const TPixel& p : c.Pixels) {
      SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
      const auto [colour, alpha] = At(p.X, p.Y);
      EXPECT_TRUE(Same(colour, p.Colour));
      EXPECT_EQ(alpha, p.Alpha);
    }
    EXPECT_EQ(IO->GetBackground(), 0xFFFFFF);  // the screen's background colour
  }
}

TEST_F(ImgIOMethodsGIF, FromAFileTheCountAndTheNameAreKept) {
  const Bytes gif = ThreeFrames();
  IEWriteBytesFile(Dir.File("anim.gif"), gif);
  IO->Params().GIFImageIndex = 1;
  EXPECT_EQ(IO->LoadGIFFile(Dir.File("anim.gif")), 3);
  EXPECT_EQ(IO->Params().GIFImageIndex, 1);
  EXPECT_EQ(IO->Params().FileName, Dir.File("anim.gif"));
  EXPECT_TRUE(Same(At(2, 1).first, kRed));
  EXPECT_TRUE(Log->FinishAfterProgress);
}

TEST_F(ImgIOMethodsGIF, ASingleFrameIsTheFrameWithItsMask) {
  giftest::TGifBuilder b(4, 4, Table(), "GIF89a", 1);
  b.Control(0x01, 0, 7).Image(1, 1, 2, 2, {2, 7, 3, 3});
  EXPECT_EQ(Load(b.Done(), 0), 1);
  ASSERT_EQ(Bitmap()->Width(), 2);  // the frame, not the screen
  ASSERT_TRUE(Bitmap()->HasAlphaChannel());
  EXPECT_EQ(At(0, 0).second, 255);
  EXPECT_EQ(At(1, 0).second, 0);
  EXPECT_TRUE(Same(At(0, 1).first, kGreen));
}

TEST_F(ImgIOMethodsGIF, ABlackAndWhiteFrameOverColourStaysInColour) {
  giftest::TGifBuilder b(4, 3, Table(), "GIF89a", 1);
  b.Control(0, 0, 0).Image(0, 0, 4, 3, Bytes(12, 2));
  b.Control(0, 0, 0).Image(0, 0, 2, 1, {0, 1}, false, {{0, 0, 0}, {255, 255, 255}}, 2);
  EXPECT_EQ(Load(b.Done(), 1), 2);
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
  EXPECT_TRUE(Same(At(0, 0).first, kBlack));
  EXPECT_TRUE(Same(At(1, 0).first, kWhite));
  EXPECT_TRUE(Same(At(3, 2).first, kRed));  // not thresholded to black or white
  // Alone, a black-and-white frame stays 1-bit.
  giftest::TGifBuilder one(2, 1, {{0, 0, 0}, {255, 255, 255}});
  one.Image(0, 0, 2, 1, {0, 1}, false, {}, 2);
  Load(one.Done(), 0);
  EXPECT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie1g);
}

TEST_F(ImgIOMethodsGIF, TheCanvasGrowsWithoutLosingWhatItHolds) {
  // Frame 0 is taller than the screen, frame 1 wider: the canvas becomes
  // 4 x 4, frame 0's lower rows kept; the new area is background, opaque.
  giftest::TGifBuilder b(2, 2, Table(), "GIF89a", 1);
  b.Image(0, 0, 2, 4, Bytes(8, 2)).Image(0, 0, 4, 1, Bytes(4, 3));
  EXPECT_EQ(Load(b.Done(), 1), 2);
  ASSERT_EQ(Bitmap()->Width(), 4);
  ASSERT_EQ(Bitmap()->Height(), 4);
  EXPECT_TRUE(Same(At(0, 3).first, kRed));
  EXPECT_TRUE(Same(At(3, 0).first, kGreen));
  EXPECT_TRUE(Same(At(3, 3).first, kWhite));
  EXPECT_EQ(At(3, 3).second, 255);
}

TEST_F(ImgIOMethodsGIF, AFailedFrameKeepsTheLastComposedResult) {
  ASSERT_EQ(Load(ThreeFrames(), 1), 3);
  std::vector<std::pair<TRGB, int>> expected;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) expected.push_back(At(x, y));
  Fresh();
  Load(ThreeFrames(0, true), -1);
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_EQ(IO->Params().FileType, fcGIF);
  EXPECT_EQ(IO->Params().GIFImageIndex, -1);
  ASSERT_EQ(Bitmap()->Width(), 4);
  size_t i = 0;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x, ++i) {
      const auto got = At(x, y);
      EXPECT_TRUE(Same(got.first, expected[i].first)) << x << "," << y;
      EXPECT_EQ(got.second, expected[i].second) << x << "," << y;
    }
}

// A page drawn over a frame of which only part could be decoded is a part
// picture too; the next load starts clean.
TEST_F(ImgIOMethodsGIF, PagesOverAFramePartlyDecodedSaySo) {
  // Frame 1 meets a code it cannot decode after two pixels.
  giflzwtest::TCodeWriter codes(3);
  codes.Clear();
  codes.Data(3);
  codes.Data(3);
  codes.Data(30);  // next is 10
  codes.End();
  giftest::TGifBuilder damaged(4, 3, Table(), "GIF89a", 1);
  damaged.Image(0, 0, 4, 3, Bytes(12, 2)).Raw({0x2C, 1, 0, 1, 0, 2, 0, 2, 0, 0}).Raw(codes.Bytes());
  damaged.Image(0, 0, 1, 1, {4});
  const Bytes withBadCode = damaged.Done();
  // Frame 1 of 30 x 20 noisy pixels, cut in the middle of its data.
  Bytes noise(600);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 7 + i / 13 * 5) % 8);
  giftest::TGifBuilder cutFile(30, 20, Table(), "GIF89a", 1);
  const size_t before = cutFile.Image(0, 0, 30, 20, Bytes(600, 2)).Current().size();
  Bytes cut = cutFile.Image(0, 0, 30, 20, noise).Current();
  cut.resize(before + (cut.size() - before) / 2);

  const struct {
    const Bytes* File;
    int32_t Page;
    TIELoadDamage Damage;
  } cases[] = {
      {&withBadCode, 0, TIELoadDamage::ldNone},    {&withBadCode, 1, TIELoadDamage::ldDamaged},
      {&withBadCode, 2, TIELoadDamage::ldDamaged}, {&withBadCode, 0, TIELoadDamage::ldNone},
      {&cut, 1, TIELoadDamage::ldCutShort},        {&cut, 0, TIELoadDamage::ldNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.File == &cut ? "cut, page " : "bad code, page ") << c.Page);
    EXPECT_EQ(Load(*c.File, c.Page), c.File == &cut ? 2 : 3);
    EXPECT_FALSE(IO->AbortFlag);
    EXPECT_EQ(IO->Params().LoadDamage, c.Damage);
  }
  // What was decoded of the damaged frame is drawn.
  Load(withBadCode, 1);
  EXPECT_TRUE(Same(At(1, 1).first, kGreen));
  EXPECT_TRUE(Same(At(2, 1).first, kGreen));
  EXPECT_TRUE(Same(At(1, 2).first, kBlack));  // never reached: index 0
  Load(cut, 1);
  EXPECT_TRUE(Same(At(0, 0).first, kBlack));             // noise index 0
  EXPECT_TRUE(Same(At(1, 0).first, TRGB{255, 255, 0}));  // index 7, cyan
}

// Four frames on a 6 x 5 screen with the given disposals: 0 red over the
// screen, 1 green at (1, 1) with a hole, then a comment, 2 blue at (2, 0),
// 3 yellow at (0, 2) with a hole.
Bytes FourFrames(const std::array<uint8_t, 4>& Disposals) {
  giftest::TGifBuilder b(6, 5, ImgIOMethodsGIF::Table(), "GIF89a", 1);
  b.Control(uint8_t(Disposals[0] << 2), 10, 0).Image(0, 0, 6, 5, Bytes(30, 2));
  b.Control(uint8_t(Disposals[1] << 2 | 1), 10, 7).Image(1, 1, 3, 3, {3, 3, 3, 3, 7, 3, 3, 3, 3});
  b.Comment({"made here"});
  b.Control(uint8_t(Disposals[2] << 2), 10, 0).Image(2, 0, 3, 4, Bytes(12, 4));
  b.Control(uint8_t(Disposals[3] << 2 | 1), 10, 7).Image(0, 2, 4, 2, {5, 7, 5, 5, 5, 5, 7, 5});
  return b.Done();
}

// What a load left: the picture, its alpha and the record's fields.
struct TPage {
  int32_t Count = 0;
  bool Aborted = false;
  Bytes Pixels, Alpha;
  TIEPixelFormat Format = TIEPixelFormat::ienull;
  int32_t Width = 0, Height = 0, XPos = 0, YPos = 0, Comments = 0, Disposal = 0;
  TIELoadDamage Damage = TIELoadDamage::ldNone;
  bool Missing = false;
  bool operator==(const TPage&) const = default;
};

TPage Page(TImgIO& IO, int32_t Count) {
  TPage p;
  TIEBitmap* b = IO.IEBitmap();
  p.Count = Count;
  p.Aborted = IO.AbortFlag;
  p.Format = b->PixelFormat();
  for (int32_t y = 0; y < b->Height(); ++y)
    for (int32_t x = 0; x < b->Width(); ++x) {
      const TRGB c = Pixel(b, x, y);
      p.Pixels.insert(p.Pixels.end(), {c.r, c.g, c.b});
      p.Alpha.push_back(b->HasAlphaChannel() ? b->AlphaChannel()->GetPixel8(x, y) : 255);
    }
  const TIOParamsVals& r = IO.Params();
  p.Width = r.Width;
  p.Height = r.Height;
  p.XPos = r.GIFXPos;
  p.YPos = r.GIFYPos;
  p.Comments = r.GIFComments.Count();
  p.Disposal = r.GIFDisposal;
  p.Damage = r.LoadDamage;
  p.Missing = r.LoadPagesMissing;
  return p;
}

// Page K of Gif loaded on its own, from bytes the component cannot keep
// anything of.
TPage FreshPage(const Bytes& Gif, int32_t K) {
  TImgIO io;
  io.Params().GIFImageIndex = K;
  TIEMemStream s(Gif.data(), int64_t(Gif.size()));
  const int32_t count = io.LoadGIFStream(&s);
  return Page(io, count);
}

std::atomic<int32_t> gDecodedFrames{0};

TIEGIFLZWEnd CountingDecoder(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Data) {
  ++gDecodedFrames;
  return IEGIFLZWDecode(Stream, Height, Width, Interlaced, Data);
}

// The pages of one stream read in order, as the batch reads them, decode
// each frame once and equal the pages loaded on their own, for every way of
// disposing of a frame; read in any other order they are composed again
// from the first frame and still equal. The comment is there once.
TEST_F(ImgIOMethodsGIF, PagesReadInOrderDecodeEachFrameOnce) {
  const std::array<uint8_t, 4> disposals[] = {{0, 0, 0, 0}, {1, 2, 2, 1}, {3, 3, 3, 3}, {2, 3, 0, 3}, {0, 3, 2, 2}};
  const std::vector<int32_t> orders[] = {{0, 1, 2, 3}, {1, 2, 3}, {2, 1, 3, 0, 2}, {1, 1, -1, 0, 3, 9}};
  for (const auto& d : disposals) {
    const Bytes gif = FourFrames(d);
    std::vector<TPage> alone;
    for (int32_t k = 0; k < 4; ++k) {
      alone.push_back(FreshPage(gif, k));
      ASSERT_FALSE(alone.back().Aborted);
      EXPECT_EQ(alone.back().Comments, 1);
    }
    alone.push_back(alone[3]);  // an index out of range composes every frame
    for (const auto& order : orders) {
      SCOPED_TRACE(testing::Message() << "disposals " << int(d[0]) << int(d[1]) << int(d[2]) << int(d[3])
                                      << ", first page " << order[0]);
      Fresh();
      TMemoryStream s;
      s.WriteBuffer(gif.data(), int64_t(gif.size()));
      IO->Params().GIFLZWDecoder = CountingDecoder;
      gDecodedFrames = 0;
      for (const int32_t k : order) {
        IO->Params().GIFImageIndex = k;
        s.SetPosition(0);
        const int32_t count = IO->LoadGIFStream(&s);
        EXPECT_TRUE(Page(*IO, count) == alone[size_t(k < 0 || k > 3 ? 4 : k)]) << "page " << k;
        EXPECT_EQ(s.Position(), s.Size());  // after the trailer, where a walk through the file ends
      }
      if (std::is_sorted(order.begin(), order.end())) {
        EXPECT_EQ(gDecodedFrames.load(), 4);
      }
    }
  }
}

// Bytes of a stream changed between two loads, or another stream in its
// place, are read afresh: also bytes written through a block handed out
// before the first load, which the stream cannot see.
TEST_F(ImgIOMethodsGIF, AChangedStreamIsComposedAfresh) {
  const Bytes a = FourFrames({0, 1, 3, 0});
  Bytes b = a;
  b[13 + 3 * 3] = 0x80;  // the global table's green
  const TPage page2 = FreshPage(b, 2);
  const auto load = [&](TStream& S, int32_t K) {
    IO->Params().GIFImageIndex = K;
    S.SetPosition(0);
    return Page(*IO, IO->LoadGIFStream(&S));
  };
  void* early = nullptr;
  const struct {
    const char* Name;
    std::function<void(TMemoryStream&)> Change;
    bool HandedOutBefore = false;
  } changes[] = {
      {"written", [&](TMemoryStream& S) { S.WriteBuffer(b.data(), int64_t(b.size())); }},
      {"through its memory", [&](TMemoryStream& S) { std::memcpy(S.Memory(), b.data(), b.size()); }},
      {"through its memory handed out before", [&](TMemoryStream&) { std::memcpy(early, b.data(), b.size()); }, true},
      {"loaded again",
       [&](TMemoryStream& S) {
         TIEMemStream from(b.data(), int64_t(b.size()));
         S.LoadFromStream(&from);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.Name);
    Fresh();
    TMemoryStream s;
    s.WriteBuffer(a.data(), int64_t(a.size()));
    if (c.HandedOutBefore) early = s.Memory();
    EXPECT_TRUE(load(s, 1) == FreshPage(a, 1));
    s.SetPosition(0);
    c.Change(s);
    EXPECT_TRUE(load(s, 2) == page2);
  }
  // A stream made in the place of one freed.
  Fresh();
  auto first = std::make_unique<TMemoryStream>();
  first->WriteBuffer(a.data(), int64_t(a.size()));
  EXPECT_TRUE(load(*first, 1) == FreshPage(a, 1));
  first.reset();
  TMemoryStream second;
  second.WriteBuffer(b.data(), int64_t(b.size()));
  EXPECT_TRUE(load(second, 2) == page2);
}

// An animation cut in an extension or in a descriptor: each page it still
// holds is the whole file's page, and every page says that later ones are
// missing. Cut between blocks (before a frame's control extension, or before
// the trailer) it is an animation without its trailer, whole as far as
// anything can tell.
TEST_F(ImgIOMethodsGIF, ACutAnimationKeepsItsPagesAndSaysTheRestAreMissing) {
  const Bytes whole = FourFrames({0, 3, 2, 0});
  // Frame 2's control extension follows the comment's text and terminator.
  const std::string text = "made here";
  const size_t control2 =
      size_t(std::search(whole.begin(), whole.end(), text.begin(), text.end()) - whole.begin()) + text.size() + 1;
  const struct {
    const char* Name;
    size_t Size;
    int32_t Pages;
    bool Missing;
  } cases[] = {
      {"without its trailer", whole.size() - 1, 4, false},
      {"between frames", control2, 2, false},
      {"in a control extension", control2 + 3, 2, true},
      {"in a descriptor", control2 + 8 + 5, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes cut(whole.begin(), whole.begin() + long(c.Size));
    Fresh();
    TMemoryStream s;
    s.WriteBuffer(cut.data(), int64_t(cut.size()));
    for (int32_t k = 0; k < c.Pages; ++k) {
      IO->Params().GIFImageIndex = k;
      s.SetPosition(0);
      TPage page = Page(*IO, IO->LoadGIFStream(&s));
      EXPECT_EQ(page.Count, c.Pages);
      EXPECT_EQ(page.Missing, c.Missing);
      page.Missing = false;
      page.Count = 4;
      EXPECT_TRUE(page == FreshPage(whole, k)) << "page " << k;
    }
  }
  EXPECT_FALSE(FreshPage(whole, 0).Missing);
}

// The logical screen is composed whatever the file's size, a few bytes of
// frames on a large background; one too large to hold is refused in the
// words of every reader.
TEST_F(ImgIOMethodsGIF, AScreenIsComposedUnlessTooLargeToHold) {
  const struct {
    int32_t Width, Height;
    bool Held;
  } cases[] = {{3000, 3000, true}, {40000, 40000, false}, {65000, 30000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
    giftest::TGifBuilder b(c.Width, c.Height, Table());
    b.Image(0, 0, 1, 1, {2}).Image(5, 7, 1, 1, {3});
    const Bytes gif = b.Done();
    for (int32_t page = 0; page < 2; ++page) {
      Log->Finished = 0;
      const int32_t count = Load(gif, page);
      EXPECT_EQ(Log->Finished.load(), 1);
      ASSERT_EQ(IO->AbortFlag, !c.Held);
      if (!c.Held) {
        EXPECT_EQ(IO->Params().LoadFailure, IETooLargeText("GIF", c.Width, c.Height));
        continue;
      }
      EXPECT_EQ(count, 2);
      ASSERT_EQ(Bitmap()->Width(), c.Width);
      ASSERT_EQ(Bitmap()->Height(), c.Height);
      EXPECT_EQ(At(0, 0).first, kRed);
      EXPECT_EQ(At(5, 7).first, page == 1 ? kGreen : kBlack);  // the background is entry 0
    }
  }
}

// Cut anywhere from the end of its header to its first frame's code size, a
// GIF says it is cut short; the pages before a cut further on are kept.
TEST_F(ImgIOMethodsGIF, AFileCutBeforeItsFirstFrameIsCutShort) {
  giftest::TGifBuilder b(4, 3, Table(), "GIF89a", 1);
  b.Control(0, 10, 0);
  const size_t codeSize = b.Current().size() + 10;  // after the descriptor
  b.Image(0, 0, 3, 2, Bytes(6, 2));
  const size_t second = b.Current().size();
  b.Control(0, 10, 0).Image(0, 0, 4, 3, Bytes(12, 4));
  const Bytes whole = b.Done();
  for (size_t size = 13; size <= codeSize + 1; ++size) {
    SCOPED_TRACE(size);
    Load(Bytes(whole.begin(), whole.begin() + long(size)), 0);
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_EQ(IO->Params().LoadFailure, "the GIF file is cut short");
  }
  // Within the second frame's head: the first page is there, the rest named.
  for (const size_t size : {second + 3, second + 12}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Load(Bytes(whole.begin(), whole.begin() + long(size)), 0), 1);
    EXPECT_FALSE(IO->AbortFlag);
    EXPECT_TRUE(IO->Params().LoadPagesMissing);
  }
}

// ---- EXIF normalisation and JPEG segments --------------------------------------------------

class ImgIOMethodsEXIF : public ImgIOMethodsTest {};

// One rule for every saver of EXIF fields, the JPEG stream's too.
TEST_F(ImgIOMethodsEXIF, JPEGAndTIFFSaversNormaliseTheFields) {
  struct TCase {
    const char* Name;
    bool HasEXIF;
    const char* Version;
    int32_t Orientation;
    double XRes;
    int32_t Unit;
    const char* NewVersion;
    int32_t NewOrientation;
    double NewXRes;
    int32_t NewDpiX;
    int32_t NewUnit;
  };
  const TCase cases[] = {
      {"valid fields stay", true, "0220", 6, 150, 3, "0220", 6, 150, 300, 3},
      {"no version: none made up", true, "", 1, 150, 2, "", 1, 150, 300, 2},
      {"version 9 or less", true, "0001", 1, 150, 2, "0210", 1, 150, 300, 2},
      {"version not a number", true, "abcd", 1, 150, 2, "0210", 1, 150, 300, 2},
      {"version of five letters", true, "02200", 1, 150, 2, "0210", 1, 150, 300, 2},
      {"no EXIF: the version is left", false, "", 1, 150, 2, "", 1, 150, 300, 2},
      {"orientation 0", false, "", 0, 150, 2, "", 1, 150, 300, 2},
      {"orientation 9", false, "", 9, 150, 2, "", 1, 150, 300, 2},
      {"resolution 0 becomes 72, also DpiX", false, "", 1, 0, 2, "", 1, 72, 72, 2},
      {"negative resolution", true, "0230", 1, -3, 2, "0230", 1, 72, 72, 2},
      {"unit 0", false, "", 1, 150, 0, "", 1, 150, 300, 2},
  };
  enum TSaver { svJPEGFile, svJPEGStream, svTIFFFile };
  for (const TSaver saver : {svJPEGFile, svJPEGStream, svTIFFFile}) {
    const bool tiff = saver == svTIFFFile;
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Name
                                      << (tiff                    ? " (TIFF)"
                                          : saver == svJPEGStream ? " (stream)"
                                                                  : " (JPEG)"));
      Fresh();
      Gradient(Bitmap(), 7, 5);
      TIOParamsVals& p = IO->Params();
      p.HasEXIFData = c.HasEXIF;
      p.EXIFVersion = c.Version;
      p.EXIFOrientation = p.TIFFOrientation = c.Orientation;
      p.EXIFXResolution = c.XRes;
      p.EXIFYResolution = 150;
      p.EXIFResolutionUnit = c.Unit;
      p.DpiX = p.DpiY = 300;
      TMemoryStream stream;
      if (tiff)
        IO->SaveTIFFFile(Dir.File("n.tif"));
      else if (saver == svJPEGStream)
        IO->SaveJPEGStream(&stream);
      else
        IO->SaveJPEGFile(Dir.File("n.jpg"));
      EXPECT_FALSE(IO->AbortFlag);
      EXPECT_EQ(p.EXIFVersion, c.NewVersion);
      EXPECT_EQ(p.EXIFOrientation, c.NewOrientation);
      EXPECT_EQ(p.TIFFOrientation, c.NewOrientation);
      EXPECT_EQ(p.EXIFXResolution, c.NewXRes);
      EXPECT_EQ(p.DpiX, c.NewDpiX);
      EXPECT_EQ(p.EXIFResolutionUnit, c.NewUnit);
      EXPECT_EQ(p.EXIFImageWidth, 7);
      EXPECT_EQ(p.EXIFImageHeight, 5);
      if (!tiff && c.HasEXIF) {
        // What was normalised is what the file holds.
        TImgIO back;
        stream.SetPosition(0);
        saver == svJPEGStream ? back.LoadJPEGStream(&stream) : back.LoadJPEGFile(Dir.File("n.jpg"));
        EXPECT_TRUE(back.Params().HasEXIFData);
        EXPECT_EQ(back.Params().EXIFVersion, c.NewVersion);
        EXPECT_EQ(back.Params().EXIFOrientation, c.NewOrientation);
      }
    }
  }
}

TEST_F(ImgIOMethodsEXIF, JPEGSaversKeepOneIPTCAndOneEXIFSegment) {
  const std::string name = Dir.File("m.jpg");
  Gradient(Bitmap(), 6, 4);
  IO->Params().IPTCInfo.AddItem(2, 5, 5, "title");
  IO->Params().IPTCInfo.AddItem(2, 120, 7, "caption");
  IO->SaveJPEGFile(name);
  IO->SaveJPEGFile(name);
  EXPECT_EQ(Count(MarkerCodes(FileBytes(name)), 0xED), 1u);
  EXPECT_EQ(IO->Params().JPEGMarkers.Count(), 1);

  // Loaded, the segment comes back; emptied, it is removed.
  Fresh();
  IO->LoadJPEGFile(name);
  ASSERT_EQ(IO->Params().IPTCInfo.Count(), 2);
  EXPECT_GE(IO->Params().JPEGMarkers.IndexOf(0xED), 0);
  IO->Params().IPTCInfo.Clear();  // Changed, no items
  IO->SaveJPEGFile(name);
  EXPECT_EQ(IO->Params().JPEGMarkers.IndexOf(0xED), -1);
  EXPECT_EQ(Count(MarkerCodes(FileBytes(name)), 0xED), 0u);

  // With EXIF data an APP1 of another kind (XMP) is kept and the EXIF block
  // is written beside it, once.
  Fresh();
  Gradient(Bitmap(), 6, 4);
  const char xmp[] = "http://ns.adobe.com/xap/1.0/";
  IO->Params().JPEGMarkers.AddMarker(0xE1, xmp, int32_t(sizeof xmp));
  IO->Params().HasEXIFData = true;
  IO->Params().EXIFMake = "Maker";
  TMemoryStream s;
  IO->SaveJPEGStream(&s);
  ASSERT_EQ(IO->Params().JPEGMarkers.Count(), 2);
  EXPECT_EQ(std::memcmp(IO->Params().JPEGMarkers.MarkerData(0), xmp, sizeof xmp), 0);
  EXPECT_EQ(std::memcmp(IO->Params().JPEGMarkers.MarkerData(1), "Exif\0\0", 6), 0);
  EXPECT_EQ(Count(MarkerCodes(Contents(s)), 0xE1), 2u);
  TImgIO back;
  s.SetPosition(0);
  back.LoadJPEGStream(&s);
  EXPECT_EQ(back.Params().EXIFMake, "Maker");
}

// A JPEG read with its EXIF block, written with the source's own metadata:
// the raw block (its maker note included, which no EXIF field holds) patched
// to the resolution and size written and to orientation 1 when the reader
// turned the picture, then the source's IPTC and comment segments; file and
// stream get the same bytes. Without metadata none of it is written, and a
// record not read from a JPEG writes its own fields.
TEST_F(ImgIOMethodsEXIF, TheJPEGWriterKeepsTheSourcesOwnSegments) {
  exiftest::TTiffBuilder tiff(true);
  const int ifd0 = tiff.AddIfd();
  tiff.Ascii(ifd0, 0x010F, "Maker");
  tiff.Short(ifd0, 0x0112, 6);
  tiff.Rational(ifd0, 0x011A, 72, 1);
  tiff.Rational(ifd0, 0x011B, 72, 1);
  tiff.Short(ifd0, 0x0128, 2);
  const int exif = tiff.AddIfd();
  tiff.Link(ifd0, 0x8769, exif);
  tiff.Long(exif, 0xA002, 8);
  tiff.Long(exif, 0xA003, 4);
  tiff.Add(exif, 0x927C, ttUndefined, 18, "MAKER-NOTE-PRIVATE");
  const String app1 = exiftest::ExifApp1(tiff.Build());
  const String app13 = exiftest::Segment(0xED, String("Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0\0", 26));
  Gradient(Bitmap(), 8, 4);
  TMemoryStream plain;
  IO->SaveJPEGStream(&plain);
  String bytes(static_cast<const char*>(plain.Memory()), size_t(plain.Size()));
  bytes.insert(2, app1 + app13 + exiftest::Comment("kept comment"));
  const std::string source = Dir.File("source.jpg");
  exiftest::WriteFile(source, bytes);

  const auto save = [&](bool Upright, TIEJPEGMetadata Metadata) {
    Fresh();
    IO->Params().JPEGAdjustOrientation = Upright;
    IO->LoadJPEGFile(source);
    EXPECT_FALSE(IO->AbortFlag);
    IO->Params().SetDpi(150);
    IO->Params().JPEGMetadata = Metadata;
    const std::string out = Dir.File("out.jpg");
    IO->SaveJPEGFile(out);
    TMemoryStream s;
    IO->SaveJPEGStream(&s);
    EXPECT_EQ(Contents(s), FileBytes(out)) << "file and stream";
    return exiftest::ReadFile(out);
  };
  const auto back = [](const String& Jpeg) {
    auto io = std::make_unique<TImgIO>();
    TMemoryStream s;
    s.WriteBuffer(Jpeg.data(), int64_t(Jpeg.size()));
    s.SetPosition(0);
    io->LoadJPEGStream(&s);
    return io;
  };

  const String kept = save(true, TIEJPEGMetadata::jmSource);
  const std::vector<int> markers = exiftest::Markers(kept);
  ASSERT_GE(markers.size(), 4u);
  EXPECT_EQ(std::vector<int>(markers.begin(), markers.begin() + 4), (std::vector<int>{0xE1, 0xED, 0xFE, 0xDB}));
  // The block keeps its length and its maker note where it was.
  EXPECT_EQ(kept.substr(2, app1.size()).find("MAKER-NOTE-PRIVATE"), app1.find("MAKER-NOTE-PRIVATE"));
  EXPECT_EQ(kept.substr(2 + app1.size(), app13.size()), app13);
  {
    const auto io = back(kept);
    const TIOParamsVals& p = io->Params();
    EXPECT_EQ(p.EXIFMake, "Maker");
    EXPECT_EQ(p.EXIFOrientation, 1);
    EXPECT_EQ(p.EXIFXResolution, 150);
    EXPECT_EQ(p.EXIFYResolution, 150);
    EXPECT_EQ(p.EXIFImageWidth, 4);
    EXPECT_EQ(p.EXIFImageHeight, 8);
    EXPECT_EQ(io->IEBitmap()->Width(), 4);
  }
  // Read as stored, the picture keeps its orientation tag.
  EXPECT_EQ(back(save(false, TIEJPEGMetadata::jmSource))->Params().EXIFOrientation, 6);

  const std::vector<int> bare = exiftest::Markers(save(true, TIEJPEGMetadata::jmNone));
  for (const int m : {0xE1, 0xED, 0xFE}) EXPECT_EQ(std::count(bare.begin(), bare.end(), m), 0) << m;

  Fresh();
  Gradient(Bitmap(), 6, 4);
  IO->Params().FileType = fcPNG;
  IO->Params().HasEXIFData = true;
  IO->Params().EXIFMake = "Record";
  IO->Params().JPEGMetadata = TIEJPEGMetadata::jmSource;
  TMemoryStream own;
  IO->SaveJPEGStream(&own);
  EXPECT_EQ(back(String(static_cast<const char*>(own.Memory()), size_t(own.Size())))->Params().EXIFMake, "Record");
}

// ---- Writer conversions -------------------------------------------------------------------------

class ImgIOMethodsConversion : public ImgIOMethodsTest {};

TEST_F(ImgIOMethodsConversion, PXMFileKeeps48BitsWhileTheStreamConverts) {
  const auto rgb48 = [this] {
    Bitmap()->Allocate(3, 2, TIEPixelFormat::ieRGB48);
    Bitmap()->SetPixelRGB48(0, 0, TRGB48{65535, 1000, 7});
  };
  const auto has65535 = [](const Bytes& B) {
    const std::string head(B.begin(), B.begin() + std::min<size_t>(B.size(), 20));
    return head.find("65535") != std::string::npos;
  };
  rgb48();
  IO->SavePXMFile(Dir.File("p.ppm"));
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ieRGB48);
  EXPECT_TRUE(has65535(FileBytes(Dir.File("p.ppm"))));
  TMemoryStream s;
  IO->SavePXMStream(&s);
  EXPECT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);  // converted in place, and stays
  EXPECT_FALSE(has65535(Contents(s)));
}

TEST_F(ImgIOMethodsConversion, WritersGetWhatTheirTableSays) {
  // Icons: the sizes up to the first width of 0.
  Gradient(Bitmap(), 40, 40);
  auto& sizes = IO->Params().ICOSizes;
  sizes.fill(TIEICOSize{});
  sizes[0] = {32, 32};
  sizes[1] = {16, 16};
  sizes[3] = {48, 48};
  IO->Params().ICOBitCounts.fill(24);
  TMemoryStream ico;
  IO->SaveICOStream(&ico);
  ico.SetPosition(0);
  EXPECT_EQ(IEICOImageCount(&ico), 2);
  IO->SaveICOFile(Dir.File("i.ico"));
  TFileStream icoFile(Dir.File("i.ico"), fmOpenRead);
  EXPECT_EQ(IEICOImageCount(&icoFile), 2);

  // DCX: a stream holding two pages holds one afterwards.
  TMemoryStream dcx;
  {
    std::atomic<bool> abort{false};
    TIECodecProgress pr;
    pr.AbortFlag = &abort;
    IEEncodeDCX(&dcx, Bitmap(), IO->Params(), pr);
    IEEncodeDCX(&dcx, Bitmap(), IO->Params(), pr);
    dcx.SetPosition(0);
    ASSERT_EQ(IEDCXPageCount(&dcx), 2);
    IEWriteBytesFile(Dir.File("d.dcx"), Contents(dcx));
  }
  dcx.SetPosition(dcx.Size());
  IO->SaveDCXStream(&dcx);
  EXPECT_FALSE(IO->AbortFlag);
  dcx.SetPosition(0);
  EXPECT_EQ(IEDCXPageCount(&dcx), 1);
  IO->SaveDCXFile(Dir.File("d.dcx"));
  TFileStream dcxFile(Dir.File("d.dcx"), fmOpenRead);
  EXPECT_EQ(IEDCXPageCount(&dcxFile), 1);

  // PNG: alpha is written only for a bitmap with an alpha channel (colour
  // type at byte 25: 6 with alpha, 2 without).
  for (const bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
    Gradient(Bitmap(), 4, 4);
    if (alpha) Bitmap()->AlphaChannel()->SetPixel8(1, 1, 0);
    TMemoryStream png;
    IO->SavePNGStream(&png);
    const Bytes b = Contents(png);
    ASSERT_GT(b.size(), 26u);
    EXPECT_EQ(b[25], alpha ? 6 : 2);
    TImgIO back;
    png.SetPosition(0);
    back.LoadPNGStream(&png);
    ASSERT_TRUE(back.IEBitmap()->HasAlphaChannel());
    EXPECT_EQ(back.IEBitmap()->AlphaChannel()->GetPixel8(1, 1), alpha ? 0 : 255);
  }

  // JPEG converts a gray bitmap in place.
  Bitmap()->Allocate(4, 4, TIEPixelFormat::ie8g);
  TMemoryStream jpeg;
  IO->SaveJPEGStream(&jpeg);
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
}

// A picture of one colour written at 1 bit keeps its colour: every writer
// of one bit keeps a picture's two colours (here the colour and black or
// white) in its table.
TEST_F(ImgIOMethodsConversion, OneColourAtOneBitKeepsItsColour) {
  const int32_t writers[] = {fcGIF, fcBMP, fcPCX, fcPNG, fcTGA, fcTIFF};
  const TRGB black{0, 0, 0}, white{255, 255, 255};
  const TRGB colours[] = {TRGB{255, 0, 255}, TRGB{180, 250, 250}, black, white};
  for (const int32_t code : writers)
    for (const TRGB& colour : colours) {
      SCOPED_TRACE(testing::Message() << "format " << code << ", colour " << int(colour.r) << " " << int(colour.g)
                                      << " " << int(colour.b));
      Fresh();
      Bitmap()->Allocate(31, 17, TIEPixelFormat::ie24RGB);
      Bitmap()->Fill(TColor(colour.b << 16 | colour.g << 8 | colour.r));
      IO->Params().BitsPerSample = 1;
      IO->Params().SamplesPerPixel = 1;
      TMemoryStream s;
      IO->SaveToStream(&s, code);
      ASSERT_FALSE(IO->AbortFlag);
      TImgIO back;
      s.SetPosition(0);
      back.LoadFromStreamAs(&s, code);
      ASSERT_FALSE(back.AbortFlag);
      ASSERT_EQ(back.IEBitmap()->Width(), 31);
      TIEBitmap* b = back.IEBitmap();
      const std::vector<TRGB>& palette = back.Params().Palette;
      for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 31; ++x) {
          TRGB c = Pixel(b, x, y);
          // Read as black and white (PCX): the colour is the palette's.
          if (b->PixelFormat() == TIEPixelFormat::ie1g && palette.size() == 2) c = palette[c.r != 0];
          ASSERT_TRUE(Same(c, colour)) << x << "," << y;
        }
    }
}

// An alpha channel smaller than the image (CopyFromTIEBitmap keeps the old
// one) is never read by a writer: the image is written as opaque.
TEST_F(ImgIOMethodsConversion, WritersTakeASmallerAlphaChannelAsOpaque) {
  const int32_t codes[] = {fcJPEG, fcBMP, fcGIF, fcTIFF, fcPNG, fcPCX, fcTGA, fcICO, fcJ2K};
  for (const int32_t code : codes) {
    SCOPED_TRACE(code);
    Fresh();
    Bitmap()->Allocate(4, 4, TIEPixelFormat::ie24RGB);
    Bitmap()->AlphaChannel()->Fill(0);
    TIEBitmap big;
    Gradient(&big, 64, 64);
    Bitmap()->CopyFromTIEBitmap(&big);
    ASSERT_EQ(Bitmap()->AlphaChannel()->Width(), 4);
    IO->Params().BitsPerSample = 8;  // the BMP writer's 32-bit path
    IO->Params().SamplesPerPixel = code == fcBMP ? 4 : 3;
    IO->Params().ICOSizes[0] = TIEICOSize{64, 64};
    IO->Params().ICOBitCounts[0] = 32;
    TMemoryStream s;
    IO->SaveToStream(&s, code);
    ASSERT_FALSE(IO->AbortFlag);

    TImgIO back;
    s.SetPosition(0);
    back.LoadFromStreamAs(&s, code);
    ASSERT_FALSE(back.AbortFlag);
    TIEBitmap* b = back.IEBitmap();
    ASSERT_EQ(b->Width(), 64);
    // Flattened on white or written transparent, the corner would not keep
    // its colour (blue 100, green 40, red 30).
    const TRGB c = Pixel(b, 1, 1);
    EXPECT_NEAR(c.b, 100, 24);
    EXPECT_NEAR(c.r, 30, 24);
    if (b->HasAlphaChannel()) {
      EXPECT_EQ(b->AlphaChannel()->GetPixel8(1, 1), 255);
    }
  }
}

// ---- Loader differences --------------------------------------------------------------------------

class ImgIOMethodsLoaderSteps : public ImgIOMethodsTest {};

// Counts the view's SetDpi, which only the load frame calls (the record's
// resolution setters call SetDpiX and SetDpiY).
class TDpiCountingView : public TIEFakeView {
 public:
  void SetDpi(int32_t X, int32_t Y) override {
    ++SetDpiCalls;
    TIEFakeView::SetDpi(X, Y);
  }
  int SetDpiCalls = 0;
};

TEST_F(ImgIOMethodsLoaderSteps, ResamplingAndTheViewsResolutionByFormat) {
  // The PXM and WBMP readers give the default resolutions: made unequal here.
  struct TDefaults {
    int32_t X = IEDefaultDpiX, Y = IEDefaultDpiY;
    ~TDefaults() {
      IEDefaultDpiX = X;
      IEDefaultDpiY = Y;
    }
  } saved;
  IEDefaultDpiX = 100;
  IEDefaultDpiY = 50;
  TImgIO maker;
  Gradient(maker.IEBitmap(), 8, 4);
  maker.SaveToFile(Dir.File("s.wbmp"));
  maker.SaveToFile(Dir.File("s.ppm"));
  maker.Params().ICOSizes[0] = TIEICOSize{8, 4};
  maker.Params().DpiX = 100;  // stored in the icon's bitmap header
  maker.Params().DpiY = 50;
  maker.SaveToFile(Dir.File("s.ico"));
  struct TCase {
    const char* Name;
    std::function<void(TImgIO&, TIEMemStream&)> Load;
    const char* File;
    bool Resampled;
    bool ViewDpi;
  };
  const TCase cases[] = {
      {"WBMP file", [this](TImgIO& io, TIEMemStream&) { io.LoadWBMPFile(Dir.File("s.wbmp")); }, "s.wbmp", false, false},
      {"WBMP stream", [](TImgIO& io, TIEMemStream& s) { io.LoadWBMPStream(&s); }, "s.wbmp", false, false},
      {"PXM file", [this](TImgIO& io, TIEMemStream&) { io.LoadPXMFile(Dir.File("s.ppm")); }, "s.ppm", true, false},
      {"PXM stream", [](TImgIO& io, TIEMemStream& s) { io.LoadPXMStream(&s); }, "s.ppm", true, false},
      {"icon file", [this](TImgIO& io, TIEMemStream&) { io.LoadICOFile(Dir.File("s.ico")); }, "s.ico", true, true},
      {"icon stream", [](TImgIO& io, TIEMemStream& s) { io.LoadICOStream(&s); }, "s.ico", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDpiCountingView view;
    TImgIO io;
    io.SetAttachedImg(&view);
    io.AutoAdjustDPI = true;
    const Bytes data = FileBytes(Dir.File(c.File));
    TIEMemStream s(data.data(), int64_t(data.size()));
    c.Load(io, s);
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_EQ(view.Own.Width(), 8);
    EXPECT_EQ(view.Own.Height(), c.Resampled ? 8 : 4);
    EXPECT_EQ(view.SetDpiCalls, c.ViewDpi ? 1 : 0);
    EXPECT_GE(view.ImageChanges, 1);
  }
}

TEST_F(ImgIOMethodsLoaderSteps, PNGBackgroundAndJPEG2000FileType) {
  // No background chunk: a file load keeps the component's background, a
  // stream load takes the record's.
  Gradient(Bitmap(), 3, 3);
  IO->Params().PNGBackground = TRGB{0, 0, 0};
  IO->SavePNGFile(Dir.File("b.png"));
  const Bytes png = FileBytes(Dir.File("b.png"));
  Fresh();
  IO->SetBackground(0x123456);
  IO->LoadPNGFile(Dir.File("b.png"));
  EXPECT_EQ(IO->GetBackground(), 0x123456);
  IO->Params().PNGBackground = TRGB{1, 2, 3};
  TIEMemStream s(png.data(), int64_t(png.size()));
  IO->LoadPNGStream(&s);
  EXPECT_EQ(IO->GetBackground(), 0x010203);

  // Without a working bitmap the JPEG 2000 loaders still name their type.
  IO->SaveJ2KFile(Dir.File("a.j2k"));
  IO->SetIEBitmap(nullptr);
  IO->Params().FileType = kUnchanged;
  IO->LoadJ2KFile(Dir.File("a.j2k"));
  EXPECT_EQ(IO->Params().FileType, fcJ2K);
}

// ---- Metafile import ---------------------------------------------------------------------------

class ImgIOMethodsMetafile : public ImgIOMethodsTest {};

TEST_F(ImgIOMethodsMetafile, SizeRules) {
  IEWriteBytesFile(Dir.File("wide.wmf"), TWmfWriter{}.Build(true, 0, 0, 400, 100, 96));
  IEWriteBytesFile(Dir.File("huge.wmf"), TWmfWriter{}.Build(true, 0, 0, 20000, 10000, 48));  // 40000 x 20000 pixels
  IEWriteBytesFile(Dir.File("tall.wmf"), TWmfWriter{}.Build(true, 0, 0, 1, 20000, 96));      // 1 x 20000
  IEWriteBytesFile(Dir.File("empty.wmf"), TWmfWriter{}.Build(false, 0, 0, 0, 0, 0));         // no size at all
  IEWriteBytesFile(Dir.File("e.emf"), TEmfWriter{}.Build(2540, 1270));                       // 96 x 48
  struct TCase {
    const char* Name;
    const char* File;
    int32_t Width, Height;
    int32_t W, H;  // 0: nothing rendered
    bool Abort;
    int32_t FileType;
  };
  const TCase cases[] = {
      {"width given", "wide.wmf", 200, -1, 200, 50, false, fcWMF},
      {"height given", "wide.wmf", -1, 50, 200, 50, false, fcWMF},
      {"both given", "wide.wmf", 30, 20, 30, 20, false, fcWMF},
      {"its own size", "wide.wmf", -1, -1, 400, 100, false, fcWMF},
      {"enhanced", "e.emf", -1, -1, 96, 48, false, fcEMF},
      {"at most 16000 a side", "huge.wmf", -1, -1, 16000, 8000, false, fcWMF},
      {"scaled down to nothing", "tall.wmf", -1, -1, 0, 0, true, kUnchanged},
      {"width 0: nothing at all", "wide.wmf", 0, 10, 0, 0, false, kUnchanged},
      {"height 0: nothing at all", "wide.wmf", 10, 0, 0, 0, false, kUnchanged},
      {"metafile without a size", "empty.wmf", -1, -1, 0, 0, true, kUnchanged},
      {"no size to follow", "empty.wmf", 20, -1, 0, 0, true, kUnchanged},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    Bitmap()->Allocate(5, 5, TIEPixelFormat::ie8g);
    IO->Params().FileType = kUnchanged;
    IO->ImportMetafile(Dir.File(c.File), c.Width, c.Height, false);
    EXPECT_EQ(Log->Finished.load(), 1);
    EXPECT_EQ(IO->AbortFlag.load(), c.Abort);
    EXPECT_EQ(IO->Params().FileType, c.FileType);
    if (c.W == 0) {
      EXPECT_EQ(Bitmap()->Width(), 5);  // unchanged
      EXPECT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie8g);
      continue;
    }
    EXPECT_EQ(Bitmap()->Width(), c.W);
    EXPECT_EQ(Bitmap()->Height(), c.H);
    EXPECT_EQ(Bitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
    EXPECT_EQ(IO->Params().Width, c.W);
    EXPECT_EQ(IO->Params().DpiX, IEDefaultDpiX);
    EXPECT_EQ(IO->Params().FileName, Dir.File(c.File));
    EXPECT_FALSE(Bitmap()->HasAlphaChannel());
  }
}

TEST_F(ImgIOMethodsMetafile, AlphaIsZeroExactlyWhereNothingWasDrawn) {
  // A rectangle from (2, 2) to (6, 6) on a 10 x 10 picture: black frame,
  // white inside (the default pen and brush).
  TWmfWriter writer;
  writer.Rec(0x041B, {6, 6, 2, 2});
  const Bytes wmf = writer.Build(true, 0, 0, 10, 10, 96);
  IEWriteBytesFile(Dir.File("r.wmf"), wmf);
  IO->SetBackground(0x00FF00);
  IO->LoadFromFile(Dir.File("r.wmf"));  // its own size, with alpha
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(IO->Params().FileType, fcWMF);
  ASSERT_EQ(Bitmap()->Width(), 10);
  ASSERT_TRUE(Bitmap()->HasAlphaChannel());
  EXPECT_FALSE(Bitmap()->AlphaChannel()->Full());
  int drawn = 0;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(Bitmap()->AlphaChannel()->GetPixel8(x, y), inside ? 255 : 0) << x << "," << y;
      drawn += inside;
      if (!inside) {
        EXPECT_TRUE(Same(Pixel(Bitmap(), x, y), TRGB{0, 255, 0})) << x << "," << y;  // the background
      }
    }
  EXPECT_EQ(drawn, 16);
  EXPECT_TRUE(Same(Pixel(Bitmap(), 2, 2), kBlack));
  EXPECT_TRUE(Same(Pixel(Bitmap(), 3, 3), kWhite));
}

TEST_F(ImgIOMethodsMetafile, AnUnloadableFileRaisesAfterTheEndEvents) {
  IEWriteBytesFile(Dir.File("bad.wmf"), Bytes(40, 'x'));
  Bitmap()->Allocate(5, 5, TIEPixelFormat::ie24RGB);
  EXPECT_THROW(IO->ImportMetafile(Dir.File("bad.wmf"), -1, -1, true), Exception);
  EXPECT_EQ(Log->Finished.load(), 1);
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_EQ(Bitmap()->Width(), 5);
  EXPECT_THROW(IO->ImportMetafile(Dir.File("missing.wmf"), -1, -1, true), EFOpenError);
  EXPECT_EQ(Log->Finished.load(), 2);
  // LoadFromFile swallows it as a failed load.
  IO->LoadFromFile(Dir.File("bad.wmf"));
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_EQ(Log->Finished.load(), 3);
}

// ---- Safe file saves --------------------------------------------------------------------------------

class ImgIOMethodsSafeSave : public ImgIOMethodsTest {};

TEST_F(ImgIOMethodsSafeSave, EveryFileSaverReplacesAFileOnlyWhenComplete) {
  const Bytes old{'O', 'L', 'D', 0, 1, 2};
  const char* names[] = {"s.jpg", "s.jp2", "s.j2k", "s.pcx", "s.dcx",  "s.gif", "s.tif", "s.png",
                         "s.bmp", "s.tga", "s.ppm", "s.ico", "s.wbmp", "s.ps",  "s.pdf"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Fresh();
    Gradient(Bitmap(), 40, 30);
    IO->Params().ICOSizes[0] = TIEICOSize{40, 30};
    // The PDF writer reports progress only through its JPEG coder.
    IO->Params().PDFCompression = 4;
    IEWriteBytesFile(Dir.File(name), old);
    const size_t files = FilesIn(Dir.Path());
    // Cancelled while writing: the file stays byte for byte, no temporary
    // file is left.
    IO->OnProgress = [this](TObject*, int32_t Per) {
      if (Per < 100) IO->AbortFlag = true;
    };
    IO->SaveToFile(Dir.File(name));
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_EQ(FileBytes(Dir.File(name)), old);
    EXPECT_EQ(FilesIn(Dir.Path()), files);
    // Completed: replaced, still no temporary file.
    IO->OnProgress = nullptr;
    IO->SaveToFile(Dir.File(name));
    EXPECT_FALSE(IO->AbortFlag);
    EXPECT_NE(FileBytes(Dir.File(name)), old);
    EXPECT_EQ(FilesIn(Dir.Path()), files);
  }
}

TEST_F(ImgIOMethodsSafeSave, CreatedFilesFailBeforeTheFrame) {
  const std::string noFolder = Dir.File("no/such/folder/x");
  Gradient(Bitmap(), 4, 4);
  struct TCase {
    const char* Name;
    std::function<void(TImgIO&, const std::string&)> Save;
    bool Abort;
  };
  const TCase cases[] = {
      {"BMP", [](TImgIO& io, const std::string& n) { io.SaveBMPFile(n); }, true},
      {"DCX", [](TImgIO& io, const std::string& n) { io.SaveDCXFile(n); }, true},
      {"PostScript", [](TImgIO& io, const std::string& n) { io.SavePSFile(n); }, false},
      {"PDF", [](TImgIO& io, const std::string& n) { io.SavePDFFile(n); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    IO->AbortFlag = false;
    EXPECT_THROW(c.Save(*IO, noFolder), EFCreateError);
    EXPECT_EQ(Log->Finished.load(), 0);  // no event: the frame never started
    EXPECT_EQ(IO->AbortFlag.load(), c.Abort);
  }
}

TEST_F(ImgIOMethodsSafeSave, WithoutABitmapNothingIsWrittenAndTheSaveFails) {
  const Bytes old{'O', 'L', 'D'};
  IO->SetIEBitmap(nullptr);
  for (const char* name : {"n.bmp", "n.dcx", "n.ps", "n.pdf", "n.gif", "n.png"}) {
    SCOPED_TRACE(name);
    IEWriteBytesFile(Dir.File(name), old);
    IO->AbortFlag = false;
    IO->SaveToFile(Dir.File(name));
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_EQ(FileBytes(Dir.File(name)), old);
  }
  EXPECT_EQ(Log->Finished.load(), 6);
}

TEST_F(ImgIOMethodsSafeSave, InsertTIFFFileWorksOnACopy) {
  Gradient(Bitmap(), 6, 4);
  const std::string name = Dir.File("pages.tif");
  IO->SaveTIFFFile(name);
  Gradient(Bitmap(), 3, 2);
  IO->Params().TIFFImageIndex = 0;
  const size_t files = FilesIn(Dir.Path());
  EXPECT_EQ(IO->InsertTIFFFile(name), 2);
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(FilesIn(Dir.Path()), files);
  TImgIO back;
  back.Params().TIFFImageIndex = 0;
  EXPECT_EQ(back.LoadTIFFFile(name), 2);
  EXPECT_EQ(back.IEBitmap()->Width(), 3);  // the new first page
  back.Params().TIFFImageIndex = 1;
  back.LoadTIFFFile(name);
  EXPECT_EQ(back.IEBitmap()->Width(), 6);

  // Not a little-endian TIFF: nothing changes.
  Bytes bigEndian = FileBytes(name);
  bigEndian[0] = bigEndian[1] = 'M';
  for (const Bytes& content : {bigEndian, Bytes(30, 'x')}) {
    IEWriteBytesFile(Dir.File("other.tif"), content);
    const size_t before = FilesIn(Dir.Path());
    EXPECT_EQ(IO->InsertTIFFFile(Dir.File("other.tif")), 0);
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_EQ(FileBytes(Dir.File("other.tif")), content);
    EXPECT_EQ(FilesIn(Dir.Path()), before);
  }
  // A missing file raises after the end events.
  const int finished = Log->Finished.load();
  EXPECT_THROW(IO->InsertTIFFFile(Dir.File("missing.tif")), EFOpenError);
  EXPECT_EQ(Log->Finished.load(), finished + 1);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("missing.tif")));
}

// ---- Asynchronous gates ---------------------------------------------------------------------------

class ImgIOMethodsAsync : public ImgIOMethodsTest {};

TEST_F(ImgIOMethodsAsync, MethodsAnswerMinusOneAndRunOnAWorker) {
  Gradient(Bitmap(), 5, 3);
  IO->SaveTIFFFile(Dir.File("a.tif"));
  IEWriteBytesFile(Dir.File("anim.gif"), ImgIOMethodsGIF::ThreeFrames());
  TIEBitmap outside;
  IO->SetIEBitmap(&outside);
  IO->Asynchronous = true;
  EXPECT_EQ(IO->LoadTIFFFile(Dir.File("a.tif")), -1);
  IO->WaitThreads(false);
  EXPECT_EQ(outside.Width(), 5);
  IO->Params().GIFImageIndex = 1;
  EXPECT_EQ(IO->LoadGIFFile(Dir.File("anim.gif")), -1);
  IO->WaitThreads(false);
  EXPECT_EQ(outside.Width(), 4);
  EXPECT_EQ(IO->Params().FileName, Dir.File("anim.gif"));
  EXPECT_EQ(IO->InsertTIFFFile(Dir.File("a.tif")), -1);
  IO->WaitThreads(false);
  TFileStream tiff(Dir.File("a.tif"), fmOpenRead);
  EXPECT_EQ(IETIFFPageCount(&tiff), 2);
  EXPECT_EQ(Log->Finished.load(), 4);
}

// The caller waiting for the end event of a load on a worker gets it also
// when the file cannot be opened.
TEST_F(ImgIOMethodsAsync, AFileThatCannotBeOpenedEndsTheLoadOnTheWorker) {
  TIEBitmap outside;
  for (const char* name : kFileLoaders) {
    SCOPED_TRACE(name);
    Fresh();
    IO->SetIEBitmap(&outside);
    IO->Asynchronous = true;
    IO->LoadFromFile(Dir.File(name));
    IO->WaitThreads(false);
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_EQ(Log->Finished.load(), 1);
  }
}

// ---- Text export --------------------------------------------------------------------------------------

TEST_F(ImgIOMethodsTest, TextExportHoldsTheBytesOfThePNGStreamSaver) {
  Gradient(Bitmap(), 9, 7);
  TMemoryStream png;
  IO->SavePNGStream(&png);
  const Bytes expected = Contents(png);
  const std::string pas = Dir.File("logo.pas");
  IO->SaveAsText(pas, fcPNG, 0);
  const Bytes text = FileBytes(pas);
  const std::string t(text.begin(), text.end());
  EXPECT_NE(t.find("_Size = " + std::to_string(expected.size()) + ";"), std::string::npos) << t;
  Bytes back;
  for (size_t at = t.find('$'); at != std::string::npos; at = t.find('$', at + 3))
    back.push_back(uint8_t(std::stoi(t.substr(at + 1, 2), nullptr, 16)));
  EXPECT_EQ(back, expected);
}

}  // namespace
