// The GIF reader over arbitrary bytes, as a Preview read and in full (with
// and without the mask), then the frame scanner on a temporary copy of the
// input, rewriting it without its first frame. Beyond not failing, it checks
// what a user relies on: the first pages of a stream read in order through
// one component (which keeps its composition from page to page) equal those
// loaded each on its own, and a whole input cut short is never read as
// whole unless it ends between blocks or among bytes passed over (where a
// trailer would end it), each page it still holds completely being the
// whole input's page; its trailer turned into a stray byte and an
// introducer the end cuts, it says pages are missing; cut before its first
// frame's data, it fails saying it is cut short.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "imaging/io/codecs/gif/iegif.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/containers/iemask.h"
#include "platform/rtl/exceptions.h"

namespace {

// Pages read of an input, so that a run stays short.
constexpr int32_t kPages = 6;

void ReadGif(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  int32_t frames = 0;
  std::unique_ptr<TIEMask> mask;
  IEDecodeGIF(Stream, Bitmap, frames, Params, Progress, Preview, mask, false);
  if (mask) fuzzreader::Check(mask->Width() == Params.Width && mask->Height() == Params.Height);
}

void ReadGifNoMask(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress,
                   bool Preview) {
  int32_t frames = 0;
  std::unique_ptr<TIEMask> mask;
  IEDecodeGIF(Stream, Bitmap, frames, Params, Progress, Preview, mask, true);
  fuzzreader::Check(!mask);
}

bool SamePicture(TIEBitmap& A, TIEBitmap& B) {
  if (!fuzzreader::SameRows(A, B) || A.HasAlphaChannel() != B.HasAlphaChannel()) return false;
  return !A.HasAlphaChannel() || fuzzreader::SameRows(*A.AlphaChannel(), *B.AlphaChannel());
}

bool SameOutcome(TImgIO& A, int32_t CountA, TImgIO& B, int32_t CountB) {
  const TIOParamsVals &a = A.Params(), &b = B.Params();
  return CountA == CountB && A.AbortFlag == B.AbortFlag && a.LoadDamage == b.LoadDamage &&
         a.LoadPagesMissing == b.LoadPagesMissing && a.GIFComments.Count() == b.GIFComments.Count() &&
         a.Width == b.Width && a.GIFXPos == b.GIFXPos && SamePicture(*A.IEBitmap(), *B.IEBitmap());
}

void PagesInOrderEqualPagesAlone(const std::vector<uint8_t>& Bytes) {
  TMemoryStream kept;
  if (!Bytes.empty()) kept.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  TImgIO inOrder;
  for (int32_t k = 0; k < kPages; ++k) {
    inOrder.Params().GIFImageIndex = k;
    kept.SetPosition(0);
    const int32_t count = inOrder.LoadGIFStream(&kept);
    TImgIO alone;
    alone.Params().GIFImageIndex = k;
    TCustomMemoryStream bytes;
    bytes.SetPointer(Bytes.data(), int64_t(Bytes.size()));
    fuzzreader::Check(SameOutcome(inOrder, count, alone, alone.LoadGIFStream(&bytes)));
    if (inOrder.AbortFlag || k + 1 >= count) return;
  }
}

struct TPage {
  bool Aborted = false;
  int32_t Frames = 0;
  bool Missing = false;
  TIELoadDamage Damage = TIELoadDamage::ldNone;
  String Failure;
  int64_t End = 0;  // where the walk left the stream
  TIEBitmap Bitmap;
};

void ReadPage(const uint8_t* Data, size_t Size, int32_t Index, bool Preview, TPage& Page) {
  TCustomMemoryStream s;
  s.SetPointer(Data, int64_t(Size));
  TIOParamsVals params;
  params.GIFImageIndex = Index;
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  std::unique_ptr<TIEMask> mask;
  IEDecodeGIF(&s, &Page.Bitmap, Page.Frames, params, progress, Preview, mask, true);
  Page.Aborted = abort;
  Page.Missing = params.LoadPagesMissing;
  Page.Damage = params.LoadDamage;
  Page.Failure = params.LoadFailure;
  Page.End = s.Position();
}

// A frame-by-frame walk over a file's bytes, without decoding.
struct TFrameWalk {
  TCustomMemoryStream s;
  TIOParamsVals params;
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  TIEGIFWalk walk;
  std::unique_ptr<TIEMask> none;

  bool Start(const std::vector<uint8_t>& Bytes) {
    s.SetPointer(Bytes.data(), int64_t(Bytes.size()));
    progress.AbortFlag = &abort;
    return IEGIFWalkStart(&s, walk, params, progress);
  }
  bool Next(TIEGIFFrameRead Read) { return IEGIFWalkFrame(&s, walk, Read, nullptr, params, progress, none, true); }
};

// Where the last frame's code size stands (the first's with First), 0
// without a frame.
int64_t FrameCodeSize(const std::vector<uint8_t>& Bytes, bool First = false) {
  TFrameWalk w;
  if (!w.Start(Bytes)) return 0;
  w.walk.KeepComments = false;
  while ((!First || w.walk.Frames == 0) && w.Next(TIEGIFFrameRead::frSkip)) {
  }
  return w.walk.Frames > 0 ? w.walk.LastData : 0;
}

// A GIF read whole, cut anywhere from the end of its header to its first
// frame's code size (where the hash of its bytes says), fails saying it is
// cut short.
void CutHeadsAreNamed(const std::vector<uint8_t>& Bytes) {
  TPage whole;
  ReadPage(Bytes.data(), Bytes.size(), -1, true, whole);
  const int64_t first = FrameCodeSize(Bytes, true);
  if (whole.Aborted || first < 14) return;
  uint32_t h = 2166136261u;
  for (const uint8_t b : Bytes) h = (h ^ b) * 16777619u;
  TPage head;
  ReadPage(Bytes.data(), size_t(13 + h % uint32_t(first - 12)), -1, true, head);
  fuzzreader::Check(head.Aborted && head.Failure == "the GIF file is cut short");
}

// A GIF read whole, cut before its trailer (at it, or where the bytes'
// hash says), says pages are missing (or, cut in the data of its only
// frame, that the picture is cut short), or else ends between blocks or
// among bytes passed over, where a trailer is met as a block and ends the
// same frames; cut in the head of its last frame (before its code size),
// it always says so. It holds no more frames; each frame it holds before
// its last is the whole one.
void CutsAreNeverWhole(const std::vector<uint8_t>& Bytes) {
  TPage whole;
  ReadPage(Bytes.data(), Bytes.size(), -1, true, whole);
  if (whole.Aborted || whole.Missing || whole.End < 14) return;
  uint32_t h = 2166136261u;
  for (const uint8_t b : Bytes) h = (h ^ b) * 16777619u;
  const int64_t inHead = FrameCodeSize(Bytes) - 1;
  for (const int64_t cut : {whole.End - 1, 13 + int64_t(h % uint32_t(whole.End - 14)), inHead}) {
    if (cut < 13) continue;
    TPage head;
    ReadPage(Bytes.data(), size_t(cut), -1, true, head);
    if (head.Aborted) continue;
    const bool named = head.Missing || (head.Frames == 1 && head.Damage == TIELoadDamage::ldCutShort);
    fuzzreader::Check(head.Frames <= whole.Frames);
    if (cut == inHead) fuzzreader::Check(named);
    if (!named) {
      // A trailer there is met as a block (the walk ends right after it),
      // not taken into data whose zeros would go on past it.
      std::vector<uint8_t> ended(Bytes.begin(), Bytes.begin() + cut);
      ended.push_back(0x3B);
      ended.resize(ended.size() + 300, 0);
      TPage trailed;
      ReadPage(ended.data(), ended.size(), -1, true, trailed);
      fuzzreader::Check(!trailed.Aborted && !trailed.Missing && trailed.End == cut + 1 &&
                        trailed.Frames == head.Frames);
    }
    for (int32_t k = 0; k + 1 < std::min(head.Frames, kPages); ++k) {
      TPage ours, theirs;
      ReadPage(Bytes.data(), size_t(cut), k, false, ours);
      ReadPage(Bytes.data(), Bytes.size(), k, false, theirs);
      // Less data may leave a large frame too large to be believed.
      if (ours.Aborted) continue;
      fuzzreader::Check(!theirs.Aborted && ours.Damage == theirs.Damage &&
                        fuzzreader::SameRows(ours.Bitmap, theirs.Bitmap));
    }
  }
}

// A GIF read whole whose trailer becomes a stray byte and an introducer the
// end cuts before its label: that is a block cut, and pages are missing.
void IntroducerCutAfterStrayBytesIsNamed(const std::vector<uint8_t>& Bytes) {
  TPage whole;
  ReadPage(Bytes.data(), Bytes.size(), -1, true, whole);
  if (whole.Aborted || whole.Missing || whole.Damage != TIELoadDamage::ldNone || whole.End < 14 ||
      Bytes[size_t(whole.End) - 1] != 0x3B)
    return;
  std::vector<uint8_t> cut(Bytes.begin(), Bytes.begin() + (whole.End - 1));
  cut.insert(cut.end(), {0x00, 0x21});
  TPage head;
  ReadPage(cut.data(), cut.size(), -1, true, head);
  fuzzreader::Check(head.Aborted || head.Missing);
}

// True when the canvas the first pages' frames are composed on (the screen,
// grown to the widest and the tallest of them) is small enough for the
// checks above to decode them many times over. (A screen is composed
// whatever the file's size: a few bytes may ask for a canvas of hundreds of
// megabytes, which the component holds.)
bool SmallFrames(const std::vector<uint8_t>& Bytes) {
  constexpr int64_t kMaxPixels = int64_t(1) << 18;
  TFrameWalk w;
  if (!w.Start(Bytes)) return false;
  int64_t width = w.params.GIFScreenWidth, height = w.params.GIFScreenHeight;
  if (width * height > kMaxPixels) return false;
  while (w.walk.Frames < kPages && w.Next(TIEGIFFrameRead::frParams)) {
    width = std::max<int64_t>(width, w.params.Width);
    height = std::max<int64_t>(height, w.params.Height);
    if (width * height > kMaxPixels) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IEInitImageIO();
  IEFuzzReadProc(ReadGif, data, size);
  IEFuzzReadProc(ReadGifNoMask, data, size);
  const std::vector<uint8_t> bytes(data, data + size);
  if (SmallFrames(bytes)) {
    PagesInOrderEqualPagesAlone(bytes);
    CutsAreNeverWhole(bytes);
    CutHeadsAreNamed(bytes);
    IntroducerCutAfterStrayBytesIsNamed(bytes);
  }

  char path[] = "/tmp/gif_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    try {
      const int32_t frames = IEScanGIFFrames(path, -1, false);
      fuzzreader::Check(frames >= 0);
      if (frames > 0) {
        IEScanGIFFrames(path, 0, true);
        fuzzreader::Check(IEScanGIFFrames(path, -1, false) <= frames);
      }
    } catch (const Exception&) {
    }
  }
  unlink(path);
  return 0;
}
