// Where a JPEG picture held in metadata ends: at its last coded byte, or
// through EOI where that follows at once; never over the bytes after it
// that a missing EOI leaves open to its markers. Only a picture the decoder
// reads whole, within the work its bytes warrant, is measured.
#include "imaging/io/codecs/exif/iepictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "imaging/io/codecs/exif/pictures_testing.h"
#include "imaging/io/codecs/jpeg/jpeg_testing.h"

namespace {

std::string Picture(bool Progressive) {
  TIEBitmap bitmap;
  jpegtest::MakePicture(bitmap, 72, 40);
  const jpegtest::Bytes data = jpegtest::Encode(bitmap, [Progressive](TIOParamsVals& P) {
                                 P.JPEGProgressive = Progressive;
                                 P.JPEGMetadata = TIEJPEGMetadata::jmNone;
                               }).Data;
  return std::string(data.begin(), data.end());
}

// A smooth progressive picture: flat, or a gradient across it; few bytes
// for the blocks each of its scans passes over.
std::string Smooth(int32_t W, int32_t H, bool Gradient, int32_t Quality) {
  TIEBitmap bitmap;
  jpegtest::MakeFlat(bitmap, W, H, 40, 90, 160);
  for (int32_t y = 0; Gradient && y < H; ++y)
    for (int32_t x = 0; x < W; ++x) *bitmap.PixelRGB(x, y) = TRGB{uint8_t(255 * x / W), uint8_t(255 * y / H), 200};
  const jpegtest::Bytes data = jpegtest::Encode(bitmap, [Quality](TIOParamsVals& P) {
                                 P.JPEGProgressive = true;
                                 P.JPEGQuality = Quality;
                                 P.JPEGMetadata = TIEJPEGMetadata::jmNone;
                               }).Data;
  return std::string(data.begin(), data.end());
}

int64_t Length(const std::string& Bytes) {
  return IEJPEGPictureLength(reinterpret_cast<const uint8_t*>(Bytes.data()), int64_t(Bytes.size()));
}

TEST(IoExifPictures, APictureEndsAtItsLastCodedByte) {
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const std::string whole = Picture(progressive);
    const std::string coded = whole.substr(0, whole.size() - 2);  // without EOI
    const int64_t size = int64_t(whole.size());
    const std::string few = picturetest::ManyScans(72, 40, 20);
    const struct {
      const char* Name;
      std::string Bytes;
      int64_t Expected;
    } cases[] = {
        {"whole", whole, size},
        {"whole, bytes after", whole + "Kept value", size},
        {"no EOI, text after", coded + "Kept value", size - 2},
        {"no EOI, a stuffed FF after", coded + std::string("\xFF\x00Kept", 6), size - 2},
        {"no EOI, at the end", coded, size - 2},
        {"bytes before EOI", coded + "Kept value\xFF\xD9", size - 2},
        // The decoder does not read these whole: their end is not known.
        {"cut short, text after", whole.substr(0, whole.size() - 40) + "Kept value", 0},
        {"arithmetic", picturetest::Arithmetic(whole), 0},
        {"many scans", picturetest::ManyScans(512, 512, 2000), 0},
        {"a few scans repeated", few, int64_t(few.size())},
        {"only SOI", std::string("\xFF\xD8\xFF\xFE", 4), 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      EXPECT_EQ(Length(c.Bytes), c.Expected);
    }
  }
}

TEST(IoExifPictures, OnlyThePicturesOwnBytesGo) {
  const std::string whole = Picture(false);
  const std::string coded = whole.substr(0, whole.size() - 2);
  EXPECT_EQ(IEWithoutJPEGPictures("Kept before" + coded + "Kept after"), "Kept beforeKept after");
  EXPECT_EQ(IEWithoutJPEGPictures("Kept before" + whole + "Kept after" + coded), "Kept beforeKept after");
}

// However few bytes a smooth progressive picture has for its frame, the
// decoder reads it whole within what its frame warrants: it is measured,
// and the text after it in a comment stays.
TEST(IoExifPictures, ASmoothProgressivePictureIsMeasuredWhole) {
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {{"flat 640 x 480", Smooth(640, 480, false, 90)},
               {"flat 1920 x 1080", Smooth(1920, 1080, false, 90)},
               {"gradient 1024 x 768 at 75", Smooth(1024, 768, true, 75)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Length(c.Bytes), int64_t(c.Bytes.size()));
    EXPECT_EQ(IEWithoutJPEGPictures("Kept before" + c.Bytes + "Kept after"), "Kept beforeKept after");
  }
}

// A picture the decoder cannot read whole is still a picture; where it ends
// is not known, so the rest of the bytes may be its.
TEST(IoExifPictures, APictureWhoseEndIsNotKnownTakesTheRest) {
  const std::string whole = Picture(false), cut = whole.substr(0, whole.size() - 40);
  EXPECT_TRUE(IEHoldsJPEGPicture("Kept before" + cut + "Kept after"));
  EXPECT_EQ(IEWithoutJPEGPictures("Kept before" + cut + "Kept after"), "Kept before");
}

// A scan's set-up costs the decoder as much as a hundred of the blocks it
// passes over: a picture of many scans over a one-block frame spends its
// budget by its scans, as it spends its time.
TEST(IoExifPictures, EachScanDrawsItsSetUpFromTheBudget) {
  constexpr int32_t kScans = 2000;
  const std::string tiny = picturetest::ManyScans(8, 8, kScans);
  TIEMeasureBudget budget(int64_t(tiny.size()));
  const TIEPictureExtent e =
      TIEPictureMeasure(budget).Extent(reinterpret_cast<const uint8_t*>(tiny.data()), int64_t(tiny.size()), 0);
  EXPECT_EQ(e.End, TIEPictureEnd::peWhole);
  EXPECT_GE(budget.Spent(), int64_t(kScans) * 100);
}

// However much a file's budget holds, one decode stops where its picture's
// bytes and frame warrant: a picture of many tiny scans over a large frame
// gives no answer for a small part of what passing over them all costs.
TEST(IoExifPictures, OneDecodeStopsWithinWhatItsPictureWarrants) {
  constexpr int32_t kSide = 1024, kScans = 2000;
  const std::string many = picturetest::ManyScans(kSide, kSide, kScans);
  TIEMeasureBudget budget(int64_t(64) << 20);
  const TIEPictureExtent e =
      TIEPictureMeasure(budget).Extent(reinterpret_cast<const uint8_t*>(many.data()), int64_t(many.size()), 0);
  EXPECT_EQ(e.End, TIEPictureEnd::peUnknown);
  const int64_t frame = 3 * (kSide / 8) * (kSide / 8);  // three components, none subsampled, at the most
  EXPECT_LE(budget.Spent(), 1024 + 32 * std::max(int64_t(many.size()), frame));
}

}  // namespace
