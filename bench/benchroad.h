// The convert benchmark's drive of the program's conversion road: the
// advanced options with only the resize to a longer side set, the JPEG
// settings as a user sets them (quality 85, 4:2:0, optimal tables), and the
// time of each step. The benchmark runs it over a folder; the road's checksum
// test pins its output bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/batch/convertjob.h"
#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/arith.h"

namespace benchroad {

using Clock = std::chrono::steady_clock;

struct TRoadOptions {
  int32_t LongSide = 1600;
  int32_t ResizeFilter = 7;  // Lanczos3 in the advanced options' list
  bool Png = false;
};

// What the files took, step by step: the load runs until the advanced
// options start, the resample is the advanced options, the save follows.
struct TRoadTimes {
  Clock::duration Load{}, Resample{}, Save{};
};

struct TResult {
  String Output;
  int32_t Width = 0, Height = 0;
  int64_t DecodedBytes = 0;
};

// The one-side rule on the longer side: S x round(ih * S / iw) for a wide or
// square image, round(iw * S / ih) x S for a tall one, halves to even.
inline void TargetSize(int32_t W, int32_t H, int32_t S, int32_t& NewW, int32_t& NewH) {
  if (W >= H) {
    NewW = S;
    NewH = static_cast<int32_t>(Round(static_cast<double>(int64_t{H} * S) / W));
  } else {
    NewW = static_cast<int32_t>(Round(static_cast<double>(int64_t{W} * S) / H));
    NewH = S;
  }
}

// What a benchmark answers the road: yes to every question, nothing shown,
// never cancelled; the last row's kind and status are kept.
class TQuietRoadWatch : public IConvertQuestions, public IConvertProgress {
 public:
  TOverwriteReply AskOverwrite(const String&) override { return TOverwriteReply::Yes; }
  bool ShowError(const String&) override { return true; }
  void AddFileRow(int32_t, const String&, const String&, const String&) override {}
  void ReportFileResult(int32_t K, const String&, const String&, const String& Status, int64_t, int64_t) override {
    Kind = K;
    Row = Status;
  }
  bool Cancelled() const override { return false; }
  void SetCancelled(bool) override {}
  void FileEnded() override {}
  void KeepResponsive() override {}
  void QuestionOpen(bool) override {}

  int32_t Kind = 0;
  String Row;
};

// The road as the program runs it, with the benchmark's resize as its
// advanced options.
class TBenchRoad final : public TQuietRoadWatch {
 public:
  explicit TBenchRoad(const TRoadOptions& O)
      : FRoad(this, [](int32_t Slot) { return std::to_string(Slot); }), FJob(MakeJob(O)) {
    FRoad.Progress = this;
    FRoad.ApplyAdvancedOptions = [this](TImgView& Img, TStepNotes&) { Resize(Img); };
  }

  // Converts Input into Target; the times are added to Times. Nil when the
  // file was converted, else what failed.
  const char* ConvertFile(const String& Input, const String& Target, TResult& Result, TRoadTimes& Times) {
    FResult = &Result;
    FResized = false;
    Kind = 0;
    const auto start = Clock::now();
    FResampleStart = FResampleEnd = start;
    FRoad.ConvertFile(FJob, Input, Target, false, nullptr, nullptr);
    const auto end = Clock::now();
    if (!FResized) {
      Times.Load += end - start;
      return "cannot be loaded";
    }
    Times.Load += FResampleStart - start;
    Times.Resample += FResampleEnd - FResampleStart;
    Times.Save += end - FResampleEnd;
    const TIEBitmap* image = FRoad.WorkView().GetIEBitmap();
    if (Kind == crNewFile || Kind == crReplaced) return nullptr;
    if (image->Width() != Result.Width || image->Height() != Result.Height) return "was not resampled";
    return "cannot be saved";
  }

 private:
  // The output parameters a user sets for the comparison, and every option
  // neutral but the resize of the longer side.
  static TConvertJob MakeJob(const TRoadOptions& O) {
    TIOParas paras;
    paras.JPEGQuality = 85;
    paras.JPEGSubSampling = 2;  // 4:2:0
    paras.JPEGOptimalHuffman = true;
    paras.JPEGProgressive = false;
    paras.JPEGSmoothing = 0;
    paras.PNGCompression = 9;  // the smallest files
    paras.PNGBackground = clBlack;
    TOptionsInfo options;
    options.UseResize = true;
    options.InPixel = false;
    options.InPercentage = false;
    options.BasedSideNo = 2;
    options.BasedSize = O.LongSide;
    options.ResizeFilter = O.ResizeFilter;
    TConvertSwitches switches;
    switches.AdvancedOptions = true;
    switches.AskOverwrite = false;
    switches.KeepDate = false;
    return MakeConvertJob(O.Png ? ofPNG : ofJPEG, paras, options, switches);
  }

  // The job's own chain, timed.
  void Resize(TImgView& Img) {
    FResampleStart = Clock::now();
    TIEBitmap* image = Img.GetIEBitmap();
    FResult->DecodedBytes = static_cast<int64_t>(image->RowLen()) * image->Height();
    TargetSize(image->Width(), image->Height(), FJob.Options->BasedSize, FResult->Width, FResult->Height);
    ApplyAdvancedOptions(Img, *FJob.Options, *FJob.Format);
    FResized = true;
    FResampleEnd = Clock::now();
  }

  TConvertRoad FRoad;
  const TConvertJob FJob;
  TResult* FResult = nullptr;
  bool FResized = false;
  Clock::time_point FResampleStart, FResampleEnd;
};

}  // namespace benchroad
