/*
 * Wraps a system image list handle as a component. Handle() creates the HIMAGELIST on first use
 * from the width, height, masked flag and allocation step. Because the list itself only appends,
 * replaces and removes at an index, insertions, moves and changes of the mask flag read images
 * back out as bitmap and mask pairs, reorder them and write them back. Icons are first turned into
 * an image and a mask scaled to the list's size. Each edit that succeeds ends in Change(), which
 * notifies registered TChangeLink objects and then OnChange. A link and its list unhook from each
 * other when either is destroyed.
 */
#include "platform/vcl/imglist.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/gui/canvas.h"
#include "platform/gui/syscolors.h"

namespace {

// clNone and clDefault become the image list's special CLR_NONE and CLR_DEFAULT. Every other
// colour is resolved to RGB, so system colours take their current value.
COLORREF ListColor(TColor c) {
  if (c == clNone) return CLR_NONE;
  if (c == clDefault) return CLR_DEFAULT;
  return ColorToRGB(c);
}

// Draw indexes this by the ordinal of TDrawingStyle, so the entries must stay in that enum's
// order.
constexpr uint32_t kDrawingStyles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};

// One image taken out of a list: its pixels (transparent ones black) and a
// mask that is white where it is transparent, as ImageList_Add takes them.
struct TStoredImage {
  std::unique_ptr<TBitmap> Image = std::make_unique<TBitmap>();
  std::unique_ptr<TBitmap> Mask = std::make_unique<TBitmap>();
};

// Draws image index of list into Image (its size set to w x h, the
// transparent pixels black) and, when Mask is given, its shape into Mask.
bool ReadBack(HIMAGELIST list, int32_t index, int32_t w, int32_t h, TBitmap& Image, TBitmap* Mask) {
  // Clearing to black first keeps transparent pixels black, since drawing with CLR_NONE leaves
  // them untouched.
  Image.SetSize(w, h);
  HDC dc = Image.Canvas()->Handle();
  PatBlt(dc, 0, 0, w, h, BLACKNESS);
  if (!ImageList_DrawEx(list, index, dc, 0, 0, 0, 0, 0, CLR_NONE, ILD_NORMAL)) return false;
  // Without a Mask only the image is drawn, and a failed image draw returns false before the mask
  // is touched.
  if (Mask == nullptr) return true;
  Mask->SetSize(w, h);
  HDC mdc = Mask->Canvas()->Handle();
  // Black text and white background make ILD_MASK come out white where the image is transparent
  // and black where it is opaque.
  SetTextColor(mdc, 0x000000);
  SetBkColor(mdc, 0xFFFFFF);
  return ImageList_DrawEx(list, index, mdc, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_MASK);
}

// The range is inclusive. When last is below first, as with Count() - 1 on an empty list, the
// result is empty.
std::vector<TStoredImage> ReadRange(HIMAGELIST list, int32_t first, int32_t last, int32_t w, int32_t h) {
  std::vector<TStoredImage> out;
  for (int32_t i = first; i <= last; ++i) {
    TStoredImage s;
    ReadBack(list, i, w, h, *s.Image, s.Mask.get());
    out.push_back(std::move(s));
  }
  return out;
}

// The pixels of a bitmap handle as 0x00BBGGRR values (alpha in the top
// byte when the bitmap has 32 bits), rows top to bottom. Takes over bitmap.
std::vector<uint32_t> PixelsOf(HBITMAP bitmap, int32_t& w, int32_t& h, bool& has32) {
  TBitmap b;
  b.SetHandle(bitmap);
  has32 = b.PixelFormat() == TPixelFormat::pf32bit || b.PixelFormat() == TPixelFormat::pfDevice;
  if (!has32) b.SetPixelFormat(TPixelFormat::pf32bit);
  w = b.Width();
  h = b.Height();
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = b.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + 4 * x;
      out[size_t(y) * size_t(w) + size_t(x)] =
          uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
    }
  }
  return out;
}

// Undoes PixelsOf's packing for one pixel and always writes alpha 0; b must already be 32-bit.
void PutPixel(TBitmap& b, int32_t x, int32_t y, uint32_t rgb) {
  uint8_t* p = b.ScanLine(y) + 4 * x;
  p[0] = uint8_t(rgb >> 16);
  p[1] = uint8_t(rgb >> 8);
  p[2] = uint8_t(rgb);
  p[3] = 0;
}

// The icon scaled (nearest pixel) to w x h as an image and a mask: the AND
// mask, or the alpha channel of a 32-bit image whose alpha is used.
bool IconToBitmaps(TIcon* icon, int32_t w, int32_t h, TStoredImage& out) {
  // A null or empty icon, or one whose info can't be read, yields false and leaves out unchanged.
  if (icon == nullptr || icon->Empty()) return false;
  ICONINFO info;
  if (!GetIconInfo(icon->Handle(), &info)) return false;
  int32_t mw = 0, mh = 0, cw = 0, ch = 0;
  bool mask32 = false, color32 = false;
  HBITMAP colorHandle = info.hbmColor;
  const std::vector<uint32_t> mask = PixelsOf(info.hbmMask, mw, mh, mask32);
  std::vector<uint32_t> color;
  if (colorHandle != nullptr) color = PixelsOf(colorHandle, cw, ch, color32);
  // Without a colour bitmap the mask bitmap holds the AND mask above the XOR image, so it is twice
  // as tall: a 32 x 64 mask gives a 32 x 32 icon.
  const int32_t iw = colorHandle ? cw : mw;
  const int32_t ih = colorHandle ? ch : mh / 2;
  // Rejects empty images and masks smaller than the image they cover.
  if (iw <= 0 || ih <= 0 || mw < iw || mh < ih) return false;
  bool alpha = false;
  // Alpha decides transparency only when a 32-bit colour bitmap has some nonzero alpha; an
  // all-zero alpha channel falls back to the AND mask.
  if (color32)
    for (uint32_t c : color)
      if ((c >> 24) != 0) {
        alpha = true;
        break;
      }
  // Both outputs are made 32-bit so PutPixel can write 4 bytes per pixel.
  for (TBitmap* b : {out.Image.get(), out.Mask.get()}) {
    b->SetPixelFormat(TPixelFormat::pf32bit);
    b->SetSize(w, h);
  }
  for (int32_t y = 0; y < h; ++y) {
    // Samples the nearest source pixel at each target pixel's centre: sy = (2y+1)·ih / (2h). With
    // ih = 32 and h = 16, y = 0 reads row 1 and y = 15 reads row 31. The 64-bit product keeps
    // large sizes from overflowing.
    const int32_t sy = int32_t((int64_t(2 * y + 1) * ih) / (2 * h));
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = int32_t((int64_t(2 * x + 1) * iw) / (2 * w));
      const size_t s = size_t(sy) * size_t(iw) + size_t(sx);
      bool transparent;
      uint32_t c;
      if (colorHandle) {
        c = color[s];
        // With alpha, a value below 128 is transparent; otherwise any set bit in the AND mask is.
        transparent = alpha ? (c >> 24) < 128 : (mask[size_t(sy) * size_t(mw) + size_t(sx)] & 0xFFFFFF) != 0;
      } else {
        // For a monochrome icon, the colour comes from the XOR half, ih rows below the AND row.
        c = mask[size_t(sy + ih) * size_t(mw) + size_t(sx)];
        transparent = (mask[size_t(sy) * size_t(mw) + size_t(sx)] & 0xFFFFFF) != 0;
      }
      // Transparent pixels go black in the image and white in the mask, the same form ReadBack
      // produces.
      PutPixel(*out.Image, x, y, transparent ? 0 : (c & 0xFFFFFF));
      PutPixel(*out.Mask, x, y, transparent ? 0xFFFFFF : 0);
    }
  }
  return true;
}

[[noreturn]] void IndexError() { throw EInvalidOperation("Invalid ImageList Index"); }

}  // namespace

// ---- TChangeLink ----------------------------------------------------------------

TChangeLink::~TChangeLink() {
  // A link that is still registered removes itself, so the list never calls a destroyed link.
  if (FSender != nullptr) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  // Through a copy: the handler may free the link.
  if (const TNotifyEvent handler = OnChange) handler(FSender);
}

// ---- TCustomImageList --------------------------------------------------------------

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

// Sizes below 1 are refused before any handle exists.
TCustomImageList::TCustomImageList(TComponent* AOwner, int32_t AWidth, int32_t AHeight) : TComponent(AOwner) {
  if (AWidth < 1 || AHeight < 1) throw EInvalidOperation("Invalid image size");
  FWidth = AWidth;
  FHeight = AHeight;
}

TCustomImageList::~TCustomImageList() {
  // Users unregister their change links when told the list goes.
  NotifyRemoval();
  // Clearing each link's sender keeps the links' destructors from calling back into this list.
  // FreeHandle then destroys the handle unless it is shared.
  for (TChangeLink* link : FClients) link->SetSender(nullptr);
  FClients.clear();
  FreeHandle();
}

void TCustomImageList::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TCustomImageList*>(Source);
  if (src == nullptr) {
    TComponent::Assign(Source);
    return;
  }
  // FreeHandle drops this list's own images, so the next Handle() builds an empty list with the
  // copied size and mask flag. AddImages then reads each source image at the source's size and
  // adds it.
  if (src == this) return;
  FreeHandle();
  FWidth = src->FWidth;
  FHeight = src->FHeight;
  FAllocBy = src->FAllocBy;
  FBkColor = src->FBkColor;
  FBlendColor = src->FBlendColor;
  FDrawingStyle = src->FDrawingStyle;
  FImageType = src->FImageType;
  FMasked = src->FMasked;
  AddImages(src);
}

void TCustomImageList::SetWidth(int32_t Value) {
  // Recreate frees the handle and with it every image, so the list is empty after a size change
  // until images are added again.
  if (Value == FWidth) return;
  if (Value < 1) throw EInvalidOperation("Invalid image size");
  FWidth = Value;
  Recreate();
  Change();
}

void TCustomImageList::SetHeight(int32_t Value) {
  if (Value == FHeight) return;
  if (Value < 1) throw EInvalidOperation("Invalid image size");
  FHeight = Value;
  Recreate();
  Change();
}

int32_t TCustomImageList::Count() const {
  // With no handle the count is 0, and a negative API result is clamped to 0.
  return FHandle != nullptr ? std::max(ImageList_GetImageCount(FHandle), 0) : 0;
}

void TCustomImageList::SetBkColor(TColor Value) {
  if (Value == FBkColor) return;
  FBkColor = Value;
  // On the handle, clDefault is set as CLR_NONE. DoDraw still maps the stored clDefault to
  // CLR_DEFAULT at draw time.
  if (FHandle != nullptr) ImageList_SetBkColor(FHandle, Value == clDefault ? CLR_NONE : ListColor(Value));
  Change();
}

void TCustomImageList::SetBlendColor(TColor Value) {
  if (Value == FBlendColor) return;
  // The blend colour is used only when drawing, so no handle update is needed.
  FBlendColor = Value;
  Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value) {
  if (Value == FDrawingStyle) return;
  FDrawingStyle = Value;
  Change();
}

void TCustomImageList::SetImageType(TImageType Value) {
  if (Value == FImageType) return;
  FImageType = Value;
  Change();
}

void TCustomImageList::SetMasked(bool Value) {
  if (Value == FMasked) return;
  // The images move over to a handle with or without masks.
  std::vector<TStoredImage> images;
  // ILC_MASK is fixed when a list is created, so the images are read out, the handle is freed and
  // Handle() rebuilds it with the new flag before each image is added back with its mask. Without
  // a handle nothing is read and no handle is made.
  if (FHandle != nullptr) images = ReadRange(FHandle, 0, Count() - 1, FWidth, FHeight);
  FMasked = Value;
  Recreate();
  for (TStoredImage& s : images) ImageList_Add(Handle(), s.Image->Handle(), s.Mask->Handle());
  Change();
}

HIMAGELIST TCustomImageList::Handle() {
  if (FHandle == nullptr) {
    // FAllocBy serves as both the initial size and the growth step. A creation failure throws the
    // same message as a bad size.
    FHandle = ImageList_Create(FWidth, FHeight, ILC_COLORDDB | (FMasked ? ILC_MASK : 0), FAllocBy, FAllocBy);
    if (FHandle == nullptr) throw EInvalidOperation("Invalid image size");
    if (FBkColor != clNone && FBkColor != clDefault) ImageList_SetBkColor(FHandle, ListColor(FBkColor));
  }
  return FHandle;
}

// Adopts a foreign handle. The old one is freed unless shared, width and height come from the
// list's icon size, and CLR_NONE reads back as clNone while any other background stays as a raw
// colour value. A null Value just drops the handle.
void TCustomImageList::SetHandle(HIMAGELIST Value) {
  if (Value == FHandle) return;
  FreeHandle();
  FHandle = Value;
  if (FHandle != nullptr) {
    int32_t cx = 0, cy = 0;
    if (ImageList_GetIconSize(FHandle, &cx, &cy)) {
      FWidth = cx;
      FHeight = cy;
    }
    const COLORREF bk = ImageList_GetBkColor(FHandle);
    FBkColor = bk == CLR_NONE ? clNone : static_cast<TColor>(bk);
  }
  Change();
}

void TCustomImageList::FreeHandle() {
  // With FShareImages set, the handle is left undestroyed; the field is cleared either way.
  if (FHandle != nullptr && !FShareImages) ImageList_Destroy(FHandle);
  FHandle = nullptr;
}

void TCustomImageList::Recreate() {
  if (FHandle != nullptr) FreeHandle();
}

// Limit is inclusive: Insert passes Count() so appending at the end is allowed, while Replace,
// Delete and Move pass Count() - 1.
void TCustomImageList::CheckIndex(int32_t Index, int32_t Limit) const {
  if (Index < 0 || Index > Limit) IndexError();
}

// A null or empty image returns -1 without creating the handle; otherwise the new index is
// returned and Change runs only on success.
int32_t TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (Image == nullptr || Image->Empty()) return -1;
  const int32_t r = ImageList_Add(Handle(), Image->Handle(), Mask ? Mask->Handle() : nullptr);
  if (r >= 0) Change();
  return r;
}

int32_t TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (Image == nullptr || Image->Empty()) return -1;
  // Pixels equal to MaskColor, resolved to RGB, become transparent.
  const int32_t r = ImageList_AddMasked(Handle(), Image->Handle(), ColorToRGB(MaskColor));
  if (r >= 0) Change();
  return r;
}

int32_t TCustomImageList::AddIcon(TIcon* Image) {
  TStoredImage s;
  // The icon is scaled to the list's size; if it can't be converted, -1 is returned.
  if (!IconToBitmaps(Image, FWidth, FHeight, s)) return -1;
  return Add(s.Image.get(), s.Mask.get());
}

void TCustomImageList::AddImages(TCustomImageList* Value) {
  if (Value == nullptr || Value == this) return;
  // The source is read through its own FHandle at its own size. An empty source adds nothing, but
  // this list's handle is still created and Change still fires.
  const int32_t n = Value->Count();
  HIMAGELIST mine = Handle();
  for (TStoredImage& s : ReadRange(Value->FHandle, 0, n - 1, Value->FWidth, Value->FHeight))
    ImageList_Add(mine, s.Image->Handle(), s.Mask->Handle());
  Change();
}

// The image appended at From is rotated into place at Index. For example, with five images,
// inserting at 1 appends at 5; the range 1..5 is rotated by 4 and written back as 5, 1, 2, 3, 4.
// Nothing moves when Index is already at or past From.
void TCustomImageList::MoveTail(int32_t From, int32_t Index) {
  const int32_t last = Count() - 1;
  if (Index >= From || From > last) return;
  std::vector<TStoredImage> range = ReadRange(FHandle, Index, last, FWidth, FHeight);
  std::rotate(range.begin(), range.begin() + (From - Index), range.end());
  for (size_t k = 0; k < range.size(); ++k)
    ImageList_Replace(FHandle, Index + int32_t(k), range[k].Image->Handle(), range[k].Mask->Handle());
}

void TCustomImageList::Insert(int32_t Index, TBitmap* Image, TBitmap* Mask) {
  const int32_t old = Count();
  // The index is checked against the count before the add, so inserting at the old count is a
  // plain append.
  CheckIndex(Index, old);
  if (Image == nullptr || Image->Empty()) return;
  if (ImageList_Add(Handle(), Image->Handle(), Mask ? Mask->Handle() : nullptr) < 0) return;
  MoveTail(old, Index);
  Change();
}

void TCustomImageList::InsertMasked(int32_t Index, TBitmap* Image, TColor MaskColor) {
  const int32_t old = Count();
  CheckIndex(Index, old);
  if (Image == nullptr || Image->Empty()) return;
  if (ImageList_AddMasked(Handle(), Image->Handle(), ColorToRGB(MaskColor)) < 0) return;
  MoveTail(old, Index);
  Change();
}

void TCustomImageList::InsertIcon(int32_t Index, TIcon* Image) {
  // Checking before the conversion makes a bad index throw even for an unusable icon; Insert
  // checks again.
  CheckIndex(Index, Count());
  TStoredImage s;
  if (!IconToBitmaps(Image, FWidth, FHeight, s)) return;
  Insert(Index, s.Image.get(), s.Mask.get());
}

void TCustomImageList::Replace(int32_t Index, TBitmap* Image, TBitmap* Mask) {
  // A bad index throws an index error; a null or empty image, or a failed replace, throws "Unable
  // to Replace Image".
  CheckIndex(Index, Count() - 1);
  if (Image == nullptr || Image->Empty() ||
      !ImageList_Replace(FHandle, Index, Image->Handle(), Mask ? Mask->Handle() : nullptr))
    throw EInvalidOperation("Unable to Replace Image");
  Change();
}

void TCustomImageList::ReplaceMasked(int32_t Index, TBitmap* NewImage, TColor MaskColor) {
  CheckIndex(Index, Count() - 1);
  if (NewImage == nullptr || NewImage->Empty()) throw EInvalidOperation("Unable to Replace Image");
  // The mask comes from a copy of the image, with pixels of MaskColor marking transparency.
  TBitmap mask;
  mask.Assign(NewImage);
  mask.Mask(MaskColor);
  Replace(Index, NewImage, &mask);
}

void TCustomImageList::ReplaceIcon(int32_t Index, TIcon* Image) {
  CheckIndex(Index, Count() - 1);
  TStoredImage s;
  if (!IconToBitmaps(Image, FWidth, FHeight, s)) throw EInvalidOperation("Unable to Replace Image");
  Replace(Index, s.Image.get(), s.Mask.get());
}

void TCustomImageList::Delete(int32_t Index) {
  CheckIndex(Index, Count() - 1);
  ImageList_Remove(FHandle, Index);
  Change();
}

// Reads the inclusive range between the two indexes and rotates it by one. Moving forward rotates
// left: Move(1, 3) turns 1, 2, 3 into 2, 3, 1. Moving back rotates right: Move(3, 1) gives 3, 1,
// 2.
void TCustomImageList::Move(int32_t CurIndex, int32_t NewIndex) {
  const int32_t n = Count();
  CheckIndex(CurIndex, n - 1);
  CheckIndex(NewIndex, n - 1);
  if (CurIndex == NewIndex) return;
  const int32_t first = std::min(CurIndex, NewIndex), last = std::max(CurIndex, NewIndex);
  std::vector<TStoredImage> range = ReadRange(FHandle, first, last, FWidth, FHeight);
  if (CurIndex < NewIndex)
    std::rotate(range.begin(), range.begin() + 1, range.end());
  else
    std::rotate(range.rbegin(), range.rbegin() + 1, range.rend());
  for (size_t k = 0; k < range.size(); ++k)
    ImageList_Replace(FHandle, first + int32_t(k), range[k].Image->Handle(), range[k].Mask->Handle());
  Change();
}

void TCustomImageList::Clear() {
  // Index -1 removes every image. Change fires even when there is no handle.
  if (FHandle != nullptr) ImageList_Remove(FHandle, -1);
  Change();
}

void TCustomImageList::Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled) {
  Draw(Canvas, X, Y, Index, FDrawingStyle, FImageType, Enabled);
}

void TCustomImageList::Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled) {
  // A null canvas, a missing handle or an out-of-range index draws nothing, without raising an
  // error.
  if (Canvas == nullptr || FHandle == nullptr || Index < 0 || Index >= Count()) return;
  const uint32_t style =
      kDrawingStyles[static_cast<size_t>(ADrawingStyle)] | (AImageType == TImageType::itMask ? ILD_MASK : 0);
  DoDraw(Index, Canvas, X, Y, style, Enabled);
}

void TCustomImageList::DoDraw(int32_t Index, TCanvas* Canvas, int32_t X, int32_t Y, uint32_t Style, bool Enabled) {
  HDC dc = Canvas->Handle();
  // The disabled look ignores the style and both colours.
  if (Enabled)
    ImageList_DrawEx(FHandle, Index, dc, X, Y, 0, 0, ListColor(FBkColor), ListColor(FBlendColor), Style);
  else
    ImageList_DrawDisabled(FHandle, Index, dc, X, Y);
}

bool TCustomImageList::GetBitmap(int32_t Index, TBitmap* Image) {
  // Image is resized to the list's size with transparent pixels black; no mask is produced.
  if (Image == nullptr || FHandle == nullptr || Index < 0 || Index >= Count()) return false;
  return ReadBack(FHandle, Index, FWidth, FHeight, *Image, nullptr);
}

bool TCustomImageList::Overlay(int32_t ImageIndex, int32_t Overlay) {
  // Overlay 0..14 maps to the image list's one-based overlay numbers 1..15.
  if (ImageIndex < 0 || ImageIndex >= Count() || Overlay < 0 || Overlay > 14) return false;
  return ImageList_SetOverlayImage(Handle(), ImageIndex, Overlay + 1);
}

bool TCustomImageList::GetIcon(int32_t Index, TIcon* Image) {
  if (Image == nullptr || FHandle == nullptr || Index < 0 || Index >= Count()) return false;
  TStoredImage s;
  if (!ReadBack(FHandle, Index, FWidth, FHeight, *s.Image, s.Mask.get())) return false;
  // The mask is made monochrome before the icon is built from the image and mask, and Image takes
  // the new icon handle.
  s.Mask->SetMonochrome(true);
  ICONINFO info;
  info.fIcon = true;
  info.hbmMask = s.Mask->Handle();
  info.hbmColor = s.Image->Handle();
  HICON icon = CreateIconIndirect(info);
  if (icon == nullptr) return false;
  Image->SetHandle(icon);
  return true;
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (Value == nullptr) return;
  // A link registered with another list is moved here; registering it here again adds no
  // duplicate.
  if (Value->Sender() != nullptr && Value->Sender() != this) Value->Sender()->UnRegisterChanges(Value);
  Value->SetSender(this);
  if (std::find(FClients.begin(), FClients.end(), Value) == FClients.end()) FClients.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  // Links that aren't registered are ignored; a removed link's sender is cleared.
  auto it = std::find(FClients.begin(), FClients.end(), Value);
  if (it == FClients.end()) return;
  FClients.erase(it);
  Value->SetSender(nullptr);
}

void TCustomImageList::Change() {
  // A link's handler may unregister links: walk a copy and skip the gone.
  const std::vector<TChangeLink*> links = FClients;
  for (TChangeLink* link : links)
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end() && !Survives([link] { link->Change(); }))
      return;  // a client's handler freed the list
  FireEvent(OnChange, this);
}

// Moves Link and Owner's free notification from the old list to the new one. It returns false when
// the list is unchanged, so the caller can tell whether anything changed.
bool ReplaceImageList(TComponent* Owner, TCustomImageList*& Field, TCustomImageList* Value, TChangeLink* Link) {
  if (Field == Value) return false;
  if (Field != nullptr) {
    Field->UnRegisterChanges(Link);
    Field->RemoveFreeNotification(Owner);
  }
  Field = Value;
  if (Value != nullptr) {
    Value->RegisterChanges(Link);
    Value->FreeNotification(Owner);
  }
  return true;
}
