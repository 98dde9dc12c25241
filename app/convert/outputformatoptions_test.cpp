/*
 * Drives the output-format options dialog through headless scripted runs over a TIOParas. The
 * fixture builds a fresh dialog on Paras with the base fixture's skin for each test. RunModal and
 * RunScript queue a script of steps that act while ShowModal is running. Checks inside Do steps
 * therefore see the live controls, and checks after the run see what OK or Cancel left in Paras.
 * Bytes and Described take snapshots of Paras so a run can be compared with the state before it.
 */
#include "app/convert/outputformatoptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/settings/commonclass.h"
#include "app/settings/settings_testing.h"
#include "platform/gui/headless.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/extctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/storedskin.h"

namespace {

// Scripts find the modal dialog by this caption, the one the constructor sets.
constexpr const char* kCaption = "Output format options";

class OutputFormatOptions : public TSkinKitTest {
 public:
  void SetUp() override {
    TSkinKitTest::SetUp();
    RegisterConvertSettingsClasses();
    // Each test gets a new dialog on a fresh Paras, so no control state carries over between
    // tests.
    Dialog = std::make_unique<TOutputFormatOptions>(nullptr, Paras, Skin.get());
  }
  void TearDown() override {
    // The dialog is destroyed while the base fixture's state, including the skin it was given,
    // still exists.
    Dialog.reset();
    TSkinKitTest::TearDown();
  }
  // Shows the dialog modally while Script acts on it; answers its result.
  TModalResult RunModal(const std::function<void(TDialogExpectation&)>& Script) {
    return RunScript([&](TDialogScript& S) { Script(S.ExpectModalForm(kCaption)); });
  }
  // The same with a script of several dialogs. Another form is made active
  // first, so the script sees the dialog become active at every showing.
  TModalResult RunScript(const std::function<void(TDialogScript&)>& Script) {
    Form->Show();
    Form->SetFocus();
    Pump();
    TDialogScript script;
    Script(script);
    // The script steps are queued before ShowModal, which returns only when a step closes the
    // dialog.
    return Dialog->ShowModal();
  }
  // Two views of Paras for before-and-after comparisons: its streamed bytes, and its properties as
  // described through IOParasClass.
  String Bytes() { return settingstest::StreamBytes(&Paras); }
  std::vector<String> Described() { return settingstest::Describe(&Paras, IOParasClass()); }
  // Centres are in screen coordinates, which the headless click, move and wheel calls take.
  static TPoint CentreOf(TControl* C) { return C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2}); }
  static void ClickOn(TControl* C) {
    const TPoint p = CentreOf(C);
    Headless().Click(p.X, p.Y);
  }

  // An action for a dialog opened from the options dialog: once that dialog
  // has closed, OK is clicked on the options dialog.
  auto ThenOK() {
    return [this](TScriptTarget, const std::function<void(const String&)>&) {
      // QueueIdleAction defers the click, so the script's next step, the button press in the
      // opened dialog, happens first.
      Headless().QueueIdleAction([this] { ClickOn(Dialog->BntOK); });
    };
  }

  // Paras is declared before Dialog and so outlives it, which matters because the dialog holds a
  // pointer to it.
  TIOParas Paras;
  std::unique_ptr<TOutputFormatOptions> Dialog;
};

// Settings unlike the defaults, every one inside its control's range.
void SetOddValues(TIOParas& S) {
  S.JPEGQuality = 63;
  S.JPEGUseOriginalQuality = true;
  S.JPEGPhotometric = 4;
  S.JPEGSubSampling = 1;
  S.JPEGSmoothing = 17;
  S.JPEGOptimalHuffman = false;
  S.JPEGProgressive = true;
  S.JPEGKeepEXIF = false;
  // Radio-backed values: BMP 1 is RLE, PNG filter 1 is Sub, JPEG 2000 photometric 1 is Grey, and
  // TIFF 3 is PACKBITS, which keeps the photometric row visible.
  S.BMPCompression = 1;
  S.BMPColor = 3;
  S.GIFColor = 6;
  S.GIFTransparent = true;
  S.GIFTransColor = TColor(0x123456);
  S.GIFInterlaced = true;
  S.PNGColor = 2;
  S.PNGCompression = 9;
  S.PNGFilter = 1;
  S.PNGInterlaced = true;
  S.PNGBackground = TColor(0x654321);
  S.JPEG2000Rate = 250;
  S.JPEG2000Photometric = 1;
  S.TIFFCompression = 3;
  S.TIFFPhotometric = 5;
}

TEST_F(OutputFormatOptions, LoadAndStoreRoundTripTheMappingTable) {
  SetOddValues(Paras);
  // Taken before the run, so the comparison after OK proves that a load followed by a store
  // changes nothing.
  const std::vector<String> before = Described();
  // What each setting shows in its control.
  struct {
    const char* Name;
    std::function<bool(TOutputFormatOptions&)> Shows;
  } shows[] = {
      {"quality", [](auto& d) { return d.JPEGSlide->Value() == 63 && d.JPEGEdit->Value() == 63; }},
      {"source quality", [](auto& d) { return d.ChkUseOriginalJPEGQuality->Checked(); }},
      {"smoothing", [](auto& d) { return d.JPEGSmoothing->Value() == 17; }},
      {"photometric", [](auto& d) { return d.JPEGPhotometric->ItemIndex() == 4; }},
      {"subsampling", [](auto& d) { return d.JPEGSubSampling->ItemIndex() == 1; }},
      {"JPEG boxes",
       [](auto& d) {
         return !d.JPEGOptimalHuffman->Checked() && d.JPEGProgressive->Checked() && !d.JPEGKeepEXIF->Checked();
       }},
      {"BMP RLE", [](auto& d) { return d.BMPRLE->Checked() && !d.BMPUncompr->Checked(); }},
      {"BMP colour", [](auto& d) { return d.BMPColor->ItemIndex() == 3; }},
      {"GIF colour", [](auto& d) { return d.GifColor->ItemIndex() == 6; }},
      {"GIF transparency",
       [](auto& d) {
         return d.ChkGIFTransparent->Checked() && d.GifTransparentColor->Visible() &&
                d.GifTransparentColor->Color() == TColor(0x123456);
       }},
      {"PNG", [](auto& d) { return d.PNGColor->ItemIndex() == 2 && d.PNGCompression->ItemIndex() == 9; }},
      {"PNG filter Sub",
       [](auto& d) { return d.PNGSub->Checked() && !d.PNGNone->Checked() && !d.PNGPaeth->Checked(); }},
      {"PNG background", [](auto& d) { return d.PNGBackgroundColor->Color() == TColor(0x654321); }},
      {"JPEG 2000 rate", [](auto& d) { return d.JPEG2000Slide->Value() == 250 && d.JPEG2000Edit->Value() == 250; }},
      {"JPEG 2000 grey", [](auto& d) { return d.JPEG2000GrayScale->Checked() && !d.JPEG2000RGB->Checked(); }},
      {"TIFF PackBits", [](auto& d) { return d.TIFFCommpress[3]->Checked() && d.TIFFPhotometric->Visible(); }},
      {"TIFF photometric", [](auto& d) { return d.TIFFPhotometric->ItemIndex() == 5; }},
  };
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do([&](TScriptTarget, const auto&) {
                 // Every check runs inside the dialog, after FormShow has loaded the settings.
                 for (const auto& s : shows) EXPECT_TRUE(s.Shows(*Dialog)) << s.Name;
               }).PressCaption("OK");
            }),
            mrOk);
  EXPECT_EQ(Described(), before) << "OK stores what was loaded";

  // The other way: choices made in the controls reach the settings.
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do([&](TScriptTarget, const auto&) {
                 // Only the newly chosen controls are set. The checks below show each reached its
                 // setting: Uncompressed gives 0, Paeth gives PNGFilter 2, RGB gives photometric
                 // 0, and G4FAX gives 6.
                 Dialog->BMPUncompr->SetChecked(true);
                 Dialog->PNGPaeth->SetChecked(true);
                 Dialog->JPEG2000RGB->SetChecked(true);
                 Dialog->TIFFCommpress[6]->SetChecked(true);
                 Dialog->ChkGIFTransparent->SetChecked(false);
               }).PressCaption("OK");
            }),
            mrOk);
  EXPECT_EQ(Paras.BMPCompression, 0);
  EXPECT_EQ(Paras.PNGFilter, 2);
  EXPECT_EQ(Paras.JPEG2000Photometric, 0);
  EXPECT_EQ(Paras.TIFFCompression, 6);
  EXPECT_FALSE(Paras.GIFTransparent);
}

TEST_F(OutputFormatOptions, TypingIntoTheQualityEditMovesTheSlider) {
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do([&](TScriptTarget, const auto&) {
                 // Focusing the editor and selecting all makes the typed text replace the whole
                 // current value.
                 Dialog->JPEGEdit->Editor()->SetFocus();
                 Dialog->JPEGEdit->Editor()->SelectAll();
               })
                  .Type("75")
                  .Do([&](TScriptTarget, const auto&) { EXPECT_EQ(Dialog->JPEGSlide->Value(), 75); })
                  .PressCaption("OK");
            }),
            mrOk);
  EXPECT_EQ(Paras.JPEGQuality, 75);
}

// Quality runs from 1: whatever is typed below it, or above 100, shows the
// clamped value once the edit is left, and that is what OK stores. An emptied
// edit keeps the value it had.
TEST_F(OutputFormatOptions, TypedQualityOutOfRangeShowsWhatOKStores) {
  struct {
    const char* Typed;
    int32_t Stored;
  } cases[] = {{"0", 1}, {"00", 1}, {"-7", 1}, {"150", 100}, {"", 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    Paras.JPEGQuality = 90;
    EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
                e.Do([&](TScriptTarget, const auto&) {
                   Dialog->JPEGEdit->Editor()->SetFocus();
                   Dialog->JPEGEdit->Editor()->SelectAll();
                   // Delete empties the edit first, so the empty case leaves nothing in the field.
                   Headless().PressKey(VK_DELETE, 0);
                 })
                    .Type(c.Typed)
                    .Key(VK_TAB)
                    .Do([&](TScriptTarget, const auto&) {
                      EXPECT_EQ(Dialog->JPEGEdit->Editor()->Text(), std::to_string(c.Stored));
                      EXPECT_EQ(Dialog->JPEGSlide->Value(), c.Stored);
                    })
                    .PressCaption("OK");
              }),
              mrOk);
    EXPECT_EQ(Paras.JPEGQuality, c.Stored);
  }
  // The slider brought to 0, here by a stored 0, is pulled back to 1 too.
  Paras.JPEGQuality = 0;
  RunModal([&](TDialogExpectation& e) {
    e.Do([&](TScriptTarget, const auto&) {
       // After a stored 0 is loaded, both the slider and the edit show 1.
       EXPECT_EQ(Dialog->JPEGSlide->Value(), 1);
       EXPECT_EQ(Dialog->JPEGEdit->Editor()->Text(), "1");
     }).PressCaption("OK");
  });
  EXPECT_EQ(Paras.JPEGQuality, 1);
}

// The smoothing edit shares the quality edit's handler; it must not drag
// the quality slider to its own value.
TEST_F(OutputFormatOptions, SmoothingChangeLeavesTheQualitySlider) {
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do([&](TScriptTarget, const auto&) {
                 Dialog->JPEGSmoothing->Editor()->SetFocus();
                 Dialog->JPEGSmoothing->Editor()->SelectAll();
               })
                  .Type("40")
                  .Do([&](TScriptTarget, const auto&) {
                    EXPECT_EQ(Dialog->JPEGSmoothing->Value(), 40);
                    // Quality stays at 90, the value a fresh TIOParas loads, and the store after
                    // OK confirms it.
                    EXPECT_EQ(Dialog->JPEGSlide->Value(), 90);
                    EXPECT_EQ(Dialog->JPEGEdit->Value(), 90);
                  })
                  .PressCaption("OK");
            }),
            mrOk);
  EXPECT_EQ(Paras.JPEGSmoothing, 40);
  EXPECT_EQ(Paras.JPEGQuality, 90);
}

TEST_F(OutputFormatOptions, ResetThenCancelOrEscapeLeavesTheSettings) {
  SetOddValues(Paras);
  const String before = Bytes();
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              // The reset acts on the JPEG page, which is active after building, and Cancel then
              // discards it.
              e.PressCaption("Reset this page")
                  .Do([&](TScriptTarget, const auto&) {
                    EXPECT_EQ(Dialog->JPEGSlide->Value(), 90);
                    EXPECT_EQ(Dialog->JPEGEdit->Value(), 90);
                    EXPECT_EQ(Dialog->JPEGSubSampling->ItemIndex(), 2);
                    EXPECT_TRUE(Dialog->JPEGKeepEXIF->Checked());
                    EXPECT_TRUE(Dialog->BMPRLE->Checked()) << "only the active page is reset";
                  })
                  .PressCaption("Cancel");
            }),
            mrCancel);
  // Unchanged bytes prove that Cancel stored nothing.
  EXPECT_EQ(Bytes(), before);
  // With no list open, Escape cancels the same way Cancel does.
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) { e.PressCaption("Reset this page").Key(VK_ESCAPE); }), mrCancel);
  EXPECT_EQ(Bytes(), before);
  // The next showing loads the settings again.
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              // Seeing 63 again shows that FormShow reloads the settings, discarding the resets
              // from the runs before.
              e.Do([&](TScriptTarget, const auto&) { EXPECT_EQ(Dialog->JPEGSlide->Value(), 63); }).PressCaption("OK");
            }),
            mrOk);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(OutputFormatOptions, EscapeOnAnOpenListClosesOnlyTheList) {
  Paras.JPEGKeepEXIF = true;
  bool dropped = false, stillShown = false;
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              // The click toggles JPEGKeepEXIF from true to false before the list is opened.
              e.Do([&](TScriptTarget, const auto&) { ClickOn(Dialog->JPEGKeepEXIF); })
                  .Do([&](TScriptTarget, const auto&) { ClickOn(Dialog->JPEGSubSampling); })
                  .Do([&](TScriptTarget, const auto&) { dropped = Dialog->JPEGSubSampling->GetDroppedDown(); })
                  .Key(VK_ESCAPE)
                  .Do([&](TScriptTarget, const auto&) {
                    // After Escape the dialog must still be visible, with the list closed.
                    stillShown = Dialog->Visible() && !Dialog->JPEGSubSampling->GetDroppedDown();
                  })
                  .PressCaption("OK");
            }),
            mrOk);
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(stillShown);
  EXPECT_FALSE(Paras.JPEGKeepEXIF);  // the edit made before the list was kept
}

TEST_F(OutputFormatOptions, ResetOfEveryOtherPage) {
  SetOddValues(Paras);
  // Each loop turn shows page n alone and calls the reset handler directly, so every page from 1
  // to 5 is reset once.
  Dialog->ShowFormatPage(0);
  RunModal([&](TDialogExpectation& e) {
    e.Do([&](TScriptTarget, const auto&) {
       for (int32_t page = 1; page <= 5; ++page) {
         Dialog->ShowFormatPage(page);
         Dialog->BntEffectsResetClick(nullptr);
       }
     }).PressCaption("OK");
  });
  // The JPEG page and PNG interlacing keep their values.
  TIOParas defaults;
  SetOddValues(defaults);
  // Expected result: the odd values, with the defaults of the reset pages laid over them.
  defaults.BMPCompression = 0, defaults.BMPColor = 0;
  defaults.GIFColor = 0, defaults.GIFTransparent = false, defaults.GIFTransColor = TColor(0xFFFFFF);
  defaults.GIFInterlaced = false;
  defaults.PNGColor = 0, defaults.PNGCompression = 6, defaults.PNGFilter = 0, defaults.PNGBackground = TColor(0xFFFFFF);
  defaults.JPEG2000Rate = 800, defaults.JPEG2000Photometric = 0;
  defaults.TIFFCompression = 0, defaults.TIFFPhotometric = 0;
  EXPECT_EQ(Described(), settingstest::Describe(&defaults, IOParasClass()));
}

TEST_F(OutputFormatOptions, FaxCompressionsHideThePhotometricChoice) {
  Dialog->ShowFormatPage(5);
  RunModal([&](TDialogExpectation& e) {
    // With a fresh Paras the photometric row starts visible.
    e.Do([&](TScriptTarget, const auto&) { EXPECT_TRUE(Dialog->TIFFPhotometric->Visible()); })
        .PressCaption("G4FAX")
        .Do([&](TScriptTarget, const auto&) {
          EXPECT_FALSE(Dialog->TIFFPhotometric->Visible());
          EXPECT_FALSE(Dialog->Label35->Visible());
        })
        .PressCaption("LZW")
        .Do([&](TScriptTarget, const auto&) {
          EXPECT_TRUE(Dialog->TIFFPhotometric->Visible());
          EXPECT_TRUE(Dialog->Label35->Visible());
        })
        .PressCaption("OK");
  });
  // LZW is radio 1, so OK stores 1.
  EXPECT_EQ(Paras.TIFFCompression, 1);
}

TEST_F(OutputFormatOptions, UnknownTIFFCompressionChecksNoRadioAndIsKept) {
  // Value 9 has no radio. No radio is checked, the photometric row is hidden, and OK leaves 9 as
  // it was.
  Paras.TIFFCompression = 9;
  Dialog->ShowFormatPage(5);
  RunModal([&](TDialogExpectation& e) {
    e.Do([&](TScriptTarget, const auto&) {
       for (int32_t i = 0; i < 7; ++i) EXPECT_FALSE(Dialog->TIFFCommpress[i]->Checked()) << i;
     }).PressCaption("OK");
  });
  EXPECT_EQ(Paras.TIFFCompression, 9);
}

TEST_F(OutputFormatOptions, MouseEnterFocusesAndTheWheelSteps) {
  struct {
    int32_t Page;
    // A pointer to member selects the slider, which is read from the dialog after that case's page
    // is shown.
    TbsSkinSlider* TOutputFormatOptions::*Slider;
    int32_t Start, Step;
  } cases[] = {{0, &TOutputFormatOptions::JPEGSlide, 90, 1}, {4, &TOutputFormatOptions::JPEG2000Slide, 800, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Page);
    Dialog->ShowFormatPage(c.Page);
    TbsSkinSlider* slider = (*Dialog).*c.Slider;
    RunModal([&](TDialogExpectation& e) {
      e.Do([&](TScriptTarget, const auto&) {
         const TPoint p = CentreOf(slider);
         // Moving the pointer over the slider fires its mouse-enter handler, which focuses the
         // slider.
         Headless().MouseMove(p.X, p.Y);
       })
          .Do([&](TScriptTarget, const auto&) {
            EXPECT_TRUE(slider->Focused());
            const TPoint p = CentreOf(slider);
            // A negative delta is a turn down, which raises the value by one step: 90 to 91, or
            // 800 to 900.
            Headless().Wheel(p.X, p.Y, -120);
          })
          .Do([&](TScriptTarget, const auto&) {
            EXPECT_EQ(slider->Value(), c.Start + c.Step) << "turned down: raised";
            const TPoint p = CentreOf(slider);
            Headless().Wheel(p.X, p.Y, 120);
            // Two turns up from Start + Step end at Start - Step; for JPEG that runs 91, 90, 89.
            Headless().Wheel(p.X, p.Y, 120);
          })
          .Do([&](TScriptTarget, const auto&) { EXPECT_EQ(slider->Value(), c.Start - c.Step); })
          .PressCaption("Cancel");
    });
  }
}

TEST_F(OutputFormatOptions, ColourPanelsPickThroughTheColourDialog) {
  Dialog->ShowFormatPage(2);
  EXPECT_EQ(RunScript([&](TDialogScript& script) {
              script.ExpectModalForm(kCaption)
                  .Do([&](TScriptTarget, const auto&) { EXPECT_FALSE(Dialog->GifTransparentColor->Visible()); })
                  .PressCaption("Transparent")
                  .Do([&](TScriptTarget, const auto&) {
                    EXPECT_TRUE(Dialog->GifTransparentColor->Visible());
                    EXPECT_TRUE(Dialog->LabelTransparentColor->Visible());
                    // The click opens the colour dialog from inside the modal run, and the
                    // script's next expectation handles it.
                    ClickOn(Dialog->GifTransparentColor);
                  });
              // ThenOK queues the OK click, and IDOK accepts the picked colour. The queued click
              // runs only after the colour dialog has closed.
              script.Expect(TScriptKind::Color).PickColor(RGB(10, 20, 30)).Do(ThenOK()).Press(IDOK);
            }),
            mrOk);
  EXPECT_TRUE(Paras.GIFTransparent);
  EXPECT_EQ(Paras.GIFTransColor, TColor(RGB(10, 20, 30)));

  Dialog->ShowFormatPage(3);
  EXPECT_EQ(
      RunScript([&](TDialogScript& script) {
        script.ExpectModalForm(kCaption).Do([&](TScriptTarget, const auto&) { ClickOn(Dialog->PNGBackgroundColor); });
        // Here the colour dialog is cancelled, so the panel stays white and OK stores white.
        script.Expect(TScriptKind::Color).PickColor(RGB(200, 100, 50)).Do(ThenOK()).Press(IDCANCEL);
      }),
      mrOk);
  EXPECT_EQ(Paras.PNGBackground, TColor(0xFFFFFF)) << "a cancelled pick keeps the colour";
}

TEST_F(OutputFormatOptions, ShowFormatPageShowsOnlyThatPage) {
  struct {
    int32_t Format, Page;
  } cases[] = {{0, 0}, {3, 3}, {5, 5}, {9, 5}, {-2, 0}};
  for (const auto& c : cases) {
    Dialog->ShowFormatPage(c.Format);
    EXPECT_EQ(Dialog->Pages->ActivePageIndex(), c.Page) << c.Format;
    // In every case exactly one tab is visible: the active one.
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Dialog->Pages->Pages(i)->TabVisible(), i == c.Page) << c.Format;
  }
}

// Pictures of every page in the generated skin 9, frame included.
TEST_F(OutputFormatOptions, PicturesOfEveryPageInSkin9) {
  auto skin9 = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  // The skin is loaded from its compressed container, and the test stops if loading fails.
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin9->LoadCompressedStoredSkin(&container));
  // Transparency is on so that the GIF picture includes the colour label and panel.
  Paras.GIFTransparent = true;
  Paras.GIFTransColor = TColor(0x2080F0);
  // A separate dialog on skin9, shown without a modal run, is used for the pictures.
  auto dialog = std::make_unique<TOutputFormatOptions>(nullptr, Paras, skin9.get());
  const char* names[] = {"jpeg", "bmp", "gif", "png", "jpeg2000", "tiff"};
  dialog->Show();
  Pump();
  // Once shown, FormShow has set the full client size rather than the 4-pixel-short size from the
  // constructor.
  EXPECT_EQ(dialog->ClientWidth(), TOutputFormatOptions::kClientWidth);
  EXPECT_EQ(dialog->ClientHeight(), TOutputFormatOptions::kClientHeight);
  for (int32_t i = 0; i < 6; ++i) {
    // All tabs are still visible here. Pump lets the page paint before its picture is saved.
    dialog->Pages->SetActivePageIndex(i);
    Pump();
    SaveSheet(dialog.get(), String("outputformatoptions-skin9-") + names[i]);
  }
  // The last picture has only the JPEG 2000 tab visible.
  dialog->ShowFormatPage(4);
  Pump();
  SaveSheet(dialog.get(), "outputformatoptions-skin9-only-jpeg2000");
  // Destroyed here, while skin9, whose data the dialog uses, still exists.
  dialog.reset();
}

}  // namespace
