// Pictures inside kept metadata, found by their own markers where nothing
// names them: what a changed picture's metadata must not carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The first JPEG picture at or after From in Data: SOI, whole header
// segments up to a scan, then its scans (IEJPEGPictureLength). Its start,
// with its length in Length; -1 when there is none. Bytes that only start
// with SOI but do not walk as a JPEG's header are no picture.
int64_t IEFindJPEGPicture(const uint8_t* Data, int64_t Size, int64_t From, int64_t& Length);

// Whether Data starts with a JPEG picture: SOI and whole header segments up
// to a scan (IEFindJPEGPicture's test).
bool IEStartsJPEGPicture(const uint8_t* Data, int64_t Size);

// Length of the JPEG picture that starts at Data: from its SOI through the
// last byte of its last scan's coded data, as the decoder reads it, and its
// EOI when that follows at once. Bytes after the coded data are not the
// picture's, whatever a length field or a missing EOI would make of them.
// A picture the decoder cannot read whole reaches as far as its markers
// walk: through EOI, or to the end of Data. 0 when no picture starts there.
int64_t IEJPEGPictureLength(const uint8_t* Data, int64_t Size);

// Whether Bytes hold a JPEG picture anywhere.
bool IEHoldsJPEGPicture(std::string_view Bytes);

// Bytes without the JPEG pictures they hold; the rest stays in its order.
std::string IEWithoutJPEGPictures(std::string_view Bytes);

// The IPTC datasets of Iptc without those that hold a picture, into Kept:
// the object preview (datasets 200 to 202, of whatever record) and any
// dataset whose data holds a JPEG picture. A damaged dataset ends the list:
// what follows it goes too. True when a dataset holding a picture went.
bool IEIPTCWithoutPictures(std::string_view Iptc, std::string& Kept);
