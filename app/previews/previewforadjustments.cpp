/*
 * Lets the user tune ten colour adjustments and three switches on a picture chosen from a copy of
 * the advanced options dialog's input tree. On show it takes a snapshot of the dialog's options,
 * loads the bound controls and copies or reselects the tree. Choosing a node loads the file,
 * applies the snapshot's crop, turns and resize, zooms, centres, and keeps the unadjusted picture
 * and both thumbnails. Each slider, edit or switch change restarts a 10 ms timer that redraws the
 * after thumbnail. Holding the preview button shows the adjusted large picture, cached by its
 * values, and releasing it restores the unadjusted one. Closing writes the values and the last
 * file back to the dialog.
 */
#include "app/previews/previewforadjustments.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/batch/pipeline.h"
#include "app/batch/psdpicture.h"
#include "app/input/inputtabbase.h"
#include "app/input/inputtree.h"
#include "app/main/mainservices.h"
#include "app/main/optionbinding.h"
#include "app/options/advancedoptions.h"
#include "app/previews/myfullpreview.h"
#include "app/previews/aopreview.h"
#include "app/settings/commonclass.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "app/settings/optionsdata.h"
#include "app/settings/settingsstore.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/timers.h"
#include "shell/imagelists.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspinedit.h"
#include "skin/controls/slider.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinform.h"

namespace {

// The open hand the main window loads with its cursors.
constexpr TCursor crMyOpenHand = 1225;
// These are pixel sizes for the side panel, the top panel and the adjustment rows.
constexpr int32_t kSideX = 8, kSideW = 250, kTopH = 40, kRowH = 28;
// The zoom buttons run leftwards from the top panel's right edge.
constexpr int32_t kZoomW = 34, kZoomStep = 40, kZoomRight = 38, kZoomClearance = 10;

// The edits and boxes carry the names of the options' binding table, so the
// adjustments load and store by its rows, with its ranges.
struct TPairSpec {
  const char* Label;
  const char* Edit;
  int32_t Increment;
};

// Entry 0 is empty, so the rows use indices 1..kPairs, the same as the Slide, Edit and R arrays.
// Increment is the slider's step.
constexpr TPairSpec kPairSpecs[TPreviewForAdjustments::kPairs + 1] = {
    {},
    {"Brightness", "BrightEdit", 51},
    {"Contrast", "ContrastEdit", 20},
    {"Gamma", "GammaEdit", 100},
    {"Hue", "HueEdit", 36},
    {"Saturation", "SaturationEdit", 20},
    {"Lightness", "LightnessEdit", 20},
    {"Red", "RedEdit", 36},
    {"Green", "GreenEdit", 20},
    {"Blue", "BlueEdit", 20},
    {"Sharpen", "SharpEdit", 20},
};

// Gamma's slider is gamma x 100, for steps of 0.01.
double SlideScale(int32_t Pair) { return Pair == TPreviewForAdjustments::kGamma ? 100 : 1; }
// This is the value that changes nothing: 1 for gamma and 0 for the rest. Reset uses it, and so
// does the visibility of each row's reset button.
double Neutral(int32_t Pair) { return Pair == TPreviewForAdjustments::kGamma ? 1 : 0; }

// Like a plain create-and-place, but a control that implements IbsSkinAware also gets Skin before
// it is sized.
template <class T>
T* Place(TWinControl* Parent, TComponent* Owner, TbsSkinData* Skin, int32_t X, int32_t Y, int32_t W, int32_t H) {
  auto* c = new T(Owner);
  c->SetParent(Parent);
  if (auto* aware = dynamic_cast<IbsSkinAware*>(c)) aware->SetSkinData(Skin);
  c->SetBounds(X, Y, W, H);
  return c;
}

// Auto undo is off, so processing in these views records no undo steps.
TImgView* MakeView(TWinControl* Parent, TComponent* Owner, int32_t X, int32_t Y, int32_t W, int32_t H) {
  auto* v = Place<TImgView>(Parent, Owner, nullptr, X, Y, W, H);
  v->GetImageProc()->SetAutoUndo(false);
  v->ClearImage();
  return v;
}

}  // namespace

// The client is set to 3/4 of the primary monitor and centred before maximising. A skinnable skin
// maximises through the skin form; otherwise the native form is given a maximise border icon and
// maximised.
void MaximiseOnMainMonitor(TForm* Form, TbsSkinForm* SkinForm) {
  TMonitor* monitor = Screen != nullptr ? Screen->PrimaryMonitor() : nullptr;
  if (monitor != nullptr) IMainServices::SetClientSize(Form, monitor->Width() * 3 / 4, monitor->Height() * 3 / 4);
  ::CenterOnMainMonitor(Form);
  if (SkinForm->SkinData() != nullptr && SkinForm->SkinData()->SkinnableForm()) {
    SkinForm->SetWindowState(2);
  } else {
    Form->SetBorderIcons(TBorderIcons{TBorderIcon::biSystemMenu, TBorderIcon::biMaximize});
    Form->SetWindowState(TWindowState::wsMaximized);
  }
}

// FRows holds the binding table's rows from "brightness" through "Sepia". FValues starts empty and
// is replaced with a snapshot on every show.
TPreviewForAdjustments::TPreviewForAdjustments(TAdvancedOptionsWindow& Dialog)
    : TForm(&Dialog),
      FDialog(Dialog),
      FRows(BoundRows(OptionsInfoBindings(), "brightness", "Sepia")),
      FValues(std::make_unique<TOptionsInfo>()) {
  SetName("PreviewForAdjustments");
  SetCaption("Preview for Adjustments");
  Font()->SetName("Arial");
  Font()->SetSize(8);
  SetClientWidth(1000);
  SetClientHeight(700);
  // Both bitmaps exist before any file is loaded, so the width checks in BntPreviewMouseDown and
  // SliderTimerTimer always have an object to test.
  FUnadjusted = std::make_unique<TIEBitmap>();
  FAfterBase = std::make_unique<TIEBitmap>();
  BuildControls();
  BindEvents();
  Guarded([this] { MaximiseOnMainMonitor(this, bsSkinForm1); });
}

TPreviewForAdjustments::~TPreviewForAdjustments() = default;

void TPreviewForAdjustments::BuildControls() {
  // The controls take their skin from the dialog's skin form.
  TbsSkinData* skin = FDialog.bsSkinForm1->SkinData();
  bsSkinForm1 = new TbsSkinForm(this);
  bsSkinForm1->SetSkinData(skin);
  auto* top = TopPanel = Place<TbsSkinPanel>(this, this, skin, 0, 0, ClientWidth(), kTopH);
  top->SetAlign(TAlign::alTop);
  auto button = [&](TWinControl* Parent, const String& Caption, int32_t X, int32_t W) {
    auto* b = Place<TbsSkinButton>(Parent, this, skin, X, 8, W, 25);
    b->SetCaption(Caption);
    return b;
  };
  BntPreview = button(top, "Hold to preview", 8, 120);
  bsSkinButton2 = button(top, "Reset all", 136, 90);
  bsSkinButton1 = button(top, "Close", 234, 90);
  // The zoom buttons start at x = 0; PlaceZoomButtons positions them.
  BntZO = button(top, "-", 0, kZoomW);
  BntZI = button(top, "+", 0, kZoomW);
  BntFit = button(top, "Fit", 0, kZoomW);
  Bnt100 = button(top, "1:1", 0, kZoomW);
  const std::pair<TbsSkinButton*, const char*> hints[] = {
      {BntZO, "Zoom out"}, {BntZI, "Zoom in"}, {BntFit, "Fit the picture to the view"}, {Bnt100, "Actual size"}};
  for (const auto& [b, hint] : hints) {
    b->SetHint(hint);
    b->SetShowHint(true);
  }
  auto* side = Place<TbsSkinPanel>(this, this, skin, 0, kTopH, kSideW, ClientHeight() - kTopH);
  side->SetAlign(TAlign::alLeft);
  TreeView = Place<TTreeView>(side, this, nullptr, kSideX, 8, kSideW - 16, 180);
  TreeView->SetReadOnly(true);
  TreeView->SetHideSelection(false);
  FollowSkinColors(TreeView, skin);
  // The tab's system image list is used when there is one, so the icon indices copied by
  // CopyInputTree draw the same icons.
  if (TInputTabBase* tab = FDialog.Tab(); tab != nullptr && tab->InputTree().ZavSystemImageList != nullptr)
    TreeView->SetImages(tab->InputTree().ZavSystemImageList);
  Img1 = MakeView(side, this, kSideX + 17, 196, kThumbWidth, kThumbHeight);
  Img2 = MakeView(side, this, kSideX + 17, 352, kThumbWidth, kThumbHeight);
  for (TImgView* thumb : {Img1, Img2}) {
    thumb->SetBorderStyle(TBorderStyle::bsNone);
    thumb->SetScrollBars(TScrollStyle::ssNone);
  }
  auto* right = Place<TbsSkinPanel>(this, this, skin, ClientWidth() - 330, kTopH, 330, ClientHeight() - kTopH);
  right->SetAlign(TAlign::alRight);
  BuildPairs(right);
  auto* status = Place<TbsSkinPanel>(this, this, skin, 0, ClientHeight() - 24, ClientWidth(), 24);
  status->SetAlign(TAlign::alBottom);
  StatusText1 = Place<TbsSkinStdLabel>(status, this, skin, 8, 4, 120, 16);
  StatusText2 = Place<TbsSkinStdLabel>(status, this, skin, 140, 4, 600, 16);
  PBar = Place<TbsSkinGauge>(status, this, skin, 750, 3, 200, 18);
  PBar->SetMaxValue(100);
  PBar->SetVisible(false);
  Img = MakeView(this, this, kSideW, kTopH, 400, 400);
  Img->SetAlign(TAlign::alClient);
  Img->SetBackground(TColor(RGB(200, 200, 200)));
  Img->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miScroll});
  Img->SetScrollBarsAlwaysVisible(true);
  // This hidden view holds the last computed adjusted picture, which is the cache that
  // ShowCachedPreview reads.
  ImagePreview = MakeView(this, this, 0, 0, 10, 10);
  ImagePreview->SetVisible(false);
  // The 10 ms timer collects bursts of changes into one redraw of the thumbnail.
  SliderTimer = new TTimer(this);
  SliderTimer->SetEnabled(false);
  SliderTimer->SetInterval(10);
}

void TPreviewForAdjustments::BuildPairs(TWinControl* Parent) {
  TbsSkinData* skin = FDialog.bsSkinForm1->SkinData();
  for (int32_t i = 1; i <= kPairs; ++i) {
    const TPairSpec& s = kPairSpecs[i];
    // Row i starts at 8 + (i - 1) * 28, so row 1 is at 8 and row 10 at 260.
    const int32_t y = 8 + (i - 1) * kRowH;
    double min = 0, max = 0;
    // A row name missing from the binding table throws, and then construction fails.
    if (!BoundRange(FRows, s.Edit, min, max)) throw Exception("No range for %s", {String(s.Edit)});
    Place<TbsSkinStdLabel>(Parent, this, skin, 8, y + 4, 70, 16)->SetCaption(s.Label);
    Slide[i] = Place<TbsSkinSlider>(Parent, this, skin, 78, y, 140, 24);
    // Only gamma's slider range is scaled by 100; its neutral 1.00 sits at slider value 100.
    Slide[i]->SetMinValue(int32_t(Round(min * SlideScale(i))));
    Slide[i]->SetMaxValue(int32_t(Round(max * SlideScale(i))));
    Slide[i]->SetIncrement(s.Increment);
    Edit[i] = Place<TbsSkinSpinEdit>(Parent, this, skin, 222, y, 70, 22);
    Edit[i]->SetName(s.Edit);
    if (i == kGamma) {
      Edit[i]->SetValueType(TbsValueType::vtFloat);
      Edit[i]->SetDecimal(2);
      Edit[i]->SetIncrement(0.01);
    }
    Edit[i]->SetMinValue(min);
    Edit[i]->SetMaxValue(max);
    Edit[i]->SetValue(Neutral(i));
    Slide[i]->SetValue(int32_t(Round(Neutral(i) * SlideScale(i))));
    R[i] = Place<TbsSkinButton>(Parent, this, skin, 296, y, 24, 22);
    R[i]->SetCaption("0");
    // The tag is the row index, which ResetClick reads back.
    R[i]->SetTag(i);
  }
  // The switches go under the last row, at 8 + 10 * 28 + 4 = 292.
  const int32_t y = 8 + kPairs * kRowH + 4;
  auto check = [&](const String& Name, const String& Caption, int32_t X) {
    auto* c = Place<TbsSkinCheckRadioBox>(Parent, this, skin, X, y, 100, 20);
    c->SetName(Name);
    c->SetCaption(Caption);
    return c;
  };
  ChkGrayScale = check("ChkGrayScale", "Grayscale", 8);
  ChkNegative = check("ChkNegative", "Negative", 110);
  ChkSepia = check("ChkSepia", "Sepia", 212);
}

void TPreviewForAdjustments::BindEvents() {
  for (int32_t i = 1; i <= kPairs; ++i) {
    Slide[i]->OnChange = [this](TObject* S) { SlideChange(S); };
    Edit[i]->OnChange = [this](TObject* S) { EditChange(S); };
    R[i]->OnClick = [this](TObject* S) { ResetClick(S); };
    auto* s = Slide[i];
    s->OnMouseWheelDown = [s](TObject*, TShiftState, TPoint, bool& Handled) {
      // Wheel down raises the value by 1 and wheel up lowers it, each through the slider's own
      // change event.
      s->SetValue(s->Value() + 1);
      Handled = true;
    };
    s->OnMouseWheelUp = [s](TObject*, TShiftState, TPoint, bool& Handled) {
      s->SetValue(s->Value() - 1);
      Handled = true;
    };
  }
  for (TbsSkinCheckRadioBox* c : {ChkGrayScale, ChkNegative, ChkSepia})
    c->OnClick = [this](TObject* S) { CheckClick(S); };
  SliderTimer->SetOnTimer([this](TObject* S) { SliderTimerTimer(S); });
  TreeView->OnChange = [this](TObject* S, TTreeNode* N) { TreeViewChange(S, N); };
  BntPreview->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, int32_t, int32_t) { BntPreviewMouseDown(S); };
  BntPreview->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, int32_t, int32_t) { BntPreviewMouseUp(S); };
  bsSkinButton1->OnClick = [this](TObject*) { Close(); };
  bsSkinButton2->OnClick = [this](TObject* S) { ResetAllClick(S); };
  // The zoom buttons are placed on every resize of the top panel and once at start-up below.
  TopPanel->OnResize = [this](TObject*) { PlaceZoomButtons(); };
  Img->OnResize = [this](TObject*) { ImgResized(); };
  PlaceZoomButtons();
  OnActivate = [this](TObject*) { FormActivate(); };
  // Pointing at a slider, the main view or the tree focuses it, so the wheel and keys go there
  // without a click.
  for (int32_t i = 1; i <= kPairs; ++i) Slide[i]->OnMouseEnter = [this](TObject* S) { PointedAt(S); };
  Img->OnMouseMove = [this](TObject* S, TShiftState, int32_t, int32_t) { PointedAt(S); };
  TreeView->OnMouseMove = [this](TObject* S, TShiftState, int32_t, int32_t) { PointedAt(S); };
  BntZI->OnClick = [this](TObject*) { ZoomIn(); };
  BntZO->OnClick = [this](TObject*) { ZoomOut(); };
  BntFit->OnClick = [this](TObject*) { ZoomFit(); };
  Bnt100->OnClick = [this](TObject*) { Zoom100(); };
  Img->OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { ImgKeyDown(S, K, Sh); };
  Img->OnMouseWheelUp = [this](TObject*, TShiftState, TPoint, bool& Handled) {
    ZoomIn();
    Handled = true;
  };
  Img->OnMouseWheelDown = [this](TObject*, TShiftState, TPoint, bool& Handled) {
    ZoomOut();
    Handled = true;
  };
  SetKeyPreview(true);
  // KeyPreview lets Escape close the window from any control.
  OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
  };
  OnShow = [this](TObject* S) { FormShow(S); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
}

// ---- Showing and closing --------------------------------------------------------------------------

void TPreviewForAdjustments::FormShow(TObject*) {
  Guarded([this] {
    // A fresh snapshot on every show makes the controls start from the dialog's current values.
    FValues = FDialog.Snapshot();
    LoadBoundControls(FRows, *FValues, *this);
    if (IMainServices* main = MainServices()) {
      main->LoadCursors();
      // Skin 4 draws the reset buttons plain.
      const bool plain = main->ProgramSettings().SkinNewNo == 4;
      for (int32_t i = 1; i <= kPairs; ++i) R[i]->SetSkinData(plain ? nullptr : FDialog.bsSkinForm1->SkinData());
    }
    TInputTabBase* tab = FDialog.Tab();
    if (tab == nullptr) return;
    // Changed input is copied again and the tab's flag cleared. When only the options changed,
    // clearing the selection makes SelectTabNode's SetSelected differ from the current node, which
    // fires TreeViewChange and reloads the file with the new snapshot.
    if (tab->InputTree().InputChanged()) {
      CopyInputTree();
      tab->InputTree().SetInputChanged(false);
    } else if (FOptionsChanged) {
      TreeView->SetSelected(nullptr);
    }
    FOptionsChanged = false;
    SelectTabNode();
  });
}

// Node by node with the tab's icons; each copy keeps its path here, not the
// tab's record, which the tab frees with its own nodes.
void TPreviewForAdjustments::CopyInputTree() {
  TTreeView* source = FDialog.Tab()->InputTree().TreeView;
  TreeView->Items()->Clear();
  FPaths.clear();
  std::vector<TTreeNode*> copies;
  for (int32_t i = 0; i < source->Items()->Count(); ++i) {
    TTreeNode* from = source->Items()->Item(i);
    // A parent is looked up by its absolute index among the copies made so far, so each parent has
    // to come before its children in the source's item order.
    TTreeNode* parent = from->Parent() != nullptr ? copies[size_t(from->Parent()->AbsoluteIndex())] : nullptr;
    TTreeNode* to = TreeView->Items()->AddChild(parent, from->Text());
    to->SetImageIndex(from->ImageIndex());
    to->SetSelectedIndex(from->SelectedIndex());
    copies.push_back(to);
    const TMyFileObject* record = TInputTabBase::Record(from);
    // FPaths runs parallel to the copies' absolute indices; folders and nodes without a record get
    // an empty path.
    FPaths.push_back(record != nullptr && !record->IsFolder ? record->Path : String());
  }
  // The views are cleared and the cache dropped, because the next picture may be another file.
  for (TImgView* v : {Img, Img1, Img2, ImagePreview}) v->ClearImage();
  FCacheValid = false;
}

// The tab's selected node, or the first whose file exists.
void TPreviewForAdjustments::SelectTabNode() {
  TTreeView* source = FDialog.Tab()->InputTree().TreeView;
  // The tab's selection is used first. Without one, the first path that is not empty and exists is
  // taken, and an index out of range selects nothing.
  int32_t index = source->Selected() != nullptr ? source->Selected()->AbsoluteIndex() : -1;
  for (int32_t i = 0; index < 0 && i < int32_t(FPaths.size()); ++i)
    if (!FPaths[size_t(i)].empty() && FastFileExists(FPaths[size_t(i)])) index = i;
  if (index < 0 || index >= TreeView->Items()->Count()) return;
  if (TreeView->Selected() != TreeView->Items()->Item(index)) TreeView->SetSelected(TreeView->Items()->Item(index));
}

// The window may have been covered by a box of its own while inactive.
void TPreviewForAdjustments::FormActivate() {
  Repaint();
  TreeView->Repaint();
  Img->Repaint();
}

void TPreviewForAdjustments::PointedAt(TObject* Sender) {
  if (auto* c = dynamic_cast<TWinControl*>(Sender)) SafeFocus(c);
}

// Zoom out, zoom in, fit and 100 % from the right edge; one that would reach
// the close button is hidden rather than drawn over it.
void TPreviewForAdjustments::PlaceZoomButtons() {
  // limit is the right edge of Close plus 10. With a 600-wide panel the buttons go at 562, 522,
  // 482 and 442, and with Close ending at 324 all show. With 400 only the first, at 362, clears
  // 334.
  const int32_t limit = bsSkinButton1->Left() + bsSkinButton1->Width() + kZoomClearance;
  int32_t x = TopPanel->Width() - kZoomRight;
  for (TbsSkinButton* b : {BntZO, BntZI, BntFit, Bnt100}) {
    b->SetLeft(x);
    b->SetVisible(x >= limit);
    x -= kZoomStep;
  }
}

void TPreviewForAdjustments::FormClose(TObject*, TCloseAction&) {
  Guarded([this] { WriteBack(); });
}

// The values into the dialog; the tab shows the file looked at last.
void TPreviewForAdjustments::WriteBack() {
  // Values() stores the controls into the snapshot first; the same rows then load it into the
  // dialog's controls.
  LoadBoundControls(FRows, Values(), FDialog);
  ImagePreview->ClearImage();
  FCacheValid = false;
  TInputTabBase* tab = FDialog.Tab();
  TTreeNode* node = TreeView->Selected();
  if (tab == nullptr || node == nullptr) return;
  TTreeView* source = tab->InputTree().TreeView;
  // The copy's indices match the tab's only when both trees have the same count, so otherwise the
  // tab's selection is left as it is.
  if (source->Items()->Count() != TreeView->Items()->Count()) return;
  TTreeNode* same = source->Items()->Item(node->AbsoluteIndex());
  source->SetSelected(same);
  same->MakeVisible();
  // The tab then reacts as though its tree had been clicked.
  tab->InputTree().TreeViewClick(source);
}

// ---- Loading -------------------------------------------------------------------------------------

void TPreviewForAdjustments::TreeViewChange(TObject*, TTreeNode* Node) {
  // Nodes beyond FPaths and paths that are empty or missing load nothing.
  if (Node == nullptr || Node->AbsoluteIndex() >= int32_t(FPaths.size())) return;
  const String path = FPaths[size_t(Node->AbsoluteIndex())];
  if (!path.empty() && FastFileExists(path)) Guarded([&] { LoadFile(path); });
}

void TPreviewForAdjustments::LoadFile(const String& Path) {
  FCacheValid = false;
  Img->GetImageProc()->ClearAllUndo();
  Img->GetImageProc()->ClearAllRedo();
  // A type of 0, like an abort, counts as a failed load below.
  const int32_t type = LoadSourcePicture(Img, Path);
  // A picture that could not be read shows nothing of what the failed load
  // left behind, and the status line says why instead of a size.
  const bool failed = Img->GetImageIO()->AbortFlag.load() || type == 0;
  if (failed) Img->ClearImage();
  // Any earlier unresized copy is dropped; ResizeStep(true) may keep a new one.
  FPreResize.reset();
  GeometryStep();
  ResizeStep(true);
  // The fit or 100 % choice made by ZoomFit or Zoom100 carries over to each file loaded.
  if (FFitMode)
    ZoomTo(FitZoom(Img));
  else
    ZoomTo(100);
  CentrePicture();
  // The unadjusted picture is the cropped, turned and resized one, and it is restored when the
  // preview button is released.
  FUnadjusted->Assign(Img->GetIEBitmap());
  MakeThumbnails();
  if (!failed) {
    StatusText1->SetCaption(std::to_string(Img->GetIEBitmap()->Width()) + " x " +
                            std::to_string(Img->GetIEBitmap()->Height()));
    StatusText2->SetCaption(Path);
    return;
  }
  const String& named = Img->GetImageIO()->Params().LoadFailure;
  StatusText1->SetCaption(String());
  StatusText2->SetCaption(Path + ":  " +
                          (named.empty() ? ConvertRunText(UnreadableSlot(GetFileSize64(Path), type != 0)) : named));
}

// The chain's steps that shape the picture before its colours are adjusted,
// with the snapshot of the dialog's options: the crop and the turns, then
// (ResizeStep) the resize, so the picture is the one the batch adjusts.
void TPreviewForAdjustments::GeometryStep() {
  TOptionsInfo o;
  CopyPublished(o, *FValues);
  // On a copy of the snapshot every other step is switched off, so only the crop and the turns can
  // run.
  o.UseResize = o.UseEffects = o.UseCanvasResize = o.UseDPI = o.UseBorder = false;
  o.UseWatermark = o.UseText = o.UseColorDepth = false;
  if (o.UseCrop || o.UseRotate) ApplyAdvancedOptions(*Img, o, OutputFormatRow(ofJPEG));
}

// With KeepCopy and the adjustments before the resize, the unresized
// picture is kept for them.
void TPreviewForAdjustments::ResizeStep(bool KeepCopy) {
  if (!FValues->UseResize) return;
  // With the adjustments set to run before the resize, the picture from before the resize is kept.
  // ComputePreview adjusts that copy and resizes again, rather than adjusting the resized picture.
  if (KeepCopy && FValues->AdjustBeforeResize) {
    FPreResize = std::make_unique<TIEBitmap>();
    FPreResize->Assign(Img->GetIEBitmap());
  }
  ApplyResize(*Img, *FValues);
}

// The before thumbnail fits 200 x 150; the after one starts from it.
void TPreviewForAdjustments::MakeThumbnails() {
  TIEBitmap* big = Img->GetIEBitmap();
  // Each side is at least 1, so the divisions cannot be by zero. 2000 x 1500 gives ratios 10 and
  // 10, so the thumbnail is 200 wide and 1500 * 200 / 2000 = 150 high. 1000 x 3000 gives 5 and 20,
  // so it is 1000 * 150 / 3000 = 50 wide.
  const int32_t bw = std::max(big->Width(), 1), bh = std::max(big->Height(), 1);
  int32_t w = kThumbWidth, h = kThumbHeight;
  if (bw / double(kThumbWidth) >= bh / double(kThumbHeight))
    h = std::max(1, int32_t(Round(double(bh) * kThumbWidth / bw)));
  else
    w = std::max(1, int32_t(Round(double(bw) * kThumbHeight / bh)));
  Img->GetImageProc()->ResampleTo(Img1->GetIEBitmap(), w, h, TResampleFilter::rfFastLinear);
  Img1->Update();
  // FAfterBase keeps the before thumbnail as the starting point of every after thumbnail.
  FAfterBase->Assign(Img1->GetIEBitmap());
  // The after thumbnail is drawn now, without waiting for the timer.
  SliderTimerTimer(nullptr);
}

// ---- Values --------------------------------------------------------------------------------------

// The snapshot with the adjustments as the controls show them now.
TOptionsInfo& TPreviewForAdjustments::Values() {
  StoreBoundControls(FRows, *FValues, *this);
  return *FValues;
}

std::array<double, 13> TPreviewForAdjustments::Key() const {
  std::array<double, 13> key{};
  for (int32_t i = 1; i <= kPairs; ++i) key[size_t(i - 1)] = Edit[i]->Value();
  // Entries 0..9 are the ten edit values and 10..12 the three switches as 0 or 1, so equal arrays
  // mean equal adjustments.
  key[10] = ChkGrayScale->Checked(), key[11] = ChkNegative->Checked(), key[12] = ChkSepia->Checked();
  return key;
}

void TPreviewForAdjustments::ApplyAdjustments(TImgView& View) { ::ApplyAdjustments(View, Values()); }

// The slider's value into its edit; the after thumbnail follows once the
// sliders rest for 10 ms. A slider that only followed its edit leaves it
// alone, so a gamma finer than the slider's steps is kept.
void TPreviewForAdjustments::SlideChange(TObject* Sender) {
  // The edit is overwritten only when its scaled value rounds to something other than the
  // slider's. A gamma of 1.234 rounds to 123; with the slider at 123 it stays 1.234.
  for (int32_t i = 1; i <= kPairs; ++i)
    if (Slide[i] == Sender && Round(Edit[i]->Value() * SlideScale(i)) != Slide[i]->Value())
      Edit[i]->SetValue(Slide[i]->Value() / SlideScale(i));
  // Switching the timer off and on restarts its 10 ms wait.
  SliderTimer->SetEnabled(false);
  SliderTimer->SetEnabled(true);
}

void TPreviewForAdjustments::EditChange(TObject* Sender) {
  for (int32_t i = 1; i <= kPairs; ++i)
    if (Edit[i] == Sender) {
      const int32_t v = int32_t(Round(Edit[i]->Value() * SlideScale(i)));
      // The slider is set only when it differs, so its change does not come back and round the
      // edit. Every reset button then shows only where its value is not neutral.
      if (Slide[i]->Value() != v) Slide[i]->SetValue(v);
    }
  for (int32_t i = 1; i <= kPairs; ++i) R[i]->SetVisible(Edit[i]->Value() != Neutral(i));
}

void TPreviewForAdjustments::CheckClick(TObject*) {
  SliderTimer->SetEnabled(false);
  SliderTimer->SetEnabled(true);
}

void TPreviewForAdjustments::SliderTimerTimer(TObject*) {
  SliderTimer->SetEnabled(false);
  Guarded([this] {
    // Every redraw starts again from FAfterBase, so adjustments are never applied on top of
    // earlier ones. With no picture, no adjustment runs.
    Img2->GetIEBitmap()->Assign(FAfterBase.get());
    if (FAfterBase->Width() > 0) ApplyAdjustments(*Img2);
    Img2->Update();
    ++FThumbnailRenders;
  });
}

void TPreviewForAdjustments::ResetClick(TObject* Sender) {
  // Only buttons tagged 1..kPairs reset a row.
  if (auto* b = dynamic_cast<TbsSkinButton*>(Sender); b != nullptr && b->Tag() >= 1 && b->Tag() <= kPairs)
    Edit[b->Tag()]->SetValue(Neutral(int32_t(b->Tag())));
}

void TPreviewForAdjustments::ResetAllClick(TObject*) {
  // Each edit's change event moves its slider, and the slider's change event restarts the
  // thumbnail timer.
  for (int32_t i = 1; i <= kPairs; ++i) Edit[i]->SetValue(Neutral(i));
  for (TbsSkinCheckRadioBox* c : {ChkGrayScale, ChkNegative, ChkSepia}) c->SetChecked(false);
}

// ---- Hold to preview -----------------------------------------------------------------------------

// The adjusted large picture; the same values again take it from the cache.
void TPreviewForAdjustments::BntPreviewMouseDown(TObject*) {
  Guarded([this] {
    const std::array<double, 13> key = Key();
    std::array<double, 13> neutral{};
    neutral[kGamma - 1] = Neutral(kGamma);
    // All values neutral (gamma 1, everything else 0, no switch) or no picture means there is
    // nothing to show.
    if (key == neutral || FUnadjusted->Width() <= 0) return;
    // The same key as the last computed preview reuses the cached picture.
    if (FCacheValid && key == FCacheKey) return ShowCachedPreview();
    ComputePreview(key);
  });
}

void TPreviewForAdjustments::ShowProgress(int32_t Percent) {
  // The gauge hides itself on reaching 100.
  PBar->SetVisible(Percent < 100);
  PBar->SetValue(Percent);
  PBar->Update();
}

// The gauge runs through as it does for a computed preview, with short
// pauses, so both look alike.
void TPreviewForAdjustments::ShowCachedPreview() {
  ShowProgress(20);
  Sleep(10);
  ShowProgress(35);
  Img->GetIEBitmap()->Assign(ImagePreview->GetIEBitmap());
  ShowProgress(75);
  Sleep(10);
  ShowProgress(90);
  Img->Update();
  ShowProgress(100);
}

// With a kept unresized copy the adjustments go on it and the resize runs
// again, in the conversion's order.
void TPreviewForAdjustments::ComputePreview(const std::array<double, 13>& Key) {
  TImgProc* proc = Img->GetImageProc();
  // Progress is held at 99 or less, so the gauge stays visible until the guard's final 100 hides
  // it.
  proc->OnProgress = [this](TObject*, int32_t Percent) { ShowProgress(std::clamp(Percent, 0, 99)); };
  auto unlink = ScopeExit([&] {
    proc->OnProgress = nullptr;
    ShowProgress(100);
  });
  const bool before = FPreResize != nullptr;
  // With a kept unresized copy the adjustments go on that copy, and the resize then runs on the
  // result.
  if (before) Img->GetIEBitmap()->Assign(FPreResize.get());
  ApplyAdjustments(*Img);
  if (before) ResizeStep(false);
  // The result is kept in ImagePreview as the cache for this key.
  ImagePreview->GetIEBitmap()->Assign(Img->GetIEBitmap());
  Img->Update();
  FCacheKey = Key;
  FCacheValid = true;
  ++FPreviewRenders;
}

void TPreviewForAdjustments::BntPreviewMouseUp(TObject*) {
  Guarded([this] {
    // Releasing the button always brings back the unadjusted picture.
    Img->GetIEBitmap()->Assign(FUnadjusted.get());
    Img->Update();
  });
}

// ---- Zoom ----------------------------------------------------------------------------------------

void TPreviewForAdjustments::ZoomTo(double Zoom) {
  Img->ZoomAroundPoint(Img->ClientWidth() / 2, Img->ClientHeight() / 2, true, Zoom);
  ShowZoom();
}

// Each file opens centred, wherever the last one was scrolled to.
void TPreviewForAdjustments::CentrePicture() {
  // Half of the largest origin centres the picture in each direction.
  Img->SetViewOrigin(Img->MaxOriginX() / 2, Img->MaxOriginY() / 2);
  FCentredAt = TPoint{Img->ViewOriginX(), Img->ViewOriginY()};
}

// A picture not moved since it was centred stays centred at a new size of
// the view: the first file is loaded before the window is maximised.
void TPreviewForAdjustments::ImgResized() {
  // The stored centre is clamped to the new largest origin. A view still at that clamped place has
  // not been moved, so it is centred again for its new size.
  if (Img->ViewOriginX() == std::min(FCentredAt.X, Img->MaxOriginX()) &&
      Img->ViewOriginY() == std::min(FCentredAt.Y, Img->MaxOriginY()))
    CentrePicture();
}

void TPreviewForAdjustments::ShowZoom() {
  SetCaption(FormatMessageArgs("Preview for Adjustments %1% %", std::to_string(int64_t(Round(Img->Zoom())))));
  // The hand cursor shows only when the zoom is more than 2 above the view's own fit zoom.
  const bool hand = Img->Zoom() > Img->GetControlFitZoom() + 2;
  Img->SetCursor(hand ? crMyOpenHand : crDefault);
}

void TPreviewForAdjustments::ZoomIn() { ZoomTo(NextZoomStep(FitZoom(Img), Img->Zoom())); }
void TPreviewForAdjustments::ZoomOut() { ZoomTo(PrevZoomStep(FitZoom(Img), Img->Zoom())); }

void TPreviewForAdjustments::ZoomFit() {
  FFitMode = true;
  ZoomTo(FitZoom(Img));
}

void TPreviewForAdjustments::Zoom100() {
  FFitMode = false;
  ZoomTo(100);
}

// "A" and "1".."9" zoom to 100..900 %, or fit when already there; "B",
// space and "0" the smaller of fit and 100 %; arrows and pages scroll.
void TPreviewForAdjustments::ImgKeyDown(TObject*, uint16_t& Key, TShiftState) {
  int32_t step = 0;
  if (Key == 'A') step = 1;
  if (Key >= '1' && Key <= '9') step = Key - '0';
  if (Key >= VK_NUMPAD1 && Key <= VK_NUMPAD9) step = Key - VK_NUMPAD0;
  // Pressing the zoom already shown returns to fit: at 300, "3" fits, and "A" counts as 1, for
  // 100.
  if (step > 0) return ZoomTo(Img->Zoom() == step * 100.0 ? FitZoom(Img) : step * 100.0);
  if (Key == 'B' || Key == VK_SPACE || Key == '0' || Key == VK_NUMPAD0) return ZoomTo(std::min(FitZoom(Img), 100.0));
  if (Key == VK_ADD || Key == VK_OEM_PLUS) return ZoomIn();
  if (Key == VK_SUBTRACT || Key == VK_OEM_MINUS) return ZoomOut();
  const int32_t dx = Key == VK_LEFT ? -100 : Key == VK_RIGHT ? 100 : 0;
  // Arrow keys scroll by 100 pixels and Page Up and Page Down by 500.
  const int32_t dy = Key == VK_UP ? -100 : Key == VK_DOWN ? 100 : Key == VK_PRIOR ? -500 : Key == VK_NEXT ? 500 : 0;
  if (dx != 0 || dy != 0) {
    Img->SetViewOrigin(Img->ViewOriginX() + dx, Img->ViewOriginY() + dy);
    ShowZoom();
  }
}

void RegisterPreviewWindows() {
  RegisterConversionPreview();
  RegisterFullPreviewWindow();
  RegisterAdjustmentsPreview(
      [](TAdvancedOptionsWindow& Dialog) -> TForm* { return new TPreviewForAdjustments(Dialog); },
      [](TForm* Window) {
        // The flag makes the next show clear the selection and so reload the file with the new
        // options.
        if (auto* p = dynamic_cast<TPreviewForAdjustments*>(Window)) p->FlagOptionsChanged();
      });
}
