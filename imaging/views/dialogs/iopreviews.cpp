// TfIOPreviews: the form built in code, its showing and its registration as
// the I/O layer's format-options dialog.
#include "imaging/views/dialogs/iopreviews.h"

#include "imaging/io/contract/ielzwhooks.h"
#include "imaging/io/core/iecounts.h"
#include "imaging/io/core/iedetect.h"
#include "imaging/model/transitions/iewindowroutines.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/comctrls_tabs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"

namespace {

// Creates a component of type T that Owner will destroy, puts it inside Parent so that it is shown
// there, and places it at the given bounds in Parent's client coordinates. Every builder below
// goes through this.
template <class T>
T* Make(TComponent* Owner, TWinControl* Parent, const char* Name, int32_t Left, int32_t Top, int32_t Width,
        int32_t Height) {
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

TLabel* MakeLabel(TComponent* Owner, TWinControl* Parent, const char* Name, const String& Caption, int32_t Left,
                  int32_t Top) {
  // The 100 by 13 size is only a starting value, because AutoSize then resizes the label to fit
  // its caption.
  auto* l = Make<TLabel>(Owner, Parent, Name, Left, Top, 100, 13);
  l->SetAutoSize(true);
  l->SetCaption(Caption);
  return l;
}

TComboBox* MakeCombo(TComponent* Owner, TWinControl* Parent, const char* Name, int32_t Left, int32_t Top, int32_t Width,
                     std::initializer_list<const char*> Items) {
  auto* c = Make<TComboBox>(Owner, Parent, Name, Left, Top, Width, 21);
  // The drop-down list style lets the user pick only listed items, so a combo's ItemIndex is
  // always the position in Items, counted from 0, in the order given here.
  c->SetStyle(TComboBoxStyle::csDropDownList);
  for (const char* item : Items) c->Items()->Add(item);
  return c;
}

TCheckBox* MakeCheck(TComponent* Owner, TWinControl* Parent, const char* Name, const String& Caption, int32_t Left,
                     int32_t Top) {
  auto* c = Make<TCheckBox>(Owner, Parent, Name, Left, Top, 220, 17);
  c->SetCaption(Caption);
  return c;
}

TSpeedButton* MakeSpeed(TComponent* Owner, TWinControl* Parent, const char* Name, const String& Caption,
                        const String& Hint, int32_t Left, int32_t Top) {
  auto* b = Make<TSpeedButton>(Owner, Parent, Name, Left, Top, 31, 25);
  b->SetCaption(Caption);
  b->SetHint(Hint);
  b->SetShowHint(true);
  return b;
}

TTrackBar* MakeTrack(TComponent* Owner, TWinControl* Parent, const char* Name, int32_t Max, int32_t Frequency,
                     int32_t Top) {
  // Track bars always start at x 100 with width 300, so they end at 400, just left of the edit
  // that MakeNumberEdit puts at x 410.
  auto* t = Make<TTrackBar>(Owner, Parent, Name, 100, Top, 300, 30);
  t->SetMax(Max);
  t->SetPageSize(10);
  t->SetFrequency(Frequency);
  t->SetTag(1);  // a slow control: its preview waits longer
  return t;
}

// An edit with its up-down, both right of a track bar.
TEdit* MakeNumberEdit(TComponent* Owner, TWinControl* Parent, const char* Name, const char* UpDownName, int32_t Min,
                      int32_t Max, int32_t Top, TUpDown*& UpDown) {
  // The edit gets the same slow tag as its track bar. The up-down sits at x 460, directly after
  // the 50-wide edit.
  auto* e = Make<TEdit>(Owner, Parent, Name, 410, Top, 50, 21);
  e->SetTag(1);
  UpDown = Make<TUpDown>(Owner, Parent, UpDownName, 460, Top, 16, 21);
  UpDown->SetMin(Min);
  UpDown->SetMax(Max);
  // Without thousands separators, a position such as 1000 shows as plain digits in the associated
  // edit.
  UpDown->SetThousands(false);
  // Associating binds the up-down's position to the edit text, so the arrows change the edit and
  // fire its OnChange.
  UpDown->SetAssociate(e);
  return e;
}

TTabSheet* MakeSheet(TComponent* Owner, TPageControl* Pages, const char* Name, const char* Caption) {
  auto* s = new TTabSheet(Owner);
  s->SetName(Name);
  // Attaching the sheet adds it to Pages, so tabs appear in the order the sheets are created.
  s->SetPageControl(Pages);
  s->SetCaption(Caption);
  return s;
}

TImgView* MakeView(TComponent* Owner, TWinControl* Parent, const char* Name, int32_t Left) {
  // Every view is 359 by 280 and starts at y 22, under the captions at y 5. With left 5 it ends at
  // x 364, just before the button column at x 367.
  auto* v = Make<TImgView>(Owner, Parent, Name, Left, 22, 359, 280);
  v->SetBackground(TColor(0xC8C8C8));
  // Only scrolling is left to the mouse, because zooming is done by the dialog itself.
  v->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miScroll});
  v->SetEnableAlphaChannel(true);
  return v;
}

}  // namespace

// ================================================================================
// TIFF compression mapping
// ================================================================================

int32_t IETIFFCompressionToIndex(TIETIFFCompression Compression, bool LZWAvailable) {
  using C = TIETIFFCompression;
  // Maps a compression to its position in ComboBox2 as FillCompressionItems fills it. The
  // positions after G4FAX move up by one when there is no LZW entry. For example, tcJPEG gives 6
  // with LZW present (after UNCOMPRESSED, CCITT1D, G3FAX1D, G3FAX2D, G4FAX and LZW) and 5 without
  // it.
  switch (Compression) {
    case C::tcHuffman:
    case C::tcG3Fax1D:
    case C::tcG3Fax2D:
    // These four return the enumerator's own numeric value as the index.
    case C::tcG4Fax: return int32_t(Compression);
    case C::tcLZW: return LZWAvailable ? 5 : 6;
    case C::tcJPEG: return LZWAvailable ? 6 : 5;
    case C::tcPackBits: return LZWAvailable ? 7 : 6;
    // tcNone and any compression not listed give 0, the UNCOMPRESSED entry.
    default: return 0;
  }
}

// This is the reverse of IETIFFCompressionToIndex. Index 5 gives tcLZW when LZW is present and
// tcJPEG when it is not.
TIETIFFCompression IETIFFIndexToCompression(int32_t Index, bool LZWAvailable) {
  using C = TIETIFFCompression;
  static constexpr C withLZW[] = {C::tcNone,  C::tcHuffman, C::tcG3Fax1D, C::tcG3Fax2D,
                                  C::tcG4Fax, C::tcLZW,     C::tcJPEG,    C::tcPackBits};
  // Without LZW the combo has only seven items (0 to 6), so the eighth slot just pads the table to
  // the same length.
  static constexpr C withoutLZW[] = {C::tcNone,  C::tcHuffman, C::tcG3Fax1D,  C::tcG3Fax2D,
                                     C::tcG4Fax, C::tcJPEG,    C::tcPackBits, C::tcNone};
  // Indexes outside 0 to 7, such as -1 for a combo with nothing selected, give tcNone instead of
  // reading past the table.
  if (Index < 0 || Index > 7) return C::tcNone;
  return LZWAvailable ? withLZW[Index] : withoutLZW[Index];
}

// LZW encoding counts as available only while the I/O layer has an LZW encoder hook installed, so
// the TIFF list and the index mapping follow that hook.
bool TfIOPreviews::IsLZWAvailable() { return IETIFFLZWEncoderHook != nullptr; }

// ================================================================================
// Construction
// ================================================================================

TfIOPreviews::TfIOPreviews(TComponent* AOwner) : TForm(AOwner), FPreviewFont(std::make_unique<TFont>()) {
  // FPreviewFont is created in the initializer list, so it exists before any builder or handler
  // runs.
  SetName("fIOPreviews");
  SetBorderStyle(TBorderStyle::bsDialog);
  SetBorderIcons(TBorderIcons{TBorderIcon::biSystemMenu});
  SetCaption("File Format Options");
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  // The client size comes from constants. ApplyHeights may later shrink the form for the compact
  // dialog.
  SetClientWidth(kClientWidth);
  SetClientHeight(kClientHeight);
  BuildControls();
  BindEvents();
  // This runs last, so the handlers bound just before it are already in place while it runs.
  AfterConstruction();
}

TfIOPreviews::~TfIOPreviews() = default;

void TfIOPreviews::BuildControls() {
  BuildPreviewPanel();
  BuildPages();
  BuildButtons();
  // OriginalIOParam is owned by the form, like every control here, so it is destroyed with the
  // form.
  OriginalIOParam = new TImgIO(this);
  OriginalIOParam->SetName("OriginalIOParam");
  MouseInteractTimer = new TTimer(this);
  MouseInteractTimer->SetName("MouseInteractTimer");
  MouseInteractTimer->SetInterval(0);
  UpdateTimer = new TTimer(this);
  UpdateTimer->SetName("UpdateTimer");
  // The update timer starts disabled and is enabled only when a preview has to be scheduled.
  UpdateTimer->SetEnabled(false);
  UpdateTimer->SetInterval(0);
}

void TfIOPreviews::BuildPreviewPanel() {
  // Panel2 holds the whole preview area, so ApplyHeights can hide all of it with a single call.
  Panel2 = Make<TPanel>(this, this, "Panel2", 4, 0, 765, 335);
  Panel2->SetCaption(String());
  Panel2->SetBevelOuter(TBevelCut::bvNone);
  Label1 = MakeLabel(this, Panel2, "Label1", "Before conversion", 5, 5);
  Label2 = MakeLabel(this, Panel2, "Label2", "After conversion", 401, 5);
  Img1 = MakeView(this, Panel2, "Img1", 5);
  Img2 = MakeView(this, Panel2, "Img2", 401);
  // Img3 has the same bounds as Img1 but stays hidden.
  Img3 = MakeView(this, Panel2, "Img3", 5);
  Img3->SetVisible(false);
  // The zoom and preview buttons form a column at x 367, between the left view (ending at x 364)
  // and the right view (starting at x 401).
  BntOverPreview = MakeSpeed(this, Panel2, "BntOverPreview", "<>", String(), 367, 22);
  BntLargePreview2 = MakeSpeed(this, Panel2, "BntLargePreview2", "[ ]", String(), 367, 52);
  BntOriginalSize = MakeSpeed(this, Panel2, "BntOriginalSize", "1:1", "Actual size", 367, 92);
  BestFit = MakeSpeed(this, Panel2, "BestFit", "Fit", "Fit", 367, 122);
  BntZoomIn = MakeSpeed(this, Panel2, "BntZoomIn", "+", "Zoom in", 367, 152);
  BntZoomOut = MakeSpeed(this, Panel2, "BntZoomOut", "-", "Zoom out", 367, 182);
  ZoomLabel = MakeLabel(this, Panel2, "ZoomLabel", "100%", 367, 214);
  // The size labels sit at y 310, below the views, which end at y 302.
  Label3 = MakeLabel(this, Panel2, "Label3", "Original file size:", 5, 310);
  SizeBefore = MakeLabel(this, Panel2, "SizeBefore", "---", 100, 310);
  OriginalQuality = MakeLabel(this, Panel2, "OriginalQuality", String(), 200, 310);
  OriginalQuality->SetVisible(false);
  Label4 = MakeLabel(this, Panel2, "Label4", "New file size:", 401, 310);
  SizeAfter = MakeLabel(this, Panel2, "SizeAfter", "---", 480, 310);
  ProgressBar1 = Make<TProgressBar>(this, Panel2, "ProgressBar1", 600, 308, 160, 17);
  ProgressBar1->SetMin(0);
  // The progress bar counts in percent, from 0 to 100.
  ProgressBar1->SetMax(100);
}

void TfIOPreviews::BuildPages() {
  PageControl1 = Make<TPageControl>(this, this, "PageControl1", 8, 339, 624, 162);
  TabSheetJPEG1 = MakeSheet(this, PageControl1, "TabSheetJPEG1", "JPEG");
  TabSheetTIFF1 = MakeSheet(this, PageControl1, "TabSheetTIFF1", "TIFF");
  TabSheetGIF1 = MakeSheet(this, PageControl1, "TabSheetGIF1", "GIF");
  TabSheetBMP1 = MakeSheet(this, PageControl1, "TabSheetBMP1", "BMP");
  TabSheetPCX1 = MakeSheet(this, PageControl1, "TabSheetPCX1", "PCX");
  TabSheetPNG1 = MakeSheet(this, PageControl1, "TabSheetPNG1", "PNG");
  TabSheetTGA1 = MakeSheet(this, PageControl1, "TabSheetTGA1", "TGA");
  TabSheetJ20001 = MakeSheet(this, PageControl1, "TabSheetJ20001", "JPEG2000");
  // Each page is filled only after all sheets exist, so every Build*Page finds its own sheet
  // already attached.
  BuildJPEGPage();
  BuildTIFFPage();
  BuildGIFPage();
  BuildBMPPage();
  BuildPCXPage();
  BuildPNGPage();
  BuildTGAPage();
  BuildJ2000Page();
  // JPEG is only the starting page. ShowPages picks the real one when the dialog is activated.
  PageControl1->SetActivePage(TabSheetJPEG1);
}

void TfIOPreviews::BuildJPEGPage() {
  TTabSheet* p = TabSheetJPEG1;
  MakeLabel(this, p, "Label24", "Quality:", 8, 12);
  // Quality runs from 0 to 100 on the track bar, but the up-down allows only 5 to 100.
  TrackBar13 = MakeTrack(this, p, "TrackBar13", 100, 5, 6);
  Edit22 = MakeNumberEdit(this, p, "Edit22", "UpDown3", 5, 100, 8, UpDown3);
  MakeLabel(this, p, "Label25", "Photometric:", 8, 50);
  ComboBox13 = MakeCombo(this, p, "ComboBox13", 100, 46, 120, {"RGB", "Gray scale", "YCbCr", "CMYK", "YCbCrK"});
  Label27 = MakeLabel(this, p, "Label27", "Subsampling:", 240, 50);
  ComboBox1 = MakeCombo(this, p, "ComboBox1", 320, 46, 156, {"None (best quality)", "Medium", "High (smallest file)"});
  CheckBox2 = MakeCheck(this, p, "CheckBox2", "Optimize Huffman tables", 8, 84);
  CheckBox3 = MakeCheck(this, p, "CheckBox3", "Progressive", 240, 84);
}

void TfIOPreviews::BuildTIFFPage() {
  TTabSheet* p = TabSheetTIFF1;
  MakeLabel(this, p, "Label18", "Compression:", 8, 16);
  // This combo starts empty, because its items depend on whether LZW is available when the dialog
  // is shown (see FillCompressionItems).
  ComboBox2 = MakeCombo(this, p, "ComboBox2", 100, 12, 160, {});
  Label19 = MakeLabel(this, p, "Label19", "Colors:", 8, 50);
  ComboBox4 = MakeCombo(this, p, "ComboBox4", 100, 46, 160,
                        {"Black & White", "16 Colors", "256 Colors", "True Color (24 bit)"});
  Label7 = MakeLabel(this, p, "Label7", "Color model:", 8, 84);
  ComboBox3 =
      MakeCombo(this, p, "ComboBox3", 100, 80, 160,
                {"WhiteIsZero/Gray", "BlackIsZero/Gray", "RGB", "RGBPalette", "TranspMask", "CMYK", "YCbCr", "CIELab"});
}

void TfIOPreviews::BuildGIFPage() {
  MakeLabel(this, TabSheetGIF1, "Label40", "Colors:", 8, 16);
  ComboBox5 = MakeCombo(
      this, TabSheetGIF1, "ComboBox5", 100, 12, 160,
      {"Black & White", "4 Colors", "8 Colors", "16 Colors", "32 Colors", "64 Colors", "128 Colors", "256 Colors"});
  CheckBox5 = MakeCheck(this, TabSheetGIF1, "CheckBox5", "Interlaced", 8, 50);
}

void TfIOPreviews::BuildBMPPage() {
  MakeLabel(this, TabSheetBMP1, "Label42", "Colors:", 8, 16);
  ComboBox7 = MakeCombo(this, TabSheetBMP1, "ComboBox7", 100, 12, 160,
                        {"Black & White", "16 Colors", "256 Colors", "True Color (24 bit)", "True Color (32 bit)"});
  MakeLabel(this, TabSheetBMP1, "Label43", "Compression:", 8, 50);
  ComboBox6 = MakeCombo(this, TabSheetBMP1, "ComboBox6", 100, 46, 160, {"Uncompressed", "RLE"});
}

void TfIOPreviews::BuildPCXPage() {
  MakeLabel(this, TabSheetPCX1, "Label45", "Colors:", 8, 16);
  ComboBox9 = MakeCombo(this, TabSheetPCX1, "ComboBox9", 100, 12, 160,
                        {"Black & White", "16 Colors", "256 Colors", "True Color (24 bit)"});
  MakeLabel(this, TabSheetPCX1, "Label46", "Compression:", 8, 50);
  ComboBox8 = MakeCombo(this, TabSheetPCX1, "ComboBox8", 100, 46, 160, {"Uncompressed", "RLE"});
}

void TfIOPreviews::BuildPNGPage() {
  TTabSheet* p = TabSheetPNG1;
  MakeLabel(this, p, "Label53", "Colors:", 8, 16);
  ComboBox10 = MakeCombo(this, p, "ComboBox10", 100, 12, 160, {"Black & White", "256 Colors", "True Color (24 bit)"});
  Label55 = MakeLabel(this, p, "Label55", "Filter:", 8, 50);
  ComboBox11 = MakeCombo(this, p, "ComboBox11", 100, 46, 160, {"None", "Sub", "Paeth"});
  MakeLabel(this, p, "Label56", "Compression:", 300, 16);
  ComboBox12 =
      MakeCombo(this, p, "ComboBox12", 390, 12, 120, {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Maximum"});
  CheckBox6 = MakeCheck(this, p, "CheckBox6", "Interlaced", 8, 84);
}

void TfIOPreviews::BuildTGAPage() {
  MakeLabel(this, TabSheetTGA1, "Label58", "Colors:", 8, 16);
  ComboBox14 =
      MakeCombo(this, TabSheetTGA1, "ComboBox14", 100, 12, 160, {"Black & White", "256 Colors", "True Color (24 bit)"});
  CheckBox1 = MakeCheck(this, TabSheetTGA1, "CheckBox1", "Compressed", 8, 50);
}

void TfIOPreviews::BuildJ2000Page() {
  TTabSheet* p = TabSheetJ20001;
  MakeLabel(this, p, "Label30", "Rate (1/1000):", 8, 12);
  // Rate runs from 0 to 1000 in thousandths, with a tick every 20.
  TrackBar1 = MakeTrack(this, p, "TrackBar1", 1000, 20, 6);
  Edit15 = MakeNumberEdit(this, p, "Edit15", "UpDown4", 0, 1000, 8, UpDown4);
  MakeLabel(this, p, "Label31", "Color space:", 8, 50);
  ComboBox15 = MakeCombo(this, p, "ComboBox15", 100, 46, 120, {"Gray scale", "RGB", "YCbCr"});
}

void TfIOPreviews::BuildButtons() {
  Tips = new TLabel(this);
  Tips->SetName("Tips");
  // With AutoSize off and word wrap on, the long tip text wraps inside the fixed 124 by 104 box.
  Tips->SetAutoSize(false);
  Tips->SetWordWrap(true);
  Tips->SetParent(this);
  Tips->SetBounds(639, 368, 124, 104);
  BntLargePreview1 = Make<TSpeedButton>(this, this, "BntLargePreview1", 640, 338, 124, 25);
  BntLargePreview1->SetCaption("Full screen preview");
  BntReset = Make<TButton>(this, this, "BntReset", 8, 507, 75, 25);
  BntReset->SetCaption("Reset");
  Button1 = Make<TButton>(this, this, "Button1", 606, 507, 75, 25);
  Button1->SetCaption("OK");
  Button1->SetDefault(true);
  // Clicking OK closes the modal dialog with mrOk, after its own Button1Click handler has run.
  Button1->SetModalResult(mrOk);
  Button2 = Make<TButton>(this, this, "Button2", 688, 507, 75, 25);
  Button2->SetCaption("Cancel");
  // As the cancel button, Button2 answers to the Esc key, and it closes the dialog with mrCancel.
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
}

// Bound once every design value is in place, so building fires no handler.
void TfIOPreviews::BindEvents() {
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  PageControl1->OnChanging = [this](TObject* s, bool& allow) { PageControl1Changing(s, allow); };
  PageControl1->OnChange = [this](TObject* s) { PageControl1Change(s); };
  BntReset->OnClick = [this](TObject* s) { BntResetClick(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  // On the JPEG page the track bar, both check boxes and both combos share one handler. Only the
  // quality edit has a handler of its own.
  auto jpeg = [this](TObject* s) { TrackBar13Change(s); };
  TrackBar13->OnChange = jpeg;
  for (TCheckBox* c : {CheckBox2, CheckBox3}) c->OnClick = jpeg;
  for (TComboBox* c : {ComboBox13, ComboBox1}) c->OnClick = jpeg;
  Edit22->OnChange = [this](TObject* s) { Edit22Change(s); };
  TrackBar1->OnChange = [this](TObject* s) { TrackBar1Change(s); };
  // The JPEG2000 colour space combo reuses the rate track bar's handler.
  ComboBox15->OnClick = [this](TObject* s) { TrackBar1Change(s); };
  Edit15->OnChange = [this](TObject* s) { Edit15Change(s); };
  // Each format page sends all of its combos and check boxes to one handler, named after the first
  // control that uses it.
  for (TComboBox* c : {ComboBox2, ComboBox3, ComboBox4}) c->OnClick = [this](TObject* s) { ComboBox2Click(s); };
  ComboBox5->OnClick = [this](TObject* s) { ComboBox5Click(s); };
  CheckBox5->OnClick = [this](TObject* s) { ComboBox5Click(s); };
  for (TComboBox* c : {ComboBox6, ComboBox7}) c->OnClick = [this](TObject* s) { ComboBox6Change(s); };
  for (TComboBox* c : {ComboBox8, ComboBox9}) c->OnClick = [this](TObject* s) { ComboBox8Change(s); };
  for (TComboBox* c : {ComboBox10, ComboBox11, ComboBox12}) c->OnClick = [this](TObject* s) { ComboBox10Change(s); };
  CheckBox6->OnClick = [this](TObject* s) { ComboBox10Change(s); };
  ComboBox14->OnClick = [this](TObject* s) { ComboBox14Click(s); };
  CheckBox1->OnClick = [this](TObject* s) { ComboBox14Click(s); };
  UpdateTimer->SetOnTimer([this](TObject* s) { UpdateTimerTimer(s); });
  MouseInteractTimer->SetOnTimer([this](TObject* s) { MouseInteractTimerTimer(s); });
  BindViewEvents();
}

// ================================================================================
// The interface of the I/O layer
// ================================================================================

void TfIOPreviews::SetPreviewFont(TFont* Font) {
  // A null font leaves the current preview font as it is. Otherwise the values are copied into the
  // font the dialog owns, so the caller keeps ownership of Font.
  if (Font != nullptr) FPreviewFont->Assign(Font);
}

// The I/O layer reaches the source image through Img1 and the converted result through Img2.
TIEImgViewServices* TfIOPreviews::FirstView() { return Img1; }

TIEView* TfIOPreviews::FirstViewBase() { return Img1; }

TIEImgViewServices* TfIOPreviews::SecondView() { return Img2; }

bool TfIOPreviews::SelectPages(TIEPreviewPages Pages) {
  using P = TIEPreviewPage;
  // The requested set is stored even when this returns false.
  FPages = Pages;
  // With ppAuto and known parameters, the page matching the file type is added. Unknown types add
  // nothing.
  if (FPages.Contains(P::ppAuto) && FParams != nullptr) {
    switch (FParams->FileType) {
      case fcTIFF: FPages.Include(P::ppTIFF); break;
      case 2: FPages.Include(P::ppGIF); break;
      case fcJPEG: FPages.Include(P::ppJPEG); break;
      case 4: FPages.Include(P::ppPCX); break;
      case 5: FPages.Include(P::ppBMP); break;
      case 8: FPages.Include(P::ppPNG); break;
      case 11: FPages.Include(P::ppTGA); break;
      case 13:
      case 14: FPages.Include(P::ppJPEG2000); break;
      default: break;
    }
  }
  // Returns whether anything beyond ppAuto is selected. For example, {ppAuto} for a TIFF file
  // becomes {ppAuto, ppTIFF} and gives true. {ppAuto} with no parameters, or with an unmatched
  // file type, gives false.
  return FPages != TIEPreviewPages{P::ppAuto};
}

// ================================================================================
// Showing
// ================================================================================

void TfIOPreviews::FormCreate(TObject*) {
  Tips->SetCaption(
      "Tips:\r\r- Scroll mouse wheel to zoom in / out\r\r- Double click on the images for Full Screen comparison");
  BntOverPreview->SetHint(
      "Hold down this button to\rpreview the result in the\rleft-hand-side window.\r\rThis helps to identify "
      "any\rimage degradation the\rparameters might introduce\rin the saving process.");
  BntOverPreview->SetShowHint(true);
  // All three views start empty, with their scroll bars always shown.
  for (TImgView* v : {Img1, Img2, Img3}) {
    v->SetScrollBarsAlwaysVisible(true);
    v->ClearImage();
    v->WheelParams.Action = TIEMouseWheelAction::iemwNone;  // the dialog zooms both views itself
  }
  // The dialog stays unarmed until FormActivate has loaded every value.
  FArmed = false;
  FMonoConversion = 1;
  for (TImgView* v : {Img1, Img2}) {
    // The preview fonts of the two visible views get the same fixed font as the form itself.
    TFont* f = v->GetImageIO()->PreviewFont();
    f->SetCharset(1);
    f->SetColor(clWindowText);
    f->SetHeight(-11);
    f->SetName("MS Sans Serif");
    f->SetStyle(TFontStyles{});
  }
  for (TTrackBar* t : {TrackBar13, TrackBar1}) t->SetThumbLength(10);
  // BntLargePreview2 shows only "[ ]", so its hint reuses the caption of the full-screen button.
  BntLargePreview2->SetHint(BntLargePreview1->Caption());
  // Label1's design caption is kept in FBeforeCaption.
  FBeforeCaption = Label1->Caption();
}

void TfIOPreviews::FormShow(TObject*) {
  // Centring happens before ApplyHeights, so it uses the form's design height.
  IECenterWindow(Handle());
  ApplyHeights();
}

// The opener's sizes for the compact dialog; the buttons follow the page
// control so that they stay inside the shorter form.
void TfIOPreviews::ApplyHeights() {
  // Each height is applied only when positive, so a height of zero keeps the design layout.
  if (FPageControlHeight > 0) PageControl1->SetHeight(FPageControlHeight);
  if (FFormHeight <= 0) return;
  SetHeight(FFormHeight);
  // The buttons are 25 high, so this top leaves 6 pixels below them.
  const int32_t bottom = ClientHeight() - 31;
  if (FSimplified) {
    Panel2->SetVisible(false);
    // The page control is moved up to end 6 pixels above the buttons, but never above y 4. For
    // example, with a client height of 300, the top is 269 - 6 - 162 = 101.
    PageControl1->SetTop(std::max(4, bottom - 6 - PageControl1->Height()));
  }
  for (TButton* b : {BntReset, Button1, Button2}) b->SetTop(bottom);
}

void TfIOPreviews::FormActivate(TObject*) {
  // Set up at the first activation only: the dialog is activated again when
  // the comparison window closes, and the user's edits must survive it.
  if (FActivated) return;
  FActivated = true;
  // The view-change handlers are detached while setup zooms the views, so that those zooms do not
  // reach them.
  Img1->OnViewChange = nullptr;
  Img2->OnViewChange = nullptr;
  // Not on a dialog the pump below freed.
  auto attach = ScopeExit([this, self = TComponentRef<TfIOPreviews>(this)] {
    // self becomes null if the dialog is freed, so the handlers are reattached only to a dialog
    // that still exists.
    if (self) AttachViewChange();
  });
  try {
    FSourceView = nullptr;
    if (FParams != nullptr && FParams->Owner != nullptr)
      FSourceView = dynamic_cast<TImgView*>(FParams->Owner->GetAttachedView());
    FOriginalSize = FResultSize = 0;
    // Sizes are measured only for a named file that exists. Otherwise both stay 0.
    if (FParams != nullptr && !FParams->FileName.empty() && FileExists(FParams->FileName)) {
      FOriginalSize = GetFileSize(FParams->FileName);
      // The estimated quality is shown only when both the declared type and the content detected
      // from the file are JPEG.
      if (FParams->FileType == fcJPEG && IEDetectFileFormat(FParams->FileName) == fcJPEG) {
        OriginalQuality->SetCaption("Original quality: " + IntToStr(IEEstimateFileJPEGQuality(FParams->FileName)));
        OriginalQuality->SetVisible(true);
      }
    }
    ShowAtFullSize(Img1);
    // Pages come first, so the edited values are loaded and shown into controls whose page and
    // compression list are already set.
    ShowPages();
    LoadEditedValues();
    ShowEditedValues();
    // A pumped message may free the dialog.
    if (Application != nullptr && !Survives([] { Application->ProcessMessages(); })) return;
    // The page change runs before the dialog is armed, and UpdatePreview runs after it, so the
    // first preview is built with every value already in place.
    PageControl1Change(PageControl1);
    FArmed = true;
    UpdatePreview();
    // Img2 is centred only after UpdatePreview has put the result into it.
    ShowAtFullSize(Img2);
    // The label shows the rounded zoom of Img1, for example "100%".
    ZoomLabel->SetCaption(IntToStr(int32_t(Round(Img1->Zoom()))) + "%");
  } catch (const Exception&) {
    // The dialog shows whatever was set up.
  }
}

// At 100 % about the picture's centre: fitted first, so that a picture
// larger than the view shows its middle.
void TfIOPreviews::ShowAtFullSize(TImgView* View) {
  // Painting is locked, so the fitted step in between is never drawn.
  View->LockPaint();
  View->FitToWindow();
  View->ZoomAroundPoint(View->ClientWidth() / 2, View->ClientHeight() / 2, true, 100);
  View->UnlockPaint();
}

void TfIOPreviews::ShowPages() {
  using P = TIEPreviewPage;
  FReady = true;
  // The page control stays hidden while its tabs and its list are being rebuilt.
  PageControl1->SetVisible(false);
  const TIEFormatRecord* entry = FParams != nullptr ? IEFindFormatByType(FParams->FileType) : nullptr;
  const std::pair<TTabSheet*, P> pages[] = {{TabSheetJPEG1, P::ppJPEG}, {TabSheetTIFF1, P::ppTIFF},
                                            {TabSheetGIF1, P::ppGIF},   {TabSheetBMP1, P::ppBMP},
                                            {TabSheetPCX1, P::ppPCX},   {TabSheetPNG1, P::ppPNG},
                                            {TabSheetTGA1, P::ppTGA},   {TabSheetJ20001, P::ppJPEG2000}};
  // Every tab is hidden first, so no tab from an earlier selection stays visible.
  for (const auto& [sheet, bit] : pages) sheet->SetTabVisible(false);
  TTabSheet* active = nullptr;
  for (const auto& [sheet, bit] : pages) {
    sheet->SetTabVisible(FPages.Contains(P::ppAll) || FPages.Contains(bit));
    // The loop keeps going, so if several visible pages belong to the file's format record, the
    // last one in table order wins.
    if (entry != nullptr && entry->OptionsPages.Contains(bit) && sheet->TabVisible()) active = sheet;
  }
  // Pages that leave out the record's own still show one, and OK writes it.
  for (const auto& [sheet, bit] : pages)
    if (active == nullptr && sheet->TabVisible()) active = sheet;
  if (active != nullptr) PageControl1->SetActivePage(active);
  // The TIFF list is refilled on every show, so it follows the current LZW hook.
  FillCompressionItems();
  for (TImgView* v : {Img1, Img2}) v->SetChessboardStyle(12, TBrushStyle::bsSolid);
  PageControl1->SetVisible(true);
}

void TfIOPreviews::FillCompressionItems() {
  TStrings* items = ComboBox2->Items();
  // Clearing first keeps repeated shows from adding the items twice.
  items->Clear();
  // The order of these items is the one that IETIFFCompressionToIndex and IETIFFIndexToCompression
  // assume.
  for (const char* s : {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX"}) items->Add(s);
  if (IsLZWAvailable()) items->Add("LZW");
  items->Add("JPEG");
  items->Add("PACKBITS");
}

// Any preview still being built is cancelled when the form closes, whatever the close action is.
void TfIOPreviews::FormClose(TObject*, TCloseAction&) { CancelPreview(); }

// ================================================================================
// Registration
// ================================================================================

void IERegisterPreviewsDialog() {
  // Every call to the installed factory creates a new dialog, owned by the Owner it receives.
  IEPreviewsDialogFactory = [](TComponent* Owner) -> TIEPreviewsDialog* { return new TfIOPreviews(Owner); };
}
