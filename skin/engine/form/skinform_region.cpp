// The window region cut from the skin's mask, the frame's update after a
// size or skin change, the client background and logo, the small icon and
// the alpha blending with its fade-in.
#include "platform/gui/win_paint.h"
#include "platform/rtl/clock.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"

namespace {

// The black pixels of a mask strip placed at (X, Y), or nullptr.
HRGN StripRegion(TBitmap* Mask, int32_t X, int32_t Y) {
  // An empty mask strip gives no region. MaskToRegionData fills data with the RGNDATA bytes and
  // returns their size, and a size of 0 also gives no region.
  if (Mask->Empty()) return nullptr;
  std::vector<uint8_t> data;
  const int32_t size = MaskToRegionData(Mask, X, Y, data);
  if (size == 0) return nullptr;
  return ExtCreateRegion(nullptr, uint32_t(size), reinterpret_cast<const RGNDATA*>(data.data()));
}

// Id of the one-shot fade timer. WMTimer handles only this id and passes every other timer on.
constexpr uint32_t kFadeTimer = 1;

}  // namespace

// ---- The region ---------------------------------------------------------------------------------------

// The window owns every region it is given and deletes it when the next one
// comes: FRegion only records what was installed.
void TbsSkinForm::InstallRegion(HRGN Region) {
  // Clearing a region that is already clear does nothing, so SetWindowRgn is not called again for
  // no change.
  if (Region == nullptr && FRegion == nullptr) return;
  FRegion = Region;
  // With a handle, the window takes the region and frees the previous one. Without a handle, the
  // region cannot be installed, so it is deleted here and FRegion goes back to nullptr.
  if (FOwnerForm->HandleAllocated())
    SetWindowRgn(FOwnerForm->Handle(), Region, true);
  else if (Region != nullptr)
    DeleteObject(Region), FRegion = nullptr;
}

void TbsSkinForm::SetSkinRegion() {
  // A form that is not skinnable, or has no border, has its region cleared and keeps its whole
  // rectangle.
  const bool skinnedFrame = FSkinnable && FOwnerForm->BorderStyle() != TBorderStyle::bsNone;
  if (!skinnedFrame) return InstallRegion(nullptr);
  // A frame size still at 0 is taken from the form before any region is measured.
  if (FFrameWidth == 0) FFrameWidth = FOwnerForm->Width();
  if (FFrameHeight == 0) FFrameHeight = FOwnerForm->Height();
  const bool masked = FSkinData != nullptr && !FSkinData->Empty && !FSkinData->MaskPicture->Empty();
  if (masked && IsMaximizedMDIChild()) return InstallRegion(nullptr);
  if (FSkinData == nullptr) {
    // Without skin data the mask strips are emptied, so nothing later reads strips from an old
    // skin. The region is a plain rectangle the size of the frame.
    for (TBitmap* m : {FMaskTop.get(), FMaskBottom.get(), FMaskLeft.get(), FMaskRight.get()}) m->SetSize(0, 0);
    return InstallRegion(CreateRectRgn(0, 0, FFrameWidth, FFrameHeight));
  }
  if (!masked) return InstallRegion(CreateRectRgn(0, 0, FFrameWidth, FFrameHeight));
  InstallRegion(BuildMaskRegion());
}

// CalcSizedGeometry runs first because BuildSkinMask maps the skin's corner points and mask area
// onto the sized ones. BuildSkinMask fills the four strips that the region is assembled from.
HRGN TbsSkinForm::BuildMaskRegion() {
  CalcSizedGeometry();
  const TbsSkinFormInfo& fi = FSkinData->FormInfo;
  BuildSkinMask(fi.LeftTopPoint, fi.RightTopPoint, fi.LeftBottomPoint, fi.RightBottomPoint, fi.MaskRectArea,
                FSizedLeftTop, FSizedRightTop, FSizedLeftBottom, FSizedRightBottom, FSizedMaskArea,
                FSkinData->MaskPicture.get(), FMaskTop.get(), FMaskLeft.get(), FMaskRight.get(), FMaskBottom.get(),
                FFrameWidth, FFrameHeight);
  HRGN result = CreateRectRgn(FSizedMaskArea.Left, FSizedMaskArea.Top, FSizedMaskArea.Right, FSizedMaskArea.Bottom);
  // The top strip sits at the origin and the bottom strip under the sized mask area. The left and
  // right strips start at the area's top, at x 0 and at its right edge. Each part is deleted once
  // it has been ORed into the result.
  const HRGN parts[] = {StripRegion(FMaskTop.get(), 0, 0), StripRegion(FMaskBottom.get(), 0, FSizedMaskArea.Bottom),
                        StripRegion(FMaskLeft.get(), 0, FSizedMaskArea.Top),
                        StripRegion(FMaskRight.get(), FSizedMaskArea.Right, FSizedMaskArea.Top)};
  for (HRGN part : parts) {
    if (part == nullptr) continue;
    CombineRgn(result, result, part, RGN_OR);
    DeleteObject(part);
  }
  return result;
}

// Returns false only when a step ends early, which here means RepaintFrame returned false.
// Designer mode, a missing skin or an empty skin count as done.
bool TbsSkinForm::UpdateSkinFrame(bool DoArrange) {
  if (Designing() || FSkinData == nullptr || FSkinData->Empty) return true;
  const bool skinnedFrame = FSkinnable && FOwnerForm->BorderStyle() != TBorderStyle::bsNone;
  if (skinnedFrame) {
    CalcSizedGeometry();
    if (DoArrange) ArrangeObjects();
  }
  SetSkinRegion();
  // Without a region the frame is not redrawn by a region change, so it is repainted here.
  if (FRegion == nullptr && skinnedFrame && !RepaintFrame()) return false;
  // A stretched background depends on the frame's size. The form is invalidated, and every
  // windowed child that has a handle gets WM_SKIN_PARENTCHANGED.
  if (FSkinActive && FSkinData->FormInfo.StretchEffect && FOwnerForm->HandleAllocated()) {
    FOwnerForm->Invalidate();
    for (int32_t i = 0; i < FOwnerForm->ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(FOwnerForm->Controls(i)); w != nullptr && w->HandleAllocated())
        SendMessage(w->Handle(), WM_SKIN_PARENTCHANGED, 0, 0);
  }
  return true;
}

// ---- WM_SIZE ----------------------------------------------------------------------------------------

bool TbsSkinForm::HasLogo() const { return !FLogoBitMap->Empty() && !IsMDIFrame(); }

void TbsSkinForm::WMSize(TMessage& Message) {
  FMagnetLeft = FMagnetTop = FMagnetRight = FMagnetBottom = false;
  // While the window is dragged with full contents, the frame update is skipped. Only the centred
  // logo needs a repaint.
  if (FInSizeMove && FFullDrag) {
    if (HasLogo()) FOwnerForm->Invalidate();
    return PassOn(Message);
  }
  // Stops when the old handler or LeaveMaximizedWhenSized reports that the component did not
  // survive.
  if (!CallOld(Message) || !Survives([this] { LeaveMaximizedWhenSized(); })) return;
  FFrameWidth = FOwnerForm->Width();
  FFrameHeight = FOwnerForm->Height();
  // An unskinned form only repaints its frame. A skinned form below its minimum size skips the
  // update and still counts as standing; otherwise the frame is updated with arranging.
  const bool stands = !FSkinActive
                          ? RepaintFrame()
                          : FFrameWidth < GetMinWidth() || FFrameHeight < GetMinHeight() || UpdateSkinFrame(true);
  if (!stands) return;
  if (FAlphaBlend && FAlphaBlendValue != 255 && FOwnerForm->HandleAllocated()) {
    if (!RepaintFrame()) return;
    FOwnerForm->Invalidate();
  }
  // The logo is centred in the client area, so every size change moves it.
  if (HasLogo() && FOwnerForm->HandleAllocated()) FOwnerForm->Invalidate();
}

// ---- Client background and logo ---------------------------------------------------------------

void TbsSkinForm::PaintClientBackground(HDC DC) {
  // The canvas borrows the caller's DC and is detached from it before it goes out of scope.
  if (DC == nullptr || !FOwnerForm->HandleAllocated()) return;
  TRect client;
  GetClientRect(FOwnerForm->Handle(), &client);
  TCanvas c;
  c.SetHandle(DC);
  if (!FSkinActive) {
    c.Brush()->SetColor(clBtnFace);
    c.FillRect(client);
    DrawLogo(&c);
  } else if (PaintSkinBackground(&c, client)) {
    DrawLogo(&c);
  }
  c.SetHandle(nullptr);
}

// The tile: the active picture bgpictureindex names (for the MDI client,
// mdibgpictureindex first, with its own stretch settings), or the client part
// of the frame picture; an index that names no picture counts as -1. False
// when there is nothing to tile (clBtnFace then, and no logo).
bool TbsSkinForm::PaintSkinBackground(TCanvas* C, const TRect& Client, bool MDIClient) {
  const TbsSkinFormInfo& fi = FSkinData->FormInfo;
  // An index out of range, or a picture that is empty, yields nullptr, so the next choice is
  // tried.
  auto picture = [&](int32_t Index) -> TBitmap* {
    if (Index < 0 || Index >= int32_t(FSkinData->ActivePictures.size())) return nullptr;
    TBitmap* b = FSkinData->ActivePictures[size_t(Index)].get();
    return b->Empty() ? nullptr : b;
  };
  bool stretch = fi.StretchEffect;
  TbsStretchType type = fi.StretchType;
  TBitmap tile;
  // The MDI picture applies only to the MDI client. Its stretch settings replace the form's.
  if (TBitmap* mdi = MDIClient ? picture(fi.MDIBGPictureIndex) : nullptr) {
    tile.Assign(mdi);
    stretch = fi.MDIBGStretchEffect;
    type = fi.MDIBGStretchType;
  } else if (TBitmap* bg = picture(fi.BGPictureIndex)) {
    tile.Assign(bg);
  } else if (IsRectEmpty(fi.ClientRect)) {
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(Client);
    return false;
  } else {
    // The tile is a copy of the ClientRect part of the skin's main picture.
    tile.SetSize(fi.ClientRect.Width(), fi.ClientRect.Height());
    tile.Canvas()->CopyRect(TRect{0, 0, tile.Width(), tile.Height()}, FSkinData->MainPicture->Canvas(), fi.ClientRect);
  }
  // Zero sizes draw nothing but still return true, so the logo is still drawn.
  if (Client.Width() <= 0 || Client.Height() <= 0 || tile.Width() <= 0 || tile.Height() <= 0) return true;
  const int32_t tw = tile.Width(), th = tile.Height();
  if (!stretch) {
    // The loops run to the quotient inclusive, so a partial last tile covers the edge. For
    // example, a client 250 wide with a tile 100 wide places tiles at x 0, 100 and 200.
    for (int32_t i = 0; i <= Client.Width() / tw; ++i)
      for (int32_t j = 0; j <= Client.Height() / th; ++j) C->Draw(i * tw, j * th, &tile);
    return true;
  }
  // Stretching goes by the frame's outer size.
  switch (type) {
    case TbsStretchType::stFull: C->StretchDraw(TRect{0, 0, FFrameWidth, FFrameHeight}, &tile); break;
    // One column per tile width, each stretched to the frame's height. For example, a frame 250
    // wide with a tile 100 wide gives columns 0–100, 100–200 and 200–300.
    case TbsStretchType::stHorz:
      for (int32_t i = 0; i <= FFrameWidth / tw; ++i)
        C->StretchDraw(TRect{i * tw, 0, (i + 1) * tw, FFrameHeight}, &tile);
      break;
    case TbsStretchType::stVert:
      for (int32_t j = 0; j <= FFrameHeight / th; ++j)
        C->StretchDraw(TRect{0, j * th, FFrameWidth, (j + 1) * th}, &tile);
      break;
  }
  return true;
}

void TbsSkinForm::DrawLogo(TCanvas* C) {
  if (FLogoBitMap->Empty()) return;
  // For example, a client 300 wide and a logo 100 wide give x = 150 − 50 = 100. A logo wider than
  // the client is clamped to 0.
  const int32_t x = std::max(0, FOwnerForm->ClientWidth() / 2 - FLogoBitMap->Width() / 2);
  const int32_t y = std::max(0, FOwnerForm->ClientHeight() / 2 - FLogoBitMap->Height() / 2);
  // The logo's transparency is set only when it differs from LogoBitMapTransparent.
  if (FLogoBitMap->Transparent() != LogoBitMapTransparent) FLogoBitMap->SetTransparent(LogoBitMapTransparent);
  C->Draw(x, y, FLogoBitMap.get());
}

// ---- Small icon ------------------------------------------------------------------------------------

TSize TbsSkinForm::GetSmallIconSize() const {
  // A small-icon metric of 0 falls back to the caption button size.
  int32_t w = GetSystemMetrics(SM_CXSMICON), h = GetSystemMetrics(SM_CYSMICON);
  if (w == 0) w = GetSystemMetrics(SM_CXSIZE);
  if (h == 0) h = GetSystemMetrics(SM_CYSIZE);
  return TSize{w, h};
}

// The icon is built only once; a later call returns at once even if the handle stayed null.
// Sources are tried in order: the form's icon, the application's icon, then the stock application
// icon.
void TbsSkinForm::LoadSmallIcon() {
  if (FSmallIcon) return;
  FSmallIcon = std::make_unique<TIcon>();
  HICON source = nullptr;
  bool destroy = false;
  if (FOwnerForm->Icon() != nullptr && FOwnerForm->Icon()->Handle() != nullptr)
    source = FOwnerForm->Icon()->Handle();
  else if (Application != nullptr && Application->Icon() != nullptr && Application->Icon()->Handle() != nullptr)
    source = Application->Icon()->Handle();
  else
    source = LoadIcon(nullptr, IDI_APPLICATION), destroy = true;
  if (source == nullptr) return;
  const TSize s = GetSmallIconSize();
  // CopyImage makes a copy at the small size, and FSmallIcon holds that copy.
  FSmallIcon->SetHandle(static_cast<HICON>(CopyImage(source, IMAGE_ICON, s.cx, s.cy, LR_COPYFROMRESOURCE)));
  if (destroy) DestroyIcon(source);
}

void TbsSkinForm::DrawSmallIcon(TCanvas* C, int32_t X, int32_t Y) {
  LoadSmallIcon();
  if (FSmallIcon->Handle() != nullptr) DrawIconEx(C->Handle(), X, Y, FSmallIcon->Handle(), 0, 0, 0, nullptr, DI_NORMAL);
}

// ---- Alpha blending -----------------------------------------------------------------------------

void TbsSkinForm::SetLayered(bool Value) {
  if (!FOwnerForm->HandleAllocated()) return;
  const HWND h = FOwnerForm->Handle();
  // The style is written only when the layered bit actually changes.
  const intptr_t ex = GetWindowLong(h, GWL_EXSTYLE);
  const intptr_t next = Value ? (ex | WS_EX_LAYERED) : (ex & ~intptr_t(WS_EX_LAYERED));
  if (next != ex) SetWindowLong(h, GWL_EXSTYLE, next);
}

void TbsSkinForm::SetAlphaBlend(bool Value) {
  FAlphaBlend = Value;
  const TComponentState state = ComponentState();
  // While designing or loading, only the flag is recorded.
  if (state.Contains(TComponentStateItem::csDesigning) || state.Contains(TComponentStateItem::csLoading)) return;
  SetLayered(Value);
  if (Value && FOwnerForm->HandleAllocated())
    SetLayeredWindowAttributes(FOwnerForm->Handle(), 0, FAlphaBlendValue, LWA_ALPHA);
}

void TbsSkinForm::SetAlphaBlendValue(uint8_t Value) {
  FAlphaBlendValue = Value;
  // The value is always recorded, but it is applied only while blending is on and the window has a
  // handle.
  if (FAlphaBlend && FOwnerForm->HandleAllocated())
    SetLayeredWindowAttributes(FOwnerForm->Handle(), 0, Value, LWA_ALPHA);
}

void TbsSkinForm::WMShowWindow(TMessage& Message) {
  // The form's handlers of its new client size may free the component.
  if (Message.WParam != 0 && FOwnerForm->Menu() != nullptr && !Survives([this] { FOwnerForm->SetMenu(nullptr); }))
    return;
  if (!CallOld(Message)) return;
  // Showing an MDI child adds its menu item and tab; hiding it removes them.
  if (IsMDIChild() && Message.WParam != 0) {
    AddChildMenuItem();
    AddChildTab();
  } else if (IsMDIChild()) {
    RemoveChildMenuItem();
    RemoveChildTab();
  }
  if (!FOwnerForm->HandleAllocated()) return;
  // On show, the fade goes on only when HookMDIClient succeeds and, for a skinnable form,
  // FirstShow returns true.
  if (Message.WParam != 0 && (!HookMDIClient() || (FSkinnable && !FirstShow()))) return;
  // The window is made layered and fully transparent, then a 1 ms timer starts. The fade itself
  // runs from WMTimer after the show.
  if (Message.WParam != 0 && (FAlphaBlend || AlphaBlendAnimation)) {
    SetLayered(true);
    SetLayeredWindowAttributes(FOwnerForm->Handle(), 0, 0, LWA_ALPHA);
    SetTimer(FOwnerForm->Handle(), kFadeTimer, 1, nullptr);
  } else if (Message.WParam == 0 && FAlphaBlend) {
    SetLayered(false);
  }
}

void TbsSkinForm::WMTimer(TMessage& Message) {
  if (Message.WParam != kFadeTimer || !FOwnerForm->HandleAllocated()) return PassOn(Message);
  // The timer is killed first, so the fade runs once per show.
  KillTimer(FOwnerForm->Handle(), kFadeTimer);
  FadeIn();
}

namespace {

// The end of a fade the component no longer runs.
void EndFadeOf(HWND Window, uint8_t Target) {
  // The window may already be destroyed. At 255, the layered style is dropped directly, as
  // SetLayered would do.
  if (!IsWindow(Window)) return;
  SetLayeredWindowAttributes(Window, 0, Target, LWA_ALPHA);
  if (Target == 255) SetWindowLong(Window, GWL_EXSTYLE, GetWindowLong(Window, GWL_EXSTYLE) & ~intptr_t(WS_EX_LAYERED));
}

}  // namespace

// Steps of 10 whenever more than 5 ms passed, the first at once; the wait
// between them sleeps on the clock instead of spinning. A message the pump
// runs may free the component (or the form): the window, still see-through,
// takes the fade's end at once.
void TbsSkinForm::FadeIn() {
  const HWND h = FOwnerForm->Handle();
  // The target is the blend value, or 255 (opaque) when blending is off.
  const uint8_t target = FAlphaBlend ? FAlphaBlendValue : 255;
  if (AlphaBlendAnimation) {
    // If pumping messages freed the component, the saved handle still receives the final alpha.
    if (Application != nullptr && !Survives([] { Application->ProcessMessages(); })) return EndFadeOf(h, target);
    if (!FOwnerForm->HandleAllocated()) return;
    int32_t alpha = 0;
    // Starting the clock 6 ms back makes the first difference 6, which is above 5, so the first
    // step happens at once.
    uint32_t last = GetTickCount() - 6;
    while (alpha < target) {
      if (GetTickCount() - last <= 5) {
        Sleep(1);
        continue;
      }
      last = GetTickCount();
      // Alpha is clamped to the target. For a target of 200 the steps are 10, 20, …, 200, which is
      // 20 steps at least 6 ms apart; for 255 the last step goes from 250 to 255.
      alpha = std::min<int32_t>(alpha + 10, target);
      SetLayeredWindowAttributes(h, 0, uint8_t(alpha), LWA_ALPHA);
    }
  } else {
    SetLayeredWindowAttributes(h, 0, target, LWA_ALPHA);
  }
  // A fully opaque window does not need the layered style.
  if (target == 255) SetLayered(false);
}
