// Hostile option files and crafted photos through the program's conversion
// road: a camera photo with the EXIF values a case asks for, a file of
// zeros, and the road converting with options read back from an option file
// as the options window reads one. The hostile-input tests check what comes
// out; bench/hostile_bench.cpp measures what each case costs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/convertjob.h"
#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "bench/benchroad.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

namespace hostileroad {

// A camera photo of W x H, a gradient with a bright spot, saved as JPEG with
// the EXIF make, model and software given, and a JPEG comment when one is
// given. False when it could not be written.
inline bool MakeCameraPhoto(const String& Path, int32_t W, int32_t H, const String& Make, const String& Model,
                            const String& Software = "", const String& Comment = "") {
  TImgIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  b->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t d = (x - W / 3) * (x - W / 3) + (y - H / 2) * (y - H / 2);
      const auto spot = static_cast<uint8_t>(d < W * H / 50 ? 80 : 0);
      *b->PixelRGB(x, y) = TRGB{uint8_t(60 + spot), uint8_t(y * 150 / H + spot), uint8_t(x * 200 / W + 40)};
    }
  TIOParamsVals& p = io.Params();
  p.HasEXIFData = true;
  p.EXIFMake = Make;
  p.EXIFModel = Model;
  p.EXIFSoftware = Software;
  if (!Comment.empty()) p.JPEGMarkers.AddMarker(0xFE, Comment.data(), static_cast<int32_t>(Comment.size()));
  p.EXIFDateTimeOriginal = "2020:05:06 07:08:09";
  p.JPEGQuality = 90;
  io.SaveJPEGFile(Path);
  return !io.AbortFlag;
}

inline void WriteZeros(const String& Path, size_t Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  const std::vector<char> block(size_t(1) << 20, 0);
  for (size_t left = Bytes; left > 0; left -= std::min(left, block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
}

// O written to the option file Path and read back as the options window reads
// one; nil when the file is refused.
inline std::unique_ptr<TOptionsInfo> ThroughOptionFile(TOptionsInfo& O, const String& Path) {
  RegisterConvertSettingsClasses();
  {
    TMemoryStream stream;
    WriteComponent(&stream, &O);
    stream.SaveToFile(Path);
  }
  try {
    TMemoryStream file;
    file.LoadFromFile(Path);
    std::unique_ptr<TComponent> read(ReadComponent(&file));
    if (dynamic_cast<TOptionsInfo*>(read.get()) == nullptr) return nullptr;
    return std::unique_ptr<TOptionsInfo>(static_cast<TOptionsInfo*>(read.release()));
  } catch (const Exception&) {
    return nullptr;
  }
}

// Every option off but the text, in the top-left corner on a red box.
inline void TextOnly(TOptionsInfo& O, const std::u16string& Text) {
  O.UseText = true;
  O.Text = Text;
  O.TextPosition = 0;
  O.TextSize = 10;
  O.TextBackground = true;
  O.TextBackgroundColor = clRed;
}

// The road as the program runs it for one file at a time, PNG output
// unless OutputFormat names another, the advanced options read from an option
// file; it answers its own questions and keeps the file's row.
class THostileRoad final : public benchroad::TQuietRoadWatch {
 public:
  THostileRoad() { Paras.PNGCompression = 1; }

  // Converts Source into Output with O as read back from OptionFile; the
  // result kind, 0 when the option file was refused. Expanded receives the
  // text's variables as the text step sees them.
  int32_t Convert(const String& Source, TOptionsInfo& O, const String& OptionFile, const String& Output) {
    const std::unique_ptr<TOptionsInfo> read = ThroughOptionFile(O, OptionFile);
    Kind = 0;
    Row.clear();
    Expanded.clear();
    if (!read) return 0;
    // The run's own texts for why a file or a step failed; the tab's slots as numbers.
    TConvertRoad road(this,
                      [](int32_t Slot) { return Slot >= ctNotImage ? ConvertRunText(Slot) : std::to_string(Slot); });
    TPipelineState state;
    road.Progress = this;
    TConvertSwitches switches;
    switches.AdvancedOptions = true;
    switches.AskOverwrite = false;
    const TConvertJob job = MakeConvertJob(OutputFormat, Paras, *read, switches);
    road.ApplyAdvancedOptions = [&](TImgView& Img, TStepNotes& Notes) {
      state.Source = road.CurrentSource;
      state.Target = road.CurrentTarget;
      Expanded = ExpandTextVariables(UTF16ToUTF8(read->Text), Img, state.Source, state.Target, state.ExifReader());
      ApplyAdvancedOptions(Img, *read, *job.Format, &state, &Notes);
    };
    DeleteFile(Output);
    road.ConvertFile(job, Source, Output, false, nullptr, nullptr);
    return Kind;
  }

  TIOParas Paras;
  int32_t OutputFormat = ofPNG;
  String Expanded;
};

}  // namespace hostileroad
