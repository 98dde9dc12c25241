#include "imaging/io/codecs/jpeg2000/iej2k.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <tuple>

#include "imaging/io/codecs/jpeg2000/j2k_testing.h"
#include "imaging/io/contract/iecodec.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/testsupport/conformance.h"
#include "imaging/io/core/testsupport/iccprofile.h"
#include "imaging/io/core/testsupport/pam.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/containers/ieicc.h"
#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/streams.h"

using enum TIEPixelFormat;

namespace {

using Bytes = std::vector<uint8_t>;

TRGB Px(TIEBitmap& B, int32_t X, int32_t Y) { return static_cast<const TRGB*>(B.ScanLine(Y))[X]; }
bool Bit(TIEBitmap& B, int32_t X, int32_t Y) {
  return (static_cast<const uint8_t*>(B.ScanLine(Y))[X >> 3] & (0x80 >> (X & 7))) != 0;
}

// ---- Reference files made with OpenJPEG directly -------------------------------
struct TMemSink {
  Bytes Data;
  size_t Pos = 0;
};
OPJ_SIZE_T SinkWrite(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* s = static_cast<TMemSink*>(User);
  if (s->Data.size() < s->Pos + Count) s->Data.resize(s->Pos + Count);
  std::memcpy(s->Data.data() + s->Pos, Buffer, Count);
  s->Pos += Count;
  return Count;
}
OPJ_OFF_T SinkSkip(OPJ_OFF_T Count, void* User) {
  static_cast<TMemSink*>(User)->Pos += static_cast<size_t>(Count);
  return Count;
}
OPJ_BOOL SinkSeek(OPJ_OFF_T Offset, void* User) {
  static_cast<TMemSink*>(User)->Pos = static_cast<size_t>(Offset);
  return OPJ_TRUE;
}

struct TComp {
  uint32_t Dx = 1, Dy = 1, Prec = 8;
  bool Signed = false;
  bool Alpha = false;                                  // marked as alpha: a JP2 file gets channel definitions
  std::function<int32_t(int32_t X, int32_t Y)> Value;  // in component coordinates
};

// Tweak changes the encoder's parameters after our defaults.
Bytes OpjEncode(int32_t W, int32_t H, const std::vector<TComp>& Comps, OPJ_COLOR_SPACE Space, OPJ_CODEC_FORMAT Format,
                const std::function<void(opj_cparameters_t&)>& Tweak = nullptr) {
  std::vector<opj_image_cmptparm_t> cp(Comps.size());
  for (size_t i = 0; i < Comps.size(); ++i) {
    std::memset(&cp[i], 0, sizeof cp[i]);
    cp[i].dx = Comps[i].Dx;
    cp[i].dy = Comps[i].Dy;
    cp[i].w = (static_cast<uint32_t>(W) + Comps[i].Dx - 1) / Comps[i].Dx;
    cp[i].h = (static_cast<uint32_t>(H) + Comps[i].Dy - 1) / Comps[i].Dy;
    cp[i].prec = Comps[i].Prec;
    cp[i].sgnd = Comps[i].Signed ? 1 : 0;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(cp.size()), cp.data(), Space);
  image->x1 = static_cast<OPJ_UINT32>(W);
  image->y1 = static_cast<OPJ_UINT32>(H);
  for (size_t i = 0; i < Comps.size(); ++i) image->comps[i].alpha = Comps[i].Alpha ? 1 : 0;
  for (size_t i = 0; i < Comps.size(); ++i)
    for (uint32_t y = 0; y < cp[i].h; ++y)
      for (uint32_t x = 0; x < cp[i].w; ++x)
        image->comps[i].data[y * cp[i].w + x] = Comps[i].Value(static_cast<int32_t>(x), static_cast<int32_t>(y));
  opj_cparameters_t ep;
  opj_set_default_encoder_parameters(&ep);
  ep.numresolution = 2;
  ep.tcp_numlayers = 1;
  ep.tcp_rates[0] = 0;
  ep.cp_disto_alloc = 1;
  if (Tweak) Tweak(ep);
  opj_codec_t* codec = opj_create_compress(Format);
  TMemSink sink;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, SinkWrite);
  opj_stream_set_skip_function(stream, SinkSkip);
  opj_stream_set_seek_function(stream, SinkSeek);
  const bool ok = opj_setup_encoder(codec, &ep, image) && opj_start_compress(codec, image, stream) &&
                  opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  EXPECT_TRUE(ok);
  return sink.Data;
}

uint32_t BE32(const Bytes& D, size_t At) {
  return uint32_t(D[At]) << 24 | uint32_t(D[At + 1]) << 16 | uint32_t(D[At + 2]) << 8 | D[At + 3];
}
void PutBE32(Bytes& D, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) D[At + size_t(i)] = static_cast<uint8_t>(V >> (24 - 8 * i));
}

// The JP2 file with its colour box's payload (method, precedence,
// approximation, then the space or the profile) replaced, the header box's
// length set to match.
Bytes WithColourBox(Bytes Jp2, const Bytes& Payload) {
  size_t header = 0;
  while (header + 8 <= Jp2.size() && BE32(Jp2, header + 4) != 0x6A703268u) header += BE32(Jp2, header);  // 'jp2h'
  EXPECT_LT(header + 8, Jp2.size());
  size_t colr = header + 8;
  while (colr + 8 <= Jp2.size() && BE32(Jp2, colr + 4) != 0x636F6C72u) colr += BE32(Jp2, colr);  // 'colr'
  EXPECT_LT(colr + 8, Jp2.size());
  const uint32_t oldLength = BE32(Jp2, colr);
  Bytes box{0, 0, 0, 0, 'c', 'o', 'l', 'r'};
  box.insert(box.end(), Payload.begin(), Payload.end());
  PutBE32(box, 0, static_cast<uint32_t>(box.size()));
  Jp2.erase(Jp2.begin() + static_cast<ptrdiff_t>(colr), Jp2.begin() + static_cast<ptrdiff_t>(colr + oldLength));
  Jp2.insert(Jp2.begin() + static_cast<ptrdiff_t>(colr), box.begin(), box.end());
  PutBE32(Jp2, header, BE32(Jp2, header) - oldLength + static_cast<uint32_t>(box.size()));
  return Jp2;
}

Bytes IccBox(Bytes Profile) {
  Profile.insert(Profile.begin(), {2, 0, 0});
  return Profile;
}

// ---- Our codec ---------------------------------------------------------------------
bool Read(const Bytes& Data, TIEBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly = false) {
  TCustomMemoryStream s;
  s.SetPointer(Data.data(), static_cast<int64_t>(Data.size()));
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  IEDecodeJ2000(&s, &Bitmap, Params, progress, ParamsOnly);
  return !abort.load();
}

Bytes Write(TIEBitmap& Bitmap, TIOParamsVals& Params, int32_t Format, bool* Ok = nullptr) {
  TMemoryStream s;
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  IEEncodeJ2000(&s, &Bitmap, Params, progress, Format);
  if (Ok) *Ok = !abort.load();
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

void MakeRGB(TIEBitmap& B, int32_t W, int32_t H) {
  B.Allocate(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      *B.PixelRGB(x, y) =
          TRGB{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 53 + 7), static_cast<uint8_t>((x ^ y) * 29)};
}

void MakeBilevel(TIEBitmap& B, int32_t W, int32_t H) {
  B.Allocate(W, H, ie1g);
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < W; ++x)
      if ((x * 3 + y) % 5 < 2) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
}

// ---- Signatures and option text ----------------------------------------------------
TEST(J2k, TestsTellJP2FromCodeStreamAndRestorePosition) {
  TIEBitmap b;
  MakeRGB(b, 4, 4);
  TIOParamsVals p;
  const Bytes jp2 = Write(b, p, 0);
  const Bytes j2k = Write(b, p, 1);
  for (const auto& [data, isJp2] : {std::pair{jp2, true}, std::pair{j2k, false}}) {
    TCustomMemoryStream s;
    s.SetPointer(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(IETestJP2(&s), isJp2);
    EXPECT_EQ(IETestJ2K(&s), !isJp2);
    EXPECT_EQ(s.Position(), 0);
  }
  const Bytes shortData{0xFF, 0x4F, 0xFF};
  TCustomMemoryStream s;
  s.SetPointer(shortData.data(), 3);
  EXPECT_FALSE(IETestJ2K(&s));
}

TEST(J2k, OptionTextFormatsRateWithoutLocale) {
  TIOParamsVals p;
  const struct {
    double Rate;
    uint8_t Progression;
    const char* Text;
  } cases[] = {{0.05, 1, "rate=0.05 prg=rlcp"}, {1.0, 0, "rate=1 prg=lrcp"}, {0.5, 7, "rate=0.5"}};
  for (const auto& c : cases) {
    p.J2000Rate = c.Rate;
    p.J2000Progression = c.Progression;
    EXPECT_EQ(IEJ2000OptionText(p), c.Text);
  }
}

TEST(J2k, YCbCrTablesUseSinglePrecisionWeights) {
  const auto& t = IEJ2000YCbCr();
  EXPECT_EQ(t.CrToR[128], 0);
  EXPECT_EQ(t.CrToR[255], 178);  // 1.402 × 127
  EXPECT_EQ(t.CbToB[0], -227);   // 1.772 × -128
  EXPECT_EQ(t.CrToG[255], -91);  // -0.714136 × 127
  EXPECT_EQ(t.CbToG[0], 44);     // -0.344136 × -128
}

// ---- Round trips -------------------------------------------------------------------
TEST(J2k, LosslessRoundTripsKeepPixels) {
  for (int32_t format : {0, 1}) {
    SCOPED_TRACE(format);
    TIEBitmap src, back;
    MakeRGB(src, 13, 9);
    TIOParamsVals p, q;
    bool ok = false;
    const Bytes data = Write(src, p, format, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(Read(data, back, q));
    ASSERT_EQ(back.PixelFormat(), ie24RGB);
    EXPECT_EQ(q.BitsPerSample, 8);
    EXPECT_EQ(q.SamplesPerPixel, 3);
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(Px(back, x, y), Px(src, x, y)) << x << "," << y;
  }
}

TEST(J2k, GrayAndBilevelWriting) {
  TIEBitmap src, back;
  MakeRGB(src, 6, 5);
  TIOParamsVals p, q;
  p.J2000ColorSpace = 0;
  ASSERT_TRUE(Read(Write(src, p, 0), back, q));
  EXPECT_EQ(q.SamplesPerPixel, 1);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const TRGB s = Px(src, x, y);
      const auto g = static_cast<uint8_t>((s.r * 21 + s.g * 71 + s.b * 8) / 100);
      ASSERT_EQ(Px(back, x, y), (TRGB{g, g, g}));
    }

  TIEBitmap bw, bwBack;
  MakeBilevel(bw, 19, 7);
  TIOParamsVals r, s;
  ASSERT_TRUE(Read(Write(bw, r, 1), bwBack, s));
  EXPECT_EQ(r.BitsPerSample, 1);
  EXPECT_EQ(r.J2000ColorSpace, 0);
  EXPECT_EQ(s.BitsPerSample, 1);
  ASSERT_EQ(bwBack.PixelFormat(), ie1g);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 19; ++x) ASSERT_EQ(Bit(bwBack, x, y), Bit(bw, x, y));
}

TEST(J2k, LowPrecisionScalesByTruncation) {
  // 4-bit RGB: v × 15 / 255 truncated, read back spread over 0..255 (× 17).
  TIEBitmap src, back;
  src.Allocate(2, 2, ie24RGB);
  *src.PixelRGB(0, 0) = TRGB{255, 128, 16};
  TIOParamsVals p, q;
  p.BitsPerSample = 4;
  ASSERT_TRUE(Read(Write(src, p, 1), back, q));
  EXPECT_EQ(q.BitsPerSample, 4);
  EXPECT_EQ(Px(back, 0, 0), (TRGB{255, 119, 0}));
  // 4 bits of one sample (a palette source) in colour keeps 8-bit components.
  p.SamplesPerPixel = 1;
  ASSERT_TRUE(Read(Write(src, p, 1), back, q));
  EXPECT_EQ(q.BitsPerSample, 8);
  EXPECT_EQ(Px(back, 0, 0), (TRGB{255, 128, 16}));
}

TEST(J2k, TransparentPixelsAreBlendedOntoWhiteInACopy) {
  TIEBitmap src, back;
  src.Allocate(2, 2, ie24RGB);
  src.Fill(0);
  src.AlphaChannel()->Fill(255);
  src.SetAlpha(1, 0, 0);
  TIOParamsVals p, q;
  ASSERT_TRUE(Read(Write(src, p, 1), back, q));
  EXPECT_EQ(Px(back, 0, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(Px(back, 1, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(Px(src, 1, 0), (TRGB{0, 0, 0}));
  EXPECT_EQ(src.GetAlpha(1, 0), 0);
}

TEST(J2k, WriterRefusals) {
  TIEBitmap src;
  MakeRGB(src, 4, 4);
  const struct {
    uint8_t Space;
    int32_t Bits;
    int32_t Format;
  } cases[] = {{3, 8, 0}, {1, 0, 0}, {1, 17, 1}, {1, 8, 2}};
  for (const auto& c : cases) {
    TIOParamsVals p;
    p.J2000ColorSpace = c.Space;
    p.BitsPerSample = c.Bits;
    bool ok = true;
    EXPECT_TRUE(Write(src, p, c.Format, &ok).empty());
    EXPECT_FALSE(ok);
  }
}

TEST(J2k, ShortWriteSetsFlag) {
  TIEBitmap src;
  MakeRGB(src, 16, 16);
  TIOParamsVals p;
  Bytes buffer(40);
  TCustomMemoryStream s;  // fixed size: writes past 40 bytes fail
  s.SetPointer(buffer.data(), 40);
  std::atomic<bool> abort{false};
  TIECodecProgress progress;
  progress.AbortFlag = &abort;
  IEEncodeJ2000(&s, &src, p, progress, 0);
  EXPECT_TRUE(abort.load());
}

// ---- Reading what other encoders make ---------------------------------------------
TEST(J2k, PrecisionReductionTable) {
  const struct {
    const char* Name;
    uint32_t Prec;
    bool Signed;
    int32_t Sample;
    uint8_t Expected;
  } cases[] = {
      {"12-bit top bits", 12, false, 0xABC, 0xAB}, {"4-bit level", 4, false, 9, 153},  {"4-bit max", 4, false, 15, 255},
      {"3-bit level", 3, false, 5, 182},           {"signed 8-bit", 8, true, -128, 0}, {"signed zero", 8, true, 0, 128},
      {"16-bit", 16, false, 0x1234, 0x12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TComp comp;
    comp.Prec = c.Prec;
    comp.Signed = c.Signed;
    comp.Value = [&](int32_t, int32_t) { return c.Sample; };
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(OpjEncode(3, 2, {comp}, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2), b, p));
    EXPECT_EQ(p.BitsPerSample, static_cast<int32_t>(c.Prec));
    EXPECT_EQ(Px(b, 2, 1), (TRGB{c.Expected, c.Expected, c.Expected}));
  }
}

TEST(J2k, SubsampledYCbCrUsesNearestSample) {
  TComp y, cb, cr;
  y.Value = [](int32_t X, int32_t Y) { return 100 + X + Y; };
  cb.Dx = cb.Dy = cr.Dx = cr.Dy = 2;
  cb.Value = [](int32_t X, int32_t) { return X == 0 ? 128 : 200; };
  cr.Value = [](int32_t, int32_t Y) { return Y == 0 ? 128 : 60; };
  TIEBitmap b;
  TIOParamsVals p;
  ASSERT_TRUE(Read(OpjEncode(4, 4, {y, cb, cr}, OPJ_CLRSPC_SYCC, OPJ_CODEC_JP2), b, p));
  EXPECT_EQ(p.SamplesPerPixel, 3);
  const auto& t = IEJ2000YCbCr();
  for (int32_t yy = 0; yy < 4; ++yy)
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t l = 100 + x + yy, u = x < 2 ? 128 : 200, v = yy < 2 ? 128 : 60;
      const TRGB expected{static_cast<uint8_t>(std::clamp(l + t.CbToB[u], 0, 255)),
                          static_cast<uint8_t>(std::clamp(l + t.CbToG[u] + t.CrToG[v], 0, 255)),
                          static_cast<uint8_t>(std::clamp(l + t.CrToR[v], 0, 255))};
      ASSERT_EQ(Px(b, x, yy), expected) << x << "," << yy;
    }
}

TEST(J2k, RawCodeStreamColourByComponentCount) {
  TComp a, b2, c;
  a.Value = [](int32_t X, int32_t) { return X * 10; };
  b2.Value = [](int32_t, int32_t Y) { return Y * 20; };
  c.Value = [](int32_t, int32_t) { return 77; };
  TIEBitmap bm;
  TIOParamsVals p;
  ASSERT_TRUE(Read(OpjEncode(3, 2, {a, b2, c}, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K), bm, p));
  EXPECT_EQ(p.SamplesPerPixel, 3);
  EXPECT_EQ(Px(bm, 2, 1), (TRGB{77, 20, 20}));
  ASSERT_TRUE(Read(OpjEncode(3, 2, {a}, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K), bm, p));
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(Px(bm, 2, 1), (TRGB{20, 20, 20}));
}

TEST(J2k, UnsupportedColourSpaceAndHugeSizeSetFlag) {
  TComp c;
  c.Value = [](int32_t, int32_t) { return 1; };
  TIEBitmap b;
  TIOParamsVals p;
  const Bytes cmyk{1, 0, 0, 0, 0, 0, 12};  // the colour box's enumerated space 12
  EXPECT_FALSE(Read(WithColourBox(OpjEncode(2, 2, {c, c, c, c}, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2), cmyk), b, p));

  // SIZ of a code stream claiming 65535 × 65535 RGB: refused before decoding.
  Bytes j2k = OpjEncode(2, 2, {c, c, c}, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K);
  for (size_t at : {8u, 12u}) {  // Xsiz, Ysiz
    j2k[at] = 0;
    j2k[at + 1] = 0;
    j2k[at + 2] = 0xFF;
    j2k[at + 3] = 0xFF;
  }
  EXPECT_FALSE(Read(j2k, b, p, true));
  EXPECT_FALSE(Read(j2k, b, p));
}

// A component sampled every more than 4,096 grid points stretches a few
// samples over a huge picture: refused from the header alone, in a code
// stream and in a JP2 file. 2 x 2 is read.
TEST(J2k, SamplingStepsBeyond4096GridPointsAreRefusedFromTheHeader) {
  const struct {
    uint32_t Dx, Dy;
    int32_t Width, Height;
    bool Loads;
  } cases[] = {
      {255, 255, 2550, 2550, false}, {65, 64, 650, 640, false}, {255, 17, 2550, 170, false}, {2, 2, 650, 640, true}};
  for (const auto& c : cases) {
    for (OPJ_CODEC_FORMAT format : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
      SCOPED_TRACE(std::to_string(c.Dx) + " x " + std::to_string(c.Dy) + (format == OPJ_CODEC_J2K ? " j2k" : " jp2"));
      TComp comp;
      comp.Dx = c.Dx;
      comp.Dy = c.Dy;
      comp.Value = [](int32_t X, int32_t Y) { return (X * 5 + Y * 3) % 256; };
      const Bytes file = OpjEncode(c.Width, c.Height, {comp}, OPJ_CLRSPC_GRAY, format);
      const std::string why = c.Loads ? ""
                                      : "JPEG 2000 component sampled every " + std::to_string(c.Dx) + " x " +
                                            std::to_string(c.Dy) + " pixels is not supported";
      for (bool paramsOnly : {true, false}) {
        TIEBitmap b;
        TIOParamsVals p;
        EXPECT_EQ(Read(file, b, p, paramsOnly), c.Loads);
        EXPECT_EQ(p.LoadFailure, why);
        if (c.Loads) {
          EXPECT_EQ(p.Width, c.Width);
        }
      }
    }
  }
}

// A picture stretched from components far smaller than itself is read
// only when the data could fill it; a flat picture on its components' own
// grid takes a few hundred bytes at any size and still reads, from
// OpenJPEG and from our writer alike. Refusals come from the header.
TEST(J2k, StretchedPicturesAreBoundedByTheirData) {
  const auto flat = [](int32_t, int32_t) { return 128; };
  const auto noisy = [](int32_t X, int32_t Y) {
    return int32_t((uint32_t(X) * 2654435761u ^ uint32_t(Y) * 40503u) >> 24);
  };
  const struct {
    const char* Name;
    int32_t Width, Height;
    uint32_t Dx, Dy, Comps;
    bool Noisy, Loads;
  } cases[] = {
      {"6400 square sampled every 64 x 64, flat", 6400, 6400, 64, 64, 1, false, false},
      {"6400 square sampled every 64 x 64, RGB of noise", 6400, 6400, 64, 64, 3, true, false},
      {"1700 x 700 sampled every 17 x 7, flat", 1700, 700, 17, 7, 3, false, false},
      {"1700 x 700 sampled every 17 x 7, noise", 1700, 700, 17, 7, 3, true, true},
      {"1000 square sampled every 4 x 4, flat", 1000, 1000, 4, 4, 3, false, true},
      {"1024 square on its own grid, flat", 1024, 1024, 1, 1, 1, false, true},
  };
  for (const auto& c : cases) {
    for (OPJ_CODEC_FORMAT format : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
      SCOPED_TRACE(std::string(c.Name) + (format == OPJ_CODEC_J2K ? " j2k" : " jp2"));
      TComp comp;
      comp.Dx = c.Dx;
      comp.Dy = c.Dy;
      comp.Value = c.Noisy ? std::function<int32_t(int32_t, int32_t)>(noisy) : flat;
      const Bytes file = OpjEncode(c.Width, c.Height, std::vector<TComp>(c.Comps, comp),
                                   c.Comps == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB, format);
      const int64_t w = (c.Width + c.Dx - 1) / c.Dx, h = (c.Height + c.Dy - 1) / c.Dy;
      const std::string why = c.Loads ? ""
                                      : "JPEG 2000 picture of " + std::to_string(c.Width) + " x " +
                                            std::to_string(c.Height) + " pixels cannot be filled from " +
                                            std::to_string(file.size()) + " bytes of components of at most " +
                                            std::to_string(w) + " x " + std::to_string(h) + " samples";
      for (bool paramsOnly : {true, false}) {
        TIEBitmap b;
        TIOParamsVals p;
        EXPECT_EQ(Read(file, b, p, paramsOnly), c.Loads);
        EXPECT_EQ(p.LoadFailure, why);
        EXPECT_EQ(b.Height(), c.Loads && !paramsOnly ? c.Height : 0);
        if (c.Loads && !paramsOnly) {
          EXPECT_EQ(b.Width(), c.Width);
          EXPECT_EQ(Px(b, c.Width - 1, c.Height - 1).r,
                    uint8_t(comp.Value((c.Width - 1) / int32_t(c.Dx), (c.Height - 1) / int32_t(c.Dy))));
        }
      }
    }
  }
  // 365 bytes of 407 x 407 flat samples at a step of 64 x 64 over 26000 x 26000.
  {
    Bytes bomb;
    ASSERT_TRUE(IEReadBytesFile(std::string(PROJECT_TESTDATA_DIR) + "/jpeg2000/gray-26000-step-64.j2k", bomb));
    TIEBitmap b;
    TIOParamsVals p;
    EXPECT_FALSE(Read(bomb, b, p));
    EXPECT_EQ(p.LoadFailure,
              "JPEG 2000 picture of 26000 x 26000 pixels cannot be filled from 365 bytes of components of at most 407 "
              "x 407 samples");
    EXPECT_EQ(b.Height(), 0);
  }
  TIEBitmap src;
  src.Allocate(2100, 1100, ie24RGB);
  src.Fill(120 | (80 << 8) | (40 << 16));  // a TColor: red in the low byte
  TIOParamsVals wp;
  for (int32_t format : {0, 1}) {
    SCOPED_TRACE(format == 0 ? "our jp2" : "our j2k");
    const Bytes file = Write(src, wp, format);
    ASSERT_LT(file.size(), 2100u * 1100u * 3u / 1024u);  // no data bound could let it through
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(file, b, p));
    EXPECT_EQ(p.LoadFailure, "");
    EXPECT_EQ(Px(b, 2099, 1099), (TRGB{40, 80, 120}));
  }
}

// A header whose tile grid cannot fit in the file (63496 × 8 in 8 × 8 tiles,
// 7937 tiles in a few hundred bytes) is refused up front, in a raw codestream
// and inside a JP2 box; the untouched files still load.
TEST(J2k, TileGridLargerThanTheDataIsRefused) {
  TComp c;
  c.Value = [](int32_t x, int32_t y) { return (x + y) & 1; };
  for (OPJ_CODEC_FORMAT format : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
    SCOPED_TRACE(format == OPJ_CODEC_J2K ? "j2k" : "jp2");
    Bytes file = OpjEncode(2, 2, {c, c, c}, OPJ_CLRSPC_SRGB, format);
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(file, b, p));
    size_t siz = 0;
    while (siz + 4 < file.size() &&
           !(file[siz] == 0xFF && file[siz + 1] == 0x4F && file[siz + 2] == 0xFF && file[siz + 3] == 0x51))
      ++siz;
    ASSERT_LT(siz + 40, file.size());
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) file[siz + at + i] = uint8_t(v >> (24 - 8 * i));
    };
    put32(8, 63496);  // Xsiz
    put32(12, 8);     // Ysiz
    put32(24, 8);     // XTsiz
    put32(28, 8);     // YTsiz
    EXPECT_FALSE(Read(file, b, p, true));
    EXPECT_FALSE(Read(file, b, p));
  }
}

// ---- Hand-made code streams: what a stream declares against its bytes --------------
// Marker segments put together byte by byte, for declarations no encoder
// makes: SIZ of one tile unless tiles are given, COD with code-blocks of
// 2^(Cb+2) a side, QCD without quantization.
// Appends B to A with room made first: gcc 12, optimising, otherwise takes a
// vector grown by push_back for the smaller one it was and warns of writes
// past its end.
void Append(Bytes& A, const Bytes& B) {
  A.reserve(A.size() + B.size());
  A.insert(A.end(), B.begin(), B.end());
}
Bytes operator+(Bytes A, const Bytes& B) {
  Append(A, B);
  return A;
}
Bytes Segment(uint32_t Marker, const Bytes& Body) {
  Bytes d;
  AppendBE16(d, static_cast<uint16_t>(Marker));
  AppendBE16(d, static_cast<uint16_t>(Body.size() + 2));
  Append(d, Body);
  return d;
}
Bytes SizSegment(uint32_t W, uint32_t H, uint32_t Comps, uint32_t TileW = 0, uint32_t TileH = 0) {
  Bytes b;
  AppendBE16(b, 0);
  for (uint32_t v : {W, H, 0u, 0u, TileW ? TileW : W, TileH ? TileH : H, 0u, 0u}) AppendBE32(b, v);
  AppendBE16(b, static_cast<uint16_t>(Comps));
  for (uint32_t i = 0; i < Comps; ++i) Append(b, {7, 1, 1});
  return Segment(0xFF51, b);
}
Bytes CodSegment(uint8_t Levels, uint8_t Cb, uint32_t Layers = 1, uint8_t Mct = 0, const Bytes& Precincts = {}) {
  Bytes b{static_cast<uint8_t>(Precincts.empty() ? 0 : 1), 0};
  AppendBE16(b, static_cast<uint16_t>(Layers));
  Append(b, {Mct, Levels, Cb, Cb, 0, 1});
  Append(b, Precincts);
  return Segment(0xFF52, b);
}
Bytes QcdSegment(uint8_t Levels) {
  Bytes b{0x40};
  Append(b, Bytes(size_t(1) + 3 * Levels, uint8_t(9 << 3)));
  return Segment(0xFF5C, b);
}
struct TTilePart {
  uint32_t Tile = 0;
  Bytes Header;  // marker segments of the tile-part header
  Bytes Data;
};
Bytes HandStream(const Bytes& Main, const std::vector<TTilePart>& Parts) {
  Bytes d{0xFF, 0x4F};
  Append(d, Main);
  for (const TTilePart& t : Parts) {
    Bytes sot;
    AppendBE16(sot, static_cast<uint16_t>(t.Tile));
    AppendBE32(sot, static_cast<uint32_t>(12 + t.Header.size() + 2 + t.Data.size()));
    Append(sot, {0, 1});
    Append(d, Segment(0xFF90, sot));
    Append(d, t.Header);
    Append(d, {0xFF, 0x93});
    Append(d, t.Data);
  }
  Append(d, {0xFF, 0xD9});
  return d;
}
// One tile whose packets are all empty: its data, zeros, makes the stream
// Total bytes long.
Bytes PaddedStream(const Bytes& Main, size_t Total, const Bytes& TileHeader = {}) {
  const size_t bare = HandStream(Main, {TTilePart{0, TileHeader, {}}}).size();
  EXPECT_GE(Total, bare);
  return HandStream(Main, {TTilePart{0, TileHeader, Bytes(Total - bare, 0)}});
}
Bytes Box(const char* Type, const Bytes& Body) {
  Bytes d;
  AppendBE32(d, static_cast<uint32_t>(Body.size() + 8));
  Append(d, Bytes(Type, Type + 4));
  Append(d, Body);
  return d;
}
// A JP2 file around a code stream: colour box of the enumerated space,
// then the header's other boxes.
Bytes HandJp2(const Bytes& Codestream, uint32_t W, uint32_t H, uint32_t Comps, uint32_t EnumCS,
              const Bytes& MoreHeader = {}) {
  Bytes ihdr;
  AppendBE32(ihdr, H);
  AppendBE32(ihdr, W);
  AppendBE16(ihdr, static_cast<uint16_t>(Comps));
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});
  Bytes colr{1, 0, 0};
  AppendBE32(colr, EnumCS);
  Bytes header = Box("ihdr", ihdr);
  for (const Bytes& b : {Box("colr", colr), MoreHeader}) header.insert(header.end(), b.begin(), b.end());
  Bytes d = Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  for (const Bytes& b : {Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}), Box("jp2h", header),
                         Box("jp2c", Codestream)})
    d.insert(d.end(), b.begin(), b.end());
  return d;
}
// A channel definition box: (Cn, Typ, Asoc) for each channel.
Bytes CdefBox(const std::vector<std::array<uint16_t, 3>>& Channels) {
  Bytes b;
  AppendBE16(b, static_cast<uint16_t>(Channels.size()));
  for (const auto& c : Channels)
    for (uint16_t v : c) AppendBE16(b, v);
  return Box("cdef", b);
}

// Both reads refused with the reason, and the bitmap left alone.
void ExpectRefused(const Bytes& File, const std::string& Why) {
  for (bool paramsOnly : {true, false}) {
    SCOPED_TRACE(paramsOnly ? "parameters" : "full read");
    TIEBitmap b;
    TIOParamsVals p;
    EXPECT_FALSE(Read(File, b, p, paramsOnly));
    EXPECT_EQ(p.LoadFailure, Why);
    EXPECT_EQ(b.Height(), 0);
  }
}

// Every packet (a precinct, each layer) starts with a bit of header, so a
// stream holds at most 8 packets a byte, whichever header declares them:
// 8192 x 8192 in precincts of 2 x 2 samples (16,777,216 of them) from 86
// bytes, or from a tile-part header under a plain main header, or for the
// second component of a COC, or 65,535 layers; the decoder would set every
// precinct up before reading a packet. At the bound a stream reads.
TEST(J2k, PrecinctsAndLayersBeyondTheBitsOfTheStreamAreRefused) {
  const Bytes twoByTwo{0x11};
  const Bytes bomb =
      HandStream(SizSegment(8192, 8192, 1) + CodSegment(0, 0, 1, 0, twoByTwo) + QcdSegment(0), {{0, {}, Bytes(4, 0)}});
  ASSERT_EQ(bomb.size(), 86u);
  ExpectRefused(bomb,
                "JPEG 2000 code stream of 86 bytes cannot hold the 16777216 or more packets its precincts and "
                "layers declare");
  const Bytes inTile = HandStream(SizSegment(8192, 8192, 1) + CodSegment(0, 0) + QcdSegment(0),
                                  {{0, CodSegment(0, 0, 1, 0, twoByTwo), {}}});
  ExpectRefused(inTile, "JPEG 2000 code stream of " + std::to_string(inTile.size()) +
                            " bytes cannot hold the 16777216 or more packets its precincts and layers declare");
  // COC of component 1: Ccoc, Scoc with precincts, SPcoc.
  const Bytes coc = Segment(0xFF53, {1, 1, 0, 0, 0, 0, 1, 0x11});
  const Bytes secondComponent =
      HandStream(SizSegment(4096, 4096, 2) + CodSegment(0, 0) + coc + QcdSegment(0), {{0, {}, Bytes(8, 0)}});
  ExpectRefused(secondComponent, "JPEG 2000 code stream of " + std::to_string(secondComponent.size()) +
                                     " bytes cannot hold the 4194304 or more packets its precincts and layers declare");
  const Bytes layers = HandStream(SizSegment(64, 64, 1) + CodSegment(5, 4, 65535) + QcdSegment(5), {{0, {}, {}}});
  ExpectRefused(layers, "JPEG 2000 code stream of " + std::to_string(layers.size()) +
                            " bytes cannot hold the 393210 or more packets its precincts and layers declare");

  // 256 x 256 in 16,384 precincts: 2,048 bytes hold their packets, 2,047
  // do not. The full read gives the empty packets' mid-gray.
  const Bytes main = SizSegment(256, 256, 1) + CodSegment(0, 0, 1, 0, twoByTwo) + QcdSegment(0);
  ExpectRefused(PaddedStream(main, 2047),
                "JPEG 2000 code stream of 2047 bytes cannot hold the 16384 or more packets its precincts and layers "
                "declare");
  TIEBitmap b;
  TIOParamsVals p;
  ASSERT_TRUE(Read(PaddedStream(main, 2048), b, p));
  EXPECT_EQ(p.LoadFailure, "");
  EXPECT_EQ(b.Width(), 256);
  EXPECT_EQ(Px(b, 255, 255), (TRGB{128, 128, 128}));
}

// Code-blocks need no bit of their own, yet the decoder sets each up: a
// stream declares at most 256 a byte. 4096 x 4096 in blocks of 4 x 4 from
// 276 bytes is refused; the same picture from OpenJPEG in blocks of 4 x 4
// with its data reads, and so does a small one of 4 x 4 blocks.
TEST(J2k, CodeBlocksBeyondTheBytesOfTheStreamAreRefused) {
  const Bytes blocks =
      HandStream(SizSegment(4096, 4096, 1) + CodSegment(5, 0) + QcdSegment(5), {{0, {}, Bytes(180, 0)}});
  ASSERT_EQ(blocks.size(), 276u);
  ExpectRefused(blocks, "JPEG 2000 code stream of 276 bytes cannot fill the 1048576 or more code-blocks it declares");
  TComp c;
  c.Value = [](int32_t X, int32_t Y) { return int32_t((uint32_t(X) * 2654435761u ^ uint32_t(Y) * 40503u) >> 24); };
  const Bytes small = OpjEncode(96, 64, {c}, OPJ_CLRSPC_GRAY, OPJ_CODEC_J2K,
                                [](opj_cparameters_t& P) { P.cblockw_init = P.cblockh_init = 4; });
  TIEBitmap b;
  TIOParamsVals p;
  ASSERT_TRUE(Read(small, b, p));
  EXPECT_EQ(Px(b, 95, 63).r, uint8_t(c.Value(95, 63)));
}

// A tile-component of a sample has a packet at least; tiles times
// components past 8 a byte of code stream are refused from SIZ, before the
// decoder keeps state for each: 64 tiles of 256 components in 1,850 bytes.
TEST(J2k, TileComponentsBeyondTheStreamAreRefused) {
  std::vector<TTilePart> parts;
  for (uint32_t t = 0; t < 64; ++t) parts.push_back(TTilePart{t, {}, {0}});
  const Bytes file = HandStream(SizSegment(128, 128, 256, 16, 16) + CodSegment(0, 4) + QcdSegment(0), parts);
  ExpectRefused(file, "JPEG 2000 code stream of " + std::to_string(file.size()) +
                          " bytes cannot hold 64 tiles of 256 components");
}

// The tile-parts are followed as far as OpenJPEG reads them: past an empty
// tile-part (Psot 12), past a tile-part header that fills its Psot, past
// the end of a JP2 file's code stream box, to a tile-part asking for
// precincts of 2 x 2 samples, which the decoder would set up by the
// million. A stream whose tile-parts end where the decoder fails or reads
// on is refused, also for its parameters alone; a last tile-part (Psot 0)
// holds the rest of the stream, and the picture reads
// (testdata/jpeg2000/README.md).
TEST(J2k, TilePartsAreFollowedAsFarAsTheDecoderReads) {
  const auto packets = [](int Bytes, const char* Count) {
    return "JPEG 2000 code stream of " + std::to_string(Bytes) + " bytes cannot hold the " + Count +
           " or more packets its precincts and layers declare";
  };
  const auto damaged = [](int Bytes, int At, const char* Why) {
    return "JPEG 2000 code stream of " + std::to_string(Bytes) + " bytes is damaged at byte " + std::to_string(At) +
           ": " + Why;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"empty-tile-part-then-precincts-2x2.j2k", packets(128, "4194305")},
      {"empty-tile-part-then-precincts-2x2-on-8192.j2k", packets(700, "16777217")},
      {"jp2-box-ends-before-precincts-2x2.jp2", packets(80, "1048577")},
      {"tile-part-header-fills-psot.j2k", damaged(121, 87, "a tile-part header has no SOD marker")},
      {"empty-tile-part-without-sod.j2k", damaged(97, 77, "an empty tile-part (Psot 12) is not followed by SOD")},
      {"sot-cut-short.j2k", damaged(88, 80, "its data ends within a tile-part's SOT segment")},
      {"sot-segment-of-12-bytes.j2k", damaged(113, 65, "a SOT segment is not 10 bytes long")},
      {"psot-13.j2k", damaged(111, 65, "a tile-part's length (Psot) is less than 14 bytes")},
      {"psot-past-the-end.j2k", damaged(115, 65, "its data ends within a tile-part")},
      {"tile-outside-the-grid.j2k", damaged(127, 80, "a tile-part names a tile outside the grid")},
      {"segment-overruns-tile-part.j2k", damaged(121, 77, "a marker segment does not fit in its tile-part")},
      {"bad-cod-in-tile-part.j2k", damaged(126, 77, "a tile-part's COD or COC segment is invalid")},
      {"junk-after-tile-part.j2k", damaged(127, 80, "a tile-part is followed by neither a tile-part nor EOC")},
      {"last-tile-part-holds-the-rest.j2k", ""},
  };
  for (const auto& [file, why] : cases) {
    SCOPED_TRACE(file);
    Bytes data;
    ASSERT_TRUE(IEReadBytesFile(std::string(PROJECT_TESTDATA_DIR) + "/jpeg2000/" + file, data));
    if (!why.empty()) {
      ExpectRefused(data, why);
      continue;
    }
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(data, b, p));
    EXPECT_EQ(p.LoadFailure, "");
    ASSERT_EQ(b.Width(), 256);
    EXPECT_EQ(Px(b, 255, 255), (TRGB{128, 128, 128}));
  }
}

// A code stream whose data ends where its last tile-part does is the whole
// picture without its EOC, in a JP2 file too (its code stream box then
// runs two bytes past the end), when every tile holds the tile-parts it
// declares. Cut before a tile, that tile is missing; where a tile does not
// declare its count, what is read is named: the end cannot be told from a
// cut.
TEST(J2k, ACodeStreamLackingOnlyItsEOCIsTheWholePicture) {
  TIEBitmap picture;
  MakeRGB(picture, 1040, 4);  // two tiles
  for (const int32_t format : {0, 1}) {
    SCOPED_TRACE(format == 0 ? "JP2" : "code stream");
    TIOParamsVals wp;
    const Bytes file = Write(picture, wp, format);
    std::vector<size_t> tileParts;  // their SOT markers
    for (size_t i = 0; i + 1 < file.size(); ++i)
      if (file[i] == 0xFF && file[i + 1] == 0x90) tileParts.push_back(i);
    ASSERT_EQ(tileParts.size(), 2u);
    ASSERT_EQ(GetBE16(&file[file.size() - 2]), 0xFFD9u);
    const Bytes withoutEOC(file.begin(), file.end() - 2);
    Bytes countUnknown = withoutEOC;
    countUnknown[tileParts[1] + 11] = 0;  // TNsot of the last tile-part
    const struct {
      const char* Name;
      Bytes Data;
      bool Read;
      TIELoadDamage Damage;
    } cases[] = {
        {"without its EOC", withoutEOC, true, TIELoadDamage::ldNone},
        {"cut before its second tile", Bytes(file.begin(), file.begin() + std::ptrdiff_t(tileParts[1])), true,
         TIELoadDamage::ldTilesMissing},
        {"without its EOC, a tile's tile-part count unknown", countUnknown, true, TIELoadDamage::ldEndMissing},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Name);
      TIEBitmap b;
      TIOParamsVals p;
      ASSERT_EQ(Read(c.Data, b, p), c.Read);
      if (!c.Read) continue;
      EXPECT_EQ(p.LoadDamage, c.Damage);
      const bool secondGone = c.Damage == TIELoadDamage::ldTilesMissing;
      for (const int32_t x : {0, 1023, 1024, 1039}) {
        const TRGB want = x >= 1024 && secondGone ? TRGB{0, 0, 0} : Px(picture, x, 3);
        EXPECT_EQ(Px(b, x, 3), want) << x;
      }
    }
  }
}

// A tiled picture missing whole tiles is never read as whole, whatever ends
// the code stream: each tile of the grid is weighed, the missing ones
// counted and left black, the others read. Every tile whole reads as the
// picture with or without the EOC; a stream holding no tile is refused.
TEST(J2k, TilesMissingAreCountedWhateverEndsTheStream) {
  using j2ktest::TilePartsOf, j2ktest::WithoutTiles;
  TComp r, g, b;
  r.Value = [](int32_t X, int32_t Y) { return 1 + (X * 7 + Y * 3) % 250; };
  g.Value = [](int32_t X, int32_t Y) { return 1 + (X * Y + 40) % 250; };
  b.Value = [](int32_t X, int32_t Y) { return 1 + (X ^ Y) * 5 % 250; };
  for (const int32_t across : {2, 3})
    for (const bool parts : {false, true})
      for (const OPJ_CODEC_FORMAT format : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
        const int32_t side = 8 * across, tiles = across * across;
        const Bytes whole = OpjEncode(side, side, {r, g, b}, OPJ_CLRSPC_SRGB, format, [&](opj_cparameters_t& P) {
          P.tile_size_on = OPJ_TRUE;
          P.cp_tdx = P.cp_tdy = 8;
          if (parts) {
            P.tp_on = 1;
            P.tp_flag = 'R';  // a tile-part per resolution
          }
        });
        ASSERT_EQ(TilePartsOf(whole).size(), size_t(tiles * (parts ? 2 : 1)));
        std::vector<uint32_t> half, allButOne;
        for (int32_t t = 0; t < tiles; ++t) {
          if (t % 2 == 1) half.push_back(uint32_t(t));
          if (t != 0) allButOne.push_back(uint32_t(t));
        }
        std::vector<uint32_t> all = allButOne;
        all.push_back(0);
        const std::pair<const char*, std::vector<uint32_t>> gone[] = {{"whole", {}},
                                                                      {"the last tile missing", {uint32_t(tiles - 1)}},
                                                                      {"half missing", half},
                                                                      {"all but one missing", allButOne},
                                                                      {"every tile missing", all}};
        for (const bool eoc : {true, false})
          for (const auto& [name, tilesGone] : gone) {
            SCOPED_TRACE(std::to_string(across) + " x " + std::to_string(across) + (parts ? ", two parts a tile" : "") +
                         (format == OPJ_CODEC_JP2 ? ", JP2" : ", J2K") + (eoc ? "" : ", without EOC") + ": " + name);
            const Bytes file = WithoutTiles(whole, tilesGone, eoc);
            TIEBitmap bitmap;
            TIOParamsVals p;
            const bool read = Read(file, bitmap, p);
            ASSERT_EQ(read, int32_t(tilesGone.size()) < tiles) << p.LoadFailure;
            if (!read) {
              EXPECT_NE(p.LoadFailure.find("holds none of the " + std::to_string(tiles) + " tiles"), std::string::npos)
                  << p.LoadFailure;
              continue;
            }
            EXPECT_EQ(p.LoadDamage, tilesGone.empty() ? TIELoadDamage::ldNone : TIELoadDamage::ldTilesMissing);
            EXPECT_EQ(p.LoadTilesMissing, int32_t(tilesGone.size()));
            EXPECT_EQ(p.LoadTileCount, tilesGone.empty() ? 0 : tiles);
            for (int32_t y = 0; y < side; ++y)
              for (int32_t x = 0; x < side; ++x) {
                const auto tile = uint32_t(y / 8 * across + x / 8);
                const bool missing = std::find(tilesGone.begin(), tilesGone.end(), tile) != tilesGone.end();
                const TRGB want = missing
                                      ? TRGB{0, 0, 0}
                                      : TRGB{uint8_t(b.Value(x, y)), uint8_t(g.Value(x, y)), uint8_t(r.Value(x, y))};
                ASSERT_EQ(Px(bitmap, x, y), want) << x << "," << y;
              }
          }
      }
}

// The code stream of an Across x Across grid of square tiles with one more
// column and row of tiles, each one pixel across: the grid's extent grows
// by one both ways, which no component's sampling reaches where the old
// extent is no multiple of its steps (so that its planes keep their size),
// and the tile-parts are numbered for the wider grid.
Bytes WithEdgeTilesOfOnePixel(Bytes J2k, uint32_t Across) {
  PutBE32(J2k, 8, BE32(J2k, 8) + 1);    // Xsiz
  PutBE32(J2k, 12, BE32(J2k, 12) + 1);  // Ysiz
  for (const j2ktest::TTilePartAt& t : j2ktest::TilePartsOf(J2k)) {
    const uint32_t tile = t.Tile / Across * (Across + 1) + t.Tile % Across;
    J2k[t.Begin + 4] = static_cast<uint8_t>(tile >> 8);
    J2k[t.Begin + 5] = static_cast<uint8_t>(tile);
  }
  return J2k;
}

// Tiles at the grid's edge whose area holds no sample of any component
// (their bounds through each component's steps meet none) are written by
// no encoder: a stream without them is whole, with its EOC or without, and
// a tile taken out of it is counted among the tiles that hold samples. A
// component of full sampling has samples there: those tiles are missing.
TEST(J2k, EdgeTilesHoldingNoSampleAreNotMissing) {
  const struct { uint32_t Dx, Dy, Tile, Across; } cases[] = {{2, 2, 5, 3}, {3, 3, 8, 2}, {5, 3, 8, 2}, {2, 5, 7, 3}};
  for (const auto& c : cases)
    for (const bool fullFirst : {false, true}) {
      SCOPED_TRACE(std::to_string(c.Dx) + " x " + std::to_string(c.Dy) + (fullFirst ? ", the first at 1 x 1" : ""));
      const auto side = static_cast<int32_t>(c.Tile * c.Across);
      ASSERT_TRUE(side % int32_t(c.Dx) != 0 && side % int32_t(c.Dy) != 0);
      TComp comp;
      comp.Dx = c.Dx;
      comp.Dy = c.Dy;
      comp.Value = [](int32_t X, int32_t Y) { return 20 + (X * 31 + Y * 17) % 200; };
      TComp first = comp;
      if (fullFirst) first.Dx = first.Dy = 1;
      const Bytes tiled =
          OpjEncode(side, side, {first, comp, comp}, OPJ_CLRSPC_SRGB, OPJ_CODEC_J2K, [&](opj_cparameters_t& P) {
            P.tile_size_on = OPJ_TRUE;
            P.cp_tdx = P.cp_tdy = static_cast<int>(c.Tile);
          });
      TIEBitmap inner;
      TIOParamsVals ip;
      ASSERT_TRUE(Read(tiled, inner, ip));
      const Bytes wider = WithEdgeTilesOfOnePixel(tiled, c.Across);
      const uint32_t held = c.Across * c.Across, tiles = (c.Across + 1) * (c.Across + 1);
      const struct {
        const char* Name;
        Bytes Data;
        int32_t Missing;
      } reads[] = {
          {"whole", wider, fullFirst ? int32_t(tiles - held) : 0},
          {"without EOC", Bytes(wider.begin(), wider.end() - 2), fullFirst ? int32_t(tiles - held) : 0},
          {"a tile taken out", j2ktest::WithoutTiles(wider, {c.Across + 2}, true),
           fullFirst ? int32_t(tiles - held) + 1 : 1},
      };
      for (const auto& r : reads) {
        SCOPED_TRACE(r.Name);
        TIEBitmap b;
        TIOParamsVals p;
        ASSERT_TRUE(Read(r.Data, b, p)) << p.LoadFailure;
        ASSERT_EQ(b.Width(), side + 1);
        EXPECT_EQ(p.LoadDamage, r.Missing == 0 ? TIELoadDamage::ldNone : TIELoadDamage::ldTilesMissing);
        EXPECT_EQ(p.LoadTilesMissing, r.Missing);
        EXPECT_EQ(p.LoadTileCount, r.Missing == 0 ? 0 : int32_t(fullFirst ? tiles : held));
        for (int32_t y = 0; y < side && r.Missing == 0; ++y)
          for (int32_t x = 0; x < side; ++x) ASSERT_EQ(Px(b, x, y), Px(inner, x, y)) << x << "," << y;
      }
    }
}

// A tile short of its last tile-parts is read as far as its parts go and
// counted where EOC follows, with the tiles missing when there are some
// too; without EOC the stream was cut short. The other tiles read whole. A
// tile-part out of its tile's order the decoder refuses (ldNone here).
TEST(J2k, TilesShortOfTheirTilePartsAreCounted) {
  TComp r, g, b;
  r.Value = [](int32_t X, int32_t Y) { return 1 + (X * 7 + Y * 3) % 250; };
  g.Value = [](int32_t X, int32_t Y) { return 1 + (X * Y + 40) % 250; };
  b.Value = [](int32_t X, int32_t Y) { return 1 + (X ^ Y) * 5 % 250; };
  const Bytes whole = OpjEncode(16, 16, {r, g, b}, OPJ_CLRSPC_SRGB, OPJ_CODEC_J2K, [](opj_cparameters_t& P) {
    P.numresolution = 3;
    P.tile_size_on = OPJ_TRUE;
    P.cp_tdx = P.cp_tdy = 8;
    P.tp_on = 1;
    P.tp_flag = 'R';  // a tile-part per resolution
  });
  ASSERT_EQ(j2ktest::TilePartsOf(whole).size(), 12u);
  using TPart = j2ktest::TTilePartAt;
  const struct {
    const char* Name;
    std::function<bool(const TPart&)> Gone;
    bool Eoc;
    TIELoadDamage Damage;
    int32_t Missing, Partial;
    std::vector<uint32_t> Short;  // the tiles not read whole
  } cases[] = {
      {"tile 1 without its last two parts",
       [](const TPart& P) { return P.Tile == 1 && P.Index > 0; },
       true,
       TIELoadDamage::ldTilesPartial,
       0,
       1,
       {1}},
      {"tile 1 without its middle part",
       [](const TPart& P) { return P.Tile == 1 && P.Index == 1; },
       true,
       TIELoadDamage::ldNone,
       0,
       0,
       {}},
      {"tiles 0 and 3 without their last part",
       [](const TPart& P) { return P.Tile % 3 == 0 && P.Index == 2; },
       true,
       TIELoadDamage::ldTilesPartial,
       0,
       2,
       {0, 3}},
      {"tile 2 missing, tile 1 without its last part",
       [](const TPart& P) { return P.Tile == 2 || (P.Tile == 1 && P.Index == 2); },
       true,
       TIELoadDamage::ldTilesMissing,
       1,
       1,
       {1, 2}},
      {"cut after tile 3's first part",
       [](const TPart& P) { return P.Tile == 3 && P.Index > 0; },
       false,
       TIELoadDamage::ldCutShort,
       0,
       0,
       {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap bitmap;
    TIOParamsVals p;
    const bool read = Read(j2ktest::WithoutTileParts(whole, c.Gone, c.Eoc), bitmap, p);
    ASSERT_EQ(read, c.Damage != TIELoadDamage::ldNone) << p.LoadFailure;
    if (!read) continue;
    EXPECT_EQ(p.LoadDamage, c.Damage);
    EXPECT_EQ(p.LoadTilesMissing, c.Missing);
    EXPECT_EQ(p.LoadTilesPartial, c.Partial);
    EXPECT_EQ(p.LoadTileCount, c.Damage == TIELoadDamage::ldCutShort ? 0 : 4);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const auto tile = uint32_t(y / 8 * 2 + x / 8);
        if (std::find(c.Short.begin(), c.Short.end(), tile) != c.Short.end()) continue;
        ASSERT_EQ(Px(bitmap, x, y), (TRGB{uint8_t(b.Value(x, y)), uint8_t(g.Value(x, y)), uint8_t(r.Value(x, y))}))
            << x << "," << y;
      }
  }
}

// Packet headers moved out of the packets into PPT segments of the
// tile-part headers, or into PPM segments of the main header, count
// against the same bytes: the three forms of one picture read alike
// (testdata/jpeg2000/README.md).
TEST(J2k, PacketHeadersInPptOrPpmReadAlike) {
  std::vector<TIEBitmap> pictures(3);
  const char* names[] = {"waves-headers-sop-eph.j2k", "waves-headers-ppt.j2k", "waves-headers-ppm.j2k"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    Bytes data;
    ASSERT_TRUE(IEReadBytesFile(std::string(PROJECT_TESTDATA_DIR) + "/jpeg2000/" + names[i], data));
    TIOParamsVals p;
    ASSERT_TRUE(Read(data, pictures[i], p));
    ASSERT_EQ(pictures[i].Width(), 48);
    ASSERT_EQ(pictures[i].Height(), 32);
  }
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      ASSERT_EQ(Px(pictures[1], x, y), Px(pictures[0], x, y)) << x << "," << y;
      ASSERT_EQ(Px(pictures[2], x, y), Px(pictures[0], x, y)) << x << "," << y;
    }
}

// A picture too large to hold is refused from its header in the words every
// reader uses, before its data is weighed against it: 40000 x 20000 RGB in
// one tile, in a code stream and in a JP2 file.
TEST(J2k, APictureTooLargeToHoldIsRefusedByName) {
  const Bytes stream =
      HandStream(SizSegment(40000, 20000, 3) + CodSegment(5, 4) + QcdSegment(5), {{0, {}, Bytes(6, 0)}});
  const std::string words = IETooLargeText("JPEG 2000", 40000, 20000);
  ExpectRefused(stream, words);
  ExpectRefused(HandJp2(stream, 40000, 20000, 3, 16), words);  // sRGB
}

// Every picture's decoded samples are bounded by its code stream, at
// 131,072 a byte, stretched or not: a flat 20000 x 20000 gray picture from
// 102 bytes is refused from the header, and 4096 x 3295 from the same 102
// bytes is the most they hold (the bound refuses from 103 times 131,072
// on, as the other readers' do). Our own writer's flattest pictures,
// mid-gray RGB, read.
TEST(J2k, EveryPictureIsBoundedByItsCodeStream) {
  const auto flat = [](uint32_t W, uint32_t H) {
    return HandStream(SizSegment(W, H, 1) + CodSegment(5, 4) + QcdSegment(5), {{0, {}, Bytes(6, 0)}});
  };
  const Bytes bomb = flat(20000, 20000);
  ASSERT_EQ(bomb.size(), 102u);
  ExpectRefused(bomb,
                "JPEG 2000 picture of 20000 x 20000 pixels (400000000 samples) cannot be filled from 102 bytes "
                "of code stream");
  ExpectRefused(flat(4096, 3296),
                "JPEG 2000 picture of 4096 x 3296 pixels (13500416 samples) cannot be filled from "
                "102 bytes of code stream");
  TIEBitmap b;
  TIOParamsVals p;
  ASSERT_TRUE(Read(flat(4096, 3295), b, p, true));
  EXPECT_EQ(p.Height, 3295);

  TIEBitmap src;
  src.Allocate(2048, 1024, ie24RGB);
  src.Fill(128 | (128 << 8) | (128 << 16));
  TIOParamsVals wp;
  for (int32_t format : {0, 1}) {
    SCOPED_TRACE(format == 0 ? "our jp2" : "our j2k");
    const Bytes file = Write(src, wp, format);
    ASSERT_LT(file.size(), 2048u * 1024u * 3u / 20000u);  // over 20,000 samples a byte
    TIEBitmap r;
    TIOParamsVals rp;
    ASSERT_TRUE(Read(file, r, rp));
    EXPECT_EQ(Px(r, 2047, 1023), (TRGB{128, 128, 128}));
  }
}

// Only the components the picture reads are decoded, when OpenJPEG can
// leave the others out: 2,000 components of 128 x 128 read as RGB and
// alpha, in a code stream and in a JP2 file. The multiple component
// transform needs every component decoded, so 2,000 with it are refused;
// five with it read whole.
TEST(J2k, ComponentsThePictureDoesNotReadAreLeftOut) {
  const uint32_t n = 2000;
  const auto many = [&](uint8_t Mct) {
    return HandStream(SizSegment(128, 128, n) + CodSegment(5, 4, 1, Mct) + QcdSegment(5), {{0, {}, Bytes(n * 6, 0)}});
  };
  for (const Bytes& file : {many(0), HandJp2(many(0), 128, 128, n, 16)}) {
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(file, b, p));
    EXPECT_EQ(b.Width(), 128);
    EXPECT_EQ(Px(b, 127, 127), (TRGB{128, 128, 128}));
  }
  const Bytes withTransform = many(1);
  ExpectRefused(withTransform,
                "JPEG 2000 picture reads 4 of 2000 components, and its colour transform needs them all "
                "decoded: 32768000 samples");
  // Red, green, blue, alpha and a fifth component the picture does not
  // read, with and without the transform.
  std::vector<TComp> comps(5);
  for (int32_t i = 0; i < 5; ++i)
    comps[size_t(i)].Value = [i](int32_t X, int32_t Y) { return (X * (i + 3) + Y * 7 + i * 40) % 256; };
  for (int32_t mct : {0, 1}) {
    SCOPED_TRACE(mct ? "with the transform" : "without it");
    const Bytes file = OpjEncode(40, 30, comps, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K,
                                 [mct](opj_cparameters_t& P) { P.tcp_mct = static_cast<char>(mct); });
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(file, b, p));
    ASSERT_TRUE(b.HasAlphaChannel());
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        ASSERT_EQ(Px(b, x, y),
                  (TRGB{uint8_t(comps[2].Value(x, y)), uint8_t(comps[1].Value(x, y)), uint8_t(comps[0].Value(x, y))}))
            << x << "," << y;
        ASSERT_EQ(b.GetAlpha(x, y), uint8_t(comps[3].Value(x, y)));
      }
  }
}

// A JP2 file whose picture leaves a component out is read from its header
// here, as OpenJPEG reads it when it decodes them all: its channel
// definitions move the colours (blue first in the stream here) and mark
// alpha, and the picture is the one of the same file without the fifth
// component. Definitions that leave a component out fail it, as OpenJPEG
// fails them; a CMYK colour box is refused before decoding.
TEST(J2k, Jp2ChannelDefinitionsOfPicturesThatLeaveComponentsOut) {
  std::vector<TComp> comps(5);
  for (int32_t i = 0; i < 5; ++i)
    comps[size_t(i)].Value = [i](int32_t X, int32_t Y) { return (X * (i + 2) + Y * 5 + i * 50) % 256; };
  const auto jp2 = [&](size_t Count, const Bytes& Cdef, uint32_t EnumCS = 16) {
    const Bytes cs = OpjEncode(24, 16, std::vector<TComp>(comps.begin(), comps.begin() + ptrdiff_t(Count)),
                               OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K);
    return HandJp2(cs, 24, 16, uint32_t(Count), EnumCS, Cdef);
  };
  // Stream component 0 is blue (colour 3), 1 green, 2 red, 3 alpha of the
  // whole picture; 4 unspecified.
  const std::vector<std::array<uint16_t, 3>> defs{{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 1, 0}};
  auto withFifth = defs;
  withFifth.push_back({4, 65535, 65535});
  TIEBitmap whole, left;
  TIOParamsVals pw, pl;
  ASSERT_TRUE(Read(jp2(4, CdefBox(defs)), whole, pw));
  ASSERT_TRUE(Read(jp2(5, CdefBox(withFifth)), left, pl));
  ASSERT_TRUE(whole.HasAlphaChannel());
  ASSERT_TRUE(left.HasAlphaChannel());
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      ASSERT_EQ(Px(whole, x, y),
                (TRGB{uint8_t(comps[0].Value(x, y)), uint8_t(comps[1].Value(x, y)), uint8_t(comps[2].Value(x, y))}));
      ASSERT_EQ(Px(left, x, y), Px(whole, x, y));
      ASSERT_EQ(left.GetAlpha(x, y), whole.GetAlpha(x, y));
      ASSERT_EQ(left.GetAlpha(x, y), uint8_t(comps[3].Value(x, y)));
    }
  TIEBitmap b;
  TIOParamsVals p;
  EXPECT_FALSE(Read(jp2(5, CdefBox(defs)), b, p));
  EXPECT_FALSE(Read(jp2(5, {}, 12), b, p));
  EXPECT_EQ(p.LoadFailure, "JPEG 2000 colour space CMYK is not supported");
}

// ---- Conformance ---------------------------------------------------------------------
void ReadForSuite(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIECodecProgress& Progress, bool Preview) {
  IEDecodeJ2000(Stream, Bitmap, Params, Progress, Preview);
}

TIECodecConformanceCase SuiteCase(const char* Name, int32_t Format) {
  TIEBitmap b;
  MakeRGB(b, 8, 6);
  TIOParamsVals p;
  TIECodecConformanceCase c;
  c.Name = Name;
  c.Read = ReadForSuite;
  c.Valid = Write(b, p, Format);
  c.Width = 8;
  c.Height = 6;
  c.BitsPerSample = 8;
  c.SamplesPerPixel = 3;
  // Without its EOC (the last two bytes) the code stream is whole; cut in
  // a tile, or in the EOC itself, it is refused.
  const size_t n = c.Valid.size();
  c.CutSizes = {0, 1, 8, n / 2, n - 2, n - 1};
  c.CheckCut = [n](size_t Cut, TIEBitmap& Bitmap, TIOParamsVals&, bool Aborted) {
    EXPECT_EQ(Aborted, Cut != n - 2);
    if (Aborted) return;
    TIEBitmap ref;
    MakeRGB(ref, 8, 6);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(Px(Bitmap, x, y), Px(ref, x, y));
  };
  c.CheckFull = [](TIEBitmap& Bitmap, TIOParamsVals&) {
    TIEBitmap ref;
    MakeRGB(ref, 8, 6);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(Px(Bitmap, x, y), Px(ref, x, y));
  };
  return c;
}

INSTANTIATE_TEST_SUITE_P(J2k, TIECodecConformance, ::testing::Values(SuiteCase("Jp2", 0), SuiteCase("J2k", 1)),
                         IECodecConformanceName);

// ---- Cross-checks -------------------------------------------------------------------------
std::string WriteFile(const TIETempDir& Dir, const std::string& Name, const Bytes& Data) {
  const std::string path = Dir.File(Name);
  EXPECT_TRUE(IEWriteBytesFile(path, Data));
  return path;
}

// Our files, small and of several tiles (with tiles a few pixels wide and
// tall at the right and bottom edges), decode in the tool to the source's
// pixels, in every depth of sample we write.
TEST(J2kXcheck, OurLosslessFilesDecodeToSourcePixels) {
  IE_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  IE_REQUIRE_TOOL("opj_dump", "libopenjp2-tools");
  TIETempDir dir;
  TIEBitmap rgb, gray, bw, rgbTiles, bwTiles;
  MakeRGB(rgb, 21, 11);
  MakeRGB(gray, 10, 12);
  MakeBilevel(bw, 17, 9);
  MakeRGB(rgbTiles, 1100, 1030);
  MakeBilevel(bwTiles, 1030, 1100);
  struct TCase {
    const char* Name;
    TIEBitmap* Bitmap;
    uint8_t Space;
    int32_t Bits;
  } cases[] = {{"rgb", &rgb, 1, 8},
               {"gray", &gray, 0, 8},
               {"bw", &bw, 0, 1},
               {"rgb-tiles", &rgbTiles, 1, 8},
               {"gray12-tiles", &rgbTiles, 0, 12},
               {"bw-tiles", &bwTiles, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIOParamsVals p;
    p.J2000ColorSpace = c.Space;
    p.BitsPerSample = c.Bits;
    const std::string in = WriteFile(dir, std::string(c.Name) + ".jp2", Write(*c.Bitmap, p, 0));
    const std::string ref = dir.File(std::string(c.Name) + (c.Space == 0 ? ".pgm" : ".ppm"));
    ASSERT_EQ(IERunTool({"opj_decompress", "-quiet", "-i", in, "-o", ref}).ExitStatus, 0);
    if (c.Bitmap->Width() > 1024 || c.Bitmap->Height() > 1024) {
      const TIEToolRun dump = IERunTool({"opj_dump", "-i", in});
      const std::string text(dump.Output.begin(), dump.Output.end());
      EXPECT_NE(text.find("tdx=1024, tdy=1024"), std::string::npos) << text;
    }
    TPamImage img;
    ASSERT_TRUE(ReadPamFile(ref, img));
    ASSERT_EQ(img.Width, c.Bitmap->Width());
    ASSERT_EQ(img.Height, c.Bitmap->Height());
    const int32_t maxval = (1 << c.Bits) - 1;
    for (int32_t y = 0; y < c.Bitmap->Height(); ++y)
      for (int32_t x = 0; x < c.Bitmap->Width(); ++x) {
        if (c.Bitmap->PixelFormat() == ie1g) {
          ASSERT_EQ(img.At(x, y), Bit(*c.Bitmap, x, y) ? 1 : 0) << x << "," << y;
        } else if (c.Space == 0) {
          const TRGB s = Px(*c.Bitmap, x, y);
          ASSERT_EQ(img.At(x, y), (s.r * 21 + s.g * 71 + s.b * 8) / 100 * maxval / 255) << x << "," << y;
        } else {
          const TRGB s = Px(*c.Bitmap, x, y);
          ASSERT_EQ(img.At(x, y, 0), s.r) << x << "," << y;
          ASSERT_EQ(img.At(x, y, 1), s.g) << x << "," << y;
          ASSERT_EQ(img.At(x, y, 2), s.b) << x << "," << y;
        }
      }
  }
}

TEST(J2kXcheck, ToolFixturesDecodeLikeTheTool) {
  IE_REQUIRE_TOOL("opj_compress", "libopenjp2-tools");
  IE_REQUIRE_TOOL("pamdepth", "netpbm");
  TIETempDir dir;
  TIEBitmap src;
  MakeRGB(src, 64, 48);  // large enough for the tool's six resolutions
  const std::string ppm = dir.File("src.ppm");
  ASSERT_TRUE(IEWriteBytesFile(ppm, FormatPnmOf(BitmapToPam(src))));
  // 12-bit gray through pamdepth.
  TPamImage grayImg = MakePam("GRAYSCALE", 64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) grayImg.At(x, y) = static_cast<uint16_t>(x * 10 + y);
  const std::string pgm = dir.File("g.pgm");
  ASSERT_TRUE(IEWriteBytesFile(pgm, FormatPnmOf(grayImg)));
  const TIEToolRun deep = IERunTool({"pamdepth", "4095"}, pgm);
  ASSERT_EQ(deep.ExitStatus, 0);
  const std::string pgm12 = WriteFile(dir, "g12.pgm", deep.Output);

  const struct {
    const char* Name;
    std::string Source;
    std::vector<std::string> Options;
  } cases[] = {
      {"r20.jp2", ppm, {"-r", "20"}},
      {"rlcp.j2k", ppm, {"-p", "RLCP"}},
      {"sub.j2k", ppm, {"-s", "2,2"}},
      {"g12.jp2", pgm12, {}},
      {"tiled.j2k", ppm, {"-t", "16,16", "-n", "3"}},  // 12 tiles pass the tile-grid check
      // Precincts, code-blocks, layers and tile-parts the bounds of the
      // code stream weigh: all within them.
      {"small-precincts.j2k", ppm, {"-c", "[16,16],[8,8]", "-b", "4,4", "-n", "3"}},
      {"parts.j2k", ppm, {"-t", "32,32", "-TP", "R", "-PLT", "-SOP", "-EPH", "-r", "40,20,10", "-n", "3"}},
      {"layers.jp2", ppm, {"-r", "80,40,20,10,5", "-p", "CPRL", "-c", "[16,16]", "-n", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File(c.Name);
    std::vector<std::string> argv{"opj_compress", "-i", c.Source, "-o", file};
    argv.insert(argv.end(), c.Options.begin(), c.Options.end());
    ASSERT_EQ(IERunTool(argv).ExitStatus, 0);
    const std::string ref = dir.File(std::string(c.Name) + ".pnm");
    ASSERT_EQ(IERunTool({"opj_decompress", "-quiet", "-i", file, "-o", ref}).ExitStatus, 0);
    TPamImage img;
    ASSERT_TRUE(ReadPamFile(ref, img));
    Bytes data;
    ASSERT_TRUE(IEReadBytesFile(file, data));
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(data, b, p));
    // -s 2,2 doubles the reference grid: the tool writes the components.
    const int32_t fx = (b.Width() + img.Width - 1) / img.Width;
    const int32_t fy = (b.Height() + img.Height - 1) / img.Height;
    const int32_t shift = img.MaxVal > 255 ? 4 : 0;  // 12-bit samples reduced to their top 8 bits
    int32_t worst = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) {
        const TRGB s = Px(b, x, y);
        const int32_t got[3] = {s.r, s.g, s.b};
        for (int32_t k = 0; k < 3; ++k) {
          const int32_t want = img.At(x / fx, y / fy, img.Depth == 1 ? 0 : k) >> shift;
          worst = std::max(worst, std::abs(got[k] - want));
        }
      }
    EXPECT_LE(worst, 1);
    if (shift) {
      EXPECT_EQ(p.BitsPerSample, 12);
    }
  }
}

// A fourth component (alpha of RGB) and a second one (alpha of gray) load
// as the bitmap's alpha channel, as opj_decompress gives them.
TEST(J2kXcheck, AlphaComponentsLikeTheTool) {
  IE_REQUIRE_TOOL("opj_compress", "libopenjp2-tools");
  IE_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  IE_REQUIRE_TOOL("pamtopng", "netpbm");
  IE_REQUIRE_TOOL("pngtopam", "netpbm");
  TIETempDir dir;
  for (const char* tuple : {"RGB_ALPHA", "GRAYSCALE_ALPHA"}) {
    SCOPED_TRACE(tuple);
    TPamImage src = MakePam(tuple, 9, 5);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x)
        for (int32_t k = 0; k < src.Depth; ++k)
          src.At(x, y, k) = static_cast<uint16_t>((x * 29 + y * 7 + k * 61) % 256);
    const std::string pam = dir.File("a.pam");
    ASSERT_TRUE(WritePamFile(pam, src));
    const TIEToolRun png = IERunTool({"pamtopng", pam});
    ASSERT_EQ(png.ExitStatus, 0);
    const std::string source = WriteFile(dir, "a.png", png.Output);
    const std::string file = dir.File("a.jp2");
    ASSERT_EQ(IERunTool({"opj_compress", "-n", "1", "-i", source, "-o", file}).ExitStatus, 0);
    const std::string ref = dir.File("r.png");
    ASSERT_EQ(IERunTool({"opj_decompress", "-quiet", "-i", file, "-o", ref}).ExitStatus, 0);
    const TIEToolRun alpha = IERunTool({"pngtopam", "-alpha", ref});
    const TIEToolRun colour = IERunTool({"pngtopam", ref});
    TPamImage a, c;
    ASSERT_TRUE(ParsePam(alpha.Output, a));
    ASSERT_TRUE(ParsePam(colour.Output, c));
    Bytes data;
    ASSERT_TRUE(IEReadBytesFile(file, data));
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(data, b, p));
    ASSERT_TRUE(b.HasAlphaChannel());
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        const TRGB s = Px(b, x, y);
        const int32_t k = c.Depth == 1 ? 0 : 1;
        ASSERT_EQ(s.r, c.At(x, y, 0));
        ASSERT_EQ(s.g, c.At(x, y, k));
        ASSERT_EQ(b.GetAlpha(x, y), a.At(x, y));
      }
  }
}

// A 1-bit gray code stream with a second 1-bit component: the tools take
// it as alpha, so the page is not read as a bilevel one without it.
TEST(J2kXcheck, OneBitGrayWithAlphaLikeTheTool) {
  IE_REQUIRE_TOOL("opj_compress", "libopenjp2-tools");
  IE_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  IE_REQUIRE_TOOL("pngtopam", "netpbm");
  TIETempDir dir;
  const std::string raw = WriteFile(dir, "ga.raw", {1, 0, 1, 0, 1, 1, 0, 0});  // gray plane, alpha plane
  const std::string file = dir.File("ga.j2k");
  ASSERT_EQ(IERunTool({"opj_compress", "-i", raw, "-o", file, "-F", "4,1,2,1,u", "-n", "1"}).ExitStatus, 0);
  const std::string ref = dir.File("ga.png");
  ASSERT_EQ(IERunTool({"opj_decompress", "-quiet", "-i", file, "-o", ref}).ExitStatus, 0);
  const TIEToolRun alpha = IERunTool({"pngtopam", "-alpha", ref});
  const TIEToolRun colour = IERunTool({"pngtopam", ref});
  TPamImage a, c;
  ASSERT_TRUE(ParsePam(alpha.Output, a));
  ASSERT_TRUE(ParsePam(colour.Output, c));
  Bytes data;
  ASSERT_TRUE(IEReadBytesFile(file, data));
  TIEBitmap b;
  TIOParamsVals p;
  ASSERT_TRUE(Read(data, b, p));
  ASSERT_EQ(b.PixelFormat(), ie24RGB);
  ASSERT_TRUE(b.HasAlphaChannel());
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(Px(b, x, 0).r, c.At(x, 0) * 255 / c.MaxVal);
    EXPECT_EQ(b.GetAlpha(x, 0), a.At(x, 0) * 255 / a.MaxVal);
  }
}

// The columns and rows of a picture before its components' first samples,
// where the image's origin lies between two of them.
struct TLeadLines {
  int32_t Columns = 0, Rows = 0;
};

// Our reading of File against the picture opj_decompress writes for it at
// the image's extent, gray or RGB, within Tolerance. The tool leaves the
// lead lines black; we repeat the first sample there.
void ExpectRgbLikeTheTool(const std::string& File, int32_t Tolerance, TLeadLines Lead = {}) {
  const std::string ref = File + ".pnm";
  ASSERT_EQ(IERunTool({"opj_decompress", "-quiet", "-upsample", "-i", File, "-o", ref}).ExitStatus, 0);
  TPamImage img;
  ASSERT_TRUE(ReadPamFile(ref, img));
  Bytes data;
  ASSERT_TRUE(IEReadBytesFile(File, data));
  TIEBitmap b;
  TIOParamsVals p;
  ASSERT_TRUE(Read(data, b, p));
  EXPECT_EQ(p.LoadDamage, TIELoadDamage::ldNone);  // the tool reads them whole
  ASSERT_EQ(b.Width(), img.Width);
  ASSERT_EQ(b.Height(), img.Height);
  int32_t worst = 0, wx = 0, wy = 0;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TRGB s = Px(b, x, y);
      const int32_t got[3] = {s.r, s.g, s.b};
      const int32_t rx = std::max(x, Lead.Columns), ry = std::max(y, Lead.Rows);
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t d = std::abs(got[k] - img.At(rx, ry, img.Depth == 1 ? 0 : k));
        if (d > worst) std::tie(worst, wx, wy) = std::tuple(d, x, y);
      }
    }
  EXPECT_LE(worst, Tolerance) << "at " << wx << "," << wy;
}

// Luma and chroma come out as RGB within the tool's rounding of the same
// transform: a JP2 file whose colour box says sYCC (full chroma), and a raw
// code stream whose chroma is halved both ways (no colour box at all).
TEST(J2kXcheck, YccFilesLikeTheTool) {
  IE_REQUIRE_TOOL("opj_compress", "libopenjp2-tools");
  IE_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  TIETempDir dir;
  TIEBitmap src;
  MakeRGB(src, 32, 16);
  const std::string ppm = dir.File("src.ppm");
  ASSERT_TRUE(IEWriteBytesFile(ppm, FormatPnmOf(BitmapToPam(src))));
  const std::string jp2 = dir.File("ycc.jp2");
  ASSERT_EQ(IERunTool({"opj_compress", "-i", ppm, "-o", jp2, "-mct", "0", "-n", "1"}).ExitStatus, 0);
  Bytes data;
  ASSERT_TRUE(IEReadBytesFile(jp2, data));
  // The colour box's enumerated space: 16 (sRGB) becomes 18 (sYCC).
  const Bytes colr{'c', 'o', 'l', 'r', 1, 0, 0, 0, 0, 0, 16};
  const auto at = std::search(data.begin(), data.end(), colr.begin(), colr.end());
  ASSERT_NE(at, data.end());
  at[10] = 18;
  ASSERT_TRUE(IEWriteBytesFile(jp2, data));
  Bytes planes;  // a 32 x 16 luma plane, then two 16 x 8 chroma planes
  for (int32_t i = 0; i < 32 * 16 + 2 * 16 * 8; ++i)
    planes.push_back(static_cast<uint8_t>((i * 37 + i / 32 * 11) % 256));
  const std::string raw = WriteFile(dir, "ycc.raw", planes);
  const std::string j2k = dir.File("ycc420.j2k");
  ASSERT_EQ(IERunTool({"opj_compress", "-i", raw, "-o", j2k, "-F", "32,16,3,8,u@1x1:2x2:2x2", "-n", "1"}).ExitStatus,
            0);
  for (const std::string& file : {jp2, j2k}) {
    SCOPED_TRACE(file);
    ExpectRgbLikeTheTool(file, 1);
  }
}

// ---- Colour boxes ------------------------------------------------------------------------
// The bytes of an ICC profile made by Little CMS: sRGB, or gray with the
// sRGB tone curve (so that the tool's conversion to sRGB keeps the values).
Bytes ProfileBytes(bool Gray) {
  if (!Gray) return IEProfileBytes(cmsCreate_sRGBProfile());
  const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  Bytes bytes = IEProfileBytes(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

// Each kind of colour box read as opj_decompress reads it: an ICC profile
// of RGB or gray gives that picture (the tool converts it to sRGB, which
// these profiles leave as it is) and becomes the input profile; a space
// OpenJPEG does not name reads by the component count; CMYK, and a profile
// of any other space, are refused.
TEST(J2kXcheck, ColourBoxesLikeTheTool) {
  IE_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  TIETempDir dir;
  TComp c0, c1, c2, c3;
  c0.Value = [](int32_t X, int32_t Y) { return (X * 15 + Y * 3) % 256; };
  c1.Value = [](int32_t X, int32_t Y) { return (Y * 29 + X) % 256; };
  c2.Value = [](int32_t X, int32_t Y) { return ((X ^ Y) * 17) % 256; };
  c3.Value = [](int32_t, int32_t) { return 40; };
  const Bytes rgb = OpjEncode(16, 8, {c0, c1, c2}, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2);
  const Bytes gray = OpjEncode(16, 8, {c0}, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2);
  const Bytes rgba = OpjEncode(16, 8, {c0, c1, c2, c3}, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2);
  const Bytes rgbProfile = ProfileBytes(false), grayProfile = ProfileBytes(true);
  Bytes cmykProfile = rgbProfile;
  std::memcpy(cmykProfile.data() + 16, "CMYK", 4);
  const struct {
    const char* Name;
    Bytes File;
    int32_t Samples;  // 0: refused
    size_t ProfileSize;
    int32_t Tolerance;
    const char* Refusal = "";
  } cases[] = {
      {"enumerated sRGB", rgb, 3, 0, 0},
      {"enumerated gray", gray, 1, 0, 0},
      {"enumerated sYCC", OpjEncode(16, 8, {c0, c1, c2}, OPJ_CLRSPC_SYCC, OPJ_CODEC_JP2), 3, 0, 1},
      {"ICC RGB", WithColourBox(rgb, IccBox(rgbProfile)), 3, rgbProfile.size(), 2},
      {"ICC gray", WithColourBox(gray, IccBox(grayProfile)), 1, grayProfile.size(), 2},
      {"enumerated space 20, unnamed", WithColourBox(rgb, {1, 0, 0, 0, 0, 0, 20}), 3, 0, 0},
      {"CMYK", WithColourBox(rgba, {1, 0, 0, 0, 0, 0, 12}), 0, 0, 0, "JPEG 2000 colour space CMYK is not supported"},
      {"ICC CMYK", WithColourBox(rgba, IccBox(cmykProfile)), 0, 0, 0,
       "JPEG 2000 colour profile of the \"CMYK\" colour space is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    TIOParamsVals p;
    const bool read = Read(c.File, b, p);
    ASSERT_EQ(read, c.Samples != 0);
    EXPECT_EQ(p.LoadFailure, c.Refusal);
    if (!read) continue;
    EXPECT_EQ(p.SamplesPerPixel, c.Samples);
    const TIEICC* icc = p.InputICC.get();
    EXPECT_EQ(icc != nullptr && icc->IsValid() ? size_t(icc->RawSize()) : 0u, c.ProfileSize);
    ExpectRgbLikeTheTool(WriteFile(dir, "box.jp2", c.File), c.Tolerance);
  }
}

// A colour profile the picture cannot use - damaged (a byte, none, cut),
// or of a space the components do not have - is not theirs: the
// components decide the picture, every pixel is read, and the profile is
// left out and named. Only a component that a JP2 file marks as alpha is
// alpha; a code stream has no marks, and the component after the colours
// is.
TEST(J2k, ProfilesThePictureCannotUseAreLeftOutAndOnlyMarkedAlphaIsAlpha) {
  TComp r, g, bl, a;
  r.Value = [](int32_t X, int32_t Y) { return 10 + X * 20 + Y; };
  g.Value = [](int32_t X, int32_t Y) { return X == 0 && Y == 0 ? 0 : 200; };
  bl.Value = [](int32_t, int32_t Y) { return 30 + Y * 7; };
  a = g;
  a.Value = [](int32_t X, int32_t) { return X * 50; };
  TComp marked = a;
  marked.Alpha = true;
  const Bytes rgb = OpjEncode(4, 3, {r, g, bl}, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2);
  const Bytes gray = OpjEncode(4, 3, {r}, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2);
  const Bytes grayProfile = ProfileBytes(true), rgbProfile = ProfileBytes(false);
  const Bytes cutProfile(rgbProfile.begin(), rgbProfile.begin() + std::ptrdiff_t(rgbProfile.size() / 2));
  Bytes cmykProfile = rgbProfile, garbled = rgbProfile;
  std::memcpy(cmykProfile.data() + 16, "CMYK", 4);
  std::memset(garbled.data() + 128, 0xEE, garbled.size() - 128);  // its tag table
  const struct {
    const char* Name;
    Bytes File;
    int32_t Samples;
    bool Alpha;
    size_t ProfileSize;
    bool LeftOut = false;
  } cases[] = {
      {"RGB with a gray profile", WithColourBox(rgb, IccBox(grayProfile)), 3, false, 0, true},
      {"gray with an RGB profile", WithColourBox(gray, IccBox(rgbProfile)), 1, false, 0, true},
      {"RGB with a CMYK profile", WithColourBox(rgb, IccBox(cmykProfile)), 3, false, 0, true},
      {"RGB with a profile of one byte", WithColourBox(rgb, IccBox({0x61})), 3, false, 0, true},
      {"gray with a profile of one byte", WithColourBox(gray, IccBox({0x61})), 1, false, 0, true},
      {"RGB with a profile cut in half", WithColourBox(rgb, IccBox(cutProfile)), 3, false, 0, true},
      {"RGB with a profile whose tag table is garbled", WithColourBox(rgb, IccBox(garbled)), 3, false, 0, true},
      {"RGB with an RGB profile", WithColourBox(rgb, IccBox(rgbProfile)), 3, false, rgbProfile.size()},
      {"JP2 of four components, none marked", OpjEncode(4, 3, {r, g, bl, a}, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2), 3, false,
       0},
      {"JP2 of four components, the fourth marked", OpjEncode(4, 3, {r, g, bl, marked}, OPJ_CLRSPC_SRGB, OPJ_CODEC_JP2),
       3, true, 0},
      {"JP2 of gray and a marked alpha", OpjEncode(4, 3, {r, marked}, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2), 1, true, 0},
      {"JP2 of gray and another component", OpjEncode(4, 3, {r, a}, OPJ_CLRSPC_GRAY, OPJ_CODEC_JP2), 1, false, 0},
      {"code stream of four components", OpjEncode(4, 3, {r, g, bl, a}, OPJ_CLRSPC_UNSPECIFIED, OPJ_CODEC_J2K), 3, true,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(c.File, b, p));
    EXPECT_EQ(p.SamplesPerPixel, c.Samples);
    EXPECT_EQ(b.HasAlphaChannel(), c.Alpha);
    const TIEICC* icc = p.InputICC.get();
    EXPECT_EQ(icc != nullptr && icc->IsValid() ? size_t(icc->RawSize()) : 0u, c.ProfileSize);
    EXPECT_EQ(p.LoadProfileLeftOut, c.LeftOut);
    EXPECT_EQ(p.LoadFailure, "");
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const auto v = [&](const TComp& C) { return static_cast<uint8_t>(C.Value(x, y)); };
        const TRGB expected = c.Samples == 3 ? TRGB{v(bl), v(g), v(r)} : TRGB{v(r), v(r), v(r)};
        ASSERT_EQ(Px(b, x, y), expected) << x << "," << y;
        if (c.Alpha) {
          ASSERT_EQ(b.GetAlpha(x, y), v(a)) << x << "," << y;
        }
      }
  }
}

// Components all sampled more coarsely than the reference grid, with the
// image's origin on or between their samples: the picture spans the image's
// extent, header and pixels alike, each sample filling its steps as
// opj_decompress -upsample gives it. Our fixtures were made by opj_compress
// with -s and -d; the others are other projects' files.
TEST(J2kXcheck, CoarseComponentsSpanTheImageExtentLikeTheTool) {
  IE_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  TIETempDir dir;
  const struct {
    const char* Path;  // below testdata
    int32_t Width, Height;
    TLeadLines Lead;
  } cases[] = {
      {"jpeg2000/rgb-2x2-steps-offset.jp2", 25, 17, {1, 1}},  // RGB, 2 x 2 from (3,1)
      {"jpeg2000/gray-2x1-steps-offset.j2k", 25, 9, {1, 0}},  // gray, 2 x 1 from (5,2)
      {"fidelity/openjpeg-conf_subsampling_2.jp2", 1280, 1024, {}},
      {"fidelity/openjpeg-conf_p0_10.j2k", 256, 256, {}},
      {"fidelity/openjpeg-conf_p0_02.j2k", 127, 126, {}},
      {"fidelity/openjpeg-conf_p1_01.j2k", 122, 99, {1, 0}},
      {"fidelity/openjpeg-conf_a4_colr.j2c", 4336, 1037, {}},
      {"fidelity/openjpeg-conf_e2_colr.j2c", 1023, 594, {2, 1}},
      {"fidelity/openjpeg-conf_b2_mono.j2c", 1518, 537, {4, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    const std::string sample = std::string(PROJECT_TESTDATA_DIR) + "/" + c.Path;
    IE_REQUIRE_SAMPLE(sample);
    Bytes data;
    ASSERT_TRUE(IEReadBytesFile(sample, data));
    TIEBitmap b;
    TIOParamsVals p;
    ASSERT_TRUE(Read(data, b, p, true));
    EXPECT_EQ(p.Width, c.Width);
    EXPECT_EQ(p.Height, c.Height);
    ExpectRgbLikeTheTool(WriteFile(dir, std::filesystem::path(c.Path).filename().string(), data), 0, c.Lead);
  }
}

// One component of opj_decompress's -split-pnm output as the reader turns a
// sample into 8 bits: the 8 highest bits, or spread over 0..255 below 8.
uint8_t ToolSample8(const TPamImage& Image, int32_t X, int32_t Y) {
  const uint32_t v = Image.At(X, Y);
  if (Image.MaxVal < 255) return static_cast<uint8_t>(v * 255 / static_cast<uint32_t>(Image.MaxVal));
  return static_cast<uint8_t>(v >> (std::bit_width(static_cast<uint32_t>(Image.MaxVal)) - 8));
}

// Our reading of File against opj_decompress's components, one PGM each:
// gray from the first when Gray, else red, green, blue from the first three;
// alpha from the one after them when the tool's output has it.
void ExpectComponentsLikeTheTool(const std::string& File, bool Gray) {
  const std::string base = File + ".split";
  ASSERT_EQ(IERunTool({"opj_decompress", "-quiet", "-split-pnm", "-i", File, "-o", base + ".ppm"}).ExitStatus, 0);
  std::vector<TPamImage> comps;
  for (int32_t i = 0;; ++i) {
    TPamImage c;
    if (!ReadPamFile(base + "_" + std::to_string(i) + ".pgm", c)) break;
    comps.push_back(c);
  }
  ASSERT_FALSE(comps.empty());
  Bytes data;
  ASSERT_TRUE(IEReadBytesFile(File, data));
  TIEBitmap b;
  TIOParamsVals p;
  ASSERT_TRUE(Read(data, b, p));
  EXPECT_EQ(p.LoadDamage, TIELoadDamage::ldNone);
  ASSERT_EQ(b.Width(), comps[0].Width);
  ASSERT_EQ(b.Height(), comps[0].Height);
  const size_t alpha = Gray ? 1 : 3;
  const bool withAlpha =
      comps.size() > alpha && comps[alpha].Width == comps[0].Width && comps[alpha].Height == comps[0].Height && !Gray;
  EXPECT_EQ(b.HasAlphaChannel(), withAlpha);
  int32_t worst = 0, wx = 0, wy = 0;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TRGB s = Px(b, x, y);
      const uint8_t got[3] = {s.r, s.g, s.b};
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t d = std::abs(got[k] - ToolSample8(comps[Gray ? 0 : static_cast<size_t>(k)], x, y));
        if (d > worst) std::tie(worst, wx, wy) = std::tuple(d, x, y);
      }
      if (withAlpha) {
        ASSERT_EQ(b.GetAlpha(x, y), ToolSample8(comps[alpha], x, y)) << x << "," << y;
      }
    }
  EXPECT_EQ(worst, 0) << "at " << wx << "," << wy;
}

// Raw code streams whose components are not sampled as one picture's colours
// (neither alike nor as chroma to the first) hold separate pictures: the
// first is shown, gray, at its own size, as opj_decompress writes it, also
// when it is itself sampled more coarsely than the grid.
TEST(J2kXcheck, ComponentsThatAreSeparatePicturesShowTheFirstLikeTheTool) {
  IE_REQUIRE_TOOL("opj_compress", "libopenjp2-tools");
  IE_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  TIETempDir dir;
  const struct {
    const char* Name;
    const char* Sampling;
    int32_t Planes[4][2];  // each component's size on a 36 x 24 grid
  } cases[] = {{"crossed", "1x1:2x1:1x2:2x2", {{36, 24}, {18, 24}, {36, 12}, {18, 12}}},
               {"first coarse too", "2x2:3x3:3x3:3x3", {{18, 12}, {12, 8}, {12, 8}, {12, 8}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes planes;
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t i = 0; i < c.Planes[k][0] * c.Planes[k][1]; ++i)
        planes.push_back(static_cast<uint8_t>((i * (7 + 6 * k) + i / c.Planes[k][0] * 13) % 256));
    const std::string raw = WriteFile(dir, std::string(c.Name) + ".raw", planes);
    const std::string file = dir.File(std::string(c.Name) + ".j2k");
    ASSERT_EQ(
        IERunTool({"opj_compress", "-i", raw, "-o", file, "-F", std::string("36,24,4,8,u@") + c.Sampling, "-n", "1"})
            .ExitStatus,
        0);
    ExpectComponentsLikeTheTool(file, true);
  }
}

// Other projects' files: components that are separate pictures (one of them
// 12-bit), colour given as sYCC (converted by the library's own tables,
// within 1 of the tool's rounding), and 5-bit colours with a 1-bit alpha
// (fully opaque where it is 1, as its precision says).
TEST(J2kXcheck, OtherProjectsSamplesLikeTheTool) {
  IE_REQUIRE_TOOL("opj_decompress", "libopenjp2-tools");
  TIETempDir dir;
  const struct {
    const char* Name;
    bool Gray;
    int32_t Tolerance;
  } cases[] = {{"openjpeg-conf_a6_mono_colr.j2c", true, 0},
               {"openjpeg-conf_p0_06.j2k", true, 0},
               {"openjpeg-nonreg_issue411-ycc444.jp2", false, 1},
               {"openjpeg-nonreg_issue458.jp2", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string sample = IEFidelitySample(c.Name);
    IE_REQUIRE_SAMPLE(sample);
    Bytes data;
    ASSERT_TRUE(IEReadBytesFile(sample, data));
    const std::string file = WriteFile(dir, c.Name, data);
    if (c.Tolerance == 0) {
      ExpectComponentsLikeTheTool(file, c.Gray);
    } else {
      ExpectRgbLikeTheTool(file, c.Tolerance);  // the tool converts sYCC itself
    }
  }
}

TEST(J2kXcheck, DumpShowsRequestedCoding) {
  IE_REQUIRE_TOOL("opj_dump", "libopenjp2-tools");
  TIETempDir dir;
  TIEBitmap src;
  MakeRGB(src, 32, 32);
  TIOParamsVals p;
  p.J2000Rate = 0.05;
  p.J2000Progression = 1;
  p.BitsPerSample = 6;
  const std::string file = WriteFile(dir, "ours.j2k", Write(src, p, 1));
  const TIEToolRun dump = IERunTool({"opj_dump", "-i", file});
  ASSERT_EQ(dump.ExitStatus, 0);
  const std::string text(dump.Output.begin(), dump.Output.end());
  EXPECT_NE(text.find("prg=0x1"), std::string::npos) << text;  // RLCP
  EXPECT_NE(text.find("numlayers=1"), std::string::npos) << text;
  EXPECT_NE(text.find("prec=6"), std::string::npos) << text;
  EXPECT_LT(Write(src, p, 1).size(), 32u * 32u * 3u / 10u);
}

}  // namespace
