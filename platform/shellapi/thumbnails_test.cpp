/*
 * Tests thumbnail extraction end to end. Pictures made with convert in several JPEG and PNG
 * variants are extracted and compared pixel by pixel with convert's own resize, followed by
 * truncated, corrupt and empty files, concurrent extraction and the IExtractImage route. Other
 * tests write cache entries with libpng to show they are used only for a matching URI and mtime,
 * and compare cache URIs and their MD5 with gio and md5sum. They also feed altered JPEGs to
 * DecodeJpegThumbnail and cover providers and the fitting rule. The helpers bring bitmaps and PPM
 * files into one top-down RGB form for MeanDifference.
 */
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <jpeglib.h>

#include "platform/rtl/md5.h"
#include "platform/shellapi/shell_testing.h"
#include "platform/shellapi/thumbnails.h"

using namespace shelltest;

namespace {

struct TPixels {
  int32_t W = 0, H = 0;
  // W*H*3 bytes in R, G, B order, the form both sides of a comparison are brought into.
  std::vector<uint8_t> Rgb;  // top-down
};

// Reads back a bitmap the extractor made (24-bit, bottom-up).
TPixels FromBitmap(HBITMAP bmp) {
  // Undoes ThumbImageToBitmap: walks DIB rows from the bottom and swaps BGR to RGB. It returns an
  // empty TPixels when GetObject fails.
  TPixels p;
  DIBSECTION ds;
  if (GetObject(bmp, sizeof ds, &ds) == 0) return p;
  p.W = ds.dsBm.bmWidth;
  p.H = ds.dsBm.bmHeight;
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
  const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
  const size_t stride = (size_t(p.W) * 3 + 3) & ~size_t(3);
  for (int32_t y = 0; y < p.H; ++y) {
    const uint8_t* row = bits + size_t(p.H - 1 - y) * stride;
    for (int32_t x = 0; x < p.W; ++x) {
      p.Rgb.push_back(row[x * 3 + 2]);
      p.Rgb.push_back(row[x * 3 + 1]);
      p.Rgb.push_back(row[x * 3]);
    }
  }
  return p;
}

// A binary PPM written by convert.
TPixels ReadPpm(const String& path) {
  TPixels p;
  const String s = ReadFile(path);
  int maxval = 0, consumed = 0;
  // %n records where the header text ended. An unparsable header leaves Rgb empty, which
  // MeanDifference treats as a mismatch.
  if (std::sscanf(s.c_str(), "P6 %d %d %d%n", &p.W, &p.H, &maxval, &consumed) != 3) return p;
  // The +1 skips the single whitespace byte that separates maxval from the pixel data.
  const size_t off = size_t(consumed) + 1;
  p.Rgb.assign(s.begin() + long(off), s.begin() + long(off + size_t(p.W) * p.H * 3));
  return p;
}

// Average absolute difference per channel byte, from 0 to 255. Differing sizes or empty input give
// 1e9, so any threshold such as < 8.0 fails.
double MeanDifference(const TPixels& a, const TPixels& b) {
  if (a.W != b.W || a.H != b.H || a.Rgb.size() != b.Rgb.size() || a.Rgb.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.Rgb.size(); ++i) sum += std::abs(int(a.Rgb[i]) - int(b.Rgb[i]));
  return sum / double(a.Rgb.size());
}

// Writes a small PNG through libpng with one text chunk before the image
// data and one after it.
void WriteCachePng(const String& path, int w, int h, uint8_t r, uint8_t g, uint8_t b, const String& uri,
                   const String& mtime) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The URI text is set on info before the image data and the mtime on end after it. For FromCache
  // to accept the entry, the decoder must therefore collect text from both places.
  png_text before{};
  before.compression = PNG_TEXT_COMPRESSION_NONE;
  before.key = const_cast<char*>("Thumb::URI");
  before.text = const_cast<char*>(uri.c_str());
  png_set_text(png, info, &before, 1);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int x = 0; x < w; ++x) {
    row[size_t(x) * 3] = r;
    row[size_t(x) * 3 + 1] = g;
    row[size_t(x) * 3 + 2] = b;
  }
  // Every row is the same solid colour, so any pixel read back identifies the entry.
  for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  png_text after{};
  after.compression = PNG_TEXT_COMPRESSION_NONE;
  after.key = const_cast<char*>("Thumb::MTime");
  after.text = const_cast<char*>(mtime.c_str());
  png_set_text(png, end, &after, 1);
  png_write_end(png, end);
  png_destroy_info_struct(png, &end);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// A 16 x 16 JPEG of one colour, encoded in memory.
std::vector<uint8_t> SmallJpeg(bool Progressive = false) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // jpeg_mem_dest allocates the output buffer, which is copied out after finishing and freed with
  // free once the compressor is destroyed.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // A progressive file consists of several scans, which the scan-limit test repeats.
  if (Progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // Every sample is 0x40, so the picture is one flat colour.
  std::vector<uint8_t> row(16 * 3, 0x40);
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

bool HaveImageTools() { return HaveTool("convert"); }

}  // namespace

TEST(ShellThumbnails, DecodedPicturesFitTheBoxAndMatchTheReference) {
  if (!HaveImageTools()) GTEST_SKIP() << "convert missing (package imagemagick)";
  // Each fixture draws the same 400 x 300 scene and extracts it into a 100 x 75 box. Since that is
  // the same aspect, the result must be exactly 100 x 75 and close to convert's resize.
  const String dir = NewDir("thumb");
  const String scene =
      "-size 400x300 xc:white -fill '#E02020' -draw 'rectangle 0,0 199,149' "
      "-fill '#2040E0' -draw 'rectangle 200,150 399,299' -fill '#20C040' -draw 'circle 300,75 340,75'";
  struct TFixture {
    const char* Name;
    String Make;     // convert arguments after the scene
    String Flatten;  // how the reference is made from the file
  };
  const std::vector<TFixture> fixtures = {
      {"base.jpg", "-quality 92", ""},
      {"prog.jpg", "-interlace JPEG -quality 92", ""},
      {"cmyk.jpg", "-colorspace CMYK -quality 95", "-colorspace sRGB"},
      {"gray.jpg", "-colorspace Gray -quality 92", ""},
      {"gray.png", "-colorspace Gray", ""},
      {"pal.png",
       "-fill none -draw 'rectangle 0,150 99,299' -transparent '#20C040' PNG8:", "-background white -flatten"},
      {"deep.png", "-depth 16 PNG48:", ""},
      {"inter.png", "-interlace PNG", ""},
  };
  for (const TFixture& f : fixtures) {
    const String out = dir + "/" + f.Name;
    String make = f.Make;
    String target = Quote(out);
    // convert takes PNG8: and PNG48: as prefixes of the output name, so they move from the options
    // onto the target. "PNG8:" is 5 characters and "PNG48:" is 6.
    if (make.size() >= 5 && make.compare(make.size() - 5, 5, "PNG8:") == 0) {
      make.resize(make.size() - 5);
      target = "PNG8:" + Quote(out);
    } else if (make.size() >= 6 && make.compare(make.size() - 6, 6, "PNG48:") == 0) {
      make.resize(make.size() - 6);
      target = "PNG48:" + Quote(out);
    }
    int status = -1;
    RunCommand("convert " + scene + " " + make + " " + target + " 2>&1", &status);
    ASSERT_EQ(status, 0) << f.Name;
    HBITMAP bmp = ExtractThumbnail(out, 100, 75);
    ASSERT_TRUE(bmp) << f.Name;
    TPixels ours = FromBitmap(bmp);
    DeleteObject(bmp);
    EXPECT_EQ(ours.W, 100) << f.Name;
    EXPECT_EQ(ours.H, 75) << f.Name;
    // Flatten gives the reference what the extractor shows: CMYK back to sRGB, transparency over
    // white.
    RunCommand("convert " + Quote(out) + " " + f.Flatten + " -resize 100x75 -depth 8 " + Quote(out + ".ppm"), &status);
    ASSERT_EQ(status, 0);
    // A mean of 8 allows for differing resampling filters and JPEG rounding.
    EXPECT_LT(MeanDifference(ours, ReadPpm(out + ".ppm")), 8.0) << f.Name;
  }
  // A picture smaller than the box is never enlarged.
  HBITMAP same = ExtractThumbnail(dir + "/base.jpg", 1000, 1000);
  ASSERT_TRUE(same);
  // 400 is the file's own width.
  EXPECT_EQ(FromBitmap(same).W, 400);
  DeleteObject(same);
  // The EXIF orientation turns the picture.
  if (HaveTool("exiftool")) {
    int status = -1;
    RunCommand("cp " + Quote(dir + "/base.jpg") + " " + Quote(dir + "/rot.jpg") +
                   " && exiftool -q -Orientation=6 -n "
                   "-overwrite_original " +
                   Quote(dir + "/rot.jpg"),
               &status);
    ASSERT_EQ(status, 0);
    HBITMAP bmp = ExtractThumbnail(dir + "/rot.jpg", 100, 75);
    ASSERT_TRUE(bmp);
    TPixels ours = FromBitmap(bmp);
    DeleteObject(bmp);
    // Orientation 6 swaps the sides. A 300 x 400 picture is then limited by height, and 300*75/400
    // = 56.25 gives width 56.
    EXPECT_EQ(ours.W, 56);
    EXPECT_EQ(ours.H, 75);
    RunCommand(
        "convert " + Quote(dir + "/rot.jpg") + " -auto-orient -resize 100x75 -depth 8 " + Quote(dir + "/rot.ppm"),
        &status);
    EXPECT_LT(MeanDifference(ours, ReadPpm(dir + "/rot.ppm")), 8.0);
  }
  // A truncated JPEG shows what was decoded over libjpeg's gray, as the
  // converter reads it: the top as the whole file's, the bottom gray.
  const String jpeg = ReadFile(dir + "/base.jpg");
  // Half of the file is kept, cutting the scan data so only the upper part decodes.
  WriteFile(dir + "/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  HBITMAP cutBmp = ExtractThumbnail(dir + "/cut.jpg", 100, 75);
  ASSERT_TRUE(cutBmp) << "a truncated JPEG gives a blank thumbnail";
  const TPixels cut = FromBitmap(cutBmp);
  DeleteObject(cutBmp);
  HBITMAP wholeBmp = ExtractThumbnail(dir + "/base.jpg", 100, 75);
  const TPixels whole = FromBitmap(wholeBmp);
  DeleteObject(wholeBmp);
  ASSERT_EQ(cut.W, 100);
  ASSERT_EQ(cut.H, 75);
  const auto at = [](const TPixels& P, int32_t X, int32_t Y, int C) {
    return int(P.Rgb[size_t((Y * P.W + X) * 3 + C)]);
  };
  // At row 2, column 10 falls in the red quarter and column 90 in the white area. Row 74 is the
  // bottom edge, where nothing was decoded.
  for (int32_t x : {10, 90})
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(at(cut, x, 2, c), at(whole, x, 2, c), 8) << x;
      EXPECT_NEAR(at(cut, x, 74, c), 128, 8) << x;
    }
  // Corrupt files give no picture.
  String corrupt = jpeg.substr(0, 200) + String(jpeg.size() - 200, '\x5A');
  // Only the first 200 bytes survive; the rest is filler. Unlike the truncated file, this must
  // give null.
  WriteFile(dir + "/corrupt.jpg", corrupt);
  EXPECT_EQ(ExtractThumbnail(dir + "/corrupt.jpg", 100, 75), nullptr);
  const String png = ReadFile(dir + "/inter.png");
  WriteFile(dir + "/cut.png", png.substr(0, png.size() / 2));
  // Half a PNG gives no picture at all, unlike half a JPEG.
  EXPECT_EQ(ExtractThumbnail(dir + "/cut.png", 100, 75), nullptr);
  WriteFile(dir + "/empty.png", "");
  // An empty file isn't mapped, so no decoder runs and, with no provider for .png, the result is
  // null.
  EXPECT_EQ(ExtractThumbnail(dir + "/empty.png", 100, 75), nullptr);

  // Worker threads extract at the same time (bitmaps are made on each thread).
  std::vector<std::thread> workers;
  std::atomic<int> good{0};
  // Four threads each extract three times, alternating between the JPEG and the PNG; all 12 must
  // succeed.
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&, i] {
      for (int k = 0; k < 3; ++k) {
        HBITMAP b = ExtractThumbnail(dir + (i % 2 ? "/base.jpg" : "/inter.png"), 100, 75);
        if (b) {
          ++good;
          DeleteObject(b);
        }
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(good.load(), 12);

  // Through the namespace: IExtractImage of the file item.
  TFolderItem fi = FolderItem(dir + "/base.jpg");
  ComPtr<IExtractImage> ex;
  PCUITEMID_CHILD items[] = {fi.Child.P};
  ASSERT_EQ(fi.Folder->GetUIObjectOf(nullptr, 1, items, IID_IExtractImage, nullptr,
                                     reinterpret_cast<void**>(ex.ReleaseAndGetAddressOf())),
            S_OK);
  String where;
  uint32_t priority = 2, flags = IEIFLAG_SCREEN;
  const TSize size{100, 75};
  // The 100 x 75 size given here is the box Extract uses, hence width 100 below.
  EXPECT_EQ(ex->GetLocation(where, &priority, &size, 16, &flags), S_OK);
  HBITMAP viaShell = nullptr;
  ASSERT_EQ(ex->Extract(&viaShell), S_OK);
  EXPECT_EQ(FromBitmap(viaShell).W, 100);
  DeleteObject(viaShell);
}

TEST(ShellThumbnails, CacheEntriesAreUsedOnlyForTheirUriAndTime) {
  if (!HaveImageTools()) GTEST_SKIP() << "convert missing (package imagemagick)";
  const String dir = NewDir("cache");
  // The blank in the name must be escaped in the cache URI, or the entry's MD5 name won't be
  // found.
  const String file = dir + "/photo one.jpg";
  int status = -1;
  RunCommand("convert -size 400x300 xc:red " + Quote(file), &status);
  ASSERT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const String uri = ThumbnailCacheUri(file);
  // Only normal is written, because a 100 x 75 box needs 100 <= 128, so normal is tried first.
  const String normal = XdgDirs()->CacheHome + "/thumbnails/normal";
  ForceDirectories(normal);
  const String entry = normal + "/" + MD5Hex(uri) + ".png";
  // Packs the middle pixel as 0xRRGGBB, or gives -1 if no pixels came back.
  auto centre = [&] {
    HBITMAP b = ExtractThumbnail(file, 100, 75);
    EXPECT_TRUE(b);
    TPixels p = FromBitmap(b);
    DeleteObject(b);
    const size_t i = (size_t(p.H / 2) * size_t(p.W) + size_t(p.W / 2)) * 3;
    return p.Rgb.size() > i ? (int(p.Rgb[i]) << 16 | int(p.Rgb[i + 1]) << 8 | int(p.Rgb[i + 2])) : -1;
  };
  // The source file is red and the entry green, so the centre colour shows whether the cache or
  // the decoder answered.
  WriteCachePng(entry, 128, 96, 0, 255, 0, uri, std::to_string(int64_t(st.st_mtim.tv_sec)));
  if (HaveTool("pngcheck")) {
    // pngcheck -t lists text chunks, confirming both texts were written.
    const String out = RunCommand("pngcheck -t " + Quote(entry) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Thumb::URI"), String::npos);
    EXPECT_NE(out.find("Thumb::MTime"), String::npos);
  }
  EXPECT_EQ(centre(), 0x00FF00);  // from the cache
  // An mtime one second older marks the entry stale.
  WriteCachePng(entry, 128, 96, 0, 255, 0, uri, std::to_string(int64_t(st.st_mtim.tv_sec) - 1));
  // A red channel above 0xC0 means the file itself was decoded.
  EXPECT_GT(centre() & 0xFF0000, 0xC00000);  // stale: decoded (red)
  WriteCachePng(entry, 128, 96, 0, 255, 0, uri + "x", std::to_string(int64_t(st.st_mtim.tv_sec)));
  EXPECT_GT(centre() & 0xFF0000, 0xC00000);  // another URI
}

TEST(ShellThumbnails, CacheNamesMatchTheDesktopsUris) {
  // For each name, the expected URI comes from the "uri:" line of gio info and the expected hash
  // from md5sum of that URI, so cache names agree with other desktop programs.
  if (!HaveTool("gio") || !HaveTool("md5sum")) GTEST_SKIP() << "gio (libglib2.0-bin) or md5sum missing";
  const String dir = NewDir("uri");
  for (const String& name :
       {String("with blank.jpg"), String("hash#tag.jpg"), String("per%cent.jpg"), String("semi;colon.jpg"),
        String("gr\xC3\xBC\xC3\x9F"
               "e.jpg"),
        String("a&b=c+d!@$.jpg")}) {
    const String path = dir + "/" + name;
    WriteFile(path, "x");
    const String info = RunCommand("gio info " + Quote(path) + " 2>/dev/null");
    const size_t at = info.find("uri: ");
    ASSERT_NE(at, String::npos) << info;
    const String gioUri = info.substr(at + 5, info.find('\n', at) - at - 5);
    EXPECT_EQ(ThumbnailCacheUri(path), gioUri) << name;
    // printf '%s' adds no newline, so md5sum hashes the URI alone.
    const String sum = RunCommand("printf '%s' " + Quote(gioUri) + " | md5sum");
    EXPECT_EQ(MD5Hex(ThumbnailCacheUri(path)), sum.substr(0, 32)) << name;
  }
}

// A frame of 54743 x 63969 over a few hundred bytes would decode 54 million
// pixels of filler at 1/8 scale: refused, while the same bytes under their
// own frame still decode.
TEST(ShellThumbnails, JpegFrameTheDataCannotFillIsRefused) {
  std::vector<uint8_t> jpeg = SmallJpeg();
  TThumbImage img;
  ASSERT_TRUE(DecodeJpegThumbnail(jpeg.data(), jpeg.size(), 100, 75, img));
  // The 16 x 16 picture is smaller than the box, so it comes back at its own size: 16*1000 + 16.
  EXPECT_EQ(img.Width * 1000 + img.Height, 16016);
  // Looks for the baseline frame marker FF C0. Per the JPEG frame header, bytes sof+5 to sof+8
  // hold height then width, and those four bytes are replaced.
  size_t sof = 2;
  while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, jpeg.size());
  const uint8_t frame[4] = {0xF9, 0xE1, 0xD5, 0xD7};  // height, width
  std::copy(frame, frame + 4, jpeg.begin() + long(sof + 5));
  EXPECT_FALSE(DecodeJpegThumbnail(jpeg.data(), jpeg.size(), 100, 75, img));
}

// Every scan of a progressive file is a pass over the whole picture, so a
// file of many tiny scans is refused rather than decoded for minutes.
TEST(ShellThumbnails, JpegOfTooManyScansIsRefused) {
  const std::vector<uint8_t> jpeg = SmallJpeg(true);
  TThumbImage img;
  // Unaltered, the progressive file decodes.
  ASSERT_TRUE(DecodeJpegThumbnail(jpeg.data(), jpeg.size(), 100, 75, img));
  // The last scan (a refinement) again and again, before the end marker.
  const uint8_t sos[2] = {0xFF, 0xDA};
  // find_end ends its search before the final two bytes, the end-of-image marker, and finds the
  // start of the last scan header.
  const auto last = std::find_end(jpeg.begin(), jpeg.end() - 2, sos, sos + 2);
  ASSERT_NE(last, jpeg.end() - 2);
  std::vector<uint8_t> many(jpeg.begin(), last);
  // Repeats that last scan, header and data, 1200 times before the end marker.
  for (int i = 0; i < 1200; ++i) many.insert(many.end(), last, jpeg.end() - 2);
  many.insert(many.end(), jpeg.end() - 2, jpeg.end());
  EXPECT_FALSE(DecodeJpegThumbnail(many.data(), many.size(), 100, 75, img));
  // Within the limit the same scans still decode.
  std::vector<uint8_t> few(jpeg.begin(), last);
  for (int i = 0; i < 20; ++i) few.insert(few.end(), last, jpeg.end() - 2);
  few.insert(few.end(), jpeg.end() - 2, jpeg.end());
  // Twenty repeats are within the limit, so the file decodes.
  EXPECT_TRUE(DecodeJpegThumbnail(few.data(), few.size(), 100, 75, img));
}

TEST(ShellThumbnails, ProvidersServeOtherFormats) {
  const String dir = NewDir("prov");
  WriteFile(dir + "/pic.xyz", "anything");
  // "anything" matches no decoder's leading bytes and no provider exists yet.
  EXPECT_EQ(ExtractThumbnail(dir + "/pic.xyz", 100, 75), nullptr);
  String asked;
  // The provider returns half the box, so width 50 proves its bitmap is returned as is.
  RegisterThumbnailProvider("*.xyz;*.abc", [&](const String& path, int32_t w, int32_t h) {
    asked = path;
    TThumbImage img;
    img.Width = w / 2;
    img.Height = h / 2;
    img.Bgr.assign(size_t(img.Width) * size_t(img.Height) * 3, 0x80);
    return ThumbImageToBitmap(img);
  });
  HBITMAP b = ExtractThumbnail(dir + "/pic.xyz", 100, 75);
  ASSERT_TRUE(b);
  EXPECT_EQ(asked, dir + "/pic.xyz");
  EXPECT_EQ(FromBitmap(b).W, 50);
  DeleteObject(b);
  ClearThumbnailProviders();
  // After ClearThumbnailProviders the extension has no provider again.
  EXPECT_EQ(ExtractThumbnail(dir + "/pic.xyz", 100, 75), nullptr);
  // The fitting rule: aspect kept, never enlarged.
  int32_t w, h;
  // 400 x 300 fits 100 x 75 exactly. For 300 x 400 the height limits, giving 300*75/400 = 56. 50 x
  // 20 is smaller than the box and kept. 1000 x 1 is width-limited, and its height of 0.1 still
  // comes back as 1.
  ThumbnailFitSize(400, 300, 100, 75, w, h);
  EXPECT_EQ(w * 1000 + h, 100075);
  ThumbnailFitSize(300, 400, 100, 75, w, h);
  EXPECT_EQ(w * 1000 + h, 56075);
  ThumbnailFitSize(50, 20, 100, 75, w, h);
  EXPECT_EQ(w * 1000 + h, 50020);
  ThumbnailFitSize(1000, 1, 100, 75, w, h);
  EXPECT_EQ(w * 1000 + h, 100001);
}
