/*
 * Runs the option and colour-depth steps as the batch would. For each format, settings go into a
 * writer's record through ApplyOutputParams and the record's fields are checked, including that
 * out-of-range values leave marked fields alone. The JPEG quality estimate and the grayscale JPEG
 * use real files made by ImageMagick. GIF transparency is checked by saving and rereading with two
 * separate tools. ReduceColorDepth is run on a view to check the bits, the colour counts and alpha
 * removal.
 */
#include "app/batch/outputparams.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>

#include "app/settings/commonclass.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/pam.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/rtl/tools_testing.h"

namespace {

// Only the exit status is used; the captured output is ignored.
int RunCmd(const std::vector<std::string>& Argv) { return RunToolCaptured(Argv).ExitStatus; }

// A named case: Set changes the default settings, and Check inspects the record produced by
// ApplyOutputParams.
struct TParamsCase {
  const char* Name;
  std::function<void(TIOParas&)> Set;
  std::function<void(const TIOParamsVals&)> Check;
};

// Every case starts from default settings and a record with a marked layout
// (3 x 7) so that "bits unchanged" is visible.
void RunCases(int32_t Format, const std::vector<TParamsCase>& Cases) {
  for (const TParamsCase& c : Cases) {
    TIOParas paras;
    c.Set(paras);
    TIOParamsVals params;
    params.BitsPerSample = 3;
    params.SamplesPerPixel = 7;
    // The row is found by index, so only that format's applier runs and the fields of other
    // formats keep their starting values.
    ApplyOutputParams(paras, OutputFormatRow(Format), params);
    SCOPED_TRACE(c.Name);
    c.Check(params);
  }
}

void ExpectLayout(const TIOParamsVals& P, int32_t Bits, int32_t Samples) {
  EXPECT_EQ(P.BitsPerSample, Bits);
  EXPECT_EQ(P.SamplesPerPixel, Samples);
}

// JPEG options: quality is clamped to 1..100, smoothing outside 0..100 becomes 0, subsampling
// other than 0 and 1 becomes 2, and the DCT method is the slow integer one whatever the setting.
TEST(ApplyOutputParams, JPEG) {
  using CS = TIEJPEGColorSpace;
  RunCases(ofJPEG, {
                       {"quality as set", [](TIOParas& s) { s.JPEGQuality = 75; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGQuality, 75); }},
                       {"quality 0 written as 1", [](TIOParas& s) { s.JPEGQuality = 0; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGQuality, 1); }},
                       {"smoothing 150 gives 0", [](TIOParas& s) { s.JPEGSmoothing = 150; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGSmoothing, 0); }},
                       {"smoothing 40", [](TIOParas& s) { s.JPEGSmoothing = 40; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGSmoothing, 40); }},
                       {"DCT setting 2 still the slow integer method", [](TIOParas& s) { s.JPEGDCT = 2; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGDCTMethod, TIEJPEGDCTMethod::jdIntSlow); }},
                       {"subsampling 0", [](TIOParas& s) { s.JPEGSubSampling = 0; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGSubSampling, 0); }},
                       {"subsampling 1", [](TIOParas& s) { s.JPEGSubSampling = 1; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGSubSampling, 1); }},
                       {"subsampling 7 gives 2", [](TIOParas& s) { s.JPEGSubSampling = 7; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGSubSampling, 2); }},
                       {"photometric 1 RGB", [](TIOParas& s) { s.JPEGPhotometric = 1; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGColorSpace, CS::jcRGB); }},
                       {"photometric 4 CMYK", [](TIOParas& s) { s.JPEGPhotometric = 4; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGColorSpace, CS::jcCMYK); }},
                       {"photometric 5 YCbCrK", [](TIOParas& s) { s.JPEGPhotometric = 5; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGColorSpace, CS::jcYCbCrK); }},
                       {"photometric 6 leaves the space", [](TIOParas& s) { s.JPEGPhotometric = 6; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGColorSpace, CS::jcYCbCr); }},
                       {"Huffman and progressive copied",
                        [](TIOParas& s) {
                          s.JPEGOptimalHuffman = false;
                          s.JPEGProgressive = true;
                        },
                        [](const TIOParamsVals& p) {
                          EXPECT_FALSE(p.JPEGOptimalHuffman);
                          EXPECT_TRUE(p.JPEGProgressive);
                          // The JPEG applier sets no bits, so the marked layout must survive.
                          ExpectLayout(p, 3, 7);
                          EXPECT_EQ(p.BMPCompression, 0) << "other formats untouched";
                        }},
                       {"keeping the EXIF keeps the source's metadata", [](TIOParas& s) { s.JPEGKeepEXIF = true; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGMetadata, TIEJPEGMetadata::jmSource); }},
                       {"without it no metadata", [](TIOParas& s) { s.JPEGKeepEXIF = false; },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGMetadata, TIEJPEGMetadata::jmNone); }},
                       {"the original quality of a record read from no file",
                        [](TIOParas& s) {
                          // A fresh record has no file type or name, so the estimate gives -1 and
                          // the setting 60 is written instead.
                          s.JPEGQuality = 60;
                          s.JPEGUseOriginalQuality = true;
                        },
                        [](const TIOParamsVals& p) { EXPECT_EQ(p.JPEGQuality, 60); }},
                   });
}

TEST(ApplyOutputParams, BMP) {
  // Colour values 5 and -1 are outside 0..4, so the marked 3 x 7 layout must stay.
  const int32_t layouts[][2] = {{8, 3}, {5, 3}, {8, 1}, {4, 1}, {1, 1}, {3, 7}, {3, 7}};
  const int32_t colors[] = {0, 1, 2, 3, 4, 5, -1};
  for (int32_t i = 0; i < 7; ++i) {
    TIOParas paras;
    paras.BMPColor = colors[i];
    // Odd cases set compression 5, which any non-zero value turns into 1.
    paras.BMPCompression = i % 2 ? 5 : 0;
    TIOParamsVals params;
    params.BitsPerSample = 3;
    params.SamplesPerPixel = 7;
    // A JPEG field marked with 11 must survive, because only the BMP applier runs.
    params.JPEGQuality = 11;
    ApplyOutputParams(paras, OutputFormatRow(ofBMP), params);
    SCOPED_TRACE(colors[i]);
    ExpectLayout(params, layouts[i][0], layouts[i][1]);
    EXPECT_EQ(params.BMPCompression, i % 2 ? 1 : 0);
    EXPECT_EQ(params.JPEGQuality, 11) << "other formats untouched";
  }
}

// GIF bits are 8 minus the colour option: 0 gives 8, 4 gives 4 and 7 gives 1. The value 9 is
// outside 0..7 and leaves the bits.
TEST(ApplyOutputParams, GIF) {
  RunCases(
      ofGIF,
      {
          {"256 colours", [](TIOParas& s) { s.GIFColor = 0; }, [](const TIOParamsVals& p) { ExpectLayout(p, 8, 1); }},
          {"16 colours", [](TIOParas& s) { s.GIFColor = 4; }, [](const TIOParamsVals& p) { ExpectLayout(p, 4, 1); }},
          {"7 black and white", [](TIOParas& s) { s.GIFColor = 7; },
           [](const TIOParamsVals& p) { ExpectLayout(p, 1, 1); }},
          {"9 leaves the bits", [](TIOParas& s) { s.GIFColor = 9; },
           [](const TIOParamsVals& p) { ExpectLayout(p, 3, 7); }},
          {"transparent colour through the system colour",
           [](TIOParas& s) {
             s.GIFTransparent = true;
             // clWindow is a system colour, so the expected value is computed through the same
             // ColorToTRGB call rather than written out.
             s.GIFTransColor = clWindow;
             s.GIFInterlaced = true;
           },
           [](const TIOParamsVals& p) {
             EXPECT_TRUE(p.GIFTransparent);
             EXPECT_TRUE(p.GIFInterlaced);
             const TRGB c = ColorToTRGB(clWindow);
             EXPECT_EQ(p.GIFTransparentColor.r, c.r);
             EXPECT_EQ(p.GIFTransparentColor.g, c.g);
             EXPECT_EQ(p.GIFTransparentColor.b, c.b);
           }},
          {"no transparency keeps the record's colour", [](TIOParas& s) { s.GIFTransColor = TColor(0x0000FF); },
           [](const TIOParamsVals& p) {
             EXPECT_FALSE(p.GIFTransparent);
             // The transparent colour is written only when transparency is on. Had 0x0000FF been
             // copied, red would read 255, so 0 shows that the record's own colour stayed.
             EXPECT_EQ(p.GIFTransparentColor.r, 0);
           }},
      });
}

// PNG colour 0, 1 or 2 selects 8 x 3, 8 x 1 or 1 x 1, and any filter value other than 0 and 1
// becomes Paeth.
TEST(ApplyOutputParams, PNG) {
  using F = TIEPNGFilter;
  RunCases(ofPNG, {
                      {"24-bit, filter none",
                       [](TIOParas& s) {
                         s.PNGColor = 0;
                         s.PNGFilter = 0;
                       },
                       [](const TIOParamsVals& p) {
                         ExpectLayout(p, 8, 3);
                         EXPECT_EQ(p.PNGFilter, F::pfNone);
                       }},
                      {"256 colours, Sub",
                       [](TIOParas& s) {
                         s.PNGColor = 1;
                         s.PNGFilter = 1;
                       },
                       [](const TIOParamsVals& p) {
                         ExpectLayout(p, 8, 1);
                         EXPECT_EQ(p.PNGFilter, F::pfSub);
                       }},
                      {"black and white, filter 8 is Paeth",
                       [](TIOParas& s) {
                         s.PNGColor = 2;
                         s.PNGFilter = 8;
                       },
                       [](const TIOParamsVals& p) {
                         ExpectLayout(p, 1, 1);
                         EXPECT_EQ(p.PNGFilter, F::pfPaeth);
                       }},
                      {"colour 3 leaves the bits; the rest copied",
                       [](TIOParas& s) {
                         s.PNGColor = 3;
                         s.PNGCompression = 2;
                         s.PNGInterlaced = true;
                         s.PNGBackground = TColor(0x102030);  // blue 0x10, green 0x20, red 0x30
                       },
                       [](const TIOParamsVals& p) {
                         // Colour 3 is outside 0..2, so the bits stay, while compression,
                         // interlacing and background are still copied.
                         ExpectLayout(p, 3, 7);
                         EXPECT_EQ(p.PNGCompression, 2);
                         EXPECT_TRUE(p.PNGInterlaced);
                         EXPECT_EQ(p.PNGBackground.r, 0x30);
                         EXPECT_EQ(p.PNGBackground.g, 0x20);
                         EXPECT_EQ(p.PNGBackground.b, 0x10);
                       }},
                  });
}

TEST(ApplyOutputParams, JPEG2000) {
  struct {
    int32_t Rate, Photometric;
    double Expected;
    uint8_t Space;
  } cases[] = {{250, 0, 0.25, 1}, {1000, 1, 1.0, 0}, {0, 0, 0.001, 1}, {800, 2, 0.8, 0}};
  // The rate is in thousandths: 250 gives 0.25 and 800 gives 0.8, while 0 is raised to 1 and
  // written as 0.001. Photometric 0 gives colour space 1, and any other value gives 0.
  for (const auto& c : cases) {
    TIOParas paras;
    paras.JPEG2000Rate = c.Rate;
    paras.JPEG2000Photometric = c.Photometric;
    TIOParamsVals params;
    ApplyOutputParams(paras, OutputFormatRow(ofJPEG2000), params);
    SCOPED_TRACE(c.Rate);
    EXPECT_DOUBLE_EQ(params.J2000Rate, c.Expected);
    EXPECT_EQ(params.J2000ColorSpace, c.Space);
  }
}

TEST(ApplyOutputParams, TIFF) {
  using C = TIETIFFCompression;
  const C compressions[] = {C::tcNone,    C::tcLZW,     C::tcJPEG,  C::tcPackBits,
                            C::tcG3Fax1D, C::tcG3Fax2D, C::tcG4Fax, C::tcNone};
  const int32_t values[] = {0, 1, 2, 3, 4, 5, 6, 9};
  for (int32_t i = 0; i < 8; ++i) {
    TIOParas paras;
    paras.TIFFCompression = values[i];
    TIOParamsVals params;
    // The record starts at LZW, so a tcNone result for 0 and for the out-of-range 9 shows that the
    // field was written.
    params.TIFFCompression = C::tcLZW;
    ApplyOutputParams(paras, OutputFormatRow(ofTIFF), params);
    EXPECT_EQ(params.TIFFCompression, compressions[i]) << values[i];
  }
  using Ph = TIETIFFPhotometric;
  struct {
    int32_t Index;
    Ph Photometric;
    int32_t Bits, Samples;
  } photometrics[] = {{0, Ph::tpBlackIsZero, 3, 7}, {-2, Ph::tpBlackIsZero, 3, 7}, {1, Ph::tpRGB, 8, 3},
                      {2, Ph::tpPalette, 8, 1},     {3, Ph::tpCMYK, 8, 4},         {4, Ph::tpYCbCr, 8, 3},
                      {5, Ph::tpCIELab, 8, 3},      {6, Ph::tpBlackIsZero, 3, 7}};
  // Photometric 0, -2 and 6 return before anything is set, so photometric and the 3 x 7 layout
  // stay. Values 1..5 set photometric and layout together.
  for (const auto& c : photometrics) {
    TIOParas paras;
    paras.TIFFPhotometric = c.Index;
    TIOParamsVals params;
    params.TIFFPhotometric = Ph::tpBlackIsZero;
    params.BitsPerSample = 3;
    params.SamplesPerPixel = 7;
    ApplyOutputParams(paras, OutputFormatRow(ofTIFF), params);
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(params.TIFFPhotometric, c.Photometric);
    ExpectLayout(params, c.Bits, c.Samples);
  }
}

// A grayscale JPEG loads with the gray colour space; "no change" keeps it.
TEST(ApplyOutputParams, PhotometricZeroKeepsAGrayJpegsSpace) {
  REQUIRE_TOOL("convert", "imagemagick");
  IEInitImageIO();
  TempDir dir("appconvert");
  const String path = dir / "gray.jpg";
  ASSERT_EQ(RunCmd({"convert", "-size", "16x16", "gradient:", "-colorspace", "Gray", path}), 0);
  TImgIO io(nullptr);
  io.LoadFromFile(path);
  // Checks the premise first: loading must give the gray space, or keeping it would prove nothing.
  ASSERT_EQ(io.Params().JPEGColorSpace, TIEJPEGColorSpace::jcGray);
  TIOParas paras;
  paras.JPEGPhotometric = 0;
  // Photometric 0 writes nothing to the colour space, so gray survives; 1 then selects the first
  // space, RGB, on the same record.
  ApplyOutputParams(paras, OutputFormatRow(ofJPEG), io.Params());
  EXPECT_EQ(io.Params().JPEGColorSpace, TIEJPEGColorSpace::jcGray);
  paras.JPEGPhotometric = 1;
  ApplyOutputParams(paras, OutputFormatRow(ofJPEG), io.Params());
  EXPECT_EQ(io.Params().JPEGColorSpace, TIEJPEGColorSpace::jcRGB);
}

// The estimate reads the file the record was loaded from, by the type its
// content was read as: a PNG named .jpg has none, and neither has a JPEG
// record whose file is gone. The option puts it into the writer's record.
TEST(EstimateSourceJpegQuality, OfTheFileTheRecordWasReadFrom) {
  REQUIRE_TOOL("convert", "imagemagick");
  IEInitImageIO();
  TempDir dir("appconvert");
  // One real JPEG at quality 75, and PNG data under a .jpg name, since the png: prefix makes
  // ImageMagick write PNG.
  ASSERT_EQ(RunCmd({"convert", "rose:", "-quality", "75", dir / "q75.jpg"}), 0);
  ASSERT_EQ(RunCmd({"convert", "rose:", "png:" + (dir / "png.jpg")}), 0);
  TIOParas paras;
  paras.JPEGQuality = 40;
  // 40 is what the writer must get when there is no estimate; when an estimate exists, it replaces
  // the setting.
  paras.JPEGUseOriginalQuality = true;
  struct TCase {
    std::string File;
    int32_t Estimate, Written;
  };
  for (const TCase& c : {TCase{"q75.jpg", 75, 75}, TCase{"png.jpg", -1, 40}}) {
    SCOPED_TRACE(c.File);
    TImgIO io(nullptr);
    // Loading by content reads png.jpg as PNG, so its record is not a JPEG one and its estimate is
    // -1.
    io.LoadFromFileByContent(dir / c.File);
    ASSERT_FALSE(io.AbortFlag);
    // Quality is estimated from the file's tables, so a margin of 2 around 75 is allowed.
    EXPECT_NEAR(EstimateSourceJpegQuality(io.Params()), c.Estimate, 2);
    ApplyOutputParams(paras, OutputFormatRow(ofJPEG), io.Params());
    EXPECT_NEAR(io.Params().JPEGQuality, c.Written, 2);
  }
  // A record that claims JPEG but whose file does not exist must give -1 rather than raise.
  TIOParamsVals gone;
  gone.FileType = fcJPEG;
  gone.FileName = dir / "missing.jpg";
  EXPECT_EQ(EstimateSourceJpegQuality(gone), -1);
}

// ---- GIF transparency -------------------------------------------------------------------------

// A GIF as giflib's giftext reads it: the indexes of the first image, the
// global table, and the transparent index (-1 for none).
struct TGifText {
  std::vector<uint8_t> Indexes;
  std::vector<TRGB> Table;
  int32_t Transparent = -1;
};

bool ReadWithGiftext(const std::string& Path, TGifText& Gif) {
  // The raw run supplies the pixel indexes, and the text run supplies the colour table and the
  // transparency lines; both must succeed.
  const TToolRun raw = RunToolCaptured({"giftext", "-r", Path});
  const TToolRun text = RunToolCaptured({"giftext", "-c", Path});
  if (raw.ExitStatus != 0 || text.ExitStatus != 0) return false;
  Gif.Indexes = raw.Output;
  const std::string t(text.Output.begin(), text.Output.end());
  // Matches colour-map lines of the form index: rrh ggh bbh and appends each colour in the order
  // the lines appear.
  const std::regex entry(R"((\d+): ([0-9a-f]+)h ([0-9a-f]+)h ([0-9a-f]+)h)");
  for (auto it = std::sregex_iterator(t.begin(), t.end(), entry); it != std::sregex_iterator(); ++it) {
    const auto hex = [&](int I) { return uint8_t(std::stoi((*it)[I].str(), nullptr, 16)); };
    Gif.Table.push_back(MakeTRGB(hex(2), hex(3), hex(4)));
  }
  std::smatch m;
  // The index is read only when transparency is reported on. Otherwise Transparent stays -1, which
  // no byte index can equal.
  if (t.find("Transparency on: yes") != std::string::npos &&
      std::regex_search(t, m, std::regex(R"(Transparent Index: (\d+))")))
    Gif.Transparent = std::stoi(m[1].str());
  return true;
}

// A source converted to GIF with "Transparent" on, driven as the batch does
// it: loaded by content, the output options put into the record, saved. The
// same pixels come as a PNG without alpha, a PNG whose alpha is opaque all
// over, a BMP, and a PNG whose alpha is really used; at 256, 16 colours and
// black and white, and a picture of one colour at black and white.
// ImageMagick and giftext both must see exactly the pixels of the chosen
// colour transparent (with real alpha, exactly those below 255) and every
// other pixel in its own colour.
TEST(GifOutput, TransparentIsTheChosenColourOrTheAlphaAndNothingElse) {
  // Both tools are required because the result is judged by each of them.
  REQUIRE_TOOL("convert-im6.q16", "imagemagick");
  REQUIRE_TOOL("giftext", "giflib-tools");
  IEInitImageIO();
  TempDir dir("appgif");
  const TRGB colours[] = {MakeTRGB(255, 255, 255), MakeTRGB(200, 30, 30), MakeTRGB(30, 160, 40), MakeTRGB(20, 40, 220),
                          MakeTRGB(0, 0, 0)};
  const TRGB magenta = MakeTRGB(255, 0, 255);
  // Black and white with a few colours, only black and white, or magenta.
  const auto pixel = [&](int32_t X, int32_t Y, int32_t Colours) {
    // The colour index repeats every 5 steps of X / 3 + Y, giving stripes three pixels wide. With
    // Colours 2, even k is white and odd k is black.
    const int32_t k = (X / 3 + Y) % 5;
    return Colours == 1 ? magenta : Colours == 2 ? colours[k % 2 == 0 ? 0 : 4] : colours[k];
  };
  // Alpha is 0 where X + Y is a multiple of 5, 128 where X * Y leaves 1 mod 7, and 255 elsewhere.
  // For example, (0, 0) gives 0 and (1, 1) gives 128.
  const auto alpha = [](int32_t X, int32_t Y) { return (X + Y) % 5 == 0 ? 0 : (X * Y) % 7 == 1 ? 128 : 255; };
  // For sources without real alpha, the chosen colour is white for the coloured pictures and black
  // for two colours, so it always occurs. The one-colour picture is all magenta, so every one of
  // its pixels should turn transparent.
  const struct {
    const char* Name;
    int32_t GIFColor;  // the option's index: 256, 16 colours, black and white
    int32_t Colours;   // of the picture: 1, 2, or more
    TColor Chosen;
    int32_t W, H;
  } depths[] = {{"256", 0, 5, TColor(0xFFFFFF), 32, 16},
                {"16", 4, 5, TColor(0xFFFFFF), 32, 16},
                {"2", 7, 2, TColor(0), 32, 16},
                {"2 of one colour", 7, 1, TColor(0xFF00FF), 31, 17}};
  // Each depth writes fresh source files, so all four sources match the pixel and alpha functions
  // at that size.
  for (const auto& d : depths) {
    const int32_t w = d.W, h = d.H;
    TPamImage rgb = MakePam("RGB", w, h), rgba = MakePam("RGB_ALPHA", w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const TRGB c = pixel(x, y, d.Colours);
        for (TPamImage* p : {&rgb, &rgba}) {
          p->At(x, y, 0) = c.r;
          p->At(x, y, 1) = c.g;
          p->At(x, y, 2) = c.b;
        }
        // Only the PAM copy carries alpha; the PPM copy, and every source made from it, has none.
        rgba.At(x, y, 3) = uint16_t(alpha(x, y));
      }
    ASSERT_TRUE(WritePamFile(dir / "src.ppm", rgb));
    ASSERT_TRUE(WritePamFile(dir / "src.pam", rgba));
    const struct {
      const char* Name;
      std::vector<std::string> Make;
      bool RealAlpha;
    } sources[] = {
        {"bare.png", {"src.ppm", "PNG24:"}, false},
        {"opaque.png", {"src.ppm", "-alpha", "on", "PNG32:"}, false},
        {"alpha.png", {"src.pam", "PNG32:"}, true},
        {"src.bmp", {"src.ppm", "BMP3:"}, false},
    };
    for (const auto& src : sources) {
      SCOPED_TRACE(std::string(src.Name) + " to " + d.Name + " colours");
      // Make holds the input, then any options, then a format prefix joined to the output path.
      // For example, src.ppm, -alpha, on, PNG32: becomes convert-im6.q16 src.ppm -alpha on PNG32:
      // followed by the path of opaque.png.
      std::vector<std::string> make{"convert-im6.q16", dir / src.Make[0]};
      make.insert(make.end(), src.Make.begin() + 1, src.Make.end() - 1);
      make.push_back(src.Make.back() + (dir / src.Name));
      ASSERT_EQ(RunCmd(make), 0);
      TImgIO io(nullptr);
      io.LoadFromFileByContent(dir / src.Name);
      ASSERT_FALSE(io.AbortFlag);
      TIOParas paras;
      paras.GIFColor = d.GIFColor;
      paras.GIFTransparent = true;
      paras.GIFTransColor = d.Chosen;
      // The GIF is saved straight from the loaded record without the colour-depth step, so bits
      // and transparency come from the options alone.
      ApplyOutputParams(paras, OutputFormatRow(ofGIF), io.Params());
      const String out = dir / "out.gif";
      io.SaveGIFFile(out);
      ASSERT_FALSE(io.AbortFlag);

      // ImageMagick rereads the GIF with an alpha channel, so a transparent pixel shows as alpha 0
      // in the PAM.
      const TToolRun magick = RunToolCaptured({"convert-im6.q16", out, "-alpha", "on", "PAM:-"});
      ASSERT_EQ(magick.ExitStatus, 0);
      TPamImage back;
      ASSERT_TRUE(ParsePam(magick.Output, back));
      TGifText gif;
      ASSERT_TRUE(ReadWithGiftext(out, gif));
      ASSERT_EQ(back.Width, w);
      ASSERT_EQ(back.Height, h);
      // There must be one index byte per pixel, or the raw dump does not cover the whole first
      // image.
      ASSERT_EQ(gif.Indexes.size(), size_t(w * h));
      const TRGB chosen = ColorToTRGB(d.Chosen);
      int32_t wrongMagick = 0, wrongGiftext = 0, wrongColour = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const TRGB c = pixel(x, y, d.Colours);
          // With real alpha, every pixel below 255, including those at 128, must become
          // transparent; otherwise, exactly the pixels equal to the chosen colour must.
          const bool expect = src.RealAlpha ? alpha(x, y) < 255 : c == chosen;
          const uint8_t index = gif.Indexes[size_t(y * w + x)];
          const bool byMagick = back.At(x, y, 3) == 0, byGiftext = index == gif.Transparent;
          wrongMagick += byMagick != expect;
          wrongGiftext += byGiftext != expect;
          // An opaque pixel must index a table entry equal to its source colour; an index past the
          // end of the table counts as wrong.
          if (!byGiftext) wrongColour += index >= gif.Table.size() || gif.Table[index] != c;
        }
      EXPECT_EQ(wrongMagick, 0);
      EXPECT_EQ(wrongGiftext, 0);
      EXPECT_EQ(wrongColour, 0);
    }
  }
}

class ReduceColorDepthTest : public TImgViewTest {
 public:
  // Builds a 40 x 30 view with an image and marks the writer's layout as 3 x 7, a layout no depth
  // rule writes.
  TImgView* View() {
    TImgView* view = MakeView(40, 30);
    SetImage(view, 40, 30);
    view->GetImageIO()->Params().BitsPerSample = 3;
    view->GetImageIO()->Params().SamplesPerPixel = 7;
    return view;
  }
  static int32_t CountColours(TIEBitmap* B) {
    std::set<uint32_t> seen;
    for (int32_t y = 0; y < B->Height(); ++y)
      for (int32_t x = 0; x < B->Width(); ++x) {
        const TRGB c = *B->PixelRGB(x, y);
        // Packs r, g and b into one 24-bit key so the set counts distinct colours.
        seen.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
      }
    return static_cast<int32_t>(seen.size());
  }
};

TEST_F(ReduceColorDepthTest, BitsPerFormat) {
  // Power-of-two counts give 8 x 1 for PNG and log2 of the count for BMP, GIF and TIFF (16 gives
  // 4, 8 gives 3, 256 gives 8), and 167 gives 8 x 3. JPEG, JPEG 2000 and the count 100, which is
  // not a power of two, keep 3 x 7.
  struct {
    int32_t Format, Count, Bits, Samples;
  } cases[] = {{ofPNG, 16, 8, 1},  {ofPNG, 2, 8, 1},   {ofBMP, 16, 4, 1},  {ofGIF, 8, 3, 1},       {ofTIFF, 256, 8, 1},
               {ofBMP, 167, 8, 3}, {ofGIF, 167, 8, 3}, {ofJPEG, 16, 3, 7}, {ofJPEG2000, 16, 3, 7}, {ofBMP, 100, 3, 7}};
  for (const auto& c : cases) {
    // Each case uses a fresh view, so an earlier reduction cannot feed into the next one.
    TImgView* view = View();
    ReduceColorDepth(*view, OutputFormatRow(c.Format), c.Count);
    SCOPED_TRACE(std::to_string(c.Format) + " " + std::to_string(c.Count));
    ExpectLayout(view->GetImageIO()->Params(), c.Bits, c.Samples);
    delete view;
  }
}

TEST_F(ReduceColorDepthTest, JpegIsQuantisedInItsOwnLayout) {
  TImgView* view = View();
  // Checks the premise: more than 16 colours, so the reduction has something to remove.
  ASSERT_GT(CountColours(view->GetIEBitmap()), 16);
  ReduceColorDepth(*view, OutputFormatRow(ofJPEG), 16);
  // The pixels are quantised in place but stay 24-bit RGB, and the writer's layout is not touched.
  EXPECT_EQ(view->GetIEBitmap()->PixelFormat(), TIEPixelFormat::ie24RGB);
  EXPECT_LE(CountColours(view->GetIEBitmap()), 16);
  ExpectLayout(view->GetImageIO()->Params(), 3, 7);
}

TEST_F(ReduceColorDepthTest, AlphaDroppedWithoutBlending) {
  TImgView* view = View();
  TIEBitmap* b = view->GetIEBitmap();
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) b->AlphaChannel()->SetPixel8(x, y, uint8_t(x * 6));
  ASSERT_TRUE(view->HasAlphaChannel());
  // With a white background, any blending would lighten the pixels, and the checks below would
  // catch it.
  view->SetBackground(TColor(0xFFFFFF));
  ReduceColorDepth(*view, OutputFormatRow(ofPNG), 167);
  EXPECT_FALSE(view->HasAlphaChannel());
  // Sampled pixels must keep their earlier colours, red x and green y, although their alpha ran
  // from 0 to 234.
  for (int32_t y = 0; y < 30; y += 7)
    for (int32_t x = 0; x < 40; x += 5) {
      const TRGB c = *b->PixelRGB(x, y);
      EXPECT_EQ(c.r, x);
      EXPECT_EQ(c.g, y);
      EXPECT_EQ(c.b, 0);
    }
  // The count 167 sets 8 x 3 for PNG, as it does for the other counted formats.
  ExpectLayout(view->GetImageIO()->Params(), 8, 3);
}

}  // namespace
