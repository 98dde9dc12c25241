// Cross-checks of the TIFF writer with libtiff's tools and ImageMagick: our
// pages copy through tiffcp without a warning, tiff2rgba decodes them to the
// source pixels, tiffdump and tiffinfo list the tags we wrote, and identify
// reads them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>

#include "imaging/io/codecs/tiff/tiff_testing.h"
#include "imaging/io/codecs/tiff/tiffwrite_testing.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/pixels/ieroutines.h"

// Declared here so posix_spawnp can hand each child tool the test's own environment.
extern char** environ;

using namespace tiffwrite;
using Co = TIETIFFCompression;
using Ph = TIETIFFPhotometric;

namespace {

// Status stays -1 when the tool could not be spawned, the wait failed or the tool ended by a
// signal; otherwise it holds the exit code.
struct TRun {
  int Status = -1;
  std::string Out, Err;
};

// Runs Argv (no shell) with standard output and standard error kept.
TRun RunCaptured(const TIETempDir& dir, const std::vector<std::string>& argv) {
  // Output goes to files in the temporary directory rather than pipes, so a tool that prints a lot
  // never blocks on a full pipe. Each run truncates both files, so every run overwrites the
  // previous run's output.
  const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null, so a tool that reads its input sees end of file at once
  // instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  // The pointers stay valid while argv lives. posix_spawnp takes non-const pointers but does not
  // write through them.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  TRun r;
  // posix_spawnp searches PATH for args[0]; a nonzero result returns r with Status -1 and empty
  // output.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  int status = 0;
  // A wait interrupted by a signal is retried; any other waitpid error gives up with Status -1.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return r;
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  TBytes b;
  IEReadBytesFile(out, b);
  r.Out.assign(b.begin(), b.end());
  IEReadBytesFile(err, b);
  r.Err.assign(b.begin(), b.end());
  return r;
}

// Gradients small enough for JPEG's loss to stay within the JPEG cases' tolerance, and no channel
// wraps at 37 x 21: at (36, 20) the pixel is (150, 184, 112).
std::unique_ptr<TIEBitmap> Smooth(int32_t w, int32_t h) {
  auto b = std::make_unique<TIEBitmap>();
  b->Allocate(w, h, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      *b->PixelRGB(x, y) = TRGB{uint8_t(90 + 3 * y), uint8_t(40 + 4 * x), uint8_t(220 - 3 * x)};
  return b;
}

// Bits and Samples are the bits per sample and samples per pixel asked of the writer. Space
// matters only to the JPEG cases. A negative Tolerance checks only the decoded size, not the
// colours.
struct TCase {
  const char* Name;
  std::function<std::unique_ptr<TIEBitmap>()> Image;
  Co Compression;
  int32_t Bits, Samples;
  Ph Photometric;
  int32_t Tolerance;  // per channel, against tiff2rgba
  TIEJPEGColorSpace Space = TIEJPEGColorSpace::jcYCbCr;
};

TEST(TiffWriteXcheck, TiffcpCopiesCleanlyAndTiff2rgbaDecodesTheSourcePixels) {
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  TIETempDir dir;
  auto colour = [] { return ColourImage(37, 21); };
  // Alpha rises along x in steps of 7, up to 252 at x = 36, so it never wraps.
  auto alpha = [] {
    auto b = ColourImage(37, 21);
    for (int32_t y = 0; y < 21; ++y)
      for (int32_t x = 0; x < 37; ++x) b->SetAlpha(x, y, static_cast<uint8_t>(x * 7));
    b->AlphaChannel()->SetFull(false);
    return b;
  };
  auto bilevel = [] { return BilevelImage(45, 19); };
  auto gray = [] { return GrayImage(37, 21, TIEPixelFormat::ie24RGB); };
  // The bilevel pattern recoloured with two colours that are neither black nor white, so a 1-bit
  // page can keep them only through a palette.
  auto twoColours = [] {
    auto b = BilevelImage(45, 19);
    b->SetPixelFormat(TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 19; ++y)
      for (int32_t x = 0; x < 45; ++x)
        *b->PixelRGB(x, y) = b->PixelRGB(x, y)->r != 0 ? TRGB{40, 200, 250} : TRGB{160, 30, 20};
    return b;
  };
  // Tolerances: 0 for lossless cases, 10 for JPEG, 2 for CMYK, and -1 for the 8-bit palette of a
  // many-coloured picture, whose colours are quantized.
  const std::vector<TCase> cases = {
      {"rgb none", colour, Co::tcNone, 8, 3, Ph::tpRGB, 0},
      {"rgb lzw predictor", colour, Co::tcLZW, 8, 3, Ph::tpRGB, 0},
      {"rgb packbits", colour, Co::tcPackBits, 8, 3, Ph::tpRGB, 0},
      {"rgb jpeg ycbcr", [] { return Smooth(37, 21); }, Co::tcJPEG, 8, 3, Ph::tpRGB, 10},
      {"rgb jpeg rgb", [] { return Smooth(37, 21); }, Co::tcJPEG, 8, 3, Ph::tpRGB, 10, TIEJPEGColorSpace::jcRGB},
      {"gray jpeg",
       [] {
         // Every channel gets v = 60 + 4x + 2y, at most 60 + 144 + 40 = 244, so the picture is
         // gray and never wraps.
         auto g = Smooth(37, 21);
         for (int32_t y = 0; y < 21; ++y)
           for (int32_t x = 0; x < 37; ++x) {
             const auto v = static_cast<uint8_t>(60 + 4 * x + 2 * y);
             *g->PixelRGB(x, y) = TRGB{v, v, v};
           }
         return g;
       },
       Co::tcJPEG, 8, 3, Ph::tpRGB, 10, TIEJPEGColorSpace::jcGray},
      {"rgba lzw", alpha, Co::tcLZW, 8, 3, Ph::tpRGB, 0},
      {"rgba packbits", alpha, Co::tcPackBits, 8, 3, Ph::tpRGB, 0},
      {"bilevel huffman", bilevel, Co::tcHuffman, 1, 1, Ph::tpRGB, 0},
      {"bilevel g3", bilevel, Co::tcG3Fax1D, 1, 1, Ph::tpRGB, 0},
      {"bilevel g3 2d", bilevel, Co::tcG3Fax2D, 1, 1, Ph::tpRGB, 0},
      {"bilevel g4", bilevel, Co::tcG4Fax, 1, 1, Ph::tpRGB, 0},
      {"bilevel none", bilevel, Co::tcNone, 1, 1, Ph::tpRGB, 0},
      {"two colours in a 1-bit palette", twoColours, Co::tcNone, 1, 1, Ph::tpRGB, 0},
      {"two colours in a 1-bit palette, lzw", twoColours, Co::tcLZW, 1, 1, Ph::tpRGB, 0},
      {"gray 8 lzw", gray, Co::tcLZW, 8, 1, Ph::tpRGB, 0},
      {"palette 8 packbits", colour, Co::tcPackBits, 8, 1, Ph::tpRGB, -1},
      {"palette 4 lzw", [] { return ColourImage(4, 3); }, Co::tcLZW, 4, 1, Ph::tpRGB, 0},
      {"cmyk none", colour, Co::tcNone, 8, 3, Ph::tpCMYK, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto image = c.Image();
    // Each case starts from fresh parameters, so one case's settings never leak into the next.
    TIOParamsVals p;
    p.SetDpi(96);
    p.TIFFCompression = c.Compression;
    p.BitsPerSample = c.Bits;
    p.SamplesPerPixel = c.Samples;
    p.TIFFPhotometric = c.Photometric;
    p.TIFFJPEGColorSpace = c.Space;
    const TSave s = Save(image.get(), p);
    ASSERT_FALSE(s.Aborted);
    const std::string ours = dir.File("ours.tif");
    ASSERT_TRUE(IEWriteBytesFile(ours, s.Bytes));

    // An empty standard error matters as much as the exit code, since libtiff prints its warnings
    // about odd tags there while still succeeding.
    TRun r = RunCaptured(dir, {"tiffcp", ours, dir.File("re.tif")});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    r = RunCaptured(dir, {"identify", "-verbose", ours});
    EXPECT_EQ(r.Status, 0);
    // Only the prefix is matched, e.g. "Geometry: 37x21", so any offset suffix identify appends is
    // ignored.
    EXPECT_NE(r.Out.find("Geometry: " + std::to_string(image->Width()) + "x" + std::to_string(image->Height())),
              std::string::npos);
    EXPECT_EQ(r.Err, "");

    // "-c none" makes the output uncompressed, so the test's own parser can join its strips into
    // raw RGBA bytes, four per pixel, row by row.
    r = RunCaptured(dir, {"tiff2rgba", "-c", "none", ours, dir.File("rgba.tif")});
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    const tifftest::TTiffRead rgba = tifftest::ParseTiff(tifftest::ReadFile(dir.File("rgba.tif")));
    ASSERT_TRUE(rgba.Ok);
    ASSERT_EQ(rgba.Page.SamplesPerPixel, 4);
    const TBytes pixels = tifftest::JoinStrips(rgba.Page);
    // For 37 x 21 that is 37 * 21 * 4 = 3108 bytes.
    ASSERT_EQ(pixels.size(), size_t(image->Width()) * image->Height() * 4);
    if (c.Tolerance < 0) continue;  // quantized: the colours differ by design
    const TBytes want = Rgb(*image);
    const bool withAlpha = image->HasAlphaChannel();
    int32_t worst = 0;
    for (int32_t y = 0; y < image->Height(); ++y)
      for (int32_t x = 0; x < image->Width(); ++x) {
        const size_t i = size_t(y) * image->Width() + x;
        // Without alpha the decoded alpha must be opaque, 255.
        const int32_t a = withAlpha ? image->GetAlpha(x, y) : 255;
        EXPECT_EQ(pixels[4 * i + 3], a);
        for (int k = 0; k < 3; ++k) {
          // tiff2rgba premultiplies unassociated alpha.
          const int32_t v = withAlpha ? (want[3 * i + k] * a + 127) / 255 : want[3 * i + k];
          worst = std::max(worst, std::abs(v - int32_t(pixels[4 * i + k])));
        }
      }
    // The extra level absorbs rounding differences in the premultiplication.
    EXPECT_LE(worst, c.Tolerance + (withAlpha ? 1 : 0));
  }
}

TEST(TiffWriteXcheck, TiffdumpAndTiffinfoListTheTagsWritten) {
  IE_REQUIRE_TOOL("tiffdump", "libtiff-tools");
  IE_REQUIRE_TOOL("tiffinfo", "libtiff-tools");
  TIETempDir dir;
  auto image = ColourImage(20, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) image->SetAlpha(x, y, static_cast<uint8_t>(x * 12));
  image->AlphaChannel()->SetFull(false);
  TIOParamsVals p;
  p.SetDpi(150);
  p.TIFFCompression = Co::tcLZW;
  p.TIFFImageDescription = "described";
  p.TIFFDocumentName = "ab";
  p.TIFFPageName = "page one";
  p.TIFFPageNumber = 2;
  p.TIFFPageCount = 3;
  const TSave s = Save(image.get(), p);
  ASSERT_FALSE(s.Aborted);
  const std::string ours = dir.File("ours.tif");
  ASSERT_TRUE(IEWriteBytesFile(ours, s.Bytes));
  TRun r = RunCaptured(dir, {"tiffdump", ours});
  ASSERT_EQ(r.Status, 0);
  // tiffdump prints the tag name, number, type, count and values. BitsPerSample has four values
  // because alpha is written as a fourth sample. ExtraSamples 2 is unassociated alpha, Compression
  // 5 is LZW and Photometric 2 is RGB. The count 3 of DocumentName includes the trailing NUL.
  for (const char* line : {"ImageWidth (256) LONG (4) 1<20>", "ImageLength (257) LONG (4) 1<10>",
                           "BitsPerSample (258) SHORT (3) 4<8 8 8 8>", "Compression (259) SHORT (3) 1<5>",
                           "Photometric (262) SHORT (3) 1<2>", "SamplesPerPixel (277) SHORT (3) 1<4>",
                           "ExtraSamples (338) SHORT (3) 1<2>", "PageNumber (297) SHORT (3) 2<2 3>",
                           "XResolution (282) RATIONAL (5) 1<150>", "DocumentName (269) ASCII (2) 3<ab\\0>"})
    EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\n" << r.Out;
  EXPECT_EQ(r.Out.find("Predictor"), std::string::npos);  // not with alpha
  r = RunCaptured(dir, {"tiffinfo", "-D", ours});
  ASSERT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  for (const char* line :
       {"Image Width: 20 Image Length: 10", "Extra Samples: 1<unassoc-alpha>", "Compression Scheme: LZW",
        "ImageDescription: described", "PageName: page one", "Page Number: 2-3", "Resolution: 150, 150 pixels/inch"})
    EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\n" << r.Out;

  // A single page is page 0 of 1.
  TIOParamsVals single;
  // Default parameters set no page number or count; the resulting page must read as 0 of 1.
  ASSERT_TRUE(IEWriteBytesFile(ours, Save(image.get(), single).Bytes));
  r = RunCaptured(dir, {"tiffinfo", ours});
  EXPECT_NE(r.Out.find("Page Number: 0-1"), std::string::npos) << r.Out;

  // Group 4: the fax tags, and a page inserted in front reads as page 0.
  auto bw = BilevelImage(40, 12);
  TIOParamsVals f;
  f.SetDpi(200);
  f.TIFFCompression = Co::tcG4Fax;
  TIOParamsVals g;
  g.SetDpi(200);
  g.TIFFCompression = Co::tcG3Fax2D;
  // Save is given the earlier file's bytes and inserts the new page in front. Result counts the
  // pages: the one-page file plus a G3 page gives 2, and the G4 page added in front of that gives
  // 3.
  const TSave two = Save(bw.get(), g, Save(image.get(), p).Bytes, true);
  ASSERT_EQ(two.Result, 2);
  const TSave both = Save(bw.get(), f, two.Bytes, true);
  ASSERT_EQ(both.Result, 3);
  ASSERT_TRUE(IEWriteBytesFile(ours, both.Bytes));
  r = RunCaptured(dir, {"tiffinfo", ours});
  ASSERT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_NE(r.Out.find("Compression Scheme: CCITT Group 4"), std::string::npos) << r.Out;
  // Options 0: no Group 4 option bits are set.
  EXPECT_NE(r.Out.find("Group 4 Options: (0 = 0x0)"), std::string::npos) << r.Out;
  size_t directories = 0;
  // Each search resumes one byte past the previous match, so every directory header is counted
  // once.
  for (size_t at = r.Out.find("TIFF Directory at offset"); at != std::string::npos;
       at = r.Out.find("TIFF Directory at offset", at + 1))
    ++directories;
  EXPECT_EQ(directories, 3u);
}

}  // namespace

// CIE L*a*b* pages against libtiff and ImageMagick: libtiff reads the bytes
// written (tiffinfo -d); tiff2rgba gives white, black and the primaries
// (its display model is no sRGB: a pure gamma of 2.4), and every colour as
// it gives ImageMagick's Lab TIFF of the same picture; the program reads
// ImageMagick's Lab TIFF as ImageMagick does, and ImageMagick ours, as far
// as ImageMagick's own coding allows.
TEST(TiffWriteXcheck, LabPagesReadAsOtherReadersReadThem) {
  IE_REQUIRE_TOOL("tiffinfo", "libtiff-tools");
  IE_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  TIETempDir dir;
  // The first six colours are white, black, red, green, blue and orange, at indexes 0 to 5 (kGreen
  // and kBlue below index them). They are followed by grays 15, 31, ..., 239, fifteen in all, so n
  // is 21.
  std::vector<TRGB> colours = {MakeTRGB(255, 255, 255), MakeTRGB(0, 0, 0),   MakeTRGB(255, 0, 0),
                               MakeTRGB(0, 255, 0),     MakeTRGB(0, 0, 255), MakeTRGB(255, 128, 0)};
  for (int32_t v = 15; v < 255; v += 16) colours.push_back(MakeTRGB(uint8_t(v), uint8_t(v), uint8_t(v)));
  const auto n = int32_t(colours.size());
  TIEBitmap image;
  image.Allocate(n, 1, TIEPixelFormat::ie24RGB);
  // A binary PPM of the same single row, for ImageMagick to convert into its own Lab TIFF.
  std::string ppm = "P6\n" + std::to_string(n) + " 1\n255\n";
  for (int32_t i = 0; i < n; ++i) {
    *image.PixelRGB(i, 0) = colours[size_t(i)];
    ppm += {char(colours[size_t(i)].r), char(colours[size_t(i)].g), char(colours[size_t(i)].b)};
  }
  ASSERT_TRUE(IEWriteBytesFile(dir.File("source.ppm"), TBytes(ppm.begin(), ppm.end())));
  TIOParamsVals p;
  p.TIFFPhotometric = Ph::tpCIELab;
  const TSave s = Save(&image, p);
  ASSERT_FALSE(s.Aborted);
  const std::string ours = dir.File("ours.tif"), theirs = dir.File("theirs.tif");
  ASSERT_TRUE(IEWriteBytesFile(ours, s.Bytes));
  ASSERT_EQ(RunCaptured(dir, {"convert", dir.File("source.ppm"), "-colorspace", "Lab", theirs}).Status, 0);

  // The strip's bytes as libtiff reads them.
  const TRun info = RunCaptured(dir, {"tiffinfo", "-d", ours});
  ASSERT_EQ(info.Status, 0);
  // The 8 skips the text "Strip 0:". What follows is read as hexadecimal bytes, L*, a* and b* for
  // each pixel in turn.
  std::istringstream hex(info.Out.substr(info.Out.find("Strip 0:") + 8));
  for (int32_t i = 0; i < n; ++i) {
    TCIELab want;
    IERGBToCIELab(want,
                  uint32_t(colours[size_t(i)].r) << 16 | uint32_t(colours[size_t(i)].g) << 8 | colours[size_t(i)].b);
    int l = 0, a = 0, b = 0;
    hex >> std::hex >> l >> a >> b;
    // a* and b* are read unsigned and cast to int8_t, so 0xF6 becomes -10, as signed Lab bytes
    // require.
    EXPECT_EQ(TCIELab({uint8_t(l), int8_t(a), int8_t(b)}), want) << i;
  }

  // Pixels as each tool reads a file, in RGB bytes.
  const auto rgba = [&](const std::string& File) {
    EXPECT_EQ(RunCaptured(dir, {"tiff2rgba", "-c", "none", File, dir.File("rgba.tif")}).Status, 0);
    const tifftest::TTiffRead r = tifftest::ParseTiff(tifftest::ReadFile(dir.File("rgba.tif")));
    const TBytes px = tifftest::JoinStrips(r.Page);
    TBytes rgb;
    // Keeps the first three bytes of each RGBA quadruple, dropping alpha.
    for (size_t i = 0; i + 3 < px.size(); i += 4) rgb.insert(rgb.end(), {px[i], px[i + 1], px[i + 2]});
    return rgb;
  };
  const auto magick = [&](const std::string& File) {
    // "rgb:-" writes raw 8-bit RGB triplets to standard output, which RunCaptured collects in Out.
    const TRun r = RunCaptured(dir, {"convert", File, "-colorspace", "sRGB", "-depth", "8", "rgb:-"});
    return TBytes(r.Out.begin(), r.Out.end());
  };
  const auto program = [&](const std::string& File) {
    TBytes bytes;
    IEReadBytesFile(File, bytes);
    TIEBitmap back;
    TIOParamsVals q;
    Load(bytes, back, q);
    TBytes rgb;
    // The picture is a single row, so row 0 holds every colour.
    for (int32_t i = 0; i < back.Width(); ++i)
      rgb.insert(rgb.end(), {back.PixelRGB(i, 0)->r, back.PixelRGB(i, 0)->g, back.PixelRGB(i, 0)->b});
    return rgb;
  };
  // The last 3 * n bytes of the PPM are its pixels, after the header.
  const TBytes source(ppm.end() - 3 * n, ppm.end());
  // ImageMagick's a* and b* are half a unit off the standard's: it writes a
  // gray with b* -1 and reads an a* of 0 as -0.5. On grays that is two
  // levels of blue; on saturated green and blue, whose other channels are
  // steep near 0, up to 13 levels (it reads its own green as 6, 255, 3).
  constexpr int32_t kGreen = 3, kBlue = 4;
  const struct {
    const char* Name;
    TBytes Got, Want;
    // Colours limits the comparison to that many colours from the first. The first read uses 5,
    // leaving orange and the grays to the later comparisons.
    int32_t Colours;  // compared, from the first
    int32_t Tolerance;
    std::vector<int32_t> Skipped;
  } reads[] = {
      {"tiff2rgba of ours against the source (white, black, primaries)", rgba(ours), source, 5, 1, {}},
      {"tiff2rgba of ours against tiff2rgba of theirs", rgba(ours), rgba(theirs), n, 3, {}},
      {"ours of theirs against ImageMagick's", program(theirs), magick(theirs), n, 3, {kGreen}},
      {"ImageMagick's of ours against the source", magick(ours), source, n, 1, {kGreen, kBlue}},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.Name);
    ASSERT_EQ(r.Got.size(), size_t(3 * n));
    ASSERT_EQ(r.Want.size(), size_t(3 * n));
    for (int32_t i = 0; i < 3 * r.Colours; ++i) {
      // i indexes channel bytes, so i / 3 is the colour index checked against Skipped.
      if (std::find(r.Skipped.begin(), r.Skipped.end(), i / 3) != r.Skipped.end()) continue;
      // Both bytes promote to int before subtracting, so the difference can be negative.
      EXPECT_LE(std::abs(r.Got[size_t(i)] - r.Want[size_t(i)]), r.Tolerance)
          << "colour " << i / 3 << " channel " << i % 3;
    }
  }
}
