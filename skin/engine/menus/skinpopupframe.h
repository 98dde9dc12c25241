// The window both kinds of skinned drop-down share: a borderless, never
// activated, topmost tool window whose frame comes from the skin's
// POPUPWINDOW description (a picture stretched to the window's size with its
// corner points, an optional mask region), shown with an optional constant
// alpha and fade-in. The window counts its running handlers so that its
// owner can close it from inside one and free it only after they return.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/graphics.h"
#include "platform/vcl/controls.h"
#include "skin/engine/data/skindata.h"

class TbsSkinPopupFrameWindow : public TCustomControl {
 public:
  explicit TbsSkinPopupFrameWindow(TComponent* AOwner);
  const char* ClassName() const override { return "TbsSkinPopupFrameWindow"; }

  bool Skinned() const { return WindowDescription != nullptr; }
  bool HandlerRunning() const { return FHandlerDepth > 0; }
  bool Closed() const { return FClosed; }
  void SetClosed() { FClosed = true; }

  TPoint FrameLT, FrameRT, FrameLB, FrameRB;
  TRect ItemsArea;
  HRGN WindowRegion = nullptr;
  TBitmap* FramePicture = nullptr;
  TBitmap* FrameMask = nullptr;
  TbsSkinData* WindowSkinData = nullptr;
  TbsDataSkinPopupWindow* WindowDescription = nullptr;

 protected:
  // Takes the skin's frame when its picture is usable; Extra is a further
  // condition for the skinned look (the menus need a menu-item object).
  void TakeSkinFrame(TbsSkinData* Skin, bool Extra);
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  // The last running handler returned after the window was closed.
  virtual void HandlersReturned() {}

  // Corner points and items area moved to the window's size (the default
  // look's items area is 2 pixels in).
  void PlaceFrame();
  // The mask's region, given to the window.
  void SetSkinRegion();
  // The skinned frame at the window's size; DrawClient draws the items
  // area's part of the picture too.
  void PaintFrame(TCanvas* Cnvs, bool DrawClient);
  // Makes the window layered at Alpha.
  void SetLayeredAlpha(uint8_t Alpha);
  // Raises the alpha from 0 to Target by 10 each time more than 5 ms of the
  // clock passed; sleeps between steps.
  void FadeIn(uint8_t Target);
  // Shows the window topmost at P without activation, its size unchanged.
  void ShowTopmostAt(const TPoint& P);

 private:
  int32_t FHandlerDepth = 0;
  bool FClosed = false;
};

// Frees closed popup windows once none of their handlers runs: a message
// posted to a utility window of its own asks for the release after the
// current message is handled; a window still in a handler waits for the
// next request, which its last handler makes when it returns.
class TbsPopupReleaser {
 public:
  TbsPopupReleaser();
  ~TbsPopupReleaser();
  TbsPopupReleaser(const TbsPopupReleaser&) = delete;
  TbsPopupReleaser& operator=(const TbsPopupReleaser&) = delete;

  // W is closed (hidden by the caller) and is freed later.
  void Add(TbsSkinPopupFrameWindow* W);
  void Schedule();
  void ReleaseClosed();
  // Frees every closed window now (the owner is going).
  void FreeAll();
  int32_t PendingCount() const { return int32_t(FClosed.size()); }

 private:
  void WndProc(TMessage& Message);
  std::vector<TbsSkinPopupFrameWindow*> FClosed;
  HWND FWnd = nullptr;
};

// The skin's first menu-item object.
TbsDataSkinMenuItem* FirstMenuItemObject(TbsSkinData* Skin);
