// The convert tab on the real main window: loaded from the settings file,
// stored back at close, its drop target bound by the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/convert/batchconverttab.h"
#include "app/convert/convertdialog.h"
#include "app/convert/outputformatoptions.h"
#include "app/convert/taborder_testing.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtree.h"
#include "app/input/smallpreview.h"
#include "app/main/mainwindow_testing.h"
#include "app/settings/commonclass.h"
#include "imaging/io/codecs/psd/fileformats.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/files.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/tabwalk_testing.h"
#include "shell/shelllist.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinmessage.h"
#include "skin/controls/skinedit.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"
#include "skins/gen/lint.h"
#include "skins/gen/readability.h"
#include "skins/gen/sheets.h"

namespace {

// The light bands in the picture of a window's client area in a dark skin
// (one whose face is closer to black than to white; the frame is the
// system's unless the skin's border is chosen): none may be left there.
// Skip holds the screen rectangles of pictures the window shows; a light
// skin has none.
std::vector<TLightBand> DarkSkinLightBands(const TbsSkinColors& Colours, HWND Window,
                                           const std::vector<TRect>& Skip = {}) {
  const uint32_t face = ColorToRGB(Colours.CBtnFace);
  const TRgb rgb{uint8_t(face & 0xFF), uint8_t((face >> 8) & 0xFF), uint8_t((face >> 16) & 0xFF)};
  if (ContrastRatio100(rgb, TRgb{}) > ContrastRatio100(rgb, TRgb{255, 255, 255})) return {};
  TPoint origin{0, 0};
  ClientToScreen(Window, &origin);
  std::vector<TRect> skip = Skip;
  for (TRect& r : skip) OffsetRect(r, -origin.X, -origin.Y);
  // a glyph's stroke is shorter, even joined to its neighbours' ("k-e")
  constexpr int32_t kLongestStroke = 24;
  return LightBands(BitmapToRaster(*WindowPixels(Window, false)), skip, kLongestStroke);
}

TRect ScreenRect(TControl* C) {
  const TPoint p = C->ClientToScreen(TPoint{0, 0});
  return TRect{p.X, p.Y, p.X + C->Width(), p.Y + C->Height()};
}

class ConvertTabOnMainWindow : public TMainWindowTest {
 public:
  ConvertTabOnMainWindow() {
    IEInitImageIO();
    RegisterBatchConvertTab();
    Dir = String(std::getenv("HOME")) + "/mainwindow-" + std::to_string(::getpid());
    ForceDirectories(Dir + "/out");
  }
  ~ConvertTabOnMainWindow() override {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  TBatchConvertTab* Tab() const { return dynamic_cast<TBatchConvertTab*>(Form->ConvertTab()); }
  String Dir;
};

TEST_F(ConvertTabOnMainWindow, SettingsFileToControlsAndBack) {
  {
    TProgramSettings program;
    std::unique_ptr<TPictovalSettings> s = NewPictovalSettings();
    s->OutputFormat = 2;
    s->OutputFolder = Dir + "/out";
    s->SaveInSameFolder = false;
    s->UseAdvancedOptions = true;
    s->RenameFormatString = u"$P_#####";
    s->KeepOriginalDate = false;
    StoreSettingsTexts(program, *s);
    Store(program);
  }
  Boot();
  ASSERT_NE(Tab(), nullptr);
  EXPECT_EQ(Tab()->OutputFormat->ItemIndex(), 2);
  EXPECT_EQ(Tab()->OutputFolder->Text(), Dir + "/out");
  EXPECT_TRUE(Tab()->ChkSaveInSameFolder->Checked());
  // The stored box ran its handler while loading.
  EXPECT_TRUE(Tab()->BntAdvancedOptions->Visible());
  EXPECT_EQ(Tab()->NameEdit->Text(), "$P_#####");
  EXPECT_FALSE(Tab()->ChkKeepDataTime->Checked());
  EXPECT_EQ(Tab()->LiveSettings(), Form->Settings());

  Tab()->OutputFormat->SetItemIndex(5);
  Tab()->ChkRename->SetChecked(true);
  Tab()->BntAsk->SetChecked(false);
  Tab()->SmallPreview().ChkPreview->SetChecked(false);
  CloseAndFree();

  std::unique_ptr<TProgramSettings> stored = StoredSettings();
  TLoadedConvertSettings loaded = LoadConvertSettings(*stored);
  const TPictovalSettings& back = *loaded.Settings;
  EXPECT_EQ(back.OutputFormat, 5);
  EXPECT_EQ(back.OutputFolder, Dir + "/out");
  EXPECT_TRUE(back.UseAdvancedOptions);
  EXPECT_TRUE(back.UseRename);
  EXPECT_EQ(back.RenameFormatString, u"$P_#####");
  EXPECT_FALSE(back.KeepOriginalDate);
  EXPECT_FALSE(back.MainPreviewEnabled);
  // Asking before overwriting is always on again after loading.
  EXPECT_TRUE(back.AskBeforeOverwrite);
}

TEST_F(ConvertTabOnMainWindow, DropOntoTheTreeOfTheLoadedTab) {
  Boot();
  ASSERT_NE(Tab(), nullptr);
  const String file = Dir + "/dropped.jpg";
  std::ofstream(file) << "x";
  const TPoint p = Tab()->InputTree().TreeView->ClientToScreen(TPoint{30, 30});
  // The picture is added; the missing text file is named afterwards.
  TDialogScript script;
  String text;
  script.ExpectModalForm("Information")
      .Do([&](TScriptTarget t, const auto&) {
        if (auto* f = dynamic_cast<TbsMessageForm*>(t.Form)) text = f->MessageLabel()->Caption();
      })
      .PressCaption("OK");
  EXPECT_TRUE(H().DropFiles({file, Dir + "/notes.txt"}, p.X, p.Y));
  H().AdvanceClock(100);
  Pump();
  script.Verify();
  EXPECT_NE(text.find("notes.txt\", does not exist."), String::npos) << text;
  EXPECT_EQ(Tab()->FileCount(), 1);
  EXPECT_EQ(Tab()->InputTree().TreeView->Items()->GetFirstNode()->Text(), "dropped.jpg");
  // A picture of the window with the tab, for looking at.
  const std::filesystem::path dir = ArtifactDir();
  UpdateWindow(Form->Handle());
  std::unique_ptr<TBitmap> shot = WindowPixels(Form->Handle(), true);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(SavePng(*shot, (dir / "converttab-mainwindow.png").string()));
  CloseAndFree();
}

// Skin 10 shows the output folder's edit grey, the other skins white: from
// the start with the stored skin, and as the skin menu changes it.
TEST_F(ConvertTabOnMainWindow, TheOutputFolderIsGreyInSkinTen) {
  {
    TProgramSettings program;
    program.SkinNewNo = 10;
    Store(program);
  }
  Boot();
  ASSERT_NE(Tab(), nullptr);
  const TColor grey = TColor(RGB(230, 230, 230));
  EXPECT_EQ(ColorToRGB(Tab()->OutputFolder->Color()), grey);
  Form->SkinMenu1Click(Form->SkinMenus[0]);
  Pump();
  EXPECT_EQ(ColorToRGB(Tab()->OutputFolder->Color()), clWhite);
  Form->SkinMenu1Click(Form->SkinMenus[9]);
  Pump();
  EXPECT_EQ(ColorToRGB(Tab()->OutputFolder->Color()), grey);
  Tab()->OutputFolder->SetText(Dir + "/out");
  UpdateWindow(Form->Handle());
  std::unique_ptr<TBitmap> shot = WindowPixels(Form->Handle(), true);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(SavePng(*shot, (ArtifactDir() / "converttab-skin10-outputfolder.png").string()));
  CloseAndFree();
}

// The wheel scrolls the focused input list and the focused file list of
// the main window, three rows a notch.
TEST_F(ConvertTabOnMainWindow, WheelScrollsTheFocusedInputAndFileLists) {
  std::vector<String> files;
  for (int32_t i = 0; i < 60; ++i) {
    files.push_back(Dir + "/f" + std::to_string(100 + i) + ".jpg");
    std::ofstream(files.back()) << "x";
  }
  Boot();
  ASSERT_NE(Tab(), nullptr);
  Tab()->AddPathsToInputList(files, 0);
  Tab()->Browser().ShellList->SetPath(Dir);
  Pump();
  TTreeView* tree = Tab()->InputTree().TreeView;
  TZavShellList* list = Tab()->Browser().ShellList;
  list->SetViewStyle(TViewStyle::vsReport);
  ASSERT_GE(tree->Items()->Count(), 60);
  ASSERT_GE(list->Items()->Count(), 60);
  struct TCase {
    TWinControl* Control;
    std::function<int32_t()> Top;
  };
  const TCase cases[] = {{tree, [tree] { return tree->TopItem()->AbsoluteIndex(); }},
                         {list, [list] { return list->TopItem()->Index(); }}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Control->ClassName());
    c.Control->SetFocus();
    Pump();
    ASSERT_TRUE(c.Control->Focused());
    ASSERT_EQ(c.Top(), 0);
    const TPoint p = c.Control->ClientToScreen(TPoint{20, 20});
    H().Wheel(p.X, p.Y, -2 * WHEEL_DELTA);
    Pump();
    EXPECT_EQ(c.Top(), 6);
    H().Wheel(p.X, p.Y, WHEEL_DELTA);
    Pump();
    EXPECT_EQ(c.Top(), 3);
  }
  CloseAndFree();
}

// The main window with the convert tab, the output format options and the
// conversion progress dialog in each stored skin, chosen from the skin menu:
// no key colour left on them, each kept as a picture; the dialog's rows,
// one selected, read on their ground, and a dark skin leaves no light band
// (header, grid line or edge) in it.
TEST_F(ConvertTabOnMainWindow, EveryStoredSkinDressesTheWindowTabAndDialogs) {
  Boot();
  ASSERT_NE(Tab(), nullptr);
  TIOParas paras;
  for (int32_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    Form->SkinMenu1Click(Form->SkinMenus[n - 1]);
    Pump();
    EXPECT_EQ(KeyedPixelsKept(Form->Handle(), "main-window", n), 0);

    auto options = std::make_unique<TOutputFormatOptions>(nullptr, paras, Form->bsSkinData1);
    options->Show();
    Pump();
    EXPECT_EQ(KeyedPixelsKept(options->Handle(), "outputformatoptions", n), 0);
    options.reset();

    auto progress = std::make_unique<TBatchConvertDialog>(nullptr);
    progress->SetSkinData(Form->bsSkinData1);
    progress->FileCount = 3;
    progress->Show();
    progress->AddFileRow(1, Dir + "/in/holiday.png", Dir + "/out/holiday.jpg", "processing");
    progress->ReportFileResult(1, Dir + "/in/holiday.png", Dir + "/out/holiday.jpg", "done", 845'123, 212'400);
    progress->AddFileRow(1, Dir + "/in/next.png", Dir + "/out/next.jpg", "processing");
    progress->ListView->Items()->Item(0)->SetSelected(true);
    progress->ListView->SetFocus();
    Pump();
    EXPECT_EQ(KeyedPixelsKept(progress->Handle(), "convertdialog", n), 0);
    for (const TLightBand& b : DarkSkinLightBands(Form->bsSkinData1->SkinColors, progress->Handle()))
      ADD_FAILURE() << "skin " << n << ", convert dialog: " << Describe(b);
    for (const TReadabilityFault& f : WindowReadability(progress.get(), "skin " + IntToStr(n) + ", convert dialog"))
      ADD_FAILURE() << Describe(f);
    progress->Hide();
    progress->SetSkinData(nullptr);
    progress.reset();
    Pump();
  }
  CloseAndFree();
}

// In every skin Tab goes round the convert tab in reading order and round
// the output format options and the progress dialog, every control it
// reaches showing that it has the focus.
TEST_F(ConvertTabOnMainWindow, TabWalksTheTabAndItsDialogsVisiblyInEverySkin) {
  Boot();
  ASSERT_NE(Tab(), nullptr);
  TIOParas paras;
  for (int32_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE("skin " + std::to_string(n));
    Form->SkinMenu1Click(Form->SkinMenus[n - 1]);
    Pump();
    const std::vector<TTabStop> walk = WalkTab(*this, Form, Form->Pages, false);
    EXPECT_EQ(TabNames(walk), ConvertTabOrder());
    ExpectVisibleRound(walk, Form->Pages);

    auto options = std::make_unique<TOutputFormatOptions>(nullptr, paras, Form->bsSkinData1);
    for (int32_t format : {0, 1, 2, 3, 4, 5}) {
      SCOPED_TRACE("format page " + std::to_string(format));
      options->ShowFormatPage(format);
      options->Show();
      ExpectVisibleRound(WalkTab(*this, options.get(), options->Pages, false), options->Pages);
      options->Hide();
    }
    options.reset();

    auto progress = std::make_unique<TBatchConvertDialog>(nullptr);
    progress->SetSkinData(Form->bsSkinData1);
    progress->Show();
    progress->AddFileRow(1, Dir + "/in/holiday.png", Dir + "/out/holiday.jpg", "processing");
    ExpectVisibleRound(WalkTab(*this, progress.get(), progress->BntCancel, false, n == 9 ? "convertdialog-tab" : ""),
                       progress->BntCancel);
    progress->Hide();
    progress->SetSkinData(nullptr);
    progress.reset();
    Pump();
  }
  CloseAndFree();
}

// At the window's smallest size, with the skin's frame as with the
// system's, the input list's last button stands clear of the output panel
// under it and the run buttons' captions keep a margin inside their edges.
TEST_F(ConvertTabOnMainWindow, AtTheSmallestSizeTheButtonsKeepTheirRoom) {
  // the tests after this one start with the settings it found
  const std::filesystem::path settings = SettingsFile();
  const std::filesystem::path kept = settings.string() + ".kept";
  const bool had = std::filesystem::exists(settings);
  if (had) std::filesystem::copy_file(settings, kept, std::filesystem::copy_options::overwrite_existing);
  for (bool skinned : {false, true}) {
    SCOPED_TRACE(skinned ? "the skin's frame" : "the system's frame");
    TProgramSettings stored;
    stored.SkinWinBorder = skinned;
    stored.Maximized = false;
    Store(stored);
    Boot();
    ASSERT_NE(Tab(), nullptr);
    Form->SetBounds(20, 20, 100, 100);
    Pump();
    ASSERT_EQ(Form->Width(), Form->Constraints()->MinWidth());
    ASSERT_EQ(Form->Height(), Form->Constraints()->MinHeight());
    UpdateWindow(Form->Handle());
    SavePng(*WindowPixels(Form->Handle(), true),
            (ArtifactDir() / (String("main-window-smallest") + (skinned ? "-skinned" : "") + ".png")).string());
    TControl* clear = Tab()->InputTree().BntClear;
    EXPECT_LE(clear->ClientToScreen(TPoint{0, clear->Height()}).Y + 6, Tab()->PP2->ClientToScreen(TPoint{0, 0}).Y);
    for (TWinControl* button : std::initializer_list<TWinControl*>{Tab()->BntPreview, Tab()->BntClose}) {
      TInkRecorder recorder;
      RedrawWindow(button->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      Pump();
      std::vector<TTextInk> inks = recorder.Take();
      const auto caption =
          std::find_if(inks.begin(), inks.end(), [&](const TTextInk& I) { return I.Text == button->Caption(); });
      ASSERT_NE(caption, inks.end()) << button->Name();
      EXPECT_GE(caption->Origin.X, 4) << button->Name() << ": the caption runs to the edge";
    }
    CloseAndFree();
  }
  std::filesystem::remove(settings);
  if (had) std::filesystem::rename(kept, settings);
}

// The main window in each stored skin, chosen from the skin menu, with files
// in the file list and in the input list, one selected in each: every text
// stands off its ground with the input list focused, with the file list
// focused, with the files shown as thumbnails and with an empty folder's
// note, the lists and the note in the skin's content colours; a dark skin leaves no light band (a header, an edge, a
// scroll bar) outside the pictures the window shows. The ten windows are
// kept side by side as main-windows.png, and those of skins 1 and 10 in each
// state on their own.
TEST_F(ConvertTabOnMainWindow, EveryStoredSkinReadsOnTheMainWindow) {
  std::vector<String> files;
  for (const char* name : {"beach.jpg", "city.gif", "lake.png", "snow.bmp"}) {
    files.push_back(Dir + "/" + name);
    std::ofstream(files.back()) << "x";
  }
  // two the thumbnails show
  TBitmap picture;
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  picture.SetSize(120, 90);
  for (int32_t y = 0; y < 90; ++y)
    for (int32_t x = 0; x < 120; ++x) picture.Canvas()->SetPixels(x, y, TColor(RGB(40 + x, 90 + y, 200 - x)));
  ASSERT_TRUE(SavePng(picture, Dir + "/lake.png"));
  picture.SaveToFile(Dir + "/snow.bmp");
  Boot();
  ASSERT_NE(Tab(), nullptr);
  Tab()->AddPathsToInputList(files, 0);
  TZavShellList* list = Tab()->Browser().ShellList;
  TTreeView* tree = Tab()->InputTree().TreeView;
  list->SetPath(Dir);
  H().AdvanceClock(200);
  Pump();
  ASSERT_GE(list->Items()->Count(), 4);
  tree->SetSelected(tree->Items()->GetFirstNode()->GetNextSibling());
  const auto select = [this, list] {
    list->Items()->Item(1)->SetSelected(true);
    Pump();
  };
  select();
  std::vector<std::pair<String, TRaster>> windows;
  for (int32_t n = 1; n <= 10; ++n) {
    Form->SkinMenu1Click(Form->SkinMenus[n - 1]);
    Pump();
    const String where = "skin " + IntToStr(n) + ", main window";
    const TbsSkinColors& colours = Form->bsSkinData1->SkinColors;
    for (TWinControl* pane : std::initializer_list<TWinControl*>{list, tree})
      EXPECT_EQ(ColorToRGB(pane->Color()), ColorToRGB(colours.CWindow)) << where << ", " << pane->Name();
    const auto look = [&](TWinControl* Focus, const String& State) {
      Focus->SetFocus();
      Pump();
      for (const TReadabilityFault& f : WindowReadability(Form, where + ", " + State)) ADD_FAILURE() << Describe(f);
      UpdateWindow(Form->Handle());
      std::unique_ptr<TBitmap> shot = WindowPixels(Form->Handle(), true);
      if (n == 1 || n == 10)
        SavePng(*shot,
                (ArtifactDir() / ("mainwindow-skin" + String(n < 10 ? "0" : "") + IntToStr(n) + "-" + State + ".png"))
                    .string());
      return BitmapToRaster(*shot);
    };
    look(list, "filelist-focused");
    Tab()->Browser().TumbnailsButtonClick(nullptr);
    ASSERT_TRUE(PumpWithWorkersUntil([list] { return !list->ThumbnailThreadRunning(); }));
    select();
    look(list, "thumbnails");
    Tab()->Browser().DetailsButtonClick(nullptr);
    select();
    windows.emplace_back(IntToStr(n) + " " + Form->SkinMenus[n - 1]->Caption(), look(tree, "inputlist-focused"));
    const TSmallPreview& preview = Tab()->SmallPreview();
    for (const TLightBand& b : DarkSkinLightBands(colours, Form->Handle(),
                                                  {ScreenRect(preview.ThumbIOView1), ScreenRect(preview.ThumbIOView2)}))
      ADD_FAILURE() << where << ": " << Describe(b);
    // the file list's tool pictures in the skin's button text colour
    const uint32_t ink = uint32_t(ColorToRGB(colours.CBtnText));
    const TRgb rgb{uint8_t(ink & 0xFF), uint8_t((ink >> 8) & 0xFF), uint8_t((ink >> 16) & 0xFF)};
    TControl* up = Tab()->Browser().ParentButton;
    TRect window;
    GetWindowRect(Form->Handle(), &window);
    const TPoint at = up->ClientToScreen(TPoint{0, 0});
    int32_t inked = 0;
    for (int32_t y = 0; y < up->Height(); ++y)
      for (int32_t x = 0; x < up->Width(); ++x)
        inked += windows.back().second.At(at.X - window.Left + x, at.Y - window.Top + y) == rgb;
    EXPECT_GE(inked, 20) << where << ": the up button's picture";
    // An empty folder's note, in the list's own colours.
    const String empty = Dir + "/empty";
    std::filesystem::create_directories(empty);
    list->SetPath(empty);
    Pump();
    TWinControl* note = Tab()->Browser().NoFilesMessage;
    ASSERT_TRUE(note->Visible()) << where;
    EXPECT_EQ(ColorToRGB(note->Color()), ColorToRGB(list->Color())) << where << ", the empty-folder note";
    look(list, "empty-folder");
    std::filesystem::remove(empty);
    list->SetPath(Dir);
    Pump();
    select();
  }
  WriteHalfSizeSheet(windows, 5, ArtifactDir().string(), "main-windows.png");
  CloseAndFree();
}

}  // namespace
