// The conversion preview opened from the convert tab on the real main window:
// the real conversion in preview mode, stepping through the input list.
#include "app/previews/aopreview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/convert/advancedoptionshost.h"
#include "app/convert/batchconverttab.h"
#include "app/convert/outputformatoptions.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/main/mainwindow_testing.h"
#include "app/options/advancedoptions.h"
#include "app/previews/previewforadjustments.h"
#include "app/settings/commonclass.h"
#include "app/settings/marloutils.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/codecs/tiff/tiffread_testing.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/io/metadata/exif_testing.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/menus.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/controls/testkit/skinkit_testing.h"

namespace fs = std::filesystem;

namespace {

// Each test boots the real main window with the batch convert tab, drives the preview through a
// scripted modal dialog, and keeps its pictures in a temporary folder of its own that the
// destructor removes.
class ConversionPreview : public TMainWindowTest {
 public:
  ConversionPreview() {
    // The image I/O is set up before any picture is written or read. The tab and the preview
    // windows are registered so that Form->ConvertTab() and the tab's Preview button find them.
    IEInitImageIO();
    RegisterBatchConvertTab();
    RegisterPreviewWindows();
    // The process id in the folder's name keeps test processes that run at the same time out of
    // each other's files.
    Dir = fs::temp_directory_path() / ("aopreview-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  // remove_all also deletes what the tests wrote there themselves, such as the kept.jpg and
  // bare.jpg outputs.
  ~ConversionPreview() override { fs::remove_all(Dir); }
  // Creates Count pictures p0.bmp, p1.bmp and so on, each 80 high and 120 + 40 * i wide: p0 is 120
  // x 80 and p1 is 160 x 80. The stepping tests check these sizes in the NewHW caption.
  void BootWithFiles(int32_t Count, int32_t Skin = 1) {
    TProgramSettings stored;
    stored.SkinNewNo = Skin;
    stored.SkinWinBorder = true;
    // The settings are stored before Boot so that the window comes up with the wanted skin and
    // border.
    Store(stored);
    Boot();
    Tab = dynamic_cast<TBatchConvertTab*>(Form->ConvertTab());
    ASSERT_NE(Tab, nullptr);
    // The JPEG tests below switch the output to index 0 after booting.
    Tab->OutputFormat->SetItemIndex(3);  // PNG
    std::vector<String> paths;
    for (int32_t i = 0; i < Count; ++i) paths.push_back(Picture("p" + std::to_string(i) + ".bmp", 120 + 40 * i, 80));
    Tab->AddPathsToInputList(paths, 0);
    Load();
  }
  // The advanced options hold a crop to 64 x 48 alone, which JPEG output
  // takes losslessly.
  void CropLosslessly() {
    // The crop is written into the live advanced options that the settings hold. The convert tab
    // uses them only once its advanced-options box is checked.
    TOptionsInfo& o = *Form->Settings()->AdvancedOptions;
    o.UseCrop = o.CropLossless = true;
    o.CropW = 64;
    o.CropH = 48;
    Tab->ChkAdvancedOptions->SetChecked(true);
  }
  // The test pictures are saved under the extension the name gives; the tests treat .bmp and .jpg
  // names as those formats. The pixels form a gradient, and the uint8_t casts wrap the values: at
  // x = 200 the red value is 400, stored as 144, and at x = 300 the blue value is -50, stored as
  // 206.
  String Picture(const String& Name, int32_t W, int32_t H) {
    TImgView view(nullptr);
    TIEBitmap* b = view.GetIEBitmap();
    b->Allocate(W, H, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) *b->PixelRGB(x, y) = TRGB{uint8_t(x * 2), uint8_t(100 + y), uint8_t(250 - x)};
    const String path = (Dir / Name).string();
    view.GetImageIO()->SaveToFile(path);
    return path;
  }
  // What the convert tab's preview conversion writes for the file.
  int64_t EncodedSize(const String& Path) {
    TImgView view(nullptr);
    TMemoryStream stream;
    Tab->ConvertFile(Path, String(), true, &stream, &view);
    return stream.Size();
  }
  // Items are counted in the tree's absolute order, folder nodes included.
  TTreeNode* Node(int32_t I) { return Tab->InputTree().TreeView->Items()->Item(I); }
  // The picture is taken as the colour at the fit button's centre. It must differ from the face 4
  // px inside the left edge and must also cover the point 7 px up and left of the centre.
  // Somewhere inside the zoom-in button the same colour must appear, which makes it the caption
  // colour.
  void LookAtTheFitButton(int32_t Skin) {
    BootWithFiles(1, Skin);
    TDialogScript script;
    // The script is set up before the Preview button is clicked because the click runs the window
    // modally. Its steps run inside that modal loop, and PressCaption("Close") ends it.
    script.ExpectModalForm("Preview")
        .Do([&](TScriptTarget t, const auto&) {
          // Like every script here, this one moves the harness clock on by 100 before checking, so
          // the window's timer work has run.
          H().AdvanceClock(100);
          TAOPreview* w = Window(t);
          ASSERT_NE(w, nullptr);
          // An empty caption means the fit button shows only its picture.
          EXPECT_TRUE(w->BntFit->Caption().empty());
          UpdateWindow(w->Handle());
          std::unique_ptr<TBitmap> bar = WindowPixels(w->bsSkinPanel1->Handle(), false);
          ASSERT_TRUE(bar);
          auto at = [&](int32_t X, int32_t Y) { return ColorToRGB(bar->Canvas()->Pixels(X, Y)); };
          const TRect fit = w->BntFit->BoundsRect();
          const TPoint centre{(fit.Left + fit.Right) / 2, (fit.Top + fit.Bottom) / 2};
          const auto ink = at(centre.X, centre.Y);
          EXPECT_NE(ink, at(fit.Left + 4, centre.Y)) << "the picture stands out of the face";
          EXPECT_EQ(at(centre.X - 7, centre.Y - 7), ink) << "a corner of the picture";
          const TRect plus = w->BntZI->BoundsRect();
          bool captionInk = false;
          for (int32_t y = plus.Top; y < plus.Bottom; ++y)
            for (int32_t x = plus.Left; x < plus.Right; ++x) captionInk = captionInk || at(x, y) == ink;
          EXPECT_TRUE(captionInk) << "drawn in the caption colour of the zoom-in button";
          const std::filesystem::path dir = ArtifactDir();
          // Each skin's bar is saved under its own name, for example aopreview-buttons-skin10.png.
          EXPECT_TRUE(SavePng(*bar, (dir / ("aopreview-buttons-skin" + std::to_string(Skin) + ".png")).string()));
        })
        .PressCaption("Close");
    Tab->BntPreview->OnClick(Tab->BntPreview);
  }
  // The cast gives nullptr when the scripted form is not a TAOPreview, which the tests check with
  // ASSERT_NE.
  static TAOPreview* Window(TScriptTarget T) { return dynamic_cast<TAOPreview*>(T.Form); }

  fs::path Dir;
  TBatchConvertTab* Tab = nullptr;
};

// The first display steps onto the selected file; the after size is the
// size of what the conversion encodes; the ends of the list change nothing.
TEST_F(ConversionPreview, StepsThroughTheFilesWithTheEncodedSizes) {
  BootWithFiles(2);
  const int32_t nodes = Tab->InputTree().TreeView->Items()->Count();
  ASSERT_GE(nodes, 2);
  const String first = (Dir / "p0.bmp").string(), second = (Dir / "p1.bmp").string();
  // The expected sizes come from the tab's own preview conversion, run before the window opens.
  const int64_t size0 = EncodedSize(first), size1 = EncodedSize(second);
  ASSERT_GT(size0, 0);
  // Nothing is selected in the tree, yet the window opens on p0.bmp, as the caption check shows.
  Tab->InputTree().TreeView->SetSelected(nullptr);
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->FOutputSize, size0);
        // The after size uses the same " "-separated KB formatting as FormatSizeKB.
        EXPECT_EQ(w->NewSize->Caption(), FormatSizeKB(" ", size0));
        EXPECT_EQ(w->OldHW->Caption(), "120 x 80");
        EXPECT_EQ(w->NewHW->Caption(), "120 x 80");
        // Img2 holds the source. Img holds the result, which here has the same 120 x 80 size
        // because PNG output does not resize.
        EXPECT_EQ(w->Img2->GetIEBitmap()->Width(), 120) << "the source beside the result";
        EXPECT_NE(w->Caption().find("p0.bmp"), String::npos);
        // Previous on the first file keeps the result in place, so the size is still size0.
        w->BntPrev->OnClick(w->BntPrev);
        EXPECT_EQ(w->FOutputSize, size0) << "previous on the first file changes nothing";
        w->BntNext->OnClick(w->BntNext);
        EXPECT_EQ(w->FOutputSize, size1);
        EXPECT_EQ(w->NewHW->Caption(), "160 x 80");
        // The tree's selection follows the index the tab keeps in its preview memory.
        EXPECT_EQ(Tab->InputTree().TreeView->Selected(), Node(Tab->PreviewMemory().ItemIndex));
        w->BntNext->OnClick(w->BntNext);
        // Next on the last file leaves p1's 160 x 80 in place.
        EXPECT_EQ(w->NewHW->Caption(), "160 x 80") << "next on the last file changes nothing";
      })
      .PressCaption("Close");
  Tab->BntPreview->OnClick(Tab->BntPreview);
  // Verify fails if any step of the script did not run.
  script.Verify();
}

// The fit button shows its picture in the middle, in the colour of the
// caption of the zoom-in button beside it; the bar is kept as a picture.
TEST_F(ConversionPreview, TheFitButtonShowsItsPictureInTheLightSkin) { LookAtTheFitButton(1); }
// Skin 10 is the dark skin and skin 1 the light one, as the test names say.
TEST_F(ConversionPreview, TheFitButtonShowsItsPictureInTheDarkSkin) { LookAtTheFitButton(10); }

// Closed above 100 %, the next window opens at that zoom; the compare
// button's state is kept in the settings.
TEST_F(ConversionPreview, ReopensAtTheKeptZoomAndCompareState) {
  // The tests boot with no pictures in skin 9 and then add one large picture of their own.
  BootWithFiles(0, 9);
  Tab->AddPathsToInputList({Picture("wide.bmp", 800, 500)}, 0);
  Load();
  {
    TDialogScript script;
    script.ExpectModalForm("Preview")
        .Do([&](TScriptTarget t, const auto&) {
          H().AdvanceClock(100);
          TAOPreview* w = Window(t);
          // With no toggle, ZoomTo simply sets 250.
          w->ZoomTo(false, 250);
          // The click handler is called directly, so the down state a real press would leave is
          // set first.
          w->BntCompare->SetDown(true);
          w->BntCompare->OnClick(w->BntCompare);
          EXPECT_TRUE(w->Img2->Visible());
          // In compare mode Img2 takes Img's zoom and horizontal origin.
          EXPECT_EQ(w->Img2->Zoom(), 250) << "the source follows the result";
          EXPECT_EQ(w->Img2->ViewOriginX(), w->Img->ViewOriginX());
        })
        .Do([&](TScriptTarget t, const auto&) { TSkinKitTest::SaveSheet(Window(t), "aopreview-compare"); })
        .Do([&](TScriptTarget t, const auto&) {
          TAOPreview* w = Window(t);
          const String before = w->Label1->Caption();
          // The point 5,5 is inside the overlay button. The mouse goes through the harness so the
          // button's down and up handlers run.
          const TPoint button = w->BntOverlay->ClientToScreen(TPoint{5, 5});
          H().MouseDown(button.X, button.Y);
          Pump();
          // While the button is held, Img3 shows Img's own bitmap at Img's zoom and origin, and
          // Label1 shows Label4's text. On release, all of this is undone and Img3 is hidden.
          EXPECT_EQ(w->Img3->GetIEBitmap(), w->Img->GetIEBitmap()) << "the result's own image";
          EXPECT_EQ(w->Img3->Zoom(), w->Img->Zoom());
          EXPECT_EQ(w->Img3->ViewOriginX(), w->Img->ViewOriginX());
          EXPECT_EQ(w->Label1->Caption(), w->Label4->Caption());
          H().MouseUp(button.X, button.Y);
          Pump();
          EXPECT_NE(w->Img3->GetIEBitmap(), w->Img->GetIEBitmap());
          EXPECT_EQ(w->Label1->Caption(), before);
          EXPECT_FALSE(w->Img3->Visible());
          // A right-button drag on the source moves only the source.
          const int32_t x1 = w->Img->ViewOriginX(), x2 = w->Img2->ViewOriginX();
          // The drag starts at the centre of Img2, the source view.
          const TPoint at = w->Img2->ClientToScreen(TPoint{w->Img2->ClientWidth() / 2, w->Img2->ClientHeight() / 2});
          H().MouseDown(at.X, at.Y, TRawButton::Right);
          Pump();
          H().MouseMove(at.X - 30, at.Y);
          Pump();
          // The picture follows the mouse: dragging 30 px to the left raises the view origin by
          // 30.
          H().MouseUp(at.X - 30, at.Y, TRawButton::Right);
          Pump();
          EXPECT_EQ(w->Img2->ViewOriginX(), x2 + 30);
          EXPECT_EQ(w->Img->ViewOriginX(), x1) << "the result stays";
        })
        .PressCaption("Close");
    Tab->BntPreview->OnClick(Tab->BntPreview);
  }
  // After closing, the compare state is in the program settings and the zoom of 250 is in the
  // tab's preview memory. The second opening shows both again.
  EXPECT_TRUE(Form->Settings()->CompareMode);
  EXPECT_EQ(Tab->PreviewMemory().ConversionZoom, 250);
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        EXPECT_EQ(Window(t)->Img->Zoom(), 250);
        EXPECT_TRUE(Window(t)->BntCompare->Down());
      })
      .PressCaption("Close");
  Tab->BntPreview->OnClick(Tab->BntPreview);
}

// With a crop that halves the picture, the result centred puts the source's
// centre under its view's centre.
TEST_F(ConversionPreview, CompareMapsTheCentreWhenTheSizesDiffer) {
  BootWithFiles(0);
  Tab->AddPathsToInputList({Picture("crop.bmp", 800, 500)}, 0);
  Load();
  // Cropping 800 x 500 to 400 x 250 halves each side, so the result's centre (200, 125) should sit
  // over the source's centre (400, 250).
  TOptionsInfo& o = *Form->Settings()->AdvancedOptions;
  o.UseCrop = true;
  o.CropW = 400;
  o.CropH = 250;
  Tab->ChkAdvancedOptions->SetChecked(true);
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        ASSERT_EQ(w->NewHW->Caption(), "400 x 250");
        w->BntCompare->SetDown(true);
        w->BntCompare->OnClick(w->BntCompare);
        // At 300 % z is 3. With a client width of 600, the origin x is 200 * 3 - 300 = 300, which
        // puts bitmap x 200 under the view's centre.
        w->ZoomTo(false, 300);
        const double z = w->Img->Zoom() / 100;
        w->Img->SetViewOrigin(int32_t(200 * z) - w->Img->ClientWidth() / 2,
                              int32_t(125 * z) - w->Img->ClientHeight() / 2);
        // The source view's centre must then read about 400, 250 in its own bitmap. The tolerance
        // of 2 allows for rounding at the two zooms.
        EXPECT_NEAR(w->Img2->ScreenToBitmapX(w->Img2->ClientWidth() / 2), 400, 2);
        EXPECT_NEAR(w->Img2->ScreenToBitmapY(w->Img2->ClientHeight() / 2), 250, 2);
      })
      .PressCaption("Close");
  Tab->BntPreview->OnClick(Tab->BntPreview);
}

// A JPEG source with EXIF and JPEG output, keeping it or not: the after pane
// shows the file the run writes, its size and its pixels; kept, the EXIF
// block is in that file.
TEST_F(ConversionPreview, ShowsTheWrittenJpegWithOrWithoutItsExif) {
  BootWithFiles(0);
  // Output index 0 is JPEG, as the test's name says.
  Tab->OutputFormat->SetItemIndex(0);
  const String plain = Picture("plain.jpg", 120, 80);
  exiftest::TTiffBuilder tiff(false);
  const int32_t ifd0 = tiff.AddIfd();
  // The text is long enough that a search of the written file can tell whether the EXIF block was
  // kept.
  tiff.Ascii(ifd0, 0x010F, "Maker of a long enough name to be counted");
  tiff.Short(ifd0, 0x0112, 1);
  String bytes = exiftest::ReadFile(plain);
  // Offset 2 is just after the JPEG start-of-image marker, where the EXIF APP1 segment is
  // inserted.
  bytes.insert(2, exiftest::ExifApp1(tiff.Build()));
  const String path = (Dir / "exif.jpg").string();
  exiftest::WriteFile(path, bytes);
  Tab->AddPathsToInputList({path}, 0);
  Load();
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    // The conversion reads JPEGKeepEXIF, so each pass of the loop changes what both the run and
    // the preview write.
    Form->Settings()->IOPara->JPEGKeepEXIF = keep;
    const String written = (Dir / (keep ? "kept.jpg" : "bare.jpg")).string();
    // A real run writes the file, with no stream or view. Its bytes and its decoded pixels are the
    // reference for the preview.
    Tab->ConvertFile(path, written, false, nullptr, nullptr);
    const String file = exiftest::ReadFile(written);
    EXPECT_EQ(file.find("Maker of a long enough name") != String::npos, keep);
    TImgView reference(nullptr);
    reference.GetImageIO()->LoadFromFileByContent(written);
    TDialogScript script;
    script.ExpectModalForm("Preview")
        .Do([&](TScriptTarget t, const auto&) {
          H().AdvanceClock(100);
          TAOPreview* w = Window(t);
          // The preview's after size must equal the written file's length, EXIF block included or
          // not.
          EXPECT_EQ(w->FOutputSize, int64_t(file.size()));
          TIEBitmap* shown = w->Img->GetIEBitmap();
          TIEBitmap* wanted = reference.GetIEBitmap();
          ASSERT_EQ(shown->Width(), wanted->Width());
          ASSERT_EQ(shown->Height(), wanted->Height());
          for (int32_t y = 0; y < wanted->Height(); ++y)
            ASSERT_EQ(std::memcmp(shown->ScanLine(y), wanted->ScanLine(y), size_t(wanted->Width()) * 3), 0) << y;
          UpdateWindow(w->Handle());
          std::unique_ptr<TBitmap> shot = WindowPixels(w->Handle(), false);
          ASSERT_TRUE(shot);
          EXPECT_TRUE(
              SavePng(*shot, (ArtifactDir() / (keep ? "aopreview-kept-exif.png" : "aopreview-no-exif.png")).string()));
        })
        .PressCaption("Close");
    Tab->BntPreview->OnClick(Tab->BntPreview);
  }
}

// The lossless crop road: the after size is that of the file the tool wrote,
// and the temporary target is gone afterwards.
TEST_F(ConversionPreview, TheLosslessRoadShowsTheToolsFile) {
  // The test is skipped when jpegtran is missing; the second argument names the package to
  // install.
  IE_REQUIRE_TOOL("jpegtran", "libjpeg-turbo-progs");
  BootWithFiles(0);
  Tab->OutputFormat->SetItemIndex(0);
  const String source = Picture("photo.jpg", 160, 120);
  Tab->AddPathsToInputList({source}, 0);
  Load();
  // A 64 x 48 crop taken losslessly makes CheckLosslessOnly true, so JPEG output takes the
  // lossless-crop road.
  CropLosslessly();
  ASSERT_TRUE(Tab->CheckLosslessOnly());
  const String reference = (Dir / "reference.jpg").string();
  {
    // The inner scope frees the view and stream before the window opens. The reference file is
    // what the same conversion writes to a named target.
    TImgView view(nullptr);
    TMemoryStream stream;
    Tab->ConvertFile(source, reference, true, &stream, &view);
  }
  // The lossless road's temporary target lives in the settings folder under this name. After the
  // display it must be gone.
  const String crop = Form->SettingsFolder() + "tmpCropFile.jpg";
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        EXPECT_EQ(Window(t)->FOutputSize, GetFileSize64(reference));
        EXPECT_EQ(Window(t)->NewHW->Caption(), "64 x 48");
        EXPECT_FALSE(fs::exists(crop));
      })
      .PressCaption("Close");
  Tab->BntPreview->OnClick(Tab->BntPreview);
}

// A lossless crop whose tool fails (a stand-in that exits 1) leaves the
// after pane empty, not showing the file before, and the bar says why in
// place of the size.
TEST_F(ConversionPreview, AFailedCropEmptiesTheAfterPane) {
  BootWithFiles(0);
  Tab->OutputFormat->SetItemIndex(0);
  // good.bmp comes first and is cropped by decoding. photo.jpg, second, takes the lossless road
  // with the jpegtran that fails.
  const String good = Picture("good.bmp", 100, 80), photo = Picture("photo.jpg", 160, 120);
  Tab->AddPathsToInputList({good, photo}, 0);
  Load();
  CropLosslessly();
  const fs::path bin = Dir / "bin";
  fs::create_directories(bin);
  // A shell script named jpegtran that exits with status 1, made executable by owner_all.
  std::ofstream(bin / "jpegtran") << "#!/bin/sh\nexit 1\n";
  fs::permissions(bin / "jpegtran", fs::perms::owner_all);
  const String path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The stand-in comes first; the tools the test itself runs stay found.
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  // ScopeExit puts PATH back when the test ends, after the window has closed.
  auto restore = ScopeExit([&] { setenv("PATH", path.c_str(), 1); });
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        // The first file is a BMP, so its crop to 64 wide is done by decoding, not by jpegtran.
        ASSERT_EQ(w->Img->GetIEBitmap()->Width(), 64) << "the first file is cropped by decoding";
        EXPECT_EQ(w->OldHW->Caption(), "100 x 80") << "the source's size, not the result's";
        // ButtonClick goes through the button itself rather than calling its OnClick handler.
        w->BntNext->ButtonClick();
        EXPECT_TRUE(w->Img->IsEmpty());
        EXPECT_EQ(w->OldHW->Caption(), "160 x 120") << "a failed file still shows its source's size";
        EXPECT_EQ(w->FOutputSize, 0);
        // On failure, NewHW carries the reason in place of the size, NewSize is empty, and Label4
        // is Label3 followed by four spaces and the same reason.
        EXPECT_EQ(w->NewHW->Caption(), "Failed: the lossless crop failed");
        EXPECT_EQ(w->NewSize->Caption(), "");
        EXPECT_EQ(w->Label4->Caption(), w->Label3->Caption() + "    Failed: the lossless crop failed");
        // The clock moves on again so the bar has been painted before the sheet is saved.
        H().AdvanceClock(100);
        TSkinKitTest::SaveSheet(w, "aopreview-failed-crop");
      })
      .PressCaption("Close");
  Tab->BntPreview->OnClick(Tab->BntPreview);
  script.Verify();
}

// The advanced-options dialog's Preview button opens the conversion preview
// on the selected file, with the dialog's options in force.
TEST_F(ConversionPreview, TheOptionsDialogOpensItOnTheSelectedFile) {
  RegisterAdvancedOptionsWindow();
  // The factory is cleared on exit so later tests do not see the options window registered.
  auto unregister = ScopeExit([] { RegisterAdvancedOptionsFactory(nullptr); });
  BootWithFiles(2);
  Tab->ChkAdvancedOptions->SetChecked(true);
  // The dialog is reached through the tab once the advanced-options box is checked.
  auto* dialog = dynamic_cast<TAdvancedOptionsWindow*>(Tab->AdvancedOptionsWindow()->Window());
  ASSERT_NE(dialog, nullptr);
  // Node 1 is p1.bmp, so the window should show 160 x 80.
  Tab->InputTree().TreeView->SetSelected(Node(1));
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        EXPECT_NE(Window(t)->Caption().find("p1.bmp"), String::npos);
        EXPECT_EQ(Window(t)->NewHW->Caption(), "160 x 80");
      })
      .PressCaption("Close");
  dialog->BntPreview->OnClick(dialog->BntPreview);
}

// "1" toggles between 100 % and the fit zoom; End reaches the bottom-right
// corner; Page Down steps. Closed below 100 %, a large picture reopens at the
// fit zoom; closed at 100 % chosen with its button, at 100 %.
TEST_F(ConversionPreview, KeysAndTheZoomKeptForLargePictures) {
  BootWithFiles(0);
  // Both pictures are larger than the window, so the fit zoom is below 100 %.
  Tab->AddPathsToInputList({Picture("big0.bmp", 1600, 1200), Picture("big1.bmp", 1500, 1200)}, 0);
  Load();
  double fit = 0;
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        fit = FitZoom(w->Img);
        ASSERT_LT(fit, 100);
        // From 250, '1' goes to 100. At 100 it toggles back to the fit zoom, and from fit it goes
        // to 100 again.
        w->ZoomTo(false, 250);
        H().PressKey('1');
        Pump();
        EXPECT_EQ(w->Img->Zoom(), 100);
        H().PressKey('1');
        Pump();
        EXPECT_DOUBLE_EQ(w->Img->Zoom(), fit);
        H().PressKey('1');
        Pump();
        EXPECT_EQ(w->Img->Zoom(), 100);
        H().PressKey(VK_END);
        Pump();
        EXPECT_EQ(w->Img->ViewOriginX(), w->Img->MaxOriginX());
        EXPECT_EQ(w->Img->ViewOriginY(), w->Img->MaxOriginY());
        // Page Down steps to the next file, big1.bmp.
        H().PressKey(VK_NEXT);
        Pump();
        EXPECT_NE(w->Caption().find("big1.bmp"), String::npos);
        // The fit button clears Force100 in the kept conversion memory, and 50 % is below 100. The
        // next opening therefore starts at the fit zoom.
        w->BntFit->OnClick(w->BntFit);
        EXPECT_FALSE(Tab->PreviewMemory().Conversion.Force100);
        w->ZoomTo(false, 50);
      })
      .PressCaption("Close");
  // Three openings are queued, one script step for each. The loop at the end clicks Preview three
  // times.
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        EXPECT_DOUBLE_EQ(Window(t)->Img->Zoom(), FitZoom(Window(t)->Img)) << "no 100 % chosen";
        // Choosing 100 % with its button is remembered, so the third opening starts at 100.
        Window(t)->Bnt100->OnClick(Window(t)->Bnt100);
      })
      .PressCaption("Close");
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        EXPECT_EQ(Window(t)->Img->Zoom(), 100) << "100 % chosen earlier";
      })
      .PressCaption("Close");
  for (int32_t i = 0; i < 3; ++i) Tab->BntPreview->OnClick(Tab->BntPreview);
}

// Both modes open with the keys on the picture: Space fits it, as b and 0
// do, instead of pressing a focused button, and the window stays; the zoom
// keys and the keypad's digits act every time, one straight after another;
// Escape closes.
TEST_F(ConversionPreview, TheKeysActOnThePictureFromTheStartInBothModes) {
  BootWithFiles(0);
  const String big = Picture("big0.bmp", 1600, 1200);
  Tab->AddPathsToInputList({big}, 0);
  Load();
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath(Dir.string());
  Pump();
  // The same keys are tried in the conversion preview, opened with the tab's Preview button, and
  // in the viewer, opened from the browser's Open item with big0.bmp selected.
  const struct {
    const char* Caption;
    std::function<void()> Open;
  } modes[] = {{"Preview", [&] { Tab->BntPreview->OnClick(Tab->BntPreview); }},
               {"View", [&] {
                  list->SetSelected(nullptr);
                  for (int32_t i = 0; i < list->Items()->Count(); ++i)
                    if (list->Items()->Item(i)->Caption() == "big0.bmp") list->Items()->Item(i)->SetSelected(true);
                  Tab->Browser().Open1->OnClick(Tab->Browser().Open1);
                }}};
  // Two sentinel zooms: kFit expects the fit zoom, and kLarger expects any zoom above it.
  constexpr double kFit = -1, kLarger = -2;
  const struct {
    uint32_t Key;
    double Zoom;
  } keys[] = {{VK_ADD, kLarger},  {VK_SPACE, kFit},       {'3', 300},         {'B', kFit},
              {VK_NUMPAD2, 200},  {VK_NUMPAD1, 100},      {VK_NUMPAD0, kFit}, {VK_NUMPAD3, 300},
              {VK_NUMPAD0, kFit}, {VK_OEM_PLUS, kLarger}, {'0', kFit},        {VK_SPACE, kFit}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.Caption);
    TDialogScript script;
    script.ExpectModalForm(mode.Caption)
        .Do([&](TScriptTarget t, const auto&) {
          H().AdvanceClock(100);
          TAOPreview* w = Window(t);
          // Focus must start on Img. If a button had it, Space would press that button.
          EXPECT_EQ(GetFocus(), w->Img->Handle()) << "the picture has the keys";
          const double fit = FitZoom(w->Img);
          ASSERT_LT(fit, 100);
          for (const auto& k : keys) {
            H().PressKey(k.Key);
            Pump();
            // mrNone after each key shows that no key closed the window; only the Escape that ends
            // the script does.
            EXPECT_EQ(w->ModalResult(), mrNone) << "key " << k.Key << " leaves the window open";
            if (k.Zoom == kLarger)
              EXPECT_GT(w->Img->Zoom(), fit) << "key " << k.Key;
            else
              EXPECT_DOUBLE_EQ(w->Img->Zoom(), k.Zoom == kFit ? fit : k.Zoom) << "key " << k.Key;
          }
        })
        .Key(VK_ESCAPE);
    mode.Open();
    script.Verify();
  }
}

// The viewer shows a scroll bar only along a side where the picture does
// not fit: none for a small picture at 100 %, both for a large one.
TEST_F(ConversionPreview, TheViewerShowsScrollBarsOnlyWhereThePictureDoesNotFit) {
  BootWithFiles(0);
  // The pictures go straight into Dir, and the browser's list is pointed there. No input files are
  // added.
  Picture("small.bmp", 400, 250);
  Picture("large.bmp", 2400, 1800);
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath(Dir.string());
  Pump();
  const struct {
    const char* Name;
    bool Bars;
  } cases[] = {{"small.bmp", false}, {"large.bmp", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The selection is cleared first so that only the named picture is open in the viewer.
    list->SetSelected(nullptr);
    for (int32_t i = 0; i < list->Items()->Count(); ++i)
      if (list->Items()->Item(i)->Caption() == c.Name) list->Items()->Item(i)->SetSelected(true);
    TDialogScript script;
    script.ExpectModalForm("View")
        .Do([&](TScriptTarget t, const auto&) {
          H().AdvanceClock(100);
          TAOPreview* w = Window(t);
          w->ZoomTo(false, 100);
          Pump();
          EXPECT_EQ(w->Img->Zoom(), 100);
          // At 100 %, 400 x 250 fits the pane and shows no bars, while 2400 x 1800 needs both.
          EXPECT_EQ(w->Img->HScrollShown, c.Bars);
          EXPECT_EQ(w->Img->VScrollShown, c.Bars);
          if (!c.Bars) {
            UpdateWindow(w->Handle());
            std::unique_ptr<TBitmap> shot = WindowPixels(w->Handle(), true);
            ASSERT_TRUE(shot);
            SavePng(*shot, (ArtifactDir() / "viewer-small-picture-at-100.png").string());
          }
        })
        .Key(VK_ESCAPE);
    Tab->Browser().Open1->OnClick(Tab->Browser().Open1);
    script.Verify();
  }
}

// In the dark skin the edge round the viewer's picture is in the skin's
// shades: no light line along the picture fitted to the pane.
TEST_F(ConversionPreview, InTheDarkSkinNoLightLineEdgesTheViewersPicture) {
  // Skin 10 is the dark skin.
  BootWithFiles(0, 10);
  Picture("large.bmp", 2400, 1800);
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath(Dir.string());
  Pump();
  ASSERT_EQ(list->Items()->Count(), 1);
  list->Items()->Item(0)->SetSelected(true);
  TDialogScript script;
  script.ExpectModalForm("View")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        UpdateWindow(w->Handle());
        std::unique_ptr<TBitmap> shot = WindowPixels(w->Handle(), true);
        ASSERT_TRUE(shot);
        SavePng(*shot, (ArtifactDir() / "viewer-skin10.png").string());
        TRect frame, pane;
        GetWindowRect(w->Handle(), &frame);
        GetWindowRect(w->Img->Handle(), &pane);
        // The pane's rectangle is made relative to the window's top-left corner so that it indexes
        // the screenshot.
        OffsetRect(pane, -frame.Left, -frame.Top);
        auto light = [&](int32_t X, int32_t Y) {
          const uint32_t c = ColorToRGB(shot->Canvas()->Pixels(X, Y));
          // A pixel counts as light when its three channels add up to more than 384. A grey of
          // 0x90 sums to 432 and is light; a grey of 0x40 sums to 192 and is not.
          return (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) > 3 * 0x80;
        };
        // the two rings of the edge, where the picture meets the frame
        int32_t lit = 0;
        // The outermost two rows and columns of the pane are checked on all four sides. Corner
        // pixels are counted twice, which makes no difference when zero is expected.
        for (int32_t ring = 0; ring < 2; ++ring) {
          for (int32_t x = pane.Left; x < pane.Right; ++x)
            lit += light(x, pane.Top + ring) + light(x, pane.Bottom - 1 - ring);
          for (int32_t y = pane.Top; y < pane.Bottom; ++y)
            lit += light(pane.Left + ring, y) + light(pane.Right - 1 - ring, y);
        }
        EXPECT_EQ(lit, 0);
      })
      .Key(VK_ESCAPE);
  Tab->Browser().Open1->OnClick(Tab->Browser().Open1);
  script.Verify();
}

// The window made shorter or taller alone (as a window manager maximising
// it does): the picture ends where the bar begins.
TEST_F(ConversionPreview, ThePictureEndsAtTheBarAfterAChangeOfHeightAlone) {
  BootWithFiles(0);
  Picture("small.bmp", 400, 250);
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath(Dir.string());
  Pump();
  list->Items()->Item(0)->SetSelected(true);
  TDialogScript script;
  script.ExpectModalForm("View")
      .Do([&](TScriptTarget t, const auto&) {
        TAOPreview* w = Window(t);
        // The window is first made 19 px shorter and then 40 px taller; the width and position
        // stay the same.
        for (const int32_t change : {-19, 40}) {
          SCOPED_TRACE(change);
          w->SetBounds(w->Left(), w->Top(), w->Width(), w->Height() + change);
          Pump();
          // The bottom of the picture view must meet the top of the bottom bar exactly.
          EXPECT_EQ(w->Img->Top() + w->Img->Height(), w->bsSkinPanel1->Top());
        }
      })
      .Key(VK_ESCAPE);
  Tab->Browser().Open1->OnClick(Tab->Browser().Open1);
  script.Verify();
}

// A folder node leads to the first file after it; the menu item gives its
// caption.
TEST_F(ConversionPreview, AFolderNodeOpensOnTheFirstFileAfterIt) {
  // The list holds p0.bmp followed by the folder sub, which holds in.bmp of 64 x 48.
  BootWithFiles(1);
  fs::create_directories(Dir / "sub");
  Picture("sub/in.bmp", 64, 48);
  Tab->AddPathsToInputList({(Dir / "sub").string()}, 0);
  Load();
  TTreeView* tree = Tab->InputTree().TreeView;
  TTreeNode* folder = nullptr;
  for (int32_t i = 0; i < tree->Items()->Count() && folder == nullptr; ++i)
    if (Node(i)->Text() == "sub") folder = Node(i);
  ASSERT_NE(folder, nullptr);
  tree->SetSelected(folder);
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        EXPECT_EQ(Window(t)->NewHW->Caption(), "64 x 48");
        // The kept index is the node just after the folder node, in.bmp's.
        EXPECT_EQ(Tab->PreviewMemory().ItemIndex, folder->AbsoluteIndex() + 1);
      })
      .PressCaption("Close");
  // The input tree's Preview menu item opens the same window.
  Tab->Preview1->OnClick(Tab->Preview1);
}

// The viewer numbers the files after the folders at the head of the list and
// stops at both ends.
TEST_F(ConversionPreview, ViewerNumbersFilesAfterTheLeadingFolders) {
  BootWithFiles(0);
  // The list holds two folders ahead of two pictures, plus a hidden file and a hidden folder that
  // do not appear.
  fs::create_directories(Dir / "view/a-folder");
  fs::create_directories(Dir / "view/b-folder");
  Picture("view/v0.bmp", 50, 40);
  Picture("view/v1.bmp", 70, 40);
  // Hidden entries are not listed: they count neither as files nor folders.
  Picture("view/.hidden.bmp", 20, 20);
  fs::create_directories(Dir / "view/.hidden-folder");
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath((Dir / "view").string());
  Pump();
  TListItem* first = nullptr;
  for (int32_t i = 0; i < list->Items()->Count(); ++i)
    if (list->Items()->Item(i)->Caption() == "v0.bmp") first = list->Items()->Item(i);
  ASSERT_NE(first, nullptr);
  list->SetSelected(first);
  TDialogScript script;
  script.ExpectModalForm("View")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        // The viewer's line reads: name, then width x height and file size in parentheses, then
        // the position among files only: [ 1 / 2 ] with two folders ahead.
        EXPECT_EQ(w->SizeTxt->Caption(), "v0.bmp (50 x 40   ,   " +
                                             FormatSizeKB(" ", GetFileSize64((Dir / "view/v0.bmp").string())) +
                                             ")  [ 1 / 2 ]");
        // Previous from the first file meets a folder and does nothing.
        w->BntPrev->OnClick(w->BntPrev);
        EXPECT_NE(w->SizeTxt->Caption().find("[ 1 / 2 ]"), String::npos) << "a folder stops the step";
        w->BntNext->OnClick(w->BntNext);
        EXPECT_NE(w->SizeTxt->Caption().find("[ 2 / 2 ]"), String::npos);
        EXPECT_EQ(list->Selected()->Caption(), "v1.bmp");
        // Next on the last file leaves v1.bmp shown.
        w->BntNext->OnClick(w->BntNext);
        EXPECT_NE(w->SizeTxt->Caption().find("v1.bmp"), String::npos);
      })
      .PressCaption("Close");
  Tab->Browser().Open1->OnClick(Tab->Browser().Open1);
}

// A long file name ends in an ellipsis before the bar's buttons instead of
// running under them, also in a narrower window.
TEST_F(ConversionPreview, TheViewersFileLineEndsBeforeItsButtons) {
  BootWithFiles(0);
  fs::create_directories(Dir / "long");
  // The name runs well past 100 characters, 60 x's among them, so it cannot fit the bar at either
  // width.
  const String name = "a holiday picture with a name far longer than the bar " + String(60, 'x') + ".bmp";
  Picture("long/" + name, 50, 40);
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath((Dir / "long").string());
  Pump();
  ASSERT_EQ(list->Items()->Count(), 1);
  list->SetSelected(list->Items()->Item(0));
  TDialogScript script;
  script.ExpectModalForm("View")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        // rfind(name, 0) == 0 checks that the caption begins with the full name.
        ASSERT_EQ(w->SizeTxt->Caption().rfind(name, 0), 0u);
        for (const int32_t width : {w->Width(), 640}) {
          w->SetWidth(width);
          // The leftmost visible button is the limit. The panel's width is the start value, used
          // when no button is visible.
          int32_t firstButton = w->bsSkinPanel1->Width();
          for (int32_t i = 0; i < w->bsSkinPanel1->ControlCount(); ++i)
            if (TControl* c = w->bsSkinPanel1->Controls(i); c->Visible() && dynamic_cast<TbsSkinButton*>(c) != nullptr)
              firstButton = std::min(firstButton, c->Left());
          EXPECT_GT(w->SizeTxt->Width(), 100) << width;
          // The file line must end at least 10 px before the first button and keep more than 100
          // px of its own.
          EXPECT_LE(w->SizeTxt->Left() + w->SizeTxt->Width(), firstButton - 10) << width;
          UpdateWindow(w->Handle());
          std::unique_ptr<TBitmap> bar = WindowPixels(w->bsSkinPanel1->Handle(), false);
          ASSERT_TRUE(bar);
          const String shot = "aopreview-long-file-name-" + std::to_string(width) + ".png";
          EXPECT_TRUE(SavePng(*bar, (ArtifactDir() / shot).string()));
        }
      })
      .PressCaption("Close");
  Tab->Browser().Open1->OnClick(Tab->Browser().Open1);
}

// The viewer shows a picture as the thumbnail, the previews and the run do:
// a JPEG and a TIFF stored 60 x 90 with orientation 6 upright, 90 x 60 with
// the stored left half (red) on top, and an 8-bit PSD that ImageMagick wrote
// through the run's PSD road.
TEST_F(ConversionPreview, ViewerShowsCameraPicturesUprightAndPsdFiles) {
  IE_REQUIRE_TOOL("convert", "imagemagick");
  IE_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
  BootWithFiles(0);
  fs::create_directories(Dir / "view");
  // The helper puts "convert" in front of the arguments and reports whether ImageMagick exited
  // with 0.
  const auto magick = [](std::vector<std::string> Args) {
    Args.insert(Args.begin(), "convert");
    return IERunTool(Args).ExitStatus == 0;
  };
  for (const char* name : {"v0.jpg", "v1.tif"}) {
    const std::string path = (Dir / "view" / name).string();
    // A red strip and a blue strip, each 30 x 90, are appended side by side into a stored 60 x 90
    // picture with red on the left. Orientation 6 is then set with exiftool, which writes the
    // number as given.
    ASSERT_TRUE(magick({"-size", "30x90", "xc:red", "-size", "30x90", "xc:blue", "+append", path}));
    ASSERT_EQ(IERunTool({"exiftool", "-q", "-n", "-Orientation=6", "-overwrite_original", path}).ExitStatus, 0);
  }
  ASSERT_TRUE(magick({"-size", "40x30", "xc:lime", "-depth", "8", (Dir / "view/v2.psd").string()}));
  // The picture classes know PSD files as the program's start-up makes them.
  GraphicExInitialize();
  auto finalize = ScopeExit([] { GraphicExFinalize(); });
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath((Dir / "view").string());
  Pump();
  ASSERT_EQ(list->Items()->Count(), 3);
  list->SetSelected(list->Items()->Item(0));
  const auto size = [&](const char* Name) { return FormatSizeKB(" ", GetFileSize64((Dir / "view" / Name).string())); };
  TDialogScript script;
  script.ExpectModalForm("View")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        for (const char* name : {"v0.jpg", "v1.tif"}) {
          SCOPED_TRACE(name);
          EXPECT_EQ(w->SizeTxt->Caption(),
                    String(name) + " (90 x 60   ,   " + size(name) + ")  [ " + (name[1] == '0' ? "1" : "2") + " / 3 ]");
          TIEBitmap* b = w->Img->GetIEBitmap();
          ASSERT_EQ(b->Width(), 90);
          ASSERT_EQ(b->Height(), 60);
          // Upright at 90 x 60, the stored left half (red) must be on top and the blue half below.
          const TRGB top = *b->PixelRGB(45, 5), bottom = *b->PixelRGB(45, 55);
          EXPECT_TRUE(top.r > 200 && top.b < 60) << "the stored left half on top";
          EXPECT_TRUE(bottom.b > 200 && bottom.r < 60) << "the stored right half below";
          // Each pass ends by stepping on, so after the TIFF the viewer is on v2.psd.
          w->BntNext->OnClick(w->BntNext);
        }
        EXPECT_EQ(w->SizeTxt->Caption(), "v2.psd (40 x 30   ,   " + size("v2.psd") + ")  [ 3 / 3 ]");
        TIEBitmap* b = w->Img->GetIEBitmap();
        ASSERT_EQ(b->Width(), 40);
        ASSERT_EQ(b->Height(), 30);
        const TRGB p = *b->PixelRGB(20, 15);
        // The PSD was filled with lime, so the centre pixel must be green.
        EXPECT_TRUE(p.g > 200 && p.r < 60 && p.b < 60) << "the PSD's green";
      })
      .PressCaption("Close");
  Tab->Browser().Open1->OnClick(Tab->Browser().Open1);
}

// A picture the viewer cannot read shows nothing, never what the failed
// load left behind, and its line says why: the reader's own words when it
// named what it does not decode, else that the file is no picture.
TEST_F(ConversionPreview, ViewerSaysWhyAPictureIsNotShown) {
  BootWithFiles(0);
  fs::create_directories(Dir / "view");
  Picture("view/v0.bmp", 50, 40);
  // A grey TIFF page whose compression the reader reports as unsupported, with the words the
  // caption below expects.
  const tiffread::TBytes deflate = tiffread::GrayPageMarked(40, 25, 8);
  std::ofstream((Dir / "view/v1.tif").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(deflate.data()), std::streamsize(deflate.size()));
  // Three hundred zero bytes under a .png name give the reader nothing to decode.
  std::ofstream((Dir / "view/v2.png").string(), std::ios::binary) << std::string(300, '\0');
  TZavShellList* list = Tab->Browser().ShellList;
  list->SetPath((Dir / "view").string());
  Pump();
  ASSERT_GT(list->Items()->Count(), 0);
  list->SetSelected(list->Items()->Item(0));
  TDialogScript script;
  script.ExpectModalForm("View")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        ASSERT_EQ(w->Img->GetIEBitmap()->Width(), 50);
        w->BntNext->OnClick(w->BntNext);
        EXPECT_EQ(w->SizeTxt->Caption(), "v1.tif:  TIFF compression 8 (Deflate) is not supported  [ 2 / 3 ]");
        // The view holds at most one pixel's width, nothing of the 50-wide picture shown before.
        EXPECT_LE(w->Img->GetIEBitmap()->Width(), 1);
        w->BntNext->OnClick(w->BntNext);
        // Without words from the reader, the line falls back to saying the file is not a readable
        // image.
        EXPECT_EQ(w->SizeTxt->Caption(), "v2.png:  not a readable image  [ 3 / 3 ]");
      })
      .PressCaption("Close");
  Tab->Browser().Open1->OnClick(Tab->Browser().Open1);
}

}  // namespace
