// The sort of the input tree: files are permuted among the file positions of
// each level, folders keep their places; equal keys keep their tree order.
#include <algorithm>

#include "app/input/inputtabbase.h"
#include "app/input/inputtree.h"
#include "app/input/smallpreview.h"
#include "app/settings/picturedate.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_treeview.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinprogressdialog.h"

namespace {

using TComparator = int32_t (*)(const TMyFileObject*, const TMyFileObject*);

// Maps the sort list's index to its comparator: 1 to 4 ascending, 5 to 8 the same keys descending
// (5 gives CompareByNameDesc). Index 0 and any index out of range give nil, which means nothing to
// sort.
TComparator ComparatorOf(int32_t Key) {
  static const TComparator kOrders[] = {nullptr,           CompareByName,     CompareBySize,
                                        CompareByDate,     CompareByType,     CompareByNameDesc,
                                        CompareBySizeDesc, CompareByDateDesc, CompareByTypeDesc};
  return Key >= 1 && Key <= 8 ? kOrders[Key] : nullptr;
}

// Keys 3 and 7 are the two date orders, the only ones that need the picture date filled before
// comparing.
bool IsDateKey(int32_t Key) { return Key == 3 || Key == 7; }

// The picture date, read once per entry and kept in it.
void FillPictureDate(TMyFileObject* Rec) {
  // A positive date was already read, so later sorts skip the file read. Without a picture date
  // the file date stands in.
  if (Rec->PictureDate > 0) return;
  if (FastFileExists(Rec->Path)) Rec->PictureDate = GetPictureDate(Rec->Path);
  if (Rec->PictureDate <= 0) Rec->PictureDate = Rec->FileDate;
}

// A record with its node's icon indices, so the icons move with the record when the sorted entries
// are written back.
struct TSortEntry {
  TMyFileObject* Rec;
  int32_t Image;
  int32_t SelectedImage;
};

}  // namespace

void TInputTree::SortListClick(TObject*) {
  Guarded([&] {
    const int32_t key = SortList->ItemIndex();
    if (FFileCount <= 0 || key < 1 || key > 8) return;
    if (FTab.Pages() != nullptr) FTab.Pages()->SetEnabled(false);
    FSortCount = 0;
    // Runs on finish, cancel or throw: the pages are enabled again, the bar is filled, and the
    // selection is cleared.
    auto done = ScopeExit([&] {
      if (FTab.Pages() != nullptr) FTab.Pages()->SetEnabled(true);
      FTab.ProgressDialog->SetValue(FTab.ProgressDialog->MaxValue);
      SafeFocus(TreeView);
      TreeView->ClearSelection();
      FTab.SmallPreview().FollowTree();
    });
    FTab.ProgressDialog->ShowPercent = true;
    FTab.ProgressDialog->LabelCaption = TxtSort->Caption() + " " + SortList->Items()->Strings(key);
    FTab.ProgressDialog->MinValue = 0;
    FTab.ProgressDialog->MaxValue = 100;
    FTab.ProgressDialog->SetTag(0);
    FTab.ProgressDialog->SetValue(0);
    FTab.ProgressDialog->Execute(true);
    Application->ProcessMessages();
    Application->ProcessMessages();
    SortInputTree(nullptr, key);
  });
}

// Recurses into folders, then sorts this level's files. Nil Node is the top level.
void TInputTree::SortInputTree(TTreeNode* Node, int32_t Key) {
  const TComparator compare = ComparatorOf(Key);
  if (compare == nullptr) return;
  std::vector<TTreeNode*> nodes;
  std::vector<TSortEntry> entries;
  TTreeNode* child = Node != nullptr ? Node->GetFirstChild() : TreeView->Items()->GetFirstNode();
  for (; child != nullptr; child = child->GetNextSibling()) {
    TMyFileObject* rec = Record(child);
    if (rec == nullptr) continue;
    if (rec->IsFolder) {
      SortInputTree(child, Key);
      continue;
    }
    nodes.push_back(child);
    entries.push_back(TSortEntry{rec, child->ImageIndex(), child->SelectedIndex()});
    if (IsDateKey(Key)) FillPictureDate(rec);
    // FSortCount runs across all levels from the reset in SortListClick. For example, the 3rd of 4
    // files shows 75.
    ++FSortCount;
    Application->ProcessMessages();
    SetProgress(FFileCount > 0 ? FSortCount * 100 / FFileCount : 0);
    // A cancel returns before this level is reordered.
    if (Cancelled()) return;
  }
  if (entries.size() < 2) return;
  // A stable sort keeps equal keys in tree order.
  std::stable_sort(entries.begin(), entries.end(),
                   [compare](const TSortEntry& A, const TSortEntry& B) { return compare(A.Rec, B.Rec) < 0; });
  // The nodes stay where they are, and records, texts and icons are reassigned in sorted order, so
  // folder nodes between them keep their places.
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->SetData(entries[i].Rec);
    nodes[i]->SetText(DisplayText(entries[i].Rec->Name));
    nodes[i]->SetImageIndex(entries[i].Image);
    nodes[i]->SetSelectedIndex(entries[i].SelectedImage);
  }
}
