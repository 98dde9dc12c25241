/*
 * Implements one window of a skinned popup menu. It builds item objects from one or two source
 * menu items, sizes itself in the skin's frame or the default look, places itself inside the owner
 * menu's MenuArea, and paints the frame and items through an off-screen bitmap. It scrolls by
 * hover strips or keys when the items pass MaxMenuItemsInWindow or the area's height. HotIndex,
 * FirstShown, ShownCount, Scrolling and ScrollDirection are shared by the mouse, keyboard and
 * painting paths. Calls whose handlers may free the menu run inside Survives, and the caller
 * returns at once when it reports false.
 */
#include <algorithm>

#include "platform/gui/win_menus.h"
#include "platform/gui/win_paint.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/menus/skinmenus.h"
#include "skin/engine/menus/skinpopupframe.h"

namespace {

// Id of the window timer that steps auto-scroll every 100 ms; WMTimer ignores every other id.
constexpr uintptr_t kScrollTimer = 1;
// Key codes that ProcessKey compares after accelerators get the first try.
constexpr uint32_t VK_ENTER = 13, VK_ESC = 27, VK_ENDKEY = 35, VK_HOMEKEY = 36, VK_LEFTKEY = 37, VK_UPKEY = 38,
                   VK_RIGHTKEY = 39, VK_DOWNKEY = 40;

// Half-open test: an item rect {0,0,..,18} and the one below it starting at 18 never both contain
// y = 18.
bool InRect(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

}  // namespace

TbsSkinPopupWindow::TbsSkinPopupWindow(TbsSkinMenu* AOwner, TbsDataSkinPopupWindow* AData)
    : TbsSkinPopupFrameWindow(AOwner), FOwnerMenu(AOwner) {
  // The skin's frame is taken only for a non-empty skin; otherwise Skinned() stays false and every
  // size and paint path uses the default look.
  TbsSkinData* skin = AOwner->MenuSkinData;
  // A window picture out of range, or no menu-item object, leaves the whole
  // menu in the default look rather than half-skinned.
  if (AData != nullptr && skin != nullptr && !skin->Empty) TakeSkinFrame(skin, FirstMenuItemObject(skin) != nullptr);
  // Polls the cursor every 50 ms instead of relying on mouse-move messages; DoShow enables it last
  // and Hide disables it.
  FTrackTimer = new TTimer(this);
  FTrackTimer->SetEnabled(false);
  FTrackTimer->SetInterval(50);
  FTrackTimer->SetOnTimer([this](TObject* Sender) { TrackTick(Sender); });
  // Drives item effects at 20 ms; EffectTick switches it off after a tick in which no item
  // changed.
  FEffectTimer = new TTimer(this);
  FEffectTimer->SetEnabled(false);
  FEffectTimer->SetInterval(20);
  FEffectTimer->SetOnTimer([this](TObject* Sender) { EffectTick(Sender); });
}

TbsSkinPopupWindow::~TbsSkinPopupWindow() {
  // The item objects go first, while the window and its components still exist.
  MenuItems.clear();
  DestroyComponents();
}

// Reached after the window was closed inside a handler and its last handler returned; the owner
// then schedules the release outside any handler.
void TbsSkinPopupWindow::HandlersReturned() { FOwnerMenu->ScheduleRelease(); }

// Erasing the background paints the whole menu, and WM_TIMER carries the scroll steps.
void TbsSkinPopupWindow::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_TIMER: WMTimer(Message); return;
    default: TbsSkinPopupFrameWindow::Dispatch(Message); return;
  }
}

// ---- Showing --------------------------------------------------------------------------------

void TbsSkinPopupWindow::Show(const TRect& R, TMenuItem* Item, int32_t StartIndex, bool PopupUp, bool Beside) {
  DoShow(R, Item, nullptr, StartIndex, PopupUp, Beside);
}

void TbsSkinPopupWindow::ShowMerged(const TRect& R, TMenuItem* A, TMenuItem* B, int32_t StartIndex, bool PopupUp,
                                    bool Beside) {
  // B's items follow A's, and StartIndex counts across both sources (see CreateItems).
  DoShow(R, A, B, StartIndex, PopupUp, Beside);
}

void TbsSkinPopupWindow::DoShow(const TRect& R, TMenuItem* A, TMenuItem* B, int32_t StartIndex, bool PopupUp,
                                bool Beside) {
  const TbsSkinMenu& menu = *FOwnerMenu;
  // Only the menu's first window fades in; submenus appear at their final alpha.
  const bool fade = menu.AlphaBlend && menu.AlphaBlendAnimation && menu.FirstWindow;
  // A pumped message may close the menu, and this window with it.
  if (fade && Application != nullptr && !Survives([] { Application->ProcessMessages(); })) return;
  // The order matters: CalcSize sets the size PlaceFrame stretches to, ArrangeItems needs the
  // placed ItemsArea, and FindShowPos needs both size and ItemsArea.Top.
  HandleNeeded();
  CreateItems(A, B, StartIndex);
  CalcSize(B != nullptr);
  PlaceFrame();
  SetSkinRegion();
  ArrangeItems();
  FindShowPos(R, PopupUp, Beside);
  // Made layered before it is shown, so a fading window starts at alpha 0 and never flashes
  // opaque.
  if (menu.AlphaBlend) SetLayeredAlpha(fade ? 0 : menu.AlphaBlendValue);
  ShowTopmostAt(ShowPos);
  if (fade) FadeIn(menu.AlphaBlendValue);
  FTrackTimer->SetEnabled(true);
  AutoSelectFirst();
}

// Each show starts with no hot item. With SelectFirstOnShow the first selectable item becomes hot
// and is marked AutoSelected, which TestMouse clears once the pointer rests on it.
void TbsSkinPopupWindow::AutoSelectFirst() {
  HotIndex = -1;
  if (!SelectFirstOnShow) return;
  for (int32_t i = 0; i < ItemCount(); ++i) {
    TbsSkinMenuItem* item = Items(i);
    if (!item->Selectable()) continue;
    item->AutoSelected = true;
    HotIndex = i;
    item->MouseEnter(true);
    return;
  }
}

// Hides without freeing; all three timers stop, so a hidden window neither tracks nor scrolls.
void TbsSkinPopupWindow::Hide() {
  FTrackTimer->SetEnabled(false);
  FEffectTimer->SetEnabled(false);
  if (!HandleAllocated()) return;
  KillTimer(Handle(), kScrollTimer);
  ShowWindow(Handle(), SW_HIDE);
}

// ---- Items, size and layout ---------------------------------------------------------------------

void TbsSkinPopupWindow::CreateItems(TMenuItem* A, TMenuItem* B, int32_t StartIndex) {
  // Null when the window is unskinned, which gives the items the default look too.
  ItemDescription = WindowSkinData != nullptr ? FirstMenuItemObject(WindowSkinData) : nullptr;
  SetWindowFont();
  TMenu* menu = A->GetParentMenu();
  ItemImages = menu != nullptr ? menu->Images() : nullptr;
  AddItems(A, StartIndex);
  // Example: StartIndex 5 with A holding 3 items starts B at index 2; StartIndex 2 starts B at 0.
  if (B != nullptr) AddItems(B, std::max(0, StartIndex - A->Count()));
}

void TbsSkinPopupWindow::AddItems(TMenuItem* Source, int32_t From) {
  TMenu* menu = Source->GetParentMenu();
  // With automatic line reduction, RethinkLines runs first and IsShown decides which items appear;
  // otherwise only Visible counts.
  const bool reduce = menu != nullptr && menu->AutoLineReduction() == TMenuAutoFlag::maAutomatic;
  if (reduce) Source->RethinkLines();
  for (int32_t i = From; i < Source->Count(); ++i) {
    TMenuItem* child = Source->Items(i);
    if (!(reduce ? child->IsShown() : child->Visible())) continue;
    // Lets action-linked items update their state before their objects are built.
    child->InitiateAction();
    MenuItems.push_back(std::make_unique<TbsSkinMenuItem>(this, ItemDescription, child));
  }
}

void TbsSkinPopupWindow::SetWindowFont() {
  TFont* f = Canvas()->Font();
  // The skin font needs both an item description and UseSkinFont; the charset comes from the
  // skin's resource strings when present, whatever the font.
  if (ItemDescription != nullptr && FOwnerMenu->UseSkinFont) {
    f->SetHeight(ItemDescription->FontHeight);
    f->SetStyle(ItemDescription->FontStyle);
    f->SetName(ItemDescription->FontName);
  } else {
    f->Assign(FOwnerMenu->DefMenuItemFont());
  }
  if (WindowSkinData != nullptr && WindowSkinData->ResourceStrData() != nullptr)
    f->SetCharset(WindowSkinData->ResourceStrData()->CharSet());
  else
    f->SetCharset(FOwnerMenu->DefMenuItemFont()->Charset());
}

int32_t TbsSkinPopupWindow::ItemHeightOf(const TbsSkinMenuItem& Item) const { return Item.ItemHeight(); }

int32_t TbsSkinPopupWindow::NormalItemHeight() const {
  return ItemDescription != nullptr ? RectHeight(ItemDescription->SkinRect) : FOwnerMenu->DefMenuItemHeight;
}

// Width example in the default look: widest text 100 gives w = 102; with no images GlyphColumn =
// 19, so a = 102 + 19 + 19 = 140 and the width is 150. The height is the items' sum plus 4, or
// plus 6 for two sources.
void TbsSkinPopupWindow::CalcSize(bool TwoSources) {
  int32_t w = 0;
  for (const auto& item : MenuItems) {
    String text = item->SourceItem->Caption();
    if (item->SourceItem->ShortCut() != scNone) text += "  " + ShortCutToText(item->SourceItem->ShortCut());
    w = std::max(w, TextWidthW(Canvas(), UTF8ToUTF16(text)));
  }
  w += 2;
  GlyphColumn = ItemImages != nullptr ? ItemImages->Width() + 5 : 19;
  const int32_t a = w + GlyphColumn + 19;
  const int32_t n = ItemCount();
  int32_t sum = 0;
  for (const auto& item : MenuItems) sum += ItemHeightOf(*item);
  int32_t width, height;
  Scrolling = false;
  ScrollByLimit = false;
  const int32_t limit = FOwnerMenu->MaxMenuItemsInWindow;
  if (Skinned()) {
    const TRect& ir = WindowDescription->ItemsRect;
    const TbsDataSkinMenuItem& d = *ItemDescription;
    // The frame's extra width around the items rect, plus the item's left text inset and its right
    // margin.
    width = FramePicture->Width() - RectWidth(ir) + a + d.TextRect.Left + (RectWidth(d.SkinRect) - d.TextRect.Right);
    const int32_t frame = FramePicture->Height() - RectHeight(ir);
    height = frame + sum;
    // Limit example: limit 10 of 15 items at height 20 gives frame + 220; the 20 makes room for
    // two 10-pixel scroll strips.
    if (limit > 0 && limit < n) height = frame + NormalItemHeight() * limit + 20;
  } else {
    width = a + 10;
    height = sum + (TwoSources ? 6 : 4);
    if (limit > 0 && limit < n) height = NormalItemHeight() * limit + (TwoSources ? 26 : 24);
  }
  if (limit > 0 && limit < n) Scrolling = ScrollByLimit = true;
  // A window taller than MenuArea is cut to it and scrolls without ScrollByLimit, which
  // FindShowPos treats as cut and pins to the area's top.
  if (height > RectHeight(FOwnerMenu->MenuArea)) {
    height = RectHeight(FOwnerMenu->MenuArea);
    Scrolling = true;
  }
  SetBounds(Left(), Top(), width, height);
}

// Example: ItemsArea 2..222 while scrolling stacks from y = 12 to bottom 212; ten 20-pixel items
// end exactly at 212 and are shown, and the eleventh gets a rect but stops the loop unshown.
void TbsSkinPopupWindow::ArrangeItems() {
  ShownCount = 0;
  int32_t y = ItemsArea.Top + (Scrolling ? 10 : 0);
  const int32_t bottom = ItemsArea.Bottom - (Scrolling ? 10 : 0);
  for (int32_t i = FirstShown; i < ItemCount(); ++i) {
    TbsSkinMenuItem* item = Items(i);
    const int32_t h = ItemHeightOf(*item);
    item->ItemRect = TRect{ItemsArea.Left, y, ItemsArea.Right, y + h};
    y += h;
    if (y > bottom) break;
    item->Shown = true;
    ++ShownCount;
  }
  // While scrolling, every item outside the page is marked not shown, so hit tests and painting
  // skip it.
  if (!Scrolling) return;
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (i < FirstShown || i >= FirstShown + ShownCount) Items(i)->Shown = false;
}

// Example drop-down: area {0,0,1024,768}, R {100,700,180,720}, h = 200. 720 + 200 passes 768, 700
// is not in the upper half, and 700 - 200 >= 0, so y = 500 above the opener and x = 100.
void TbsSkinPopupWindow::FindShowPos(const TRect& R, bool PopupUp, bool Beside) {
  const TRect& A = FOwnerMenu->MenuArea;
  const int32_t w = Width(), h = Height();
  const bool cut = Scrolling && !ScrollByLimit;
  const bool upperHalf = R.Top < A.Top + RectHeight(A) / 2;
  bool overlap = false;
  int32_t y;
  if (cut) {
    y = A.Top;
  } else if (Beside) {
    // Beside a parent item, the first item's top lines up with R.Top, which is why ItemsArea.Top
    // is subtracted.
    if (R.Top + h - ItemsArea.Top <= A.Bottom)
      y = R.Top - ItemsArea.Top;
    else if (upperHalf)
      y = A.Bottom - h;
    else
      y = std::max(A.Top, R.Bottom + ItemsArea.Top - h);
  } else if (PopupUp) {
    if (R.Top - h >= A.Top) {
      y = R.Top - h;
    } else if (upperHalf) {
      y = R.Bottom + h <= A.Bottom ? R.Bottom : A.Bottom - h;
      overlap = R.Bottom + h > A.Bottom;
    } else {
      y = A.Top;
      overlap = true;
    }
  } else {
    if (R.Bottom + h <= A.Bottom) {
      y = R.Bottom;
    } else if (upperHalf) {
      y = A.Bottom - h;
      overlap = true;
    } else if (R.Top - h >= A.Top) {
      y = R.Top - h;
    } else {
      y = A.Top;
      overlap = true;
    }
  }
  int32_t x;
  // When beside, cut or overlapping the opener, the window goes right of R with a 1-pixel gap when
  // it fits, else left of R.
  if (Beside || cut || overlap)
    x = R.Right + w + 1 <= A.Right ? R.Right + 1 : R.Left - w - 1;
  else if (R.Left + w > A.Right)
    x = A.Right - w;
  else if (R.Left < A.Left)
    x = A.Left;
  else
    x = R.Left;
  ShowPos = TPoint{x, y};
}

// ---- Painting --------------------------------------------------------------------------------------

void TbsSkinPopupWindow::WMEraseBkgnd(TMessage& Message) {
  // WParam carries the DC; Result 1 tells Windows the background is done, since the full menu is
  // drawn here.
  PaintMenu(reinterpret_cast<HDC>(Message.WParam));
  Message.Result = 1;
}

// Painted into a bitmap and copied in one blit. A false from an item's Draw means the menu was
// freed, so the method returns without touching this window.
void TbsSkinPopupWindow::PaintMenu(HDC DC) {
  const int32_t w = Width(), h = Height();
  if (w <= 0 || h <= 0 || DC == nullptr) return;
  TBitmap b;
  b.SetSize(w, h);
  PaintBackground(b.Canvas());
  // An item's draw handler may free the menu, and this window with it.
  for (int32_t i = FirstShown; i < std::min(ItemCount(), FirstShown + ShownCount); ++i)
    if (!Items(i)->Draw(b.Canvas())) return;
  if (Scrolling) DrawScrollStrips(b.Canvas());
  BitBlt(DC, 0, 0, w, h, b.Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TbsSkinPopupWindow::PaintBackground(TCanvas* Cnvs) {
  const int32_t w = Width(), h = Height();
  if (Skinned()) {
    PaintFrame(Cnvs, Scrolling);
    return;
  }
  // The default look's glyph column is a button-face strip, widened when the menu has images.
  const int32_t column = ItemImages != nullptr ? GlyphColumn + 2 : 21;
  Cnvs->Brush()->SetStyle(TBrushStyle::bsSolid);
  Cnvs->Brush()->SetColor(clBtnFace);
  Cnvs->FillRect(TRect{0, 0, column + 1, h});
  Cnvs->Brush()->SetColor(clWindow);
  Cnvs->FillRect(TRect{column + 1, 0, w, h});
  Cnvs->Brush()->SetColor(clBtnShadow);
  Cnvs->FrameRect(TRect{0, 0, w, h});
  Cnvs->Brush()->SetColor(clWindow);
  Cnvs->FrameRect(TRect{1, 1, w - 1, h - 1});
}

// The strips are 10 pixels high: inside ItemsArea when skinned, 3 pixels in from the edges
// otherwise.
TRect TbsSkinPopupWindow::UpStrip() const {
  if (Skinned()) return TRect{ItemsArea.Left, ItemsArea.Top, ItemsArea.Right, ItemsArea.Top + 10};
  return TRect{3, 3, Width() - 3, 13};
}

TRect TbsSkinPopupWindow::DownStrip() const {
  if (Skinned()) return TRect{ItemsArea.Left, ItemsArea.Bottom - 10, ItemsArea.Right, ItemsArea.Bottom};
  return TRect{3, Height() - 10, Width() - 3, Height() - 3};
}

void TbsSkinPopupWindow::DrawScrollStrips(TCanvas* Cnvs) {
  TColor normal = clBtnShadow, active = clBtnText;
  if (Skinned()) {
    normal = WindowDescription->ScrollMarkerColor;
    active = WindowDescription->ScrollMarkerActiveColor;
  }
  // ScrollDirection 1 highlights the up strip and 2 the down strip.
  DrawArrow(Cnvs, UpStrip(), ScrollDirection == 1 ? active : normal, 3);
  DrawArrow(Cnvs, DownStrip(), ScrollDirection == 2 ? active : normal, 4);
}

void TbsSkinPopupWindow::RedrawStrips() {
  if (!HandleAllocated() || !Scrolling) return;
  // Only the strips are invalidated; Update paints them at once instead of waiting for the queue.
  for (const TRect& r : {UpStrip(), DownStrip()}) InvalidateRect(Handle(), &r, true);
  Update();
}

// Answers false only when the item's draw reported the menu freed; an item not drawn counts as
// standing.
bool TbsSkinPopupWindow::RedrawItem(TbsSkinMenuItem* Item) {
  if (!HandleAllocated() || !IsWindowVisible(Handle()) || !Item->Shown) return true;
  // A device context of the window as it is now: the canvas's own one may
  // date from before the window got its size.
  const HWND handle = Handle();
  HDC dc = GetDC(handle);
  auto release = ScopeExit([&] { ReleaseDC(handle, dc); });
  TCanvas c;
  c.SetHandle(dc);
  const bool stands = Item->Draw(&c);
  // The canvas lets go of the DC before the guard releases it.
  c.SetHandle(nullptr);
  return stands;
}

// ---- Scrolling ------------------------------------------------------------------------------------

void TbsSkinPopupWindow::StartScroll(int32_t Direction) {
  // Deeper levels close first, so no submenu stays open beside items that are moving.
  ScrollDirection = Direction;
  RedrawStrips();
  FOwnerMenu->CloseLevels(FOwnerMenu->IndexOfWindow(this) + 1);
  SetTimer(Handle(), kScrollTimer, 100, nullptr);
}

void TbsSkinPopupWindow::StopScroll() {
  ScrollDirection = 0;
  RedrawStrips();
  if (HandleAllocated()) KillTimer(Handle(), kScrollTimer);
}

// Each tick moves one row; reaching the end in the current direction stops the scroll.
void TbsSkinPopupWindow::WMTimer(TMessage& Message) {
  if (Message.WParam != kScrollTimer) return;
  if (ScrollDirection == 1 && CanScrollUp())
    ScrollUp(false);
  else if (ScrollDirection == 2 && CanScrollDown())
    ScrollDown(false);
  else
    StopScroll();
}

// Cycle (keyboard) wraps from the top to the last page, while timer scrolling stops at the edge.
void TbsSkinPopupWindow::ScrollUp(bool Cycle) {
  if (FirstShown > 0)
    --FirstShown;
  else if (Cycle)
    FirstShown = LastPageStart();
  else
    return;
  Relayout();
}

void TbsSkinPopupWindow::ScrollDown(bool Cycle) {
  if (CanScrollDown())
    ++FirstShown;
  else if (Cycle)
    FirstShown = 0;
  else
    return;
  Relayout();
}

// Example: ItemsArea 2..222 and fifteen 20-pixel items. r starts at 212 and ten items fit down to
// r = 12, so the last page starts at index 5.
int32_t TbsSkinPopupWindow::LastPageStart() const {
  int32_t r = ItemsArea.Bottom - 10;
  int32_t count = 0;
  for (int32_t i = ItemCount() - 1; i >= 0; --i) {
    r -= ItemHeightOf(*Items(i));
    if (r < ItemsArea.Top + 10) break;
    ++count;
  }
  return ItemCount() - count;
}

void TbsSkinPopupWindow::Relayout() {
  ArrangeItems();
  if (!HandleAllocated()) return;
  Invalidate();
  Update();
}

// ---- Mouse -------------------------------------------------------------------------------------------

void TbsSkinPopupWindow::TrackTick(TObject*) {
  TPoint screen;
  GetCursorPos(&screen);
  const TPoint p = ScreenToClient(screen);
  if (p == LastMousePos) return;
  // The hover's redraw may run an item's draw handler, which may free the menu.
  if (WindowFromPoint(screen) == Handle()) {
    if (!Survives([&] { TestMouse(p); })) return;
  } else if (Scrolling && ScrollDirection != 0)
    StopScroll();
  LastMousePos = p;
}

void TbsSkinPopupWindow::TrackScrollStrips(const TPoint& P) {
  if (!Scrolling) return;
  if (InRect(UpStrip(), P)) {
    if (ScrollDirection == 0 && CanScrollUp()) StartScroll(1);
  } else if (InRect(DownStrip(), P)) {
    if (ScrollDirection == 0 && CanScrollDown()) StartScroll(2);
  } else if (ScrollDirection != 0) {
    StopScroll();
  }
}

// A pointer over no item leaves HotIndex as it was, because the loop changes it only on a hit.
void TbsSkinPopupWindow::TestMouse(const TPoint& P) {
  TrackScrollStrips(P);
  if (MenuItems.empty()) return;
  PrevHotIndex = HotIndex;
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (Items(i)->Shown && InRect(Items(i)->ItemRect, P)) {
      HotIndex = i;
      break;
    }
  // Guards against a HotIndex left past the end of the item list.
  if (HotIndex >= ItemCount()) HotIndex = -1;
  if (HotIndex == PrevHotIndex) {
    if (HotIndex == -1) return;
    TbsSkinMenuItem* item = Items(HotIndex);
    if (!item->AutoSelected) return;
    item->AutoSelected = false;
    if (item->SourceItem->Count() > 0) item->MouseEnter(false);
    return;
  }
  // A false from MouseLeave means the menu was freed, so the new item is not entered.
  if (PrevHotIndex >= 0 && PrevHotIndex < ItemCount() && Items(PrevHotIndex)->Selectable() &&
      !Items(PrevHotIndex)->MouseLeave())
    return;
  if (HotIndex >= 0 && Items(HotIndex)->Selectable()) Items(HotIndex)->MouseEnter(false);
}

// A left click counts only when released over the shown, non-separator hot item found by this same
// hover test.
void TbsSkinPopupWindow::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  const TPoint p{X, Y};
  if (!Survives([&] { TestMouse(p); })) return;  // a hover redraw's draw handler freed the menu
  if (Button != TMouseButton::mbLeft || HotIndex == -1) return;
  TbsSkinMenuItem* item = Items(HotIndex);
  if (item->Shown && InRect(item->ItemRect, p) && !item->IsSeparator()) item->Click(false);
}

void TbsSkinPopupWindow::EffectTick(TObject*) {
  bool changed = false;
  for (const auto& item : MenuItems)
    if (!Survives([&] { changed = item->EffectTick() || changed; })) return;
  if (!changed) FEffectTimer->SetEnabled(false);
}

// ---- Keyboard ---------------------------------------------------------------------------------------

void TbsSkinPopupWindow::ProcessKey(uint32_t KeyCode) {
  // Hidden windows ignore keys, and an item's accelerator wins over the navigation keys.
  if (!HandleAllocated() || !IsWindowVisible(Handle())) return;
  if (ProcessAccel(KeyCode)) return;
  switch (KeyCode) {
    case VK_ENTER: ClickHot(false); break;
    case VK_ESC: CloseLastLevel(); break;
    case VK_LEFTKEY:
      // Left closes only a submenu level, never the top window.
      if (FOwnerMenu->WindowCount() >= 2) CloseLastLevel();
      break;
    case VK_UPKEY: SelectPrev(); break;
    case VK_RIGHTKEY: Right(); break;
    case VK_DOWNKEY: SelectNext(); break;
    case VK_HOMEKEY: SelectEnd(false); break;
    case VK_ENDKEY: SelectEnd(true); break;
    default: break;
  }
}

// The last or the first item that can be chosen, brought into view in a
// window that scrolls (a running auto-scroll ends).
void TbsSkinPopupWindow::SelectEnd(bool Last) {
  const int32_t n = ItemCount();
  int32_t target = -1;
  for (int32_t k = 0; k < n && target < 0; ++k) {
    const int32_t i = Last ? n - 1 - k : k;
    if (Items(i)->Selectable()) target = i;
  }
  if (target < 0) return;
  if (Scrolling && (target < FirstShown || target >= FirstShown + ShownCount)) {
    if (ScrollDirection != 0) StopScroll();
    FirstShown = Last ? LastPageStart() : 0;
    ArrangeItems();
    while (target < FirstShown) {
      --FirstShown;
      ArrangeItems();
    }
    while (target >= FirstShown + ShownCount && FirstShown < target) {
      ++FirstShown;
      ArrangeItems();
    }
    Relayout();
  }
  ChangeHot(target, true);
}

// The first item whose caption matches the key gets hot and is clicked as by keyboard. True comes
// back even when a leave or enter handler freed the menu, so the caller does nothing more.
bool TbsSkinPopupWindow::ProcessAccel(uint32_t KeyCode) {
  if (!HandleAllocated() || !IsWindowVisible(Handle()) || !IsWindowEnabled(Handle())) return false;
  for (int32_t i = 0; i < ItemCount(); ++i) {
    TbsSkinMenuItem* item = Items(i);
    if (!IsMenuAccelKey(KeyCode, item->SourceItem->Caption())) continue;
    const int32_t prev = HotIndex;
    HotIndex = i;
    if (prev != i && prev >= 0 && prev < ItemCount() && !Items(prev)->MouseLeave()) return true;
    if (prev != i && !item->MouseEnter(false)) return true;
    item->Click(true);
    return true;
  }
  return false;
}

// True when the hot item has a submenu, or, with no valid hot item, when this window is itself a
// submenu.
bool TbsSkinPopupWindow::TakesRight() const {
  if (HotIndex >= 0 && HotIndex < ItemCount()) return Items(HotIndex)->SourceItem->Count() > 0;
  return FOwnerMenu->IndexOfWindow(this) > 0;
}

// Into a submenu the pointer opened, else into the hot item's submenu.
void TbsSkinPopupWindow::Right() {
  // In a submenu with no hot item, Right selects the first selectable item instead.
  if (HotIndex < 0 && FOwnerMenu->IndexOfWindow(this) > 0) return SelectNext();
  ClickHot(true);
}

void TbsSkinPopupWindow::ClickHot(bool OnlyWithChildren) {
  if (HotIndex < 0 || HotIndex >= ItemCount()) return;
  TbsSkinMenuItem* item = Items(HotIndex);
  if (!OnlyWithChildren || item->SourceItem->Count() > 0) item->Click(true);
}

// Once the level has closed, the now-last window's hot item loses its open-submenu state and
// restarts its effect.
void TbsSkinPopupWindow::CloseLastLevel() {
  TbsSkinMenu* menu = FOwnerMenu;
  // The last level closing ends the menu: its handlers may free it.
  if (!menu->Survives([menu] { menu->CloseLevels(menu->WindowCount() - 1); })) return;
  TbsSkinPopupWindow* last = menu->LastWindow();
  if (last == nullptr || last->HotIndex < 0 || last->HotIndex >= last->ItemCount()) return;
  TbsSkinMenuItem* hot = last->Items(last->HotIndex);
  hot->SubmenuOpen = false;
  hot->StartEffect();
}

// Kb marks the new hot item as AutoSelected. A false from the old item's MouseLeave means the menu
// was freed, so the new item is not entered.
void TbsSkinPopupWindow::ChangeHot(int32_t NewIndex, bool Kb) {
  const int32_t prev = HotIndex;
  if (NewIndex == prev) return;
  HotIndex = NewIndex;
  if (prev >= 0 && prev < ItemCount() && Items(prev)->Selectable() && !Items(prev)->MouseLeave()) return;
  TbsSkinMenuItem* item = Items(NewIndex);
  item->AutoSelected = Kb;
  item->MouseEnter(Kb);
}

// Keyboard steps scroll one row (wrapping) only while no hover auto-scroll runs.
bool TbsSkinPopupWindow::StepWalkDown(int32_t Index) {
  if (Scrolling && ScrollDirection == 0 && Index > FirstShown + ShownCount - 1) {
    ScrollDown(true);
    return true;
  }
  return false;
}

bool TbsSkinPopupWindow::StepWalkUp(int32_t Index) {
  if (Scrolling && ScrollDirection == 0 && Index < FirstShown) {
    ScrollUp(true);
    return true;
  }
  return false;
}

// Down wraps once, from the end to the first item, then walks forward
// without wrapping: with only disabled items and separators after the hot
// item, nothing changes.
void TbsSkinPopupWindow::SelectNext() {
  const int32_t n = ItemCount();
  if (n == 0) return;
  // With the hot item on the page's last row, the page scrolls before the walk starts.
  if (HotIndex >= 0 && HotIndex == FirstShown + ShownCount - 1) StepWalkDown(HotIndex + 1);
  int32_t i = HotIndex + 1;
  if (i >= n) i = 0;
  for (; i < n; ++i) {
    StepWalkDown(i);
    if (Items(i)->Selectable()) {
      ChangeHot(i, true);
      return;
    }
  }
}

void TbsSkinPopupWindow::SelectPrev() {
  const int32_t n = ItemCount();
  if (n == 0) return;
  if (HotIndex >= 0 && HotIndex == FirstShown) StepWalkUp(HotIndex - 1);
  int32_t i = HotIndex - 1;
  if (HotIndex <= 0) i = n - 1;
  for (; i >= 0; --i) {
    StepWalkUp(i);
    if (Items(i)->Selectable()) {
      ChangeHot(i, true);
      return;
    }
  }
}

// Closes every level past this window's direct submenu, then clears that submenu's open items.
// True when there is nothing to close; false when a redraw reports the menu freed.
bool TbsSkinPopupWindow::CloseSubmenusOf() {
  const int32_t level = FOwnerMenu->IndexOfWindow(this);
  if (level + 1 >= FOwnerMenu->WindowCount()) return true;
  TbsSkinPopupWindow* sub = FOwnerMenu->Windows(level + 1);
  // level + 2 keeps the direct submenu itself open.
  FOwnerMenu->CloseLevels(level + 2);
  for (const auto& i : sub->MenuItems) {
    if (!i->SubmenuOpen) continue;
    i->SubmenuOpen = false;
    // Items without an active-state animation go back to their first frame.
    if (i->CanAnimate() && !i->Description->InActiveAnimation) i->FrameIndex = 0;
    if (!sub->RedrawItem(i.get())) return false;
  }
  return true;
}
