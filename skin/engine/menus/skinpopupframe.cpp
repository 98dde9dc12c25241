/*
 * Gives skinned popup menus their frame window and defers freeing closed ones. TakeSkinFrame takes
 * the frame picture and mask from the skin data. PlaceFrame then turns the window size into corner
 * points and the items area, and SetSkinRegion and PaintFrame use those results. Without a usable
 * skin frame, the items area is the client inset by 2. TbsPopupReleaser queues closed windows and
 * posts itself a message to delete them later; a window's WndProc counts nested handlers, and a
 * queued window is deleted only once that count is back to zero.
 */
#include "skin/engine/menus/skinpopupframe.h"

#include <algorithm>

#include "platform/gui/win_menus.h"
#include "platform/gui/win_paint.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/scopeguard.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"

// Returns the first menu-item object in SkinObjects order, or nullptr if there is none; Skin must
// not be null.
TbsDataSkinMenuItem* FirstMenuItemObject(TbsSkinData* Skin) {
  for (const auto& o : Skin->SkinObjects)
    if (auto* m = dynamic_cast<TbsDataSkinMenuItem*>(o.get())) return m;
  return nullptr;
}

namespace {

constexpr uint32_t WM_RELEASE_CLOSED = WM_USER + 1;

}  // namespace

TbsPopupReleaser::TbsPopupReleaser() {
  FWnd = AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
}

// Deletes every queued window, then destroys the hidden window, so a release message still posted
// has no receiver.
TbsPopupReleaser::~TbsPopupReleaser() {
  FreeAll();
  DeallocateHWnd(FWnd);
}

void TbsPopupReleaser::FreeAll() {
  for (TbsSkinPopupFrameWindow* w : FClosed) delete w;
  FClosed.clear();
}

// The window is marked closed before it is queued, so its own WndProc knows to report when its
// handlers return.
void TbsPopupReleaser::Add(TbsSkinPopupFrameWindow* W) {
  W->SetClosed();
  FClosed.push_back(W);
  Schedule();
}

// Deleting is deferred to a posted message so that handlers now on the stack unwind first; each
// Add posts once, and a later release may find the queue empty.
void TbsPopupReleaser::Schedule() {
  if (FWnd != nullptr) PostMessage(FWnd, WM_RELEASE_CLOSED, 0, 0);
}

void TbsPopupReleaser::ReleaseClosed() {
  std::vector<TbsSkinPopupFrameWindow*> list;
  // Swapping first lets windows go back into FClosed, or new ones join it, without changing the
  // list being walked.
  list.swap(FClosed);
  for (TbsSkinPopupFrameWindow* w : list) {
    if (w->HandlerRunning())
      FClosed.push_back(w);  // its last handler asks again when it returns
    else
      delete w;
  }
}

void TbsPopupReleaser::WndProc(TMessage& Message) {
  if (Message.Msg == WM_RELEASE_CLOSED)
    ReleaseClosed();
  else
    Message.Result = DefWindowProc(FWnd, Message.Msg, Message.WParam, Message.LParam);
}

TbsSkinPopupFrameWindow::TbsSkinPopupFrameWindow(TComponent* AOwner) : TCustomControl(AOwner) { SetVisible(false); }

// Leaves the skin fields unset, so the window stays unskinned, when the skin is null or empty, the
// picture index is -1, the picture is missing or empty, or Extra is false; the mask may still come
// back null.
void TbsSkinPopupFrameWindow::TakeSkinFrame(TbsSkinData* Skin, bool Extra) {
  if (Skin == nullptr || Skin->Empty) return;
  TbsDataSkinPopupWindow* d = &Skin->PopupWindowData;
  if (d->WindowPictureIndex == -1) return;
  TBitmap* picture = SkinActivePicture(Skin, d->WindowPictureIndex);
  if (picture == nullptr || picture->Empty() || !Extra) return;
  WindowSkinData = Skin;
  WindowDescription = d;
  FramePicture = picture;
  FrameMask = SkinActivePicture(Skin, d->MaskPictureIndex);
}

// A parentless WS_POPUP tool window; CS_DROPSHADOW is added only on XP and later.
void TbsSkinPopupFrameWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style = WS_POPUP;
  Params.ExStyle = WS_EX_TOOLWINDOW;
  Params.WndParent = nullptr;
  Params.WindowClass.style |= CS_SAVEBITS;
  if (IsWindowsXP() || IsWindowsVistaOrLater()) Params.WindowClass.style |= CS_DROPSHADOW;
}

// A command a handler runs may free the menu, and this window with it.
void TbsSkinPopupFrameWindow::WndProc(TMessage& Message) {
  // self turns null if the window is freed while handling, so the exit guard then touches no
  // member; once the outermost handler of a closed window returns, HandlersReturned runs.
  ++FHandlerDepth;
  const TComponentRef<TbsSkinPopupFrameWindow> self(this);
  auto done = ScopeExit([this, &self] {
    if (self && --FHandlerDepth == 0 && FClosed) HandlersReturned();
  });
  TCustomControl::WndProc(Message);
}

void TbsSkinPopupFrameWindow::Dispatch(TMessage& Message) {
  // Answering MA_NOACTIVATE keeps clicks on the menu from activating it.
  if (Message.Msg == WM_MOUSEACTIVATE)
    Message.Result = MA_NOACTIVATE;
  else
    TCustomControl::Dispatch(Message);
}

// Right and bottom positions are kept at their distance from the picture's far edges. With a 100
// px wide picture, RightTopPoint.X 80 and a 150 px wide window, FrameRT.X = 150 + 80 - 100 = 130,
// 20 px from the right as in the picture.
void TbsSkinPopupFrameWindow::PlaceFrame() {
  const int32_t w = Width(), h = Height();
  if (!Skinned()) {
    ItemsArea = TRect{2, 2, w - 2, h - 2};
    return;
  }
  const TbsDataSkinPopupWindow& d = *WindowDescription;
  const int32_t pw = FramePicture->Width(), ph = FramePicture->Height();
  FrameLT = d.LeftTopPoint;
  FrameRT = TPoint{w + d.RightTopPoint.X - pw, d.RightTopPoint.Y};
  FrameLB = TPoint{d.LeftBottomPoint.X, h + d.LeftBottomPoint.Y - ph};
  FrameRB = TPoint{w + d.RightBottomPoint.X - pw, h + d.RightBottomPoint.Y - ph};
  ItemsArea = TRect{d.ItemsRect.Left, d.ItemsRect.Top, w + d.ItemsRect.Right - pw, h + d.ItemsRect.Bottom - ph};
}

// Uses the points PlaceFrame computed, so PlaceFrame must run first.
void TbsSkinPopupFrameWindow::SetSkinRegion() {
  if (!Skinned() || FrameMask == nullptr || FrameMask->Empty()) return;
  const TbsDataSkinPopupWindow& d = *WindowDescription;
  HRGN rgn = nullptr;
  RegionFromSkinMask(rgn, d.LeftTopPoint, d.RightTopPoint, d.LeftBottomPoint, d.RightBottomPoint, d.ItemsRect, FrameLT,
                     FrameRT, FrameLB, FrameRB, ItemsArea, FrameMask, Width(), Height());
  // The window owns the region it is given and frees the one it replaces.
  SetWindowRgn(Handle(), rgn, true);
  WindowRegion = rgn;
}

// Needs a skinned window; the whole frame is built in a temporary bitmap and drawn in one call.
void TbsSkinPopupFrameWindow::PaintFrame(TCanvas* Cnvs, bool DrawClient) {
  const TbsDataSkinPopupWindow& d = *WindowDescription;
  TBitmap b;
  BuildWindowSkinImage(d.LeftTopPoint, d.RightTopPoint, d.LeftBottomPoint, d.RightBottomPoint, d.ItemsRect, FrameLT,
                       FrameRT, FrameLB, FrameRB, ItemsArea, &b, FramePicture,
                       TRect{0, 0, FramePicture->Width(), FramePicture->Height()}, Width(), Height(), DrawClient,
                       d.LeftStretch, d.TopStretch, d.RightStretch, d.BottomStretch, d.StretchEffect, d.StretchType);
  Cnvs->Draw(0, 0, &b);
}

void TbsSkinPopupFrameWindow::SetLayeredAlpha(uint8_t Alpha) {
  // WS_EX_LAYERED is added to the existing extended styles first, as alpha applies only to layered
  // windows.
  SetWindowLong(Handle(), GWL_EXSTYLE, GetWindowLong(Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
  SetWindowAlpha(Handle(), Alpha);
}

// Blocking on purpose: the window appears before anything else runs.
// Sleep(1) between checks keeps the loop off the processor.
void TbsSkinPopupFrameWindow::FadeIn(uint8_t Target) {
  // The alpha climbs by 10 and is capped at Target: 150 takes 15 steps, 145 ends 0 to 140 then
  // 145, and 0 sets nothing. The unsigned difference stays correct across a tick-count wrap.
  int32_t alpha = 0;
  uint32_t last = ::GetTickCount();
  while (alpha < Target) {
    const uint32_t now = ::GetTickCount();
    if (now - last > 5) {
      alpha = std::min<int32_t>(Target, alpha + 10);
      SetWindowAlpha(Handle(), uint8_t(alpha));
      last = now;
    } else {
      ::Sleep(1);
    }
  }
}

// SetBounds records the position, SetWindowPos keeps the size and shows the window topmost without
// activating it, and Update paints it at once.
void TbsSkinPopupFrameWindow::ShowTopmostAt(const TPoint& P) {
  SetBounds(P.X, P.Y, Width(), Height());
  SetWindowPos(Handle(), HWND_TOPMOST, P.X, P.Y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
  Update();
}
