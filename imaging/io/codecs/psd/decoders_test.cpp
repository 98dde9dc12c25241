/*
 * Checks the PackBits unpacker against byte vectors, and checks that the shared JPEG hooks throw
 * and reset. Each destination is filled with 0xEE and extended by four guard bytes, so output that
 * was never written and any write past UnpackedSize both show up in the comparison. A case expects
 * RanShort exactly when 0xEE remains inside its expected output.
 */
#include "imaging/io/codecs/psd/decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gui/graphics.h"

TEST(PsdPackBits, Vectors) {
  // Worked headers: 0xFE is −2, so the next byte repeats 1 − (−2) = 3 times; 0x80 is −128 and is
  // skipped; 0x01 copies 2 bytes, and 0xFF then repeats 0x03 twice.
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Packed;
    int32_t PackedSize;
    int32_t UnpackedSize;
    std::vector<uint8_t> Expected;  // the destination of UnpackedSize bytes, 0xEE untouched
  } cases[] = {
      {"literal", {0x02, 0x41, 0x42, 0x43}, 4, 3, {0x41, 0x42, 0x43}},
      {"repeat", {0xFE, 0x41}, 2, 3, {0x41, 0x41, 0x41}},
      {"no-operation header", {0x80, 0x00, 0x41}, 3, 1, {0x41}},
      {"literal cut by the packed size", {0x05, 0x41, 0x42}, 3, 5, {0x41, 0x42, 0xEE, 0xEE, 0xEE}},
      {"repeat cut at the unpacked size", {0x81, 0x7A}, 2, 10, std::vector<uint8_t>(10, 0x7A)},
      {"repeat header as the last byte", {0x00, 0x41, 0xFD}, 3, 4, {0x41, 0xEE, 0xEE, 0xEE}},
      {"runs across rows", {0x01, 0x01, 0x02, 0xFF, 0x03}, 5, 4, {0x01, 0x02, 0x03, 0x03}},
  };
  for (const TCase& c : cases) {
    TPackbitsRLEDecoder decoder;
    std::vector<uint8_t> dest(size_t(c.UnpackedSize) + 4, 0xEE);  // guard bytes after
    decoder.Unpack(c.Packed.data(), dest.data(), c.PackedSize, c.UnpackedSize);
    std::vector<uint8_t> expected = c.Expected;
    // Input that ran out before the output was full is told.
    EXPECT_EQ(decoder.RanShort(), std::count(expected.begin(), expected.end(), 0xEE) > 0) << c.Name;
    expected.insert(expected.end(), 4, 0xEE);
    EXPECT_EQ(dest, expected) << c.Name;
  }
}

// The record is shared, so the codes set here persist until the final reset clears them.
TEST(PsdJPEGErrorHooks, ErrorExitRaisesAndResetClears) {
  TJPEGErrorHooks& hooks = JPEGErrorHooks();
  ASSERT_NE(hooks.ErrorExit, nullptr);
  hooks.MsgCode = 42;
  hooks.NumWarnings = 3;
  try {
    hooks.ErrorExit(&hooks);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "JPEG error #42");
  }
  hooks.EmitMessage(&hooks, 1);
  hooks.OutputMessage(&hooks);
  hooks.ResetErrorMgr(&hooks);
  EXPECT_EQ(hooks.MsgCode, 0);
  EXPECT_EQ(hooks.NumWarnings, 0);
}
