/*
 * Tests of TIEMarkerList: adding markers with a code and a payload, finding the first marker of a
 * code, reading back type, length and bytes, replacing, deleting single markers and ranges,
 * copying one list into another, and the EListError raised for indexes out of range. Payload makes
 * byte patterns that differ between markers, and MarkerBytes copies a marker's payload back out so
 * that payloads compare as vectors.
 */
#include "imaging/model/containers/iemarkers.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/exceptions.h"

namespace {

// Byte i is seed + 7 * i, wrapping at 256; seed 1 gives 1, 8, 15, and so on. Different seeds give
// different contents, so reading the wrong marker's bytes shows up as a mismatch.
std::vector<uint8_t> Payload(size_t size, uint8_t seed) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// A null data pointer gives an empty vector, so a marker added with no payload compares equal to
// an empty one without reading any bytes.
std::vector<uint8_t> MarkerBytes(const TIEMarkerList& list, int32_t index) {
  const uint8_t* p = list.MarkerData(index);
  return p ? std::vector<uint8_t>(p, p + list.MarkerLength(index)) : std::vector<uint8_t>();
}

TEST(ModelMarkers, IndexOfFindsTheFirstMarkerOfACode) {
  TIEMarkerList list;
  const auto app1 = Payload(10, 1), app13 = Payload(20, 2), second = Payload(5, 3);
  list.AddMarker(0xE1, app1.data(), 10);
  list.AddMarker(0xED, app13.data(), 20);
  list.AddMarker(0xED, second.data(), 5);
  EXPECT_EQ(list.Count(), 3);
  // Markers 1 and 2 share code 0xED and IndexOf returns 1, the first of them; a code no marker has
  // gives -1.
  EXPECT_EQ(list.IndexOf(0xED), 1);
  EXPECT_EQ(list.IndexOf(0xE1), 0);
  EXPECT_EQ(list.IndexOf(0xFE), -1);
  EXPECT_EQ(list.MarkerType(2), 0xED);
  EXPECT_EQ(MarkerBytes(list, 1), app13);
}

// A payload longer than 16 bits can count (an EXIF block of 70,000 bytes)
// keeps every byte.
TEST(ModelMarkers, LongPayloadKeepsItsFullLength) {
  TIEMarkerList list;
  const auto exif = Payload(70000, 9);
  list.AddMarker(0xE1, exif.data(), 70000);
  EXPECT_EQ(list.MarkerLength(0), 70000);
  EXPECT_EQ(MarkerBytes(list, 0), exif);
  // SetMarker replaces both the code and the payload in place, and the 70,000-byte length survives
  // that path too.
  list.SetMarker(0, 0xE2, exif.data(), 70000);
  EXPECT_EQ(list.MarkerLength(0), 70000);
  EXPECT_EQ(list.MarkerType(0), 0xE2);
}

TEST(ModelMarkers, SetDeleteAssignAndClear) {
  TIEMarkerList list;
  const auto a = Payload(8, 1), b = Payload(3, 50);
  list.AddMarker(0xE0, a.data(), 8);
  list.AddMarker(0xFE, nullptr, 0);
  EXPECT_EQ(list.MarkerLength(1), 0);
  EXPECT_EQ(list.MarkerData(1), nullptr);
  // A replacement taken from the payload it replaces.
  list.SetMarker(0, 0xE1, list.MarkerData(0) + 2, 4);
  EXPECT_EQ(MarkerBytes(list, 0), std::vector<uint8_t>(a.begin() + 2, a.begin() + 6));

  TIEMarkerList copy;
  copy.AddMarker(0xEE, b.data(), 3);
  // Assign replaces copy's own 0xEE marker with list's two markers; Assign(nullptr) afterwards
  // leaves them there, as the count of 2 shows.
  copy.Assign(&list);
  copy.Assign(nullptr);
  ASSERT_EQ(copy.Count(), 2);
  // Clearing list and then reading the same bytes through copy shows that copy holds payloads of
  // its own.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(copy.MarkerType(0), 0xE1);
  EXPECT_EQ(MarkerBytes(copy, 0), std::vector<uint8_t>(a.begin() + 2, a.begin() + 6));
  copy.DeleteMarker(0);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.MarkerType(0), 0xFE);
}

TEST(ModelMarkers, IndexOutOfRangeRaisesListError) {
  TIEMarkerList list;
  list.AddMarker(0xE1, nullptr, 0);
  EXPECT_THROW(list.MarkerType(1), EListError);
  EXPECT_THROW(list.MarkerLength(-1), EListError);
  EXPECT_THROW(list.DeleteMarker(1), EListError);
  EXPECT_THROW(list.SetMarker(2, 0xE1, nullptr, 0), EListError);
  // With one marker, (0, 2) and (1, 1) both run past the end; (0, INT32_MAX) must fail too and not
  // pass the check by overflowing index + count.
  EXPECT_THROW(list.DeleteMarkers(0, 2), EListError);
  EXPECT_THROW(list.DeleteMarkers(1, 1), EListError);
  EXPECT_THROW(list.DeleteMarkers(0, INT32_MAX), EListError);
  EXPECT_EQ(list.Count(), 1) << "a range past the end deletes nothing";
}

// A range goes at once; the markers around it keep their order.
TEST(ModelMarkers, DeleteMarkersRemovesARange) {
  TIEMarkerList list;
  // Six markers, 0xE0..0xE5, each with a one-byte payload that is its own code.
  for (uint8_t code = 0xE0; code < 0xE6; ++code) list.AddMarker(code, &code, 1);
  // Removes indexes 1..3 (0xE1..0xE3) and leaves 0xE0, 0xE4, 0xE5; a count of 0 then deletes
  // nothing.
  list.DeleteMarkers(1, 3);
  list.DeleteMarkers(0, 0);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.MarkerType(0), 0xE0);
  EXPECT_EQ(list.MarkerType(1), 0xE4);
  EXPECT_EQ(list.MarkerType(2), 0xE5);
  list.DeleteMarkers(0, 3);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
