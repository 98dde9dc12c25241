// ICC profiles for tests that embed one in a file: the bytes of a profile
// made by the colour-management library. The test program links lcms2.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

// The saved bytes of Profile, which is closed.
inline std::vector<uint8_t> IEProfileBytes(cmsHPROFILE Profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(Profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(Profile, bytes.data(), &size);
  cmsCloseProfile(Profile);
  return bytes;
}
