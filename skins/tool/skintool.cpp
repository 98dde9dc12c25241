// skintool: makes and inspects stored skins.
//
//   skintool pack INI OUT.skn    builds a container from a skin ini and its BMP files
//   skintool dump FILE.skn       version, pictures, ini sections and every description
//   skintool unpack FILE.skn DIR writes the ini text and the pictures as BMP files
//   skintool gen THEME.ini DIR   draws a skin from its theme: skin.ini and its BMP files
//   skintool lint FILE.skn       checks a container against the content contract
//   skintool shot --skin N --out DIR [FILE.skn]
//                                contact sheets of skin N (default N.skn of the build tree) as PNG
//   skintool shot --all --out DIR [SKNDIR]
//                                the sheets of every N.skn in SKNDIR (default: the build tree's)
//                                and the overview of their specimens
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/stringlist.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"
#include "skins/gen/generator.h"
#include "skins/gen/lint.h"
#include "skins/gen/sheets.h"

namespace {

struct TCommand {
  const char* Name;
  int ArgCount;
  std::function<int(char** Args)> Run;
};

int Fail(const String& Message) {
  std::fprintf(stderr, "skintool: %s\n", Message.c_str());
  return 1;
}

// The container's layout, read; false for a version above 3.
bool ReadContainer(const String& SknFileName, TbsSkinLayout& Layout) {
  TbsCompressedStoredSkin skin(nullptr);
  skin.LoadFromCompressedFile(SknFileName);
  if (skin.IsEmpty()) return false;
  TMemoryStream data;
  skin.DecompressToStream(&data);
  return ReadSkinLayout(&data, Layout);
}

int BitCount(const TBitmap* Bitmap) {
  static const int bits[] = {32, 1, 4, 8, 15, 16, 24, 32, 0};
  return bits[static_cast<int>(Bitmap->PixelFormat())];
}

void PrintPicture(const String& Name, const TBitmap* Bitmap) {
  if (Bitmap->Empty()) {
    std::printf("%s: none\n", Name.c_str());
    return;
  }
  std::printf("%s: %d x %d, %d bits\n", Name.c_str(), Bitmap->Width(), Bitmap->Height(), BitCount(Bitmap));
}

String ClassNameOf(const std::type_info& Type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 ? String(name.get()) : String(Type.name());
}

// A description as the ini text it writes: its class, then its keys.
template <class T>
void PrintDescription(const String& Title, T& Description) {
  TMemIniFile ini("");
  Description.SaveToIni(&ini);
  std::printf("\n%s: %s\n%s", Title.c_str(), ClassNameOf(typeid(Description)).c_str(), ini.GetText().c_str());
}

int Pack(char** Args) {
  TbsCompressedStoredSkin skin(nullptr);
  skin.LoadFromSkinIni(Args[0]);
  if (skin.IsEmpty()) return Fail(String(Args[0]) + " is not a skin ini");
  skin.SaveToCompressedFile(Args[1]);
  return 0;
}

int Dump(char** Args) {
  TbsSkinLayout layout;
  if (!ReadContainer(Args[0], layout)) return Fail(String(Args[0]) + ": empty or of a version above 3");
  std::printf("version %d\n", layout.Version);
  PrintPicture("picture", layout.MainPicture.get());
  PrintPicture("inactivepicture", layout.InactivePicture.get());
  PrintPicture("mask", layout.MaskPicture.get());
  for (size_t i = 0; i < layout.ActivePictures.size(); ++i)
    PrintPicture("activepicture " + IntToStr(int32_t(i)), layout.ActivePictures[i].get());

  TMemIniFile ini("");
  ini.SetText(layout.IniText);
  TStringList sections;
  ini.ReadSections(&sections);
  std::printf("sections:");
  for (int32_t i = 0; i < sections.Count(); ++i) std::printf(" %s", sections.Strings(i).c_str());
  std::printf("\n");

  TbsSkinContents contents;
  ReadSkinContents(layout.IniText, contents);
  std::printf("\nskinname=%s\nactivepictures=%d\n", contents.SkinName.c_str(), contents.ActivePictureNames->Count());
  PrintDescription("FORMINFO", contents.FormInfo);
  PrintDescription("POPUPWINDOW", contents.PopupWindowData);
  PrintDescription("HINTWINDOW", contents.HintWindowData);
  PrintDescription("SKINCOLORS", contents.SkinColors);
  for (auto& object : contents.SkinObjects) PrintDescription(object->SectionName, *object);
  for (auto& control : contents.ControlDescriptions) PrintDescription(control->SectionName, *control);
  return 0;
}

// What unpack writes: a file name in the target folder for each picture.
struct TUnpacked {
  TBitmap* Bitmap;
  String FileName;
};

// The pictures under the names their ini gives (a fallback for an unnamed
// one). A name that would leave the folder, or that the ini or another
// picture already takes, raises EFCreateError naming the picture: unpack
// writes nothing outside the folder and never replaces a file it wrote.
std::vector<TUnpacked> UnpackedPictures(TbsSkinLayout& Layout, TbsSkinContents& Contents) {
  std::vector<TUnpacked> files;
  std::set<String> taken{"skin.ini"};
  const auto add = [&](TBitmap* Bitmap, const String& Picture, const String& Named, const String& Fallback) {
    const String name = CheckSkinPictureName(Picture, Named.empty() ? Fallback : Named);
    if (!taken.insert(name).second)
      throw EFCreateError("picture " + Picture + " is named \"" + name + "\", a file this unpack already writes");
    files.push_back({Bitmap, name});
  };
  const std::tuple<TBitmap*, const char*, const String*> three[] = {
      {Layout.MainPicture.get(), "picture", &Contents.MainPictureName},
      {Layout.InactivePicture.get(), "inactivepicture", &Contents.InactivePictureName},
      {Layout.MaskPicture.get(), "mask", &Contents.MaskPictureName}};
  for (const auto& [bitmap, key, named] : three)
    if (!bitmap->Empty()) add(bitmap, key, *named, String(key) + ".bmp");
  for (int32_t i = 0; i < int32_t(Layout.ActivePictures.size()); ++i) {
    const bool named = i < Contents.ActivePictureNames->Count();
    add(Layout.ActivePictures[i].get(), "activepicture " + IntToStr(i),
        named ? Contents.ActivePictureNames->Strings(i) : String(), "activepicture" + IntToStr(i) + ".bmp");
  }
  return files;
}

int Unpack(char** Args) {
  TbsSkinLayout layout;
  if (!ReadContainer(Args[0], layout)) return Fail(String(Args[0]) + ": empty or of a version above 3");
  TbsSkinContents contents;
  ReadSkinContents(layout.IniText, contents);
  const std::vector<TUnpacked> files = UnpackedPictures(layout, contents);
  const String dir = IncludeTrailingPathDelimiter(Args[1]);
  SaveBytesToFile(dir + "skin.ini", layout.IniText.data(), layout.IniText.size());
  for (const TUnpacked& f : files) f.Bitmap->SaveToFile(dir + f.FileName);
  return 0;
}

int Gen(char** Args) {
  ForceDirectories(Args[1]);
  WriteSkinFiles(GenerateSkin(LoadThemeFile(Args[0])), Args[1]);
  return 0;
}

int Lint(char** Args) {
  const std::vector<TLintFailure> failures = LintSkinFile(Args[0]);
  for (const TLintFailure& f : failures)
    std::printf("%s: [%s] %s: %s\n", Args[0], f.Section.c_str(), f.Key.c_str(), f.Reason.c_str());
  return failures.empty() ? 0 : 1;
}

String SknOf(const String& Dir, int32_t N) { return IncludeTrailingPathDelimiter(Dir) + IntToStr(N) + ".skn"; }

int ShotAll(const String& Out, const String& SknDir) {
  std::vector<String> containers;
  for (int32_t n = 1; n <= 99; ++n) {
    if (!FileExists(SknOf(SknDir, n))) continue;
    containers.push_back(SknOf(SknDir, n));
    for (const String& f : WriteContactSheets(containers.back(), n, Out)) std::printf("%s\n", f.c_str());
  }
  if (containers.empty()) return Fail("no N.skn in " + SknDir);
  std::printf("%s\n", WriteSpecimenOverview(containers, Out).c_str());
  return 0;
}

// shot --skin N --out DIR [FILE.skn] | shot --all --out DIR [SKNDIR]
int Shot(int Count, char** Args) {
  const bool all = Count >= 3 && String(Args[0]) == "--all" && String(Args[1]) == "--out" && Count <= 4;
  if (all) return ShotAll(Args[2], Count == 4 ? String(Args[3]) : String(SKINS_SKN_DIR));
  if (Count < 4 || Count > 5 || String(Args[0]) != "--skin" || String(Args[2]) != "--out")
    return Fail("usage: shot --skin N --out DIR [FILE.skn] | shot --all --out DIR [SKNDIR]");
  const int32_t n = StrToInt(Args[1]);
  const String file = Count == 5 ? String(Args[4]) : SknOf(SKINS_SKN_DIR, n);
  for (const String& f : WriteContactSheets(file, n, Args[3])) std::printf("%s\n", f.c_str());
  return 0;
}

const TCommand kCommands[] = {
    {"pack", 2, Pack}, {"dump", 1, Dump}, {"unpack", 2, Unpack}, {"gen", 2, Gen}, {"lint", 1, Lint}};

int Usage() {
  std::fprintf(stderr,
               "usage: skintool pack INI OUT.skn\n"
               "       skintool dump FILE.skn\n"
               "       skintool unpack FILE.skn DIR\n"
               "       skintool gen THEME.ini DIR\n"
               "       skintool lint FILE.skn\n"
               "       skintool shot --skin N --out DIR [FILE.skn]\n"
               "       skintool shot --all --out DIR [SKNDIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (String(argv[1]) == "shot") {
    try {
      return Shot(argc - 2, argv + 2);
    } catch (const Exception& e) {
      return Fail(String(e.ClassName()) + ": " + e.Message());
    }
  }
  for (const TCommand& c : kCommands) {
    if (String(argv[1]) != c.Name) continue;
    if (argc != c.ArgCount + 2) return Usage();
    try {
      return c.Run(argv + 2);
    } catch (const Exception& e) {
      return Fail(String(e.ClassName()) + ": " + e.Message());
    }
  }
  return Usage();
}
