// Cross-checks of the TIFF reader with libtiff's, netpbm's, ImageMagick's
// and exiftool's tools: pages made by pnmtotiff, tiffcp and convert decode
// to the pixels tiff2rgba, tifftopnm or convert give (JPEG pages within
// 1, Lab and 16-bit CMYK as each case says); the record's fields
// equal what tiffdump and tiffinfo show, its EXIF, IPTC, XMP and ICC data
// what exiftool shows; the page count equals identify's.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "imaging/io/codecs/tiff/tiff_testing.h"
#include "imaging/io/codecs/tiff/tiffread_testing.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/containers/ieicc.h"
#include "imaging/model/pixels/ieroutines.h"
#include "imaging/model/processing/ieview.h"

namespace {

// The reference decoder of a case.
enum class TRef {
  // tiff2rgba's output is taken as raw RGB bytes, row after row, and is compared byte for byte
  // with the reader's RGB bytes.
  Tiff2rgba,
  Convert,     // 16-bit CMYK, which tiff2rgba refuses (and tifftopnm scales wrong), and Lab
  GrayLevels,  // tifftopnm's levels of 2 to 7 bits spread over 0..255
};

// One row of the decode matrix: a source made by Make, an optional tiffcp copy of it, and the
// reference that the reader's pixels must match within Tolerance.
struct TMatrixCase {
  const char* Name;
  const char* Source;             // a file made by Make
  std::vector<std::string> Copy;  // tiffcp options; empty: the source itself
  // Largest allowed difference of any one colour byte, as an absolute value; 0 means the bytes
  // must be identical, and 1 allows for JPEG's rounding.
  int32_t Tolerance;
  // Which tool gives the expected pixels; the loop in DecodeMatrixEqualsTiff2rgba builds the
  // expected bytes differently for each value.
  TRef Ref = TRef::Tiff2rgba;
};

// Copies the tool output byte for byte, NULs included, so the parsers below can read it line by
// line through a string stream.
std::string Text(const std::vector<uint8_t>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// One tag as tiffdump lists it: its count and the text between the angle
// brackets (ASCII values without their NULs).
struct TDumpEntry {
  // The number written just before '<' in tiffdump's line, for example the 768 of a colour map
  // with 3 × 256 entries, which the "palette entries" check divides by 3.
  uint32_t Count = 0;
  std::string Value;
};
using TDumpTags = std::map<int32_t, TDumpEntry>;

// Every directory of the file as tiffdump lists it.
std::vector<TDumpTags> TiffDump(const std::string& File) {
  // Only the standard output of the run is parsed; the exit status is not checked, so a failed run
  // shows up as an empty or short list of pages.
  const TIEToolRun run = IERunTool({"tiffdump", File});
  std::vector<TDumpTags> pages;
  std::istringstream in(Text(run.Output));
  std::string line;
  while (std::getline(in, line)) {
    // A "Directory ..." header opens a new page, and the tag lines that follow it belong to that
    // page; lines seen before the first header are skipped through the pages.empty() test below.
    if (line.rfind("Directory ", 0) == 0) {
      pages.emplace_back();
      continue;
    }
    // "Name (number) TYPE (code) count<values>"; tags without a name are
    // "number (0xhex) ...".
    const size_t open = line.find(" ("), close = line.find(')', open + 1);
    const size_t typeClose = line.find(')', close + 1), lt = line.find('<');
    // Header lines, blank lines and lines that do not end in '>' are skipped. So is any line whose
    // count would not start two characters after the type's ')'.
    if (pages.empty() || open == std::string::npos || close == std::string::npos || typeClose == std::string::npos ||
        lt == std::string::npos || line.back() != '>' || lt < typeClose + 2)
      continue;
    const std::string name = line.substr(0, open);
    // Named tags take their number from between the first parentheses. Unnamed tags begin with the
    // decimal number itself, so stoi reads it straight from the name.
    const int32_t tag = std::isdigit(static_cast<unsigned char>(name[0]))
                            ? std::stoi(name)
                            : std::stoi(line.substr(open + 2, close - open - 2));
    // The text between the angle brackets without the closing '>', so "1<37>" gives "37".
    std::string value = line.substr(lt + 1, line.size() - lt - 2);
    while (value.size() >= 2 && value.compare(value.size() - 2, 2, "\\0") == 0) value.resize(value.size() - 2);
    // The count is the text between the type's ')' and '<' with the separating blank skipped, so
    // "SHORT (3) 1<37>" gives 1. A later line with the same tag replaces the earlier entry.
    pages.back()[tag] =
        TDumpEntry{static_cast<uint32_t>(std::stoul(line.substr(typeClose + 2, lt - typeClose - 2))), value};
  }
  return pages;
}

// tiffdump cuts long texts ("..."): the texts of each directory as tiffinfo
// shows them (whole) replace them, once their start matches.
void TakeTiffinfoTexts(const std::string& File, std::vector<TDumpTags>& Pages) {
  // Only these tiffinfo labels are used; each maps to the TIFF tag number under which tiffdump
  // stored the text, and other lines are ignored.
  const std::map<std::string, int32_t> labels = {
      {"DocumentName", 269}, {"ImageDescription", 270}, {"Make", 271},   {"Model", 272},      {"PageName", 285},
      {"Software", 305},     {"DateTime", 306},         {"Artist", 315}, {"Copyright", 33432}};
  // Unlike TiffDump, this reads tiffinfo's output and matches it against the pages that TiffDump
  // already found.
  std::istringstream in(Text(IERunTool({"tiffinfo", File}).Output));
  std::string line;
  // Starts at -1 so that the first "=== TIFF directory" header moves it to page 0. Field lines
  // seen before any header are skipped.
  int32_t page = -1;
  while (std::getline(in, line)) {
    if (line.rfind("=== TIFF directory", 0) == 0) ++page;
    const size_t colon = line.find(": ");
    // Field lines are indented by two blanks. A label needs ": " after it, and the line must fall
    // within a page that tiffdump listed.
    if (page < 0 || static_cast<size_t>(page) >= Pages.size() || line.rfind("  ", 0) != 0 || colon == std::string::npos)
      continue;
    const auto label = labels.find(line.substr(2, colon - 2));
    if (label == labels.end()) continue;
    // operator[] adds an empty entry if tiffdump did not list the tag. The empty cut then matches
    // any text, so tiffinfo's text is taken as it stands.
    TDumpEntry& e = Pages[static_cast<size_t>(page)][label->second];
    const std::string whole = line.substr(colon + 2);
    // A value tiffdump truncated ends in " ...". Without that suffix it must be a prefix of
    // tiffinfo's whole text; an untruncated value must equal that text's start of the same length.
    const std::string cut = e.Value.size() >= 4 && e.Value.compare(e.Value.size() - 4, 4, " ...") == 0
                                ? e.Value.substr(0, e.Value.size() - 4)
                                : e.Value;
    EXPECT_EQ(whole.substr(0, cut.size()), cut) << "tiffinfo and tiffdump differ on " << label->first;
    // From here on the entry holds the whole text, which the record's string fields are compared
    // against.
    e.Value = whole;
  }
  // page ends as the index of the last directory header, so page + 1 is tiffinfo's page count.
  EXPECT_EQ(page + 1, static_cast<int32_t>(Pages.size())) << "tiffinfo and tiffdump count pages differently";
}

// Item Index of a tag's values (blank-separated), or Default.
std::string DumpItem(const TDumpTags& Tags, int32_t Tag, size_t Index, const std::string& Default) {
  // A missing tag gives Default, as TIFF readers assume the default for an absent field.
  const auto it = Tags.find(Tag);
  if (it == Tags.end()) return Default;
  std::istringstream in(it->second.Value);
  std::string item;
  // Reads Index + 1 blank-separated items and keeps the last. For tag 297 with value "2 5", Index
  // 1 gives "5", while Index 2 runs out and gives Default.
  for (size_t i = 0; i <= Index; ++i)
    if (!(in >> item)) return Default;
  return item;
}

// The whole text of a tag, or an empty string when the page lacks it, which the record's text
// fields must then equal.
std::string DumpText(const TDumpTags& Tags, int32_t Tag) {
  const auto it = Tags.find(Tag);
  return it == Tags.end() ? std::string() : it->second.Value;
}

// The resolution the record should give for tag 282 or 283: pixels per
// inch to the nearest, the default for none (and for no absolute unit).
std::string DumpDpi(const TDumpTags& Tags, int32_t Tag, int32_t Default) {
  // A unit of 1 (no absolute unit) means the resolution cannot be turned into dots per inch, so
  // the default is expected whatever tags 282 and 283 say. A missing tag 296 counts as 2, inches.
  if (DumpItem(Tags, 296, 0, "2") == "1") return std::to_string(Default);
  // Unit 3 is centimetres. For example 118.12 px/cm × 2.54 = 300.02, which rounds to 300, and
  // 59.06 × 2.54 = 150.01, which rounds to 150.
  const double f = DumpItem(Tags, 296, 0, "2") == "3" ? 2.54 : 1.0;
  const double dpi = std::stod(DumpItem(Tags, Tag, 0, "0")) * f;
  // A missing resolution reads as "0". Any value under half a dot per inch therefore falls back to
  // the default rather than rounding to 0.
  return std::to_string(dpi >= 0.5 ? static_cast<int32_t>(std::nearbyint(dpi)) : Default);
}

// exiftool -a -G1 -s output as "Group:Name" -> value.
std::map<std::string, std::string> ExiftoolFields(const std::vector<std::string>& Argv) {
  // The exit status is not checked; only lines in the bracketed -G1 format produce fields.
  const TIEToolRun run = IERunTool(Argv);
  std::map<std::string, std::string> fields;
  std::istringstream in(Text(run.Output));
  std::string l;
  while (std::getline(in, l)) {
    // "[Group]   Name   : value"
    const size_t close = l.find(']'), colon = l.find(':', close == std::string::npos ? 0 : close);
    if (l.empty() || l[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
    // The text between ']' and ':' is the padded tag name; the stream extraction drops the blanks
    // on both sides.
    std::istringstream head(l.substr(close + 1, colon - close - 1));
    std::string name;
    head >> name;
    size_t at = colon + 1;
    // Only the one blank that exiftool writes after the colon is dropped. Any further leading
    // blanks stay part of the value.
    if (at < l.size() && l[at] == ' ') ++at;
    // The key has the form "Group:Name". If a name repeats within one group, the later line wins.
    fields[l.substr(1, close - 1) + ":" + name] = l.substr(at);
  }
  return fields;
}

// Values equal as numbers (item by item, to the precision of a rational)
// when both are lists of numbers, else as text.
bool SameValue(const std::string& A, const std::string& B) {
  // Both texts are read token by token in step. Every pair must parse fully as numbers and the two
  // lists must run out together.
  std::istringstream a(A), b(B);
  std::string x, y;
  bool numbers = true, any = false;
  while (numbers) {
    const bool ha = static_cast<bool>(a >> x), hb = static_cast<bool>(b >> y);
    if (!ha || !hb) {
      // The lists have ended. They count as numbers only if both ran out at once and at least one
      // pair was compared, so two empty texts fall through to the text comparison.
      numbers = ha == hb && any;
      break;
    }
    any = true;
    char* ex = nullptr;
    char* ey = nullptr;
    const double dx = std::strtod(x.c_str(), &ex), dy = std::strtod(y.c_str(), &ey);
    // The tolerance is relative above 1 and absolute below it: 0.004 against 0.0040000001 passes,
    // and 400 against 400.0001 passes because 1e-4 is within 4e-4.
    numbers = *ex == 0 && *ey == 0 && std::fabs(dx - dy) <= 1e-6 * std::max(1.0, std::fabs(dx));
  }
  // Any token that is not a number, or differs, sends the pair to an exact text comparison. So
  // "Maker Co" matches only "Maker Co", and "0.3127 0.329 " matches "0.3127 0.329" as numbers.
  return numbers || A == B;
}

// Fifteen significant digits print a double such as 0.004 as "0.004", without the noise of a
// binary expansion, and keep enough digits for SameValue's 1e-6 check.
std::string Num(double V) {
  std::ostringstream o;
  o.precision(15);
  o << V;
  return o.str();
}

// Keeps the low byte of each wide character; the XP texts written in MetadataEqualsExiftool are
// all ASCII, so this gives back the text exiftool shows.
std::string Ascii(const WideString& W) { return std::string(W.begin(), W.end()); }

// The fixture owns a temporary directory for each test. Make fills it on demand, and the helpers
// and tests write their reference and side files into it next to the inputs.
class TiffXcheckReader : public ::testing::Test {
 protected:
  // Makes the named source files (and what they are made from) in Dir,
  // each once: the tools are slow enough that a test makes only its own.
  void Make(std::initializer_list<const char*> Names) {
    // One way to make a named file from tools. An argument "@x" names file x in Dir, and when x is
    // not the output itself it is made first.
    struct TRecipe {
      const char* Output;
      std::vector<std::string> Argv;  // "@name": a file in Dir, made first
      bool ToStdout;                  // the tool writes the file to its standard output
    };
    // Static, so the table is built once for all tests. The order of entries does not matter,
    // because dependencies are resolved by recursion.
    static const std::vector<TRecipe> recipes = {
        {"rgb.ppm", {"convert", "-size", "37x21", "gradient:red-blue", "-depth", "8", "@rgb.ppm"}, false},
        {"gray.pgm", {"convert", "-size", "37x21", "gradient:white-black", "-depth", "8", "@gray.pgm"}, false},
        {"bw.pbm", {"convert", "-size", "37x21", "pattern:checkerboard", "-monochrome", "@bw.pbm"}, false},
        // Saturated and dark colours too, where Lab's a and b reach far.
        {"lab.ppm", {"convert", "-size", "37x21", "gradient:yellow-navy", "-depth", "8", "@lab.ppm"}, false},
        {"neutral.ppm",
         {"convert", "-size", "37x21", "gradient:#f8f4ec-#101418", "-depth", "8", "@neutral.ppm"},
         false},
        {"rgb.tif", {"pnmtotiff", "-truecolor", "@rgb.ppm"}, true},
        {"gray.tif", {"pnmtotiff", "@gray.pgm"}, true},
        {"graywhite.tif", {"pnmtotiff", "-miniswhite", "@gray.pgm"}, true},
        {"bw.tif", {"pnmtotiff", "@bw.pbm"}, true},
        {"bwblack.tif", {"pnmtotiff", "-minisblack", "@bw.pbm"}, true},
        {"rgbpred.tif", {"pnmtotiff", "-lzw", "-predictor", "2", "-truecolor", "@rgb.ppm"}, true},
        {"gray4.pgm", {"pnmdepth", "15", "@gray.pgm"}, true},
        {"gray2.pgm", {"pnmdepth", "3", "@gray.pgm"}, true},
        {"gray4.tif", {"pnmtotiff", "@gray4.pgm"}, true},
        {"gray2.tif", {"pnmtotiff", "@gray2.pgm"}, true},
        {"rgb16.tif", {"convert", "@rgb.ppm", "-depth", "16", "@rgb16.tif"}, false},
        {"cmyk.tif", {"convert", "@rgb.ppm", "-colorspace", "CMYK", "@cmyk.tif"}, false},
        {"cmyk16.tif", {"convert", "@rgb.ppm", "-colorspace", "CMYK", "-depth", "16", "@cmyk16.tif"}, false},
        {"pal.tif", {"convert", "@rgb.ppm", "-colors", "12", "-type", "Palette", "@pal.tif"}, false},
        {"pal4.tif",
         {"convert", "@rgb.ppm", "-colors", "12", "+dither", "-type", "Palette", "-depth", "4", "@pal4.tif"},
         false},
        {"pal1.tif",
         {"convert", "@rgb.ppm", "-colors", "2", "+dither", "-type", "Palette", "-depth", "1", "@pal1.tif"},
         false},
        {"gray16.tif", {"convert", "@gray.pgm", "-depth", "16", "@gray16.tif"}, false},
        {"rgbjpeg.tif", {"convert", "@rgb.ppm", "-compress", "JPEG", "@rgbjpeg.tif"}, false},
        {"lab.tif", {"convert", "@lab.ppm", "-colorspace", "Lab", "@lab.tif"}, false},
        {"labneutral.tif", {"convert", "@neutral.ppm", "-colorspace", "Lab", "@labneutral.tif"}, false},
    };
    // Each name is made at most once per fixture. A recipe that needs another file, such as
    // gray4.tif → gray4.pgm → gray.pgm, makes the chain depth first.
    for (const char* name : Names) {
      // FMade also prevents rebuilding shared inputs such as rgb.ppm when several sources depend
      // on them in one call.
      if (FMade.count(name)) continue;
      const auto r =
          std::find_if(recipes.begin(), recipes.end(), [&](const TRecipe& t) { return std::string(t.Output) == name; });
      // A name with no recipe is a fatal failure inside Make. It returns only from Make and leaves
      // the name out of FMade.
      ASSERT_NE(r, recipes.end()) << name;
      std::vector<std::string> argv;
      for (const std::string& a : r->Argv) {
        if (a[0] != '@') {
          argv.push_back(a);
          continue;
        }
        // The output's own "@name" is not made first. That is how convert recipes such as rgb.ppm
        // pass their output path without recursing into themselves.
        if (a.substr(1) != name) Make({a.c_str() + 1});
        // For recipes that write to standard output, such as pnmtotiff, the output name is dropped
        // from the arguments; its path instead goes to RunTool as the file that receives the
        // output.
        if (!(r->ToStdout && a.substr(1) == name)) argv.push_back(Dir.File(a.substr(1)));
      }
      // A non-zero exit fails here and leaves the name unrecorded.
      ASSERT_EQ(RunTool(argv, r->ToStdout ? Dir.File(name) : std::string()), 0) << argv[0] << " " << name;
      // Recorded only after the tool succeeded, so a later Make call in the same test does not run
      // the tool again.
      FMade.insert(name);
    }
  }

  // Fresh for each test, so files from one test never satisfy another's Make; FMade starts empty
  // with it.
  TIETempDir Dir;
  std::set<std::string> FMade;
};

// For each case the expected RGB bytes come from the chosen reference once; the reader then
// decodes the same file in both of its output modes, and each result is compared byte for byte.
TEST_F(TiffXcheckReader, DecodeMatrixEqualsTiff2rgba) {
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  IE_REQUIRE_TOOL("pnmtotiff", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // Cases with the default Ref compare against tiff2rgba. Tolerance 1 covers JPEG, where the
  // reader and libtiff may round one level apart.
  const std::vector<TMatrixCase> cases = {
      {"rgb none", "rgb.tif", {"-c", "none"}, 0},
      {"rgb lzw", "rgb.tif", {"-c", "lzw"}, 0},
      {"rgb lzw predictor", "rgb.tif", {"-c", "lzw:2"}, 0},
      {"rgb packbits", "rgb.tif", {"-c", "packbits"}, 0},
      {"rgb planar lzw", "rgb.tif", {"-p", "separate", "-c", "lzw"}, 0},
      {"rgb tiles", "rgb.tif", {"-t", "-w", "16", "-l", "16"}, 0},
      {"rgb tiles big-endian lzw", "rgb.tif", {"-B", "-t", "-w", "16", "-l", "16", "-c", "lzw:2"}, 0},
      {"rgb strips of 5 rows", "rgb.tif", {"-r", "5", "-c", "packbits"}, 0},
      {"rgb jpeg ycbcr", "rgb.tif", {"-c", "jpeg"}, 1},
      {"rgb jpeg rgb", "rgb.tif", {"-c", "jpeg:r"}, 1},
      {"rgb jpeg tiles", "rgb.tif", {"-c", "jpeg:r", "-t", "-w", "16", "-l", "16"}, 1},
      {"rgb pnmtotiff predictor", "rgbpred.tif", {}, 0},
      {"gray", "gray.tif", {"-c", "lzw:2"}, 0},
      {"gray white-is-zero", "graywhite.tif", {"-c", "packbits"}, 0},
      {"gray big-endian tiles", "gray.tif", {"-B", "-t", "-w", "16", "-l", "16"}, 0},
      {"gray jpeg", "gray.tif", {"-c", "jpeg"}, 1},
      {"rgb jpeg ycbcr tiles", "rgb.tif", {"-c", "jpeg", "-t", "-w", "16", "-l", "16"}, 1},
      {"rgb jpeg ycbcr strips of 16", "rgb.tif", {"-c", "jpeg", "-r", "16"}, 1},
      {"gray jpeg tiles", "gray.tif", {"-c", "jpeg", "-t", "-w", "16", "-l", "16"}, 1},
      {"rgb planar packbits big-endian", "rgb.tif", {"-B", "-p", "separate", "-c", "packbits"}, 0},
      {"palette 4-bit tiles", "pal4.tif", {"-t", "-w", "16", "-l", "16"}, 0},
      {"gray 4-bit tiles", "gray4.tif", {"-t", "-w", "16", "-l", "16"}, 0, TRef::GrayLevels},
      {"bilevel g4 tiles", "bw.tif", {"-c", "g4", "-t", "-w", "16", "-l", "16"}, 0},
      {"bilevel g3 strips of 3 rows", "bw.tif", {"-c", "g3", "-r", "3"}, 0},
      {"cmyk jpeg", "cmyk.tif", {"-c", "jpeg"}, 1},
      {"bilevel g3", "bw.tif", {"-c", "g3"}, 0},
      {"bilevel g3 2d", "bw.tif", {"-c", "g3:2d"}, 0},
      {"bilevel g4", "bw.tif", {"-c", "g4"}, 0},
      {"bilevel g3 lsb2msb", "bw.tif", {"-f", "lsb2msb", "-c", "g3"}, 0},
      {"bilevel black-is-zero g4", "bwblack.tif", {"-c", "g4"}, 0},
      {"bilevel lzw", "bw.tif", {"-c", "lzw"}, 0},
      {"bilevel tiles", "bw.tif", {"-t", "-w", "16", "-l", "16"}, 0},
      {"rgb 16-bit", "rgb16.tif", {"-c", "lzw"}, 0},
      {"cmyk", "cmyk.tif", {"-c", "packbits"}, 0},
      // The reader mixes the high bytes of the inks in 8 bits, convert mixes
      // all 16 bits and rounds once: up to 2 levels apart.
      {"cmyk 16-bit", "cmyk16.tif", {"-c", "lzw"}, 2, TRef::Convert},
      {"cmyk 16-bit big-endian", "cmyk16.tif", {"-B"}, 2, TRef::Convert},
      {"rgb jpeg of convert", "rgbjpeg.tif", {}, 1},
      // Lab through convert, which reads the page's white point as the
      // reader does: 8-bit a* and b* steps are wide in dark saturated blues,
      // where the two pipelines' roundings differ by up to 7 levels (tiff2rgba,
      // which ignores the white point, is 25 levels from both).
      {"lab", "lab.tif", {}, 7, TRef::Convert},
      {"lab tiles lzw", "lab.tif", {"-c", "lzw:2", "-t", "-w", "16", "-l", "16"}, 7, TRef::Convert},
      {"lab near gray", "labneutral.tif", {}, 2, TRef::Convert},
      {"palette", "pal.tif", {"-c", "lzw"}, 0},
      {"palette tiles", "pal.tif", {"-t", "-w", "16", "-l", "16"}, 0},
      {"palette 4-bit lzw", "pal4.tif", {"-c", "lzw"}, 0},
      {"palette 1-bit packbits", "pal1.tif", {"-c", "packbits"}, 0},
      {"gray 4-bit", "gray4.tif", {"-c", "lzw"}, 0, TRef::GrayLevels},
      {"gray 2-bit big-endian", "gray2.tif", {"-B", "-c", "packbits"}, 0, TRef::GrayLevels},
  };
  for (const TMatrixCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Make is cheap on repeats because FMade remembers what was already built in this test.
    Make({c.Source});
    std::string file = Dir.File(c.Source);
    // An empty Copy list tests the source file exactly as its tool wrote it, such as pnmtotiff's
    // predictor file or convert's JPEG file.
    if (!c.Copy.empty()) {
      std::vector<std::string> argv = {"tiffcp"};
      argv.insert(argv.end(), c.Copy.begin(), c.Copy.end());
      argv.push_back(file);
      // The copy's name uses the case's index within cases, such as copy-8.tif, so every case has
      // its own file and the reference side files beside it do not collide.
      file = Dir.File(std::string("copy-") + std::to_string(&c - cases.data()) + ".tif");
      argv.push_back(file);
      ASSERT_EQ(RunTool(argv), 0);
    }
    int32_t refWidth = 0, refHeight = 0;
    tiffread::TBytes expected;
    if (c.Ref == TRef::Tiff2rgba) {
      const std::string rgba = file + ".rgba.tif";
      // -n leaves out alpha, so the single page holds three bytes per pixel, the same layout as
      // RgbPixels. -c none keeps the strips raw for ParseTiff.
      ASSERT_EQ(RunTool({"tiff2rgba", "-c", "none", "-n", file, rgba}), 0);
      const tifftest::TTiffRead ref = tifftest::ParseTiff(tifftest::ReadFile(rgba));
      ASSERT_TRUE(ref.Ok);
      // Joining the strips gives all rows in order, as one block of width × height × 3 bytes.
      expected = tifftest::JoinStrips(ref.Page);
      refWidth = ref.Page.Width;
      refHeight = ref.Page.Height;
    } else if (c.Ref == TRef::GrayLevels) {
      const std::string pnm = file + ".pgm";
      ASSERT_EQ(RunTool({"tifftopnm", file}, pnm), 0);
      TPnmImage ref;
      ASSERT_TRUE(ReadPnmFile(pnm, ref));
      // Only the 2-bit (3) and 4-bit (15) sources use this reference; any other maximum is a fatal
      // failure before levels are scaled.
      ASSERT_TRUE(ref.MaxVal == 3 || ref.MaxVal == 15);
      for (int32_t y = 0; y < ref.Height; ++y)
        for (int32_t x = 0; x < ref.Width; ++x) {
          // Integer scaling truncates: level 7 of 15 gives 7 × 255 / 15 = 119, and level 2 of 3
          // gives 170. Each gray is repeated as R, G and B.
          const auto g = static_cast<uint8_t>(ref.At(x, y) * 255 / ref.MaxVal);
          expected.insert(expected.end(), {g, g, g});
        }
      refWidth = ref.Width;
      refHeight = ref.Height;
    } else if (c.Ref == TRef::Convert) {
      const std::string pnm = file + ".ppm";
      // Lab and 16-bit CMYK go through convert to an 8-bit PPM, whose samples are copied in x, y,
      // channel order to match RgbPixels.
      ASSERT_EQ(RunTool({"convert", file, "-depth", "8", pnm}), 0);
      TPnmImage ref;
      ASSERT_TRUE(ReadPnmFile(pnm, ref));
      for (int32_t y = 0; y < ref.Height; ++y)
        for (int32_t x = 0; x < ref.Width; ++x)
          for (int32_t k = 0; k < 3; ++k) expected.push_back(static_cast<uint8_t>(ref.At(x, y, k)));
      refWidth = ref.Width;
      refHeight = ref.Height;
    }

    // Both decode paths, native pixel format and 24-bit, must reach the same reference within the
    // case's tolerance.
    for (const bool native : {false, true}) {
      TIEBitmap b;
      TIOParamsVals params;
      tiffread::TReadOptions o;
      o.Native = native;
      const tiffread::TResult r = tiffread::ReadTiff(tifftest::ReadFile(file), b, params, nullptr, o);
      ASSERT_FALSE(r.Aborted) << (native ? "native" : "24-bit");
      ASSERT_EQ(b.Width(), refWidth);
      ASSERT_EQ(b.Height(), refHeight);
      // The decoded picture as RGB bytes in the same row order as expected, so the two can be
      // compared index by index.
      const tiffread::TBytes got = tiffread::RgbPixels(b);
      ASSERT_EQ(got.size(), expected.size());
      int32_t worst = 0;
      size_t at = 0;
      // Only the first position of the largest difference is kept. For a 37-wide page, byte 120 is
      // pixel 40, which is x 3 of row 1, channel 0.
      for (size_t i = 0; i < got.size(); ++i) {
        const int32_t d = std::abs(int32_t(got[i]) - int32_t(expected[i]));
        if (d > worst) {
          worst = d;
          at = i;
        }
      }
      EXPECT_LE(worst, c.Tolerance) << (native ? "native" : "24-bit") << " at byte " << at << " of " << got.size();
    }
  }
}

// The file with the first page's SHORT tag Tag set to Value: a compression
// or predictor no tool writes, on the same data.
tiffread::TBytes WithShort(tiffread::TBytes File, uint16_t Tag, uint16_t Value) {
  // The byte order comes from the header: 'M' means big-endian, anything else is read as
  // little-endian.
  const bool big = File[0] == 'M';
  auto u16 = [&](size_t At) {
    // Reads a 16-bit value in the file's byte order. u32 builds on it, putting the high half first
    // for big-endian files.
    return big ? uint32_t(File[At]) << 8 | File[At + 1] : uint32_t(File[At + 1]) << 8 | File[At];
  };
  auto u32 = [&](size_t At) { return big ? u16(At) << 16 | u16(At + 2) : u16(At + 2) << 16 | u16(At); };
  // The first IFD's offset sits at byte 4 of the header, and the IFD starts with its 16-bit entry
  // count.
  const uint32_t ifd = u32(4);
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    // Each IFD entry is 12 bytes long: tag, type, count and then a 4-byte value field that starts
    // at e + 8.
    const size_t e = ifd + 2 + 12 * size_t(i);
    if (u16(e) != Tag) continue;
    // The value is written into the first two bytes of the value field in the file's order. This
    // holds only for a SHORT value stored inline, as Compression and Predictor are.
    File[e + 8] = static_cast<uint8_t>(big ? Value >> 8 : Value);
    File[e + 9] = static_cast<uint8_t>(big ? Value : Value >> 8);
  }
  // The tag's type and count are not changed, and a file without the tag comes back unchanged.
  return File;
}

// Every compression a page may carry: each decodes to the pixels of the
// uncompressed copy, or fails naming what it does not decode, before any
// picture is allocated; none is a blank picture reported as read.
TEST_F(TiffXcheckReader, EveryCompressionDecodesOrFailsByName) {
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("pnmtotiff", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // A fixture member, so these files persist for the lambdas below, which all copy from them.
  Make({"rgb.tif", "bw.tif", "cmyk.tif"});
  // Copies of a source by tiffcp, in one strip.
  const auto copy = [&](const char* Source, std::vector<std::string> Options) {
    // Every copy overwrites the same copy.tif. This is harmless because the bytes are read back
    // before the next copy.
    const std::string out = Dir.File("copy.tif");
    // One strip of 1000 rows covers the whole 21-row page, so only the compression differs from
    // the plain copies.
    std::vector<std::string> argv = {"tiffcp", "-r", "1000"};
    argv.insert(argv.end(), Options.begin(), Options.end());
    argv.insert(argv.end(), {Dir.File(Source), out});
    EXPECT_EQ(RunTool(argv), 0) << Options[0];
    return tifftest::ReadFile(out);
  };
  // The bilevel page in Modified Huffman rows, which no tool writes: its
  // rows as the decoders take them (1 = white) through our own coder.
  const auto huffman = [&] {
    // The uncompressed bilevel copy gives the rows packed one bit per pixel, which are then coded
    // with the test's own coder.
    const tifftest::TTiffRead plain = tifftest::ParseTiff(copy("bw.tif", {"-c", "none"}));
    tifftest::TTiffPage page = plain.Page;
    const tiffread::TBytes bits = tifftest::JoinStrips(page);
    const size_t stride = tifftest::RowBytes(page.Width);
    tifftest::TRows rows;
    for (int32_t y = 0; y < page.Height; ++y) {
      tiffread::TBytes row(bits.begin() + y * stride, bits.begin() + (y + 1) * stride);
      // The source is white-is-zero when Photometric is 0. Its bits are inverted so that 1 means
      // white, as the coder takes them.
      if (page.Photometric == 0)
        for (uint8_t& b : row) b = static_cast<uint8_t>(~b);
      rows.push_back(row);
    }
    // Compression 2 is CCITT modified Huffman. Photometric 0 together with white-as-1 rows gives
    // the same picture as the plain copy.
    page.Compression = 2;
    page.Photometric = 0;
    // The whole page becomes one strip, so the single encoded block covers every row.
    page.RowsPerStrip = page.Height;
    page.Strips = {tifftest::EncodeStrip(tifftest::TMode::MH, rows, page.Width, 1)};
    return tifftest::BuildTiff(page);
  };
  // Kept as bytes because WithShort rewrites its compression tag twice, once to 32946 and once to
  // a code no reader knows.
  const tiffread::TBytes zip = copy("rgb.tif", {"-c", "zip"});
  struct TCase {
    const char* Name;
    tiffread::TBytes File;
    bool Bilevel;
    // The largest allowed byte difference from the uncompressed copy. 24 applies only to the JPEG
    // case.
    int32_t Tolerance;  // JPEG's loss
    std::string Reason;
  };
  // The first two cases also supply the reference pixels for colour and bilevel pages, so they
  // must stay uncompressed and in this order.
  const std::vector<TCase> cases = {
      {"1 none", copy("rgb.tif", {"-c", "none"}), false, 0, ""},
      {"1 none, bilevel", copy("bw.tif", {"-c", "none"}), true, 0, ""},
      {"2 modified Huffman", huffman(), true, 0, ""},
      {"3 group 3", copy("bw.tif", {"-c", "g3"}), true, 0, ""},
      {"3 group 3, two-dimensional", copy("bw.tif", {"-c", "g3:2d"}), true, 0, ""},
      {"4 group 4", copy("bw.tif", {"-c", "g4"}), true, 0, ""},
      {"5 LZW", copy("rgb.tif", {"-c", "lzw:2"}), false, 0, ""},
      {"7 JPEG", copy("rgb.tif", {"-c", "jpeg:r"}), false, 24, ""},
      {"8 Deflate", zip, false, 0, "TIFF compression 8 (Deflate) is not supported"},
      {"8 Deflate, predictor", copy("rgb.tif", {"-c", "zip:2"}), false, 0,
       "TIFF compression 8 (Deflate) is not supported"},
      {"8 Deflate, bilevel", copy("bw.tif", {"-c", "zip"}), true, 0, "TIFF compression 8 (Deflate) is not supported"},
      {"32773 PackBits", copy("rgb.tif", {"-c", "packbits"}), false, 0, ""},
      {"32946 Deflate", WithShort(zip, 259, 32946), false, 0, "TIFF compression 32946 (Deflate) is not supported"},
      {"an unknown code", WithShort(zip, 259, 40000), false, 0, "TIFF compression 40000 is not supported"},
      {"5 LZW, floating-point predictor", WithShort(copy("rgb.tif", {"-c", "lzw:2"}), 317, 3), false, 0,
       "TIFF predictor 3 (floating point) on 8-bit samples is not supported"},
      {"CMYK planes", copy("cmyk.tif", {"-p", "separate"}), false, 0,
       "TIFF pages with separate planes are supported for 8-bit RGB only"},
  };
  // Maps whether a case is bilevel to the pixels of its uncompressed copy, which every case of the
  // same kind must match.
  std::map<bool, tiffread::TBytes> plain;
  for (const bool bilevel : {false, true}) {
    TIEBitmap b;
    TIOParamsVals p;
    // cases[0] and cases[1] are the plain RGB and the plain bilevel copies.
    ASSERT_FALSE(tiffread::ReadTiff(cases[bilevel ? 1 : 0].File, b, p).Aborted);
    plain[bilevel] = tiffread::RgbPixels(b);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    TIOParamsVals p;
    const tiffread::TResult r = tiffread::ReadTiff(c.File, b, p);
    // An empty Reason means the page must decode; any other Reason means the read must abort.
    EXPECT_EQ(r.Aborted, !c.Reason.empty());
    // The failure text must match word for word, and a page that decodes must leave it empty.
    EXPECT_EQ(p.LoadFailure, c.Reason);
    if (r.Aborted) {
      // An aborted read must not leave a picture behind, whatever size it may have had.
      EXPECT_TRUE(b.IsEmpty()) << "allocated " << b.Width() << " x " << b.Height();
      continue;
    }
    const tiffread::TBytes got = tiffread::RgbPixels(b);
    // The reference is chosen by the case's Bilevel flag, so Huffman, G3 and G4 pages are checked
    // against the plain bilevel copy.
    const tiffread::TBytes& want = plain[c.Bilevel];
    ASSERT_EQ(got.size(), want.size());
    int32_t worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int32_t(got[i]) - int32_t(want[i])));
    EXPECT_LE(worst, c.Tolerance);
  }
}

// The source's colour with a left-to-right alpha ramp must come out as the bitmap's colours and
// the mask's values, each equal to what convert shows for the colour and the extracted alpha.
TEST_F(TiffXcheckReader, AlphaGoesToTheMaskAsConvertSeparatesIt) {
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  Make({"rgb.ppm", "gray.pgm"});
  // The 21x37 gradient turned by 90 degrees becomes a 37x21 ramp across the page. CopyOpacity
  // turns it into the alpha of the source, which -alpha off first cleared.
  const std::vector<std::string> across = {
      "(",      "-size", "21x37",    "gradient:white-black", "-rotate",    "90",     ")",
      "-alpha", "off",   "-compose", "CopyOpacity",          "-composite", "-depth", "8"};
  // Writes a TIFF with alpha from a PPM or PGM source; the output's extension makes convert choose
  // TIFF.
  auto withAlpha = [&](const char* source, const char* out) {
    std::vector<std::string> argv = {"convert", Dir.File(source)};
    argv.insert(argv.end(), across.begin(), across.end());
    argv.push_back(Dir.File(out));
    ASSERT_EQ(RunTool(argv), 0);
  };
  withAlpha("rgb.ppm", "rgba.tif");
  withAlpha("gray.pgm", "graya.tif");
  // The sources are made here by withAlpha, not by Make, so the loop below does not call Make.
  const std::vector<TMatrixCase> cases = {
      {"rgba", "rgba.tif", {}, 0},
      {"rgba tiles big-endian lzw", "rgba.tif", {"-B", "-t", "-w", "16", "-l", "16", "-c", "lzw:2"}, 0},
      {"gray and alpha packbits", "graya.tif", {"-c", "packbits", "-r", "4"}, 0},
  };
  for (const TMatrixCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // As in the decode matrix, a copy's name carries the case index so that side files stay apart.
    std::string file = Dir.File(c.Source);
    if (!c.Copy.empty()) {
      std::vector<std::string> argv = {"tiffcp"};
      argv.insert(argv.end(), c.Copy.begin(), c.Copy.end());
      argv.push_back(file);
      file = Dir.File(std::string("alpha-") + std::to_string(&c - cases.data()) + ".tif");
      argv.push_back(file);
      ASSERT_EQ(RunTool(argv), 0);
    }
    TPnmImage colour, alpha;
    // The colour is taken with alpha turned off. The reader must therefore give the same colours
    // as convert, not colours blended against a background.
    ASSERT_EQ(RunTool({"convert", file, "-alpha", "off", "-depth", "8", file + ".ppm"}), 0);
    // The extracted alpha is an 8-bit PGM, which is compared with the mask exactly.
    ASSERT_EQ(RunTool({"convert", file, "-alpha", "extract", "-depth", "8", file + ".pgm"}), 0);
    ASSERT_TRUE(ReadPnmFile(file + ".ppm", colour));
    ASSERT_TRUE(ReadPnmFile(file + ".pgm", alpha));

    TIEBitmap b;
    TIOParamsVals params;
    std::unique_ptr<TIEMask> mask;
    // Passing a mask pointer asks the reader to return alpha. Without it the alpha would have
    // nowhere to go.
    ASSERT_FALSE(tiffread::ReadTiff(tifftest::ReadFile(file), b, params, &mask).Aborted);
    // A page with an alpha sample must produce a mask.
    ASSERT_TRUE(mask);
    ASSERT_EQ(b.Width(), colour.Width);
    ASSERT_EQ(b.Height(), colour.Height);
    ASSERT_EQ(mask->Width(), alpha.Width);
    ASSERT_EQ(mask->Height(), alpha.Height);
    for (int32_t y = 0; y < colour.Height; ++y)
      for (int32_t x = 0; x < colour.Width; ++x) {
        TRGB px;
        b.GetPixelAsRGB(x, y, px);
        // Colours are compared exactly, so a one-level difference in any channel stops the case at
        // that pixel.
        ASSERT_EQ(px, MakeTRGB(static_cast<uint8_t>(colour.At(x, y, 0)), static_cast<uint8_t>(colour.At(x, y, 1)),
                               static_cast<uint8_t>(colour.At(x, y, 2))))
            << x << "," << y;
        // Mask values are compared with the PGM's 0..255 alpha directly.
        ASSERT_EQ(mask->GetPixel(x, y), alpha.At(x, y)) << x << "," << y;
      }
  }
}

// A page as an independent decoder shows it: the colours (PPM), and the
// alpha (PGM) when the page has it.
struct TReference {
  // P6 colours, or a P5 gray that is compared against every channel.
  TPnmImage Colour;
  // A Width of 0 means the reference has no alpha; the page's mask must then be missing or fully
  // opaque.
  TPnmImage Alpha;
};

// Our reading of File equals Ref: colours within Tolerance, alpha exactly.
void ExpectReads(const std::string& File, const TReference& Ref, int32_t Tolerance, bool Upright = false) {
  // Both read modes must agree with the reference. The trace names the mode that failed.
  for (const bool native : {false, true}) {
    SCOPED_TRACE(native ? "native" : "24-bit");
    TIEBitmap b;
    TIOParamsVals params;
    // When Upright is true the reader must apply the page's Orientation, as tiff2rgba does for the
    // rotated fax pages.
    params.TIFFAdjustOrientation = Upright;
    tiffread::TReadOptions o;
    o.Native = native;
    std::unique_ptr<TIEMask> mask;
    ASSERT_FALSE(tiffread::ReadTiff(tifftest::ReadFile(File), b, params, &mask, o).Aborted);
    ASSERT_EQ(b.Width(), Ref.Colour.Width);
    ASSERT_EQ(b.Height(), Ref.Colour.Height);
    int32_t worst = 0, wx = 0, wy = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) {
        TRGB c;
        b.GetPixelAsRGB(x, y, c);
        const uint8_t got[3] = {c.r, c.g, c.b};
        for (int32_t k = 0; k < 3; ++k) {
          // A one-channel reference such as a P5 gray or ghostscript's fax rows is compared with
          // R, G and B alike, through channel 0.
          const int32_t d = std::abs(int32_t(got[k]) - int32_t(Ref.Colour.At(x, y, Ref.Colour.Channels == 3 ? k : 0)));
          if (d > worst) std::tie(worst, wx, wy) = std::tuple(d, x, y);
        }
      }
    EXPECT_LE(worst, Tolerance) << "at " << wx << "," << wy;
    // Without alpha in the reference, a mask may still be returned, but only a full one.
    if (Ref.Alpha.Width == 0) {
      // Full() is expected to mean a mask with nothing transparent, so a page without alpha reads
      // as opaque.
      EXPECT_TRUE(!mask || mask->Full());
      continue;
    }
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->Width(), Ref.Alpha.Width);
    ASSERT_EQ(mask->Height(), Ref.Alpha.Height);
    for (int32_t y = 0; y < Ref.Alpha.Height; ++y)
      for (int32_t x = 0; x < Ref.Alpha.Width; ++x)
        ASSERT_EQ(mask->GetPixel(x, y), Ref.Alpha.At(x, y)) << x << "," << y;
  }
}

// tiff2rgba's colours (it has no alpha for these pages).
TReference Tiff2rgbaReference(const std::string& File) {
  // Colours only: Alpha keeps Width 0, so ExpectReads requires no mask or a full one.
  TReference ref;
  const std::string rgba = File + ".rgba.tif";
  EXPECT_EQ(RunTool({"tiff2rgba", "-c", "none", "-n", File, rgba}), 0);
  // tiff2rgba keeps the source's fill order: libtiff puts the bits back.
  EXPECT_EQ(RunTool({"tiffcp", "-f", "msb2lsb", rgba, rgba + ".msb.tif"}), 0);
  // The parser reads the strip bytes as stored, so the bit order must be the normal one before
  // they are taken as RGB samples.
  const tifftest::TTiffRead t = tifftest::ParseTiff(tifftest::ReadFile(rgba + ".msb.tif"));
  EXPECT_TRUE(t.Ok);
  // Sized from tiff2rgba's page, so ExpectReads compares width and height against tiff2rgba's.
  ref.Colour = MakePnm('6', t.Page.Width, t.Page.Height);
  const tiffread::TBytes rgb = tifftest::JoinStrips(t.Page);
  EXPECT_EQ(rgb.size(), ref.Colour.Samples.size());
  // Copies no more than the PPM holds; a size mismatch has already been reported above.
  std::copy(rgb.begin(), rgb.begin() + std::min(rgb.size(), ref.Colour.Samples.size()), ref.Colour.Samples.begin());
  return ref;
}

// convert's colours and alpha, each in 8 bits.
TReference ConvertReference(const std::string& File) {
  // Both PNM files sit next to File, so each case's reference stays with its own input.
  TReference ref;
  // The colours are taken as stored with alpha off, so associated colours are first divided by the
  // alpha inside convert.
  EXPECT_EQ(RunTool({"convert", File, "-alpha", "off", "-depth", "8", File + ".ppm"}), 0);
  EXPECT_EQ(RunTool({"convert", File, "-alpha", "extract", "-depth", "8", File + ".pgm"}), 0);
  EXPECT_TRUE(ReadPnmFile(File + ".ppm", ref.Colour));
  // Read even for pages without alpha.
  EXPECT_TRUE(ReadPnmFile(File + ".pgm", ref.Alpha));
  return ref;
}

// Each case builds its file, then asks its reference function for the expected pixels, then reads
// the file in both modes. Tolerances cover only JPEG and convert's double rounding.
TEST_F(TiffXcheckReader, FillOrderAlphaKindsAndLargeFaxPagesEqualTheReferences) {
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  IE_REQUIRE_TOOL("pnmtotiff", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  IE_REQUIRE_TOOL("cjpeg", "libjpeg-turbo-progs");
  IE_REQUIRE_TOOL("djpeg", "libjpeg-turbo-progs");
  IE_REQUIRE_TOOL("gs", "ghostscript");
  // rgb.ppm is needed for the alpha source and the JPEG strips; the other sources are copied by
  // tiffcp below.
  Make({"rgb.tif", "gray4.tif", "bw.tif", "pal4.tif", "rgb.ppm"});
  // Returns the path of the copy, so a case's File lambda can hand it straight on.
  auto copy = [&](const char* Source, std::vector<std::string> Options, const std::string& Out) {
    std::vector<std::string> argv = {"tiffcp"};
    argv.insert(argv.end(), Options.begin(), Options.end());
    argv.push_back(Dir.File(Source));
    argv.push_back(Dir.File(Out));
    EXPECT_EQ(RunTool(argv), 0) << Out;
    return Dir.File(Out);
  };
  // Alpha running across the page, fully transparent at one side.
  ASSERT_EQ(
      RunTool({"convert", Dir.File("rgb.ppm"), "(", "-size", "21x37", "gradient:white-black", "-rotate", "90", ")",
               "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-depth", "8", Dir.File("rgba.png")}),
      0);
  // Every alpha case starts from the same rgba.png, and only the output options and the TIFF
  // layout differ.
  auto withAlpha = [&](std::vector<std::string> Options, const std::string& Out) {
    std::vector<std::string> argv = {"convert", Dir.File("rgba.png")};
    argv.insert(argv.end(), Options.begin(), Options.end());
    argv.push_back(Dir.File(Out));
    EXPECT_EQ(RunTool(argv), 0) << Out;
    return Dir.File(Out);
  };
  // A fax page as wide as a scanned page at 300 dpi, whose runs take the
  // extended make-up codes, shapes down to its last row.
  ASSERT_EQ(RunTool({"convert", "-size", "2453x1200", "xc:white", "-fill", "black", "-draw", "rectangle 100,50 2400,60",
                     "-draw", "circle 1200,600 1500,900", "-draw", "rectangle 0,300 50,1100", "-draw",
                     "rectangle 2400,230 2452,1199", "-draw", "polygon 10,1199 2000,700 2452,1150", "-monochrome",
                     Dir.File("page.pbm")}),
            0);
  // pnmtotiff gives the uncompressed bilevel page, which the "large g4" cases recompress with
  // tiffcp.
  ASSERT_EQ(RunTool({"pnmtotiff", Dir.File("page.pbm")}, Dir.File("page.tif")), 0);

  // Palette indexes with alpha as a second sample (unassociated), which no
  // tool here writes: built by hand, read by convert.
  auto paletteAlpha = [&] {
    // A one-page file built directly with the TIFF builder, so the test controls exactly which
    // tags it carries.
    tiffread::TPage page;
    page.Tags = tiffread::PageTags(37, 21, 8, 2, 3);
    // Tag 338 (ExtraSamples) set to 2 marks the second sample as unassociated alpha.
    page.Tags.push_back(tiffread::Short(338, {2}));
    // A ColorMap is 3 × 256 SHORTs, all of red, then green, then blue. Entries 16 to 255 stay 0
    // because the indexes below only reach 15.
    std::vector<uint32_t> map(3 * 256, 0);
    for (uint32_t i = 0; i < 16; ++i) {
      // i × 17 × 257 spreads 0..15 over the full 16-bit range: 1 gives 4369 and 15 gives 65535.
      // Green runs the other way, and blue steps by 5 modulo 16.
      map[i] = i * 17 * 257;
      map[256 + i] = (15 - i) * 17 * 257;
      map[512 + i] = (i * 5 % 16) * 17 * 257;
    }
    page.Tags.push_back(tiffread::Short(320, map));
    tiffread::TBytes strip;
    for (int32_t y = 0; y < 21; ++y)
      for (int32_t x = 0; x < 37; ++x) strip.insert(strip.end(), {uint8_t((x + y) % 16), uint8_t(x * 255 / 36)});
    page.Blocks = {strip};
    const std::string file = Dir.File("pal-alpha.tif");
    EXPECT_TRUE(IEWriteBytesFile(file, tiffread::TBuilder(false).Build({page})));
    return file;
  };
  // Old-style JPEG whose strips are JPEG streams of their own (cjpeg's, of
  // 8 rows each); the reference is djpeg's decoding of each strip.
  // With Interchange the first strip is also named by the interchange-format
  // offset (the builder puts it at byte 8), as some writers do.
  auto oldJpegStrips = [&](const char* Sampling, bool Interchange = false) {
    // Each strip is a full JPEG file of its own, the layout that old-style JPEG readers handle
    // strip by strip.
    tiffread::TPage page;
    page.Tags = tiffread::PageTags(37, 21, 8, 3, 6, 6);
    // Tag 278, RowsPerStrip, is set to 8 to match the 8-row cuts below.
    page.Tags.push_back(tiffread::Long(278, {8}));
    // Strips start at rows 0, 8 and 16. The last is min(8, 21 − 16) = 5 rows high, so its JPEG has
    // a short final row of blocks.
    for (int32_t top = 0; top < 21; top += 8) {
      const std::string cut = Dir.File("cut" + std::to_string(top) + ".ppm");
      // Standard output of pnmcut goes to the cut file. Its name is reused by djpegStrips to find
      // each strip's JPEG.
      EXPECT_EQ(RunTool({"pnmcut", "-top", std::to_string(top), "-height", std::to_string(std::min(8, 21 - top)),
                         Dir.File("rgb.ppm")},
                        cut),
                0);
      EXPECT_EQ(RunTool({"cjpeg", "-quality", "90", "-sample", Sampling, "-outfile", cut + ".jpg", cut}), 0);
      page.Blocks.push_back(tifftest::ReadFile(cut + ".jpg"));
    }
    if (Interchange) {
      // Tag 513 (JPEGInterchangeFormat) points at byte 8, which by the note above is where the
      // builder puts the first strip. Tag 514 gives that strip's length.
      page.Tags.push_back(tiffread::Long(513, {8}));
      page.Tags.push_back(tiffread::Long(514, {static_cast<uint32_t>(page.Blocks[0].size())}));
    }
    const std::string file = Dir.File("ojpeg.tif");
    EXPECT_TRUE(IEWriteBytesFile(file, tiffread::TBuilder(true).Build({page})));
    return file;
  };
  // Old-style JPEG as other writers lay it out: the tables and frame at the
  // interchange-format offset, the scan in strips of RestartRows MCU rows,
  // each coded on its own. Made from cjpeg's file with restart markers: the
  // head without its restart interval, the scan cut at the markers. The
  // reference is djpeg's decoding of cjpeg's file.
  auto oldJpegScanStrips = [&](const char* Sampling, int32_t RestartRows) {
    // One cjpeg file with a restart marker every RestartRows MCU rows, so the scan can be cut at
    // the markers into independently coded strips.
    const std::string jpg = Dir.File("scan.jpg");
    EXPECT_EQ(RunTool({"cjpeg", "-quality", "90", "-sample", Sampling, "-restart", std::to_string(RestartRows),
                       "-outfile", jpg, Dir.File("rgb.ppm")}),
              0);
    const tiffread::TBytes j = tifftest::ReadFile(jpg);
    tiffread::TBytes head;
    // Index 2 is just past the SOI marker, which head already starts with.
    size_t i = 2;
    head = {0xFF, 0xD8};
    // Walks the marker segments up to the start of scan (0xDA). Each segment is 0xFF, a code and a
    // big-endian length that counts itself but not the two marker bytes.
    while (i + 4 <= j.size() && j[i] == 0xFF && j[i + 1] != 0xDA) {
      const size_t length = size_t(j[i + 2]) << 8 | j[i + 3];
      // The DRI segment (0xDD) is left out, so the head declares no restart interval; the strip
      // boundaries take the place of the markers.
      if (j[i + 1] != 0xDD) head.insert(head.end(), j.begin() + i, j.begin() + i + 2 + length);
      i += 2 + length;
    }
    tiffread::TPage page;
    page.Tags = tiffread::PageTags(37, 21, 8, 3, 6, 6);
    // The third character of Sampling is the vertical factor. "2x2" gives 16-row MCUs, while "2x1"
    // and "1x1" give 8.
    const int32_t mcuHeight = Sampling[2] == '2' ? 16 : 8;
    // The strips must hold whole restart intervals: "2x1" with 1 gives 8 rows, "2x2" with 1 gives
    // 16, and "1x1" with 2 gives 16.
    page.Tags.push_back(tiffread::Long(278, {static_cast<uint32_t>(RestartRows * mcuHeight)}));
    // This value is found again by its byte pattern once the file is built, and overwritten with
    // the real offset of the head.
    page.Tags.push_back(tiffread::Long(513, {0xA5A5A5A5}));  // placed below
    page.Blocks.emplace_back();
    // From the SOS marker on, bytes go to the current strip. Each RSTn marker (0xFFD0 to 0xFFD7)
    // starts a new strip and is itself dropped, so the first strip begins with the scan header.
    for (; i + 1 < j.size(); ++i) {
      if (j[i] == 0xFF && j[i + 1] >= 0xD0 && j[i + 1] <= 0xD7) {
        page.Blocks.emplace_back();
        ++i;
        continue;
      }
      page.Blocks.back().push_back(j[i]);
    }
    // The loop stops one byte short of the end, so the final byte of the file, the second byte of
    // EOI, is added to the last strip here.
    page.Blocks.back().push_back(j.back());
    tiffread::TBytes file = tiffread::TBuilder(false).Build({page});
    // The head is appended at the end of the built file, so its offset equals the built size.
    const auto offset = static_cast<uint32_t>(file.size());
    const uint8_t mark[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    const auto at = std::search(file.begin(), file.end(), mark, mark + 4);
    EXPECT_NE(at, file.end());
    // The offset is written low byte first over the four marked bytes. The file offers no other
    // way to know where the head will land before it is built.
    for (int k = 0; k < 4 && at != file.end(); ++k) at[k] = static_cast<uint8_t>(offset >> (8 * k));
    // Appended after the offset is patched, so the builder's layout is left alone. Tag 514 is not
    // set, so no length is given for the head.
    file.insert(file.end(), head.begin(), head.end());
    const std::string out = Dir.File("ojpeg-scan.tif");
    EXPECT_TRUE(IEWriteBytesFile(out, file));
    return out;
  };
  // Ignores its argument and decodes scan.jpg, the file that the last oldJpegScanStrips call
  // wrote. The case loop must therefore make the file before asking for its reference.
  auto djpegWhole = [&](const std::string&) {
    TReference ref;
    // Decoding the whole cjpeg file, restart markers included, gives the picture that the split
    // strips must rebuild within one level.
    const std::string jpg = Dir.File("scan.jpg");
    EXPECT_EQ(RunTool({"djpeg", "-outfile", jpg + ".ppm", jpg}), 0);
    EXPECT_TRUE(ReadPnmFile(jpg + ".ppm", ref.Colour));
    return ref;
  };
  // Also ignores its argument. It decodes the cut JPEGs that the last oldJpegStrips call left in
  // Dir and pastes each one at its top row.
  auto djpegStrips = [&](const std::string&) {
    TReference ref;
    ref.Colour = MakePnm('6', 37, 21);
    // Must use the same tops as oldJpegStrips, 0, 8 and 16, to find the same file names.
    for (int32_t top = 0; top < 21; top += 8) {
      const std::string jpg = Dir.File("cut" + std::to_string(top) + ".ppm.jpg");
      TPnmImage part;
      EXPECT_EQ(RunTool({"djpeg", "-outfile", jpg + ".ppm", jpg}), 0);
      EXPECT_TRUE(ReadPnmFile(jpg + ".ppm", part));
      // Each part's own height is used, so the 5-row last strip fills rows 16 to 20.
      for (int32_t y = 0; y < part.Height; ++y)
        for (int32_t x = 0; x < part.Width; ++x)
          for (int32_t k = 0; k < 3; ++k) ref.Colour.At(x, top + y, k) = part.At(x, y, k);
    }
    return ref;
  };

  // A page of the same width through a second coder: ghostscript's raw Group 4
  // output of a text page, wrapped as the one strip of a page.
  auto gsFax = [&] {
    // ghostscript's G4 output is a bare coded stream with no TIFF around it, which the builder
    // wraps as the page's single strip.
    const std::string ps = Dir.File("page.ps"), raw = Dir.File("page.g4");
    const std::string text =
        "%!PS\n/Helvetica findfont 11 scalefont setfont\n"
        "0 1 20 { 12 mul 270 exch sub 40 exch moveto (The quick brown fox jumps over the lazy dog 0123456789) show } "
        "for\nnewpath 100 20 moveto 500 150 lineto 300 280 lineto closepath fill\n"
        "newpath 300 140 80 0 360 arc stroke\nshowpage\n";
    EXPECT_TRUE(IEWriteBytesFile(ps, tiffread::TBytes(text.begin(), text.end())));
    // -g gives the size in pixels, 2453 × 1200, the same as the pnmtotiff page, so the extended
    // make-up codes are exercised by a second encoder.
    EXPECT_EQ(RunTool({"gs", "-q", "-dSAFER", "-sDEVICE=faxg4", "-r300", "-g2453x1200", "-o", raw, ps}), 0);
    tiffread::TPage page;
    // Only this page's dimensions come from the ghostscript call above. The whole coded stream is
    // stored as one strip covering all 1200 rows.
    page.Tags = tiffread::PageTags(2453, 1200, 1, 1, 0, 4);
    page.Blocks = {tifftest::ReadFile(raw)};
    const std::string file = Dir.File("page-gs.tif");
    EXPECT_TRUE(IEWriteBytesFile(file, tiffread::TBuilder(false).Build({page})));
    return file;
  };

  // A case builds its file lazily, so its tools run only when the loop reaches it and its trace is
  // in scope.
  struct TCase {
    const char* Name;
    std::function<std::string()> File;
    // Most cases compare against tiff2rgba; convert and djpeg references are named where
    // tiff2rgba's output cannot serve.
    std::function<TReference(const std::string&)> Ref = Tiff2rgbaReference;
    // 0 requires exact colours. Associated alpha and JPEG allow 1 level for the different rounding
    // paths.
    int32_t Tolerance = 0;
  };
  // The lsb-to-msb cases store their bits reversed (FillOrder 2); the reader must undo that for
  // every sample size from 1 to 8 bits.
  const std::vector<TCase> cases = {
      {"rgb lsb-to-msb",
       [&] {
         return copy("rgb.tif", {"-f", "lsb2msb", "-c", "none"}, "rgb-f2.tif");
       }},
      {"rgb lsb-to-msb lzw",
       [&] {
         return copy("rgb.tif", {"-f", "lsb2msb", "-c", "lzw"}, "rgb-f2lzw.tif");
       }},
      {"gray 4-bit lsb-to-msb",
       [&] {
         return copy("gray4.tif", {"-f", "lsb2msb"}, "gray4-f2.tif");
       }},
      {"palette 4-bit lsb-to-msb packbits",
       [&] {
         return copy("pal4.tif", {"-f", "lsb2msb", "-c", "packbits"}, "pal4-f2.tif");
       }},
      {"bilevel lsb-to-msb",
       [&] {
         return copy("bw.tif", {"-f", "lsb2msb", "-c", "none"}, "bw-f2.tif");
       }},
      {"large g4 page",
       [&] {
         return copy("page.tif", {"-c", "g4"}, "page-g4.tif");
       }},
      {"large g4 page in strips of 64",
       [&] {
         return copy("page.tif", {"-c", "g4", "-r", "64"}, "page-g4s.tif");
       }},
      {"large g4 page of ghostscript's coder", gsFax},
      // Colours divided by the alpha again: convert rounds twice (through
      // 16 bits), the reader once.
      {"rgba associated",
       [&] {
         return withAlpha({"-define", "tiff:alpha=associated", "-compress", "none"}, "assoc.tif");
       },
       ConvertReference, 1},
      {"rgba associated lzw tiles",
       [&] {
         withAlpha({"-define", "tiff:alpha=associated"}, "assoc2.tif");
         return copy("assoc2.tif", {"-c", "lzw:2", "-t", "-w", "16", "-l", "16"}, "assoc-tiles.tif");
       },
       ConvertReference, 1},
      {"rgba 16-bit",
       [&] {
         return withAlpha({"-depth", "16", "-compress", "none"}, "rgba16.tif");
       },
       ConvertReference},
      {"rgba 16-bit big-endian lzw",
       [&] {
         withAlpha({"-depth", "16"}, "rgba16b.tif");
         return copy("rgba16b.tif", {"-B", "-c", "lzw"}, "rgba16-mm.tif");
       },
       ConvertReference},
      {"palette with unassociated alpha", paletteAlpha, ConvertReference},
      {"old-style jpeg in strips", [&] { return oldJpegStrips("2x2"); }, djpegStrips, 1},
      {"old-style jpeg in strips, chroma halved across only", [&] { return oldJpegStrips("2x1"); }, djpegStrips, 1},
      {"old-style jpeg in strips, the first named by the interchange offset",
       [&] { return oldJpegStrips("2x1", true); }, djpegStrips, 1},
      {"old-style jpeg, the scan across strips of one MCU row", [&] { return oldJpegScanStrips("2x1", 1); }, djpegWhole,
       1},
      {"old-style jpeg, the scan across strips of one MCU row of 16", [&] { return oldJpegScanStrips("2x2", 1); },
       djpegWhole, 1},
      {"old-style jpeg, the scan across strips of two MCU rows", [&] { return oldJpegScanStrips("1x1", 2); },
       djpegWhole, 1},
  };
  // File is called before Ref because djpegStrips and djpegWhole read side files that the File
  // lambdas write.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case writes its file under its own name, except the two JPEG builders, whose files are
    // reused in place across cases.
    const std::string file = c.File();
    ExpectReads(file, c.Ref(file), c.Tolerance);
  }
}

// Fax pages of blobs and noise, whose edges take every vertical, pass and
// horizontal code, through each CCITT coder libtiff writes, and turned by
// Orientation 2 to 4, turned upright as tiff2rgba turns them.
TEST_F(TiffXcheckReader, FaxPagesOfEveryCoderAndOrientationEqualTiff2rgba) {
  // Seven files: G4 in orientations 1 to 4, and each Group 3 coder in orientation 1 only.
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("tiffset", "libtiff-tools");
  IE_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  IE_REQUIRE_TOOL("pnmtotiff", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // Thresholded fractal blobs over 700 rows and 120 rows of random noise make a 2453 × 820 page.
  // The noise's single-pixel runs force many horizontal and pass codes.
  ASSERT_EQ(RunTool({"convert",     "-seed",
                     "7",           "-size",
                     "2453x700",    "plasma:fractal",
                     "-blur",       "0x2",
                     "-colorspace", "gray",
                     "-threshold",  "50%",
                     "(",           "-size",
                     "2453x120",    "xc:",
                     "+noise",      "Random",
                     "-colorspace", "gray",
                     "-threshold",  "50%",
                     ")",           "-append",
                     "-monochrome", Dir.File("blobs.pbm")}),
            0);
  ASSERT_EQ(RunTool({"pnmtotiff", Dir.File("blobs.pbm")}, Dir.File("blobs.tif")), 0);
  // Numbers the copies fax0 to fax6, so every coder and orientation pair keeps its own file and
  // reference side files.
  int32_t n = 0;
  // "g3:1d,fill" adds fill bits so that each EOL ends on a byte boundary (T4Options bit 2), which
  // the reader has to skip over.
  for (const char* coder : {"g4", "g3:1d", "g3:2d", "g3:1d,fill"})
    for (const char* orientation : {"1", "2", "3", "4"}) {
      // Only G4 is checked in every orientation; the rotation is handled the same way whatever the
      // coder.
      if (std::string(coder) != "g4" && std::string(orientation) != "1") continue;
      SCOPED_TRACE(std::string(coder) + " orientation " + orientation);
      const std::string file = Dir.File("fax" + std::to_string(n++) + ".tif");
      // -r 300 splits the 820 rows into strips of 300, 300 and 220, so the coders restart at strip
      // boundaries.
      ASSERT_EQ(RunTool({"tiffcp", "-c", coder, "-r", "300", Dir.File("blobs.tif"), file}), 0);
      // tiffset rewrites tag 274 in place, so the coded strips stay exactly as tiffcp wrote them.
      ASSERT_EQ(RunTool({"tiffset", "-s", "274", orientation, file}), 0);
      // Upright true makes the reader apply the orientation; tiff2rgba applies it too. The two
      // must then agree exactly.
      ExpectReads(file, Tiff2rgbaReference(file), 0, true);
    }
}

// A fax page as ghostscript's decoder gives it: each strip through a
// CCITTFaxDecode filter, the rows (1 = white) copied to standard output.
TReference GhostscriptFaxReference(const std::string& File) {
  // Only Colour is set, so ExpectReads expects no mask or a full one.
  TReference ref;
  const tifftest::TTiffRead t = tifftest::ParseTiff(tifftest::ReadFile(File));
  // Compressions 2 to 4 are the CCITT codings this reference can replay; a failed parse returns an
  // empty reference.
  EXPECT_TRUE(t.Ok && t.Page.Compression >= 2 && t.Page.Compression <= 4) << File;
  if (!t.Ok) return ref;
  const tifftest::TTiffPage& p = t.Page;
  // K selects the CCITTFaxDecode mode: -1 for Group 4, 1 for Group 3 when T4Options bit 0 marks
  // two-dimensional coding, and 0 for one-dimensional coding.
  const int32_t k = p.Compression == 4 ? -1 : p.Compression == 3 && (p.T4Options & 1) ? 1 : 0;
  // Modified Huffman rows always start on a byte, and Group 3 rows do so when T4Options bit 2 says
  // fill bits were added.
  const bool aligned = p.Compression == 2 || (p.Compression == 3 && (p.T4Options & 4));
  // Whole bytes per row, as ghostscript writes them: a 2453-pixel row takes 307 bytes.
  const int32_t rowBytes = (p.Width + 7) / 8;
  // out is the standard output, and row is a buffer of one row's bytes for readstring.
  std::string ps = "%!PS\n/out (%stdout) (w) file def\n/row " + std::to_string(rowBytes) + " string def\n";
  for (size_t i = 0; i < p.Strips.size(); ++i) {
    // Every strip holds RowsPerStrip rows except the last, which holds what remains: with 300 per
    // strip and 820 rows, the third strip has 220.
    const int32_t rows = std::min<int32_t>(p.RowsPerStrip, p.Height - static_cast<int32_t>(i) * p.RowsPerStrip);
    const std::string strip = File + ".strip" + std::to_string(i);
    // The filter reads bits most significant first, so strips stored with FillOrder 2 are reversed
    // before being written out.
    EXPECT_TRUE(IEWriteBytesFile(strip, p.FillOrder == 2 ? tifftest::ReverseBits(p.Strips[i]) : p.Strips[i]));
    // Each strip gets a fresh filter, as the TIFF coder restarts at every strip. The filter's row
    // count lets it stop without an end-of-block code.
    ps += "(" + strip + ") (r) file << /K " + std::to_string(k) + " /Columns " + std::to_string(p.Width) + " /Rows " +
          std::to_string(rows) + " /EncodedByteAlign " + (aligned ? "true" : "false") +
          " /BlackIs1 false >> /CCITTFaxDecode filter\n" + std::to_string(rows) +
          " { dup row readstring pop out exch writestring } repeat closefile\n";
  }
  const std::string program = File + ".ps";
  EXPECT_TRUE(IEWriteBytesFile(program, tiffread::TBytes(ps.begin(), ps.end())));
  // Up to and including the last '/', so -dSAFER still lets ghostscript open the strip files
  // written beside File.
  const std::string folder = File.substr(0, File.rfind('/') + 1);
  // The nullpage device renders nothing; the program's only output is the rows it writes to
  // standard output.
  const TIEToolRun run = IERunTool(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "--permit-file-read=" + folder, "-sDEVICE=nullpage", program});
  EXPECT_EQ(run.ExitStatus, 0);
  // Whole rows, strip after strip, with no padding between them: 307 × 820 bytes for the blob
  // page.
  EXPECT_EQ(run.Output.size(), size_t(rowBytes) * p.Height);
  ref.Colour = MakePnm('5', p.Width, p.Height);
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x) {
      const size_t at = size_t(y) * rowBytes + x / 8;
      // With /BlackIs1 false a set bit is white. A short output leaves the missing pixels black
      // instead of reading past the end.
      const bool white = at < run.Output.size() && (run.Output[at] & (0x80 >> (x % 8))) != 0;
      ref.Colour.At(x, y) = white ? 255 : 0;
    }
  return ref;
}

// A Group 4 page whose rows start with a horizontal code of two empty runs,
// which its coder counts as changing elements of the row below.
TEST_F(TiffXcheckReader, FaxRowsBelowEmptyRunsEqualTiff2rgba) {
  // A 16 × 2 Group 4 page coded bit by bit by hand. tiff2rgba's decoding is the reference, and the
  // reader must match it exactly.
  IE_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  tiffread::TPage page;
  page.Tags = tiffread::PageTags(16, 2, 1, 1, 0, 4);
  // The blanks inside the string only group the codes for reading; the rest of the string follows
  // the comments beside it.
  page.Blocks = {
      tifftest::BitString("001 00110101 0000110111  001 1011 011  1"  // empty runs, white 4, black 4, V0
                          "0001 000010 000010 1"                      // pass, VL2, VL2, V0
                          "000000000001 000000000001")};              // EOFB
  const std::string file = Dir.File("empty-runs.tif");
  ASSERT_TRUE(IEWriteBytesFile(file, tiffread::TBuilder(false).Build({page})));
  // Decodes the hand-coded strip with libtiff and compares it with the reader in both modes.
  ExpectReads(file, Tiff2rgbaReference(file), 0);
}

// Pages of other writers: a Group 4 page with empty runs (libtiff's decoder
// agrees), Group 3 pages that libtiff refuses (a one-dimensional page without
// EOL codes, a row of 33 runs in 32 pixels) but ghostscript reads, pages
// turned by Orientation 2 to 4, and an old-style JPEG page whose scan runs
// across its strips (libtiff repeats chroma samples where libjpeg
// interpolates them: up to 14 apart at colour edges).
TEST_F(TiffXcheckReader, OtherWritersPagesEqualIndependentDecoders) {
  IE_REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("gs", "ghostscript");
  // Ref takes the copied path, since each reference writes its side files beside it. Tolerance is
  // the largest colour difference allowed in one byte.
  const struct {
    const char* Name;
    TReference (*Ref)(const std::string&);
    bool Upright;
    int32_t Tolerance;
  } cases[] = {
      {"libtiff_testfax4.tiff", Tiff2rgbaReference, false, 0},
      {"libtiff_testfax3_bug54_1dnoEOL.tif", GhostscriptFaxReference, false, 0},
      {"libtiff_testfax3_bug_513.tiff", GhostscriptFaxReference, false, 0},
      {"pillow_g4_orientation_2.tif", Tiff2rgbaReference, true, 0},
      {"pillow_g4_orientation_3.tif", Tiff2rgbaReference, true, 0},
      {"pillow_g4_orientation_4.tif", Tiff2rgbaReference, true, 0},
      {"libtiff_ojpeg_chewey_subsamp21_multi_strip.tiff", Tiff2rgbaReference, false, 16},
  };
  // A sample that is missing makes IE_REQUIRE_SAMPLE act before anything is copied.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string sample = IEFidelitySample(c.Name);
    IE_REQUIRE_SAMPLE(sample);
    const std::string file = Dir.File(c.Name);
    // The copy puts the sample in the per-test directory, so the side files that the references
    // write (.rgba.tif, .strip, .ps) land there too.
    ASSERT_TRUE(std::filesystem::copy_file(sample, file));
    // Upright is set only for the pillow G4 pages, whose Orientation tag must be applied to match
    // tiff2rgba.
    ExpectReads(file, c.Ref(file), c.Tolerance, c.Upright);
  }
}

// Files with three and four pages, in both byte orders and with strips or tiles, must report the
// same page count as identify. Page 2 of the three-page file is then read to check that indexes
// count from 0.
TEST_F(TiffXcheckReader, PageCountEqualsIdentify) {
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("identify", "imagemagick");
  IE_REQUIRE_TOOL("pnmtotiff", "netpbm");
  Make({"rgb.tif", "gray.tif", "bw.tif"});
  const std::string multi = Dir.File("multi.tif");
  // The three pages in order: RGB, gray, bilevel.
  ASSERT_EQ(RunTool({"tiffcp", Dir.File("rgb.tif"), Dir.File("gray.tif"), Dir.File("bw.tif"), multi}), 0);
  // Four pages in big-endian tiles: the three pages of multi.tif followed by rgb.tif again.
  ASSERT_EQ(
      RunTool({"tiffcp", "-B", "-t", "-w", "16", "-l", "16", multi, Dir.File("rgb.tif"), Dir.File("multi-mm.tif")}), 0);
  for (const char* name : {"multi.tif", "multi-mm.tif", "rgb.tif"}) {
    SCOPED_TRACE(name);
    const std::string file = Dir.File(name);
    // %n is the number of images; identify prints it once for each page, so every line holds the
    // same count.
    const TIEToolRun id = IERunTool({"identify", "-format", "%n\n", file});
    ASSERT_EQ(id.ExitStatus, 0);
    // One line per page, each with the count.
    const std::string text(id.Output.begin(), id.Output.end());
    const tiffread::TBytes bytes = tifftest::ReadFile(file);
    TCustomMemoryStream s;
    s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // stoi reads the first line's count and stops at the newline. The page count is read from a
    // memory stream over the file's bytes.
    EXPECT_EQ(IETIFFPageCount(&s), std::stoi(text));
  }
  // Page 2 is the bilevel one.
  TIEBitmap b;
  TIOParamsVals params;
  // Counted from 0, so index 2 is the third page, the bilevel one from bw.tif.
  params.TIFFImageIndex = 2;
  ASSERT_FALSE(tiffread::ReadTiff(tifftest::ReadFile(multi), b, params).Aborted);
  // The bilevel page must come out in the 1-bit format, not widened to gray or RGB.
  EXPECT_EQ(b.PixelFormat(), TIEPixelFormat::ie1g);
}

// A 16-bit gray page decoded by tifftopnm gives the expected levels. The reader is checked before
// and after tag 305 is set to a particular Software text.
TEST_F(TiffXcheckReader, SoftwareTagAndSixteenBitGrayFollowTifftopnm) {
  IE_REQUIRE_TOOL("tiffset", "libtiff-tools");
  IE_REQUIRE_TOOL("tifftopnm", "netpbm");
  IE_REQUIRE_TOOL("pnmtotiff", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // Uses the 16-bit gray made by convert from gray.pgm.
  Make({"gray16.tif"});
  const std::string file = Dir.File("gray16.tif");
  TPnmImage ref;
  ASSERT_EQ(RunTool({"tifftopnm", file}, Dir.File("gray16.pgm")), 0);
  ASSERT_TRUE(ReadPnmFile(Dir.File("gray16.pgm"), ref));
  // tifftopnm keeps all 16 bits, so the comparisons below choose which byte of each sample to
  // expect.
  ASSERT_EQ(ref.MaxVal, 65535);
  // Runs with false first. The tiffset call then changes gray16.tif in place, and the second read
  // sees the tagged file, while ref still holds the decoding made before the change.
  for (const bool molli : {false, true}) {
    if (molli) {
      ASSERT_EQ(RunTool({"tiffset", "-s", "305", "Look@Molli v1.1", file}), 0);
    }
    TIEBitmap b;
    TIOParamsVals params;
    ASSERT_FALSE(tiffread::ReadTiff(tifftest::ReadFile(file), b, params).Aborted);
    if (molli) {
      // The Software text must come through to the record unchanged.
      EXPECT_EQ(params.EXIFSoftware, "Look@Molli v1.1");
    }
    ASSERT_EQ(b.Width(), ref.Width);
    // Every fifth row and third column are sampled; one differing level stops the loop at that
    // pixel.
    for (int32_t y = 0; y < ref.Height; y += 5)
      for (int32_t x = 0; x < ref.Width; x += 3) {
        TRGB c;
        b.GetPixelAsRGB(x, y, c);
        // Without the tag the high byte is expected: 0x1234 gives 0x12. With the tag, ref >> 4
        // truncated to 8 bits is expected: 0x1234 gives 0x23.
        ASSERT_EQ(c.g, static_cast<uint8_t>(ref.At(x, y) >> (molli ? 4 : 8))) << x << "," << y;
      }
  }
}

// For every page of eleven files, each field the record takes from the IFD must equal what
// tiffdump lists for that page, with tiffinfo's whole texts in place of tiffdump's truncated ones.
TEST_F(TiffXcheckReader, FieldsEqualTiffdumpAndTiffinfo) {
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("tiffset", "libtiff-tools");
  IE_REQUIRE_TOOL("tiffdump", "libtiff-tools");
  IE_REQUIRE_TOOL("tiffinfo", "libtiff-tools");
  IE_REQUIRE_TOOL("pnmtotiff", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // rgb.ppm is made for the JPEG page; the rest are the sources for the pages copied and combined
  // below.
  Make({"rgb.ppm", "rgb.tif", "gray.tif", "bw.tif", "bwblack.tif", "pal.tif", "lab.tif", "cmyk16.tif"});
  // A tool failure is reported with the tool name and the output file, its last argument.
  auto run = [&](std::vector<std::string> argv) { ASSERT_EQ(RunTool(argv), 0) << argv[0] << " " << argv.back(); };
  // A page carrying every field the record takes from the main IFD.
  const std::string tagged = Dir.File("tagged.tif");
  // tagged.tif is a copy, so the in-place tiffset calls below leave rgb.tif unchanged for the
  // other copies.
  run({"tiffcp", Dir.File("rgb.tif"), tagged});
  // 282 and 283 in centimetres (296 = 3) give 300 and 150 dpi, and 286 = 1.5 cm gives an x
  // position of 3. 297 takes two values, the page number 2 and the count 5.
  const std::vector<std::vector<std::string>> sets = {
      {"269", "a document"}, {"270", "a description"}, {"285", "page one"},
      {"305", "Writer 3.1"}, {"315", "An Artist"},     {"306", "2024:01:02 03:04:05"},
      {"271", "Maker"},      {"272", "Model 9"},       {"33432", "(c) Nobody"},
      {"282", "118.12"},     {"283", "59.06"},         {"296", "3"},
      {"274", "6"},          {"297", "2", "5"},        {"286", "1.5"},
      {"287", "0.5"}};
  // One tiffset call per tag, each changing tagged.tif in place.
  for (const std::vector<std::string>& set : sets) {
    std::vector<std::string> argv = {"tiffset", "-s"};
    argv.insert(argv.end(), set.begin(), set.end());
    argv.push_back(tagged);
    run(argv);
  }
  // A big-endian tiled gray page with LZW and a predictor.
  run({"tiffcp", "-B", "-t", "-w", "16", "-l", "16", "-c", "lzw:2", Dir.File("gray.tif"), Dir.File("tiles.tif")});
  // Group 3 two-dimensional, with bits stored in reverse fill order.
  run({"tiffcp", "-f", "lsb2msb", "-c", "g3:2d", Dir.File("bw.tif"), Dir.File("g3.tif")});
  // Group 4 of the black-is-zero source; checked as its own file but left out of multi.tif.
  run({"tiffcp", "-c", "g4", Dir.File("bwblack.tif"), Dir.File("g4.tif")});
  // RGB in separate planes, in PackBits strips of 5 rows.
  run({"tiffcp", "-p", "separate", "-c", "packbits", "-r", "5", Dir.File("rgb.tif"), Dir.File("planar.tif")});
  // A JPEG page written by convert that declares 150 pixels per inch.
  run({"convert", Dir.File("rgb.ppm"), "-compress", "JPEG", "-density", "150", "-units", "PixelsPerInch",
       Dir.File("jpeg.tif")});
  // Eight pages in one file, each keeping its own tags, so each page index must report its own
  // fields.
  run({"tiffcp", tagged, Dir.File("tiles.tif"), Dir.File("g3.tif"), Dir.File("planar.tif"), Dir.File("jpeg.tif"),
       Dir.File("pal.tif"), Dir.File("lab.tif"), Dir.File("cmyk16.tif"), Dir.File("multi.tif")});
  // The same eight pages in big-endian order.
  run({"tiffcp", "-B", Dir.File("multi.tif"), Dir.File("multi-mm.tif")});

  // Field names the check in failure messages. Dumped gives tiffdump's value for a page; Read
  // gives the record's value, as text in both cases.
  struct TCheck {
    const char* Field;
    std::function<std::string(const TDumpTags&)> Dumped;
    std::function<std::string(const TIOParamsVals&)> Read;
  };
  // Builds a Dumped function for one item of a tag. Its default is what the record should show
  // when the tag is absent.
  auto item = [](int32_t tag, size_t index, const char* def) {
    return [=](const TDumpTags& t) { return DumpItem(t, tag, index, def); };
  };
  // Builds a Dumped function for a whole text, empty when the tag is absent.
  auto text = [](int32_t tag) { return [=](const TDumpTags& t) { return DumpText(t, tag); }; };
  using P = const TIOParamsVals&;
  const std::vector<TCheck> checks = {
      {"width", item(256, 0, ""), [](P p) { return std::to_string(p.Width); }},
      {"height", item(257, 0, ""), [](P p) { return std::to_string(p.Height); }},
      {"bits", item(258, 0, "1"), [](P p) { return std::to_string(p.BitsPerSample); }},
      {"samples", item(277, 0, "1"), [](P p) { return std::to_string(p.SamplesPerPixel); }},
      {"compression",
       [](const TDumpTags& t) {
         // A missing Compression means 1 (none); a missing T4Options means 0.
         const int32_t c = std::stoi(DumpItem(t, 259, 0, "1")), t4 = std::stoi(DumpItem(t, 292, 0, "0"));
         // TIFF codes mapped to the record's numbering: 1→0, 2→1, 3→2 for one-dimensional Group 3
         // or 3 for two-dimensional, 4→4 up to 7→7, and PackBits 32773→8.
         const std::map<int32_t, int32_t> codes = {{1, 0}, {2, 1},    {3, (t4 & 1) ? 3 : 2}, {4, 4}, {5, 5}, {6, 6},
                                                   {7, 7}, {32773, 8}};
         // Any other code, such as 8 for Deflate, is expected to show as 9.
         return std::to_string(codes.count(c) ? codes.at(c) : 9);
       },
       [](P p) { return std::to_string(static_cast<int32_t>(p.TIFFCompression)); }},
      {"photometric",
       [](const TDumpTags& t) {
         // A missing Photometric is taken as 2, RGB.
         const std::string ph = DumpItem(t, 262, 0, "2");
         // CIELab, 8 in TIFF, is expected as 7 in the record; every other value passes through
         // unchanged.
         return ph == "8" ? std::string("7") : ph;
       },
       [](P p) { return std::to_string(static_cast<int32_t>(p.TIFFPhotometric)); }},
      {"planar", item(284, 0, "1"), [](P p) { return std::to_string(p.TIFFPlanarConfig); }},
      {"fill order", item(266, 0, "1"), [](P p) { return std::to_string(p.TIFFFillOrder); }},
      {"orientation", item(274, 0, "1"), [](P p) { return std::to_string(p.TIFFOrientation); }},
      {"EXIF orientation", item(274, 0, "1"), [](P p) { return std::to_string(p.EXIFOrientation); }},
      {"page number", item(297, 0, "0"), [](P p) { return std::to_string(p.TIFFPageNumber); }},
      {"page count", item(297, 1, "0"), [](P p) { return std::to_string(p.TIFFPageCount); }},
      {"resolution unit", item(296, 0, "2"), [](P p) { return std::to_string(p.EXIFResolutionUnit); }},
      {"dpi x", [](const TDumpTags& t) { return DumpDpi(t, 282, IEDefaultDpiX); },
       [](P p) { return std::to_string(p.DpiX); }},
      {"dpi y", [](const TDumpTags& t) { return DumpDpi(t, 283, IEDefaultDpiY); },
       [](P p) { return std::to_string(p.DpiY); }},
      {"x position",
       [](const TDumpTags& t) {
         // Tag 286 is in the resolution unit. With centimetres 1.5 × 2.54 = 3.81, which truncates
         // to 3; the record holds whole units, not rounded ones.
         const double f = DumpItem(t, 296, 0, "2") == "3" ? 2.54 : 1.0;
         return std::to_string(static_cast<int32_t>(std::trunc(std::stod(DumpItem(t, 286, 0, "0")) * f)));
       },
       [](P p) { return std::to_string(p.TIFFXPos); }},
      {"palette entries",
       [](const TDumpTags& t) {
         // Only the colour map's count is compared. The entries themselves are checked by the
         // decode tests.
         const auto it = t.find(320);
         // The count covers red, green and blue, so 768 entries give 256 colours.
         return std::to_string(it == t.end() ? 0 : it->second.Count / 3);
       },
       [](P p) { return std::to_string(p.Palette.size()); }},
      {"document name", text(269), [](P p) { return p.TIFFDocumentName; }},
      {"description", text(270), [](P p) { return p.TIFFImageDescription; }},
      {"page name", text(285), [](P p) { return p.TIFFPageName; }},
      {"make", text(271), [](P p) { return p.EXIFMake; }},
      {"model", text(272), [](P p) { return p.EXIFModel; }},
      {"software", text(305), [](P p) { return p.EXIFSoftware; }},
      {"date", text(306), [](P p) { return p.EXIFDateTime; }},
      {"artist", text(315), [](P p) { return p.EXIFArtist; }},
      {"copyright", text(33432), [](P p) { return p.EXIFCopyright; }},
  };

  // g4.tif is checked on its own and multi.tif in both byte orders, so pages past the first are
  // read by index.
  for (const char* name : {"tagged.tif", "tiles.tif", "g3.tif", "g4.tif", "planar.tif", "jpeg.tif", "pal.tif",
                           "lab.tif", "cmyk16.tif", "multi.tif", "multi-mm.tif"}) {
    SCOPED_TRACE(name);
    const std::string file = Dir.File(name);
    // The pages are parsed from tiffdump first. A file it cannot list fails here before tiffinfo
    // runs.
    std::vector<TDumpTags> pages = TiffDump(file);
    ASSERT_FALSE(pages.empty());
    // Also checks that tiffinfo sees the same number of pages.
    TakeTiffinfoTexts(file, pages);
    const tiffread::TBytes bytes = tifftest::ReadFile(file);
    for (size_t page = 0; page < pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      TIEBitmap b;
      TIOParamsVals params;
      // Each page is read separately from the same bytes, chosen by index.
      params.TIFFImageIndex = static_cast<int32_t>(page);
      const tiffread::TResult r = tiffread::ReadTiff(bytes, b, params);
      ASSERT_FALSE(r.Aborted);
      // The result and the record must both give the file's total page count, whichever page was
      // read.
      EXPECT_EQ(r.Pages, static_cast<int32_t>(pages.size()));
      EXPECT_EQ(params.ImageCount, static_cast<int32_t>(pages.size()));
      // Every check runs on every page. A field a page lacks must show the default that the Dumped
      // function gives.
      for (const TCheck& c : checks) EXPECT_EQ(c.Read(params), c.Dumped(pages[page])) << c.Field;
    }
  }
}

// Fields written with exiftool into both byte orders must read back from the record as exiftool
// shows them. IPTC is joined as exiftool joins it, and the XMP packet and ICC profile must match
// the file's bytes exactly.
TEST_F(TiffXcheckReader, MetadataEqualsExiftool) {
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  IE_REQUIRE_TOOL("tiffcp", "libtiff-tools");
  IE_REQUIRE_TOOL("pnmtotiff", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  // Made here directly, so FMade does not list it.
  ASSERT_EQ(RunTool({"convert", "-size", "37x21", "gradient:red-blue", "-depth", "8", Dir.File("rgb.ppm")}), 0);
  ASSERT_EQ(RunTool({"pnmtotiff", "-truecolor", Dir.File("rgb.ppm")}, Dir.File("rgb.tif")), 0);
  // A real profile to embed.
  {
    // An sRGB profile from lcms gives exiftool an ICC profile to embed and read back.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // The first call, with a null buffer, only reports the size that the second call fills.
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
    std::vector<uint8_t> icc(size);
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, icc.data(), &size));
    cmsCloseProfile(srgb);
    ASSERT_TRUE(IEWriteBytesFile(Dir.File("srgb.icc"), icc));
  }
  // -n is passed with these values below, so they are taken as raw numbers rather than exiftool's
  // printed forms.
  const std::vector<std::string> writes = {"-Make=Maker Co",
                                           "-Model=Model X",
                                           "-Software=Writer 2",
                                           "-Artist=A. Artist",
                                           "-Copyright=(c) Someone",
                                           "-ModifyDate=2024:01:02 03:04:05",
                                           "-ImageDescription=a page",
                                           "-DocumentName=a doc",
                                           "-PageName=page one",
                                           "-XPTitle=A title",
                                           "-XPComment=comment",
                                           "-XPAuthor=Author",
                                           "-XPKeywords=k1;k2",
                                           "-XPSubject=subject",
                                           "-WhitePoint=0.3127 0.329",
                                           "-PrimaryChromaticities=0.64 0.33 0.3 0.6 0.15 0.06",
                                           "-YCbCrCoefficients=0.299 0.587 0.114",
                                           "-YCbCrPositioning=2",
                                           "-ReferenceBlackWhite=0 255 128 255 128 255",
                                           "-ExposureTime=0.004",
                                           "-FNumber=2.8",
                                           "-ExposureProgram=2",
                                           "-ISO=400",
                                           "-ExifVersion=0230",
                                           "-DateTimeOriginal=2023:05:06 07:08:09",
                                           "-CreateDate=2023:05:06 07:08:10",
                                           "-CompressedBitsPerPixel=4",
                                           "-ShutterSpeedValue=0.004",
                                           "-ApertureValue=2.8",
                                           "-BrightnessValue=1.5",
                                           "-ExposureCompensation=-0.5",
                                           "-MaxApertureValue=2",
                                           "-SubjectDistance=3.5",
                                           "-MeteringMode=5",
                                           "-LightSource=1",
                                           "-ExifIFD:Flash=1",
                                           "-FocalLength=50",
                                           "-SubSecTime=12",
                                           "-SubSecTimeOriginal=34",
                                           "-SubSecTimeDigitized=56",
                                           "-FlashpixVersion=0100",
                                           "-ColorSpace=1",
                                           "-ExifImageWidth=37",
                                           "-ExifImageHeight=21",
                                           "-RelatedSoundFile=SND00001.WAV",
                                           "-FocalPlaneXResolution=1000",
                                           "-FocalPlaneYResolution=1001",
                                           "-FocalPlaneResolutionUnit=3",
                                           "-ExposureIndex=200",
                                           "-SensingMethod=2",
                                           "-FileSource=3",
                                           "-SceneType=1",
                                           "-UserComment=hello there",
                                           "-IPTC:ObjectName=Object",
                                           "-IPTC:Keywords=one",
                                           "-IPTC:Keywords=two",
                                           "-IPTC:By-line=Photographer",
                                           "-IPTC:Caption-Abstract=A caption",
                                           "-IPTC:City=Town",
                                           "-XMP-dc:Title=X title",
                                           "-XMP-dc:Creator=X creator",
                                           "-ICC_Profile<=" + Dir.File("srgb.icc")};

  using P = const TIOParamsVals&;
  // Read renders the record's value as text, which SameValue compares with exiftool's -n output.
  struct TField {
    const char* Name;  // as exiftool -G1 names it
    std::function<std::string(P)> Read;
  };
  // exiftool shows the APEX values as what they stand for.
  const std::vector<TField> fields = {
      {"IFD0:Make", [](P p) { return p.EXIFMake; }},
      {"IFD0:Model", [](P p) { return p.EXIFModel; }},
      {"IFD0:Software", [](P p) { return p.EXIFSoftware; }},
      {"IFD0:Artist", [](P p) { return p.EXIFArtist; }},
      {"IFD0:Copyright", [](P p) { return p.EXIFCopyright; }},
      {"IFD0:ModifyDate", [](P p) { return p.EXIFDateTime; }},
      {"IFD0:ImageDescription", [](P p) { return p.TIFFImageDescription; }},
      {"IFD0:DocumentName", [](P p) { return p.TIFFDocumentName; }},
      {"IFD0:PageName", [](P p) { return p.TIFFPageName; }},
      {"IFD0:XPTitle", [](P p) { return Ascii(p.EXIFXPTitle); }},
      {"IFD0:XPComment", [](P p) { return Ascii(p.EXIFXPComment); }},
      {"IFD0:XPAuthor", [](P p) { return Ascii(p.EXIFXPAuthor); }},
      {"IFD0:XPKeywords", [](P p) { return Ascii(p.EXIFXPKeywords); }},
      {"IFD0:XPSubject", [](P p) { return Ascii(p.EXIFXPSubject); }},
      {"IFD0:ResolutionUnit", [](P p) { return std::to_string(p.EXIFResolutionUnit); }},
      {"IFD0:WhitePoint", [](P p) { return Num(p.GetEXIFWhitePoint(0)) + " " + Num(p.GetEXIFWhitePoint(1)); }},
      {"IFD0:PrimaryChromaticities",
       [](P p) {
         std::string s;
         for (int32_t i = 0; i < 6; ++i) s += Num(p.GetEXIFPrimaryChromaticities(i)) + " ";
         return s;
       }},
      {"IFD0:YCbCrCoefficients",
       [](P p) {
         std::string s;
         for (int32_t i = 0; i < 3; ++i) s += Num(p.GetEXIFYCbCrCoefficients(i)) + " ";
         return s;
       }},
      {"IFD0:YCbCrPositioning", [](P p) { return std::to_string(p.EXIFYCbCrPositioning); }},
      {"IFD0:ReferenceBlackWhite",
       [](P p) {
         std::string s;
         for (int32_t i = 0; i < 6; ++i) s += Num(p.GetEXIFReferenceBlackWhite(i)) + " ";
         return s;
       }},
      {"ExifIFD:ExposureTime", [](P p) { return Num(p.EXIFExposureTime); }},
      {"ExifIFD:FNumber", [](P p) { return Num(p.EXIFFNumber); }},
      {"ExifIFD:ExposureProgram", [](P p) { return std::to_string(p.EXIFExposureProgram); }},
      {"ExifIFD:ISO", [](P p) { return std::to_string(p.GetEXIFISOSpeedRatings(0)); }},
      {"ExifIFD:ExifVersion", [](P p) { return p.EXIFVersion; }},
      {"ExifIFD:DateTimeOriginal", [](P p) { return p.EXIFDateTimeOriginal; }},
      {"ExifIFD:CreateDate", [](P p) { return p.EXIFDateTimeDigitized; }},
      {"ExifIFD:CompressedBitsPerPixel", [](P p) { return Num(p.EXIFCompressedBitsPerPixel); }},
      {"ExifIFD:ShutterSpeedValue", [](P p) { return Num(std::pow(2.0, -p.EXIFShutterSpeedValue)); }},
      {"ExifIFD:ApertureValue", [](P p) { return Num(std::pow(2.0, p.EXIFApertureValue / 2)); }},
      {"ExifIFD:BrightnessValue", [](P p) { return Num(p.EXIFBrightnessValue); }},
      {"ExifIFD:ExposureCompensation", [](P p) { return Num(p.EXIFExposureBiasValue); }},
      {"ExifIFD:MaxApertureValue", [](P p) { return Num(std::pow(2.0, p.EXIFMaxApertureValue / 2)); }},
      {"ExifIFD:SubjectDistance", [](P p) { return Num(p.EXIFSubjectDistance); }},
      {"ExifIFD:MeteringMode", [](P p) { return std::to_string(p.EXIFMeteringMode); }},
      {"ExifIFD:LightSource", [](P p) { return std::to_string(p.EXIFLightSource); }},
      {"ExifIFD:Flash", [](P p) { return std::to_string(p.EXIFFlash); }},
      {"ExifIFD:FocalLength", [](P p) { return Num(p.EXIFFocalLength); }},
      {"ExifIFD:SubSecTime", [](P p) { return p.EXIFSubsecTime; }},
      {"ExifIFD:SubSecTimeOriginal", [](P p) { return p.EXIFSubsecTimeOriginal; }},
      {"ExifIFD:SubSecTimeDigitized", [](P p) { return p.EXIFSubsecTimeDigitized; }},
      {"ExifIFD:FlashpixVersion", [](P p) { return p.EXIFFlashPixVersion; }},
      {"ExifIFD:ColorSpace", [](P p) { return std::to_string(p.EXIFColorSpace); }},
      {"ExifIFD:ExifImageWidth", [](P p) { return std::to_string(p.EXIFImageWidth); }},
      {"ExifIFD:ExifImageHeight", [](P p) { return std::to_string(p.EXIFImageHeight); }},
      {"ExifIFD:RelatedSoundFile", [](P p) { return p.EXIFRelatedSoundFile; }},
      {"ExifIFD:FocalPlaneXResolution", [](P p) { return Num(p.EXIFFocalPlaneXResolution); }},
      {"ExifIFD:FocalPlaneYResolution", [](P p) { return Num(p.EXIFFocalPlaneYResolution); }},
      {"ExifIFD:FocalPlaneResolutionUnit", [](P p) { return std::to_string(p.EXIFFocalPlaneResolutionUnit); }},
      {"ExifIFD:ExposureIndex", [](P p) { return Num(p.EXIFExposureIndex); }},
      {"ExifIFD:SensingMethod", [](P p) { return std::to_string(p.EXIFSensingMethod); }},
      {"ExifIFD:FileSource", [](P p) { return std::to_string(p.EXIFFileSource); }},
      {"ExifIFD:SceneType", [](P p) { return std::to_string(p.EXIFSceneType); }},
      {"ExifIFD:UserComment", [](P p) { return p.EXIFUserComment; }},
  };
  // Record 2 datasets, each paired with the name exiftool gives it under -G1.
  struct TIptc {
    const char* Name;
    int32_t Record, DataSet;
  };
  // Keywords is written twice, so its record appears twice and is compared in joined form.
  const std::vector<TIptc> iptc = {{"IPTC:ObjectName", 2, 5},
                                   {"IPTC:Keywords", 2, 25},
                                   {"IPTC:By-line", 2, 80},
                                   {"IPTC:City", 2, 90},
                                   {"IPTC:Caption-Abstract", 2, 120}};

  // II and MM copies of the same page, so every multi-byte field is read in both byte orders.
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    const std::string file = Dir.File(big ? "meta-mm.tif" : "meta-ii.tif");
    // -L and -B force little-endian and big-endian output respectively.
    ASSERT_EQ(RunTool({"tiffcp", big ? "-B" : "-L", Dir.File("rgb.tif"), file}), 0);
    // -overwrite_original makes exiftool rewrite the file in place without keeping a backup beside
    // it.
    std::vector<std::string> argv = {"exiftool", "-q", "-overwrite_original", "-n"};
    argv.insert(argv.end(), writes.begin(), writes.end());
    argv.push_back(file);
    ASSERT_EQ(RunTool(argv), 0);
    // -a keeps duplicate tags, -G1 puts the group in front of each name, -s shows tag names, and
    // -n shows raw numbers.
    const std::map<std::string, std::string> shown = ExiftoolFields({"exiftool", "-a", "-G1", "-s", "-n", file});
    // Confirms that the copy really has the intended byte order before anything is compared.
    ASSERT_EQ(shown.count("File:ExifByteOrder") ? shown.at("File:ExifByteOrder") : "", big ? "MM" : "II");

    TIEBitmap b;
    TIOParamsVals params;
    ASSERT_FALSE(tiffread::ReadTiff(tifftest::ReadFile(file), b, params).Aborted);
    EXPECT_TRUE(params.HasEXIFData);
    for (const TField& f : fields) {
      ASSERT_TRUE(shown.count(f.Name)) << f.Name << " not written";
      // ASSERT before it makes sure exiftool shows the field. A missing field would otherwise be
      // compared against an empty value.
      EXPECT_PRED2(SameValue, f.Read(params), shown.at(f.Name)) << f.Name;
    }
    // The UserComment code is eight bytes, with its text padded by NULs. It is built with an
    // explicit length so that the NULs are compared too.
    EXPECT_EQ(params.EXIFUserCommentCode, std::string("ASCII\0\0\0", 8));

    // IPTC: every record exiftool shows (repeated ones joined as it joins them).
    for (const TIptc& r : iptc) {
      std::string joined;
      // Walks the IPTC items in stored order and keeps those with the wanted record and dataset,
      // so the two keywords give "one, two".
      for (int32_t i = 0; i < params.IPTCInfo.Count(); ++i) {
        if (params.IPTCInfo.RecordNumber(i) != r.Record || params.IPTCInfo.DataSet(i) != r.DataSet) continue;
        const auto* d = params.IPTCInfo.Data(i);
        // Each item's data is taken by its length, since it need not end in a NUL.
        joined += (joined.empty() ? "" : ", ") + std::string(d, d + params.IPTCInfo.Length(i));
      }
      ASSERT_TRUE(shown.count(r.Name)) << r.Name;
      EXPECT_EQ(joined, shown.at(r.Name)) << r.Name;
    }

    // XMP and ICC: the record's bytes are the file's, and exiftool reads the
    // same fields from them alone.
    const TIEToolRun xmp = IERunTool({"exiftool", "-xmp", "-b", file});
    // The packet must equal exiftool's raw XMP block byte for byte.
    EXPECT_EQ(params.XMPPacket, Text(xmp.Output));
    // Written out so that exiftool can read the packet on its own, separate from the TIFF.
    ASSERT_TRUE(IEWriteBytesFile(Dir.File("packet.xmp"),
                                 std::vector<uint8_t>(params.XMPPacket.begin(), params.XMPPacket.end())));
    const TIEToolRun icc = IERunTool({"exiftool", "-icc_profile", "-b", file});
    ASSERT_TRUE(params.InputICC);
    // An ICC profile has a fixed 128-byte header, so a real profile must be larger.
    ASSERT_GT(params.InputICC->RawSize(), 128);
    EXPECT_TRUE(params.InputICC->IsValid());
    // The record's raw profile must equal the bytes exiftool extracts, and is saved for reading on
    // its own.
    const std::vector<uint8_t> profile(params.InputICC->Raw(), params.InputICC->Raw() + params.InputICC->RawSize());
    EXPECT_EQ(profile, icc.Output);
    ASSERT_TRUE(IEWriteBytesFile(Dir.File("profile.icc"), profile));
    // Reading the saved packet and profile with the same options must give the same groups and
    // names as reading the TIFF.
    const auto fromXmp = ExiftoolFields({"exiftool", "-a", "-G1", "-s", "-n", Dir.File("packet.xmp")});
    const auto fromIcc = ExiftoolFields({"exiftool", "-a", "-G1", "-s", "-n", Dir.File("profile.icc")});
    int32_t compared = 0;
    for (const auto& [name, value] : shown) {
      // Only the XMP and ICC groups are checked here, each against the fields read from its own
      // block alone.
      const bool isXmp = name.rfind("XMP-", 0) == 0, isIcc = name.rfind("ICC", 0) == 0;
      if (!isXmp && !isIcc) continue;
      const auto& alone = isXmp ? fromXmp : fromIcc;
      // Counts the fields compared, to show that the comparison did not pass on nearly nothing.
      ++compared;
      ASSERT_TRUE(alone.count(name)) << name;
      EXPECT_EQ(alone.at(name), value) << name;
    }
    EXPECT_EQ(shown.at("XMP-dc:Title"), "X title");
    // More than ten fields must have been compared, so a missing packet or profile cannot leave
    // the loop vacuous.
    EXPECT_GT(compared, 10);
  }
}

}  // namespace
