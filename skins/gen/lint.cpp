/*
 * Checks a staged skin layout against a fixed set of rules and returns each broken rule as a
 * (section, key, reason) failure. TLinter reads the layout's raw ini text, its parsed contents and
 * its pictures once in the constructor. Run then calls the whole-skin checks, each skin object and
 * control description, and finally the cross-reference checks, and all of them append to one
 * failure vector. For each description, Collect gathers the enumerated keys into a TSection and
 * resolves its rects into picture coordinates through a frame function, ControlKeyFrame or
 * ObjectKeyFrame; the geometry, state, text and font checks all read that TSection. Keyed collects
 * the sprite rects while controls are checked, so KeyElsewhere must run after it.
 */
#include "skins/gen/lint.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <span>
#include <typeinfo>

#include "platform/gui/graphics.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/stringlist.h"
#include "skin/engine/data/skindata.h"
#include "skins/gen/atlas.h"

namespace {

// TColor keeps red in the low byte, green in the next and blue in the third, and any higher byte
// is dropped; 0x0000FF becomes R=255, G=0, B=0.
TRgb FromColour(TColor C) { return {uint8_t(C & 0xFF), uint8_t((C >> 8) & 0xFF), uint8_t((C >> 16) & 0xFF)}; }

// A point counts as unset only when both coordinates are zero, so (0,5) is set.
bool IsSet(const TPoint& P) { return P.X != 0 || P.Y != 0; }
// Right and Bottom are exclusive bounds, so a rect that ends at W fits a picture W pixels wide; a
// negative Left or Top fails.
bool Inside(const TRect& R, int32_t W, int32_t H) { return R.Left >= 0 && R.Top >= 0 && R.Right <= W && R.Bottom <= H; }
// Inverted rects, with a negative width or height, also count as empty.
bool Empty(const TRect& R) { return R.Width() <= 0 || R.Height() <= 0; }

// The required control sections and the class each must have.
struct TRequired {
  // Matched exactly against a description's SectionName.
  const char* Name;
  // Compared with the typeid of the object's dynamic type, so a subclass of the listed class is
  // reported as "wrong kind".
  const std::type_info& Type;
};

// Sections looks each entry up in ControlDescriptions; a missing one is reported under
// SKINCONTROLS, and one of another dynamic type is reported under its own name.
const TRequired kControls[] = {
    {"button", typeid(TbsDataSkinButtonControl)},
    {"toolbutton", typeid(TbsDataSkinButtonControl)},
    {"resizebutton", typeid(TbsDataSkinButtonControl)},
    {"resizetoolbutton", typeid(TbsDataSkinButtonControl)},
    {"bigtoolbutton", typeid(TbsDataSkinButtonControl)},
    {"combobutton", typeid(TbsDataSkinButtonControl)},
    {"editbutton", typeid(TbsDataSkinButtonControl)},
    {"menuitembutton", typeid(TbsDataSkinButtonControl)},
    {"vtracktoolbutton", typeid(TbsDataSkinButtonControl)},
    {"htracktoolbutton", typeid(TbsDataSkinButtonControl)},
    {"toolmenubutton", typeid(TbsDataSkinMenuButtonControl)},
    {"toolmenutrackbutton", typeid(TbsDataSkinMenuButtonControl)},
    {"bigtoolmenubutton", typeid(TbsDataSkinMenuButtonControl)},
    {"bigtoolmenutrackbutton", typeid(TbsDataSkinMenuButtonControl)},
    {"panel", typeid(TbsDataSkinPanelControl)},
    {"toolpanel", typeid(TbsDataSkinPanelControl)},
    {"groupbox", typeid(TbsDataSkinPanelControl)},
    {"statusbar", typeid(TbsDataSkinPanelControl)},
    {"bigtoolpanel", typeid(TbsDataSkinPanelControl)},
    {"resizetoolpanel", typeid(TbsDataSkinPanelControl)},
    {"rolluppanel", typeid(TbsDataSkinPanelControl)},
    {"checkbox", typeid(TbsDataSkinCheckRadioControl)},
    {"radiobox", typeid(TbsDataSkinCheckRadioControl)},
    {"gauge", typeid(TbsDataSkinGaugeControl)},
    {"vgauge", typeid(TbsDataSkinGaugeControl)},
    {"statusgauge", typeid(TbsDataSkinGaugeControl)},
    {"label", typeid(TbsDataSkinLabelControl)},
    {"statuspanel", typeid(TbsDataSkinLabelControl)},
    {"trackbar", typeid(TbsDataSkinTrackBarControl)},
    {"htrackbar", typeid(TbsDataSkinTrackBarControl)},
    {"vsplitter", typeid(TbsDataSkinSplitterControl)},
    {"hsplitter", typeid(TbsDataSkinSplitterControl)},
    {"vupdown", typeid(TbsDataSkinUpDownControl)},
    {"hupdown", typeid(TbsDataSkinUpDownControl)},
    {"edit", typeid(TbsDataSkinEditControl)},
    {"buttonedit", typeid(TbsDataSkinEditControl)},
    {"statusedit", typeid(TbsDataSkinEditControl)},
    {"statusbuttonedit", typeid(TbsDataSkinEditControl)},
    {"tooledit", typeid(TbsDataSkinEditControl)},
    {"toolbuttonedit", typeid(TbsDataSkinEditControl)},
    {"memo", typeid(TbsDataSkinMemoControl)},
    {"listbox", typeid(TbsDataSkinListBox)},
    {"captionlistbox", typeid(TbsDataSkinListBox)},
    {"checklistbox", typeid(TbsDataSkinCheckListBox)},
    {"captionchecklistbox", typeid(TbsDataSkinCheckListBox)},
    {"combobox", typeid(TbsDataSkinComboBox)},
    {"captioncombobox", typeid(TbsDataSkinComboBox)},
    {"statuscombobox", typeid(TbsDataSkinComboBox)},
    {"toolcombobox", typeid(TbsDataSkinComboBox)},
    {"hscrollbar", typeid(TbsDataSkinScrollBarControl)},
    {"vscrollbar", typeid(TbsDataSkinScrollBarControl)},
    {"bothhscrollbar", typeid(TbsDataSkinScrollBarControl)},
    {"spinedit", typeid(TbsDataSkinSpinEditControl)},
    {"statusspinedit", typeid(TbsDataSkinSpinEditControl)},
    {"toolspinedit", typeid(TbsDataSkinSpinEditControl)},
    {"expanel", typeid(TbsDataSkinExPanelControl)},
    {"scrollbox", typeid(TbsDataSkinScrollBoxControl)},
    {"controlbar", typeid(TbsDataSkinControlBar)},
    {"stdlabel", typeid(TbsDataSkinStdLabelControl)},
    {"grid", typeid(TbsDataSkinGridControl)},
    {"tab", typeid(TbsDataSkinTabControl)},
    {"mainmenubar", typeid(TbsDataSkinMainMenuBar)},
    {"treeview", typeid(TbsDataSkinTreeView)},
    {"listview", typeid(TbsDataSkinListView)},
    {"richedit", typeid(TbsDataSkinRichEdit)},
    {"slider", typeid(TbsDataSkinSlider)},
    {"bevel", typeid(TbsDataSkinBevel)},
};

// Looked up in SkinObjects the same way; a missing one is reported under SKINOBJECTS.
const TRequired kObjects[] = {
    {"caption", typeid(TbsDataSkinCaption)},
    {"closebutton", typeid(TbsDataSkinStdButton)},
    {"maxbutton", typeid(TbsDataSkinStdButton)},
    {"minbutton", typeid(TbsDataSkinStdButton)},
    {"rollupbutton", typeid(TbsDataSkinStdButton)},
    {"sysmenubutton", typeid(TbsDataSkinStdButton)},
    {"traybutton", typeid(TbsDataSkinStdButton)},
    {"menuitem", typeid(TbsDataSkinMenuItem)},
    {"mainmenubaritem", typeid(TbsDataSkinMainMenuBarItem)},
    {"mdiclosebutton", typeid(TbsDataSkinMainMenuBarButton)},
    {"mdimaxbutton", typeid(TbsDataSkinMainMenuBarButton)},
    {"mdiminbutton", typeid(TbsDataSkinMainMenuBarButton)},
    {"mdisysmenubutton", typeid(TbsDataSkinMainMenuBarButton)},
};

// State images and the image each must differ from; both absolute in the
// section's picture after their frames are resolved.
const std::pair<const char*, const char*> kStatePairs[] = {{"activeskinrect", "skinrect"},
                                                           {"downskinrect", "skinrect"},
                                                           {"disabledskinrect", "skinrect"},
                                                           {"downrect", "skinrect"},
                                                           {"disableskinrsect", "skinrect"},
                                                           {"restoreactiverect", "restorerect"},
                                                           {"restoredownrect", "restorerect"},
                                                           {"activethumbrect", "thumbrect"},
                                                           {"downthumbrect", "thumbrect"},
                                                           {"activebuttonrect", "buttonrect"},
                                                           {"unenabledbuttonrect", "buttonrect"},
                                                           {"activeupbuttonrect", "upbuttonrect"},
                                                           {"downupbuttonrect", "upbuttonrect"},
                                                           {"activedownbuttonrect", "downbuttonrect"},
                                                           {"downdownbuttonrect", "downbuttonrect"},
                                                           {"activecheckimagerect", "checkimagerect"},
                                                           {"activeuncheckimagerect", "uncheckimagerect"},
                                                           {"unenabledcheckimagerect", "checkimagerect"},
                                                           {"unenableduncheckimagerect", "uncheckimagerect"},
                                                           {"activeitemrect", "itemrect"},
                                                           {"activetabrect", "tabrect"},
                                                           {"mouseintabrect", "tabrect"}};
// State keys that must have exactly the size of "skinrect".
const char* const kStateKeys[] = {"activeskinrect",   "downskinrect",       "disabledskinrect", "downrect",
                                  "disableskinrsect", "inactiveskinrect",   "restorerect",      "restoreactiverect",
                                  "restoredownrect",  "restoreinactiverect"};
// Rects absolute in the section's picture, for every kind.
const char* const kAbsoluteKeys[] = {"skinrect",
                                     "dividerrect",
                                     "tabsbgrect",
                                     "checkimagerect",
                                     "uncheckimagerect",
                                     "activecheckimagerect",
                                     "activeuncheckimagerect",
                                     "unenabledcheckimagerect",
                                     "unenableduncheckimagerect",
                                     "itemrect",
                                     "activeitemrect",
                                     "focusitemrect",
                                     "activebuttonrect",
                                     "unenabledbuttonrect",
                                     "activeupbuttonrect",
                                     "downupbuttonrect",
                                     "activedownbuttonrect",
                                     "downdownbuttonrect",
                                     "thumbrect",
                                     "activethumbrect",
                                     "downthumbrect",
                                     "progressrect",
                                     "gripperrect",
                                     "tabrect",
                                     "activetabrect",
                                     "focustabrect",
                                     "mouseintabrect",
                                     "fixedcellrect",
                                     "selectcellrect",
                                     "focuscellrect",
                                     "hrulerrect",
                                     "hthumbrect",
                                     "vrulerrect",
                                     "vthumbrect",
                                     "activeskinrect",
                                     "downskinrect",
                                     "disabledskinrect",
                                     "downrect",
                                     "disableskinrsect",
                                     "inactiveskinrect",
                                     "restorerect",
                                     "restoreactiverect",
                                     "restoredownrect",
                                     "restoreinactiverect"};
// Rects relative to another rect of the same section (its key second).
const std::pair<const char*, const char*> kRelativeKeys[] = {{"clientrect", "skinrect"},
                                                             {"captionrect", "skinrect"},
                                                             {"textarea", "skinrect"},
                                                             {"checkimagearea", "skinrect"},
                                                             {"trackarea", "skinrect"},
                                                             {"progressarea", "skinrect"},
                                                             {"trackbuttonrect", "skinrect"},
                                                             {"itemsrect", "skinrect"},
                                                             {"itemcheckrect", "itemrect"},
                                                             {"celltextrect", "selectcellrect"},
                                                             {"fixedcelltextrect", "fixedcellrect"},
                                                             {"textrect", "skinrect"},
                                                             {"imagerect", "skinrect"}};
// Sprites drawn transparently: keyed by their bottom-left pixel.
const char* const kKeyedKeys[] = {"checkimagerect",
                                  "uncheckimagerect",
                                  "activecheckimagerect",
                                  "activeuncheckimagerect",
                                  "unenabledcheckimagerect",
                                  "unenableduncheckimagerect",
                                  "thumbrect",
                                  "activethumbrect",
                                  "downthumbrect",
                                  "buttonrect",
                                  "activebuttonrect",
                                  "gripperrect",
                                  "hrulerrect",
                                  "vrulerrect",
                                  "hthumbrect",
                                  "vthumbrect"};

// Exact, case-sensitive comparison against every listed name; an empty list yields false.
bool InList(const String& Key, std::span<const char* const> List) {
  return std::any_of(List.begin(), List.end(), [&](const char* k) { return Key == k; });
}

// One section's keys as read, with its rects resolved into its picture.
struct TSection {
  // Used as the section of every failure raised for this description.
  String Name;
  // Null when the description's picture index names no active picture; checks that read pixels
  // then skip.
  const TRaster* Pic = nullptr;
  // Rects holds each rect as written. Absolute holds only those whose frame puts them in picture
  // coordinates, either directly or after adding their base's origin.
  std::map<String, TRect> Rects, Absolute;
  // Raw colour values keyed by key name, searched by name in KeyedSprites and Texts.
  std::map<String, TColor> Colours;
  std::map<String, int32_t> Ints;
  std::map<String, String> Strings;
  // For a missing key this gives a default-constructed TRect, which callers test with Empty.
  TRect Rect(const String& Key) const {
    const auto i = Rects.find(Key);
    return i == Rects.end() ? TRect() : i->second;
  }
  // Only rects that Collect could place in the picture are found; relative rects with an
  // unresolved base and unknown keys give the default.
  TRect InPicture(const String& Key) const {
    const auto i = Absolute.find(Key);
    return i == Absolute.end() ? TRect() : i->second;
  }
};

using TFrameOf = std::function<TKeyFrame(const String& Key)>;

// Works for controls and objects alike, because it only needs EnumKeys and a frame function; the
// caller passes the picture the rects refer to.
template <class D>
TSection Collect(const String& Name, D& Desc, const TRaster* Pic, const TFrameOf& FrameOf) {
  TSection s;
  s.Name = Name;
  s.Pic = Pic;
  // EnumKeys hands over each key with its form and a variant that holds a pointer to the stored
  // value. The form tells which pointer alternative to read, and the value is copied out through
  // it; colours arrive as int32_t and are kept as TColor.
  Desc.EnumKeys([&](const TbsKeyInfo& Info, const TbsKeyValue& Value) {
    if (Info.Form == TbsKeyForm::kfRect) s.Rects[Info.Key] = **std::get_if<TRect*>(&Value);
    if (Info.Form == TbsKeyForm::kfColor) s.Colours[Info.Key] = **std::get_if<int32_t*>(&Value);
    if (Info.Form == TbsKeyForm::kfInteger) s.Ints[Info.Key] = **std::get_if<int32_t*>(&Value);
    if (Info.Form == TbsKeyForm::kfString) s.Strings[Info.Key] = **std::get_if<String*>(&Value);
  });
  // This first pass stores the rects that are already in picture coordinates, so every base is in
  // place before the relative rects are offset, whatever their order in the map.
  for (const auto& [key, r] : s.Rects) {
    const TKeyFrame f = FrameOf(key);
    if (f.Frame == TRectFrame::rfPicture) s.Absolute[key] = r;
  }
  // Relative rects are shifted by their base's top-left corner: base skinrect (10,20,60,40) and
  // textarea (2,3,30,15) give (12,23,40,35). A key whose base has no absolute entry is skipped and
  // stays out of Absolute.
  for (const auto& [key, r] : s.Rects) {
    const TKeyFrame f = FrameOf(key);
    if (f.Frame != TRectFrame::rfRelative || !s.Absolute.count(f.Base)) continue;
    // The count test above ensures operator[] finds the base and does not insert an empty one.
    const TRect b = s.Absolute[f.Base];
    s.Absolute[key] = ::Rect(b.Left + r.Left, b.Top + r.Top, b.Left + r.Right, b.Top + r.Bottom);
  }
  return s;
}

// Holds one layout's raw and parsed forms and collects failures; each instance is used for one
// Run.
class TLinter {
 public:
  // Each active picture and the main and inactive pictures are converted to rasters once, so the
  // pixel checks read a plain RGB grid. FPictures keeps the ActivePictures order, which Picture
  // indexes directly.
  explicit TLinter(const TbsSkinLayout& L) : FLayout(L) {
    // FIni serves the checks on raw text (presence of sections and keys, number syntax); FContents
    // holds the parsed values.
    FIni.SetText(L.IniText);
    ReadSkinContents(L.IniText, FContents);
    for (const auto& p : L.ActivePictures) FPictures.push_back(BitmapToRaster(*p));
    FMain = BitmapToRaster(*L.MainPicture);
    FInactive = BitmapToRaster(*L.InactivePicture);
  }
  // Runs every check in a fixed order and returns the failures collected.
  std::vector<TLintFailure> Run();

 private:
  // Failures are appended in the order the checks raise them, with no merging of repeats.
  void Fail(const String& Section, const String& Key, const String& Reason) {
    FFailures.push_back({Section, Key, Reason});
  }
  // Gives null for -1 and for any index outside the active pictures, so callers use it both as an
  // existence test and as a lookup; with 3 pictures, index 3 gives null.
  const TRaster* Picture(int32_t Index) const {
    return Index >= 0 && Index < int32_t(FPictures.size()) ? &FPictures[Index] : nullptr;
  }
  void Sections();
  void Pictures();
  void NumberForm();
  void FormInfo();
  void Windows();
  void Colours();
  void Geometry(const TSection& S, const TFrameOf& FrameOf);
  void KeyedSprites(const TSection& S, const TbsDataSkinControl& C);
  void StatesDiffer(const TSection& S);
  void Texts(const TSection& S);
  void Fonts(const TSection& S);
  void Control(TbsDataSkinControl& C);
  void Object(TbsDataSkinObject& O);
  void CaptionAndHint();
  void Resize(TbsDataSkinCustomControl& C);
  void Uniform(TbsDataSkinCustomControl& C, const TRaster& Pic);
  void Contrast(const String& Section, const String& Key, TColor Font, const TRaster& Pic, const TRect& Area,
                int32_t Minimum);
  void ContrastOn(const String& Section, const String& Key, TColor Font, TColor Background, int32_t Minimum);
  void Keyed(const String& Section, const String& Key, const TRect& R, const TRaster& Pic, TColor Declared);
  void Names();
  void KeyElsewhere();
  void Arrows(const TbsDataSkinControl& C);
  void Thumbs(const TbsDataSkinScrollBarControl& D, const TRaster& Pic);
  void Slider(const TbsDataSkinSlider& D);

  // Held by reference, so the layout must outlive the linter.
  const TbsSkinLayout& FLayout;
  // Memory-only ini with an empty file name; its text is filled by SetText in the constructor.
  TMemIniFile FIni{""};
  TbsSkinContents FContents;
  // Keyed turns a picture pointer back into its index by subtracting data(), so this vector is not
  // resized after construction.
  std::vector<TRaster> FPictures;
  // FInactive has zero width when the layout has no inactive picture; CaptionAndHint then measures
  // the inactive caption on FMain.
  TRaster FMain, FInactive;
  // Picture index and rect of every sprite Keyed examined, read by KeyElsewhere to allow
  // key-coloured pixels there.
  std::vector<std::pair<int32_t, TRect>> FKeyedSprites;
  // Returned by Run as it stands after the last check.
  std::vector<TLintFailure> FFailures;
};

// Section presence is tested on the raw ini text, and required descriptions are matched by name
// and by exact dynamic type.
void TLinter::Sections() {
  for (const char* s :
       {"VERSION", "PICTURES", "FORMINFO", "POPUPWINDOW", "HINTWINDOW", "SKINCOLORS", "SKINOBJECTS", "SKINCONTROLS"})
    if (!FIni.SectionExists(s)) Fail(s, "", "section missing");
  // Only the parsed skin name must be non-empty; the other VERSION keys only need to exist and may
  // be blank.
  if (FContents.SkinName.empty()) Fail("VERSION", "skinname", "empty");
  for (const char* k : {"skinauthor", "authoremail", "authorurl", "skincomments"})
    if (!FIni.ValueExists("VERSION", k)) Fail("VERSION", k, "missing");
  // The return type is derived from the list's element, so one lambda serves both the control and
  // the object lists; when names repeat, the first description wins.
  const auto find = [](auto& List, const char* Name) -> decltype(&*List.front()) {
    for (auto& d : List)
      if (d->SectionName == Name) return &*d;
    return nullptr;
  };
  for (const TRequired& r : kControls) {
    // A missing control is reported under SKINCONTROLS because there is no section of its own to
    // name.
    auto* d = find(FContents.ControlDescriptions, r.Name);
    if (!d)
      Fail("SKINCONTROLS", r.Name, "section missing");
    else if (typeid(*d) != r.Type)
      Fail(r.Name, "", "wrong kind");
  }
  for (const TRequired& r : kObjects) {
    // Objects are checked the same way against SkinObjects.
    auto* d = find(FContents.SkinObjects, r.Name);
    if (!d)
      Fail("SKINOBJECTS", r.Name, "object missing");
    else if (typeid(*d) != r.Type)
      Fail(r.Name, "", "wrong kind");
  }
}

// Compares the named picture count with the container, then checks each active picture's size and
// its use of the sentinel colour.
void TLinter::Pictures() {
  // A mismatch is reported, but the checks that follow still use the pictures actually in the
  // container.
  const int32_t named = FContents.ActivePictureNames->Count();
  if (named != int32_t(FLayout.ActivePictures.size()))
    Fail("PICTURES", "activepicturescount",
         IntToStr(named) + " named but " + IntToStr(int32_t(FLayout.ActivePictures.size())) + " in the container");
  const TBitmap& main = *FLayout.MainPicture;
  if (main.Empty()) Fail("PICTURES", "picture", "no frame picture");
  const TBitmap& mask = *FLayout.MaskPicture;
  // An empty mask is accepted; a non-empty one must match the frame picture in both width and
  // height.
  if (!mask.Empty() && (mask.Width() != main.Width() || mask.Height() != main.Height()))
    Fail("PICTURES", "mask", "not the size of the frame picture");
  for (size_t i = 0; i < FPictures.size(); ++i) {
    const TRaster& p = FPictures[i];
    // Each axis is tested on its own against kMaxPictureSize.
    if (p.Width() > kMaxPictureSize || p.Height() > kMaxPictureSize)
      Fail("PICTURES", IntToStr(int32_t(i)), "larger than 1024");
    // Every pixel is scanned for the sentinel colour; the first hit ends the scan of this picture,
    // so each picture gives at most one such failure.
    for (int32_t y = 0; y < p.Height(); ++y)
      for (int32_t x = 0; x < p.Width(); ++x)
        if (p.At(x, y) == kSentinelColour) {
          Fail("PICTURES", IntToStr(int32_t(i)), "uses the sentinel colour");
          // Setting y to the height ends the outer loop once break leaves the inner one.
          y = p.Height();
          break;
        }
  }
}

// The parser drops signs and extra fields: the raw text must have neither.
void TLinter::NumberForm() {
  // Works on the raw text, since the parsed values have already lost the signs and extra fields
  // being checked.
  TStringList sections;
  FIni.ReadSections(&sections);
  for (int32_t s = 0; s < sections.Count(); ++s) {
    TStringList keys;
    FIni.ReadSection(sections.Strings(s), &keys);
    for (int32_t k = 0; k < keys.Count(); ++k) {
      const String key = keys.Strings(k);
      // A key counts as a rect only if it is longer than "rect" and ends with it, so "skinrect"
      // qualifies and a bare "rect" does not.
      const bool rect = key.size() > 4 && key.substr(key.size() - 4) == "rect";
      const bool point = key.size() > 5 && key.substr(key.size() - 5) == "point";
      // "maskrectarea" is named on its own because it does not end in "rect".
      if (!rect && !point && key != "clientrect" && key != "maskrectarea") continue;
      const String v = FIni.ReadString(sections.Strings(s), key, "");
      // Any minus sign in the value is reported, wherever it stands.
      if (v.find('-') != String::npos) Fail(sections.Strings(s), key, "negative number '" + v + "'");
      // The field count is the number of commas plus one: "1,2,3,4,5" has 5 fields and fails as a
      // rect; "3,4" passes as a point; an empty value counts as one field.
      const size_t fields = std::count(v.begin(), v.end(), ',') + 1;
      if (fields > (point ? 2u : 4u)) Fail(sections.Strings(s), key, "too many fields");
    }
  }
}

// Checks FORMINFO's rects against the frame picture's size and its fixed settings.
void TLinter::FormInfo() {
  const TbsSkinFormInfo& f = FContents.FormInfo;
  // An empty main picture gives 0×0, so every non-zero rect then fails the inside tests.
  const int32_t w = FLayout.MainPicture->Width(), h = FLayout.MainPicture->Height();
  if (f.BorderWidth < 3) Fail("FORMINFO", "borderwidth", "below 3");
  if (!Inside(f.ClientRect, w, h) || Empty(f.ClientRect)) Fail("FORMINFO", "clientrect", "outside the picture");
  if (!Inside(f.CaptionRect, w, h)) Fail("FORMINFO", "captionrect", "outside the picture");
  // With buttons on the right, ButtonsRect must start in the right half: in a 200-wide picture, a
  // Left of 90 fails and 100 passes.
  if (!f.ButtonsInLeft && f.ButtonsRect.Left < w / 2) Fail("FORMINFO", "buttonsrect", "not in the right half");
  // A button block 80 wide needs a frame picture at least 140 wide.
  if (w < f.ButtonsRect.Width() + 60) Fail("FORMINFO", "picture", "narrower than the buttons plus 60");
  // -1 means no background picture; any other index must exist.
  if (f.BGPictureIndex != -1 && !Picture(f.BGPictureIndex)) Fail("FORMINFO", "bgpictureindex", "no such picture");
  if (f.MDIBGPictureIndex != -1) Fail("FORMINFO", "mdibgpictureindex", "must be -1");
  if (f.MainMenuBarTransparent) Fail("FORMINFO", "mainmenubartransparent", "must be 0");
  if (f.MDITabsTransparent) Fail("FORMINFO", "mditabstransparent", "must be 0");
  // Without an inactive picture, the inactive look must come from the rendering effect.
  if (FLayout.InactivePicture->Empty() && !f.AutoRenderingInActiveImage)
    Fail("FORMINFO", "autorenderinginactiveimage", "no inactive picture and no effect");
}

// Both window pictures are required; only the popup's mask may be -1.
void TLinter::Windows() {
  const auto& pw = FContents.PopupWindowData;
  // A -1 index also fails here, because Picture gives null for it.
  const TRaster* p = Picture(pw.WindowPictureIndex);
  if (!p)
    Fail("POPUPWINDOW", "windowpictureindex", "no such picture");
  else if (!Inside(pw.ItemsRect, p->Width(), p->Height()))
    Fail("POPUPWINDOW", "itemsrect", "outside its picture");
  if (pw.MaskPictureIndex != -1 && !Picture(pw.MaskPictureIndex))
    Fail("POPUPWINDOW", "maskpictureindex", "no such picture");
  // The hint window's client rect is checked against its own picture.
  const auto& hw = FContents.HintWindowData;
  const TRaster* q = Picture(hw.WindowPictureIndex);
  if (!q)
    Fail("HINTWINDOW", "windowpictureindex", "no such picture");
  else if (!Inside(hw.ClientRect, q->Width(), q->Height()))
    Fail("HINTWINDOW", "clientrect", "outside its picture");
}

// Key presence is tested on the raw text; the contrast checks read the parsed colours.
void TLinter::Colours() {
  for (const char* k : {"cbtnface", "cbtntext", "cwindow", "cwindowtext", "chighlight", "chighlighttext",
                        "cbtnhighlight", "cbtnshadow"})
    if (!FIni.ValueExists("SKINCOLORS", k)) Fail("SKINCOLORS", k, "missing");
  // the controls write in these pairs; the shadow is a disabled label's text
  const TbsSkinColors& c = FContents.SkinColors;
  // A minimum of 450 means a ratio of 4.5:1 on ContrastRatio100's scale, which multiplies the
  // ratio by 100.
  ContrastOn("SKINCOLORS", "cbtntext", c.CBtnText, c.CBtnFace, 450);
  ContrastOn("SKINCOLORS", "cwindowtext", c.CWindowText, c.CWindow, 450);
  ContrastOn("SKINCOLORS", "chighlighttext", c.CHighLightText, c.CHighLight, 450);
  // A lower bar of 300 (3:1) for the shadow used as disabled text.
  ContrastOn("SKINCOLORS", "cbtnshadow", c.CBtnShadow, c.CBtnFace, 300);
}

// Every rect of a description: inside its frame, ordered, states the size of
// "skinrect", keyed sprites with their margin.

// Order, state sizes and frames of every rect; a relative rect lies inside
// the rect it is relative to.
void TLinter::Geometry(const TSection& S, const TFrameOf& FrameOf) {
  // When skinrect is missing, its default size is what the state sizes are compared against.
  const TRect skin = S.Rect("skinrect");
  for (const auto& [key, r] : S.Rects) {
    // An inverted rect is reported here and then skipped by the Empty test below.
    if (r.Left > r.Right || r.Top > r.Bottom) Fail(S.Name, key, "left above right or top below bottom");
    // Unset or degenerate rects get no further checks.
    if (Empty(r)) continue;
    if (InList(key, kStateKeys) && (r.Width() != skin.Width() || r.Height() != skin.Height()))
      Fail(S.Name, key, "not the size of skinrect");
    const TKeyFrame f = FrameOf(key);
    // Picture-framed rects are bounded only when the section has a picture.
    if (f.Frame == TRectFrame::rfPicture && S.Pic && !Inside(r, S.Pic->Width(), S.Pic->Height()))
      Fail(S.Name, key, "outside its picture");
    if (f.Frame != TRectFrame::rfRelative) continue;
    // A relative rect is stored relative to its base's origin, so it is checked against the base's
    // size alone: with a 50×20 base, (2,2,48,18) passes and (2,2,52,18) fails.
    const TRect base = S.Rect(f.Base);
    if (!Empty(base) && !Inside(r, base.Width(), base.Height())) Fail(S.Name, key, String("outside its ") + f.Base);
  }
}

// Only resolved rects are examined, and only those KeyedSpriteKey accepts for this control.
void TLinter::KeyedSprites(const TSection& S, const TbsDataSkinControl& C) {
  if (!S.Pic) return;
  for (const auto& [key, r] : S.Absolute) {
    if (Empty(r) || !KeyedSpriteKey(C, key)) continue;
    // Rects outside the picture are already reported by Geometry; skipping them keeps the pixel
    // reads in range.
    if (!Inside(r, S.Pic->Width(), S.Pic->Height())) continue;
    // Defaults to the key colour; any colour key whose name contains "transparentcolor" overrides
    // it, and the last such key in map order wins.
    TColor declared = ColourValue(kKeyColour);
    for (const auto& [ck, cv] : S.Colours)
      if (ck.find("transparentcolor") != String::npos) declared = cv;
    // a slider thumb holds two states side by side, each with its margin
    const int32_t states = key == "hthumbrect" || key == "vthumbrect" ? 2 : 1;
    // A 30-wide hthumbrect splits into two 15-wide states; a 31-wide one fails and is not examined
    // further.
    if (r.Width() % states != 0) {
      Fail(S.Name, key, "does not hold " + IntToStr(states) + " states of equal width");
      continue;
    }
    const int32_t w = r.Width() / states;
    for (int32_t i = 0; i < states; ++i)
      Keyed(S.Name, key, ::Rect(r.Left + i * w, r.Top, r.Left + (i + 1) * w, r.Bottom), *S.Pic, declared);
  }
}

// CIE 1976 L*a*b* of an sRGB colour (the lint measures; it draws nothing).
struct TLab {
  // Lightness and the two opponent axes; white is L=100 with A and B near 0.
  double L, A, B;
};

// Linearises each sRGB channel, maps to XYZ divided by the D65 white, then applies the Lab curve.
// White gives linear 1 in each channel, x, y and z near 1, f=1, and so L=100; black gives f=16/116
// and so L=0.
TLab ToLab(TRgb C) {
  const auto lin = [](uint8_t V) {
    // Values up to 0.04045 lie on the straight segment of the sRGB curve; values above it use the
    // 2.4 power.
    const double v = V / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double r = lin(C.R), g = lin(C.G), b = lin(C.B);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  // Above (6/29)^3 the cube root is used; below it a straight line that joins the curve there.
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

}  // namespace

// Euclidean distance in Lab (CIE 1976); black against white gives 100.
double DeltaE(TRgb P, TRgb Q) {
  const TLab a = ToLab(P), b = ToLab(Q);
  return std::sqrt((a.L - b.L) * (a.L - b.L) + (a.A - b.A) * (a.A - b.A) + (a.B - b.B) * (a.B - b.B));
}

namespace {

// Hot, pressed and disabled images: at least 5 % of their pixels differ from
// the normal image by a delta E of 10 or more.
void TLinter::StatesDiffer(const TSection& S) {
  // Both rects are taken in picture coordinates, so states stored anywhere in the picture can be
  // compared pixel by pixel.
  if (!S.Pic) return;
  for (const auto& [state, normal] : kStatePairs) {
    const TRect a = S.InPicture(state), b = S.InPicture(normal);
    // Pairs of different sizes are skipped here; for the state keys Geometry already reports the
    // size.
    if (Empty(a) || Empty(b) || a.Width() != b.Width() || a.Height() != b.Height()) continue;
    if (!Inside(a, S.Pic->Width(), S.Pic->Height()) || !Inside(b, S.Pic->Width(), S.Pic->Height())) continue;
    int32_t differing = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x)
        differing += DeltaE(S.Pic->At(a.Left + x, a.Top + y), S.Pic->At(b.Left + x, b.Top + y)) >= 10;
    // Integer form of the 5 % test: a 20×10 image has 200 pixels, so at least 10 must differ; 9
    // fails.
    if (differing * 100 < 5 * a.Width() * a.Height())
      Fail(S.Name, state,
           String("differs from ") + normal + " on " + IntToStr(differing * 100 / (a.Width() * a.Height())) +
               " % of its pixels (5 % needed)");
  }
}

// Which state image each font colour is drawn on, tried in order.
struct TTextRule {
  // Colour key looked up in the section's Colours.
  const char* FontKey;
  // Candidate state keys; the first one with a resolved, non-empty rect is used.
  std::vector<const char*> States;
  // Contrast ratio times 100: 450 for normal text, 300 for the disabled rules.
  int32_t Minimum;
};

// The disabled rules fall back to skinrect so that a skin without a disabled image is still
// measured.
const TTextRule kTextRules[] = {
    {"fontcolor", {"itemrect", "tabrect", "skinrect"}, 450},
    {"activefontcolor", {"activeitemrect", "activetabrect", "activeskinrect", "skinrect"}, 450},
    {"downfontcolor", {"downskinrect", "downrect"}, 450},
    {"focusfontcolor", {"focusitemrect", "focustabrect", "focuscellrect"}, 450},
    {"mouseinfontcolor", {"mouseintabrect"}, 450},
    {"selectfontcolor", {"selectcellrect"}, 450},
    {"fixedfontcolor", {"fixedcellrect"}, 450},
    {"captionfontcolor", {"skinrect"}, 450},
    {"disabledfontcolor", {"disabledskinrect", "skinrect"}, 300},
    {"unenabledfontcolor", {"disableskinrsect", "skinrect"}, 300}};

// The text area inside a state image, relative to it.
TRect TextArea(const TSection& S, const String& FontKey, const String& State) {
  // The whole state image at origin 0, used when no candidate area is set.
  const TRect whole = Rect(0, 0, S.Rect(State).Width(), S.Rect(State).Height());
  std::vector<const char*> areas;
  // Caption text uses only captionrect; item, cell and other non-tab states try their own text
  // keys; tab states have no candidates and so measure the whole tab image.
  if (FontKey == "captionfontcolor")
    areas = {"captionrect"};
  else if (State.find("itemrect") != String::npos)
    areas = {"itemtextrect"};
  else if (State == "fixedcellrect")
    areas = {"fixedcelltextrect"};
  else if (State.find("cellrect") != String::npos)
    areas = {"celltextrect"};
  else if (State.find("tabrect") == String::npos)
    areas = {"textarea", "textrect", "itemtextrect", "clientrect"};
  // The first non-empty candidate wins and is returned as written, relative to its own base.
  for (const char* a : areas) {
    const TRect r = S.Rect(a);
    if (!Empty(r)) return r;
  }
  // A caption without captionrect gives an empty rect, which Contrast then skips.
  return FontKey == "captionfontcolor" ? TRect() : whole;
}

// Every font colour against the median of its text area in the state image
// it is drawn on, or against the colour it is drawn on when there is none.
void TLinter::Texts(const TSection& S) {
  // Fallback background when a section draws its text on no picture and has no bgcolor.
  const TColor face = FContents.SkinColors.CBtnFace;
  for (const TTextRule& t : kTextRules) {
    const auto font = S.Colours.find(t.FontKey);
    // Rules whose font key the section lacks are skipped.
    if (font == S.Colours.end()) continue;
    const char* state = nullptr;
    // The first candidate state with a resolved, non-empty rect is the one the text is measured
    // on.
    for (const char* k : t.States)
      if (!Empty(S.InPicture(k))) {
        state = k;
        break;
      }
    if (state && S.Pic) {
      // The text area is shifted by the state image's place in the picture: a state at (100,0) and
      // an area (4,2,40,18) give (104,2,140,18).
      const TRect at = S.InPicture(state), area = TextArea(S, t.FontKey, state);
      Contrast(S.Name, t.FontKey, font->second, *S.Pic,
               Rect(at.Left + area.Left, at.Top + area.Top, at.Left + area.Right, at.Top + area.Bottom), t.Minimum);
      continue;
    }
    // With no drawn state, focus text is compared with the skin's highlight colour.
    if (String(t.FontKey) == "focusfontcolor") {
      ContrastOn(S.Name, t.FontKey, font->second, FContents.SkinColors.CHighLight, t.Minimum);
      continue;
    }
    // Otherwise the section's bgcolor is used, or the skin's button face when it has none.
    const auto bg = S.Colours.find("bgcolor");
    ContrastOn(S.Name, t.FontKey, font->second, bg == S.Colours.end() ? face : bg->second, t.Minimum);
  }
}

// Arial at a height of 13 or 14 wherever a font is named.
void TLinter::Fonts(const TSection& S) {
  // Every string key ending in "fontname" is a font name, such as "fontname" or "activefontname".
  for (const auto& [key, name] : S.Strings) {
    if (key.size() < 8 || key.substr(key.size() - 8) != "fontname") continue;
    if (name != "Arial") Fail(S.Name, key, "font is not Arial");
    // The height key is formed by dropping "name" and adding "height": "activefontname" gives
    // "activefontheight". A missing height is not reported.
    const String height = key.substr(0, key.size() - 4) + "height";
    const auto h = S.Ints.find(height);
    if (h != S.Ints.end() && (h->second < 13 || h->second > 14))
      Fail(S.Name, height, "font height " + IntToStr(h->second) + " not 13 or 14");
  }
}

// Runs every per-section check on one control. Collect must come first, since the section checks
// read its TSection.
void TLinter::Control(TbsDataSkinControl& C) {
  const TRaster* pic = Picture(C.PictureIndex);
  // -1 means the control has no picture; any other invalid index is reported, and pic stays null
  // so the pixel checks skip.
  if (C.PictureIndex != -1 && !pic) Fail(C.SectionName, "pictureindex", "no such picture");
  // Captures C by reference; Collect and Geometry both call it while C is alive.
  const TFrameOf frame = [&](const String& Key) { return ControlKeyFrame(C, Key); };
  const TSection s = Collect(C.SectionName, C, pic, frame);
  Geometry(s, frame);
  KeyedSprites(s, C);
  StatesDiffer(s);
  Texts(s);
  Fonts(s);
  // Arrows returns at once for controls that are neither scroll bars nor up-downs.
  Arrows(C);
  // The type-specific pixel checks need the control's picture.
  if (auto* bar = dynamic_cast<TbsDataSkinScrollBarControl*>(&C); bar && pic) Thumbs(*bar, *pic);
  if (auto* slider = dynamic_cast<TbsDataSkinSlider*>(&C); slider && pic) Slider(*slider);
  // a gauge's percentage lies over its bar as well as over its frame
  if (auto* gauge = dynamic_cast<TbsDataSkinGaugeControl*>(&C); gauge && pic)
    Contrast(C.SectionName, "fontcolor", gauge->FontColor, *pic, gauge->ProgressRect, 450);
  // an MDI tabs bar is as tall as a tab and paints its row from one copy's height
  if (auto* tab = dynamic_cast<TbsDataSkinTabControl*>(&C); tab && tab->TabsBGRect.Height() < tab->TabRect.Height())
    Fail(C.SectionName, "tabsbgrect", "lower than \"tabrect\": a tabs bar leaves the rest of its row unpainted");
  // Corner points and stretch flags live on TbsDataSkinCustomControl, so only such controls get
  // the part checks.
  auto* custom = dynamic_cast<TbsDataSkinCustomControl*>(&C);
  if (custom && pic) {
    Resize(*custom);
    Uniform(*custom, *pic);
  }
}

void TLinter::Object(TbsDataSkinObject& O) {
  // Only objects whose skin rect lies in an active picture get one; for the others pic stays null.
  const TRaster* pic = O.SkinRectInAPicture ? Picture(O.ActivePictureIndex) : nullptr;
  if (O.SkinRectInAPicture && !pic) Fail(O.SectionName, "activepictureindex", "no such picture");
  // Same flow as Control, with the object's frame function.
  const TFrameOf frame = [&](const String& Key) { return ObjectKeyFrame(O, Key); };
  const TSection s = Collect(O.SectionName, O, pic, frame);
  Geometry(s, frame);
  StatesDiffer(s);
  Fonts(s);
  // Texts runs only with a picture; an object without one has no colour-pair fallback here.
  if (pic) Texts(s);
}

// The caption's text is drawn on the frame pictures, the hint's on its window.
void TLinter::CaptionAndHint() {
  // Every caption object is checked, whatever its section name.
  for (auto& o : FContents.SkinObjects) {
    auto* c = dynamic_cast<TbsDataSkinCaption*>(o.get());
    if (!c) continue;
    const TRect& r = c->SkinRect;
    // the frame widens an object only when it starts inside its left part and
    // ends inside its right part; else the title keeps the picture's width
    const TbsSkinFormInfo& f = FContents.FormInfo;
    // With LeftTopPoint.X = 20 and RightTopPoint.X = 180, a skinrect from 10 to 190 passes; one
    // starting at 25 fails.
    if (r.Left >= f.LeftTopPoint.X || r.Right < f.RightTopPoint.X)
      Fail(c->SectionName, "skinrect", "does not reach from the frame's left part into its right part");
    // TextRect is relative to the caption's skinrect; adding its origin places the text area in
    // the frame picture.
    const TRect area{r.Left + c->TextRect.Left, r.Top + c->TextRect.Top, r.Left + c->TextRect.Right,
                     r.Top + c->TextRect.Bottom};
    Contrast(c->SectionName, "activefontcolor", c->ActiveFontColor, FMain, area, 450);
    // The inactive caption is measured on the inactive picture when it has any width, otherwise on
    // the main one.
    Contrast(c->SectionName, "fontcolor", c->FontColor, FInactive.Width() ? FInactive : FMain, area, 450);
  }
  // Hint text gets the same font rules as Fonts, read from parsed hint data.
  const auto& hw = FContents.HintWindowData;
  if (hw.FontName != "Arial") Fail("HINTWINDOW", "fontname", "font is not Arial");
  if (hw.FontHeight < 13 || hw.FontHeight > 14)
    Fail("HINTWINDOW", "fontheight", "font height " + IntToStr(hw.FontHeight) + " not 13 or 14");
  // ClientRect is measured in the hint window's picture; with no such picture the check is
  // skipped.
  if (const TRaster* q = Picture(hw.WindowPictureIndex))
    Contrast("HINTWINDOW", "fontcolor", hw.FontColor, *q, hw.ClientRect, 450);
}

// Records the sprite and checks its declared colour and its one-pixel key-coloured margin.
void TLinter::Keyed(const String& Section, const String& Key, const TRect& R, const TRaster& Pic, TColor Declared) {
  // The index comes from pointer subtraction, which matches FPictures only because every control
  // picture comes from Picture.
  FKeyedSprites.push_back({int32_t(&Pic - FPictures.data()), R});
  // The declared colour is converted to RGB before comparing it with kKeyColour.
  if (FromColour(Declared) != kKeyColour) Fail(Section, Key, "transparent colour is not #FF00FF");
  for (int32_t y = R.Top; y < R.Bottom; ++y)
    for (int32_t x = R.Left; x < R.Right; ++x) {
      // The margin is the sprite's outer ring of pixels.
      const bool margin = x == R.Left || y == R.Top || x == R.Right - 1 || y == R.Bottom - 1;
      // Each margin pixel must be the key colour and each inner pixel must not be; a 4×4 sprite
      // needs its 12 ring pixels keyed and its 4 inner ones not. The first mismatch ends the
      // check, so each sprite gives at most one failure.
      if (margin != (Pic.At(x, y) == kKeyColour)) {
        Fail(Section, Key, margin ? "margin is not the key colour" : "key colour inside the sprite");
        return;
      }
    }
}

// The increasing button is "upbuttonrect": a scroll bar's right or bottom
// arrow, past the corner point so that it follows the bar's size; an
// up-down's right (side by side) or top (stacked) button.
void TLinter::Arrows(const TbsDataSkinControl& C) {
  // Only scroll bars and up-downs carry the button pair checked here.
  const auto* bar = dynamic_cast<const TbsDataSkinScrollBarControl*>(&C);
  const auto* updown = dynamic_cast<const TbsDataSkinUpDownControl*>(&C);
  if (!bar && !updown) return;
  // Reads the corner points through the common base, which both types are cast to.
  const TbsDataSkinCustomControl& d = *static_cast<const TbsDataSkinCustomControl*>(&C);
  const TRect up = bar ? bar->UpButtonRect : updown->UpButtonRect;
  const TRect down = bar ? bar->DownButtonRect : updown->DownButtonRect;
  // Returns right after reporting, since the order checks need both rects.
  if (Empty(up) || Empty(down)) return Fail(C.SectionName, "upbuttonrect", "both buttons need a place");
  // Buttons are stacked when their horizontal spans overlap: up (0,0,10,8) and down (0,8,10,16)
  // are stacked, and up is above since its Bottom 8 does not pass down's Top 8.
  const bool stacked = up.Left < down.Right && down.Left < up.Right;
  // Side by side, the increasing button's Left must not lie before the decreasing one's Right.
  if (updown && (stacked ? up.Bottom > down.Top : up.Left < down.Right))
    Fail(C.SectionName, "upbuttonrect", "the increasing button is not right of or above the decreasing one");
  if (!bar) return;
  // A bar is vertical when only its left-bottom point is set, the same split Resize requires of
  // vscrollbar.
  const bool vertical = IsSet(d.LeftBottomPoint) && !IsSet(d.RightTopPoint);
  // These rects are positions inside the skin rect, the same space as the corner points.
  if (vertical ? up.Top < d.LeftBottomPoint.Y : up.Left < d.RightTopPoint.X)
    Fail(C.SectionName, "upbuttonrect", "the increasing arrow does not lie past the corner point");
  // The decreasing arrow must end before the track begins along the bar's axis.
  if (vertical ? down.Bottom > bar->TrackArea.Top : down.Right > bar->TrackArea.Left)
    Fail(C.SectionName, "downbuttonrect", "the decreasing arrow does not lie before the track");
}

// With a page size the thumb is built three-part along the bar: its middle
// between "thumboffset1" and "thumboffset2" is tiled, so it must not change
// along the bar.
void TLinter::Thumbs(const TbsDataSkinScrollBarControl& D, const TRaster& Pic) {
  // Same orientation rule as in Arrows.
  const bool vertical = IsSet(D.LeftBottomPoint) && !IsSet(D.RightTopPoint);
  for (const auto& [key, r] : {std::pair<const char*, TRect>{"thumbrect", D.ThumbRect},
                               {"activethumbrect", D.ActiveThumbRect},
                               {"downthumbrect", D.DownThumbRect}}) {
    if (Empty(r) || !Inside(r, Pic.Width(), Pic.Height())) continue;
    // Length is measured along the bar, across at right angles to it.
    const int32_t length = vertical ? r.Height() : r.Width(), across = vertical ? r.Width() : r.Height();
    // A 40-wide horizontal thumb with offsets 8 and 8 has its tiled middle in columns 8 to 31.
    const int32_t from = D.ThumbOffset1, to = length - D.ThumbOffset2;
    // Offsets that leave no middle give one failure for this thumb state, which then goes
    // unchecked.
    if (from < 0 || to <= from) {
      Fail(D.SectionName, "thumboffset1", "no middle left between the thumb's ends");
      continue;
    }
    // Maps (along, across) to a pixel of the thumb; r is captured by value.
    const auto at = [&, r = r](int32_t Along, int32_t Across) {
      return vertical ? Pic.At(r.Left + Across, r.Top + Along) : Pic.At(r.Left + Along, r.Top + Across);
    };
    bool uniform = true;
    // Every middle pixel must equal the pixel at the start of the middle in the same position
    // across; the loops stop at the first difference.
    for (int32_t i = from; i < to && uniform; ++i)
      for (int32_t j = 0; j < across && uniform; ++j) uniform = at(i, j) == at(from, j);
    if (!uniform) Fail(D.SectionName, key, "tiled middle of the thumb changes along the bar");
  }
}

// A slider's ruler is stretched between ends of "edgesize" and drawn with its
// bottom-left pixel as the key; each thumb state lies across the ruler.
void TLinter::Slider(const TbsDataSkinSlider& D) {
  // Control calls this only when the slider's picture exists, so the pointer is non-null.
  const TRaster& pic = *Picture(D.PictureIndex);
  // Horizontal and vertical parts are checked in turn; a part with a missing rect is skipped.
  for (const bool vertical : {false, true}) {
    const TRect ruler = vertical ? D.VRulerRect : D.HRulerRect, thumb = vertical ? D.VThumbRect : D.HThumbRect;
    const char* rulerKey = vertical ? "vrulerrect" : "hrulerrect";
    const char* thumbKey = vertical ? "vthumbrect" : "hthumbrect";
    if (Empty(ruler) || Empty(thumb) || !Inside(ruler, pic.Width(), pic.Height())) continue;
    const int32_t length = vertical ? ruler.Height() : ruler.Width(), e = D.EdgeSize;
    // A ruler 100 long accepts edge sizes 1 to 49; 50 leaves no middle.
    if (e < 1 || 2 * e >= length) {
      Fail(D.SectionName, "edgesize", "not between 1 and half the ruler's length");
      continue;
    }
    // Each middle pixel is compared with the pixel at offset e in the same row or column; the
    // first difference reports once and setting i ends both loops.
    for (int32_t i = e; i < length - e; ++i)
      for (int32_t j = 0; j < (vertical ? ruler.Width() : ruler.Height()); ++j) {
        const int32_t x = vertical ? ruler.Left + j : ruler.Left + i, y = vertical ? ruler.Top + i : ruler.Top + j;
        const TRgb first = vertical ? pic.At(x, ruler.Top + e) : pic.At(ruler.Left + e, y);
        if (!(pic.At(x, y) == first)) {
          Fail(D.SectionName, rulerKey, "middle between the edges is not uniform along the ruler");
          i = length;
          break;
        }
      }
    // Like KeyedSprites, each thumb rect holds two states side by side in its width, so the width
    // is halved: a horizontal thumb 20×30 gives along 10 and across 30.
    const int32_t along = vertical ? thumb.Height() : thumb.Width() / 2;
    const int32_t across = vertical ? thumb.Width() / 2 : thumb.Height();
    // A state lies across its ruler when its span across exceeds both its span along and the
    // ruler's thickness: across 30 over a 12-high ruler passes.
    if (across <= along || across <= (vertical ? ruler.Width() : ruler.Height()))
      Fail(D.SectionName, thumbKey, "a thumb state does not lie across its ruler");
  }
}

// Checks the corner points that split a control into parts, and the part count each kind needs.
void TLinter::Resize(TbsDataSkinCustomControl& C) {
  const String& n = C.SectionName;
  // A set point must have both coordinates at least 1, so (0,5) fails.
  for (const auto& [key, p] : {std::pair<const char*, TPoint>{"lefttoppoint", C.LeftTopPoint},
                               {"righttoppoint", C.RightTopPoint},
                               {"leftbottompoint", C.LeftBottomPoint},
                               {"rightbottompoint", C.RightBottomPoint}})
    if (IsSet(p) && (p.X < 1 || p.Y < 1)) Fail(n, key, "a set corner point needs both coordinates >= 1");
  // Up-downs get the point check above but not the part count.
  if (dynamic_cast<TbsDataSkinUpDownControl*>(&C)) return;
  // Nine-part needs both coordinates of the right-bottom point to be non-zero.
  const bool nine = C.RightBottomPoint.X != 0 && C.RightBottomPoint.Y != 0;
  // Scroll bars are three-part along their axis; a horizontal one is split by its right-top point
  // alone.
  if (n == "hscrollbar" || n == "bothhscrollbar") {
    if (nine || IsSet(C.LeftBottomPoint) || !IsSet(C.RightTopPoint))
      Fail(n, "righttoppoint", "a horizontal scroll bar is three-part by its right-top point only");
  } else if (n == "vscrollbar") {
    if (nine || IsSet(C.RightTopPoint) || !IsSet(C.LeftBottomPoint))
      Fail(n, "leftbottompoint", "a vertical scroll bar is three-part by its left-bottom point only");
  } else if (!nine) {
    // Every other custom control must be nine-part.
    Fail(n, "rightbottompoint", "not nine-part");
  }
}

// A tiled side or client repeats along its tiled axis: every pixel there must
// equal the first of its row (horizontal tiling) or column (vertical).
void TLinter::Uniform(TbsDataSkinCustomControl& C, const TRaster& Pic) {
  // The corner points are offsets in the skin rect, so they are added to its origin.
  const TRect& s = C.SkinRect;
  // Only nine-part controls with their skin rect inside the picture are checked.
  if (C.RightBottomPoint.X == 0 || C.RightBottomPoint.Y == 0 || !Inside(s, Pic.Width(), Pic.Height())) return;
  // The tiled middle columns run from x0 to x1 and the middle rows from y0 to y1: skinrect at
  // (100,50) with LeftTopPoint (5,4), RightTopPoint (45,4) and LeftBottomPoint (5,26) gives x
  // 105–145 and y 54–76.
  const int32_t x0 = s.Left + C.LeftTopPoint.X, x1 = s.Left + C.RightTopPoint.X;
  const int32_t y0 = s.Top + C.LeftTopPoint.Y, y1 = s.Top + C.LeftBottomPoint.Y;
  // Over the middle columns, every pixel must equal the one at x0 in its row.
  const auto rows = [&](int32_t Y0, int32_t Y1) {
    for (int32_t y = Y0; y < Y1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        if (!(Pic.At(x, y) == Pic.At(x0, y))) return false;
    return true;
  };
  // Over the middle rows, every pixel must equal the one at y0 in its column.
  const auto cols = [&](int32_t X0, int32_t X1) {
    for (int32_t x = X0; x < X1; ++x)
      for (int32_t y = y0; y < y1; ++y)
        if (!(Pic.At(x, y) == Pic.At(x, y0))) return false;
    return true;
  };
  // An unstretched top or bottom side is tiled across, so its rows are tested; the left and right
  // sides are tested by columns.
  if (!C.TopStretch && !rows(s.Top, y0)) Fail(C.SectionName, "topstretch", "tiled top side is not uniform");
  if (!C.BottomStretch && !rows(y1, s.Bottom)) Fail(C.SectionName, "bottomstretch", "tiled bottom side is not uniform");
  if (!C.LeftStretch && !cols(s.Left, x0)) Fail(C.SectionName, "leftstretch", "tiled left side is not uniform");
  if (!C.RightStretch && !cols(x1, s.Right)) Fail(C.SectionName, "rightstretch", "tiled right side is not uniform");
  // Both tests together force the tiled client part to a single colour, since each pixel then
  // equals (x0,y) and so (x0,y0).
  if (!C.StretchEffect && !(rows(y0, y1) && cols(x0, x1)))
    Fail(C.SectionName, "stretcheffect", "tiled client part is not uniform");
}

// Relative luminance on a 0..10000 scale, from an integer table of the sRGB curve.
int32_t Luminance(TRgb C) {
  // Maps a channel from 0..255 to 0..10000 linear light.
  const auto lin = [](int32_t V) {
    // (V/255)^2.2 approximated by two multiplications: close enough to rank contrast.
    const int64_t v = V * 10000 / 255;
    // 5019 gives 5019²/10000 = 2519, then 2519·25019/30000 = 2100; 10000 maps to 10000.
    return int32_t(v * v / 10000 * (v + 2 * 10000) / (3 * 10000));
  };
  // Rec. 709 weights scaled by 10000, so white gives 10000 and black 0.
  return (2126 * lin(C.R) + 7152 * lin(C.G) + 722 * lin(C.B)) / 10000;
}

void TLinter::Contrast(const String& Section, const String& Key, TColor Font, const TRaster& Pic, const TRect& Area,
                       int32_t Minimum) {
  // An empty area or one outside the picture is skipped silently.
  if (Empty(Area) || !Inside(Area, Pic.Width(), Pic.Height())) return;
  std::vector<int32_t> lum;
  for (int32_t y = Area.Top; y < Area.Bottom; ++y)
    for (int32_t x = Area.Left; x < Area.Right; ++x) lum.push_back(Luminance(Pic.At(x, y)));
  // Median luminance of the area; for an even count this takes the upper middle element.
  std::nth_element(lum.begin(), lum.begin() + lum.size() / 2, lum.end());
  const int32_t a = lum[lum.size() / 2], b = Luminance(FromColour(Font));
  // The 500 offset is 0.05 on this 0..10000 scale, and the ratio is multiplied by 100: white on
  // black gives 10500·100/500 = 2100, so 21:1; 450 means 4.5:1.
  const int32_t ratio = (std::max(a, b) + 500) * 100 / (std::min(a, b) + 500);
  if (ratio < Minimum) Fail(Section, Key, "contrast " + IntToStr(ratio) + "/100 below " + IntToStr(Minimum) + "/100");
}

void TLinter::ContrastOn(const String& Section, const String& Key, TColor Font, TColor Background, int32_t Minimum) {
  // The same ratio as Contrast, computed on two fixed colours.
  const int32_t ratio = ContrastRatio100(FromColour(Font), FromColour(Background));
  if (ratio < Minimum) Fail(Section, Key, "contrast " + IntToStr(ratio) + "/100 below " + IntToStr(Minimum) + "/100");
}

void TLinter::Names() {
  // Resolves a name among control descriptions only.
  const auto exists = [&](const String& Name) {
    return FContents.ControlDescriptions.end() != std::find_if(FContents.ControlDescriptions.begin(),
                                                               FContents.ControlDescriptions.end(),
                                                               [&](auto& d) { return d->SectionName == Name; });
  };
  // Resolves a name among skin objects only.
  const auto object = [&](const String& Name) {
    return std::any_of(FContents.SkinObjects.begin(), FContents.SkinObjects.end(),
                       [&](auto& d) { return d->SectionName == Name; });
  };
  for (auto& c : FContents.ControlDescriptions) {
    // A combo box's list and a tab's up-down name other control sections.
    if (auto* cb = dynamic_cast<TbsDataSkinComboBox*>(c.get()); cb && !exists(cb->ListBoxName))
      Fail(c->SectionName, "listboxname", "'" + cb->ListBoxName + "' does not resolve");
    if (auto* t = dynamic_cast<TbsDataSkinTabControl*>(c.get()); t && !exists(t->UpDown))
      Fail(c->SectionName, "updown", "'" + t->UpDown + "' does not resolve");
    // All three scroll bar names of a list box must resolve, each reported under its own key.
    if (auto* l = dynamic_cast<TbsDataSkinListBox*>(c.get()))
      for (const auto& [key, name] : {std::pair<const char*, String>{"vscrollbarname", l->VScrollBarName},
                                      {"hscrollbarname", l->HScrollBarName},
                                      {"bothscrollbarname", l->BothScrollBarName}})
        if (!exists(name)) Fail(c->SectionName, key, "'" + name + "' does not resolve");
    // The menu bar's item and buttons name skin objects, not controls.
    if (auto* m = dynamic_cast<TbsDataSkinMainMenuBar*>(c.get()))
      for (const auto& [key, name] : {std::pair<const char*, String>{"menubaritem", m->MenuBarItem},
                                      {"closebutton", m->CloseButton},
                                      {"minbutton", m->MinButton},
                                      {"maxbutton", m->MaxButton},
                                      {"sysmenubutton", m->SysMenuButton}})
        if (!object(name)) Fail(c->SectionName, key, "'" + name + "' does not resolve");
  }
}

// The key colour belongs to sprite margins only.
void TLinter::KeyElsewhere() {
  // Runs after every control has passed through Keyed, since it reads the sprite list Keyed built.
  for (size_t i = 0; i < FPictures.size(); ++i) {
    const TRaster& p = FPictures[i];
    for (int32_t y = 0; y < p.Height(); ++y)
      for (int32_t x = 0; x < p.Width(); ++x) {
        if (!(p.At(x, y) == kKeyColour)) continue;
        // A key-coloured pixel is allowed only inside a recorded sprite of the same picture;
        // pixels inside a sprite's interior pass here because Keyed has already judged them.
        const bool known = std::any_of(FKeyedSprites.begin(), FKeyedSprites.end(), [&](const auto& s) {
          return s.first == int32_t(i) && x >= s.second.Left && x < s.second.Right && y >= s.second.Top &&
                 y < s.second.Bottom;
        });
        if (!known) {
          // The return ends the whole scan, so at most one such failure is raised and later
          // pictures are not examined.
          Fail("PICTURES", IntToStr(int32_t(i)), "key colour outside a sprite margin");
          return;
        }
      }
  }
}

// Order matters only where a check reads state another fills: KeyElsewhere must follow the control
// checks that fill FKeyedSprites.
std::vector<TLintFailure> TLinter::Run() {
  Sections();
  Pictures();
  NumberForm();
  FormInfo();
  Windows();
  Colours();
  for (auto& o : FContents.SkinObjects) Object(*o);
  for (auto& c : FContents.ControlDescriptions) Control(*c);
  CaptionAndHint();
  Names();
  KeyElsewhere();
  return FFailures;
}

}  // namespace

// Says where each control key's rect lives: in the picture, relative to a base key, or unknown, in
// which case it is neither resolved by Collect nor bounded by Geometry.
TKeyFrame ControlKeyFrame(const TbsDataSkinControl& C, const String& Key) {
  // The combo-specific rules come first because they override the generic button and item rules
  // below.
  const auto* combo = dynamic_cast<const TbsDataSkinComboBox*>(&C);
  // For these kinds the button rects are places inside the skin rect, not images in the picture.
  const bool positions = dynamic_cast<const TbsDataSkinScrollBarControl*>(&C) != nullptr ||
                         dynamic_cast<const TbsDataSkinSpinEditControl*>(&C) != nullptr ||
                         dynamic_cast<const TbsDataSkinListBox*>(&C) != nullptr ||
                         dynamic_cast<const TbsDataSkinUpDownControl*>(&C) != nullptr;
  // The combo box names its pressed button image "downbuttonrect"; scroll
  // bars, spin edits, list boxes and up-downs name the decreasing button's
  // place so (the up-down lays its buttons out at these rects).
  if (combo && Key == "buttonrect") return {TRectFrame::rfRelative, "skinrect"};
  // The combo box draws its item picture over the client rect; without one
  // the text area lies in the client rect itself.
  if (combo && Key == "itemtextrect")
    return {TRectFrame::rfRelative, !Empty(combo->ItemRect)        ? "itemrect"
                                    : !Empty(combo->FocusItemRect) ? "focusitemrect"
                                                                   : "clientrect"};
  // A combo box's "downbuttonrect" is an image in its picture.
  if (combo && Key == "downbuttonrect") return {TRectFrame::rfPicture, ""};
  if (positions && (Key == "upbuttonrect" || Key == "downbuttonrect")) return {TRectFrame::rfRelative, "skinrect"};
  // For any other control the button rects are images in the picture.
  if (Key == "upbuttonrect" || Key == "downbuttonrect" || Key == "buttonrect") return {TRectFrame::rfPicture, ""};
  // Default base for item text when no combo rule applies.
  if (Key == "itemtextrect") return {TRectFrame::rfRelative, "itemrect"};
  for (const auto& [key, base] : kRelativeKeys)
    if (Key == key) return {TRectFrame::rfRelative, base};
  // A key in neither table is reported as unknown.
  if (InList(Key, kAbsoluteKeys)) return {TRectFrame::rfPicture, ""};
  return {TRectFrame::rfUnknown, ""};
}

// Button rects count as keyed sprites only on track bars; the other listed keys count for every
// control.
bool KeyedSpriteKey(const TbsDataSkinControl& C, const String& Key) {
  if (!InList(Key, kKeyedKeys)) return false;
  return Key.find("buttonrect") == String::npos || dynamic_cast<const TbsDataSkinTrackBarControl*>(&C) != nullptr;
}

TKeyFrame ObjectKeyFrame(const TbsDataSkinObject& O, const String& Key) {
  // The caption's "skinrect" is FORMINFO's "captionrect", in the frame picture.
  if (dynamic_cast<const TbsDataSkinCaption*>(&O) && Key == "skinrect") return {TRectFrame::rfUnknown, ""};
  // Objects use the shared relative and absolute tables, with no button rules.
  for (const auto& [key, base] : kRelativeKeys)
    if (Key == key) return {TRectFrame::rfRelative, base};
  if (InList(Key, kAbsoluteKeys)) return {TRectFrame::rfPicture, ""};
  return {TRectFrame::rfUnknown, ""};
}

// Works on a copy, so the caller's bitmap keeps its pixel format.
TRaster BitmapToRaster(const TBitmap& B) {
  TBitmap copy;
  copy.Assign(const_cast<TBitmap*>(&B));
  copy.SetPixelFormat(TPixelFormat::pf24bit);
  TRaster r(copy.Width(), copy.Height());
  for (int32_t y = 0; y < copy.Height(); ++y) {
    const uint8_t* row = copy.ScanLine(y);
    // 24-bit scan lines store blue, green, red, so the bytes are read in reverse.
    for (int32_t x = 0; x < copy.Width(); ++x) r.Set(x, y, {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  return r;
}

TRaster BitmapPartToRaster(const TBitmap& B, TRect R) {
  // Clamps the rect to the bitmap: (-5,10,50,20) on a 40×40 bitmap becomes (0,10,40,20).
  R = TRect{std::max(0, R.Left), std::max(0, R.Top), std::min(B.Width(), R.Right), std::min(B.Height(), R.Bottom)};
  // The result is at least 1×1, even when clamping leaves nothing to copy.
  TRaster out(std::max(1, R.Right - R.Left), std::max(1, R.Bottom - R.Top));
  // 32- and 24-bit scan lines are read directly; any other format goes through a full conversion
  // first.
  const int32_t bytes = B.PixelFormat() == TPixelFormat::pf32bit ? 4 : B.PixelFormat() == TPixelFormat::pf24bit ? 3 : 0;
  if (bytes == 0) {
    const TRaster whole = BitmapToRaster(B);
    for (int32_t y = R.Top; y < R.Bottom; ++y)
      for (int32_t x = R.Left; x < R.Right; ++x) out.Set(x - R.Left, y - R.Top, whole.At(x, y));
    return out;
  }
  for (int32_t y = R.Top; y < R.Bottom; ++y) {
    const uint8_t* row = B.ScanLine(y);
    for (int32_t x = R.Left; x < R.Right; ++x) {
      // The byte offset is computed in size_t before being added to the row pointer.
      const uint8_t* p = row + size_t(x) * bytes;
      // Blue, green, red order; a 32-bit pixel's fourth byte is ignored.
      out.Set(x - R.Left, y - R.Top, {p[2], p[1], p[0]});
    }
  }
  return out;
}

// Same formula as Contrast on two colours: white against black gives 2100.
int32_t ContrastRatio100(TRgb A, TRgb B) {
  const int32_t a = Luminance(A), b = Luminance(B);
  return (std::max(a, b) + 500) * 100 / (std::min(a, b) + 500);
}

// Builds a new linter for each call, so no state carries over between layouts.
std::vector<TLintFailure> LintSkinLayout(const TbsSkinLayout& Layout) { return TLinter(Layout).Run(); }

// Loads the compressed container, stages it, and lints the staged layout.
std::vector<TLintFailure> LintSkinFile(const String& SknFileName) {
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SknFileName);
  TbsStagedSkin staged;
  // A staging failure gives a single failure with empty section and key.
  if (!StageSkin(&container, staged)) return {{"", "", "empty container or a version above 3"}};
  return LintSkinLayout(staged.Layout);
}
