/*
 * Shows a thumbnail of the file selected in an input tab's tree (view 1) or file list (view 2),
 * with its pixel size, file size and picture date in three labels. LoadSelectedPreview is the one
 * entry point: it answers a repeated path from that view's cache, else sends PSD files to
 * LoadPsdPreview and the rest to LoadPictureIntoView, which fill the cache through ShowFileInfo.
 * The Follow and Show methods choose what to load after the tree or list changes. The check box
 * switches everything and carries its state to the other tab's box.
 */
#include "app/input/smallpreview.h"

#include <algorithm>

#include "app/batch/psdpicture.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtabbase.h"
#include "app/input/inputtree.h"
#include "app/input/tabcontrols.h"
#include "skin/controls/skinpanel.h"
#include "app/settings/picturedate.h"
#include "app/settings/commonclass.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "imaging/io/core/iedetect.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/dates.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_treeview.h"
#include "shell/shelllist.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skinlabels.h"

namespace {

// The 4:3 box every preview is reduced into; FitIntoBox tests that ratio as w * 3 < h * 4.
constexpr int32_t kBoxWidth = 100;
constexpr int32_t kBoxHeight = 75;

// Shrinks the view's picture to fit 100 x 75, keeping its proportions.
void FitIntoBox(TImgView* View, TResampleFilter Filter) {
  TIEBitmap* b = View->GetIEBitmap();
  const int32_t w = b->Width(), h = b->Height();
  // An empty bitmap is left alone, which also keeps the divisions below from dividing by zero.
  if (w <= 0 || h <= 0) return;
  // Narrower than 4:3 gets height 75, else width 100: 300 x 400 gives 900 < 1600, so 56 x 75; 400
  // x 1 gives 100 x max(1, round(0.25)) = 100 x 1.
  if (w * 3 < h * 4)
    View->GetImageProc()->Resample(std::max(1, int32_t(Round(double(w) * kBoxHeight / h))), kBoxHeight, Filter);
  else
    View->GetImageProc()->Resample(kBoxWidth, std::max(1, int32_t(Round(double(h) * kBoxWidth / w))), Filter);
}

// A square is not portrait, so it compares equal to any landscape size and causes no swap.
bool Portrait(int32_t W, int32_t H) { return W < H; }

}  // namespace

TSmallPreview::TSmallPreview(TInputTabBase& Tab, TbsSkinPanel* Panel) : FTab(Tab) {
  using namespace tabcontrols;
  bsSkinPanel2 = Make<TbsSkinPanel>(&Tab, Panel, "bsSkinPanel2", 382, 4, 105, 80);
  ThumbIOView1 = MakePreviewView(&Tab, bsSkinPanel2, "ThumbIOView1");
  ThumbIOView2 = MakePreviewView(&Tab, bsSkinPanel2, "ThumbIOView2");
  FileInfo1 = MakeLabel(&Tab, Panel, "FileInfo1", "", 382, 86);
  FileInfo2 = MakeLabel(&Tab, Panel, "FileInfo2", "", 382, 99);
  // The date is wider than the preview: its label reaches out on both sides
  // of it, centred, and ends inside the panel.
  FileInfo3 = MakeLabel(&Tab, Panel, "FileInfo3", "", 372, 112);
  for (TbsSkinStdLabel* l : {FileInfo1, FileInfo2, FileInfo3}) {
    l->SetAutoSize(false);
    l->SetWidth(l == FileInfo3 ? 125 : 105);
    l->SetAlignment(TAlignment::taCenter);
  }
  ChkPreview = MakeCheck(&Tab, Panel, "ChkPreview", "Preview", 382, 127, 105);
  // Set before BindEvents binds the click handler, so this first tick runs no handler.
  ChkPreview->SetChecked(true);
  // Anchored top and right, these controls keep their distance from the panel's right edge as it
  // widens.
  for (TControl* c : std::initializer_list<TControl*>{bsSkinPanel2, FileInfo1, FileInfo2, FileInfo3, ChkPreview})
    c->SetAnchors(TAnchors{TAnchorKind::akTop, TAnchorKind::akRight});
}

void TSmallPreview::BindEvents() {
  ChkPreview->OnClick = [this](TObject* s) { ChkPreviewClick(s); };
}

// The global qualifier is needed: unqualified, the name would resolve to this member and recurse.
bool TSmallPreview::LoadPsdIntoView(TImgView* View, const String& Path) { return ::LoadPsdIntoView(View, Path); }

void TSmallPreview::ShowFileInfo(const String& Path, int32_t Width, int32_t Height, int32_t N) {
  std::array<String, 3> texts;
  // An empty Path leaves all three texts empty and the caches untouched; N then does not matter.
  if (!Path.empty()) {
    texts[0] = IntToStr(Width) + " x " + IntToStr(Height);
    // A negative size from GetFileSize64 is shown as 0.
    texts[1] = FormatSizeKB(" ", std::max<int64_t>(0, GetFileSize64(Path)));
    texts[2] = FormatDateTime("yyyy-mm-dd hh:nn:ss", GetPictureDate(Path));
    (N == 1 ? FInfoCache1 : FInfoCache2) = texts;
  }
  FileInfo1->SetCaption(texts[0]);
  FileInfo2->SetCaption(texts[1]);
  FileInfo3->SetCaption(texts[2]);
}

bool TSmallPreview::LoadSelectedPreview(const String& Path, int32_t N) {
  // Clearing first keeps a failed load from showing the previous file's texts.
  ShowFileInfo(String(), 0, 0, N);
  TImgView* view = N == 1 ? ThumbIOView1 : ThumbIOView2;
  (N == 1 ? ThumbIOView2 : ThumbIOView1)->SetVisible(false);
  String& last = N == 1 ? FLastPreview1 : FLastPreview2;
  const std::array<String, 3>& cache = N == 1 ? FInfoCache1 : FInfoCache2;
  view->SetVisible(true);
  // A repeated path reads nothing, even if the file is gone; an empty size text means the last
  // load failed, so it answers false again.
  if (Path == last) {
    FileInfo1->SetCaption(cache[0]);
    FileInfo2->SetCaption(cache[1]);
    FileInfo3->SetCaption(cache[2]);
    return !cache[0].empty();
  }
  // The path is recorded and the cache emptied before loading, so a failed load is not retried by
  // a second click.
  last = Path;
  (N == 1 ? FInfoCache1 : FInfoCache2) = {};
  // Drawing stays locked while loading and reducing; the scope guard unlocks and repaints on every
  // exit.
  SetRedrawLock(view, true);
  auto unlock = ScopeExit([&] {
    SetRedrawLock(view, false);
    view->Update();
  });
  bool shown = false;
  Guarded([&] {
    // The extension is compared in upper case, so .psd and .Psd both take the PSD path.
    shown = UpperCase(ExtractFileExt(Path)) == ".PSD" ? LoadPsdPreview(view, Path) : LoadPictureIntoView(view, Path);
  });
  return shown;
}

bool TSmallPreview::LoadPictureIntoView(TImgView* View, const String& Path) {
  const int32_t type = IEDetectFileFormat(Path);
  TImgIO* io = View->GetImageIO();
  TIOParamsVals& p = io->Params();
  // Set before the type check: orientation applied, JPEG scaled automatically against 100 x 75,
  // and only thumbnails read for types other than JPEG and TIFF.
  p.JPEGAdjustOrientation = true;
  p.TIFFAdjustOrientation = true;
  p.JPEGScale = TIEJPEGScale::jsAuto;
  p.JPEGDCTMethod = TIEJPEGDCTMethod::jdIntFast;
  p.Width = kBoxWidth;
  p.Height = kBoxHeight;
  p.SetThumbnailOnly(type != fcJPEG && type != fcTIFF);
  // An unrecognised file clears the view, so no earlier picture stays behind.
  if (type == fcNone) {
    View->ClearImage();
    return false;
  }
  io->LoadFromFileAs(Path, type);
  TIEBitmap* b = View->GetIEBitmap();
  // A load that ends aborted failed, whatever it left in the bitmap.
  if (io->AbortFlag.load() || b->Width() <= 0 || b->Height() <= 0) {
    View->ClearImage();
    return false;
  }
  // A scaled JPEG bitmap is smaller than the file, so its original size is used; other types use
  // the params' size after the load.
  int32_t w = type == fcJPEG ? p.JPEGOriginalWidth : p.Width;
  int32_t h = type == fcJPEG ? p.JPEGOriginalHeight : p.Height;
  // The orientation was applied on loading: the size follows the picture.
  if (Portrait(b->Width(), b->Height()) != Portrait(w, h)) std::swap(w, h);
  // A 4000 x 3000 JPEG with orientation 6 loads portrait, so the texts read 3000 x 4000.
  ShowFileInfo(Path, w, h, View == ThumbIOView1 ? 1 : 2);
  // BMP and TGA drop their alpha outright; other types are blended onto white.
  if (b->HasAlphaChannel()) {
    if (type == fcBMP || type == fcTGA)
      View->RemoveAlphaChannel(false);
    else
      FlattenAlpha(b, clWhite);
  }
  // Only larger pictures are reduced. Above 479999 pixels, such as 800 x 600, the faster filter is
  // used; the product is taken in 64 bits.
  if (b->Width() > kBoxWidth || b->Height() > kBoxHeight)
    FitIntoBox(
        View, int64_t(b->Width()) * b->Height() > 479999 ? TResampleFilter::rfFastLinear : TResampleFilter::rfLanczos3);
  return true;
}

bool TSmallPreview::LoadPsdPreview(TImgView* View, const String& Path) {
  if (!LoadPsdIntoView(View, Path)) {
    View->ClearImage();
    return false;
  }
  TIEBitmap* b = View->GetIEBitmap();
  // Taken before reduction, so the texts show the file's own size.
  const int32_t w = b->Width(), h = b->Height();
  if ((w > kBoxWidth || h > kBoxHeight) && w > 0 && h > 0) FitIntoBox(View, TResampleFilter::rfFastLinear);
  // A line of one pixel, reduced or not, is centred on a canvas that shows.
  if (b->Width() > 0 && b->Height() > 0 && (b->Width() < 2 || b->Height() < 2))
    View->GetImageProc()->ImageResize(std::max(5, b->Width()), std::max(5, b->Height()), 1, 1);
  ShowFileInfo(Path, w, h, View == ThumbIOView1 ? 1 : 2);
  return true;
}

// The selection of the focused side: the file list's single selected file,
// else the tree's selected file (not the caret the tree keeps once its
// selection is cleared).
void TSmallPreview::PreviewFocusedSelection() {
  TZavShellList* list = FTab.Browser().ShellList;
  TTreeView* tree = FTab.InputTree().TreeView;
  // With neither control focused, nothing is loaded.
  if (list->Focused()) {
    TListItem* item = list->Selected();
    // Exactly one selected item is required.
    if (list->SelCount() == 1 && item != nullptr) {
      const String path = list->GetItemPath(item);
      if (FastFileExists(path)) LoadSelectedPreview(path, 2);
    }
  } else if (tree->Focused()) {
    TMyFileObject* rec = TInputTree::Record(FTab.InputTree().SelectedNode());
    if (rec != nullptr && !rec->IsFolder && FastFileExists(rec->Path)) LoadSelectedPreview(rec->Path, 1);
  }
}

void TSmallPreview::ChkPreviewClick(TObject*) {
  Guarded([&] {
    const bool on = ChkPreview->Checked();
    // The choice is stored only when the tab has live settings.
    if (TPictovalSettings* settings = FTab.LiveSettings()) settings->MainPreviewEnabled = on;
    // The other tab's box is set before this page reloads.
    SyncPartnerPreview(on);
    ShowFileInfo(String(), 0, 0, 1);
    if (on) {
      PreviewFocusedSelection();
    } else {
      // Paths and caches stay, so ticking again over the same selection shows the kept texts
      // without reading.
      ThumbIOView1->SetVisible(false);
      ThumbIOView2->SetVisible(false);
    }
    FileInfo1->SetVisible(on);
    FileInfo2->SetVisible(on);
    FileInfo3->SetVisible(on);
  });
}

// Page Up and Page Down join the navigation keys, so paging also moves the preview.
bool TSmallPreview::FollowsKey(uint16_t Key) { return IsNavigationKey(Key) || Key == VK_PRIOR || Key == VK_NEXT; }

void TSmallPreview::ShowTreeSelection() {
  TMyFileObject* rec = TInputTree::Record(FTab.InputTree().SelectedNode());
  // Without the tick, a selected non-folder record or an existing file, view 1 is hidden and its
  // texts cleared.
  if (ChkPreview->Checked() && rec != nullptr && !rec->IsFolder && FastFileExists(rec->Path)) {
    LoadSelectedPreview(rec->Path, 1);
    return;
  }
  ThumbIOView1->SetVisible(false);
  ShowFileInfo(String(), 0, 0, 1);
}

// Only a selected node counts, not the caret the tree keeps.
void TSmallPreview::FollowTree() {
  if (!ThumbIOView1->Visible()) return;
  TMyFileObject* rec = TInputTree::Record(FTab.InputTree().SelectedNode());
  // The same file is still selected: nothing to reload.
  if (rec != nullptr && !rec->IsFolder && rec->Path == FLastPreview1) return;
  // Any other record, folder included, goes to ShowTreeSelection, which hides what it cannot show;
  // no record hides the view here.
  if (rec != nullptr) return ShowTreeSelection();
  ThumbIOView1->SetVisible(false);
  ShowFileInfo(String(), 0, 0, 1);
}

void TSmallPreview::FollowList() {
  if (ThumbIOView2->Visible()) ShowListSelection();
}

void TSmallPreview::ShowListSelection() {
  TZavShellList* list = FTab.Browser().ShellList;
  // The list's view takes the frame, so the tree's is hidden first.
  ThumbIOView1->SetVisible(false);
  // The focused item is where keys move the caret; it is used only with exactly one item selected.
  TListItem* focused = list->ItemFocused();
  if (ChkPreview->Checked() && list->SelCount() == 1 && focused != nullptr) {
    const String path = list->GetItemPath(focused);
    if (FastFileExists(path)) {
      LoadSelectedPreview(path, 2);
      return;
    }
  }
  ThumbIOView2->SetVisible(false);
  ShowFileInfo(String(), 0, 0, 2);
}

// The preview box of the other tab follows this one while this page shows.
void TSmallPreview::SyncPartnerPreview(bool Checked) {
  TComponent* owner = FTab.Owner();
  if (!FTab.PageShown() || owner == nullptr) return;
  for (int32_t i = 0; i < owner->ComponentCount(); ++i) {
    // dynamic_cast skips the owner's components that are not input tabs.
    auto* other = dynamic_cast<TInputTabBase*>(owner->Components(i));
    if (other == nullptr || other == &FTab) continue;
    TbsSkinCheckRadioBox* box = other->SmallPreview().ChkPreview;
    // Only a box that differs is set.
    if (box->Checked() != Checked) box->SetChecked(Checked);
  }
}
