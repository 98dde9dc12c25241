// The picture viewer as a user meets it: the built pictoval on a private X
// server (program_driver_testing.h), its keys sent as the keyboard sends
// them. Screenshots go to ArtifactDir()/acceptance as viewer-*.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/program_driver_testing.h"
#include "platform/gui/graphics.h"

namespace {

class Viewer : public TAcceptanceCase {
 protected:
  TempDir Root{"viewer"};

  // The title of the window that has the keyboard.
  static std::string FocusTitle() {
    const unsigned long w = gAcceptance->Input.FocusWindow();
    return w != 0 ? gAcceptance->Input.Title(w) : std::string();
  }
  // The zoom the viewer's title shows ("( 52% )"), or "" while no viewer
  // has the keyboard.
  static std::string ShownZoom() {
    const std::string title = FocusTitle();
    if (title.rfind("View - ", 0) != 0) return std::string();
    const size_t open = title.rfind("( ");
    return open != std::string::npos ? title.substr(open) : std::string();
  }
};

// A picture larger than the screen opens at the fit zoom with the keys on
// the picture: a zoom key changes the zoom, Space fits it again (the window
// stays, no button takes the key), the keypad's digits zoom as the digits do
// with Num Lock on, and Escape closes the viewer.
TEST_F(Viewer, SpaceFitsThePictureAndEscapeCloses) {
  const std::filesystem::path dir = Root.Path() + "pictures";
  std::filesystem::create_directories(dir);
  TBitmap big;
  big.SetPixelFormat(TPixelFormat::pf24bit);
  big.SetSize(2400, 1800);
  for (int32_t y = 0; y < 1800; ++y) {
    auto* row = static_cast<uint8_t*>(big.ScanLine(y));
    for (int32_t x = 0; x < 2400; ++x) {
      row[3 * x] = uint8_t(x / 10);
      row[3 * x + 1] = uint8_t(y / 8);
      row[3 * x + 2] = uint8_t((x + y) / 20);
    }
  }
  big.SaveToFile((dir / "big.bmp").string());
  TProgramDriver p(Root.Path() + "run");
  Start(p);
  ASSERT_TRUE(p.Keys(ConvertTabs("Pages", "SourceFolder")));
  ASSERT_TRUE(p.Type(dir.string()));
  // Return opens the folder and hands the focus to its file list; Home
  // takes its only file, Return views it.
  ASSERT_TRUE(p.Keys({"Return", "Home", "Return"}));
  std::string fit;
  ASSERT_TRUE(WaitFor([&] { return !(fit = ShownZoom()).empty() && p.Settle(); })) << "no viewer: " << FocusTitle();
  EXPECT_NE(fit, "( 100% )") << "the picture is larger than the screen";
  p.Shot("viewer-opened");
  ASSERT_TRUE(p.Keys({"equal"}));
  EXPECT_NE(ShownZoom(), fit) << "+ zooms in";
  ASSERT_TRUE(p.Keys({"space"}));
  p.Shot("viewer-after-space");
  EXPECT_EQ(ShownZoom(), fit) << "Space fits the picture and leaves the viewer open";
  ASSERT_TRUE(p.Keys({"3"}));
  EXPECT_EQ(ShownZoom(), "( 300% )");
  ASSERT_TRUE(p.Keys({"b"}));
  EXPECT_EQ(ShownZoom(), fit);
  // The keypad's digits, Num Lock on: 2 after a fit, 0 straight after 1.
  ASSERT_TRUE(p.Keys({"Num_Lock", "KP_2"}));
  EXPECT_EQ(ShownZoom(), "( 200% )");
  ASSERT_TRUE(p.Keys({"KP_1"}));
  EXPECT_EQ(ShownZoom(), "( 100% )");
  ASSERT_TRUE(p.Keys({"KP_0"}));
  EXPECT_EQ(ShownZoom(), fit);
  ASSERT_TRUE(p.Keys({"Num_Lock", "Escape"}));
  EXPECT_TRUE(WaitFor([&] { return ShownZoom().empty(); })) << "Escape closes the viewer";
  p.Shot("viewer-closed");
  ExpectCleanClose(p);
}

}  // namespace
