// Cross-checks against the giflib tools: fixtures with exact block layouts
// from gifbuild's text form, and the comment sub-blocks of our output as
// gifbuild -d and giftext see them; another writer's frame against
// ImageMagick's, and the transparency of our output as ImageMagick reads it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "imaging/io/codecs/gif/gif_testing.h"
#include "imaging/io/core/testsupport/pam.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/processing/iemodelinit.h"

using namespace giftest;

namespace {

std::string Text(const TIEToolRun& Run) { return std::string(Run.Output.begin(), Run.Output.end()); }

std::string Lines(const std::vector<std::string>& Rows) {
  std::string s;
  for (const auto& r : Rows) s += r + "\n";
  return s;
}

// Two frames: an application extension before the first; frame 0 with a
// control extension (disposal 1, delay 7, transparent index 3 in use) and a
// comment of two sub-blocks; another comment and control extension
// (disposal 2, delay 300, no transparency) before frame 1, which is
// interlaced with five rows and has its own two-entry table.
const std::vector<std::string> kRows0 = {"rgbw", "wbgr", "rrww"};
const std::vector<std::string> kRows1 = {"aca", "cca", "aac", "caa", "ccc"};
const std::map<char, TRGB> kKeys = {{'r', {0, 0, 255}},     {'g', {0, 255, 0}},  {'b', {255, 0, 0}},
                                    {'w', {255, 255, 255}}, {'a', {30, 20, 10}}, {'c', {60, 50, 40}}};

std::string Spec() {
  return "screen width 6\nscreen height 6\nscreen background 2\n"
         "screen map\n rgb 255 0 0 is r\n rgb 0 255 0 is g\n rgb 0 0 255 is b\n rgb 255 255 255 is w\nend\n"
         "netscape loop 0\n"
         "graphics control\n disposal mode 1\n user input flag off\n delay 7\n transparent index 3\nend\n"
         "comment\nfirst line\nsecond\nend\n"
         "image\nimage left 0\nimage top 0\nimage bits 4 by 3\n" +
         Lines(kRows0) +
         "comment\nlast\nend\n"
         "graphics control\n disposal mode 2\n delay 300\nend\n"
         "image\nimage left 2\nimage top 1\nimage interlaced\n"
         "image map\n rgb 10 20 30 is a\n rgb 40 50 60 is c\nend\n"
         "image bits 3 by 5\n" +
         Lines(kRows1);
}

TEST(GifXcheck, GifbuildBlockLayouts) {
  IE_REQUIRE_TOOL("gifbuild", "giflib-tools");
  TIETempDir dir;
  const std::string spec = Spec();
  ASSERT_TRUE(IEWriteBytesFile(dir.File("spec.txt"), Bytes(spec.begin(), spec.end())));
  const TIEToolRun built = IERunTool({"gifbuild", dir.File("spec.txt")});
  ASSERT_EQ(built.ExitStatus, 0);
  ASSERT_GT(built.Output.size(), 13u);
  ASSERT_TRUE(IEWriteBytesFile(dir.File("b.gif"), built.Output));
  EXPECT_EQ(IEScanGIFFrames(dir.File("b.gif"), -1, false), 2);

  const struct {
    int32_t Index;
    const std::vector<std::string>* Rows;
    int32_t XPos, YPos, Delay, Disposal, BitsPerSample;
    bool Interlaced;
    char TransparentKey;  // 0: no mask
  } cases[] = {
      {0, &kRows0, 0, 0, 7, 1, 2, false, 'w'},
      {1, &kRows1, 2, 1, 300, 2, 1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    TIEBitmap bitmap;
    TIOParamsVals params;
    params.GIFImageIndex = c.Index;
    const TReadResult r = ReadGif(built.Output, bitmap, params);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.FrameCount, 2);
    EXPECT_EQ(params.GIFVersion, "GIF89a");
    EXPECT_EQ(params.GIFScreenWidth, 6);
    EXPECT_EQ(params.GIFScreenHeight, 6);
    EXPECT_EQ(params.GIFBackground, kKeys.at('b'));
    EXPECT_EQ(params.GIFXPos, c.XPos);
    EXPECT_EQ(params.GIFYPos, c.YPos);
    EXPECT_EQ(params.GIFDelayTime, c.Delay);
    EXPECT_EQ(params.GIFDisposal, c.Disposal);
    EXPECT_EQ(params.GIFInterlaced, c.Interlaced);
    EXPECT_EQ(params.BitsPerSample, c.BitsPerSample);
    // Every sub-block of every comment extension, in file order.
    ASSERT_EQ(params.GIFComments.Count(), 3);
    EXPECT_EQ(params.GIFComments.Strings(0), "first line");
    EXPECT_EQ(params.GIFComments.Strings(1), "second");
    EXPECT_EQ(params.GIFComments.Strings(2), "last");

    const auto& rows = *c.Rows;
    ASSERT_EQ(bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
    ASSERT_EQ(bitmap.Height(), static_cast<int32_t>(rows.size()));
    ASSERT_EQ(bitmap.Width(), static_cast<int32_t>(rows[0].size()));
    EXPECT_EQ(r.Mask != nullptr, c.TransparentKey != 0);
    if (c.TransparentKey != 0) {
      EXPECT_EQ(params.GIFTransparentColor, kKeys.at(c.TransparentKey));
    }
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      for (int32_t x = 0; x < bitmap.Width(); ++x) {
        const char key = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        EXPECT_EQ(static_cast<const TRGB*>(bitmap.ScanLine(y))[x], kKeys.at(key)) << x << "," << y;
        if (r.Mask) {
          EXPECT_EQ(r.Mask->GetPixel(x, y) == 0, key == c.TransparentKey) << x << "," << y;
        }
      }
  }
}

// The data sub-blocks of each comment extension as gifbuild -d lists them,
// one line each.
std::vector<std::string> DumpedCommentSubBlocks(const std::string& Dump) {
  std::vector<std::string> blocks;
  std::istringstream in(Dump);
  std::string line;
  bool inComment = false;
  while (std::getline(in, line)) {
    if (!inComment)
      inComment = line == "comment";
    else if (line == "end")
      inComment = false;
    else
      blocks.push_back(line);
  }
  return blocks;
}

TEST(GifXcheck, CommentSubBlocksOfOurOutput) {
  IE_REQUIRE_TOOL("giftext", "giflib-tools");
  IE_REQUIRE_TOOL("gifbuild", "giflib-tools");
  std::string long600;
  for (int32_t i = 0; i < 600; ++i) long600 += static_cast<char>('a' + i % 26);
  const std::string exact255(255, 'q');
  const struct {
    const char* Name;
    std::vector<std::string> Comments;
    std::vector<std::string> SubBlocks;
  } cases[] = {
      {"long and empty",
       {"short", "", long600},
       {"short", long600.substr(0, 255), long600.substr(255, 255), long600.substr(510)}},
      {"exactly 255 then one", {exact255, "z", ""}, {exact255, "z"}},
      {"only empty", {"", ""}, {}},
  };
  TIETempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap bitmap;
    bitmap.Allocate(4, 3, TIEPixelFormat::ie24RGB);
    bitmap.Fill(0);
    TIOParamsVals params;
    params.BitsPerSample = 4;
    for (const auto& s : c.Comments) params.GIFComments.Add(s);
    bool aborted = true;
    const Bytes out = WriteGif(bitmap, params, &aborted);
    ASSERT_FALSE(aborted);
    ASSERT_TRUE(IEWriteBytesFile(dir.File("c.gif"), out));

    // An empty sub-block would end the extension early and leave the rest
    // to be misread as blocks.
    const TIEToolRun text = IERunTool({"giftext", dir.File("c.gif")});
    ASSERT_EQ(text.ExitStatus, 0) << Text(text);
    EXPECT_NE(Text(text).find("GIF file terminated normally"), std::string::npos) << Text(text);
    EXPECT_EQ(Text(text).find("GIF89 comment") != std::string::npos, !c.SubBlocks.empty()) << Text(text);

    const TIEToolRun dump = IERunTool({"gifbuild", "-d", dir.File("c.gif")});
    ASSERT_EQ(dump.ExitStatus, 0);
    const std::vector<std::string> blocks = DumpedCommentSubBlocks(Text(dump));
    for (const auto& b : blocks) {
      EXPECT_FALSE(b.empty());
      EXPECT_LE(b.size(), 255u);
    }
    EXPECT_EQ(blocks, c.SubBlocks);
  }
}

}  // namespace

// A file of one frame smaller than its logical screen (another project's
// sample: 50 x 50 at 25, 0 on 75 x 50): the reader gives the frame at its own
// size and place, as ImageMagick's first frame is, pixels and transparency
// alike; nothing composes a single frame onto the screen.
TEST(GifXcheck, ASingleFrameOnALargerScreenIsTheFrame) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  const std::string sample = IEFidelitySample("pillow_first_frame_transparency.gif");
  IE_REQUIRE_SAMPLE(sample);
  Bytes data;
  ASSERT_TRUE(IEReadBytesFile(sample, data));
  TIEBitmap bitmap;
  TIOParamsVals params;
  const TReadResult r = ReadGif(data, bitmap, params);
  ASSERT_FALSE(r.Aborted);
  EXPECT_EQ(r.FrameCount, 1);
  EXPECT_EQ(params.GIFScreenWidth, 75);
  EXPECT_EQ(params.GIFScreenHeight, 50);
  EXPECT_EQ(params.GIFXPos, 25);
  EXPECT_EQ(params.GIFYPos, 0);
  const TIEToolRun run = IERunTool({"convert", sample + "[0]", "-alpha", "on", "PAM:-"});
  ASSERT_EQ(run.ExitStatus, 0);
  TPamImage reference;
  ASSERT_TRUE(ParsePam(run.Output, reference));
  ASSERT_EQ(bitmap.Width(), reference.Width);
  ASSERT_EQ(bitmap.Height(), reference.Height);
  ASSERT_NE(r.Mask, nullptr);
  for (int32_t y = 0; y < reference.Height; ++y)
    for (int32_t x = 0; x < reference.Width; ++x) {
      TRGB c;
      bitmap.GetPixelAsRGB(x, y, c);
      const uint8_t alpha = r.Mask->GetPixel(x, y);
      ASSERT_EQ(alpha, reference.At(x, y, 3)) << x << "," << y;
      if (alpha == 0) continue;
      ASSERT_EQ(c, MakeTRGB(static_cast<uint8_t>(reference.At(x, y, 0)), static_cast<uint8_t>(reference.At(x, y, 1)),
                            static_cast<uint8_t>(reference.At(x, y, 2))))
          << x << "," << y;
    }
}

namespace {

const TRGB kWhite{255, 255, 255};

// A photo-like picture of far more colours than a table holds: gradients
// with grain, darkest (21, 25, 30), no white; a 16 x 16 corner cycles
// through Patch.
void Photo(TIEBitmap& B, const std::vector<TRGB>& Patch) {
  B.Allocate(96, 64, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x) {
      const int32_t grain = (x * 7 + y * 13) % 5;
      TRGB c = MakeTRGB(uint8_t(21 + x * 2 + grain), uint8_t(25 + y * 3 + grain), uint8_t(30 + x + y + grain));
      if (x < 16 && y < 16 && !Patch.empty()) c = Patch[static_cast<size_t>(x + y) % Patch.size()];
      static_cast<TRGB*>(B.ScanLine(y))[x] = c;
    }
}

// Colours one step or a few from white, which a table merges with it.
const std::vector<TRGB> kNearWhites = {MakeTRGB(254, 254, 254), MakeTRGB(255, 255, 250), MakeTRGB(252, 253, 255)};

std::vector<TRGB> WithWhite(std::vector<TRGB> Colours) {
  Colours.push_back(kWhite);
  return Colours;
}

// Exactly Count colours, white and a near white among them.
void Few(TIEBitmap& B, int32_t Count) {
  B.Allocate(32, 16, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const int32_t k = (x / 2 + y) % Count;
      const TRGB c = MakeTRGB(uint8_t(k * 16), uint8_t(200 - k * 8), uint8_t(k * 5));
      static_cast<TRGB*>(B.ScanLine(y))[x] = k == 0 ? kWhite : k == 1 ? kNearWhites[0] : c;
    }
}

// An ie8p picture using 40 entries, near whites first, white at entry 20
// when asked.
void Paletted(TIEBitmap& B, bool White) {
  B.Allocate(40, 20, TIEPixelFormat::ie8p);
  for (int32_t i = 0; i < 40; ++i)
    B.SetPaletteColor(i, MakeTRGB(uint8_t(i * 6), uint8_t(100 + i), uint8_t(200 - i * 4)));
  B.SetPaletteColor(0, kNearWhites[0]);
  B.SetPaletteColor(1, kNearWhites[1]);
  if (White) B.SetPaletteColor(20, kWhite);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) B.SetPixel8(x, y, static_cast<uint8_t>((x + y * 3) % 40));
}

}  // namespace

// Transparent white (the option's default) turns exactly the white pixels
// transparent, no tolerance: none where the picture holds no white, and no
// near colour or other colour sharing its table entry. A picture reduced to
// black and white cannot keep white apart from its near colours and gets
// no transparency.
TEST(GifXcheck, TransparentColourOnlyWhereItIs) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  IEInitImageModel();  // a photo goes to black and white through the colour-depth routines
  const struct {
    const char* Name;
    std::function<void(TIEBitmap&)> Make;
    int32_t Bits;
    bool Transparent;  // the white pixels turn transparent
    bool Lossless;     // the opaque pixels keep their colours
  } cases[] = {
      {"photo without white, 16", [](TIEBitmap& B) { Photo(B, {}); }, 4, false, false},
      {"photo without white, 256", [](TIEBitmap& B) { Photo(B, {}); }, 8, false, false},
      {"photo with white, 16", [](TIEBitmap& B) { Photo(B, WithWhite(kNearWhites)); }, 4, true, false},
      {"photo with white, 256", [](TIEBitmap& B) { Photo(B, WithWhite(kNearWhites)); }, 8, true, false},
      {"photo with near whites, 16", [](TIEBitmap& B) { Photo(B, kNearWhites); }, 4, false, false},
      {"photo with near whites, 256", [](TIEBitmap& B) { Photo(B, kNearWhites); }, 8, false, false},
      {"sixteen colours with white, 16", [](TIEBitmap& B) { Few(B, 16); }, 4, true, true},
      {"palette with white, 16", [](TIEBitmap& B) { Paletted(B, true); }, 4, true, false},
      {"palette with white, 256", [](TIEBitmap& B) { Paletted(B, true); }, 8, true, true},
      {"palette without white, 256", [](TIEBitmap& B) { Paletted(B, false); }, 8, false, true},
      {"white and a near white, 2", [](TIEBitmap& B) { Few(B, 2); }, 1, true, true},
      {"photo with white, 2", [](TIEBitmap& B) { Photo(B, WithWhite(kNearWhites)); }, 1, false, false},
  };
  TIETempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap source;
    c.Make(source);
    TIOParamsVals params;
    params.BitsPerSample = c.Bits;
    params.GIFTransparent = true;
    params.GIFTransparentColor = kWhite;
    bool aborted = true;
    ASSERT_TRUE(IEWriteBytesFile(dir.File("t.gif"), WriteGif(source, params, &aborted)));
    ASSERT_FALSE(aborted);
    const TIEToolRun run = IERunTool({"convert", dir.File("t.gif"), "-alpha", "on", "PAM:-"});
    ASSERT_EQ(run.ExitStatus, 0);
    TPamImage read;
    ASSERT_TRUE(ParsePam(run.Output, read));
    TIEBitmap back;
    PamToBitmap(read, back);
    ASSERT_EQ(back.Width(), source.Width());
    ASSERT_EQ(back.Height(), source.Height());
    int32_t wrongAlpha = 0, wrongColour = 0;
    for (int32_t y = 0; y < source.Height(); ++y)
      for (int32_t x = 0; x < source.Width(); ++x) {
        TRGB s, b;
        source.GetPixelAsRGB(x, y, s);
        back.GetPixelAsRGB(x, y, b);
        const bool clear = back.GetAlpha(x, y) == 0;
        wrongAlpha += clear != (c.Transparent && s == kWhite);
        wrongColour += c.Lossless && !clear && b != s;
      }
    EXPECT_EQ(wrongAlpha, 0);
    EXPECT_EQ(wrongColour, 0);
  }
}
