// The "imagesmenu" page: the images menu opened under an anchor on the
// headless desktop, skinned and in the default look (three columns, a
// button row, the second cell selected and the fourth hot), then the MDI
// tabs bar with four children as tabs and as buttons, aligned at the top and
// at the bottom of its form.
#include <memory>
#include <vector>

#include "platform/gui/win_readback.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinmditabs.h"
#include "skin/engine/menus/skinimagesmenu.h"
#include "skins/gen/lint.h"
#include "skins/gen/sheets.h"

namespace {

void Pump() {
  if (Application != nullptr) Application->ProcessMessages();
}

// Sixteen-pixel squares in colours of their own, with a dark frame.
std::unique_ptr<TImageList> SampleImages() {
  auto images = std::make_unique<TImageList>(nullptr, 16, 16);
  for (const TColor c :
       {TColor(0x3040C0), TColor(0x30A040), TColor(0xC07030), TColor(0x20B0D0), TColor(0x8040A0), TColor(0x909090)}) {
    TBitmap b;
    b.SetSize(16, 16);
    b.Canvas()->Brush()->SetColor(c);
    b.Canvas()->FillRect(TRect{0, 0, 16, 16});
    b.Canvas()->Brush()->SetColor(TColor(0x202020));
    b.Canvas()->FrameRect(TRect{0, 0, 16, 16});
    images->Add(&b, nullptr);
  }
  return images;
}

TRaster ImagesMenuShot(TbsSkinData* Skin, TCustomImageList* Images) {
  TbsSkinImagesMenu menu(nullptr);
  menu.SetImages(Images);
  menu.SetSkinData(Skin);
  menu.SetColumnsCount(3);
  for (int32_t i = 0; i < 7; ++i) {
    TbsImagesMenuItem* item = menu.ImagesItems()->Add();
    item->ImageIndex = i == 5 ? -1 : i % 6;
    if (i == 5) {
      item->Button = true;
      item->Caption = "More colours...";
    }
  }
  menu.ItemIndex = 1;
  menu.Popup(TRect{40, 40, 120, 60});
  Pump();
  TbsSkinImagesMenuPopupWindow* w = menu.ImagesWindow();
  if (w == nullptr) return TRaster(1, 1);
  w->HotCell = 3;
  w->Invalidate();
  w->Update();
  Pump();
  TRaster shot = DesktopPart(w->BoundsRect());
  menu.CloseWindow(false);
  Pump();
  return shot;
}

// The bar with four children, the second active and the third hot.
std::vector<TRaster> TabsShots(TbsSkinData* Skin) {
  TForm host(nullptr);
  host.SetBorderStyle(TBorderStyle::bsNone);
  host.SetBounds(20, 20, 460, 90);
  auto* bar = new TbsSkinMDITabsBar(&host);
  bar->SetParent(&host);
  bar->SetAlign(TAlign::alTop);
  bar->SetSkinData(Skin);
  std::vector<std::unique_ptr<TForm>> children;
  for (int32_t i = 0; i < 4; ++i) {
    children.push_back(std::make_unique<TForm>(nullptr));
    children.back()->SetCaption("Photo " + IntToStr(i + 1) + ".png");
    bar->AddTab(children.back().get());
  }
  bar->Tabs(1)->FActive = true;
  bar->Tabs(2)->FMouseOver = true;
  host.Show();
  Pump();
  std::vector<TRaster> shots;
  for (const TbsSkinMDITabKind kind : {TbsSkinMDITabKind::bstkTab, TbsSkinMDITabKind::bstkButton})
    for (const TAlign align : {TAlign::alTop, TAlign::alBottom}) {
      bar->SetTabKind(kind);
      bar->SetAlign(align);
      bar->Invalidate();
      bar->Update();
      Pump();
      shots.push_back(BitmapToRaster(*WindowPixels(bar->Handle(), false)));
    }
  bar->ClearTabs();
  return shots;
}

}  // namespace

TRaster ImagesMenuPage(TbsSkinData& Skin) {
  std::unique_ptr<TImageList> images = SampleImages();
  std::vector<std::vector<TRaster>> rows;
  rows.push_back({ImagesMenuShot(&Skin, images.get()), ImagesMenuShot(nullptr, images.get())});
  std::vector<TRaster> skinned = TabsShots(&Skin);
  rows.push_back({skinned[0], skinned[1]});
  rows.push_back({skinned[2], skinned[3]});
  std::vector<TRaster> plain = TabsShots(nullptr);
  rows.push_back({plain[0], plain[2]});
  Pump();
  return BuildSheetPage(rows);
}
