/*
 * Tests the save dialog, first with a table of option summaries per format and pixel layout. Then
 * scripted runs of a real dialog use a fixture holding a 40 x 30 24-bit picture in a single-image
 * I/O component. The scripts check that the summary follows a typed name on the timer's tick and
 * that the name's extension follows the chosen type. They also check that Cancel restores the
 * options of one record or of every frame, and which components the dialog accepts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/ieimgmio.h"
#include "imaging/views/dialogs/ieopensavedlg.h"
#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_testing.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/files.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

TEST(SaveImgDialogSummary, TextsByFormatAndLayout) {
  struct TCase {
    int32_t FileType, Samples, Bits;
    String Text;
  };
  // Cases are file type, samples, bits. GIF ignores the samples and turns 16 bits into 256. TIFF
  // gives 65536 only for one 16-bit sample and 24-bit for any other depth above 8. Types 11 and 0
  // give no summary at all.
  const TCase cases[] = {
      {2, 1, 8, "GIF: 256 Colors"},
      {2, 1, 1, "GIF: B/W Colors"},
      {2, 3, 16, "GIF: 256 Colors"},
      {5, 1, 1, "BMP: B/W Colors"},
      {5, 1, 4, "BMP: 16 Colors"},
      {5, 3, 8, "BMP: 24-bit Colors"},
      {1, 1, 16, "TIFF: 65536 Colors"},
      {1, 1, 8, "TIFF: 256 Colors"},
      {1, 1, 12, "TIFF: 24-bit Colors"},
      {1, 3, 8, "TIFF: 24-bit Colors"},
      {8, 1, 1, "PNG: B/W Colors"},
      {8, 1, 8, "PNG: 256 Colors"},
      {8, 3, 8, "PNG: 24-bit Colors"},
      {3, 3, 8, "JPEG: Quality = 80"},
      {11, 3, 8, ""},
      {0, 3, 8, ""},
  };
  for (const TCase& c : cases) {
    TIOParamsVals p;
    p.SamplesPerPixel = c.Samples;
    p.BitsPerSample = c.Bits;
    // The quality is set in every case, but only the JPEG row reads it.
    p.JPEGQuality = 80;
    EXPECT_EQ(IESaveOptionsSummary(p, c.FileType), c.Text) << c.FileType << " " << c.Samples << "x" << c.Bits;
  }
}

class SaveImgDialog : public TImgMViewTest {
 protected:
  void SetUp() override {
    TImgMViewTest::SetUp();
    // The dialog starts in the fixture's folder, so its file list holds only the test's files.
    Dialog = std::make_unique<TSaveImgDialog>(nullptr);
    Dialog->SetInitialDir(Dir.Path());
    Picture.Allocate(40, 30, TIEPixelFormat::ie24RGB);
    Paint(Picture, 40, 30, 50);
    IO = std::make_unique<TImgIO>(nullptr);
    IO->SetIEBitmap(&Picture);
  }
  void TearDown() override {
    // The dialog is freed first, while the I/O it may be attached to still exists.
    Dialog.reset();
    IO.reset();
    TImgMViewTest::TearDown();
  }
  // The 1-based type of the save filter whose pattern holds Ext.
  int32_t TypeOf(const String& Ext) { return IEFilterIndexOfFile(Dialog->BuildFilter(true), "x" + Ext); }
  // The window as it shows, as $TMPDIR/pictoval-artifacts/Name, checked by
  // pngcheck when it is there.
  static void SaveShot(HWND Window, const String& Name) {
    const std::filesystem::path dir = ArtifactDir();
    const std::filesystem::path file = dir / Name;
    std::unique_ptr<TBitmap> shot = WindowPixels(Window, true);
    ASSERT_TRUE(shot);
    ASSERT_TRUE(SavePng(*shot, file.string()));
    // The PNG check is skipped where the tool is missing. The path is single-quoted for the shell.
    if (std::filesystem::exists("/usr/bin/pngcheck")) {
      EXPECT_EQ(std::system(("/usr/bin/pngcheck -q '" + file.string() + "' >/dev/null 2>&1").c_str()), 0);
    }
  }
  String NameBox(HWND Dialog) { return GetDlgItemTextString(Dialog, edt1); }
  // Clicks the Options button (its own click, so that the options form runs
  // inside this step), types Quality there and presses OK; Then sees the
  // result before the save dialog is cancelled.
  void OptionsSetQuality(TDialogScript& Script, const String& Quality, std::function<void()> Then) {
    // The button's click runs the options form modally, so the form expectation below is met
    // inside this step. Then runs after the form has closed with OK.
    Script.Expect(TScriptKind::Save).Do([this, Then](TScriptTarget t, const auto&) {
      Dialog->AdvancedButton()->Click();
      Then();
      // Posted rather than sent, so the cancel is handled after this step returns to the dialog's
      // loop.
      PostMessage(t.Dialog, WM_COMMAND, IDCANCEL, 0);
    });
    Script.ExpectModalForm("File Format Options")
        .Do([Quality](TScriptTarget t, const auto&) {
          auto* form = dynamic_cast<TfIOPreviews*>(t.Form);
          ASSERT_NE(form, nullptr);
          // Selects the whole quality field and deletes it, so the typed text replaces the old
          // value instead of joining it.
          form->Edit22->SetFocus();
          SendMessage(form->Edit22->Handle(), EM_SETSEL, 0, -1);
          Headless().PressKey(VK_DELETE, 0);
          Headless().TypeText(Quality);
        })
        .PressResult(mrOk);
  }

  TIEBitmap Picture;
  std::unique_ptr<TImgIO> IO;
  std::unique_ptr<TSaveImgDialog> Dialog;
};

TEST_F(SaveImgDialog, TypedNameChangesTheSummaryAtTheNextTick) {
  IO->Params().JPEGQuality = 75;
  Dialog->SetAttachedImgIO(IO.get());
  Dialog->SetFileName("a.jpg");
  Dialog->SetFilterIndex(TypeOf(".jpg"));
  String before, after;
  bool enabled = false;
  TIEPreviewPages pages;
  TDialogScript script;
  // Reads the summary before typing a PNG name. Then it moves the clock by the timer's 100 ms
  // interval, so the tick re-reads the name box.
  script.Expect(TScriptKind::Save)
      .Do([&](TScriptTarget, const auto&) { before = Dialog->ParaPanel()->Caption(); })
      .TypeName("b.png")
      .Do([&](TScriptTarget, const auto&) { Headless().AdvanceClock(100); })
      .Do([&](TScriptTarget t, const auto&) {
        SaveShot(t.Dialog, "save_dialog.png");
        after = Dialog->ParaPanel()->Caption();
        enabled = Dialog->AdvancedButton()->Enabled();
        int32_t type = 0;
        // Called while the window exists, so the name comes from the edit box.
        Dialog->CurrentFormat(pages, type);
      })
      .Press(IDCANCEL);
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(before, "JPEG: Quality = 75");
  EXPECT_EQ(after, "PNG: 24-bit Colors");
  EXPECT_TRUE(enabled);
  EXPECT_EQ(pages, IEFindFormatByType(8)->OptionsPages);
  // Cancel leaves the quality as it was before the run.
  EXPECT_EQ(IO->Params().JPEGQuality, 75);
}

TEST_F(SaveImgDialog, TheNameFollowsTheChosenType) {
  Dialog->SetFileName("a.jpg");
  Dialog->SetFilterIndex(TypeOf(".jpg"));
  String renamed;
  TDialogScript script;
  // No I/O is attached here; the rename works without one.
  script.Expect(TScriptKind::Save)
      .ChooseType(TypeOf(".bmp"))
      .Do([&](TScriptTarget t, const auto&) { renamed = NameBox(t.Dialog); })
      .Press(IDCANCEL);
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(renamed, "a.bmp");

  TDialogScript again;
  // The type is chosen before the name is typed, so nothing is renamed. Execute appends ".tif" to
  // the bare "report".
  again.Expect(TScriptKind::Save).ChooseType(TypeOf(".tif")).TypeName("report").Press(IDOK);
  ASSERT_TRUE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(ExtractFileName(Dialog->FileName()), "report.tif");
  EXPECT_EQ(Dialog->FilterIndex(), TypeOf(".tif"));
}

TEST_F(SaveImgDialog, CancelUndoesTheOptionsOfAnImageIO) {
  IO->Params().JPEGQuality = 75;
  Dialog->SetAttachedImgIO(IO.get());
  Dialog->SetFileName("a.jpg");
  Dialog->SetFilterIndex(TypeOf(".jpg"));
  int32_t during = 0;
  TDialogScript script;
  // The form sets quality 30, and Then reads it before the dialog is cancelled.
  OptionsSetQuality(script, "30", [&] { during = IO->Params().JPEGQuality; });
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(during, 30);
  EXPECT_EQ(IO->Params().JPEGQuality, 75);
  // Execute clears the simplified-forms flag of a directly attached I/O.
  EXPECT_FALSE(IO->SimplifiedParamsDialogs);
}

TEST_F(SaveImgDialog, CancelUndoesTheOptionsOfEveryFrame) {
  TImgMView* view = MakeView();
  for (int32_t i = 0; i < 3; ++i) {
    view->InsertImage(i);
    view->SetImageBitmap(i, &Picture);
  }
  TImgMIO* mio = view->GetImageMIO();
  for (int32_t i = 0; i < 3; ++i) {
    // Each frame gets its own quality (70, 71, 72), so a snapshot put back on the wrong frame
    // would show.
    mio->GetParams(i)->FileType = 3;
    mio->GetParams(i)->JPEGQuality = 70 + i;
  }
  Dialog->SetAttachedImgIO(mio);
  Dialog->SetFileName("a.jpg");
  Dialog->SetFilterIndex(TypeOf(".jpg"));
  std::vector<int32_t> during;
  TDialogScript script;
  OptionsSetQuality(script, "30", [&] {
    for (int32_t i = 0; i < 3; ++i) during.push_back(mio->GetParams(i)->JPEGQuality);
  });
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(during, std::vector<int32_t>(3, 30));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(mio->GetParams(i)->JPEGQuality, 70 + i) << i;
}

TEST_F(SaveImgDialog, AttachmentTakesOnlyImageComponents) {
  TImgMIO empty;
  Dialog->SetAttachedImgIO(&empty);
  // Execute returns before any dialog shows, so no script is needed.
  EXPECT_FALSE(Dialog->Execute(App->Handle())) << "a multi-image source without frames";
  Dialog->SetAttachedImgIO(IO.get());
  // Neither null nor a plain component replaces the attachment.
  Dialog->SetAttachedImgIO(nullptr);
  TComponent other(nullptr);
  Dialog->SetAttachedImgIO(&other);
  EXPECT_EQ(Dialog->AttachedImgIO(), IO.get());
  // Freeing the I/O sends the removal notice that clears the dialog's pointer.
  IO.reset();
  EXPECT_EQ(Dialog->AttachedImgIO(), nullptr);
}

}  // namespace
