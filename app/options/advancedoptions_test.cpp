#include "app/options/advancedoptions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/input/stringcollection.h"
#include "app/settings/commonclass.h"
#include "app/settings/settings_testing.h"
#include "platform/gui/headless.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "imaging/views/view/imgview.h"
#include "skin/engine/data/storedskin.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaption = "Advanced properties";

class AdvancedOptions : public TSkinKitTest {
 public:
  void SetUp() override {
    TSkinKitTest::SetUp();
    RegisterConvertSettingsClasses();
    Dir = fs::temp_directory_path() / ("advopt-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    Dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, Skin.get());
    Dialog->SetProgramFolder(Dir.string());
  }
  void TearDown() override {
    Dialog.reset();
    std::error_code ec;
    fs::remove_all(Dir, ec);
    TSkinKitTest::TearDown();
  }
  String File(const String& Name) {
    const String path = (Dir / Name).string();
    std::ofstream(path) << "x";
    return path;
  }
  // Shows the dialog modally while Script acts on it; answers its result.
  TModalResult RunModal(const std::function<void(TDialogExpectation&)>& Script) {
    return RunScript([&](TDialogScript& S) { Script(S.ExpectModalForm(kCaption)); });
  }
  TModalResult RunScript(const std::function<void(TDialogScript&)>& Script) {
    Form->Show();
    Form->SetFocus();
    Pump();
    TDialogScript script;
    Script(script);
    return Dialog->ShowModal();
  }
  // The live object back to the defaults, property by property.
  void ResetOptions() {
    TOptionsInfo d;
    for (const TPropInfo* p : settingstest::OwnProps(OptionsInfoClass())) switch (p->Kind) {
        case TPropKind::pkFloat: p->SetFloat(&Options, p->GetFloat(&d)); break;
        case TPropKind::pkString: p->SetStr(&Options, p->GetStr(&d)); break;
        case TPropKind::pkWideString: p->SetWStr(&Options, p->GetWStr(&d)); break;
        default: p->SetOrd(&Options, p->GetOrd(&d)); break;
      }
  }
  // The window's controls from the options, as a showing does.
  void Load() { Dialog->LoadOptions(Options); }
  std::vector<String> Described() { return settingstest::Describe(&Options, OptionsInfoClass()); }
  static auto Act(std::function<void()> F) {
    return [F](TScriptTarget, const std::function<void(const String&)>&) { F(); };
  }
  static void ClickOn(TControl* C) {
    const TPoint p = C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2});
    Headless().Click(p.X, p.Y);
  }
  // An action for a dialog opened from the window: once that dialog has
  // closed, F runs on the window.
  static auto Then(std::function<void()> F) {
    return [F](TScriptTarget, const std::function<void(const String&)>&) { Headless().QueueIdleAction(F); };
  }
  auto ThenOK() {
    return Then([this] { ClickOn(Dialog->BntOK); });
  }
  // A script step that fails unless the modal form shows Text.
  static auto Shows(const String& Text) {
    return [Text](TScriptTarget t, const std::function<void(const String&)>& fail) {
      if (t.Form == nullptr || FindCaptionedControl(t.Form, Text) == nullptr) fail("no text \"" + Text + "\"");
    };
  }

  fs::path Dir;
  TOptionsInfo Options;
  std::unique_ptr<TAdvancedOptionsWindow> Dialog;
};

// Values unlike the defaults, each inside its control's range.
void SetOddValues(TOptionsInfo& O, const String& Watermark) {
  O.UseResize = true, O.InPixel = false, O.InPercentage = true, O.resizeWidth = 1234, O.resizeHeight = 567;
  O.ResizePercentage = 12345, O.PreserveAspectRatio = false, O.SmartCropping = true, O.ResizeOnlyLargerThan = true;
  O.BasedOneSide = false, O.BasedSideNo = 3, O.BasedSize = 777, O.FastResize = true, O.ResizeFilter = 4;
  O.SwitchWH = true;
  O.UseRotate = true, O.FlipHorizontal = true, O.FlipVertical = true, O.Rotate = true, O.RotateIndex = 180;
  O.UseCrop = true, O.CropMethod = 1, O.CropUseXY = true, O.CropX = 11, O.CropY = 12, O.CropW = 300, O.CropH = 200;
  O.CropRW = "16", O.CropRH = "9.5", O.CropPW = "4.5", O.CropPH = "2.25", O.CropUnit = 1, O.CropSwitchWH = false;
  O.CropLossless = false;
  O.UseCanvasResize = true, O.canvasInPixel = false, O.canvasW = 50, O.canvasH = 60, O.canvasW2 = 125500;
  O.canvasH2 = 80250, O.canvasBackgroundColor = TColor(0x102030), O.canvasExpand = true, O.canvasWAlign = 1;
  O.canvasHAlign = 0, O.canvasBasePortrait = true;
  O.UseColorDepth = true, O.colorDepthIndex = 16, O.UseEffects = true, O.brightness = -40, O.contrast = 33;
  O.gamma = 2.25, O.hue = -7, O.saturation = 8, O.lightness = -9, O.red = 100, O.green = -100, O.blue = 5;
  O.Sharpen = -3, O.grayScale = true, O.Negative = true, O.Sepia = true, O.AdjustBeforeResize = true;
  O.UseDPI = true, O.DPIX = 300, O.DPIY = 150;
  O.UseText = true, O.Text = u"Erste Zeile \u00E4\r\n($D1)", O.TextAlign = 2, O.TextPosition = 3;
  O.TextShadow = false, O.TextColor = TColor(0x00FF00), O.TextX = -20, O.TextY = 30, O.TextBackground = true;
  O.TextBackgroundColor = TColor(0x0000AA), O.TextRound = false, O.TextFont = u"DejaVu Serif";
  O.TextStyle = TFontStyles{TFontStyle::fsItalic, TFontStyle::fsUnderline}, O.TextSize = 17, O.TextTrans = 45;
  O.UseWatermark = true, O.ImageFilename = UTF8ToUTF16(Watermark), O.WaterPosition = 1, O.WaterX = -5;
  O.WaterY = 6, O.WaterShadow = true, O.WaterBackground = false, O.WaterRound = true, O.WaterTrans = 55;
  O.UseBorder = true, O.Frame1 = false, O.F1W = 11, O.F1C = TColor(0x111111), O.Frame2 = true, O.F2W = 12;
  O.F2C = TColor(0x222222), O.Frame3 = true, O.F3W = 13, O.F3C = TColor(0x333333), O.InFrame = true, O.InFD = 14;
  O.InFW = 15, O.InFC = TColor(0x444444), O.InFFC = TColor(0x555555), O.InFO = 16, O.BorderShadow = false;
  O.RadiusEdit = 17, O.DepthEdit = -18, O.ShadowBK = TColor(0x666666), O.ShadowColor = TColor(0x777777);
}

TEST_F(AdvancedOptions, EveryPropertyRoundTripsThroughTheControls) {
  SetOddValues(Options, File("mark.png"));
  const std::vector<String> before = Described();
  // The table sets every property: none is left at its default.
  TOptionsInfo defaults;
  const std::vector<String> plain = settingstest::Describe(&defaults, OptionsInfoClass());
  ASSERT_EQ(plain.size(), before.size());
  // BasedOneSide is one of three choices: it stays off beside InPercentage.
  for (size_t i = 0; i < before.size(); ++i)
    if (plain[i].rfind("BasedOneSide ", 0) != 0) {
      EXPECT_NE(before[i], plain[i]) << "not set by the table: " << plain[i];
    }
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
  EXPECT_EQ(Described(), before);
}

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
    ResetOptions();
    c.Set(Options);
    Load();
    ASSERT_TRUE(Dialog->StoreOptions());
    EXPECT_EQ(Described(), settingstest::Describe(&expected, OptionsInfoClass()));
  }
  Options.RotateIndex = 45;
  Load();
  EXPECT_TRUE(Dialog->Chk270->Checked());
}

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
    Options.ImageFilename = UTF8ToUTF16(File("mark.png"));
    c.Set(Options);
    Load();
    if (c.Edit) c.Edit(*Dialog);
    Dialog->ChkApplyWatermark->SetChecked(Options.UseWatermark);
    Dialog->Pages->SetActivePageIndex(5);
    const String before = settingstest::StreamBytes(&Options);
    TDialogScript script;
    if (c.Message != 0)
      script.ExpectModalForm("Information").Do(Shows(Dialog->MyStringCollection->S(c.Message))).PressCaption("OK");
    EXPECT_EQ(Dialog->StoreOptions(), c.Message == 0);
    script.Verify();
    if (c.Message == 0) continue;
    EXPECT_EQ(Dialog->Pages->ActivePageIndex(), c.Page);
    EXPECT_EQ(settingstest::StreamBytes(&Options), before) << "nothing is stored";
  }
}

TEST_F(AdvancedOptions, AdjustmentsPreviewWithoutInputSaysSo) {
  TDialogScript script;
  script.ExpectModalForm("Information").Do(Shows(Dialog->MyStringCollection->S(13))).PressCaption("OK");
  Dialog->BntEffectsPreviewClick(nullptr);
}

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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set(*Dialog);
    for (TControl* s : c.Shown(*Dialog)) EXPECT_TRUE(s->Visible()) << s->Name();
    for (TControl* h : c.Hidden(*Dialog)) EXPECT_FALSE(h->Visible()) << h->Name();
  }
  Dialog->ChkApplyCrop->SetChecked(true);
  EXPECT_EQ(Dialog->Label[4]->Caption(), ":");
  Dialog->ChkCropInPaper->SetChecked(true);
  EXPECT_EQ(Dialog->Label[4]->Caption(), "x");
  EXPECT_EQ(Dialog->CropPage->ImageIndex(), 1);
  Dialog->ChkApplyCrop->SetChecked(false);
  EXPECT_EQ(Dialog->CropPage->ImageIndex(), 0);
  // Captions of the canvas sizes and the adjustment order box.
  Dialog->ChkExpand->SetChecked(false);
  EXPECT_EQ(Dialog->Label[8]->Caption(), Dialog->MyStringCollection->S(16));
  Dialog->ChkApplyResize->SetChecked(false);
  EXPECT_FALSE(Dialog->ChkAdjustBeforeResize->Enabled());
}

TEST_F(AdvancedOptions, ResetButtonsShowForValuesOffNeutral) {
  Options.UseEffects = true;
  Load();
  for (int32_t i = 1; i <= 10; ++i) EXPECT_FALSE(Dialog->R[i]->Visible()) << i;
  Dialog->GammaEdit->SetValue(1.01);
  EXPECT_TRUE(Dialog->R[3]->Visible());
  Dialog->GammaEdit->SetValue(1.00);
  EXPECT_FALSE(Dialog->R[3]->Visible());
  Dialog->SharpEdit->SetValue(-2);
  Dialog->GammaEdit->SetValue(3);
  EXPECT_TRUE(Dialog->R[10]->Visible());
  Dialog->R[10]->OnClick(Dialog->R[10]);
  EXPECT_EQ(Dialog->SharpEdit->Value(), 0);
  EXPECT_FALSE(Dialog->R[10]->Visible());
  Dialog->ChkApplyColorEffects->SetChecked(false);
  for (int32_t i = 1; i <= 10; ++i) EXPECT_FALSE(Dialog->R[i]->Visible()) << "page off: " << i;
  Dialog->ChkApplyColorEffects->SetChecked(true);
  Dialog->ChkSepia->SetChecked(true);
  Dialog->BntEffectsResetClick(nullptr);
  EXPECT_EQ(Dialog->GammaEdit->Value(), 1);
  EXPECT_FALSE(Dialog->ChkSepia->Checked());
  EXPECT_FALSE(Dialog->R[3]->Visible());
}

TEST_F(AdvancedOptions, PresetListsFillTheirEditsAndShowThePlaceholderAgain) {
  Headless().SetMonitors({TMonitorDesc{TRect{0, 0, 1600, 900}, TRect{0, 0, 1600, 870}, "DISPLAY1"}});
  auto pick = [](TbsSkinComboBox* List, const String& Item) {
    List->SetItemIndex(List->Items()->IndexOf(Item));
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
  Dialog->StandardSize3->Items()->Delete(Dialog->StandardSize3->Items()->IndexOf("Screen size"));
  pick(Dialog->StandardSize3, "wide x tall");
  EXPECT_EQ(Dialog->ReCanvasW->Value(), 800);
  EXPECT_EQ(Dialog->ReCanvasH->Value(), 600);
  pick(Dialog->StandardSize3, "big");
  EXPECT_EQ(Dialog->ReCanvasW->Value(), 800);
  // The lists bound to another control's change only reset themselves.
  Dialog->CropUnit->SetItemIndex(1);
  EXPECT_EQ(Dialog->CropW->Value(), 1600);
}

TEST_F(AdvancedOptions, VariableMenuInsertsTheTokenOfItsCaption) {
  std::vector<TMenuItem*> items;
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
    EXPECT_EQ(c.find("($SN)"), String::npos) << "no sequence number here";
    if (m->Count() > 0 || c == "-") continue;
    ++tokens;
    EXPECT_EQ(c.back(), ')') << c;
    EXPECT_NE(c.find("($"), String::npos) << c;
    if (c.find("($H1)") != String::npos) h1 = m;
  }
  EXPECT_EQ(tokens, 33);
  ASSERT_NE(h1, nullptr);
  Options.UseText = true;
  Dialog->Show();
  Dialog->Pages->SetActivePageIndex(7);
  Pump();
  Dialog->MemoText->SetText("Taken on DATE here");
  Dialog->MemoText->SetSelStart(9);
  Dialog->MemoText->SetSelLength(4);
  h1->Click();
  EXPECT_EQ(Dialog->MemoText->Text(), "Taken on ($H1) here");
  for (TMenuItem* m : items)
    if (m->Caption().find("($A)") != String::npos) m->Click();
  EXPECT_EQ(Dialog->MemoText->Text(), "Taken on ($H1)($A) here");
}

TEST_F(AdvancedOptions, AMissingWatermarkIsDroppedFromTheLiveOptionsEvenOnCancel) {
  const String mark = File("mark.png");
  Options.UseWatermark = true;
  Options.ImageFilename = UTF8ToUTF16(mark);
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) { e.PressCaption("Cancel"); }), mrCancel);
  EXPECT_TRUE(Options.UseWatermark);
  fs::remove(mark);
  EXPECT_EQ(RunModal([&](TDialogExpectation& e) {
              e.Do(Act([&] { EXPECT_FALSE(Dialog->ChkApplyWatermark->Checked()); })).PressCaption("Cancel");
            }),
            mrCancel);
  EXPECT_FALSE(Options.UseWatermark);
  EXPECT_TRUE(Options.ImageFilename.empty());
}

TEST_F(AdvancedOptions, SwitchingTheWatermarkOnTakesTheLogoBesideTheProgram) {
  Dialog->ChkApplyWatermark->SetChecked(true);
  EXPECT_EQ(Dialog->ImageFileName->Text(), "") << "no logo yet";
  Dialog->ChkApplyWatermark->SetChecked(false);
  const String logo = File("CVLogo.png");
  Dialog->WaterX->SetValue(40);
  Dialog->ChkApplyWatermark->SetChecked(true);
  EXPECT_EQ(Dialog->ImageFileName->Text(), logo);
  EXPECT_EQ(Dialog->WaterX->Value(), 0);
}

TEST_F(AdvancedOptions, WatermarkFileFromTheOpenDialog) {
  const String mark = File("mark.png");
  Options.UseWatermark = true;
  Options.ImageFilename = UTF8ToUTF16(File("old.png"));
  Options.WaterX = 30;
  EXPECT_EQ(RunScript([&](TDialogScript& s) {
              s.ExpectModalForm(kCaption).Do(Act([&] {
                Dialog->Pages->SetActivePageIndex(8);
                Pump();
                ClickOn(Dialog->BntWaterFN);
              }));
              s.Expect(TScriptKind::Open).GoToFolder(Dir.string()).TypeName("mark.png").Do(ThenOK()).Press(IDOK);
            }),
            mrOk);
  EXPECT_EQ(UTF16ToUTF8(Options.ImageFilename), mark);
  EXPECT_EQ(Options.WaterX, 0);
}

TEST_F(AdvancedOptions, CancelLeavesTheLiveOptionsAndTheNextShowingShowsThem) {
  SetOddValues(Options, File("mark.png"));
  const String before = settingstest::StreamBytes(&Options);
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

// Pictures of the pages in the generated skin 9, frame included.
TEST_F(AdvancedOptions, PicturesOfThePagesInSkin9) {
  auto skin9 = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin9->LoadCompressedStoredSkin(&container));
  SetOddValues(Options, File("mark.png"));
  Options.InPixel = true, Options.InPercentage = false, Options.Rotate = true, Options.CropMethod = 0;
  Options.UseText = true, Options.Text = u"Sample ($D1)";
  auto dialog = std::make_unique<TAdvancedOptionsWindow>(nullptr, Options, skin9.get());
  dialog->Show();
  Pump();
  EXPECT_EQ(dialog->ClientWidth(), TAdvancedOptionsWindow::kClientWidth);
  EXPECT_EQ(dialog->ClientHeight(), TAdvancedOptionsWindow::kClientHeight);
  const char* names[] = {"resize", "rotate", "crop", "canvas", "depth", "colour", "dpi", "text", "watermark", "border"};
  for (int32_t i = 0; i < TAdvancedOptionsWindow::kPageCount; ++i) {
    dialog->Pages->SetActivePageIndex(i);
    Pump();
    SaveSheet(dialog.get(), String("advancedoptions-skin9-") + names[i]);
  }
  dialog.reset();
}

}  // namespace
