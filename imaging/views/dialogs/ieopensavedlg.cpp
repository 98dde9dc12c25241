// TIECommonDialog and TOpenImgDialog: the run, the platform set-up, the
// filter, the notifications and the child controls.
#include "imaging/views/dialogs/ieopensavedlg.h"

#include <algorithm>

#include "imaging/io/core/ieformats.h"
#include "imaging/model/pixels/ieroutines.h"
#include "imaging/model/transitions/iewindowroutines.h"
#include "imaging/views/dialogs/dialogsresources.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/filetime.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/strings.h"
#include "platform/shellapi/shlobj.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"

// ================================================================================
// TIECommonDialog
// ================================================================================

TIECommonDialog::TIECommonDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

TIECommonDialog::~TIECommonDialog() = default;

// A function-local static holding the one dialog being created, shared by the whole process;
// RunDialog fills it just before the platform dialog starts, and ExplorerHook takes it back at
// WM_INITDIALOG, which is how a static hook finds its object.
TIECommonDialog*& TIECommonDialog::CreationControl() {
  static TIECommonDialog* control = nullptr;
  return control;
}

// Runs DialogFunc inside TaskModalDialog with the creation slot pointing at this and the control
// word changed. Both are undone by scope guards on every exit, including an exception, in reverse
// order: the control word is restored first, then the slot is cleared.
bool TIECommonDialog::RunDialog(const std::function<bool()>& DialogFunc) {
  return TaskModalDialog([&] {
    // The slot must be filled before DialogFunc runs, because the platform sends WM_INITDIALOG to
    // the hook from inside that call.
    CreationControl() = this;
    auto forget = ScopeExit([] { CreationControl() = nullptr; });
    // The control word means nothing here; kept so the step stays visible.
    const uint16_t saved = Get8087CW();
    Set8087CW(0x133F);
    auto restore = ScopeExit([saved] { Set8087CW(saved); });
    return DialogFunc();
  });
}

// At WM_INITDIALOG, std::exchange takes the slot and empties it in one step, so only the first
// child created during a run attaches; an empty slot makes the hook return 0. At CDN_INITDONE it
// centres the hook's parent, the file dialog's frame, once it is laid out. Every other message
// returns 0.
intptr_t TIECommonDialog::ExplorerHook(HWND hdlg, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    TIECommonDialog* self = std::exchange(CreationControl(), nullptr);
    return self != nullptr ? self->AttachDialog(hdlg, msg, wParam, lParam) : 0;
  }
  // lParam is checked for zero before it is read as an NMHDR.
  if (msg == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE)
    IECenterWindow(GetParent(hdlg));
  return 0;
}

// ================================================================================
// Free helpers
// ================================================================================

namespace {

// Parts of a "|"-separated filter; entry i (1-based) has its patterns at 2i-1.
std::vector<String> FilterParts(const String& Filter) {
  // Splits on every '|' and keeps empty parts: "A|*.a|B|*.b" gives four parts, with entry 2's
  // patterns at index 3. A filter with no '|' gives one part, and an empty filter gives one empty
  // part.
  std::vector<String> parts;
  size_t p = 0;
  for (;;) {
    const size_t e = Filter.find('|', p);
    parts.push_back(Filter.substr(p, e == String::npos ? String::npos : e - p));
    if (e == String::npos) return parts;
    p = e + 1;
  }
}

// Inserts a comma every three digits from the right: for 1234567, size 7, commas go in at 4 and
// then at 1, giving "1,234,567". Stopping at i > 0 keeps a comma off the front. IEFileSizeText
// only passes values of at least 1.
String GroupThousands(int64_t Value) {
  String digits = std::to_string(Value);
  for (int32_t i = int32_t(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), ",");
  return digits;
}

}  // namespace

// Takes the text from the first '.' to the first ';': "*.jpg;*.jpeg" gives ".jpg". The result is
// empty when there is no dot, when the first pattern has no dot before its ';', or when a wildcard
// remains, as in "*.*".
String IEPatternExtension(const String& Pattern) {
  const size_t dot = Pattern.find('.'), end = Pattern.find(';');
  if (dot == String::npos || (end != String::npos && end < dot)) return String();
  const String ext = Pattern.substr(dot, end == String::npos ? String::npos : end - dot);
  // A wildcard would end up in the name typed.
  return ext.find_first_of("*?") == String::npos ? ext : String();
}

// Each axis is handled on its own: under 101 it becomes 100, otherwise it is clamped to the
// screen. A 50 x 2000 picture on a 1920 x 1080 screen gives 100 x 1080.
TSize IEPreviewClientSize(TSize PictureSize, TSize ScreenSize) {
  auto axis = [](int32_t Picture, int32_t Screen) {
    if (Picture < 101) return 100;
    return Picture < Screen ? Picture : Screen;
  };
  return TSize{axis(PictureSize.cx, ScreenSize.cx), axis(PictureSize.cy, ScreenSize.cy)};
}

// The count is 2 to the power of the total bits. 3 x 8 gives 24 bits and "16777216", and 4 x 8
// gives the same. Over 32 bits only the power is written, so 3 x 16 gives "2^48". The int64
// product keeps the multiplication and 1 << 32 from overflowing.
String IEColorCountText(int32_t SamplesPerPixel, int32_t BitsPerSample) {
  if (SamplesPerPixel == 4 && BitsPerSample == 8) return "16777216";  // the alpha sample adds no colours
  const int64_t bits = int64_t(SamplesPerPixel) * BitsPerSample;
  if (bits > 32 || bits < 0) return "2^" + std::to_string(bits);
  return std::to_string(int64_t(1) << bits);
}

// Sizes are rounded up to whole kilobytes: 1025 bytes gives "2 KB" and 1048576 gives "1,024 KB".
// Under 1024 the count is plain, as in "500 byte".
String IEFileSizeText(int64_t Bytes) {
  if (Bytes >= 1024) return GroupThousands((Bytes + 1023) / 1024) + " KB";
  return std::to_string(Bytes) + " byte";
}

// One leading dot is dropped before the extension is taken. The lowercased extension is found
// anywhere in the filter text, and the first match wins. The '|' signs before it, halved plus one,
// give the 1-based entry: in "A|*.a|B|*.png" three bars precede ".png", so 3 / 2 + 1 = 2. No
// extension or no match gives 1.
int32_t IEFilterIndexOfFile(const String& Filter, const String& FileName) {
  String name = FileName;
  if (!name.empty() && name.front() == '.') name.erase(0, 1);
  const String ext = LowerCase(ExtractFileExt(name));
  const size_t at = ext.empty() ? String::npos : Filter.find(ext);
  if (at == String::npos) return 1;
  return int32_t(std::count(Filter.begin(), Filter.begin() + std::ptrdiff_t(at), '|')) / 2 + 1;
}

// A single selection is the text up to the first NUL. A multiple selection is split on NULs, and
// empty parts from the closing double NUL are dropped. One part is a single full path and is
// returned as it is. With several parts the first is the folder: "/pics\0a.png\0b.png\0\0" gives
// /pics/a.png and /pics/b.png.
std::vector<String> IEChosenNames(const String& Buffer, bool MultiSelect) {
  if (!MultiSelect) return {Buffer.substr(0, Buffer.find('\0'))};
  std::vector<String> parts;
  for (size_t p = 0; p < Buffer.size();) {
    // find returns npos past the last NUL, and std::min turns that into the end of the buffer.
    const size_t e = std::min(Buffer.find('\0', p), Buffer.size());
    if (e > p) parts.push_back(Buffer.substr(p, e - p));
    p = e + 1;
  }
  if (parts.size() <= 1) return parts;
  // The folder, then each name; a name that is already absolute stands alone.
  std::vector<String> names;
  for (size_t i = 1; i < parts.size(); ++i)
    names.push_back(parts[i].front() == '/' ? parts[i] : IncludeTrailingPathDelimiter(parts[0]) + parts[i]);
  return names;
}

// An index below 1 counts as 1, and entry 2 reads part 3. An entry past the end gives an empty
// pattern.
String IEFilterPattern(const String& Filter, int32_t Index) {
  const std::vector<String> parts = FilterParts(Filter);
  const size_t at = size_t(std::max(Index, 1)) * 2 - 1;
  return at < parts.size() ? parts[at] : String();
}

// ================================================================================
// TOpenImgDialog: construction and properties
// ================================================================================

TOpenImgDialog::TOpenImgDialog(TComponent* AOwner) : TIECommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {
  // Resources are registered before CreateControls, whose buttons load their glyphs by resource
  // name.
  InitDialogResources();
  IEInitImageIO();
  CreateControls();
}

TOpenImgDialog::~TOpenImgDialog() = default;

void TOpenImgDialog::CreateControls() {
  CreatePicturePanel();
  CreateInfoPanel();
}

namespace {

// Builds a flat 23 x 22 button at Left, 5 with its glyph loaded by name, hint shown, and disabled
// at first.
TSpeedButton* MakeGlyphButton(TComponent* Owner, TWinControl* Parent, const char* Name, const char* Glyph,
                              const char* Hint, int32_t Left) {
  auto* b = new TSpeedButton(Owner);
  b->SetName(Name);
  b->SetParent(Parent);
  b->SetBounds(Left, 5, 23, 22);
  b->SetFlat(true);
  TBitmap glyph;
  glyph.LoadFromResourceName(nullptr, Glyph);
  b->SetGlyph(&glyph);
  b->SetHint(Hint);
  b->SetShowHint(true);
  b->SetEnabled(false);
  return b;
}

TLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, const String& Name, int32_t Left, int32_t Top) {
  auto* l = new TLabel(Owner);
  l->SetName(Name);
  l->SetParent(Parent);
  l->SetAutoSize(true);
  l->SetLeft(Left);
  l->SetTop(Top);
  l->SetCaption(String());
  return l;
}

// The panel starts hidden, with no bevel and no parent window; PlacePanels gives it the dialog as
// parent and shows it.
TPanel* MakePanel(TComponent* Owner, const char* Name) {
  auto* p = new TPanel(Owner);
  p->SetName(Name);
  p->SetCaption(String());
  p->SetBevelOuter(TBevelCut::bvNone);
  p->SetVisible(false);
  return p;
}

}  // namespace

// The image view and the thumbnail view share one rectangle. The progress bar sits inside the
// image view, and three labels go below at 180, 203 and 226.
void TOpenImgDialog::CreatePicturePanel() {
  FPicturePanel = MakePanel(this, "PicturePanel");
  FPicturePanel->SetBorderWidth(6);
  FPreviewButton = MakeGlyphButton(this, FPicturePanel, "PreviewButton", "IDB_PREVIEW", "Preview", 5);
  FPreviewButton->OnClick = [this](TObject* s) { PreviewButtonClick(s); };
  FPlayButton = MakeGlyphButton(this, FPicturePanel, "PlayButton", "IDB_PLAY", "Animate", 30);
  // A group of its own with AllowAllUp lets the play button stay down and come up again, acting as
  // a toggle.
  FPlayButton->SetGroupIndex(1);
  FPlayButton->SetAllowAllUp(true);
  FPlayButton->OnClick = [this](TObject* s) { PlayButtonClick(s); };
  CreateImageView();
  CreateThumbnailView();
  FProgressBar = new TProgressBar(this);
  FProgressBar->SetName("ProgressBar");
  FProgressBar->SetMin(0);
  FProgressBar->SetMax(100);
  FProgressBar->SetVisible(false);
  // Parenting the bar to the image view draws it over the picture.
  FProgressBar->SetParent(FImgView);
  FProgressBar->SetBounds(0, 55, 127, 19);
  for (int32_t i = 0; i < 3; ++i)
    FPicLabels[i] = MakeLabel(this, FPicturePanel, "PicLabel" + std::to_string(i + 1), 6, 180 + 23 * i);
}

// A double click acts like the preview button. Load progress goes to LoaderProgress, which the
// thumbnail view also reports to.
void TOpenImgDialog::CreateImageView() {
  FImgView = new TImgView(this);
  FImgView->SetName("ImgView");
  FImgView->SetParent(FPicturePanel);
  FImgView->SetBounds(6, 36, 133, 139);
  FImgView->SetBackgroundStyle(TIEBackgroundStyle::iebsChessboard);
  FImgView->SetChessboardStyle(12, TBrushStyle::bsSolid);
  FImgView->SetBackground(clWhite);
  FImgView->SetBorderStyle(TBorderStyle::bsSingle);
  FImgView->SetCenter(true);
  FImgView->SetZoomFilter(TResampleFilter::rfFastLinear);
  FImgView->DelayZoomFilter = false;
  FImgView->SetEnableAlphaChannel(true);
  FImgView->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miScroll});
  FImgView->OnDblClick = [this](TObject* s) { PreviewButtonClick(s); };
  FImgView->SetOnProgress([this](TObject* s, int32_t p) { LoaderProgress(s, p); });
}

// Every frame of a multi-image file, one cell each.
void TOpenImgDialog::CreateThumbnailView() {
  // The view starts hidden and scrolls only horizontally; arrow keys move the selection.
  FImgMView = new TImgMView(this);
  FImgMView->SetName("ImgMView");
  FImgMView->SetParent(FPicturePanel);
  FImgMView->SetBounds(6, 36, 133, 139);
  FImgMView->SetVisible(false);
  FImgMView->SetThumbWidth(100);
  FImgMView->SetThumbHeight(109);
  FImgMView->SetHorizBorder(4);
  FImgMView->SetVertBorder(4);
  FImgMView->SetStyle(TIEMStyle::iemsFlat);
  FImgMView->SetBackgroundStyle(TIEBackgroundStyle::iebsChessboard);
  FImgMView->SetBackground(clWhite);
  FImgMView->SetEnableAlphaChannel(true);
  FImgMView->SetScrollBars(TScrollStyle::ssHorizontal);
  FImgMView->SetMouseInteract(TIEMMouseInteract{TIEMMouseInteractItem::mmiScroll, TIEMMouseInteractItem::mmiSelect});
  FImgMView->SetKeyInteract(TIEMKeyInteract{TIEMKeyInteractItem::mkiMoveSelected});
  FImgMView->OnImageSelect = [this](TObject* s, int32_t i) { ThumbnailSelect(s, i); };
  FImgMView->OnIOProgress = [this](TObject* s, int32_t p) { LoaderProgress(s, p); };
  // Once every thumbnail is shown, the selection is replayed with FFrameIndex, which
  // PrepareFileDialog resets to 0.
  FImgMView->OnAllDisplayed = [this](TObject* s) { ThumbnailSelect(s, FFrameIndex); };
}

// Two labels sit at 6 and 29. The options panel and the check box share left 195, and the options
// panel stays hidden and disabled here. PlacePanels moves the Options button to 474 or 333.
void TOpenImgDialog::CreateInfoPanel() {
  FInfoPanel = MakePanel(this, "InfoPanel");
  for (int32_t i = 0; i < 2; ++i)
    FInfoLabels[i] = MakeLabel(this, FInfoPanel, "InfoLabel" + std::to_string(i + 1), 6, 6 + 23 * i);

  // Under the check box: the options summary of the save dialog, empty here.
  FParaPanel = new TPanel(this);
  FParaPanel->SetName("ParaPanel");
  FParaPanel->SetParent(FInfoPanel);
  FParaPanel->SetBounds(195, 0, 245, 23);
  FParaPanel->SetCaption(String());
  FParaPanel->SetAlignment(TAlignment::taRightJustify);
  FParaPanel->Font()->SetName("Tahoma");
  FParaPanel->SetCursor(crHandPoint);
  FParaPanel->SetHint("Click for File Format Options");
  FParaPanel->SetEnabled(false);
  FParaPanel->SetVisible(false);

  FPreviewCheck = new TCheckBox(this);
  FPreviewCheck->SetName("PreviewCheck");
  FPreviewCheck->SetParent(FInfoPanel);
  FPreviewCheck->SetBounds(195, 0, 130, 23);
  FPreviewCheck->SetCaption("Preview");
  FPreviewCheck->SetChecked(true);
  FPreviewCheck->OnClick = [this](TObject* s) { PreviewCheckClick(s); };

  FAdvancedButton = new TButton(this);
  FAdvancedButton->SetName("AdvancedButton");
  FAdvancedButton->SetParent(FInfoPanel);
  FAdvancedButton->SetBounds(474, 0, 75, 23);
  FAdvancedButton->SetCaption("Options...");
  FAdvancedButton->Font()->SetName("Tahoma");
  FAdvancedButton->SetVisible(false);
}

// One trailing '/' is dropped unless the whole path is "/": "/pics/" becomes "/pics".
void TOpenImgDialog::SetInitialDir(const String& Value) {
  FInitialDir = Value;
  if (FInitialDir.size() > 1 && FInitialDir.back() == '/') FInitialDir.pop_back();
}

// Turning animation on forces every frame to be shown; turning it off leaves FShowAllFrames as it
// was.
void TOpenImgDialog::SetAlwaysAnimate(bool Value) {
  FAlwaysAnimate = Value;
  if (Value) FShowAllFrames = true;
}

void TOpenImgDialog::SetPreviewBorderStyle(TIEDBorderStyle Value) {
  FPreviewBorderStyle = Value;
  ApplyBorderStyle();
}

// The default style uses a solid background with a single border; both cropped styles drop the
// border. Any other value leaves the view as it is.
void TOpenImgDialog::ApplyBorderStyle() {
  switch (FPreviewBorderStyle) {
    case TIEDBorderStyle::iepsDefault:
      FImgView->SetBackgroundStyle(TIEBackgroundStyle::iebsSolid);
      FImgView->SetBorderStyle(TBorderStyle::bsSingle);
      break;
    case TIEDBorderStyle::iepsCropped:
      FImgView->SetBackgroundStyle(TIEBackgroundStyle::iebsCropped);
      FImgView->SetBorderStyle(TBorderStyle::bsNone);
      break;
    case TIEDBorderStyle::iepsCropShadow:
      FImgView->SetBackgroundStyle(TIEBackgroundStyle::iebsCropShadow);
      FImgView->SetBorderStyle(TBorderStyle::bsNone);
      break;
  }
}

// The zoom filter lives only in the image view; the dialog keeps no copy.
TResampleFilter TOpenImgDialog::GetZoomFilter() const { return FImgView->ZoomFilter(); }

void TOpenImgDialog::SetZoomFilter(TResampleFilter Value) { FImgView->SetZoomFilter(Value); }

// While the platform dialog is open, the current path is asked of the frame, which is the parent
// of this child; a positive result means it was read. Otherwise the name stored by the last run is
// returned.
String TOpenImgDialog::GetFileName() const {
  if (Handle() != nullptr) {
    String s;
    if (CommDlg_OpenSave_GetFilePath(GetParent(Handle()), &s) > 0) return s;
  }
  return FFileName;
}

// During a run, TypeChangeNotify tracks the index; outside a run, the stored index is used.
int32_t TOpenImgDialog::GetFilterIndex() const { return Handle() != nullptr ? FCurFilterIndex : FFilterIndex; }

// ================================================================================
// Filter
// ================================================================================

String TOpenImgDialog::BuildFilter(bool Save) const {
  // Each format with a reader, or a writer when saving, adds "|Full Name (EXTS)|*.a;*.b". AVI is
  // always appended. Opening also adds MPEG and WMV and puts "Common Graphic Files" and "All
  // Files" first, so the formats start at entry 3.
  String filter, common;
  for (const auto& row : IEFormatRegistry()) {
    if (Save ? row->WriteProc == nullptr : row->ReadProc == nullptr) continue;
    String patterns;
    for (int32_t i = 0; i < IEFormatExtensionCount(row->FileType); ++i) {
      if (i > 0) patterns += ";";
      patterns += "*." + LowerCase(IEFormatExtension(row->FileType, i));
    }
    filter += "|" + row->FullName + " (" + UpperCase(row->Extensions) + ")|" + patterns;
    // Only the first pattern of each internal format joins the common list.
    if (row->Internal) common += (common.empty() ? "" : ";") + patterns.substr(0, patterns.find(';'));
  }
  common += ";*.avi";
  filter += "|Video for Windows (AVI)|*.avi";
  // Each entry starts with '|', so the save filter drops the first character; the open filter
  // keeps it to join after "*.*".
  if (Save) return filter.substr(1);
  common += ";*.mpg;*.wmv";
  filter += "|Mpeg (MPEG)|*.mpeg;*.mpg|Windows Media Video (WMV)|*.wmv";
  return "Common Graphic Files|" + common + "|All Files|*.*" + filter;
}

// ================================================================================
// Execute and the platform dialog
// ================================================================================

bool TOpenImgDialog::Execute(HWND ParentWnd) {
  // Selects the larger template, refreshes the texts, shows the check box, rebuilds the filter
  // when asked to, and runs as an open dialog.
  SetTemplate(IDD_IETEMPLATE);
  SetControlTexts();
  FPreviewCheck->SetVisible(true);
  if (FAutoSetFilter) FFilter = BuildFilter(false);
  return RunFileDialog(false, ParentWnd);
}

void TOpenImgDialog::SetControlTexts() {
  FPreviewButton->SetHint("Preview");
  FAdvancedButton->SetCaption("Options...");
  FPlayButton->SetHint("Animate");
  // The hint set just above, so the button and the check box read the same.
  FPreviewCheck->SetCaption(FPreviewButton->Hint());
}

void TOpenImgDialog::PrepareFileDialog(OPENFILENAME& ofn, HWND ParentWnd) {
  FPlayButton->SetVisible(!FAlwaysAnimate);
  FFrameIndex = 0;
  FFiles->Clear();
  ofn.lStructSize = OPENFILENAME_SIZE;
  String filter = FFilter;
  // The platform wants NUL-separated pairs ending in a double NUL, hence the replacement and the
  // two NULs added.
  std::replace(filter.begin(), filter.end(), '|', '\0');
  ofn.lpstrFilter = filter + String(2, '\0');
  // Index 0 means guess the entry from the name's extension; the current index starts equal to it.
  if (FFilterIndex == 0) FFilterIndex = IEFilterIndexOfFile(FFilter, FFileName);
  FCurFilterIndex = FFilterIndex;
  // A negative index is passed to the platform as 0.
  ofn.nFilterIndex = uint32_t(std::max(FFilterIndex, 0));
  ofn.lpstrFile = FFileName;
  ofn.lpstrInitialDir = FInitialDir;
  ofn.lpstrTitle = FTitle;
  // Sizable: more rows of the folder in a larger window.
  ofn.Flags = OpenOptionsToFlags(FOptions) | OFN_ENABLEHOOK | OFN_ENABLESIZING;
  // Without a set default extension, the chosen entry's first pattern supplies one; "*.*" supplies
  // none.
  ofn.lpstrDefExt = FDefaultExt.empty() ? IEPatternExtension(IEFilterPattern(FFilter, FFilterIndex)) : FDefaultExt;
  ofn.lpfnHook = &ExplorerHook;
  if (!Template().empty()) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = Template();
  }
  ofn.hwndOwner = ParentWnd;
  // With no owner given, one is looked up for this component.
  if (ofn.hwndOwner == nullptr) ofn.hwndOwner = IEFindOwnerWindowHandle(this);
  if (!ShowPlacesBar()) ofn.FlagsEx |= OFN_EX_NOPLACESBAR;
}

namespace {

// The folder the last dialog of the process was closed in with a choice.
String& LastFolderUsed() {
  // Process-wide: every dialog shares it, and RunFileDialog sets it only after a successful run
  // that left a name.
  static String folder;
  return folder;
}

// Where a dialog given no folder starts: the last folder used, else the
// user's pictures folder, never the process's working folder.
String StartFolder() {
  // Each candidate must still exist, so a removed folder falls through. An empty result leaves the
  // platform to choose.
  if (!LastFolderUsed().empty() && DirectoryExists(LastFolderUsed())) return LastFolderUsed();
  String pictures;
  if (SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_MYPICTURES, nullptr, 0, pictures)) && DirectoryExists(pictures))
    return pictures;
  return String();
}

}  // namespace

bool TOpenImgDialog::RunFileDialog(bool Save, HWND ParentWnd) {
  OPENFILENAME ofn;
  PrepareFileDialog(ofn, ParentWnd);
  const bool named = !FFileName.empty() && FFileName.front() == '/';
  // The start folder is only filled when none was given and the name does not begin with '/'.
  if (ofn.lpstrInitialDir.empty() && !named) ofn.lpstrInitialDir = StartFolder();
  // The dialog's loop runs the caller's handlers, and any message, which may
  // free this component.
  bool ok = false;
  // A false result from Survives means the component is gone, so the run returns at once without
  // touching any member. A cancelled dialog also returns false.
  if (!Survives([&] { ok = RunDialog([&] { return Save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn); }); }) || !ok)
    return false;
  ReadChosenNames(ofn.lpstrFile);
  if (!FFileName.empty()) LastFolderUsed() = ExtractFileDir(FFileName);
  // Two options follow the flags the platform hands back.
  auto follow = [this](TOpenOption o, bool on) { on ? FOptions.Include(o) : FOptions.Exclude(o); };
  follow(TOpenOption::ofExtensionDifferent, (ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0);
  follow(TOpenOption::ofReadOnly, (ofn.Flags & OFN_READONLY) != 0);
  // The entry chosen at close becomes the stored index, so the next run starts there.
  FFilterIndex = int32_t(ofn.nFilterIndex);
  return true;
}

void TOpenImgDialog::ReadChosenNames(const String& Buffer) {
  FFiles->Clear();
  for (const String& name : IEChosenNames(Buffer, FOptions.Contains(TOpenOption::ofAllowMultiSelect)))
    FFiles->Add(name);
  // FFileName is the first chosen name, or empty when none was chosen.
  FFileName = FFiles->Count() > 0 ? FFiles->Strings(0) : String();
}

// ================================================================================
// The child window's messages
// ================================================================================

void TOpenImgDialog::WndProc(TMessage& Message) {
  // WM_INITDIALOG skips the base handler. A nonzero Result after a notice, set when closing is
  // refused, stops here so the base cannot overwrite it.
  Message.Result = 0;
  if (Message.Msg == WM_INITDIALOG) return;  // the child is laid out at CDN_INITDONE
  if (Message.Msg == WM_NOTIFY && Message.LParam != 0) {
    // The notices run the caller's handlers, which may free the dialog.
    if (!Survives([&] { HandleNotify(Message); }) || Message.Result != 0) return;
  }
  TCommonDialog::WndProc(Message);
}

void TOpenImgDialog::HandleNotify(TMessage& Message) {
  const auto* n = reinterpret_cast<const OFNOTIFY*>(Message.LParam);
  switch (n->hdr.code) {
    // The current pattern is set, the timer is enabled if there is one, and DoShow places the
    // panels.
    case CDN_INITDONE:
      FCurPattern = IEFilterPattern(FFilter, FCurFilterIndex);
      if (FTimer != nullptr) FTimer->SetEnabled(true);
      DoShow();
      break;
    case CDN_SELCHANGE: DoSelectionChange(); break;
    case CDN_FOLDERCHANGE: DoFolderChange(); break;
    case CDN_FILEOK: CanCloseNotify(Message, n->lpOFN); break;
    case CDN_TYPECHANGE: TypeChangeNotify(n->lpOFN); break;
    default: break;
  }
}

// The names are read before OnCanClose so the handlers see the chosen files; the list is cleared
// afterwards, and RunFileDialog refills it from the buffer.
void TOpenImgDialog::CanCloseNotify(TMessage& Message, const OPENFILENAME* Ofn) {
  if (Ofn != nullptr) ReadChosenNames(Ofn->lpstrFile);
  bool canClose = true;
  if (!Survives([&] { canClose = DoCanClose(); })) return;
  FFiles->Clear();
  if (canClose) return;
  Message.Result = 1;
  // For CDN_FILEOK the platform reads the refusal from DWLP_MSGRESULT, not from the return value.
  SetWindowLong(Handle(), DWLP_MSGRESULT, 1);
}

// The default extension is updated on every notice, but OnTypeChange fires only when the index
// really changed.
void TOpenImgDialog::TypeChangeNotify(const OPENFILENAME* Ofn) {
  const int32_t index = Ofn != nullptr ? int32_t(Ofn->nFilterIndex) : FCurFilterIndex;
  FCurPattern = IEFilterPattern(FFilter, index);
  FCurDefExt = IEPatternExtension(FCurPattern);
  CommDlg_OpenSave_SetDefExt(GetParent(Handle()), FCurDefExt);
  if (index == FCurFilterIndex) return;
  FCurFilterIndex = index;
  DoTypeChange();
}

bool TOpenImgDialog::DoCanClose() {
  bool canClose = true;
  FireEvent(OnCanClose, this, canClose);
  return canClose;
}

void TOpenImgDialog::DoFolderChange() { FireEvent(OnFolderChange, this); }

void TOpenImgDialog::DoTypeChange() { FireEvent(OnTypeChange, this); }

// The placeholder's screen rectangle is mapped into client coordinates. Without the placeholder,
// the whole client area is returned.
TRect TOpenImgDialog::GetStaticRect() const {
  TRect r;
  HWND placeholder = GetDlgItem(Handle(), stc32);
  if (placeholder == nullptr) {
    GetClientRect(Handle(), &r);
    return r;
  }
  GetWindowRect(placeholder, &r);
  MapWindowPoints(nullptr, Handle(), &r);
  return r;
}

void TOpenImgDialog::DoShow() {
  PlacePanels();
  TCommonDialog::DoShow();
}

// The picture panel fills from the placeholder's right edge to the client's right, at the
// placeholder's height. The info panel starts under the placeholder. A dialog that is not extended
// hides the picture labels.
void TOpenImgDialog::PlacePanels() {
  const TRect s = GetStaticRect();
  TRect client;
  GetClientRect(Handle(), &client);
  if (FPreviewEnabled) {
    FPicturePanel->SetParentWindow(Handle());
    FPicturePanel->SetBounds(s.Right, s.Top, client.Right - s.Right, s.Height());
    FPicturePanel->SetVisible(true);
    FitPictureLabels();
    FImgView->SetBackground(clWhite);
    FImgView->SetCenter(true);
    FImgMView->SetPlaying(false);
    FPlayButton->SetDown(false);
    FPlayButton->SetEnabled(false);
  }
  if (ExtendedDialog()) {
    FAdvancedButton->SetLeft(ShowPlacesBar() ? 474 : 333);
    FInfoPanel->SetParentWindow(Handle());
    FInfoPanel->SetBounds(s.Left, s.Bottom, client.Width(), client.Height());
    FInfoPanel->SetVisible(true);
  } else {
    for (TLabel* l : FPicLabels) l->SetVisible(false);
  }
}

// A file dialog shorter than the panel's layout takes the missing rows off
// the views, so that the three lines under them stay readable.
void TOpenImgDialog::FitPictureLabels() {
  // With a label height of 13 and a border of 6, needed is 245. In a 230-row panel the deficit is
  // 15, so the views become 124 tall and the labels move to 165, 188 and 211. The deficit is
  // clamped to 0..100.
  const int32_t needed = 226 + FPicLabels[2]->Height() + FPicturePanel->BorderWidth();
  const int32_t deficit = std::clamp(needed - FPicturePanel->ClientHeight(), 0, 100);
  for (TWinControl* view : {static_cast<TWinControl*>(FImgView), static_cast<TWinControl*>(FImgMView)})
    view->SetBounds(6, 36, 133, 139 - deficit);
  for (int32_t i = 0; i < 3; ++i) FPicLabels[i]->SetTop(180 + 23 * i - deficit);
}

// The base fires OnClose first; the views are stopped and cleared only if the component survived
// it.
void TOpenImgDialog::DoClose() {
  // OnClose may free the dialog.
  if (!Survives([this] { TCommonDialog::DoClose(); })) return;
  FImgMView->SetPlaying(false);
  FImgMView->Clear();
  FImgView->ClearImage();
  if (Application != nullptr) Application->CancelHint();
  // The panels leave the dialog window before it goes.
  for (TPanel* p : {FPicturePanel, FInfoPanel}) {
    p->SetVisible(false);
    p->SetParentWindow(nullptr);
  }
}
