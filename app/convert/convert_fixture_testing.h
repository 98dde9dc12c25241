// Test support (included by *_test.cpp only): the fixture folder of the
// end-to-end conversions, made from the photos of two Debian packages and
// derived with ImageMagick, exiftool and the OpenJPEG tools, with upright
// reference pictures of every input page made by ImageMagick.
//
// Making it runs some fifty tools, so it is made once per recipe into a
// shared folder under the temporary folder, named by a hash of the recipe
// and of the package files it reads; every test copies the inputs from
// there. A lock file makes parallel test processes wait for the first.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/batch/convert_testing.h"

// An upright picture of one input page, and what the checks need of it.
struct TConvertReference {
  std::string Path;  // a PNG24
  std::string Size;  // "width height"
  // The least PSNR (dB) a JPEG of it at quality 90 must reach: 35, or for a
  // picture so fine-grained that an independent encoder at the same quality
  // and subsampling (2 x 2) stays below that, what it reaches less 0.5 dB.
  double JpegPsnrFloor = 0;
};

struct TConvertFixture {
  // Readable inputs by file name, and the unreadable ones.
  std::vector<std::string> Readable;
  std::vector<std::string> Unreadable;
  // Inputs in the subfolder "sub".
  std::vector<std::string> InSub;
  // By "relative path of the input:page".
  std::map<std::string, TConvertReference> References;
  const TConvertReference& Reference(const std::string& Relative, int32_t Page) const {
    static const TConvertReference none;
    const auto r = References.find(Relative + ":" + std::to_string(Page));
    return r == References.end() ? none : r->second;
  }
};

// True when every tool and package file is there; otherwise Missing names
// the first one lacking.
inline bool ConvertFixtureAvailable(std::string& Missing) {
  for (const char* tool : {"convert", "identify", "exiftool", "opj_compress"})
    if (!HaveTool(tool)) {
      Missing = tool;
      return false;
    }
  for (const std::string& f : {std::string(kGoexifDir) + "/sample1.jpg", std::string(kImagingDir) + "/branches.jpg"})
    if (!std::filesystem::exists(f)) {
      Missing = f;
      return false;
    }
  return true;
}

// IM's measure of two pictures: "AE" (differing pixels) or "PSNR" (dB).
inline double Distortion(const std::string& A, const std::string& B, const char* Metric, const char* Fuzz = "0") {
  const std::string s =
      ToolText({"convert", A, B, "-fuzz", Fuzz, "-metric", Metric, "-compare", "-format", "%[distortion]", "info:"});
  if (s == "inf") return 1e9;
  return s.empty() ? -1 : std::stod(s);
}

// The PSNR (dB) of each pair of pictures of one size, in one run: 10 log10
// of one over the mean squared difference of the channels, as IM's "PSNR"
// metric; 1e9 for equal pictures, -1 for a pair that does not read.
inline std::vector<double> PsnrEach(const std::vector<std::pair<std::string, std::string>>& Pairs) {
  if (Pairs.empty()) return {};
  std::vector<std::string> argv{"convert", "-precision", "12", "-compose", "difference"};
  for (const auto& [a, b] : Pairs) argv.insert(argv.end(), {"(", a, b, "-composite", "-evaluate", "pow", "2", ")"});
  argv.insert(argv.end(), {"-format", "%[fx:mean]\n", "info:"});
  std::vector<double> r;
  std::istringstream lines(ToolText(argv));
  for (std::string line; std::getline(lines, line);) {
    const double mean = std::stod(line);
    r.push_back(mean > 0 ? 10 * std::log10(1 / mean) : 1e9);
  }
  if (r.size() == Pairs.size()) return r;
  r.clear();
  for (const auto& [a, b] : Pairs) r.push_back(Distortion(a, b, "PSNR"));
  return r;
}

namespace convert_fixture {

// The inputs, by path below the folder "in", and their page counts.
struct TInput {
  const char* Name;
  int32_t Pages;
};
inline const TInput kReadable[] = {{"camera.jpg", 1},
                                   {"camera_turned.jpg", 1},
                                   {"branches.jpg", 1},
                                   {"flowers.jpg", 1},
                                   {"plasma.jpg", 1},
                                   {"phone.jpg", 1},
                                   {"geo.jpg", 1},
                                   {"alpha.png", 1},
                                   {"pages.tif", 3},
                                   {"frames.gif", 3},
                                   {"alpha32.bmp", 1},
                                   {"flowers_tga.tga", 1},
                                   {"flowers_psd.psd", 1},
                                   {"flowers_jp2.jp2", 1},
                                   {"sub/branches_copy.jpg", 1},
                                   {"sub/camera_copy.jpg", 1}};
inline const char* const kUnreadable[] = {"cut.png", "empty.jpg", "notes.png"};

// What the row of a JPEG fixture names of the metadata its output (by the
// output format's index: 0 JPEG, 3 PNG, 5 TIFF) leaves out: the camera's,
// the phone's and the geotagged photos hold XMP, the camera's Photoshop
// data; a JPEG written carries neither, a TIFF only the record's EXIF set, a
// PNG no EXIF at all.
inline String MetadataNotes(const std::string& Source, int32_t FormatIndex) {
  const std::string name = std::filesystem::path(Source).filename().string();
  const bool held = name == "camera.jpg" || name == "camera_turned.jpg" || name == "camera_copy.jpg" ||
                    name == "phone.jpg" || name == "geo.jpg";
  if (!held) return String();
  std::vector<int32_t> slots;
  if (FormatIndex == 0) slots = {ctSegmentsLeftOut};
  if (FormatIndex == 3) slots = {ctEXIFNotCarried};
  if (FormatIndex == 5) {
    slots = {ctEXIFTagsNotCarried, ctGPSNotCarried};
    if (name == "phone.jpg") slots.push_back(ctMakerNoteNotCarried);
    slots.push_back(ctEXIFThumbnailNotCarried);
  }
  if (FormatIndex == 3 || FormatIndex == 5) {
    if (name.rfind("camera", 0) == 0) slots.push_back(ctPhotoshopNotCarried);
    slots.push_back(ctXMPNotCarried);
  }
  String notes;
  for (const int32_t slot : slots) notes += "; " + ConvertRunText(slot);
  return notes;
}

// The recipe of the inputs: argument vectors in which a word starting with
// "@", or the part after "PNG32:" and the like, is a path below the fixture
// folder; "copy" copies its first path to its second.
inline std::vector<std::vector<std::string>> InputRecipe() {
  const std::string goexif = kGoexifDir, imaging = kImagingDir;
  return {
      // The photos, one of them turned by its tag.
      {"copy", goexif + "/sample1.jpg", "@in/camera.jpg"},
      {"copy", goexif + "/sample1.jpg", "@in/camera_turned.jpg"},
      {"exiftool", "-q", "-overwrite_original", "-Orientation=6", "-n", "@in/camera_turned.jpg"},
      {"copy", imaging + "/branches.jpg", "@in/branches.jpg"},
      {"convert", imaging + "/flowers.png", "-quality", "90", "@in/flowers.jpg"},
      // Large enough that its BMP (576 KB) passes the size limit of the
      // failed-save test.
      {"convert", "-seed", "1", "-size", "512x384", "plasma:", "-quality", "90", "@in/plasma.jpg"},
      {"copy", goexif + "/samples/has-lens-info.jpg", "@in/phone.jpg"},
      {"copy", goexif + "/samples/geodegrees_as_string.jpg", "@in/geo.jpg"},
      // Derived formats.
      {"convert", "-size", "120x80", "xc:none", "-fill", "#c03020", "-draw", "circle 60,40 60,5",
       "PNG32:@in/alpha.png"},
      {"convert", "-size", "64x48", "xc:red", "xc:lime", "xc:blue", "@in/pages.tif"},
      {"convert", "-size", "64x48", "xc:red", "xc:lime", "xc:blue", "-set", "delay", "20", "@in/frames.gif"},
      {"convert", "@in/alpha.png", "-define", "bmp:format=bmp4", "BMP:@in/alpha32.bmp"},
      {"convert", imaging + "/flowers.png", "-resize", "160x", "@in/flowers_tga.tga"},
      {"convert", imaging + "/flowers.png", "-resize", "160x", "@in/flowers_psd.psd"},
      {"convert", imaging + "/flowers.png", "-resize", "160x", "@flowers_src.ppm"},
      {"opj_compress", "-i", "@flowers_src.ppm", "-o", "@in/flowers_jp2.jp2"},
      {"copy", imaging + "/branches.jpg", "@in/sub/branches_copy.jpg"},
      {"copy", goexif + "/sample1.jpg", "@in/sub/camera_copy.jpg"},
  };
}

// Changes with what MakeCache does beyond the recipe.
inline constexpr const char* kRevision =
    "cut before its data, empty, text; references PNG24 auto-oriented; floor q90 2x2 by PsnrEach";

inline std::string ReferenceName(const std::string& Relative, int32_t Page) {
  std::string n = Relative + "." + std::to_string(Page) + ".png";
  std::replace(n.begin(), n.end(), '/', '_');
  return n;
}

inline std::string Resolve(const std::string& Word, const std::string& Root) {
  const size_t at = Word.find('@');
  if (at == std::string::npos || (at > 0 && Word[at - 1] != ':')) return Word;
  return Word.substr(0, at) + Root + "/" + Word.substr(at + 1);
}

// FNV-1a over the recipe and the size and time of every package file it reads.
inline std::string RecipeKey() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::string& s) {
    for (const unsigned char c : s + '\0') h = (h ^ c) * 1099511628211ull;
  };
  mix(kRevision);
  for (const auto& step : InputRecipe())
    for (const std::string& w : step) {
      mix(w);
      std::error_code ec;
      if (!w.empty() && w[0] == '/' && std::filesystem::is_regular_file(w, ec)) {
        mix(std::to_string(std::filesystem::file_size(w, ec)));
        mix(std::to_string(std::filesystem::last_write_time(w, ec).time_since_epoch().count()));
      }
    }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Runs the recipe into Root and makes the references and their facts
// (refs/facts: "name|width height|floor" a line).
inline void MakeCache(const std::string& Root) {
  namespace fs = std::filesystem;
  fs::create_directories(Root + "/in/sub");
  fs::create_directories(Root + "/refs");
  fs::create_directories(Root + "/im");
  for (const auto& step : InputRecipe()) {
    std::vector<std::string> argv;
    for (const std::string& w : step) argv.push_back(Resolve(w, Root));
    if (argv[0] == "copy") {
      fs::copy_file(argv[1], argv[2], fs::copy_options::overwrite_existing);
    } else {
      EXPECT_EQ(IERunTool(argv).ExitStatus, 0) << argv[0] << " " << argv.back();
    }
  }
  const std::string in = Root + "/in/";
  {
    // Unreadable inputs: a PNG cut in its middle, an empty JPEG, text.
    std::ifstream alpha(in + "alpha.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(alpha)), std::istreambuf_iterator<char>());
    std::ofstream(in + "cut.png", std::ios::binary) << bytes.substr(0, 40);
    std::ofstream(in + "empty.jpg", std::ios::binary).flush();
    std::ofstream(in + "notes.png", std::ios::binary) << "shopping list: milk, bread\n";
  }
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> encoded;  // (IM's JPEG, reference)
  for (const TInput& input : kReadable)
    for (int32_t p = 0; p < input.Pages; ++p) {
      const std::string name = ReferenceName(input.Name, p), ref = Root + "/refs/" + name;
      EXPECT_EQ(IERunTool({"convert", in + input.Name + "[" + std::to_string(p) + "]", "-auto-orient", "PNG24:" + ref})
                    .ExitStatus,
                0)
          << ref;
      const std::string im = Root + "/im/" + name + ".jpg";
      IERunTool({"convert", ref, "-quality", "90", "-sampling-factor", "2x2", im});
      names.push_back(name);
      encoded.emplace_back(im, ref);
    }
  const std::vector<double> psnr = PsnrEach(encoded);
  std::ofstream facts(Root + "/refs/facts");
  for (size_t i = 0; i < names.size(); ++i) {
    const double floor = std::min(35.0, psnr[i] - 0.5);
    facts << names[i] << "|" << ToolText({"identify", "-format", "%w %h", encoded[i].second}) << "|" << floor << "\n";
  }
  fs::remove_all(Root + "/im");
  fs::remove(Root + "/flowers_src.ppm");
}

// The folder of the made fixture, made first when missing; "" on failure.
inline std::string CachedFolder() {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / "pictoval-fixtures";
  std::error_code ec;
  fs::create_directories(base, ec);
  const std::string key = "convert-" + RecipeKey(), root = (base / key).string();
  const int lock = ::open((base / (key + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    ADD_FAILURE() << "cannot lock " << key;
    if (lock >= 0) ::close(lock);
    return std::string();
  }
  if (!fs::exists(root + "/done")) {
    // A half-made folder of a process that died.
    fs::remove_all(root, ec);
    MakeCache(root);
    if (!::testing::Test::HasFailure()) std::ofstream(root + "/done") << key << "\n";
  }
  ::close(lock);
  return fs::exists(root + "/done") ? root : std::string();
}

}  // namespace convert_fixture

// Copies the fixture's inputs into Dir (which exists) and answers them with
// the references, which stay in the shared folder (read them only).
inline TConvertFixture MakeConvertFixture(const std::string& Dir) {
  namespace fs = std::filesystem;
  using namespace convert_fixture;
  TConvertFixture f;
  const std::string root = CachedFolder();
  if (root.empty()) return f;
  fs::copy(root + "/in", Dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const TInput& input : kReadable) {
    const std::string name = input.Name;
    if (name.starts_with("sub/")) {
      f.InSub.push_back(name.substr(4));
    } else {
      f.Readable.push_back(name);
    }
  }
  f.Unreadable.assign(std::begin(kUnreadable), std::end(kUnreadable));
  std::map<std::string, std::string> facts;
  std::ifstream lines(root + "/refs/facts");
  for (std::string line; std::getline(lines, line);) {
    const size_t a = line.find('|'), b = line.rfind('|');
    if (a != std::string::npos && b > a) facts[line.substr(0, a)] = line.substr(a + 1);
  }
  for (const TInput& input : kReadable)
    for (int32_t p = 0; p < input.Pages; ++p) {
      const std::string name = ReferenceName(input.Name, p);
      const std::string fact = facts[name];
      const size_t bar = fact.find('|');
      TConvertReference r{root + "/refs/" + name, fact.substr(0, bar),
                          bar == std::string::npos ? 0.0 : std::stod(fact.substr(bar + 1))};
      f.References[std::string(input.Name) + ":" + std::to_string(p)] = r;
    }
  return f;
}
