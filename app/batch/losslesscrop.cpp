#include "app/batch/losslesscrop.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/settings/commonclass.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "imaging/io/codecs/exif/iekeptsegments.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/containers/iemarkers.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/streams.h"

namespace {

constexpr int32_t kBlock = 16;
// The target is dated just after its source (about 2.6 seconds).
constexpr double kDateNudge = 0.00003;
constexpr int kJfifHeadBytes = 50;

// Lo..Hi (inclusive, on a side of Size) starting on a block where it fits.
void AlignToBlocks(int32_t& Lo, int32_t& Hi, int32_t Size) {
  const int32_t length = Hi - Lo + 1;
  int32_t start = static_cast<int32_t>(Round(Lo / double(kBlock))) * kBlock;
  if (start + length - 1 <= Size - 1) {
    Lo = start;
    Hi = start + length - 1;
    return;
  }
  start = static_cast<int32_t>(Floor(Lo / double(kBlock))) * kBlock;
  Lo = start;
  Hi = std::min(start + length - 1, Size - 1);
}

bool Turned(int32_t Orientation) { return Orientation >= 5 && Orientation <= 8; }

// The resolution to write: the explicit one, else the print size's, by the
// width of the cut as it stands in Orientation.
bool CropDensity(const TLosslessCrop& C, int32_t CropWidth, int32_t Orientation, int32_t& X, int32_t& Y) {
  if (C.DpiX > 0 && C.DpiY > 0) {
    X = C.DpiX;
    Y = C.DpiY;
    return true;
  }
  if (C.PrintWidth <= 0 || C.PrintHeight <= 0) return false;
  // The print width follows the upright picture; the stored one is turned
  // for orientations 5 to 8.
  X = Y = static_cast<int32_t>(Round(CropWidth / (Turned(Orientation) ? C.PrintHeight : C.PrintWidth)));
  return true;
}

// The partial iMCU at the far end of a stored side cannot be mirrored:
// turned to the left or the top, jpegtran leaves it out.
bool MirrorsX(int32_t Orientation) {
  return Orientation == 2 || Orientation == 3 || Orientation == 6 || Orientation == 7;
}
bool MirrorsY(int32_t Orientation) {
  return Orientation == 3 || Orientation == 4 || Orientation == 7 || Orientation == 8;
}

// Lo..Hi (inclusive, on a side of Size) on the picture jpegtran turned, which
// lacks the first Missing pixels: moved past them, its length kept where it
// fits, and started on a block.
void IntoTurned(int32_t& Lo, int32_t& Hi, int32_t Size, int32_t Missing) {
  const int32_t length = Hi - Lo + 1;
  Lo = std::max(Lo - Missing, 0);
  Hi = Lo + length - 1;
  AlignToBlocks(Lo, Hi, Size - Missing);
}

}  // namespace

bool CheckLosslessOnly(const TOptionsInfo& O, int32_t OutputFormat, bool AdvancedOptions) {
  return OutputFormat == ofJPEG && AdvancedOptions && O.UseCrop && O.CropLossless &&
         (O.CropMethod != 0 || !O.CropUseXY) && !O.UseResize && !O.UseRotate && !O.UseCanvasResize && !O.UseEffects &&
         !O.UseText && !O.UseWatermark && !O.UseColorDepth && !O.UseBorder;
}

TRect MapCropRectToOrientation(const TRect& R, int32_t Width, int32_t Height, int32_t Orientation) {
  const int32_t L = R.Left, T = R.Top, Rr = R.Right, B = R.Bottom, W = Width, H = Height;
  TRect s = R;
  switch (Orientation) {
    case 2: s = Rect(W - 1 - Rr, T, W - 1 - L, B); break;
    case 3: s = Rect(W - 1 - Rr, H - 1 - B, W - 1 - L, H - 1 - T); break;
    case 4: s = Rect(L, H - 1 - B, Rr, H - 1 - T); break;
    // 5 is the transpose, 7 the transverse.
    case 5: s = Rect(T, L, B, Rr); break;
    case 6: s = Rect(T, W - 1 - Rr, B, W - 1 - L); break;
    case 7: s = Rect(H - 1 - B, W - 1 - Rr, H - 1 - T, W - 1 - L); break;
    case 8: s = Rect(H - 1 - B, L, H - 1 - T, Rr); break;
    default: break;
  }
  const bool turned = Turned(Orientation);
  AlignToBlocks(s.Left, s.Right, turned ? H : W);
  AlignToBlocks(s.Top, s.Bottom, turned ? W : H);
  return s;
}

TRect MapCropRectToUpright(const TRect& R, int32_t Width, int32_t Height, int32_t Orientation, int32_t BlockW,
                           int32_t BlockH) {
  // The iMCU as the turned picture has it.
  const int32_t bw = Turned(Orientation) ? BlockH : BlockW, bh = Turned(Orientation) ? BlockW : BlockH;
  TRect s = R;
  IntoTurned(s.Left, s.Right, Width, MirrorsX(Orientation) ? Width % bw : 0);
  IntoTurned(s.Top, s.Bottom, Height, MirrorsY(Orientation) ? Height % bh : 0);
  return s;
}

std::vector<String> UprightArguments(int32_t Orientation) {
  switch (Orientation) {
    case 2: return {"-flip", "horizontal"};
    case 3: return {"-rotate", "180"};
    case 4: return {"-flip", "vertical"};
    case 5: return {"-transpose"};
    case 6: return {"-rotate", "90"};
    case 7: return {"-transverse"};
    case 8: return {"-rotate", "270"};
    default: return {};
  }
}

std::vector<String> JpegtranArguments(const TRect& R, const String& Source, const String& Output,
                                      const std::vector<String>& Turn) {
  const String crop = std::to_string(R.Right - R.Left + 1) + "x" + std::to_string(R.Bottom - R.Top + 1) + "+" +
                      std::to_string(R.Left) + "+" + std::to_string(R.Top);
  // jpegtran turns first and crops the turned picture.
  std::vector<String> args{"jpegtran", "-copy", "all"};
  args.insert(args.end(), Turn.begin(), Turn.end());
  args.insert(args.end(), {"-crop", crop, "-outfile", Output, Source});
  return args;
}

bool WriteJfifDensity(const String& FileName, int32_t X, int32_t Y) {
  const int fd = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  auto closeFile = ScopeExit([fd] { ::close(fd); });
  uint8_t head[kJfifHeadBytes];
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  if (n < 0) return false;
  static const uint8_t kId[] = {'J', 'F', 'I', 'F', 0};
  // The units and both densities end 12 bytes after the identifier's start;
  // an identifier closer to the end of what was read has no room for them.
  for (ssize_t i = 0; i + 12 <= n; ++i) {
    if (std::memcmp(head + i, kId, sizeof kId) != 0) continue;
    const uint8_t patch[] = {1, uint8_t(X >> 8), uint8_t(X), uint8_t(Y >> 8), uint8_t(Y)};
    return ::pwrite(fd, patch, sizeof patch, i + 7) == ssize_t(sizeof patch);
  }
  return true;
}

bool WriteCutWithSourceSegments(const String& Source, const String& Cut, const String& Target, int32_t X, int32_t Y,
                                bool Keep, TSaveTarget* Hold, Set<TIEJPEGLeftOut>* LeftOut) {
  std::string file;
  try {
    TImgIO source(nullptr);
    source.ReadParamsFromFile(Source);
    if (source.AbortFlag) return false;
    TImgIO cut(nullptr);
    cut.ReadParamsFromFile(Cut);
    if (cut.AbortFlag) return false;
    // The cut is a changed picture in the source's stored orientation.
    TIEEXIFPatch patch;
    patch.Width = cut.Params().JPEGOriginalWidth;
    patch.Height = cut.Params().JPEGOriginalHeight;
    patch.DpiX = X;
    patch.DpiY = Y;
    patch.DropThumbnail = true;
    TIEMarkerList kept;
    Set<TIEJPEGLeftOut> left;
    if (Keep) IEKeptJPEGSegments(source.Params().JPEGMarkers, patch, kept, &left, source.Params().JPEGFirstAPP0);
    TMemoryStream bytes;
    bytes.LoadFromFile(Cut);
    // A JFIF header carries the resolution an EXIF block kept has no room
    // for; without a resolution set the source's stays as it was.
    const TIEJFIFDensity* stored = Keep && (X <= 0 || Y <= 0) ? &source.Params().JPEGDensity : nullptr;
    int32_t x = X, y = Y;
    if (stored != nullptr && !IEJPEGToldResolution(source.Params().JPEGMarkers, *stored, x, y)) x = y = 0;
    if (!IEJPEGWithKeptSegments(std::string_view(static_cast<const char*>(bytes.Memory()), size_t(bytes.Size())), kept,
                                file, &left, x, y, stored))
      return false;
    for (const TIEJPEGLeftOut l : left)
      if (LeftOut != nullptr) LeftOut->Include(l);
  } catch (const Exception&) {
    return false;
  }
  TSafeFileWriter out(Target, Hold);
  out.Stream().WriteBuffer(file.data(), int64_t(file.size()));
  out.Commit(true);
  return true;
}

namespace {

// The cut jpegtran is to make of C.Source: the rectangle and how the picture
// is turned first, and the orientation the cut stands in. Without its tags a
// picture stored turned is turned upright.
struct TCutPlan {
  TRect Rect;
  std::vector<String> Turn;
  int32_t Orientation = 1;
};

TCutPlan PlanCut(const TLosslessCrop& C) {
  TCutPlan plan;
  if (C.KeepMetadata || UprightArguments(C.Orientation).empty()) {
    plan.Rect = MapCropRectToOrientation(C.Rect, C.Width, C.Height, C.Orientation);
    plan.Orientation = C.Orientation;
    return plan;
  }
  TFileStream source(C.Source, fmOpenRead | fmShareDenyWrite);
  int32_t bw = 0, bh = 0;
  if (!IEJPEGiMCUSize(&source, bw, bh)) throw EReadError("No JPEG frame in %s", {C.Source});
  plan.Rect = MapCropRectToUpright(C.Rect, C.Width, C.Height, C.Orientation, bw, bh);
  plan.Turn = UprightArguments(C.Orientation);
  return plan;
}

}  // namespace

bool LosslessCropJpeg(const TLosslessCrop& C, String* Error) {
  std::optional<TSaveTarget> own;
  TSaveTarget* hold = C.Hold != nullptr ? C.Hold : &own.emplace(C.Target);
  // A date the caller gave the target stands.
  if (C.SetDate && !hold->Modified) hold->Modified = GetFileDate(C.Source) + kDateNudge;
  bool written = false;
  // A file that cannot be made, cut, patched or stored is a failed file,
  // which the caller reports; the target stays as it was.
  try {
    const TCutPlan plan = PlanCut(C);
    const TRect& r = plan.Rect;
    // The tool writes into our exclusive temporary file; it replaces the
    // target only once it is complete and patched.
    TSafeFileWriter w(C.Target, hold);
    // Reached through the folder held: a folder swapped for a link while the
    // tool runs does not lead it elsewhere.
    const String cut = w.TempReach();
    if (RunProcess(JpegtranArguments(r, C.Source, cut, plan.Turn), true) != 0) return false;
    if (GetFileSize64(cut) <= 0) return false;
    int32_t x = 0, y = 0;
    const bool density = CropDensity(C, r.Right - r.Left + 1, plan.Orientation, x, y);
    // The tool copied every marker of the source: the cut is written again,
    // through a temporary file of its own, with what the re-encoding save
    // keeps of the source, made true to the cut.
    written = WriteCutWithSourceSegments(C.Source, cut, C.Target, density ? x : 0, density ? y : 0, C.KeepMetadata,
                                         hold, C.LeftOut);
  } catch (const EInOutError& e) {
    if (Error != nullptr && e.ErrorCode != 0) *Error = std::strerror(e.ErrorCode);
  } catch (const Exception&) {
    written = false;
  }
  return written;
}

bool LosslessCropFile(TImgView& Img, const TOptionsInfo& O, const String& Source, const String& Target,
                      TSaveTarget* Hold, String* Error, Set<TIEJPEGLeftOut>* LeftOut) {
  bool result = false;
  Guarded([&] {
    const TCropRect r = GetCropRect(O, Img);
    TLosslessCrop c;
    c.Source = Source;
    c.Target = Target;
    c.Rect = Rect(r.X, r.Y, r.X + r.Width - 1, r.Y + r.Height - 1);
    c.Width = Img.GetIEBitmap()->Width();
    c.Height = Img.GetIEBitmap()->Height();
    c.Orientation = Img.GetImageIO()->Params().EXIFOrientation;
    if (O.CropMethod == 1) {
      const double unit = O.CropUnit == 1 ? 2.54 : 1;
      c.PrintWidth = StrToFloatDef(O.CropPW, 0) / unit;
      c.PrintHeight = StrToFloatDef(O.CropPH, 0) / unit;
      // The print size turns with the crop; a square crop keeps it.
      if ((r.Width > r.Height && c.PrintWidth <= c.PrintHeight) ||
          (r.Width < r.Height && c.PrintWidth >= c.PrintHeight))
        std::swap(c.PrintWidth, c.PrintHeight);
    }
    if (O.UseDPI && O.DPIX > 0 && O.DPIY > 0) {
      c.DpiX = O.DPIX;
      c.DpiY = O.DPIY;
    }
    c.KeepMetadata = Img.GetImageIO()->Params().JPEGMetadata != TIEJPEGMetadata::jmNone;
    c.Hold = Hold;
    c.LeftOut = LeftOut;
    result = LosslessCropJpeg(c, Error);
  });
  return result;
}
