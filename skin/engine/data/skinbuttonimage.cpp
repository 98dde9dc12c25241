/*
 * Chooses the source rect of a button's state and builds a description's nine-part image at a
 * wanted size, moving every point past the top-left corner by the size difference.
 */
#include "skin/engine/data/skinbuttonimage.h"

#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

TRect ButtonStateRect(const TbsDataSkinButtonControl& D, bool Down, bool Active) {
  TRect r = D.SkinRect;
  if (Down)
    r = IsNullRect(D.DownSkinRect) ? D.ActiveSkinRect : D.DownSkinRect;
  else if (Active)
    r = D.ActiveSkinRect;
  // When a down rect is missing, the active rect is used, and when that is empty too, the normal
  // skin rect is the answer.
  return IsNullRect(r) ? D.SkinRect : r;
}

void BuildGrownSkinImage(const TbsDataSkinCustomControl& D, TBitmap* Picture, const TRect& Source, int32_t W, int32_t H,
                         TBitmap* B) {
  // A skin rect of 40 x 20 drawn at 50 x 30 gives dw = dh = 10: the right corners move right by
  // 10, the bottom corners move down by 10, and the client rect grows by 10 in each direction.
  const int32_t dw = W - RectWidth(D.SkinRect), dh = H - RectHeight(D.SkinRect);
  const TRect& cr = D.ClientRect;
  BuildSkinImage(D.LeftTopPoint, D.RightTopPoint, D.LeftBottomPoint, D.RightBottomPoint, cr, D.LeftTopPoint,
                 TPoint{D.RightTopPoint.X + dw, D.RightTopPoint.Y},
                 TPoint{D.LeftBottomPoint.X, D.LeftBottomPoint.Y + dh},
                 TPoint{D.RightBottomPoint.X + dw, D.RightBottomPoint.Y + dh},
                 TRect{cr.Left, cr.Top, cr.Right + dw, cr.Bottom + dh}, B, Picture, Source, W, H, true, D.LeftStretch,
                 D.TopStretch, D.RightStretch, D.BottomStretch, D.StretchEffect, D.StretchType);
}
