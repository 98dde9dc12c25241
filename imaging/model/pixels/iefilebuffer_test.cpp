/*
 * Tests for TIEFileBuffer and the temporary-name helpers, each run in the fixture's own temporary
 * directory and checked against the files found there. Small helpers write bytes through a window
 * and produce reproducible contents. The tests cover creation and deletion, stale-file removal,
 * name collisions, window access modes and write-back order, and the copy and resize calls.
 */
#include "imaging/model/pixels/iefilebuffer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "imaging/model/pixels/pixels_testing.h"
#include "platform/rtl/exceptions.h"

namespace {

// The access sets the windows are opened with: read fills the buffer from the file, write sends it
// back on Unmap.
const TIEDataAccess kRead{TIEDataAccessItem::iedRead};
const TIEDataAccess kWrite{TIEDataAccessItem::iedWrite};
const TIEDataAccess kReadWrite{TIEDataAccessItem::iedRead, TIEDataAccessItem::iedWrite};

// Writes Bytes at Position through a read-write window.
void Put(TIEFileBuffer& F, int64_t Position, const std::vector<uint8_t>& Bytes) {
  // Read-write, so that Unmap writes the bytes back; the window is then closed, leaving no window
  // open.
  void* w = F.Map(kReadWrite, Position, static_cast<int64_t>(Bytes.size()));
  std::memcpy(w, Bytes.data(), Bytes.size());
  F.Unmap(w);
}

// Reproducible bytes from a linear congruential generator, keeping bits 24..31 of each state;
// different seeds give different contents, so a copy can be checked byte by byte.
std::vector<uint8_t> Pattern(size_t Size, uint32_t Seed) {
  std::vector<uint8_t> v(Size);
  uint32_t x = Seed;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

}  // namespace

using ModelFileBuffer = PixelsTempDirTest;

TEST_F(ModelFileBuffer, AllocateFileCreatesPrivateNamedFileAndCloseDeletesIt) {
  TIEFileBuffer f;
  EXPECT_FALSE(f.IsAllocated());
  ASSERT_TRUE(f.AllocateFile("IMG", 30000));
  EXPECT_TRUE(f.IsAllocated());
  const auto names = Files();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(IsTempName(names[0], "IMG")) << names[0];
  EXPECT_EQ(f.FileName(), Dir + "/" + names[0]);
  EXPECT_EQ(std::filesystem::file_size(f.FileName()), 30000u);
  EXPECT_EQ(Mode(f.FileName()), 0600u);
  // Sized by truncation: all zeros.
  const auto bytes = ReadAll(f.FileName());
  // AllocateFile must leave every one of the 30000 bytes zero.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 30000);

  f.Close();
  EXPECT_FALSE(f.IsAllocated());
  EXPECT_TRUE(Files().empty());
  EXPECT_FALSE(f.FileName().empty());  // the name stays
}

// A start takes what an ended process left: files of the naming, older than
// the start, that no buffer holds. A buffer in use stays whatever its age,
// and so does every look-alike.
TEST_F(ModelFileBuffer, StaleFilesOfTheNamingGoAtAStart) {
  // The live buffer holds its file's lock, so its file must survive even when backdated to an hour
  // ago.
  TIEFileBuffer live;
  ASSERT_TRUE(live.AllocateFile("IMG", 16));
  const time_t now = time(nullptr), old = now - 3600, later = now + 3600;
  struct TCase {
    std::string Name;
    time_t Changed;
    bool Removed;
  };
  // Only the first entry matches the naming exactly and is older than the cutoff; the second is
  // newer, and each other one differs in a single detail (lower-case hex, seven digits, "_",
  // prefix, suffix, leading character) or is the live file.
  const TCase cases[] = {
      {"IMG-0123ABCD.tmp", old, true},
      {"IMG-0123ABCE.tmp", later, false},
      {"IMG-0123abcd.tmp", old, false},
      {"IMG-0123ABC.tmp", old, false},
      {"IMG_0123ABCD.tmp", old, false},
      {"TMB-0123ABCD.tmp", old, false},
      {"IMG-0123ABCD.tmp~", old, false},
      {"xIMG-0123ABCD.tmp", old, false},
      {live.FileName().substr(Dir.size() + 1), old, false},
  };
  for (const TCase& c : cases) {
    const std::string path = Dir + "/" + c.Name;
    // The live file already exists and is only backdated, not rewritten.
    if (!std::filesystem::exists(path)) std::ofstream(path) << "pixels";
    const struct timespec times[2] = {{c.Changed, 0}, {c.Changed, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << c.Name;
  }
  // The cutoff is now in nanoseconds, so the entries an hour old are before it and the one an hour
  // ahead is not.
  EXPECT_EQ(IERemoveStaleTempFiles("IMG", int64_t(now) * 1000000000), 1);
  for (const TCase& c : cases) EXPECT_EQ(std::filesystem::exists(Dir + "/" + c.Name), !c.Removed) << c.Name;
  // The live buffer must still work after the sweep.
  Put(live, 0, {1, 2, 3});
}

TEST_F(ModelFileBuffer, AllocateFileFailsQuietlyWhereNothingCanBeCreated) {
  std::ofstream(Dir + "/plain") << "x";
  IETempDirectory = Dir + "/plain/sub";  // below a regular file: never creatable
  TIEFileBuffer f;
  EXPECT_FALSE(f.AllocateFile("IMG", 100));
  EXPECT_FALSE(f.IsAllocated());
  // A failed AllocateFile must leave no file behind.
  EXPECT_EQ(Files(), std::vector<std::string>{"plain"});
}

TEST_F(ModelFileBuffer, TakenNamesAndPlantedLinksAreSkipped) {
  // Seeding twice with 7 makes the second buffer draw the same first name as the first.
  IESetTempFileNameSeed(7);
  String first;
  {
    TIEFileBuffer f;
    ASSERT_TRUE(f.AllocateFile("IMG", 10));
    first = f.FileName();
  }
  // Plant a link on the name the generator will draw first.
  const std::string target = Dir + "/target";
  std::ofstream(target) << "keep";
  // The first buffer's file was deleted when it went out of scope, so the link takes over the
  // freed name.
  ASSERT_EQ(::symlink(target.c_str(), first.c_str()), 0);

  IESetTempFileNameSeed(7);
  TIEFileBuffer g;
  // Creation must refuse the link and draw another name rather than write through it; the target
  // keeps its bytes.
  ASSERT_TRUE(g.AllocateFile("IMG", 10));
  EXPECT_NE(g.FileName(), first);
  EXPECT_EQ(ReadAll(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(std::filesystem::file_size(g.FileName()), 10u);
}

TEST_F(ModelFileBuffer, WindowsReadAndWriteByTheirAccess) {
  TIEFileBuffer f;
  ASSERT_TRUE(f.AllocateFile("T", 16));
  Put(f, 0, std::vector<uint8_t>(16, 0xAA));

  // Read-only: the bytes come from the file and changes are discarded.
  auto* r = static_cast<uint8_t*>(f.Map(kRead, 4, 4));
  EXPECT_EQ(r[0], 0xAA);
  std::memset(r, 1, 4);
  f.Unmap(r);
  EXPECT_EQ(ReadAll(f.FileName()), std::vector<uint8_t>(16, 0xAA));

  // Write-only: not read; what the caller leaves untouched is written as zero.
  auto* w = static_cast<uint8_t*>(f.Map(kWrite, 8, 8));
  // A write-only window starts as 8 zeros.
  EXPECT_EQ(std::count(w, w + 8, 0), 8);
  w[1] = 7;
  f.Unmap(w);
  std::vector<uint8_t> expected(16, 0xAA);
  std::fill(expected.begin() + 8, expected.end(), 0);
  expected[9] = 7;
  // Bytes 8..15 become the window's zeros except byte 9, which holds 7.
  EXPECT_EQ(ReadAll(f.FileName()), expected);

  // Past the end of the file a read window holds zeros.
  auto* tail = static_cast<uint8_t*>(f.Map(kRead, 12, 8));
  // Positions 16..19 lie past the 16-byte file, so the last four bytes read as zero.
  EXPECT_EQ(std::count(tail + 4, tail + 8, 0), 4);
  f.Unmap(tail);
}

TEST_F(ModelFileBuffer, UnmapAllWritesNewestFirstSoTheOldestWins) {
  TIEFileBuffer f;
  ASSERT_TRUE(f.AllocateFile("T", 8));
  auto* older = static_cast<uint8_t*>(f.Map(kReadWrite, 0, 4));
  auto* newer = static_cast<uint8_t*>(f.Map(kReadWrite, 2, 4));
  std::memset(older, 1, 4);
  std::memset(newer, 2, 4);
  EXPECT_EQ(f.FindWindow(older), 0);
  EXPECT_EQ(f.FindWindow(newer), 1);
  f.UnmapAll();
  EXPECT_EQ(f.WindowCount(), 0);
  // The newer window (bytes 2..5 = 2) is written first, then the older one (bytes 0..3 = 1)
  // overwrites bytes 2 and 3, giving 1,1,1,1,2,2,0,0.
  EXPECT_EQ(ReadAll(f.FileName()), (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 0, 0}));
}

TEST_F(ModelFileBuffer, UnmapOfForeignAddressRaisesListError) {
  TIEFileBuffer f;
  ASSERT_TRUE(f.AllocateFile("T", 8));
  uint8_t other[4];
  EXPECT_EQ(f.FindWindow(other), -1);
  EXPECT_THROW(f.Unmap(other), EListError);
}

TEST_F(ModelFileBuffer, WithoutFileNothingHappens) {
  TIEFileBuffer f, g;
  f.UnmapAll();
  f.Close();
  // Every call here is on a buffer without a file and must do nothing.
  f.CopyTo(&g, 0, 10);
  EXPECT_FALSE(f.IsAllocated());
  EXPECT_THROW(f.Map(kRead, 0, 4), EStreamError);
  ASSERT_TRUE(g.AllocateFile("T", 4));
  f.CopyTo(&g, 0, 4);  // only one side has a file
  g.CopyTo(&f, 0, 4);
  // g's four zero bytes are unchanged by both copies.
  EXPECT_EQ(ReadAll(g.FileName()), std::vector<uint8_t>(4, 0));
}

TEST_F(ModelFileBuffer, CopyTo) {
  // More than one 1 MiB chunk, and an odd length.
  const auto source = Pattern(3 * 1048576 + 123, 1);
  // Longer than the source (3145851 bytes), so the whole-file case shows that the destination is
  // cut to the source's length.
  const auto destination = Pattern(5000000, 2);
  struct Case {
    const char* name;
    int64_t position, size;
  };
  for (const Case& c :
       {Case{"whole file", 0, int64_t(source.size())}, Case{"part", 1000, 2500000}, Case{"nothing", 0, 0}}) {
    SCOPED_TRACE(c.name);
    TIEFileBuffer s, d;
    ASSERT_TRUE(s.AllocateFile("S", int64_t(source.size())));
    ASSERT_TRUE(d.AllocateFile("D", int64_t(destination.size())));
    Put(s, 0, source);
    // Pending windows of both reach the files before the copy.
    auto* pendingSource = static_cast<uint8_t*>(s.Map(kReadWrite, 0, 1));
    *pendingSource = 0x5A;
    Put(d, 0, destination);
    s.CopyTo(&d, c.position, c.size);
    EXPECT_EQ(s.WindowCount(), 0);

    std::vector<uint8_t> expectedSource = source;
    expectedSource[0] = 0x5A;
    std::vector<uint8_t> expected;
    // Size 0 from position 0 is not the whole file, so the "nothing" case expects the destination
    // unchanged.
    if (c.position == 0 && c.size == int64_t(source.size())) {
      expected = expectedSource;  // identical, with the source's length
    } else {
      expected = destination;  // keeps its length
      // The part case overwrites bytes 1000..2500999 of the destination, and every other byte
      // keeps its value.
      std::copy_n(expectedSource.begin() + c.position, c.size, expected.begin() + c.position);
    }
    const auto got = ReadAll(d.FileName());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

TEST_F(ModelFileBuffer, SetFileSize) {
  TIEFileBuffer f;
  // Without a file SetFileSize does nothing and raises nothing.
  f.SetFileSize(10);  // no file: nothing
  ASSERT_TRUE(f.AllocateFile("T", 4));
  f.SetFileSize(10);
  EXPECT_EQ(std::filesystem::file_size(f.FileName()), 10u);
}
