/*
 * Tests MinimizeName against short paths, multi-megabyte paths, names without any folder, and
 * multi-byte UTF-8 text. For each case it checks that the result fits the room, stays valid UTF-8,
 * keeps the expected end, and is made of the path's own start and end around "...".
 * TextCharactersTaken counts how much text layout work each call causes, and that count is held
 * under a fixed bound.
 */
#include "platform/vcl/filectrl.h"

#include <gtest/gtest.h>

#include "platform/gui/graphics.h"
#include "platform/gui/text_testing.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/vcl_testing.h"

namespace {

using FileCtrl = TVclTest;

// Appends whole copies of Part until Bytes is reached, so the result can pass Bytes by up to one
// copy less a byte.
String Repeated(const String& Part, size_t Bytes) {
  String s;
  while (s.size() < Bytes) s += Part;
  return s;
}

// The shortened name is the original's start, "...", and its end, fits, and
// cuts no character.
TEST_F(FileCtrl, MinimizeNameShortensTheMiddle) {
  TBitmap bmp;
  TCanvas* canvas = bmp.Canvas();
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetHeight(14);
  constexpr int32_t kRoom = 300;
  struct TCase {
    const char* Name;
    String Path;
    String Kept;  // the end that stays whole
  };
  const TCase cases[] = {
      {"fits", "/home/ann/pictures/a.jpg", "/home/ann/pictures/a.jpg"},
      {"folders", Repeated("/holiday pictures", 400) + "/beach.jpg", "/beach.jpg"},
      {"3 MB of folders", Repeated("/" + String(200, 'f'), 3000000) + "/last.jpg", "/last.jpg"},
      {"3 MB name", "/out/" + String(3000000, 'n') + "z", "z"},
      {"3 MB without a folder", String(3000000, 'w') + "end", "end"},
      {"accents and CJK", Repeated("/été 写真", 2000) + "/写真.jpg", "/写真.jpg"},
      {"a last name too long", "/a/" + Repeated("写真", 3000) + "末", "末"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint64_t before = TextCharactersTaken();
    const String shown = MinimizeName(c.Path, canvas, kRoom);
    // 200000 characters is far less than the multi-megabyte inputs, so a call that measured the
    // whole name would fail this check.
    EXPECT_LE(TextCharactersTaken() - before, 200000u) << "the work is bounded by the room";
    EXPECT_LE(canvas->TextWidth(shown), kRoom);
    EXPECT_TRUE(IsValidUTF8(shown));
    ASSERT_GE(shown.size(), c.Kept.size());
    EXPECT_EQ(shown.substr(shown.size() - c.Kept.size()), c.Kept);
    // A path that fits comes back unchanged, with no "..." to check.
    if (shown == c.Path) continue;
    const size_t dots = shown.find("...");
    ASSERT_NE(dots, String::npos);
    EXPECT_GT(dots, 1u) << "the start shows";
    EXPECT_EQ(c.Path.substr(0, dots), shown.substr(0, dots));
    const String end = shown.substr(dots + 3);
    EXPECT_EQ(c.Path.substr(c.Path.size() - end.size()), end);
    // A result more than three W-widths short of the room would mean the shortening threw away
    // space it could have used.
    EXPECT_GT(canvas->TextWidth(shown), kRoom - 3 * canvas->TextWidth("W")) << "the room is used";
  }
}

}  // namespace
