// The generated skins: determinism, the recorded digests, the lint on the
// build tree's containers, and each lint rule caught by a one-rule mutation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "platform/gui/graphics.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/tools_testing.h"
#include "skin/engine/data/skindata.h"
#include "skins/gen/atlas.h"
#include "skins/gen/generator.h"
#include "skins/gen/lint.h"

namespace {

// Both directories come from build-time macros.
const String kThemes = SKINS_THEMES_DIR;
const String kBuilt = SKINS_BUILD_DIR;

// Pads to two digits: ThemeFile(9) gives ".../09.ini" and ThemeFile(10) gives ".../10.ini".
String ThemeFile(int N) { return kThemes + "/" + (N < 10 ? "0" : "") + IntToStr(N) + ".ini"; }
// Built containers are not padded: BuiltSkin(9) gives ".../skn/9.skn".
String BuiltSkin(int N) { return kBuilt + "/skn/" + IntToStr(N) + ".skn"; }

// crc32 and size of the inflated container.
std::pair<uint32_t, int64_t> Digest(const String& Skn) {
  // Inflates the whole container into memory and takes zlib's crc32 (seed 0) over the inflated
  // bytes. The digest therefore depends only on the inflated content, never on the compressed
  // bytes.
  TbsCompressedStoredSkin skin(nullptr);
  skin.LoadFromCompressedFile(Skn);
  TMemoryStream data;
  skin.DecompressToStream(&data);
  const uint32_t crc = uint32_t(crc32(0, static_cast<const Bytef*>(data.Memory()), uInt(data.Size())));
  return {crc, data.Size()};
}

// "N crc32-hex size" per line.
std::map<int, std::pair<uint32_t, int64_t>> RecordedDigests() {
  // If the file is missing, the map stays empty, and every skin then fails the count assertion in
  // ContainersMatchTheRecordedDigests.
  std::ifstream in(PROJECT_SOURCE_DIR "/skins/review/digests.txt");
  std::map<int, std::pair<uint32_t, int64_t>> digests;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int n = 0;
    std::string crc;
    int64_t size = 0;
    fields >> n >> crc >> size;
    // The crc field is read as hex. For example, "7 1a2b3c4d 52311" stores {0x1a2b3c4d, 52311}
    // under 7. A later line for the same skin replaces an earlier one, and a crc field that is not
    // hex makes stoul throw.
    digests[n] = {uint32_t(std::stoul(crc, nullptr, 16)), size};
  }
  return digests;
}

// Writes one "[Section] Key: Reason" line per failure, for the assertion messages.
std::string Describe(const std::vector<TLintFailure>& Failures) {
  std::string s;
  for (const TLintFailure& f : Failures) s += "[" + f.Section + "] " + f.Key + ": " + f.Reason + "\n";
  return s;
}

// One skin per test: each stored skin (1 ... 10) is checked on its own.
class GeneratedSkin : public ::testing::TestWithParam<int> {};

// Generates the same theme twice and compares the ini text, all three pictures and Active. It also
// checks that the theme file's number matches its file name.
TEST_P(GeneratedSkin, GenerationIsDeterministic) {
  const int n = GetParam();
  const TSkinTheme theme = LoadThemeFile(ThemeFile(n));
  const TGeneratedSkin a = GenerateSkin(theme), b = GenerateSkin(theme);
  EXPECT_EQ(a.IniText, b.IniText);
  EXPECT_TRUE(a.Picture == b.Picture && a.InactivePicture == b.InactivePicture && a.Mask == b.Mask);
  EXPECT_TRUE(a.Active == b.Active);
  EXPECT_EQ(theme.Number, n);
}

// Rebuilds the container from freshly generated files and compares it twice: first against the
// build tree, then against the recorded digest.
TEST_P(GeneratedSkin, ContainersMatchTheRecordedDigests) {
  const auto recorded = RecordedDigests();
  const int n = GetParam();
  TTestTempDir dir;
  WriteSkinFiles(GenerateSkin(LoadThemeFile(ThemeFile(n))), dir.Path());
  TbsCompressedStoredSkin skin(nullptr);
  skin.LoadFromSkinIni(dir.File("skin.ini"));
  skin.SaveToCompressedFile(dir.File("fresh.skn"));
  const auto fresh = Digest(dir.File("fresh.skn"));
  // This check comes before the recorded one, so a stale build tree is reported apart from a
  // change in look.
  EXPECT_EQ(fresh, Digest(BuiltSkin(n))) << "skin " << n << ": the build tree's container is stale";
  // ASSERT ends this instance here, because recorded.at(n) below would throw for a skin with no
  // line.
  ASSERT_TRUE(recorded.count(n)) << "skin " << n << " has no line in skins/review/digests.txt";
  char hex[16];
  // Eight zero-padded hex digits put the new crc in the same field form the digests file uses.
  std::snprintf(hex, sizeof hex, "%08x", fresh.first);
  EXPECT_EQ(fresh, recorded.at(n)) << "skin " << n << " changed its look (now " << hex << " " << fresh.second
                                   << "): run skintool shot --skin " << n
                                   << ", look at the pages, then update skins/review/digests.txt and "
                                      "skins/review/"
                                   << (n < 10 ? "0" : "") << n << ".md";
}

TEST_P(GeneratedSkin, LintPassesOnTheBuiltSkin) {
  const auto failures = LintSkinFile(BuiltSkin(GetParam()));
  EXPECT_TRUE(failures.empty()) << Describe(failures);
}

// Range is half-open, so the suite runs skins 1 to 10.
INSTANTIATE_TEST_SUITE_P(EverySkin, GeneratedSkin, ::testing::Range(1, 11));

// Every material and caption-button shape, on either side, with a designed
// inactive picture or an effect: each variant of skin 9 passes the lint.
TEST(GeneratedSkins, EveryMaterialAndButtonShapePassesTheLint) {
  // One variant: a material, a button shape, whether the buttons sit on the left, and whether a
  // designed inactive picture is used.
  struct TVariant {
    TSkinMaterial Material;
    TButtonShape Shape;
    bool Left, InactivePicture;
  };
  // The six entries cover six materials, all four button shapes, both sides, and the inactive
  // picture both on and off.
  const TVariant variants[] = {{TSkinMaterial::smFlat, TButtonShape::bsSquare, false, false},
                               {TSkinMaterial::smGradient, TButtonShape::bsDisc, false, true},
                               {TSkinMaterial::smGlossy, TButtonShape::bsStrip, true, true},
                               {TSkinMaterial::smBevel, TButtonShape::bsRounded, true, false},
                               {TSkinMaterial::smPinstripe, TButtonShape::bsDisc, true, true},
                               {TSkinMaterial::smGlass, TButtonShape::bsStrip, false, true}};
  for (const TVariant& v : variants) {
    // The theme is reloaded for each variant, so no change carries over from the one before.
    TSkinTheme theme = LoadThemeFile(ThemeFile(9));
    theme.Material = v.Material;
    theme.Metrics.ButtonShape = v.Shape;
    theme.Metrics.ButtonsLeft = v.Left;
    theme.InactivePicture = v.InactivePicture;
    // Every variant also gets the brightness inactive effect.
    theme.InactiveEffect = TbsSkinEffect::ieBrightness;
    TTestTempDir dir;
    WriteSkinFiles(GenerateSkin(theme), dir.Path());
    TbsCompressedStoredSkin skin(nullptr);
    skin.LoadFromSkinIni(dir.File("skin.ini"));
    skin.SaveToCompressedFile(dir.File("variant.skn"));
    const auto failures = LintSkinFile(dir.File("variant.skn"));
    // Material and shape are printed as their numeric values.
    EXPECT_TRUE(failures.empty()) << "material " << int(v.Material) << ", shape " << int(v.Shape) << ":\n"
                                  << Describe(failures);
  }
}

// ---- one rule broken at a time ----------------------------------------------------

struct TMutation {
  // Name labels the failure message. Apply breaks one rule in the staged layout's pictures or its
  // ini. Section and Key are the lint failure that must appear.
  const char* Name;
  std::function<void(TbsSkinLayout&, TMemIniFile&)> Apply;
  const char* Section;
  const char* Key;
};

TRect IniRect(TMemIniFile& Ini, const char* Section, const char* Key) { return ReadIniRect(&Ini, Section, Key); }

// Exchanges the raw strings of two keys. A missing key reads as "", and both keys are still
// written.
void SwapKeys(TMemIniFile& Ini, const char* Section, const char* A, const char* B) {
  const String a = Ini.ReadString(Section, A, ""), b = Ini.ReadString(Section, B, "");
  Ini.WriteString(Section, A, b);
  Ini.WriteString(Section, B, a);
}

// Forces 24-bit first, so each scan line holds three bytes per pixel in blue, green, red order.
void SetPixel(TBitmap& B, int32_t X, int32_t Y, TRgb C) {
  B.SetPixelFormat(TPixelFormat::pf24bit);
  uint8_t* p = B.ScanLine(Y) + 3 * X;
  p[0] = C.B;
  p[1] = C.G;
  p[2] = C.R;
}

// Each entry breaks exactly one rule of skin 9's layout. The test passes only if lint reports that
// entry's section and key.
const TMutation kMutations[] = {
    {"negative coordinate",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       // Prefixes the Left value with a minus: "12,4,60,30" becomes "-12,4,60,30".
       const TRect r = IniRect(Ini, "button", "skinrect");
       Ini.WriteString(
           "button", "skinrect",
           "-" + IntToStr(r.Left) + "," + IntToStr(r.Top) + "," + IntToStr(r.Right) + "," + IntToStr(r.Bottom));
     },
     "button", "skinrect"},
    {"missing section", [](TbsSkinLayout&, TMemIniFile& Ini) { Ini.EraseSection("HINTWINDOW"); }, "HINTWINDOW", ""},
    {"state rect one pixel narrower",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       TRect r = IniRect(Ini, "button", "activeskinrect");
       // The hot state rect ends up one pixel narrower than the normal skinrect.
       r.Right -= 1;
       WriteIniRect(&Ini, "button", "activeskinrect", r);
     },
     "button", "activeskinrect"},
    {"key colour inside a sprite",
     [](TbsSkinLayout& L, TMemIniFile& Ini) {
       const TRect r = IniRect(Ini, "checkbox", "checkimagerect");
       // Writes the key colour into the checkbox picture named by pictureindex (default 0), five
       // pixels inside the corner of the check image.
       SetPixel(*L.ActivePictures[Ini.ReadInteger("checkbox", "pictureindex", 0)], r.Left + 5, r.Top + 5, kKeyColour);
     },
     "checkbox", "checkimagerect"},
    {"three-part edit", [](TbsSkinLayout&, TMemIniFile& Ini) { Ini.WriteString("edit", "rightbottompoint", "0,0"); },
     "edit", "rightbottompoint"},
    {"tiled gradient", [](TbsSkinLayout&, TMemIniFile& Ini) { Ini.WriteString("button", "stretcheffect", "0"); },
     "button", "stretcheffect"},
    {"rect outside its frame",
     [](TbsSkinLayout&, TMemIniFile& Ini) { Ini.WriteString("gauge", "progressrect", "2000,0,2024,13"); }, "gauge",
     "progressrect"},
    {"unresolved listboxname",
     [](TbsSkinLayout&, TMemIniFile& Ini) { Ini.WriteString("combobox", "listboxname", "nolistbox"); }, "combobox",
     "listboxname"},
    {"low-contrast font colour",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       // Sets the button's text to the face colour, so text and background match.
       Ini.WriteString("button", "fontcolor", Ini.ReadString("SKINCOLORS", "cbtnface", "0"));
     },
     "button", "fontcolor"},
    {"hot image equal to the normal one",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       // Copies the normal rect into the hot rect, so both states show the same image.
       Ini.WriteString("button", "activeskinrect", Ini.ReadString("button", "skinrect", ""));
     },
     "button", "activeskinrect"},
    {"font height outside 13..14", [](TbsSkinLayout&, TMemIniFile& Ini) { Ini.WriteInteger("edit", "fontheight", 11); },
     "edit", "fontheight"},
    {"relative rect outside its skinrect",
     [](TbsSkinLayout&, TMemIniFile& Ini) { Ini.WriteString("checkbox", "textarea", "19,0,200,17"); }, "checkbox",
     "textarea"},
    {"low-contrast menu item colour",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       Ini.WriteString("menuitem", "activefontcolor", Ini.ReadString("SKINCOLORS", "chighlight", "0"));
     },
     "menuitem", "activefontcolor"},
    {"low-contrast colour on a plain background",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       Ini.WriteString("treeview", "fontcolor", Ini.ReadString("treeview", "bgcolor", "0"));
     },
     "treeview", "fontcolor"},
    {"up-down increasing button on the left",
     [](TbsSkinLayout&, TMemIniFile& Ini) { SwapKeys(Ini, "hupdown", "upbuttonrect", "downbuttonrect"); }, "hupdown",
     "upbuttonrect"},
    {"scroll bar arrows swapped",
     [](TbsSkinLayout&, TMemIniFile& Ini) { SwapKeys(Ini, "hscrollbar", "upbuttonrect", "downbuttonrect"); },
     "hscrollbar", "upbuttonrect"},
    {"slider thumb with one state",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       TRect r = IniRect(Ini, "slider", "hthumbrect");
       // Halves the thumb's width: Left 10 with width 40 gives Right 30.
       r.Right = r.Left + r.Width() / 2;
       WriteIniRect(&Ini, "slider", "hthumbrect", r);
     },
     "slider", "hthumbrect"},
    {"vertical thumb taken from the horizontal one",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       Ini.WriteString("slider", "vthumbrect", Ini.ReadString("slider", "hthumbrect", ""));
     },
     "slider", "vthumbrect"},
    {"ruler without its key margin",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       TRect r = IniRect(Ini, "slider", "hrulerrect");
       // Shrinks the ruler by one pixel on every side: 0,0,100,20 becomes 1,1,99,19.
       WriteIniRect(&Ini, "slider", "hrulerrect", Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));
     },
     "slider", "hrulerrect"},
    {"scroll-bar thumb tiled over its rounded end",
     [](TbsSkinLayout&, TMemIniFile& Ini) { Ini.WriteInteger("vscrollbar", "thumboffset1", 0); }, "vscrollbar",
     "thumbrect"},
    {"caption that keeps the picture's width",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       TRect r = IniRect(Ini, "caption", "skinrect");
       // Moving Left by one makes the caption rect one pixel narrower.
       r.Left += 1;
       WriteIniRect(&Ini, "caption", "skinrect", r);
     },
     "caption", "skinrect"},
    {"mismatched picture counts",
     [](TbsSkinLayout&, TMemIniFile& Ini) {
       // Declares one active picture fewer than the staged layout holds.
       Ini.WriteInteger("PICTURES", "activepicturescount", Ini.ReadInteger("PICTURES", "activepicturescount", 0) - 1);
     },
     "PICTURES", "activepicturescount"},
};

// Each mutation starts from a newly loaded and staged copy of built skin 9, so mutations never
// stack. Other failures may appear; only a failure with the exact section and key counts.
TEST(GeneratedSkins, LintCatchesEachRuleWithSectionAndKey) {
  for (const TMutation& m : kMutations) {
    TbsCompressedStoredSkin skin(nullptr);
    skin.LoadFromCompressedFile(BuiltSkin(9));
    TbsStagedSkin staged;
    // If staging fails, the whole test stops, since no mutation could then be checked.
    ASSERT_TRUE(StageSkin(&skin, staged));
    TMemIniFile ini("");
    ini.SetText(staged.Layout.IniText);
    m.Apply(staged.Layout, ini);
    // The edited text is written back because LintSkinLayout is given only the layout, not the ini
    // object.
    staged.Layout.IniText = ini.GetText();
    const auto failures = LintSkinLayout(staged.Layout);
    const bool caught = std::any_of(failures.begin(), failures.end(),
                                    [&](const TLintFailure& f) { return f.Section == m.Section && f.Key == m.Key; });
    EXPECT_TRUE(caught) << m.Name << " not reported as [" << m.Section << "] " << m.Key << "; got:\n"
                        << Describe(failures);
  }
}

}  // namespace
