#include "imaging/io/codecs/exif/iepictures.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/io/codecs/jpeg/iejpegmgr.h"
#include "platform/rtl/byteorder.h"

// After jpeglib.h, which iejpegmgr.h includes.
#include <jerror.h>

namespace {

constexpr uint8_t kSOS = 0xDA, kEOI = 0xD9, kRST0 = 0xD0, kRST7 = 0xD7;
// A picture's header holds its tables and a few APPn segments; a walk that
// meets more is no picture, and stays short on hostile bytes.
constexpr int32_t kMaxHeaderSegments = 128;
// The decoder's coefficient arrays while a picture is measured: an embedded
// picture is small; a header asking for more is measured by its markers.
constexpr long kMaxDecodeMemory = 16L << 20;
// Datasets of the object preview: its format, its version, its data.
constexpr uint8_t kFirstPreviewDataSet = 200, kLastPreviewDataSet = 202;

// Markers a JPEG's header holds before its first scan: SOFn, DHT, DAC,
// DQT, DNL, DRI, DHP, EXP, APPn and COM.
bool HeaderMarker(uint8_t M) { return (M >= 0xC0 && M <= 0xCF) || (M >= 0xDB && M <= 0xEF) || M == 0xFE; }

// Where the first scan of a JPEG header at Data starts, -1 when the bytes
// do not walk as one.
int64_t FirstScan(const uint8_t* Data, int64_t Size) {
  if (Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8 || Data[2] != 0xFF) return -1;
  int64_t pos = 2;
  for (int32_t segments = 0; segments <= kMaxHeaderSegments; ++segments) {
    if (pos >= Size || Data[pos] != 0xFF) return -1;
    while (pos + 1 < Size && Data[pos + 1] == 0xFF) ++pos;  // fill bytes
    if (pos + 4 > Size) return -1;
    const uint8_t marker = Data[pos + 1];
    if (marker == kSOS) return pos;
    if (!HeaderMarker(marker)) return -1;
    const int64_t length = GetBE16(Data + pos + 2);
    if (length < 2 || pos + 2 + length > Size) return -1;
    pos += 2 + length;
  }
  return -1;
}

// Where the coded data of a scan that starts at Pos ends: at the first
// marker that is no stuffed zero, restart or fill byte; Size when there is
// none.
int64_t CodedDataEnd(const uint8_t* Data, int64_t Size, int64_t Pos) {
  for (int64_t p = Pos; p + 1 < Size; ++p) {
    const void* hit = std::memchr(Data + p, 0xFF, size_t(Size - p - 1));
    if (!hit) break;
    p = static_cast<const uint8_t*>(hit) - Data;
    const uint8_t next = Data[p + 1];
    if (next == 0xFF) continue;  // a fill byte: the marker follows
    if (next == 0 || (next >= kRST0 && next <= kRST7)) {
      ++p;
      continue;
    }
    return p;
  }
  return Size;
}

// A JPEG walked by its markers from its first scan on.
struct TScanWalk {
  int64_t LastData = 0;  // where the coded data of the last scan starts
  int64_t End = 0;       // past EOI, or where the bytes stop walking as the picture
  bool Eoi = false;
};

TScanWalk WalkScans(const uint8_t* Data, int64_t Size, int64_t Pos) {
  TScanWalk w;
  w.LastData = w.End = Pos;
  for (;;) {
    while (Pos + 1 < Size && Data[Pos] == 0xFF && Data[Pos + 1] == 0xFF) ++Pos;
    if (Pos + 2 > Size || Data[Pos] != 0xFF) return w;
    const uint8_t marker = Data[Pos + 1];
    if (marker == kEOI) {
      w.End = Pos + 2;
      w.Eoi = true;
      return w;
    }
    if (marker != kSOS && !HeaderMarker(marker)) return w;
    if (Pos + 4 > Size) return w;
    const int64_t length = GetBE16(Data + Pos + 2);
    if (length < 2 || Pos + 2 + length > Size) return w;
    Pos += 2 + length;
    if (marker == kSOS) {
      w.LastData = Pos;
      Pos = CodedDataEnd(Data, Size, Pos);
    }
    w.End = Pos;
  }
}

// A budget's blocks per byte measured, and its floor: enough for a few
// large smooth progressive previews (a few thousand bytes that pass over
// every block of a 1920 x 1080 frame a dozen times), read whole and their
// last byte found.
constexpr int64_t kBudgetPerByte = 4;
constexpr int64_t kBudgetFloor = int64_t(4) << 20;
// What one decode may pass over of a picture: its bytes times this, or its
// frame's blocks times the scans a real one passes over them, whichever is
// more: a real picture needs a few; one of many tiny scans over a large
// frame, as a hostile file has, stops there as the reader stops at its scan
// limit.
constexpr int64_t kBlocksPerByte = 16;
constexpr int64_t kFloorScans = 16;
// What starting a decode costs, in blocks: the decompressor, its tables,
// the coefficient arrays.
constexpr int64_t kDecodeCost = 1024;
// What starting a scan costs, in blocks, however few it passes over: its
// header read, its Huffman tables built, its pass set up.
constexpr int64_t kScanCost = 128;
// Bytes the decoder may have fetched past the last one a scan needs: its bit
// buffer holds up to eight, each with a stuffed zero after it, and a margin.
constexpr int64_t kReadAhead = 32;

// How the decoder read the first bytes of a picture.
enum class TScansRead {
  srWhole,    // every scan's coded data to its end
  srShort,    // a scan needed bits the bytes did not hold, or met bytes no coder wrote,
              // or the decoder refused them
  srUnknown,  // no answer: arithmetic coding (whose decoder never runs short),
              // more work than the measure may spend or more memory
};

// The decoder's look at the first Length bytes of a picture. Plain data
// only: it lives across libjpeg's jumps.
struct TDecodeCheck {
  TIEJpegErrorMgr Err;
  jpeg_decompress_struct Info;
  jpeg_progress_mgr Progress;
  const uint8_t* Data;
  unsigned long Length;
  int Scan;        // the last scan counted
  int64_t Work;    // blocks of the decode so far
  int64_t Left;    // blocks the budget still holds
  int64_t Cap;     // blocks this decode may pass over, once its frame is known
  int64_t ReadTo;  // bytes fetched when the last scan read so far ended
  bool CutShort;
  bool Arith;
  bool Stopped;  // by the cap, not by the bytes
};

void NoteCutScan(j_common_ptr Info, int Level) {
  const int code = Info->err->msg_code;
  if (Level == -1 && (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC || code == JWRN_HUFF_BAD_CODE))
    static_cast<TDecodeCheck*>(Info->client_data)->CutShort = true;
}

void StopDecode(j_common_ptr Info) {
  static_cast<TDecodeCheck*>(Info->client_data)->Stopped = true;
  Info->err->msg_code = JERR_BAD_SCAN_SCRIPT;
  Info->err->error_exit(Info);
}

// Called before each step of the input: stops a decode that would pass over
// more blocks than it may (each scan costs its set-up besides its blocks),
// and notes how far the bytes were read.
void LimitWork(j_common_ptr Info) {
  auto& c = *static_cast<TDecodeCheck*>(Info->client_data);
  const auto at = reinterpret_cast<uintptr_t>(c.Info.src->next_input_byte), data = reinterpret_cast<uintptr_t>(c.Data);
  // Past the bytes, the source hands out its own end marker.
  c.ReadTo = at >= data && at <= data + c.Length ? int64_t(at - data) : int64_t(c.Length);
  if (c.Info.input_scan_number == c.Scan) return;
  c.Scan = c.Info.input_scan_number;
  c.Work += kScanCost;
  for (int k = 0; k < c.Info.comps_in_scan; ++k)
    c.Work += int64_t(c.Info.cur_comp_info[k]->width_in_blocks) * c.Info.cur_comp_info[k]->height_in_blocks;
  if (c.Work > c.Cap) StopDecode(Info);
}

// The frame's blocks: what the coefficient arrays clear, and what each scan
// of every component passes over.
int64_t FrameBlocks(const jpeg_decompress_struct& Info) {
  int64_t blocks = 0;
  for (int k = 0; k < Info.num_components; ++k)
    blocks += int64_t(Info.comp_info[k].width_in_blocks) * Info.comp_info[k].height_in_blocks;
  return blocks;
}

void CallDecode(void* P) {
  auto& c = *static_cast<TDecodeCheck*>(P);
  jpeg_create_decompress(&c.Info);
  c.Info.mem->max_memory_to_use = kMaxDecodeMemory;
  jpeg_mem_src(&c.Info, c.Data, c.Length);
  jpeg_read_header(&c.Info, TRUE);
  c.Arith = c.Info.arith_code;
  if (c.Arith) return;
  // Reading the header to the first scan gave the components their blocks.
  const int64_t frame = FrameBlocks(c.Info);
  c.Cap = std::min(c.Left, kDecodeCost + std::max(kBlocksPerByte * int64_t(c.Length), (kFloorScans + 1) * frame));
  c.Work += frame;
  if (c.Work > c.Cap) StopDecode(reinterpret_cast<j_common_ptr>(&c.Info));
  c.Info.progress = &c.Progress;
  jpeg_read_coefficients(&c.Info);
}

// Whether the first Length bytes of a picture hold every scan's coded data
// whole, drawing the decode's work from Budget; ReadTo: how far it read
// when its last scan ended.
TScansRead ReadScans(const uint8_t* Data, int64_t Length, TIEMeasureBudget& Budget, int64_t* ReadTo = nullptr) {
  if (Budget.Left() < kDecodeCost) return TScansRead::srUnknown;
  auto c = std::make_unique<TDecodeCheck>();
  IEJpegInitError(c->Err, nullptr);
  c->Err.Pub.emit_message = NoteCutScan;
  c->Info = jpeg_decompress_struct{};
  c->Info.err = &c->Err.Pub;
  c->Info.client_data = c.get();
  c->Progress = jpeg_progress_mgr{};
  c->Progress.progress_monitor = LimitWork;
  c->Data = Data;
  c->Length = static_cast<unsigned long>(Length);
  c->Scan = 0;
  c->Work = kDecodeCost;
  c->Left = c->Cap = Budget.Left();
  c->ReadTo = 0;
  c->CutShort = c->Arith = c->Stopped = false;
  const bool decoded = IEJpegCall(c->Err, CallDecode, c.get());
  Budget.Spend(std::min(c->Work, c->Cap));
  if (c->Info.mem != nullptr) jpeg_destroy_decompress(&c->Info);
  if (ReadTo != nullptr) *ReadTo = c->ReadTo;
  // Bytes the decoder refuses are no whole picture; a decode stopped for its
  // cost or its memory, or coded arithmetically, gives no answer.
  const int code = c->Err.Pub.msg_code;
  if (c->Arith || c->Stopped || (!decoded && (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)))
    return TScansRead::srUnknown;
  return !decoded || c->CutShort ? TScansRead::srShort : TScansRead::srWhole;
}

// The picture whose first scan's marker is at Scan: its reach by its
// markers, and, where the decoder confirms them, its bytes through its last
// coded byte, found as the fewest bytes the decoder reads every scan from
// whole, or through EOI where that directly follows.
TIEPictureExtent Measure(const uint8_t* Data, int64_t Size, int64_t Scan, TIEMeasureBudget& Budget) {
  const TScanWalk w = WalkScans(Data, Size, Scan);
  TIEPictureExtent e;
  e.Reach = w.End;
  e.Closed = w.Eoi;
  const int64_t coded = w.Eoi ? w.End - 2 : w.End;
  if (coded <= w.LastData) {
    e.End = TIEPictureEnd::peCut;  // a header without coded data
    return e;
  }
  int64_t readTo = 0;
  const TScansRead first = ReadScans(Data, coded, Budget, &readTo);
  if (first != TScansRead::srWhole) {
    e.End = first == TScansRead::srShort ? TIEPictureEnd::peCut : TIEPictureEnd::peUnknown;
    return e;
  }
  // The decoder fetched no byte past readTo to read every scan whole.
  int64_t low = std::max(w.LastData, readTo - kReadAhead), high = std::min(readTo, coded);
  // The usual picture needs its last byte before EOI: two decodes, no search.
  if (high == coded && w.Eoi) {
    const TScansRead r = ReadScans(Data, coded - 1, Budget);
    if (r == TScansRead::srUnknown) return e;
    if (r == TScansRead::srShort) low = high;
  }
  while (low < high) {  // whole at high, not below low
    const int64_t mid = low + (high - low) / 2;
    const TScansRead r = ReadScans(Data, mid, Budget);
    if (r == TScansRead::srUnknown) return e;
    if (r == TScansRead::srWhole)
      high = mid;
    else
      low = mid + 1;
  }
  e.End = TIEPictureEnd::peWhole;
  e.Length = high == coded ? w.End : high;
  return e;
}

// Where the first picture at or after From starts: SOI and a header that
// walks to a scan; -1 when none does. Its Scan, from its start.
int64_t FindStart(const uint8_t* Data, int64_t Size, int64_t From, int64_t& Scan) {
  for (int64_t p = std::max<int64_t>(From, 0); p + 3 <= Size; ++p) {
    const void* hit = std::memchr(Data + p, 0xFF, size_t(Size - p - 2));
    if (!hit) break;
    p = static_cast<const uint8_t*>(hit) - Data;
    Scan = FirstScan(Data + p, Size - p);
    if (Scan >= 0) return p;
  }
  return -1;
}

}  // namespace

int64_t IEMeasureBudgetBlocks(int64_t Bytes) {
  return std::max(kBudgetPerByte * std::max<int64_t>(Bytes, 0), kBudgetFloor);
}

TIEMeasureBudget::TIEMeasureBudget(int64_t Bytes) : FLeft(IEMeasureBudgetBlocks(Bytes)) {}

void TIEMeasureBudget::Spend(int64_t Blocks) {
  Blocks = std::clamp<int64_t>(Blocks, 0, FLeft);
  FLeft -= Blocks;
  FSpent += Blocks;
}

bool IEStartsJPEGPicture(const uint8_t* Data, int64_t Size) { return FirstScan(Data, Size) >= 0; }

std::vector<int64_t> IEJPEGPictureStarts(const uint8_t* Data, int64_t Size, size_t Max) {
  std::vector<int64_t> starts;
  int64_t scan = 0;
  for (int64_t at = 0; starts.size() <= Max && (at = FindStart(Data, Size, at, scan)) >= 0; ++at) starts.push_back(at);
  return starts;
}

TIEPictureExtent TIEPictureMeasure::Extent(const uint8_t* Data, int64_t Size, int64_t At) {
  const auto known = FKnown.find(At);
  if (known != FKnown.end()) return known->second;
  TIEPictureExtent e;
  const int64_t scan = At >= 0 && At < Size ? FirstScan(Data + At, Size - At) : -1;
  if (scan >= 0) e = Measure(Data + At, Size - At, scan, FBudget);
  return FKnown[At] = e;
}

int64_t TIEPictureMeasure::Find(const uint8_t* Data, int64_t Size, int64_t From, TIEPictureExtent& Extent) {
  int64_t scan = 0;
  const int64_t at = FindStart(Data, Size, From, scan);
  Extent = at < 0 ? TIEPictureExtent{} : this->Extent(Data, Size, at);
  return at;
}

int64_t IEJPEGPictureLength(const uint8_t* Data, int64_t Size) {
  TIEMeasureBudget budget(Size);
  return TIEPictureMeasure(budget).Length(Data, Size, 0);
}

// Only whether there is one: no picture is measured.
bool IEHoldsJPEGPicture(std::string_view Bytes) {
  int64_t scan = 0;
  return FindStart(reinterpret_cast<const uint8_t*>(Bytes.data()), int64_t(Bytes.size()), 0, scan) >= 0;
}

std::string IEWithoutJPEGPictures(std::string_view Bytes, TIEMeasureBudget& Budget) {
  const auto* p = reinterpret_cast<const uint8_t*>(Bytes.data());
  const int64_t size = int64_t(Bytes.size());
  TIEPictureMeasure measure(Budget);
  std::string out;
  TIEPictureExtent e;
  int64_t from = 0;
  for (int64_t at; (at = measure.Find(p, size, from, e)) >= 0;) {
    out.append(Bytes.substr(size_t(from), size_t(at - from)));
    from = at + std::max<int64_t>(e.End == TIEPictureEnd::peWhole ? e.Length : e.Reach, 1);
  }
  if (from < size) out.append(Bytes.substr(size_t(from)));
  return out;
}

std::string IEWithoutJPEGPictures(std::string_view Bytes) {
  TIEMeasureBudget budget(int64_t(Bytes.size()));
  return IEWithoutJPEGPictures(Bytes, budget);
}

bool IEIPTCWithoutPictures(std::string_view Iptc, std::string& Kept) {
  const auto* p = reinterpret_cast<const uint8_t*>(Iptc.data());
  Kept.clear();
  bool dropped = false;
  size_t pos = 0;
  while (pos + 5 <= Iptc.size() && p[pos] == 0x1C) {
    size_t start = pos + 5;
    uint64_t length = GetBE16(p + pos + 3);
    if (length & 0x8000) {  // extended: the length's own size, then the length
      const size_t bytes = length & 0x7FFF;
      if (bytes < 1 || bytes > 4 || start + bytes > Iptc.size()) break;
      length = 0;
      for (size_t k = 0; k < bytes; ++k) length = (length << 8) | p[start + k];
      start += bytes;
    }
    if (length > Iptc.size() - start) break;
    const size_t next = start + size_t(length);
    const bool preview = p[pos + 2] >= kFirstPreviewDataSet && p[pos + 2] <= kLastPreviewDataSet;
    if (preview || IEHoldsJPEGPicture(Iptc.substr(start, size_t(length))))
      dropped = true;
    else
      Kept.append(Iptc.substr(pos, next - pos));
    pos = next;
  }
  return dropped;
}
