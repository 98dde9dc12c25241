// The resolution entries a kept EXIF block lacks: a block that tells no
// resolution leaves the picture written with none, whatever the run set.
#pragma once

#include <cstdint>
#include <vector>

// Gives the first directory of Payload (an APP1 payload: "Exif", two zero
// bytes, a TIFF structure that names nothing past its end) the entries it
// lacks among XResolution (DpiX / 1, when DpiX is above 0), YResolution
// (DpiY / 1, when DpiY is above 0) and ResolutionUnit (inches, when either
// is); an XResolution or YResolution of an integer type given a value
// becomes a RATIONAL of it, the type readers take. Such a directory cannot grow where it stands, so it is written anew
// at the block's end (on a word boundary): its entries in tag order with the
// new ones among them (an entry of theirs that names nothing, of count 0,
// counts as lacking), its next link, the new values after it; the header
// then leads to it and the old bytes stay, named by nothing. A block without
// a first directory gets one of these entries alone. False, with Payload
// unchanged, when its first directory does not lie in it or one JPEG
// segment cannot hold it grown.
bool IEAddMissingResolution(std::vector<uint8_t>& Payload, int32_t DpiX, int32_t DpiY);
