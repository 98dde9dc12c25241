/*
 * Packs a skin into one compressed layout held by a component, and moves that packed data to and
 * from a file. The skin is its ini lines, its main, inactive and mask bitmaps, and a list of
 * active pictures. LoadFromSkinIni loads the pictures, lays them out with WriteSkinLayout and
 * compresses the result into FPackedData. The compressed-file methods put a version and size
 * header in front of FPackedData, and ReadSkinLayout walks an inflated stream in the order
 * WriteSkinLayout writes it. The BMP helpers bound each picture by the bytes its stream still
 * holds before the bitmap reader sees it.
 */
#include "skin/engine/data/storedskin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/filer.h"
#include "platform/rtl/files.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/stringlist.h"
#include "skin/engine/data/skinini.h"
#include "skin/engine/data/skinzlib.h"

namespace {

constexpr int64_t kBmpFileHeaderSize = 14;
// A file header and the smallest info header: no BMP is shorter.
constexpr int64_t kMinBmpSize = kBmpFileHeaderSize + 12;

int64_t BytesLeft(TStream* S) { return S->Size() - S->Position(); }

// The bytes are assembled least significant first, so the value does not depend on host byte
// order.
int32_t ReadInt32(TStream* S) {
  uint8_t b[4];
  S->ReadBuffer(b, 4);
  return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
}

void WriteInt32(TStream* S, int32_t Value) {
  const auto v = static_cast<uint32_t>(Value);
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  S->WriteBuffer(b, 4);
}

uint8_t ReadByte(TStream* S) {
  uint8_t b = 0;
  S->ReadBuffer(&b, 1);
  return b;
}

uint32_t GetLE32(const uint8_t* P) {
  return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

// One two-byte run-length code gives at most 255 pixels. Skins are written
// uncompressed, so a run-length picture is foreign; one whose codes could
// never cover its size (a few bytes declaring 16384 x 16384) is refused
// before its bitmap is made. Bytes: what the picture may take from S.
void CheckRunLengthCover(TStream* S, int64_t Bytes) {
  // The info header starts right after the 14-byte file header. Its size, width, height and
  // compression sit at offsets 0, 4, 8 and 16 within the 20 bytes read. 128 pixels per byte rounds
  // up the 255 pixels that a two-byte code gives.
  constexpr int64_t kInfoAt = kBmpFileHeaderSize, kPixelsPerByte = 128;
  uint8_t info[20] = {};
  const int64_t start = S->Position();
  if (BytesLeft(S) < kInfoAt + int64_t(sizeof info)) return;  // the reader refuses it
  S->SetPosition(start + kInfoAt);
  const int64_t n = S->Read(info, sizeof info);
  // The position is restored so the bitmap reader starts at the file header.
  S->SetPosition(start);
  if (n < int64_t(sizeof info) || GetLE32(info) < 40) return;  // the reader refuses or knows no compression
  const uint32_t compression = GetLE32(info + 16);
  if (compression != 1 && compression != 2) return;
  // Height is negative for top-down bitmaps, so both sizes take the absolute value in 64 bits,
  // where the product cannot overflow.
  const int64_t w = std::abs(int64_t(int32_t(GetLE32(info + 4)))), h = std::abs(int64_t(int32_t(GetLE32(info + 8))));
  // With 100 bytes, at most 12800 pixels pass, so 16384 x 16384 is refused. Zero bytes still allow
  // 128.
  if (w * h > std::max<int64_t>(Bytes, 1) * kPixelsPerByte) throw EInvalidGraphic("Bitmap image is not valid");
}

// The bitmap reader would read a file whose size field passes the end up to
// the end of its pixel data, taking the next picture's bytes: refuse it here.
void ReadBmp(TStream* S, TBitmap* Bitmap) {
  const int64_t start = S->Position();
  uint8_t header[kBmpFileHeaderSize];
  S->ReadBuffer(header, sizeof header);
  S->SetPosition(start);
  const uint32_t size = GetLE32(header + 2);
  if (std::memcmp(header, "BM", 2) != 0 || size > static_cast<uint64_t>(BytesLeft(S)))
    throw EInvalidGraphic("Bitmap image is not valid");
  // A size field no larger than the file header gives no usable length, so all remaining bytes
  // bound the picture.
  CheckRunLengthCover(S, size > kBmpFileHeaderSize ? size : BytesLeft(S));
  Bitmap->LoadFromStream(S);
}

// A flag byte, then the BMP when the flag is 0; another flag leaves the
// bitmap empty.
void ReadFlaggedBmp(TStream* S, TBitmap* Bitmap) {
  if (ReadByte(S) == 0) ReadBmp(S, Bitmap);
}

void WriteFlaggedBmp(TStream* S, TBitmap* Bitmap) {
  // Flag 1 marks an empty bitmap and writes nothing more, and the reader skips the BMP for any
  // nonzero flag.
  const uint8_t flag = Bitmap->Empty() ? 1 : 0;
  S->WriteBuffer(&flag, 1);
  if (flag == 0) Bitmap->SaveToStream(S);
}

void LoadBmpFile(const String& Path, TBitmap* Bitmap) {
  TFileStream file(Path, fmOpenRead | fmShareDenyWrite);
  CheckRunLengthCover(&file, file.Size());
  Bitmap->LoadFromStream(&file);
}

}  // namespace

// Empty, ".", "..", any slash or backslash, and an embedded NUL all raise EFOpenError, so
// "../x.bmp" fails. A passing name is returned unchanged.
String CheckSkinPictureName(const String& Picture, const String& Name) {
  const bool plain = !Name.empty() && Name != "." && Name != ".." && Name.find('/') == String::npos &&
                     Name.find('\\') == String::npos && Name.find('\0') == String::npos;
  if (!plain)
    throw EFOpenError("picture " + Picture + " is named \"" + Name +
                      "\": a picture is a plain file name in the skin's folder");
  return Name;
}

// ---- TbsCompressedStoredSkin -----------------------------------------------------

TbsCompressedStoredSkin::TbsCompressedStoredSkin(TComponent* AOwner)
    : TComponent(AOwner), FPackedData(std::make_unique<TMemoryStream>()) {}

TbsCompressedStoredSkin::~TbsCompressedStoredSkin() = default;

void TbsCompressedStoredSkin::DecompressToStream(TMemoryStream* Target) { DecompressStream(Target, FPackedData.get()); }

void TbsCompressedStoredSkin::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "CompressedData", [this](TStream* S) { FPackedData->LoadFromStream(S); },
      [this](TStream* S) { FPackedData->SaveToStream(S); }, true);
}

void TbsCompressedStoredSkin::LoadFromSkinIni(const String& IniFileName) {
  TStringList lines;
  lines.LoadFromFile(IniFileName);
  TMemIniFile ini("");
  ini.SetStrings(&lines);
  // An ini missing a required section returns quietly and leaves FPackedData as it was.
  if (!CheckSkinIni(&ini)) return;

  const String folder = ExtractFilePath(IniFileName);
  TBitmap pictures[3];
  // An empty picture name leaves that bitmap empty, and it is then stored under flag 1. Each
  // active picture name must be a file, since an empty name is refused.
  const char* const keys[3] = {"picture", "inactivepicture", "mask"};
  for (int i = 0; i < 3; ++i) {
    const String name = ini.ReadString("PICTURES", keys[i], "");
    if (!name.empty()) LoadBmpFile(folder + CheckSkinPictureName(keys[i], name), &pictures[i]);
  }
  TStringList names;
  ReadIniStrings(&ini, "PICTURES", "activepictures", &names);
  std::vector<std::unique_ptr<TBitmap>> active;
  for (int32_t i = 0; i < names.Count(); ++i) {
    active.push_back(std::make_unique<TBitmap>());
    LoadBmpFile(folder + CheckSkinPictureName("activepicture " + IntToStr(i), names.Strings(i)), active.back().get());
  }

  TMemoryStream layout;
  // The raw file lines are stored, not the ini as parsed.
  WriteSkinLayout(&layout, &pictures[0], &pictures[1], &pictures[2], active, &lines);
  // The loader inflates no more than this: a container past it would never load.
  if (layout.Size() > bsMaxInflatedSize)
    throw EWriteError("the skin's pictures and ini take " + IntToStr(int32_t(layout.Size() >> 20)) +
                      " MiB, more than a skin may (" + IntToStr(int32_t(bsMaxInflatedSize >> 20)) + " MiB)");
  auto packed = std::make_unique<TMemoryStream>();
  CompressStream(&layout, packed.get());
  // FPackedData is replaced only after compression, so a throw before this point leaves the
  // previous data in place.
  FPackedData = std::move(packed);
}

void TbsCompressedStoredSkin::LoadFromCompressedFile(const String& SknFileName) {
  TFileStream file(SknFileName, fmOpenRead | fmShareDenyWrite);
  const int32_t version = ReadInt32(&file);
  if (version < 0) throw EReadError("Stream read error");
  // A newer version is not an error here: the stored data is emptied instead.
  if (version > bsSkinDataVersion) {
    FPackedData->Clear();
    return;
  }
  const int32_t size = ReadInt32(&file);
  // The size must fit in what the file still holds, and a size of zero leaves an empty stream.
  if (size < 0 || size > BytesLeft(&file)) throw EReadError("Stream read error");
  auto packed = std::make_unique<TMemoryStream>();
  if (size > 0) packed->CopyFrom(&file, size);
  FPackedData = std::move(packed);
}

void TbsCompressedStoredSkin::SaveToCompressedFile(const String& SknFileName) const {
  TSafeFileWriter writer(SknFileName);
  WriteInt32(&writer.Stream(), bsSkinDataVersion);
  WriteInt32(&writer.Stream(), static_cast<int32_t>(FPackedData->Size()));
  FPackedData->SaveToStream(&writer.Stream());
  writer.Commit(true);
}

const TClassInfo& CompressedStoredSkinClassInfo() {
  using T = TbsCompressedStoredSkin;
  // The function-local static is built once, on first call.
  static const TClassInfo info = TClassBuilder<T>("TbsCompressedStoredSkin")
                                     .String("FileName", &T::FileName, &T::SetFileName)
                                     .String("CompressedFileName", &T::CompressedFileName, &T::SetCompressedFileName)
                                     .String("Description", &T::Description, &T::SetDescription)
                                     .Build();
  return info;
}

// ---- The inflated layout --------------------------------------------------------

bool ReadSkinLayout(TStream* Data, TbsSkinLayout& Layout) {
  Data->SetPosition(0);
  Layout.Version = ReadInt32(Data);
  if (Layout.Version < 0) throw EReadError("Stream read error");
  // Newer data returns false with only Version set. Layout's three picture bitmaps must already
  // exist.
  if (Layout.Version > bsSkinDataVersion) return false;
  ReadFlaggedBmp(Data, Layout.MainPicture.get());
  ReadFlaggedBmp(Data, Layout.InactivePicture.get());
  ReadFlaggedBmp(Data, Layout.MaskPicture.get());
  // Version 2 carries two extra flagged bitmaps, which are read only to step past them.
  if (Layout.Version == 2) {
    TBitmap scratch;
    ReadFlaggedBmp(Data, &scratch);
    ReadFlaggedBmp(Data, &scratch);
  }
  const int32_t count = ReadInt32(Data);
  // Each BMP takes at least 26 bytes, so 1000 pictures need 26000 bytes left. This check and
  // bsMaxActivePictures refuse a count before any bitmap is allocated.
  if (count < 0 || count > bsMaxActivePictures || int64_t{count} * kMinBmpSize > BytesLeft(Data))
    throw EReadError("Stream read error");
  for (int32_t i = 0; i < count; ++i) {
    // Active pictures carry no flag byte and are appended after any already in Layout.
    Layout.ActivePictures.push_back(std::make_unique<TBitmap>());
    ReadBmp(Data, Layout.ActivePictures.back().get());
  }
  // Everything after the pictures is ini text, possibly empty.
  Layout.IniText.resize(static_cast<size_t>(BytesLeft(Data)));
  Data->ReadBuffer(Layout.IniText.data(), static_cast<int64_t>(Layout.IniText.size()));
  return true;
}

void WriteSkinLayout(TStream* Data, TBitmap* MainPicture, TBitmap* InactivePicture, TBitmap* MaskPicture,
                     const std::vector<std::unique_ptr<TBitmap>>& ActivePictures, TStrings* IniLines) {
  WriteInt32(Data, bsSkinDataVersion);
  WriteFlaggedBmp(Data, MainPicture);
  WriteFlaggedBmp(Data, InactivePicture);
  WriteFlaggedBmp(Data, MaskPicture);
  WriteInt32(Data, static_cast<int32_t>(ActivePictures.size()));
  for (const auto& b : ActivePictures) b->SaveToStream(Data);
  for (int32_t i = 0; i < IniLines->Count(); ++i) {
    // Every line ends in CRLF, the last one included. The text has no length field, because the
    // reader takes it to the end of the stream.
    const String line = IniLines->Strings(i) + "\r\n";
    Data->WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
  }
}
