// The vector view's object store: handles, copies, selection, the bitmap
// pool, units and change notifications.
#include <gtest/gtest.h>

#include "imaging/model/processing/iesmallroutines.h"
#include "imaging/views/vector/ievect_testing.h"
#include "platform/gui/win_clipboard.h"

using ImgVectModel = TImgVectTest;

TEST_F(ImgVectModel, HandlesStayValidPastTheFirstGrowth) {
  TImgVect* v = MakeVect();
  TIEVectObject& t = v->NextObject();
  t.Kind = vokBox;
  // Handles are given in append order from 0, so the 513th append returns 512; Tag tells each
  // object apart when it is read back.
  for (int32_t i = 0; i < 513; ++i) {
    t.Tag = i;
    EXPECT_EQ(v->AppendObject(t), i);
  }
  for (int32_t i = 0; i < 513; ++i) ASSERT_EQ(v->ObjectOf(i)->Tag, i);
  EXPECT_EQ(v->ZOrder().size(), 513u);
  // The previous-inserted handle resolves to the last appended object, and the next-inserted one
  // to the template itself.
  EXPECT_EQ(v->ObjectOf(IEV_PREVIOUS_INSERTED_OBJECT), v->ObjectOf(512));
  EXPECT_EQ(v->ObjectOf(IEV_NEXT_INSERTED_OBJECT), &t);
  // One past the last handle, a far handle, the IEV_ALL_SELECTED_OBJECTS and IEV_NONE values and a
  // negative number all resolve to null.
  for (hobj h : {513, 9999, int32_t(IEV_ALL_SELECTED_OBJECTS), int32_t(IEV_NONE), -77})
    EXPECT_EQ(v->ObjectOf(h), nullptr) << h;
}

TEST_F(ImgVectModel, AppendKeepsOnlyThePartsTheKindUses) {
  TImgVect* v = MakeVect();
  // A copy of the template loaded with every optional part, so the table shows which parts each
  // kind keeps.
  TIEVectObject s = v->NextObject();
  s.X1 = 40, s.Y1 = 30, s.X2 = 10, s.Y2 = 5;
  s.CurvePoints = {{0, 0}, {1, 1}};
  s.Points = {{1, 2}, {3, 4}};
  s.ScreenPoints = {{9, 9}};
  s.Text = String("ab");
  s.CharFormatIndex = std::vector<int32_t>{0, 0};
  s.Formats = TIETextFormatList(1);
  struct Case {
    TIEVectObjectKind Kind;
    // Ordered means the stored corners come out swapped to X1 = 10 and Y1 = 5, the smaller value
    // of each pair.
    bool Text, Font, Curve, Points, Ordered, Index;
  } cases[] = {
      {vokLine, false, false, false, false, false, false},    {vokBox, false, false, false, false, true, false},
      {vokText, true, true, true, false, true, false},        {vokLabelLine, true, true, true, false, false, false},
      {vokMemo, true, true, false, false, true, true},        {vokRuler, false, true, false, false, false, false},
      {vokPolyline, false, false, false, true, false, false}, {12, false, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    s.Kind = c.Kind;
    const TIEVectObject& o = *v->ObjectOf(v->AppendObject(s));
    SCOPED_TRACE(int(c.Kind));
    EXPECT_EQ(o.Text.has_value(), c.Text);
    EXPECT_EQ(o.Font.has_value(), c.Font);
    EXPECT_EQ(!o.CurvePoints.empty(), c.Curve);
    EXPECT_EQ(!o.Points.empty(), c.Points);
    EXPECT_EQ(o.X1 == 10 && o.Y1 == 5, c.Ordered);
    EXPECT_EQ(o.CharFormatIndex.has_value(), c.Index);
    if (c.Index) {
      // The two-character text "ab" leaves the memo with a three-entry format index.
      EXPECT_EQ(o.CharFormatIndex->size(), 3u);
    }
    // Every kind in the table, kind 12 included, has its screen points cleared, keeps its name
    // text and gets BitmapIndex -1.
    EXPECT_TRUE(o.ScreenPoints.empty());
    EXPECT_TRUE(o.NameText.has_value());
    EXPECT_EQ(o.BitmapIndex, -1);
  }
  // Absent text: empty for texts and label lines, still absent for memos.
  s.Text.reset();
  s.Kind = vokText;
  EXPECT_EQ(v->ObjectOf(v->AppendObject(s))->Text, String());
  s.Kind = vokMemo;
  EXPECT_FALSE(v->ObjectOf(v->AppendObject(s))->Text.has_value());
}

TEST_F(ImgVectModel, SelectionOfObjectsLeavesTheImageSelectionAlone) {
  TImgVect* v = MakeVect();
  SetImage(v, 64, 64);
  v->SelectRect(2, 2, 20, 20, 0);
  ASSERT_TRUE(v->HasSelection());
  int32_t events = 0;
  v->OnSelectObject = [&](TObject*) { ++events; };
  TIEVectObject& t = v->NextObject();
  t.Kind = vokBox;
  const hobj inside = v->AppendObject(t);  // 0,0 - 63,63
  t.X1 = 100, t.X2 = 120;
  const hobj outside = v->AppendObject(t);
  // Flags of vofVisible alone keep this object out of each selection call below.
  t.X1 = 1, t.X2 = 2, t.Flags = vofVisible;
  const hobj unselectable = v->AppendObject(t);
  v->SelectObjectsInRect(IEV_ALL_SELECTED_OBJECTS, 0, 0, 90, 90);
  // Only the box at 0,0 - 63,63 is taken: outside starts at x 100, past the rectangle, and the
  // flagged box is skipped.
  EXPECT_EQ(v->Selection(), std::vector<hobj>{inside});
  v->SelectObjectsInRect(IEV_ALL_SELECTED_OBJECTS, 0, 0, 90, 90);
  EXPECT_EQ(v->Selection().size(), 1u);
  v->AddToSelectionNotify(IEV_PREVIOUS_INSERTED_OBJECT);
  EXPECT_FALSE(v->IsInSelection(unselectable));
  // Across both rectangle selections and the refused add, one selection event fires in all.
  EXPECT_EQ(events, 1);
  v->RemoveFromSelection(outside);
  // Removing an object that is not selected fires nothing; clearing fires once, and the image
  // selection survives it.
  EXPECT_EQ(events, 1);
  v->ClearSelection();
  EXPECT_EQ(events, 2);
  EXPECT_TRUE(v->Selection().empty());
  EXPECT_TRUE(v->HasSelection());
}

TEST_F(ImgVectModel, EqualImagesShareASlot) {
  TImgVect* v = MakeVect();
  TIEVectObject t = v->NextObject();
  t.Kind = vokBitmap;
  t.BitmapIndex = -1;
  const hobj a = v->AppendObject(t), b = v->AppendObject(t);
  auto red = Swatch(200), red2 = Swatch(200), blue = Swatch(10);
  v->SetObjectBitmap(a, red.get());
  v->SetObjectBitmap(b, red2.get());
  // red and red2 are separate bitmaps with equal pixels, so the second set finds the first one's
  // slot and raises its count to 2.
  const int32_t slot = v->ObjectOf(a)->BitmapIndex;
  EXPECT_EQ(v->ObjectOf(b)->BitmapIndex, slot);
  EXPECT_EQ(v->BitmapPool()[static_cast<size_t>(slot)].Count, 2);
  // A copy of an object of the array itself, while the array grows.
  const hobj c = v->AppendObject(*v->ObjectOf(a));
  EXPECT_EQ(v->ObjectOf(c)->BitmapIndex, slot);
  EXPECT_EQ(v->BitmapPool()[static_cast<size_t>(slot)].Count, 3);
  v->SetObjectBitmap(c, nullptr);
  v->SetObjectBitmap(b, blue.get());
  // Clearing c and moving b to blue leave a as the slot's only user.
  EXPECT_EQ(v->BitmapPool()[static_cast<size_t>(slot)].Count, 1);
  EXPECT_NE(v->ObjectOf(b)->BitmapIndex, slot);
  v->SetObjectBitmap(a, nullptr);
  EXPECT_EQ(v->ObjectOf(a)->BitmapIndex, -1);
  // When its last user leaves, the slot's bitmap is released and the object's index becomes -1.
  EXPECT_EQ(v->BitmapPool()[static_cast<size_t>(slot)].Bitmap, nullptr);
  // The freed slot is the first free one and is taken again.
  v->SetObjectBitmap(a, red.get());
  EXPECT_EQ(v->ObjectOf(a)->BitmapIndex, slot);
}

TEST_F(ImgVectModel, WithoutSharingASlotIsCopied) {
  TImgVect* v = MakeVect();
  // With sharing off, appending a bitmap object gives it a slot of its own holding a copy of the
  // template's icon, and each slot has a count of 1.
  v->ShareBitmaps = false;
  TIEVectObject& t = v->NextObject();
  t.Kind = vokBitmap;
  const hobj a = v->AppendObject(t);
  const int32_t icon = t.BitmapIndex;
  const int32_t slot = v->ObjectOf(a)->BitmapIndex;
  ASSERT_NE(slot, icon);
  EXPECT_EQ(v->BitmapPool()[static_cast<size_t>(icon)].Count, 1);
  EXPECT_EQ(v->BitmapPool()[static_cast<size_t>(slot)].Count, 1);
  EXPECT_TRUE(BitmapsEqual(v->BitmapPool()[static_cast<size_t>(slot)].Bitmap.get(),
                           v->BitmapPool()[static_cast<size_t>(icon)].Bitmap.get()));
}

TEST_F(ImgVectModel, CompactingKeepsEveryObjectsImage) {
  TImgVect* v = MakeVect();
  TIEVectObject t = v->NextObject();
  t.Kind = vokBitmap;
  t.BitmapIndex = -1;
  std::vector<std::unique_ptr<TIEBitmap>> images;
  for (uint8_t i = 0; i < 5; ++i) {
    images.push_back(Swatch(uint8_t(40 * i)));
    // Five distinct swatches, red from 0 to 160 in steps of 40, one slot each.
    v->SetObjectBitmap(v->AppendObject(t), images.back().get());
  }
  auto late = Swatch(255);
  // Object 1 moves to a new image and object 3 drops its own, so the images last set on both lose
  // their only users.
  v->SetObjectBitmap(1, late.get());
  v->SetObjectBitmap(3, nullptr);
  // Compacting drops the empty slots and renumbers the objects' indexes, so each object still
  // reaches its own image and object 3 stays at -1.
  v->CompactBitmapPool();
  for (const TIEVPoolSlot& s : v->BitmapPool()) EXPECT_NE(s.Bitmap, nullptr);
  auto imageOf = [&](hobj h) { return v->BitmapPool()[static_cast<size_t>(v->ObjectOf(h)->BitmapIndex)].Bitmap.get(); };
  EXPECT_TRUE(BitmapsEqual(imageOf(0), images[0].get()));
  EXPECT_TRUE(BitmapsEqual(imageOf(1), late.get()));
  EXPECT_TRUE(BitmapsEqual(imageOf(2), images[2].get()));
  EXPECT_EQ(v->ObjectOf(3)->BitmapIndex, -1);
  EXPECT_TRUE(BitmapsEqual(imageOf(4), images[4].get()));
}

TEST_F(ImgVectModel, UnitPerPixelFollowsUnitScaleAndResolution) {
  TImgVect* v = MakeVect();
  struct Case {
    TIEUnits Unit;
    int32_t Dpi;
    double Scale, Expected;
  } cases[] = {
      {TIEUnits::ieuPIXELS, 254, 2.0, 1.0},       {TIEUnits::ieuCENTIMETERS, 254, 1.0, 0.01},
      {TIEUnits::ieuCENTIMETERS, 254, 2.0, 0.02}, {TIEUnits::ieuINCHES, 100, 1.0, 0.01},
      {TIEUnits::ieuMILLIMETERS, 254, 1.0, 0.1},  {TIEUnits::ieuKM, 254, 1.0, 1e-7},
      {TIEUnits::ieuMICRONS, 254, 1.0, 100},      {TIEUnits::ieuNANOMETERS, 254, 1.0, 100000},
      {TIEUnits::ieuMETERS, 254, 1.0, 1e-4},
  };
  // Worked case: 254 dpi is 100 pixels per centimetre, so one pixel is 0.01 cm, doubled to 0.02 at
  // scale 2; pixels ignore the scale and stay at 1.
  for (const Case& c : cases) {
    v->SetMUnit(c.Unit);
    v->SetMeasureScale(c.Scale);
    v->SetDpiX(c.Dpi);
    // Y gets twice the resolution, so its units per pixel are half of X's, except in pixels, which
    // stay at 1.
    v->SetDpiY(c.Dpi * 2);
    // The tolerance is 1e-12 of the expected X value, and the Y check reuses that same tolerance.
    EXPECT_NEAR(v->UnitPerPixelX(), c.Expected, c.Expected * 1e-12) << IEVUnitNames[int(c.Unit)];
    EXPECT_NEAR(v->UnitPerPixelY(), c.Unit == TIEUnits::ieuPIXELS ? 1.0 : c.Expected / 2, c.Expected * 1e-12);
  }
  // The last unit set is meters, and the template's ruler unit reads meters.
  EXPECT_EQ(v->NextObject().RulerUnit, TIEUnits::ieuMETERS);
}

TEST_F(ImgVectModel, ASeriesOfChangesGivesOneBeforeEvent) {
  TImgVect* v = MakeVect();
  int32_t before = 0, after = 0;
  v->OnBeforeVectorialChanged = [&](TObject*) { ++before; };
  v->OnVectorialChanged = [&](TObject*) { ++after; };
  // Repeated before-calls with no change event between them fire one before event; a change event
  // ends the series, so the next before-call fires again.
  for (int i = 0; i < 3; ++i) v->DoBeforeVectorialChanged();
  EXPECT_EQ(before, 1);
  v->DoVectorialChanged();
  v->DoBeforeVectorialChanged();
  EXPECT_EQ(before, 2);
  EXPECT_EQ(after, 1);
  // Without ObjAutoUndo no snapshot is taken; with it, a before-call adds one.
  EXPECT_TRUE(v->UndoList().empty());
  v->ObjAutoUndo = true;
  v->DoBeforeVectorialChanged();
  EXPECT_EQ(v->UndoList().size(), 1u);
}

TEST_F(ImgVectModel, FontsNamesAndCopies) {
  TImgVect* v = MakeVect();
  TFont font;
  font.SetName("Courier New");
  font.SetStyle(TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic});
  font.SetColor(clRed);
  TIEVectObject& t = v->NextObject();
  t.Kind = vokBitmap;
  t.NameText = String("Round");
  // The next-inserted handle addresses the template, so the font lands on t: its colour becomes
  // the pen colour, and its styles and face name are kept.
  v->SetObjectFont(IEV_NEXT_INSERTED_OBJECT, &font);
  EXPECT_EQ(t.PenColor, clRed);
  EXPECT_EQ(v->ObjectFontStyle(IEV_NEXT_INSERTED_OBJECT), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic}));
  EXPECT_EQ(t.Font->ToLogFont().lfFaceName, "Courier New");
  const hobj a = v->AppendObject(t);
  EXPECT_EQ(v->ObjectNameText(a), "Round");
  // An unknown handle gives an empty name.
  EXPECT_EQ(v->ObjectNameText(9999), "");
  TImgVect* target = MakeVect();
  // Assign copies the objects and their pool images, which are compared here by pixels.
  target->Assign(v);
  ASSERT_EQ(target->ZOrder().size(), 1u);
  const TIEVectObject& copy = *target->ObjectOf(0);
  EXPECT_TRUE(BitmapsEqual(target->BitmapPool()[static_cast<size_t>(copy.BitmapIndex)].Bitmap.get(),
                           v->BitmapPool()[static_cast<size_t>(v->ObjectOf(a)->BitmapIndex)].Bitmap.get()));
  // Assign with null empties the objects and leaves one pool slot, the one the template points at.
  target->Assign(nullptr);
  EXPECT_TRUE(target->ZOrder().empty());
  ASSERT_EQ(target->BitmapPool().size(), 1u);
  EXPECT_EQ(target->NextObject().BitmapIndex, 0);
}

TEST_F(ImgVectModel, HandlesAndSlotsOutOfRangeChangeNothing) {
  TImgVect* v = MakeVect();
  TIEVectObject t = v->NextObject();
  t.Kind = vokBitmap;
  const hobj a = v->AppendObject(t);
  const int32_t slot = v->ObjectOf(a)->BitmapIndex;
  auto red = Swatch(1);
  TFont font;
  // Handles beyond the store and negative ones are ignored by every setter, and the font style
  // query returns no styles for them.
  for (hobj h : {9999, -3, -4, -1000}) {
    v->SetObjectBitmap(h, red.get());
    v->SetObjectBitmapIndex(h, 0);
    v->SetObjectFont(h, &font);
    v->AddToSelection(h);
    EXPECT_EQ(v->ObjectFontStyle(h), TFontStyles{});
  }
  EXPECT_TRUE(v->Selection().empty());
  EXPECT_EQ(v->BitmapPool().size(), 1u);
  // The template and a still share slot 0, which keeps its count of 2.
  EXPECT_EQ(v->BitmapPool()[0].Count, 2);
  // A slot past the pool leaves the object without an image.
  v->SetObjectBitmapIndex(a, 7);
  // A slot index past the pool is not kept: the object ends without an image, and its old slot
  // loses a reference.
  EXPECT_EQ(v->ObjectOf(a)->BitmapIndex, -1);
  EXPECT_EQ(v->BitmapPool()[static_cast<size_t>(slot)].Count, 1);
}

TEST_F(ImgVectModel, ClipboardFormatsAreRegisteredByName) {
  MakeVect();
  // Each format's id matches what registering its name returns, since registering the same name
  // gives the same id; the two ids differ.
  EXPECT_NE(IEVectClipboardFormat(), 0u);
  EXPECT_EQ(IEVectClipboardFormat(), RegisterClipboardFormat("IMGLIB VECT"));
  EXPECT_EQ(IETextMemoClipboardFormat(), RegisterClipboardFormat("IMGLIB TEXTMEMO2"));
  EXPECT_NE(IEVectClipboardFormat(), IETextMemoClipboardFormat());
}

TEST_F(ImgVectModel, FaceNameIsCutAndItsTailZero) {
  LOGFONT lf;
  lf.lfHeight = -12;
  lf.lfWeight = 700;
  lf.lfFaceName = std::string(40, 'N');
  const TIELogFontA a = TIELogFontA::From(lf);
  uint8_t out[TIELogFontA::kSize];
  std::memset(out, 0xAA, sizeof out);
  a.WriteTo(out);
  // The height sits at offset 0 as a little-endian int, so -12 reads as its unsigned 32-bit form;
  // the weight sits at offset 16.
  EXPECT_EQ(GetLE32(out), uint32_t(-12));
  EXPECT_EQ(GetLE32(out + 16), 700u);
  // A 40-character face name is cut to 31 characters at bytes 28 to 58, and byte 59, filled with
  // 0xAA before, is written as zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 28), 31), std::string(31, 'N'));
  EXPECT_EQ(out[59], 0);
  lf.lfFaceName = "Caf\xC3\xA9";  // UTF-8 in, one Windows-1252 byte out
  // Index 3 holds that one byte and index 4 the terminator; converting back gives the UTF-8 name
  // again.
  EXPECT_EQ(TIELogFontA::From(lf).FaceName[3], 0xE9);
  EXPECT_EQ(TIELogFontA::From(lf).FaceName[4], 0);
  EXPECT_EQ(TIELogFontA::From(lf).ToLogFont().lfFaceName, lf.lfFaceName);
}
