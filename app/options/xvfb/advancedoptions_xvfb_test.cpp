// The advanced-options window on real windows under a private X server: the
// main window on the SDL2 backend, driven by real input through XTest from a
// timer of the test while the program's own loops run: "Advanced options" on
// the convert tab, its button, the ten page tabs, the resize box off and on,
// a preset size from its opened list, a height typed, OK; a second showing
// closed with Escape changes nothing. A screenshot of every page is kept in
// the output folder and must pass pngcheck. Every wait is bounded.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>

#include "app/convert/batchconverttab.h"
#include "app/main/bconvert.h"
#include "app/main/tabregistry.h"
#include "app/main/xvfb_road_testing.h"
#include "app/options/advancedoptions.h"
#include "app/previews/previewforadjustments.h"
#include "app/previews/xvfb/convertwindows_xvfb_testing.h"
#include "app/settings/commonclass.h"
#include "app/settings/settingsstore.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/backends/sdl_backend.h"
#include "platform/gui/backends/xvfb/x11_probe.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/forms.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinspinedit.h"
#include "app/input/inputtree.h"
#include "platform/vcl/comctrls_treeview.h"

namespace {

// Every driver run in this file gets this ceiling.
const uint64_t kRoadTimeoutMs = HangCeilingMs();  // only a hang reaches it

// Registered during static initialisation, so gtest sets up the X server world before any test
// here runs; the pointer is kept only so the call is made.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

// The component's streamed form; two equal strings mean no streamed property changed between them.
String Bytes(TComponent* C) {
  TStringStream s;
  WriteComponent(&s, C);
  return s.DataString();
}

using AdvancedOptionsXvfb = TConvertWindowsXvfbTest;

// Clicks the middle of a tab of a page control.
void ClickTab(TbsSkinPageControl* Pages, int32_t I) {
  // The tab's rectangle is in the page control's client coordinates; its centre is mapped to the
  // screen before the click, so a rectangle (10, 0, 90, 24) is clicked at client (50, 12).
  const TRect r = Pages->GetTabRect(I);
  ClickAt(Pages->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
}

// Each step returns whether it is done: steps that act return true at once, and steps that wait
// return their condition.
TEST_F(AdvancedOptionsXvfb, PagesPresetsTypingOKAndEscapeWithRealInput) {
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  TBatchConvertTab* tab = nullptr;
  TAdvancedOptionsWindow* dialog = nullptr;
  TOptionsInfo* live = nullptr;
  String before;
  int32_t shots = 0;
  std::vector<TRoadDriver::TStep> steps = {
      [&] { return form->IsLoaded(); },
      Settled(),
      [&] {
        // The tab is looked up once the main form has loaded; while it is not an input tab the
        // step returns false and does not pass.
        tab = dynamic_cast<TBatchConvertTab*>(form->ConvertTab());
        if (tab == nullptr) return false;
        live = tab->LiveSettings()->AdvancedOptions.get();
        // Ticking the box is what shows the button; the next step waits for both the button and
        // the window.
        ClickOn(tab->ChkAdvancedOptions);
        return true;
      },
      [&] { return tab->BntAdvancedOptions->Visible() && tab->AdvancedOptionsWindow() != nullptr; },
      Pause(400),
      [&] {
        ClickOn(tab->BntAdvancedOptions);
        return true;
      },
      [&] {
        // The window is found as the screen's active form, so the step passes only once it is
        // really shown.
        dialog = dynamic_cast<TAdvancedOptionsWindow*>(Screen->ActiveCustomForm());
        return dialog != nullptr;
      },
      Pause(400),
  };
  // Every page through its tab, with a screenshot.
  for (int32_t i = 0; i < TAdvancedOptionsWindow::kPageCount; ++i) {
    // The index is captured by value because the steps run after the loop has ended; the rest by
    // reference.
    steps.push_back([&, i] {
      ClickTab(dialog->Pages, i);
      return true;
    });
    steps.push_back([&, i] { return dialog->Pages->ActivePageIndex() == i; });
    steps.push_back(Pause(400));
    steps.push_back([&, i] {
      shots += SaveScreenShot("advancedoptions-xvfb-page" + std::to_string(i) + ".png") ? 1 : 0;
      return true;
    });
  }
  // The resize box is ticked, cleared and ticked again to see the width edit and the preset list
  // follow it; then a preset, a typed height and OK.
  const std::vector<TRoadDriver::TStep> edits = {
      [&] {
        ClickTab(dialog->Pages, 0);
        return true;
      },
      [&] { return dialog->Pages->ActivePageIndex() == 0; },
      Pause(400),
      [&] {
        ClickOn(dialog->ChkApplyResize);
        return true;
      },
      [&] { return dialog->ChkApplyResize->Checked() && dialog->ResizeWidth->Visible(); },
      Pause(400),
      [&] {
        ClickOn(dialog->ChkApplyResize);
        return true;
      },
      [&] { return !dialog->ChkApplyResize->Checked() && !dialog->ResizeWidth->Visible(); },
      Pause(400),
      [&] {
        ClickOn(dialog->ChkApplyResize);
        return true;
      },
      [&] { return dialog->ChkApplyResize->Checked() && dialog->StandardSize->Visible(); },
      Pause(400),
      [&] {
        ClickOn(dialog->StandardSize);
        return true;
      },
      [&] { return dialog->StandardSize->GetDroppedDown(); },
      Pause(400),
      // Down in the open list picks the first size at once; the list then
      // shows its placeholder again.
      [&] { return Press("Down"); },
      [&] { return dialog->ResizeWidth->Value() == 120 && dialog->ResizeHeight->Value() == 90; },
      [&] { return dialog->StandardSize->ItemIndex() == 0; },
      [&] { return !dialog->StandardSize->GetDroppedDown() || Press("Escape"); },
      [&] { return !dialog->StandardSize->GetDroppedDown() && dialog->Visible(); },
      Pause(400),
      [&] {
        shots += SaveScreenShot("advancedoptions-xvfb-preset.png") ? 1 : 0;
        // The click focuses the height's editor; End and then Shift+Home select its whole text, so
        // the typed 450 replaces it rather than adding to it.
        ClickOn(dialog->ResizeHeight->Editor());
        return true;
      },
      [&] { return GetFocus() == dialog->ResizeHeight->Editor()->Handle() && Press("End") && Press("Home", true); },
      [&] { return TypeKeys("450"); },
      [&] { return Round(dialog->ResizeHeight->Value()) == 450; },
      Pause(400),
      [&] {
        // The next step wants the main form active again and the window hidden.
        ClickOn(dialog->BntOK);
        return true;
      },
      [&] { return Screen->ActiveCustomForm() == form && !dialog->Visible(); },
      Pause(400),
      // A second showing, changed and left with Escape.
      [&] {
        // Taken after OK has stored 120 x 450, so the Escape showing must leave these bytes
        // unchanged.
        before = Bytes(live);
        ClickOn(tab->BntAdvancedOptions);
        return true;
      },
      [&] { return Screen->ActiveCustomForm() == dialog; },
      Pause(400),
      [&] {
        ClickOn(dialog->ChkApplyResize);
        return true;
      },
      [&] { return !dialog->ChkApplyResize->Checked(); },
      [&] { return Press("Escape"); },
      [&] { return Screen->ActiveCustomForm() == form && !dialog->Visible(); },
  };
  // The page steps and the edits run in this order under one driver.
  steps.insert(steps.end(), edits.begin(), edits.end());
  TRoadDriver driver(steps, kRoadTimeoutMs);
  driver.Run();
  // On a time-out, Hang() names the step that never passed.
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  ASSERT_NE(live, nullptr);
  // OK stored resize on, pixel units, the preset's width of 120 and the typed height of 450.
  EXPECT_TRUE(live->UseResize);
  EXPECT_TRUE(live->InPixel);
  EXPECT_EQ(live->resizeWidth, 120);
  EXPECT_EQ(live->resizeHeight, 450);
  // The second showing, left with Escape, must not have changed any streamed property.
  EXPECT_EQ(Bytes(live), before) << "Escape keeps the options";
  delete form;

  // One screenshot per page plus the preset one; each page screenshot must then pass pngcheck.
  EXPECT_EQ(shots, TAdvancedOptionsWindow::kPageCount + 1);
  for (int32_t i = 0; i < TAdvancedOptionsWindow::kPageCount; ++i)
    ExpectPngcheckPasses(gWorld->OutDir + "/advancedoptions-xvfb-page" + std::to_string(i) + ".png");
}

// The text layer dragged with the real mouse writes the distance into the
// offsets; the adjustments preview opens from the colour page over the file
// in the input list.
TEST_F(AdvancedOptionsXvfb, TextLayerDragAndAdjustmentsPreviewWithRealInput) {
  TImgView picture(nullptr);
  picture.GetIEBitmap()->Allocate(320, 200, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 320; ++x) *picture.GetIEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(x / 2), 120, uint8_t(y)};
  const String input = Root.File("in.bmp");
  picture.GetImageIO()->SaveToFile(input);
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  TBatchConvertTab* tab = nullptr;
  TAdvancedOptionsWindow* dialog = nullptr;
  TPoint grip{}, start{};
  int32_t shots = 0;
  // Moves the real pointer and returns true, so a move can end a step.
  auto to = [](const TPoint& P) {
    gWorld->Input.MoveTo(P.X, P.Y);
    return true;
  };
  const std::vector<TRoadDriver::TStep> steps = {
      [&] { return form->IsLoaded(); },
      Settled(),
      [&] {
        tab = dynamic_cast<TBatchConvertTab*>(form->ConvertTab());
        if (tab == nullptr) return false;
        // The file is added before the box is ticked; the wait below wants exactly one item in the
        // tree.
        tab->AddPathsToInputList({input}, 0);
        ClickOn(tab->ChkAdvancedOptions);
        return true;
      },
      [&] { return tab->BntAdvancedOptions->Visible() && tab->InputTree().TreeView->Items()->Count() == 1; },
      Pause(400),
      [&] {
        ClickOn(tab->BntAdvancedOptions);
        return true;
      },
      [&] { return (dialog = dynamic_cast<TAdvancedOptionsWindow*>(Screen->ActiveCustomForm())) != nullptr; },
      Pause(400),
      [&] {
        // Page 7 holds the text controls used next; the text box is ticked only if it is not
        // already.
        ClickTab(dialog->Pages, 7);
        return true;
      },
      [&] { return dialog->Pages->ActivePageIndex() == 7; },
      Pause(400),
      [&] { return dialog->ChkApplyText->Checked() || (ClickOn(dialog->ChkApplyText), false); },
      [&] { return dialog->ImgView1->Visible() && dialog->ImgView1->GetLayerCount() == 2; },
      Pause(400),
      [&] {
        // The second layer is grabbed 8 px inside its top-left corner; start keeps the text
        // offsets from before the drag.
        const TIELayer* layer = dialog->ImgView1->GetLayer(1);
        start = TPoint{int32_t(Round(dialog->TextX->Value())), int32_t(Round(dialog->TextY->Value()))};
        grip = dialog->ImgView1->ClientToScreen(TPoint{layer->PosX + 8, layer->PosY + 8});
        return to(grip);
      },
      Pause(300),
      [&] {
        // Button 1 goes down; PressTaken waits until the program has seen the press.
        gWorld->Input.Button(1, true);
        return true;
      },
      [&] { return PressTaken(1); },
      [&] {
        // The drag passes through a point part way before it ends 40 px left of and 25 px above
        // the grip.
        return to(TPoint{grip.X - 10, grip.Y - 7});
      },
      Pause(200),
      [&] {
        return to(TPoint{grip.X - 40, grip.Y - 25});
      },
      Pause(300),
      [&] {
        gWorld->Input.Button(1, false);
        return true;
      },
      [&] { return Round(dialog->TextX->Value()) == start.X - 40 && Round(dialog->TextY->Value()) == start.Y - 25; },
      Pause(400),
      [&] {
        shots += SaveScreenShot("advancedoptions-xvfb-text-dragged.png") ? 1 : 0;
        // Page 5 holds the colour effects and their preview button; the box is ticked if the
        // button does not show.
        ClickTab(dialog->Pages, 5);
        return true;
      },
      [&] { return dialog->Pages->ActivePageIndex() == 5; },
      Pause(400),
      [&] { return dialog->BntEffectsPreview->Visible() || (ClickOn(dialog->ChkApplyColorEffects), false); },
      Pause(400),
      [&] {
        ClickOn(dialog->BntEffectsPreview);
        return true;
      },
      [&] { return dynamic_cast<TPreviewForAdjustments*>(Screen->ActiveCustomForm()) != nullptr; },
      Pause(1000),
      [&] {
        shots += SaveScreenShot("adjustments-preview-xvfb.png") ? 1 : 0;
        // Escape first closes the adjustments preview and returns to the window; a second Escape
        // closes the window.
        return Press("Escape");
      },
      [&] { return Screen->ActiveCustomForm() == dialog; },
      Pause(400),
      [&] { return Press("Escape"); },
      [&] { return Screen->ActiveCustomForm() == form && !dialog->Visible(); },
  };
  TRoadDriver driver(steps, kRoadTimeoutMs);
  driver.Run();
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  delete form;
  // The dragged text layer and the adjustments preview; both files must pass pngcheck.
  EXPECT_EQ(shots, 2);
  ExpectPngcheckPasses(gWorld->OutDir + "/advancedoptions-xvfb-text-dragged.png");
  ExpectPngcheckPasses(gWorld->OutDir + "/adjustments-preview-xvfb.png");
}

// A value typed in an edit: a click into it, End, Shift+Home, the keys.
std::vector<TRoadDriver::TStep> TypeInto(std::function<TbsSkinSpinEdit*()> Edit, const std::string& Text) {
  // Edit is a function because the window pointer exists only once the driver has found it; each
  // step calls it when it runs. The final check compares against std::stoi, so Text must be
  // digits.
  return {[Edit] {
            ClickOn(Edit()->Editor());
            return true;
          },
          [Edit] { return GetFocus() == Edit()->Editor()->Handle() && Press("End") && Press("Home", true); },
          [Text] { return TypeKeys(Text); }, [Edit, Text] { return Round(Edit()->Value()) == std::stoi(Text); },
          Pause(200)};
}

// OK with values no picture can take: each refused by a box that names the
// page and the values, on the page that has them, with real clicks and keys.
TEST_F(AdvancedOptionsXvfb, OKRefusesWhatNoPictureCanTakeWithRealInput) {
  // The name of a picture over plain text, so that only reading it can reject it.
  const String notes = Root.File("notes.png");
  std::ofstream(notes) << "shopping list: milk, bread\n";
  TBatchConvert* form = ShowMainWindow();
  ASSERT_NE(form, nullptr);
  TBatchConvertTab* tab = nullptr;
  TAdvancedOptionsWindow* dialog = nullptr;
  // A page index, its apply box (a function for the same reason as in TypeInto), the steps that
  // enter the values, and the exact message expected.
  struct TCase {
    int32_t Page;
    std::function<TbsSkinCheckRadioBox*()> Apply;
    std::vector<TRoadDriver::TStep> Edit;
    String Message;
  };
  std::vector<TCase> cases = {
      {0, [&] { return dialog->ChkApplyResize; },
       [&] {
         // Width, then height; s holds both typing sequences in order.
         std::vector<TRoadDriver::TStep> s = TypeInto([&] { return dialog->ResizeWidth; }, "100000");
         const auto h = TypeInto([&] { return dialog->ResizeHeight; }, "100000");
         s.insert(s.end(), h.begin(), h.end());
         return s;
       }(),
       "The size on the Resize page, 100000 x 100000 pixels, is larger than any picture can be.\nA picture holds at "
       "most 2 GB, about 26754 x 26754 pixels."},
      {2, [&] { return dialog->ChkApplyCrop; },
       [&] {
         // A click returns false, so the step passes only once a later check finds the by-position
         // box ticked.
         std::vector<TRoadDriver::TStep> s = {
             [&] { return dialog->CropUseXY->Checked() || (ClickOn(dialog->CropUseXY), false); }, Pause(200)};
         for (const auto& t :
              {TypeInto([&] { return dialog->CropX; }, "50000"), TypeInto([&] { return dialog->CropY; }, "50000")})
           s.insert(s.end(), t.begin(), t.end());
         return s;
       }(),
       "The crop on the Crop page starts at 50000, 50000, outside any picture."},
      {8,
       [&] { return dialog->ChkApplyWatermark; },
       // The file name is read-only: the chooser's choice, set here.
       {[&] {
         dialog->ImageFileName->SetText(notes);
         return true;
       }},
       "The watermark file " + notes + " is not a readable image."},
  };
  std::vector<String> shown;
  std::vector<int32_t> pages;
  std::vector<TRoadDriver::TStep> steps = {
      [&] { return form->IsLoaded(); },
      Settled(),
      [&] {
        tab = dynamic_cast<TBatchConvertTab*>(form->ConvertTab());
        if (tab == nullptr) return false;
        ClickOn(tab->ChkAdvancedOptions);
        return true;
      },
      [&] { return tab->BntAdvancedOptions->Visible() && tab->AdvancedOptionsWindow() != nullptr; },
      Pause(400),
      [&] {
        ClickOn(tab->BntAdvancedOptions);
        return true;
      },
      [&] { return (dialog = dynamic_cast<TAdvancedOptionsWindow*>(Screen->ActiveCustomForm())) != nullptr; },
      Pause(400),
  };
  // Per case: its page and apply box, its edits, then OK, the refusal box and clearing the box
  // again.
  for (const TCase& c : cases) {
    const std::vector<TRoadDriver::TStep> before = {
        [&, c] {
          ClickTab(dialog->Pages, c.Page);
          return true;
        },
        [&, c] { return dialog->Pages->ActivePageIndex() == c.Page; },
        Pause(300),
        [&, c] { return c.Apply()->Checked() || (ClickOn(c.Apply()), false); },
        Pause(300),
    };
    steps.insert(steps.end(), before.begin(), before.end());
    steps.insert(steps.end(), c.Edit.begin(), c.Edit.end());
    const std::vector<TRoadDriver::TStep> after = {
        [&] {
          ClickOn(dialog->BntOK);
          return true;
        },
        [&] {
          // The refusal is a message form captioned "Information".
          auto* box = dynamic_cast<TbsMessageForm*>(Screen->ActiveCustomForm());
          return box != nullptr && box->Caption() == "Information";
        },
        Pause(400),
        [&, c] {
          // The text and the page active while the box shows are recorded; the checks after the
          // run compare both with the case.
          auto* box = dynamic_cast<TbsMessageForm*>(Screen->ActiveCustomForm());
          shown.push_back(box->MessageLabel()->Caption());
          pages.push_back(dialog->Pages->ActivePageIndex());
          SaveScreenShot("advancedoptions-xvfb-refused-page" + std::to_string(c.Page) + ".png");
          // The box's button is found by its caption and clicked with the real mouse.
          if (TControl* ok = FindCaptionedControl(box, "OK")) ClickOn(ok);
          return true;
        },
        [&] { return Screen->ActiveCustomForm() == dialog; },
        Pause(300),
        // The apply box off again, so the next case meets its own check.
        [&, c] { return !c.Apply()->Checked() || (ClickOn(c.Apply()), false); },
        Pause(300),
    };
    steps.insert(steps.end(), after.begin(), after.end());
  }
  // After the last case the window is left with Escape.
  steps.push_back([&] { return Press("Escape"); });
  steps.push_back([&] { return Screen->ActiveCustomForm() == form && !dialog->Visible(); });
  TRoadDriver driver(steps, kRoadTimeoutMs);
  driver.Run();
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  delete form;
  // An ASSERT, so the loop below never indexes past what was recorded.
  ASSERT_EQ(shown.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(shown[i], cases[i].Message);
    EXPECT_EQ(pages[i], cases[i].Page);
  }
}

}  // namespace
