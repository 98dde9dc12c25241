/*
 * Runs a codec reader over bytes in memory and checks it against one case's expectations, as a
 * parameterised GoogleTest suite. IERunReader is the single harness: it wraps an exact copy of the
 * bytes in a memory stream and hands the reader a progress record with a fresh abort flag and an
 * optional recording handler. It turns any exception that escapes into fields of the result. The
 * helpers in the anonymous namespace derive inputs from the case (foreign data, cut points) and
 * flatten bitmaps into comparable bytes. Every test runs the case's Prepare on each record before
 * reading into it.
 */
#include "imaging/io/core/testsupport/conformance.h"

#include <algorithm>
#include <exception>
#include <string>

#include "imaging/io/contract/ieparams.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/streams.h"

// Lets a test binary link this suite without instantiating it; otherwise GoogleTest reports the
// uninstantiated parameterised suite as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TIECodecConformance);

TIEReadResult IERunReader(TIEReadProc Read, const std::vector<uint8_t>& Bytes, TIEBitmap& Bitmap, TIOParamsVals& Params,
                          bool Preview, bool WithHandler, int32_t AbortAtReport) {
  TIEReadResult result;
  // An exact-size copy: a read past the end lands outside the allocation.
  const std::vector<uint8_t> data(Bytes);
  TCustomMemoryStream stream;
  // data() of an empty vector need not be null, so the empty case passes nullptr with size 0
  // explicitly.
  stream.SetPointer(data.empty() ? nullptr : data.data(), static_cast<int64_t>(data.size()));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  if (WithHandler) {
    // The handler captures result and abort by reference, so they must outlive Read. With
    // AbortAtReport 3, the flag is set when the third percentage is appended.
    progress.Event = [&result, &abort, AbortAtReport](TObject*, int32_t Per) {
      result.Percents.push_back(Per);
      if (AbortAtReport > 0 && static_cast<int32_t>(result.Percents.size()) == AbortAtReport)
        abort.store(true, std::memory_order_relaxed);
    };
  }
  // Both handlers turn a throwing reader into Threw and a message, so one bad case cannot end the
  // test binary.
  try {
    Read(&stream, &Bitmap, Params, progress, Preview);
  } catch (const std::exception& e) {
    result.Threw = true;
    result.Exception = e.what();
  } catch (...) {
    result.Threw = true;
    result.Exception = "non-standard exception";
  }
  // Read after the call returns, so a flag set by the reader itself or by the handler is reported
  // the same way, even when Read threw.
  result.Aborted = abort.load(std::memory_order_relaxed);
  return result;
}

std::string IECodecConformanceName(const ::testing::TestParamInfo<TIECodecConformanceCase>& Info) {
  // An empty Name gives "Case0", "Case1" and so on by parameter index.
  return Info.param.Name.empty() ? "Case" + std::to_string(Info.index) : Info.param.Name;
}

namespace {

std::vector<uint8_t> Bytes(const std::string& S) { return std::vector<uint8_t>(S.begin(), S.end()); }

std::vector<std::vector<uint8_t>> ForeignInputs(const TIECodecConformanceCase& Case) {
  // Starts with one empty input, so the empty stream is tried even when DefaultForeign is false.
  std::vector<std::vector<uint8_t>> inputs{{}};
  if (Case.DefaultForeign) {
    inputs.push_back({0x00});
    inputs.push_back(Bytes("This is plain text and no picture at all.\nSecond line of it.\n"));
    // Each of these signature inputs is padded to 32 bytes in all: 8+24, 6+26, 4+28 and 9+23.
    inputs.push_back(Bytes(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\x01')));
    inputs.push_back(Bytes("GIF89a" + std::string(26, '\x02')));
    inputs.push_back(Bytes(std::string("\xFF\xD8\xFF\xE0", 4) + std::string(28, '\x03')));
    inputs.push_back(Bytes(std::string("%PDF-1.4\n", 9) + std::string(23, '\x04')));
    // Noise from a fixed linear congruential sequence.
    std::vector<uint8_t> noise(96);
    // A fixed seed gives the same 96 bytes on every run, so a failure on noise reproduces; each
    // byte takes bits 16 to 23 of the state.
    uint32_t seed = 12345;
    for (uint8_t& b : noise) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 16);
    }
    inputs.push_back(noise);
  }
  for (const auto& f : Case.Foreign) inputs.push_back(f);
  return inputs;
}

std::vector<size_t> CutSizes(const TIECodecConformanceCase& Case) {
  // Cut sizes supplied by the case are returned as given, without sorting or filtering.
  if (!Case.CutSizes.empty()) return Case.CutSizes;
  const size_t n = Case.Valid.size();
  // For n = 40 this yields 0, 1, 8, 10, 20, 30, 39; for n = 6, 8 is dropped and the duplicate 1
  // removed, leaving 0, 1, 3, 4, 5. When n is 0, n - 1 wraps, and the filter below drops every
  // entry.
  std::vector<size_t> cuts{0, 1, 8, n / 4, n / 2, n * 3 / 4, n - 1};
  cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [n](size_t c) { return c >= n; }), cuts.end());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

void Prepare(const TIECodecConformanceCase& Case, TIOParamsVals& Params) {
  if (Case.Prepare) Case.Prepare(Params);
}

// Whole rows of pixel bytes, padding excluded.
size_t PixelBytes(TIEBitmap& Bitmap) {
  return static_cast<size_t>(IEBitmapRowLen(Bitmap.Width(), IEBitsPerPixel(Bitmap.PixelFormat()), 8));
}

std::vector<uint8_t> Pixels(TIEBitmap& Bitmap) {
  std::vector<uint8_t> out;
  // Two empty bitmaps therefore compare equal as empty vectors.
  if (Bitmap.IsEmpty()) return out;
  const size_t rowBytes = PixelBytes(Bitmap);
  for (int32_t y = 0; y < Bitmap.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

std::string Describe(const TIEReadResult& R) {
  return R.Threw ? "threw: " + R.Exception : (R.Aborted ? "flag set" : "flag clear");
}

}  // namespace

TEST_P(TIECodecConformance, PreviewFillsTheRecordAndLeavesTheBitmap) {
  const TIECodecConformanceCase& c = GetParam();
  TIEBitmap bitmap;
  bitmap.Allocate(3, 2, TIEPixelFormat::ie24RGB);
  // Each 3-pixel 24-bit row is 9 bytes; the pattern makes any write by a preview read show up as a
  // difference.
  for (int32_t y = 0; y < 2; ++y) std::fill_n(static_cast<uint8_t*>(bitmap.ScanLine(y)), 9, uint8_t(0x5A));
  const std::vector<uint8_t> before = Pixels(bitmap);
  TIOParamsVals params;
  Prepare(c, params);
  // Zeroed after Prepare, so the expected values can only come from the reader.
  params.Width = params.Height = 0;
  params.BitsPerSample = params.SamplesPerPixel = 0;

  const TIEReadResult r = IERunReader(c.Read, c.Valid, bitmap, params, true);
  ASSERT_FALSE(r.Threw) << r.Exception;
  EXPECT_FALSE(r.Aborted);
  EXPECT_EQ(params.Width, c.Width);
  EXPECT_EQ(params.Height, c.Height);
  EXPECT_EQ(params.BitsPerSample, c.BitsPerSample);
  EXPECT_EQ(params.SamplesPerPixel, c.SamplesPerPixel);
  ASSERT_EQ(bitmap.Width(), 3);
  ASSERT_EQ(bitmap.Height(), 2);
  ASSERT_EQ(bitmap.PixelFormat(), TIEPixelFormat::ie24RGB);
  EXPECT_EQ(Pixels(bitmap), before);
}

TEST_P(TIECodecConformance, FullReadDeliversTheImage) {
  const TIECodecConformanceCase& c = GetParam();
  TIEBitmap bitmap;
  TIOParamsVals params;
  Prepare(c, params);
  const TIEReadResult r = IERunReader(c.Read, c.Valid, bitmap, params, false);
  ASSERT_FALSE(r.Threw) << r.Exception;
  ASSERT_FALSE(r.Aborted);
  EXPECT_EQ(bitmap.Width(), c.Width);
  EXPECT_EQ(bitmap.Height(), c.Height);
  EXPECT_EQ(params.Width, c.Width);
  EXPECT_EQ(params.Height, c.Height);
  EXPECT_EQ(params.BitsPerSample, c.BitsPerSample);
  EXPECT_EQ(params.SamplesPerPixel, c.SamplesPerPixel);
  if (c.CheckFull) c.CheckFull(bitmap, params);
}

TEST_P(TIECodecConformance, ForeignOrEmptyInputSetsTheFlagWithoutThrowing) {
  const TIECodecConformanceCase& c = GetParam();
  // Every input, the empty one included, is read both as a full read and as a preview.
  const auto inputs = ForeignInputs(c);
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (const bool preview : {false, true}) {
      TIEBitmap bitmap;
      TIOParamsVals params;
      Prepare(c, params);
      const TIEReadResult r = IERunReader(c.Read, inputs[i], bitmap, params, preview);
      EXPECT_TRUE(!r.Threw && r.Aborted) << "foreign input " << i << " (" << inputs[i].size() << " bytes, "
                                         << (preview ? "preview" : "full") << "): " << Describe(r);
    }
  }
}

TEST_P(TIECodecConformance, CutFileEndsWithItsDocumentedOutcome) {
  const TIECodecConformanceCase& c = GetParam();
  for (const size_t cut : CutSizes(c)) {
    SCOPED_TRACE("cut to " + std::to_string(cut) + " of " + std::to_string(c.Valid.size()) + " bytes");
    // A prefix copy; IERunReader copies it again at exact size, so a read past the cut lands
    // outside the allocation.
    const std::vector<uint8_t> bytes(c.Valid.begin(), c.Valid.begin() + static_cast<std::ptrdiff_t>(cut));
    {
      TIEBitmap bitmap;
      TIOParamsVals params;
      Prepare(c, params);
      // A cut preview is only required not to throw; its flag and record are not checked.
      const TIEReadResult r = IERunReader(c.Read, bytes, bitmap, params, true);
      EXPECT_FALSE(r.Threw) << "preview " << r.Exception;
    }
    TIEBitmap bitmap;
    TIOParamsVals params;
    Prepare(c, params);
    const TIEReadResult r = IERunReader(c.Read, bytes, bitmap, params, false);
    ASSERT_FALSE(r.Threw) << r.Exception;
    // Under AbortOrPartial either outcome passes here, and the checks below and CheckCut decide.
    if (c.CutOutcome == TIECutOutcome::Abort) {
      EXPECT_TRUE(r.Aborted);
    }
    for (const int32_t p : r.Percents) EXPECT_TRUE(p >= 0 && p <= 100) << p;
    // Rows are checked only after a read that left the flag clear, when the case gives RowReached
    // and the reader allocated a bitmap.
    if (!r.Aborted && c.RowReached && !bitmap.IsEmpty()) {
      EXPECT_EQ(bitmap.Width(), c.Width);
      EXPECT_EQ(bitmap.Height(), c.Height);
      const size_t rowBytes = PixelBytes(bitmap);
      for (int32_t y = 0; y < bitmap.Height(); ++y) {
        if (c.RowReached(y, cut)) continue;
        const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
        EXPECT_TRUE(std::all_of(row, row + rowBytes, [](uint8_t b) { return b == 0; }))
            << "row " << y << " was not reached by the data but is not zero";
      }
    }
    if (c.CheckCut) c.CheckCut(cut, bitmap, params, r.Aborted);
  }
}

TEST_P(TIECodecConformance, AbortFromOnProgressStopsTheReader) {
  const TIECodecConformanceCase& c = GetParam();
  TIEBitmap bitmap;
  TIOParamsVals params;
  Prepare(c, params);
  // AbortAtReport 1 sets the flag inside the first progress call.
  const TIEReadResult r = IERunReader(c.Read, c.Valid, bitmap, params, false, true, 1);
  ASSERT_FALSE(r.Threw) << r.Exception;
  ASSERT_FALSE(r.Percents.empty()) << "the reader made no progress report";
  EXPECT_TRUE(r.Aborted);
  // Exactly one report means the reader checked the flag before reporting again.
  EXPECT_EQ(r.Percents.size(), 1u) << "the reader went on reporting after the flag was set";
}

TEST_P(TIECodecConformance, NoHandlerMeansNoCallsAndTheSameImage) {
  const TIECodecConformanceCase& c = GetParam();
  TIEBitmap with, without;
  TIOParamsVals p1, p2;
  Prepare(c, p1);
  Prepare(c, p2);
  // This read is not checked; it only supplies the reference image for the read without a handler.
  const TIEReadResult r1 = IERunReader(c.Read, c.Valid, with, p1, false, true);
  // An unassigned handler called anyway throws std::bad_function_call.
  const TIEReadResult r2 = IERunReader(c.Read, c.Valid, without, p2, false, false);
  ASSERT_FALSE(r2.Threw) << r2.Exception;
  EXPECT_FALSE(r2.Aborted);
  EXPECT_EQ(Pixels(without), Pixels(with));
}

TEST_P(TIECodecConformance, ReportedPercentagesStayWithin0To100) {
  const TIECodecConformanceCase& c = GetParam();
  TIEBitmap bitmap;
  TIOParamsVals params;
  Prepare(c, params);
  const TIEReadResult r = IERunReader(c.Read, c.Valid, bitmap, params, false);
  ASSERT_FALSE(r.Threw) << r.Exception;
  ASSERT_FALSE(r.Percents.empty()) << "the reader made no progress report";
  for (const int32_t p : r.Percents) EXPECT_TRUE(p >= 0 && p <= 100) << p;
}

std::function<void(size_t, TIEBitmap&, TIOParamsVals&, bool)> IENamedCut(const std::string& Format, size_t Known) {
  // When the flag is set, the failure text is checked only for cuts that keep at least Known
  // bytes. With Known 4, a cut to 1 byte that aborts passes with any text, while a read that
  // leaves the flag clear must mark ldCutShort at every cut size.
  return [Format, Known](size_t Cut, TIEBitmap&, TIOParamsVals& Params, bool Aborted) {
    if (Aborted) {
      if (Cut >= Known) {
        EXPECT_EQ(Params.LoadFailure, "the " + Format + " file is cut short") << Cut;
      }
      return;
    }
    EXPECT_EQ(Params.LoadDamage, TIELoadDamage::ldCutShort) << Cut;
  };
}
