/*
 * Checks TIEVirtualImageList against the byte counts, offsets and file sizes its rules produce:
 * the stored layout, first-fit reuse, file growth and reset, least-recently-used mapping, shared
 * bitmaps, refused formats and the in-memory fallback. Each test points the library's temporary
 * folder at a fresh directory under HOME, so backing files can be found, read raw and measured.
 * Expected sizes follow from rows padded to 32 bits: a 100-pixel 24-bit row is 300 bytes, a
 * 5-pixel one 16.
 */
#include "imaging/model/containers/ievirtuallist.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iefilebuffer.h"
#include "platform/rtl/exceptions.h"

namespace {

class ModelVirtualImageList : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = std::string(std::getenv("HOME")) + "/vlist-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    Dir = templ;
    // Every list made in a test puts its backing file here, which lets the tests check its name
    // and length and read its bytes directly.
    IETempDirectory = Dir;
  }
  void TearDown() override {
    IETempDirectory.clear();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(Dir, ec);
  }

  // A 24-bit image whose bytes encode a seed and their position.
  static std::unique_ptr<TIEBitmap> Image24(int32_t W, int32_t H, uint8_t Seed) {
    auto b = std::make_unique<TIEBitmap>();
    b->Allocate(W, H, TIEPixelFormat::ie24RGB);
    // Pixel (x, y) gets the seed, x and y as its three channels, each cut to a byte, so tall or
    // wide images repeat the pattern every 256 rows or columns; in memory the bytes read blue y,
    // green x, red seed.
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        *b->PixelRGB(x, y) = MakeTRGB(Seed, static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    return b;
  }

  static std::vector<uint8_t> FileBytes(const std::string& Path, int64_t Position, int64_t Size) {
    std::ifstream in(Path, std::ios::binary);
    in.seekg(Position);
    // The vector starts zeroed, so any bytes a short read does not reach stay 0.
    std::vector<uint8_t> bytes(static_cast<size_t>(Size));
    in.read(reinterpret_cast<char*>(bytes.data()), Size);
    return bytes;
  }

  static int64_t FileLength(const std::string& Path) { return static_cast<int64_t>(std::filesystem::file_size(Path)); }

  std::string Dir;
};

}  // namespace

TEST_F(ModelVirtualImageList, NewListAndFirstImage) {
  TIEVirtualImageList list("ILIST");
  ASSERT_TRUE(list.HasFile());
  const std::string name = list.FileName();
  EXPECT_EQ(std::filesystem::path(name).parent_path(), std::filesystem::path(Dir));
  // rfind from position 0 returns 0 only when the file name begins with the prefix and its dash.
  EXPECT_EQ(std::filesystem::path(name).filename().string().rfind("ILIST-", 0), 0u);
  EXPECT_EQ(FileLength(name), 262144);

  auto bmp = Image24(100, 100, 1);
  TIEVirtualImage* image = list.AddBitmap(bmp.get());
  ASSERT_NE(image, nullptr);
  // 100 pixels of 3 bytes make a 300-byte row, already a multiple of 4, so 100 rows take 30000
  // bytes at offset 0; End moves to 30000 and the 262144-byte file needs no growth.
  EXPECT_EQ(image->Size, 30000);
  EXPECT_EQ(image->AllocatedSize, 30000);
  EXPECT_EQ(image->Position, 0);
  EXPECT_EQ(list.End(), 30000);
  EXPECT_EQ(list.FileSize(), 262144);
  EXPECT_EQ(FileLength(name), 262144);
  EXPECT_NE(image->Memory, nullptr);  // left mapped
  EXPECT_EQ(image->OriginalWidth, 100);
  EXPECT_EQ(list.GetImageWidth(image), 100);
  EXPECT_EQ(list.GetImagePixelFormat(image), TIEPixelFormat::ie24RGB);

  // The list is deleted with its file.
  {
    TIEVirtualImageList other("ICACHE");
    ASSERT_TRUE(std::filesystem::exists(other.FileName()));
    const std::string otherName = other.FileName();
    other.AddBitmap(bmp.get());
    other.Clear();
    EXPECT_FALSE(std::filesystem::exists(otherName));
    // A store after Clear makes a new file.
    EXPECT_NE(other.AddBitmap(bmp.get()), nullptr);
    EXPECT_TRUE(other.HasFile());
  }
  // The inner list's destructor removed its second file, so the first list's file is the only
  // entry left in the directory.
  EXPECT_EQ(std::filesystem::directory_iterator(Dir)->path().string(), name);
}

TEST_F(ModelVirtualImageList, StoredLayoutAndRoundTrip) {
  TIEVirtualImageList list("ILIST");
  auto bmp = Image24(5, 3, 9);  // RowLen 16
  TIEBitmap* alpha = bmp->AlphaChannel();
  // A new alpha channel is Full; changing row 1 clears that, so the alpha rows are stored and
  // restored.
  for (int32_t x = 0; x < 5; ++x) alpha->SetPixel8(x, 1, static_cast<uint8_t>(40 + x));
  TIEVirtualImage* image = list.AddBitmap(bmp.get());
  ASSERT_NE(image, nullptr);
  // Three 16-byte pixel rows, the Full byte, then three alpha rows of 5 bytes padded to 8: 48 + 1
  // + 24 = 73.
  ASSERT_EQ(image->Size, 3 * 16 + 1 + 3 * 8);

  // Unmapping writes the copy back: bottom-up rows, the Full byte, then the
  // alpha rows bottom-up.
  list.SetMaxMapped(1);
  // With MaxMapped 1, mapping this new image unmaps the first, which writes its copy back to the
  // file.
  auto other = Image24(2, 2, 0);
  ASSERT_NE(list.AddBitmap(other.get()), nullptr);
  ASSERT_EQ(image->Memory, nullptr);
  const auto bytes = FileBytes(list.FileName(), image->Position, image->Size);
  for (int32_t y = 0; y < 3; ++y)
    EXPECT_EQ(std::memcmp(&bytes[static_cast<size_t>(16 * (2 - y))], bmp->ScanLine(y), 15), 0) << y;
  EXPECT_EQ(bytes[48], 0);  // alpha not Full
  // Alpha rows start after the Full byte at 49; row 1, pixel 3 is at 49 + 8 + 3 and holds 40 + 3,
  // while row 0 keeps its untouched 255.
  EXPECT_EQ(bytes[49 + 8 * (2 - 1) + 3], 43);
  EXPECT_EQ(bytes[49 + 8 * (2 - 0) + 3], 255);

  TIEBitmap back;
  list.CopyToBitmap(image, &back);
  ASSERT_EQ(back.PixelFormat(), TIEPixelFormat::ie24RGB);
  ASSERT_EQ(back.Width(), 5);
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(back.ScanLine(y), bmp->ScanLine(y), 15), 0);
  ASSERT_TRUE(back.HasAlphaChannel());
  EXPECT_FALSE(back.AlphaChannel()->Full());
  EXPECT_EQ(back.AlphaChannel()->GetPixel8(4, 1), 44);
  EXPECT_NE(list.GetImageAlphaBits(image), nullptr);

  // 1-bit images come back as ie1g.
  TIEBitmap bits;
  bits.Allocate(33, 2, TIEPixelFormat::ie1g);
  // 33 pixels need 5 bytes, padded to 8, so two rows store 16 bytes; byte 4 holds the pixels from
  // 32 on.
  static_cast<uint8_t*>(bits.ScanLine(1))[4] = 0x80;
  TIEVirtualImage* mono = list.AddBitmap(&bits);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->Size, 2 * 8);
  TIEBitmap monoBack;
  list.CopyToBitmap(mono, &monoBack);
  EXPECT_EQ(monoBack.PixelFormat(), TIEPixelFormat::ie1g);
  EXPECT_EQ(static_cast<uint8_t*>(monoBack.ScanLine(1))[4], 0x80);
  EXPECT_FALSE(monoBack.HasAlphaChannel());
}

TEST_F(ModelVirtualImageList, FullAlphaIsNotRestored) {
  TIEVirtualImageList list("ILIST");
  auto bmp = Image24(32, 32, 3);
  bmp->AlphaChannel();
  ASSERT_TRUE(bmp->AlphaChannel()->Full());
  TIEVirtualImage* image = list.AddBitmap(bmp.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->HasAlpha, 1);
  TIEBitmap back;
  back.Allocate(32, 32, TIEPixelFormat::ie24RGB);
  // The target already has an alpha channel, so the check below shows CopyToBitmap removes it
  // rather than leaving it.
  back.AlphaChannel();
  list.CopyToBitmap(image, &back);
  EXPECT_FALSE(back.HasAlphaChannel());
  EXPECT_EQ(list.GetImageAlphaBits(image), nullptr);
}

TEST_F(ModelVirtualImageList, GrowthByALargeImage) {
  TIEVirtualImageList list("ILIST");
  // 300000 bytes exceed the 262144-byte file, so it grows by a new Increment of this size plus
  // LastSize, still 0.
  auto big = Image24(100, 1000, 2);  // 300000 bytes
  TIEVirtualImage* image = list.AddBitmap(big.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(list.Increment(), 300000);  // 300000 + LastSize 0
  EXPECT_EQ(list.LastSize(), 300000);
  EXPECT_EQ(list.FileSize(), 262144 + 300000);
  EXPECT_EQ(FileLength(list.FileName()), 262144 + 300000);
  EXPECT_EQ(list.End(), 300000);

  // The next large one adds LastSize to the step.
  auto bigger = Image24(100, 1100, 2);  // 330000 > 300000
  // End 300000 plus 330000 is 630000, past the 562144-byte file, so it grows again by 330000 plus
  // LastSize 300000.
  ASSERT_NE(list.AddBitmap(bigger.get()), nullptr);
  EXPECT_EQ(list.Increment(), 330000 + 300000);
  EXPECT_EQ(list.FileSize(), 562144 + 630000);
}

TEST_F(ModelVirtualImageList, EvictionKeepsMaxMappedImages) {
  TIEVirtualImageList list("ILIST");
  ASSERT_EQ(list.MaxMapped(), 10);
  std::vector<TIEVirtualImage*> images;
  // Eleven 10 x 10 images of 320 bytes (30-byte rows padded to 32); the eleventh exceeds MaxMapped
  // 10 and unmaps the first. Each source is freed after its iteration, so the list holds its own
  // copies.
  for (int i = 0; i < 11; ++i) {
    auto bmp = Image24(10, 10, static_cast<uint8_t>(i + 1));
    images.push_back(list.AddBitmap(bmp.get()));
    ASSERT_NE(images.back(), nullptr);
  }
  EXPECT_EQ(list.MappedCount(), 10);
  EXPECT_EQ(images[0]->Memory, nullptr);
  for (int i = 1; i < 11; ++i) EXPECT_NE(images[static_cast<size_t>(i)]->Memory, nullptr) << i;
  // Written back when unmapped.
  const auto bytes = FileBytes(list.FileName(), images[0]->Position, 4);
  EXPECT_EQ(bytes[0], 9);  // blue of pixel (0, 9): y
  EXPECT_EQ(bytes[2], 1);  // red: the seed
  const auto second = FileBytes(list.FileName(), images[1]->Position, 3);
  EXPECT_EQ(second[2], 0);  // image 1 is still only in memory

  // Touching the first again maps it and evicts the least recently used.
  auto* bits = static_cast<uint8_t*>(list.GetImageBits(images[0]));
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits[1], 0);                  // green of pixel (0, 9): x = 0
  // Pixel 4 starts at byte 12; its green byte is x = 4.
  EXPECT_EQ(bits[3 * 4 + 1], 4);          // pixel (4, 9)
  EXPECT_EQ(images[1]->Memory, nullptr);  // evicted
  EXPECT_EQ(list.MappedCount(), 10);
}

TEST_F(ModelVirtualImageList, FirstFitReuseNeverSplits) {
  TIEVirtualImageList list("ILIST");
  auto keep = Image24(100, 100, 1);
  auto gone = Image24(100, 100, 2);
  ASSERT_NE(list.AddBitmap(keep.get()), nullptr);
  TIEVirtualImage* freed = list.AddBitmap(gone.get());
  ASSERT_NE(freed, nullptr);
  const int64_t position = freed->Position;
  // gone is not the last image, so deleting it frees its 30000 bytes at offset 30000 rather than
  // resetting the file.
  list.DeleteImage(freed);
  ASSERT_EQ(list.FreeBlockCount(), 1);
  EXPECT_EQ(list.FreeBlockSize(0), 30000);

  // 66 pixels make 198 bytes, rounded up to 200 per row.
  auto small = Image24(66, 100, 3);  // RowLen 200: 20000 bytes
  TIEVirtualImage* reused = list.AddBitmap(small.get());
  ASSERT_NE(reused, nullptr);
  // First fit hands the whole 30000-byte block to a 20000-byte image; the block leaves the free
  // list and AllocatedSize records only 20000.
  EXPECT_EQ(reused->Position, position);
  EXPECT_EQ(reused->AllocatedSize, 20000);
  EXPECT_EQ(list.FreeBlockCount(), 0);
  EXPECT_EQ(list.End(), 60000);  // not moved by a reuse

  list.DeleteImage(reused);
  ASSERT_EQ(list.FreeBlockCount(), 1);
  EXPECT_EQ(list.FreeBlockPosition(0), position);
  EXPECT_EQ(list.FreeBlockSize(0), 20000);  // the surplus of 10000 is lost
}

TEST_F(ModelVirtualImageList, DeletingTheLastImageResetsTheFile) {
  TIEVirtualImageList list("ILIST");
  auto big = Image24(100, 1000, 2);
  TIEVirtualImage* a = list.AddBitmap(big.get());
  auto small = Image24(10, 10, 2);
  TIEVirtualImage* b = list.AddBitmap(small.get());
  ASSERT_TRUE(a && b);
  list.DeleteImage(a);
  // a grew the file to 562144 and sits at 0, b follows at 300000 with 320 bytes; deleting a, not
  // the last image, leaves End at 300320.
  EXPECT_EQ(list.End(), 300000 + 320);
  list.DeleteImage(b);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.End(), 0);
  EXPECT_EQ(list.FreeBlockCount(), 0);
  // Deleting b, the last image, reset the file to Increment bytes, which the growth for a had set
  // to 300000.
  EXPECT_EQ(list.FileSize(), 300000);
  EXPECT_EQ(FileLength(list.FileName()), 300000);
  EXPECT_THROW(list.Delete(0), EListError);
}

TEST_F(ModelVirtualImageList, SharedBitmaps) {
  TIEVirtualImageList list("ILIST");
  auto bmp = Image24(8, 6, 5);
  TIEVirtualImage* image = list.AddBitmap(bmp.get());
  ASSERT_NE(image, nullptr);
  TIEBitmap* first = list.GetBitmap(image);
  // Both calls return one shared bitmap, now held twice.
  TIEBitmap* second = list.GetBitmap(image);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(image->Cached);
  EXPECT_EQ(std::memcmp(first->ScanLine(2), bmp->ScanLine(2), 24), 0);
  // The shared bitmap's bottom row, row 5 of 6, is the start of the bottom-up rows.
  EXPECT_EQ(list.GetImageBits(image), first->ScanLine(5));

  // Changes saved back with a new size move the image to new space.
  first->Allocate(4, 4, TIEPixelFormat::ie24RGB);
  first->PixelRGB(1, 1)->g = 99;
  EXPECT_EQ(list.GetImageWidth(image), 4);  // from the shared bitmap
  // Saving 4 x 4 (12-byte rows, 48 bytes) changes the size, so the image moves to new space at
  // End, 144, after its old 144 bytes; one holder remains, so it stays cached.
  list.ReleaseBitmap(first, true);
  EXPECT_TRUE(image->Cached);
  EXPECT_EQ(image->Width, 4);
  EXPECT_EQ(image->Position, 144);
  // second is the same bitmap; this last release frees it without saving.
  list.ReleaseBitmap(second, false);
  EXPECT_FALSE(image->Cached);
  TIEBitmap back;
  list.CopyToBitmap(image, &back);
  EXPECT_EQ(back.Width(), 4);
  EXPECT_EQ(back.PixelRGB(1, 1)->g, 99);

  // Unknown bitmaps are ignored; Delete frees a shared bitmap however many
  // holders it has.
  TIEBitmap stranger;
  list.ReleaseBitmap(&stranger, true);
  list.ReleaseBitmap(nullptr, false);
  list.GetBitmap(image);
  list.GetBitmap(image);
  // The bitmap has two holders here; Delete frees it anyway, so neither pointer may be used
  // afterwards.
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ModelVirtualImageList, RefusedBitmapsChangeNothing) {
  TIEVirtualImageList list("ILIST");
  TIEBitmap gray;
  gray.Allocate(10, 10, TIEPixelFormat::ie8g);
  TIEBitmap empty;
  // An 8-bit gray format, an unallocated bitmap and nil are each refused before any space is
  // reserved, so Count and End stay 0.
  EXPECT_EQ(list.AddBitmap(&gray), nullptr);
  EXPECT_EQ(list.AddBitmap(&empty), nullptr);
  EXPECT_EQ(list.AddBitmap(nullptr), nullptr);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.End(), 0);

  auto bmp = Image24(4, 4, 1);
  TIEVirtualImage* image = list.AddBitmap(bmp.get());
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(list.CopyFromBitmap(image, &gray));
  EXPECT_EQ(image->Width, 4);
  EXPECT_EQ(image->PixelFormat, TIEPixelFormat::ie24RGB);
}

// Every byte of a 24-bit image read back from the list is the source's.
static ::testing::AssertionResult SameImage(TIEVirtualImageList& List, TIEVirtualImage* Image, TIEBitmap* Source) {
  TIEBitmap back;
  List.CopyToBitmap(Image, &back);
  if (back.Width() != Source->Width() || back.Height() != Source->Height())
    return ::testing::AssertionFailure() << back.Width() << " x " << back.Height();
  for (int32_t y = 0; y < back.Height(); ++y)
    if (std::memcmp(back.ScanLine(y), Source->ScanLine(y), size_t(Source->Width()) * 3) != 0)
      return ::testing::AssertionFailure() << "row " << y << " differs";
  return ::testing::AssertionSuccess();
}

// Without a temporary folder the list holds its images in memory: stored,
// read back, replaced, deleted as with a file. Once the folder is there the
// next image goes to a file, and the held ones stay readable.
TEST_F(ModelVirtualImageList, WithoutATemporaryFolderTheImagesAreHeldInMemory) {
  // A folder that does not exist keeps the constructor from creating a backing file.
  IETempDirectory = Dir + "/missing";
  TIEVirtualImageList list("ILIST");
  list.SetMaxMapped(1);
  EXPECT_FALSE(list.HasFile());
  auto a = Image24(40, 30, 1), b = Image24(7, 5, 2), c = Image24(9, 9, 3);
  TIEVirtualImage* ia = list.AddBitmap(a.get());
  TIEVirtualImage* ib = list.AddBitmap(b.get());
  ASSERT_NE(ia, nullptr);
  ASSERT_NE(ib, nullptr);
  EXPECT_FALSE(list.HasFile());
  // Held images are always in memory but are not counted as mapped, so MaxMapped 1 evicts nothing
  // here.
  EXPECT_EQ(list.MappedCount(), 0);
  EXPECT_TRUE(SameImage(list, ia, a.get()));
  EXPECT_TRUE(SameImage(list, ib, b.get()));
  TIEBitmap* shared = list.GetBitmap(ia);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Width(), 40);
  list.ReleaseBitmap(shared, false);
  // c is 9 x 9 and b was 7 x 5, so the new contents need new space, again taken in memory.
  EXPECT_TRUE(list.CopyFromBitmap(ib, c.get()));
  EXPECT_TRUE(SameImage(list, ib, c.get()));
  EXPECT_NE(list.AllocImage(4, 4, false, TIEPixelFormat::ie24RGB, 24), nullptr);
  EXPECT_EQ(list.Count(), 3);

  // Once the folder exists, the next store tries the file again and gets one.
  std::filesystem::create_directories(Dir + "/missing");
  auto d = Image24(6, 6, 4);
  TIEVirtualImage* id = list.AddBitmap(d.get());
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(list.HasFile());
  EXPECT_EQ(id->Held, nullptr);
  EXPECT_TRUE(SameImage(list, ia, a.get()));
  EXPECT_TRUE(SameImage(list, id, d.get()));
  list.DeleteImage(ia);
  EXPECT_EQ(list.FreeBlockCount(), 0) << "a held image has no space in the file to give back";
  EXPECT_TRUE(SameImage(list, ib, c.get()));
}

// A file that cannot grow (a size limit, as a full file system) keeps the
// images it holds; the next ones are held in memory, read back whole.
TEST_F(ModelVirtualImageList, AFileThatCannotGrowLeavesTheNextImagesInMemory) {
  TIEVirtualImageList list("ILIST");
  ASSERT_TRUE(list.HasFile());
  std::vector<std::unique_ptr<TIEBitmap>> sources;
  std::vector<TIEVirtualImage*> images;
  // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlim_t was = limit.rlim_cur;
  // The soft limit caps any file at 262144 bytes, so the backing file cannot grow.
  limit.rlim_cur = TIEVirtualImageList::InitialFileSize;
  setrlimit(RLIMIT_FSIZE, &limit);
  // Eight 30000-byte images fit in 262144 bytes (240000 used); the ninth to twelfth would need
  // growth and are held in memory, which gives the four held images counted below.
  for (uint8_t i = 0; i < 6; ++i) {
    sources.push_back(Image24(100, 100, i));  // 30000 bytes each: the ninth grows the file
    images.push_back(list.AddBitmap(sources.back().get()));
  }
  for (uint8_t i = 0; i < 6; ++i) {
    sources.push_back(Image24(100, 100, uint8_t(10 + i)));
    images.push_back(list.AddBitmap(sources.back().get()));
  }
  // The limit and signal handling are put back before the images are mapped and read back.
  limit.rlim_cur = was;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, SIG_DFL);
  // The failed growth leaves FileSize at its initial value.
  EXPECT_EQ(list.FileSize(), TIEVirtualImageList::InitialFileSize);
  int held = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    ASSERT_NE(images[i], nullptr) << i;
    held += images[i]->Held != nullptr;
    EXPECT_TRUE(SameImage(list, images[i], sources[i].get())) << i;
  }
  EXPECT_EQ(held, 4);
}
