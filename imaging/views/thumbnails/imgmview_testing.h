// Test support for the thumbnail view tests (included by *_test.cpp only): a
// form with a view on it, pictures of a given size, fixture files written
// through the image I/O component.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "platform/gui/win_paint.h"
#include "platform/rtl/tools_testing.h"
#include "platform/vcl/stdctrls_testing.h"

class TImgMViewTest : public TStdTest {
 public:
  void SetUp() override {
    TStdTest::SetUp();
    IEInitImageIO();
  }
  // A view of W x H without border on the shown form.
  TImgMView* MakeView(int32_t W = 300, int32_t H = 200) {
    auto* view = new TImgMView(Form.get());
    view->SetBorderStyle(TBorderStyle::bsNone);
    view->SetBounds(0, 0, W, H);
    view->SetParent(Form.get());
    ShowForm();
    return view;
  }
  // Paints the view now (its Update is the layout's, not the window's).
  static void Redraw(TImgMView* View) {
    View->Invalidate();
    UpdateWindow(View->Handle());
  }
  // A W x H ie24RGB picture: pixel (x, y) has red x mod 256, green y mod 256
  // and blue Blue.
  static void Paint(TIEBitmap& B, int32_t W, int32_t H, uint8_t Blue = 0) {
    B.Allocate(W, H, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) *B.PixelRGB(x, y) = TRGB{Blue, uint8_t(y), uint8_t(x)};
  }
  // Writes such a picture to Name in the format of its extension.
  std::string WriteImage(const std::string& Name, int32_t W, int32_t H, uint8_t Blue = 0) {
    TIEBitmap b;
    Paint(b, W, H, Blue);
    TImgIO io;
    io.SetIEBitmap(&b);
    const std::string path = Dir.File(Name);
    io.SaveToFile(path);
    EXPECT_FALSE(io.AbortFlag) << path;
    return path;
  }

  TTestTempDir Dir;
};
