/*
 * Keeps a list of images (1-bit gray or 24-bit RGB, optionally with an 8-bit alpha plane) in a
 * growing temporary file, or in a memory block for each image when no file can be created or
 * grown. An image gets file space first-fit from blocks freed by DeleteImage, or else at the
 * file's end, and its pixels are reached through a mapped window; FMapped lists the windows oldest
 * first, and FMaxMapped caps how many stay open. Pixel rows are stored bottom-up, followed by a
 * flag byte and the alpha rows when there is alpha. GetBitmap hands out reference-counted
 * TIEBitmap copies held in FShared, and ReleaseBitmap can write them back. While a copy is out,
 * the Get accessors read from the copy instead of from the stored block.
 */
#include "imaging/model/containers/ievirtuallist.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/pixels/ieaccessscope.h"
#include "imaging/model/pixels/iedefs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/scopeguard.h"

namespace {

// Bit flags: kReadWrite is kRead | kWrite, and ToDataAccess turns each bit into its access item.
constexpr uint8_t kRead = 1;
constexpr uint8_t kWrite = 2;
constexpr uint8_t kReadWrite = 3;

// Row length in the stored layout, computed with alignment argument 32; the writers and readers
// below all use it for their offsets, so they agree.
int32_t StoredRowLen(int32_t Width, int32_t BitCount) {
  return static_cast<int32_t>(IEBitmapRowLen(Width, BitCount, 32));
}

TIEDataAccess ToDataAccess(uint8_t Access) {
  TIEDataAccess a;
  if (Access & kRead) a.Include(TIEDataAccessItem::iedRead);
  if (Access & kWrite) a.Include(TIEDataAccessItem::iedWrite);
  return a;
}

// Narrows a bitmap's access for the rows one copy walks and restores it,
// dropping the row buffers of a file-backed TIEBitmap so that the last row
// written reaches its file.
class TRowAccess {
 public:
  TRowAccess(TIEBaseBitmap* Bitmap, TIEDataAccess Access) : FBitmap(Bitmap), FScope(Bitmap, Access) {}
  // The access goes back after the rows are dropped (FScope ends after this body).
  ~TRowAccess() {
    try {
      Drop();
    } catch (...) {
      // An exception is already passing or the row buffer is lost either way.
    }
  }
  TRowAccess(const TRowAccess&) = delete;
  TRowAccess& operator=(const TRowAccess&) = delete;
  // Writes back what is pending (may raise).
  void Drop() {
    // Only a TIEBitmap whose location is a file has row buffers freed; other bitmaps are left as
    // they are.
    auto* ie = dynamic_cast<TIEBitmap*>(FBitmap);
    if (ie && ie->Location() == TIELocation::ieFile) ie->FreeRowBuffers();
  }

 private:
  TIEBaseBitmap* FBitmap;
  TIEAccessScope FScope;
};

}  // namespace

// ---- Construction --------------------------------------------------------------------

TIEVirtualImageList::TIEVirtualImageList(const String& Prefix)
    : FFile(std::make_unique<TIEFileBuffer>()), FPrefix(Prefix) {
  // The list is still empty, so ResetFile calls Clear and then allocates a file of FFileSize
  // bytes.
  ResetFile();
}

// Clear drops the windows without writing them back and closes the file.
TIEVirtualImageList::~TIEVirtualImageList() { Clear(); }

// ---- Sizes and formats -----------------------------------------------------------------

int64_t TIEVirtualImageList::StoredSize(int32_t ImageWidth, int32_t ImageHeight, int32_t ImageBitCount,
                                        bool ImageHasAlpha) {
  // For example, with pixel rows of 300 bytes, alpha rows of 100 bytes and a height of 50, the
  // size is 15000 + 1 + 5000 = 20001 bytes.
  int64_t v = static_cast<int64_t>(ImageHeight) * IEBitmapRowLen(ImageWidth, ImageBitCount, 32);
  // The extra byte is the flag that WriteImage sets when the alpha plane is full.
  if (ImageHasAlpha) v += 1 + static_cast<int64_t>(ImageHeight) * IEBitmapRowLen(ImageWidth, 8, 32);
  return v;
}

bool TIEVirtualImageList::Storable(TIEBaseBitmap* Bitmap) {
  // Only two shapes are kept: ie1g at 1 bit and ie24RGB at 24 bits, with both dimensions positive.
  if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return false;
  const TIEPixelFormat f = Bitmap->PixelFormat();
  return (f == TIEPixelFormat::ie1g && Bitmap->BitCount() == 1) ||
         (f == TIEPixelFormat::ie24RGB && Bitmap->BitCount() == 24);
}

// ---- Mapping ---------------------------------------------------------------------------

void TIEVirtualImageList::Map(TIEVirtualImage* Image, uint8_t ImageAccess) {
  // A held image lives in its own buffer; it is never put in FMapped and never evicted.
  if (Image->Held) {
    Image->Memory = Image->Held.get();
    return;
  }
  // A window opened with other rights is closed first, so the new one has the rights asked for.
  if (Image->Memory && Image->Access != ImageAccess) Unmap(Image);
  if (Image->Memory) {
    // Already mapped as asked: it becomes the most recently used.
    auto it = std::find(FMapped.begin(), FMapped.end(), Image);
    if (it != FMapped.end()) std::rotate(it, it + 1, FMapped.end());
    return;
  }
  // One image is mapped even with a limit below 1.
  while (!FMapped.empty() && static_cast<int32_t>(FMapped.size()) + 1 > FMaxMapped) UnmapOldest();
  // Reserving first means push_back cannot throw after the window exists, which would leave an
  // open window that FMapped does not list.
  TranslateOutOfMemory([&] { FMapped.reserve(FMapped.size() + 1); });
  // The window spans AllocatedSize bytes from Position.
  Image->Memory = static_cast<uint8_t*>(FFile->Map(ToDataAccess(ImageAccess), Image->Position, Image->AllocatedSize));
  FMapped.push_back(Image);
  Image->Access = ImageAccess;
}

void TIEVirtualImageList::Unmap(TIEVirtualImage* Image) {
  // Memory and the list entry are cleared before the file call, so the list stays consistent if
  // FFile->Unmap raises.
  if (!Image->Memory || Image->Held) return;
  uint8_t* memory = Image->Memory;
  Image->Memory = nullptr;
  auto it = std::find(FMapped.begin(), FMapped.end(), Image);
  if (it != FMapped.end()) FMapped.erase(it);
  FFile->Unmap(memory);  // written back when mapped for writing
}

void TIEVirtualImageList::UnmapOldest() {
  if (!FMapped.empty()) Unmap(FMapped.front());
}

void TIEVirtualImageList::UnmapAll() {
  while (!FMapped.empty()) Unmap(FMapped.front());
}

// Growing or shrinking an allocated file closes every window first, because the file is resized
// underneath them.
void TIEVirtualImageList::ResetFile() {
  // The free space inside the file is forgotten (lost until the file is
  // reset empty).
  FFreeBlocks.clear();
  if (FFile->IsAllocated()) {
    UnmapAll();
    FFile->SetFileSize(FFileSize);
    return;
  }
  // Without a file every image left is held in memory, and stays there.
  if (FImages.empty()) Clear();
  FEnd = 0;
  FFile->AllocateFile(FPrefix, FFileSize);
}

// ---- Space -------------------------------------------------------------------------------

// First fit; a block is never split. A file that cannot be created or grown
// (a missing or full temporary folder) takes nothing: the caller holds the
// image in memory.
bool TIEVirtualImageList::FileSpace(int64_t V, int64_t& Position, bool& Reused) {
  // The file is created on first need, and again after an earlier failure.
  if (!FFile->IsAllocated()) ResetFile();
  if (!FFile->IsAllocated()) return false;
  for (auto it = FFreeBlocks.begin(); it != FFreeBlocks.end(); ++it) {
    if (it->Size >= V) {
      Position = it->Position;
      // The whole block is taken, but AllocSpace records only V as AllocatedSize, so a later
      // delete frees V bytes and not the whole block.
      FFreeBlocks.erase(it);
      Reused = true;
      return true;
    }
  }
  Reused = false;
  Position = FEnd;
  // Saved so that a failed growth leaves the sizing state as it was.
  const int64_t size = FFileSize, increment = FIncrement, last = FLastSize;
  // For example, with FIncrement 1000, FLastSize 400 and V 1500, the increment becomes 1900 and
  // FLastSize becomes 1500.
  if (V > FIncrement) FIncrement = V + FLastSize;
  FLastSize = V;
  if (FEnd + V <= FFileSize) return true;
  // ResetFile on an allocated file resizes it to the new FFileSize; a failure raises, which is
  // handled below.
  FFileSize += FIncrement;
  try {
    ResetFile();
    return true;
  } catch (const Exception&) {
    FFileSize = size;
    FIncrement = increment;
    FLastSize = last;
    return false;
  }
}

void TIEVirtualImageList::AllocSpace(TIEVirtualImage* Image, int32_t ImageWidth, int32_t ImageHeight,
                                     int32_t ImageBitCount, bool ImageHasAlpha, TIEPixelFormat ImagePixelFormat) {
  // The same steps serve a new image and an existing image that is given new space by
  // CopyFromBitmap.
  const int64_t v = StoredSize(ImageWidth, ImageHeight, ImageBitCount, ImageHasAlpha);
  int64_t position = 0;
  bool reused = false;
  const bool inFile = FileSpace(v, position, reused);
  if (inFile) {
    // An image that moves from memory into the file frees its old buffer.
    Image->Held.reset();
    Image->Memory = nullptr;
  } else {
    Image->Held =
        TranslateOutOfMemory([&] { return std::unique_ptr<uint8_t[]>(new uint8_t[size_t(v > 0 ? v : 1)]()); });
    Image->Memory = Image->Held.get();
  }
  Image->Position = inFile ? position : 0;
  Image->Size = v;
  Image->AllocatedSize = v;
  Image->Width = ImageWidth;
  Image->Height = ImageHeight;
  Image->BitCount = ImageBitCount;
  Image->PixelFormat = ImagePixelFormat;
  Image->HasAlpha = ImageHasAlpha ? 1 : 0;
  Image->OriginalWidth = ImageWidth;
  Image->OriginalHeight = ImageHeight;
  // A file image is opened for writing right below; a held image is always recorded as read-write.
  Image->Access = inFile ? kWrite : kReadWrite;
  if (!inFile) return;
  Map(Image, kWrite);
  // FEnd moves only for space at the end; a reused block already lies inside. If Map raises, FEnd
  // has not moved.
  if (!reused) FEnd += v;
}

TIEVirtualImage* TIEVirtualImageList::AllocImage(int32_t ImageWidth, int32_t ImageHeight, bool ImageHasAlpha,
                                                 TIEPixelFormat ImagePixelFormat, int32_t ImageBitCount) {
  if (ImageWidth <= 0 || ImageHeight <= 0 || ImageBitCount <= 0) return nullptr;
  // One image is moved in one window, which holds at most 2 GB.
  if (StoredSize(ImageWidth, ImageHeight, ImageBitCount, ImageHasAlpha) > 2147483647) return nullptr;
  auto image = std::make_unique<TIEVirtualImage>();
  // Reserving first keeps push_back from throwing once space has been taken for the image.
  TranslateOutOfMemory([&] { FImages.reserve(FImages.size() + 1); });
  AllocSpace(image.get(), ImageWidth, ImageHeight, ImageBitCount, ImageHasAlpha, ImagePixelFormat);
  FImages.push_back(std::move(image));
  return FImages.back().get();
}

// ---- Copies ------------------------------------------------------------------------------

void TIEVirtualImageList::WriteImage(TIEVirtualImage* Image, TIEBaseBitmap* Bitmap) {
  // Bitmap row y goes to stored row h-1-y; for example, with h 3, row 0 lands in the third stored
  // row.
  const int32_t h = Image->Height;
  const int32_t rowLen = StoredRowLen(Image->Width, Image->BitCount);
  // Only the shorter row length is copied, and the rest of each stored row is zeroed.
  const size_t copy = static_cast<size_t>(std::min(rowLen, Bitmap->RowLen()));
  {
    TRowAccess access(Bitmap, TIEDataAccess{TIEDataAccessItem::iedRead});
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* dst = Image->Memory + static_cast<int64_t>(rowLen) * (h - 1 - y);
      std::memcpy(dst, Bitmap->ScanLine(y), copy);
      std::memset(dst + copy, 0, static_cast<size_t>(rowLen) - copy);
    }
  }
  if (!Image->HasAlpha) return;
  // HasAlpha is set only for TIEBitmap sources: in AddBitmap after a successful dynamic_cast, and
  // in CopyFromBitmap, which takes a TIEBitmap.
  TIEBitmap* alpha = static_cast<TIEBitmap*>(Bitmap)->AlphaChannel();
  uint8_t* base = Image->Memory + static_cast<int64_t>(rowLen) * h;
  // A flag of 1 marks a full alpha plane; readers then treat the image as having no alpha.
  base[0] = alpha->Full() ? 1 : 0;
  const int32_t aRowLen = StoredRowLen(Image->Width, 8);
  const size_t aCopy = static_cast<size_t>(std::min(aRowLen, alpha->RowLen()));
  TRowAccess access(alpha, TIEDataAccess{TIEDataAccessItem::iedRead});
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* dst = base + 1 + static_cast<int64_t>(aRowLen) * (h - 1 - y);
    // Stored alpha rows past the channel's own height are zeroed.
    if (y < alpha->Height()) {
      std::memcpy(dst, alpha->ScanLine(y), aCopy);
      std::memset(dst + aCopy, 0, static_cast<size_t>(aRowLen) - aCopy);
    } else {
      std::memset(dst, 0, static_cast<size_t>(aRowLen));
    }
  }
}

TIEVirtualImage* TIEVirtualImageList::AddBitmap(TIEBaseBitmap* Bitmap) {
  if (!Storable(Bitmap)) return nullptr;
  auto* ie = dynamic_cast<TIEBitmap*>(Bitmap);
  const bool hasAlpha = ie && ie->HasAlphaChannel();
  TIEVirtualImage* image =
      AllocImage(Bitmap->Width(), Bitmap->Height(), hasAlpha, Bitmap->PixelFormat(), Bitmap->BitCount());
  if (!image) return nullptr;
  {
    // If WriteImage raises, the image just appended (the last one) is deleted, so a failed add
    // leaves the list as it was.
    auto cleanup = ScopeFail([&] { Delete(Count() - 1); });
    WriteImage(image, Bitmap);
  }
  return image;
}

void TIEVirtualImageList::CopyToBitmap(TIEVirtualImage* Image, TIEBitmap* Bitmap) {
  if (!Image || !Bitmap) return;
  // Mapping may close the oldest other windows.
  Map(Image, kRead);
  const int32_t w = Image->Width, h = Image->Height;
  const TIEPixelFormat format = Image->BitCount == 1 ? TIEPixelFormat::ie1g : TIEPixelFormat::ie24RGB;
  // The bitmap is reallocated only when its format or size differs, or when it is empty.
  if (Bitmap->PixelFormat() != format || Bitmap->Width() != w || Bitmap->Height() != h || Bitmap->IsEmpty())
    Bitmap->Allocate(w, h, format);
  const int32_t rowLen = StoredRowLen(w, Image->BitCount);
  {
    const size_t copy = static_cast<size_t>(std::min(rowLen, Bitmap->RowLen()));
    TRowAccess access(Bitmap, TIEDataAccess{TIEDataAccessItem::iedWrite});
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(Bitmap->ScanLine(y), Image->Memory + static_cast<int64_t>(rowLen) * (h - 1 - y), copy);
    // Dropping the rows here lets a failed write-back raise; in the destructor it would be
    // swallowed.
    access.Drop();
  }
  const uint8_t* base = Image->Memory + static_cast<int64_t>(rowLen) * h;
  // With no alpha, or a full one (flag not 0), the bitmap ends up without an alpha channel.
  if (!Image->HasAlpha || base[0] != 0) {
    Bitmap->RemoveAlphaChannel();
    return;
  }
  // An alpha channel of the wrong size is removed before AlphaChannel() is asked for one.
  if (Bitmap->HasAlphaChannel() && (Bitmap->AlphaChannel()->Width() != w || Bitmap->AlphaChannel()->Height() != h))
    Bitmap->RemoveAlphaChannel();
  TIEBitmap* alpha = Bitmap->AlphaChannel();
  const int32_t aRowLen = StoredRowLen(w, 8);
  const size_t aCopy = static_cast<size_t>(std::min(aRowLen, alpha->RowLen()));
  {
    TRowAccess access(alpha, TIEDataAccess{TIEDataAccessItem::iedWrite});
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(alpha->ScanLine(y), base + 1 + static_cast<int64_t>(aRowLen) * (h - 1 - y), aCopy);
    access.Drop();
  }
  // Not full, matching the flag 0 that was read.
  alpha->SetFull(false);
}

bool TIEVirtualImageList::CopyFromBitmap(TIEVirtualImage* Image, TIEBitmap* Bitmap) {
  // Fails when the image has neither file space nor a held buffer.
  if (!Image || !Storable(Bitmap) || (!FFile->IsAllocated() && !Image->Held)) return false;
  Map(Image, kReadWrite);
  const bool hasAlpha = Bitmap->HasAlphaChannel();
  // A change of size, bit count or alpha presence needs a block of a different size.
  if (Bitmap->Width() != Image->Width || Bitmap->Height() != Image->Height || Bitmap->BitCount() != Image->BitCount ||
      hasAlpha != (Image->HasAlpha != 0)) {
    // New space; the old is not returned to the free blocks.
    Unmap(Image);
    AllocSpace(Image, Bitmap->Width(), Bitmap->Height(), Bitmap->BitCount(), hasAlpha, Bitmap->PixelFormat());
  }
  WriteImage(Image, Bitmap);
  return true;
}

// ---- Shared bitmaps ----------------------------------------------------------------------

int32_t TIEVirtualImageList::FindBitmapEntry(const TIEBitmap* Bitmap) const {
  // Linear search by bitmap pointer; returns -1 when there is no match.
  for (size_t i = 0; i < FShared.size(); ++i)
    if (FShared[i].Bitmap.get() == Bitmap) return static_cast<int32_t>(i);
  return -1;
}

int32_t TIEVirtualImageList::FindImageEntry(const TIEVirtualImage* Image) const {
  for (size_t i = 0; i < FShared.size(); ++i)
    if (FShared[i].Image == Image) return static_cast<int32_t>(i);
  return -1;
}

TIEBitmap* TIEVirtualImageList::SharedBitmap(const TIEVirtualImage* Image) const {
  const int32_t i = FindImageEntry(Image);
  return i < 0 ? nullptr : FShared[static_cast<size_t>(i)].Bitmap.get();
}

// Returns null when the image cannot be mapped. An existing copy gets one more reference;
// otherwise a new copy is made with a count of 1.
TIEBitmap* TIEVirtualImageList::GetBitmap(TIEVirtualImage* Image) {
  if (!Image) return nullptr;
  try {
    Map(Image, kRead);
  } catch (const Exception&) {
    return nullptr;
  }
  const int32_t i = FindImageEntry(Image);
  if (i >= 0) {
    ++FShared[static_cast<size_t>(i)].RefCount;
    Image->Cached = true;
    return FShared[static_cast<size_t>(i)].Bitmap.get();
  }
  auto bitmap = std::make_unique<TIEBitmap>();
  CopyToBitmap(Image, bitmap.get());
  TranslateOutOfMemory([&] { FShared.push_back(TSharedBitmap{Image, std::move(bitmap), 1}); });
  Image->Cached = true;
  // FShared owns the bitmap; the pointer stays valid until its entry is erased.
  return FShared.back().Bitmap.get();
}

void TIEVirtualImageList::ReleaseBitmap(TIEBitmap* Bitmap, bool SaveChanges) {
  if (!Bitmap) return;
  int32_t i = FindBitmapEntry(Bitmap);
  // Bitmaps not handed out by GetBitmap are ignored.
  if (i < 0) return;
  // A platform bitmap the owner drew on may have changed shape.
  if (Bitmap->Location() == TIELocation::ieTBitmap) Bitmap->SyncFromTBitmap();
  TIEVirtualImage* image = FShared[static_cast<size_t>(i)].Image;
  // The count drops before the copy, so if CopyFromBitmap raises the entry stays with the lowered
  // count.
  --FShared[static_cast<size_t>(i)].RefCount;
  if (SaveChanges) CopyFromBitmap(image, Bitmap);
  // The entry is looked up again before it is erased.
  i = FindBitmapEntry(Bitmap);
  if (i >= 0 && FShared[static_cast<size_t>(i)].RefCount <= 0) {
    FShared.erase(FShared.begin() + i);
    image->Cached = false;
  }
}

void TIEVirtualImageList::ReleaseImageBitmap(TIEVirtualImage* Image, bool SaveChanges) {
  if (TIEBitmap* bitmap = SharedBitmap(Image)) ReleaseBitmap(bitmap, SaveChanges);
}

// ---- Reading in place ----------------------------------------------------------------------

int32_t TIEVirtualImageList::GetImageWidth(TIEVirtualImage* Image) {
  // The copy handed out may have been resized by its owner, so its shape wins while it is out.
  TIEBitmap* b = Image->Cached ? SharedBitmap(Image) : nullptr;
  return b ? b->Width() : Image->Width;
}

int32_t TIEVirtualImageList::GetImageHeight(TIEVirtualImage* Image) {
  TIEBitmap* b = Image->Cached ? SharedBitmap(Image) : nullptr;
  return b ? b->Height() : Image->Height;
}

int32_t TIEVirtualImageList::GetImageBitCount(TIEVirtualImage* Image) {
  TIEBitmap* b = Image->Cached ? SharedBitmap(Image) : nullptr;
  return b ? b->BitCount() : Image->BitCount;
}

TIEPixelFormat TIEVirtualImageList::GetImagePixelFormat(TIEVirtualImage* Image) {
  TIEBitmap* b = Image->Cached ? SharedBitmap(Image) : nullptr;
  return b ? b->PixelFormat() : Image->PixelFormat;
}

void* TIEVirtualImageList::GetImageBits(TIEVirtualImage* Image) {
  if (Image->Cached) {
    TIEBitmap* b = SharedBitmap(Image);
    // The last scanline is the row that is stored first in the bottom-up layout; an empty copy
    // gives null.
    if (b) return b->IsEmpty() ? nullptr : b->ScanLine(b->Height() - 1);
  }
  Map(Image, kRead);
  return Image->Memory;
}

void* TIEVirtualImageList::GetImageAlphaBits(TIEVirtualImage* Image) {
  if (!Image->HasAlpha) return nullptr;
  if (Image->Cached) {
    TIEBitmap* b = SharedBitmap(Image);
    if (b) {
      if (!b->HasAlphaChannel()) return nullptr;
      TIEBitmap* alpha = b->AlphaChannel();
      return alpha->IsEmpty() ? nullptr : alpha->ScanLine(alpha->Height() - 1);
    }
  }
  Map(Image, kRead);
  // Alpha data follows the pixel rows. A flag byte of 0 means a real plane whose rows start right
  // after the flag.
  uint8_t* base = Image->Memory + static_cast<int64_t>(StoredRowLen(Image->Width, Image->BitCount)) * Image->Height;
  return base[0] == 0 ? base + 1 : nullptr;
}

// ---- Removing ----------------------------------------------------------------------------

TIEVirtualImage* TIEVirtualImageList::Images(int32_t Index) const {
  // Throws EListError for an index outside 0 to Count()-1.
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (%d)", {Index});
  return FImages[static_cast<size_t>(Index)].get();
}

int32_t TIEVirtualImageList::IndexOf(const TIEVirtualImage* Image) const {
  for (size_t i = 0; i < FImages.size(); ++i)
    if (FImages[i].get() == Image) return static_cast<int32_t>(i);
  return -1;
}

void TIEVirtualImageList::DeleteImage(TIEVirtualImage* Image) {
  const int32_t index = IndexOf(Image);
  if (index < 0) return;
  // Only file images free space; a held buffer is freed with its image.
  if (!Image->Held) FFreeBlocks.push_back(TFreeBlock{Image->Position, Image->AllocatedSize});
  Delete(index);
  // When the last image goes, the file shrinks to one increment and space is handed out from 0
  // again.
  if (FImages.empty()) {
    FFileSize = FIncrement;
    FEnd = 0;
    ResetFile();
  }
}

// Removes the image without returning its file space. Any bitmap handed out for it is destroyed
// with its shared entry.
void TIEVirtualImageList::Delete(int32_t Index) {
  TIEVirtualImage* image = Images(Index);
  const int32_t shared = FindImageEntry(image);
  if (shared >= 0) FShared.erase(FShared.begin() + shared);
  image->Cached = false;
  // The list entry, and with it the image, is erased even if Unmap raises.
  auto cleanup = ScopeExit([&] { FImages.erase(FImages.begin() + Index); });
  Unmap(image);
}

void TIEVirtualImageList::Clear() {
  FShared.clear();
  // The windows die with the file: no write-back into a file being deleted.
  for (auto& image : FImages) image->Memory = nullptr;
  FMapped.clear();
  FImages.clear();
  FFreeBlocks.clear();
  // Free blocks, sizes kept in FFileSize and FIncrement, and the prefix survive; ResetFile
  // reallocates later.
  FFile->Close();
  FEnd = 0;
}
