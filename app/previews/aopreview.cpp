/*
 * Shows a modal preview window in one of two modes. In conversion mode it runs the convert tab's
 * job on one input file at a time and shows the result, and Compare adds the source beside it. In
 * viewer mode it shows the files of the active tab's shell list. RegisterConversionPreview's
 * opener builds the window, copies the request's mode, indices, options and memory into it, shows
 * it modally and deletes it. A one-shot timer started on the first activation loads the first
 * picture. Zoom, origin and the 100 % preference of each mode live in a TPreviewMemory, are read
 * on loading and written back on closing. FActive gates ViewChanged and the drag, and FSyncSource
 * stops the two views echoing each other's changes.
 */
#include "app/previews/aopreview.h"

#include <algorithm>
#include <cmath>

#include "app/batch/convertroad.h"
#include "app/batch/outputformat.h"
#include "app/batch/psdpicture.h"
#include "app/input/conversionhost.h"
#include "app/input/inputbrowser.h"
#include "app/input/inputtabbase.h"
#include "app/input/inputtree.h"
#include "app/input/previewopener.h"
#include "app/input/tabcontrols.h"
#include "app/main/mainservices.h"
#include "app/previews/previewforadjustments.h"
#include "app/settings/commonclass.h"
#include "app/settings/fileobject.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "app/settings/settingsstore.h"
#include "imaging/io/contract/ieformatcode.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/timers.h"
#include "shell/shelllist.h"
#include "skin/controls/buttonparts.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skincheckradio.h"
#include "skin/controls/skincombobox.h"
#include "skin/controls/skinlabels.h"
#include "skin/controls/skinpagecontrol.h"
#include "skin/controls/skinpanel.h"
#include "skin/controls/skinspeedbutton.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/data/skincontroldata.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinform.h"

namespace {

// Cursor ids set on the views by ApplyCursorRule (open hand) and during a manual drag (closed
// hand).
constexpr TCursor crMyOpenHand = 1225, crMyCloseHand = 1782;
// The value FDragStart.X holds when no manual drag is under way; ImgMouseMove moves a view only
// when FDragStart.X differs from it.
constexpr int32_t kNoDrag = 2147483647;
// The bottom bar is kBarH pixels tall and the views take the rest: a 700 px client leaves 663 px,
// or 639 px per view in compare mode after the 24 px for the captions.
constexpr int32_t kBarH = 37, kLabelH = 18;
// Between the bar's ends and what stands at them.
constexpr int32_t kBarMargin = 8;
constexpr int32_t kSizeLabelW = 90;  // the result's "width x height"
// A remembered zoom above 100 is capped here when the next picture loads, so a kept 8000 % reopens
// at 5000 %.
constexpr double kMaxZoom = 5000;
// Written under the settings folder by the lossless road for a JPEG target; ConvertInto deletes it
// before each conversion and again afterwards.
const char* const kCropFile = "tmpCropFile.jpg";

// Creates a T owned by Owner, parents it, gives it the skin only when it implements IbsSkinAware,
// and sets its bounds last; a null Skin is passed on as it is, as MakeView does.
template <class T>
T* Place(TWinControl* Parent, TComponent* Owner, TbsSkinData* Skin, int32_t X, int32_t Y, int32_t W, int32_t H) {
  auto* c = new T(Owner);
  c->SetParent(Parent);
  if (auto* aware = dynamic_cast<IbsSkinAware*>(c)) aware->SetSkinData(Skin);
  c->SetBounds(X, Y, W, H);
  return c;
}

// The view's sunken edge takes the skin's shades: the system's light one drew
// a white line along the picture in a dark skin.
TImgView* MakeView(TWinControl* Parent, TComponent* Owner, TbsSkinData* Skin, TColor Background) {
  // The 100 x 100 bounds are only a start; LayoutViews gives the view its real place. Auto-undo is
  // off, there are no scroll bars, and mouse interaction is scrolling only.
  auto* v = Place<TImgView>(Parent, Owner, nullptr, 0, 0, 100, 100);
  FollowSkinColors(v, Skin);
  v->GetImageProc()->SetAutoUndo(false);
  v->ClearImage();
  v->SetBackground(Background);
  v->SetScrollBars(TScrollStyle::ssNone);
  v->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miScroll});
  v->SetEnableAlphaChannel(true);
  return v;
}

// The fit button's picture shows as the captions of the zoom buttons beside
// it do: in the caption colour the skin gives each state (normal, disabled,
// pressed, pointed at); without a skin in the button's font colour.
void SetFitGlyph(TbsSkinButton* B, TbsSkinData* Skin) {
  // Index -1 when there is no skin or the skin has no entry for the button; description is then
  // null and only one glyph, in the font colour, is drawn.
  const int32_t index = Skin != nullptr ? Skin->GetControlIndex(B->SkinDataName()) : -1;
  const auto* description =
      index >= 0 ? dynamic_cast<TbsDataSkinButtonControl*>(Skin->ControlDescriptions[size_t(index)].get()) : nullptr;
  TbsButtonLook look;
  if (description != nullptr) look.CopyFrom(*description, description->SkinRect);
  struct TState {
    bool Enabled, Down, Pointed;
  };
  // One 16 x 16 cell per state in this order; with a skin all four are drawn into a 64 x 16 strip,
  // and SetNumGlyphs tells the button how many cells it has.
  static const TState kStates[] = {
      {true, false, false}, {false, false, false}, {true, true, true}, {true, false, true}};
  const int32_t count = description != nullptr ? 4 : 1;
  TBitmap strip;
  strip.SetPixelFormat(TPixelFormat::pf24bit);
  strip.SetSize(16 * count, 16);
  for (int32_t i = 0; i < count; ++i) {
    const TState& s = kStates[i];
    const TColor color = description != nullptr
                             ? look.StateColor(s.Enabled, B->UseSkinFontColor(), B->DefaultFont(), s.Down, s.Pointed)
                             : B->DefaultFont()->Color();
    TBitmap glyph;
    tabcontrols::MakeToolGlyph(glyph, tabcontrols::TToolGlyph::Fit, color);
    strip.Canvas()->Draw(16 * i, 0, &glyph);
  }
  B->SetGlyph(&strip);
  B->SetNumGlyphs(count);
}

// For example Size2(640, 480) gives "640 x 480".
String Size2(int32_t W, int32_t H) { return std::to_string(W) + " x " + std::to_string(H); }

}  // namespace

// KeyPreview lets FormKeyDown see keys before any control does. The controls are built before
// BindEvents, which hangs handlers on them, and the window is maximised last, once the skin form
// exists.
TAOPreview::TAOPreview(TComponent* AOwner, IMainServices& Main) : TForm(AOwner), FMain(Main) {
  SetName("AOPreview");
  Font()->SetName("Arial");
  Font()->SetSize(8);
  SetClientWidth(1000);
  SetClientHeight(700);
  SetKeyPreview(true);
  BuildControls();
  BindEvents();
  Guarded([this] { MaximiseOnMainMonitor(this, bsSkinForm1); });
}

TAOPreview::~TAOPreview() = default;

// The button lambda lays buttons left to right from x = 6 with 4 px gaps; LayoutViews later moves
// them to the right end of the bar.
void TAOPreview::BuildControls() {
  TbsSkinData* skin = FMain.SkinData();
  bsSkinForm1 = new TbsSkinForm(this);
  bsSkinForm1->SetSkinData(skin);
  bsSkinPanel1 = Place<TbsSkinPanel>(this, this, skin, 0, ClientHeight() - kBarH, ClientWidth(), kBarH);
  bsSkinPanel1->SetAlign(TAlign::alBottom);
  int32_t x = 6;
  auto button = [&](const String& Caption, int32_t W) {
    auto* b = Place<TbsSkinButton>(bsSkinPanel1, this, skin, x, 6, W, 25);
    b->SetCaption(Caption);
    x += W + 4;
    return b;
  };
  BntClose = button("Close", 60);
  BntPrev = button("<", 30);
  BntNext = button(">", 30);
  BntZI = button("+", 30);
  BntZO = button("-", 30);
  BntFit = button("", 30);
  SetFitGlyph(BntFit, skin);
  Bnt100 = button("1:1", 34);
  BntCompare = button("Compare", 70);
  // Group 1 with AllowAllUp makes Compare a button that stays down until clicked again; its Down
  // state chooses the side-by-side layout.
  BntCompare->SetGroupIndex(1);
  BntCompare->SetAllowAllUp(true);
  BntAdd = button("Add to list", 80);
  auto label = [&](const String& Caption, int32_t W) {
    auto* l = Place<TbsSkinStdLabel>(bsSkinPanel1, this, skin, x, 10, W, kLabelH);
    l->SetCaption(Caption);
    x += W + 4;
    return l;
  };
  // The buttons stand at the bar's right end (LayoutViews); the lines of
  // text start at its left end.
  const int32_t labelsX = kBarMargin;
  // The size labels and SizeTxt both start at kBarMargin because only one of them shows:
  // LayoutViews shows the labels in conversion mode and SizeTxt in viewer mode.
  x = labelsX;
  Label2 = label("Before:", 44);
  OldHW = label("", 90);
  OldSize = label("", 80);
  Label3 = label("After:", 40);
  NewHW = label("", kSizeLabelW);
  NewSize = label("", 80);
  x = labelsX;
  SizeTxt = label("", 500);
  // The layout gives it the room left of the buttons; a long name ends in
  // an ellipsis there instead of running under them.
  SizeTxt->SetAutoSize(false);
  SizeTxt->SetEllipsType(TbsEllipsType::bsetEndEllips);
  const bool dark = FMain.ProgramSettings().SkinNewNo == 10;
  const TColor background = dark ? TColor(RGB(80, 80, 80)) : TColor(RGB(128, 128, 128));
  // Img shows the result (or the viewer's picture) and Img2 the left side in compare mode; Img3
  // stays hidden until the overlay button is held and then covers Img2.
  Img = MakeView(this, this, skin, background);
  Img2 = MakeView(this, this, skin, background);
  Img3 = MakeView(this, this, skin, background);
  Img3->SetVisible(false);
  Label1 = Place<TbsSkinStdLabel>(this, this, skin, 0, 0, 400, kLabelH);
  Label4 = Place<TbsSkinStdLabel>(this, this, skin, 0, 0, 400, kLabelH);
  BntOverlay = Place<TbsSkinSpeedButton>(this, this, skin, 0, 0, 24, 20);
  BntOverlay->SetCaption("<");
  BntOverlay->SetHint("Overlay, from right to left");
  BntOverlay->SetShowHint(true);
  ProcessMsg = Place<TbsSkinPanel>(this, this, skin, 0, 0, 200, 40);
  ProcessMsg->SetCaption("Processing...");
  ProcessMsg->SetVisible(false);
  // Off with interval 0 until FormActivate sets 50 ms and enables it, so the first picture loads
  // only once the window is on screen.
  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(0);
  // The window's keys belong to the picture: a focused button would take
  // Space and Return for itself.
  SetActiveControl(Img);
}

// Zoom buttons and wheel handlers run inside Guarded. A wheel handler sets Handled after its zoom,
// marking the wheel event as dealt with.
void TAOPreview::BindEvents() {
  OnShow = [this](TObject* S) { FormShow(S); };
  OnActivate = [this](TObject* S) { FormActivate(S); };
  OnClose = [this](TObject* S, TCloseAction& A) { FormClose(S, A); };
  OnKeyDown = [this](TObject* S, uint16_t& K, TShiftState Sh) { FormKeyDown(S, K, Sh); };
  Timer1->SetOnTimer([this](TObject* S) { Timer1Timer(S); });
  BntClose->OnClick = [this](TObject*) { Close(); };
  BntNext->OnClick = [this](TObject* S) { BntNextClick(S); };
  BntPrev->OnClick = [this](TObject* S) { BntPrevClick(S); };
  BntAdd->OnClick = [this](TObject* S) { BntAddClick(S); };
  BntCompare->OnClick = [this](TObject* S) { BntCompareClick(S); };
  BntZI->OnClick = [this](TObject*) { Guarded([this] { ZoomIn(); }); };
  BntZO->OnClick = [this](TObject*) { Guarded([this] { ZoomOut(); }); };
  BntFit->OnClick = [this](TObject* S) { BntFitClick(S); };
  Bnt100->OnClick = [this](TObject*) { Guarded([this] { ZoomTo(false, 100); }); };
  auto wheel = [](std::function<void()> Action) {
    return [Action](TObject*, TShiftState, TPoint, bool& Handled) {
      Guarded(Action);
      Handled = true;
    };
  };
  Img->OnMouseWheelUp = wheel([this] { ZoomIn(); });
  Img->OnMouseWheelDown = wheel([this] { ZoomOut(); });
  Img2->OnMouseWheelUp = wheel([this] { ZoomIn2(); });
  Img2->OnMouseWheelDown = wheel([this] { ZoomOut2(); });
  Img->OnViewChange = [this](TObject* S, int32_t C) { ImgViewChange(S, C); };
  Img2->OnViewChange = [this](TObject* S, int32_t C) { Img2ViewChange(S, C); };
  // Both views share the mouse handlers; the handlers tell them apart by Sender.
  for (TImgView* v : {Img, Img2}) {
    v->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
      ImgMouseDown(S, B, Sh, X, Y);
    };
    v->OnMouseMove = [this](TObject* S, TShiftState Sh, int32_t X, int32_t Y) { ImgMouseMove(S, Sh, X, Y); };
    v->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int32_t X, int32_t Y) {
      ImgMouseUp(S, B, Sh, X, Y);
    };
  }
  BntOverlay->OnMouseDown = [this](TObject* S, TMouseButton, TShiftState, int32_t, int32_t) { BntOverlayMouseDown(S); };
  BntOverlay->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, int32_t, int32_t) { BntOverlayMouseUp(S); };
  // The form's size, not the bar's: a window manager that maximises the
  // window changes its height alone, which leaves the bar's size as it was.
  OnResize = [this](TObject*) { LayoutViews(); };
}

// ---- Showing and closing ----

TInputTabBase* TAOPreview::ActiveTab() const {
  // The rename tab is chosen only while the main window's active page index is 1 and that tab is
  // an input tab; otherwise the convert tab, or null when it is not an input tab either.
  auto* rename = dynamic_cast<TInputTabBase*>(FMain.RenameTab());
  if (rename != nullptr && FMain.ActivePageIndex() == 1) return rename;
  return dynamic_cast<TInputTabBase*>(FMain.ConvertTab());
}

TInputTabBase* TAOPreview::ConvertTab() const { return dynamic_cast<TInputTabBase*>(FMain.ConvertTab()); }

IConversionHost* TAOPreview::Host() const { return dynamic_cast<IConversionHost*>(FMain.ConvertTab()); }

void TAOPreview::FormShow(TObject*) {
  TInputTabBase* tab = ActiveTab();
  FShellList = tab != nullptr ? tab->Browser().ShellList : nullptr;
  FFolderCount = 0;
  // When the list's first item is not an existing file, folders are taken to come first and are
  // counted as items minus files. With 3 folders and FViewerIndex 5, LoadViewerFile shows "[ 3 / n
  // ]".
  if (FShellList != nullptr && FShellList->Items()->Count() > 0 && FShellList->FolderCount() > 0 &&
      !FileExists(FShellList->GetItemPath(FShellList->Items()->Item(0))))
    FFolderCount = FShellList->Items()->Count() - FShellList->FileCount();
  // Kept so ViewChanged can build each caption from it without stacking file names and zooms.
  FSavedCaption = Caption();
  FSyncSource = 0;
  // Compare starts down only in conversion mode, and only when the settings' CompareMode is set.
  BntCompare->SetDown(FConversionMode && FMain.Settings() != nullptr && FMain.Settings()->CompareMode);
  LayoutViews();
}

// Runs once: the first display waits for the window to be on screen.
void TAOPreview::FormActivate(TObject*) {
  // Cleared so later activations, such as after a dialog closes, do not start the timer again;
  // FActive set here is what lets ViewChanged run at all.
  OnActivate = nullptr;
  FActive = true;
  Repaint();
  Timer1->SetInterval(50);
  Timer1->SetEnabled(true);
}

void TAOPreview::Timer1Timer(TObject*) {
  // Disabled at once, so the timer fires a single time.
  Timer1->SetEnabled(false);
  Guarded([this] {
    Img->LockPaint();
    // Painting stays locked while the first picture loads and positions, and the ScopeExit unlocks
    // it on any exit.
    auto unlock = ScopeExit([this] { Img->UnlockPaint(); });
    if (FConversionMode) {
      // Forward from the kept ItemIndex, so the first picture is the file after the kept node.
      StepConversion(true);
      if (Img->Zoom() >= 100 && !FCentred) SetViewOrigin(FMemory->Conversion.Origin);
    } else {
      LoadViewerFile();
      // On the mode's first use a picture at 100 % is fitted and then zoomed back to 100 around
      // the centre, which centres it; FCentred stops the kept origin from overriding that.
      if (FMemory->Viewer.First && Img->Zoom() == 100) {
        FMemory->Viewer.First = false;
        Img->FitToWindow();
        Img->ZoomAroundPoint(Img->ClientWidth() / 2, Img->ClientHeight() / 2, true, 100);
        FCentred = true;
      }
      if (Img->Zoom() == 100 && !FCentred) SetViewOrigin(FMemory->Viewer.Origin);
    }
  });
  // FCentred only matters within one load, so it is cleared for the next.
  FCentred = false;
  Guarded([this] { ViewChanged(); });
  BringToFront();
}

void TAOPreview::FormClose(TObject*, TCloseAction&) {
  Guarded([this] {
    const double zoom = Img->Zoom();
    // A conversion zoom is kept only above 100; otherwise 0 lets the next picture choose between
    // 100 % and fit from At100. The origin is kept only at 100 % or more.
    if (FConversionMode) {
      if (FMain.Settings() != nullptr) FMain.Settings()->CompareMode = BntCompare->Down();
      FMemory->ConversionZoom = zoom > 100 ? zoom : 0;
      FMemory->Conversion.At100 = ZoomAt100Preferred(false);
      if (zoom >= 100) FMemory->Conversion.Origin = TPoint{Img->ViewOriginX(), Img->ViewOriginY()};
      if (TInputTabBase* tab = ConvertTab(); tab != nullptr && tab->PageShown())
        tab->InputTree().TreeViewClick(nullptr);
    } else {
      FMemory->Viewer.At100 = ZoomAt100Preferred(true);
      // The viewer keeps its origin only at exactly 100 %, the one zoom it restores an origin for.
      if (zoom == 100) FMemory->Viewer.Origin = TPoint{Img->ViewOriginX(), Img->ViewOriginY()};
      if (TInputTabBase* tab = ActiveTab()) tab->Browser().ShellListClick(nullptr);
    }
  });
}

// ---- Stepping ----

// The next (or previous) file node from the kept index; -1 at either end.
int32_t TAOPreview::NextFileNode(bool Forward) const {
  // Walks from FMemory->ItemIndex, skipping folder records and nodes without a record. With 5
  // nodes, ItemIndex 1 and node 2 a folder, a forward step gives 3. A kept index of -1 makes a
  // forward search start at node 0.
  TTreeView* tree = ConvertTab()->InputTree().TreeView;
  const int32_t count = tree->Items()->Count();
  for (int32_t index = FMemory->ItemIndex; Forward ? index < count - 1 : index >= 1;) {
    index += Forward ? 1 : -1;
    TMyFileObject* rec = TInputTabBase::Record(tree->Items()->Item(index));
    if (rec != nullptr && !rec->IsFolder) return index;
  }
  return -1;
}

void TAOPreview::SelectNode(int32_t Index) {
  TTreeView* tree = ConvertTab()->InputTree().TreeView;
  TTreeNode* node = tree->Items()->Item(Index);
  tree->Items()->BeginUpdate();
  auto end = ScopeExit([tree] { tree->Items()->EndUpdate(); });
  // Cleared first, so only this node ends up selected; the updates are batched and EndUpdate runs
  // on any exit.
  tree->SetSelected(nullptr);
  tree->SetSelected(node);
  node->SetFocused(true);
  node->MakeVisible();
}

void TAOPreview::StepConversion(bool Forward) {
  TInputTabBase* tab = ConvertTab();
  if (tab == nullptr || Host() == nullptr) return;
  SetCursor(crHourGlass);
  // The hourglass and the processing panel are undone on every exit, including when there is no
  // next file.
  auto cursor = ScopeExit([this] {
    SetCursor(crDefault);
    ProcessMsg->SetVisible(false);
  });
  const int32_t index = NextFileNode(Forward);
  // At either end nothing changes: no node is selected, no conversion runs and the previous result
  // stays.
  if (index < 0) return;
  ProcessMsg->SetVisible(true);
  ProcessMsg->BringToFront();
  ProcessMsg->Repaint();
  // The kept index moves before the conversion, so a failed file is still passed over by the next
  // step.
  FMemory->ItemIndex = index;
  SelectNode(index);
  const String source = TInputTabBase::Record(tab->InputTree().TreeView->Items()->Item(index))->Path;
  const bool active = FActive;
  FActive = false;
  // FActive is off while the conversion and loading change the view, so ViewChanged runs once when
  // this ScopeExit restores it, not on every change.
  auto restore = ScopeExit([this, active] {
    FActive = active;
    Guarded([this] { ViewChanged(); });
  });
  TMemoryStream stream;
  ConvertInto(source, stream);
  ZoomAfterNewImage();
  ShowConversionTexts(source);
}

// The stream holds what the run would write; the lossless road writes the
// tool's file instead, when the source is a JPEG.
void TAOPreview::ConvertInto(const String& Source, TMemoryStream& Stream) {
  IConversionHost* host = Host();
  const TConvertJob job = host->MakeJob(FJobOptions.get());
  // Only a lossless job writing JPEG gets a target file; every other job leaves target empty and
  // the result arrives in Stream.
  const String target = job.Lossless && job.Format->Index == ofJPEG ? FMain.SettingsFolder() + kCropFile : String();
  // Cleared first, so an earlier file's failure or size never shows for this one.
  FFailure.clear();
  FOutputSize = 0;
  try {
    // A leftover file from before is removed, so FileExists below can only find what this
    // conversion wrote.
    if (!target.empty()) DeleteFileForced(target);
    auto remove = ScopeExit([&] {
      if (!target.empty()) Guarded([&] { DeleteFileForced(target); });
    });
    host->ConvertFile(job, Source, target, true, &Stream, Img2);
    // A failed conversion shows no result at all, not the one of the file
    // before, and says why.
    FFailure = host->LastFailure();
    if (!FFailure.empty()) {
      Img->ClearImage();
      return;
    }
    if (!target.empty() && FileExists(target)) {
      // Read by content, not by extension; the output size is the file's bytes.
      Img->GetImageIO()->LoadFromFileByContent(target);
      FOutputSize = GetFileSize64(target);
      return;
    }
    FOutputSize = Stream.Size();
    // Rewound because the conversion leaves the stream positioned at its end.
    Stream.SetPosition(0);
    Img->GetImageIO()->LoadFromStream(&Stream);
  } catch (const Exception&) {
    // An exception shows an empty view and size 0; FFailure keeps whatever it held when the
    // exception was thrown.
    Img->ClearImage();
    FOutputSize = 0;
  }
}

void TAOPreview::ZoomAfterNewImage() {
  Img->UpdateDisplayTables();
  double zoom = Img->Zoom();
  // A zoom already above 100 stays. Otherwise a remembered zoom above 100 wins, capped at
  // kMaxZoom, then 100 when At100 is set, then fit.
  if (zoom <= 100) {
    if (FMemory->ConversionZoom > 100)
      zoom = std::min(FMemory->ConversionZoom, kMaxZoom);
    else if (FMemory->Conversion.At100)
      zoom = 100;
    else
      zoom = FitZoom(Img);
  }
  Img->SetZoom(zoom);
  // Used once: only the first picture after reopening takes the remembered zoom.
  FMemory->ConversionZoom = 0;
  Img->Update();
  if (FMemory->Conversion.First && Img->Zoom() == 100) {
    FMemory->Conversion.First = false;
    Img->LockPaint();
    Img->FitToWindow();
    Img->ZoomAroundPoint(Img->ClientWidth() / 2, Img->ClientHeight() / 2, true, 100);
    Img->UnlockPaint();
    FCentred = true;
  }
  ApplyCursorRule(Img);
}

void TAOPreview::ShowConversionTexts(const String& Source) {
  FFileName = ExtractFileName(Source);
  const TSize source = Host()->LastSourceSize();
  OldHW->SetCaption(Size2(source.cx, source.cy));
  // After a failure the result's size gives way to the reason, as wide as
  // its words.
  const bool result = FFailure.empty();
  // On failure the label sizes itself to the reason's text; on success it returns to kSizeLabelW.
  NewHW->SetAutoSize(!result);
  if (result) NewHW->SetWidth(kSizeLabelW);
  NewHW->SetCaption(result ? Size2(Img->GetIEBitmap()->Width(), Img->GetIEBitmap()->Height()) : FFailure);
  OldSize->SetCaption(FormatSizeKB(" ", GetFileSize64(Source)));
  NewSize->SetCaption(result ? FormatSizeKB(" ", FOutputSize) : String());
  // Label1 and Label4 repeat the bar's before and after lines as captions over the two views in
  // compare mode, with four spaces between the parts.
  Label1->SetCaption(Label2->Caption() + "    " + OldHW->Caption() + "    " + OldSize->Caption());
  Label4->SetCaption(result ? Label3->Caption() + "    " + NewHW->Caption() + "    " + NewSize->Caption()
                            : Label3->Caption() + "    " + FFailure);
}

void TAOPreview::StepViewer(bool Forward) {
  if (FShellList == nullptr) return;
  SetCursor(crHourGlass);
  auto cursor = ScopeExit([this] { SetCursor(crDefault); });
  const int32_t count = FShellList->Items()->Count();
  int32_t index = FViewerIndex;
  // The index stays put at either end, and the early return below then leaves everything as it
  // was.
  if (Forward && index < count - 1)
    ++index;
  else if (!Forward && index > 0)
    --index;
  if (index == FViewerIndex) return;
  TListItem* item = FShellList->Items()->Item(index);
  const String path = FShellList->GetItemPath(item);
  // An item that is not an existing file, such as a folder, stops the step; FViewerIndex does not
  // move past it.
  if (!FileExists(path)) return;
  FViewerIndex = index;
  FViewerPath = path;
  LoadViewerFile();
  ViewChanged();
  // The list's selection follows the shown file only after it has loaded, with one selected item
  // and that item focused and scrolled into view.
  FShellList->Items()->BeginUpdate();
  auto end = ScopeExit([this] { FShellList->Items()->EndUpdate(); });
  FShellList->SetSelected(nullptr);
  item->SetSelected(true);
  FShellList->SetItemFocused(item);
  item->MakeVisible(false);
}

void TAOPreview::LoadViewerFile() {
  ProcessMsg->SetVisible(true);
  auto hide = ScopeExit([this] { ProcessMsg->SetVisible(false); });
  if (!FileExists(FViewerPath)) return;
  TImgIO* io = Img->GetImageIO();
  // As the run reads it: a PSD through the picture classes, JPEG and TIFF
  // upright by their orientation, so the viewer shows what the thumbnail,
  // the previews and the outputs show.
  const int32_t type = LoadSourcePicture(Img, FViewerPath);
  FFileName = ExtractFileName(FViewerPath);
  // The position counts files only: the index less the leading folders, plus one.
  const int32_t files = FShellList != nullptr ? FShellList->FileCount() : 0;
  const String place = "  [ " + std::to_string(FViewerIndex - FFolderCount + 1) + " / " + std::to_string(files) + " ]";
  const int64_t size = GetFileSize64(FViewerPath);
  // A picture that could not be read shows nothing of what the failed load
  // left behind, and the line says why.
  if (io->AbortFlag || type == fcNone) {
    Img->ClearImage();
    const String& named = io->Params().LoadFailure;
    // The loader's own reason wins; without one the text comes from UnreadableSlot, which gets the
    // size and whether a format was recognised.
    SizeTxt->SetCaption(FFileName + ":  " +
                        (named.empty() ? ConvertRunText(UnreadableSlot(size, type != fcNone)) : named) + place);
    return;
  }
  // A picture opens at 100 % when the viewer prefers it, otherwise at fit.
  Img->SetZoom(FMemory->Viewer.At100 ? 100 : FitZoom(Img));
  SizeTxt->SetCaption(FFileName + " (" + Size2(Img->GetIEBitmap()->Width(), Img->GetIEBitmap()->Height()) + "   ,   " +
                      FormatSizeKB(" ", size) + ")" + place);
}

void TAOPreview::Step(bool Forward) {
  Guarded([&] {
    if (FConversionMode)
      StepConversion(Forward);
    else
      StepViewer(Forward);
  });
  BringToFront();
}

void TAOPreview::BntNextClick(TObject*) { Step(true); }

void TAOPreview::BntPrevClick(TObject*) { Step(false); }

void TAOPreview::BntAddClick(TObject*) {
  Guarded([this] {
    if (TInputTabBase* tab = ActiveTab()) tab->InputTree().BntAddClick(nullptr);
  });
}

// ---- Zoom, layout and synchronisation ----

void TAOPreview::ApplyCursorRule(TImgView* View) {
  // The open hand shows only when the zoom exceeds fit by more than 2 points: with fit at 48.5, 50
  // % keeps the default cursor and 51 % shows the hand. While a button is held the cursor is left
  // alone.
  if (!FDragging) View->SetCursor(View->Zoom() > View->GetControlFitZoom() + 2 ? crMyOpenHand : crDefault);
}

// Whether the next picture of the mode opens at 100 %.
bool TAOPreview::ZoomAt100Preferred(bool Viewer) const {
  const double zoom = Img->Zoom();
  // The 100 % preference holds only at exactly 100, and only when the picture is larger than the
  // view (fit below 100) or 100 was chosen by key or button. Conversion also counts any zoom above
  // 100: at 200 % it answers true for conversion and false for the viewer.
  const bool chosen = zoom == 100 && (FitZoom(Img) < 100 || Mode().Force100);
  return Viewer ? chosen : zoom > 100 || chosen;
}

TPreviewMemory::TMode& TAOPreview::Mode() const { return FConversionMode ? FMemory->Conversion : FMemory->Viewer; }

// A null memory falls back to the window's own, so after this call FMemory is never null.
void TAOPreview::SetMemory(TPreviewMemory* Memory) { FMemory = Memory != nullptr ? Memory : &FOwnMemory; }

void TAOPreview::SetViewOrigin(const TPoint& Origin) { Img->SetViewOrigin(Origin.X, Origin.Y); }

// With Toggle, asking for the zoom already shown goes back to fit: key 2 at 200 % fits the
// picture. Force100 records whether the result is exactly 100.
void TAOPreview::ZoomTo(bool Toggle, double Zoom) {
  if (Img->Zoom() != Zoom)
    Img->ZoomAroundPoint(Img->ClientWidth() / 2, Img->ClientHeight() / 2, true, Zoom);
  else if (Toggle)
    Img->SetZoom(FitZoom(Img));
  Mode().Force100 = Img->Zoom() == 100;
  ApplyCursorRule(Img);
}

// The steps are measured from the picture's fit zoom, so the scale of steps follows the picture's
// size.
void TAOPreview::ZoomIn() { ZoomTo(false, NextZoomStep(FitZoom(Img), Img->Zoom())); }

void TAOPreview::ZoomOut() { ZoomTo(false, PrevZoomStep(FitZoom(Img), Img->Zoom())); }

void TAOPreview::ZoomTo2(double Zoom) {
  if (Img2->Zoom() != Zoom) Img2->ZoomAroundPoint(Img2->ClientWidth() / 2, Img2->ClientHeight() / 2, true, Zoom);
  ApplyCursorRule(Img2);
}

void TAOPreview::ZoomIn2() { ZoomTo2(NextZoomStep(FitZoom(Img2), Img2->Zoom())); }

void TAOPreview::ZoomOut2() { ZoomTo2(PrevZoomStep(FitZoom(Img2), Img2->Zoom())); }

void TAOPreview::ZoomFitCapped() {
  Img->SetZoom(FitZoom(Img));
  // Mouse interaction goes back to scrolling only, as MakeView set it.
  Img->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miScroll});
  ApplyCursorRule(Img);
}

void TAOPreview::BntFitClick(TObject*) {
  Guarded([this] {
    Img->SetZoom(FitZoom(Img));
    // Fit was asked for, so a later 100 % no longer counts as chosen.
    Mode().Force100 = false;
  });
}

void TAOPreview::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  Guarded([&] {
    // A handled key is zeroed so no control acts on it after the form.
    if (HandleKey(Key)) Key = 0;
  });
}

bool TAOPreview::HandleKey(uint16_t Key) {
  // Digits zoom to a multiple of 100 and toggle back to fit, so 3 gives 300 % and a second 3 gives
  // fit; the numeric keypad does the same.
  if (Key >= '1' && Key <= '9') return ZoomTo(true, (Key - '0') * 100.0), true;
  if (Key >= VK_NUMPAD1 && Key <= VK_NUMPAD9) return ZoomTo(true, (Key - VK_NUMPAD0) * 100.0), true;
  switch (Key) {
    case VK_ESCAPE: return Close(), true;
    case 'A': return ZoomTo(true, 100), true;
    case 'B':
    case VK_SPACE:
    case '0':
    case VK_NUMPAD0: return BntFitClick(nullptr), true;
    case VK_OEM_PLUS:
    case VK_ADD: return ZoomIn(), true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: return ZoomOut(), true;
    // The arrow keys scroll the view by 100 px.
    case VK_LEFT: return Img->SetViewOriginX(Img->ViewOriginX() - 100), true;
    case VK_RIGHT: return Img->SetViewOriginX(Img->ViewOriginX() + 100), true;
    case VK_UP: return Img->SetViewOriginY(Img->ViewOriginY() - 100), true;
    case VK_DOWN: return Img->SetViewOriginY(Img->ViewOriginY() + 100), true;
    case VK_HOME: return Img->SetViewOrigin(0, 0), true;
    case VK_END: return ScrollToEnd(), true;
    case VK_PRIOR: return BntPrevClick(nullptr), true;
    case VK_NEXT: return BntNextClick(nullptr), true;
    default: return false;
  }
}

void TAOPreview::ScrollToEnd() {
  // The origin is the picture's size at the current zoom, capped by the view's largest origin: a
  // 1000 px wide picture at 200 % asks for 2000 and gets MaxOriginX if that is smaller.
  const double z = Img->Zoom() / 100;
  Img->SetViewOrigin(std::min(int32_t(Img->GetIEBitmap()->Width() * z), Img->MaxOriginX()),
                     std::min(int32_t(Img->GetIEBitmap()->Height() * z), Img->MaxOriginY()));
}

void TAOPreview::BntCompareClick(TObject*) {
  if (!FActive) return;
  TIEBitmap* b = Img->GetIEBitmap();
  // The bitmap point at the view's centre is taken before the layout changes the view's size, so
  // the same point can be put back in the centre afterwards.
  const bool centre = FConversionMode && b->Width() >= 11 && b->Height() >= 11;
  int32_t cx = 0, cy = 0;
  bool refit = false;
  if (centre) {
    cx = std::clamp(Img->ScreenToBitmapX(Img->ClientWidth() / 2), 0, b->Width() - 1);
    cy = std::clamp(Img->ScreenToBitmapY(Img->ClientHeight() / 2), 0, b->Height() - 1);
    // A picture at about fit zoom (within 0.1) and below 100 is fitted again in its new size
    // instead of being re-centred.
    refit = Img->Zoom() < 100 && Img->Zoom() < FitZoom(Img) + 0.1;
  }
  LayoutViews();
  if (!FConversionMode) return;
  if (refit) {
    ZoomFitCapped();
  } else if (centre) {
    Img->LockPaint();
    // FActive is off while the origin is restored, so that move does not start a sync; the
    // ScopeExit turns it back on and unlocks painting.
    FActive = false;
    auto restore = ScopeExit([this] {
      FActive = true;
      Img->UnlockPaint();
    });
    const TPoint origin = CentredOrigin(Img, cx, cy);
    Img->SetViewOrigin(origin.X, origin.Y);
  }
  // Entering compare mode syncs the source view to the result once.
  if (BntCompare->Down()) {
    Img->UpdateDisplayTables();
    ViewChanged();
  }
}

// The bar from the right: Close, Add (viewer on a wide monitor), Next,
// Previous, the zoom buttons, Compare (conversion).
void TAOPreview::LayoutViews() {
  // Buttons are placed from the right, each 10 px left of the last visible one; hidden buttons are
  // placed too but do not move the edge. SizeTxt gets the room left over.
  const bool compare = FConversionMode && BntCompare->Down();
  const int32_t w = ClientWidth(), h = std::max(0, ClientHeight() - kBarH);
  const int32_t barW = bsSkinPanel1->ClientWidth();
  BntClose->SetLeft(barW - kBarMargin - BntClose->Width());
  const bool add = !FConversionMode && Screen != nullptr && Screen->Width() > 800;
  BntAdd->SetVisible(add);
  int32_t left = BntClose->Left();
  if (add) {
    BntAdd->SetLeft(left - 10 - BntAdd->Width());
    left = BntAdd->Left();
  }
  BntCompare->SetVisible(FConversionMode);
  for (TbsSkinButton* b : {BntNext, BntPrev, BntZO, BntZI, BntFit, Bnt100, BntCompare}) {
    b->SetLeft(left - 10 - b->Width());
    if (b->Visible()) left = b->Left();
  }
  SizeTxt->SetWidth(std::max(0, left - 10 - SizeTxt->Left()));
  ProcessMsg->SetBounds((w - ProcessMsg->Width()) / 2, (h - ProcessMsg->Height()) / 2, ProcessMsg->Width(),
                        ProcessMsg->Height());
  for (TbsSkinStdLabel* l : {Label2, OldHW, OldSize, Label3, NewHW, NewSize})
    l->SetVisible(FConversionMode && !compare);
  SizeTxt->SetVisible(!FConversionMode);
  for (TControl* c : std::initializer_list<TControl*>{Img2, Label1, Label4, BntOverlay}) c->SetVisible(compare);
  if (compare) {
    // Compare halves the width: at w 1000, Img2 takes x 0 with width 499 and Img x 501 with width
    // 499, both starting 22 px down under the caption labels.
    const int32_t half = w / 2, viewH = std::max(0, ClientHeight() - kBarH - 24);
    Img->SetScrollBarsAlwaysVisible(false);
    Img->SetScrollBars(TScrollStyle::ssNone);
    Img2->SetBounds(0, 22, half - 1, viewH);
    Img->SetBounds(half + 1, 22, w - half - 1, viewH);
    Img3->SetBounds(Img2->Left(), Img2->Top(), Img2->Width(), Img2->Height());
    Label1->SetBounds(20, 4, half - 40, kLabelH);
    Label4->SetBounds(half + 20, 4, w - half - 40, kLabelH);
    BntOverlay->SetBounds(half - BntOverlay->Width() / 2, 1, BntOverlay->Width(), BntOverlay->Height());
  } else {
    // Bars only where the picture does not fit.
    Img->SetScrollBars(TScrollStyle::ssBoth);
    Img->SetBounds(0, 0, w, h);
  }
  // Any layout change while comparing syncs the source view again.
  if (FActive && Img2->Visible()) ViewChanged();
}

// The caption, the zoom preference of the mode, and the source following
// the result side by side.
void TAOPreview::ViewChanged() {
  // Before the first activation and while a load or drag has FActive off, nothing here runs.
  if (!FActive) return;
  const double zoom = Img->Zoom();
  SetCaption(FSavedCaption + " - " + FFileName + "  ( " + std::to_string(Round(zoom)) + "% )");
  Mode().At100 = ZoomAt100Preferred(!FConversionMode);
  // FSyncSource 2 means this change came from syncing Img2 to Img, so syncing back is skipped.
  if (!FConversionMode || !BntCompare->Down() || FSyncSource == 2) return;
  FSyncSource = 1;
  auto done = ScopeExit([this] { FSyncSource = 0; });
  SyncViews(Img, Img2);
}

void TAOPreview::ImgViewChange(TObject*, int32_t) { ViewChanged(); }

void TAOPreview::Img2ViewChange(TObject*, int32_t) {
  // The counterpart of ViewChanged: a change already coming from Img (FSyncSource 1) is not sent
  // back to it.
  if (!FActive || !FConversionMode || !BntCompare->Down() || FSyncSource == 1) return;
  FSyncSource = 2;
  auto done = ScopeExit([this] { FSyncSource = 0; });
  SyncViews(Img2, Img);
}

// The origin that puts bitmap point (X, Y) at the view's centre.
TPoint TAOPreview::CentredOrigin(TImgView* View, int32_t X, int32_t Y) {
  // At 200 %, X 100 and a 400 px wide view: ceil(200 − 200) = 0 plus half = Round(1) = 1, which
  // gives origin X 1.
  const double z = View->Zoom() / 100;
  const int32_t half = int32_t(Round(z / 2));
  return TPoint{int32_t(std::ceil(X * z - View->ClientWidth() / 2)) + half,
                int32_t(std::ceil(Y * z - View->ClientHeight() / 2)) + half};
}

// Equal sizes share the origin; different sizes map the bitmap point under
// the centre by its fraction of the picture.
void TAOPreview::SyncViews(TImgView* From, TImgView* To) {
  TIEBitmap* a = From->GetIEBitmap();
  TIEBitmap* b = To->GetIEBitmap();
  if (To->Zoom() != From->Zoom()) To->SetZoom(From->Zoom());
  if (a->Width() == b->Width() && a->Height() == b->Height()) {
    if (To->ViewOriginX() != From->ViewOriginX() || To->ViewOriginY() != From->ViewOriginY())
      To->SetViewOrigin(From->ViewOriginX(), From->ViewOriginY());
    return;
  }
  // An empty source bitmap has no fraction to map, so only the zoom follows.
  if (a->Width() == 0 || a->Height() == 0) return;
  // The centre's fraction of the picture: a centre at 250 in a 1000 px picture is 0.25, which puts
  // point 100 of a 400 px picture in the other view's centre.
  const double fx = double(From->ScreenToBitmapX(From->ClientWidth() / 2)) / a->Width();
  const double fy = double(From->ScreenToBitmapY(From->ClientHeight() / 2)) / a->Height();
  const int32_t px = std::clamp(int32_t(Round(fx * b->Width())), 0, b->Width());
  const int32_t py = std::clamp(int32_t(Round(fy * b->Height())), 0, b->Height());
  const TPoint origin = CentredOrigin(To, px, py);
  To->SetViewOrigin(origin.X, origin.Y);
}

// ---- Overlay and manual drag ----

// The result's own image object over the source, at the result's zoom and
// origin: attached, never copied or freed by the overlay view.
void TAOPreview::BntOverlayMouseDown(TObject*) {
  Guarded([this] {
    Img3->SetExternalBitmap(Img->GetIEBitmap());
    Img3->SetZoom(Img->Zoom());
    Img3->SetViewOrigin(Img->ViewOriginX(), Img->ViewOriginY());
    Img3->SetVisible(true);
    Img3->BringToFront();
    Label1->BringToFront();
    BntOverlay->BringToFront();
    BntOverlay->SetShowHint(false);
    // Label1 shows the result's text while the overlay is held; the saved caption comes back on
    // release.
    FSavedLabel = Label1->Caption();
    Label1->SetCaption(Label4->Caption());
  });
}

void TAOPreview::BntOverlayMouseUp(TObject*) {
  Guarded([this] {
    Img3->SetVisible(false);
    // The overlay no longer refers to the result's bitmap once it is hidden.
    Img3->SetExternalBitmap(nullptr);
    Label1->SetCaption(FSavedLabel);
  });
}

void TAOPreview::ResetDrag() {
  // The sentinel in X marks no drag; -1 origins mark views whose origin was not taken.
  FDragStart = TPoint{kNoDrag, 0};
  FDragView = 0;
  FDragOrigin1 = FDragOrigin2 = TPoint{-1, -1};
}

void TAOPreview::ImgMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Set for any button, which keeps ApplyCursorRule off the cursor until release. Only the right
  // button or Ctrl+left starts a manual drag, which records the screen point and both origins.
  FDragging = true;
  if (Button != TMouseButton::mbRight && !(Button == TMouseButton::mbLeft && Shift.Contains(ssCtrl))) return;
  auto* view = static_cast<TImgView*>(Sender);
  FDragStart = view->ClientToScreen(TPoint{X, Y});
  FDragOrigin1 = TPoint{Img->ViewOriginX(), Img->ViewOriginY()};
  if (Img2->Visible()) FDragOrigin2 = TPoint{Img2->ViewOriginX(), Img2->ViewOriginY()};
  FDragView = view == Img ? 1 : 2;
  Img->SetCursor(crMyCloseHand);
  Img2->SetCursor(crMyCloseHand);
}

// A drag moves only the view it started in: the other does not follow.
void TAOPreview::ImgMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y) {
  auto* view = static_cast<TImgView*>(Sender);
  ApplyCursorRule(view);
  // A move with neither the left nor the right button held ends any drag state.
  if (!Shift.Contains(TShiftStateItem::ssLeft) && !Shift.Contains(TShiftStateItem::ssRight)) ResetDrag();
  if (FActive && FDragStart.X != kNoDrag && FDragView != 0) {
    const TPoint at = view->ClientToScreen(TPoint{X, Y});
    TImgView* dragged = FDragView == 1 ? Img : Img2;
    const TPoint from = FDragView == 1 ? FDragOrigin1 : FDragOrigin2;
    FActive = false;
    auto restore = ScopeExit([this] { FActive = true; });
    // The view moves opposite the pointer: start (500, 300), now (480, 310), origin (100, 50)
    // gives (120, 40). FActive is off so ViewChanged does not sync the other view.
    dragged->SetViewOrigin(from.X + FDragStart.X - at.X, from.Y + FDragStart.Y - at.Y);
  }
  if (BntOverlay->Visible()) BntOverlay->SetShowHint(true);
  if (view->CanFocus()) view->SetFocus();
}

void TAOPreview::ImgMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  FDragging = false;
  ResetDrag();
  ApplyCursorRule(Img);
  if (Img2->Visible()) ApplyCursorRule(Img2);
}

void RegisterConversionPreview() {
  RegisterPreviewOpener([](TComponent* Owner, const TPreviewRequest& Request) {
    auto* main = dynamic_cast<IMainServices*>(Owner);
    // An owner that does not implement IMainServices opens nothing.
    if (main == nullptr) return;
    auto* window = new TAOPreview(Owner, *main);
    // The window is deleted when ShowModal returns, or when anything in between throws.
    auto release = ScopeExit([window] { delete window; });
    // Set before ShowModal, so FormShow and the first timer tick see the mode, file and memory.
    window->FConversionMode = Request.ConversionMode;
    window->FViewerIndex = Request.ViewerIndex;
    window->FViewerPath = Request.ViewerPath;
    window->FJobOptions = Request.Options;
    window->SetMemory(Request.Memory);
    window->SetCaption(Request.Caption);
    window->ShowModal();
  });
}
