// A view for tests: the view services over a TIEBitmap and a TIEMask.
#pragma once

#include <memory>
#include <vector>

#include "imaging/model/containers/iemask.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/ieview.h"

// Stands in for an image view in tests by keeping a working TIEBitmap (its own Own, or one set
// through SetExternalBitmap), a selection mask with its polygon points, and counters of Update and
// ImageChange calls. Listeners added through AddBitmapChangeListener hear NotifyChanged with
// Destroying false when the bitmap is swapped, and hear once more with Destroying true from the
// destructor. Setting Platform makes GetIEBitmap return null and GetBitmap return that platform
// bitmap, so a client has to wrap it itself. SelectPolygon sizes the mask from the current image,
// so it belongs after any bitmap swap.
class TIEFakeView : public TComponent, public TIEView, public TIEImgViewServices {
 public:
  explicit TIEFakeView(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  // Listeners hear Destroying true here, before the members go, so they can stop using this view.
  ~TIEFakeView() override { FListeners.Notify(this, true); }

  int32_t AddBitmapChangeListener(TIEBitmapChangeEvent Callback) override {
    return FListeners.Add(std::move(Callback));
  }
  void RemoveBitmapChangeListener(int32_t Handle) override { FListeners.Remove(Handle); }
  // With Platform set the view shows that platform bitmap and no TIEBitmap.
  TBitmap* GetBitmap() override { return Platform; }
  TIEBitmap* GetIEBitmap() override { return Platform ? nullptr : FCurrent; }
  // Zero is ignored, so once a DPI is set it cannot go back to its starting 0 through this setter.
  void SetDpiX(int32_t Value) override {
    if (Value != 0) DpiX = Value;
  }
  void SetDpiY(int32_t Value) override {
    if (Value != 0) DpiY = Value;
  }
  int32_t GetDpiX() const override { return DpiX; }
  int32_t GetDpiY() const override { return DpiY; }
  void ImageChange() override { ++ImageChanges; }
  void SetBackground(TColor Value) override { FBackground = Value; }
  TColor Background() const override { return FBackground; }
  TCanvas* GetCanvas() override { return nullptr; }
  void LockPaint() override { ++FLock; }
  // The lock count never drops below zero and the count left is returned: two LockPaint calls and
  // one unlock return 1. Nothing is repainted.
  int32_t UnlockPaintNoUpdate() override {
    if (FLock > 0) --FLock;
    return FLock;
  }
  void Update() override { ++Updates; }
  HWND Handle() override { return nullptr; }
  TComponent* ViewComponent() override { return this; }

  TIEMask* SelectionMask() override { return &Mask; }
  bool HasSelection() const override { return Selected; }
  // Null instead of a pointer into an empty vector when no polygon is stored; the count is then 0.
  const TPoint* GetSelectionPoints() override { return Points.empty() ? nullptr : Points.data(); }
  int32_t GetSelectionPointCount() override { return static_cast<int32_t>(Points.size()); }
  void SaveSelectionToStream(TStream* Stream) override {
    IEWriteSelectionState(Stream, Mask, Points, PolyRecord, Selected);
  }
  bool LoadSelectionFromStream(TStream* Stream) override {
    // The stored selection is read against the current image's width and height.
    return IEReadSelectionState(Stream, Mask, Points, PolyRecord, Selected, FCurrent->Width(), FCurrent->Height());
  }
  void ClearImage() override {
    // Leaves a 1x1 ie24RGB image of the background colour; the fill value puts red in the low
    // byte, then green, then blue, so pure red gives 255.
    FCurrent->Allocate(1, 1, TIEPixelFormat::ie24RGB);
    const TRGB c = ColorToTRGB(FBackground);
    FCurrent->Fill(c.r | c.g << 8 | c.b << 16);
    FCurrent->RemoveAlphaChannel();
    Update();
  }
  void SetExternalBitmap(TIEBitmap* Bitmap) override {
    // Null returns to Own; either way listeners hear of the swap before the Update counter rises.
    FCurrent = Bitmap ? Bitmap : &Own;
    NotifyChanged();
    Update();
  }

  // A polygon selection (1-bit mask of the image's size).
  void SelectPolygon(const std::vector<TPoint>& Polygon) {
    // The mask is reallocated at the current image's size with depth 1 and set to 1 inside the
    // polygon; Points keeps the polygon for GetSelectionPoints.
    Mask.Allocate(FCurrent->Width(), FCurrent->Height(), 1);
    Points = Polygon;
    Mask.FillPolygon(1, Points.data(), static_cast<int32_t>(Points.size()));
    Selected = true;
  }
  int32_t ListenerCount() const { return FListeners.Count(); }
  void NotifyChanged() { FListeners.Notify(this, false); }

  TIEBitmap Own;
  TBitmap* Platform = nullptr;
  TIEMask Mask;
  std::vector<TPoint> Points;
  // Goes through the selection stream as is; nothing else here reads it.
  int32_t PolyRecord[4] = {0, 0, 0, 0};
  bool Selected = false;
  int32_t DpiX = 0, DpiY = 0, Updates = 0, ImageChanges = 0;

 private:
  TIEBitmap* FCurrent = &Own;
  TIEBitmapChangeListeners FListeners;
  TColor FBackground = clBtnFace;
  int32_t FLock = 0;
};

// A thumbnail view for tests: images are TIEBitmap copies.
class TIEFakeMView : public TIEFakeView, public TIEMViewServices {
 public:
  using TIEFakeView::TIEFakeView;
  int32_t GetImageCount() override { return static_cast<int32_t>(Images.size()); }
  // Index is clamped to 0..count, so -5 inserts at the front and count+3 appends; Images and
  // Delays grow in step. The last operation reads as an insert only while listeners run, then goes
  // back to none while the index stays.
  void InsertImage(int32_t Index) override {
    if (Index < 0) Index = 0;
    if (Index > GetImageCount()) Index = GetImageCount();
    Images.insert(Images.begin() + Index, std::make_unique<TIEBitmap>());
    Delays.insert(Delays.begin() + Index, 0);
    FLastOp = IEMV_OP_INSERT;
    FLastIndex = Index;
    FLastTarget = -1;
    NotifyChanged();
    FLastOp = IEMV_OP_NONE;
  }
  void SetImageBitmap(int32_t Index, TIEBitmap* Bitmap) override {
    // Out-of-range indexes and a null bitmap are ignored.
    if (Bitmap && Index >= 0 && Index < GetImageCount()) Images[static_cast<size_t>(Index)]->Assign(Bitmap);
  }
  void SetImageDelayTime(int32_t Index, int32_t Milliseconds) override {
    if (Index >= 0 && Index < GetImageCount()) Delays[static_cast<size_t>(Index)] = Milliseconds;
  }
  void SetSelectedImage(int32_t Index) override {
    if (Index >= 0 && Index < GetImageCount()) FSelected = Index;
  }
  int32_t SelectedIndex() const override { return FSelected; }
  int32_t GetLastOperation() override { return FLastOp; }
  int32_t GetLastOperationIndex() override { return FLastIndex; }
  int32_t GetLastOperationTarget() override { return FLastTarget; }

  std::vector<std::unique_ptr<TIEBitmap>> Images;
  std::vector<int32_t> Delays;

 private:
  // FSelected stays -1 until SetSelectedImage gets a valid index.
  int32_t FSelected = -1, FLastOp = IEMV_OP_NONE, FLastIndex = -1, FLastTarget = -1;
};
