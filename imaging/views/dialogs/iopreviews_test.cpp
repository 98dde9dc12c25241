#include "imaging/views/dialogs/iopreviews.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "imaging/io/contract/ielzwhooks.h"
#include "imaging/io/core/ieimgmio.h"
#include "imaging/views/dialogs/dialogsresources.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_testing.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tools_testing.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/comctrls_tabs.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

using P = TIEPreviewPage;
using TRecordFields = std::map<String, String>;

// Every record field the dialog reads or writes, as text.
TRecordFields Fields(const TIOParamsVals& r) {
  auto rgb = [](TRGB c) { return IntToStr(c.r) + "," + IntToStr(c.g) + "," + IntToStr(c.b); };
  return {{"FileType", IntToStr(r.FileType)},
          {"BitsPerSample", IntToStr(r.BitsPerSample)},
          {"SamplesPerPixel", IntToStr(r.SamplesPerPixel)},
          {"ImageIndex", IntToStr(r.ImageIndex)},
          {"JPEGQuality", IntToStr(r.JPEGQuality)},
          {"JPEGColorSpace", IntToStr(int32_t(r.JPEGColorSpace))},
          {"JPEGDCTMethod", IntToStr(int32_t(r.JPEGDCTMethod))},
          {"JPEGSubSampling", IntToStr(r.JPEGSubSampling)},
          {"JPEGOptimalHuffman", IntToStr(int32_t(r.JPEGOptimalHuffman))},
          {"JPEGProgressive", IntToStr(int32_t(r.JPEGProgressive))},
          {"J2000Rate", FloatToStr(r.J2000Rate)},
          {"J2000ColorSpace", IntToStr(r.J2000ColorSpace)},
          {"TIFFCompression", IntToStr(int32_t(r.TIFFCompression))},
          {"TIFFPhotometric", IntToStr(int32_t(r.TIFFPhotometric))},
          {"TIFFImageIndex", IntToStr(r.TIFFImageIndex)},
          {"TIFFPageName", r.TIFFPageName},
          {"GIFImageIndex", IntToStr(r.GIFImageIndex)},
          {"GIFInterlaced", IntToStr(int32_t(r.GIFInterlaced))},
          {"GIFBackground", rgb(r.GIFBackground)},
          {"BMPCompression", IntToStr(r.BMPCompression)},
          {"PCXCompression", IntToStr(int32_t(r.PCXCompression))},
          {"PNGInterlaced", IntToStr(int32_t(r.PNGInterlaced))},
          {"PNGFilter", IntToStr(int32_t(r.PNGFilter))},
          {"PNGCompression", IntToStr(r.PNGCompression)},
          {"PNGBackground", rgb(r.PNGBackground)},
          {"TGACompressed", IntToStr(int32_t(r.TGACompressed))},
          {"TGAJobName", r.TGAJobName}};
}

// The fields that differ, with their new values.
TRecordFields Changed(const TRecordFields& Before, const TRecordFields& After) {
  TRecordFields d;
  for (const auto& [k, v] : After)
    if (Before.at(k) != v) d[k] = v;
  return d;
}

class IOPreviews : public TImgMViewTest {
 protected:
  void SetUp() override {
    TImgMViewTest::SetUp();
    InitDialogResources();
    Picture.Allocate(64, 48, TIEPixelFormat::ie24RGB);
    Paint(Picture, 64, 48, 90);
    IO = std::make_unique<TImgIO>(nullptr);
    IO->SetIEBitmap(&Picture);
  }
  void TearDown() override {
    Dialog.reset();
    IO.reset();
    TImgMViewTest::TearDown();
  }
  TIOParamsVals& Record() { return IO->Params(); }

  // A dialog on the record, its pages selected.
  bool Make(TIEPreviewPages Pages) {
    Dialog = std::make_unique<TfIOPreviews>(nullptr);
    Dialog->SetParams(&Record());
    Dialog->FirstView()->SetExternalBitmap(&Picture);
    return Dialog->SelectPages(Pages);
  }
  // Shows the dialog modally, runs Steps (one per idle point) and presses
  // the button of Result; answers the modal result.
  int32_t Run(std::vector<std::function<void()>> Steps, TModalResult Result) {
    TDialogScript script;
    auto& e = script.ExpectModalForm("File Format Options");
    for (auto& s : Steps) e.Do([s](TScriptTarget, const auto&) { s(); });
    e.PressResult(Result);
    return Dialog->ShowModal();
  }

  // ---- Injected input ----
  void ClickAt(TControl* C, TPoint P) {
    const TPoint s = C->ClientToScreen(P);
    Clock().Advance(GetDoubleClickTime() + 1);
    Headless().Click(s.X, s.Y);
  }
  void Click(TControl* C) { ClickAt(C, TPoint{C->Width() / 2, C->Height() / 2}); }
  // The item chosen with the keyboard: Home, then Down.
  void Choose(TComboBox* C, int32_t Index) {
    C->SetFocus();
    Headless().PressKey(VK_HOME, 0);
    for (int32_t i = 0; i < Index; ++i) Headless().PressKey(VK_DOWN, 0);
  }
  void TypeInto(TEdit* E, const String& Text) {
    E->SetFocus();
    SendMessage(E->Handle(), EM_SETSEL, 0, -1);
    Headless().PressKey(VK_DELETE, 0);
    Headless().TypeText(Text);
  }
  void ClickTab(TTabSheet* Sheet) {
    TPageControl* pc = Dialog->PageControl1;
    const TRect r = pc->TabRect(Sheet->TabIndex());
    ClickAt(pc, TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  std::vector<String> VisibleTabs() {
    std::vector<String> tabs;
    for (int32_t i = 0; i < Dialog->PageControl1->PageCount(); ++i)
      if (Dialog->PageControl1->Pages(i)->TabVisible()) tabs.push_back(Dialog->PageControl1->Pages(i)->Caption());
    return tabs;
  }

  TIEBitmap Picture;
  std::unique_ptr<TImgIO> IO;
  std::unique_ptr<TfIOPreviews> Dialog;
};

const std::vector<String> kAllTabs = {"JPEG", "TIFF", "GIF", "BMP", "PCX", "PNG", "TGA", "JPEG2000"};

// ---- Pages -------------------------------------------------------------------------

TEST_F(IOPreviews, SelectPagesChoosesTheVisibleAndTheActivePage) {
  struct TCase {
    TIEPreviewPages Pages;
    int32_t FileType;
    bool Shown;
    std::vector<String> Tabs;
    String Active;
  };
  const TCase cases[] = {
      {{P::ppAuto}, 3, true, {"JPEG"}, "JPEG"},
      {{P::ppAuto}, 0, false, {}, ""},
      {{P::ppAll}, 8, true, kAllTabs, "PNG"},
      {{P::ppAll}, 14, true, kAllTabs, "JPEG2000"},
      {{P::ppAuto}, 13, true, {"JPEG2000"}, "JPEG2000"},
      {{P::ppGIF, P::ppBMP}, 1, true, {"GIF", "BMP"}, ""},
      {{}, 3, true, {}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("file type " + IntToStr(c.FileType) + ", pages " + IntToStr(int64_t(c.Pages.ToBits())));
    Record().FileType = c.FileType;
    ASSERT_EQ(Make(c.Pages), c.Shown);
    if (!c.Shown) continue;
    std::vector<String> tabs;
    String active;
    Run({[&] {
          tabs = VisibleTabs();
          TTabSheet* a = Dialog->PageControl1->ActivePage();
          active = a != nullptr && a->TabVisible() && c.Tabs.size() > 0 ? a->Caption() : String();
        }},
        mrCancel);
    EXPECT_EQ(tabs, c.Tabs);
    if (!c.Active.empty()) {
      EXPECT_EQ(active, c.Active);
    }
  }
}

// ---- TIFF compression --------------------------------------------------------------

TEST_F(IOPreviews, TIFFCompressionMappingWithAndWithoutLZW) {
  using C = TIETIFFCompression;
  struct TRow {
    C Code;
    int32_t WithLZW, WithoutLZW;
  };
  const TRow rows[] = {{C::tcNone, 0, 0},    {C::tcHuffman, 1, 1},  {C::tcG3Fax1D, 2, 2},
                       {C::tcG3Fax2D, 3, 3}, {C::tcG4Fax, 4, 4},    {C::tcLZW, 5, 6},
                       {C::tcJPEG, 6, 5},    {C::tcPackBits, 7, 6}, {C::tcOldJPEG, 0, 0}};
  for (const TRow& r : rows) {
    SCOPED_TRACE(int32_t(r.Code));
    EXPECT_EQ(IETIFFCompressionToIndex(r.Code, true), r.WithLZW);
    EXPECT_EQ(IETIFFCompressionToIndex(r.Code, false), r.WithoutLZW);
  }
  const C withLZW[] = {C::tcNone,  C::tcHuffman, C::tcG3Fax1D, C::tcG3Fax2D,
                       C::tcG4Fax, C::tcLZW,     C::tcJPEG,    C::tcPackBits};
  const C withoutLZW[] = {C::tcNone,  C::tcHuffman, C::tcG3Fax1D,  C::tcG3Fax2D,
                          C::tcG4Fax, C::tcJPEG,    C::tcPackBits, C::tcNone};
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(IETIFFIndexToCompression(i, true), withLZW[i]) << i;
    EXPECT_EQ(IETIFFIndexToCompression(i, false), withoutLZW[i]) << i;
  }
}

// Without the LZW encoder an LZW record shows PACKBITS, and OK writes that
// in its place.
TEST_F(IOPreviews, WithoutLZWAnLZWRecordShowsAndWritesPackBits) {
  ASSERT_TRUE(TfIOPreviews::IsLZWAvailable());
  const TIETIFFLZWEncoderFunc saved = std::exchange(IETIFFLZWEncoderHook, nullptr);
  auto restore = ScopeExit([saved] { IETIFFLZWEncoderHook = saved; });
  Record().FileType = 1;
  Record().TIFFCompression = TIETIFFCompression::tcLZW;
  ASSERT_TRUE(Make({P::ppAuto}));
  String shown;
  int32_t items = 0;
  Run({[&] {
        shown = Dialog->ComboBox2->Text();
        items = Dialog->ComboBox2->Items()->Count();
      }},
      mrOk);
  EXPECT_EQ(shown, "PACKBITS");
  EXPECT_EQ(items, 7);
  EXPECT_EQ(Record().TIFFCompression, TIETIFFCompression::tcPackBits);
}

// ---- Coupling ----------------------------------------------------------------------

TEST_F(IOPreviews, GrayTIFFShows256ColorsAndTrueColorSwitchesToRGB) {
  Record().FileType = 1;
  Record().SamplesPerPixel = 1;
  Record().BitsPerSample = 8;
  Record().TIFFPhotometric = TIETIFFPhotometric::tpBlackIsZero;
  ASSERT_TRUE(Make({P::ppAuto}));
  int32_t colorsShown = -1, modelAfter = -1;
  Run({[&] { colorsShown = Dialog->ComboBox4->ItemIndex(); }, [&] { Choose(Dialog->ComboBox4, 3); },
       [&] { modelAfter = Dialog->ComboBox3->ItemIndex(); }},
      mrOk);
  EXPECT_EQ(colorsShown, 2);
  EXPECT_EQ(modelAfter, 2);
  EXPECT_EQ(Record().TIFFPhotometric, TIETIFFPhotometric::tpRGB);
  EXPECT_EQ(Record().SamplesPerPixel, 3);
  EXPECT_EQ(Record().BitsPerSample, 8);
}

TEST_F(IOPreviews, TIFFFaxCompressionDisablesTheColorControls) {
  Record().FileType = 1;
  ASSERT_TRUE(Make({P::ppAuto}));
  bool before = false, after = true;
  Run({[&] { before = Dialog->ComboBox3->Enabled() && Dialog->ComboBox4->Enabled(); },
       [&] { Choose(Dialog->ComboBox2, 4); },
       [&] { after = Dialog->ComboBox3->Enabled() || Dialog->ComboBox4->Enabled(); }},
      mrOk);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  EXPECT_EQ(Record().TIFFCompression, TIETIFFCompression::tcG4Fax);
}

TEST_F(IOPreviews, ThirtyTwoBitBMPShowsAndWrites24Bit) {
  Record().FileType = 5;
  Record().SamplesPerPixel = 4;
  Record().BitsPerSample = 8;
  ASSERT_TRUE(Make({P::ppAuto}));
  int32_t shown = -1, items = 0;
  Run({[&] {
        shown = Dialog->ComboBox7->ItemIndex();
        items = Dialog->ComboBox7->Items()->Count();
      }},
      mrOk);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(items, 4);
  EXPECT_EQ(Record().SamplesPerPixel, 3);
  EXPECT_EQ(Record().BitsPerSample, 8);
}

// ---- OK, Cancel, Reset -------------------------------------------------------------

TEST_F(IOPreviews, CancelLeavesTheRecordAsItWas) {
  Record().FileType = 3;
  Record().JPEGQuality = 80;
  const TRecordFields before = Fields(Record());
  ASSERT_TRUE(Make({P::ppAll}));
  Run({[&] { TypeInto(Dialog->Edit22, "40"); }, [&] { Click(Dialog->CheckBox3); },
       [&] { EXPECT_EQ(Dialog->EditedValues().JPEGQuality, 40); }},
      mrCancel);
  EXPECT_EQ(Changed(before, Fields(Record())), TRecordFields{});
}

TEST_F(IOPreviews, OKWritesOnlyTheActivePage) {
  Record().FileType = 3;
  Record().PNGCompression = 9;
  const TRecordFields before = Fields(Record());
  ASSERT_TRUE(Make({P::ppAll}));
  Run({[&] { TypeInto(Dialog->Edit22, "40"); }, [&] { ClickTab(Dialog->TabSheetPNG1); },
       [&] { Choose(Dialog->ComboBox12, 4); }},
      mrOk);
  const TRecordFields expected = {{"FileType", "8"}, {"PNGCompression", "4"}};
  EXPECT_EQ(Changed(before, Fields(Record())), expected);
}

TEST_F(IOPreviews, ResetReturnsThePageToTheRecord) {
  Record().FileType = 3;
  Record().JPEGQuality = 70;
  ASSERT_TRUE(Make({P::ppAuto}));
  int32_t shown = 0;
  Run({[&] { TypeInto(Dialog->Edit22, "20"); }, [&] { Click(Dialog->BntReset); },
       [&] { shown = Dialog->TrackBar13->Position(); }},
      mrOk);
  EXPECT_EQ(shown, 70);
  EXPECT_EQ(Record().JPEGQuality, 70);
}

TEST_F(IOPreviews, TypedJPEGQualityIsWrittenWithinOneToHundred) {
  const std::pair<String, int32_t> cases[] = {{"3", 3}, {"0", 1}, {"abc", 1}, {"55", 55}};
  for (const auto& [typed, written] : cases) {
    SCOPED_TRACE(typed);
    Record().FileType = 3;
    Record().JPEGQuality = 80;
    ASSERT_TRUE(Make({P::ppAuto}));
    Run({[&] { TypeInto(Dialog->Edit22, typed); }}, mrOk);
    EXPECT_EQ(Record().JPEGQuality, written);
  }
}

TEST_F(IOPreviews, JPEG2000RateZeroIsWrittenAndSavesLosslessly) {
  Record().FileType = 14;
  Record().J2000Rate = 0.5;
  ASSERT_TRUE(Make({P::ppAuto}));
  Run({[&] { TypeInto(Dialog->Edit15, "0"); }}, mrOk);
  EXPECT_EQ(Record().J2000Rate, 0.0);
  EXPECT_EQ(Record().SamplesPerPixel, 3);

  const std::string file = Dir.File("rate0.jp2");
  IO->SaveToFile(file);
  TIEBitmap back;
  TImgIO reader(nullptr);
  reader.SetIEBitmap(&back);
  reader.LoadFromFile(file);
  ASSERT_EQ(back.Width(), Picture.Width());
  ASSERT_EQ(back.Height(), Picture.Height());
  int32_t differing = 0;
  for (int32_t y = 0; y < Picture.Height(); ++y)
    for (int32_t x = 0; x < Picture.Width(); ++x) {
      const TRGB a = *Picture.PixelRGB(x, y), b = *back.PixelRGB(x, y);
      differing += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_EQ(differing, 0);
}

// ---- Opened by the I/O components --------------------------------------------------

TEST_F(IOPreviews, DoPreviewsOfTheIOComponentOpensThisDialog) {
  ASSERT_TRUE(IEPreviewsDialogFactory);
  IO->Params().FileType = 3;
  IO->Params().JPEGQuality = 80;
  IO->SimplifiedParamsDialogs = false;
  TDialogScript script;
  String page;
  script.ExpectModalForm("File Format Options")
      .Do([&](TScriptTarget t, const auto&) {
        auto* form = dynamic_cast<TfIOPreviews*>(t.Form);
        ASSERT_NE(form, nullptr);
        page = form->PageControl1->ActivePage()->Caption();
        TypeInto(form->Edit22, "25");
      })
      .PressResult(mrOk);
  EXPECT_TRUE(IO->DoPreviews({P::ppAuto}));
  EXPECT_EQ(page, "JPEG");
  EXPECT_EQ(IO->Params().JPEGQuality, 25);
}

TEST_F(IOPreviews, DoPreviewsOfTheMultiImageComponentEditsEveryFrame) {
  TImgMView* view = MakeView();
  for (int32_t i = 0; i < 3; ++i) {
    view->InsertImage(i);
    view->SetImageBitmap(i, &Picture);
  }
  TImgMIO* mio = view->GetImageMIO();
  ASSERT_EQ(mio->GetParamsCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    mio->GetParams(i)->FileType = 3;
    mio->GetParams(i)->JPEGQuality = 60 + i;
  }
  TDialogScript script;
  bool compact = false;
  script.ExpectModalForm("File Format Options")
      .Do([&](TScriptTarget t, const auto&) {
        auto* form = dynamic_cast<TfIOPreviews*>(t.Form);
        ASSERT_NE(form, nullptr);
        compact = form->Simplified() && !form->Panel2->Visible() && form->ClientHeight() < 330;
        TypeInto(form->Edit22, "35");
      })
      .PressResult(mrOk);
  EXPECT_TRUE(mio->DoPreviews(-1, {P::ppAuto}));
  EXPECT_TRUE(compact);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(mio->GetParams(i)->JPEGQuality, 35) << i;
}

// ---- What it looks like ------------------------------------------------------------

TEST_F(IOPreviews, EveryPageRendersItsControlsInsideThePageControl) {
  Record().FileType = 3;
  ASSERT_TRUE(Make({P::ppAll}));
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "pictoval-artifacts";
  std::filesystem::create_directories(dir);
  std::vector<std::function<void()>> steps;
  for (int32_t i = 0; i < 8; ++i) {
    steps.push_back([this, i] { ClickTab(Dialog->PageControl1->Pages(i)); });
    steps.push_back([this, i, dir] {
      TTabSheet* page = Dialog->PageControl1->Pages(i);
      EXPECT_EQ(Dialog->PageControl1->ActivePage(), page);
      const TRect area = Dialog->PageControl1->DisplayRect();
      for (int32_t c = 0; c < page->ControlCount(); ++c) {
        TControl* ctl = page->Controls(c);
        EXPECT_LE(ctl->Left() + ctl->Width(), area.Width()) << page->Caption() << " " << ctl->Name();
        EXPECT_LE(ctl->Top() + ctl->Height(), area.Height()) << page->Caption() << " " << ctl->Name();
      }
      const std::filesystem::path file = dir / ("iopreviews_" + LowerCase(page->Caption()) + ".png");
      std::unique_ptr<TBitmap> shot = WindowPixels(Dialog->Handle(), true);
      ASSERT_TRUE(shot);
      EXPECT_GE(shot->Width(), TfIOPreviews::kClientWidth);
      ASSERT_TRUE(SavePng(*shot, file.string()));
      if (std::filesystem::exists("/usr/bin/pngcheck")) {
        EXPECT_EQ(std::system(("/usr/bin/pngcheck -q '" + file.string() + "' >/dev/null 2>&1").c_str()), 0);
      }
    });
  }
  Run(steps, mrCancel);
}

}  // namespace
