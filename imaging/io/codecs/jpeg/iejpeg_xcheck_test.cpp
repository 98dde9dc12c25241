// Cross-checks of the JPEG codec against the Debian JPEG tools, exiftool and
// ImageMagick. Fixtures are made at test time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/codecs/jpeg/jpeg_testing.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/pam.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/streams.h"

using namespace jpegtest;

namespace {

// An odd-sized picture with detail, so that scaling and rounding show.
TPamImage SourcePicture(int32_t Width = 45, int32_t Height = 37) {
  // Builds the deterministic test picture, so every call with the same size yields the same
  // pixels. Width and Height must each be at least 2, since both are used as divisors less one.
  TPamImage image = MakePam("RGB", Width, Height);
  uint32_t seed = 99;
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x) {
      // The seed advances once per pixel in row-major order from a fixed start, so the noise
      // pattern repeats exactly on each call.
      seed = seed * 1103515245u + 12345u;
      // Red is a left-to-right ramp plus noise of 0 to 15 from the seed's top four bits, masked to
      // 8 bits. For example, a ramp of 250 plus noise of 10 gives 260, which wraps to 4.
      image.At(x, y, 0) = static_cast<uint16_t>((x * 255 / (Width - 1) + (seed >> 28)) & 255);
      // Green is a top-to-bottom ramp. With Height 37, row 36 gives 36 * 255 / 36 = 255.
      image.At(x, y, 1) = static_cast<uint16_t>(y * 255 / (Height - 1));
      // Blue is the product of the coordinates wrapped to 8 bits. For example, x 20 and y 15 give
      // 300, which becomes 44.
      image.At(x, y, 2) = static_cast<uint16_t>((x * y) & 255);
    }
  return image;
}

// cjpeg with Options on the picture; empty when the run fails.
Bytes Cjpeg(const TIETempDir& Dir, const std::vector<std::string>& Options, const TPamImage& Image = SourcePicture()) {
  // Both names sit in Dir and are reused by every call, so each run overwrites the previous input
  // and output.
  const std::string in = Dir.File("in.ppm"), out = Dir.File("out.jpg");
  if (!IEWriteBytesFile(in, FormatPnmOf(Image))) return {};
  std::vector<std::string> argv{"cjpeg"};
  argv.insert(argv.end(), Options.begin(), Options.end());
  // Options go before -outfile and the input path, matching cjpeg's switches-then-file command
  // form.
  argv.insert(argv.end(), {"-outfile", out, in});
  // A failed write or a non-zero exit both return an empty vector, which callers test with
  // empty().
  if (IERunTool(argv).ExitStatus != 0) return {};
  Bytes data;
  IEReadBytesFile(out, data);
  return data;
}

// A tool's standard output for a file holding Data.
TIEToolRun RunOn(const TIETempDir& Dir, const Bytes& Data, std::vector<std::string> Argv, const char* Name = "x.jpg") {
  // Every call with the same Name overwrites the same file, so a run's output must be read before
  // the next call.
  const std::string path = Dir.File(Name);
  IEWriteBytesFile(path, Data);
  // The file path is appended last, after all of the caller's switches, as the tool's input
  // argument.
  Argv.push_back(path);
  return IERunTool(Argv);
}

// Turns a tool's captured output bytes into text for substring searches and comparisons.
std::string AsText(const std::vector<uint8_t>& Output) { return std::string(Output.begin(), Output.end()); }

}  // namespace

// Every cjpeg encoding is decoded by both djpeg and our reader under each DCT method and each
// scale: 10 fixtures times 3 methods times 4 scales gives 120 comparisons.
TEST(JpegXcheck, DecodesEqualDjpeg) {
  IE_REQUIRE_TOOL("cjpeg", "libjpeg-turbo-progs");
  IE_REQUIRE_TOOL("djpeg", "libjpeg-turbo-progs");
  TIETempDir dir;
  const std::vector<std::vector<std::string>> fixtures = {
      {"-quality", "75"}, {"-grayscale"},
      {"-rgb"},           {"-sample", "2x1"},
      {"-progressive"},   {"-optimize"},
      {"-smooth", "20"},  {"-restart", "1"},
      {"-arithmetic"},    {"-quality", "30", "-sample", "1x1"},
  };
  const std::pair<const char*, TIEJPEGDCTMethod> methods[] = {{"int", TIEJPEGDCTMethod::jdIntSlow},
                                                              {"fast", TIEJPEGDCTMethod::jdIntFast},
                                                              {"float", TIEJPEGDCTMethod::jdFloat}};
  const std::pair<const char*, TIEJPEGScale> scales[] = {{"1/1", TIEJPEGScale::jsFull},
                                                         {"1/2", TIEJPEGScale::jsHalf},
                                                         {"1/4", TIEJPEGScale::jsQuarter},
                                                         {"1/8", TIEJPEGScale::jsEighth}};
  for (const auto& options : fixtures) {
    const Bytes file = Cjpeg(dir, options);
    ASSERT_FALSE(file.empty()) << options[0];
    // Only the -grayscale fixture yields a one-channel file, so only it needs the native gray
    // format.
    const bool gray = options[0] == "-grayscale";
    for (const auto& [dctName, dct] : methods)
      for (const auto& [scaleName, scale] : scales) {
        // Each pair's text names are djpeg's own -dct and -scale arguments, and each is paired
        // with the enum value for the same setting in our reader.
        const auto run = RunOn(dir, file, {"djpeg", "-ppm", "-dct", dctName, "-scale", scaleName});
        ASSERT_EQ(run.ExitStatus, 0);
        TPamImage expected;
        ASSERT_TRUE(ParsePam(run.Output, expected));
        TIOParamsVals params;
        params.JPEGDCTMethod = dct;
        params.JPEGScale = scale;
        params.NativePixelFormat = gray;  // djpeg gives PGM for gray files
        TIEBitmap bitmap;
        // Decode reports failure by returning true, so a successful decode is asserted false.
        ASSERT_FALSE(Decode(file, bitmap, params));
        // The match must be exact: zero levels of difference for every method and scale.
        EXPECT_EQ(PamMaxDifference(bitmap, expected), 0) << options[0] << " dct " << dctName << " scale " << scaleName;
      }
  }
}

TEST(JpegXcheck, AdobeCMYKMatchesImageMagick) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  TIETempDir dir;
  const std::string in = dir.File("in.ppm"), out = dir.File("cmyk.jpg");
  ASSERT_TRUE(IEWriteBytesFile(in, FormatPnmOf(SourcePicture())));
  // ImageMagick writes the CMYK JPEG whose decoding is being checked.
  ASSERT_EQ(IERunTool({"convert", in, "-quality", "95", "-colorspace", "CMYK", out}).ExitStatus, 0);
  // ImageMagick's own conversion of that file back to sRGB is the reference our reader must match.
  const auto rgb = IERunTool({"convert", out, "-colorspace", "sRGB", "ppm:-"});
  ASSERT_EQ(rgb.ExitStatus, 0);
  TPamImage expected;
  ASSERT_TRUE(ParsePam(rgb.Output, expected));
  Bytes file;
  ASSERT_TRUE(IEReadBytesFile(out, file));
  TIOParamsVals params;
  TIEBitmap bitmap;
  ASSERT_FALSE(Decode(file, bitmap, params));
  // ImageMagick stores its CMYK as YCCK (Adobe transform 2).
  EXPECT_TRUE(params.JPEGColorSpace == TIEJPEGColorSpace::jcCMYK ||
              params.JPEGColorSpace == TIEJPEGColorSpace::jcYCbCrK);
  // Both accepted colour spaces carry four samples per pixel.
  EXPECT_EQ(params.SamplesPerPixel, 4);
  int32_t diff = PamMaxDifference(bitmap, expected);
  // Together these bounds require a non-negative difference of at most one level, allowing for
  // differing rounding in the CMYK to RGB conversion.
  EXPECT_GE(diff, 0);
  EXPECT_LE(diff, 1);

  // Our own CMYK and YCCK files read the same in ImageMagick as in our reader.
  for (auto space : {TIEJPEGColorSpace::jcCMYK, TIEJPEGColorSpace::jcYCbCrK}) {
    // The bitmap decoded from ImageMagick's file is written again, once as CMYK and once as YCCK,
    // at quality 95.
    const Bytes ours = Encode(bitmap, [space](TIOParamsVals& p) {
                         p.JPEGColorSpace = space;
                         p.JPEGQuality = 95;
                       }).Data;
    // The same file name is overwritten on each pass of the loop.
    ASSERT_TRUE(IEWriteBytesFile(dir.File("ours.jpg"), ours));
    const auto converted = IERunTool({"convert", dir.File("ours.jpg"), "-colorspace", "sRGB", "ppm:-"});
    ASSERT_EQ(converted.ExitStatus, 0);
    TPamImage theirs;
    ASSERT_TRUE(ParsePam(converted.Output, theirs));
    TIOParamsVals again;
    TIEBitmap decoded;
    ASSERT_FALSE(Decode(ours, decoded, again));
    // The reader must report back exactly the colour space that the writer was given.
    EXPECT_EQ(again.JPEGColorSpace, space);
    diff = PamMaxDifference(decoded, theirs);
    EXPECT_GE(diff, 0) << int(space);
    EXPECT_LE(diff, 1) << int(space);
  }
}

// Checks the other direction: files from our writer, under several settings, must decode in djpeg
// to exactly our reader's pixels.
TEST(JpegXcheck, OurFilesDecodeInDjpegAsInOurReader) {
  IE_REQUIRE_TOOL("djpeg", "libjpeg-turbo-progs");
  TIETempDir dir;
  TIEBitmap picture;
  PamToBitmap(SourcePicture(), picture);
  struct Case {
    const char* Name;
    std::function<void(TIOParamsVals&)> Setup;
    bool Gray;
  };
  // The default case passes a null Setup, so the encoder runs with its default parameters.
  const Case cases[] = {
      {"default", nullptr, false},
      {"4:4:4 q95",
       [](TIOParamsVals& p) {
         p.JPEGSubSampling = 0;
         p.JPEGQuality = 95;
       },
       false},
      {"4:2:2 progressive",
       [](TIOParamsVals& p) {
         p.JPEGSubSampling = 1;
         p.JPEGProgressive = true;
       },
       false},
      {"gray", [](TIOParamsVals& p) { p.JPEGColorSpace = TIEJPEGColorSpace::jcGray; }, true},
      {"rgb", [](TIOParamsVals& p) { p.JPEGColorSpace = TIEJPEGColorSpace::jcRGB; }, false},
      {"float smooth",
       [](TIOParamsVals& p) {
         p.JPEGDCTMethod = TIEJPEGDCTMethod::jdFloat;
         p.JPEGSmoothing = 30;
         p.JPEGOptimalHuffman = false;
       },
       false},
  };
  for (const auto& c : cases) {
    const auto encoded = Encode(picture, c.Setup);
    ASSERT_FALSE(encoded.Aborted) << c.Name;
    const auto run = RunOn(dir, encoded.Data, {"djpeg", "-ppm"});
    ASSERT_EQ(run.ExitStatus, 0) << c.Name;
    TPamImage expected;
    ASSERT_TRUE(ParsePam(run.Output, expected)) << c.Name;
    TIOParamsVals params;
    // The gray case asks for the native one-channel format, matching the PGM that djpeg emits for
    // such files.
    params.NativePixelFormat = c.Gray;
    TIEBitmap bitmap;
    ASSERT_FALSE(Decode(encoded.Data, bitmap, params));
    EXPECT_EQ(PamMaxDifference(bitmap, expected), 0) << c.Name;
  }
}

// A YCCK picture whose Adobe segment follows as many comments as the reader
// keeps segments: its colours come out as djpeg's.
TEST(JpegXcheck, AdobeSegmentPastTheKeptOnesDecodesAsDjpeg) {
  IE_REQUIRE_TOOL("djpeg", "libjpeg-turbo-progs");
  TIETempDir dir;
  TIEBitmap picture;
  PamToBitmap(SourcePicture(), picture);
  // The YCCK file gives the reader an Adobe segment that it needs in order to interpret the four
  // channels.
  const auto ycck = Encode(picture, [](TIOParamsVals& p) { p.JPEGColorSpace = TIEJPEGColorSpace::jcYCbCrK; });
  ASSERT_FALSE(ycck.Aborted);
  // Moves the APP14 segment, marker 0xEE, to a position past the segments the reader keeps.
  const Bytes file = MovedPastTheKept(ycck.Data, 0xEE);
  const auto run = RunOn(dir, file, {"djpeg", "-ppm"});
  ASSERT_EQ(run.ExitStatus, 0);
  TPamImage expected;
  ASSERT_TRUE(ParsePam(run.Output, expected));
  TIOParamsVals params;
  TIEBitmap bitmap;
  ASSERT_FALSE(Decode(file, bitmap, params));
  // djpeg turns CMYK into RGB by its own rounding: one apart at most.
  const int32_t diff = PamMaxDifference(bitmap, expected);
  EXPECT_GE(diff, 0);
  EXPECT_LE(diff, 1);
}

// A file carrying extra APP segments is decoded, its markers are copied into the writer, and
// exiftool lists the APP segments in the rewritten file.
TEST(JpegXcheck, SegmentOrderAfterARoundTrip) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("cjpeg", "libjpeg-turbo-progs");
  TIETempDir dir;
  // A source with JFIF, an EXIF APP1, an ICC APP2 and an Adobe APP14.
  const Bytes base = Cjpeg(dir, {"-quality", "80"});
  ASSERT_FALSE(base.empty());
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  const Bytes exif = Join({Text(std::string("Exif\0\0", 6)), tiff});
  const Bytes icc = Join({Text(std::string("ICC_PROFILE\0\x01\x01", 14)), Bytes(128, 0)});
  const Bytes adobe = Text(std::string("Adobe\0d\0\0\0\0\x01", 12));
  // Inserts the three new segments at two bytes plus the first listed segment's length, placing
  // them after the two-byte start marker and the first segment.
  const Bytes source = InsertAt(base, 2 + Segments(base).at(0).Length,
                                Join({Segment(0xE1, exif), Segment(0xE2, icc), Segment(0xEE, adobe)}));
  TIOParamsVals read;
  TIEBitmap bitmap;
  ASSERT_FALSE(Decode(source, bitmap, read));
  // Assign copies every marker the reader collected into the writer's parameters, so they are
  // written back out.
  const Bytes written = Encode(bitmap, [&](TIOParamsVals& p) { p.JPEGMarkers.Assign(&read.JPEGMarkers); }).Data;
  const auto run = RunOn(dir, written, {"exiftool", "-v3"});
  ASSERT_EQ(run.ExitStatus, 0);
  std::vector<std::string> order;
  const std::string text = AsText(run.Output);
  // Each match of "JPEG APP" is followed by the marker name. Skipping the five characters of "JPEG
  // " and stopping at the next space yields text such as "APP0".
  for (size_t p = text.find("JPEG APP"); p != std::string::npos; p = text.find("JPEG APP", p + 1))
    order.push_back(text.substr(p + 5, text.find(' ', p + 5) - (p + 5)));
  // The expected list has no APP14, so the test requires the Adobe segment not to appear in the
  // written file, and the other three to keep their order.
  EXPECT_EQ(order, (std::vector<std::string>{"APP0", "APP1", "APP2"}));
}

TEST(JpegXcheck, CommentIsKept) {
  IE_REQUIRE_TOOL("rdjpgcom", "libjpeg-turbo-progs");
  TIETempDir dir;
  TIEBitmap picture;
  MakePicture(picture, 16, 16);
  const std::string comment = "kept through the save";
  const Bytes written = Encode(picture, [&](TIOParamsVals& p) {
                          // 0xFE is the JPEG comment (COM) marker, and the text is stored without
                          // a terminating zero.
                          p.JPEGMarkers.AddMarker(0xFE, comment.data(), static_cast<int32_t>(comment.size()));
                        }).Data;
  const auto run = RunOn(dir, written, {"rdjpgcom"});
  ASSERT_EQ(run.ExitStatus, 0);
  // A substring search is used so that any framing or line ending in rdjpgcom's output does not
  // matter.
  EXPECT_NE(AsText(run.Output).find(comment), std::string::npos);
}

TEST(JpegXcheck, IdentifySeesTheOptionsWritten) {
  IE_REQUIRE_TOOL("identify", "imagemagick");
  TIETempDir dir;
  TIEBitmap picture;
  PamToBitmap(SourcePicture(), picture);
  struct Case {
    int32_t Quality;
    uint8_t SubSampling;
    bool Progressive;
    const char* Expected;
  };
  // Each expected string is the quality, the sampling factors and the interlace mode. SubSampling
  // 0, 1 and 2 give 1x1, 2x1 and 2x2, and the value 7 is expected to yield 2x2 as well.
  const Case cases[] = {{75, 2, false, "75 2x2,1x1,1x1 None"},
                        {90, 1, true, "90 2x1,1x1,1x1 JPEG"},
                        {60, 0, false, "60 1x1,1x1,1x1 None"},
                        {40, 7, true, "40 2x2,1x1,1x1 JPEG"}};
  for (const auto& c : cases) {
    const Bytes written = Encode(picture, [&](TIOParamsVals& p) {
                            p.JPEGQuality = c.Quality;
                            p.JPEGSubSampling = c.SubSampling;
                            p.JPEGProgressive = c.Progressive;
                          }).Data;
    const auto run = RunOn(dir, written, {"identify", "-format", "%Q %[jpeg:sampling-factor] %[interlace]"});
    ASSERT_EQ(run.ExitStatus, 0);
    // The comparison is exact, so identify's output must carry no extra characters.
    EXPECT_EQ(AsText(run.Output), c.Expected);
  }
}

TEST(JpegXcheck, TableQualitiesOfCjpegFiles) {
  IE_REQUIRE_TOOL("cjpeg", "libjpeg-turbo-progs");
  TIETempDir dir;
  // The qualities span the scale from 10 to 100, so the estimate is tested both at low and at high
  // quality.
  for (int32_t q : {10, 25, 50, 75, 90, 100}) {
    const Bytes file = Cjpeg(dir, {"-quality", std::to_string(q)});
    ASSERT_FALSE(file.empty());
    TCustomMemoryStream stream;
    stream.SetPointer(file.data(), static_cast<int64_t>(file.size()));
    std::vector<int32_t> found;
    // The call must find at least one table quality. The first value must then be within one of
    // the quality given to cjpeg.
    ASSERT_GE(IEJPEGTableQualities(&stream, found), 1);
    EXPECT_NEAR(found[0], q, 1) << q;
  }
}

namespace {

// Source rewritten by jpegtran with the scan script Script.
Bytes WithScans(const TIETempDir& Dir, const Bytes& Source, const std::string& Script) {
  // The script and output names are fixed, so each call overwrites the previous script and output.
  const std::string script = Dir.File("scans.txt"), out = Dir.File("scans.jpg");
  if (!IEWriteBytesFile(script, Bytes(Script.begin(), Script.end()))) return {};
  // The input is named source.jpg so that it cannot collide with the output file inside the same
  // directory.
  const auto run = RunOn(Dir, Source, {"jpegtran", "-scans", script, "-outfile", out}, "source.jpg");
  Bytes data;
  // A non-zero exit leaves data empty, which callers check with empty().
  if (run.ExitStatus == 0) IEReadBytesFile(out, data);
  return data;
}

}  // namespace

// Progressive scan scripts: one that sends every band of coefficients of
// every component, at whatever last bit, is the whole picture, as djpeg
// decodes it without a warning; one that never sends a band names the
// detail left out, as true of such a script as of a writer stopped. Without
// its EOI only a script that sends every last bit is whole: the others
// cannot be told from a file cut between its scans. Cut after a scan that
// leaves a component unsent, with its EOI, the scans are named missing.
TEST(JpegXcheck, ScanScriptsThatSendEveryBandAreWhole) {
  IE_REQUIRE_TOOL("cjpeg", "libjpeg-turbo-progs");
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  IE_REQUIRE_TOOL("djpeg", "libjpeg-turbo-progs");
  TIETempDir dir;
  // The 64 by 48 picture at 1x1 sampling gives every component the same block grid under all of
  // the scripts.
  const Bytes source = Cjpeg(dir, {"-quality", "90", "-sample", "1x1"}, SourcePicture(64, 48));
  ASSERT_FALSE(source.empty());
  // The two-byte end-of-image marker, appended to files cut between scans.
  const Bytes eoi{0xFF, 0xD9};
  const struct {
    const char* Name;
    const char* Script;
    TIELoadDamage Damage;
    bool EveryBit;
  } cases[] = {
      {"the standard script",
       "0,1,2: 0 0 0 1; 0: 1 5 0 2; 2: 1 63 0 1; 1: 1 63 0 1; 0: 6 63 0 2; 0: 1 63 2 1; 0,1,2: 0 0 1 0;"
       "2: 1 63 1 0; 1: 1 63 1 0; 0: 1 63 1 0;",
       TIELoadDamage::ldNone, true},
      {"chroma refined to bit 1 only", "0,1,2: 0 0 0 0; 0: 1 63 0 1; 1: 1 63 0 1; 2: 1 63 0 1; 0: 1 63 1 0;",
       TIELoadDamage::ldNone, false},
      {"every refinement stopped at bit 1", "0,1,2: 0 0 0 1; 0: 1 63 0 1; 1: 1 63 0 1; 2: 1 63 0 1;",
       TIELoadDamage::ldNone, false},
      {"only luma refined", "0,1,2: 0 0 0 1; 0: 1 63 0 2; 1: 1 63 0 1; 2: 1 63 0 1; 0: 1 63 2 1; 0: 1 63 1 0;",
       TIELoadDamage::ldNone, false},
      {"a luma band never sent", "0,1,2: 0 0 0 0; 0: 1 5 0 0; 1: 1 63 0 0; 2: 1 63 0 0;",
       TIELoadDamage::ldDetailLeftOut, false},
      {"a chroma band never sent", "0,1,2: 0 0 0 0; 0: 1 63 0 0; 1: 1 63 0 0; 2: 1 9 0 1;",
       TIELoadDamage::ldDetailLeftOut, false},
      {"DC only", "0,1,2: 0 0 0 0;", TIELoadDamage::ldDetailLeftOut, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each script lists components, then the band start and end and the previous and current bit
    // positions, one scan per semicolon.
    const Bytes file = WithScans(dir, source, c.Script);
    ASSERT_FALSE(file.empty());
    const auto run = RunOn(dir, file, {"djpeg", "-ppm"});
    ASSERT_EQ(run.ExitStatus, 0);  // 2 with a warning
    TPamImage expected;
    ASSERT_TRUE(ParsePam(run.Output, expected));
    TIOParamsVals params;
    TIEBitmap bitmap;
    ASSERT_FALSE(Decode(file, bitmap, params));
    EXPECT_EQ(params.LoadDamage, c.Damage);
    // Even a script that leaves detail out must decode without warnings, because the file ends
    // properly.
    EXPECT_EQ(params.JPEGWarnings.Count, 0);
    EXPECT_EQ(PamMaxDifference(bitmap, expected), 0);

    TIOParamsVals ended;
    // Dropping the last two bytes removes the end-of-image marker. Only a script that sends every
    // last bit may then decode without the cut being flagged.
    ASSERT_FALSE(Decode(Bytes(file.begin(), file.end() - 2), bitmap, ended));
    EXPECT_EQ(ended.JPEGWarnings.CutShort, !c.EveryBit);
    // Losing the end-of-image marker must not change any pixel.
    EXPECT_EQ(PamMaxDifference(bitmap, expected), 0);
  }

  // Each component's DC in a scan of its own, the file cut after a scan.
  const Bytes apart =
      WithScans(dir, source, "0: 0 0 0 0; 1: 0 0 0 0; 2: 0 0 0 0; 0: 1 63 0 0; 1: 1 63 0 0; 2: 1 63 0 0;");
  // There are six scans: three DC scans, each covering one component, then three AC scans, one per
  // component.
  const std::vector<size_t> scans = ScanStarts(apart);
  ASSERT_EQ(scans.size(), 6u);
  // head(n) keeps the bytes before scan n starts, that is, the first n scans. For example, head(1)
  // holds only the first component's DC scan.
  const auto head = [&](size_t Scans) { return Bytes(apart.begin(), apart.begin() + ptrdiff_t(scans[Scans])); };
  const struct {
    const char* Name;
    Bytes File;
    TIELoadDamage Damage;
    bool CutShort;
  } cuts[] = {
      {"one component's DC, then EOI", Join({head(1), eoi}), TIELoadDamage::ldScansMissing, false},
      {"every DC, then EOI", Join({head(3), eoi}), TIELoadDamage::ldDetailLeftOut, false},
      {"every DC and luma's detail, then EOI", Join({head(4), eoi}), TIELoadDamage::ldDetailLeftOut, false},
      {"cut after one component's DC", head(1), TIELoadDamage::ldNone, true},
      {"cut after every DC", head(3), TIELoadDamage::ldNone, true},
      {"cut before its last scan", head(5), TIELoadDamage::ldNone, true},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.Name);
    TIOParamsVals params;
    TIEBitmap bitmap;
    ASSERT_FALSE(Decode(c.File, bitmap, params));
    EXPECT_EQ(params.LoadDamage, c.Damage);
    EXPECT_EQ(params.JPEGWarnings.CutShort, c.CutShort);
  }
}
