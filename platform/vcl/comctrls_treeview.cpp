// The framework's tree view over the native "SysTreeView32" class: node
// objects in the items' lParam, images answered by TVN_GETDISPINFO, the
// notifications as dynamic methods and events, multi-selection kept here,
// and the nodes kept or deleted across a window re-creation.
#include <algorithm>
#include <cstring>

#include "platform/gui/syscolors.h"
#include "platform/gui/win_paint.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/imglist.h"
#include "platform/rtl/scopeguard.h"

// ================================================================================
// TTreeNode
// ================================================================================

TTreeNode::TTreeNode(TTreeNodes* AOwner) : FOwner(AOwner) {}

TTreeNode::~TTreeNode() = default;

// Every node reaches its view through the owning node list.
TCustomTreeView* TTreeNode::TreeView() const { return FOwner->Owner(); }

// Maps a native item to its node object through the item's lParam.
TTreeNode* TTreeNode::NodeOf(HTREEITEM Item) const { return FOwner->GetNode(Item); }

// Asks the native control for the item related to this one by a TVGN_* code. A node without an
// item gets nullptr, so every navigation from a detached or deleted node ends there.
HTREEITEM TTreeNode::Next(uint32_t Code) const {
  if (FItemId == nullptr) return nullptr;
  return reinterpret_cast<HTREEITEM>(TreeView()->Perform(TVM_GETNEXTITEM, Code, reinterpret_cast<LPARAM>(FItemId)));
}

// Changes only the bits in Mask and does nothing while the node has no item.
void TTreeNode::SetState(uint32_t Bits, uint32_t Mask) {
  if (FItemId == nullptr) return;
  TVITEM item;
  item.mask = TVIF_STATE | TVIF_HANDLE;
  item.hItem = FItemId;
  item.state = Bits;
  item.stateMask = Mask;
  TreeView()->Perform(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
}

uint32_t TTreeNode::State(uint32_t Mask) const {
  if (FItemId == nullptr) return 0;
  return uint32_t(TreeView()->Perform(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(FItemId), LPARAM(Mask)));
}

// FText is always kept, since MoveTo and RestoreNodes insert items from it. The native text is set
// from a copy because pszText is a non-const pointer.
void TTreeNode::SetText(const String& Value) {
  FText = Value;
  if (FItemId == nullptr) return;
  TVITEM item;
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = FItemId;
  String copy = Value;
  item.pszText = copy.data();
  TreeView()->Perform(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
}

// Items are inserted with I_IMAGECALLBACK, so the view asks through TVN_GETDISPINFO on each paint.
// Invalidating is therefore enough to show the new index.
void TTreeNode::SetImageIndex(int32_t Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  if (FItemId != nullptr) TreeView()->Invalidate();
}

void TTreeNode::SetSelectedIndex(int32_t Value) {
  if (FSelectedIndex == Value) return;
  FSelectedIndex = Value;
  if (FItemId != nullptr) TreeView()->Invalidate();
}

int32_t TTreeNode::StateIndex() const {
  // Attached nodes read the native state-image bits; detached ones answer the stored field.
  if (FItemId == nullptr) return FStateIndex;
  return ComStateBitsToIndex(State(TVIS_STATEIMAGEMASK));
}

int32_t TTreeNode::OverlayIndex() const {
  if (FItemId == nullptr) return FOverlayIndex;
  return ComOverlayBitsToIndex(State(TVIS_OVERLAYMASK));
}

void TTreeNode::SetStateIndex(int32_t Value) {
  // Any negative value becomes -1. The field keeps the index for a node without an item, where
  // SetState does nothing.
  FStateIndex = Value < 0 ? -1 : Value;
  SetState(ComStateIndexToBits(FStateIndex), TVIS_STATEIMAGEMASK);
}

void TTreeNode::SetOverlayIndex(int32_t Value) {
  FOverlayIndex = Value < 0 ? -1 : Value;
  SetState(ComOverlayIndexToBits(FOverlayIndex), TVIS_OVERLAYMASK);
}

// Reports the item's cChildren, which may be set by SetHasChildren without any real children;
// false without an item.
bool TTreeNode::HasChildren() {
  if (FItemId == nullptr) return false;
  TVITEM item;
  item.mask = TVIF_CHILDREN | TVIF_HANDLE;
  item.hItem = FItemId;
  TreeView()->Perform(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
  return item.cChildren != 0;
}

void TTreeNode::SetHasChildren(bool Value) {
  if (FItemId == nullptr) return;
  TVITEM item;
  item.mask = TVIF_CHILDREN | TVIF_HANDLE;
  item.hItem = FItemId;
  item.cChildren = Value ? 1 : 0;
  TreeView()->Perform(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
}

bool TTreeNode::Expanded() { return (State(TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }

void TTreeNode::Expand(bool Recurse) {
  if (FItemId == nullptr) return;
  // TVM_EXPAND runs the expanding and expanded handlers, which may free the view or delete this
  // node's item. Recursion goes on only while the view stands and the node is still attached.
  TComponentRef<TCustomTreeView> view(TreeView());
  TreeView()->Perform(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItemId));
  if (!Recurse || !view || FItemId == nullptr) return;
  for (TTreeNode* c = GetFirstChild(); c != nullptr; c = c->GetNextSibling()) c->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
  if (FItemId == nullptr) return;
  // Children collapse before the node itself. FItemId is checked again afterwards because a
  // child's collapse handler may have removed this item.
  if (Recurse)
    for (TTreeNode* c = GetFirstChild(); c != nullptr; c = c->GetNextSibling()) c->Collapse(true);
  if (FItemId != nullptr) TreeView()->Perform(TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItemId));
}

bool TTreeNode::Cut() { return (State(TVIS_CUT) & TVIS_CUT) != 0; }
void TTreeNode::SetCut(bool Value) { SetState(Value ? TVIS_CUT : 0, TVIS_CUT); }

bool TTreeNode::DropTarget() { return FItemId != nullptr && TreeView()->DropTarget() == this; }

void TTreeNode::SetDropTarget(bool Value) {
  if (Value)
    TreeView()->SetDropTarget(this);
  else if (DropTarget())
    TreeView()->SetDropTarget(nullptr);
}

bool TTreeNode::Selected() { return (State(TVIS_SELECTED) & TVIS_SELECTED) != 0; }

// Deselecting with MultiSelect takes the node out of the list. Otherwise the caret is cleared only
// when this node holds it, so deselecting another node does nothing.
void TTreeNode::SetSelected(bool Value) {
  TCustomTreeView* view = TreeView();
  if (Value) {
    view->SetSelected(this);
  } else if (view->MultiSelect()) {
    view->Deselect(this);
  } else if (Focused()) {
    view->SetSelected(nullptr);
  }
}

bool TTreeNode::Focused() { return FItemId != nullptr && Next(TVGN_CARET) == FItemId; }

// Only true has an effect; false leaves the caret where it is.
void TTreeNode::SetFocused(bool Value) {
  if (Value) TreeView()->Perform(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FItemId));
}

bool TTreeNode::IsVisible() {
  if (FItemId == nullptr) return false;
  TRect r;
  std::memcpy(static_cast<void*>(&r), &FItemId, sizeof FItemId);  // the item goes in at the rectangle's start
  // Nonzero means the native control gave the item a rectangle, that is, it has a row to show.
  return TreeView()->Perform(TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)) != 0;
}

void TTreeNode::MakeVisible() {
  if (FItemId != nullptr) TreeView()->Perform(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(FItemId));
}

TRect TTreeNode::DisplayRect(bool TextOnly) {
  TRect r{0, 0, 0, 0};
  if (FItemId == nullptr) return r;
  std::memcpy(static_cast<void*>(&r), &FItemId, sizeof FItemId);  // the item goes in at the rectangle's start
  // The rectangle is zeroed on failure because it still holds the item handle's bytes. TextOnly
  // chooses the label's rectangle over the whole row.
  if (TreeView()->Perform(TVM_GETITEMRECT, TextOnly ? 1 : 0, reinterpret_cast<LPARAM>(&r)) == 0) r = TRect{0, 0, 0, 0};
  return r;
}

bool TTreeNode::EditText() {
  if (FItemId == nullptr) return false;
  return TreeView()->Perform(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(FItemId)) != 0;
}

void TTreeNode::EndEdit(bool Cancel) {
  // Cancel 1 discards the edited text; without a window there is nothing to end.
  if (TreeView()->HandleAllocated()) TreeView()->Perform(TVM_ENDEDITLABELNOW, Cancel ? 1 : 0, 0);
}

TTreeNode* TTreeNode::Parent() { return NodeOf(Next(TVGN_PARENT)); }

// Counts ancestors, so root nodes are level 0. Each step is a native query, making the cost grow
// with depth.
int32_t TTreeNode::Level() {
  int32_t n = 0;
  for (TTreeNode* p = Parent(); p != nullptr; p = p->Parent()) ++n;
  return n;
}

int32_t TTreeNode::Count() {
  int32_t n = 0;
  for (TTreeNode* c = GetFirstChild(); c != nullptr; c = c->GetNextSibling()) ++n;
  return n;
}

// A negative Index skips the loop and leaves c at the first child, then throws. An index past the
// last child ends with c nullptr and throws too.
TTreeNode* TTreeNode::Item(int32_t Index) {
  TTreeNode* c = GetFirstChild();
  for (int32_t i = 0; c != nullptr && i < Index; ++i) c = c->GetNextSibling();
  if (c == nullptr || Index < 0) throw EListError("List index out of bounds (%d)", {Index});
  return c;
}

// Counts previous siblings, so the first child is 0.
int32_t TTreeNode::Index() {
  int32_t n = 0;
  for (TTreeNode* p = GetPrevSibling(); p != nullptr; p = p->GetPrevSibling()) ++n;
  return n;
}

// Position in a pre-order walk from the first root; -1 when the walk never meets this node.
int32_t TTreeNode::AbsoluteIndex() {
  int32_t n = 0;
  for (TTreeNode* p = FOwner->GetFirstNode(); p != nullptr; p = p->GetNext()) {
    if (p == this) return n;
    ++n;
  }
  return -1;
}

TTreeNode* TTreeNode::GetFirstChild() { return NodeOf(Next(TVGN_CHILD)); }

TTreeNode* TTreeNode::GetLastChild() {
  TTreeNode* c = GetFirstChild();
  while (c != nullptr) {
    TTreeNode* n = c->GetNextSibling();
    if (n == nullptr) break;
    c = n;
  }
  return c;
}

TTreeNode* TTreeNode::GetNextSibling() { return NodeOf(Next(TVGN_NEXT)); }
TTreeNode* TTreeNode::GetPrevSibling() { return NodeOf(Next(TVGN_PREVIOUS)); }
TTreeNode* TTreeNode::GetNextVisible() { return NodeOf(Next(TVGN_NEXTVISIBLE)); }
TTreeNode* TTreeNode::GetPrevVisible() { return NodeOf(Next(TVGN_PREVIOUSVISIBLE)); }

// Pre-order successor: the first child if any, otherwise the next sibling of this node or of the
// nearest ancestor that has one. For A with children B, C and sibling D, the order is A, B, C, D.
TTreeNode* TTreeNode::GetNext() {
  if (TTreeNode* c = GetFirstChild()) return c;
  for (TTreeNode* p = this; p != nullptr; p = p->Parent())
    if (TTreeNode* n = p->GetNextSibling()) return n;
  return nullptr;
}

// Pre-order predecessor: the deepest last descendant of the previous sibling, or the parent when
// there is no previous sibling.
TTreeNode* TTreeNode::GetPrev() {
  TTreeNode* p = GetPrevSibling();
  if (p == nullptr) return Parent();
  for (TTreeNode* last = p->GetLastChild(); last != nullptr; last = p->GetLastChild()) p = last;
  return p;
}

bool TTreeNode::HasAsParent(TTreeNode* Value) {
  for (TTreeNode* p = Parent(); p != nullptr; p = p->Parent())
    if (p == Value) return true;
  return false;
}

// The node object is freed by the TVN_DELETEITEM handling, at once or when the current
// notification returns, so the pointer must not be used afterwards.
void TTreeNode::Delete() { FOwner->Delete(this); }

void TTreeNode::DeleteChildren() {
  // The selection leaves the children once rather than walking through them.
  TTreeNode* selected = TreeView()->Selected();
  if (selected != nullptr && selected->HasAsParent(this)) TreeView()->SetSelected(this);
  TTreeNode* c = GetFirstChild();
  while (c != nullptr) {
    // The next sibling is read before deleting, since the deleted child loses its item and its
    // object.
    TTreeNode* next = c->GetNextSibling();
    c->Delete();
    c = next;
  }
}

bool TTreeNode::AlphaSort(bool ARecurse) {
  if (FItemId == nullptr) return false;
  // Sorts children by text through the native control; ARecurse sorts every level below as well.
  return TreeView()->Perform(TVM_SORTCHILDREN, ARecurse ? 1 : 0, reinterpret_cast<LPARAM>(FItemId)) != 0;
}

namespace {

// The comparison of CustomSort reaches the native callback through a record.
struct TSortContext {
  TTreeNodes* Nodes;
  TTVCompare Compare;
  LPARAM Data;
};

// Each item's lParam is its node pointer, so the native compare arguments are node objects.
int32_t SortThunk(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  auto* ctx = reinterpret_cast<TSortContext*>(lParamSort);
  return ctx->Compare(reinterpret_cast<TTreeNode*>(lParam1), reinterpret_cast<TTreeNode*>(lParam2), ctx->Data);
}

bool SortNodes(TCustomTreeView* View, HTREEITEM Parent, TTVCompare Compare, LPARAM Data, bool Recurse) {
  // The context lives on this stack frame. TVM_SORTCHILDRENCB calls the compare only during the
  // send, so the pointer in cb stays valid for all its uses.
  TSortContext ctx{View->Items(), std::move(Compare), Data};
  TVSORTCB cb;
  cb.hParent = Parent;
  cb.lpfnCompare = SortThunk;
  cb.lParam = reinterpret_cast<LPARAM>(&ctx);
  return View->Perform(TVM_SORTCHILDRENCB, Recurse ? 1 : 0, reinterpret_cast<LPARAM>(&cb)) != 0;
}

}  // namespace

bool TTreeNode::CustomSort(TTVCompare SortProc, LPARAM Data, bool ARecurse) {
  if (FItemId == nullptr) return false;
  // No comparison given means sorting by text.
  if (!SortProc) return AlphaSort(ARecurse);
  return SortNodes(TreeView(), FItemId, std::move(SortProc), Data, ARecurse);
}

void TTreeNode::MoveTo(TTreeNode* Destination, TNodeAttachMode Mode) {
  // Moves by copying: the subtree is rebuilt at the destination with the
  // same node objects (no deletion or addition events).
  TCustomTreeView* view = TreeView();
  // Moving onto itself or into its own subtree is refused, because that destination would be
  // deleted with the node.
  if (Destination == this || (Destination != nullptr && Destination->HasAsParent(this))) return;
  struct TMove {
    TTreeNode* Node;
    int32_t Depth;
    uint32_t State;
  };
  std::vector<TMove> moves;
  const int32_t base = Level();
  // Collects the subtree in pre-order and stops at the first node outside it. Depths are relative,
  // so the moved node is 0. Selected bits are dropped and expanded bits kept for later.
  for (TTreeNode* n = this; n != nullptr; n = n->GetNext()) {
    if (n != this && !n->HasAsParent(this)) break;
    moves.push_back(TMove{n, n->Level() - base, n->State(0xFFFF) & ~TVIS_SELECTED});
  }
  const bool wasSelected = Focused();
  // While FDetaching is set, TVN_DELETEITEM only clears FItemId, keeping the objects, and
  // selection notifications are ignored. The scope guard resets the flag even if the delete
  // throws.
  view->FDetaching = true;
  {
    auto cleanup = ScopeExit([&] { view->FDetaching = false; });
    view->Perform(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(FItemId));
  }
  TTreeNode* parent = nullptr;
  HTREEITEM after = TVI_LAST;
  // naAdd and naAddFirst go at the end or start of Destination's siblings, the child modes go
  // under Destination, and naInsert goes right before Destination. A null Destination places the
  // node among the roots.
  switch (Mode) {
    case TNodeAttachMode::naAdd: parent = Destination != nullptr ? Destination->Parent() : nullptr; break;
    case TNodeAttachMode::naAddFirst:
      parent = Destination != nullptr ? Destination->Parent() : nullptr;
      after = TVI_FIRST;
      break;
    case TNodeAttachMode::naAddChild: parent = Destination; break;
    case TNodeAttachMode::naAddChildFirst:
      parent = Destination;
      after = TVI_FIRST;
      break;
    case TNodeAttachMode::naInsert:
      parent = Destination != nullptr ? Destination->Parent() : nullptr;
      if (Destination != nullptr) {
        TTreeNode* prev = Destination->GetPrevSibling();
        after = prev != nullptr ? prev->FItemId : TVI_FIRST;
      }
      break;
  }
  std::vector<TTreeNode*> chain;
  // chain[d] holds the last node inserted at depth d. Resizing to the current depth drops deeper
  // entries, so for depths 0, 1, 2, 1 the fourth node is again placed under chain[0].
  for (const TMove& m : moves) {
    chain.resize(size_t(m.Depth));
    TTreeNode* p = m.Depth == 0 ? parent : chain[size_t(m.Depth - 1)];
    TVINSERTSTRUCT is;
    is.hParent = p != nullptr ? p->FItemId : TVI_ROOT;
    is.hInsertAfter = m.Depth == 0 ? after : TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    String text = m.Node->FText;
    is.item.pszText = text.data();
    is.item.iImage = I_IMAGECALLBACK;
    is.item.iSelectedImage = I_IMAGECALLBACK;
    is.item.lParam = reinterpret_cast<LPARAM>(m.Node);
    // Expansion is not inserted because the item has no children yet. The loop below reapplies it
    // bottom-up, as RestoreNodes does.
    is.item.state = m.State & ~(TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    is.item.stateMask = 0xFFFF;
    m.Node->FItemId = reinterpret_cast<HTREEITEM>(view->Perform(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
    chain.push_back(m.Node);
  }
  for (auto m = moves.rbegin(); m != moves.rend(); ++m)
    if ((m->State & TVIS_EXPANDED) != 0) m->Node->SetState(TVIS_EXPANDED, TVIS_EXPANDED);
  // If the moved node had the caret it gets it back, this time with normal notifications.
  if (wasSelected) view->SetSelected(this);
}

// ================================================================================
// TTreeNodes
// ================================================================================

TTreeNodes::~TTreeNodes() = default;

int32_t TTreeNodes::Count() {
  // Without a window, answers the number of nodes saved when the window was destroyed.
  if (!FOwner->HandleAllocated()) return int32_t(FOwner->FSaved.size());
  return int32_t(FOwner->Perform(TVM_GETCOUNT, 0, 0));
}

TTreeNode* TTreeNodes::GetNode(HTREEITEM ItemId) {
  // Answers nullptr for a null item, without a window, or when the item query fails.
  if (ItemId == nullptr || !FOwner->HandleAllocated()) return nullptr;
  TVITEM item;
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = ItemId;
  if (FOwner->Perform(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)) == 0) return nullptr;
  return reinterpret_cast<TTreeNode*>(item.lParam);
}

TTreeNode* TTreeNodes::GetFirstNode() {
  // Saved nodes live only in FSaved without a window. Making the window restores them, so the root
  // can then be read.
  if (!FOwner->HandleAllocated()) {
    if (FOwner->FSaved.empty()) return nullptr;
    FOwner->HandleNeeded();
  }
  return GetNode(reinterpret_cast<HTREEITEM>(FOwner->Perform(TVM_GETNEXTITEM, TVGN_ROOT, 0)));
}

// Index counts in pre-order across all levels; throws when the walk ends first.
TTreeNode* TTreeNodes::Item(int32_t Index) {
  int32_t i = 0;
  for (TTreeNode* n = GetFirstNode(); n != nullptr; n = n->GetNext(), ++i)
    if (i == Index) return n;
  throw EListError("List index out of bounds (%d)", {Index});
}

TTreeNode* TTreeNodes::InternalAdd(TTreeNode* Parent, HTREEITEM After, const String& S, void* Ptr) {
  // Nodes exist only as native items, so the window is made before the node object.
  FOwner->HandleNeeded();
  TTreeNode* node = FOwner->CreateNode();
  node->FText = S;
  node->FData = Ptr;
  TVINSERTSTRUCT is;
  is.hParent = Parent != nullptr ? Parent->FItemId : TVI_ROOT;
  // Insertion is sorted for text sorting only when OnCompare is not set. With OnCompare the node
  // is added at the end and is ordered only by an explicit sort.
  if (After == TVI_LAST && (FOwner->FSortType == TSortType::stText || FOwner->FSortType == TSortType::stBoth) &&
      !FOwner->OnCompare)
    After = TVI_SORT;
  is.hInsertAfter = After;
  is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  String text = S;
  is.item.pszText = text.data();
  is.item.iImage = I_IMAGECALLBACK;
  is.item.iSelectedImage = I_IMAGECALLBACK;
  is.item.lParam = reinterpret_cast<LPARAM>(node);
  HTREEITEM item = reinterpret_cast<HTREEITEM>(FOwner->Perform(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
  // A failed insert frees the unattached node and throws, so OnAddition never sees it.
  if (item == nullptr) {
    delete node;
    throw EOutOfResources("Failed to create tree node");
  }
  // The item is stored before Added, so OnAddition handlers see an attached node.
  node->FItemId = item;
  FOwner->Added(node);
  return node;
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const String& S, void* Ptr) {
  // Adds at the end of Sibling's siblings; a null Sibling adds a root.
  return InternalAdd(Sibling != nullptr ? Sibling->Parent() : nullptr, TVI_LAST, S, Ptr);
}

TTreeNode* TTreeNodes::AddObjectFirst(TTreeNode* Sibling, const String& S, void* Ptr) {
  return InternalAdd(Sibling != nullptr ? Sibling->Parent() : nullptr, TVI_FIRST, S, Ptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const String& S, void* Ptr) {
  return InternalAdd(Parent, TVI_LAST, S, Ptr);
}

TTreeNode* TTreeNodes::AddChildObjectFirst(TTreeNode* Parent, const String& S, void* Ptr) {
  return InternalAdd(Parent, TVI_FIRST, S, Ptr);
}

TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const String& S, void* Ptr) {
  // Inserts before Sibling by inserting after its previous sibling, or first when it has none.
  if (Sibling == nullptr) return InternalAdd(nullptr, TVI_LAST, S, Ptr);
  TTreeNode* prev = Sibling->GetPrevSibling();
  return InternalAdd(Sibling->Parent(), prev != nullptr ? prev->FItemId : TVI_FIRST, S, Ptr);
}

void TTreeNodes::Delete(TTreeNode* Node) {
  // Detached or null nodes are ignored. Freeing happens in the TVN_DELETEITEM handling.
  if (Node == nullptr || Node->FItemId == nullptr) return;
  FOwner->Perform(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(Node->FItemId));
}

void TTreeNodes::Clear() {
  // With saved nodes and no window, the window is made so that deleting goes through
  // TVN_DELETEITEM, where each node gets OnDeletion and is freed.
  if (!FOwner->HandleAllocated()) {
    if (FOwner->FSaved.empty()) return;
    FOwner->HandleNeeded();
  }
  FOwner->Perform(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

void TTreeNodes::BeginUpdate() {
  // Calls nest and only the outermost one turns redrawing off, and only if a window exists.
  if (FUpdateCount++ == 0 && FOwner->HandleAllocated()) FOwner->Perform(WM_SETREDRAW, 0, 0);
}

void TTreeNodes::EndUpdate() {
  // An unmatched EndUpdate is ignored. The last matching call turns redrawing back on and
  // repaints.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FOwner->HandleAllocated()) {
    FOwner->Perform(WM_SETREDRAW, 1, 0);
    FOwner->Invalidate();
  }
}

// ================================================================================
// TCustomTreeView
// ================================================================================

TCustomTreeView::TCustomTreeView(TComponent* AOwner) : TWinControl(AOwner) {
  // csReflector brings the native notifications back as CN_NOTIFY, which Dispatch handles.
  SetControlStyle(TControlStyle{TControlStyleItem::csSetCaption, TControlStyleItem::csDoubleClicks,
                                TControlStyleItem::csClickEvents, TControlStyleItem::csReflector});
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  FColor = clWindow;
  FParentColor = false;
  Brush()->SetColor(clWindow);
  FTreeNodes = std::make_unique<TTreeNodes>(this);
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  FImageChangeLink = std::make_unique<TChangeLink>();
  // Both links call ImageListChange, which tells by Sender which list to hand to the window again.
  FImageChangeLink->OnChange = [this](TObject* Sender) { ImageListChange(Sender); };
  FStateChangeLink = std::make_unique<TChangeLink>();
  FStateChangeLink->OnChange = [this](TObject* Sender) { ImageListChange(Sender); };
}

namespace {

// Every node object by the native items (a node on its way out no longer
// knows its item).
std::vector<TTreeNode*> AllNodes(TCustomTreeView* View) {
  // Walks the items with an explicit stack, so the order is not pre-order. Items with no node
  // object are skipped.
  auto next = [View](HTREEITEM Item, uint32_t Code) {
    return reinterpret_cast<HTREEITEM>(View->Perform(TVM_GETNEXTITEM, Code, reinterpret_cast<LPARAM>(Item)));
  };
  std::vector<TTreeNode*> nodes;
  std::vector<HTREEITEM> stack;
  for (HTREEITEM i = next(nullptr, TVGN_ROOT); i != nullptr; i = next(i, TVGN_NEXT)) stack.push_back(i);
  while (!stack.empty()) {
    const HTREEITEM item = stack.back();
    stack.pop_back();
    if (TTreeNode* n = View->Items()->GetNode(item)) nodes.push_back(n);
    for (HTREEITEM c = next(item, TVGN_CHILD); c != nullptr; c = next(c, TVGN_NEXT)) stack.push_back(c);
  }
  return nodes;
}

}  // namespace

TCustomTreeView::~TCustomTreeView() {
  // The owner's handlers may be half gone when it destroys its components:
  // OnDeletion fires only while the owner stands.
  const bool quiet = Owner() != nullptr && Owner()->ComponentState().Contains(TComponentStateItem::csDestroying);
  // With FDetaching set the deletion only clears item ids: no OnDeletion runs and the objects are
  // kept for the loop below.
  auto silent = [this] {
    FDetaching = true;
    Perform(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    FDetaching = false;
  };
  if (HandleAllocated()) {
    // Collect the node objects first: a detached deletion keeps them, and a
    // deletion this destruction interrupted leaves some unannounced.
    std::vector<TTreeNode*> nodes = AllNodes(this);
    // FreeNodeObject sets to nullptr each entry it frees, so the loop below deletes only nodes
    // nobody freed; deleting nullptr does nothing.
    FLeftNodes = &nodes;
    try {
      if (quiet)
        silent();
      else
        FTreeNodes->Clear();
    } catch (...) {
      // Nothing may leave a destructor; a handler's error was reported by the window procedure that ran it.
    }
    FLeftNodes = nullptr;
    for (TTreeNode* n : nodes) delete n;
  }
  // Nodes saved from a destroyed window are owned here and freed with it.
  for (const TSavedNode& s : FSaved) delete s.Node;
  FSaved.clear();
  // Frees nodes whose deletion was deferred because a notification was still running.
  FreePending();
  if (FImages != nullptr) FImages->UnRegisterChanges(FImageChangeLink.get());
  if (FStateImages != nullptr) FStateImages->UnRegisterChanges(FStateChangeLink.get());
  FCanvas->FreeHandle();
}

// The style bits come from the fields. Editing is on unless ReadOnly, the selection stays shown
// when HideSelection is off, and dmManual turns off native dragging.
void TCustomTreeView::CreateParams(TCreateParams& Params) {
  RegisterTreeViewClass();
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "SysTreeView32");
  Params.Style |= WS_VSCROLL | WS_HSCROLL;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
  if (FShowButtons) Params.Style |= TVS_HASBUTTONS;
  if (FShowLines) Params.Style |= TVS_HASLINES;
  if (FShowRoot) Params.Style |= TVS_LINESATROOT;
  if (!FReadOnly) Params.Style |= TVS_EDITLABELS;
  if (!FHideSelection) Params.Style |= TVS_SHOWSELALWAYS;
  if (FHotTrack) Params.Style |= TVS_TRACKSELECT;
  if (FRowSelect) Params.Style |= TVS_FULLROWSELECT;
  if (FCheckBoxes) Params.Style |= TVS_CHECKBOXES;
  if (DragMode() == TDragMode::dmManual) Params.Style |= TVS_DISABLEDRAGDROP;
}

void TCustomTreeView::CreateWnd() {
  // Only non-default indent and colour are sent, followed by the image lists. Nodes saved by
  // DestroyWnd come back last.
  TWinControl::CreateWnd();
  if (FIndent != TreeDefaultIndent) Perform(TVM_SETINDENT, WPARAM(FIndent), 0);
  if (ColorToRGB(Color()) != ColorToRGB(clWindow)) Perform(TVM_SETBKCOLOR, 0, LPARAM(ColorToRGB(Color())));
  if (FImages != nullptr) SetImageList(FImages->Handle(), TVSIL_NORMAL);
  if (FStateImages != nullptr) SetImageList(FStateImages->Handle(), TVSIL_STATE);
  if (!FSaved.empty()) RestoreNodes();
}

// The nodes go into the new window as they were, with the same objects.
void TCustomTreeView::RestoreNodes() {
  std::vector<TSavedNode> saved;
  // Swapping empties FSaved first, so Count and the node lists follow the new window while the
  // saved records are replayed.
  saved.swap(FSaved);
  TTreeNode* selected = FSavedSelected;
  TTreeNode* top = FSavedTop;
  FSavedSelected = FSavedTop = nullptr;
  Perform(WM_SETREDRAW, 0, 0);
  std::vector<TTreeNode*> chain;
  for (const TSavedNode& s : saved) {
    // The same depth chain as MoveTo: chain[d] is the last node restored at depth d.
    chain.resize(size_t(s.Depth));
    TTreeNode* parent = s.Depth == 0 ? nullptr : chain[size_t(s.Depth - 1)];
    TVINSERTSTRUCT is;
    is.hParent = parent != nullptr ? parent->FItemId : TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    // cChildren is sent only for a saved value of 0 or more.
    if (s.Children >= 0) is.item.mask |= TVIF_CHILDREN;
    String text = s.Node->FText;
    is.item.pszText = text.data();
    is.item.iImage = I_IMAGECALLBACK;
    is.item.iSelectedImage = I_IMAGECALLBACK;
    is.item.cChildren = s.Children;
    is.item.lParam = reinterpret_cast<LPARAM>(s.Node);
    // Selection and expansion bits are stripped here; the selection is restored by TVM_SELECTITEM
    // and the expansion by the loop below.
    is.item.state = s.State & ~(TVIS_SELECTED | TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    is.item.stateMask = 0xFFFF;
    s.Node->FItemId = reinterpret_cast<HTREEITEM>(Perform(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&is)));
    chain.push_back(s.Node);
  }
  // Expanded from the bottom up: a parent shows its children's rows at once.
  for (auto s = saved.rbegin(); s != saved.rend(); ++s)
    if ((s->State & TVIS_EXPANDED) != 0 && s->Node->FItemId != nullptr) s->Node->SetState(TVIS_EXPANDED, TVIS_EXPANDED);
  if (selected != nullptr && selected->FItemId != nullptr) {
    // The selection comes back without notifications: nothing changed for the user.
    FDetaching = true;
    Perform(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(selected->FItemId));
    FDetaching = false;
  }
  Perform(WM_SETREDRAW, 1, 0);
  // The top item is set after redrawing is back on, so the control scrolls to it.
  if (top != nullptr && top->FItemId != nullptr)
    Perform(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(top->FItemId));
  // Reapplies TVIS_SELECTED to the multi-selection, since the saved selected bits were stripped.
  SyncSelectionBits();
}

void TCustomTreeView::DestroyWnd() {
  // When re-creation keeps nodes and items exist, a pre-order snapshot is taken with each node's
  // depth, state and cChildren, plus the caret and top item. The detached delete then keeps the
  // objects. Otherwise Clear deletes them with OnDeletion.
  if (FCreateWndRestores && Perform(TVM_GETCOUNT, 0, 0) > 0) {
    FSaved.clear();
    for (TTreeNode* n = FTreeNodes->GetFirstNode(); n != nullptr; n = n->GetNext()) {
      TVITEM item;
      item.mask = TVIF_STATE | TVIF_CHILDREN | TVIF_HANDLE;
      item.hItem = n->FItemId;
      item.stateMask = 0xFFFF;
      Perform(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
      FSaved.push_back(TSavedNode{n, n->Level(), item.state, item.cChildren});
    }
    FSavedSelected = Selected();
    FSavedTop = TopItem();
    FDetaching = true;
    auto cleanup = ScopeExit([&] { FDetaching = false; });
    Perform(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  } else {
    FTreeNodes->Clear();
  }
  FCanvas->FreeHandle();
  TWinControl::DestroyWnd();
}

void TCustomTreeView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  // When a used image list is removed as a component, the view stops referring to it.
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FImages) SetImages(nullptr);
  if (AComponent == FStateImages) SetStateImages(nullptr);
}

void TCustomTreeView::SetStyleBit(uint32_t Bit, bool On) {
  // Without a window the field alone matters, and CreateParams applies it later. The style is
  // written only when the bit really changes.
  if (!HandleAllocated()) return;
  const uint32_t style = uint32_t(GetWindowLong(Handle(), GWL_STYLE));
  const uint32_t next = On ? style | Bit : style & ~Bit;
  if (next != style) SetWindowLong(Handle(), GWL_STYLE, intptr_t(next));
}

void TCustomTreeView::SetCheckBoxes(bool Value) {
  FCheckBoxes = Value;
  SetStyleBit(TVS_CHECKBOXES, Value);
}

void TCustomTreeView::SetDragMode(TDragMode Value) {
  TControl::SetDragMode(Value);
  SetStyleBit(TVS_DISABLEDRAGDROP, Value == TDragMode::dmManual);
}

void TCustomTreeView::SetSortType(TSortType Value) {
  if (FSortType == Value) return;
  FSortType = Value;
  // Switching to a text sort re-sorts the existing nodes at every level; other changes leave the
  // order.
  if ((Value == TSortType::stText || Value == TSortType::stBoth) && HandleAllocated()) AlphaSort(true);
}

int32_t TCustomTreeView::Indent() {
  if (HandleAllocated()) return int32_t(Perform(TVM_GETINDENT, 0, 0));
  return FIndent;
}

void TCustomTreeView::SetIndent(int32_t Value) {
  FIndent = Value;
  if (HandleAllocated()) Perform(TVM_SETINDENT, WPARAM(Value), 0);
}

void TCustomTreeView::SetImageList(HIMAGELIST List, uint32_t Flags) {
  if (HandleAllocated()) Perform(TVM_SETIMAGELIST, Flags, reinterpret_cast<LPARAM>(List));
}

// Handing the list to the window again picks up its new images.
void TCustomTreeView::ImageListChange(TObject* Sender) {
  if (!HandleAllocated()) return;
  if (Sender == FImages) SetImageList(FImages->Handle(), TVSIL_NORMAL);
  if (Sender == FStateImages) SetImageList(FStateImages->Handle(), TVSIL_STATE);
}

void TCustomTreeView::SetImages(TCustomImageList* Value) {
  // When ReplaceImageList answers false nothing is sent; otherwise the window gets the new handle,
  // or nullptr when the list was cleared.
  if (!ReplaceImageList(this, FImages, Value, FImageChangeLink.get())) return;
  SetImageList(FImages != nullptr ? FImages->Handle() : nullptr, TVSIL_NORMAL);
}

void TCustomTreeView::SetStateImages(TCustomImageList* Value) {
  if (!ReplaceImageList(this, FStateImages, Value, FStateChangeLink.get())) return;
  SetImageList(FStateImages != nullptr ? FStateImages->Handle() : nullptr, TVSIL_STATE);
}

TTreeNode* TCustomTreeView::Selected() {
  // Without a window, answers the caret saved by DestroyWnd.
  if (!HandleAllocated()) return FSavedSelected;
  return FTreeNodes->GetNode(reinterpret_cast<HTREEITEM>(Perform(TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

// A keyboard menu opens at the selection: the caret while it is selected
// (with MultiSelect it may lie outside the selection), else the first node
// selected.
TPoint TCustomTreeView::KeyboardPopupPoint() {
  TTreeNode* node = Selected();
  if (node == nullptr || !node->Selected()) node = Selections(0);
  if (node == nullptr) return TWinControl::KeyboardPopupPoint();
  const TRect r = node->DisplayRect(true);
  return ClientToScreen(TPoint{r.Right, r.Bottom});
}

void TCustomTreeView::SetSelected(TTreeNode* Value) {
  HandleNeeded();
  // With MultiSelect, code selects the node alone once the change is allowed
  // (TVN_SELCHANGED does it).
  TTreeNode* before = Selected();
  const LPARAM item = reinterpret_cast<LPARAM>(Value != nullptr ? Value->FItemId : nullptr);
  // Survives is false when the selection's handlers freed the view, and then nothing more is
  // touched. Without MultiSelect the native selection is all there is.
  if (!Survives([&] { Perform(TVM_SELECTITEM, TVGN_CARET, item); }) || !FMultiSelect) return;
  // Selecting the node that already has the caret brings no change notification, so the list is
  // reset to it here instead.
  if (Value != nullptr && Value == before) {
    FSelections.assign(1, Value);
    FShiftAnchor = Value;
  }
  SyncSelectionBits();
}

TTreeNode* TCustomTreeView::DropTarget() {
  if (!HandleAllocated()) return nullptr;
  return FTreeNodes->GetNode(reinterpret_cast<HTREEITEM>(Perform(TVM_GETNEXTITEM, TVGN_DROPHILITE, 0)));
}

void TCustomTreeView::SetDropTarget(TTreeNode* Value) {
  HandleNeeded();
  // nullptr removes the drop highlight.
  Perform(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(Value != nullptr ? Value->FItemId : nullptr));
}

TTreeNode* TCustomTreeView::TopItem() {
  if (!HandleAllocated()) return nullptr;
  return FTreeNodes->GetNode(reinterpret_cast<HTREEITEM>(Perform(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}

void TCustomTreeView::SetTopItem(TTreeNode* Value) {
  // Scrolls so that Value becomes the first visible row; detached nodes are ignored.
  if (Value != nullptr && Value->FItemId != nullptr)
    Perform(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(Value->FItemId));
}

// X and Y are client coordinates; answers nullptr where no item is.
TTreeNode* TCustomTreeView::GetNodeAt(int32_t X, int32_t Y) {
  HandleNeeded();
  TVHITTESTINFO ht;
  ht.pt = TPoint{X, Y};
  Perform(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht));
  return FTreeNodes->GetNode(ht.hItem);
}

// Answers the TVHT_* flags describing what part of a row the point falls on.
uint32_t TCustomTreeView::GetHitTestInfoAt(int32_t X, int32_t Y) {
  HandleNeeded();
  TVHITTESTINFO ht;
  ht.pt = TPoint{X, Y};
  Perform(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht));
  return ht.flags;
}

bool TCustomTreeView::IsEditing() { return HandleAllocated() && Perform(TVM_GETEDITCONTROL, 0, 0) != 0; }

void TCustomTreeView::FullExpand() {
  // Expands each root with all its descendants.
  for (TTreeNode* n = FTreeNodes->GetFirstNode(); n != nullptr; n = n->GetNextSibling()) n->Expand(true);
}

void TCustomTreeView::FullCollapse() {
  for (TTreeNode* n = FTreeNodes->GetFirstNode(); n != nullptr; n = n->GetNextSibling()) n->Collapse(true);
}

bool TCustomTreeView::AlphaSort(bool ARecurse) {
  HandleNeeded();
  // With OnCompare set, text sorting goes through CustomSort so the handler decides the order.
  if (OnCompare) return CustomSort(nullptr, 0, ARecurse);
  return Perform(TVM_SORTCHILDREN, ARecurse ? 1 : 0, reinterpret_cast<LPARAM>(TVI_ROOT)) != 0;
}

bool TCustomTreeView::CustomSort(TTVCompare SortProc, LPARAM Data, bool ARecurse) {
  HandleNeeded();
  if (!SortProc) {
    if (!OnCompare) return Perform(TVM_SORTCHILDREN, ARecurse ? 1 : 0, reinterpret_cast<LPARAM>(TVI_ROOT)) != 0;
    // The handler receives Data narrowed to int32_t. r starts at 0, so without an answer two nodes
    // compare equal.
    SortProc = [this](TTreeNode* A, TTreeNode* B, LPARAM D) {
      int32_t r = 0;
      FireEvent(OnCompare, this, A, B, int32_t(D), r);
      return r;
    };
  }
  return SortNodes(this, TVI_ROOT, std::move(SortProc), Data, ARecurse);
}

// ---- Multi-selection -----------------------------------------------------------------------

int32_t TCustomTreeView::SelectionCount() {
  // In single selection the caret alone is the selection: 1 or 0.
  if (FMultiSelect) return int32_t(FSelections.size());
  return Selected() != nullptr ? 1 : 0;
}

TTreeNode* TCustomTreeView::Selections(int32_t Index) {
  if (!FMultiSelect) {
    TTreeNode* s = Selected();
    if (Index == 0 && s != nullptr) return s;
    return nullptr;
  }
  // Out-of-range indexes answer nullptr instead of throwing.
  return Index >= 0 && Index < int32_t(FSelections.size()) ? FSelections[size_t(Index)] : nullptr;
}

void TCustomTreeView::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  // Turning MultiSelect on starts the list with the caret; turning it off empties it.
  FMultiSelect = Value;
  FSelections.clear();
  if (Value) {
    if (TTreeNode* s = Selected()) FSelections.push_back(s);
  }
  SyncSelectionBits();
}

// TVIS_SELECTED follows the selection list; the caret item keeps it only
// while it is selected.
void TCustomTreeView::SyncSelectionBits() {
  // FBitNodes records which nodes got TVIS_SELECTED last time. The caret is added to that set
  // because the native control marks it itself. Example: with the list {A, B} and the caret on C,
  // C's bit is cleared and A and B are set.
  if (!HandleAllocated() || !FMultiSelect) {
    FBitNodes.clear();
    return;
  }
  TTreeNode* caret = Selected();
  std::vector<TTreeNode*> old;
  old.swap(FBitNodes);
  if (caret != nullptr) old.push_back(caret);
  for (TTreeNode* n : old)
    if (n->FItemId != nullptr && std::find(FSelections.begin(), FSelections.end(), n) == FSelections.end())
      n->SetState(0, TVIS_SELECTED);
  for (TTreeNode* n : FSelections)
    if (n->FItemId != nullptr) n->SetState(TVIS_SELECTED, TVIS_SELECTED);
  FBitNodes = FSelections;
}

void TCustomTreeView::SelectRange(TTreeNode* From, TTreeNode* To, bool KeepOthers) {
  if (!KeepOthers) FSelections.clear();
  if (From == nullptr) From = To;
  // The visible nodes between the two, in row order.
  std::vector<TTreeNode*> rows;
  // Rows above the top item are collected first, the top item included, and pop_back drops it so
  // the second walk adds it once. Rows X, Y above top T and U below give X, Y, T, U.
  for (TTreeNode* n = TopItem(); n != nullptr; n = n->GetPrevVisible()) rows.insert(rows.begin(), n);
  if (!rows.empty()) rows.pop_back();
  for (TTreeNode* n = TopItem(); n != nullptr; n = n->GetNextVisible()) rows.push_back(n);
  auto a = std::find(rows.begin(), rows.end(), From);
  auto b = std::find(rows.begin(), rows.end(), To);
  // When either end is not a visible row, only To is added.
  if (a == rows.end() || b == rows.end()) {
    if (std::find(FSelections.begin(), FSelections.end(), To) == FSelections.end()) FSelections.push_back(To);
    return;
  }
  // With msSiblingOnly, only rows sharing To's parent are taken.
  const bool siblings = FMultiSelectStyle.Contains(TMultiSelectStyles::msSiblingOnly);
  TTreeNode* parent = siblings ? To->Parent() : nullptr;
  const bool down = a <= b;
  // The walk goes from From toward To in either direction, so the list keeps the order of the
  // range.
  for (auto it = a;; down ? ++it : --it) {
    if ((!siblings || (*it)->Parent() == parent) &&
        std::find(FSelections.begin(), FSelections.end(), *it) == FSelections.end())
      FSelections.push_back(*it);
    if (it == b) break;
  }
}

void TCustomTreeView::PressSelect(TTreeNode* Node, TShiftState Shift) {
  // Ctrl and Shift count only when the matching multi-select style allows them.
  const bool ctrl = Shift.Contains(ssCtrl) && FMultiSelectStyle.Contains(TMultiSelectStyles::msControlSelect);
  const bool shift = Shift.Contains(ssShift) && FMultiSelectStyle.Contains(TMultiSelectStyles::msShiftSelect);
  if (shift) {
    // Shift selects a range from the anchor, or from the caret when there is no anchor, and Ctrl
    // keeps the rest. The anchor is not moved.
    SelectRange(FShiftAnchor != nullptr ? FShiftAnchor : Selected(), Node, ctrl);
    return;
  }
  FShiftAnchor = Node;
  // msSiblingOnly: a node of another parent starts a new selection.
  if (ctrl && FMultiSelectStyle.Contains(TMultiSelectStyles::msSiblingOnly) && !FSelections.empty() &&
      FSelections.front()->Parent() != Node->Parent())
    FSelections.clear();
  // Ctrl toggles the node in the list; a plain press makes it the only selection.
  if (ctrl) {
    auto pos = std::find(FSelections.begin(), FSelections.end(), Node);
    if (pos != FSelections.end())
      FSelections.erase(pos);
    else
      FSelections.push_back(Node);
    return;
  }
  FSelections.assign(1, Node);
}

void TCustomTreeView::Select(TTreeNode* Node, TShiftState ShiftState) {
  if (Node == nullptr) return;
  HandleNeeded();
  if (!FMultiSelect) {
    SetSelected(Node);
    return;
  }
  PressSelect(Node, ShiftState);
  // While FMousePressSelecting is set, TVN_SELCHANGED keeps the list PressSelect built instead of
  // replacing it. The scope guard clears the flag even if the send throws.
  FMousePressSelecting = true;
  {
    auto cleanup = ScopeExit([&] { FMousePressSelecting = false; });
    Perform(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Node->FItemId));
  }
  SyncSelectionBits();
}

void TCustomTreeView::Select(const std::vector<TTreeNode*>& Nodes) {
  if (!FMultiSelect) {
    // Single selection takes the last node given; the caret does not move with the
    // multi-selection.
    if (!Nodes.empty()) SetSelected(Nodes.back());
    return;
  }
  FSelections.clear();
  // Null and repeated nodes are skipped.
  for (TTreeNode* n : Nodes)
    if (n != nullptr && std::find(FSelections.begin(), FSelections.end(), n) == FSelections.end())
      FSelections.push_back(n);
  SyncSelectionBits();
}

void TCustomTreeView::Deselect(TTreeNode* Node) {
  auto pos = std::find(FSelections.begin(), FSelections.end(), Node);
  if (pos != FSelections.end()) FSelections.erase(pos);
  SyncSelectionBits();
}

void TCustomTreeView::ClearSelection(bool KeepPrimary) {
  // KeepPrimary keeps the caret as the only selection. Single selection without it also clears the
  // native caret.
  TTreeNode* caret = KeepPrimary ? Selected() : nullptr;
  FSelections.clear();
  if (caret != nullptr) FSelections.push_back(caret);
  if (!FMultiSelect && !KeepPrimary && HandleAllocated()) Perform(TVM_SELECTITEM, TVGN_CARET, 0);
  SyncSelectionBits();
}

// ---- Dynamic methods ---------------------------------------------------------------------------

bool TCustomTreeView::CanChange(TTreeNode* Node) {
  // The change is allowed unless an OnChanging handler sets it to false.
  bool allow = true;
  FireEvent(OnChanging, this, Node, allow);
  return allow;
}

void TCustomTreeView::Change(TTreeNode* Node) { FireEvent(OnChange, this, Node); }

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
  bool allow = true;
  FireEvent(OnExpanding, this, Node, allow);
  return allow;
}

void TCustomTreeView::Expand(TTreeNode* Node) { FireEvent(OnExpanded, this, Node); }

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
  bool allow = true;
  FireEvent(OnCollapsing, this, Node, allow);
  return allow;
}

void TCustomTreeView::Collapse(TTreeNode* Node) { FireEvent(OnCollapsed, this, Node); }

bool TCustomTreeView::CanEdit(TTreeNode* Node) {
  bool allow = true;
  FireEvent(OnEditing, this, Node, allow);
  return allow;
}

void TCustomTreeView::Edit(const TVITEM& Item) {
  // A null pszText ends the edit with no new text. The text is stored only if FireEvent reports
  // true and the node is still attached, so the handler may change s before it goes in.
  if (Item.pszText == nullptr) return;
  String s = Item.pszText;
  TTreeNode* node = reinterpret_cast<TTreeNode*>(Item.lParam);
  if (!FireEvent(OnEdited, this, node, s) || node == nullptr || node->FItemId == nullptr) return;
  node->SetText(s);
}

void TCustomTreeView::Delete(TTreeNode* Node) { FireEvent(OnDeletion, this, Node); }

void TCustomTreeView::Added(TTreeNode* Node) { FireEvent(OnAddition, this, Node); }

void TCustomTreeView::GetImageIndex(TTreeNode* Node) { FireEvent(OnGetImageIndex, this, Node); }

void TCustomTreeView::GetSelectedIndex(TTreeNode* Node) { FireEvent(OnGetSelectedIndex, this, Node); }

// Nodes are made here and freed by FreeNodeObject or the view's destructor.
TTreeNode* TCustomTreeView::CreateNode() { return new TTreeNode(FTreeNodes.get()); }

bool TCustomTreeView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage) {
  // The simple handlers count only at the pre-paint stage; the advanced ones count at every stage.
  if (Target == TCustomDrawTarget::dtControl)
    return (Stage == TCustomDrawStage::cdPrePaint && OnCustomDraw) || OnAdvancedCustomDraw;
  if (Target == TCustomDrawTarget::dtItem)
    return (Stage == TCustomDrawStage::cdPrePaint && OnCustomDrawItem) || OnAdvancedCustomDrawItem;
  return false;
}

bool TCustomTreeView::CustomDraw(const TRect& ARect, TCustomDrawStage Stage) {
  bool defaultDraw = true;
  // The result says whether the native drawing goes on.
  if (Stage == TCustomDrawStage::cdPrePaint && !FireEvent(OnCustomDraw, this, ARect, defaultDraw)) return defaultDraw;
  FireEvent(OnAdvancedCustomDraw, this, ARect, Stage, defaultDraw);
  return defaultDraw;
}

bool TCustomTreeView::CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage,
                                     bool& PaintImages) {
  bool defaultDraw = true;
  if (Stage == TCustomDrawStage::cdPrePaint && !FireEvent(OnCustomDrawItem, this, Node, State, defaultDraw))
    return defaultDraw;
  FireEvent(OnAdvancedCustomDrawItem, this, Node, State, Stage, PaintImages, defaultDraw);
  return defaultDraw;
}

// ---- Notifications ------------------------------------------------------------------------------

void TCustomTreeView::FreeNodeObject(TTreeNode* Node, bool Notify) {
  if (Node == nullptr) return;
  // FDeleteCount lets WM_LBUTTONDOWN tell whether any node was deleted during its press.
  ++FDeleteCount;
  // Every reference the view keeps to the node is cleared before any handler runs, so none meets a
  // node on its way out.
  Node->FItemId = nullptr;
  Node->FDeleting = true;
  FSelections.erase(std::remove(FSelections.begin(), FSelections.end(), Node), FSelections.end());
  FBitNodes.erase(std::remove(FBitNodes.begin(), FBitNodes.end(), Node), FBitNodes.end());
  if (FShiftAnchor == Node) FShiftAnchor = nullptr;
  if (FSavedSelected == Node) FSavedSelected = nullptr;
  if (FSavedTop == Node) FSavedTop = nullptr;
  if (FEditNode == Node) FEditNode = nullptr;
  if (FLeftNodes != nullptr)
    std::replace(FLeftNodes->begin(), FLeftNodes->end(), Node, static_cast<TTreeNode*>(nullptr));
  // A view its OnDeletion freed has freed the node with the others.
  if (Notify && !Survives([&] { Delete(Node); })) return;
  // A node deleted from inside a notification about it lives until that returns.
  if (FNotifyDepth > 1)
    FPendingFree.push_back(Node);
  else
    delete Node;
}

void TCustomTreeView::FreePending() {
  // Swapping first means frees that cause more deferrals do not change the list being walked.
  std::vector<TTreeNode*> pending;
  pending.swap(FPendingFree);
  for (TTreeNode* n : pending) delete n;
}

template <class TCall>
bool TCustomTreeView::DrawSurvives(TCall&& Call) {
  TComponentRef<TCustomTreeView> self(this);
  // If the call throws while the view still exists, the draw driver is finished so the canvas is
  // released.
  auto cleanup = ScopeFail([&] {
    if (self) FDrawDriver.Finish(true, nullptr, nullptr);
  });
  return Survives(std::forward<TCall>(Call));
}

void TCustomTreeView::CNNotify(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  auto* nm = reinterpret_cast<NMTREEVIEW*>(Message.LParam);
  auto nodeOf = [](const TVITEM& item) { return reinterpret_cast<TTreeNode*>(item.lParam); };
  // Result 0 is the default answer: allow the change and draw normally.
  Message.Result = 0;
  switch (hdr->code) {
    case TVN_DELETEITEM: {
      TTreeNode* node = nodeOf(nm->itemOld);
      if (node == nullptr) return;
      if (FDetaching) {
        node->FItemId = nullptr;
        return;
      }
      FreeNodeObject(node, true);
      return;
    }
    case TVN_SELCHANGING:
      if (FDetaching) return;
      // Answering 1 refuses the selection change.
      Message.Result = CanChange(nodeOf(nm->itemNew)) ? 0 : 1;
      return;
    case TVN_SELCHANGED: {
      if (FDetaching) return;
      TTreeNode* node = nodeOf(nm->itemNew);
      // Keyboard shift moves extend a range from the anchor or the previous caret. Other changes
      // made neither by mouse nor by a press replace the list with the new caret. Mouse changes
      // are left to the WM_LBUTTONDOWN handling.
      if (FMultiSelect && !FMousePressSelecting && node == nullptr) FSelections.clear();
      if (FMultiSelect && !FMousePressSelecting && node != nullptr) {
        if (nm->action == TVC_BYKEYBOARD && GetKeyState(VK_SHIFT) < 0 &&
            FMultiSelectStyle.Contains(TMultiSelectStyles::msShiftSelect)) {
          SelectRange(FShiftAnchor != nullptr ? FShiftAnchor : nodeOf(nm->itemOld), node, false);
        } else if (nm->action != TVC_BYMOUSE) {
          FSelections.assign(1, node);
          FShiftAnchor = node;
        }
      }
      if (FMultiSelect) SyncSelectionBits();
      Change(node);
      return;
    }
    case TVN_ITEMEXPANDING: {
      TTreeNode* node = nodeOf(nm->itemNew);
      if ((nm->action & TVE_ACTIONMASK) == TVE_EXPAND)
        Message.Result = CanExpand(node) ? 0 : 1;
      else
        Message.Result = CanCollapse(node) ? 0 : 1;
      return;
    }
    case TVN_ITEMEXPANDED: {
      TTreeNode* node = nodeOf(nm->itemNew);
      if ((nm->action & TVE_ACTIONMASK) == TVE_EXPAND)
        Expand(node);
      else
        Collapse(node);
      return;
    }
    case TVN_GETDISPINFO: {
      auto* di = reinterpret_cast<NMTVDISPINFO*>(Message.LParam);
      TTreeNode* node = nodeOf(di->item);
      if (node == nullptr) return;
      // OnGetImageIndex may free the view, so nothing is written after that.
      TComponentRef<TCustomTreeView> self(this);
      if ((di->item.mask & TVIF_TEXT) != 0) ComCopyText(node->FText, di->item.pszText, di->item.cchTextMax);
      if ((di->item.mask & TVIF_IMAGE) != 0) {
        GetImageIndex(node);
        if (!self) return;
        di->item.iImage = node->FImageIndex;
      }
      if ((di->item.mask & TVIF_SELECTEDIMAGE) != 0) {
        GetSelectedIndex(node);
        if (!self) return;
        di->item.iSelectedImage = node->FSelectedIndex;
      }
      return;
    }
    case TVN_BEGINLABELEDIT: {
      auto* di = reinterpret_cast<NMTVDISPINFO*>(Message.LParam);
      TTreeNode* node = nodeOf(di->item);
      // Answering 1 stops the label edit from starting.
      if (!CanEdit(node)) {
        Message.Result = 1;
        return;
      }
      FEditNode = node;
      return;
    }
    case TVN_ENDLABELEDIT: {
      auto* di = reinterpret_cast<NMTVDISPINFO*>(Message.LParam);
      FEditNode = nullptr;
      Edit(di->item);
      return;
    }
    case NM_RCLICK: {
      if (!FRightClickSelect) return;
      TPoint p;
      // The notification carries no point, so the cursor position is converted into client
      // coordinates.
      GetCursorPos(&p);
      p = ScreenToClient(p);
      TTreeNode* node = GetNodeAt(p.X, p.Y);
      if (node == nullptr) return;
      if (FMultiSelect && std::find(FSelections.begin(), FSelections.end(), node) != FSelections.end()) {
        // A right click inside the selection keeps it.
        FMousePressSelecting = true;
        Perform(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node->FItemId));
        FMousePressSelecting = false;
        SyncSelectionBits();
        return;
      }
      SetSelected(node);
      return;
    }
    case NM_CUSTOMDRAW: {
      auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(Message.LParam);
      const uint32_t stage = cd->nmcd.dwDrawStage;
      if (stage == CDDS_PREPAINT || stage == CDDS_POSTPAINT) {
        const TCustomDrawStage st =
            stage == CDDS_PREPAINT ? TCustomDrawStage::cdPrePaint : TCustomDrawStage::cdPostPaint;
        uint32_t r = CDRF_DODEFAULT;
        // Control-level handlers draw on FCanvas over the control's DC. CDRF_SKIPDEFAULT from
        // Finish ends the paint without item notifications.
        if (IsCustomDrawn(TCustomDrawTarget::dtControl, st)) {
          FDrawDriver.Begin(FCanvas.get(), cd->nmcd.hdc, Font(), Color());
          bool defaultDraw = true;
          // A view its handler freed ends the paint there (the native side stops too).
          if (!DrawSurvives([&] { defaultDraw = CustomDraw(cd->nmcd.rc, st); })) return;
          r = FDrawDriver.Finish(defaultDraw, nullptr, nullptr);
          if ((r & CDRF_SKIPDEFAULT) != 0) {
            Message.Result = LRESULT(r);
            return;
          }
        }
        if (stage == CDDS_PREPAINT) {
          // Item notifications are requested if any item handler would run, and post-paint if the
          // control wants it.
          if (IsCustomDrawn(TCustomDrawTarget::dtItem, TCustomDrawStage::cdPrePaint) ||
              IsCustomDrawn(TCustomDrawTarget::dtItem, TCustomDrawStage::cdPostPaint))
            r |= CDRF_NOTIFYITEMDRAW;
          if (IsCustomDrawn(TCustomDrawTarget::dtControl, TCustomDrawStage::cdPostPaint)) r |= CDRF_NOTIFYPOSTPAINT;
        }
        Message.Result = LRESULT(r);
        return;
      }
      if (stage == CDDS_ITEMPREPAINT || stage == CDDS_ITEMPOSTPAINT) {
        const TCustomDrawStage st =
            stage == CDDS_ITEMPREPAINT ? TCustomDrawStage::cdPrePaint : TCustomDrawStage::cdPostPaint;
        TTreeNode* node = reinterpret_cast<TTreeNode*>(cd->nmcd.lItemlParam);
        uint32_t r = CDRF_DODEFAULT;
        if (node != nullptr && IsCustomDrawn(TCustomDrawTarget::dtItem, st)) {
          FDrawDriver.Begin(FCanvas.get(), cd->nmcd.hdc, Font(), Color());
          bool paintImages = true, defaultDraw = true;
          if (!DrawSurvives([&] {
                defaultDraw = CustomDrawItem(node, ComCustomDrawState(cd->nmcd.uItemState), st, paintImages);
              }))
            return;
          // Finish also passes the item's text and background colours back to the native control.
          r = FDrawDriver.Finish(defaultDraw, &cd->clrText, &cd->clrTextBk);
        }
        // Item post-paint is asked only when the default drawing was not skipped.
        if (stage == CDDS_ITEMPREPAINT && (r & CDRF_SKIPDEFAULT) == 0 &&
            IsCustomDrawn(TCustomDrawTarget::dtItem, TCustomDrawStage::cdPostPaint))
          r |= CDRF_NOTIFYPOSTPAINT;
        Message.Result = LRESULT(r);
        return;
      }
      return;
    }
    default: return;
  }
}

void TCustomTreeView::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_NOTIFY:
      ++FNotifyDepth;
      {
        // A handler may free the view, its pending nodes with it.
        bool stands = true;
        // The outermost notification frees the deferred nodes when it returns. If a handler freed
        // the view, stands is false and nothing of it is touched.
        auto cleanup = ScopeExit([&] {
          if (stands && --FNotifyDepth == 0) FreePending();
        });
        stands = Survives([&] { CNNotify(Message); });
      }
      return;
    case CM_COLORCHANGED:
      TWinControl::Dispatch(Message);
      // The window colour is sent as CLR_NONE, the native default; any other colour is sent as
      // RGB.
      if (HandleAllocated())
        Perform(TVM_SETBKCOLOR, 0,
                ColorToRGB(Color()) == ColorToRGB(clWindow) ? LPARAM(CLR_NONE) : LPARAM(ColorToRGB(Color())));
      return;
    case WM_LBUTTONDOWN: {
      // The press changes the multi-selection before the native press and
      // before OnMouseDown.
      if (!FMultiSelect) break;
      const TPoint p = LParamToPoint(Message.LParam);
      const uint32_t hit = GetHitTestInfoAt(p.X, p.Y);
      TTreeNode* node = GetNodeAt(p.X, p.Y);
      // The state icon counts as the item only without checkboxes, where it would toggle the check
      // instead. With row select, the parts right of the label and the indent count too.
      const bool onItem = (hit & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) != 0 ||
                          ((hit & TVHT_ONITEMSTATEICON) != 0 && !FCheckBoxes) ||
                          (FRowSelect && (hit & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)) != 0);
      if (node == nullptr || !onItem) break;
      // The list and anchor are snapshotted so a refused press can be rolled back.
      const std::vector<TTreeNode*> before = FSelections;
      TTreeNode* anchor = FShiftAnchor;
      const uint32_t deletions = FDeleteCount;
      PressSelect(node, KeysToShiftState(uint32_t(Message.WParam)));
      TComponentRef<TCustomTreeView> self(this);
      FMousePressSelecting = true;
      SyncSelectionBits();
      {
        auto cleanup = ScopeFail([&] {
          if (self) FMousePressSelecting = false;
        });
        TWinControl::Dispatch(Message);
      }
      if (!self) return;
      FMousePressSelecting = false;
      // If the caret did not reach the node and no node was deleted, OnChanging refused it. The
      // deletion check keeps the snapshot from bringing back freed nodes.
      if (deletions == FDeleteCount && Selected() != node) {
        // OnChanging refused the caret: the selection stays as it was.
        FSelections = before;
        FShiftAnchor = anchor;
      }
      SyncSelectionBits();
      return;
    }
    default: break;
  }
  TWinControl::Dispatch(Message);
}
