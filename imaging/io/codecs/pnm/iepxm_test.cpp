/*
 * Tests the PXM reader, writer and content test through in-memory streams. Small helpers join text
 * and bytes, run IEDecodePXM or IEEncodePXM with an abort flag of their own, and read pixels or
 * bits back. Table-driven cases cover the tokenizer, header comments, scaling by the maximum,
 * bilevel rasters, bad and truncated data, declared sizes beyond the data, over-large pictures and
 * headers without end. Writer cases check the header layout and round trips. A conformance suite
 * instance and cross-checks against external command-line tools, required through IE_REQUIRE_TOOL,
 * close the file.
 */
#include "imaging/io/codecs/pnm/iepxm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/conformance.h"
#include "imaging/io/core/testsupport/endlessstream.h"
#include "imaging/io/core/testsupport/pam.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/iemodelinit.h"
#include "platform/rtl/streams.h"

using enum TIEPixelFormat;

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of S with no terminating zero, so a text header and a raster can be joined with the
// operator below.
Bytes B(const std::string& S) { return Bytes(S.begin(), S.end()); }
Bytes operator+(Bytes A, const Bytes& C) {
  A.insert(A.end(), C.begin(), C.end());
  return A;
}
// Reads the pixel straight from the scan line as TRGB, so it only means something for ie24RGB
// bitmaps.
TRGB Px(TIEBitmap& Bm, int32_t X, int32_t Y) { return static_cast<const TRGB*>(Bm.ScanLine(Y))[X]; }
// Bit X of row Y, most significant first, as ie1g rows hold them; the reader sets a bit for white
// in P1 and P4 alike.
bool Bit(TIEBitmap& Bm, int32_t X, int32_t Y) {
  return (static_cast<const uint8_t*>(Bm.ScanLine(Y))[X >> 3] & (0x80 >> (X & 7))) != 0;
}
TRGB Gray(uint8_t G) { return TRGB{G, G, G}; }

// The decoder reports failure only through the abort flag, so success is the flag still clear
// afterwards; a preview stops after the header fields.
bool ReadStream(TStream* Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview = false) {
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  IEDecodePXM(Stream, &Bitmap, Params, progress, Preview);
  return !abort.load();
}

bool Read(const Bytes& Data, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview = false) {
  TCustomMemoryStream s;
  s.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  return ReadStream(&s, Bitmap, Params, Preview);
}

// Ok, when given, receives whether the encoder left the abort flag clear; the bytes written are
// returned either way.
Bytes Write(TIEBitmap& Bitmap, TIOParamsVals& Params, bool* Ok = nullptr) {
  TMemoryStream s;
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  IEEncodePXM(&s, &Bitmap, Params, progress);
  if (Ok) *Ok = !abort.load();
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

// Every content test also checks that IETestPXM seeks back to where it started.
bool TestPxm(const Bytes& Data) {
  TCustomMemoryStream s;
  s.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  const bool r = IETestPXM(&s);
  EXPECT_EQ(s.Position(), 0);
  return r;
}

// Channels derived from x and y so neighbouring pixels differ; the casts wrap larger values, e.g.
// x=2, y=1 gives r=63, g=47, b=26.
void MakeRGB(TIEBitmap& Bm, int32_t W, int32_t H) {
  Bm.Allocate(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      *Bm.PixelRGB(x, y) =
          TRGB{static_cast<uint8_t>(x * 31 + y), static_cast<uint8_t>(y * 47), static_cast<uint8_t>(x * y * 13)};
}

// ---- Tokenizer and test ----------------------------------------------------------------
TEST(Pxm, TokenizerKeepsTrimmedCommentsAndSkipsSeparators) {
  // CR and the blanks around the comment are trimmed; commas and tabs separate because only
  // letters and digits form tokens, and "x" is a token since the tokenizer does not check numbers.
  const Bytes data = B("P6\n#  made here \r\n 2,,3\t255 x");
  TCustomMemoryStream s;
  s.SetPointer(data.data(), static_cast<int64_t>(data.size()));
  std::vector<String> tokens;
  String t;
  for (IEReadPXMToken(&s, t); !t.empty(); IEReadPXMToken(&s, t)) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<String>{"P6", "#made here", "2", "3", "255", "x"}));
}

TEST(Pxm, ContentTest) {
  // The magic and 500 comments use up the content test's 501 tokens before the width is read, so
  // it answers false; the reader counts no tokens and only has the 64 KiB header limit.
  std::string many = "P2\n";
  for (int32_t i = 0; i < 500; ++i) many += "# c\n";
  many += "2 2 255\n0 0 0 0\n";
  const struct {
    const char* Name;
    std::string Data;
    bool Expected;
  } cases[] = {
      {"plain", "P1 2 2\n0101", true},       {"comment before size", "P5\n# x\n3 1 255\n", true},
      {"zero width", "P5 0 1 255\n", false}, {"text width", "P5 ab 1 255\n", false},
      {"P7", "P7 2 2 255\n", false},         {"no height", "P6 4", false},
      {"500 comments", many, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TestPxm(B(c.Data)), c.Expected) << c.Name;
  TIEBitmap b;
  TIOParamsVals p;
  EXPECT_TRUE(Read(B(many), b, p));  // the reader still reads it
  EXPECT_EQ(p.PXMComments.Count(), 500);
}

// ---- Reading ----------------------------------------------------------------------------
TEST(Pxm, ReadingScalesEveryFormatByItsMaximum) {
  // Each case reads without NativePixelFormat, so every one ends as ie24RGB. Worked numbers: at
  // maximum 15 a sample of 7 gives 7 × 255 / 15 = 119, and 200 is clamped to 15 and gives 255. At
  // maximum 4095 the sample 0x0800 gives 2048 × 65535 / 4095 = 32775, whose high byte is 128. TRGB
  // lists blue first, so a stored 15, 7, 0 becomes {0, 119, 255}.
  const struct {
    const char* Name;
    Bytes Data;
    int32_t Bits, Samples;
    TRGB First, Second;
  } cases[] = {
      {"P6 255", B("P6 2 1 255\n") + Bytes{1, 2, 3, 4, 5, 6}, 8, 3, TRGB{3, 2, 1}, TRGB{6, 5, 4}},
      {"P5 15", B("P5 2 1 15\n") + Bytes{15, 7}, 8, 1, Gray(255), Gray(119)},
      {"P5 above max", B("P5 2 1 15\n") + Bytes{200, 0}, 8, 1, Gray(255), Gray(0)},
      {"P6 15", B("P6 2 1 15\n") + Bytes{15, 7, 0, 1, 2, 3}, 8, 3, TRGB{0, 119, 255}, TRGB{51, 34, 17}},
      {"P6 4095", B("P6 2 1 4095\n") + Bytes{0x0F, 0xFF, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0x0F, 0xFF}, 16, 3,
       TRGB{0, 128, 255}, TRGB{255, 0, 0}},
      {"P6 65535 high byte", B("P6 1 2 65535\n") + Bytes{0x12, 0x34, 0xAB, 0xCD, 0x01, 0x00, 0, 0, 0, 0, 0, 0}, 16, 3,
       TRGB{0x01, 0xAB, 0x12}, TRGB{0, 0, 0}},
      {"P5 16-bit", B("P5 2 1 1023\n") + Bytes{0x03, 0xFF, 0x02, 0x00}, 16, 1, Gray(255), Gray(128)},
      {"P2 comment in raster", B("P2 2 1 100\n50 # note\n25"), 8, 1, Gray(127), Gray(63)},
      {"P3", B("P3 2 1 10\n10 5 0 1 2 3"), 8, 3, TRGB{0, 127, 255}, TRGB{76, 51, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(c.Data, b, p));
    EXPECT_EQ(p.BitsPerSample, c.Bits);
    EXPECT_EQ(p.SamplesPerPixel, c.Samples);
    ASSERT_EQ(b.PixelFormat(), ie24RGB);
    EXPECT_EQ(Px(b, 0, 0), c.First);
    // The second pixel lies along the row for the two-wide cases and below the first for the 1 × 2
    // one.
    EXPECT_EQ(p.Width == 2 ? Px(b, 1, 0) : Px(b, 0, 1), c.Second);
  }
}

// With NativePixelFormat a maximum above 255 keeps 16 bits: 4095 becomes 65535 and 2048 becomes
// 32775. At maximum 65535 the big-endian samples come through unchanged.
TEST(Pxm, NativeSixteenBitFormats) {
  TIOParamsVals p;
  p.NativePixelFormat = true;
  TIEBitmap b;
  ASSERT_TRUE(Read(B("P5 2 1 4095\n") + Bytes{0x0F, 0xFF, 0x08, 0x00}, b, p));
  ASSERT_EQ(b.PixelFormat(), ie16g);
  EXPECT_EQ(b.GetPixel16(0, 0), 65535);
  EXPECT_EQ(b.GetPixel16(1, 0), 2048 * 65535 / 4095);
  ASSERT_TRUE(Read(B("P6 1 1 65535\n") + Bytes{0x12, 0x34, 0xAB, 0xCD, 0x01, 0x00}, b, p));
  ASSERT_EQ(b.PixelFormat(), ieRGB48);
  const TRGB48 v = b.GetPixelRGB48(0, 0);
  EXPECT_EQ(v.r, 0x1234);
  EXPECT_EQ(v.g, 0xABCD);
  EXPECT_EQ(v.b, 0x0100);
}

TEST(Pxm, BilevelRastersAndComments) {
  TIEBitmap b;
  TIOParamsVals p;
  // In P1 a "0" is white and sets the bit; "#second  " shows the trim at the end of a comment.
  ASSERT_TRUE(Read(B("P1\n# first\n#second  \n2 2\n0 1\n1 0\n"), b, p));
  ASSERT_EQ(b.PixelFormat(), ie1g);
  EXPECT_TRUE(Bit(b, 0, 0));  // 0 is white
  EXPECT_FALSE(Bit(b, 1, 0));
  EXPECT_FALSE(Bit(b, 0, 1));
  EXPECT_TRUE(Bit(b, 1, 1));
  ASSERT_EQ(p.PXMComments.Count(), 2);
  EXPECT_EQ(p.PXMComments.Strings(0), "first");
  EXPECT_EQ(p.PXMComments.Strings(1), "second");

  // Ten pixels take two bytes. P4 bytes are inverted, so 0x80 makes pixel 0 black (bit clear). In
  // the second byte 0x40 is pixel 9, black too. The decoder clears PXMComments first, so the
  // reused params do not pile up.
  ASSERT_TRUE(Read(B("P4 10 1\n") + Bytes{0x80, 0x40}, b, p));  // 1 is black
  EXPECT_FALSE(Bit(b, 0, 0));
  EXPECT_TRUE(Bit(b, 1, 0));
  EXPECT_FALSE(Bit(b, 9, 0));
  EXPECT_EQ(p.BitsPerSample, 1);
}

// Reasons in order: no magic; maximum 0; "x" gives -1; raw maximum above 65535; P7 is no kind;
// header ends before the height; 60000 × 60000 × 3 bytes is too large; P2 short reaches one row of
// two samples but lacks the second sample.
TEST(Pxm, BadHeadersAndTruncationSetTheFlag) {
  const struct {
    const char* Name;
    Bytes Data;
  } cases[] = {
      {"empty", Bytes{}},
      {"maxval 0", B("P5 2 1 0\n") + Bytes{0, 0}},
      {"maxval text", B("P2 2 1 x\n1 1")},
      {"P6 above 65535", B("P6 1 1 70000\n") + Bytes(6, 0)},
      {"P7", B("P7 1 1 255\n") + Bytes(3, 0)},
      {"no height", B("P5 2")},
      {"huge", B("P6 60000 60000 255\n") + Bytes(6, 0)},
      {"P2 short", B("P2 2 1 100\n100")},
  };
  for (const auto& c : cases) {
    TIEBitmap b;
    TIOParamsVals p;
    EXPECT_FALSE(Read(c.Data, b, p)) << c.Name;
  }
  TIEBitmap b;
  TIOParamsVals p;
  // The 2 × 2 P6 needs 12 bytes but gets 7. Room per row is 6 and the rows reached are (7 + 5) / 6
  // = 2, so row 1 gets one byte, 9, as its first sample, shown blue-first as {0, 0, 9}, and the
  // rest stays zero.
  EXPECT_FALSE(Read(B("P6 2 2 255\n") + Bytes{9, 9, 9, 9, 9, 9, 9}, b, p));
  EXPECT_EQ(Px(b, 0, 1), (TRGB{0, 0, 9}));
  EXPECT_EQ(Px(b, 1, 1), (TRGB{0, 0, 0}));
}

// A raw map declaring far more than its data: refused before any room is
// made when the data cannot fill one row, else given room for the rows the
// data reaches only, and failed for the rest.
TEST(Pxm, DeclaredSizesBeyondTheDataMakeNoRoomForThem) {
  // Third case: rows of 78000 bytes and 156001 bytes of data reach (156001 + 77999) / 78000 = 3
  // rows. Fourth: one 16-bit gray row of 52000 bytes is exactly one row.
  const struct {
    const char* Name;
    Bytes Data;
    int32_t Rows;  // the rows given room; 0: none
  } cases[] = {
      {"22 bytes declaring 300,000,000 x 2", B("P6 300000000 2 255\n") + Bytes(3, 7), 0},
      {"bilevel of 2^30 pixels a row", B("P4 1073741824 8\n") + Bytes(100, 7), 0},
      {"two rows and a byte of 26000 x 26000", B("P6 26000 26000 255\n") + Bytes(2 * 78000 + 1, 7), 3},
      {"one 16-bit row of 26000 x 26000", B("P5 26000 26000 65535\n") + Bytes(52000, 7), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    TIOParamsVals p;
    EXPECT_FALSE(Read(c.Data, b, p));
    EXPECT_EQ(b.Height(), c.Rows);
    if (b.Height() > 0) {
      // Row 0 came from the data; bytes of 7 stay nonzero after scaling in every format here.
      EXPECT_NE(Px(b, 0, 0), Gray(0));
    }
  }
}

// A plain raster gives room only to the rows its data can reach: each
// sample is at least a byte, and a gray or colour one a separator too but
// the last. Data that cannot fill one row is refused before any room is
// made; one that ends early keeps the rows it reached and is damaged.
TEST(Pxm, PlainRastersAreBoundedByTheirData) {
  // For P2 and P3 the reach is (bytes + 1) / 2 samples. "1 2" is 3 bytes, reaching 2 of a 3-sample
  // row, so it is refused. "1 2 3" reaches 3, giving (3 + 1) / 2 = 2 rows, but the fourth sample
  // is missing. P1 counts one byte per sample.
  const struct {
    const char* Name;
    std::string Data;
    int32_t Rows;  // the rows given room; 0: none
    bool Loads;
  } cases[] = {
      {"25 bytes of P3 declaring 26000 x 26000", "P3 26000 26000 255\n0 0 0\n", 0, false},
      {"21 bytes of P2 declaring 26000 x 26000", "P2 26000 26000 255\n0\n", 0, false},
      {"21 bytes of P2 declaring 41000 x 17000", "P2 41000 17000 255\n7\n", 0, false},
      {"P1 of one sample declaring 26000 x 26000", "P1 26000 26000\n0", 0, false},
      {"P2 one byte short of a row", "P2 3 2 255\n1 2", 0, false},
      {"P2 one sample short", "P2 2 2 255\n1 2 3", 2, false},
      {"P2 one row of two", "P2 2 2 255\n1 2\n", 1, false},
      {"P3 a pixel short", "P3 1 2 255\n1 2 3 4 5", 2, false},
      {"P1 one sample short", "P1 2 2\n010", 2, false},
      {"P2 last sample without separator", "P2 2 2 255\n1 2 3 4", 2, true},
      {"P3 last sample without separator", "P3 1 1 255\n1 2 3", 1, true},
      {"P1 without separators", "P1 2 2\n0101", 2, true},
      {"P2 comments between samples", "P2 2 1 255\n1 # one\n# two\n2", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    TIOParamsVals p;
    EXPECT_EQ(Read(B(c.Data), b, p), c.Loads);
    EXPECT_EQ(b.Height(), c.Rows);
    // Damaged data only sets the abort flag; LoadFailure text comes from IETooLarge, checked in
    // the next test.
    EXPECT_EQ(p.LoadFailure, "");  // damaged, as a raw raster cut short: the caller says so
    if (c.Loads && b.PixelFormat() == ie24RGB) {
      EXPECT_EQ(Px(b, 0, 0).r, 1);
    }
  }
}

// Pictures over 2,147,483,647 bytes, with sides near 2^31 that multiply
// beyond 64 bits of signed bytes among them: refused from the header in the
// words every reader uses, in a preview too.
TEST(Pxm, PicturesOverTwoGigabytesAreRefusedByName) {
  // The header check multiplies width by height in 64 bits and compares with 2147483647 / bytes
  // per pixel, so even 2147483647 squared cannot overflow. 40000 × 20000 = 800,000,000 exceeds
  // 715,827,882 for 3-byte pixels. The check comes before the preview return, so a preview is
  // refused too.
  const struct {
    const char* Name;
    std::string Header;
    bool Native;
    int64_t Width, Height;
  } cases[] = {
      {"P6 of 40000 x 20000", "P6 40000 20000 255\n", false, 40000, 20000},
      {"P6 of 2147483647 square", "P6 2147483647 2147483647 255\n", false, 2147483647, 2147483647},
      {"P6 16-bit native", "P6 2147483647 2147483647 65535\n", true, 2147483647, 2147483647},
      {"P5 16-bit native, one row", "P5 1073741824 1 65535\n", true, 1073741824, 1},
      {"P3 of 2147483647 x 2", "P3 2147483647 2 255\n", false, 2147483647, 2},
      {"P4 of 2147483647 square", "P4 2147483647 2147483647\n", false, 2147483647, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool preview : {true, false}) {
      TIEBitmap b;
      TIOParamsVals p;
      p.NativePixelFormat = c.Native;
      EXPECT_FALSE(Read(B(c.Header) + Bytes(8, 1), b, p, preview));
      EXPECT_EQ(p.LoadFailure, IETooLargeText("PXM", c.Width, c.Height));
      EXPECT_EQ(b.Height(), 0);
    }
  }
}

// A '#' ends the token before it and starts a comment to the end of its
// line wherever it stands in the header; a raw raster then starts on the
// next line. A '#' among a raw raster's bytes is a sample.
TEST(Pxm, ACommentEndsTheTokenBeforeIt) {
  // "4#1": the token "4" ends at the '#', which is put back and read as the comment "#1". After
  // the last header token a put-back '#' makes the header reader take the whole comment line, so
  // the raster starts after it. Once the raster begins a '#' is just the byte 35; at maximum 255
  // it stays 35. A P4 zero byte inverts to white.
  const struct {
    const char* Name;
    Bytes Data;
    int32_t Width, Height;
    std::vector<String> Comments;
    uint8_t First;
  } cases[] = {
      {"after the width", B("P5 4#1\n3 255\n") + Bytes(12, 9), 4, 3, {"1"}, 9},
      {"after the magic", B("P5#x\n4 3 255\n") + Bytes(12, 9), 4, 3, {"x"}, 9},
      {"after the maximum", B("P5 4 3 255# raster below\n") + Bytes(12, 9), 4, 3, {"raster below"}, 9},
      {"after the height of a bitmap", B("P4 8 3#c\n") + Bytes(3, 0), 8, 3, {"c"}, 255},
      {"a raw sample of 35", B("P5 1 1 255\n#"), 1, 1, {}, 35},
      {"plain after the height", B("P2 2 1#c\n255 4 5"), 2, 1, {"c"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(c.Data, b, p));
    EXPECT_EQ(p.Width, c.Width);
    EXPECT_EQ(p.Height, c.Height);
    std::vector<String> comments;
    for (int32_t i = 0; i < p.PXMComments.Count(); ++i) comments.push_back(p.PXMComments.Strings(i));
    EXPECT_EQ(comments, c.Comments);
    if (b.PixelFormat() == ie1g) {
      EXPECT_EQ(Bit(b, 0, 0), c.First != 0);
    } else {
      EXPECT_EQ(Px(b, 0, 0), Gray(c.First));
    }
  }
  // The public tokenizer behaves the same on a bare stream, putting the '#' back by seeking one
  // byte.
  TCustomMemoryStream s;
  const Bytes data = B("4#1\n3");
  s.SetPointer(data.data(), static_cast<int64_t>(data.size()));
  std::vector<String> tokens;
  String t;
  for (IEReadPXMToken(&s, t); !t.empty(); IEReadPXMToken(&s, t)) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<String>{"4", "#1", "3"}));
  EXPECT_TRUE(TestPxm(B("P5 4#1\n3 255\n")));
}

// A header that never ends, on a device or in a huge file, is refused on
// the head of the stream by the test and by the reader alike.
TEST(Pxm, AHeaderWithoutEndIsRefusedOnAHead) {
  // Both the content test and the reader stop handing out header bytes after 64 KiB. With one 64
  // KiB buffer read ahead, the stream is never drained toward its end, which the 1 MiB bound
  // checks.
  const struct {
    const char* Name;
    std::string Head, Pattern;
  } cases[] = {
      {"blanks before the magic", "", " "},
      {"blanks after the magic", "P5", "\n"},
      {"a comment that never ends", "P5 # ", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const int64_t size : {int64_t(0), int64_t(1) << 30}) {
      TEndlessStream test(c.Head, c.Pattern, size);
      EXPECT_FALSE(IETestPXM(&test));
      EXPECT_LE(test.Delivered(), int64_t(1) << 20);
      TEndlessStream read(c.Head, c.Pattern, size);
      TIEBitmap b;
      TIOParamsVals p;
      EXPECT_FALSE(ReadStream(&read, b, p));
      EXPECT_LE(read.Delivered(), int64_t(1) << 20);
    }
  }
}

// ---- Writing -----------------------------------------------------------------------------
TEST(Pxm, WriterHeaderLayoutAndCases) {
  // Passing through ie8g makes every channel equal, so AllGray allows P5. The header is the magic
  // and a space, each comment on a line of its own, then sizes and maximum. Equal channels survive
  // (21r + 71g + 8b) / 100 exactly, since the weights sum to 100.
  IEInitImageModel();  // the writer converts through the colour-depth routines
  TIEBitmap rgb, grayImage;
  MakeRGB(rgb, 3, 2);
  grayImage.Assign(&rgb);
  grayImage.ConvertFormat(ie8g);
  grayImage.ConvertFormat(ie24RGB);
  TIOParamsVals p;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.PXMComments.Add("c");
  const Bytes gray = Write(grayImage, p);
  const std::string head = "P5 \n# c\n3 2 255\n";
  ASSERT_EQ(std::string(gray.begin(), gray.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(gray.back(), Px(grayImage, 2, 1).r);
  const TRGB s = Px(rgb, 2, 1);
  // 8 bits of one sample with colours in the image (a palette source) stay
  // colour.
  const Bytes colour = Write(rgb, p);
  ASSERT_EQ(std::string(colour.begin(), colour.begin() + 3), "P6 ");
  EXPECT_EQ(Bytes(colour.end() - 3, colour.end()), (Bytes{s.r, s.g, s.b}));

  // Raster sizes: P4 rows of 3 pixels take (3 + 7) / 8 = 1 byte, so 2 in all; 16-bit P6 takes 3 ×
  // 6 × 2 = 36; 8-bit P6 takes 18. ie8g with 8 × 3 and the 5 × 2 request both end as P6 at 255.
  const struct {
    const char* Name;
    int32_t Bits, Samples;
    TIEPixelFormat Format;
    const char* Head;
    size_t RasterBytes;
  } cases[] = {
      {"P4 from 24-bit", 1, 1, ie24RGB, "P4 3 2\n", 2},  {"P4 from ie1g", 8, 3, ie1g, "P4 3 2\n", 2},
      {"P6 wide", 16, 3, ie24RGB, "P6 3 2 65535\n", 36}, {"P6 deep", 8, 3, ieRGB48, "P6 3 2 65535\n", 36},
      {"P6 from ie8g", 8, 3, ie8g, "P6 3 2 255\n", 18},  {"otherwise P6", 5, 2, ie24RGB, "P6 3 2 255\n", 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    b.Assign(&rgb);
    if (c.Format != ie24RGB) b.ConvertFormat(c.Format);
    TIOParamsVals q;
    q.BitsPerSample = c.Bits;
    q.SamplesPerPixel = c.Samples;
    bool ok = false;
    const Bytes out = Write(b, q, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(out.size(), std::strlen(c.Head) + c.RasterBytes);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(std::strlen(c.Head))), c.Head);
    TIEBitmap back;
    TIOParamsVals r;
    ASSERT_TRUE(Read(out, back, r));
    // The wide form writes each byte twice (v × 257); the reader scales by 65535 and keeps the
    // high byte, giving v back exactly.
    if (std::string(c.Name) == "P6 wide") {
      EXPECT_EQ(Px(back, 2, 1), s);
    }
  }
}

TEST(Pxm, RoundTripsKeepPixels) {
  TIEBitmap rgb, back;
  MakeRGB(rgb, 7, 5);
  TIOParamsVals p, q;
  ASSERT_TRUE(Read(Write(rgb, p), back, q));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(Px(back, x, y), Px(rgb, x, y));

  TIEBitmap bw, bwBack;
  // Every third pixel of the middle row is set across an 11-pixel width, so the unused bits of the
  // last byte are also covered.
  bw.Allocate(11, 3, ie1g);
  for (int32_t x = 0; x < 11; x += 3) static_cast<uint8_t*>(bw.ScanLine(1))[x >> 3] |= uint8_t(0x80 >> (x & 7));
  ASSERT_TRUE(Read(Write(bw, p), bwBack, q));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 11; ++x) ASSERT_EQ(Bit(bwBack, x, y), Bit(bw, x, y));
}

// ---- Conformance ---------------------------------------------------------------------------
void ReadForSuite(TStream* S, TIEBitmap* Bm, TIOParamsVals& P, TIECodecProgress& Pr, bool Preview) {
  IEDecodePXM(S, Bm, P, Pr, Preview);
}

// Valid is the header and a 4 × 3 raster of PixelBytes per pixel. A row counts as reached when the
// cut leaves more than the header and all rows before it, e.g. "P6 4 3 255\n" is 11 bytes, so row
// 1 needs a cut past 11 + 12 = 23.
TIECodecConformanceCase PxmCase(const char* Name, const std::string& Head, int32_t Bits, int32_t Samples,
                                size_t PixelBytes) {
  TIECodecConformanceCase c;
  c.Name = Name;
  c.Read = ReadForSuite;
  c.Valid = B(Head);
  for (size_t i = 0; i < 4 * 3 * PixelBytes; ++i) c.Valid.push_back(static_cast<uint8_t>(i * 7 + 1));
  c.Width = 4;
  c.Height = 3;
  c.BitsPerSample = Bits;
  c.SamplesPerPixel = Samples;
  c.CutOutcome = TIECutOutcome::AbortOrPartial;
  const size_t head = Head.size();
  c.RowReached = [head, PixelBytes](int32_t Row, size_t Cut) {
    return Cut > head + static_cast<size_t>(Row) * 4 * PixelBytes;
  };
  return c;
}

// The second case is 16-bit gray with a header comment, read as ie24RGB since NativePixelFormat is
// not set.
INSTANTIATE_TEST_SUITE_P(Pxm, TIECodecConformance,
                         ::testing::Values(PxmCase("P6", "P6 4 3 255\n", 8, 3, 3),
                                           PxmCase("P5wide", "P5\n# c\n4 3 65535\n", 16, 1, 2)),
                         IECodecConformanceName);

// ---- Cross-checks ---------------------------------------------------------------------------
TEST(PxmXcheck, ToolFixturesLoadScaled) {
  IE_REQUIRE_TOOL("pamdepth", "netpbm");
  IE_REQUIRE_TOOL("pamtopnm", "netpbm");
  IE_REQUIRE_TOOL("convert", "imagemagick");
  TIETempDir dir;
  TIEBitmap src;
  MakeRGB(src, 9, 6);
  const std::string ppm = dir.File("src.ppm");
  ASSERT_TRUE(IEWriteBytesFile(ppm, FormatPnmOf(BitmapToPam(src))));
  const struct {
    const char* Name;
    std::vector<std::string> Argv;
    // Allowed error per channel: a maximum of 15 leaves steps of 17 in 0..255 and the reader
    // rounds down, so exact values are not expected; 4095 allows 1.
    int32_t Tolerance;
  } cases[] = {
      {"plain", {"pamtopnm", "-plain", ppm}, 0},
      {"depth 15", {"pamdepth", "15", ppm}, 9},
      {"depth 4095", {"pamdepth", "4095", ppm}, 1},
      {"magick 16", {"convert", ppm, "-depth", "16", "PPM:-"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TIEToolRun run = IERunTool(c.Argv);
    ASSERT_EQ(run.ExitStatus, 0);
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(run.Output, b, p));
    ASSERT_EQ(b.PixelFormat(), ie24RGB);
    int32_t worst = 0;
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        const TRGB a = Px(b, x, y), e = Px(src, x, y);
        worst = std::max({worst, std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b)});
      }
    EXPECT_LE(worst, c.Tolerance);
  }
}

TEST(PxmXcheck, PamfileAcceptsOurOutput) {
  IEInitImageModel();  // the writer converts through the colour-depth routines
  IE_REQUIRE_TOOL("pamfile", "netpbm");
  TIETempDir dir;
  TIEBitmap src;
  MakeRGB(src, 5, 4);
  const struct {
    int32_t Bits, Samples;
    const char* Kind;
  } cases[] = {{1, 1, "PBM"}, {8, 1, "PPM"}, {8, 3, "PPM"}, {16, 3, "PPM"}};
  for (const auto& c : cases) {
    TIOParamsVals p;
    p.BitsPerSample = c.Bits;
    p.SamplesPerPixel = c.Samples;
    p.PXMComments.Add("made by a test");
    const std::string file = dir.File("out.pnm");
    ASSERT_TRUE(IEWriteBytesFile(file, Write(src, p)));
    const TIEToolRun run = IERunTool({"pamfile", file});
    ASSERT_EQ(run.ExitStatus, 0) << c.Kind;
    const std::string text(run.Output.begin(), run.Output.end());
    EXPECT_NE(text.find(c.Kind), std::string::npos) << text;
    EXPECT_NE(text.find("5 by 4"), std::string::npos) << text;
  }
}

}  // namespace
