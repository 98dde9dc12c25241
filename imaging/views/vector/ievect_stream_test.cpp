// The layer's block, inflated and read back field by field, and the undo list.
#include <gtest/gtest.h>

#include "imaging/views/vector/ievect_testing.h"

namespace {

// Fields of the shared row block that the tests compare per object; every other row of that block
// is checked against its default inside ReadCommon.
struct TCommon {
  int32_t Handle, X1, Y1, X2, Y2;
  uint8_t Kind;
  std::string Name;
};

// Rows 1 to 16; the fields not returned are checked against the defaults.
TCommon ReadCommon(TByteCursor& C) {
  // Reads in the writer's order, and each call moves the cursor on, so one wrong width misaligns
  // every later read. The fixed rows take 70 bytes: 20 for handle and corners, 2 single bytes, the
  // 8-byte radius, three ints, the 4-byte name length, then 24 for tag through image fill.
  TCommon r{};
  r.Handle = C.Int();
  r.X1 = C.Int(), r.Y1 = C.Int(), r.X2 = C.Int(), r.Y2 = C.Int();
  r.Kind = C.Byte();
  EXPECT_EQ(C.Byte(), 0);      // shadow off
  EXPECT_EQ(C.Double(), 3.0);  // radius
  EXPECT_EQ(C.Int(), 0);       // offset x
  EXPECT_EQ(C.Int(), 0);       // offset y
  EXPECT_EQ(C.Int(), 100);     // intensity
  r.Name = C.LenStr();
  EXPECT_EQ(C.Int(), 0);         // tag
  C.Int();                       // pen colour
  EXPECT_EQ(C.Byte(), 0);        // psSolid
  EXPECT_EQ(C.Int(), 1);         // pen width
  EXPECT_EQ(C.Int(), 0xFFFFFF);  // brush colour
  C.Byte();                      // brush style
  EXPECT_EQ(C.Byte(), 15);       // flags
  EXPECT_EQ(C.Int(), 255);       // opacity
  EXPECT_EQ(C.Byte(), 0);        // image fill
  return r;
}

// Ten bytes of shape rows; with ReadCommon's 70 they make the 80 fixed bytes that each record
// checked here starts with.
void ReadShapes(TByteCursor& C) {
  EXPECT_EQ(C.Byte(), 0);
  EXPECT_EQ(C.Byte(), 0);
  EXPECT_EQ(C.Int(), 10);
  EXPECT_EQ(C.Int(), 20);
}

// A font flag of 1 and the 60-byte record: "Arial", the rest of the name zero.
void ReadFont(TByteCursor& C) {
  // ASSERT_EQ returns only from this helper, so on a wrong flag the test goes on with the cursor
  // 60 bytes short.
  ASSERT_EQ(C.Byte(), 1);
  const std::string font = C.Str(60);
  // The face name field starts at byte 28 and runs to the end of the record: 5 name bytes and 27
  // zeros fill its 32 bytes.
  EXPECT_EQ(font.substr(28), std::string("Arial") + std::string(27, '\0'));
}

std::vector<uint8_t> Save(TImgVect* V) {
  TMemoryStream s;
  V->SaveObjectsToStream(&s);
  EXPECT_EQ(s.Position(), s.Size());
  return TImgVectTest::Bytes(s);
}

}  // namespace

using ImgVectStream = TImgVectTest;

// The header is 3 magic bytes, a version byte, the 4-byte length, the 8-byte scale and a 4-byte
// entry count, 20 bytes; the single zero count adds 4, so all but 24 bytes are deflated data.
TEST_F(ImgVectStream, EmptyLayerWithItsDefaultIcon) {
  TImgVect* v = MakeVect();
  const std::vector<uint8_t> bytes = Save(v);
  const TParsedBlock b = IEVParseBlock(bytes);
  EXPECT_EQ(b.Magic, "IEV");
  EXPECT_EQ(b.Version, 0x42);
  EXPECT_EQ(b.Length, static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(b.Scale, 1.0);
  EXPECT_EQ(b.Counts, std::vector<int32_t>{0});
  EXPECT_EQ(b.Deflated.size(), bytes.size() - 24);
  EXPECT_EQ(b.Inflated, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ImgVectStream, LineLabelLineAndTextRecords) {
  TImgVect* v = MakeVect();
  // t is the view's template and is changed between appends; each record shows the template as it
  // stood when it was appended.
  TIEVectObject& t = v->NextObject();
  t.Kind = vokLine;
  t.X1 = 50, t.Y1 = 40, t.X2 = 5, t.Y2 = 4;
  t.NameText = String("arrow");
  v->AppendObject(t);
  t.Kind = vokLabelLine;
  t.Text = String("Label");
  v->AppendObject(t);
  t.Kind = vokText;
  v->AppendObject(t);
  const TParsedBlock b = IEVParseBlock(Save(v));
  TByteCursor c(b.Inflated);
  EXPECT_EQ(c.Int(), 3);
  const size_t lineStart = c.At();
  TCommon line = ReadCommon(c);
  ReadShapes(c);
  // 85 is the 80 fixed bytes of ReadCommon and ReadShapes plus the 5 bytes of "arrow".
  EXPECT_EQ(c.At() - lineStart, 80u + 5u);
  EXPECT_EQ(line.Handle, 0);
  EXPECT_EQ(line.Kind, vokLine);
  EXPECT_EQ(line.X1, 50);  // lines keep their drawn order
  EXPECT_EQ(line.Y2, 4);
  EXPECT_EQ(line.Name, "arrow");

  TCommon label = ReadCommon(c);
  EXPECT_EQ(label.Handle, 1);
  // A label line has these rows between the common block and the shape rows, and a text record
  // does not.
  EXPECT_EQ(c.Int(), 0xFFFFFF);  // label colour
  EXPECT_EQ(c.Byte(), 0);
  EXPECT_EQ(c.Byte(), 1);
  ReadShapes(c);
  EXPECT_EQ(c.Byte(), 0);  // align
  EXPECT_EQ(c.Byte(), 0);  // auto size
  EXPECT_EQ(c.LenStr(), "Label");
  ReadFont(c);
  EXPECT_EQ(c.Int(), 0);  // no curve, so no character angle

  const TCommon text = ReadCommon(c);  // no label rows
  EXPECT_EQ(text.Kind, vokText);
  EXPECT_EQ(text.X1, 5);  // ordered corners
  EXPECT_EQ(text.Y2, 40);
  ReadShapes(c);
  // Skips the two single-byte rows that the label record checked as align and auto size.
  c.Take(2);
  EXPECT_EQ(c.LenStr(), "Label");
  ReadFont(c);
  EXPECT_EQ(c.Int(), 0);
  EXPECT_EQ(c.Left(), 0u);
}

TEST_F(ImgVectStream, TextCurveMemoAndPolylineRecords) {
  TImgVect* v = MakeVect();
  TIEVectObject& t = v->NextObject();
  t.Kind = vokText;
  t.Text = String("Hi");
  t.CurvePoints = {{0.25, 0.5}, {1, 0}};
  v->AppendObject(t);
  t.Kind = vokMemo;
  t.Text = String("abc");
  t.CharFormatIndex = std::vector<int32_t>{1, 0, 1};
  TIETextFormat f;
  f.UseCount = 2;
  f.SetName("Arial");
  f.Height = -13;
  f.Alignment = 2;
  t.Formats = TIETextFormatList{f, f};
  v->AppendObject(t);
  t.Text.reset();
  t.Formats.reset();
  v->AppendObject(t);
  t.Kind = vokPolyline;
  t.Points = {{1, 2}, {3, 4}};
  t.PointsBox = TRect{1, 2, 3, 4};
  t.Closed = true;
  v->AppendObject(t);
  const TParsedBlock b = IEVParseBlock(Save(v));
  TByteCursor c(b.Inflated);
  EXPECT_EQ(c.Int(), 4);

  ReadCommon(c);
  ReadShapes(c);
  c.Take(2);
  EXPECT_EQ(c.LenStr(), "Hi");
  ReadFont(c);
  // A point count, then each curve point as two 8-byte doubles, x before y.
  EXPECT_EQ(c.Int(), 2);
  EXPECT_EQ(c.Double(), 0.25);
  EXPECT_EQ(c.Double(), 0.5);
  EXPECT_EQ(c.Double(), 1.0);
  EXPECT_EQ(c.Double(), 0.0);
  EXPECT_EQ(c.Int(), -10);

  EXPECT_EQ(ReadCommon(c).Kind, vokMemo);
  ReadShapes(c);
  // A memo has no label rows: after text and font come the three format indexes set above, a
  // format count and that many 280-byte records.
  EXPECT_EQ(c.LenStr(), "abc");
  ReadFont(c);
  for (int32_t i : {1, 0, 1}) EXPECT_EQ(c.Int(), i);
  ASSERT_EQ(c.Int(), 2);
  for (int i = 0; i < 2; ++i) {
    // In each record the first 4 bytes hold the use count 2, and the name is a length byte
    // followed by its characters and 250 zeros, 256 bytes from byte 4.
    const std::string rec = c.Str(280);
    EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(rec.data())), 2u);
    EXPECT_EQ(rec.substr(4, 6), std::string("\x05"
                                            "Arial"));
    EXPECT_EQ(rec.substr(10, 250), std::string(250, '\0'));
    EXPECT_EQ(rec.substr(265, 3), std::string(3, '\0'));
    EXPECT_EQ(rec[277], 2);
    EXPECT_EQ(rec.substr(278), std::string(2, '\0'));
  }
  EXPECT_EQ(c.Byte(), 1);  // fixed format
  c.Take(1 + 4 + 4 + 1 + 1 + 4);

  ReadCommon(c);  // the memo without text or list
  ReadShapes(c);
  // Without text, the record has a zero text length where the memo's text was.
  EXPECT_EQ(c.Int(), 0);
  ReadFont(c);
  EXPECT_EQ(c.Int(), 0);
  c.Take(16);

  EXPECT_EQ(ReadCommon(c).Kind, vokPolyline);
  ReadShapes(c);
  EXPECT_EQ(c.Int(), 2);
  // The two points and the box hold the same numbers here, so the eight ints read 1, 2, 3, 4
  // twice; the byte after is 1, as Closed was set.
  for (int32_t i : {1, 2, 3, 4, 1, 2, 3, 4}) EXPECT_EQ(c.Int(), i);
  EXPECT_EQ(c.Byte(), 1);
  EXPECT_EQ(c.Left(), 0u);
}

TEST_F(ImgVectStream, PoolEntriesAndABlockAfterOtherData) {
  TImgVect* v = MakeVect();
  v->SetMeasureScale(0.5);
  TIEVectObject& t = v->NextObject();
  t.Kind = vokBitmap;
  const hobj a = v->AppendObject(t), b = v->AppendObject(t);  // both share the icon's slot
  auto red = Swatch(200);
  v->SetObjectBitmap(b, red.get());
  v->SetObjectBitmap(a, nullptr);  // slot 0 is the template's alone again
  TMemoryStream s;
  // Seven bytes ahead of the block show that the save starts at the current position and that
  // Length counts only the block.
  s.WriteBuffer("0123456", 7);
  v->SaveObjectsToStream(&s);
  const std::vector<uint8_t> bytes = Bytes(s);
  const TParsedBlock block = IEVParseBlock(bytes, 7);
  EXPECT_EQ(block.Length, static_cast<int32_t>(bytes.size()) - 7);
  EXPECT_EQ(block.Scale, 0.5);
  // The template's slot is saved with a zero count and no picture, b's slot with a count of 1 and
  // one PNG.
  EXPECT_EQ(block.Counts, (std::vector<int32_t>{0, 1}));
  ASSERT_EQ(block.Pngs.size(), 1u);
  TByteCursor c(block.Inflated);
  EXPECT_EQ(c.Int(), 2);
  ReadCommon(c);
  ReadShapes(c);
  // Each bitmap record ends with its slot index, -1 for a with no image and 1 for b, then a zero
  // byte.
  EXPECT_EQ(c.Int(), -1);
  EXPECT_EQ(c.Byte(), 0);
  ReadCommon(c);
  ReadShapes(c);
  EXPECT_EQ(c.Int(), 1);
  EXPECT_EQ(c.Byte(), 0);
}

TEST_F(ImgVectStream, AnEmptyPoolPictureIsAnEmptyEntry) {
  // No PNG can hold it: a count with nothing after it would leave every
  // reader reading the deflated records as a picture.
  TImgVect* v = MakeVect();
  TIEVectObject& t = v->NextObject();
  t.Kind = vokBitmap;
  const hobj h = v->AppendObject(t);
  TIEBitmap empty;
  v->SetObjectBitmap(h, &empty);
  ASSERT_EQ(v->ObjectOf(h)->BitmapIndex, 1);
  const std::vector<uint8_t> bytes = Save(v);
  const TParsedBlock block = IEVParseBlock(bytes);
  EXPECT_EQ(block.Counts, (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(block.Pngs.empty());
  TByteCursor c(block.Inflated);
  EXPECT_EQ(c.Int(), 1);
  ReadCommon(c);
  ReadShapes(c);
  EXPECT_EQ(c.Int(), 1) << "the object keeps its slot";
  EXPECT_EQ(c.Byte(), 0);
  EXPECT_EQ(c.Left(), 0u);
}

TEST_F(ImgVectStream, APictureThatFailsToWriteFailsTheSave) {
  // One write inside the PNG is refused, the writes after it succeed.
  class TOneRefusedWrite : public TMemoryStream {
   public:
    int32_t Write(const void* Buffer, int32_t Count) override {
      // The first write that starts past byte 40 is answered with 0 bytes accepted; every other
      // write goes through.
      if (!Refused && Position() > 40) {
        Refused = true;
        return 0;
      }
      return TMemoryStream::Write(Buffer, Count);
    }
    bool Refused = false;
  };
  TImgVect* v = MakeVect();
  TIEVectObject& t = v->NextObject();
  t.Kind = vokBitmap;
  auto red = Swatch(200);
  v->SetObjectBitmap(v->AppendObject(t), red.get());
  TOneRefusedWrite s;
  // One short write is enough to make the save throw, even though the writes after it succeed.
  EXPECT_THROW(v->SaveObjectsToStream(&s), EWriteError);
  EXPECT_TRUE(s.Refused);
}

TEST_F(ImgVectStream, TwoSavesAreByteIdentical) {
  TImgVect* v = MakeVect();
  TIEVectObject& t = v->NextObject();
  for (TIEVectObjectKind k = vokLine; k <= vokLabelLine; ++k) {
    t.Kind = k;
    t.Text = String("x");
    t.CurvePoints = {{0, 0}};
    t.Formats = TIETextFormatList(1);
    t.CharFormatIndex = std::vector<int32_t>{0};
    v->AppendObject(t);
  }
  // Two saves of one unchanged view must give the same bytes, so nothing in the block may vary
  // from save to save.
  EXPECT_EQ(Save(v), Save(v));
}

TEST_F(ImgVectStream, UndoKeepsTheLatestSnapshots) {
  TImgVect* v = MakeVect();
  v->SetObjUndoLimit(0);
  EXPECT_EQ(v->ObjUndoLimit(), 1);
  TIEVectObject& t = v->NextObject();
  t.Kind = vokBox;
  for (int32_t i = 1; i <= 3; ++i) {
    v->AppendObject(t);
    v->SaveUndoSnapshot();
  }
  // With a limit of 1, three snapshots leave only the latest one, holding 3 objects.
  ASSERT_EQ(v->UndoList().size(), 1u);
  auto objectsIn = [](TMemoryStream* s) {
    const TParsedBlock b = IEVParseBlock(TImgVectTest::Bytes(*s));
    return TByteCursor(b.Inflated).Int();
  };
  EXPECT_EQ(objectsIn(v->UndoList()[0].get()), 3);
  v->SetObjUndoLimit(2);
  v->AppendObject(t);
  v->SaveUndoSnapshot();
  v->AppendObject(t);
  v->SaveUndoSnapshot();
  ASSERT_EQ(v->UndoList().size(), 2u);
  // Oldest first: after the limit rises to 2, the 3-object snapshot has been pushed out by the 4-
  // and 5-object ones.
  EXPECT_EQ(objectsIn(v->UndoList()[0].get()), 4);
  EXPECT_EQ(objectsIn(v->UndoList()[1].get()), 5);
  v->ClearUndo();
  EXPECT_TRUE(v->UndoList().empty());
}

TEST_F(ImgVectStream, ALargeImageLeavesNoSpareTail) {
  TImgVect* v = MakeVect();
  // A copy, not the template itself, with BitmapIndex -1, so the object starts without an image.
  TIEVectObject t = v->NextObject();
  t.Kind = vokBitmap;
  t.BitmapIndex = -1;
  TIEBitmap large;
  large.Allocate(1300, 1200, TIEPixelFormat::ie24RGB);
  large.Fill(40);
  v->SetObjectBitmap(v->AppendObject(t), &large);
  TMemoryStream s;
  v->SaveObjectsToStream(&s);
  EXPECT_EQ(s.Position(), s.Size());
  const TParsedBlock b = IEVParseBlock(Bytes(s));
  EXPECT_EQ(b.Length, static_cast<int32_t>(s.Size()));
  EXPECT_EQ(b.Counts, (std::vector<int32_t>{0, 1}));
}
