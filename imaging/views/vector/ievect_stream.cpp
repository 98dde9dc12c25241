// The layer's block: header, the pool's images as PNG, then every object
// record deflated. Records are built in byte buffers, so every byte written
// is defined (padding and the face name's tail are zero).
#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/io/core/ieimgio.h"
#include "imaging/io/media/iezstream.h"
#include "imaging/views/vector/ievect.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/exceptions.h"

namespace {

constexpr uint8_t BlockVersion = 0x42;
// Above this many pixels a memory stream is grown once for the PNG.
constexpr int64_t LargeImagePixels = 1500000;

// Builds one record in memory, little-endian. Ints take 4 bytes, bytes and bools 1, and doubles 8.
// Strings are a length followed by their raw bytes with no terminator, and fonts are a presence
// flag followed by exactly kSize bytes. The whole record goes out in a single WriteBuffer.
class TRecord {
 public:
  void Int(int32_t V) { AppendLE32(B, static_cast<uint32_t>(V)); }
  void Byte(uint8_t V) { B.push_back(V); }
  void Bool(bool V) { B.push_back(V ? 1 : 0); }
  // The double's bits go out low word first, so 1.0 (0x3FF0000000000000) is written 00 00 00 00 00
  // 00 F0 3F.
  void Double(double V) {
    uint64_t u;
    std::memcpy(&u, &V, 8);
    AppendLE32(B, static_cast<uint32_t>(u));
    AppendLE32(B, static_cast<uint32_t>(u >> 32));
  }
  void Bytes(const String& S) {
    Int(static_cast<int32_t>(S.size()));
    B.insert(B.end(), S.begin(), S.end());
  }
  void Font(const std::optional<TIELogFontA>& F) {
    Bool(F.has_value());
    if (!F) return;
    const size_t at = B.size();
    // resize zero-fills the new bytes, so any byte WriteTo skips stays zero.
    B.resize(at + TIELogFontA::kSize);
    F->WriteTo(B.data() + at);
  }
  void Format(const TIETextFormat& F) {
    const size_t at = B.size();
    B.resize(at + TIETextFormat::kSize);
    F.WriteTo(B.data() + at);
  }
  void WriteTo(TStream* S) const { S->WriteBuffer(B.data(), static_cast<int64_t>(B.size())); }

 private:
  std::vector<uint8_t> B;
};

const String& TextOf(const std::optional<String>& S) {
  // An absent string is written as length 0; the static keeps the returned reference valid.
  static const String empty;
  return S ? *S : empty;
}

// Rows 1 to 16.
void WriteCommon(TRecord& R, hobj Handle, const TIEVectObject& O) {
  R.Int(Handle);
  R.Int(O.X1);
  R.Int(O.Y1);
  R.Int(O.X2);
  R.Int(O.Y2);
  R.Byte(O.Kind);
  R.Bool(O.Shadow.Enabled);
  R.Double(O.Shadow.Radius);
  R.Int(O.Shadow.OffsetX);
  R.Int(O.Shadow.OffsetY);
  R.Int(O.Shadow.Intensity);
  R.Bytes(TextOf(O.NameText));
  R.Int(O.Tag);
  R.Int(static_cast<int32_t>(O.PenColor));
  R.Byte(static_cast<uint8_t>(O.PenStyle));
  R.Int(O.PenWidth);
  R.Int(static_cast<int32_t>(O.BrushColor));
  R.Byte(static_cast<uint8_t>(O.BrushStyle));
  R.Byte(O.Flags);
  R.Int(O.Opacity);
  R.Bool(O.ImageFill);
}

void WriteText(TRecord& R, const TIEVectObject& O) {
  R.Byte(O.TextAlign);
  R.Bool(O.AutoSize);
  R.Bytes(TextOf(O.Text));
  R.Font(O.Font);
  R.Int(static_cast<int32_t>(O.CurvePoints.size()));
  // With no curve points CharAngle is not written either, so a reader must stop after the zero
  // count.
  if (O.CurvePoints.empty()) return;
  for (const TIEVDPoint& p : O.CurvePoints) {
    R.Double(p.X);
    R.Double(p.Y);
  }
  R.Int(O.CharAngle);
}

void WriteMemo(TRecord& R, const TIEVectObject& O) {
  const String& text = TextOf(O.Text);
  R.Bytes(text);
  R.Font(O.Font);
  // A short index writes 0 for the characters it lacks.
  for (size_t i = 0; i < text.size(); ++i)
    R.Int(O.CharFormatIndex && i < O.CharFormatIndex->size() ? (*O.CharFormatIndex)[i] : 0);
  // Absent formats are written as a count of 0.
  R.Int(O.Formats ? static_cast<int32_t>(O.Formats->size()) : 0);
  if (O.Formats)
    for (const TIETextFormat& f : *O.Formats) R.Format(f);
  R.Bool(O.FixedFormat);
  R.Bool(O.AutoSize);
  R.Int(O.LineSpacing);
  R.Int(static_cast<int32_t>(O.BorderColor));
  R.Byte(static_cast<uint8_t>(O.BorderStyle));
  R.Byte(O.TextAlign);
  R.Int(O.FixedLineHeight);
}

// Kinds not listed here, such as lines, boxes and ellipses, have nothing after the shared rows.
void WriteKindRows(TRecord& R, const TIEVectObject& O) {
  switch (O.Kind) {
    case vokArc:
      R.Double(O.StartAngle);
      R.Double(O.EndAngle);
      break;
    case vokBitmap:
      R.Int(O.BitmapIndex);
      R.Bool(O.BitmapBorder);
      break;
    case vokText:
    case vokLabelLine: WriteText(R, O); break;
    case vokMemo: WriteMemo(R, O); break;
    case vokRuler:
      R.Byte(static_cast<uint8_t>(O.RulerUnit));
      R.Byte(O.RulerStyle);
      R.Font(O.Font);
      break;
    case vokPolyline:
      R.Int(static_cast<int32_t>(O.Points.size()));
      for (const TPoint& p : O.Points) {
        R.Int(p.X);
        R.Int(p.Y);
      }
      R.Int(O.PointsBox.Left);
      R.Int(O.PointsBox.Top);
      R.Int(O.PointsBox.Right);
      R.Int(O.PointsBox.Bottom);
      R.Bool(O.Closed);
      break;
    case vokAngle:
      for (const TPoint& p : O.AnglePoints) {
        R.Int(p.X);
        R.Int(p.Y);
      }
      break;
    default: break;
  }
}

void WriteInt(TStream* S, int32_t V) {
  uint8_t b[4];
  PutLE32(b, static_cast<uint32_t>(V));
  S->WriteBuffer(b, 4);
}

// Grows a memory stream once for a large image's PNG; answers whether it did.
bool PresizeFor(TStream* Stream, TIEBitmap* Bitmap) {
  // Only memory streams grow, and only for images above 1,500,000 pixels. The estimate is one
  // 24-bit row padded to 4 bytes, times the height: 2000 wide gives (48000 + 31) / 32 * 4 = 6000
  // bytes a row. The position is restored because only the size should change.
  auto* memory = dynamic_cast<TMemoryStream*>(Stream);
  const int64_t w = Bitmap->Width(), h = Bitmap->Height();
  if (memory == nullptr || w * h <= LargeImagePixels) return false;
  try {
    const int64_t at = memory->Position();
    memory->SetSize(memory->Size() + (w * 24 + 31) / 32 * 4 * h);
    memory->SetPosition(at);
  } catch (const Exception&) {
    // Growing is only an optimisation; the writer grows the stream itself.
  } catch (const std::bad_alloc&) {
  }
  // true even if growing failed, so the caller still cuts the stream back to its position.
  return true;
}

void CutToPosition(TStream* Stream) {
  try {
    Stream->SetSize(Stream->Position());
  } catch (const Exception&) {
    // The spare tail only costs memory.
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void TImgVect::WriteObject(TZCompressionStream* Stream, hobj Handle) {
  // IEV_NEXT_INSERTED_OBJECT writes nothing.
  if (Handle == IEV_NEXT_INSERTED_OBJECT) return;
  // The record carries the real handle, never -2.
  if (Handle == IEV_PREVIOUS_INSERTED_OBJECT) Handle = ObjectCount() > 0 ? ObjectCount() - 1 : IEV_NONE;
  const TIEVectObject* o = ObjectOf(Handle);
  // A handle that does not resolve writes every object in z order, each under its own handle.
  if (o == nullptr) {
    for (hobj h : FZOrder) WriteObject(Stream, h);
    return;
  }
  TRecord r;
  WriteCommon(r, Handle, *o);
  // Label lines carry three extra rows between the shared rows and the end shapes, which a reader
  // must expect for this kind only.
  if (o->Kind == vokLabelLine) {
    r.Int(o->LabelBackColor);
    r.Byte(o->LabelFlags[0]);
    r.Byte(o->LabelFlags[1]);
  }
  r.Byte(o->BeginShape);
  r.Byte(o->EndShape);
  r.Int(o->ShapeWidth);
  r.Int(o->ShapeHeight);
  WriteKindRows(r, *o);
  r.WriteTo(Stream);
}

void TImgVect::WritePool(TStream* Stream) {
  WriteInt(Stream, static_cast<int32_t>(FPool.size()));
  auto io = std::make_unique<TImgIO>(nullptr);
  for (size_t i = 0; i < FPool.size(); ++i) {
    TIEVPoolSlot& slot = FPool[i];
    // A slot held by the pending next object counts one fewer, since that object is not among the
    // saved ones.
    int32_t count = slot.Count - (FNextObject.BitmapIndex == static_cast<int32_t>(i) ? 1 : 0);
    // No PNG holds an empty picture: its slot is written as an empty one,
    // which reads back as the same nothing with its number kept.
    if (!slot.Bitmap || slot.Bitmap->IsEmpty()) count = std::min(count, 0);
    WriteInt(Stream, count);
    if (count <= 0) continue;
    // Each positive count is followed by exactly one PNG, written straight into the stream.
    const bool presized = PresizeFor(Stream, slot.Bitmap.get());
    io->SetIEBitmap(slot.Bitmap.get());
    io->SavePNGStream(Stream);
    // A count with no complete PNG after it would spoil the whole block.
    if (io->AbortFlag) throw EWriteError("Stream write error");
    if (presized) CutToPosition(Stream);
  }
}

void TImgVect::SaveBody(TStream* Stream) {
  // Everything after the pool is compressed: the object count, then the records. Finish flushes
  // before the header's length is patched, so that length covers the compressed bytes.
  TZCompressionStream z(Stream, 2);
  WriteInt(&z, static_cast<int32_t>(FZOrder.size()));
  WriteObject(&z, IEV_ALL_SELECTED_OBJECTS);
  z.Finish();
}

void TImgVect::SaveObjectsToStream(TStream* Stream) {
  // The pool is compacted first so the saved indices match the slots written.
  CompactBitmapPool();
  const int64_t start = Stream->Position();
  // The last four header bytes are zero until the total length, header included, is written there.
  // A block from 100 to 1100 stores 1000 at 104, and the stream is left at the block's end.
  const uint8_t magic[8] = {'I', 'E', 'V', BlockVersion, 0, 0, 0, 0};
  Stream->WriteBuffer(magic, 8);
  TRecord scale;
  scale.Double(FMeasureScale);
  scale.WriteTo(Stream);
  WritePool(Stream);
  SaveBody(Stream);
  const int64_t end = Stream->Position();
  Stream->SetPosition(start + 4);
  WriteInt(Stream, static_cast<int32_t>(end - start));
  Stream->SetPosition(end);
}

// ================================================================================
// Undo
// ================================================================================

void TImgVect::SetObjUndoLimit(int32_t Value) { FObjUndoLimit = std::max(Value, 1); }

void TImgVect::SaveUndoSnapshot() {
  auto snapshot = std::make_unique<TMemoryStream>();
  SaveObjectsToStream(snapshot.get());
  // Keeps at most FObjUndoLimit snapshots, dropping the oldest. With a limit of 3 and 4 stored,
  // the first 2 go and the new one makes 3.
  const size_t keep = static_cast<size_t>(FObjUndoLimit) - 1;
  if (FUndo.size() > keep) FUndo.erase(FUndo.begin(), FUndo.end() - static_cast<std::ptrdiff_t>(keep));
  FUndo.push_back(std::move(snapshot));
}

void TImgVect::ClearUndo() { FUndo.clear(); }
