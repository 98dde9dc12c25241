/*
 * Builds the test skin from one picture of solid coloured blocks, a mask picture and one
 * description per kit control. It then hands the skin to the other kit files, which append their
 * own pictures and descriptions. Entries gives, for each control name, the blocks painted into the
 * kit picture, so KitPicture and the descriptions made in CreateKitSkinData agree on where each
 * part lies. The kit picture must be the first active picture and the mask the second, because the
 * descriptions here use picture indices 0 and 1.
 */
#include "skin/controls/testkit/skinkit.h"

#include "skin/controls/testkit/skinkit_bands.h"
#include "skin/controls/testkit/skinkit_bars.h"
#include "skin/controls/testkit/skinkit_buttons.h"
#include "skin/controls/testkit/skinkit_lists.h"
#include "skin/controls/testkit/skinkit_containers.h"
#include "skin/controls/testkit/skinkit_toolbars.h"
#include "skin/controls/testkit/skinkit_combos.h"
#include "skin/controls/testkit/skinkit_edits.h"

namespace SkinKit {
namespace {

void Fill(TBitmap* B, const TRect& R, TColor C) {
  B->Canvas()->Brush()->SetColor(C);
  B->Canvas()->FillRect(R);
}

// Moves R by DX and DY and keeps its size; for example, {0, 0, 10, 10} moved by (0, 5) gives {0,
// 5, 10, 15}.
TRect Offset(const TRect& R, int32_t DX, int32_t DY) {
  return TRect{R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY};
}

// A 30 x 30 nine-part panel at the origin, with 10-pixel corners and sides. The client part is
// split into two blocks so that a 2 x 2 Mark block sits at its top-left corner (10, 10, 12, 12).
// It is built once and shared by all four panel entries, which all paint the same pixels.
const std::vector<TKitBlock>& PanelBlocks() {
  static const std::vector<TKitBlock> blocks = {
      {{0, 0, 10, 10}, TopLeft},       {{20, 0, 30, 10}, TopRight},   {{0, 20, 10, 30}, BottomLeft},
      {{20, 20, 30, 30}, BottomRight}, {{10, 0, 20, 10}, TopSide},    {{10, 20, 20, 30}, BottomSide},
      {{0, 10, 10, 20}, LeftSide},     {{20, 10, 30, 20}, RightSide}, {{10, 12, 20, 20}, Client},
      {{12, 10, 20, 12}, Client},      {{10, 10, 12, 12}, Mark}};
  return blocks;
}

// A 30 x 10 three-part bar moved down to HBarRect.Top. Its 10-pixel caps sit either side of a
// middle whose top-left 2 x 2 pixels are Mark.
std::vector<TKitBlock> HBarBlocks() {
  return {{Offset({0, 0, 10, 10}, 0, HBarRect.Top), HLeft},
          {Offset({10, 2, 20, 10}, 0, HBarRect.Top), HMiddle},
          {Offset({12, 0, 20, 2}, 0, HBarRect.Top), HMiddle},
          {Offset({10, 0, 12, 2}, 0, HBarRect.Top), Mark},
          {Offset({20, 0, 30, 10}, 0, HBarRect.Top), HRight}};
}

std::vector<TKitBlock> VBarBlocks() {
  return {{Offset({0, 0, 10, 10}, VBarRect.Left, 0), VTop},
          {Offset({0, 10, 10, 20}, VBarRect.Left, 0), VMiddle},
          {Offset({0, 20, 10, 30}, VBarRect.Left, 0), VBottom}};
}

}  // namespace

std::vector<TKitEntry> Entries() {
  // A 24 x 18 fixed area at (44, 0) whose top-left pixel is Mark; the two Fixed blocks cover the
  // rest of the area without overlapping that pixel.
  const std::vector<TKitBlock> fixed = {{{44, 1, 68, 18}, Fixed}, {{45, 0, 68, 1}, Fixed}, {{44, 0, 45, 1}, Mark}};
  const std::vector<TKitBlock> masked = {{MaskedRect, Masked}};
  return {{"kitpanel", PanelBlocks()},
          {"kitpanelfull", PanelBlocks()},
          {"kitpanelhorz", PanelBlocks()},
          {"kitpanelvert", PanelBlocks()},
          {"kithbar", HBarBlocks()},
          {"kitvbar", VBarBlocks()},
          {"kitfixed", fixed},
          {"kitmasked", masked},
          {"kitnopicture", {}},
          {"kitother", {}}};
}

}  // namespace SkinKit

namespace {

using namespace SkinKit;

// Paints the blocks of every entry, in Entries order, over a white background. Pixels that no
// block covers stay white, and entries with no blocks add nothing.
std::unique_ptr<TBitmap> KitPicture() {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(TPixelFormat::pf24bit);
  B->SetSize(PictureWidth, PictureHeight);
  Fill(B.get(), TRect{0, 0, PictureWidth, PictureHeight}, Rgb(255, 255, 255));
  for (const TKitEntry& e : Entries())
    for (const TKitBlock& b : e.Blocks) Fill(B.get(), b.Rect, b.Color);
  return B;
}

// A 30 x 30 mask, black on its left 15 columns and white on its right. CreateKitSkinData pushes it
// second, so it is picture 1, the index kitmasked names.
std::unique_ptr<TBitmap> KitMask() {
  auto B = std::make_unique<TBitmap>();
  B->SetPixelFormat(TPixelFormat::pf24bit);
  B->SetSize(30, 30);
  Fill(B.get(), TRect{0, 0, 30, 30}, Rgb(255, 255, 255));
  Fill(B.get(), TRect{0, 0, 15, 30}, Rgb(0, 0, 0));
  return B;
}

std::unique_ptr<TbsDataSkinCustomControl> Describe(const String& Name, const TRect& SkinRect) {
  auto D = std::make_unique<TbsDataSkinCustomControl>(Name);
  D->PictureIndex = 0;
  D->SkinRect = SkinRect;
  return D;
}

// Points and client rect are relative to the skin rect: 10-pixel borders round a 10 x 10 middle,
// the same layout as PanelBlocks. Stretch and Type are stored as given.
std::unique_ptr<TbsDataSkinControl> NinePart(const String& Name, bool Stretch, TbsStretchType Type) {
  auto D = Describe(Name, PanelRect);
  D->LeftTopPoint = {10, 10};
  D->RightTopPoint = {20, 10};
  D->LeftBottomPoint = {10, 20};
  D->RightBottomPoint = {20, 20};
  D->ClientRect = TRect{10, 10, 20, 20};
  D->StretchEffect = Stretch;
  D->StretchType = Type;
  return D;
}

}  // namespace

// The kit picture and the mask go in first, so the Describe default of 0 and kitmasked's 1 hold.
// Each later adder reads the picture count when it is called, so its own index follows whatever
// came before it.
std::unique_ptr<TbsSkinData> CreateKitSkinData(TComponent* AOwner) {
  auto S = std::make_unique<TbsSkinData>(AOwner);
  S->ActivePictures.push_back(KitPicture());
  S->ActivePictures.push_back(KitMask());
  auto& L = S->ControlDescriptions;
  L.push_back(NinePart("kitpanel", false, TbsStretchType::stFull));
  L.push_back(NinePart("kitpanelfull", true, TbsStretchType::stFull));
  L.push_back(NinePart("kitpanelhorz", true, TbsStretchType::stHorz));
  L.push_back(NinePart("kitpanelvert", true, TbsStretchType::stVert));
  // Three-part horizontal: the left cap ends at x 10, the right cap starts at x 20, and the client
  // is the 10 x 10 middle.
  auto h = Describe("kithbar", HBarRect);
  h->LeftTopPoint = {10, 0};
  h->RightTopPoint = {20, 0};
  h->ClientRect = TRect{10, 0, 20, 10};
  L.push_back(std::move(h));
  auto v = Describe("kitvbar", VBarRect);
  v->LeftTopPoint = {0, 10};
  v->LeftBottomPoint = {0, 20};
  v->ClientRect = TRect{0, 10, 10, 20};
  L.push_back(std::move(v));
  L.push_back(Describe("kitfixed", FixedRect));
  auto m = Describe("kitmasked", MaskedRect);
  m->MaskPictureIndex = 1;
  L.push_back(std::move(m));
  auto n = Describe("kitnopicture", PanelRect);
  n->PictureIndex = 99;  // beyond every picture the kit adds
  L.push_back(std::move(n));
  auto o = std::make_unique<TbsDataSkinControl>("kitother");
  o->PictureIndex = 0;
  o->SkinRect = FixedRect;
  L.push_back(std::move(o));
  AddKitBarDescriptions(S.get());
  SkinKit::AddButtonDescriptions(S.get());
  AddKitListDescriptions(S.get());
  SkinKit::AddContainerDescriptions(S.get());
  SkinKit::AddToolBarDescriptions(S.get());
  AddKitEditDescriptions(S.get());
  AddKitComboDescriptions(S.get());
  SkinKit::AddBandDescriptions(S.get());
  S->Empty = false;
  return S;
}
