/*
 * Draws a bar with one tab per MDI child form and lets the user select, restore, open the system
 * menu of and reorder those children. AddTab and RemoveTab keep FTabs and the indices into it
 * (FHotTab, FOldHotTab, FDragTabIndex) in step, and a freed child removes its tab through
 * Notification. Each paint runs CalcTabRects and draws every tab into its own bitmap, plainly,
 * from the skin's tab picture or from the skin's resize button; the mouse handlers hit-test those
 * rects. A left press on a tab can start a drag that MouseMove turns into a shift and MouseUp into
 * a move within FTabs. Handlers and child forms called from the mouse code may free the bar, so
 * those calls go through Survives or FireEvent and the code stops when they report false.
 */
#include "skin/engine/form/skinmditabs.h"

#include <algorithm>

#include "platform/gui/text.h"
#include "platform/gui/win_paint.h"
#include "skin/engine/data/skinbuttonimage.h"
#include "skin/engine/data/skindraw.h"
#include "skin/engine/data/skinimage.h"
#include "skin/engine/data/skinmessages.h"
#include "skin/engine/form/skinform.h"
#include "skin/engine/data/effectbmp.h"

namespace {

// Fill colours for plain tabs under the mouse and for the active tab.
constexpr TColor PlainHotFill = TColor(0xD2BDB6);
constexpr TColor PlainActiveFill = TColor(0xB59385);

// Where the tab at Index is once the tab at From has moved to To (-1 when
// it was that tab and it left, To -1).
int32_t IndexAfterMove(int32_t Index, int32_t From, int32_t To) {
  // Negative indices pass through. Removing tab 1 (To -1) turns 3 into 2, moving tab 1 to 4 turns
  // 3 into 2, moving tab 5 to 2 turns 3 into 4; indices outside the moved span stay.
  if (Index < 0) return Index;
  if (Index == From) return To;
  if (From < Index && (To < 0 || To >= Index)) return Index - 1;
  if (To >= 0 && To <= Index && Index < From) return Index + 1;
  return Index;
}

}  // namespace

TbsSkinMDITabsBar::TbsSkinMDITabsBar(TComponent* AOwner)
    : TbsSkinControl(AOwner), FDefaultFont(std::make_unique<TFont>()) {
  FSkinDataName = "tab";
  FDefaultFont->SetName("Arial");
  FDefaultFont->SetHeight(14);
  // Starts 150x21 until ChangeSkinData or DefaultHeight sets the height.
  SetBounds(Left(), Top(), 150, 21);
}

TbsSkinMDITabsBar::~TbsSkinMDITabsBar() { ClearTabs(); }

void TbsSkinMDITabsBar::Notification(TComponent* AComponent, TOperation Operation) {
  TbsSkinControl::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // The loop stops after its first RemoveTab, since RemoveTab erases from the FTabs it walks.
  if (AComponent == FSkinForm) FSkinForm = nullptr;
  // A child freed while it still has a tab takes it along (by address: the
  // notice may come while the child is half destroyed).
  for (const auto& tab : FTabs)
    if (static_cast<TComponent*>(tab->FChild) == AComponent) return RemoveTab(tab->FChild);
}

void TbsSkinMDITabsBar::SetSkinForm(TbsSkinForm* Value) {
  FSkinForm = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TbsSkinMDITabsBar::SetTabKind(TbsSkinMDITabKind Value) {
  FTabKind = Value;
  // Only skinned bars draw button tabs, so only they need repainting.
  if (Described()) Invalidate();
}

void TbsSkinMDITabsBar::SetDefaultHeight(int32_t Value) {
  FDefaultHeight = Value;
  // With a skin, ChangeSkinData applies the height instead when the skin size isn't used.
  if (!Described() && Value > 0) SetHeight(Value);
}

void TbsSkinMDITabsBar::SetDefaultFont(TFont* Value) { FDefaultFont->Assign(Value); }

// ---- Tabs ----------------------------------------------------------------------------------------

void TbsSkinMDITabsBar::AddTab(TCustomForm* Child) {
  FTabs.push_back(std::make_unique<TbsMDITab>(this, Child));
  // Lets Notification remove the tab when the child is freed.
  Child->FreeNotification(this);
  Invalidate();
}

void TbsSkinMDITabsBar::RemoveTab(TCustomForm* Child) {
  // When the child's tab is hot, OnTabMouseLeave fires first and a false result from FireEvent
  // stops the removal, as in UpdateHotTab where the handler may free the bar.
  if (FHotTab >= 0 && FHotTab < TabCount() && Tabs(FHotTab)->FChild == Child) {
    if (!FireEvent(OnTabMouseLeave, this, Tabs(FHotTab))) return;
    FHotTab = FOldHotTab = -1;
  }
  const auto it = std::find_if(FTabs.begin(), FTabs.end(), [&](const auto& T) { return T->FChild == Child; });
  // A child without a tab is ignored.
  if (it == FTabs.end()) return;
  const int32_t index = int32_t(it - FTabs.begin());
  FTabs.erase(it);
  // The hot tab stays on its child.
  FHotTab = IndexAfterMove(FHotTab, index, -1);
  FOldHotTab = IndexAfterMove(FOldHotTab, index, -1);
  // Removing the dragged tab ends the drag; a dragged tab after it moves down one place.
  if (FDragTabIndex == index) {
    FDragTabIndex = -1;
    FDragActive = FMousePressed = false;
  } else if (FDragTabIndex > index) {
    --FDragTabIndex;
  }
  Invalidate();
}

void TbsSkinMDITabsBar::UpdateActiveTab() {
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  TCustomForm* active = main != nullptr ? main->ActiveMDIChild() : nullptr;
  // Without an active MDI child the active flags are left as they are.
  if (active == nullptr) return;
  for (auto& tab : FTabs) tab->FActive = tab->FChild == active;
  Invalidate();
}

void TbsSkinMDITabsBar::ClearTabs() {
  FTabs.clear();
  FHotTab = FOldHotTab = FDragTabIndex = -1;
}

void TbsSkinMDITabsBar::RepaintChildTabs(TCustomForm* Child) {
  for (auto& tab : FTabs)
    if (tab->FChild == Child) RedrawTab(tab.get());
}

void TbsSkinMDITabsBar::CalcTabRects() {
  const int32_t n = TabCount();
  if (n == 0) return;
  // Tabs share the width equally up to DefaultTabWidth: a 500-pixel bar with 3 tabs and a
  // DefaultTabWidth above 166 gives 166-pixel tabs, and the last one stretches to 500 to take the
  // 2 left over.
  const int32_t w = std::min(Width() / n, DefaultTabWidth);
  for (int32_t i = 0; i < n; ++i) Tabs(i)->FTabRect = TRect{i * w, 0, (i + 1) * w, Height()};
  if (w < DefaultTabWidth) Tabs(n - 1)->FTabRect.Right = Width();
  // During a drag only the dragged tab moves, by FDragShift, and is kept inside the bar.
  if (FDragTabIndex < 0 || FDragTabIndex >= n || !FDragActive) return;
  TRect& r = Tabs(FDragTabIndex)->FTabRect;
  OffsetRect(r, FDragShift, 0);
  if (r.Left < 0) OffsetRect(r, -r.Left, 0);
  if (r.Right > Width()) OffsetRect(r, Width() - r.Right, 0);
}

int32_t TbsSkinMDITabsBar::TabAt(int32_t X, int32_t Y) const {
  for (int32_t i = 0; i < TabCount(); ++i) {
    const TRect& r = Tabs(i)->FTabRect;
    // Edges count as inside, so a point on a shared border hits the lower index; the rects are
    // those of the last CalcTabRects.
    if (X >= r.Left && X <= r.Right && Y >= r.Top && Y <= r.Bottom) return i;
  }
  return -1;
}

int32_t TbsSkinMDITabsBar::GetDropIndex() const {
  // No target until the drag has moved.
  if (FTabs.empty() || FDragTabIndex < 0 || FDragTabIndex >= TabCount() || FDragShift == 0) return -1;
  const TRect& dragged = Tabs(FDragTabIndex)->FTabRect;
  auto centre = [this](int32_t I) {
    const TRect& r = Tabs(I)->FTabRect;
    return r.Left + RectWidth(r) / 2;
  };
  int32_t found = -1;
  // Moving right, the target is the farthest tab whose centre the dragged tab's right edge has
  // passed: 100-wide tabs with tab 0 shifted 160 to [160, 260] pass centres 150 and 250, giving 2.
  if (FDragShift > 0) {
    for (int32_t i = FDragTabIndex + 1; i < TabCount(); ++i)
      if (centre(i) < dragged.Right) found = i;
    return found;
  }
  // Moving left, it is the leftmost tab whose centre lies right of the dragged tab's left edge.
  for (int32_t i = 0; i < FDragTabIndex; ++i)
    if (centre(i) > dragged.Left) return i;
  return -1;
}

void TbsSkinMDITabsBar::UpdateHotTab(int32_t X, int32_t Y) {
  const int32_t index = TabAt(X, Y);
  if (index == FHotTab) return;
  FOldHotTab = FHotTab;
  FHotTab = index;
  if (FOldHotTab >= 0 && FOldHotTab < TabCount()) {
    TbsMDITab* old = Tabs(FOldHotTab);
    old->FMouseOver = false;
    RedrawTab(old);
    // The handler may free the bar, or close a child and its tab.
    if (!FireEvent(OnTabMouseLeave, this, old)) return;
  }
  // The leave handler may have changed the hot tab or the tabs, so the entering part runs only if
  // FHotTab is still index and that tab still exists.
  if (index < 0 || index >= TabCount() || FHotTab != index) return;
  TbsMDITab* tab = Tabs(index);
  tab->FMouseOver = true;
  RedrawTab(tab);
  FireEvent(OnTabMouseEnter, this, tab);
}

void TbsSkinMDITabsBar::RedrawTab(TbsMDITab* Tab) {
  // Invalidates just the tab's rect and paints it at once.
  if (!HandleAllocated()) return;
  InvalidateRect(Handle(), &Tab->FTabRect, false);
  Update();
}

// ---- Skin ------------------------------------------------------------------------------------------

void TbsSkinMDITabsBar::GetSkinData() {
  TbsSkinControl::GetSkinData();
  // Cleared first so a failed lookup leaves no picture from the previous skin.
  FPicture = nullptr;
  if (FSkinIndex == -1) return;
  auto* d = dynamic_cast<TbsDataSkinTabControl*>(FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
  // A description that isn't a tab control leaves the bar without a skin index.
  if (d == nullptr) {
    FSkinIndex = -1;
    return;
  }
  FPicture = SkinActivePicture(FSkinData, d->PictureIndex);
  FTabRectSkin = d->TabRect;
  // Active and mouse-in states fall back to the normal tab rect when the skin leaves them empty.
  FActiveTabRect = IsNullRect(d->ActiveTabRect) ? d->TabRect : d->ActiveTabRect;
  FMouseInTabRect = IsNullRect(d->MouseInTabRect) ? d->TabRect : d->MouseInTabRect;
  FTabsBGRect = d->TabsBGRect;
  FTabLeftOffset = d->TabLeftOffset;
  FTabRightOffset = d->TabRightOffset;
  FFontName = d->FontName;
  FFontStyle = d->FontStyle;
  FFontHeight = d->FontHeight;
  FFontColor = d->FontColor;
  FActiveFontColor = d->FocusFontColor;
  FMouseInFontColor = d->MouseInFontColor;
  FTabStretchEffect = d->TabStretchEffect;
}

void TbsSkinMDITabsBar::ChangeSkinData() {
  TbsSkinControl::ChangeSkinData();
  // With a skin and UseSkinSize the bar takes the skin's tab height, otherwise a positive
  // DefaultHeight, else the height stays.
  if (Described() && UseSkinSize)
    SetHeight(RectHeight(FTabRectSkin));
  else if (FDefaultHeight > 0)
    SetHeight(FDefaultHeight);
}

bool TbsSkinMDITabsBar::TabsTransparent() const {
  return FSkinData != nullptr && !FSkinData->Empty && FSkinData->FormInfo.MDITabsTransparent;
}

void TbsSkinMDITabsBar::RepaintIfTransparent() {
  if (Described() && TabsTransparent()) Invalidate();
}

void TbsSkinMDITabsBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // A transparent bar shows its parent's image, so a parent change, or a move of an unaligned
    // bar, needs a repaint.
    case WM_SKIN_PARENTCHANGED: RepaintIfTransparent(); return;
    case WM_MOVE:
      TbsSkinControl::Dispatch(Message);
      if (Align() == TAlign::alNone) RepaintIfTransparent();
      return;
    case CM_MOUSELEAVE:
      TbsSkinControl::Dispatch(Message);
      // (-1, -1) hits no tab, so leaving the bar clears the hot tab and fires OnTabMouseLeave.
      UpdateHotTab(-1, -1);
      return;
    default: TbsSkinControl::Dispatch(Message); return;
  }
}

// ---- Painting -----------------------------------------------------------------------------------------

void TbsSkinMDITabsBar::CreateControlDefaultImage(TBitmap* B) {
  TCanvas* c = B->Canvas();
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, B->Width(), B->Height()});
  DrawTabs(c);
}

void TbsSkinMDITabsBar::CreateControlSkinImage(TBitmap* B) {
  if (TabsTransparent())
    PaintParentImage(this, B->Canvas());
  else
    PaintSkinBackground(B->Canvas());
  DrawTabs(B->Canvas());
}

void TbsSkinMDITabsBar::PaintSkinBackground(TCanvas* C) {
  // Tiles the skin's TabsBGRect band across the bar, cut to the bar's height: a 40-wide band on a
  // 100-wide bar is copied at 0, 40 and 80, the last copy 20 wide.
  const int32_t w = RectWidth(FTabsBGRect), h = std::min(RectHeight(FTabsBGRect), Height());
  // Without a picture or with an empty band the bar is filled with clBtnFace first.
  if (FPicture == nullptr || w <= 0 || h <= 0) {
    C->Brush()->SetStyle(TBrushStyle::bsSolid);
    C->Brush()->SetColor(clBtnFace);
    C->FillRect(TRect{0, 0, Width(), Height()});
    if (FPicture == nullptr || w <= 0) return;
  }
  for (int32_t x = 0; x < Width(); x += w) {
    const int32_t cw = std::min(w, Width() - x);
    C->CopyRect(TRect{x, 0, x + cw, h}, FPicture->Canvas(),
                TRect{FTabsBGRect.Left, FTabsBGRect.Top, FTabsBGRect.Left + cw, FTabsBGRect.Top + h});
  }
}

// The tab being dragged comes last, over the others, with the drop mark.
void TbsSkinMDITabsBar::DrawTabs(TCanvas* C) {
  if (FTabs.empty()) return;
  // Rects are recomputed on each paint, so they follow resizes and the drag shift.
  CalcTabRects();
  for (int32_t i = 0; i < TabCount(); ++i)
    if (!(FDragActive && i == FDragTabIndex)) DrawTab(Tabs(i), C);
  if (!FDragActive || FDragTabIndex < 0 || FDragTabIndex >= TabCount()) return;
  DrawTab(Tabs(FDragTabIndex), C);
  DrawDropMark(C);
}

void TbsSkinMDITabsBar::DrawDropMark(TCanvas* C) {
  const int32_t target = GetDropIndex();
  if (target == -1) return;
  const TRect& r = Tabs(target)->FTabRect;
  // The mark sits on the target's left edge when dragging left and on its right edge when dragging
  // right.
  const int32_t x = FDragShift < 1 ? r.Left : r.Right;
  const int32_t h = Height(), m = h / 2;
  // pmNot inverts what's under the pen, so the three-pixel line and the two arrowheads pointing at
  // it show on any background; pmCopy is restored at the end.
  C->Pen()->SetMode(TPenMode::pmNot);
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  for (int32_t dx = -1; dx <= 1; ++dx) {
    C->MoveTo(x + dx, 0);
    C->LineTo(x + dx, h);
  }
  for (const int32_t s : {1, -1}) {
    const std::vector<TPoint> p{{x + 2 * s, m}, {x + 5 * s, m - 3}, {x + 5 * s, m + 3}, {x + 2 * s, m}};
    C->Polyline(p);
  }
  C->Pen()->SetMode(TPenMode::pmCopy);
}

void TbsSkinMDITabsBar::DrawTab(TbsMDITab* Tab, TCanvas* Cnvs) {
  const int32_t w = RectWidth(Tab->FTabRect), h = RectHeight(Tab->FTabRect);
  if (w <= 0 || h <= 0) return;
  TBitmap b;
  b.SetSize(w, h);
  // Button tabs need a skin, and when DrawButtonTab finds no button picture nothing is drawn for
  // the tab; without a skin or tab picture the tab is drawn plainly.
  if (FTabKind == TbsSkinMDITabKind::bstkButton && Described()) {
    if (!DrawButtonTab(Tab, &b)) return;
  } else if (!Described() || FPicture == nullptr) {
    DrawPlainTab(Tab, &b);
  } else {
    DrawSkinTab(Tab, &b);
  }
  Cnvs->Draw(Tab->FTabRect.Left, Tab->FTabRect.Top, &b);
}

void TbsSkinMDITabsBar::DrawPlainTab(TbsMDITab* Tab, TBitmap* B) {
  TCanvas* c = B->Canvas();
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  // Active colour wins over hover.
  c->Brush()->SetColor(Tab->FActive ? PlainActiveFill : Tab->FMouseOver ? PlainHotFill : clBtnFace);
  c->FillRect(TRect{0, 0, B->Width(), B->Height()});
  c->Font()->Assign(FDefaultFont.get());
  SetCharset(c);
  DrawTabText(Tab, c, TRect{2, 0, B->Width() - 2, B->Height()});
}

bool TbsSkinMDITabsBar::DrawButtonTab(TbsMDITab* Tab, TBitmap* B) {
  // Uses the skin's resizebutton description; the state rect follows the tab's active and hover
  // flags.
  const int32_t index = FSkinData->GetControlIndex("resizebutton");
  auto* d = index < 0 ? nullptr
                      : dynamic_cast<TbsDataSkinButtonControl*>(FSkinData->ControlDescriptions[size_t(index)].get());
  TBitmap* picture = d != nullptr ? SkinActivePicture(FSkinData, d->PictureIndex) : nullptr;
  if (picture == nullptr) return false;
  const int32_t w = B->Width(), h = B->Height();
  BuildGrownSkinImage(*d, picture, ButtonStateRect(*d, Tab->FActive, Tab->FMouseOver), w, h, B);
  TCanvas* c = B->Canvas();
  SetTabFont(c);
  c->Font()->SetColor(Tab->FActive ? d->DownFontColor : Tab->FMouseOver ? d->ActiveFontColor : d->FontColor);
  // The button's client rect grows by as much as the tab is larger than the button's SkinRect.
  const int32_t dw = w - RectWidth(d->SkinRect), dh = h - RectHeight(d->SkinRect);
  TRect r{d->ClientRect.Left, d->ClientRect.Top, d->ClientRect.Right + dw, d->ClientRect.Bottom + dh};
  const int32_t th = c->TextHeight("Wg");
  // When the text is taller than that rect, a band of text height is centred instead: h 21 and
  // text height 16 give Top 2 and Bottom 18.
  if (th > RectHeight(r)) {
    r.Top = (h - th) / 2;
    r.Bottom = r.Top + th;
  }
  DrawTabText(Tab, c, r);
  return true;
}

void TbsSkinMDITabsBar::DrawSkinTab(TbsMDITab* Tab, TBitmap* B) {
  TRect source = FTabRectSkin;
  TColor color = FFontColor;
  // Active wins over hover for both picture part and font colour.
  if (Tab->FActive) {
    source = FActiveTabRect;
    color = FActiveFontColor;
  } else if (Tab->FMouseOver) {
    source = FMouseInTabRect;
    color = FMouseInFontColor;
  }
  const int32_t w = B->Width(), h = B->Height();
  // A bottom-aligned bar draws its tabs upside down.
  const bool flip = Align() == TAlign::alBottom;
  if (UseSkinSize) {
    BuildHSkinImage(FTabLeftOffset, FTabRightOffset, B, FPicture, source, w, h, FTabStretchEffect);
    if (flip) FlipBitmapVertical(B);
  } else {
    // Without UseSkinSize the tab is built at the skin's own height and then stretched to the
    // bar's height.
    TBitmap own;
    own.SetSize(w, RectHeight(source));
    BuildHSkinImage(FTabLeftOffset, FTabRightOffset, &own, FPicture, source, w, RectHeight(source), FTabStretchEffect);
    if (flip) FlipBitmapVertical(&own);
    B->Canvas()->StretchDraw(TRect{0, 0, w, h}, &own);
  }
  TCanvas* c = B->Canvas();
  SetTabFont(c);
  c->Font()->SetColor(color);
  // The text sits between the left and right offsets.
  DrawTabText(Tab, c, TRect{FTabLeftOffset, 0, w - FTabRightOffset, h});
}

void TbsSkinMDITabsBar::SetTabFont(TCanvas* C) {
  TFont* f = C->Font();
  // Skin font only with UseSkinFont and a skin, otherwise the default font; SetCharset picks the
  // charset in both cases.
  if (UseSkinFont && Described()) {
    f->SetName(FFontName);
    f->SetStyle(FFontStyle);
    f->SetHeight(FFontHeight);
  } else {
    f->Assign(FDefaultFont.get());
  }
  SetCharset(C);
}

void TbsSkinMDITabsBar::SetCharset(TCanvas* C) {
  if (FSkinData != nullptr && FSkinData->ResourceStrData() != nullptr)
    C->Font()->SetCharset(FSkinData->ResourceStrData()->CharSet());
  else
    C->Font()->SetCharset(FDefaultFont->Charset());
}

void TbsSkinMDITabsBar::DrawTabText(TbsMDITab* Tab, TCanvas* C, TRect R) {
  String text = Tab->FChild->Caption();
  C->Brush()->SetStyle(TBrushStyle::bsClear);
  // One line, centred, cut with an ellipsis when the caption doesn't fit.
  uint32_t flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  if (IsRightToLeft()) flags |= DT_RTLREADING;
  DrawText(C->Handle(), text, &R, flags);
}

// ---- Mouse ---------------------------------------------------------------------------------------------

void TbsSkinMDITabsBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Every call that may run outside handlers goes through Survives, and a false result ends the
  // method at once.
  if (!Survives([&] { TbsSkinControl::MouseDown(Button, Shift, X, Y); })) return;
  const int32_t index = TabAt(X, Y);
  if (index < 0) return;
  TbsMDITab* tab = Tabs(index);
  TCustomForm* child = tab->FChild;
  // The child's and the menu's handlers may free this bar.
  if (Button == TMouseButton::mbLeft) {
    TbsSkinForm* skin = FindSkinForm(child);
    if (!Survives([child] { child->Show(); })) return;
    // A skin form in window state 1 is set to state 0 after its child is shown.
    if (skin != nullptr && skin->WindowState() == 1 && !Survives([skin] { skin->SetWindowState(0); })) return;
    FMousePressed = true;
    // Only the pressed tab and starting x are recorded here; MouseMove decides whether a drag
    // starts.
    if (MoveTabs) {
      FDragTabIndex = index;
      FDragStartX = X;
      FDragShift = 0;
    }
  } else if (Button == TMouseButton::mbRight && !Survives([&] { OpenChildMenu(child, X, Y); })) {
    return;
  }
  // Showing the child may have changed the tabs.
  const int32_t now = TabAt(X, Y);
  if (now >= 0) FireEvent(OnTabMouseDown, this, Button, Shift, Tabs(now));
}

void TbsSkinMDITabsBar::OpenChildMenu(TCustomForm* Child, int32_t X, int32_t Y) {
  TbsSkinForm* skin = FindSkinForm(Child);
  // The menu needs SupportChildMenus, a skin form for the child and one for the bar, and opens
  // only when the bar's skin form reports SkinMenuOpened.
  if (!SupportChildMenus || skin == nullptr || FSkinForm == nullptr) return;
  TMenuItem* items = skin->GetSysMenuItems();
  bool opened = false;
  if (!Survives([&] { opened = FSkinForm->SkinMenuOpened(); }) || !opened) return;
  // Menus use the form's MenusSkinData when set, else its SkinData.
  TbsSkinData* data = FSkinForm->MenusSkinData() != nullptr ? FSkinForm->MenusSkinData() : FSkinForm->SkinData();
  const TPoint p = ClientToScreen(TPoint{X, Y});
  FSkinForm->SkinMenu()->Popup(Parent(), data, false, items, TRect{p.X, p.Y, p.X, p.Y}, 0);
}

void TbsSkinMDITabsBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinControl::MouseMove(Shift, X, Y); })) return;
  // A press on a tab with MoveTabs becomes a drag at the first move to a different x.
  if (FMousePressed && FDragTabIndex != -1 && !FDragActive && X != FDragStartX) FDragActive = true;
  // Hot tracking pauses while dragging.
  if (!FDragActive) {
    UpdateHotTab(X, Y);
    return;
  }
  // The shift is measured from the press, and the bar repaints at once to follow it.
  FDragShift = X - FDragStartX;
  Invalidate();
  Update();
}

void TbsSkinMDITabsBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Survives([&] { TbsSkinControl::MouseUp(Button, Shift, X, Y); })) return;
  FMousePressed = false;
  if (FDragActive) {
    // Rects are recomputed with the final shift so the drop target matches what was drawn.
    CalcTabRects();
    const int32_t target = GetDropIndex();
    if (target >= 0 && target < TabCount() && target != FDragTabIndex) {
      // The dragged tab is taken out and reinserted at the target, and the hot indices are
      // remapped to keep pointing at the same tabs.
      std::unique_ptr<TbsMDITab> moved = std::move(FTabs[size_t(FDragTabIndex)]);
      FTabs.erase(FTabs.begin() + FDragTabIndex);
      FTabs.insert(FTabs.begin() + target, std::move(moved));
      FHotTab = IndexAfterMove(FHotTab, FDragTabIndex, target);
      FOldHotTab = IndexAfterMove(FOldHotTab, FDragTabIndex, target);
    }
    FDragActive = false;
    FDragTabIndex = -1;
    FDragShift = 0;
    Invalidate();
    // A drag ends without OnTabMouseUp.
    return;
  }
  // A press without a drag also clears the index MouseDown recorded.
  FDragTabIndex = -1;
  const int32_t index = TabAt(X, Y);
  if (index >= 0) FireEvent(OnTabMouseUp, this, Button, Shift, Tabs(index));
}
