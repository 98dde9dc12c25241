/*
 * Implements the single-image view: layers holding TIEBitmaps, lazily created I/O and processing
 * components, a linked overview, lock counters and one Update pipeline that keeps extent, zoom,
 * mask and scroll bars in step with the image. Update runs SyncLayers, ApplyFitRules,
 * CheckBitmapSize, UpdateOriginAndScrollBars and UpdateExtent in that order, then marks the back
 * buffer dirty and invalidates. Bitmap is kept as the current layer's bitmap, and the methods here
 * that replace it or move its storage call CallBitmapChangeListeners so attached components
 * follow. Steps that can run user handlers go through Survives and stop when the view was freed.
 */
#include "imaging/views/view/imgview.h"

#include <algorithm>

#include "imaging/io/core/ieimgio.h"
#include "imaging/io/media/iedirectshow.h"
#include "imaging/model/pixels/iedefs.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/model/transitions/ietransitions.h"
#include "imaging/views/view/imgview_internal.h"
#include "platform/gui/canvas.h"
#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/timers.h"

// ---- Layers ----------------------------------------------------------------------------------

TIELayer::TIELayer(TImgView* AOwner, TIEBitmap* ABitmap, bool Attach) : Owner(AOwner) {
  // With Attach the layer takes ABitmap as is; OwnsBitmap keeps its default true, so FreeBitmap
  // deletes it unless a caller clears the flag.
  if (Attach) {
    Bitmap = ABitmap;
    return;
  }
  // Otherwise only the shape is copied: a new bitmap of ABitmap's size and format, not its pixels.
  Bitmap = new TIEBitmap();
  // For a model whose pixels live in a platform bitmap, a matching TBitmap is made and wrapped;
  // FreeBitmap deletes that TBitmap itself when the wrapper reports it external.
  if (ABitmap->Location() == TIELocation::ieTBitmap) {
    auto* platform = new TBitmap();
    platform->SetPixelFormat(ABitmap->GetTBitmap()->PixelFormat());
    platform->SetSize(ABitmap->Width(), ABitmap->Height());
    Bitmap->EncapsulateTBitmap(platform, true);
  } else {
    Bitmap->SetLocation(ABitmap->Location());
    Bitmap->Allocate(ABitmap->Width(), ABitmap->Height(), ABitmap->PixelFormat());
  }
}

TIELayer::~TIELayer() { FreeBitmap(); }

void TIELayer::FreeBitmap() {
  // Borrowed bitmaps (OwnsBitmap false, as SetExternalBitmap sets) and an already freed layer are
  // left alone.
  if (!OwnsBitmap || !Bitmap) return;
  // A wrapped platform bitmap the TIEBitmap treats as external is the layer's.
  TBitmap* platform = nullptr;
  // The platform pointer is read before the wrapper is deleted, since afterwards it can no longer
  // be asked for.
  if (Bitmap->Location() == TIELocation::ieTBitmap && Bitmap->TBitmapExternal()) platform = Bitmap->GetTBitmap();
  delete Bitmap;
  delete platform;
  // With Bitmap null, a second FreeBitmap (such as the destructor's) does nothing.
  Bitmap = nullptr;
}

// A Width or Height of 0 means the bitmap's own size; Width 0 over a 640-wide bitmap gives 640.
int32_t TIELayer::DisplayWidth() const { return Width != 0 ? Width : Bitmap->Width(); }
int32_t TIELayer::DisplayHeight() const { return Height != 0 ? Height : Bitmap->Height(); }

TIELayer* TImgView::GetLayer(int32_t Index) const {
  // An out-of-range index, including a negative CurrentLayer, gives nullptr instead of touching
  // the vector.
  if (Index < 0 || Index >= GetLayerCount()) return nullptr;
  return Layers[static_cast<size_t>(Index)].get();
}

// ---- Construction ----------------------------------------------------------------------------

TImgView::TImgView(TComponent* AOwner) : TIEViewControl(AOwner) {
  // With UpdateLock at 1, any Update reached during construction returns at once; UnlockUpdate at
  // the end drops it to 0 and runs the first real Update.
  UpdateLock = 1;
  auto* legacy = new TBitmap();
  legacy->SetPixelFormat(TPixelFormat::pf24bit);
  legacy->SetSize(Width(), Height());
  Bitmap = new TIEBitmap();
  Bitmap->EncapsulateTBitmap(legacy, true);
  // GetBitmap exposes this platform bitmap, and SyncLayers compares against it to take over edits
  // made on it directly.
  LegacyTBitmap = legacy;
  ExtentWidth = Bitmap->Width();
  ExtentHeight = Bitmap->Height();
  // Layer 0 attaches the view's own bitmap, so view and layer share one object and the layer owns
  // it.
  auto layer0 = std::make_unique<TIELayer>(this, Bitmap, true);
  layer0->Framed = false;
  layer0->Locked = true;
  Layers.push_back(std::move(layer0));
  CurrentLayer = 0;
  HasOwner = AOwner != nullptr;
  Transitions = std::make_unique<TIETransitionEffects>(this);
  LoadViewCursors();
  // The base SetBounds is called directly, so this class's override, which can reallocate the
  // bitmap, does not run here.
  TIEViewControl::SetBounds(Left(), Top(), 105, 105);
  SetDpi(IEDefaultDpiX, IEDefaultDpiY);
  AntsTimer = new TTimer(this);
  AntsTimer->SetEnabled(false);
  AntsTimer->SetInterval(210);
  AntsTimer->SetOnTimer([this](TObject* Sender) { AntsTick(Sender); });
  PolygonRecords.push_back(std::make_unique<TIEPolygonRecord>());
  // At design time the ants timer stays off and no back buffer is made; outside it the first
  // polygon record starts hidden.
  if (!ComponentState().Contains(TComponentStateItem::csDesigning)) {
    AntsTimer->SetEnabled(true);
    BackBuffer = std::make_unique<TBitmap>();
    BackBuffer->SetPixelFormat(TPixelFormat::pf24bit);
    PolygonRecords[0]->Visible = false;
  }
  Mask = std::make_unique<TIEMask>();
  // The mask matches the bitmap's size; CheckBitmapSize reallocates it whenever that size changes.
  Mask->Allocate(Bitmap->Width(), Bitmap->Height(), MaskBitsPerPixel);
  FWallPaper = std::make_unique<TPicture>();
  UnlockUpdate();
}

TImgView::~TImgView() {
  // The components attached to this view let go of its bitmap before it goes.
  NotifyDestroying();
  // The overview shows this view's bitmap: it gets one of its own back.
  SetLinkedOverview(nullptr);
  // A running transition is stopped before its object is destroyed.
  if (Transitions) StopTransition();
  Transitions.reset();
  // Notification nulls these fields when the components are removed first, so only ones still
  // registered here are deleted.
  delete ImageIO;
  delete ImageProc;
  BackBuffer.reset();
  // Clearing the layers frees every bitmap they own, so Bitmap and LegacyTBitmap are nulled
  // afterwards instead of being left pointing at them.
  Layers.clear();
  Bitmap = nullptr;
  LegacyTBitmap = nullptr;
}

void TImgView::Notification(TComponent* AComponent, TOperation Operation) {
  TIEViewControl::Notification(AComponent, Operation);
  // Only removals matter: a freed I/O, processing or overview component is forgotten so neither
  // the destructor nor later calls reach it.
  if (Operation != TOperation::opRemove) return;
  if (AComponent == ImageIO) ImageIO = nullptr;
  if (AComponent == ImageProc) ImageProc = nullptr;
  if (AComponent == LinkedOverview) LinkedOverview = nullptr;
}

// ---- Components ------------------------------------------------------------------------------

TImgIO* TImgView::GetImageIO() {
  // The component is owned by this view, attached to it and given the current progress handler;
  // SetOnProgress keeps that handler in step later.
  if (!ImageIO) {
    ImageIO = new TImgIO(this);
    ImageIO->SetAttachedImg(this);
    ImageIO->OnProgress = ProgressHandler;
  }
  return ImageIO;
}

TImgProc* TImgView::GetImageProc() {
  if (!ImageProc) {
    ImageProc = new TImgProc(this);
    ImageProc->SetAttachedImg(this);
    ImageProc->OnProgress = ProgressHandler;
  }
  return ImageProc;
}

void TImgView::SetOnProgress(const TIEProgressEvent& Handler) {
  // The handler is stored for components not yet created and pushed to those that exist.
  ProgressHandler = Handler;
  if (ImageIO) ImageIO->OnProgress = Handler;
  if (ImageProc) ImageProc->OnProgress = Handler;
}

// ---- The image -------------------------------------------------------------------------------

bool TImgView::IsEmpty() { return Bitmap->Width() < 2 && Bitmap->Height() < 2; }

void TImgView::FillWithBackground() {
  // Fills with the background colour, then drops any alpha channel so the result is opaque.
  Bitmap->Fill(BackgroundFillValue(Background()));
  Bitmap->RemoveAlphaChannel();
}

void TImgView::StopTransition() {
  if (Transitions && Transitions->Running) Transitions->Stop();
}

void TImgView::ClearImage() {
  StopTransition();
  // A bitmap with no format yet (ienull) gets ie24RGB; otherwise the format is kept while the
  // image shrinks to 1 x 1, which IsEmpty counts as empty.
  const TIEPixelFormat format =
      Bitmap->PixelFormat() == TIEPixelFormat::ienull ? TIEPixelFormat::ie24RGB : Bitmap->PixelFormat();
  Bitmap->Allocate(1, 1, format);
  FillWithBackground();
  Update();
}

void TImgView::SetExternalBitmap(TIEBitmap* ABitmap) {
  TIELayer* layer = CurrentLayerObject();
  if (!layer) return;
  // nil gives the layer a fresh, owned, empty bitmap in place of the external one; no Update runs
  // in this branch.
  if (!ABitmap) {
    // Listeners hold the bitmap that goes now, the view's or the caller's,
    // which the caller may free as soon as it is back.
    layer->FreeBitmap();
    layer->OwnsBitmap = true;
    layer->Bitmap = new TIEBitmap();
    Bitmap = layer->Bitmap;
    LegacyTBitmap = nullptr;
    CallBitmapChangeListeners();
    return;
  }
  // Setting the same bitmap again must not free it; a different one first frees whatever the layer
  // owned.
  if (layer->Bitmap != ABitmap) layer->FreeBitmap();
  layer->Bitmap = ABitmap;
  // The layer only borrows ABitmap: with OwnsBitmap false, FreeBitmap and the layer's destructor
  // leave it alone.
  layer->OwnsBitmap = false;
  Bitmap = ABitmap;
  // GetBitmap exposes a platform bitmap only when ABitmap keeps its pixels in one.
  LegacyTBitmap = ABitmap->Location() == TIELocation::ieTBitmap ? ABitmap->GetTBitmap() : nullptr;
  CallBitmapChangeListeners();
  Update();
}

void TImgView::SetLegacyBitmap(bool Value) {
  if (Value == LegacyBitmap) return;
  TIELayer* layer = CurrentLayerObject();
  // Leaving legacy mode moves the pixels to memory; the wrapped platform bitmap is read first and
  // deleted afterwards, but only when the current layer owns the bitmap.
  if (!Value) {
    TBitmap* platform = nullptr;
    if (Bitmap->Location() == TIELocation::ieTBitmap && Bitmap->TBitmapExternal()) platform = Bitmap->GetTBitmap();
    Bitmap->SetLocation(TIELocation::ieMemory);
    if (layer && layer->OwnsBitmap) delete platform;
    LegacyTBitmap = nullptr;
  } else {
    // Entering legacy mode moves the pixels into a platform bitmap, which GetBitmap then exposes.
    Bitmap->SetLocation(TIELocation::ieTBitmap);
    LegacyTBitmap = Bitmap->GetTBitmap();
  }
  LegacyBitmap = Value;
  CallBitmapChangeListeners();
  Update();
}

void TImgView::RemoveAlphaChannel(bool Merge) {
  // Merging happens only for an ie24RGB bitmap that has alpha; any other case just drops the alpha
  // channel.
  if (Merge && Bitmap->PixelFormat() == TIEPixelFormat::ie24RGB && Bitmap->HasAlphaChannel())
    IEMergeAlphaWithBackground(Bitmap, Background());
  else
    Bitmap->RemoveAlphaChannel();
}

void TImgView::SetBackground(TColor Value) {
  TIEViewControl::SetBackground(Value);
  // At design time the image is cleared to the new colour.
  if (ComponentState().Contains(TComponentStateItem::csDesigning)) ClearImage();
  // ImageChange is skipped when the Update's handlers freed the view.
  if (!Survives([this] { Update(); })) return;
  ImageChange();
}

void TImgView::ImageChange() { FireEvent(OnImageChange, this); }

void TImgView::DoViewChange(int32_t Change) {
  if (FireEvent(OnViewChange, this, Change)) RefreshOverview();
}

// ---- Linked overview -------------------------------------------------------------------------

void TImgView::SetLinkedOverview(TImgView* Overview) {
  // The old link is undone first: the field is cleared before the old overview is called, its
  // selection handler dropped, and it gets back a bitmap of its own.
  if (TImgView* previous = LinkedOverview) {
    LinkedOverview = nullptr;
    previous->OnSelectionChanging = nullptr;
    previous->SetExternalBitmap(nullptr);
    RemoveFreeNotification(previous);
  }
  // nil, or this view itself, only unlinks.
  if (!Overview || Overview == this) return;
  LinkedOverview = Overview;
  // Heard at once: the overview's handlers below may free it (the link then
  // goes) or this view; the set-up ends there.
  FreeNotification(Overview);
  const TComponentRef<TImgView> self(this);
  // After each overview call the set-up stops unless this view still lives and the link still
  // names Overview.
  const auto linked = [&] { return self && LinkedOverview == Overview; };
  Overview->SetAutoFit(true);
  if (!linked()) return;
  Overview->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miSelect});
  if (!linked()) return;
  Overview->SelectionBase = TIESelectionBase::iesbBitmap;
  Overview->SetSelectionOptions(
      TIESelectionOptions{TIESelectionOptionsItem::iesoMoveable, TIESelectionOptionsItem::iesoCanScroll});
  if (!linked()) return;
  // The overview borrows this view's bitmap; the unlink path above hands it a bitmap of its own
  // again.
  Overview->SetExternalBitmap(Bitmap);
  if (!linked()) return;
  // From here on, moving the overview's selection scrolls this view through
  // OverviewSelectionChanging.
  Overview->OnSelectionChanging = [this](TObject* Sender) { OverviewSelectionChanging(Sender); };
  RefreshOverview();
}

// The overview selects this view's visible area at a fixed size.
void TImgView::RefreshOverview() {
  if (!LinkedOverview || OverviewBusy) return;
  // OverviewBusy, held for this scope, breaks the loop between this refresh, which moves the
  // overview's selection, and OverviewSelectionChanging, which moves this view.
  TFlagScope busy(this, OverviewBusy, true);
  // Painting runs user handlers: a freed view or a link dropped by one ends the refresh.
  if (!RepaintNow() || !LinkedOverview) return;
  // The painted client area, from OffsetX to OffsetX + PaintWidth, is mapped to bitmap pixels, and
  // its width and height become the overview's fixed selection size.
  const int32_t x1 = ScreenToBitmapX(OffsetX), y1 = ScreenToBitmapY(OffsetY);
  const int32_t x2 = ScreenToBitmapX(OffsetX + PaintWidth), y2 = ScreenToBitmapY(OffsetY + PaintHeight);
  TImgView* overview = LinkedOverview;
  overview->FixedSelectionWidth = x2 - x1;
  overview->FixedSelectionHeight = y2 - y1;
  overview->SetSelectionAspectRatio(0);
  overview->SelectRect(x1, y1, x2, y2, 0);
}

void TImgView::OverviewSelectionChanging(TObject*) {
  if (!LinkedOverview || OverviewBusy) return;
  TFlagScope busy(this, OverviewBusy, true);
  const double z = FZoom / 100;
  // The overview's selection corner, in bitmap pixels, is scaled by this view's zoom to give the
  // origin: SelectionLeft 150 at zoom 200 gives origin X 300.
  SetViewOrigin(static_cast<int32_t>(Trunc(LinkedOverview->SelectionLeft() * z)),
                static_cast<int32_t>(Trunc(LinkedOverview->SelectionTop() * z)));
}

void TImgView::Assign(TPersistent* Source) {
  // nil clears to the background at the current size instead of emptying the bitmap.
  if (!Source) {
    FillWithBackground();
    Update();
    return;
  }
  if (auto* view = dynamic_cast<TImgView*>(Source)) {
    // From another view, pixels, background and resolution are copied; the base SetBackground is
    // used, so no Update or ImageChange runs yet.
    Bitmap->Assign(view->Bitmap);
    TIEViewControl::SetBackground(view->Background());
    SetDpi(view->GetDpiX(), view->GetDpiY());
  } else if (auto* platform = dynamic_cast<TBitmap*>(Source)) {
    Bitmap->CopyFromTBitmap(platform);
    const TIEPixelFormat format = Bitmap->PixelFormat();
    // ie1g and ie24RGB are kept; any other format is converted to ie24RGB.
    if (format != TIEPixelFormat::ie1g && format != TIEPixelFormat::ie24RGB)
      Bitmap->ConvertFormat(TIEPixelFormat::ie24RGB);
  } else {
    // Any other source changes nothing and notifies no one.
    return;
  }
  if (!Survives([this] { Update(); })) return;
  // A new picture with its own resolution: the I/O component takes it over.
  CallBitmapChangeListeners();
  ImageChange();
}

void TImgView::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  TIEViewControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  const TComponentState state = ComponentState();
  // Outside reading, loading or designing, a resize leaves the bitmap alone; in those states it is
  // reallocated to the control's size as ie24RGB and filled with the background.
  if (!state.Contains(TComponentStateItem::csReading) && !state.Contains(TComponentStateItem::csLoading) &&
      !state.Contains(TComponentStateItem::csDesigning))
    return;
  Bitmap->Allocate(Width(), Height(), TIEPixelFormat::ie24RGB);
  FillWithBackground();
  Update();
}

// ---- Locks -----------------------------------------------------------------------------------

int32_t TImgView::UnlockPaint() {
  // The count never drops below 0, so an extra unlock does no harm; reaching 0 runs Update, and a
  // view freed by it answers 0.
  if (PaintLock > 0) --PaintLock;
  if (PaintLock == 0 && !Survives([this] { Update(); })) return 0;
  return PaintLock;
}

int32_t TImgView::UnlockPaintNoUpdate() {
  if (PaintLock > 0) --PaintLock;
  return PaintLock;
}

int32_t TImgView::UnlockUpdate() {
  // Same rule as UnlockPaint, for the update lock that gates Update itself.
  if (UpdateLock > 0) --UpdateLock;
  if (UpdateLock == 0 && !Survives([this] { Update(); })) return 0;
  return UpdateLock;
}

// With neither a parent nor a parent window, a fixed 50 x 50 size stands in for the client area.
int32_t TImgView::GetViewWidth() { return HasParentWindow() ? ClientWidth() : 50; }
int32_t TImgView::GetViewHeight() { return HasParentWindow() ? ClientHeight() : 50; }
bool TImgView::HasParentWindow() { return Parent() != nullptr || ParentWindow() != nullptr; }

// ---- Layer synchronisation -------------------------------------------------------------------

void TImgView::SyncLayers() {
  // Only a view exposing a platform bitmap checks for edits made on it directly.
  if (LegacyTBitmap) {
    // Changes made on the platform bitmap itself are taken over; a bitmap
    // whose storage moved exposes its new platform bitmap.
    if (Bitmap->Location() == TIELocation::ieTBitmap && Bitmap->GetTBitmap() == LegacyTBitmap) {
      // The re-read replaces an alpha channel of the old size by a clear one;
      // an image resized that way stays opaque.
      const bool alphaResized =
          Bitmap->HasAlphaChannel() && (Bitmap->AlphaChannel()->Width() != LegacyTBitmap->Width() ||
                                        Bitmap->AlphaChannel()->Height() != LegacyTBitmap->Height());
      Bitmap->SyncFromTBitmap();
      if (alphaResized && Bitmap->HasAlphaChannel()) {
        Bitmap->AlphaChannel()->Fill(255);
        Bitmap->AlphaChannel()->SetFull(true);
      }
    } else
      LegacyTBitmap = Bitmap->Location() == TIELocation::ieTBitmap ? Bitmap->GetTBitmap() : nullptr;
  }
  // The current layer is pointed at Bitmap, which may have been replaced since the layer was made
  // current.
  if (TIELayer* layer = CurrentLayerObject()) layer->Bitmap = Bitmap;
  // The extent starts as layer 0's size; with one layer, or SyncLayerExtent off, that is the whole
  // extent.
  ExtentWidth = Layers[0]->Bitmap->Width();
  ExtentHeight = Layers[0]->Bitmap->Height();
  if (!SyncLayerExtent || Layers.size() < 2) return;
  // Otherwise width and height are maxima taken separately: layers of 300 x 100 and 200 x 400 give
  // 300 x 400.
  for (const auto& layer : Layers) {
    ExtentWidth = std::max(ExtentWidth, layer->Bitmap->Width());
    ExtentHeight = std::max(ExtentHeight, layer->Bitmap->Height());
  }
  const double fill = BackgroundFillValue(Background());
  for (const auto& layer : Layers) {
    TIEBitmap* b = layer->Bitmap;
    // Smaller layers are padded to the extent, with the pixels filled by the background fill
    // value.
    if (b->Width() != ExtentWidth || b->Height() != ExtentHeight) {
      b->AlphaChannel();
      b->Resize(ExtentWidth, ExtentHeight, fill, 0, 0, 0);
    }
    // An alpha channel still off the extent is brought to it as well, so pixels and alpha keep one
    // size.
    if (b->HasAlphaChannel()) {
      TIEBitmap* alpha = b->AlphaChannel();
      if (alpha->Width() != ExtentWidth || alpha->Height() != ExtentHeight)
        alpha->Resize(ExtentWidth, ExtentHeight, 0, 0, 0, 0);
    }
  }
}

// ---- Update ----------------------------------------------------------------------------------

bool TImgView::UpdateAllowed() {
  // Updates run only when unlocked and in a plain state: no component flags, csDesigning alone
  // with a parent window, or csFreeNotification alone; any other state blocks them.
  if (UpdateLock > 0) return false;
  const TComponentState state = ComponentState();
  const TComponentState designing{TComponentStateItem::csDesigning};
  if (state == designing && !HasParentWindow()) return false;
  return state.Empty() || state == designing || state == TComponentState{TComponentStateItem::csFreeNotification};
}

void TImgView::Update() {
  if (!UpdateAllowed()) return;
  // InUpdate is held so that WMSize, reached when bar changes resize the client, does not start a
  // nested Update.
  TFlagScope inUpdate(this, InUpdate, true);
  SyncLayers();
  // Each step that fires handlers ends the update if they freed the view.
  if (!ApplyFitRules()) return;
  CheckBitmapSize();
  // At design time origin and scroll bars are left alone.
  if (!ComponentState().Contains(TComponentStateItem::csDesigning) && !UpdateOriginAndScrollBars()) return;
  UpdateExtent();
  BackBufferDirty = true;
  FullRepaint = true;
  if (HasParentWindow()) Invalidate();
  if (LinkedOverview) {
    // The overview's own handlers run in its update.
    if (!Survives([this] { LinkedOverview->Update(); })) return;
    RefreshOverview();
  }
}

bool TImgView::ApplyFitRules() {
  // With no fit rule on, or an empty extent, the zoom stays as it is.
  if (!(FAutoFit || FAutoStretch || FAutoShrink) || ExtentWidth == 0 || ExtentHeight == 0) return true;
  // The fit zoom is limited so no zoomed side passes IEMaxZoomedSide, then the fields and
  // coordinate tables follow it.
  SetZoomFields(LimitZoom(FitRuleZoom()));
  UpdateDisplayTables();
  if (!Survives([this] { DoViewChange(1); })) return false;
  ZoomFilterCountdown = 0;
  SelectionHideCountdown = 0;
  return true;
}

void TImgView::CheckBitmapSize() {
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  // Only a change of size drops the selection points and reallocates the mask.
  if (w == LastBitmapSize.X && h == LastBitmapSize.Y) return;
  LastBitmapSize = TPoint{w, h};
  if (Selected) {
    Selected = false;
    PolygonRecords[0]->Points.clear();
  }
  Mask->Allocate(w, h, MaskBitsPerPixel);
  if (Bitmap->HasAlphaChannel()) {
    TIEBitmap* alpha = Bitmap->AlphaChannel();
    // A mismatched alpha channel is reset to fully opaque (255) at the new size, so its old values
    // are lost.
    if (alpha->Width() != w || alpha->Height() != h) {
      alpha->Allocate(w, h, TIEPixelFormat::ie8g);
      alpha->Fill(255);
      alpha->SetFull(true);
    }
  }
}

void TImgView::GiveBackUnneededBars() {
  if (FScrollBarsAlwaysVisible || !HasParentWindow() || (!HScrollShown && !VScrollShown)) return;
  // These are the client sizes without the shown bars: a 400-wide client with a 17-pixel vertical
  // bar gives 417.
  const double w = ClientWidth() + (VScrollShown ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  const double h = ClientHeight() + (HScrollShown ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  const double z = FZoom / 100;
  // If the zoomed picture still passes that area in either direction the bars stay: 300 columns at
  // zoom 150 give 450, past 417.
  if (Bitmap->Width() * z > w || Bitmap->Height() * z > h) return;
  HideScrollBar(SB_HORZ, HScrollShown);
  HideScrollBar(SB_VERT, VScrollShown);
}

bool TImgView::UpdateOriginAndScrollBars() {
  GiveBackUnneededBars();
  const TPoint viewSize{GetViewWidth(), GetViewHeight()};
  int32_t mx = 0, my = 0;
  // An origin past the new maximum is pulled back to it; only such a pull fires OnViewChange with
  // Change 0.
  MaxOrigin(mx, my);
  bool moved = false;
  if (FViewOriginX > mx) FViewOriginX = mx, moved = true;
  if (FViewOriginY > my) FViewOriginY = my, moved = true;
  if (moved && !Survives([this] { DoViewChange(0); })) return false;
  if (HasParentWindow()) {
    try {
      if (BarAllowed(SB_HORZ)) SetupScrollBar(SB_HORZ, mx, viewSize.X, FViewOriginX, HScrollFactor, HScrollShown);
      if (BarAllowed(SB_VERT)) SetupScrollBar(SB_VERT, my, viewSize.Y, FViewOriginY, VScrollFactor, VScrollShown);
    } catch (const Exception&) {
      // A failing scroll bar leaves the rest of the update to run.
    }
  }
  // Showing or hiding a bar changes the client size; if it did, one more Update runs, and
  // UpdateReentered limits that to a single nested pass.
  if ((GetViewWidth() != viewSize.X || GetViewHeight() != viewSize.Y) && !UpdateReentered) {
    TFlagScope reentered(this, UpdateReentered, true);
    return Survives([this] { Update(); });
  }
  return true;
}

// ---- Properties ------------------------------------------------------------------------------

void TImgView::SetDrawVersion(bool Value) {
  FDrawVersion = Value;
  Update();
}

void TImgView::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  Update();
}

void TImgView::SetZoomFilter(TResampleFilter Value) {
  SavedZoomFilter = Value;
  if (Value == FZoomFilter) return;
  FZoomFilter = Value;
  Update();
}

void TImgView::SetEnableAlphaChannel(bool Value) {
  FEnableAlphaChannel = Value;
  Update();
}

void TImgView::SetBackgroundStyle(TIEBackgroundStyle Value) {
  FBackgroundStyle = Value;
  if (HasParentWindow()) Invalidate();
  Update();
}

void TImgView::SetWallPaper(TPicture* Value) {
  FWallPaper->Assign(Value);
  Update();
}

void TImgView::SetWallPaperStyle(TIEWallPaperStyle Value) {
  if (Value == FWallPaperStyle) return;
  FWallPaperStyle = Value;
  Update();
}

void TImgView::SetScrollBarsAlwaysVisible(bool Value) {
  FScrollBarsAlwaysVisible = Value;
  Update();
}

void TImgView::SetAutoFit(bool Value) {
  FAutoFit = Value;
  Update();
}

void TImgView::SetAutoStretch(bool Value) {
  FAutoStretch = Value;
  Update();
}

void TImgView::SetAutoShrink(bool Value) {
  FAutoShrink = Value;
  Update();
}

void TImgView::SetCursor(TCursor Value) {
  CursorSetting = Value;
  ApplyCursor(Value);
}

void TImgView::ApplyCursor(TCursor Value) {
  // A view without an owner only records the setting; no cursor is shown.
  if (!HasOwner) return;
  TIEViewControl::SetCursor(Value);
  ShownCursor = Value;
  // The screen cursor is set at once rather than at the next mouse move.
  if (Screen) ::SetCursor(Screen->Cursors(Value));
}

// ---- Messages --------------------------------------------------------------------------------

void TImgView::Dispatch(TMessage& Message) {
  // Messages the view handles itself are routed here; all others, including mouse enter and leave,
  // go to TIEViewControl::Dispatch.
  switch (Message.Msg) {
    case WM_SIZE: WMSize(Message); return;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: WMFocus(Message); return;
    case WM_PALETTECHANGED: WMPaletteChanged(Message); return;
    case WM_HSCROLL: WMHScroll(Message); return;
    case WM_VSCROLL: WMVScroll(Message); return;
    case IEM_UPDATE: IEMUpdate(Message); return;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); return;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(Message); return;
    case CM_WANTSPECIALKEY: CMWantSpecialKey(Message); return;
    case IEM_NEWFRAME:
    case IEM_EVENT: IEMMedia(Message); return;
    default: TIEViewControl::Dispatch(Message); return;
  }
}

void TImgView::WMSize(TMessage& Message) {
  // The base handles the resize first; during the view's own Update (InUpdate set) no second
  // Update is started.
  TIEViewControl::Dispatch(Message);
  if (InUpdate) return;
  StopTransition();
  Update();
}

// No erase is done; with csOpaque set, Paint is left to cover the area.
void TImgView::WMEraseBkgnd(TMessage& Message) { Message.Result = 0; }

void TImgView::WMFocus(TMessage& Message) {
  TIEViewControl::Dispatch(Message);
  Invalidate();
}

void TImgView::WMPaletteChanged(TMessage& Message) {
  // The screen has 24 bits, so realising a palette changes nothing; only a
  // missing main form canvas asks for a repaint.
  if (!Application || !Application->MainForm()) Invalidate();
  Message.Result = 1;
}

void TImgView::IEMUpdate(TMessage&) { Update(); }

void TImgView::IEMMedia(TMessage& Message) {
  // The media object is the I/O component's; a parameter naming anything
  // else is not followed.
  TIEIOSlot* slot = ImageIO ? ImageIO->DShowParams.get() : nullptr;
  auto* media = dynamic_cast<TIEDirectShow*>(slot);
  // The LParam must equal the I/O component's connected media object; it is only compared as a
  // pointer, never dereferenced.
  if (!media || reinterpret_cast<LPARAM>(media) != Message.LParam || !media->IsConnected()) return;
  // IEM_NEWFRAME fires OnDShowNewFrame, and IEM_EVENT fires OnDShowEvent.
  FireEvent(Message.Msg == IEM_NEWFRAME ? OnDShowNewFrame : OnDShowEvent, this);
}
