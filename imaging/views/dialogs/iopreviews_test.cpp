/*
 * Drives TfIOPreviews modally through a dialog script, using injected keys, clicks and a test
 * clock. Each test checks what the dialog writes to a parameter record, what its pages show, when
 * previews are computed, or what the full-screen window receives. The IOPreviews fixture paints a
 * 64×48 picture, gives it to an I/O component and a view, and builds the dialog on either one's
 * record. Run shows the dialog, performs one step at each idle point, then presses OK or Cancel.
 * Records are compared as text maps, so a test can assert exactly which fields changed.
 */
#include "imaging/views/dialogs/iopreviews.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "imaging/io/contract/ielzwhooks.h"
#include "imaging/io/core/ieimgmio.h"
#include "imaging/io/metadata/exifreader.h"
#include "imaging/views/dialogs/dialogsresources.h"
#include "imaging/views/dialogs/iefullpreview.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_testing.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/rtl/tools_testing.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/comctrls_tabs.h"
#include "platform/vcl/timers.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

using P = TIEPreviewPage;
using TRecordFields = std::map<String, String>;

// Every record field the dialog reads or writes, as text.
TRecordFields Fields(const TIOParamsVals& r) {
  // Colours become "r,g,b" text so that each one compares as a single field.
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
  // Before.at throws for a key missing from Before, so both maps must come from Fields or gain the
  // same extra keys, as TIFFImageCount does in the preview test.
  for (const auto& [k, v] : After)
    if (Before.at(k) != v) d[k] = v;
  return d;
}

class IOPreviews : public TImgMViewTest {
 protected:
  void SetUp() override {
    TImgMViewTest::SetUp();
    InitDialogResources();
    // A 64×48 true-colour picture. Later expectations rest on its size, such as the comparison
    // centre of 32,24.
    Picture.Allocate(64, 48, TIEPixelFormat::ie24RGB);
    Paint(Picture, 64, 48, 90);
    IO = std::make_unique<TImgIO>(nullptr);
    IO->SetIEBitmap(&Picture);
    Source = std::make_unique<TImgView>(nullptr);
    Source->SetExternalBitmap(&Picture);
  }
  void TearDown() override {
    // The dialog goes first, because it holds pointers into the IO record and into the Source
    // view.
    Dialog.reset();
    Source.reset();
    IO.reset();
    TImgMViewTest::TearDown();
  }
  TIOParamsVals& Record() { return IO->Params(); }

  // A dialog on the record, its pages selected.
  bool Make(TIEPreviewPages Pages) {
    // Each call replaces the previous dialog, so a table-driven test can make a fresh one for
    // every row.
    Dialog = std::make_unique<TfIOPreviews>(nullptr);
    Dialog->SetParams(&Record());
    // FirstView gets the picture, so Img1 shows it whichever record is being edited.
    Dialog->FirstView()->SetExternalBitmap(&Picture);
    return Dialog->SelectPages(Pages);
  }
  // The same with the record of a view showing the picture, as an opener
  // with an attached view gives it: the preview then encodes through it.
  bool MakeWithSource(TIEPreviewPages Pages) {
    Dialog = std::make_unique<TfIOPreviews>(nullptr);
    Dialog->SetParams(&Source->GetImageIO()->Params());
    Dialog->FirstView()->SetExternalBitmap(&Picture);
    return Dialog->SelectPages(Pages);
  }
  // Every decoding of a preview into the result view is counted.
  void CountPreviews() {
    // OnFinishWork of Img2's I/O fires once per decoding, so Previews counts the previews shown,
    // including the one computed when the dialog first appears.
    Dialog->Img2->GetImageIO()->OnFinishWork = [this](TObject*) { ++Previews; };
  }
  TPoint CentreOf(TControl* C) { return C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2}); }
  // Shows the dialog modally, runs Steps (one per idle point) and presses
  // the button of Result; answers the modal result.
  int32_t Run(std::vector<std::function<void()>> Steps, TModalResult Result) {
    // Steps run inside ShowModal, one per idle point and in order. The test clock only moves when
    // a step advances it, so a timer-driven preview fires exactly where a step lets it.
    TDialogScript script;
    auto& e = script.ExpectModalForm("File Format Options");
    for (auto& s : Steps) e.Do([s](TScriptTarget, const auto&) { s(); });
    e.PressResult(Result);
    return Dialog->ShowModal();
  }

  // ---- Injected input ----
  void ClickAt(TControl* C, TPoint P) {
    const TPoint s = C->ClientToScreen(P);
    // Advancing past the double-click time keeps two clicks in a row from being read as a double
    // click.
    Clock().Advance(GetDoubleClickTime() + 1);
    Headless().Click(s.X, s.Y);
  }
  void Click(TControl* C) { ClickAt(C, TPoint{C->Width() / 2, C->Height() / 2}); }
  // The item chosen with the keyboard: Home, then Down.
  void Choose(TComboBox* C, int32_t Index) {
    // Example: Index 3 presses Home and then Down three times, selecting the fourth item through
    // the keyboard, so the change handlers run as they would for a user.
    C->SetFocus();
    Headless().PressKey(VK_HOME, 0);
    for (int32_t i = 0; i < Index; ++i) Headless().PressKey(VK_DOWN, 0);
  }
  void TypeInto(TEdit* E, const String& Text) {
    E->SetFocus();
    // EM_SETSEL from 0 to -1 selects all the text, so the Delete key empties the edit before the
    // new text is typed.
    SendMessage(E->Handle(), EM_SETSEL, 0, -1);
    Headless().PressKey(VK_DELETE, 0);
    Headless().TypeText(Text);
  }
  void ClickTab(TTabSheet* Sheet) {
    TPageControl* pc = Dialog->PageControl1;
    // TabRect gives the tab's rectangle in page-control coordinates, and its centre is clicked.
    const TRect r = pc->TabRect(Sheet->TabIndex());
    ClickAt(pc, TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  }
  std::vector<String> VisibleTabs() {
    std::vector<String> tabs;
    // Only sheets whose tab is visible are counted, in page order.
    for (int32_t i = 0; i < Dialog->PageControl1->PageCount(); ++i)
      if (Dialog->PageControl1->Pages(i)->TabVisible()) tabs.push_back(Dialog->PageControl1->Pages(i)->Caption());
    return tabs;
  }

  TIEBitmap Picture;
  std::unique_ptr<TImgIO> IO;
  std::unique_ptr<TImgView> Source;
  std::unique_ptr<TfIOPreviews> Dialog;
  int32_t Previews = 0;
};

// Tab captions in page order, as ppAll shows them.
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
  // Each row gives the pages asked for, the record's file type, SelectPages' answer, the visible
  // tabs and the active one. A type with no page under ppAuto alone answers false; an empty set
  // still shows the dialog, with no tabs.
  const TCase cases[] = {
      {{P::ppAuto}, 3, true, {"JPEG"}, "JPEG"},
      {{P::ppAuto}, 0, false, {}, ""},
      {{P::ppAll}, 8, true, kAllTabs, "PNG"},
      {{P::ppAll}, 14, true, kAllTabs, "JPEG2000"},
      {{P::ppAuto}, 13, true, {"JPEG2000"}, "JPEG2000"},
      {{P::ppGIF, P::ppBMP}, 1, true, {"GIF", "BMP"}, "GIF"},  // the record's own page left out
      {{}, 3, true, {}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("file type " + IntToStr(c.FileType) + ", pages " + IntToStr(int64_t(c.Pages.ToBits())));
    Record().FileType = c.FileType;
    ASSERT_EQ(Make(c.Pages), c.Shown);
    // A refused dialog is never shown.
    if (!c.Shown) continue;
    std::vector<String> tabs;
    String active;
    Run({[&] {
          tabs = VisibleTabs();
          TTabSheet* a = Dialog->PageControl1->ActivePage();
          // The active caption is taken only when its tab is visible and tabs are expected; an
          // empty Active is not compared.
          active = a != nullptr && a->TabVisible() && c.Tabs.size() > 0 ? a->Caption() : String();
        }},
        mrCancel);
    EXPECT_EQ(tabs, c.Tabs);
    if (!c.Active.empty()) {
      EXPECT_EQ(active, c.Active);
    }
  }
}

TEST_F(IOPreviews, WithoutTheRecordsOwnPageOKWritesThePageShown) {
  Record().FileType = 1;
  Record().GIFInterlaced = false;
  // The record's type has no page here, so the first selected page, GIF, is active. OK writes that
  // page, and the file type becomes the GIF page's type.
  ASSERT_TRUE(Make({P::ppGIF, P::ppBMP}));
  Run({[&] { Click(Dialog->CheckBox5); }}, mrOk);
  EXPECT_EQ(Record().FileType, 2);
  EXPECT_TRUE(Record().GIFInterlaced);
}

// ---- TIFF compression --------------------------------------------------------------

TEST_F(IOPreviews, TIFFCompressionMappingWithAndWithoutLZW) {
  using C = TIETIFFCompression;
  struct TRow {
    C Code;
    int32_t WithLZW, WithoutLZW;
  };
  // Without LZW, tcLZW maps to index 6, the PackBits entry. tcOldJPEG has no entry in either list
  // and maps to 0.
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
  // Index 7 has no entry when LZW is missing and maps back to tcNone.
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
  // The hook must start out set for this test to change anything. std::exchange clears it, and the
  // ScopeExit puts it back however the test ends.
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
  // PackBits is shown in LZW's place in a list of 7 items, and OK writes PackBits.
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
  // One 8-bit sample with black-is-zero selects colour index 2. Choosing index 3 moves the model
  // combo to index 2, and OK writes RGB with 3 samples of 8 bits.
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
  // Index 4 of the compression list is tcG4Fax, per the mapping table. A fax compression disables
  // both the model combo and the colour combo.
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
  // Four samples of 8 bits have no entry of their own among the 4 items. The last item, index 3,
  // is shown, and OK writes 3 samples.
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
  // The typed quality reaches EditedValues, but Cancel writes nothing back.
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
  // The JPEG edit is made, but the PNG page is active when OK is pressed. Only PNG's compression
  // and the file type change, and JPEGQuality keeps its value.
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
  // Reset after typing 20 brings the track bar back to the record's 70, and OK then writes 70.
  Run({[&] { TypeInto(Dialog->Edit22, "20"); }, [&] { Click(Dialog->BntReset); },
       [&] { shown = Dialog->TrackBar13->Position(); }},
      mrOk);
  EXPECT_EQ(shown, 70);
  EXPECT_EQ(Record().JPEGQuality, 70);
}

TEST_F(IOPreviews, TypedJPEGQualityIsWrittenWithinOneToHundred) {
  // Each pair is the typed text and the quality written. Both 0 and text that is not a number
  // become 1, the lower end of the range.
  const std::pair<String, int32_t> cases[] = {{"3", 3}, {"0", 1}, {"abc", 1}, {"55", 55}};
  for (const auto& [typed, written] : cases) {
    SCOPED_TRACE(typed);
    Record().FileType = 3;
    Record().JPEGQuality = 80;
    ASSERT_TRUE(Make({P::ppAuto}));
    Run({[&, typed = typed] { TypeInto(Dialog->Edit22, typed); }}, mrOk);
    EXPECT_EQ(Record().JPEGQuality, written);
  }
}

TEST_F(IOPreviews, ANumberPastTheRangeShowsTheValueWritten) {
  for (const int32_t type : {3, 14}) {
    SCOPED_TRACE(type);
    Record().FileType = type;
    Record().JPEGQuality = 80;
    Record().J2000Rate = 0.5;
    ASSERT_TRUE(Make({P::ppAuto}));
    TEdit* edit = type == 3 ? Dialog->Edit22 : Dialog->Edit15;
    String shown;
    // Typing past the end corrects the edit: 150 shows 100 for JPEG, and 1500 shows 1000 for JPEG
    // 2000, whose edit holds the rate times 1000.
    Run({[&] { TypeInto(edit, type == 3 ? "150" : "1500"); }, [&] { shown = edit->Text(); }}, mrOk);
    EXPECT_EQ(shown, type == 3 ? "100" : "1000");
    EXPECT_EQ(type == 3 ? double(Record().JPEGQuality) : Record().J2000Rate * 1000, type == 3 ? 100 : 1000);
  }
}

TEST_F(IOPreviews, JPEG2000RateZeroIsWrittenAndSavesLosslessly) {
  Record().FileType = 14;
  Record().J2000Rate = 0.5;
  ASSERT_TRUE(Make({P::ppAuto}));
  Run({[&] { TypeInto(Dialog->Edit15, "0"); }}, mrOk);
  // Rate 0 is written unchanged, and the samples are written as 3.
  EXPECT_EQ(Record().J2000Rate, 0.0);
  EXPECT_EQ(Record().SamplesPerPixel, 3);

  const std::string file = Dir.File("rate0.jp2");
  // The record is saved through IO and read back, and every pixel must match, so rate 0 must
  // encode losslessly.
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

// ---- Live preview ------------------------------------------------------------------

TEST(IOPreviewsSizes, FormatFileSize) {
  // 5000000000 / 1024 is 4882812.5, which rounds up to 4,882,813 KB; 10241 bytes also round up, to
  // 11 KB.
  const std::pair<int64_t, String> cases[] = {{0, "N/A"},
                                              {-1, "N/A"},
                                              {1, "1 bytes"},
                                              {10239, "10,239 bytes"},
                                              {10240, "10 KB"},
                                              {10241, "11 KB"},
                                              {5000000000, "4,882,813 KB"}};
  for (const auto& [size, text] : cases) EXPECT_EQ(TfIOPreviews::FormatFileSize(size), text) << size;
}

TEST(IOPreviewsZoom, StepsWithTheFitInPlaceOfTheNearestEntry) {
  struct Case {
    double fit, current, in, out;
  };
  // Each row: fit, current, then the next step in and out.
  const Case cases[] = {
      {47, 40, 47, 30},          // 47 replaces 50
      {47, 47, 60, 40},          // from the fit itself
      {47, 60, 80, 47},          // back down onto the fit
      {100, 5000, 5000, 3000},   // nothing above the last step
      {100, 2, 5, 2},            // nothing below the first
      {45, 40, 45, 30},          // a tie takes the upper entry: 45 replaces 50
      {44, 40, 44, 30},          // 44 replaces 40
      {44, 50, 60, 44},          // 50 stays a step
      {2, 1, 2, 1},              // a fit on the table's ends replaces nothing
      {5000, 4000, 5000, 3000},  // (the upper end)
      {100, 100, 125, 80},       // a fit equal to an entry
      {250, 200, 250, 175},      // between 200 and 300 (a tie): 250 replaces 300
      {250, 250, 500, 200},      // 300 is gone
      {33, 20, 33, 15},          // 33 replaces 30
      {33, 33, 40, 20},          //
      {33, 40, 50, 33},          //
      {100, 20, 30, 15},         // a fitting image: the plain list
      {100, 30, 40, 20},         //
  };
  // Both directions are checked against every row. For example, fit 47 replaces 50 because it lies
  // 3 away from 50 and 7 away from 40.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fit " << c.fit << " current " << c.current);
    EXPECT_DOUBLE_EQ(NextZoomStep(c.fit, c.current), c.in);
    EXPECT_DOUBLE_EQ(PrevZoomStep(c.fit, c.current), c.out);
  }
}

// The quality dragged from 80 to 60 in ten steps within a second gives one
// preview, a second after the last step; a check box one after 50 ms; a
// quality below 5 none.
TEST_F(IOPreviews, PreviewWaitsForTheLastChange) {
  Record().FileType = 3;
  Record().JPEGQuality = 80;
  // A JPEG page at quality 80; the first preview is computed when the dialog shows.
  ASSERT_TRUE(Make({P::ppAuto}));
  CountPreviews();
  std::map<String, int32_t> seen;
  std::vector<std::function<void()>> steps;
  steps.push_back([&] {
    seen["shown"] = Previews;
    Dialog->TrackBar13->SetFocus();
  });
  // Ten steps 90 ms apart, each pressing Left twice, take the track bar from 80 to 60. Each change
  // restarts the 1000 ms wait, so no preview fires between them.
  for (int32_t i = 0; i < 10; ++i)
    steps.push_back([&] {
      Clock().Advance(90);
      Headless().PressKey(VK_LEFT, 0);
      Headless().PressKey(VK_LEFT, 0);
    });
  steps.push_back([&] {
    seen["dragged to"] = Dialog->TrackBar13->Position();
    seen["while dragging"] = Previews;
    // 999 ms after the last key the preview is still waiting; one more millisecond fires it.
    Clock().Advance(999);
  });
  steps.push_back([&] {
    seen["999 ms after"] = Previews;
    Clock().Advance(1);
  });
  steps.push_back([&] {
    seen["1000 ms after"] = Previews;
    // A check box uses the 50 ms wait.
    Click(Dialog->CheckBox2);
  });
  steps.push_back([&] { Clock().Advance(49); });
  steps.push_back([&] {
    seen["49 ms after a check box"] = Previews;
    Clock().Advance(1);
  });
  steps.push_back([&] {
    seen["50 ms after a check box"] = Previews;
    // Quality 3 leaves no preview pending, and none follows, even after 2 s.
    TypeInto(Dialog->Edit22, "3");
  });
  steps.push_back([&] {
    seen["pending at 3"] = Dialog->PreviewPending();
    Clock().Advance(2000);
  });
  steps.push_back([&] { seen["2 s after 3"] = Previews; });
  Run(steps, mrCancel);
  const std::map<String, int32_t> expected = {
      {"shown", 1},         {"dragged to", 60},  {"while dragging", 1},          {"999 ms after", 1},
      {"1000 ms after", 2}, {"pending at 3", 0}, {"49 ms after a check box", 2}, {"50 ms after a check box", 3},
      {"2 s after 3", 3}};
  EXPECT_EQ(seen, expected);
}

// Several previews on the opener's own record (a view attached) leave it as
// it was; a multi-page TIFF record shows no new size.
TEST_F(IOPreviews, PreviewsLeaveTheOpenersRecordAsItWas) {
  TIOParamsVals& r = Source->GetImageIO()->Params();
  r.FileType = 1;
  // Three images make the TIFF record multi-page, so its size caption reads N/A.
  r.SetImageCount(3);
  r.JPEGQuality = 80;
  r.PNGCompression = 9;
  TRecordFields before = Fields(r);
  // TIFFImageCount is not among Fields, so it is added to both maps for Changed to compare it too.
  before["TIFFImageCount"] = IntToStr(r.TIFFImageCount);
  ASSERT_TRUE(MakeWithSource({P::ppAll}));
  CountPreviews();
  String tiffSize, pngSize;
  Run({[&] {
         tiffSize = Dialog->SizeAfter->Caption();
         // Index 7 is PackBits when LZW is available. 50 ms later the TIFF preview runs; then the
         // PNG page gets a compression change and a preview of its own.
         Choose(Dialog->ComboBox2, 7);
       },
       [&] { Clock().Advance(50); }, [&] { ClickTab(Dialog->TabSheetPNG1); }, [&] { Choose(Dialog->ComboBox12, 3); },
       [&] { Clock().Advance(50); }, [&] { pngSize = Dialog->SizeAfter->Caption(); }},
      mrCancel);
  // Three decodings in all, and every encoding gave back the record's fields and its image count.
  EXPECT_EQ(Previews, 3);
  EXPECT_EQ(tiffSize, "N/A");
  EXPECT_NE(pngSize.find(" bytes"), String::npos) << pngSize;
  TRecordFields after = Fields(r);
  after["TIFFImageCount"] = IntToStr(r.TIFFImageCount);
  EXPECT_EQ(Changed(before, after), TRecordFields{});
}

// The first APP1 segment of a JPEG file, marker included; empty when it
// has none.
std::string App1Of(const std::string& File) {
  TMemoryStream m;
  m.LoadFromFile(File);
  const std::string b(static_cast<const char*>(m.Memory()), size_t(m.Size()));
  // Segments start after the 2-byte start marker. Each one is 0xFF, a marker byte and a big-endian
  // length that counts itself but not the marker. The walk stops at start-of-scan (0xDA) or at a
  // byte that is not 0xFF.
  for (size_t i = 2; i + 4 <= b.size() && uint8_t(b[i]) == 0xFF && uint8_t(b[i + 1]) != 0xDA;) {
    const size_t length = (size_t(uint8_t(b[i + 2])) << 8) | uint8_t(b[i + 3]);
    // Example: a length field of 0x0010 returns 18 bytes, with the marker pair included.
    if (uint8_t(b[i + 1]) == 0xE1) return b.substr(i, length + 2);
    i += length + 2;
  }
  return std::string();
}

// A JPEG with camera EXIF: the new size is that of the encoded picture with
// the original's leading segments in front, and the result view decodes that
// stream; without metadata neither.
TEST_F(IOPreviews, JPEGPreviewKeepsTheOriginalsExif) {
  // Skipped when the external EXIF tool is missing. The tool writes camera tags into a freshly
  // written JPEG.
  REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  const std::string file = WriteImage("camera.jpg", 64, 48, 90);
  ASSERT_EQ(RunToolCaptured({"exiftool", "-q", "-overwrite_original", "-Make=Pictoval Bench", "-Model=PB-1",
                             "-DateTimeOriginal=2020:01:02 03:04:05", file})
                .ExitStatus,
            0);
  TIOParamsVals& r = Source->GetImageIO()->Params();
  // Loading the file gives the source record its EXIF, as an opener would.
  Source->GetImageIO()->LoadFromFile(file);
  ASSERT_TRUE(r.HasEXIFData);
  r.JPEGQuality = 80;

  // The same encoding, merged here, written out for exiftool.
  TImgIO encoder;
  encoder.SetIEBitmap(&Picture);
  encoder.Params().Assign(&r);
  encoder.Params().ResetMetadata();
  encoder.Params().HasEXIFData = false;
  TMemoryStream encoded, merged;
  encoder.SaveJPEGStream(&encoded);
  encoded.SetPosition(0);
  TimgData original;
  ASSERT_TRUE(original.ReadFromFile(file));
  ASSERT_TRUE(original.MergeSegmentsIntoStream(&encoded, &merged));
  const std::string mergedFile = Dir.File("merged.jpg");
  merged.SaveToFile(mergedFile);
  const std::string app1 = App1Of(file);
  ASSERT_FALSE(app1.empty());
  // The original APP1 segment must appear byte for byte in the merged stream, and the tool must
  // read the camera tags back from it.
  EXPECT_NE(std::string(static_cast<const char*>(merged.Memory()), size_t(merged.Size())).find(app1),
            std::string::npos);
  const TToolRun tags = RunToolCaptured({"exiftool", "-a", "-G1", "-EXIF:all", mergedFile});
  const std::string text(tags.Output.begin(), tags.Output.end());
  EXPECT_NE(text.find("Pictoval Bench"), std::string::npos) << text;
  EXPECT_NE(text.find("2020:01:02 03:04:05"), std::string::npos) << text;

  std::map<bool, int64_t> sizes;
  std::map<bool, String> makes;
  // Runs once with the EXIF record and once after clearing it. Each run builds a new dialog on the
  // source record and records the result size and the make decoded into Img2.
  for (bool exif : {true, false}) {
    if (!exif) {
      r.ResetMetadata();
      r.HasEXIFData = false;
    }
    ASSERT_TRUE(MakeWithSource({P::ppAuto}));
    Run({[&] {
          sizes[exif] = Dialog->ResultSize();
          makes[exif] = Dialog->Img2->GetImageIO()->Params().EXIFMake;
        }},
        mrCancel);
  }
  // With EXIF, the dialog's size equals the merged stream's; without it, the plain encoding's.
  EXPECT_EQ(sizes[true], merged.Size());
  EXPECT_EQ(sizes[false], encoded.Size());
  EXPECT_GE(sizes[true], sizes[false] + int64_t(app1.size()) - 18);  // less the encoder's own JFIF head
  EXPECT_EQ(makes[true], "Pictoval Bench");
  EXPECT_EQ(makes[false], "");
}

// JPEG's bar runs 0..50 while encoding and 50..100 while decoding; a reader
// that reports beyond 100 leaves it at 100.
TEST_F(IOPreviews, ProgressOfATwoPhasePreviewStaysWithinTheBar) {
  Record().FileType = 3;
  ASSERT_TRUE(Make({P::ppAuto}));
  std::vector<int32_t> shown;
  Run({[&] {
        // After the first preview the bar is left with base 50 and divisor 2, so 0 shows 50, 40
        // shows 70, and both 100 and 300 reach 100.
        for (int32_t per : {0, 40, 100, 300}) {
          Dialog->Img1Progress(nullptr, per);
          shown.push_back(Dialog->ProgressBar1->Position());
        }
      }},
      mrCancel);
  EXPECT_EQ(shown, (std::vector<int32_t>{50, 70, 100, 100}));
}

TEST_F(IOPreviews, HoldToCompareRecomputesFirstAndShowsTheResultInTheLeftPane) {
  Record().FileType = 3;
  Record().JPEGQuality = 80;
  ASSERT_TRUE(Make({P::ppAuto}));
  CountPreviews();
  int32_t before = -1, after = -1;
  bool pending = false, overlay = false, hidden = false;
  String captionHeld, captionAfter;
  // Typing starts the 1000 ms wait, so a preview is still pending when the button goes down.
  // Pressing computes it at once, which is one more decoding.
  Run({[&] { TypeInto(Dialog->Edit22, "20"); },
       [&] {
         // Img2 is zoomed and moved first, so the overlay must copy zoom 800 and that origin.
         Dialog->Img2->SetZoom(800);
         Dialog->Img2->SetViewOrigin(50, 40);
         pending = Dialog->PreviewPending();
         before = Previews;
         const TPoint p = CentreOf(Dialog->BntOverPreview);
         Headless().MouseDown(p.X, p.Y);
       },
       [&] {
         after = Previews;
         TImgView* v3 = Dialog->Img3;
         overlay = v3->Visible() && v3->GetIEBitmap() == Dialog->Img2->GetIEBitmap() && v3->Zoom() == 800 &&
                   v3->ViewOriginX() == Dialog->Img2->ViewOriginX() && v3->ViewOriginY() == Dialog->Img2->ViewOriginY();
         captionHeld = Dialog->Label1->Caption();
         const TPoint p = CentreOf(Dialog->BntOverPreview);
         Headless().MouseUp(p.X, p.Y);
       },
       [&] {
         hidden = !Dialog->Img3->Visible();
         captionAfter = Dialog->Label1->Caption();
       }},
      mrCancel);
  EXPECT_TRUE(pending);
  EXPECT_EQ(after, before + 1);
  EXPECT_TRUE(overlay);
  // While the button is held, the left caption is the right one; releasing it brings back the
  // original caption.
  EXPECT_EQ(captionHeld, "After conversion");
  EXPECT_TRUE(hidden);
  EXPECT_EQ(captionAfter, "Before conversion");
}

// What the comparison window was given, and its views' interaction while
// it showed.
struct TFullPreviewSeen {
  // Sentinel starting values: -2 and -1 tell an unset value from a real 0, and scroll as the
  // starting interaction shows that the dialog really cleared it.
  int64_t OldFileSize = -2, NewFileSize = -2;
  int32_t CenterX = -1, CenterY = -1;
  double StartZoom = 0;
  TImgView *SourceView = nullptr, *ResultView = nullptr;
  String LeftCaption;
  std::pair<TIEBitmap*, TIEBitmap*> Bitmaps;
  TIEFullPreviewHints Hints;
  std::pair<String, String> Labels;
  TIEMouseInteract InteractWhileShown{TIEMouseInteractItems::miScroll};
  bool Shown = false;
  int32_t Activations = 0;
};

// A comparison window that records what it is given and, when it closes,
// hands a zoom and a centre back to the dialog's views (or raises).
class TFakeFullPreview : public TComponent, public TIEFullPreviewWindow {
 public:
  explicit TFakeFullPreview(TComponent* AOwner) : TComponent(AOwner) {}
  TComponent* Form() override { return this; }
  void SetOldFileSize(int64_t Value) override { Seen.OldFileSize = Value; }
  void SetNewFileSize(int64_t Value) override { Seen.NewFileSize = Value; }
  void SetCenterX(int32_t Value) override { Seen.CenterX = Value; }
  void SetCenterY(int32_t Value) override { Seen.CenterY = Value; }
  void SetStartZoom(double Value) override { Seen.StartZoom = Value; }
  void SetSourceView(TImgView* Value) override { Seen.SourceView = Value; }
  void SetResultView(TImgView* Value) override { Seen.ResultView = Value; }
  void SetLeftCaption(const String& Value) override { Seen.LeftCaption = Value; }
  void SetBitmaps(TIEBitmap* Left, TIEBitmap* Right) override { Seen.Bitmaps = {Left, Right}; }
  void SetHints(const TIEFullPreviewHints& Value) override { Seen.Hints = Value; }
  void SetLabelCaptions(const String& Left, const String& Right) override { Seen.Labels = {Left, Right}; }
  int32_t ShowModal() override {
    Seen.Shown = true;
    // Deleting the owner frees the dialog and, as its owned component, this window. Nothing of
    // this object is touched afterwards.
    if (FreesTheDialog) {
      delete Owner();
      return mrCancel;
    }
    // Chains a counter onto the dialog's OnActivate, then shows and hides a second form, so the
    // dialog loses the activation and gets it back.
    if (TakesActivation) {
      TForm* dialog = static_cast<TForm*>(Owner());
      auto chained = dialog->OnActivate;
      dialog->OnActivate = [&, chained](TObject* S) {
        ++Seen.Activations;
        if (chained) chained(S);
      };
      TForm window(nullptr);
      window.SetBounds(0, 0, 200, 100);
      window.Show();
      Application->ProcessMessages();
      window.Hide();
      Application->ProcessMessages();
    }
    Seen.InteractWhileShown = Seen.SourceView->MouseInteract();
    // Clearing OnViewChange lets the test check that the dialog reattaches its handlers after the
    // window closes.
    Seen.SourceView->OnViewChange = nullptr;  // a window may take the views' events over
    if (Raise) throw Exception("the comparison window failed");
    // Hands a new zoom and origin to both views, which the test reads after the window closes.
    for (TImgView* v : {Seen.SourceView, Seen.ResultView}) {
      v->SetZoom(300);
      v->SetViewOrigin(20, 10);
    }
    return mrOk;
  }

  // Static so that the factory lambda needs no capture; TearDown resets all three flags.
  static inline bool Raise = false;
  static inline bool TakesActivation = false;
  // A message of the window's loop frees the dialog, and this window with it.
  static inline bool FreesTheDialog = false;
  static inline TFullPreviewSeen Seen;
};

class IOPreviewsFullScreen : public IOPreviews {
 protected:
  void TearDown() override {
    // The factory goes back to null and the fake's flags to false before the base teardown, so
    // later tests see no window.
    IEFullPreviewWindowFactory = nullptr;
    TFakeFullPreview::Raise = false;
    TFakeFullPreview::TakesActivation = false;
    TFakeFullPreview::FreesTheDialog = false;
    IOPreviews::TearDown();
  }
  void RegisterFake() {
    // Seen is reset, and the factory makes a fake owned by the dialog.
    TFakeFullPreview::Seen = TFullPreviewSeen{};
    IEFullPreviewWindowFactory = [](TComponent* Owner) -> TIEFullPreviewWindow* { return new TFakeFullPreview(Owner); };
  }
  void DoubleClick(TControl* C) {
    const TPoint p = CentreOf(C);
    Clock().Advance(GetDoubleClickTime() + 1);
    Headless().DoubleClick(p.X, p.Y);
  }
  // True when every one of the three views allows exactly scrolling and nothing else.
  bool Scrollable() {
    for (TImgView* v : {Dialog->Img1, Dialog->Img2, Dialog->Img3})
      if (v->MouseInteract() != TIEMouseInteract{TIEMouseInteractItems::miScroll}) return false;
    return true;
  }
  bool ButtonsEnabled() {
    for (TSpeedButton* b :
         {Dialog->BntOverPreview, Dialog->BntOriginalSize, Dialog->BestFit, Dialog->BntZoomIn, Dialog->BntZoomOut})
      if (!b->Enabled()) return false;
    return true;
  }
};

TEST_F(IOPreviewsFullScreen, TheWindowGetsTheViewsAndHandsZoomAndCentreBack) {
  RegisterFake();
  Record().FileType = 3;
  ASSERT_TRUE(Make({P::ppAuto}));
  bool scrollAt199 = true, scrollAt200 = false, synced = false;
  double zoom1 = 0, zoom2 = 0;
  Run({[&] { Dialog->Img1->SetZoom(200); }, [&] { DoubleClick(Dialog->Img1); },
       [&] {
         zoom1 = Dialog->Img1->Zoom();
         zoom2 = Dialog->Img2->Zoom();
         Clock().Advance(199);
       },
       [&] {
         scrollAt199 = Scrollable();
         Clock().Advance(1);
       },
       [&] {
         scrollAt200 = Scrollable();
         Dialog->Img1->SetZoom(150);  // the handlers are back: Img2 follows
         synced = Dialog->Img2->Zoom() == 150;
       }},
      mrCancel);
  const TFullPreviewSeen& seen = TFakeFullPreview::Seen;
  EXPECT_TRUE(seen.Shown);
  EXPECT_EQ(seen.SourceView, Dialog->Img1);
  EXPECT_EQ(seen.ResultView, Dialog->Img2);
  // Start zoom 200 is the original's zoom; 32,24 is the middle of the 64×48 picture; the old size
  // 0 is FOriginalSize for this record.
  EXPECT_EQ(seen.StartZoom, 200);
  EXPECT_EQ(seen.CenterX, 32);
  EXPECT_EQ(seen.CenterY, 24);
  EXPECT_EQ(seen.OldFileSize, 0);
  EXPECT_EQ(seen.NewFileSize, Dialog->ResultSize());
  EXPECT_GT(seen.NewFileSize, 0);
  EXPECT_EQ(seen.LeftCaption, "Before conversion");
  EXPECT_EQ(seen.Bitmaps.first, Dialog->Img1->GetIEBitmap());
  EXPECT_EQ(seen.Bitmaps.second, Dialog->Img2->GetIEBitmap());
  EXPECT_EQ(seen.Hints.OriginalSize, "Actual size");
  EXPECT_EQ(seen.Hints.ZoomOut, "Zoom out");
  EXPECT_EQ(seen.Hints.OverPreview, Dialog->BntOverPreview->Hint());
  EXPECT_EQ(seen.Labels, std::make_pair(String("Before conversion"), String("After conversion")));
  EXPECT_TRUE(seen.InteractWhileShown.Empty());
  // Both views keep the fake's 300. Scrolling comes back at 200 ms, not at 199, and Img2 follows
  // Img1's zoom again.
  EXPECT_EQ(zoom1, 300);
  EXPECT_EQ(zoom2, 300);
  EXPECT_FALSE(scrollAt199);
  EXPECT_TRUE(scrollAt200);
  EXPECT_TRUE(synced);
}

TEST_F(IOPreviewsFullScreen, EditsSurviveTheComparison) {
  // The window takes the activation and gives it back when it closes.
  RegisterFake();
  // The dialog is activated again when the window closes, and the typed quality and the checked
  // box must still be shown and written.
  TFakeFullPreview::TakesActivation = true;
  Record().FileType = 3;
  Record().JPEGQuality = 80;
  ASSERT_TRUE(Make({P::ppAuto}));
  int32_t quality = 0;
  String shown;
  bool progressive = false;
  Run({[&] { TypeInto(Dialog->Edit22, "40"); }, [&] { Click(Dialog->CheckBox3); }, [&] { DoubleClick(Dialog->Img1); },
       [&] {
         quality = Dialog->EditedValues().JPEGQuality;
         shown = Dialog->Edit22->Text();
         progressive = Dialog->CheckBox3->Checked();
       }},
      mrOk);
  EXPECT_TRUE(TFakeFullPreview::Seen.Shown);
  EXPECT_GE(TFakeFullPreview::Seen.Activations, 1) << "the dialog was activated again";
  EXPECT_EQ(quality, 40);
  EXPECT_EQ(shown, "40");
  EXPECT_TRUE(progressive);
  EXPECT_EQ(Record().JPEGQuality, 40);
  EXPECT_TRUE(Record().JPEGProgressive);
}

TEST_F(IOPreviewsFullScreen, AFailingWindowStillGivesTheDialogItsHandlersAndButtons) {
  RegisterFake();
  // The fake throws from ShowModal. The dialog swallows the exception, and its ScopeExit still
  // gives back the buttons, the view handlers and, 200 ms later, scrolling.
  TFakeFullPreview::Raise = true;
  Record().FileType = 3;
  ASSERT_TRUE(Make({P::ppAuto}));
  bool buttons = false, handlers = false, scroll = false;
  // A double-click on the result view opens the window too.
  Run({[&] { DoubleClick(Dialog->Img2); },
       [&] {
         buttons = ButtonsEnabled();
         handlers = bool(Dialog->Img1->OnViewChange) && bool(Dialog->Img2->OnViewChange);
         Clock().Advance(200);
       },
       [&] { scroll = Scrollable(); }},
      mrCancel);
  EXPECT_TRUE(buttons);
  EXPECT_TRUE(handlers);
  EXPECT_TRUE(scroll);
}

TEST_F(IOPreviewsFullScreen, WithoutAWindowADoubleClickDoesNothing) {
  Record().FileType = 3;
  ASSERT_TRUE(Make({P::ppAuto}));
  bool unchanged = false;
  Run({[&] { DoubleClick(Dialog->Img1); },
       [&] {
         // Without a factory nothing changes: the buttons stay on, scrolling stays on, the
         // interaction timer is idle and the zoom is 100.
         unchanged = ButtonsEnabled() && Scrollable() && Dialog->MouseInteractTimer->Interval() == 0 &&
                     Dialog->Img1->Zoom() == 100;
       }},
      mrCancel);
  EXPECT_TRUE(unchanged);
}

// ---- Zoom from the mouse and the keys ----------------------------------------------

TEST_F(IOPreviews, WheelAndKeysZoomBothViews) {
  Record().FileType = 3;
  ASSERT_TRUE(Make({P::ppAuto}));
  struct TCase {
    const char* What;
    std::function<void()> Act;
    double Zoom;
  };
  // The mouse is moved over Img2 first, so the wheel is delivered to it.
  auto wheel = [this](int32_t Delta) {
    const TPoint p = CentreOf(Dialog->Img2);
    Headless().MouseMove(p.X, p.Y);
    Headless().Wheel(p.X, p.Y, Delta);
  };
  auto key = [this](uint32_t Vk, uint32_t Modifiers = 0) {
    Dialog->Img1->SetFocus();
    Headless().PressKey(Vk, Modifiers);
  };
  // Each case starts from the zoom the previous one left. Wheel up from 100 gives 125, and down
  // returns to 100. The 3 key gives 300 and keypad 4 gives 400; Shift+2 changes nothing. A gives
  // 100, and 0 gives the fit, 100 for this small picture.
  const TCase cases[] = {
      {"wheel up over the result", [&] { wheel(120); }, 125},
      {"wheel down over the result", [&] { wheel(-120); }, 100},
      {"keypad plus", [&] { key(VK_ADD); }, 125},
      {"minus", [&] { key(VK_OEM_MINUS); }, 100},
      {"3", [&] { key('3'); }, 300},
      {"Shift+2 (no digit)", [&] { key('2', hkShift); }, 300},
      {"A", [&] { key('A'); }, 100},
      {"keypad 4", [&] { key(VK_NUMPAD0 + 4); }, 400},
      {"0 (fit)", [&] { key('0'); }, 100},
  };
  std::vector<std::function<void()>> steps;
  std::vector<std::pair<double, double>> zooms(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    steps.push_back(cases[i].Act);
    steps.push_back([&, i] { zooms[i] = {Dialog->Img1->Zoom(), Dialog->Img2->Zoom()}; });
  }
  Run(steps, mrCancel);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(zooms[i].first, cases[i].Zoom) << cases[i].What;
    EXPECT_EQ(zooms[i].second, cases[i].Zoom) << cases[i].What;
  }
}

// ---- Opened by the I/O components --------------------------------------------------

TEST_F(IOPreviews, DoPreviewsOfTheIOComponentOpensThisDialog) {
  ASSERT_TRUE(IEPreviewsDialogFactory);
  IO->Params().FileType = 3;
  IO->Params().JPEGQuality = 80;
  // SimplifiedParamsDialogs false gives the full dialog. The script types 25 on the page shown,
  // which must be the record's JPEG page.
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
  // DoPreviews answers true for OK and writes the typed quality into the component's record.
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
    // Each frame starts with a different quality, so the test sees all three overwritten.
    mio->GetParams(i)->JPEGQuality = 60 + i;
  }
  TDialogScript script;
  bool compact = false;
  script.ExpectModalForm("File Format Options")
      .Do([&](TScriptTarget t, const auto&) {
        auto* form = dynamic_cast<TfIOPreviews*>(t.Form);
        ASSERT_NE(form, nullptr);
        // The multi-image dialog comes up simplified: the preview panel is hidden and the client
        // height is under 330.
        compact = form->Simplified() && !form->Panel2->Visible() && form->ClientHeight() < 330;
        TypeInto(form->Edit22, "35");
      })
      .PressResult(mrOk);
  // With index -1, the typed quality reaches every frame's record.
  EXPECT_TRUE(mio->DoPreviews(-1, {P::ppAuto}));
  EXPECT_TRUE(compact);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(mio->GetParams(i)->JPEGQuality, 35) << i;
}

// ---- What it looks like ------------------------------------------------------------

TEST_F(IOPreviews, EveryPageRendersItsControlsInsideThePageControl) {
  Record().FileType = 3;
  ASSERT_TRUE(Make({P::ppAll}));
  const std::filesystem::path dir = ArtifactDir();
  std::vector<std::function<void()>> steps;
  // Two steps per page: click its tab, then check that each control lies within the page control's
  // display area and save a screenshot.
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
      // The PNG is validated only where a checker is installed.
      if (std::filesystem::exists("/usr/bin/pngcheck")) {
        EXPECT_EQ(std::system(("/usr/bin/pngcheck -q '" + file.string() + "' >/dev/null 2>&1").c_str()), 0);
      }
    });
  }
  Run(steps, mrCancel);
}

TEST_F(IOPreviews, BothViewsStartOnTheSameRegionOfALargePicture) {
  TIEBitmap large;
  large.Allocate(900, 700, TIEPixelFormat::ie24RGB);
  Paint(large, 900, 700, 90);
  IO->SetIEBitmap(&large);
  Record().FileType = 3;
  ASSERT_TRUE(Make({P::ppAuto}));
  // The 900×700 picture is larger than the view at zoom 100, so the original starts centred with a
  // positive origin, and the result view must start on that same origin.
  Dialog->FirstView()->SetExternalBitmap(&large);
  std::pair<int32_t, int32_t> before, after;
  double zooms[2] = {0, 0};
  Run({[&] {
        before = {Dialog->Img1->ViewOriginX(), Dialog->Img1->ViewOriginY()};
        after = {Dialog->Img2->ViewOriginX(), Dialog->Img2->ViewOriginY()};
        zooms[0] = Dialog->Img1->Zoom(), zooms[1] = Dialog->Img2->Zoom();
        std::unique_ptr<TBitmap> shot = WindowPixels(Dialog->Handle(), true);
        ASSERT_TRUE(shot);
        EXPECT_TRUE(SavePng(*shot, (ArtifactDir() / "iopreviews_large_picture.png").string()));
      }},
      mrCancel);
  EXPECT_EQ(zooms[0], 100);
  EXPECT_EQ(zooms[1], 100);
  EXPECT_GT(before.first, 0) << "the original's centre";
  EXPECT_EQ(after, before);
  // IO is pointed back at Picture before large goes out of scope.
  IO->SetIEBitmap(&Picture);
}

TEST_F(IOPreviews, APreviewAtQualityTenIsSavedAsAPicture) {
  Paint(Picture, 320, 240, 90);
  // Every other 20-pixel square, where x/20 + y/20 is even, is overwritten with a gradient.
  for (int32_t y = 0; y < 240; ++y)
    for (int32_t x = 0; x < 320; ++x)
      if ((x / 20 + y / 20) % 2 == 0) *Picture.PixelRGB(x, y) = TRGB{uint8_t(255 - x / 2), 40, uint8_t(y)};
  Record().FileType = 3;
  Record().JPEGQuality = 10;
  ASSERT_TRUE(Make({P::ppAuto}));
  const std::filesystem::path dir = ArtifactDir();
  const std::filesystem::path file = dir / "iopreviews_preview_q10.png";
  String size;
  Run({[&] {
        size = Dialog->SizeAfter->Caption();
        std::unique_ptr<TBitmap> shot = WindowPixels(Dialog->Handle(), true);
        ASSERT_TRUE(shot);
        ASSERT_TRUE(SavePng(*shot, file.string()));
      }},
      mrCancel);
  // The result has a size in bytes, and the decoded picture keeps its width of 320.
  EXPECT_NE(size.find(" bytes"), String::npos) << size;
  EXPECT_EQ(Dialog->Img2->GetIEBitmap()->Width(), 320);
  if (HaveTool("pngcheck")) {
    EXPECT_EQ(RunToolCaptured({"pngcheck", "-q", file.string()}).ExitStatus, 0);
  }
}

}  // namespace

// A dialog freed by a message of its start-up pump or of the comparison
// window's loop is touched no more (ASan); the window goes with it.
TEST_F(IOPreviewsFullScreen, ADialogFreedDuringItsPumpsIsLeftAlone) {
  // Each case frees the dialog from inside a message loop and checks that the component reference
  // has gone null; neither path may touch the freed dialog afterwards.
  const std::pair<const char*, std::function<void(TfIOPreviews*)>> cases[] = {
      {"the start-up pump",
       [](TfIOPreviews* D) {
         // The message waits in the queue; the pump hands it to the caller.
         Application->OnMessage = [D](TMSG& Msg, bool& Handled) {
           // Only the posted message is handled, and the handler removes itself before deleting
           // the dialog.
           if (Msg.message != WM_APP + 7) return;
           Handled = true;
           Application->OnMessage = nullptr;
           delete D;
         };
         PostMessage(D->Handle(), WM_APP + 7, 0, 0);
         // FormActivate's start-up pump delivers the posted message, which frees the dialog while
         // FormActivate is still running.
         D->FormActivate(D);
       }},
      {"the comparison window's loop",
       [](TfIOPreviews* D) {
         TFakeFullPreview::FreesTheDialog = true;
         // The fake's ShowModal deletes the dialog, and the window along with it.
         D->BntLargePreview1Click(D);
       }},
  };
  for (const auto& [name, drive] : cases) {
    SCOPED_TRACE(name);
    RegisterFake();
    Record().FileType = 3;
    ASSERT_TRUE(Make({P::ppAuto}));
    // The fixture gives up ownership so that TearDown does not delete the freed dialog again.
    TComponentRef<TfIOPreviews> dialog = Dialog.release();
    drive(dialog.Get());
    EXPECT_FALSE(dialog);
    TFakeFullPreview::FreesTheDialog = false;
  }
}
