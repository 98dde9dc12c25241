/*
 * Implements a tree view that takes its colours and font from a skin description, drops its native
 * scroll bars and drives two external skinned bars through FBars instead. ChangeSkinData applies
 * the look, sends the text colour to the window and re-reads the scroll state. Window messages go
 * to the base class first, and FBars follows them afterwards. CheckScrollBars does nothing while
 * loading, while FBars is re-aligning the parent, or before a handle exists.
 */
#include "skin/controls/skintreeview.h"

#include "platform/vcl/imglist.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"

TbsSkinCustomTreeView::TbsSkinCustomTreeView(TComponent* AOwner)
    : TCustomTreeView(AOwner), FDefaultFont(std::make_unique<TFont>()), FBars(this, [this] { CheckScrollBars(); }) {
  // This is the fallback font when no description matches or UseSkinFont is off; the test expects
  // Arial at height 14 after such a fallback.
  FDefaultFont->SetName("Arial");
  FDefaultFont->SetHeight(14);
}

TbsSkinCustomTreeView::~TbsSkinCustomTreeView() = default;

void TbsSkinCustomTreeView::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  // At design time the skin is only stored, not applied.
  if (SkinDataReady(Value) && !ComponentState().Contains(TComponentStateItem::csDesigning)) ChangeSkinData();
}

void TbsSkinCustomTreeView::ChangeSkinData() {
  // While loading this is skipped; Loaded calls it once all properties are read.
  if (ComponentState().Contains(TComponentStateItem::csLoading)) return;
  FIndex = ApplyViewSkin<TbsDataSkinTreeView>(this, FSkinData, FSkinDataName,
                                              {-1, FDefaultFont.get(), FDefaultColor, FUseSkinFont});
  // This runs after ApplyViewSkin so that the colour sent is the font colour just applied.
  ShowViewTextColor(this, TVM_SETTEXTCOLOR, FIndex != -1, CLR_NONE);
  for (TCustomImageList* images : {Images(), StateImages()})
    if (images != nullptr) images->SetBkColor(Color());
  CheckScrollBars();
  // Lets the parent place the bars again after the look changed.
  FBars.Realign();
}

void TbsSkinCustomTreeView::Loaded() {
  TCustomTreeView::Loaded();
  ChangeSkinData();
}

void TbsSkinCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomTreeView::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FSkinData) FSkinData = nullptr;
  FBars.Removed(AComponent);
}

void TbsSkinCustomTreeView::CreateWnd() {
  TCustomTreeView::CreateWnd();
  // A recreated window starts without the text colour, so it is sent again.
  ShowViewTextColor(this, TVM_SETTEXTCOLOR, FIndex != -1, CLR_NONE);
}

void TbsSkinCustomTreeView::CreateParams(TCreateParams& Params) {
  TCustomTreeView::CreateParams(Params);
  // The external bars stand in for these.
  Params.Style &= ~(WS_VSCROLL | WS_HSCROLL);
}

void TbsSkinCustomTreeView::Change(TTreeNode* Node) {
  // The bars are checked only if the tree still exists after the change handler ran.
  if (Survives([&] { TCustomTreeView::Change(Node); })) CheckScrollBars();
}

// The handling may fire an event whose handler frees the tree.
void TbsSkinCustomTreeView::Dispatch(TMessage& Message) {
  if (TbsViewBars::AnswerNonClient(Message) || !Survives([&] { TCustomTreeView::Dispatch(Message); })) return;
  FBars.Follow(Message);
}

// ---- Bars -----------------------------------------------------------------------------------

void TbsSkinCustomTreeView::CheckScrollBars() {
  // Syncing stops re-entry while Finish re-aligns the parent.
  if (ComponentState().Contains(TComponentStateItem::csLoading) || FBars.Syncing() || !HandleAllocated()) return;
  bool changed = false;
  CheckVBar(changed);
  CheckHBar(changed);
  FBars.Finish(changed);
}

// Rows: shown while the tree holds more items than fit.
void TbsSkinCustomTreeView::CheckVBar(bool& Changed) {
  TbsSkinScrollBar* bar = FBars.V();
  if (bar == nullptr) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_POS;
  GetScrollInfo(Handle(), SB_VERT, &si);
  const auto visible = int32_t(SendMessage(Handle(), TVM_GETVISIBLECOUNT, 0, 0));
  const auto count = int32_t(SendMessage(Handle(), TVM_GETCOUNT, 0, 0));
  // With 7 visible rows, 7 items leave the bar hidden because visible < count fails, while 8 items
  // with nMax 7 show it.
  const bool show = si.nMax > 0 && si.nMax >= visible && visible < count && Visible();
  if (show) bar->SetRange(si.nMin, si.nMax, si.nPos, visible);
  Changed = TbsViewBars::Show(bar, show) || Changed;
}

// Pixels: shown while the widest row is wider than the tree.
void TbsSkinCustomTreeView::CheckHBar(bool& Changed) {
  TbsSkinScrollBar* bar = FBars.H();
  if (bar == nullptr) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_POS;
  GetScrollInfo(Handle(), SB_HORZ, &si);
  // Compares pixels: the bar appears once the native range exceeds the tree's width, which also
  // serves as the page.
  const bool show = Width() < si.nMax && Visible();
  if (show) bar->SetRange(si.nMin, si.nMax, si.nPos, Width());
  Changed = TbsViewBars::Show(bar, show) || Changed;
}
