// What the conversion run's acceptance cases share: pictures made and read
// back, the settings a first start finds, text found on the screen as the
// program draws it, and the fixture that starts a run by keys and waits for
// its progress window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/convert/taborder_testing.h"
#include "app/program/acceptance/program_driver_testing.h"
#include "app/settings/commonclass.h"
#include "app/settings/settingsstore.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/shellapi/thumbnails.h"
#include "shell/readerthumbs.h"

// One fixture class for every file's cases of the suite.
namespace acceptancerun {

namespace fs = std::filesystem;

using TPixels = std::vector<uint32_t>;

struct TArea {
  int32_t Left, Top, Right, Bottom;
};

// A picture of one colour.
inline void MakePicture(const fs::path& Path, int32_t W, int32_t H, uint8_t R, uint8_t G, uint8_t B) {
  fs::create_directories(Path.parent_path());
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < W; ++x) row[3 * x] = B, row[3 * x + 1] = G, row[3 * x + 2] = R;
  }
  ASSERT_TRUE(SavePng(b, Path.string()));
}

// The centre pixel of a picture file as the program's reader decodes it
// (0xRRGGBB), and its size; -1 when it is no picture.
inline int64_t CentreOf(const fs::path& Path, int32_t& W, int32_t& H) {
  TThumbImage p;
  if (!ReaderThumbnail(Path.string(), 4096, 4096, p) || p.Width <= 0) return -1;
  W = p.Width;
  H = p.Height;
  const uint8_t* c = &p.Bgr[(size_t(p.Height / 2) * size_t(p.Width) + size_t(p.Width / 2)) * 3];
  return int64_t(c[2]) << 16 | int64_t(c[1]) << 8 | c[0];
}

// The settings file a first start finds: PNG outputs into Out, the rest of
// the convert settings as Set leaves the defaults.
inline void PresetConvertSettings(const TProgramDriver& P, const fs::path& Out,
                                  const std::function<void(TPictovalSettings&)>& Set) {
  RegisterSettingsClasses();
  TProgramSettings program;
  std::unique_ptr<TPictovalSettings> s = NewPictovalSettings();
  s->OutputFolder = Out.string();
  s->OutputFormat = 3;
  Set(*s);
  StoreSettingsTexts(program, *s);
  fs::create_directories(P.SettingsFile().parent_path());
  SaveProgramSettings(program, P.SettingsFile().parent_path().string() + "/");
}

// Text as the program draws it in its dialogs' font: the mask of its ink.
struct TInk {
  int32_t Width = 0, Height = 0;
  std::vector<bool> Dark;
};

// Height: the font's height in pixels, as a skinned label's font gives it
// (Arial, 14); 0 keeps the canvas's size.
inline TInk InkOf(const String& Text, const String& Font, int32_t Height = 0) {
  TBitmap b;
  b.SetPixelFormat(TPixelFormat::pf24bit);
  b.Canvas()->Font()->SetName(Font);
  if (Height != 0) b.Canvas()->Font()->SetHeight(Height);
  b.Canvas()->Font()->SetColor(clBlack);
  const TSize size = b.Canvas()->TextExtent(Text);
  b.SetSize(size.cx, size.cy);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect{0, 0, size.cx, size.cy});
  b.Canvas()->TextOut(0, 0, Text);
  TInk ink{size.cx, size.cy, {}};
  for (int32_t y = 0; y < size.cy; ++y) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
    for (int32_t x = 0; x < size.cx; ++x) ink.Dark.push_back(row[3 * x] + row[3 * x + 1] + row[3 * x + 2] < 3 * 128);
  }
  return ink;
}

// True when Text in Font stands somewhere inside R of the screen, dark on a
// light face: its ink and the screen's dark pixels agree but for a few at
// the glyphs' smoothed edges.
inline bool ShowsTextIn(const TPixels& Screen, const String& Text, const String& Font, TArea R, int32_t Height = 0) {
  const TInk ink = InkOf(Text, Font, Height);
  const int32_t w = TProgramDriver::kScreenW;
  const int32_t dark = int32_t(std::count(ink.Dark.begin(), ink.Dark.end(), true));
  if (dark == 0 || Screen.size() != size_t(w) * TProgramDriver::kScreenH) return false;
  const auto isDark = [&](int32_t X, int32_t Y) {
    const uint32_t p = Screen[size_t(Y) * w + X];
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128;
  };
  for (int32_t y = std::max(R.Top, 0); y + ink.Height <= std::min(R.Bottom, TProgramDriver::kScreenH); ++y)
    for (int32_t x = std::max(R.Left, 0); x + ink.Width <= std::min(R.Right, w); ++x) {
      int32_t wrong = 0;
      for (int32_t iy = 0; iy < ink.Height && wrong <= dark / 10; ++iy)
        for (int32_t ix = 0; ix < ink.Width; ++ix)
          wrong += ink.Dark[size_t(iy) * ink.Width + ix] != isDark(x + ix, y + iy);
      if (wrong <= dark / 10) return true;
    }
  return false;
}

// The same in the dialogs' font or the hints'.
inline bool ShowsText(const TPixels& Screen, const String& Text, TArea R) {
  return ShowsTextIn(Screen, Text, "MS Sans Serif", R) || ShowsTextIn(Screen, Text, "Tahoma", R);
}

class AcceptanceRun : public TAcceptanceCase {
 protected:
  static std::vector<std::string> Tabs(const String& From, const String& To, int32_t Extra = 0) {
    return ConvertTabs(From, To, Extra);
  }
  // The shell list opened on In, everything in it added to the input list,
  // and Start pressed, by keys alone. Each case's settings and list bring in
  // one tab stop more ("Keep the folder structure" with folders in the list,
  // the options' Edit button with the advanced options on).
  void RunAllOf(TProgramDriver& P, const fs::path& In) {
    AddAllOf(P, In);
    P.Shot(Name + "-added");
    std::vector<std::string> keys = Tabs("BntAddAll", "BntStart", 1);
    keys.push_back("Return");
    ASSERT_TRUE(P.Keys(keys));
  }
  // The program started, the run of everything in In started by keys, and
  // the progress window once its line reads Line: the screen then, and the
  // window's area. False when it never does.
  bool RunEndsWith(TProgramDriver& P, const fs::path& In, const String& Line, TPixels& Screen, TArea& Dialog) {
    Start(P);
    RunAllOf(P, In);
    if (HasFatalFailure()) return false;
    const bool ended = RunUntil(P, Line, Screen, Dialog);
    P.Shot(Name + "-ended");
    return ended;
  }
  bool RunUntil(TProgramDriver& P, const String& Line, TPixels& Screen, TArea& Dialog) {
    unsigned long window = 0;
    if (!WaitFor([&] { return (window = gAcceptance->Input.FindShownWindow(kProgress)) != 0; })) return false;
    Dialog = Frame(window);
    const TArea top{Dialog.Left, Dialog.Top, Dialog.Left + 600, Dialog.Top + 70};
    return WaitFor([&] { return P.Settle() && P.Grab(Screen) && ShowsText(Screen, Line, top); });
  }
  // The pointer rests on the information cell of row Row (counted from 0),
  // below its column's caption: Reason shows whole, in the cell or its hint.
  bool ShowsWholeReason(TProgramDriver& P, TPixels& Screen, const TArea& Dialog, int32_t Row, const String& Reason) {
    const TInk caption = InkOf("Information", "MS Sans Serif");
    for (int32_t y = Dialog.Top; y < Dialog.Top + 120; ++y)
      for (int32_t x = Dialog.Left; x + caption.Width < Dialog.Right; ++x) {
        if (!ShowsText(Screen, "Information", TArea{x, y, x + caption.Width, y + caption.Height})) continue;
        const int32_t px = x + caption.Width / 2, py = y + caption.Height + 12 + Row * kRowHeight;
        P.MoveTo(px, py);
        // The hint stands near the pointer.
        const TArea near{px - 60, py - 20, px + 900, py + 60};
        return WaitFor([&] { return P.Settle() && P.Grab(Screen) && ShowsText(Screen, Reason, near); });
      }
    return false;
  }
  static TArea Frame(unsigned long Window) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    gAcceptance->Input.Geometry(Window, x, y, w, h);
    return TArea{x, y, x + w, y + h};
  }

  static constexpr const char* kProgress = "Converting pictures";
  static constexpr int32_t kRowHeight = 18;
  TempDir Root{"acceptance-run"};
  std::string Name;
};

}  // namespace acceptancerun
