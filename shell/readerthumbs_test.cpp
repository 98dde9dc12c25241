// The file list's thumbnails of the formats the readers decode: each is the
// reader's own first frame or page of the file, fitted into the box.
#include "shell/readerthumbs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "imaging/io/codecs/psd/graphicex.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/ieconvert24.h"
#include "platform/rtl/files.h"
#include "platform/shellapi/thumbnails.h"
#include "shell/shelllist_testing.h"

using namespace shelltest;

namespace {

class ReaderThumbs : public ShellListTest {
 protected:
  ReaderThumbs() : Dir(NewDir("readerthumbs")) { InstallReaderThumbnails(); }
  ~ReaderThumbs() override { ClearThumbnailProviders(); }

  // Coder: ImageMagick's output coder when the extension does not name it.
  void Convert(const String& Args, const String& Name, const String& Coder = String()) {
    int status = -1;
    RunCommand("convert " + Args + " " + Quote(Coder + Dir + "/" + Name) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << Name;
  }

  TZavShellListItem* RecordOf(const String& Caption) {
    for (int32_t i = 0; i < List->Items()->Count(); ++i)
      if (List->Items()->Item(i)->Caption() == Caption) return TZavShellList::Record(List->Items()->Item(i));
    return nullptr;
  }

  const String Dir;
};

// What the reader itself decodes from the file (its first frame or page),
// scaled into the thumbnail box as the list shows it.
TThumbImage ReaderDecode(const String& Path) {
  TIEBitmap bitmap;
  TThumbImage full, fitted;
  if (ExtractFileExt(Path) == ".psd") {
    TPSDGraphic psd;
    psd.LoadFromFile(Path);
    bitmap.CopyFromTBitmap(&psd);
  } else {
    TImgIO io;
    io.SetIEBitmap(&bitmap);
    io.LoadFromFileByContent(Path);
    if (io.AbortFlag) return fitted;
  }
  if (bitmap.Width() == 0) return fitted;
  std::unique_ptr<TIEBitmap> rgb = IEConvertTo24RGB(&bitmap);
  full.Width = rgb->Width();
  full.Height = rgb->Height();
  for (int32_t y = 0; y < full.Height; ++y) {
    const auto* row = static_cast<const uint8_t*>(rgb->ScanLine(y));
    full.Bgr.insert(full.Bgr.end(), row, row + size_t(full.Width) * 3);
  }
  int32_t w = 0, h = 0;
  ThumbnailFitSize(full.Width, full.Height, ThumbnailPictureWidth, ThumbnailPictureHeight, w, h);
  ThumbnailBoxScale(full, w, h, fitted);
  return fitted;
}

// The largest difference of one channel between the picture and the image.
int32_t LargestDifference(TBitmap& Picture, const TThumbImage& Image) {
  if (Picture.Width() != Image.Width || Picture.Height() != Image.Height) return 256;
  int32_t worst = 0;
  for (int32_t y = 0; y < Image.Height; ++y)
    for (int32_t x = 0; x < Image.Width; ++x) {
      const TColor c = Picture.Canvas()->Pixels(x, y);
      const uint8_t* p = &Image.Bgr[(size_t(y) * size_t(Image.Width) + size_t(x)) * 3];
      worst = std::max({worst, std::abs(int32_t(c & 0xFF) - p[2]), std::abs(int32_t((c >> 8) & 0xFF) - p[1]),
                        std::abs(int32_t((c >> 16) & 0xFF) - p[0])});
    }
  return worst;
}

}  // namespace

TEST_F(ReaderThumbs, EveryReadableFormatShowsTheReadersFirstPicture) {
  ASSERT_TRUE(HaveTool("convert")) << "convert missing (package imagemagick)";
  // A red-to-blue first picture; where a second one follows, it is green.
  const String first = "-size 160x120 gradient:red-blue";
  const String second = "-size 160x120 xc:lime";
  Convert(first + " " + second, "frames.gif");
  Convert(first + " " + second, "pages.tif");
  Convert(first + " -colors 64 -compress RLE", "rle.bmp", "BMP3:");
  Convert(first, "pic.pcx");
  // Named top-down: convert's own bottom-up Targa files store their rows
  // top first (other readers show them upside down too).
  Convert(first + " -orient TopLeft", "pic.tga");
  Convert(first, "pic.ppm");
  Convert(first, "pic.psd");
  Convert(first, "pic.jp2");
  const char* names[] = {"frames.gif", "pages.tif", "rle.bmp", "pic.pcx", "pic.tga", "pic.ppm", "pic.psd", "pic.jp2"};
  List->SetPath(Dir);
  List->SetThumbnails(true);
  Show();
  ASSERT_TRUE(PumpUntil([&] { return !List->ThumbnailThreadRunning(); }));
  SaveShot("shelllist-reader-thumbnails");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TZavShellListItem* data = RecordOf(name);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->Thumbnail);
    TBitmap& picture = *data->Thumbnail;
    EXPECT_EQ(picture.Width(), 100);
    EXPECT_EQ(picture.Height(), 75);
    // The first picture's corners: red at the top, blue at the bottom (never
    // the blank white of no picture, nor the second frame's green).
    const TColor top = picture.Canvas()->Pixels(2, 2), bottom = picture.Canvas()->Pixels(2, 72);
    EXPECT_GT(int32_t(top & 0xFF), 200);
    EXPECT_LT(int32_t((top >> 8) & 0xFF), 60);
    EXPECT_GT(int32_t((bottom >> 16) & 0xFF), 200);
    EXPECT_LE(LargestDifference(picture, ReaderDecode(Dir + "/" + name)), 2);
  }
}
