// The real main window used as a desktop user does, on real windows: the
// SDL2 backend under a private X server, every key, wheel turn and outside
// resize sent through XTest or the X server. The screen at each step is kept
// in output/ as main-window-*.png.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/convert/batchconverttab.h"
#include "app/convert/taborder_testing.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/main/bconvert.h"
#include "app/main/xvfb_road_testing.h"
#include "app/rename/batchrenametab.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/forms.h"
#include "shell/shelllist.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/skinpanel.h"
#include "skin/engine/form/skinform.h"

namespace {

using TStep = TRoadDriver::TStep;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

constexpr int32_t kScreenW = 1280, kScreenH = 1024;

std::vector<uint32_t> GrabScreen() {
  std::vector<uint32_t> px;
  gWorld->Input.Grab(0, 0, kScreenW, kScreenH, px);
  return px;
}

TRect OnScreen(TControl* C) {
  const TPoint p = C->ClientToScreen(TPoint{0, 0});
  return Bounds(p.X, p.Y, C->Width(), C->Height());
}

// Pixels of Before and After that differ inside R.
int32_t ChangedIn(const std::vector<uint32_t>& Before, const std::vector<uint32_t>& After, TRect R) {
  if (Before.size() != After.size() || Before.empty()) return 0;
  IntersectRect(R, R, TRect{0, 0, kScreenW, kScreenH});
  int32_t n = 0;
  for (int32_t y = R.Top; y < R.Bottom; ++y)
    for (int32_t x = R.Left; x < R.Right; ++x) {
      const size_t i = size_t(y) * kScreenW + size_t(x);
      n += (Before[i] & 0xFFFFFF) != (After[i] & 0xFFFFFF);
    }
  return n;
}

// Pictures with names the reader knows, in a folder of their own.
std::vector<String> WritePictures(const std::string& Dir, int32_t Count) {
  std::filesystem::create_directories(Dir);
  std::vector<String> paths;
  for (int32_t i = 0; i < Count; ++i) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(8, 6);
    const String path = Dir + "/picture" + (i < 10 ? "0" : "") + IntToStr(i) + ".bmp";
    b.SaveToFile(path);
    paths.push_back(path);
  }
  return paths;
}

class MainWindowInput : public TMainWindowXvfbTest {
 protected:
  void SetUp() override {
    TMainWindowXvfbTest::SetUp();
    if (!Ready()) return;
    RegisterBatchConvertTab();
    RegisterBatchRenameTab();
  }

  static TInputTabBase* Tab(TFrame* F) { return dynamic_cast<TInputTabBase*>(F); }

  // The window loaded with Count pictures in its file list and input list.
  std::vector<TStep> Loaded(TBatchConvert* Form, int32_t Count) {
    const std::string dir = Root.File("pictures");
    const std::vector<String> paths = WritePictures(dir, Count);
    return {[Form] { return Form->IsLoaded(); },
            [Form, dir, paths] {
              Tab(Form->ConvertTab())->OpenFolder(dir);
              Tab(Form->ConvertTab())->AddPathsToInputList(paths, 0);
              return true;
            },
            [Form, Count] { return Tab(Form->ConvertTab())->FileCount() == Count; }, Settled()};
  }

  void Run(const std::vector<TStep>& Steps) {
    TRoadDriver driver(Steps, HangCeilingMs());
    driver.Run();
    ASSERT_FALSE(driver.TimedOut()) << driver.Hang();
  }
};

// ---- Keyboard -----------------------------------------------------------------------------------

struct TVisit {
  String Name;
  int32_t Changed = 0;  // pixels of the focused control that changed as it took the focus
};

// Presses Tab (Shift+Tab when Back) until the focus is back on Start,
// recording each control reached and the change of its own pixels. Once the
// focus is back, the remaining steps are done at once.
std::vector<TStep> Walk(TBatchConvert* Form, TWinControl* Start, bool Back, std::vector<TVisit>& Out,
                        const std::string& Shots) {
  auto before = std::make_shared<std::vector<uint32_t>>();
  const auto round = [&Out, Start] { return !Out.empty() && Out.back().Name == Start->Name(); };
  std::vector<TStep> steps = {[&Out, Start] {
                                Out.clear();
                                Start->SetFocus();
                                return true;
                              },
                              Settled(150),
                              [before] {
                                *before = GrabScreen();
                                return true;
                              }};
  for (int32_t i = 0; i < 45; ++i) {
    steps.push_back([&Out, Start, Form, Back] {
      if (Out.empty() || Form->ActiveControl() != Start) Press("Tab", Back);
      return true;
    });
    steps.push_back(NamedStep("the press handled and painted, then 150 ms",
                              [round, settled = Settled(150)] { return round() || settled(); }));
    steps.push_back([round, &Out, Form, before, Shots] {
      if (round()) return true;
      TWinControl* c = Form->ActiveControl();
      if (c == nullptr) return true;
      std::vector<uint32_t> now = GrabScreen();
      TRect r = OnScreen(c);
      InflateRect(r, 2, 2);
      Out.push_back(TVisit{c->Name(), ChangedIn(*before, now, r)});
      if (!Shots.empty()) SaveScreenShot(Shots + "-" + std::to_string(Out.size()) + ".png");
      *before = std::move(now);
      return true;
    });
  }
  return steps;
}

std::vector<String> Names(const std::vector<TVisit>& V) {
  std::vector<String> out;
  for (const TVisit& v : V) out.push_back(v.Name);
  return out;
}

class MainWindowKeys : public MainWindowInput {};

// In skins 9 and 10, chosen in turn on one window, Tab goes round the
// convert tab in reading order (the file side, the input list and its
// buttons, the output settings, the run buttons), every control showing that
// it has the focus; Shift+Tab goes the same way back.
TEST_F(MainWindowKeys, TabWalksTheWindowVisiblyBothWays) {
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  struct TWalks {
    int32_t Skin;
    std::vector<TVisit> Forward, Backward;
  };
  TWalks walks[] = {{9, {}, {}}, {10, {}, {}}};
  std::vector<TStep> steps = Loaded(form, 3);
  for (TWalks& w : walks) {
    const int32_t skin = w.Skin;
    steps.push_back(NamedStep("skin " + std::to_string(skin) + " chosen from the menu", [form, skin] {
      form->SkinMenus[skin - 1]->Click();
      return form->bsSkinData1->SkinName == form->SkinMenus[skin - 1]->Caption();
    }));
    steps.push_back(Settled());
    const std::string shots = "main-window-tab-skin" + std::to_string(skin);
    for (std::vector<TStep> more :
         {Walk(form, form->Pages, false, w.Forward, shots + "-forward"), Walk(form, form->Pages, true, w.Backward, "")})
      steps.insert(steps.end(), more.begin(), more.end());
  }
  Run(steps);
  const std::vector<String> expected = ConvertTabOrder();
  for (const TWalks& w : walks) {
    SCOPED_TRACE("skin " + std::to_string(w.Skin));
    EXPECT_EQ(Names(w.Forward), expected);
    std::vector<String> back = Names(w.Backward);
    ASSERT_FALSE(back.empty());
    back.pop_back();
    std::reverse(back.begin(), back.end());
    back.push_back("Pages");
    EXPECT_EQ(back, expected) << "Shift+Tab walks the other way";
    for (const TVisit& v : w.Forward) EXPECT_GT(v.Changed, 0) << v.Name << " shows no focus";
  }
}

// ---- Wheel --------------------------------------------------------------------------------------

using TControlOf = std::function<TWinControl*()>;

int32_t VScroll(TWinControl* C) { return GetScrollPos(C->Handle(), SB_VERT); }

struct TTurn {
  int32_t Before = -1, After = -1;
};

// Three notches down with the pointer over the control, which does not have
// the focus.
std::vector<TStep> WheelOver(TControlOf C, TTurn& Turn, const std::string& Shot) {
  return {[C, &Turn] {
            Turn.Before = VScroll(C());
            const TRect r = OnScreen(C());
            gWorld->Input.MoveTo((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            return !C()->Focused();
          },
          Settled(100),
          [] {
            for (int32_t i = 0; i < 3; ++i) {
              gWorld->Input.Button(5, true);
              gWorld->Input.Button(5, false);
            }
            return true;
          },
          Settled(150),
          [C, &Turn, Shot] {
            Turn.After = VScroll(C());
            SaveScreenShot(Shot);
            return true;
          }};
}

// The wheel scrolls the list or tree under the pointer while the focus
// stays in the folder edit: the file list in its report and thumbnail views
// and the input lists of both tabs.
TEST_F(MainWindowInput, WheelScrollsTheListUnderThePointer) {
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  const std::vector<String> paths = WritePictures(Root.File("more"), 60);
  TTurn report, input, thumbnails, rename;
  auto convert = [form] { return Tab(form->ConvertTab()); };
  std::vector<TStep> steps = Loaded(form, 60);
  auto add = [&steps](std::vector<TStep> More) { steps.insert(steps.end(), More.begin(), More.end()); };
  add({[&] {
         ClickOn(convert()->Browser().SourceFolder);
         return true;
       },
       [&] { return convert()->Browser().SourceFolder->Focused(); }});
  add(WheelOver([&] { return convert()->Browser().ShellList; }, report, "main-window-wheel-report.png"));
  add(WheelOver([&] { return convert()->InputTree().TreeView; }, input, "main-window-wheel-input-list.png"));
  add({[&] {
         ClickOn(convert()->Browser().TumbnailsButton);
         return true;
       },
       [&] { return convert()->Browser().ShellList->Thumbnails(); }, Settled()});
  add(WheelOver([&] { return convert()->Browser().ShellList; }, thumbnails, "main-window-wheel-thumbnails.png"));
  add({[&] {
         const TRect tab = form->Pages->TabRect(1);
         ClickAt(form->Pages->ClientToScreen(TPoint{(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2}));
         return true;
       },
       [&] { return form->RenameTab() != nullptr; },
       [&] {
         Tab(form->RenameTab())->AddPathsToInputList(paths, 0);
         return true;
       },
       [&] { return Tab(form->RenameTab())->FileCount() == 60; }, Settled(),
       [&] {
         ClickOn(Tab(form->RenameTab())->Browser().SourceFolder);
         return true;
       }});
  add(WheelOver([&] { return Tab(form->RenameTab())->InputTree().TreeView; }, rename,
                "main-window-wheel-rename-input-list.png"));
  Run(steps);
  const std::pair<const char*, TTurn*> cases[] = {
      {"file list, report view", &report},
      {"input list", &input},
      {"file list, thumbnails", &thumbnails},
      {"rename tab's input list", &rename},
  };
  for (const auto& [what, turn] : cases) {
    EXPECT_EQ(turn->Before, 0) << what;
    EXPECT_GT(turn->After, turn->Before) << what << " did not scroll";
  }
}

// ---- Size ---------------------------------------------------------------------------------------

// Pixels where the screen does not show what the window painted.
int32_t Unpresented(HWND Window) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (!gWorld->Input.Geometry(SdlX11Window(gWorld->Backend->WindowOf(Window)), x, y, w, h)) return -1;
  std::unique_ptr<TBitmap> own = WindowPixels(Window, !gWorld->Backend->IsFramed(Window));
  std::vector<uint32_t> shown;
  if (!own || own->Width() != w || own->Height() != h || !gWorld->Input.Grab(x, y, w, h, shown)) return -1;
  own->SetPixelFormat(TPixelFormat::pf32bit);
  int32_t n = 0;
  for (int32_t row = 0; row < h; ++row) {
    const auto* mine = reinterpret_cast<const uint32_t*>(own->ScanLine(row));
    for (int32_t col = 0; col < w; ++col) n += (mine[col] & 0xFFFFFF) != (shown[size_t(row) * w + col] & 0xFFFFFF);
  }
  return n;
}

// Visible children of Parent that stick out of it or overlap a windowed
// control (stacked text lines may share a pixel row of their boxes).
std::vector<String> Crowded(TWinControl* Parent) {
  std::vector<TControl*> shown;
  for (int32_t i = 0; i < Parent->ControlCount(); ++i)
    if (Parent->Controls(i)->Visible() && Parent->Controls(i)->Width() > 0) shown.push_back(Parent->Controls(i));
  std::vector<String> out;
  const TRect client = Parent->ClientRect();
  auto windowed = [](TControl* C) { return dynamic_cast<TWinControl*>(C) != nullptr; };
  for (size_t i = 0; i < shown.size(); ++i) {
    const TRect a = shown[i]->BoundsRect();
    TRect in;
    if (!IntersectRect(in, a, client) || in != a) out.push_back(shown[i]->Name() + " outside " + Parent->Name());
    for (size_t j = i + 1; j < shown.size(); ++j)
      if ((windowed(shown[i]) || windowed(shown[j])) && IntersectRect(in, a, shown[j]->BoundsRect()))
        out.push_back(shown[i]->Name() + " over " + shown[j]->Name());
  }
  return out;
}

// Sized from outside (as a window manager or xdotool does) below its
// minimum, the window stays at the minimum with every control apart; sized
// up again, the screen shows the whole window as painted.
TEST_F(MainWindowInput, OutsideResizeKeepsTheMinimumAndRepaintsEverything) {
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  struct TSize {
    int32_t W, H;
    int32_t ShownW = 0, ShownH = 0, FormW = 0, FormH = 0, Unshown = -1;
    std::vector<String> Crowded{};
  } sizes[] = {{501, 351, 0, 0, 0, 0, -1, {}},
               {1200, 950, 0, 0, 0, 0, -1, {}},
               {640, 420, 0, 0, 0, 0, -1, {}},
               {1278, 597, 0, 0, 0, 0, -1, {}}};
  std::vector<TStep> steps = Loaded(form, 3);
  // A first start on a screen this size comes up maximised: sized by hand
  // from the normal state, as a user would.
  steps.push_back([form] {
    ShowWindow(form->Handle(), SW_RESTORE);
    return !IsZoomed(form->Handle());
  });
  for (TSize& z : sizes) {
    steps.push_back([form, &z] {
      gWorld->Input.MoveResize(SdlX11Window(gWorld->Backend->WindowOf(form->Handle())), 0, 0, z.W, z.H);
      return true;
    });
    steps.push_back(Settled(300));
    steps.push_back([form, &z] {
      int32_t x = 0, y = 0;
      gWorld->Input.Geometry(SdlX11Window(gWorld->Backend->WindowOf(form->Handle())), x, y, z.ShownW, z.ShownH);
      z.FormW = form->Width();
      z.FormH = form->Height();
      z.Unshown = Unpresented(form->Handle());
      TInputTabBase* tab = Tab(form->ConvertTab());
      for (TWinControl* p : {static_cast<TWinControl*>(tab->PP1), static_cast<TWinControl*>(tab->PP2),
                             static_cast<TWinControl*>(tab->PP3)})
        for (const String& c : Crowded(p)) z.Crowded.push_back(c);
      SaveScreenShot("main-window-size-" + std::to_string(z.W) + "x" + std::to_string(z.H) + ".png");
      return true;
    });
  }
  Run(steps);
  const int32_t minW = form->Constraints()->MinWidth(), minH = form->Constraints()->MinHeight();
  EXPECT_GT(minW, 800);
  EXPECT_GT(minH, 400);
  for (const TSize& z : sizes) {
    SCOPED_TRACE(std::to_string(z.W) + " x " + std::to_string(z.H));
    // What the X window shows of the window: all of it, or its client part
    // inside a window manager's frame.
    const int32_t frameW = z.FormW - z.ShownW, frameH = z.FormH - z.ShownH;
    EXPECT_EQ(z.FormW, std::max(z.W + frameW, minW));
    EXPECT_EQ(z.FormH, std::max(z.H + frameH, minH));
    EXPECT_EQ(z.Unshown, 0) << "pixels the screen does not show as painted";
    EXPECT_TRUE(z.Crowded.empty()) << z.Crowded.front();
  }
}

}  // namespace
