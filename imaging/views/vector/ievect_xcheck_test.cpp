// Cross-checks of the vector layer's block against independent tools: the
// pool's PNGs through pngcheck, the deflated records through zlib-flate.
#include <gtest/gtest.h>

#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/views/vector/ievect_testing.h"

using ImgVectXcheck = TImgVectTest;

TEST_F(ImgVectXcheck, PoolImagesAndRecordsReadByOtherTools) {
  IE_REQUIRE_TOOL("pngcheck", "pngcheck");
  IE_REQUIRE_TOOL("zlib-flate", "qpdf");
  // Two bitmap objects (a swatch and a 300×7 image) fill two pool slots. A memo with a two-entry
  // format list adds records to the saved block.
  TImgVect* v = MakeVect();
  TIEVectObject t = v->NextObject();
  t.Kind = vokBitmap;
  t.BitmapIndex = -1;
  auto red = Swatch(200);
  TIEBitmap wide;
  wide.Allocate(300, 7, TIEPixelFormat::ie24RGB);
  wide.Fill(90);
  v->SetObjectBitmap(v->AppendObject(t), red.get());
  v->SetObjectBitmap(v->AppendObject(t), &wide);
  t.Kind = vokMemo;
  t.Text = String("memo");
  t.Formats = TIETextFormatList(2);
  v->AppendObject(t);
  TMemoryStream s;
  v->SaveObjectsToStream(&s);
  const TParsedBlock b = IEVParseBlock(TImgVectTest::Bytes(s));
  // There is one PNG for each bitmap object.
  ASSERT_EQ(b.Pngs.size(), 2u);
  TIETempDir dir;
  for (size_t i = 0; i < b.Pngs.size(); ++i) {
    const std::string png = dir.File("slot" + std::to_string(i) + ".png");
    ASSERT_TRUE(IEWriteBytesFile(png, b.Pngs[i]));
    // pngcheck in quiet mode must exit 0 for each PNG.
    EXPECT_EQ(IERunTool({"pngcheck", "-q", png}).ExitStatus, 0) << png;
  }
  const std::string z = dir.File("records.z");
  ASSERT_TRUE(IEWriteBytesFile(z, b.Deflated));
  // zlib-flate reads the deflated records from file z. Its output must equal the bytes the parser
  // inflated, so two independent inflaters agree.
  const TIEToolRun flate = IERunTool({"zlib-flate", "-uncompress"}, z);
  EXPECT_EQ(flate.ExitStatus, 0);
  EXPECT_EQ(flate.Output, b.Inflated);
}
