// Pictures inside kept metadata, found by their own markers where nothing
// names them: what a changed picture's metadata must not carry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The first JPEG picture at or after From in Data: SOI, whole header
// segments up to a scan, then its scans. Its start, -1 when there is none;
// its length as IEJPEGPictureLength measures it in Length. Bytes that only
// start with SOI but do not walk as a JPEG's header are no picture.
int64_t IEFindJPEGPicture(const uint8_t* Data, int64_t Size, int64_t From, int64_t& Length);

// Whether Data starts with a JPEG picture: SOI and whole header segments up
// to a scan (IEFindJPEGPicture's test).
bool IEStartsJPEGPicture(const uint8_t* Data, int64_t Size);

// Length of the JPEG picture that starts at Data, as the decoder confirms
// it: from its SOI through the last byte of its last scan's coded data, and
// its EOI when that follows at once. Bytes after the coded data are not the
// picture's, whatever a length field or a missing EOI would make of them.
// 0 when no picture starts there or the decoder does not read it whole: cut
// short, coded arithmetically, or asking more of the decoder than its bytes
// warrant (its scans times its blocks); where such a picture ends is then
// not known from its bytes.
int64_t IEJPEGPictureLength(const uint8_t* Data, int64_t Size);

// The pictures of one block of bytes, each offset measured once however
// many values name it (IEJPEGPictureLength from there to the block's end).
class TIEPictureMeasure {
 public:
  TIEPictureMeasure(const uint8_t* Data, int64_t Size) : D(Data), N(Size) {}
  int64_t Length(int64_t At);

 private:
  const uint8_t* D;
  int64_t N;
  std::map<int64_t, int64_t> FKnown;
};

// Whether Bytes hold a JPEG picture anywhere; none is measured.
bool IEHoldsJPEGPicture(std::string_view Bytes);

// Bytes without the JPEG pictures they hold; the rest stays in its order. A
// picture whose end is not known takes the rest with it.
std::string IEWithoutJPEGPictures(std::string_view Bytes);

// The IPTC datasets of Iptc without those that hold a picture, into Kept:
// the object preview (datasets 200 to 202, of whatever record) and any
// dataset whose data holds a JPEG picture. A damaged dataset ends the list:
// what follows it goes too. True when a dataset holding a picture went.
bool IEIPTCWithoutPictures(std::string_view Iptc, std::string& Kept);
