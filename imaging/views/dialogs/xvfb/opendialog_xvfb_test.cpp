// The open dialog on a real window under a private X server: the dialog's
// modal loop runs on the SDL2 backend while a timer drives it with real
// input through XTest. Every wait is bounded.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/views/dialogs/ieopensavedlg.h"
#include "imaging/views/dialogs/xvfb/dialogs_xvfb_testing.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/rtl/tools_testing.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/xvfb/dialog_driver_testing.h"

namespace {

// The fixture adds one helper to the application and screen that TDialogsXvfbTest sets up:
// WriteImage, which puts synthetic pictures on disk for the dialog to list.
class OpenImgDialogXvfb : public TDialogsXvfbTest<> {
 protected:
  // Fills a W x H 24-bit picture whose channels wrap at 256 and saves it with TImgIO. A set
  // AbortFlag is recorded as a non-fatal failure naming the path, and the path is returned so a
  // call can sit inside a declaration.
  std::string WriteImage(const std::string& Path, int32_t W, int32_t H) {
    TIEBitmap b;
    b.Allocate(W, H, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) *b.PixelRGB(x, y) = TRGB{uint8_t(x + y), uint8_t(y * 3), uint8_t(x * 2)};
    TImgIO io;
    io.SetIEBitmap(&b);
    io.SaveToFile(Path);
    EXPECT_FALSE(io.AbortFlag) << Path;
    return Path;
  }
};

// The file list's item of that name, clicked on its text.
TDriver::TStep ClickItem(const std::string& Name) {
  // The item is looked up by its exact text, starting from -1 so the whole list is searched. While
  // it isn't listed yet the step returns false, and the driver tries again on a later tick.
  return [Name](HWND dialog) {
    HWND list = GetDlgItem(dialog, lst1);
    LVFINDINFO fi;
    fi.flags = LVFI_STRING;
    fi.psz = Name.c_str();
    const LRESULT i = SendMessage(list, LVM_FINDITEM, WPARAM(-1), reinterpret_cast<LPARAM>(&fi));
    if (i < 0) return false;
    TRect r;
    // LVM_GETITEMRECT reads the wanted part from Left on input; LVIR_LABEL asks for the text's
    // rectangle, and a zero reply means there is no rectangle yet.
    r.Left = LVIR_LABEL;
    if (SendMessage(list, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)) == 0) return false;
    // Eight pixels into the label, at its vertical middle, lands on the text. The point is then
    // made screen-relative because the click goes through the X server.
    TPoint p{r.Left + 8, (r.Top + r.Bottom) / 2};
    ClientToScreen(list, &p);
    ClickAt(p);
    return true;
  };
}

// Three one-frame TIFFs joined into a single three-frame file must be described by the first
// frame's size and shown as three pictures in the multi-view. A JPEG is then chosen and confirmed.
TEST_F(OpenImgDialogXvfb, FramesOfATiffThenAJpegChosen) {
  REQUIRE_TOOL("tiffcp", "libtiff-tools");
  const std::string home = std::getenv("HOME");
  const std::string dir = home + "/xvfb-openimg";
  // Emptied first, so files left by an earlier run can't change the listing.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string a = WriteImage(dir + "/p0.tif", 90, 60), b = WriteImage(dir + "/p1.tif", 60, 90);
  const std::string c = WriteImage(dir + "/p2.tif", 40, 40);
  // tiffcp copies the inputs in argument order, so frame 0 is the 90 x 60 picture the label is
  // expected to show.
  ASSERT_EQ(RunToolCaptured({"tiffcp", a, b, c, dir + "/pages.tif"}).ExitStatus, 0);
  for (const std::string& p : {a, b, c}) std::filesystem::remove(p);
  const std::string jpeg = WriteImage(dir + "/photo.jpg", 640, 480);

  TOpenImgDialog dialog(nullptr);
  dialog.SetInitialDir(home);
  bool saved = false;
  // The file-name edit. The folder is typed into it and Return changes to it; Return is pressed
  // only once the text reads back exactly, otherwise the step is retried.
  auto nameBox = [](HWND d) { return GetDlgItem(d, edt1); };
  auto shows = [&](const char* Line) {
    return [&dialog, Line](HWND) { return dialog.PicLabel(0)->Caption() == Line; };
  };
  TDriver driver(
      TDialogKind::dkOpen,
      {Settled(), ClickOn(nameBox), [&](HWND d) { return GetFocus() == nameBox(d) && TypeKeys(dir); },
       [&](HWND d) { return GetDlgItemTextString(d, edt1) == dir && Press("Return"); }, ClickItem("pages.tif"),
       shows("90 x 60 pixel , 3 frames"),
       [&](HWND) { return dialog.ImgMView()->Visible() && dialog.ImgMView()->GetImageCount() == 3; }, Settled(),
       Screenshot("openimgdialog.png", &saved), ClickItem("photo.jpg"), shows("640 x 480 pixel"), Settled(),
       Screenshot("openimgdialog-jpeg.png", &saved), ClickOn([](HWND d) { return GetDlgItem(d, IDOK); })});
  // Execute runs the dialog's modal loop, and the driver's steps fire from a timer inside it until
  // the last one presses OK.
  const bool ok = dialog.Execute();
  EXPECT_FALSE(driver.TimedOut()) << driver.Hang();
  EXPECT_TRUE(ok);
  EXPECT_EQ(dialog.FileName(), jpeg);
  EXPECT_TRUE(saved);
  ExpectPngcheckPasses(gWorld->OutDir + "/openimgdialog.png");
  std::filesystem::remove_all(dir);
}

}  // namespace
