// An image view carrying a layer of vector objects over the image: the
// object store (records, handles, z-order, selection, the shared bitmap pool,
// the template object), the measure units, the change notifications, and the
// layer's binary block with the undo snapshots built from it.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/views/vector/ietextc.h"
#include "imaging/views/view/imgview.h"

class TMemoryStream;
class TZCompressionStream;
struct TIEVRuler;

enum class TIEUnits : uint8_t {
  ieuPIXELS,
  ieuINCHES,
  ieuKM,
  ieuMETERS,
  ieuCENTIMETERS,
  ieuMILLIMETERS,
  ieuMICRONS,
  ieuNANOMETERS
};
extern const char* const IEVUnitNames[8];

enum class TIEVectInteractItem : uint8_t {
  viSelectionArea,
  viSelectionLength,
  viNewLine,
  viNewBox,
  viNewEllipse,
  viNewBitmap,
  viNewText,
  viEditObjects,
  viDragLength,
  viNewRuler,
  viNewPolyline,
  viNewAngle,
  viNewMemo,
  viNewLabelLine,
  viEditPolyline
};
using TIEVectInteract = Set<TIEVectInteractItem>;

// One byte; values 12 and above behave like vokNone.
using TIEVectObjectKind = uint8_t;
inline constexpr TIEVectObjectKind vokNone = 0, vokLine = 1, vokBox = 2, vokEllipse = 3, vokArc = 4, vokBitmap = 5,
                                   vokText = 6, vokRuler = 7, vokPolyline = 8, vokAngle = 9, vokMemo = 10,
                                   vokLabelLine = 11;

inline constexpr uint8_t vofSelectable = 1 << 0, vofMovable = 1 << 1, vofResizable = 1 << 2, vofVisible = 1 << 3;

// Object handles: 0 and up index the object array.
using hobj = int32_t;
inline constexpr hobj IEV_NEXT_INSERTED_OBJECT = -1;
inline constexpr hobj IEV_PREVIOUS_INSERTED_OBJECT = -2;
inline constexpr hobj IEV_ALL_SELECTED_OBJECTS = -3;
inline constexpr hobj IEV_NONE = -4;

// The 60-byte logical font record of the layer's block: five int32, eight
// flag bytes and a 32-byte face name whose bytes after the name are zero.
struct TIELogFontA {
  static constexpr size_t kSize = 60;

  int32_t Height = 0, Width = 0, Escapement = 0, Orientation = 0, Weight = 0;
  uint8_t Italic = 0, Underline = 0, StrikeOut = 0, CharSet = 0, OutPrecision = 0, ClipPrecision = 0, Quality = 0,
          PitchAndFamily = 0;
  std::array<uint8_t, 32> FaceName{};

  // The face name as Windows-1252, cut to 31 bytes.
  static TIELogFontA From(const LOGFONT& Font);
  LOGFONT ToLogFont() const;
  // Little-endian, kSize bytes.
  void WriteTo(uint8_t* Out) const;
  friend bool operator==(const TIELogFontA&, const TIELogFontA&) = default;
};

struct TIEVSoftShadow {
  bool Enabled = false;
  double Radius = 3.0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  int32_t Intensity = 100;
};

// The measure hint's text may be replaced by the handler.
using TIEVMeasureHintEvent = std::function<void(TObject* Sender, String& Text, double Value)>;
using TIEVDragLenEndEvent = std::function<void(TObject* Sender, double Value)>;
using TIEVNewObject = std::function<void(TObject* Sender, int32_t Handle)>;
// Before each step of a move or resize; the handler may change the offsets.
using TIEVObjectMoveResizeEvent =
    std::function<void(TObject* Sender, int32_t Handle, int32_t Grip, int32_t& OffsetX, int32_t& OffsetY)>;
using TIEVObjectClickEvent = std::function<void(TObject* Sender, int32_t Handle)>;

struct TIEVDPoint {
  double X = 0;
  double Y = 0;
};

// One vector object. Owned parts are values, so copying a record copies them;
// AppendObject then keeps only the parts the record's kind uses.
struct TIEVectObject {
  int32_t X1 = 0, Y1 = 0, X2 = 63, Y2 = 63;
  TIEVectObjectKind Kind = vokNone;
  int32_t Opacity = 255;
  uint8_t BeginShape = 0;
  uint8_t EndShape = 0;
  int32_t ShapeWidth = 10, ShapeHeight = 20;
  int32_t LabelBackColor = 0xFFFFFF;
  std::array<uint8_t, 2> LabelFlags{0, 1};
  TColor PenColor = clBlack;
  TPenStyle PenStyle = TPenStyle::psSolid;
  int32_t PenWidth = 1;
  TColor BrushColor = 0xFFFFFF;
  TBrushStyle BrushStyle = TBrushStyle::bsClear;
  bool ImageFill = false;
  double StartAngle = 0;
  double EndAngle = 6.283185307179586;
  int32_t BitmapIndex = -1;
  bool BitmapBorder = false;
  std::optional<String> Text;  // Windows-1252 bytes
  std::optional<TIELogFontA> Font;
  uint8_t TextAlign = 0;
  bool AutoSize = false;
  bool FixedFormat = true;
  std::vector<TIEVDPoint> CurvePoints;
  int32_t CharAngle = -10;
  std::optional<std::vector<int32_t>> CharFormatIndex;
  std::optional<TIETextFormatList> Formats;
  int32_t LineSpacing = 0;
  TColor BorderColor = 0xFFFFFF;
  TPenStyle BorderStyle = TPenStyle::psSolid;
  int32_t FixedLineHeight = 0;
  std::optional<String> NameText;  // Windows-1252 bytes
  int32_t Tag = 0;
  uint8_t Flags = vofSelectable | vofMovable | vofResizable | vofVisible;
  TIEUnits RulerUnit = TIEUnits::ieuPIXELS;
  uint8_t RulerStyle = 2;
  std::vector<TPoint> Points;
  TRect PointsBox{0, 0, 0, 0};
  bool Closed = false;
  std::vector<TPoint> ScreenPoints;
  std::array<TPoint, 3> AnglePoints{TPoint{0, 0}, TPoint{50, 0}, TPoint{50, 50}};
  TRect SavedRect{0, 0, 0, 0};
  TRect PaintBox{0, 0, 0, 0};
  int32_t PaintMargin = 0;
  TIEVSoftShadow Shadow;
};

// A pool slot: nil bitmap and count 0 when free.
struct TIEVPoolSlot {
  std::unique_ptr<TIEBitmap> Bitmap;
  int32_t Count = 0;
};

// The two hidden editors exist before the view itself is built.
class TIEVectEditors {
 protected:
  TIEVectEditors();
  std::unique_ptr<TIEEdit> FEdit;
  std::unique_ptr<TIETextControl> FMemo;
};

// "IMGLIB VECT", registered by IEVectStartup (run here when it has not).
uint32_t IEVectClipboardFormat();
// Registers the folder's clipboard formats; run from the view's constructor.
void IEVectStartup();

class TImgVect : private TIEVectEditors, public TImgView {
 public:
  explicit TImgVect(TComponent* AOwner);
  ~TImgVect() override;
  const char* ClassName() const override { return "TImgVect"; }

  // ---- Objects ----
  // nil for -3, -4, -2 with no objects, and handles at or past the count.
  TIEVectObject* ObjectOf(hobj Handle);
  int32_t ObjectCount() const { return static_cast<int32_t>(FObjects.size()); }
  const std::vector<hobj>& ZOrder() const { return FZOrder; }
  TIEVectObject& NextObject() { return FNextObject; }
  // A copy of Source keeping the parts its kind uses; on top of the z-order.
  hobj AppendObject(const TIEVectObject& Source);
  void ClearObjects();
  void CopyObjectsTo(TImgVect* Target);
  void Assign(TPersistent* Source) override;

  // ---- Selection of objects ----
  const std::vector<hobj>& Selection() const { return FSelection; }
  // Only selectable objects; no duplicate check (see IsInSelection).
  void AddToSelection(hobj Handle);
  // False when OnSelectObject freed the view.
  bool AddToSelectionNotify(hobj Handle);
  bool IsInSelection(hobj Handle) const;
  void RemoveFromSelection(hobj Handle);
  // The objects' selection; the image's own is TImgView::ClearSelection.
  void ClearSelection();
  // False when OnSelectObject freed the view.
  bool ClearSelectionAndUpdate();
  void SelectObjectsInRect(hobj Handle, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

  // ---- Bitmap pool ----
  const std::vector<TIEVPoolSlot>& BitmapPool() const { return FPool; }
  void SetObjectBitmapIndex(hobj Handle, int32_t Slot);
  void SetObjectBitmap(hobj Handle, TIEBitmap* Bitmap);
  void SetObjectIcon(hobj Handle, uint32_t IconId, int32_t Height, int32_t Width);
  void CompactBitmapPool();

  // ---- Fonts and names ----
  void SetObjectFont(hobj Handle, TFont* Font);
  String ObjectNameText(hobj Handle);
  TFontStyles ObjectFontStyle(hobj Handle);

  // ---- Measure ----
  TIEUnits MUnit() const { return FMUnit; }
  void SetMUnit(TIEUnits Value);
  double MeasureScale() const { return FMeasureScale; }
  void SetMeasureScale(double Value);
  double UnitPerPixelX() const { return FUnitPerPixelX; }
  double UnitPerPixelY() const { return FUnitPerPixelY; }
  int32_t FloatDigits() const { return FFloatDigits; }
  void SetFloatDigits(int32_t Value);
  int32_t FloatPrecision() const { return FFloatPrecision; }
  void SetFloatPrecision(int32_t Value);
  void SetDpiX(int32_t Value) override;
  void SetDpiY(int32_t Value) override;

  // ---- Drawing options ----
  virtual void SetLayeredDrawing(bool Value);
  bool LayeredDrawing() const { return FLayeredDrawing; }
  void SetZoomObjectsWidth(bool Value);
  bool ZoomObjectsWidth() const { return FZoomObjectsWidth; }
  void SetBitmapResampleFilter(TResampleFilter Value);
  TResampleFilter BitmapResampleFilter() const { return FBitmapResampleFilter; }
  void SetObjAntialias(bool Value);
  bool ObjAntialias() const { return FObjAntialias; }

  // ---- Drawing (ievect_draw.cpp, ievect_layered.cpp) ----
  // The objects over a back buffer in view coordinates, then the grips.
  void DrawLayer(TBitmap* Target);
  // Every object in z-order (Handle -1) or one; Source is the image that
  // image-filled shapes show. A layered target that is not pf24bit is
  // converted to it.
  void DrawObjects(TIEBitmap* Source, bool BitmapCoords, hobj Handle, bool Antialias, TBitmap* Target);
  // Whether the object was drawn. Layer is the scratch layer Target belongs
  // to, nil when drawing directly.
  bool DrawObject(TIEVectObject& Object, hobj Handle, bool Antialias, bool MaskPass, int32_t Scale, TIEBitmap* Layer,
                  bool MapToView, bool Clip, TBitmap* Target);
  void DrawSelectionGrips(TCanvas* Canvas);
  void DrawObjectGrips(TCanvas* Canvas, const TIEVectObject& Object);
  void DrawPolylinePoints(TCanvas* Canvas);
  // Units per bitmap pixel of any unit at the view's resolution and scale.
  double ComputeUnitPerPixelX(TIEUnits Unit);
  double ComputeUnitPerPixelY(TIEUnits Unit);
  // Set while the mouse creates, moves or resizes: bitmaps stretch unfiltered.
  bool Dragging = false;

  // ---- Hit testing and geometry (ievect_hit.cpp) ----
  // In bitmap pixels; -1 for kinds without a shape.
  double ObjectDistance(const TIEVectObject& Object, int32_t X, int32_t Y);
  // The nearest object at a bitmap point (the upper one on ties), -3 when
  // none or farther than HitDistance screen pixels.
  hobj FindObjectAt(int32_t X, int32_t Y, bool SelectableOnly, double& Distance);
  // The grip code (1 .. 9, 0 none) under a client point and the selection
  // index of its object (-4 when none).
  int32_t FindGripAt(int32_t X, int32_t Y, int32_t& SelectionIndex);
  // The selection change of a click at a client point; a press on an
  // already selected object with SelectOnMouseDown waits for the release.
  void SelectAt(TShiftState Shift, int32_t X, int32_t Y, bool OnPress);
  bool DeferredSelect() const { return FDeferredSelect; }
  void MoveObject(hobj Handle, int32_t dx, int32_t dy);
  // Grip codes as FindGripAt; KeepAspect follows the object's SavedRect.
  void ResizeObject(hobj Handle, int32_t Grip, int32_t dx, int32_t dy, bool KeepAspect);
  // X1..Y2 from the mapped points, PointsBox from the raw ones.
  void RefitPolyline(TIEVectObject& Object);
  // The union of the selected objects' ordered boxes.
  TRect SelectionBox();

  // ---- Mouse editing (ievect_mouse.cpp) ----
  // The kind being created (vokNone when none) and the grip being dragged.
  TIEVectObjectKind CreationKind() const { return FCreating; }
  int32_t HeldGrip() const { return FGrip; }
  // Ends a creation or grip drag in progress, the rubber shape removed.
  void EndMouseEditing();
  TIEVNewObject OnNewObject;
  TIEVObjectMoveResizeEvent OnObjectMoveResize;
  TIEVObjectClickEvent OnObjectClick, OnObjectDblClick, OnObjectOver;

  // ---- Measuring (ievect_measure.cpp) ----
  // At client X, Y (-1000000 for both: where the hint stands); only while the
  // hint is on.
  void DrawMeasureHint(int32_t X, int32_t Y);
  void RestoreHintBackground();
  void RefreshMeasureHint();
  double SelectionArea();
  double SelectionLength();
  bool HintOn() const { return FHintOn; }
  // Off also puts the window back under the hint.
  void SetHintOn(bool Value);
  // Reports the end of a length drag with the last value and hides the hint.
  void EndDragLength();
  TPoint HintPosition() const { return FHintPos; }
  TBitmap* HintSaved() const { return FHintSaved.get(); }
  TIEVMeasureHintEvent OnMeasureHint;
  TIEVDragLenEndEvent OnDragLenEnd;

  // ---- Changes and undo ----
  virtual void DoVectorialChanged();
  virtual void DoBeforeVectorialChanged();
  // At least 1.
  void SetObjUndoLimit(int32_t Value);
  int32_t ObjUndoLimit() const { return FObjUndoLimit; }
  void SaveUndoSnapshot();
  void ClearUndo();
  const std::vector<std::unique_ptr<TMemoryStream>>& UndoList() const { return FUndo; }

  // ---- The layer's block ----
  // Appends the block at the stream's position and leaves it at its end.
  void SaveObjectsToStream(TStream* Stream);
  // One record; a handle with no record writes every object in z-order, the
  // template writes nothing.
  void WriteObject(TZCompressionStream* Stream, hobj Handle);

  // ---- Text editing seams ----
  // ---- In-place text editing (ievect_textedit.cpp) ----
  // The editor over the edited object, styled after it at the view's zoom.
  virtual void PlaceTextEditor();
  // Starts editing the object whose handle is in TextEdit.
  void BeginTextEdit();
  // Gives the text back and hides the editor; TextEdit becomes -1.
  void EndTextEditing();
  bool IsEditingText() const { return TextEdit >= 0; }
  TNotifyEvent OnActivateTextEdit, OnDeactivateTextEdit;
  // Sender is the editor; raised before the view reacts to the key.
  TKeyEvent OnTextKeyDown;
  TIEEdit* SingleLineEditor() const { return FEdit.get(); }
  TIETextControl* MemoEditor() const { return FMemo.get(); }
  // The memo editor's own cursor-moved event (Sender is the editor).
  const TNotifyEvent& OnTextEditCursorMoved() const { return FMemo->OnCursorMoved; }
  void SetOnTextEditCursorMoved(TNotifyEvent Value) { FMemo->OnCursorMoved = std::move(Value); }

  void Update() override;
  // The objects are part of the back buffer: a repaint rebuilds it.
  void Invalidate() override;
  void SetMouseInteract(TIEMouseInteract Value) override;
  void DoViewChange(int32_t Change) override;
  void PaintBackBuffer(TBitmap* ABitmap, std::vector<uint8_t*>& Rows, const TRect& ClipRect) override;
  void Dispatch(TMessage& Message) override;

  // ---- Published fields ----
  TIEVectInteract VectInteract;
  bool ShareBitmaps = true;
  bool ObjAutoUndo = false;
  bool SelectOnMouseDown = true;
  bool HideObjects = false;
  bool EditTextOnCreate = true;
  bool MoveOutside = true;
  bool RubberBandSelect = true;
  bool CenterGrip = false;
  bool CreateCentered = false;
  bool MeasureToMouse = true;
  int32_t HitDistance = -1;
  // The objects' grips; TImgView::GripSize is the image selection's.
  int32_t GripSize = 4;
  hobj TextEdit = -1;
  double LastMeasured = 0;
  // Where the mouse was last seen over the view, in client pixels.
  TPoint LastMousePoint{0, 0};

  TNotifyEvent OnSelectObject;
  TNotifyEvent OnVectorialChanged;
  TNotifyEvent OnBeforeVectorialChanged;

 protected:
  void Paint() override;
  bool RawMousePoints() const override { return true; }
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

 private:
  // ---- Drawing ----
  struct TDrawState;
  void DrawKind(TDrawState& S);
  void DrawBox(TDrawState& S);
  void MaskRectWithBrush(TDrawState& S);
  void SetObjectBrush(TDrawState& S);
  void DrawRulerObject(TDrawState& S);
  // The ruler that Object draws between two points in the target's pixels.
  TIEVRuler RulerOf(const TIEVectObject& Object, TPoint Start, TPoint End, double Z);
  void DrawAngleObject(TDrawState& S);
  void DrawBitmapBorder(TDrawState& S);
  void DrawCenterGrip(TCanvas* Canvas, const TRect& Box);
  bool IsEditedInPlace(const TIEVectObject& Object);
  TIEBitmap* PoolImage(int32_t Index) const;
  int32_t MapX(int32_t X, bool ToView, int32_t Scale);
  int32_t MapY(int32_t Y, bool ToView, int32_t Scale);
  void DrawArcObject(TDrawState& S);
  void DrawPolylineObject(TDrawState& S);
  void DrawTextObject(TDrawState& S);
  void DrawCurvedText(TDrawState& S, LOGFONT Font);
  void DrawMemoObject(TDrawState& S);
  void DrawBitmapObject(TDrawState& S);
  bool MeetsDisplayedArea(const TRect& Box, int32_t Scale) const;
  String MeasureText(double Value) const;
  // ---- Layered drawing ----
  void DrawObjectsDirect(bool BitmapCoords, hobj Handle, TBitmap* Target);
  void DrawObjectLayered(TIEBitmap* Source, TIEVectObject& Object, hobj Handle, bool Antialias, bool ToView,
                         TBitmap* Target);
  int32_t PassCount(const TIEVectObject& Object) const;
  void PrepareLayer(TIEBitmap* Layer, int32_t Width, int32_t Height, bool Recreate);
  void FillImageFill(TIEBitmap* Source, TIEVectObject& Object, TIEBitmap* Layer, int32_t Scale, bool ToView);
  void DrawMaskPass(TIEVectObject& Object, hobj Handle, bool Antialias, int32_t Scale, TIEBitmap* Layer, bool ToView);
  TRect LayerArea(const TIEVectObject& Object, TIEBitmap* Layer) const;
  TRect DrawShadow(const TIEVectObject& Object, TIEBitmap* Layer, int32_t Scale, int32_t Passes, TRect Area);
  void BlendLayer(TIEBitmap* Layer, const TRect& Area, int32_t Scale, TBitmap* Target);
  // ---- Text editing ----
  // False when OnDeactivateTextEdit freed the view.
  bool EndTextEdit(TIEVectObject& Object);
  void PlaceSingleLineEditor(const TIEVectObject& Object);
  void PlaceMemoEditor(const TIEVectObject& Object);
  void TextEditKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void MemoEditKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void TextEditChanged(TObject* Sender);
  void MemoGrow(int32_t Delta);
  bool FDestroying = false;
  // The single-line editor's text when editing began.
  String FEditStartText;
  // ---- Mouse editing ----
  TIEVectObjectKind CreationKindOfModes() const;
  void EditObjectsDown(TShiftState Shift, int32_t X, int32_t Y);
  void ScrollAtEdge();
  // The move's and the release's own work, by the state of the drag.
  void MoveStep(TShiftState Shift, int32_t X, int32_t Y);
  void ReleaseStep(TShiftState Shift, int32_t X, int32_t Y);
  void DragCreation(TShiftState Shift, int32_t X, int32_t Y);
  void DragGrip(TShiftState Shift, int32_t X, int32_t Y);
  void DragRubberBand(TShiftState Shift, int32_t X, int32_t Y);
  void DrawRubber(TIEVectObjectKind Kind, TPoint From, TPoint To);
  void EraseRubber();
  void ShowRubber(TIEVectObjectKind Kind, TPoint From, TPoint To);
  void FinishCreation(int32_t X, int32_t Y);
  TRect NewObjectBox(int32_t X, int32_t Y) const;
  void FinishGripDrag(int32_t X, int32_t Y);
  // Creation and grip over, dragging off, repainted.
  void EndDragState();
  void EndRightButtonDrag();
  void AngleClick(TShiftState Shift, int32_t X, int32_t Y);
  void PolylineClick(TShiftState Shift, int32_t X, int32_t Y);
  // A new multi-event object from the template, its box empty.
  hobj StartGrownObject(TIEVectObjectKind Kind);
  void AddPolylinePoint(TIEVectObject& Object, TPoint P);
  // Selects a finished angle or polyline and reports it.
  void FinishGrownObject(hobj Handle);
  void DrawAngleInProgress(int32_t X, int32_t Y);
  // False when the repaint's handlers freed the view.
  bool DrawRulerInProgress(TPoint From, TPoint To);
  // The window painted afresh, for a shape drawn over it until the next move.
  // Null when the repaint's handlers freed the view.
  TCanvas* RepaintUnderLiveShape();
  void GrabPolylinePart(int32_t X, int32_t Y);
  void DragPolylinePoint(int32_t X, int32_t Y);
  void EditPolylineUp(TShiftState Shift, int32_t X, int32_t Y);
  TIEVectObject* EditedPolyline();
  void ShowEditCursor(TShiftState Shift, int32_t X, int32_t Y);
  void ShowGripCursor(int32_t X, int32_t Y);
  bool MoveStaysInside(int32_t dx, int32_t dy);
  TRect ObjectArea(const TIEVectObject& Object);
  bool SelectionDrawnArea(TRect& Area);
  void RepaintDragged(bool Drawn, const TRect& Before);
  // After a back buffer rebuild of a partial repaint: invalidates what the
  // dragged objects drew outside the painted area.
  void CoverDrawnAreas(const TRect& Painted);
  bool FCheckDrawnAreas = false;
  // ---- Hit testing ----
  int32_t GripOfObject(const TIEVectObject& Object, int32_t X, int32_t Y);
  // ---- Measuring ----
  double MeasureValue(int32_t X, int32_t Y, bool& IsArea);

  void ReleaseSlot(int32_t Slot);
  // The first free slot, appended when none.
  int32_t FreeSlot();
  // A free slot holding a copy of Bitmap, count 1.
  int32_t CopyIntoFreeSlot(TIEBitmap* Bitmap);
  void RecomputeUnits();
  void ChangeUnitsAndRepaint();
  void RepaintUnlessTemplate(hobj Handle);
  void WritePool(TStream* Stream);
  void SaveBody(TStream* Stream);
  void HandleSize(TMessage& Message);
  void HandleFocus(TMessage& Message);

  std::vector<TIEVectObject> FObjects;
  std::vector<hobj> FZOrder;
  std::vector<hobj> FSelection;
  std::vector<TIEVPoolSlot> FPool;
  TIEVectObject FNextObject;
  TIEUnits FMUnit = TIEUnits::ieuPIXELS;
  double FMeasureScale = 1.0;
  double FUnitPerPixelX = 1.0;
  double FUnitPerPixelY = 1.0;
  int32_t FFloatDigits = 2;
  int32_t FFloatPrecision = 15;
  bool FZoomObjectsWidth = true;
  TResampleFilter FBitmapResampleFilter = TResampleFilter::rfNone;
  int32_t FObjUndoLimit = 1;
  bool FObjAntialias = false;
  bool FLayeredDrawing = false;
  bool FChangePending = false;
  std::vector<std::unique_ptr<TMemoryStream>> FUndo;
  std::unique_ptr<TFont> FHintFont;
  std::unique_ptr<TBrush> FHintBrush;
  TColor FHintColor1 = 0x808080;
  TColor FHintColor2 = 0xFFFFFF;
  std::unique_ptr<TPen> FGripPen;
  std::unique_ptr<TBrush> FGripBrush;
  // The supersampled layer and the plain one.
  std::unique_ptr<TIEBitmap> FLayer1;
  std::unique_ptr<TIEBitmap> FLayer2;
  // Pass 1 of a two-pass object is being drawn.
  bool FFirstOfTwoPasses = false;
  bool FHintOn = false;
  bool FDeferredSelect = false;
  TIEVectObjectKind FCreating = vokNone;
  // Objects built over several events, -1 when none.
  hobj FAngle = -1, FPolyline = -1;
  int32_t FGrabbedPoint = -1, FGrabbedSegment = -1;
  int32_t FGrip = 0;
  bool FDoubleClickPress = false;
  bool FMoved = false;
  TPoint FCurrent{0, 0};
  TPoint FMoveTotal{0, 0};
  // The inverted shape on the window, drawn again to take it away.
  bool FRubberShown = false;
  TIEVectObjectKind FRubberKind = vokNone;
  TPoint FRubberFrom{0, 0}, FRubberTo{0, 0};
  TPoint FHintPos{0, 0};
  std::unique_ptr<TBitmap> FHintSaved;
};
