/*
 * A rich edit whose look comes from skin data and whose scrolling is shown on two external skinned
 * bars held by FBars. SetSkinData and Loaded lead to ChangeSkinData, which applies the whole
 * "richedit" description when SkinSupport is on, or otherwise only the skin's charset, and then
 * resyncs the bars. CreateParams and WM_NCCALCSIZE leave no native frame. After Change and after
 * messages that can scroll, UpdateScrollBars copies the edit's native scroll state into the bars.
 */
#include "skin/controls/skinrichedit.h"

#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/messages.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindraw.h"

TbsSkinRichEdit::TbsSkinRichEdit(TComponent* AOwner)
    : TCustomRichEdit(AOwner), FDefaultFont(std::make_unique<TFont>()), FBars(this, [this] { UpdateScrollBars(); }) {
  FDefaultFont->SetName("Arial");
  FDefaultFont->SetHeight(14);
  Font()->Assign(FDefaultFont.get());
  // Both native bars are enabled so that both have a scroll state for UpdateBar to read.
  SetScrollBars(TScrollStyle::ssBoth);
}

TbsSkinRichEdit::~TbsSkinRichEdit() = default;

void TbsSkinRichEdit::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  // At design time the skin is stored but not applied.
  if (SkinDataReady(Value) && !ComponentState().Contains(TComponentStateItem::csDesigning)) ChangeSkinData();
}

void TbsSkinRichEdit::SetDefaultFont(TFont* Value) {
  FDefaultFont->Assign(Value);
  // Defaults go straight to the control only while SkinSupport is on and no description was found.
  if (Unskinned()) Font()->Assign(Value);
}

void TbsSkinRichEdit::SetDefaultColor(TColor Value) {
  FDefaultColor = Value;
  if (Unskinned()) SetColor(Value);
}

// Without SkinSupport the edit keeps its own colours and font; the charset
// follows the skin either way.
void TbsSkinRichEdit::ChangeSkinData() {
  if (FSkinSupport) {
    FIndex = ApplyViewSkin<TbsDataSkinRichEdit>(this, FSkinData, FSkinDataName,
                                                {-1, FDefaultFont.get(), FDefaultColor, true});
  } else {
    FIndex = SkinDescriptionIndex(FSkinData, FSkinDataName);
    // Without SkinSupport, the description's index is still recorded, but only the charset is
    // taken from the skin.
    ApplySkinCharset(Font(), FSkinData, FDefaultFont.get());
  }
  UpdateScrollBars();
  FBars.Realign();
}

void TbsSkinRichEdit::Loaded() {
  TCustomRichEdit::Loaded();
  ChangeSkinData();
}

void TbsSkinRichEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomRichEdit::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FSkinData) FSkinData = nullptr;
  FBars.Removed(AComponent);
}

void TbsSkinRichEdit::CreateParams(TCreateParams& Params) {
  TCustomRichEdit::CreateParams(Params);
  Params.Style &= ~WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TbsSkinRichEdit::Change() {
  // OnChange may free the editor, so the bars are touched only if it survives.
  if (Survives([this] { TCustomRichEdit::Change(); })) UpdateScrollBars();
}

void TbsSkinRichEdit::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_NCCALCSIZE) {
    // Answering 0 without default handling lets the client area keep the whole window, so no
    // native border or bars take room.
    Message.Result = 0;
    return;
  }
  // The handling may fire an event whose handler frees the editor.
  if (!Survives([&] { TCustomRichEdit::Dispatch(Message); })) return;
  // These messages can move the content or the view, so the bars are resynced after them.
  switch (Message.Msg) {
    case WM_SIZE:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL: UpdateScrollBars(); break;
    default: break;
  }
}

void TbsSkinRichEdit::UpdateScrollBars() {
  // Without a window handle there is no native scroll state to read.
  if (!HandleAllocated()) return;
  UpdateBar(FBars.V(), OBJID_VSCROLL, SB_VERT);
  UpdateBar(FBars.H(), OBJID_HSCROLL, SB_HORZ);
}

void TbsSkinRichEdit::UpdateBar(TbsSkinScrollBar* Bar, int32_t ObjectId, int32_t Kind) {
  if (Bar == nullptr) return;
  SCROLLBARINFO info{};
  info.cbSize = sizeof(info);
  // A bar the edit reports as invisible means nothing to scroll. The skinned bar is disabled and
  // the native range is cleared to 0..0.
  if (SafeGetScrollBarInfo(Handle(), ObjectId, info) && (info.rgstate[0] & STATE_SYSTEM_INVISIBLE) != 0) {
    Bar->SetEnabled(false);
    SetScrollRange(Handle(), Kind, 0, 0, false);
    return;
  }
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  GetScrollInfo(Handle(), Kind, &si);
  Bar->SetEnabled(true);
  // nPage is unsigned in the native structure, so it is cast for the bar.
  Bar->SetRange(si.nMin, si.nMax, si.nPos, int32_t(si.nPage));
}
