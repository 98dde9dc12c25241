// The conversion preview opened from the convert tab on the real main window:
// the real conversion in preview mode, stepping through the input list.
#include "app/previews/aopreview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/convert/batchconverttab.h"
#include "app/input/inputtree.h"
#include "app/main/mainwindow_testing.h"
#include "app/previews/previewforadjustments.h"
#include "app/settings/commonclass.h"
#include "app/settings/marloutils.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/testkit/skinkit_testing.h"

namespace fs = std::filesystem;

namespace {

class ConversionPreview : public TMainWindowTest {
 public:
  ConversionPreview() {
    IEInitImageIO();
    RegisterBatchConvertTab();
    RegisterPreviewWindows();
    Dir = fs::temp_directory_path() / ("aopreview-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  ~ConversionPreview() override { fs::remove_all(Dir); }
  void BootWithFiles(int32_t Count, int32_t Skin = 1) {
    TProgramSettings stored;
    stored.SkinNewNo = Skin;
    stored.SkinWinBorder = true;
    Store(stored);
    Boot();
    Tab = dynamic_cast<TBatchConvertTab*>(Form->ConvertTab());
    ASSERT_NE(Tab, nullptr);
    Tab->OutputFormat->SetItemIndex(3);  // PNG
    std::vector<String> paths;
    for (int32_t i = 0; i < Count; ++i) paths.push_back(Picture("p" + std::to_string(i) + ".bmp", 120 + 40 * i, 80));
    Tab->AddPathsToInputList(paths, 0);
    Load();
  }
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
  TTreeNode* Node(int32_t I) { return Tab->InputTree().TreeView->Items()->Item(I); }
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
  const int64_t size0 = EncodedSize(first), size1 = EncodedSize(second);
  ASSERT_GT(size0, 0);
  Tab->InputTree().TreeView->SetSelected(nullptr);
  TDialogScript script;
  script.ExpectModalForm("Preview")
      .Do([&](TScriptTarget t, const auto&) {
        H().AdvanceClock(100);
        TAOPreview* w = Window(t);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->FOutputSize, size0);
        EXPECT_EQ(w->NewSize->Caption(), FormatSizeKB(" ", size0));
        EXPECT_EQ(w->OldHW->Caption(), "120 x 80");
        EXPECT_EQ(w->NewHW->Caption(), "120 x 80");
        EXPECT_EQ(w->Img2->GetIEBitmap()->Width(), 120) << "the source beside the result";
        EXPECT_NE(w->Caption().find("p0.bmp"), String::npos);
        w->BntPrev->OnClick(w->BntPrev);
        EXPECT_EQ(w->FOutputSize, size0) << "previous on the first file changes nothing";
        w->BntNext->OnClick(w->BntNext);
        EXPECT_EQ(w->FOutputSize, size1);
        EXPECT_EQ(w->NewHW->Caption(), "160 x 80");
        EXPECT_EQ(Tab->InputTree().TreeView->Selected(), Node(Form->FPreviewItemIndex));
        w->BntNext->OnClick(w->BntNext);
        EXPECT_EQ(w->NewHW->Caption(), "160 x 80") << "next on the last file changes nothing";
      })
      .PressCaption("Close");
  Tab->BntPreview->OnClick(Tab->BntPreview);
  script.Verify();
}

// Closed above 100 %, the next window opens at that zoom; the compare
// button's state is kept in the settings.
TEST_F(ConversionPreview, ReopensAtTheKeptZoomAndCompareState) {
  BootWithFiles(1, 9);
  {
    TDialogScript script;
    script.ExpectModalForm("Preview")
        .Do([&](TScriptTarget t, const auto&) {
          H().AdvanceClock(100);
          TAOPreview* w = Window(t);
          w->ZoomTo(250);
          w->BntCompare->SetDown(true);
          w->BntCompare->OnClick(w->BntCompare);
          EXPECT_TRUE(w->Img2->Visible());
          EXPECT_EQ(w->Img2->Zoom(), 250) << "the source follows the result";
          EXPECT_EQ(w->Img2->ViewOriginX(), w->Img->ViewOriginX());
        })
        .Do([&](TScriptTarget t, const auto&) { TSkinKitTest::SaveSheet(Window(t), "aopreview-compare"); })
        .PressCaption("Close");
    Tab->BntPreview->OnClick(Tab->BntPreview);
  }
  EXPECT_TRUE(Form->Settings()->CompareMode);
  EXPECT_EQ(Form->FPreviewZoom, 250);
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

}  // namespace
