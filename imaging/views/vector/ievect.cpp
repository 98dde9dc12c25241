/*
 * Keeps the vector objects drawn over an image view, together with their z-order, the selection, a
 * template for the next inserted object, unit conversion and the in-place text editors. Objects
 * live in FObjects and are addressed by handle, which is their index there. FZOrder lists the
 * handles in drawing order. Bitmap objects hold an index into FPool, a reference-counted array of
 * slots, and every change to that index goes through ReleaseSlot, SetObjectBitmapIndex or
 * SetObjectBitmap so the counts stay right. Calls that run user handlers are wrapped in Survives,
 * and when it reports false the method returns at once without touching the view again.
 */
#include "imaging/views/vector/ievect.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/pixels/iecanvasroutines.h"
#include "imaging/model/processing/iesmallroutines.h"
#include "platform/gui/gdi.h"
#include "platform/gui/graphics.h"
#include "platform/gui/win_clipboard.h"
#include "platform/rtl/byteorder.h"
#include "platform/rtl/strings.h"

// The names are in the same order as UnitsPerInch below.
const char* const IEVUnitNames[8] = {"pixels", "inches", "km", "mt", "cm", "mm", "microns", "nanometers"};

// ================================================================================
// Start-up and the logical font record
// ================================================================================

namespace {
// Zero means the clipboard format has not been registered yet.
uint32_t VectFormat = 0;
}

// Registers the format on first use, so callers need not run IEVectStartup themselves.
uint32_t IEVectClipboardFormat() {
  if (VectFormat == 0) IEVectStartup();
  return VectFormat;
}

void IEVectStartup() {
  // Equal names give equal numbers, so running this again changes nothing.
  VectFormat = RegisterClipboardFormat("IMGLIB VECT");
  // Registers the memo's own clipboard format as well.
  IETextMemoClipboardFormat();
}

// Copies the LOGFONT field by field. The face name is converted to CP1252 and cut to at most 31
// bytes.
TIELogFontA TIELogFontA::From(const LOGFONT& Font) {
  TIELogFontA r;
  r.Height = Font.lfHeight;
  r.Width = Font.lfWidth;
  r.Escapement = Font.lfEscapement;
  r.Orientation = Font.lfOrientation;
  r.Weight = Font.lfWeight;
  r.Italic = Font.lfItalic;
  r.Underline = Font.lfUnderline;
  r.StrikeOut = Font.lfStrikeOut;
  r.CharSet = Font.lfCharSet;
  r.OutPrecision = Font.lfOutPrecision;
  r.ClipPrecision = Font.lfClipPrecision;
  r.Quality = Font.lfQuality;
  r.PitchAndFamily = Font.lfPitchAndFamily;
  const String name = UTF8ToCP1252(Font.lfFaceName);
  std::memcpy(r.FaceName.data(), name.data(), std::min<size_t>(name.size(), 31));
  return r;
}

LOGFONT TIELogFontA::ToLogFont() const {
  LOGFONT f;
  f.lfHeight = Height;
  f.lfWidth = Width;
  f.lfEscapement = Escapement;
  f.lfOrientation = Orientation;
  f.lfWeight = Weight;
  f.lfItalic = Italic;
  f.lfUnderline = Underline;
  f.lfStrikeOut = StrikeOut;
  f.lfCharSet = CharSet;
  f.lfOutPrecision = OutPrecision;
  f.lfClipPrecision = ClipPrecision;
  f.lfQuality = Quality;
  f.lfPitchAndFamily = PitchAndFamily;
  const auto* name = reinterpret_cast<const char*>(FaceName.data());
  // strnlen stops at the first zero or at the array's end, so a name with no terminator is still
  // bounded.
  f.lfFaceName = CP1252ToUTF8(std::string_view(name, strnlen(name, FaceName.size())));
  return f;
}

// Fixed layout: five little-endian int32 values at offsets 0..19, eight single-byte fields at
// 20..27, and the face name bytes from 28.
void TIELogFontA::WriteTo(uint8_t* Out) const {
  const int32_t ints[5] = {Height, Width, Escapement, Orientation, Weight};
  for (int i = 0; i < 5; ++i) PutLE32(Out + 4 * i, static_cast<uint32_t>(ints[i]));
  const uint8_t flags[8] = {Italic,       Underline,     StrikeOut, CharSet,
                            OutPrecision, ClipPrecision, Quality,   PitchAndFamily};
  std::memcpy(Out + 20, flags, 8);
  std::memcpy(Out + 28, FaceName.data(), FaceName.size());
}

// ================================================================================
// Construction
// ================================================================================

TIEVectEditors::TIEVectEditors()
    : FEdit(std::make_unique<TIEEdit>(nullptr)), FMemo(std::make_unique<TIETextControl>(nullptr)) {
  // Both editors start hidden.
  FEdit->SetVisible(false);
  FMemo->SetVisible(false);
}

TImgVect::TImgVect(TComponent* AOwner) : TImgView(AOwner) {
  // Registers the clipboard formats before anything else in the constructor.
  IEVectStartup();
  RecomputeUnits();
  FNextObject.PenColor = Canvas()->Font()->Color();
  SetObjectIcon(IEV_NEXT_INSERTED_OBJECT, IDI_HAND, 64, 64);
  // The font name is set before SetObjectFont, so the template records Arial.
  Canvas()->Font()->SetName("Arial");
  SetObjectFont(IEV_NEXT_INSERTED_OBJECT, Canvas()->Font());
  FHintFont = std::make_unique<TFont>();
  FHintFont->SetStyle(TFontStyles{TFontStyle::fsBold});
  FHintFont->SetColor(clBlack);
  FHintBrush = std::make_unique<TBrush>();
  FHintBrush->SetColor(0x60FFFF);
  FGripPen = std::make_unique<TPen>();
  FGripBrush = std::make_unique<TBrush>();
  FGripBrush->SetColor(clBlack);
  FLayer1 = std::make_unique<TIEBitmap>();
  FLayer2 = std::make_unique<TIEBitmap>();
}

TImgVect::~TImgVect() {
  // The destroying flag is set first. Text editing then ends while the objects it edits still
  // exist, before all the arrays are emptied.
  FDestroying = true;
  EndTextEditing();
  FSelection.clear();
  FObjects.clear();
  FZOrder.clear();
  FPool.clear();
  FMemo.reset();
  FEdit.reset();
  ClearUndo();
}

// ================================================================================
// Objects
// ================================================================================

TIEVectObject* TImgVect::ObjectOf(hobj Handle) {
  // Two special handles name the template object and the last appended object, or null when there
  // are no objects.
  if (Handle == IEV_NEXT_INSERTED_OBJECT) return &FNextObject;
  if (Handle == IEV_PREVIOUS_INSERTED_OBJECT) return FObjects.empty() ? nullptr : &FObjects.back();
  // Any other handle outside 0..ObjectCount()-1 gives null.
  if (Handle < 0 || Handle >= ObjectCount()) return nullptr;
  return &FObjects[static_cast<size_t>(Handle)];
}

namespace {

bool HasText(TIEVectObjectKind Kind) { return Kind == vokText || Kind == vokLabelLine; }
bool HasFont(TIEVectObjectKind Kind) { return HasText(Kind) || Kind == vokMemo || Kind == vokRuler; }
bool IsLineLike(TIEVectObjectKind Kind) {
  return Kind == vokLine || Kind == vokRuler || Kind == vokPolyline || Kind == vokLabelLine;
}

// Drops the owned parts Source's kind does not use.
TIEVectObject KindCopy(const TIEVectObject& Source) {
  TIEVectObject o = Source;
  const TIEVectObjectKind k = Source.Kind;
  o.BitmapIndex = -1;
  if (HasText(k)) {
    if (!o.Text) o.Text = String();
  } else if (k != vokMemo) {
    o.Text.reset();
  }
  if (!HasFont(k)) o.Font.reset();
  if (!HasText(k)) o.CurvePoints.clear();
  if (k == vokMemo && o.CharFormatIndex) {
    const size_t len = o.Text ? o.Text->size() : 0;
    o.CharFormatIndex->resize(len + 1, 0);
  } else if (k != vokMemo) {
    o.CharFormatIndex.reset();
    o.Formats.reset();
  }
  if (!o.NameText) o.NameText = String();
  o.ScreenPoints.clear();
  // Box-shaped kinds are normalized so that X1<=X2 and Y1<=Y2. Line-like kinds keep their
  // endpoints, whose order gives the line's direction.
  if (!IsLineLike(k)) {
    if (o.X1 > o.X2) std::swap(o.X1, o.X2);
    if (o.Y1 > o.Y2) std::swap(o.Y1, o.Y2);
  }
  if (k != vokPolyline) {
    o.Points.clear();
    o.PointsBox = TRect{0, 0, 0, 0};
  }
  return o;
}

}  // namespace

// Appends a cleaned copy of Source and returns its handle, which is the new last index. The handle
// is also added at the end of FZOrder.
hobj TImgVect::AppendObject(const TIEVectObject& Source) {
  // Source may live in the array that the append moves.
  const bool bitmap = Source.Kind == vokBitmap;
  const int32_t slot = Source.BitmapIndex;
  FObjects.push_back(KindCopy(Source));
  const hobj h = ObjectCount() - 1;
  // Takes a fresh reference to the slot, or a private copy when bitmaps are not shared.
  if (bitmap) SetObjectBitmapIndex(h, slot);
  FZOrder.push_back(h);
  return h;
}

void TImgVect::ClearObjects() {
  // Survives reports false if EndTextEditing's handlers freed this view. Nothing of the view is
  // touched after that.
  if (!Survives([this] { EndTextEditing(); })) return;
  if (ObjAutoUndo) SaveUndoSnapshot();
  FSelection.clear();
  FObjects.clear();
  FZOrder.clear();
  // The template's image becomes the first slot of a fresh pool.
  std::unique_ptr<TIEBitmap> kept;
  if (FNextObject.BitmapIndex >= 0 && FNextObject.BitmapIndex < static_cast<int32_t>(FPool.size()))
    kept = std::move(FPool[static_cast<size_t>(FNextObject.BitmapIndex)].Bitmap);
  FPool.clear();
  FNextObject.BitmapIndex = -1;
  // The pool is now empty, so the template's image goes into slot 0 as a copy. The moved-out
  // original is destroyed when kept goes out of scope.
  if (kept) SetObjectBitmap(IEV_NEXT_INSERTED_OBJECT, kept.get());
  if (!Survives([this] { DoVectorialChanged(); })) return;
  Invalidate();
}

// Appends a copy of every object to Target in drawing order, so the copies get handles 0..n-1
// there in that same order.
void TImgVect::CopyObjectsTo(TImgVect* Target) {
  // A copy of the order, so that a view may copy its objects onto itself.
  const std::vector<hobj> order = FZOrder;
  for (hobj h : order) {
    TIEVectObject o = FObjects[static_cast<size_t>(h)];
    if (o.Kind == vokBitmap && o.BitmapIndex >= 0 && o.BitmapIndex < static_cast<int32_t>(FPool.size())) {
      // The new slot starts with a count of 1, which belongs to this loop. AppendObject then adds
      // its own reference, or makes its own copy when bitmaps are not shared.
      o.BitmapIndex = Target->CopyIntoFreeSlot(FPool[static_cast<size_t>(o.BitmapIndex)].Bitmap.get());
      Target->AppendObject(o);
      // AppendObject took its own reference to the fresh slot.
      Target->ReleaseSlot(o.BitmapIndex);
    } else {
      // A bitmap object whose index is outside the pool is copied with no image.
      if (o.Kind == vokBitmap) o.BitmapIndex = -1;
      Target->AppendObject(o);
    }
  }
  Target->Invalidate();
}

void TImgVect::Assign(TPersistent* Source) {
  // The image change, the editing's end and the clearing run the caller's
  // handlers, which may free this view or the source.
  if (!Survives([&] { TImgView::Assign(Source); })) return;
  if (Source == nullptr) {
    if (!Survives([this] { EndTextEditing(); })) return;
    ClearObjects();
    return;
  }
  // The reference is checked again after the handlers run, because they may free the source view.
  const TComponentRef<TImgVect> other = dynamic_cast<TImgVect*>(Source);
  if (!other || other == this) return;
  if (!Survives([this] { EndMouseEditing(); }) || !Survives([this] { ClearObjects(); }) || !other) return;
  other->CopyObjectsTo(this);
  // The source's measure scale is copied and the unit factors are recomputed for this view's DPI.
  FMeasureScale = other->FMeasureScale;
  RecomputeUnits();
  if (!Survives([this] { DoVectorialChanged(); })) return;
  Invalidate();
}

// ================================================================================
// Selection
// ================================================================================

void TImgVect::AddToSelection(hobj Handle) {
  // The previous-inserted handle is resolved to the last index. Only objects that have
  // vofSelectable are added. Duplicates are not filtered here, so SelectObjectsInRect checks
  // membership itself.
  if (Handle == IEV_PREVIOUS_INSERTED_OBJECT) Handle = ObjectCount() - 1;
  const TIEVectObject* o = Handle >= 0 ? ObjectOf(Handle) : nullptr;
  if (o != nullptr && (o->Flags & vofSelectable) != 0) FSelection.push_back(Handle);
}

bool TImgVect::AddToSelectionNotify(hobj Handle) {
  AddToSelection(Handle);
  // Returns whatever FireEvent reports for the selection handler.
  return FireEvent(OnSelectObject, this);
}

bool TImgVect::IsInSelection(hobj Handle) const {
  return std::find(FSelection.begin(), FSelection.end(), Handle) != FSelection.end();
}

void TImgVect::RemoveFromSelection(hobj Handle) {
  auto it = std::find(FSelection.begin(), FSelection.end(), Handle);
  // The event fires only when the handle was actually in the selection.
  if (it == FSelection.end()) return;
  FSelection.erase(it);
  FireEvent(OnSelectObject, this);
}

void TImgVect::ClearSelection() {
  FSelection.clear();
  FireEvent(OnSelectObject, this);
}

bool TImgVect::ClearSelectionAndUpdate() {
  if (!Survives([this] { ClearSelection(); })) return false;
  Invalidate();
  return true;
}

// Only the all-selected handle does anything. The rectangle is normalized first, so corners
// (10,10) and (0,0) give 0,0,10,10. An object is added only if its whole normalized box lies
// inside, with the edges counted as inside.
void TImgVect::SelectObjectsInRect(hobj Handle, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  if (Handle != IEV_ALL_SELECTED_OBJECTS) return;
  const TRect r{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
  for (hobj h : FZOrder) {
    const TIEVectObject& o = FObjects[static_cast<size_t>(h)];
    const TRect b{std::min(o.X1, o.X2), std::min(o.Y1, o.Y2), std::max(o.X1, o.X2), std::max(o.Y1, o.Y2)};
    const bool inside = b.Left >= r.Left && b.Top >= r.Top && b.Right <= r.Right && b.Bottom <= r.Bottom;
    if (inside && !IsInSelection(h)) AddToSelection(h);
  }
}

// ================================================================================
// Bitmap pool
// ================================================================================

void TImgVect::ReleaseSlot(int32_t Slot) {
  // Out-of-range slots, including -1, are ignored. The last reference frees the bitmap but keeps
  // the slot as an empty hole, so other objects' indexes stay valid.
  if (Slot < 0 || Slot >= static_cast<int32_t>(FPool.size())) return;
  TIEVPoolSlot& s = FPool[static_cast<size_t>(Slot)];
  if (s.Count > 1) {
    --s.Count;
    return;
  }
  s.Bitmap.reset();
  s.Count = 0;
}

// Reuses the lowest empty slot, or appends one if there is none.
int32_t TImgVect::FreeSlot() {
  for (size_t i = 0; i < FPool.size(); ++i)
    if (!FPool[i].Bitmap) return static_cast<int32_t>(i);
  FPool.emplace_back();
  return static_cast<int32_t>(FPool.size()) - 1;
}

int32_t TImgVect::CopyIntoFreeSlot(TIEBitmap* Bitmap) {
  const int32_t slot = FreeSlot();
  TIEVPoolSlot& s = FPool[static_cast<size_t>(slot)];
  s.Bitmap = std::make_unique<TIEBitmap>();
  // Copies the bitmap's contents, so the slot never shares the caller's object. Count 1 is the
  // caller's reference.
  s.Bitmap->Assign(Bitmap);
  s.Count = 1;
  return slot;
}

void TImgVect::SetObjectBitmapIndex(hobj Handle, int32_t Slot) {
  TIEVectObject* o = ObjectOf(Handle);
  if (o == nullptr) return;
  // The old reference is dropped before the new one is checked. An invalid or empty Slot leaves
  // the object with no image.
  ReleaseSlot(o->BitmapIndex);
  o->BitmapIndex = -1;
  if (Slot < 0 || Slot >= static_cast<int32_t>(FPool.size()) || !FPool[static_cast<size_t>(Slot)].Bitmap) return;
  if (ShareBitmaps) {
    ++FPool[static_cast<size_t>(Slot)].Count;
    o->BitmapIndex = Slot;
  } else {
    o->BitmapIndex = CopyIntoFreeSlot(FPool[static_cast<size_t>(Slot)].Bitmap.get());
  }
}

void TImgVect::SetObjectBitmap(hobj Handle, TIEBitmap* Bitmap) {
  TIEVectObject* o = ObjectOf(Handle);
  if (o == nullptr) return;
  ReleaseSlot(o->BitmapIndex);
  o->BitmapIndex = -1;
  if (Bitmap == nullptr) return;
  if (ShareBitmaps) {
    // Searches from the highest slot down and reuses the first equal image, adding one to its
    // count instead of storing a copy.
    for (int32_t i = static_cast<int32_t>(FPool.size()) - 1; i >= 0; --i) {
      TIEVPoolSlot& s = FPool[static_cast<size_t>(i)];
      if (s.Bitmap && BitmapsEqual(s.Bitmap.get(), Bitmap)) {
        ++s.Count;
        o->BitmapIndex = i;
        return;
      }
    }
  }
  o->BitmapIndex = CopyIntoFreeSlot(Bitmap);
}

// Renders the system icon into a 24-bit bitmap of Width by Height and gives it to the object. If
// LoadIcon fails, the blank bitmap is used.
void TImgVect::SetObjectIcon(hobj Handle, uint32_t IconId, int32_t Height, int32_t Width) {
  TBitmap art;
  art.SetPixelFormat(TPixelFormat::pf24bit);
  art.SetSize(Width, Height);
  if (HICON icon = LoadIcon(nullptr, IconId))
    DrawIconEx(art.Canvas()->Handle(), 0, 0, icon, Width, Height, 0, nullptr, DI_NORMAL);
  TIEBitmap image;
  image.CopyFromTBitmap(&art);
  SetObjectBitmap(Handle, &image);
  RepaintUnlessTemplate(Handle);
}

// Removes the empty slots. renumber maps each old index to its new one, with -1 for a hole. For
// example, pool [A, hole, B] becomes [A, B] with renumber {0, -1, 1}.
void TImgVect::CompactBitmapPool() {
  std::vector<int32_t> renumber(FPool.size(), -1);
  std::vector<TIEVPoolSlot> kept;
  for (size_t i = 0; i < FPool.size(); ++i) {
    if (!FPool[i].Bitmap) continue;
    renumber[i] = static_cast<int32_t>(kept.size());
    kept.push_back(std::move(FPool[i]));
  }
  FPool = std::move(kept);
  auto move = [&renumber](TIEVectObject& o) {
    if (o.BitmapIndex >= 0 && o.BitmapIndex < static_cast<int32_t>(renumber.size()))
      o.BitmapIndex = renumber[static_cast<size_t>(o.BitmapIndex)];
  };
  // Only the template and the objects in FZOrder are renumbered. An index that pointed at a hole
  // becomes -1.
  move(FNextObject);
  for (hobj h : FZOrder) move(FObjects[static_cast<size_t>(h)]);
}

// ================================================================================
// Fonts and names
// ================================================================================

void TImgVect::SetObjectFont(hobj Handle, TFont* Font) {
  TIEVectObject* o = ObjectOf(Handle);
  if (o == nullptr || Font == nullptr) return;
  LOGFONT lf;
  // Reads the font's logical description from its handle. The pen colour is taken from the font
  // colour.
  GetObject(Font->Handle(), sizeof(LOGFONT), &lf);
  o->Font = TIELogFontA::From(lf);
  o->PenColor = Font->Color();
  RepaintUnlessTemplate(Handle);
}

String TImgVect::ObjectNameText(hobj Handle) {
  const TIEVectObject* o = ObjectOf(Handle);
  // An object that is missing, or that has no name, gives an empty string.
  return o != nullptr && o->NameText ? *o->NameText : String();
}

TFontStyles TImgVect::ObjectFontStyle(hobj Handle) {
  const TIEVectObject* o = ObjectOf(Handle);
  if (o == nullptr || !o->Font) return {};
  const LOGFONT lf = o->Font->ToLogFont();
  return IELogFontStyles(&lf);
}

void TImgVect::RepaintUnlessTemplate(hobj Handle) {
  if (Handle != IEV_NEXT_INSERTED_OBJECT) Invalidate();
}

// ================================================================================
// Measure units and drawing options
// ================================================================================

namespace {
// Units per inch, for every unit but pixels.
constexpr double UnitsPerInch[8] = {1, 1, 2.54 / 100000, 2.54 / 100, 2.54, 25.4, 25400, 25400000};

// Returns how many of Unit one pixel spans. Dpi is clamped to at least 1 to avoid a division by
// zero. For centimetres at 96 dpi and a scale of 1: 2.54 / 96, about 0.0265 cm per pixel.
double UnitPerPixel(TIEUnits Unit, int32_t Dpi, double Scale) {
  if (Unit == TIEUnits::ieuPIXELS) return 1.0;
  return 1.0 / std::max(Dpi, 1) * UnitsPerInch[static_cast<size_t>(Unit)] * Scale;
}
}  // namespace

void TImgVect::RecomputeUnits() {
  FUnitPerPixelX = ComputeUnitPerPixelX(FMUnit);
  FUnitPerPixelY = ComputeUnitPerPixelY(FMUnit);
  // The measure hint is refreshed so its text shows the new factors.
  RefreshMeasureHint();
}

double TImgVect::ComputeUnitPerPixelX(TIEUnits Unit) { return UnitPerPixel(Unit, GetDpiX(), FMeasureScale); }

double TImgVect::ComputeUnitPerPixelY(TIEUnits Unit) { return UnitPerPixel(Unit, GetDpiY(), FMeasureScale); }

void TImgVect::ChangeUnitsAndRepaint() {
  RecomputeUnits();
  Invalidate();
}

void TImgVect::SetMUnit(TIEUnits Value) {
  FMUnit = Value;
  FNextObject.RulerUnit = Value;
  RecomputeUnits();
}

void TImgVect::SetMeasureScale(double Value) {
  FMeasureScale = Value;
  ChangeUnitsAndRepaint();
}

void TImgVect::SetFloatDigits(int32_t Value) {
  FFloatDigits = Value;
  RecomputeUnits();
}

void TImgVect::SetFloatPrecision(int32_t Value) {
  FFloatPrecision = Value;
  RecomputeUnits();
}

void TImgVect::SetDpiX(int32_t Value) {
  TImgView::SetDpiX(Value);
  ChangeUnitsAndRepaint();
}

void TImgVect::SetDpiY(int32_t Value) {
  TImgView::SetDpiY(Value);
  ChangeUnitsAndRepaint();
}

void TImgVect::SetLayeredDrawing(bool Value) {
  FLayeredDrawing = Value;
  Invalidate();
}

void TImgVect::SetZoomObjectsWidth(bool Value) {
  FZoomObjectsWidth = Value;
  Invalidate();
}

void TImgVect::SetBitmapResampleFilter(TResampleFilter Value) {
  FBitmapResampleFilter = Value;
  Invalidate();
}

void TImgVect::SetObjAntialias(bool Value) {
  if (FObjAntialias == Value) return;
  FObjAntialias = Value;
  Invalidate();
}

// ================================================================================
// Changes
// ================================================================================

void TImgVect::DoVectorialChanged() {
  // Clears the pending flag so that the next DoBeforeVectorialChanged fires its event again.
  FChangePending = false;
  FireEvent(OnVectorialChanged, this);
}

void TImgVect::DoBeforeVectorialChanged() {
  // An undo snapshot is saved on every call. The before-event fires only on the first call of a
  // pending change. If FireEvent reports false, the flag stays clear.
  if (ObjAutoUndo) SaveUndoSnapshot();
  if (!FChangePending && !FireEvent(OnBeforeVectorialChanged, this)) return;
  FChangePending = true;
}

// ================================================================================
// Overridden view slots
// ================================================================================

void TImgVect::Update() {
  if (!Survives([this] { TImgView::Update(); })) return;
  PlaceTextEditor();
}

void TImgVect::Invalidate() {
  // Marks the back buffer for rebuilding before the base view repaints.
  BackBufferDirty = true;
  TImgView::Invalidate();
}

void TImgVect::Paint() {
  if (!Survives([this] { TImgView::Paint(); })) return;
  // The paint covered the hint: nothing of it is left to restore.
  if (FHintSaved) FHintSaved->SetWidth(1);
  // The measure hint is drawn again only while SelectionHideCountdown is zero.
  if (SelectionHideCountdown == 0) DrawMeasureHint(LastMousePoint.X, LastMousePoint.Y);
}

void TImgVect::SetMouseInteract(TIEMouseInteract Value) {
  TImgView::SetMouseInteract(Value);
  // An empty interaction set leaves the vector modes as they are.
  if (Value.Empty()) return;
  // The view's own modes take the mouse: only the two measure modes stay.
  for (int32_t bit = 2; bit <= 14; ++bit) VectInteract.Exclude(static_cast<TIEVectInteractItem>(bit));
  EndMouseEditing();
}

void TImgVect::DoViewChange(int32_t Change) {
  if (!Survives([&] { TImgView::DoViewChange(Change); })) return;
  // The editor follows its object through scrolls and zooms. Moved, not
  // ended and started again: a new start would put the caret back at the
  // text's start and forget the text that Escape returns to.
  PlaceTextEditor();
}

void TImgVect::HandleSize(TMessage& Message) {
  // A resize ends any mouse edit, then moves the text editor to its object's new place.
  if (!Survives([&] { TImgView::Dispatch(Message); }) || !Survives([this] { EndMouseEditing(); })) return;
  PlaceTextEditor();
}

void TImgVect::HandleFocus(TMessage& Message) {
  if (!Survives([&] { TImgView::Dispatch(Message); })) return;
  Invalidate();
  // Only a gained focus while text is being edited goes further. It passes the focus to the memo
  // for memo objects and to the single-line edit otherwise.
  if (Message.Msg != WM_SETFOCUS || !IsEditingText()) return;
  const TIEVectObject* o = ObjectOf(TextEdit);
  TWinControl* editor = o != nullptr && o->Kind == vokMemo ? static_cast<TWinControl*>(FMemo.get()) : FEdit.get();
  if (editor->Visible() && editor->CanFocus()) editor->SetFocus();
}

void TImgVect::Dispatch(TMessage& Message) {
  // Size and focus messages are handled here. Every other message goes straight to the base view.
  switch (Message.Msg) {
    case WM_SIZE: return HandleSize(Message);
    case WM_SETFOCUS: return HandleFocus(Message);
    case WM_KILLFOCUS: return HandleFocus(Message);
    default: return TImgView::Dispatch(Message);
  }
}
