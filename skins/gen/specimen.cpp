/*
 * Builds the specimen window: a sizeable form with a skin form, a main menu bar holding a skin
 * chooser, a toolbar, a status bar, a two-tab page control of skinned and plain controls, and a
 * side panel. Every control made through Make, plus the tab sheets and the menu bar, is kept in
 * FParts. SetSkin can then hand one skin data object to the skin form and to each part that
 * accepts it. Items in the skin chooser carry tags 1 to N. Clicking one checks it through
 * CheckSkinItem and passes its number to OnSkinChosen when that is set.
 */
#include "skins/gen/specimen.h"

#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckcombobox.h"
#include "skin/controls/skinchecklistbox.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinframedlabel.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinheader.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinlistbox.h"
#include "skin/controls/skinlistview.h"
#include "skin/controls/skinmemo.h"
#include "skin/controls/skinmenuspeedbutton.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinrichedit.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/skinsplitter.h"
#include "skin/controls/skinstatusbar.h"
#include "skin/controls/skintoolbar.h"
#include "skin/controls/skintreeview.h"
#include "skin/controls/slider.h"
#include "skin/controls/scrollbar.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/menus/skinmainmenubar.h"

namespace {

// The application shows its own plain edits on white with dark blue text.
constexpr TColor kPlainEditColor = clWhite;
constexpr TColor kPlainEditText = TColor(0x800000);

// The item is owned by Owner but placed in the menu under Parent.
TMenuItem* AddItem(TComponent* Owner, TMenuItem* Parent, const String& Caption) {
  auto* item = new TMenuItem(Owner);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

// A 16 x 16 tool picture: a dark square with a light inset, on the
// transparent colour.
void ToolGlyph(TBitmap& B, int32_t Inset) {
  // For example, Inset 2 gives a light 8 x 8 square from 4 to 12, and Inset 5 gives a 2 x 2 square
  // from 7 to 9. The dark 12 x 12 square is the same for every inset.
  B.SetPixelFormat(TPixelFormat::pf24bit);
  B.SetSize(16, 16);
  B.Canvas()->Brush()->SetColor(clFuchsia);
  B.Canvas()->FillRect(TRect{0, 0, 16, 16});
  B.Canvas()->Brush()->SetColor(TColor(0x404040));
  B.Canvas()->FillRect(TRect{2, 2, 14, 14});
  B.Canvas()->Brush()->SetColor(TColor(0xE0E0E0));
  B.Canvas()->FillRect(TRect{2 + Inset, 2 + Inset, 14 - Inset, 14 - Inset});
}

}  // namespace

const std::vector<String>& StoredSkinCaptions() {
  // A function-local static, built on the first call; the returned reference stays valid for the
  // rest of the program.
  static const std::vector<String> captions = {"Corona",
                                               "MacX",
                                               "MacX_II",
                                               "WinAqua",
                                               "Windows Classic",
                                               "Windows XP",
                                               "Windows XP (Green)",
                                               "Windows XP (Silver)",
                                               "Windows Vista / Windows 7",
                                               "Windows Dark"};
  return captions;
}

template <typename T>
T* TSpecimenForm::Make(TWinControl* Parent, int32_t X, int32_t Y, int32_t W, int32_t H) {
  auto* c = new T(this);
  c->SetParent(Parent);
  c->SetBounds(X, Y, W, H);
  FParts.push_back(c);
  return c;
}

TSpecimenForm::TSpecimenForm(TComponent* AOwner, const std::vector<String>& SkinNames) : TForm(AOwner) {
  SetBorderStyle(TBorderStyle::bsSizeable);
  SetCaption("Pictoval specimen");
  SetBounds(20, 20, 660, 500);
  // The skin form must exist before BuildMenus, because the menu bar is attached to it there.
  FSkinForm = new TbsSkinForm(this);
  BuildMenus(SkinNames);
  BuildBars();
  auto* body = Make<TbsSkinPanel>(this, 0, 0, 640, 380);
  body->SetAlign(TAlign::alClient);
  body->SetBorderStyle(TbsSkinBorderStyle::bvNone);
  body->SetCaption("");
  FPages = Make<TbsSkinPageControl>(body, 8, 8, 380, 330);
  const char* captions[2] = {"Controls", "Lists"};
  // Tab sheets are joined to the page control with SetPageControl instead of Make, but they are
  // still added to FParts.
  TbsSkinTabSheet* sheets[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    sheets[i] = new TbsSkinTabSheet(this);
    sheets[i]->SetPageControl(FPages);
    sheets[i]->SetCaption(captions[i]);
    FParts.push_back(sheets[i]);
  }
  BuildFirstSheet(sheets[0]);
  BuildSecondSheet(sheets[1]);
  // The "Controls" tab is shown first.
  FPages->SetActivePageIndex(0);
  BuildSide(body);
}

void TSpecimenForm::BuildMenus(const std::vector<String>& SkinNames) {
  auto* menu = new TbsSkinMainMenu(this);
  TMenuItem* file = AddItem(this, menu->Items(), "&File");
  file->SetName("File1");
  for (const char* c : {"&Open...", "&Save", "-", "E&xit"}) AddItem(this, file, c);
  TMenuItem* edit = AddItem(this, menu->Items(), "&Edit");
  edit->SetName("Edit1");
  for (const char* c : {"Cu&t", "&Copy", "&Paste"}) AddItem(this, edit, c);
  TMenuItem* settings = AddItem(this, menu->Items(), "&Settings");
  settings->SetName("Settings1");
  TMenuItem* skins = AddItem(this, settings, "Change &skin");
  // Tags start at 1: three names give tags 1, 2 and 3. A tag of 0 matches no item in
  // CheckSkinItem.
  for (size_t i = 0; i < SkinNames.size(); ++i) {
    TMenuItem* item = AddItem(this, skins, SkinNames[i]);
    item->SetRadioItem(true);
    item->SetTag(int32_t(i + 1));
    item->OnClick = [this](TObject* Sender) {
      // The skin number comes from the clicked item's tag, not from the loop index, so one handler
      // serves every item.
      const int32_t n = int32_t(static_cast<TMenuItem*>(Sender)->Tag());
      CheckSkinItem(n);
      if (OnSkinChosen) OnSkinChosen(n);
    };
    FSkinItems.push_back(item);
  }
  TMenuItem* help = AddItem(this, menu->Items(), "&Help");
  help->SetName("Help1");
  AddItem(this, help, "&About...");
  FMenuBar = new TbsSkinMainMenuBar(this);
  FMenuBar->SetParent(this);
  FMenuBar->SetAlign(TAlign::alTop);
  FMenuBar->SetSkinForm(FSkinForm);
  FMenuBar->SetMainMenu(menu);
  // Registers the bar with the skin form as well as giving the form to the bar.
  FSkinForm->SetMainMenuBar(FMenuBar);
  FParts.push_back(FMenuBar);
}

void TSpecimenForm::BuildBars() {
  auto* tools = Make<TbsSkinToolBar>(this, 0, 0, 640, 30);
  tools->SetAlign(TAlign::alTop);
  for (int32_t i = 0; i < 3; ++i) {
    // Three 25-pixel buttons at x 4, 30 and 56, with glyph insets 2, 3 and 4.
    auto* b = Make<TbsSkinSpeedButton>(tools, 4 + 26 * i, 3, 25, 22);
    TBitmap glyph;
    ToolGlyph(glyph, 2 + i);
    b->SetGlyph(&glyph);
    b->SetFlat(true);
  }
  // The menu speed button follows at x 86 with the smallest glyph square (inset 5).
  auto* menuButton = Make<TbsSkinMenuSpeedButton>(tools, 86, 3, 40, 22);
  TBitmap glyph;
  ToolGlyph(glyph, 5);
  menuButton->SetGlyph(&glyph);
  menuButton->SetFlat(true);
  auto* status = Make<TbsSkinStatusBar>(this, 0, 0, 640, 22);
  status->SetAlign(TAlign::alBottom);
  auto* panel = Make<TbsSkinStatusPanel>(status, 0, 0, 200, 20);
  // The left panel keeps 200 pixels; the "Ready" panel fills the rest of the bar.
  panel->SetAlign(TAlign::alLeft);
  panel->SetCaption("12 files selected");
  auto* rest = Make<TbsSkinStatusPanel>(status, 200, 0, 200, 20);
  rest->SetAlign(TAlign::alClient);
  rest->SetCaption("Ready");
}

void TSpecimenForm::BuildFirstSheet(TWinControl* Sheet) {
  Make<TbsSkinStdLabel>(Sheet, 10, 12, 90, 16)->SetCaption("Plain edit:");
  // A plain edit, coloured with the constants above, shown beside the skinned one for comparison.
  auto* plain = Make<TEdit>(Sheet, 110, 10, 120, 21);
  plain->SetColor(kPlainEditColor);
  plain->Font()->SetColor(kPlainEditText);
  plain->SetText("photo_####");
  Make<TbsSkinStdLabel>(Sheet, 10, 39, 90, 16)->SetCaption("Skinned edit:");
  Make<TbsSkinCustomEdit>(Sheet, 110, 37, 120, 21)->SetText("holiday");
  Make<TbsSkinStdLabel>(Sheet, 10, 66, 90, 16)->SetCaption("Quality:");
  auto* spin = Make<TbsSkinSpinEdit>(Sheet, 110, 64, 70, 21);
  spin->SetMaxValue(100);
  spin->SetValue(90);
  Make<TbsSkinStdLabel>(Sheet, 10, 93, 90, 16)->SetCaption("Format:");
  auto* combo = Make<TbsSkinComboBox>(Sheet, 110, 91, 120, 21);
  for (const char* s : {"JPEG", "PNG", "TIFF", "BMP"}) combo->Items()->Add(s);
  combo->SetItemIndex(0);
  const char* checks[3] = {"Keep the date", "Overwrite", "Disabled"};
  for (int32_t i = 0; i < 3; ++i) {
    // Three boxes at y 10, 34 and 58. Only the first is checked and only the third is disabled.
    auto* c = Make<TbsSkinCheckRadioBox>(Sheet, 245, 10 + 24 * i, 120, 20);
    c->SetCaption(checks[i]);
    c->SetChecked(i == 0);
    c->SetEnabled(i != 2);
  }
  auto* group = Make<TbsSkinGroupBox>(Sheet, 240, 84, 125, 76);
  group->SetCaption("Resize");
  for (int32_t i = 0; i < 2; ++i) {
    auto* r = Make<TbsSkinCheckRadioBox>(group, 10, 22 + 24 * i, 105, 20);
    // A radio box is both made radio and pointed at the "radiobox" skin section.
    r->SetRadio(true);
    r->SetSkinDataName("radiobox");
    r->SetCaption(i == 0 ? "Percent" : "Pixels");
    r->SetChecked(i == 0);
  }
  auto* gauge = Make<TbsSkinGauge>(Sheet, 10, 130, 220, 20);
  gauge->SetMaxValue(100);
  gauge->SetValue(60);
  auto* slider = Make<TbsSkinSlider>(Sheet, 10, 160, 220, 28);
  slider->SetMaxValue(10);
  slider->SetValue(4);
  auto* track = Make<TbsSkinSlider>(Sheet, 330, 170, 30, 90);
  track->SetOrientation(TbsSliderOrientation::soVertical);
  track->SetBounds(330, 170, 30, 90);
  track->SetOptions(TbsSliderOptions{TbsSliderOption::soShowPoints});
  track->SetMaxValue(8);
  track->SetValue(3);
  auto* panel = Make<TbsSkinPanel>(Sheet, 10, 200, 220, 60);
  panel->SetCaption("Panel");
  Make<TbsSkinButton>(Sheet, 10, 270, 90, 25)->SetCaption("Skinned");
  Make<TButton>(Sheet, 110, 270, 90, 25)->SetCaption("Plain");
  // a line shape divides across; a box shape would draw an upright line, a dot at this height
  auto* bevel = Make<TbsSkinBevel>(Sheet, 240, 170, 80, 4);
  bevel->SetShape(TBevelShape::bsTopLine);
  bevel->SetDividerMode(true);
}

void TSpecimenForm::BuildSecondSheet(TWinControl* Sheet) {
  auto* list = Make<TbsSkinListBox>(Sheet, 10, 10, 110, 90);
  for (const char* s : {"beach.jpg", "city.png", "forest.tif", "lake.bmp", "road.jpg", "snow.png"})
    list->Items()->Add(s);
  list->SetItemIndex(1);
  auto* checks = Make<TbsSkinCheckListBox>(Sheet, 130, 10, 110, 90);
  for (const char* s : {"Rotate", "Flip", "Crop", "Sharpen"}) checks->Items()->Add(s);
  checks->SetChecked(0, true);
  auto* memo = Make<TbsSkinMemo>(Sheet, 250, 10, 115, 90);
  memo->SetText("A memo of\r\nthree lines\r\nof text");
  auto* checkCombo = Make<TbsSkinCheckComboBox>(Sheet, 10, 110, 160, 21);
  for (const char* s : {"Name", "Date", "Size"}) checkCombo->Items()->Add(s);
  auto* header = Make<TbsSkinHeaderControl>(Sheet, 180, 110, 185, 24);
  for (const char* t : {"Name", "Size", "Type"}) {
    THeaderSection* s = header->Sections()->Add();
    s->SetText(t);
    // Three 60-pixel sections fill 180 of the header's 185 pixels.
    s->SetWidth(60);
  }
  auto* tree = Make<TbsSkinCustomTreeView>(Sheet, 10, 142, 170, 110);
  TTreeNode* root = tree->Items()->Add(nullptr, "Pictures");
  for (const char* s : {"2024", "2025", "2026"}) tree->Items()->AddChild(root, s);
  // Expand(false) opens only the root, showing its three children.
  root->Expand(false);
  auto* view = Make<TbsSkinCustomListView>(Sheet, 190, 142, 175, 110);
  view->SetViewStyle(TViewStyle::vsReport);
  for (const char* c : {"Name", "Size"}) {
    TListColumn* col = view->Columns()->Add();
    col->SetCaption(c);
    col->SetWidth(80);
  }
  for (int32_t i = 0; i < 4; ++i) {
    TListItem* item = view->Items()->Add();
    item->SetCaption("image " + IntToStr(i + 1));
    // The sizes read 120, 240, 360 and 480 KB.
    item->SubItems()->Add(IntToStr(120 * (i + 1)) + " KB");
  }
  auto* rich = Make<TbsSkinRichEdit>(Sheet, 10, 262, 355, 36);
  rich->SetSkinSupport(true);
  rich->SetText("A rich edit of plain text.");
}

void TSpecimenForm::BuildSide(TWinControl* Parent) {
  // The splitter sits in the gap between the page control (ending at x 388) and the side panel
  // (starting at x 408). With alNone it keeps these bounds.
  auto* splitter = Make<TbsSkinSplitter>(Parent, 396, 8, 6, 330);
  splitter->SetAlign(TAlign::alNone);
  auto* side = Make<TbsSkinPanel>(Parent, 408, 8, 230, 330);
  side->SetCaption("");
  // The vertical bar gets both its kind and the "vscrollbar" skin section, then its bounds again
  // at 19 x 150.
  auto* v = Make<TbsSkinScrollBar>(side, 200, 10, 19, 150);
  v->SetKind(TScrollBarKind::sbVertical);
  v->SetSkinDataName("vscrollbar");
  v->SetBounds(200, 10, 19, 150);
  v->SetRange(0, 100, 30, 20);
  auto* h = Make<TbsSkinScrollBar>(side, 10, 170, 190, 19);
  h->SetRange(0, 100, 60, 20);
  auto* lower = Make<TbsSkinGauge>(side, 10, 200, 190, 20);
  lower->SetMaxValue(100);
  lower->SetValue(25);
  Make<TbsSkinButton>(side, 10, 230, 90, 25)->SetCaption("Convert");
  auto* off = Make<TbsSkinButton>(side, 110, 230, 90, 25);
  off->SetCaption("Disabled");
  off->SetEnabled(false);
  // The group box spans 10 to 190 across, so the vertical bar at x 200 stays clear of it.
  auto* rim = Make<TbsSkinGroupBox>(side, 10, 10, 180, 150);
  rim->SetCaption("Options");
  const char* boxes[3] = {"Grayed", "Checked", "Unchecked"};
  for (int32_t i = 0; i < 3; ++i) {
    auto* c = Make<TbsSkinCheckRadioBox>(rim, 10, 24 + 24 * i, 150, 20);
    c->SetCaption(boxes[i]);
    c->SetAllowGrayed(true);
    // Index 0 is grayed, 1 checked and 2 unchecked. Grayed needs AllowGrayed, which is set just
    // before.
    c->SetState(i == 0 ? TCheckBoxState::cbGrayed : i == 1 ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked);
  }
  auto* radio = Make<TbsSkinCheckRadioBox>(rim, 10, 96, 150, 20);
  radio->SetRadio(true);
  radio->SetSkinDataName("radiobox");
  radio->SetCaption("Radio, disabled");
  radio->SetEnabled(false);
}

void TSpecimenForm::SetSkin(TbsSkinData* Skin) {
  // Goes to the skin form first, then to every part that implements IbsSkinAware. Plain controls
  // such as TEdit and TButton fail the cast and are skipped.
  FSkinForm->SetSkinData(Skin);
  for (TControl* c : FParts)
    if (auto* aware = dynamic_cast<IbsSkinAware*>(c)) aware->SetSkinData(Skin);
}

void TSpecimenForm::CheckSkinItem(int32_t N) {
  // Checks only the item whose tag is N. If N matches no tag, every item ends unchecked.
  for (size_t i = 0; i < FSkinItems.size(); ++i) FSkinItems[i]->SetChecked(int32_t(i + 1) == N);
}
