/*
 * Paints the band containers' own 120 x 30 picture and appends it together with a "controlbar"
 * description whose rects point at its blocks. The picture index is the active-picture count read
 * before the push, so it names the picture just appended.
 */
#include "skin/controls/testkit/skinkit_bands.h"

#include "skin/engine/data/skincontroldata.h"

namespace SkinKit {
namespace {

void Fill(TBitmap* B, const TRect& R, TColor C) {
  B->Canvas()->Brush()->SetColor(C);
  B->Canvas()->FillRect(R);
}

std::unique_ptr<TBitmap> BandsPicture() {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(TPixelFormat::pf24bit);
  B->SetSize(120, 30);
  Fill(B.get(), TRect{0, 0, 120, 30}, Rgb(255, 255, 255));
  const int32_t e = BandBarEdgeSize;
  Fill(B.get(), TRect{0, 0, 30, 30}, BandBarEdge);
  Fill(B.get(), TRect{e, e, 30 - e, 30 - e}, BandBarFace);
  Fill(B.get(), TRect{40, 0, 70, 24}, BandItemEdge);
  Fill(B.get(), TRect{51, 2, 68, 22}, Rgb(255, 255, 255));
  // Painted after the white middle, so the grabber covers the item's left 11 columns at full
  // height.
  Fill(B.get(), TRect{40, 0, 51, 24}, BandGrab);
  Fill(B.get(), TRect{80, 0, 84, 20}, GripCap);
  // The middle overwrites all but 2 rows at each end, which leaves the caps.
  Fill(B.get(), TRect{80, 2, 84, 18}, GripMiddle);
  Fill(B.get(), TRect{90, 0, 110, 4}, GripCap);
  Fill(B.get(), TRect{92, 0, 108, 4}, GripMiddle);
  return B;
}

}  // namespace

void AddBandDescriptions(TbsSkinData* Skin) {
  const int32_t picture = int32_t(Skin->ActivePictures.size());
  Skin->ActivePictures.push_back(BandsPicture());
  auto D = std::make_unique<TbsDataSkinControlBar>("controlbar");
  D->PictureIndex = picture;
  D->SkinRect = TRect{0, 0, 30, 30};
  const int32_t e = BandBarEdgeSize;
  D->LeftTopPoint = {e, e};
  D->RightTopPoint = {30 - e, e};
  D->LeftBottomPoint = {e, 30 - e};
  D->RightBottomPoint = {30 - e, 30 - e};
  D->ClientRect = TRect{e, e, 30 - e, 30 - e};
  D->ItemRect = TRect{40, 0, 70, 24};
  D->VGripRect = TRect{80, 0, 84, 20};
  D->HGripRect = TRect{90, 0, 110, 4};
  // Both are 2, the same as the width of the grips' caps.
  D->GripOffset1 = D->GripOffset2 = 2;
  Skin->ControlDescriptions.push_back(std::move(D));
}

}  // namespace SkinKit
