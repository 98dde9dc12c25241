/*
 * Skins a list view: ChangeSkinData applies the skin's colours and font, and CreateParams removes
 * the native scroll bars so that two external skinned bars, kept in FBars, can stand in for them.
 * FBars is given CheckScrollBars as its callback. CheckScrollBars reads the native scroll state
 * and picks a routine by view style. Each routine reports whether a bar's visibility changed, and
 * that flag goes to FBars.Finish. ChangeSkinData runs after loading, on each usable skin
 * assignment outside design time, and on enabled changes while skinned. WndProc spots the column
 * header as it is created, so that it can be subclassed.
 */
#include "skin/controls/skinlistview.h"

#include <algorithm>

#include "platform/gui/win_paint.h"
#include "platform/vcl/messages.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"

TbsSkinCustomListView::TbsSkinCustomListView(TComponent* AOwner)
    : TCustomListView(AOwner),
      FDefaultFont(std::make_unique<TFont>()),
      FBars(this, [this] { CheckScrollBars(); }),
      FHeaderInstance(MakeObjectInstance([this](TMessage& M) { HeaderWndProc(M); })) {
  FDefaultFont->SetName("Arial");
  FDefaultFont->SetHeight(14);
  Font()->Assign(FDefaultFont.get());
}

TbsSkinCustomListView::~TbsSkinCustomListView() {
  // Unhooking comes before the instance is freed, so the header is never left calling a freed
  // procedure.
  UnhookHeader();
  FreeObjectInstance(FHeaderInstance);
}

void TbsSkinCustomListView::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  if (SkinDataReady(Value) && !ComponentState().Contains(TComponentStateItem::csDesigning)) ChangeSkinData();
}

void TbsSkinCustomListView::ChangeSkinData() {
  // FIndex stays -1 when no skin applies. Later steps test it to tell the skinned case from the
  // default one.
  FIndex = ApplyViewSkin<TbsDataSkinListView>(this, FSkinData, FSkinDataName,
                                              {-1, FDefaultFont.get(), FDefaultColor, FUseSkinFont});
  // a disabled list greys its items, as a disabled memo does its lines
  if (FIndex != -1 && !Enabled()) Font()->SetColor(DisabledTextColor(FSkinData, true));
  // Without a skin, CLR_DEFAULT is passed, so the text falls back to the control's default colour.
  ShowViewTextColor(this, LVM_SETTEXTCOLOR, FIndex != -1, CLR_DEFAULT);
  CheckScrollBars();
  FBars.Realign();
  // In report view the header repaints, so its sections pick up the new button description.
  if (ViewStyle() == TViewStyle::vsReport && FHeaderWnd != nullptr) InvalidateRect(FHeaderWnd, nullptr, true);
}

void TbsSkinCustomListView::Loaded() {
  TCustomListView::Loaded();
  ChangeSkinData();
}

void TbsSkinCustomListView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomListView::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  // Drops the reference to skin data that is going away, so it is not used after it is freed.
  if (AComponent == FSkinData) FSkinData = nullptr;
  FBars.Removed(AComponent);
}

void TbsSkinCustomListView::CreateWnd() {
  TCustomListView::CreateWnd();
  // A recreated window has lost any text colour set by message, so the colour is set again here.
  ShowViewTextColor(this, LVM_SETTEXTCOLOR, FIndex != -1, CLR_DEFAULT);
}

void TbsSkinCustomListView::CreateParams(TCreateParams& Params) {
  TCustomListView::CreateParams(Params);
  // With the native bars stripped, the external skinned bars take their place.
  Params.Style &= ~(WS_VSCROLL | WS_HSCROLL);
}

// The header announces itself before the list's own handling sees it.
void TbsSkinCustomListView::WndProc(TMessage& Message) {
  if (Message.Msg == WM_PARENTNOTIFY) ParentNotify(Message);
  TCustomListView::WndProc(Message);
}

void TbsSkinCustomListView::Dispatch(TMessage& Message) {
  // The handling may fire an event whose handler frees the list.
  if (TbsViewBars::AnswerNonClient(Message) || !Survives([&] { TCustomListView::Dispatch(Message); })) return;
  FBars.Follow(Message);
  // Enabling or disabling changes the item text colour, so the skin is applied again, but only
  // while a skin is in use.
  if (Message.Msg == CM_ENABLEDCHANGED && FIndex != -1) ChangeSkinData();
}

// ---- Bars -----------------------------------------------------------------------------------

void TbsSkinCustomListView::CheckScrollBars() {
  // Skips a list with no handle or one of 5 pixels or less, and any call made while the bars are
  // syncing.
  if (!HandleAllocated() || Width() <= 5 || Height() <= 5 || FBars.Syncing()) return;
  bool changed = false;
  switch (ViewStyle()) {
    case TViewStyle::vsIcon:
    case TViewStyle::vsSmallIcon: CheckIconBars(changed); break;
    case TViewStyle::vsList: CheckListBars(changed); break;
    case TViewStyle::vsReport: CheckReportBars(changed); break;
  }
  FBars.Finish(changed);
}

int32_t TbsSkinCustomListView::FirstItemHeight() {
  if (Items()->Count() == 0) return 0;
  // On input, Left carries the LVIR_ code that LVM_GETITEMRECT expects.
  TRect R{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&R));
  return R.Height();
}

// Pixels: shown while the extent passes the page; true when the
// visibility changed.
bool TbsSkinCustomListView::CheckPixelBar(TbsSkinScrollBar* Bar, int32_t Kind, int32_t Page) {
  if (Bar == nullptr) return false;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_POS;
  GetScrollInfo(Handle(), Kind, &si);
  // For example, a page of 200 with nMax 500 shows the bar, and a page of 600 hides it.
  const bool show = Page < si.nMax && Visible();
  if (show) Bar->SetRange(si.nMin, si.nMax, si.nPos, Page);
  return TbsViewBars::Show(Bar, show);
}

void TbsSkinCustomListView::CheckIconBars(bool& Changed) {
  // The call comes before `|| Changed`, so both bars are always checked even once Changed is true.
  Changed = CheckPixelBar(FBars.V(), SB_VERT, Height()) || Changed;
  Changed = CheckPixelBar(FBars.H(), SB_HORZ, Width()) || Changed;
  // Both step sizes are half the first item's height. An item 32 pixels high gives 16, and no
  // items give 1.
  const int32_t step = std::max(1, FirstItemHeight() / 2);
  for (TbsSkinScrollBar* bar : {FBars.V(), FBars.H()}) {
    if (bar == nullptr) continue;
    bar->SetSmallChange(step);
    bar->SetLargeChange(step);
  }
}

// Columns of items side by side: never a vertical bar; the horizontal one
// counts columns, its page the columns that fit.
void TbsSkinCustomListView::CheckListBars(bool& Changed) {
  Changed = TbsViewBars::Show(FBars.V(), false) || Changed;
  TbsSkinScrollBar* bar = FBars.H();
  if (bar == nullptr) return;
  const auto perPage = int32_t(SendMessage(Handle(), LVM_GETCOUNTPERPAGE, 0, 0));
  const bool show = perPage < Items()->Count() && Visible();
  if (show) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(Handle(), SB_HORZ, &si);
    int32_t itemWidth = 0;
    if (Items()->Count() > 0) {
      TRect R{LVIR_BOUNDS, 0, 0, 0};
      SendMessage(Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&R));
      itemWidth = R.Width();
    }
    // The page is the number of whole columns that fit. A width of 300 with 100-pixel items gives
    // 3, and at least 1 is used.
    bar->SetRange(si.nMin, si.nMax, si.nPos, std::max(1, itemWidth > 0 ? Width() / itemWidth : 1));
  }
  bar->SetSmallChange(1);
  bar->SetLargeChange(1);
  Changed = TbsViewBars::Show(bar, show) || Changed;
}

// Rows vertically, pixels horizontally.
void TbsSkinCustomListView::CheckReportBars(bool& Changed) {
  if (TbsSkinScrollBar* bar = FBars.V()) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(Handle(), SB_VERT, &si);
    const auto perPage = int32_t(SendMessage(Handle(), LVM_GETCOUNTPERPAGE, 0, 0));
    // There are nMax + 1 rows. With nMax 19 (20 rows) and 10 rows per page, the bar is shown.
    const bool show = perPage < si.nMax + 1 && Visible();
    if (show) bar->SetRange(si.nMin, si.nMax, si.nPos, perPage);
    bar->SetSmallChange(1);
    // A large change scrolls one page of rows.
    bar->SetLargeChange(std::max(1, perPage));
    Changed = TbsViewBars::Show(bar, show) || Changed;
  }
  Changed = CheckPixelBar(FBars.H(), SB_HORZ, Width()) || Changed;
}
