/*
 * Turns a theme ini file into a TSkinTheme and throws EConvertError at the first bad value it
 * meets. Required keys (identity, the whole palette, material, metrics, inactive look,
 * transitions) go through ReadRgb, ReadInt and ReadWord. There a missing key is read as an empty
 * string and must still pass the same check. Optional sections go through the Has-guarded Opt
 * helpers, which give a default or an empty gradient for an absent key but still throw on a
 * present, malformed value. Sections are read in a fixed order, so the error names the first
 * failing key in that order.
 */
#include "skins/gen/theme.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/files.h"

namespace {

// Builds messages such as "[metrics] frameborder: '2' is not a number in 3..16". Being noreturn
// lets ReadWord end after its loop without a return statement.
[[noreturn]] void Bad(const char* Section, const char* Key, const String& Why) {
  throw EConvertError(String("[") + Section + "] " + Key + ": " + Why);
}

// Only for the required [palette] section: an absent key reaches ParseRgb as an empty string
// rather than being skipped.
TRgb ReadRgb(TMemIniFile* Ini, const char* Key) {
  const String v = Ini->ReadString("palette", Key, "");
  TRgb c;
  if (!ParseRgb(v.c_str(), c)) Bad("palette", Key, "'" + v + "' is not #RRGGBB");
  return c;
}

// Both bounds are inclusive. With Low 3 and High 16, "3" and "16" pass and "17" throws. A value
// that is not a number throws with the same message.
int32_t ReadInt(TMemIniFile* Ini, const char* Section, const char* Key, int32_t Low, int32_t High) {
  const String v = Ini->ReadString(Section, Key, "");
  int32_t n = 0;
  if (!TryStrToInt(v, n) || n < Low || n > High)
    Bad(Section, Key, "'" + v + "' is not a number in " + IntToStr(Low) + ".." + IntToStr(High));
  return n;
}

// The position of the matching word becomes the enum value, so every word table must list its
// words in the enum's declaration order. For example, "glossy" is at index 2 and gives smGlossy.
// The first exact match wins.
template <class E, size_t N>
E ReadWord(TMemIniFile* Ini, const char* Section, const char* Key, const char* const (&Words)[N]) {
  const String v = Ini->ReadString(Section, Key, "");
  for (size_t i = 0; i < N; ++i)
    if (v == Words[i]) return E(i);
  Bad(Section, Key, "unknown word '" + v + "'");
}

// "bevel" is in both tables, but each table is matched only against its own key, so its meaning
// depends on which key holds it.
const char* const kMaterials[] = {"flat", "gradient", "glossy", "bevel", "pinstripe", "glass"};
const char* const kShapes[] = {"square", "rounded", "disc", "strip", "bevel", "cell"};
const char* const kSides[] = {"right", "left"};

// ---- optional keys --------------------------------------------------------------

bool Has(TMemIniFile* Ini, const char* Section, const char* Key) { return Ini->ValueExists(Section, Key); }

// Absence gives nullopt, meaning the palette-derived look. A key that is present but empty or
// malformed still throws.
TOptRgb OptRgb(TMemIniFile* Ini, const char* Section, const char* Key) {
  if (!Has(Ini, Section, Key)) return std::nullopt;
  const String v = Ini->ReadString(Section, Key, "");
  TRgb c;
  if (!ParseRgb(v.c_str(), c)) Bad(Section, Key, "'" + v + "' is not #RRGGBB");
  return c;
}

// Splits on single spaces. std::min turns a not-found result (npos) into the string's end. For
// "#112233  #445566", the first colour ends at 7. The run between the two spaces has end == at and
// is skipped. The second colour runs from 9 to 16, giving two colours. An absent key gives an
// empty gradient (default look), but a present, blank value yields no colours and throws.
TGradient OptGradient(TMemIniFile* Ini, const char* Section, const char* Key) {
  if (!Has(Ini, Section, Key)) return {};
  const String v = Ini->ReadString(Section, Key, "");
  TGradient g;
  size_t at = 0;
  while (at < v.size()) {
    const size_t end = std::min(v.find(' ', at), v.size());
    if (end > at) {
      TRgb c;
      if (!ParseRgb(v.substr(at, end - at).c_str(), c)) Bad(Section, Key, "'" + v + "' is not a list of #RRGGBB");
      g.push_back(c);
    }
    // Steps past the space. At the last token, end equals size, so at becomes size + 1 and the
    // loop ends.
    at = end + 1;
  }
  if (g.size() < 2 || g.size() > 4) Bad(Section, Key, "'" + v + "' needs two to four colours");
  return g;
}

// The Default is returned as given and is not checked against Low..High.
int32_t OptInt(TMemIniFile* Ini, const char* Section, const char* Key, int32_t Low, int32_t High, int32_t Default) {
  return Has(Ini, Section, Key) ? ReadInt(Ini, Section, Key, Low, High) : Default;
}

template <class E, size_t N>
E OptWord(TMemIniFile* Ini, const char* Section, const char* Key, const char* const (&Words)[N], E Default) {
  return Has(Ini, Section, Key) ? ReadWord<E>(Ini, Section, Key, Words) : Default;
}

// For both direction and align, index 1 is the non-default choice. ReadCaption turns the word into
// a bool by comparing the index with 1.
const char* const kDirections[] = {"vertical", "horizontal"};
const char* const kAligns[] = {"left", "centre"};
const char* const kProgressKinds[] = {"bar", "blocks", "stripes"};
const char* const kStates[] = {"normal", "hot", "pressed", "disabled"};

// Split stays nullopt when the key is absent, so the caption falls back to the material's split.
// ReadInt limits a given split to 0..1023.
void ReadCaption(TMemIniFile* Ini, TCaptionLook& C) {
  const char* s = "caption";
  C.Active = OptGradient(Ini, s, "active");
  C.Inactive = OptGradient(Ini, s, "inactive");
  C.Horizontal = OptWord<int>(Ini, s, "direction", kDirections, 0) == 1;
  C.Centred = OptWord<int>(Ini, s, "align", kAligns, 0) == 1;
  C.BevelFrame = OptInt(Ini, s, "bevelframe", 0, 1, 0) == 1;
  C.TopLine = OptRgb(Ini, s, "topline");
  C.BottomLine = OptRgb(Ini, s, "bottomline");
  C.InnerLine = OptRgb(Ini, s, "innerline");
  C.Emboss = OptRgb(Ini, s, "emboss");
  C.Shadow = OptRgb(Ini, s, "shadow");
  if (Has(Ini, s, "split")) C.Split = ReadInt(Ini, s, "split", 0, 1023);
}

void ReadCaptionButtons(TMemIniFile* Ini, TCaptionButtonLook& B) {
  const char* s = "captionbuttons";
  B.Normal = OptGradient(Ini, s, "normal");
  B.Hot = OptGradient(Ini, s, "hot");
  B.Pressed = OptGradient(Ini, s, "pressed");
  B.Close = OptGradient(Ini, s, "close");
  B.CloseHot = OptGradient(Ini, s, "closehot");
  B.Inactive = OptGradient(Ini, s, "inactive");
  B.Ring = OptRgb(Ini, s, "ring");
  B.Glyph = OptRgb(Ini, s, "glyph");
  B.HotGlyph = OptRgb(Ini, s, "hotglyph");
  B.CloseGlyph = OptRgb(Ini, s, "closeglyph");
  B.CloseGap = OptInt(Ini, s, "closegap", 0, 8, 0);
}

// Key names are built from the state word, e.g. "hot", "hotborder", "hotring", "hottext". State[i]
// follows kStates order: normal, hot, pressed, disabled.
void ReadButton(TMemIniFile* Ini, TButtonLook& B) {
  for (size_t i = 0; i < 4; ++i) {
    const String state = kStates[i];
    TStateLook& l = B.State[i];
    l.Fill = OptGradient(Ini, "button", state.c_str());
    l.Border = OptRgb(Ini, "button", (state + "border").c_str());
    l.Ring = OptRgb(Ini, "button", (state + "ring").c_str());
    l.Text = OptRgb(Ini, "button", (state + "text").c_str());
  }
  B.Pill = OptInt(Ini, "button", "pill", 0, 1, 0) == 1;
  B.FocusRect = OptInt(Ini, "button", "focusrect", 0, 1, 0) == 1;
}

// Each braced list fills its struct's members in declaration order, so the reads here must stay in
// the same order as the fields in theme.h. Braced lists are evaluated left to right, so the first
// bad key in a list is the one reported. Defaults given here (menu radius 3, selected line width
// 2) match the struct defaults.
void ReadLook(TMemIniFile* Ini, TSkinLook& L) {
  ReadCaption(Ini, L.Caption);
  ReadCaptionButtons(Ini, L.CaptionButtons);
  ReadButton(Ini, L.Button);
  L.Field = {OptRgb(Ini, "field", "border"), OptRgb(Ini, "field", "hotborder"), OptRgb(Ini, "field", "disabled"),
             OptRgb(Ini, "field", "disabledtext"), OptInt(Ini, "field", "innershadow", 0, 1, 0) == 1};
  L.Check = {OptRgb(Ini, "check", "tick"), OptRgb(Ini, "check", "border"), OptRgb(Ini, "check", "checkedfill"),
             OptRgb(Ini, "check", "checkedtick")};
  L.Menu = {OptGradient(Ini, "menu", "highlight"),  OptRgb(Ini, "menu", "highlightborder"),
            OptRgb(Ini, "menu", "highlighttext"),   OptRgb(Ini, "menu", "border"),
            OptRgb(Ini, "menu", "glyphcolumn"),     OptRgb(Ini, "menu", "separator"),
            OptInt(Ini, "menu", "radius", 0, 6, 3), OptInt(Ini, "menu", "windowradius", 0, 9, 0)};
  L.HintBorder = OptRgb(Ini, "hint", "border");
  L.HintRadius = OptInt(Ini, "hint", "radius", 0, 9, 0);
  L.Content = {OptRgb(Ini, "content", "face"), OptRgb(Ini, "content", "light"), OptRgb(Ini, "content", "dark"),
               OptRgb(Ini, "content", "text"), OptRgb(Ini, "content", "disabledtext")};
  L.Progress = {OptWord<TProgressKind>(Ini, "progress", "kind", kProgressKinds, TProgressKind::pkBar),
                OptGradient(Ini, "progress", "fill")};
  L.Scroll = {OptGradient(Ini, "scroll", "thumb"), OptGradient(Ini, "scroll", "hotthumb"),
              OptGradient(Ini, "scroll", "pressedthumb")};
  L.Tabs = {OptRgb(Ini, "tabs", "selected"),
            OptRgb(Ini, "tabs", "selectedtext"),
            OptRgb(Ini, "tabs", "hotline"),
            OptRgb(Ini, "tabs", "selectedline"),
            OptInt(Ini, "tabs", "selectedlinewidth", 1, 4, 2),
            OptRgb(Ini, "tabs", "page")};
  L.Bars = OptGradient(Ini, "bars", "fill");
  L.Stripes = OptInt(Ini, "stripes", "strength", 0, 8, 0);
}

// Every key in this table is required. Each key is paired with the member it fills, and the loop
// stops at the first missing or malformed colour.
void ReadPalette(TMemIniFile* Ini, TSkinPalette& P) {
  const std::pair<const char*, TRgb*> keys[] = {{"face", &P.Face},
                                                {"facelight", &P.FaceLight},
                                                {"facedark", &P.FaceDark},
                                                {"border", &P.Border},
                                                {"text", &P.Text},
                                                {"disabledtext", &P.DisabledText},
                                                {"field", &P.Field},
                                                {"fieldtext", &P.FieldText},
                                                {"selection", &P.Selection},
                                                {"selectiontext", &P.SelectionText},
                                                {"accent", &P.Accent},
                                                {"accenttext", &P.AccentText},
                                                {"captiontop", &P.CaptionTop},
                                                {"captionbottom", &P.CaptionBottom},
                                                {"inactivecaptiontop", &P.InactiveCaptionTop},
                                                {"inactivecaptionbottom", &P.InactiveCaptionBottom},
                                                {"captiontext", &P.CaptionText},
                                                {"inactivecaptiontext", &P.InactiveCaptionText},
                                                {"closehot", &P.CloseHot},
                                                {"menu", &P.Menu},
                                                {"menutext", &P.MenuText},
                                                {"hint", &P.Hint},
                                                {"hinttext", &P.HintText},
                                                {"track", &P.Track},
                                                {"thumb", &P.Thumb},
                                                {"progress", &P.Progress}};
  for (const auto& [key, colour] : keys) *colour = ReadRgb(Ini, key);
}

// All metrics are required, with inclusive ranges. The three font heights accept only 13 or 14.
// buttonside is read as an index, and "left" (index 1) sets ButtonsLeft.
void ReadMetrics(TMemIniFile* Ini, TSkinMetrics& M) {
  M.FrameBorder = ReadInt(Ini, "metrics", "frameborder", 3, 16);
  M.CaptionHeight = ReadInt(Ini, "metrics", "captionheight", 16, 40);
  M.TopRadius = ReadInt(Ini, "metrics", "topradius", 0, 12);
  M.BottomRadius = ReadInt(Ini, "metrics", "bottomradius", 0, 12);
  M.Mask = ReadInt(Ini, "metrics", "mask", 0, 1) == 1;
  M.ButtonsLeft = ReadWord<int, 2>(Ini, "metrics", "buttonside", kSides) == 1;
  M.ButtonShape = ReadWord<TButtonShape>(Ini, "metrics", "buttonshape", kShapes);
  M.ButtonWidth = ReadInt(Ini, "metrics", "buttonwidth", 12, 48);
  M.ButtonHeight = ReadInt(Ini, "metrics", "buttonheight", 12, 30);
  M.ButtonGap = ReadInt(Ini, "metrics", "buttongap", 0, 8);
  M.ButtonRadius = ReadInt(Ini, "metrics", "buttonradius", 0, 8);
  M.FieldRadius = ReadInt(Ini, "metrics", "fieldradius", 0, 6);
  M.TabRadius = ReadInt(Ini, "metrics", "tabradius", 0, 6);
  M.EditHeight = ReadInt(Ini, "metrics", "editheight", 16, 30);
  M.ScrollBarSize = ReadInt(Ini, "metrics", "scrollbarsize", 12, 24);
  M.MenuItemHeight = ReadInt(Ini, "metrics", "menuitemheight", 16, 30);
  M.MenuSeparator = ReadInt(Ini, "metrics", "menuseparator", 3, 12);
  M.MenuBarHeight = ReadInt(Ini, "metrics", "menubarheight", 16, 30);
  M.TabHeight = ReadInt(Ini, "metrics", "tabheight", 16, 30);
  M.StatusBarHeight = ReadInt(Ini, "metrics", "statusbarheight", 16, 30);
  M.FontHeight = ReadInt(Ini, "metrics", "fontheight", 13, 14);
  M.CaptionFontHeight = ReadInt(Ini, "metrics", "captionfontheight", 13, 14);
  M.HintFontHeight = ReadInt(Ini, "metrics", "hintfontheight", 13, 14);
}

}  // namespace

// Identity is checked first: number must be 1..10 and skinname non-empty. Author, email, url and
// comment may be absent and are then empty.
TSkinTheme LoadTheme(TMemIniFile* Ini) {
  TSkinTheme t;
  t.Number = ReadInt(Ini, "identity", "number", 1, 10);
  t.SkinName = Ini->ReadString("identity", "skinname", "");
  if (t.SkinName.empty()) Bad("identity", "skinname", "missing");
  t.Author = Ini->ReadString("identity", "author", "");
  t.Email = Ini->ReadString("identity", "email", "");
  t.Url = Ini->ReadString("identity", "url", "");
  t.Comment = Ini->ReadString("identity", "comment", "");
  ReadPalette(Ini, t.Palette);
  t.Material = ReadWord<TSkinMaterial>(Ini, "material", "kind", kMaterials);
  t.Strength = ReadInt(Ini, "material", "strength", 0, 64);
  t.Split = ReadInt(Ini, "material", "split", 1, 1023);
  ReadMetrics(Ini, t.Metrics);
  // "picture" takes priority over the effect words. When it is chosen, InactiveEffect is not read
  // and keeps its struct default.
  const String look = Ini->ReadString("inactive", "look", "");
  t.InactivePicture = look == "picture";
  if (!t.InactivePicture) t.InactiveEffect = ReadWord<TbsSkinEffect>(Ini, "inactive", "look", bsSkinEffectWords);
  t.Morphing = ReadInt(Ini, "transitions", "morphing", 0, 1) == 1;
  t.MorphKind = ReadWord<TbsMorphKind>(Ini, "transitions", "morphkind", bsMorphKindWords);
  ReadLook(Ini, t.Look);
  return t;
}

// A missing file is reported by its name before any key is read.
TSkinTheme LoadThemeFile(const String& FileName) {
  if (!FileExists(FileName)) throw EConvertError("theme " + FileName + " does not exist");
  TMemIniFile ini(FileName);
  return LoadTheme(&ini);
}
