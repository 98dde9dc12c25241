/*
 * Tests the advanced-options window as the user meets it. A fixture loads Options into the dialog,
 * and RunModal or RunScript drive the window and any dialog it opens. The checks read the
 * controls, or compare Options before and after, as described lists or streamed bytes. Together
 * the tests cover: the round trip of every property, normalising odd values, and the checks OK
 * makes with the page each failure switches to. They also cover which controls each box shows,
 * presets, reset buttons, the variable menu, the watermark chooser, and the colour and font
 * dialogs. Finally, in each of the ten stored skins, they check layout, readable text and Tab
 * order.
 */
#include "app/options/advancedoptions.h"

#include <gtest/gtest.h>

#include "app/options/advancedoptions_testing.h"
#include "platform/vcl/tabwalk_testing.h"
#include "app/settings/marloutils.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/files.h"
#include "platform/rtl/graphtypes.h"
#include "skins/gen/readability.h"

using namespace advopttest;

namespace {

TEST_F(AdvancedOptions, EveryPropertyRoundTripsThroughTheControls) {
  // SetOddValues gives every property a value off its default. Any property the window loses or
  // changes then shows up as a difference after OK.
  SetOddValues(Options, Picture("mark.png"));
  const std::vector<String> before = Described();
  // The table sets every property: none is left at its default.
  TOptionsInfo defaults;
  const std::vector<String> plain = settingstest::Describe(&defaults, OptionsInfoClass());
  // The two descriptions list the same properties in the same order, so index i names one property
  // in both.
  ASSERT_EQ(plain.size(), before.size());
  // BasedOneSide is one of three choices: it stays off beside InPercentage.
  for (size_t i = 0; i < before.size(); ++i)
    if (plain[i].rfind("BasedOneSide ", 0) != 0) {
      EXPECT_NE(before[i], plain[i]) << "not set by the table: " << plain[i];
    }
  // While the window is up, one control per page is checked against the odd values; then OK
  // stores.
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do(Act([&] {
                 EXPECT_TRUE(Dialog->ChkInPercentage->Checked());
                 EXPECT_DOUBLE_EQ(Dialog->ResizePercentage->Value(), 12.345);
                 EXPECT_TRUE(Dialog->Chk180->Checked());
                 EXPECT_TRUE(Dialog->ChkCropInPaper->Checked());
                 EXPECT_TRUE(Dialog->ChkColor16->Checked());
                 EXPECT_EQ(Dialog->TextTransparentSlide->Value(), 45);
                 EXPECT_EQ(Dialog->MemoText->Alignment(), TAlignment::taRightJustify);
               })).PressCaption("OK");
            }),
            mrOk);
  // Loading and storing again reproduces every property unchanged.
  EXPECT_EQ(Described(), before);
}

// Each case stores a value the window cannot show. After loading and OK it expects the defaults
// with only that field normalised: rotate 45 becomes 270, depth 3 becomes 167, and a paper width
// that is no number becomes '0'.
TEST_F(AdvancedOptions, OutOfListValuesAreNormalised) {
  struct {
    std::function<void(TOptionsInfo&)> Set;
    std::function<void(TOptionsInfo&)> Expect;
  } cases[] = {
      {[](auto& o) { o.RotateIndex = 45; }, [](auto& o) { o.RotateIndex = 270; }},
      {[](auto& o) { o.colorDepthIndex = 3; }, [](auto& o) { o.colorDepthIndex = 167; }},
      {[](auto& o) { o.CropPW = "wide"; }, [](auto& o) { o.CropPW = "0"; }},
  };
  for (const auto& c : cases) {
    TOptionsInfo expected;
    c.Expect(expected);
    // Options go back to their defaults first, so one case's value cannot reach the next.
    ResetOptions();
    c.Set(Options);
    Load();
    ASSERT_TRUE(Dialog->StoreOptions());
    EXPECT_EQ(Described(), settingstest::Describe(&expected, OptionsInfoClass()));
  }
  // Rotate 45 also loads as the 270 box checked.
  Options.RotateIndex = 45;
  Load();
  EXPECT_TRUE(Dialog->Chk270->Checked());
}

// Message is the index in MyStringCollection of the information box expected, and Page is the page
// a refused OK must show. The last case has resize and flip both failing, and resize's message and
// page win, so resize's check comes first.
TEST_F(AdvancedOptions, ChecksStopAtTheFirstFailureOnItsPage) {
  struct {
    const char* Name;
    std::function<void(TOptionsInfo&)> Set;
    std::function<void(TAdvancedOptionsWindow&)> Edit;
    int32_t Page, Message;  // Message 0: passes
  } cases[] = {
      {"pixels need both sizes", [](auto& o) { o.UseResize = true, o.resizeWidth = 10; }, nullptr, 0, 1},
      {"0.4 % rounds to 0", [](auto& o) { o.UseResize = true, o.InPixel = false, o.InPercentage = true; },
       [](auto& d) { d.ResizePercentage->SetValue(0.4); }, 0, 2},
      {"0.5 % rounds to even 0", [](auto& o) { o.UseResize = true, o.InPixel = false, o.InPercentage = true; },
       [](auto& d) { d.ResizePercentage->SetValue(0.5); }, 0, 2},
      {"one side needs a size", [](auto& o) { o.UseResize = true, o.InPixel = false, o.BasedOneSide = true; }, nullptr,
       0, 3},
      {"flip with nothing chosen, resize off", [](auto& o) { o.UseRotate = true; }, nullptr, 1, 4},
      {"paper width 0.4", [](auto& o) { o.UseCrop = true, o.CropMethod = 1, o.CropPW = "0.4"; }, nullptr, 2, 5},
      {"canvas without a size", [](auto& o) { o.UseCanvasResize = true; }, nullptr, 3, 6},
      {"canvas width 0 with expand", [](auto& o) { o.UseCanvasResize = true, o.canvasExpand = true; }, nullptr, 0, 0},
      {"DPI 0", [](auto& o) { o.UseDPI = true, o.DPIX = 72; }, nullptr, 6, 7},
      {"text of spaces", [](auto& o) { o.UseText = true, o.Text = u"  \r\n \t "; }, nullptr, 7, 8},
      {"watermark file gone after loading", [](auto& o) { o.UseWatermark = true; },
       [](auto& d) { d.ImageFileName->SetText("/nonexistent/mark.png"); }, 8, 9},
      {"resize is checked before flip", [](auto& o) { o.UseResize = true, o.UseRotate = true; }, nullptr, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetOptions();
    Options.ImageFilename = UTF8ToUTF16(Picture("mark.png"));
    c.Set(Options);
    Load();
    if (c.Edit) c.Edit(*Dialog);
    Dialog->ChkApplyWatermark->SetChecked(Options.UseWatermark);
    // Page 5 is made active first, so a failure's switch to the page that holds it shows in
    // ActivePageIndex.
    Dialog->Pages->SetActivePageIndex(5);
    // The stored bytes before OK, to prove that a refused OK stores nothing.
    const String before = settingstest::StreamBytes(&Options);
    TDialogScript script;
    // The information box is expected only for a failing case. Verify then fails if it never
    // appeared or showed other text.
    if (c.Message != 0)
      script.ExpectModalForm("Information").Do(Shows(Dialog->MyStringCollection->S(c.Message))).PressCaption("OK");
    EXPECT_EQ(Dialog->StoreOptions(), c.Message == 0);
    script.Verify();
    if (c.Message == 0) continue;
    EXPECT_EQ(Dialog->Pages->ActivePageIndex(), c.Page);
    EXPECT_EQ(settingstest::StreamBytes(&Options), before) << "nothing is stored";
  }
}

// Asking for a preview with no picture to work on shows string 13 instead.
TEST_F(AdvancedOptions, AdjustmentsPreviewWithoutInputSaysSo) {
  TDialogScript script;
  script.ExpectModalForm("Information").Do(Shows(Dialog->MyStringCollection->S(13))).PressCaption("OK");
  Dialog->BntEffectsPreviewClick(nullptr);
}

// Percentages are kept in thousandths, so 1.5 % is stored as 1500.
TEST_F(AdvancedOptions, PercentageOfOneAndAHalfIsStoredInThousandths) {
  Options.UseResize = true, Options.InPixel = false, Options.InPercentage = true;
  Load();
  Dialog->ResizePercentage->SetValue(1.5);
  ASSERT_TRUE(Dialog->StoreOptions());
  EXPECT_EQ(Options.ResizePercentage, 1500);
}

// What each page shows for the state of its boxes; a hidden control keeps
// its value.
TEST_F(AdvancedOptions, VisibilityFollowsEachPagesBoxes) {
  using D = TAdvancedOptionsWindow;
  struct {
    const char* Name;
    std::function<void(D&)> Set;
    std::function<std::vector<TControl*>(D&)> Shown, Hidden;
  } cases[] = {
      {"resize off", [](D& d) { d.ChkApplyResize->SetChecked(false); }, [](D&) { return std::vector<TControl*>{}; },
       [](D& d) {
         return std::vector<TControl*>{d.ChkInPixel, d.ResizeWidth, d.ResizeFilterList, d.SmartSize};
       }},
      {"resize in pixels, aspect kept",
       [](D& d) {
         d.ChkApplyResize->SetChecked(true);
         d.ChkInPixel->SetChecked(true);
         d.ResizeChkAspect->SetChecked(true);
         // With aspect and smart cropping both checked, Larger hides: it shows only without smart
         // cropping.
         d.ResizeChkSmartCropping->SetChecked(true);
       },
       [](D& d) {
         return std::vector<TControl*>{d.ResizeWidth, d.StandardSize, d.ResizeChkSmartCropping};
       },
       [](D& d) {
         return std::vector<TControl*>{d.ResizeChkLarger, d.ResizePercentage, d.SmartNo};
       }},
      {"resize by one side",
       [](D& d) {
         d.ChkApplyResize->SetChecked(true);
         // The three ways of sizing form one group of choices, so checking one side takes pixels
         // off. The pixel fields and both nested pixel boxes hide with it.
         d.ChkSmartResize->SetChecked(true);
       },
       [](D& d) {
         return std::vector<TControl*>{d.SmartNo, d.SmartSize, d.SmartStandardSize, d.Label[32]};
       },
       [](D& d) {
         return std::vector<TControl*>{d.ResizeWidth, d.ResizeChkSmartCropping, d.ResizeChkLarger};
       }},
      {"rotate without turning",
       [](D& d) {
         d.ChkApplyFlip->SetChecked(true);
         d.ChkRotate->SetChecked(false);
       },
       [](D& d) {
         return std::vector<TControl*>{d.ChkFlipH, d.ImageV};
       },
       [](D& d) {
         return std::vector<TControl*>{d.Chk90, d.Image180};
       }},
      {"crop by ratio from a corner",
       [](D& d) {
         d.ChkApplyCrop->SetChecked(true);
         d.CropUseXY->SetChecked(true);
         // Choosing ratio takes pixels off, so CropUseXY hides, and the corner fields with it,
         // even though use XY stays checked.
         d.ChkCropInRatio->SetChecked(true);
       },
       [](D& d) {
         return std::vector<TControl*>{d.CropRW, d.CropRH, d.Label[4]};
       },
       [](D& d) {
         return std::vector<TControl*>{d.CropW, d.CropUseXY, d.CropX, d.CropPW, d.CropUnit};
       }},
      {"canvas expanding in pixels",
       [](D& d) {
         d.ChkApplyReCanvas->SetChecked(true);
         d.ChkCanvasPixels->SetChecked(true);
         // Expand hides the size presets and shows the two alignment lists.
         d.ChkExpand->SetChecked(true);
       },
       [](D& d) {
         return std::vector<TControl*>{d.ReCanvasW, d.CanWAlign, d.CanHAlign};
       },
       [](D& d) {
         return std::vector<TControl*>{d.StandardSize3, d.ReCanvasW2};
       }},
      {"text without background",
       [](D& d) {
         d.ChkApplyText->SetChecked(true);
         d.ChkTextUseBackGround->SetChecked(false);
       },
       [](D& d) {
         return std::vector<TControl*>{d.MemoText, d.ImgView1, d.TextTransparentEdit};
       },
       [](D& d) {
         return std::vector<TControl*>{d.TextBackground, d.ChkTextRound};
       }},
      {"watermark without background",
       [](D& d) {
         // A file is named first, so switching the watermark on does not fetch the default logo.
         d.ImageFileName->SetText("/some/mark.png");
         d.ChkApplyWatermark->SetChecked(true);
         d.ChkWaterBackGround->SetChecked(false);
       },
       [](D& d) {
         return std::vector<TControl*>{d.ImageFileName, d.ImgView2};
       },
       [](D& d) { return std::vector<TControl*>{d.ChkWaterRound}; }},
      {"border with the inner frame only",
       [](D& d) {
         d.ChkApplyBorder->SetChecked(true);
         for (auto* b : {d.Frame1, d.Frame2, d.Frame3, d.BorderShadow}) b->SetChecked(false);
         d.InFrame->SetChecked(true);
       },
       [](D& d) {
         return std::vector<TControl*>{d.InFD, d.InFFC, d.Img3, d.BntReset2};
       },
       [](D& d) {
         return std::vector<TControl*>{d.F1W, d.F3C, d.RadiusEdit, d.ShadowColor};
       }},
  };
  // The cases run in turn on one dialog without reloading. Each Set therefore checks every box its
  // lists depend on, and any other box stays as the case before left it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set(*Dialog);
    for (TControl* s : c.Shown(*Dialog)) EXPECT_TRUE(s->Visible()) << s->Name();
    for (TControl* h : c.Hidden(*Dialog)) EXPECT_FALSE(h->Visible()) << h->Name();
  }
  Dialog->ChkApplyCrop->SetChecked(true);
  // The crop-by-ratio case left ratio checked, so the separator reads ':'; choosing paper then
  // gives 'x'.
  EXPECT_EQ(Dialog->Label[4]->Caption(), ":");
  Dialog->ChkCropInPaper->SetChecked(true);
  EXPECT_EQ(Dialog->Label[4]->Caption(), "x");
  // A page's tab picture is 1 while its apply box is checked and 0 otherwise.
  EXPECT_EQ(Dialog->CropPage->ImageIndex(), 1);
  Dialog->ChkApplyCrop->SetChecked(false);
  EXPECT_EQ(Dialog->CropPage->ImageIndex(), 0);
  // Captions of the canvas sizes and the adjustment order box.
  Dialog->ChkExpand->SetChecked(false);
  // Without expand, the first canvas size caption is string 16.
  EXPECT_EQ(Dialog->Label[8]->Caption(), Dialog->MyStringCollection->S(16));
  Dialog->ChkApplyResize->SetChecked(false);
  // Resize off disables the order box on the effects page but does not hide it.
  EXPECT_FALSE(Dialog->ChkAdjustBeforeResize->Enabled());
}

TEST_F(AdvancedOptions, ResetButtonsShowForValuesOffNeutral) {
  Options.UseEffects = true;
  Load();
  // Default values are all neutral, so no reset button shows.
  for (int32_t i = 1; i <= 10; ++i) EXPECT_FALSE(Dialog->R[i]->Visible()) << i;
  Dialog->GammaEdit->SetValue(1.01);
  EXPECT_TRUE(Dialog->R[3]->Visible());
  Dialog->GammaEdit->SetValue(1.00);
  EXPECT_FALSE(Dialog->R[3]->Visible());
  // Each change re-evaluates all ten buttons, so changing gamma after sharpness leaves R[10]
  // showing.
  Dialog->SharpEdit->SetValue(-2);
  Dialog->GammaEdit->SetValue(3);
  EXPECT_TRUE(Dialog->R[10]->Visible());
  // R[10]'s Tag selects SharpEdit, which returns to 0, and its button hides.
  Dialog->R[10]->OnClick(Dialog->R[10]);
  EXPECT_EQ(Dialog->SharpEdit->Value(), 0);
  EXPECT_FALSE(Dialog->R[10]->Visible());
  Dialog->ChkApplyColorEffects->SetChecked(false);
  // With the page off no button shows, whatever the values are.
  for (int32_t i = 1; i <= 10; ++i) EXPECT_FALSE(Dialog->R[i]->Visible()) << "page off: " << i;
  Dialog->ChkApplyColorEffects->SetChecked(true);
  Dialog->ChkSepia->SetChecked(true);
  // Reset all returns gamma to its neutral 1 and clears sepia with the other filters.
  Dialog->BntEffectsResetClick(nullptr);
  EXPECT_EQ(Dialog->GammaEdit->Value(), 1);
  EXPECT_FALSE(Dialog->ChkSepia->Checked());
  EXPECT_FALSE(Dialog->R[3]->Visible());
}

TEST_F(AdvancedOptions, PresetListsFillTheirEditsAndShowThePlaceholderAgain) {
  // The only monitor is 1600 by 900 with a work area 870 high; the screen presets take the full
  // 900.
  Headless().SetMonitors({TMonitorDesc{TRect{0, 0, 1600, 900}, TRect{0, 0, 1600, 870}, "DISPLAY1"}});
  auto pick = [](TbsSkinComboBox* List, const String& Item) {
    List->SetItemIndex(List->Items()->IndexOf(Item));
    // Choosing runs the change handler, which shows the placeholder again, so the index reads 0
    // afterwards.
    EXPECT_EQ(List->ItemIndex(), 0) << Item;
  };
  pick(Dialog->StandardSize, "1920 x 1080");
  EXPECT_EQ(Dialog->ResizeWidth->Value(), 1920);
  EXPECT_EQ(Dialog->ResizeHeight->Value(), 1080);
  pick(Dialog->StandardSize2, "Screen size");
  EXPECT_EQ(Dialog->CropW->Value(), 1600);
  EXPECT_EQ(Dialog->CropH->Value(), 900);
  pick(Dialog->SmartStandardSize, "Screen height");
  EXPECT_EQ(Dialog->SmartSize->Value(), 900);
  pick(Dialog->SmartStandardSize, "768");
  EXPECT_EQ(Dialog->SmartSize->Value(), 768);
  pick(Dialog->StandardPercentage, "300 % (triple)");
  EXPECT_EQ(Dialog->ResizePercentage->Value(), 300);
  // An item that is no number gives 800 by 600; one without "x" nothing.
  Dialog->StandardSize3->Items()->Add("wide x tall");
  Dialog->StandardSize3->Items()->Add("big");
  Dialog->StandardSize3->Items()->Add("Screen size");
  // IndexOf finds the first 'Screen size', the list's own when it has one, so that one is deleted
  // and the appended copy becomes the last item. The screen rule stays on the last item, and 'big'
  // is read as an ordinary one.
  Dialog->StandardSize3->Items()->Delete(Dialog->StandardSize3->Items()->IndexOf("Screen size"));
  pick(Dialog->StandardSize3, "wide x tall");
  EXPECT_EQ(Dialog->ReCanvasW->Value(), 800);
  EXPECT_EQ(Dialog->ReCanvasH->Value(), 600);
  pick(Dialog->StandardSize3, "big");
  // 'big' has no 'x', so the width keeps the 800 of the item before.
  EXPECT_EQ(Dialog->ReCanvasW->Value(), 800);
  // The lists bound to another control's change only reset themselves.
  Dialog->CropUnit->SetItemIndex(1);
  EXPECT_EQ(Dialog->CropW->Value(), 1600);
}

TEST_F(AdvancedOptions, VariableMenuInsertsTheTokenOfItsCaption) {
  std::vector<TMenuItem*> items;
  // Collects every item depth first, submenu headers included.
  std::function<void(TMenuItem*)> walk = [&](TMenuItem* m) {
    for (int32_t i = 0; i < m->Count(); ++i) {
      items.push_back(m->Items(i));
      walk(m->Items(i));
    }
  };
  walk(Dialog->FVariableMenu->Items());
  int32_t tokens = 0;
  TMenuItem* h1 = nullptr;
  for (TMenuItem* m : items) {
    const String c = m->Caption();
    // The text page's menu is built without the sequence number.
    EXPECT_EQ(c.find("($SN)"), String::npos) << "no sequence number here";
    // Headers have children and separators read '-'; neither counts as a token.
    if (m->Count() > 0 || c == "-") continue;
    ++tokens;
    EXPECT_EQ(c.back(), ')') << c;
    EXPECT_NE(c.find("($"), String::npos) << c;
    if (c.find("($H1)") != String::npos) h1 = m;
  }
  // 33 = 2 + 3 + 7 + 3 + 7 + 11: width and height, the file-name submenu, the file-time submenu,
  // three EXIF texts, the EXIF-time submenu and the last eleven.
  EXPECT_EQ(tokens, 33);
  ASSERT_NE(h1, nullptr);
  Options.UseText = true;
  Dialog->Show();
  Dialog->Pages->SetActivePageIndex(7);
  Pump();
  Dialog->MemoText->SetText("Taken on DATE here");
  // Selects 'DATE', characters 9 to 12, which the token then replaces.
  Dialog->MemoText->SetSelStart(9);
  Dialog->MemoText->SetSelLength(4);
  h1->Click();
  EXPECT_EQ(Dialog->MemoText->Text(), "Taken on ($H1) here");
  // The caret stands after the first token, so '($A)' goes in straight after it.
  for (TMenuItem* m : items)
    if (m->Caption().find("($A)") != String::npos) m->Click();
  EXPECT_EQ(Dialog->MemoText->Text(), "Taken on ($H1)($A) here");
}

TEST_F(AdvancedOptions, AMissingWatermarkIsDroppedFromTheLiveOptionsEvenOnCancel) {
  const String mark = Picture("mark.png");
  Options.UseWatermark = true;
  Options.ImageFilename = UTF8ToUTF16(mark);
  // While the file exists, a cancel keeps the watermark in the live options.
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) { e.PressCaption("Cancel"); }), mrCancel);
  EXPECT_TRUE(Options.UseWatermark);
  fs::remove(mark);
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              // With the file gone, the box shows unchecked when the window opens. The live
              // options lose the watermark and its name even though the window is cancelled.
              e.Do(Act([&] { EXPECT_FALSE(Dialog->ChkApplyWatermark->Checked()); })).PressCaption("Cancel");
            }),
            mrCancel);
  EXPECT_FALSE(Options.UseWatermark);
  EXPECT_TRUE(Options.ImageFilename.empty());
}

TEST_F(AdvancedOptions, SwitchingTheWatermarkOnTakesTheLogoBesideTheProgram) {
  Dialog->ChkApplyWatermark->SetChecked(true);
  // The program folder has no logo yet, so switching on leaves the name empty.
  EXPECT_EQ(Dialog->ImageFileName->Text(), "") << "no logo yet";
  Dialog->ChkApplyWatermark->SetChecked(false);
  const String logo = Picture("CVLogo.png");
  Dialog->WaterX->SetValue(40);
  // Once the logo is written beside the program, switching on takes it and moves the offset from
  // 40 back to 0.
  Dialog->ChkApplyWatermark->SetChecked(true);
  EXPECT_EQ(Dialog->ImageFileName->Text(), logo);
  EXPECT_EQ(Dialog->WaterX->Value(), 0);
}

TEST_F(AdvancedOptions, WatermarkFileFromTheOpenDialog) {
  const String mark = Picture("mark.png");
  Options.UseWatermark = true;
  Options.ImageFilename = UTF8ToUTF16(Picture("old.png"));
  Options.WaterX = 30;
  EXPECT_EQ(RunScript([&](TDialogScript& s) {
              s.ExpectModalForm(kCaption).Do(Act([&] {
                Dialog->Pages->SetActivePageIndex(8);
                Pump();
                ClickOn(Dialog->BntWaterFN);
              }));
              // The open dialog goes to the test folder and takes mark.png. The window's OK then
              // stores it, with the offset reset from 30 to 0.
              s.Expect(TScriptKind::Open).GoToFolder(Dir.string()).TypeName("mark.png").Do(ThenOK()).Press(IDOK);
            }),
            mrOk);
  EXPECT_EQ(UTF16ToUTF8(Options.ImageFilename), mark);
  EXPECT_EQ(Options.WaterX, 0);
}

// The chooser starts in the folder of the watermark the options hold (kept
// over a restart), wherever a chooser of this run was last closed.
TEST_F(AdvancedOptions, TheWatermarkChooserStartsInTheWatermarksFolder) {
  fs::create_directories(Dir / "marks");
  Options.UseWatermark = true;
  Options.ImageFilename = UTF8ToUTF16(Picture("marks/old.png"));
  String folder;
  EXPECT_EQ(RunScript([&](TDialogScript& s) {
              s.ExpectModalForm(kCaption).Do(Act([&] {
                Dialog->Pages->SetActivePageIndex(8);
                Pump();
                ClickOn(Dialog->BntWaterFN);
              }));
              // The folder the chooser opened in is read while it is up. The chooser and then the
              // window are cancelled.
              s.Expect(TScriptKind::Open)
                  .Do([&](TScriptTarget t, const auto&) { CommDlg_OpenSave_GetFolderPath(t.Dialog, &folder); })
                  .Do(Then([&] { ClickOn(Dialog->BntCancel); }))
                  .Press(IDCANCEL);
            }),
            mrCancel);
  EXPECT_EQ(ExcludeTrailingPathDelimiter(folder), (Dir / "marks").string());
}

// A file that is no picture is refused by the chooser with its name; the
// file chosen before stays, and so does its layer.
TEST_F(AdvancedOptions, TheChooserRefusesAFileThatIsNoPicture) {
  const String notes = TextFile("notes.png"), old = Picture("old.png");
  Options.UseWatermark = true;
  Options.ImageFilename = UTF8ToUTF16(old);
  Options.WaterX = -30;
  // The expected message is string 23 with the refused path filled in.
  const String refusal = FormatMessageArgs(Dialog->MyStringCollection->S(23), notes);
  EXPECT_EQ(RunScript([&](TDialogScript& s) {
              s.ExpectModalForm(kCaption).Do(Act([&] {
                Dialog->Pages->SetActivePageIndex(8);
                Pump();
                ClickOn(Dialog->BntWaterFN);
              }));
              s.Expect(TScriptKind::Open).GoToFolder(Dir.string()).TypeName("notes.png").Press(IDOK);
              s.ExpectModalForm("Error")
                  .Do(Shows(refusal))
                  .Do(Then([&] {
                    EXPECT_EQ(Dialog->ImageFileName->Text(), old);
                    // The sample keeps its two layers, and the watermark bitmap stays 8 pixels
                    // wide, as the old picture loaded it.
                    EXPECT_EQ(Dialog->ImgView2->GetLayerCount(), 2);
                    EXPECT_EQ(Dialog->WatermarkBitmap().Width(), 8);
                    ClickOn(Dialog->BntOK);
                  }))
                  .PressCaption("OK");
            }),
            mrOk);
  // OK stores the old file and its offset unchanged.
  EXPECT_EQ(UTF16ToUTF8(Options.ImageFilename), old);
  EXPECT_EQ(Options.WaterX, -30);
}

// OK refuses what no picture can take, on the page that has it, with the
// values and the limit named; nothing is stored.
TEST_F(AdvancedOptions, ValuesNoPictureCanTakeAreRefusedOnTheirPage) {
  const String notes = TextFile("notes.png");
  struct TCase {
    const char* Name;
    std::function<void(TOptionsInfo&)> Set;
    int32_t Page;
    String Text;  // empty: OK passes
  };
  // Strings 21 and 22 are the messages for a size that is too large and for a crop corner out of
  // reach.
  const String tooLarge = Dialog->MyStringCollection->S(21), crop = Dialog->MyStringCollection->S(22);
  // 40000 x 10000 passes, while 100000 x 100000 is refused with 26754 named as the limit. With
  // align 2, canvas margins of 30000 are reported as 60001 and refused, while margins of 20000
  // with align 0 pass.
  const TCase cases[] = {
      {"resize 100000 x 100000",
       [](auto& o) { o.UseResize = o.InPixel = true, o.resizeWidth = o.resizeHeight = 100000; }, 0,
       FormatMessageArgs(tooLarge, "Resize", "100000", "100000", "26754")},
      {"resize 40000 x 10000 fits",
       [](auto& o) { o.UseResize = o.InPixel = true, o.resizeWidth = 40000, o.resizeHeight = 10000; }, 0, ""},
      {"canvas 100000 x 100000",
       [](auto& o) { o.UseCanvasResize = o.canvasInPixel = true, o.canvasW = o.canvasH = 100000; }, 3,
       "The size on the Canvas page, 100000 x 100000 pixels, is larger than any picture can be.\nA picture holds at "
       "most 2 GB, about 26754 x 26754 pixels."},
      {"canvas margins on both sides",
       [](auto& o) {
         o.UseCanvasResize = o.canvasInPixel = o.canvasExpand = true, o.canvasW = o.canvasH = 30000;
         o.canvasWAlign = o.canvasHAlign = 2;
       },
       3, FormatMessageArgs(tooLarge, "Canvas", "60001", "60001", "26754")},
      {"canvas margins on one side fit",
       [](auto& o) {
         o.UseCanvasResize = o.canvasInPixel = o.canvasExpand = true, o.canvasW = o.canvasH = 20000;
         o.canvasWAlign = o.canvasHAlign = 0;
       },
       3, ""},
      {"crop at 50000, 50000",
       [](auto& o) { o.UseCrop = o.CropUseXY = true, o.CropMethod = 0, o.CropX = o.CropY = 50000; }, 2,
       FormatMessageArgs(crop, "Crop", "50000", "50000")},
      {"a watermark that is no picture", [&](auto& o) { o.UseWatermark = true, o.ImageFilename = UTF8ToUTF16(notes); },
       8, FormatMessageArgs(Dialog->MyStringCollection->S(23), notes)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetOptions();
    c.Set(Options);
    Load();
    Dialog->ChkApplyWatermark->SetChecked(Options.UseWatermark);
    Dialog->Pages->SetActivePageIndex(5);
    const String before = settingstest::StreamBytes(&Options);
    TDialogScript script;
    // The box as the user sees it, for a look.
    const String shot = (ArtifactDir() / ("advancedoptions-refused-" + String(c.Name) + ".png")).string();
    if (!c.Text.empty())
      script.ExpectModalForm("Information")
          .Do(Shows(c.Text))
          .Do([shot](TScriptTarget t, const std::function<void(const String&)>&) {
            // The box is a native dialog or a form; its handle comes from whichever one the script
            // found.
            const HWND box = t.Dialog != nullptr ? t.Dialog : t.Form != nullptr ? t.Form->Handle() : nullptr;
            if (const auto pixels = WindowPixels(box, true)) SavePng(*pixels, shot);
          })
          .PressCaption("OK");
    EXPECT_EQ(Dialog->StoreOptions(), c.Text.empty());
    script.Verify();
    if (c.Text.empty()) continue;
    EXPECT_EQ(Dialog->Pages->ActivePageIndex(), c.Page);
    EXPECT_EQ(settingstest::StreamBytes(&Options), before) << "nothing is stored";
  }
}

TEST_F(AdvancedOptions, CancelLeavesTheLiveOptionsAndTheNextShowingShowsThem) {
  SetOddValues(Options, Picture("mark.png"));
  const String before = settingstest::StreamBytes(&Options);
  // Changes are made on several pages and then thrown away with Escape.
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do(Act([&] {
                 Dialog->ChkApplyResize->SetChecked(false);
                 Dialog->BrightEdit->SetValue(12);
                 Dialog->Chk90->SetChecked(true);
                 Dialog->TextPositionList->SetItemIndex(0);
                 Dialog->MemoText->SetText("changed");
                 Dialog->F2C->SetColor(clRed);
                 Dialog->ChkColor2->SetChecked(true);
               })).Key(VK_ESCAPE);
            }),
            mrCancel);
  EXPECT_EQ(settingstest::StreamBytes(&Options), before);
  // The next showing loads the live options again, not the cancelled edits: resize on, brightness
  // -40, 16 colours.
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do(Act([&] {
                 EXPECT_TRUE(Dialog->ChkApplyResize->Checked());
                 EXPECT_EQ(Dialog->BrightEdit->Value(), -40);
                 EXPECT_TRUE(Dialog->ChkColor16->Checked());
               })).PressCaption("Cancel");
            }),
            mrCancel);
  EXPECT_EQ(settingstest::StreamBytes(&Options), before);
}

TEST_F(AdvancedOptions, ColourPanelsAndTheFontDialog) {
  Options.UseText = true;
  Options.UseCanvasResize = true;
  Options.canvasExpand = true;
  // Page 3's background panel opens the colour dialog. After a pick the font dialog is opened from
  // page 7, and the window's OK stores both choices.
  EXPECT_EQ(RunScript([&](TDialogScript& s) {
              s.ExpectModalForm(kCaption).Do(Act([&] {
                Dialog->Pages->SetActivePageIndex(3);
                Pump();
                ClickOn(Dialog->ReCanvasBackgroundColor);
              }));
              s.Expect(TScriptKind::Color)
                  .PickColor(RGB(10, 20, 30))
                  .Do(Then([&] {
                    Dialog->Pages->SetActivePageIndex(7);
                    Pump();
                    ClickOn(Dialog->BntTextFont);
                  }))
                  .Press(IDOK);
              s.Expect(TScriptKind::Font).PickFont("DejaVu Sans", "Bold", "20").Do(ThenOK()).Press(IDOK);
            }),
            mrOk);
  EXPECT_EQ(Options.canvasBackgroundColor, TColor(RGB(10, 20, 30)));
  EXPECT_EQ(Options.TextFont, u"DejaVu Sans");
  EXPECT_EQ(Options.TextSize, 20);
  EXPECT_TRUE(Options.TextStyle.Contains(TFontStyle::fsBold));
}

// In every skin, each label on every page has room for its text: no field,
// list, panel or button shown beside it covers it, whichever choices show
// which controls. (A check box's bounds run past its text and are drawn
// clear, so they do not count.)
TEST_F(AdvancedOptions, EveryLabelHasRoomInEverySkin) {
  const String mark = Picture("mark.png");
  // Between them the three states show each way of resizing, cropping and canvas sizing, so every
  // label is checked against the controls each way brings.
  const std::function<void(TOptionsInfo&)> states[] = {
      [](TOptionsInfo& o) {
        o.InPixel = true, o.InPercentage = o.BasedOneSide = false, o.CropMethod = 0, o.CropUseXY = true;
        o.canvasInPixel = true, o.canvasExpand = false, o.Frame1 = o.BorderShadow = true, o.TextShadow = true;
      },
      [](TOptionsInfo& o) { o.InPixel = false, o.InPercentage = true, o.CropMethod = 1, o.canvasInPixel = false; },
      [](TOptionsInfo& o) {
        o.InPixel = o.InPercentage = false, o.BasedOneSide = true, o.CropMethod = 2, o.canvasExpand = true;
      },
  };
  for (int32_t skinNo = 1; skinNo <= 10; ++skinNo) {
    auto skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(String(SKINS_BUILD_DIR "/skn/") + std::to_string(skinNo) + ".skn");
    ASSERT_TRUE(skin->LoadCompressedStoredSkin(&container)) << skinNo;
    for (const auto& state : states) {
      SetOddValues(Options, mark);
      state(Options);
      auto dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, skin.get());
      dialog->Show();
      for (int32_t page = 0; page < TAdvancedOptionsWindow::kPageCount; ++page) {
        dialog->Pages->SetActivePageIndex(page);
        Pump();
        TWinControl* sheet = dialog->Pages->ActivePage();
        for (int32_t i = 0; i < sheet->ControlCount(); ++i) {
          auto* label = dynamic_cast<TbsSkinStdLabel*>(sheet->Controls(i));
          // Hidden or empty labels take no room and are skipped.
          if (label == nullptr || !label->Visible() || label->Caption().empty()) continue;
          const TRect l = label->BoundsRect();
          for (int32_t j = 0; j < sheet->ControlCount(); ++j) {
            TControl* other = sheet->Controls(j);
            if (other == label || !other->Visible() || dynamic_cast<TbsSkinCheckRadioBox*>(other) != nullptr) continue;
            TRect meet;
            EXPECT_FALSE(IntersectRect(meet, l, other->BoundsRect()))
                << "skin " << skinNo << ", page " << page << ": \"" << label->Caption() << "\" under " << other->Name();
          }
        }
      }
    }
  }
}

// The stored skin N, or nil when it does not load.
std::unique_ptr<TbsSkinData> StoredSkin(int32_t N) {
  auto skin = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(String(SKINS_BUILD_DIR "/skn/") + std::to_string(N) + ".skn");
  if (!skin->LoadCompressedStoredSkin(&container)) return nullptr;
  return skin;
}

// The last column of Pixels, left of Limit, that differs from column Limit:
// where the text shown on an even ground ends; -1 when none does.
int32_t LastInkColumn(TBitmap& Pixels, const TRect& Area, int32_t Limit) {
  // Columns are walked leftwards from Limit - 1, with column Limit serving as the ground. With
  // Limit 300 and text ending at 180, columns 299 to 181 match the ground and 180 is returned.
  for (int32_t x = Limit - 1; x >= Area.Left; --x)
    for (int32_t y = Area.Top; y < Area.Bottom; ++y)
      if (Pixels.Canvas()->Pixels(x, y) != Pixels.Canvas()->Pixels(Limit, y)) return x;
  return -1;
}

// In every skin each drop-down list of the size page shows its longest
// choice whole: the text drawn in a box made wide ends inside the box's own
// item area.
TEST_F(AdvancedOptions, EveryDropDownOfTheSizePageShowsItsLongestChoiceWhole) {
  Options.InPixel = true, Options.InPercentage = Options.BasedOneSide = false;
  for (int32_t skinNo = 1; skinNo <= 10; ++skinNo) {
    std::unique_ptr<TbsSkinData> skin = StoredSkin(skinNo);
    ASSERT_TRUE(skin) << skinNo;
    auto dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, skin.get());
    dialog->Show();
    dialog->Pages->SetActivePageIndex(0);
    for (TbsSkinComboBox* box : {dialog->StandardSize, dialog->StandardPercentage, dialog->SmartNo,
                                 dialog->SmartStandardSize, dialog->ResizeFilterList}) {
      SCOPED_TRACE("skin " + std::to_string(skinNo) + ", " + box->Name());
      // Made visible whatever the chosen way of sizing, so that every list is drawn.
      box->SetVisible(true);
      int32_t longest = 0;
      // The longest choice by character count; on a tie the first one is kept.
      for (int32_t i = 1; i < box->Items()->Count(); ++i)
        if (box->Items()->Strings(i).size() > box->Items()->Strings(longest).size()) longest = i;
      box->SetTag(1);
      box->SetItemIndex(longest);
      box->SetTag(0);
      const int32_t width = box->Width();
      const TRect area = box->ItemAreaRect();
      // Widening by 200 lets the text draw unclipped. Its last inked column, searched left of the
      // point 8 pixels before the wide item area's end, must lie inside the narrow item area.
      box->SetWidth(width + 200);
      Pump();
      UpdateWindow(box->Handle());
      std::unique_ptr<TBitmap> wide = WindowPixels(box->Handle(), false);
      ASSERT_TRUE(wide);
      const TRect wideArea = box->ItemAreaRect();
      const int32_t end = LastInkColumn(*wide, wideArea, wideArea.Right - 8);
      EXPECT_GT(end, area.Left) << "the text is drawn";
      EXPECT_LT(end, area.Right - 1) << "\"" << box->Items()->Strings(longest) << "\" needs " << end - area.Left
                                     << " pixels of " << area.Width();
      box->SetWidth(width);
      // One picture of the percentage list at its real width, in skin 10 only.
      if (skinNo == 10 && box == dialog->StandardPercentage) {
        Pump();
        UpdateWindow(box->Handle());
        std::unique_ptr<TBitmap> shown = WindowPixels(box->Handle(), false);
        ASSERT_TRUE(shown);
        SavePng(*shown, (ArtifactDir() / "advancedoptions-percentage-combo-skin10.png").string());
      }
    }
  }
}

// In every skin Tab goes round every page and back to the tabs, each control
// it reaches showing that it has the focus; on the size page the ways of
// sizing are one stop, the way chosen, before its own fields in reading
// order.
TEST_F(AdvancedOptions, TabWalksEveryPageVisiblyInEverySkin) {
  SetOddValues(Options, Picture("mark.png"));
  Options.InPixel = true, Options.InPercentage = Options.BasedOneSide = false, Options.CropMethod = 0;
  // With pixels chosen, Tab goes: apply box, the chosen way, its fields in reading order, then the
  // shared buttons and finally the tabs.
  const std::vector<String> sizePage = {"ChkApplyResize",
                                        "ChkInPixel",
                                        "ResizeWidth",
                                        "StandardSize",
                                        "ResizeHeight",
                                        "ResizeChkAspect",
                                        "ResizeChkSwitchWH",
                                        "ResizeFilterList",
                                        "BntPreview",
                                        "LoadFromFile",
                                        "SaveToFile",
                                        "ResetAll",
                                        "BntOK",
                                        "BntCancel",
                                        "Pages"};
  for (int32_t skinNo = 1; skinNo <= 10; ++skinNo) {
    std::unique_ptr<TbsSkinData> skin = StoredSkin(skinNo);
    ASSERT_TRUE(skin) << skinNo;
    auto dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, skin.get());
    dialog->Show();
    for (int32_t page = 0; page < TAdvancedOptionsWindow::kPageCount; ++page) {
      SCOPED_TRACE("skin " + std::to_string(skinNo) + ", page " + std::to_string(page));
      dialog->Pages->SetActivePageIndex(page);
      Pump();
      const std::vector<TTabStop> stops = WalkTab(*this, dialog.get(), dialog->Pages, false,
                                                  skinNo == 9 ? "advancedoptions-tab-page" + std::to_string(page) : "");
      ExpectVisibleRound(stops, dialog->Pages);
      if (page == 0) {
        EXPECT_EQ(TabNames(stops), sizePage);
      }
    }
  }
}

// Pictures of the pages in the generated skin 9, frame included.
TEST_F(AdvancedOptions, PicturesOfThePagesInSkin9) {
  auto skin9 = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin9->LoadCompressedStoredSkin(&container));
  SetOddValues(Options, Picture("mark.png"));
  Options.InPixel = true, Options.InPercentage = false, Options.Rotate = true, Options.CropMethod = 0;
  Options.UseText = true, Options.Text = u"Sample ($D1)";
  auto dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, skin9.get());
  dialog->Show();
  Pump();
  // In this skin the client area matches the window's fixed size constants.
  EXPECT_EQ(dialog->ClientWidth(), TAdvancedOptionsWindow::kClientWidth);
  EXPECT_EQ(dialog->ClientHeight(), TAdvancedOptionsWindow::kClientHeight);
  const char* names[] = {"resize", "rotate", "crop", "canvas", "depth", "colour", "dpi", "text", "watermark", "border"};
  for (int32_t i = 0; i < TAdvancedOptionsWindow::kPageCount; ++i) {
    dialog->Pages->SetActivePageIndex(i);
    Pump();
    // One picture per page, named from the names table.
    SaveSheet(dialog.get(), String("advancedoptions-skin9-") + names[i]);
  }
  dialog.reset();
}

// Every page in every stored skin: each text stands off its ground, and the
// captioned controls of a page lie clear of one another (a check box as wide
// as eight pixels a letter ran into the next). The resize and text pages of
// skins 1 and 10 are kept as pictures.
TEST_F(AdvancedOptions, EveryPageReadsInEveryStoredSkin) {
  SetOddValues(Options, Picture("mark.png"));
  Options.InPixel = true, Options.InPercentage = false, Options.PreserveAspectRatio = true;
  Options.UseText = true, Options.Text = u"($H1)";
  const char* names[] = {"resize", "rotate", "crop", "canvas", "depth", "colour", "dpi", "text", "watermark", "border"};
  for (int32_t n = 1; n <= 10; ++n) {
    auto skin = std::make_unique<TbsSkinData>(nullptr);
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/" + IntToStr(n) + ".skn");
    ASSERT_TRUE(skin->LoadCompressedStoredSkin(&container)) << n;
    auto dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, skin.get());
    dialog->Show();
    Pump();
    for (int32_t i = 0; i < TAdvancedOptionsWindow::kPageCount; ++i) {
      dialog->Pages->SetActivePageIndex(i);
      Pump();
      const String where = "skin " + IntToStr(n) + ", " + names[i] + " page";
      // Each text found too close to its ground is reported as a failure of its own.
      for (const TReadabilityFault& f : WindowReadability(dialog.get(), where)) ADD_FAILURE() << Describe(f);
      TWinControl* page = dialog->Pages->ActivePage();
      for (int32_t a = 0; a < page->ControlCount(); ++a)
        for (int32_t b = a + 1; b < page->ControlCount(); ++b) {
          TControl *ca = page->Controls(a), *cb = page->Controls(b);
          // A pair is tested when the earlier control is a check box or label and both controls
          // are visible.
          const bool captioned = dynamic_cast<TbsSkinCheckRadioBox*>(ca) || dynamic_cast<TbsSkinStdLabel*>(ca);
          if (!captioned || !ca->Visible() || !cb->Visible()) continue;
          TRect overlap;
          EXPECT_FALSE(IntersectRect(overlap, ca->BoundsRect(), cb->BoundsRect()))
              << where << ": " << ca->Name() << " runs into " << cb->Name();
        }
      // The resize and text pages of skins 1 and 10 are saved, with the skin number padded to two
      // digits.
      if ((n == 1 || n == 10) && (i == 0 || i == 7))
        SaveSheet(dialog.get(), "advancedoptions-skin" + String(n < 10 ? "0" : "") + IntToStr(n) + "-" + names[i]);
    }
    dialog.reset();
  }
}

}  // namespace
