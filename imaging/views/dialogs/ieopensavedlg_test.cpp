/*
 * Tests the open dialog's filter and information texts, its rules for choosing a type from a file
 * name, multiple selection and the starting folder. Scripted runs also cover the layout of the
 * preview panels, keyboard order, sizing, the frame strip, the preview check and the full-size
 * preview. The fixture writes pictures into a temporary folder, some through external tools that
 * each test requires. Select opens the dialog, selects one file, captures what the panels show,
 * and cancels. A final test compares sizes, frame counts and resolution with identify.
 */
#include "imaging/views/dialogs/ieopensavedlg.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/containers/ievirtuallist.h"
#include "imaging/model/pixels/iefilebuffer.h"
#include "imaging/views/dialogs/dialogsresources.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_testing.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/rtl/files.h"
#include "platform/rtl/tools_testing.h"
#include "platform/shellapi/shlobj.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// What the dialog showed for a selection.
struct TShown {
  String Lines[5];  // the three picture labels, then the two info labels
  // The number of frames the dialog reports for the selected file.
  int32_t Frames = 0;
  // Whether the thumbnail strip is visible in place of the single picture.
  bool FramesView = false;
  int32_t Thumbnails = 0;
  bool Playing = false;
  bool PlayVisible = false;
  bool PreviewEnabled = false;
  bool PictureEmpty = true;
  // Width of the bitmap in the single-picture view; for a large JPEG it is below the file's width.
  int32_t PictureWidth = 0;
};

class OpenImgDialog : public TImgMViewTest {
 protected:
  void SetUp() override {
    TImgMViewTest::SetUp();
    Dialog = std::make_unique<TOpenImgDialog>(nullptr);
    Dialog->SetInitialDir(Dir.Path());
  }
  void TearDown() override {
    Dialog.reset();
    TImgMViewTest::TearDown();
  }

  // Runs an external tool, expects exit status 0 and returns what it printed.
  std::string Run(const std::vector<std::string>& Argv) {
    const TToolRun r = RunToolCaptured(Argv);
    EXPECT_EQ(r.ExitStatus, 0) << Argv[0];
    return std::string(r.Output.begin(), r.Output.end());
  }
  // The file padded with zeros (after the picture's end) to Size bytes.
  void PadTo(const std::string& Path, uintmax_t Size) {
    // The file must grow, so that the size shown can be set to an exact byte count.
    ASSERT_LT(std::filesystem::file_size(Path), Size);
    std::filesystem::resize_file(Path, Size);
  }
  std::string Cut(const std::string& Path, const std::string& Name) {
    const std::string out = Dir.File(Name);
    std::filesystem::copy_file(Path, out);
    // Keeps the first half of the bytes, so the header stays and the later rows are gone.
    std::filesystem::resize_file(out, std::filesystem::file_size(Path) / 2);
    return out;
  }
  std::string ThreePageTiff() {
    // Three pages of different sizes, so the first page's 30 x 20 can be told apart from the
    // others.
    const std::string a = WriteImage("p0.tif", 30, 20), b = WriteImage("p1.tif", 40, 10),
                      c = WriteImage("p2.tif", 5, 5);
    const std::string x = Dir.File("pages.tif");
    // tiffcp joins the pages into one multi-page TIFF. The single pages are then removed, so only
    // pages.tif stays in the folder.
    Run({"tiffcp", a, b, c, x});
    for (const std::string& p : {a, b, c}) std::filesystem::remove(p);
    return x;
  }
  // Two PCX pages behind a DCX page table.
  std::string TwoPageDcx() {
    std::string pages;
    std::vector<uint32_t> offsets;
    for (int32_t i = 0; i < 2; ++i) {
      const std::string pcx = WriteImage("page.pcx", 12 + i, 9, uint8_t(i * 100));
      std::ifstream f(pcx, std::ios::binary);
      // Each offset counts the 4-byte header word, the table of 1024 four-byte offsets and the
      // pages before it, so page 0 starts at 4100.
      offsets.push_back(uint32_t(4 + 1024 * 4 + pages.size()));
      pages += std::string(std::istreambuf_iterator<char>(f), {});
      std::filesystem::remove(pcx);
    }
    // The table always has 1024 entries; the unused ones stay 0.
    offsets.resize(1024, 0);
    std::string head(4 + 1024 * 4, '\0');
    const uint32_t magic = 987654321;
    memcpy(head.data(), &magic, 4);
    memcpy(head.data() + 4, offsets.data(), 1024 * 4);
    const std::string path = Dir.File("pages.dcx");
    std::ofstream(path, std::ios::binary) << head << pages;
    return path;
  }

  TShown Capture() {
    TShown s;
    for (int32_t i = 0; i < 3; ++i) s.Lines[i] = Dialog->PicLabel(i)->Caption();
    for (int32_t i = 0; i < 2; ++i) s.Lines[3 + i] = Dialog->InfoLabel(i)->Caption();
    s.Frames = Dialog->FrameCount();
    s.FramesView = Dialog->ImgMView()->Visible();
    s.Thumbnails = Dialog->ImgMView()->GetImageCount();
    s.Playing = Dialog->ImgMView()->Playing();
    s.PlayVisible = Dialog->PlayButton()->Visible();
    s.PreviewEnabled = Dialog->PreviewButton()->Enabled();
    s.PictureEmpty = Dialog->ImgView()->IsEmpty();
    s.PictureWidth = Dialog->ImgView()->GetIEBitmap()->Width();
    return s;
  }

  // Opens the dialog, selects Name in the file list, runs Then while the
  // dialog shows, and cancels.
  TShown Select(const std::string& Name, std::function<void(HWND)> Then = nullptr) {
    TShown s;
    TDialogScript script;
    // The script selects by file name only, so a full path may be passed.
    auto& e = script.Expect(TScriptKind::Open).SelectNames({std::filesystem::path(Name).filename().string()});
    e.Do([&](TScriptTarget t, const auto&) {
      s = Capture();
      if (Then) Then(t.Dialog);
    });
    e.Press(IDCANCEL);
    // Every Select ends with Cancel, so Execute must return false.
    EXPECT_FALSE(Dialog->Execute(App->Handle()));
    return s;
  }
  // Clicks a control of the dialog through the injected mouse.
  void ClickControl(TControl* C) {
    const TPoint p = C->ClientToScreen(TPoint{C->Width() / 2, C->Height() / 2});
    // Moving the clock past the double-click time keeps two clicks in a row from counting as a
    // double click.
    Clock().Advance(GetDoubleClickTime() + 1);
    Headless().Click(p.X, p.Y);
  }

  std::unique_ptr<TOpenImgDialog> Dialog;
};

// ---- Texts and filters -------------------------------------------------------------

TEST_F(OpenImgDialog, BuildFilterOverTheBuiltInRegistry) {
  const String filter = Dialog->BuildFilter();
  // The open filter starts with one combined entry of every readable pattern, before All Files.
  EXPECT_EQ(filter.substr(0, filter.find("|All Files")),
            "Common Graphic Files|*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;*.pxm;*.wbmp;"
            "*.jp2;*.j2k;*.dcx;*.crw;*.avi;*.mpg;*.wmv");
  EXPECT_NE(filter.find("|All Files|*.*|TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)|*.tif;*.tiff;*.fax;*.g3n;*.g3f|"
                        "CompuServe Bitmap (GIF)|*.gif|JPEG Bitmap (JPG;JPEG;JPE)|*.jpg;*.jpeg;*.jpe|"),
            String::npos);
  EXPECT_EQ(filter.find("PostScript"), String::npos) << "PostScript is written, not read";
  EXPECT_NE(filter.find("|Multipage PCX (DCX)|*.dcx|Camera RAW ("), String::npos);
  const String tail = "|Video for Windows (AVI)|*.avi|Mpeg (MPEG)|*.mpeg;*.mpg|Windows Media Video (WMV)|*.wmv";
  ASSERT_GE(filter.size(), tail.size());
  EXPECT_EQ(filter.substr(filter.size() - tail.size()), tail);

  // The save filter has no combined entry, so it starts with the first type. It holds only
  // writable formats: PDF is in, Camera RAW is out.
  const String save = Dialog->BuildFilter(true);
  EXPECT_EQ(save.rfind("TIFF Bitmap (TIF;TIFF;FAX;G3N;G3F)|", 0), 0u) << "no common list, no leading bar";
  EXPECT_NE(save.find("|Adobe PDF (PDF)|*.pdf"), String::npos);
  EXPECT_EQ(save.find("Camera RAW"), String::npos);
  EXPECT_EQ(save.substr(save.size() - 30), "|Video for Windows (AVI)|*.avi");
}

TEST_F(OpenImgDialog, TextsOfTheInformationLines) {
  struct TColors {
    int32_t Samples, Bits;
    const char* Text;
  } const colors[] = {{1, 1, "2"},     {1, 8, "256"},   {3, 8, "16777216"}, {4, 8, "16777216"},
                      {3, 16, "2^48"}, {4, 16, "2^64"}, {1, 16, "65536"},   {2, 16, "4294967296"}};
  for (const TColors& c : colors) EXPECT_EQ(IEColorCountText(c.Samples, c.Bits), c.Text);
  struct TSizes {
    int64_t Bytes;
    const char* Text;
  } const sizes[] = {{0, "0 byte"},
                     {1000, "1000 byte"},
                     {1023, "1023 byte"},
                     {1024, "1 KB"},
                     {2049, "3 KB"},
                     {1048577, "1,025 KB"},
                     {int64_t(3) << 31, "6,291,456 KB"}};
  for (const TSizes& c : sizes) EXPECT_EQ(IEFileSizeText(c.Bytes), c.Text);
  struct TPreview {
    int32_t Picture, Screen, Client;
  } const previews[] = {{50, 800, 100},  {100, 800, 100}, {101, 800, 101},
                        {799, 800, 799}, {800, 800, 800}, {3000, 800, 800}};
  for (const TPreview& c : previews) {
    EXPECT_EQ(IEPreviewClientSize(TSize{c.Picture, 10}, TSize{c.Screen, 600}).cx, c.Client) << c.Picture;
    EXPECT_EQ(IEPreviewClientSize(TSize{10, c.Picture}, TSize{600, c.Screen}).cy, c.Client) << c.Picture;
  }
}

TEST_F(OpenImgDialog, FilterIndexFromTheFileName) {
  const String filter = "JPEG|*.jpg;*.jpeg|Portable (PNG)|*.png|All|*.*";
  struct TCase {
    const char* Name;
    int32_t Index;
  } const cases[] = {{"x.png", 2}, {"X.PNG", 2}, {"a/x.jpeg", 1}, {"x.gif", 1}, {"noext", 1}, {".png", 1}};
  for (const TCase& c : cases) EXPECT_EQ(IEFilterIndexOfFile(filter, c.Name), c.Index) << c.Name;
  EXPECT_EQ(IEFilterIndexOfFile(Dialog->BuildFilter(), "x.png"), 1) << "the common list holds .png first";
  EXPECT_EQ(IEFilterPattern(filter, 2), "*.png");
  // An index past the last type gives an empty pattern.
  EXPECT_EQ(IEFilterPattern(filter, 9), "");

  // Execute derives it before the run; the choice comes back afterwards.
  Dialog->SetAutoSetFilter(false);
  Dialog->SetFilter(filter);
  // Index 0 with AutoSetFilter off leaves Execute to derive the type from "x.png".
  Dialog->SetFilterIndex(0);
  Dialog->SetFileName("x.png");
  WriteImage("a.png", 4, 4);
  int32_t shown = -1;
  TDialogScript script;
  script.Expect(TScriptKind::Open)
      .Do([&](TScriptTarget t, const auto&) {
        shown = int32_t(SendMessage(GetDlgItem(t.Dialog, cmb1), CB_GETCURSEL, 0, 0)) + 1;
        EXPECT_EQ(Dialog->GetFilterIndex(), 2);
      })
      .ChooseType(1)
      .Do([&](TScriptTarget, const auto&) { EXPECT_EQ(Dialog->GetFilterIndex(), 1); })
      .TypeName("fresh")
      .Press(IDOK);
  EXPECT_TRUE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(Dialog->FilterIndex(), 1);
  // Choosing type 1 made *.jpg the default extension for the typed "fresh".
  EXPECT_EQ(Dialog->FileName(), Dir.File("fresh.jpg")) << "the chosen type's extension is the default";

  // All files: no extension is made up from the wildcard.
  TDialogScript again;
  // Type 3 is All, *.*.
  again.Expect(TScriptKind::Open).ChooseType(3).TypeName("plain").Press(IDOK);
  EXPECT_TRUE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(Dialog->FileName(), Dir.File("plain"));
}

TEST_F(OpenImgDialog, ChosenNamesAndInitialDir) {
  using V = std::vector<String>;
  EXPECT_EQ(IEChosenNames("/pics/a.png", false), V{"/pics/a.png"});
  EXPECT_EQ(IEChosenNames("/pics/a.png", true), V{"/pics/a.png"});
  // A multi-selection buffer holds the folder, a NUL, each name and a final empty name. The given
  // lengths count every embedded NUL.
  EXPECT_EQ(IEChosenNames(String("/pics\0a.png\0b c.jpg\0\0", 22), true), (V{"/pics/a.png", "/pics/b c.jpg"}));
  // A name that is already absolute is kept as given, not joined to the folder.
  EXPECT_EQ(IEChosenNames(String("/pics\0/else/a.png\0b.jpg\0\0", 25), true), (V{"/else/a.png", "/pics/b.jpg"}));
  // Under the root no second '/' is added.
  EXPECT_EQ(IEChosenNames(String("/\0a.png\0b.jpg\0\0", 16), true), (V{"/a.png", "/b.jpg"}));
  // InitialDir drops a trailing delimiter, except when the path is the root itself.
  for (auto [in, out] : {std::pair{"/pics/", "/pics"}, {"/", "/"}, {"/a/b", "/a/b"}, {"", ""}}) {
    Dialog->SetInitialDir(in);
    EXPECT_EQ(Dialog->InitialDir(), out) << in;
  }

  // Through the dialog: two names chosen, the list and FileName follow.
  Dialog->SetInitialDir(Dir.Path());
  WriteImage("a.png", 4, 4);
  WriteImage("b.png", 4, 4);
  Dialog->SetOptions(TOpenOptions{TOpenOption::ofAllowMultiSelect, TOpenOption::ofHideReadOnly});
  TDialogScript script;
  script.Expect(TScriptKind::Open).SelectNames({"a.png", "b.png"}).Press(IDOK);
  ASSERT_TRUE(Dialog->Execute(App->Handle()));
  ASSERT_EQ(Dialog->Files()->Count(), 2);
  EXPECT_EQ(Dialog->Files()->Strings(0), Dir.File("a.png"));
  EXPECT_EQ(Dialog->Files()->Strings(1), Dir.File("b.png"));
  // FileName is the first of the chosen names.
  EXPECT_EQ(Dialog->FileName(), Dir.File("a.png"));
}

// ---- The panels in the dialog --------------------------------------------------------

TEST_F(OpenImgDialog, PanelsRightOfAndBelowTheStandardControls) {
  WriteImage("a.png", 60, 40);
  int32_t shows = 0;
  // Counts OnShow calls to check that the dialog shows exactly once.
  Dialog->OnShow = [&](TObject*) { ++shows; };
  Select("a.png", [&](HWND dlg) {
    HWND child = Dialog->Handle();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), dlg);
    TRect s;
    GetWindowRect(GetDlgItem(child, stc32), &s);
    TRect list;
    GetWindowRect(GetDlgItem(dlg, lst1), &list);
    const TRect pic = Dialog->PicturePanel()->BoundsRect();
    const TRect info = Dialog->InfoPanel()->BoundsRect();
    // Maps the placeholder's screen rectangle into the child window's coordinates, so it can be
    // compared with the panels' bounds.
    MapWindowPoints(nullptr, child, &s);
    // The picture panel starts at the placeholder's right edge and has its height. The info panel
    // sits under the placeholder, at its left edge.
    EXPECT_EQ(pic.Left, s.Right);
    EXPECT_EQ(pic.Top, s.Top);
    EXPECT_EQ(pic.Height(), s.Height());
    EXPECT_EQ(info.Top, s.Bottom);
    EXPECT_EQ(info.Left, s.Left);
    EXPECT_GE(pic.Width(), 140) << "room for the view";
    EXPECT_TRUE(IsWindowVisible(Dialog->PicturePanel()->Handle()));
    EXPECT_TRUE(IsWindowVisible(Dialog->InfoPanel()->Handle()));
    // The file list ends left of the picture panel, so the two do not overlap.
    EXPECT_LE(list.Right, Dialog->PicturePanel()->ClientToScreen(TPoint{0, 0}).X);
    EXPECT_EQ(Dialog->PreviewCheck()->Caption(), "Preview");
    // The three lines under the view fit in the panel.
    const TPoint third = Dialog->PicLabel(2)->ClientToScreen(TPoint{0, Dialog->PicLabel(2)->Height()});
    EXPECT_LE(third.Y, Dialog->PicturePanel()->ClientToScreen(TPoint{0, pic.Height()}).Y);
  });
  EXPECT_EQ(shows, 1);
  // After Execute the child window is gone, the panels have lost their handles and the strip is
  // empty.
  EXPECT_EQ(Dialog->Handle(), nullptr);
  EXPECT_FALSE(Dialog->PicturePanel()->HandleAllocated()) << "the panels left the dialog window with it";
  EXPECT_EQ(Dialog->ImgMView()->GetImageCount(), 0);
}

// The dialog as a keyboard user meets it: Tab runs in reading order (Look
// in and its buttons, the places, the file list, File name, Files of type,
// Open, Cancel, then the preview's controls) and round again.
TEST_F(OpenImgDialog, TabRunsInReadingOrder) {
  WriteImage("a.png", 60, 40);
  const std::map<int32_t, String> named = {{cmb2, "Look in"}, {pshUpFolder, "Up"}, {pshNewFolder, "New folder"},
                                           {ctl1, "Places"},  {lst1, "Files"},     {edt1, "File name"},
                                           {cmb1, "Type"},    {IDOK, "Open"},      {IDCANCEL, "Cancel"}};
  // Names a focused control by its VCL name, else by the table above, else by "#" and its control
  // id.
  const auto name = [&](HWND h) -> String {
    if (TWinControl* c = FindControl(h)) return c->Name();
    const auto it = named.find(GetDlgCtrlID(h));
    return it != named.end() ? it->second : "#" + std::to_string(GetDlgCtrlID(h));
  };
  std::vector<String> stops;
  TDialogScript script;
  auto& e =
      script.Expect(TScriptKind::Open).Do([](TScriptTarget t, const auto&) { SetFocus(GetDlgItem(t.Dialog, cmb2)); });
  // Twelve stops: the nine standard controls, the preview check, then two more to show the wrap
  // back to the start.
  for (int32_t i = 0; i < 12; ++i)
    e.Do([&](TScriptTarget, const auto&) { stops.push_back(name(GetFocus())); }).Key(VK_TAB);
  e.Press(IDCANCEL);
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
  const std::vector<String> expected = {"Look in", "Up",   "New folder", "Places",       "Files",   "File name",
                                        "Type",    "Open", "Cancel",     "PreviewCheck", "Look in", "Up"};
  EXPECT_EQ(stops, expected);
}

// The dialog can be made larger, the file list taking the room, and never
// smaller than it opens; "Look in" shows its folder's name with no blank
// before it, the open list indenting the folders by depth; Home and End
// reach the ends of the type list, closed and open.
TEST_F(OpenImgDialog, SizingLookInAndTheTypeListsEnds) {
  WriteImage("a.png", 60, 40);
  int32_t types = 0;
  TDialogScript script;
  script.Expect(TScriptKind::Open)
      .Do([&](TScriptTarget t, const auto&) {
        HWND dlg = t.Dialog;
        EXPECT_NE(GetWindowLong(dlg, GWL_STYLE) & WS_THICKFRAME, 0) << "sizable";
        TRect before, listBefore;
        GetWindowRect(dlg, &before);
        GetWindowRect(GetDlgItem(dlg, lst1), &listBefore);
        MINMAXINFO mmi{};
        SendMessage(dlg, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // The smallest size the dialog can be dragged to equals the size it opened with.
        EXPECT_EQ(mmi.ptMinTrackSize.X, before.Width());
        EXPECT_EQ(mmi.ptMinTrackSize.Y, before.Height());
        SetWindowPos(dlg, nullptr, 0, 0, before.Width() + 200, before.Height() + 150, SWP_NOMOVE | SWP_NOZORDER);
        TRect listAfter;
        GetWindowRect(GetDlgItem(dlg, lst1), &listAfter);
        // All of the added width and height goes to the file list.
        EXPECT_EQ(listAfter.Width(), listBefore.Width() + 200);
        EXPECT_EQ(listAfter.Height(), listBefore.Height() + 150);
        UpdateWindow(dlg);
        if (auto shot = WindowPixels(dlg, true)) SavePng(*shot, (ArtifactDir() / "open-dialog-enlarged.png").string());
        // The field's text starts at its left edge: no column of ink in the
        // blank a leading indent would leave.
        HWND look = GetDlgItem(dlg, cmb2);
        auto field = WindowPixels(look, false);
        ASSERT_TRUE(field);
        // The field's background colour, taken from the middle of its top row.
        const TColor ground = field->Canvas()->Pixels(field->Width() / 2, 1);
        int32_t first = -1;
        // Scans columns from the left for the first pixel that differs from both the background
        // and its own column's top pixel. A border line running down a column therefore does not
        // count as ink.
        for (int32_t x = 1; x < field->Width() && first < 0; ++x)
          for (int32_t y = 2; y < field->Height() - 2 && first < 0; ++y)
            if (field->Canvas()->Pixels(x, y) != ground &&
                field->Canvas()->Pixels(x, y) != field->Canvas()->Pixels(x, 1))
              first = x;
        EXPECT_GE(first, 0);
        EXPECT_LE(first, 6) << "the folder's name starts at the field's edge";
        types = int32_t(SendDlgItemMessage(dlg, cmb1, CB_GETCOUNT, 0, 0));
        ASSERT_GT(types, 2);
        // Starts from entry 1, so that both End and Home have to move the selection.
        SendDlgItemMessage(dlg, cmb1, CB_SETCURSEL, 1, 0);
        SetFocus(GetDlgItem(dlg, cmb1));
      })
      .Key(VK_END)
      .Do([&](TScriptTarget t, const auto&) {
        EXPECT_EQ(SendDlgItemMessage(t.Dialog, cmb1, CB_GETCURSEL, 0, 0), types - 1);
      })
      .Key(VK_HOME)
      .Do([&](TScriptTarget t, const auto&) { EXPECT_EQ(SendDlgItemMessage(t.Dialog, cmb1, CB_GETCURSEL, 0, 0), 0); })
      .Key(VK_F4)
      .Key(VK_END)
      .Key(VK_RETURN)
      .Do([&](TScriptTarget t, const auto&) {
        EXPECT_EQ(SendDlgItemMessage(t.Dialog, cmb1, CB_GETCURSEL, 0, 0), types - 1) << "End in the open list";
      })
      .Press(IDCANCEL);
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
}

// ---- Selection changes -----------------------------------------------------------------

TEST_F(OpenImgDialog, MultiPageTiffShowsItsFrames) {
  REQUIRE_TOOL("tiffcp", "libtiff-tools");
  const std::string tif = ThreePageTiff();
  TShown s = Select(tif);
  EXPECT_TRUE(s.FramesView);
  EXPECT_EQ(s.Thumbnails, 3);
  EXPECT_EQ(s.Frames, 3);
  // The first line gives the first page's size and the number of frames.
  EXPECT_EQ(s.Lines[0], "30 x 20 pixel , 3 frames");
  EXPECT_EQ(s.Lines[1], "16777216 Colors (24 bit)");
  EXPECT_TRUE(s.PreviewEnabled);
  EXPECT_TRUE(s.PlayVisible);
  EXPECT_FALSE(s.Playing);

  // Without all frames, the first page shows as a single picture.
  Dialog->SetShowAllFrames(false);
  s = Select(tif);
  EXPECT_FALSE(s.FramesView);
  EXPECT_FALSE(s.PictureEmpty);
  EXPECT_EQ(s.PictureWidth, 30) << "the first page";
  EXPECT_EQ(s.Lines[0], "30 x 20 pixel , 3 frames");
}

// The frame strip takes the arrow keys and Home and End while it has the
// focus (the dialog leaves them to it), and a frame clicked half out of
// sight scrolls fully into it.
TEST_F(OpenImgDialog, FrameStripTakesTheKeysAndScrollsToTheClickedFrame) {
  REQUIRE_TOOL("tiffcp", "libtiff-tools");
  ThreePageTiff();
  TImgMView* strip = Dialog->ImgMView();
  std::vector<int32_t> chosen;
  bool kept = true;
  int32_t left = -1, right = -1;
  auto clickStrip = [&](int32_t X) {
    // Clicks at the strip's middle height, after the double-click time has passed.
    const TPoint p = strip->ClientToScreen(TPoint{X, strip->ClientHeight() / 2});
    Clock().Advance(GetDoubleClickTime() + 1);
    Headless().Click(p.X, p.Y);
  };
  auto note = [&](TScriptTarget, const auto&) {
    chosen.push_back(strip->SelectedIndex());
    // kept stays true only if the strip had the focus at every note.
    kept = kept && GetFocus() == strip->Handle();
  };
  TDialogScript script;
  script.Expect(TScriptKind::Open)
      .SelectNames({"pages.tif"})
      .Do([&](TScriptTarget, const auto&) { clickStrip(20); })
      .Do(note)
      .Key(VK_RIGHT)
      .Do(note)
      .Key(VK_END)
      .Do(note)
      .Key(VK_HOME)
      .Do(note)
      .Do([&](TScriptTarget, const auto&) { clickStrip(strip->ClientWidth() - 4); })
      .Do([&](TScriptTarget, const auto&) {
        chosen.push_back(strip->SelectedIndex());
        // Frame 1's distances from the strip's visible left and right edges. Both being at least
        // zero means the whole frame is in view.
        left = strip->ImageInfo(1)->X - strip->ViewX();
        right = strip->ClientWidth() - (left + strip->ThumbWidth());
      })
      .Press(IDCANCEL);
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(chosen, (std::vector<int32_t>{0, 1, 2, 0, 1}));
  EXPECT_TRUE(kept) << "a key took the focus from the strip";
  // Across the strip (the only way it scrolls) the frame shows whole.
  EXPECT_GE(left, 0);
  EXPECT_GE(right, 0);
}

// With no usable temporary folder (a missing one; one whose file cannot
// grow past its first size, as on a full file system) the frame strip keeps
// the frames in memory: a multi-page TIFF and GIF load every frame as often
// as with a working folder (each frame, the first again for the dialog's
// information), the keys still move through them, and Cancel closes the
// dialog.
TEST_F(OpenImgDialog, WithoutATemporaryStoreEachFrameLoadsAsWithOne) {
  REQUIRE_TOOL("tiffcp", "libtiff-tools");
  REQUIRE_TOOL("convert", "imagemagick");
  ThreePageTiff();
  std::vector<std::string> frames;
  for (int32_t i = 0; i < 4; ++i)
    frames.push_back(WriteImage("f" + std::to_string(i) + ".png", 600, 400, uint8_t(60 * i)));
  std::vector<std::string> argv = {"convert"};
  argv.insert(argv.end(), frames.begin(), frames.end());
  argv.push_back(Dir.File("frames.gif"));
  Run(argv);
  for (const std::string& f : frames) std::filesystem::remove(f);
  const auto sizeLimit = [](rlim_t Value) {
    // With the signal ignored, a write past the soft limit fails instead of ending the process.
    // RLIM_INFINITY restores the hard limit and the default signal action.
    std::signal(SIGXFSZ, Value == RLIM_INFINITY ? SIG_DFL : SIG_IGN);
    struct rlimit l;
    getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = Value == RLIM_INFINITY ? l.rlim_max : Value;
    setrlimit(RLIMIT_FSIZE, &l);
  };
  const struct {
    const char* Store;
    std::string Folder;
    rlim_t Limit;
  } stores[] = {{"a working folder", Dir.Path(), RLIM_INFINITY},
                {"a missing folder", Dir.File("missing"), RLIM_INFINITY},
                {"a file that cannot grow", Dir.Path(), rlim_t(TIEVirtualImageList::InitialFileSize)}};
  const struct {
    const char* Name;
    int32_t Frames;
  } files[] = {{"pages.tif", 3}, {"frames.gif", 4}};
  for (const auto& file : files) {
    std::map<int32_t, int32_t> working;  // the loads of each frame with a working folder
    for (const auto& store : stores) {
      SCOPED_TRACE(std::string(file.Name) + " with " + store.Store);
      IETempDirectory = store.Folder;
      // A new dialog is made for each store, after IETempDirectory has been set.
      Dialog = std::make_unique<TOpenImgDialog>(nullptr);
      Dialog->SetInitialDir(Dir.Path());
      TImgMView* strip = Dialog->ImgMView();
      std::map<int32_t, int32_t> loads;
      auto progress = strip->OnIOProgress;
      strip->OnIOProgress = [&, progress](TObject* S, int32_t P) {
        // Counts finished loads (progress 100) by frame index and passes every call on to the
        // strip's own handler.
        if (auto* io = dynamic_cast<TImgIO*>(S); io != nullptr && P == 100) ++loads[io->Params().TIFFImageIndex];
        if (progress) progress(S, P);
      };
      std::vector<int32_t> chosen;
      TDialogScript script;
      script.Expect(TScriptKind::Open)
          .SelectNames({file.Name})
          .Do([&](TScriptTarget, const auto&) {
            // The limit starts only after the file is selected. It is lifted before Cancel.
            sizeLimit(store.Limit);
            SetFocus(strip->Handle());
          })
          .Key(VK_END)
          .Do([&](TScriptTarget, const auto&) { chosen.push_back(strip->SelectedIndex()); })
          .Key(VK_HOME)
          .Do([&](TScriptTarget, const auto&) {
            chosen.push_back(strip->SelectedIndex());
            sizeLimit(RLIM_INFINITY);
          })
          .Press(IDCANCEL);
      EXPECT_FALSE(Dialog->Execute(App->Handle()));
      // Lifted again here, so a step that stopped early leaves no limit behind.
      sizeLimit(RLIM_INFINITY);
      EXPECT_EQ(chosen, (std::vector<int32_t>{file.Frames - 1, 0}));
      EXPECT_EQ(int32_t(loads.size()), file.Frames) << "a frame never loaded";
      // The first store, the working folder, sets the expected counts. The others must match them
      // exactly: every frame loaded, and none more often.
      if (working.empty()) working = loads;
      EXPECT_EQ(loads, working) << "loaded again and again";
    }
  }
  // Clears the folder override so later tests are not affected.
  IETempDirectory.clear();
}

// A dialog given no folder starts where the last choice was made, else in
// the pictures folder, never in the process's working folder.
TEST_F(OpenImgDialog, StartsInTheLastFolderUsedElseThePicturesFolder) {
  const std::string last = Dir.File("last");
  std::filesystem::create_directories(last);
  WriteImage("last/x.png", 4, 4);
  Dialog->SetInitialDir(last);
  TDialogScript chosen;
  // A successful choice in last makes it the folder a new dialog starts in.
  chosen.Expect(TScriptKind::Open).SelectNames({"x.png"}).Press(IDOK);
  ASSERT_TRUE(Dialog->Execute(App->Handle()));
  auto startOfANewDialog = [&] {
    TOpenImgDialog fresh(nullptr);
    String folder;
    TDialogScript script;
    script.Expect(TScriptKind::Open)
        .Do([&](TScriptTarget t, const auto&) { CommDlg_OpenSave_GetFolderPath(t.Dialog, &folder); })
        .Press(IDCANCEL);
    EXPECT_FALSE(fresh.Execute(App->Handle()));
    return ExcludeTrailingPathDelimiter(folder);
  };
  EXPECT_EQ(startOfANewDialog(), last);
  // Once that folder is gone, the new dialog falls back to the pictures folder.
  std::filesystem::remove_all(last);
  String pictures;
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_MYPICTURES, nullptr, 0, pictures)));
  std::filesystem::create_directories(pictures);
  EXPECT_EQ(startOfANewDialog(), ExcludeTrailingPathDelimiter(pictures));
  EXPECT_NE(startOfANewDialog(), ExcludeTrailingPathDelimiter(GetCurrentDir()));
}

TEST_F(OpenImgDialog, AnimatedGifPlaysWithAlwaysAnimate) {
  REQUIRE_TOOL("convert", "imagemagick");
  const std::string a = WriteImage("a.png", 8, 8, 10), b = WriteImage("b.png", 8, 8, 200);
  // Two 8 x 8 frames joined into an animated GIF.
  Run({"convert", "-delay", "5", a, b, Dir.File("anim.gif")});
  Dialog->SetShowAllFrames(false);
  Dialog->SetAlwaysAnimate(true);
  // AlwaysAnimate turns ShowAllFrames back on, even though it was set to false just before.
  EXPECT_TRUE(Dialog->ShowAllFrames());
  TShown s = Select("anim.gif");
  EXPECT_TRUE(s.FramesView);
  EXPECT_EQ(s.Thumbnails, 2);
  EXPECT_TRUE(s.Playing);
  EXPECT_FALSE(s.PlayVisible);
  EXPECT_FALSE(s.PreviewEnabled) << "no full-size preview while playing";
  EXPECT_FALSE(Dialog->ImgMView()->Playing()) << "playing stops with the dialog";
}

TEST_F(OpenImgDialog, InformationOfSingleFiles) {
  REQUIRE_TOOL("convert", "imagemagick");
  // A 16-bit RGB PNG gives the 2^48 line, and an 8-bit grey PNG gives 256 colours.
  Run({"convert", "-size", "7x5", "gradient:red-blue", "-depth", "16", "PNG48:" + Dir.File("deep.png")});
  Run({"convert", "-size", "6x4", "gradient:", "-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0",
       Dir.File("gray.png")});
  // Padding sets exact file sizes: 1000 bytes, and 2049, which rounds up to 3 KB.
  PadTo(WriteImage("small.png", 3, 3), 1000);
  PadTo(WriteImage("kb.png", 40, 3), 2049);
  WriteImage("big.jpg", 800, 400);
  // A cut file shows the rows it holds, as a cut JPEG does; one cut before
  // its first row shows nothing.
  Cut(WriteImage("whole.png", 64, 64), "cut.png");
  // The second cut keeps only 40 bytes, which ends before the first row.
  std::filesystem::resize_file(Cut(Dir.File("whole.png"), "head.png"), 40);
  // Both Mem sizes fit 24-bit rows rounded up to four bytes. 3 x 3 gives three rows of 12, 36
  // bytes; 40 x 3 gives three rows of 120, 360 bytes.
  struct TCase {
    const char* Name;
    const char* Line1;
    const char* Colors;
    const char* File;  // the start of the info line
  } const cases[] = {
      {"deep.png", "7 x 5 pixel", "2^48 Colors (48 bit)", "File: "},
      {"gray.png", "6 x 4 pixel", "256 Colors (8 bit)", "File: "},
      {"small.png", "3 x 3 pixel", "16777216 Colors (24 bit)", "File: 1000 byte   Mem: 36 byte"},
      {"kb.png", "40 x 3 pixel", "16777216 Colors (24 bit)", "File: 3 KB   Mem: 360 byte"},
      {"big.jpg", "800 x 400 pixel", "16777216 Colors (24 bit)", "File: "},
      {"cut.png", "64 x 64 pixel", "16777216 Colors (24 bit)", "File: "},
      {"head.png", "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TShown s = Select(c.Name);
    EXPECT_FALSE(s.FramesView);
    EXPECT_EQ(s.Lines[0], c.Line1);
    EXPECT_EQ(s.Lines[1], c.Colors);
    EXPECT_EQ(s.Lines[3].substr(0, strlen(c.File)), c.File);
    // With no first line there is no picture and the preview button is disabled.
    EXPECT_EQ(s.PictureEmpty, *c.Line1 == 0);
    EXPECT_EQ(s.PreviewEnabled, *c.Line1 != 0);
    if (*c.Line1 != 0) {
      EXPECT_NE(s.Lines[4], "");
    }
  }
  const TShown jpeg = Select("big.jpg");
  EXPECT_LT(jpeg.PictureWidth, 800) << "decoded at a reduced scale";
  EXPECT_NE(jpeg.Lines[3].find("Mem: 937 KB"), String::npos) << jpeg.Lines[3] << ": the stored size";
}

TEST_F(OpenImgDialog, DcxShowsItsInformationAndPages) {
  TwoPageDcx();
  const TShown s = Select("pages.dcx");
  EXPECT_EQ(s.Frames, 2);
  EXPECT_EQ(s.Lines[0], "12 x 9 pixel , 2 frames");
  EXPECT_NE(s.Lines[4].find("PCX"), String::npos) << s.Lines[4];
  // Either the single-picture view is empty or the frame strip is showing.
  EXPECT_TRUE(Dialog->ImgView()->IsEmpty() || s.FramesView);
}

TEST_F(OpenImgDialog, PreviewCheckEmptiesAndReloads) {
  WriteImage("a.png", 60, 40);
  std::vector<TShown> seen;
  int32_t changes = 0;
  Dialog->OnSelectionChange = [&](TObject*) { ++changes; };
  TDialogScript script;
  auto capture = [&](TScriptTarget, const auto&) { seen.push_back(Capture()); };
  script.Expect(TScriptKind::Open)
      .SelectNames({"a.png"})
      .Do([&](TScriptTarget, const auto&) { ClickControl(Dialog->PreviewCheck()); })
      .Do(capture)
      .Do([&](TScriptTarget, const auto&) { ClickControl(Dialog->PreviewCheck()); })
      .Do(capture)
      .Press(IDCANCEL);
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
  ASSERT_EQ(seen.size(), 2u);
  // The first click unchecks Preview: every line empties and the preview button is disabled.
  for (const String& l : seen[0].Lines) EXPECT_EQ(l, "");
  EXPECT_TRUE(seen[0].PictureEmpty);
  EXPECT_FALSE(seen[0].PreviewEnabled);
  EXPECT_EQ(seen[1].Lines[0], "60 x 40 pixel");
  EXPECT_FALSE(seen[1].PictureEmpty);
  EXPECT_EQ(changes, 2) << "the selection, then the check";

  // Unchecked, a selection reads only the header.
  Dialog->PreviewCheck()->SetChecked(false);
  const TShown s = Select("a.png");
  EXPECT_EQ(s.Lines[0], "60 x 40 pixel");
  EXPECT_TRUE(s.PictureEmpty);
}

TEST_F(OpenImgDialog, CanCloseRefusalKeepsTheDialogOpen) {
  WriteImage("a.png", 4, 4);
  int32_t asked = 0;
  Dialog->OnCanClose = [&](TObject*, bool& CanClose) {
    EXPECT_EQ(Dialog->Files()->Count(), 1);
    // Refuses the first close and allows the second; each time, Files already holds the chosen
    // name.
    CanClose = ++asked > 1;
  };
  bool openAfterRefusal = false;
  int32_t folderChanges = 0;
  Dialog->OnFolderChange = [&](TObject*) { ++folderChanges; };
  // Starting in the parent folder makes GoToFolder count as a folder change.
  Dialog->SetInitialDir(std::filesystem::path(Dir.Path()).parent_path().string());
  TDialogScript script;
  script.Expect(TScriptKind::Open)
      .GoToFolder(Dir.Path())
      .SelectNames({"a.png"})
      .Press(IDOK)
      .Do([&](TScriptTarget t, const auto&) { openAfterRefusal = IsWindow(t.Dialog) && IsWindowVisible(t.Dialog); })
      .Press(IDOK);
  EXPECT_TRUE(Dialog->Execute(App->Handle()));
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(asked, 2);
  EXPECT_GE(folderChanges, 1);
  EXPECT_EQ(Dialog->FileName(), Dir.File("a.png"));
}

TEST_F(OpenImgDialog, FullSizePreviewWindow) {
  WriteImage("a.png", 160, 40);
  String caption;
  TSize client;
  int32_t width = 0;
  HWND open = nullptr;
  TDialogScript script;
  script.Expect(TScriptKind::Open).SelectNames({"a.png"}).Do([&](TScriptTarget t, const auto&) {
    open = t.Dialog;
    ClickControl(Dialog->PreviewButton());
  });
  script.ExpectModalForm(Dir.File("a.png")).Do([&](TScriptTarget t, const auto&) {
    caption = t.Form->Caption();
    client = TSize{t.Form->ClientWidth(), t.Form->ClientHeight()};
    if (auto* view = dynamic_cast<TImgView*>(t.Form->FindComponent("ImgView"))) width = view->GetIEBitmap()->Width();
    Headless().PressKey(VK_ESCAPE);
    // Escape closes the preview form, and the posted cancel then ends the open dialog.
    PostMessage(open, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_FALSE(Dialog->Execute(App->Handle()));
  EXPECT_EQ(caption, Dir.File("a.png"));
  // A 160 x 40 picture gives a 160 x 100 client, because the height is raised to the minimum of
  // 100.
  EXPECT_EQ(client.cx, 160);
  EXPECT_EQ(client.cy, 100);
  EXPECT_EQ(width, 160);
}

// ---- Cross-check with an independent reader ---------------------------------------------

TEST_F(OpenImgDialog, SizesFramesAndResolutionAgreeWithIdentify) {
  REQUIRE_TOOL("identify", "imagemagick");
  REQUIRE_TOOL("tiffcp", "libtiff-tools");
  ThreePageTiff();
  TwoPageDcx();
  Run({"convert", "-size", "7x5", "gradient:", "-depth", "16", "-density", "150", "-units", "PixelsPerInch",
       "PNG48:" + Dir.File("deep.png")});
  WriteImage("plain.bmp", 9, 7);
  WriteImage("big.jpg", 800, 400);
  for (const char* name : {"pages.tif", "pages.dcx", "deep.png", "plain.bmp", "big.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = Dir.File(name);
    const TShown s = Select(name);
    const std::string size = Run({"identify", "-format", "%w %h\n", path});
    // Builds "W x H pixel" from identify's "%w %h" line.
    const std::string first = size.substr(0, size.find(' ')) + " x " +
                              size.substr(size.find(' ') + 1, size.find('\n') - size.find(' ') - 1) + " pixel";
    EXPECT_EQ(s.Lines[0].substr(0, first.size()), first);
    const std::string frames = Run({"identify", "-format", "%n\n", path});
    // At least 1 is compared, because identify counts a single picture as one frame.
    EXPECT_EQ(std::max(s.Frames, 1), std::stoi(frames));
    const std::string res = Run({"identify", "-units", "PixelsPerInch", "-format", "%x %y\n", path});
    const double x = std::stod(res), y = std::stod(res.substr(res.find(' ') + 1));
    // Resolution is compared only when identify reports one, rounded to whole dpi.
    if (x > 0 && y > 0) {
      EXPECT_EQ(s.Lines[2], std::to_string(std::lround(x)) + " x " + std::to_string(std::lround(y)) + " dpi");
    }
  }
}

}  // namespace
