// TImgMView: the thumbnail view. It keeps an ordered list of images, each with
// a picture stored in a file-backed list ("ILIST") and the thumbnail last
// drawn for it ("ICACHE"), loads pictures on the calling thread or through a
// pool of asynchronous I/O components, and tells its listeners (the
// multi-image I/O companion among them) about every insert and delete.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/model/containers/ielists.h"
#include "imaging/model/containers/ieresample.h"
#include "imaging/model/containers/ievirtuallist.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/ieprogress.h"
#include "imaging/model/processing/ieview.h"
#include "imaging/model/transitions/ietransitions.h"
#include "imaging/views/view/iebackground.h"
#include "imaging/views/view/ieviewcontrol.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/sets.h"
#include "platform/rtl/threads.h"
#include "platform/vcl/stdctrls.h"

class TImgIO;
class TImgMIO;
class TImgProc;
class TImgMView;

// Posted by a finished background loader to its view's window: LParam is the
// loader's serial number; the view stores the picture on its own thread.
inline constexpr uint32_t IEM_LOADERDONE = 8027;

enum class TIEStoreType : uint8_t { ietNormal, ietThumb };
enum class TIEMDisplayMode : uint8_t { mdGrid, mdSingle };
enum class TIEMStyle : uint8_t { iemsFlat, iemsACD };
enum class TIESStyle : uint8_t { iessAround, iessACD };
enum class TIEMMouseInteractItem : uint8_t { mmiScroll, mmiSelect };
using TIEMMouseInteract = Set<TIEMMouseInteractItem>;
enum class TIEMKeyInteractItem : uint8_t { mkiMoveSelected };
using TIEMKeyInteract = Set<TIEMKeyInteractItem>;
enum class TIEMultiSelectionOption : uint8_t { iemoRegion, iemoSelectOnMouseUp };
using TIEMultiSelectionOptions = Set<TIEMultiSelectionOption>;

using TIEImageIDRequestEvent = std::function<void(TObject* Sender, int32_t ID, TBitmap*& Bitmap)>;
using TIEImageIDRequestExEvent = std::function<void(TObject* Sender, int32_t ID, TIEBitmap*& Bitmap)>;
using TIEImageDrawEvent = std::function<void(TObject* Sender, int32_t idx, int32_t Left, int32_t Top, TCanvas* Canvas)>;
// ThumbRect comes in as (0, 0, cell width, cell height); the picture and
// captions then go into the rectangle the handler leaves, moved by its corner.
using TIEImageDrawEventEx =
    std::function<void(TObject* Sender, int32_t idx, int32_t Left, int32_t Top, TIEBitmap* Dest, TRect& ThumbRect)>;
using TIEImageSelectEvent = std::function<void(TObject* Sender, int32_t idx)>;
using TIEMProgressEvent = std::function<void(TObject* Sender, int32_t per, int32_t idx)>;
using TIEWrongImageEvent = std::function<void(TObject* Sender, TIEBitmap* OutBitmap, int32_t idx, bool& Handled)>;

// One caption of a cell.
class TIEMText : public TObject {
 public:
  // Position: 0 top, 1 info, 2 bottom. The font copies the view's.
  TIEMText(TImgMView* AOwner, uint8_t APosition);
  const char* ClassName() const override { return "TIEMText"; }

  WideString Text;
  std::unique_ptr<TFont> Font;
  TColor BackgroundColor = clBtnFace;
  TImgMView* Owner;
  uint8_t Position;
  // 1: a text too wide loses characters at its start; 0: at its end.
  uint8_t TruncateSide = 1;
};

// One image of the view.
struct TIEImageInfo {
  TImgMView* Owner = nullptr;
  TIEVirtualImage* Image = nullptr;   // the picture in "ILIST"
  TIEVirtualImage* Cached = nullptr;  // the drawn thumbnail in "ICACHE"
  int32_t X = 0, Y = 0;               // cell corner in content coordinates
  int32_t Row = 0, Col = 0;
  TColor BackgroundColor = clBtnFace;
  // A plain file name, or a page reference "name::page"; empty: none.
  String FileName;
  bool HasFileName = false;
  int32_t ID = -1;
  int32_t DelayTime = 0;
  std::unique_ptr<TIEMText> TopText, InfoText, BottomText;
  TRect PictureRect{0, 0, 0, 0};
};

class TImgMView : public TIEViewControl, public TIEMViewServices {
 public:
  explicit TImgMView(TComponent* AOwner);
  ~TImgMView() override;
  const char* ClassName() const override { return "TImgMView"; }

  // ---- TIEView and TIEViewControl ----
  void Assign(TPersistent*) override {}
  TBitmap* GetBitmap() override;
  TIEBitmap* GetIEBitmap() override;
  TIEBitmap* GetAlphaChannel() override { return nullptr; }
  bool HasAlphaChannel() override { return false; }
  void RemoveAlphaChannel(bool) override {}
  void LockPaint() override { ++FPaintLock; }
  int32_t UnlockPaint() override;
  int32_t UnlockPaintNoUpdate() override;
  void SetBackground(TColor Value) override;
  // The layout with the drawn thumbnails forgotten.
  void Update() override { UpdateLayout(true); }
  // Ends by resetting the last operation's kind to 0.
  void CallBitmapChangeListeners() override;

  // ---- TIEMViewServices ----
  int32_t GetImageCount() override { return static_cast<int32_t>(FImageInfo.size()); }
  void InsertImage(int32_t Index) override;
  void SetImageBitmap(int32_t Index, TIEBitmap* Bitmap) override;
  void SetImageDelayTime(int32_t Index, int32_t Milliseconds) override;
  void SetSelectedImage(int32_t Index) override;
  int32_t SelectedIndex() const override { return FSelectedItem; }
  int32_t GetLastOperation() override { return FLastOp; }
  int32_t GetLastOperationIndex() override { return FLastOpIdx; }
  int32_t GetLastOperationTarget() override { return FLastOpP1; }

  // ---- Components ----
  // Created on first use, attached to this view, never nil.
  virtual TImgMIO* GetImageMIO();
  virtual TImgProc* GetImageProc();
  virtual void SetOnProgress(const TIEProgressEvent& Handler);
  virtual TIEProgressEvent GetOnProgress() { return FOnProgress; }

  // ---- The list ----
  // False for an index outside the list.
  bool DeleteImage(int32_t Index);
  void Clear();
  void SetImageFileName(int32_t Index, const String& Name);
  String GetImageFileName(int32_t Index) const;
  int32_t GetImageDelayTime(int32_t Index) const;
  void SetImageID(int32_t Index, int32_t ID);
  int32_t GetImageID(int32_t Index) const;
  void SetChessboardStyle(int32_t Size, TBrushStyle BrushStyle);
  int32_t ChessboardSize() const { return FChessboardSize; }
  TBrushStyle ChessboardBrushStyle() const { return FChessboardBrushStyle; }
  void SetFillThumbnail(bool Value);
  bool FillThumbnail() const { return FFillThumbnail; }
  void SetImageOriginalWidth(int32_t Index, int32_t Value);
  void SetImageOriginalHeight(int32_t Index, int32_t Value);
  int32_t GetImageOriginalWidth(int32_t Index) const;
  int32_t GetImageOriginalHeight(int32_t Index) const;
  int32_t GetImageRow(int32_t Index) const;
  int32_t GetImageCol(int32_t Index) const;
  // A copy of Bitmap through SetImageBitmap; nil does nothing.
  void SetImage(int32_t Index, TBitmap* Bitmap);
  // The picture as a bitmap shared with "ILIST" (loaded first when it has
  // none), to be given back with ReleaseImageBitmap; nil outside the list.
  TIEBitmap* GetImageBitmap(int32_t Index);
  void ReleaseImageBitmap(TIEBitmap* Bitmap, bool SaveChanges);
  bool HasImagePicture(int32_t Index) const;
  // One image per page, frame or picture of the file, named "FileName::i";
  // nothing is loaded.
  void LoadFromFileOnDemand(const String& FileName);
  const TIEImageInfo* ImageInfo(int32_t Index) const;
  TIEMText* GetImageTopText(int32_t Index);
  TIEMText* GetImageInfoText(int32_t Index);
  TIEMText* GetImageBottomText(int32_t Index);
  TIEVirtualImageList* PictureList() const { return FImageList.get(); }
  TIEVirtualImageList* CacheList() const { return FCacheList.get(); }

  // ---- Selection ----
  // The selection's events fire only during a user's action; these and the
  // steps below answer false when a handler freed the view.
  bool ClearSelection();
  void DeselectAll();
  bool IsImageSelected(int32_t Index) const;
  int32_t MultiSelectedImagesCount() const { return static_cast<int32_t>(FMultiSelectedImages.size()); }
  int32_t MultiSelectedImages(int32_t Index) const;
  virtual bool DoImageSelect(int32_t Index);
  virtual bool DoImageDeselect(int32_t Index);
  virtual bool DoViewChange(int32_t Change);

  // ---- Loading ----
  // The picture of one image on this thread; false when its file failed to
  // load (the placeholder is stored then).
  bool LoadImageNow(int32_t Index);
  // True when the image has a picture or will get one in the background;
  // false when the caller must load it with LoadImageNow.
  bool QueueImage(int32_t Index);
  // Cancels queued and running background loads and waits for them, at most
  // ten rounds of 100 ms.
  virtual void StopAll();
  // Fills Bitmap with the placeholder of image Index; false when
  // OnWrongImage freed the view.
  virtual bool DrawWrongImage(TIEBitmap* Bitmap, int32_t Index);
  // The cell intersects the control's whole size at the current origin.
  bool IsImageVisible(int32_t Index) const;
  // Background loads queued and running (for tests and the benchmark).
  int32_t QueuedCount();
  int32_t RunningLoaderCount();
  bool IsQueued(int32_t Index);
  // The per-file I/O component of a page reference, and its page (0 when the
  // page text is no number, never negative).
  TImgIO* GetFileIO(const String& Name, int32_t& Page);
  // Loads one page or frame of IO's file into its working bitmap; the
  // frame's display time in milliseconds.
  int32_t LoadPage(TImgIO* IO, int32_t Page);

  // ---- Layout, scrolling, hit tests ----
  // Lays the cells out, fits the origin and the scroll bars, tells the
  // listeners and repaints; ClearCache forgets the drawn thumbnails.
  virtual void UpdateLayout(bool ClearCache);
  int32_t ViewX() const { return FViewX; }
  int32_t ViewY() const { return FViewY; }
  void GetMaxViewOrigin(int32_t& MaxX, int32_t& MaxY);
  void SetViewX(int32_t X);
  void SetViewY(int32_t Y);
  void SetViewXY(int32_t X, int32_t Y);
  // Against the client size: 0 outside, 1 partly inside, 2 wholly inside.
  int32_t GetImageVisibility(int32_t Index);
  int32_t ImageAtGridCell(int32_t Row, int32_t Col);
  // The image whose cell holds the client point, or -1.
  int32_t ImageAtPos(int32_t X, int32_t Y);
  // The caption as drawn into Width pixels with Canvas's font: shortened
  // with "..." at the side its TruncateSide names.
  static String FitCaption(TCanvas* Canvas, const TIEMText& Caption, int32_t Width);

  // ---- Painting ----
  void Paint() override;
  // Paints the client area into the back buffer's bitmap; false when a
  // handler freed the view.
  virtual bool PaintVisibleThumbnails(TBitmap* Target);
  TIEBitmap* BackBuffer() const { return FBackBuffer.get(); }

  // ---- Selection by the user, playback ----
  // The click step at a client point; Shift holds ssShift and ssCtrl.
  bool SelectAtPos(int32_t X, int32_t Y, TShiftState Shift);
  // 0 left, 1 right, 2 up, 3 down, 4 home, 5 end, 6 page down, 7 page up.
  bool MoveSelection(int32_t Direction);
  void ScrollIntoView(int32_t Index);
  void SetPlaying(bool Value);
  void PlayStep();
  int32_t PlayFrame() const { return FPlayFrame; }

  // ---- Properties ----
  TScrollStyle ScrollBars() const { return FScrollBars; }
  virtual void SetScrollBars(TScrollStyle Value);
  TIEStoreType StoreType() const { return FStoreType; }
  void SetStoreType(TIEStoreType Value);
  int32_t ThumbWidth() const { return FThumbWidth; }
  void SetThumbWidth(int32_t Value);
  int32_t ThumbHeight() const { return FThumbHeight; }
  void SetThumbHeight(int32_t Value);
  int32_t HorizBorder() const { return FHorizBorder; }
  void SetHorizBorder(int32_t Value) { SetAndUpdate(FHorizBorder, Value); }
  int32_t VertBorder() const { return FVertBorder; }
  void SetVertBorder(int32_t Value) { SetAndUpdate(FVertBorder, Value); }
  int32_t BottomGap() const { return FBottomGap; }
  void SetBottomGap(int32_t Value) { SetAndUpdate(FBottomGap, Value); }
  int32_t UpperGap() const { return FUpperGap; }
  void SetUpperGap(int32_t Value) { SetAndUpdate(FUpperGap, Value); }
  bool VisibleSelection() const { return FVisibleSelection; }
  void SetVisibleSelection(bool Value) { SetAndUpdate(FVisibleSelection, Value); }
  TIEMMouseInteract MouseInteract() const { return FMouseInteract; }
  virtual void SetMouseInteract(TIEMMouseInteract Value) { FMouseInteract = Value; }
  TIEMKeyInteract KeyInteract() const { return FKeyInteract; }
  virtual void SetKeyInteract(TIEMKeyInteract Value) { FKeyInteract = Value; }
  TIEMDisplayMode DisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TIEMDisplayMode Value);
  int32_t GridWidth() const { return FGridWidth; }
  void SetGridWidth(int32_t Value) { SetAndUpdate(FGridWidth, Value); }
  int32_t SelectionWidth() const { return FSelectionWidth; }
  void SetSelectionWidth(int32_t Value) { SetAndUpdate(FSelectionWidth, Value); }
  TColor SelectionColor() const { return FSelectionColor; }
  void SetSelectionColor(TColor Value) { SetAndUpdate(FSelectionColor, Value); }
  bool RemoveCorrupted() const { return FRemoveCorrupted; }
  void SetRemoveCorrupted(bool Value) { SetAndUpdate(FRemoveCorrupted, Value); }
  bool DrawImageBackground() const { return FDrawImageBackground; }
  void SetDrawImageBackground(bool Value) { SetAndUpdate(FDrawImageBackground, Value); }
  int32_t ImageCacheSize() const { return FImageCacheSize; }
  void SetImageCacheSize(int32_t Value);
  TIETransitionType TransitionEffect() const { return FTransitionEffect; }
  void SetTransitionEffect(TIETransitionType Value) { FTransitionEffect = Value; }
  int32_t TransitionDuration() const { return FTransitionDuration; }
  void SetTransitionDuration(int32_t Value) { FTransitionDuration = Value; }
  TIEMStyle Style() const { return FStyle; }
  void SetStyle(TIEMStyle Value) { UpdateIfChanged(FStyle, Value); }
  TIESStyle SelectionStyle() const { return FSelectionStyle; }
  void SetSelectionStyle(TIESStyle Value) { UpdateIfChanged(FSelectionStyle, Value); }
  TColor ThumbnailsBackground() const { return FThumbnailsBackground; }
  void SetThumbnailsBackground(TColor Value) { FThumbnailsBackground = Value; }
  bool EnableMultiSelect() const { return FEnableMultiSelect; }
  void SetEnableMultiSelect(bool Value) { UpdateIfChanged(FEnableMultiSelect, Value); }
  TIEMultiSelectionOptions MultiSelectionOptions() const { return FMultiSelectionOptions; }
  void SetMultiSelectionOptions(TIEMultiSelectionOptions Value) { FMultiSelectionOptions = Value; }
  int32_t ThumbnailsBorderWidth() const { return FThumbnailsBorderWidth; }
  void SetThumbnailsBorderWidth(int32_t Value) { UpdateIfChanged(FThumbnailsBorderWidth, Value); }
  TColor ThumbnailsBorderColor() const { return FThumbnailsBorderColor; }
  void SetThumbnailsBorderColor(TColor Value) { UpdateIfChanged(FThumbnailsBorderColor, Value); }
  bool ThumbnailsInternalBorder() const { return FThumbnailsInternalBorder; }
  void SetThumbnailsInternalBorder(bool Value) { UpdateIfChanged(FThumbnailsInternalBorder, Value); }
  TColor ThumbnailsInternalBorderColor() const { return FThumbnailsInternalBorderColor; }
  void SetThumbnailsInternalBorderColor(TColor Value) { UpdateIfChanged(FThumbnailsInternalBorderColor, Value); }
  TPicture* WallPaper() const { return FWallPaper.get(); }
  void SetWallPaper(TPicture* Value);
  TIEWallPaperStyle WallPaperStyle() const { return FWallPaperStyle; }
  void SetWallPaperStyle(TIEWallPaperStyle Value) { UpdateIfChanged(FWallPaperStyle, Value); }
  int32_t ThreadPoolSize() const { return FThreadPoolSize; }
  void SetThreadPoolSize(int32_t Value);
  bool EnableAlphaChannel() const { return FEnableAlphaChannel; }
  void SetEnableAlphaChannel(bool Value) { SetAndUpdate(FEnableAlphaChannel, Value); }
  TIEBackgroundStyle BackgroundStyle() const { return FBackgroundStyle; }
  void SetBackgroundStyle(TIEBackgroundStyle Value) { SetAndUpdate(FBackgroundStyle, Value); }
  TIEBackgroundStyle ThumbnailsBackgroundStyle() const { return FThumbnailsBackgroundStyle; }
  void SetThumbnailsBackgroundStyle(TIEBackgroundStyle Value) { SetAndUpdate(FThumbnailsBackgroundStyle, Value); }
  bool FlatScrollBars() const { return FFlatScrollBars; }
  void SetFlatScrollBars(bool Value);
  bool Playing() const { return FPlaying; }
  int32_t PaintLockCount() const { return FPaintLock; }
  int32_t ContentWidth() const { return FContentWidth; }
  int32_t ContentHeight() const { return FContentHeight; }
  TResampleFilter ThumbnailResampleFilter() const { return FThumbnailResampleFilter; }
  void SetThumbnailResampleFilter(TResampleFilter Value);
  TResampleFilter ThumbnailDisplayFilter() const { return FThumbnailDisplayFilter; }
  void SetThumbnailDisplayFilter(TResampleFilter Value) { FThumbnailDisplayFilter = Value; }
  TIEScrollBarParams* HScrollBarParams() const { return FHSVScrollBar.get(); }
  TIEScrollBarParams* VScrollBarParams() const { return FVSVScrollBar.get(); }
  TIETransitionEffects* TransitionEffects() const { return FTransitionEffects.get(); }
  int32_t KeepDistance() const { return FKeepDistance; }
  bool CacheThumbnails() const { return FCacheThumbnails; }
  TColor GradientEndColor() const { return FGradientEndColor; }

  // ---- Events ----
  TViewChangeEvent OnViewChange;
  TIEMProgressEvent OnDrawProgress;
  TIEWrongImageEvent OnWrongImage;
  TIEImageIDRequestEvent OnImageIDRequest;
  TIEImageIDRequestExEvent OnImageIDRequestEx;
  TIEImageDrawEvent OnImageDraw;
  TIEImageDrawEvent OnBeforeImageDraw;
  TIEImageDrawEventEx OnBeforeImageDrawEx;
  TIEProgressEvent OnIOProgress;
  TIEImageSelectEvent OnImageSelect;
  TIEImageSelectEvent OnImageDeselect;
  TNotifyEvent OnAllDisplayed;

  void Dispatch(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  // The selection step: selects Index (adding to the multi-selection in
  // multi-add mode) and tells the listeners.
  bool SelectImageInternal(int32_t Index);
  // The cell positions and the content size.
  void LayoutThumbnails();
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;

  // Writable by the interaction handlers.
  bool FMultiAdd = false;
  bool FKeepOnReclick = false;
  bool FSelectionChanged = false;
  bool FUserAction = false;
  bool FPlaying = false;
  int32_t FViewX = 0, FViewY = 0;

 private:
  struct TLoader;
  class TStarter;
  friend class TStarter;

  template <class T>
  void SetAndUpdate(T& Field, T Value) {
    Field = Value;
    Update();
  }
  template <class T>
  void UpdateIfChanged(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Update();
  }

  TIEImageInfo* Info(int32_t Index) const;
  void DropPicture(TIEImageInfo& Record);
  // The selected picture back to "ILIST" (with its changes when Save).
  void ReleaseSelectedBitmap(bool Save);
  void RecordOperation(int32_t Kind, int32_t Index);
  // The bitmap "ILIST" keeps for Bitmap under the store rule: Bitmap itself,
  // or a new bitmap (set in Owned) fitted or converted.
  TIEBitmap* StorableBitmap(TIEBitmap* Bitmap, std::unique_ptr<TIEBitmap>& Owned);
  // Load helpers.
  void SetLoaderParams(TImgIO* IO, TColor Background);
  void StoreLoaded(int32_t Index, TImgIO* IO, TIEBitmap* Picture);
  bool LoadFileNow(int32_t Index, TIEImageInfo& Record);
  void DropInvisibleQueued();
  void DropLoaders(std::vector<std::unique_ptr<TLoader>>* Freed);
  bool InQueue(int32_t Index) const;
  void EnsureStarter();
  void StopStarter();
  void FreeLoaders();
  void FreeFileIOs();
  void Wake();
  // Starter side: the next loader under the lock, nil when none may start.
  TLoader* NextLoader();
  void Launch(TLoader* Loader);
  // Worker side: the fitted thumbnail of its own picture, then the hand-off.
  void LoaderFinished(TLoader* Loader);
  // Main thread: the picture of a finished loader into the list.
  void WMLoaderDone(TMessage& Message);
  // False when OnWrongImage freed the view.
  bool FinishLoader(TLoader& Loader);
  void WMSize(TMessage& Message);
  void WMFocus(TMessage& Message);
  void WMVScroll(TMessage& Message);
  void WMHScroll(TMessage& Message);
  void WMMouseWheel(TMessage& Message);
  void WMTimer(TMessage& Message);
  void WMLButtonDblClk(TMessage& Message);
  void CMWantSpecialKey(TMessage& Message);
  // Layout and painting helpers.
  int32_t GridColumns();
  bool HasParentWindow() const;
  bool HasHorzBar() const;
  bool HasVertBar() const;
  void SetBar(int32_t Bar, int32_t ClientSize, int32_t MaxOrigin, int32_t Origin, double& Factor);
  // False when OnViewChange freed the view.
  bool LayoutRound();
  void ClearCachedThumbnails();
  static int32_t ScrollTarget(const TMessage& Message, int32_t Origin, int32_t ClientSize, int32_t Line,
                              int32_t MaxOrigin, double Factor, const TIEScrollBarParams& Params);
  // One pass over the cells; false when an image was removed and the pass
  // must start again.
  bool PaintCells(TBitmap* Target, int32_t& FirstVisible, int32_t& LastVisible, int32_t& N);
  void DropFarPictures(int32_t FirstVisible, int32_t LastVisible);
  TColor CellColor(const TIEImageInfo& Record, bool Selected) const;
  void DrawPicture(TIEBitmap* Target, TIEImageInfo& Record, const TRect& Area, TRect& Placed);
  // Answers the caption's text height (0 without text).
  int32_t DrawCaption(TCanvas* Canvas, const TIEMText& Caption, const TRect& Cell, bool Selected);
  static void Frame3D(TCanvas* Canvas, const TRect& R, TColor TopLeft, TColor BottomRight);
  static void DrawRectangles(TCanvas* Canvas, const TRect& Cell, int32_t Count, TColor Color);
  // False when a handler freed the view.
  bool DrawThumbnail(TBitmap* Target, TIEImageInfo& Record, int32_t Index, bool Selected);
  void DrawCell(TBitmap* Target, TIEBitmap* Dest, TIEImageInfo& Record, const TRect& Cell, bool Selected);
  // Selection helpers.
  bool SelectRange(int32_t From, int32_t To);
  bool SelectRegion(int32_t From, int32_t To);
  // Selects the range from the anchor A to the image at (X, Y) afresh.
  bool ReselectRange(int32_t A, int32_t X, int32_t Y);

  // State, grouped as the features use it.
  bool FMouseDownPending = false;
  std::unique_ptr<TIEBitmap> FBackBuffer;
  int32_t FViewXAtDown = 0, FViewYAtDown = 0;
  TScrollStyle FScrollBars = TScrollStyle::ssBoth;
  double FHScrollFactor = 1.0, FVScrollFactor = 1.0;
  std::unique_ptr<TIEVirtualImageList> FImageList;
  std::unique_ptr<TIEVirtualImageList> FCacheList;
  std::vector<std::unique_ptr<TIEImageInfo>> FImageInfo;
  TIEStoreType FStoreType = TIEStoreType::ietNormal;
  int32_t FThumbWidth = 100, FThumbHeight = 100, FHorizBorder = 4, FVertBorder = 4;
  int32_t FContentWidth = 0, FContentHeight = 0;
  int32_t FBottomGap = 0, FUpperGap = 0;
  TIEMDisplayMode FDisplayMode = TIEMDisplayMode::mdGrid;
  int32_t FGridWidth = 0;
  int32_t FDownX = 0, FDownY = 0, FMouseDownImage = -1, FLastDragImage = -1, FShiftAnchor = -1;
  TImgIO* FImageIO = nullptr;  // owned as a component
  int32_t FPaintLock = 0;
  bool FRemoveCorrupted = false, FDrawImageBackground = false;
  std::unique_ptr<TIEScrollBarParams> FVSVScrollBar, FHSVScrollBar;
  TResampleFilter FThumbnailResampleFilter = TResampleFilter::rfFastLinear;
  TResampleFilter FThumbnailDisplayFilter = TResampleFilter::rfNone;
  bool FDestroying = false;
  TIEMStyle FStyle = TIEMStyle::iemsACD;
  TIESStyle FSelectionStyle = TIESStyle::iessAround;
  bool FDoubleClicked = false;
  TColor FThumbnailsBackground = clBtnFace;
  int32_t FThumbnailsBorderWidth = 0;
  TColor FThumbnailsBorderColor = clBlack;
  bool FThumbnailsInternalBorder = false;
  TColor FThumbnailsInternalBorderColor = clBlack;
  bool FLayoutInProgress = false;
  bool FEnlargeSmall = true;
  bool FUseEmbeddedThumbnail = true;
  bool FEnableAlphaChannel = true;
  TIEBackgroundStyle FBackgroundStyle = TIEBackgroundStyle::iebsSolid;
  TIEBackgroundStyle FThumbnailsBackgroundStyle = TIEBackgroundStyle::iebsSolid;
  bool FFillThumbnail = true;
  int32_t FThreadPoolSize = 5;
  std::vector<std::unique_ptr<TLoader>> FLoaders;  // running loaders, under the lock
  std::deque<int32_t> FQueue;                      // under the lock
  std::unique_ptr<TStarter> FStarter;
  std::unique_ptr<TPicture> FWallPaper;
  TIEWallPaperStyle FWallPaperStyle = TIEWallPaperStyle::iewoNormal;
  int32_t FSelectedItem = -1;
  bool FVisibleSelection = true;
  int32_t FSelectionWidth = 3;
  TColor FSelectionColor = clRed;
  TIEMMouseInteract FMouseInteract{TIEMMouseInteractItem::mmiSelect};
  TIEMKeyInteract FKeyInteract{TIEMKeyInteractItem::mkiMoveSelected};
  TIEBitmap* FSelectedBitmap = nullptr;  // shared from "ILIST"
  int32_t FImageCacheSize = 10;
  bool FEnableMultiSelect = false;
  bool FSelectionDragged = false;
  TIEMultiSelectionOptions FMultiSelectionOptions;
  int32_t FPlayTimer = 0;
  bool FLoopPlayback = true;
  bool FPlayStepGuard = false;
  int32_t FPlayFrame = 0;
  TIEMDisplayMode FSavedDisplayMode = TIEMDisplayMode::mdGrid;
  int32_t FSavedSelectedItem = -1;
  int32_t FLastOp = IEMV_OP_NONE, FLastOpIdx = 0, FLastOpP1 = 0;
  std::unique_ptr<TIETransitionEffects> FTransitionEffects;
  TIETransitionType FTransitionEffect = TIETransitionType::iettNone;
  int32_t FTransitionDuration = 1000;
  TIEProgressEvent FOnProgress;
  bool FCacheThumbnails = true;
  int32_t FChessboardSize = 16;
  TBrushStyle FChessboardBrushStyle = TBrushStyle::bsSolid;
  TColor FGradientEndColor = TColor(0xFF0000);
  bool FFlatScrollBars = false;
  std::unique_ptr<TIEBitmap> FFrameNormal, FFrameSelected;
  TRect FFrameRect{0, 0, 0, 0};
  std::vector<TComponent*> FMultiIO;  // per-file I/O components, owned as components
  int32_t FKeepDistance = 15;
  bool FAllDisplayed = false;
  TImgMIO* FImageMIO = nullptr;
  TImgProc* FImageProc = nullptr;
  std::vector<int32_t> FMultiSelectedImages;

  // Background loading.
  TEvent FWake{false, false};  // auto-reset: work, or terminate
  std::atomic<HWND> FPostWindow{nullptr};
  uint64_t FNextSerial = 1;  // under the lock
  // The control's size at the last layout, for the visibility test.
  int32_t FLayoutWidth = 0, FLayoutHeight = 0;
};
