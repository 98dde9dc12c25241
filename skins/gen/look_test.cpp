// How the generated skins look through the real controls: every state of a
// control is visible, no key colour survives, every control repaints its
// whole rectangle, the skins differ from one another, and the specimen
// survives switching through all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/gui/gdi.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/skinobjects.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinprogressdialog.h"
#include "skin/engine/form/skinform.h"
#include "platform/vcl/menus.h"
#include "skin/engine/menus/skinmenus.h"
#include "skin/engine/form/skinhint.h"
#include "skins/gen/lint.h"
#include "skins/gen/readability.h"
#include "skins/gen/sheets.h"
#include "platform/gui/win_readback.h"
#include "skins/gen/sheets_controls.h"
#include "skins/gen/sheets_live.h"
#include "skins/gen/specimen.h"
#include "skins/gen/theme.h"
#include "skin/engine/data/skinimage.h"

namespace {

constexpr TRgb kKey{255, 0, 255};

String SknFile(int32_t N) { return SKINS_BUILD_DIR "/skn/" + IntToStr(N) + ".skn"; }

int32_t CountOf(const TRaster& R, TRgb C) {
  int32_t n = 0;
  for (int32_t y = 0; y < R.Height(); ++y)
    for (int32_t x = 0; x < R.Width(); ++x) n += R.At(x, y) == C;
  return n;
}

class TLookTest : public TVclTest {
 public:
  void Load(int32_t N) {
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SknFile(N));
    ASSERT_TRUE(Skin.LoadCompressedStoredSkin(&container)) << N;
  }
  TbsSkinData Skin{nullptr};
};

class SkinLook : public TLookTest, public ::testing::WithParamInterface<int> {};
class SkinSwitch : public TLookTest {};
class SkinLeftButtons : public TLookTest {};
class SkinDistinct : public TLookTest {};
class SkinReadable : public TLookTest {};

// On screen: it and every parent visible.
bool Showing(TControl* C) {
  for (; C != nullptr; C = C->Parent())
    if (!C->Visible()) return false;
  return true;
}

// Per mille of the pixels of two same-size pictures, Margin pixels in from
// their edges, that differ by a delta E of 10 or more.
int32_t DifferingPerMille(const TRaster& A, const TRaster& B, int32_t Margin) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return 1000;
  int64_t n = 0, all = 0;
  for (int32_t y = Margin; y < A.Height() - Margin; ++y)
    for (int32_t x = Margin; x < A.Width() - Margin; ++x, ++all) n += DeltaE(A.At(x, y), B.At(x, y)) >= 10;
  return all > 0 ? int32_t(n * 1000 / all) : 0;
}

// Whether hot, pressed and disabled are told apart from normal.
bool ShowsItsStates(const String& Kind) {
  for (const char* k : {"button", "speed button", "check box", "radio button", "scroll bar"})
    if (Kind == k) return true;
  return false;
}

// No state of any control, at either size, leaves the key colour behind;
// the hot, pressed and disabled looks of the controls that have them differ
// from normal on at least 2 % of the control's pixels by a delta E of 10 or
// more, at the designed size and at the larger one.
TEST_P(SkinLook, ControlStatesAreVisibleAndUnkeyed) {
  Load(GetParam());
  TEffectsOff off(Skin);
  for (const String& kind : ControlKinds())
    for (bool larger : {false, true}) {
      SCOPED_TRACE(kind + (larger ? " larger" : ""));
      const std::vector<TStateShot> states = ControlStates(Skin, kind, larger);
      ASSERT_FALSE(states.empty());
      for (const TStateShot& s : states) {
        EXPECT_EQ(CountOf(s.Pixels, kKey), 0) << s.Name;
        if (ShowsItsStates(kind) && (s.Name == "hot" || s.Name == "pressed" || s.Name == "disabled")) {
          EXPECT_GE(DifferingPerMille(states.front().Pixels, s.Pixels, kStateMargin), 20) << s.Name;
        }
      }
    }
}

// A push button wider and taller than its picture keeps its edges whole:
// each of the rows of its top and bottom edges is one colour along the
// middle of the button, with no seam where the picture's middle repeats.
TEST_P(SkinLook, AWideButtonsEdgesHaveNoSeam) {
  Load(GetParam());
  TEffectsOff off(Skin);
  for (const TStateShot& s : ControlStates(Skin, "button", true)) {
    if (s.Name == "focused") continue;  // the dotted focus runs inside the edge
    SCOPED_TRACE(s.Name);
    const TRaster& p = s.Pixels;
    const int32_t left = kStateMargin, right = p.Width() - kStateMargin, top = kStateMargin,
                  bottom = p.Height() - kStateMargin;
    const int32_t middle = (left + right) / 2, reach = (right - left) / 4;
    for (int32_t y : {top, top + 1, top + 2, bottom - 3, bottom - 2, bottom - 1})
      for (int32_t x = middle - reach; x < middle + reach; ++x)
        if (p.At(x, y) != p.At(middle, y)) {
          ADD_FAILURE() << "row " << y - top << " of the edge changes at x " << x - left;
          break;
        }
  }
}

// The row beside the tabs is chrome, not page: the selected tab, coloured as
// its page, stands out from the row also where panels cover the page.
TEST_P(SkinLook, TheSelectedTabStandsOutFromItsRow) {
  Load(GetParam());
  TEffectsOff off(Skin);
  std::unique_ptr<TSpecimenForm> form = MakeSpecimen(Skin);
  SpecimenPixels(*form, Skin, false);
  TbsSkinPageControl* pages = form->Pages();
  const TRaster px = LiveWindowRaster(pages->Handle(), false);
  const TRect active = pages->GetTabRect(pages->TabIndex());
  const TRect last = pages->GetTabRect(pages->PageCount() - 1);
  const TRgb tab = px.At(active.Left + 4, active.Bottom - 2);
  const TRgb row = px.At(last.Right + 8, (last.Top + last.Bottom) / 2);
  EXPECT_GE(DeltaE(tab, row), 3) << "skin " << GetParam();
}

// A shaped frame is painted to the edge of its region at every corner, and
// what the region leaves out shows what lies under the window (the sheet's
// paper), never a left-over of an earlier frame or an unpainted surface.
TEST_P(SkinLook, AShapedFrameFillsItsRegionToTheCorners) {
  Load(GetParam());
  TEffectsOff off(Skin);
  std::unique_ptr<TSpecimenForm> form = MakeSpecimen(Skin);
  SpecimenPixels(*form, Skin, false);
  SpecimenPixels(*form, Skin, true);
  // the frame painted over the sentinel shows what it leaves unpainted
  HDC dc = GetWindowDC(form->Handle());
  HBRUSH brush = CreateSolidBrush(RGB(kSentinelColour.R, kSentinelColour.G, kSentinelColour.B));
  FillRect(dc, TRect{0, 0, form->Width(), form->Height()}, brush);
  DeleteObject(brush);
  ReleaseDC(form->Handle(), dc);
  const TRaster px = SpecimenPixels(*form, Skin, true);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(form->Handle(), rgn), ERROR);
  TRect window, client;
  GetWindowRect(form->Handle(), &window);
  GetClientRect(form->Handle(), &client);
  const TPoint at = form->ClientToScreen(TPoint{0, 0});
  OffsetRect(client, at.X - window.Left, at.Y - window.Top);
  constexpr int32_t n = 12;
  int32_t outside = 0, unpainted = 0, shown = 0;
  for (int32_t x0 : {0, px.Width() - n})
    for (int32_t y0 : {0, px.Height() - n})
      for (int32_t y = y0; y < y0 + n; ++y)
        for (int32_t x = x0; x < x0 + n; ++x) {
          if (PtInRect(client, TPoint{x, y})) continue;
          if (PtInRegion(rgn, x, y)) {
            unpainted += px.At(x, y) == kSentinelColour;
          } else {
            ++outside;
            shown += px.At(x, y) != kPaper;
          }
        }
  DeleteObject(rgn);
  // a skin without a mask keeps the whole rectangle
  EXPECT_EQ(outside > 0, !Skin.MaskPicture->Empty());
  EXPECT_EQ(unpainted, 0);
  EXPECT_EQ(shown, 0);
}

// A rounded popup or hint window is cut to its theme's curve at any size:
// the corner parts hold the whole curve, so it is neither stretched nor lost
// inside the items area, which the region takes whole.
template <class D>
void ExpectCutToItsCurve(TbsSkinData& Skin, const D& Data, const TRect& Client, int32_t Radius, const char* What) {
  TBitmap* picture = SkinActivePicture(&Skin, Data.WindowPictureIndex);
  TBitmap* mask = SkinActivePicture(&Skin, Data.MaskPictureIndex);
  ASSERT_NE(picture, nullptr) << What;
  ASSERT_EQ(mask != nullptr, Radius > 0) << What;
  if (mask == nullptr) return;
  const int32_t pw = picture->Width(), ph = picture->Height(), w = 3 * pw, h = 3 * ph;
  const auto moved = [&](TPoint P, bool X, bool Y) { return TPoint{P.X + (X ? w - pw : 0), P.Y + (Y ? h - ph : 0)}; };
  HRGN rgn = nullptr;
  RegionFromSkinMask(rgn, Data.LeftTopPoint, Data.RightTopPoint, Data.LeftBottomPoint, Data.RightBottomPoint, Client,
                     Data.LeftTopPoint, moved(Data.RightTopPoint, true, false),
                     moved(Data.LeftBottomPoint, false, true), moved(Data.RightBottomPoint, true, true),
                     TRect{Client.Left, Client.Top, Client.Right + w - pw, Client.Bottom + h - ph}, mask, w, h);
  ASSERT_NE(rgn, nullptr) << What;
  const TInside shape = RoundRectShape(0, 0, w, h, {Radius, Radius, Radius, Radius});
  int32_t wrong = 0, cut = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool kept = PtInRegion(rgn, x, y);
      wrong += kept != (Coverage(shape, x, y) >= 32);
      cut += !kept;
    }
  DeleteObject(rgn);
  EXPECT_EQ(wrong, 0) << What;
  EXPECT_GE(cut, 4) << What;  // a pixel at least off every corner
}

TEST_P(SkinLook, RoundedPopupAndHintWindowsAreCutToTheirCurve) {
  Load(GetParam());
  const String themes = SKINS_THEMES_DIR;
  const TSkinTheme theme = LoadThemeFile(themes + (GetParam() < 10 ? "/0" : "/") + IntToStr(GetParam()) + ".ini");
  ExpectCutToItsCurve(Skin, Skin.PopupWindowData, Skin.PopupWindowData.ItemsRect, theme.Look.Menu.WindowRadius,
                      "popup");
  ExpectCutToItsCurve(Skin, Skin.HintWindowData, Skin.HintWindowData.ClientRect, theme.Look.HintRadius, "hint");
}

TRgb RgbOf(TColor C) {
  const uint32_t v = uint32_t(ColorToRGB(C));
  return TRgb{uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF)};
}

// The page's label rows show the skin's standard label: its text in the
// "stdlabel" section's colour and, disabled, embossed in the skin's shadow,
// which reads on the content face as the platform's grey text does.
TEST_P(SkinLook, TheStdLabelShowsTheSkinsTextAndAReadableDisabledLook) {
  Load(GetParam());
  TEffectsOff off(Skin);
  const int32_t index = SkinDescriptionIndex(&Skin, "stdlabel");
  ASSERT_GE(index, 0);
  auto* section = dynamic_cast<TbsDataSkinStdLabelControl*>(Skin.ControlDescriptions[size_t(index)].get());
  ASSERT_NE(section, nullptr);
  const TRgb shadow = RgbOf(Skin.SkinColors.CBtnShadow);
  EXPECT_GE(ContrastRatio100(shadow, RgbOf(Skin.SkinColors.CBtnFace)), 225);
  const std::vector<TStateShot> states = ControlStates(Skin, "std label", false);
  ASSERT_FALSE(states.empty());
  EXPECT_GT(CountOf(states.front().Pixels, RgbOf(section->FontColor)), 0);
  EXPECT_GT(CountOf(states.back().Pixels, shadow), 0) << states.back().Name;
}

// Every text of every control on the controls page, in each state at both
// sizes, stands off its ground: 4.5:1, 3:1 disabled.
TEST_P(SkinLook, EveryTextStandsOffItsGround) {
  Load(GetParam());
  for (const TReadabilityFault& f : ControlsReadability(Skin))
    ADD_FAILURE() << "skin " << GetParam() << ", " << Describe(f);
}

// A skin planted with light grey memo text on the white field is caught, the
// memo named in each of its states; the skin as built passes.
TEST_F(SkinReadable, APlantedPaleMemoIsNamedInEachState) {
  Load(9);
  EXPECT_TRUE(ControlsReadability(Skin, "memo").empty());
  const int32_t index = SkinDescriptionIndex(&Skin, "memo");
  ASSERT_GE(index, 0);
  auto* memo = dynamic_cast<TbsDataSkinMemoControl*>(Skin.ControlDescriptions[size_t(index)].get());
  ASSERT_NE(memo, nullptr);
  memo->FontColor = memo->ActiveFontColor = TColor(RGB(200, 200, 200));
  memo->BGColor = memo->ActiveBGColor = TColor(RGB(255, 255, 255));
  std::set<String> named;
  for (const TReadabilityFault& f : ControlsReadability(Skin, "memo")) {
    named.insert(f.Where);
    EXPECT_EQ(f.Ink, (TRgb{200, 200, 200})) << Describe(f);
    EXPECT_EQ(f.Ground, (TRgb{255, 255, 255})) << Describe(f);
    EXPECT_LT(f.Ratio100, 200) << Describe(f);
  }
  for (const char* state : {"normal", "hot", "pressed", "focused"})
    EXPECT_EQ(named.count(String("memo 110 x 80, ") + state), 1u) << state;
}

// The skin's progress dialog shown at 40 %.
void ShowProgress(TbsSkinProgressDialog& Progress, TbsSkinData& Skin) {
  Progress.SetSkinData(&Skin);
  Progress.SetCtrlSkinData(&Skin);
  Progress.Execute(true);
  Progress.SetValue(40);
  PumpLive();
}

// Text drawn while Draw runs, the runs in one of the Disabled colours judged
// at the disabled bound.
void JudgeDrawn(const std::function<void()>& Draw, const String& Where, const std::vector<COLORREF>& Disabled,
                std::vector<TReadabilityFault>& Faults) {
  TInkRecorder recorder;
  Draw();
  for (const TTextInk& ink : recorder.Take())
    JudgeInks({ink}, Where, std::find(Disabled.begin(), Disabled.end(), ink.Color) != Disabled.end(), Faults);
}

// Beyond the controls page, every text of the skin reads: a popup menu with
// a hot, a disabled and a submenu item (the disabled one at 3:1), hints of
// one and two lines, the specimen window with both frames, active and
// inactive, and the message and progress dialogs.
TEST_P(SkinLook, MenusHintsFramesAndDialogsRead) {
  Load(GetParam());
  TEffectsOff off(Skin);
  std::vector<TReadabilityFault> faults;
  std::unique_ptr<TSpecimenForm> form = MakeSpecimen(Skin);
  TPopupMenu popup(nullptr);
  for (const char* caption : {"&Open...", "&Print", "&Recent"}) {
    auto* item = new TMenuItem(&popup);
    item->SetCaption(caption);
    popup.Items()->Add(item);
  }
  popup.Items()->Items(1)->SetEnabled(false);
  auto* recent = new TMenuItem(&popup);
  recent->SetCaption("holiday.jpg");
  popup.Items()->Items(2)->Add(recent);
  TbsSkinMenu menu(nullptr, form.get());
  std::vector<COLORREF> disabled;
  for (const auto& o : Skin.SkinObjects)
    if (auto* item = dynamic_cast<TbsDataSkinMenuItem*>(o.get()))
      disabled.push_back(COLORREF(ColorToRGB(item->UnEnabledFontColor)));
  JudgeDrawn(
      [&] {
        menu.Popup(nullptr, &Skin, false, popup.Items(), TRect{40, 40, 40, 40}, 0);
        for (uint32_t key : {40u, 40u, 40u, 39u}) menu.LastWindow()->ProcessKey(key);
        PumpLive();
      },
      "popup menu", disabled, faults);
  menu.CloseMenu();
  // the hint settings are looked up on the main form
  TCustomForm* main = Application->MainForm();
  if (main == nullptr) {
    TForm* host = nullptr;
    Application->CreateForm(host);
    main = host;
  }
  auto settings = std::make_unique<TbsSkinHint>(main);
  settings->SetSkinData(&Skin);
  TbsSkinHintWindow hint(nullptr);
  JudgeDrawn(
      [&] {
        for (const char* text : {"Close", "Rename the selected files\nwith the pattern"}) {
          hint.ActivateHint(TRect{100, 100, 100, 100}, text);
          hint.Repaint();
          PumpLive();
        }
      },
      "hint", {}, faults);
  for (bool skinned : {false, true}) {
    SpecimenPixels(*form, Skin, skinned);
    for (TReadabilityFault& f : WindowReadability(form.get(), skinned ? "specimen, skinned frame" : "specimen"))
      faults.push_back(f);
  }
  TbsSkinMessage message(nullptr);
  message.SetSkinData(&Skin);
  message.SetCtrlSkinData(&Skin);
  std::unique_ptr<TbsMessageForm> dialog(
      message.CreateMessageForm("Replace the existing files?", TMsgDlgType::mtConfirmation,
                                TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}));
  dialog->Show();
  PumpLive();
  for (TReadabilityFault& f : WindowReadability(dialog.get(), "message dialog")) faults.push_back(f);
  // the specimen's skinned frame while the dialog is the active window
  JudgeDrawn([&] { RedrawWindow(form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW); },
             "specimen, inactive frame", {}, faults);
  dialog.reset();
  TbsSkinProgressDialog progress(nullptr);
  ShowProgress(progress, Skin);
  ASSERT_NE(progress.Window(), nullptr);
  for (TReadabilityFault& f : WindowReadability(progress.Window(), "progress dialog")) faults.push_back(f);
  for (const TReadabilityFault& f : faults) ADD_FAILURE() << "skin " << GetParam() << ", " << Describe(f);
}

INSTANTIATE_TEST_SUITE_P(EverySkin, SkinLook, ::testing::Range(1, 11));

// Every showing part of Window, its rectangle on the window surface first
// filled with the sentinel colour, repaints all of it: answers the sentinel
// pixels left after one repaint of the window.
int32_t SentinelLeft(TWinControl& Window, const std::vector<TControl*>& Parts) {
  TRect window;
  GetWindowRect(Window.Handle(), &window);
  HDC dc = GetWindowDC(Window.Handle());
  HBRUSH brush = CreateSolidBrush(RGB(kSentinelColour.R, kSentinelColour.G, kSentinelColour.B));
  for (TControl* part : Parts) {
    if (!Showing(part)) continue;
    const TPoint p = part->ClientToScreen(TPoint{0, 0});
    const TRect r{p.X - window.Left, p.Y - window.Top, p.X - window.Left + part->Width(),
                  p.Y - window.Top + part->Height()};
    FillRect(dc, r, brush);
  }
  DeleteObject(brush);
  ReleaseDC(Window.Handle(), dc);
  RedrawWindow(Window.Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
  PumpLive();
  return CountOf(LiveWindowRaster(Window.Handle(), true), kSentinelColour);
}

int32_t SentinelLeft(TSpecimenForm& Form) { return SentinelLeft(Form, Form.Parts()); }

// Window and every control on it, however deep.
std::vector<TControl*> EveryPart(TWinControl* Window) {
  std::vector<TControl*> parts{Window};
  for (size_t i = 0; i < parts.size(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(parts[i]))
      for (int32_t c = 0; c < w->ControlCount(); ++c) parts.push_back(w->Controls(c));
  return parts;
}

// The message dialogs and the progress dialog repaint every part of
// themselves in every skin.
TEST_P(SkinLook, DialogsRepaintEveryPart) {
  Load(GetParam());
  TEffectsOff off(Skin);
  TbsSkinMessage message(nullptr);
  message.SetSkinData(&Skin);
  message.SetCtrlSkinData(&Skin);
  using B = TMsgDlgBtn;
  for (TMsgDlgType kind : {TMsgDlgType::mtInformation, TMsgDlgType::mtConfirmation, TMsgDlgType::mtError}) {
    std::unique_ptr<TbsMessageForm> f(
        message.CreateMessageForm("Replace the existing files?", kind, TMsgDlgButtons{B::mbYes, B::mbNo, B::mbCancel}));
    f->Show();
    PumpLive();
    EXPECT_EQ(SentinelLeft(*f, EveryPart(f.get())), 0) << int(kind);
  }
  TbsSkinProgressDialog progress(nullptr);
  ShowProgress(progress, Skin);
  ASSERT_NE(progress.Window(), nullptr);
  EXPECT_EQ(SentinelLeft(*progress.Window(), EveryPart(progress.Window())), 0);
}

// The specimen goes through the ten skins and back to the first, in both
// frame modes; after each switch every part repaints its rectangle and no
// key colour shows.
TEST_F(SkinSwitch, EveryPartRepaintsAfterEachSwitch) {
  Load(1);
  TEffectsOff off(Skin);
  std::unique_ptr<TSpecimenForm> form = MakeSpecimen(Skin);
  for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}) {
    SCOPED_TRACE(n);
    Load(n);
    for (bool skinned : {false, true}) {
      EXPECT_EQ(CountOf(SpecimenPixels(*form, Skin, skinned), kKey), 0) << skinned;
      EXPECT_EQ(SentinelLeft(*form), 0) << skinned;
    }
  }
}

// Any two skins differ by a delta E of 10 or more on at least 5 % of the
// specimen's pixels with the native frame and 10 % with the skinned one.
TEST_F(SkinDistinct, EveryPairOfSpecimensDiffers) {
  Load(1);
  TEffectsOff off(Skin);
  std::unique_ptr<TSpecimenForm> form = MakeSpecimen(Skin);
  std::vector<TRaster> shots[2];
  for (int32_t n = 1; n <= 10; ++n) {
    Load(n);
    for (int32_t frame = 0; frame < 2; ++frame) shots[frame].push_back(SpecimenPixels(*form, Skin, frame == 1));
  }
  const int32_t bound[2] = {50, 100};
  for (int32_t frame = 0; frame < 2; ++frame)
    for (size_t a = 0; a < shots[frame].size(); ++a)
      for (size_t b = a + 1; b < shots[frame].size(); ++b)
        EXPECT_GE(DifferingPerMille(shots[frame][a], shots[frame][b], 0), bound[frame])
            << "skins " << a + 1 << " and " << b + 1 << (frame == 1 ? ", skinned frame" : ", native frame");
}

// With the caption buttons on the left the system-menu button sits at the
// right end of the caption and keeps its distance from the right edge at
// any width.
TEST_F(SkinLeftButtons, SystemMenuFollowsTheRightEdge) {
  for (int32_t n : {2, 3}) {
    Load(n);
    ASSERT_TRUE(Skin.FormInfo.ButtonsInLeft) << n;
    TForm form(nullptr);
    form.SetBorderStyle(TBorderStyle::bsSizeable);
    auto* sf = new TbsSkinForm(&form);
    sf->SetSkinData(&Skin);
    form.Show();
    const int32_t pw = Skin.MainPicture->Width();
    for (int32_t w : {pw, 2 * pw, sf->GetMinWidth()}) {
      form.SetBounds(40, 40, w, 200);
      PumpLive();
      TbsSkinStdButtonObject* sys = nullptr;
      for (int32_t i = 0; i < sf->ObjectCount(); ++i)
        if (auto* b = dynamic_cast<TbsSkinStdButtonObject*>(sf->Objects(i));
            b != nullptr && b->FButtonCommand == TbsStdCommand::cmSysMenu)
          sys = b;
      ASSERT_NE(sys, nullptr);
      EXPECT_EQ(w - sys->FBounds.Right, pw - sys->FNormalRect.Right) << "skin " << n << " at " << w;
    }
  }
}

}  // namespace
