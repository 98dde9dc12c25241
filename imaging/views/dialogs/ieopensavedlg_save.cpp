// TSaveImgDialog: the save dialog with the options summary of the attached
// I/O component, its Options button and the name's extension following the
// chosen type.
#include <algorithm>

#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/ieimgmio.h"
#include "imaging/model/pixels/ieroutines.h"
#include "imaging/views/dialogs/ieopensavedlg.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/dialogs_manager.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"

namespace {

// Index into the texts of a colour summary, from the record's layout.
int32_t FourWayIndex(const TIOParamsVals& P) {
  if (P.SamplesPerPixel != 1) return 3;
  if (P.BitsPerSample == 1) return 0;
  if (P.BitsPerSample >= 2 && P.BitsPerSample <= 4) return 1;
  if (P.BitsPerSample >= 5 && P.BitsPerSample <= 8) return 2;
  return 3;
}

String ColorsText(const TIOParamsVals& P, int32_t FileType) {
  switch (FileType) {
    case 1: {
      static const char* texts[] = {"B/W", "16", "256", "65536", "24-bit"};
      if (P.SamplesPerPixel != 1) return texts[4];
      if (P.BitsPerSample == 16) return texts[3];
      return texts[P.BitsPerSample > 8 ? 4 : FourWayIndex(P)];
    }
    case 2: {
      static const char* texts[] = {"B/W", "4", "8", "16", "32", "64", "128", "256"};
      const int32_t bits = P.BitsPerSample >= 1 && P.BitsPerSample <= 8 ? P.BitsPerSample : 8;
      return texts[bits - 1];
    }
    case 5: {
      static const char* texts[] = {"B/W", "16", "256", "24-bit"};
      return texts[FourWayIndex(P)];
    }
    default: {
      static const char* texts[] = {"B/W", "256", "24-bit"};
      return texts[P.SamplesPerPixel != 1 ? 2 : P.BitsPerSample == 1 ? 0 : 1];
    }
  }
}

}  // namespace

String IESaveOptionsSummary(const TIOParamsVals& Params, int32_t FileType) {
  String text;
  if (FileType == 3) {
    IEReplacePlaceholders("JPEG: Quality = %1%", IntToStr(Params.JPEGQuality), "", "", "", text);
    return text;
  }
  const char* prefix = FileType == 1 ? "TIFF: " : FileType == 2 ? "GIF: " : FileType == 5 ? "BMP: " : "PNG: ";
  if (FileType != 1 && FileType != 2 && FileType != 5 && FileType != 8) return String();
  IEReplacePlaceholders(String(prefix) + "%1% Colors", ColorsText(Params, FileType), "", "", "", text);
  return text;
}

// ================================================================================
// Construction and attachment
// ================================================================================

TSaveImgDialog::TSaveImgDialog(TComponent* AOwner) : TOpenImgDialog(AOwner) {
  FPreviewEnabled = true;
  // GIF is offered as a save type only when its format record exists and has a writer.
  const TIEFormatRecord* gif = IEFindFormatByType(2);
  SetFilter(String("JPEG Bitmap (JPG)|*.jpg") +
            (gif != nullptr && gif->WriteProc != nullptr ? "|CompuServe Bitmap (GIF)|*.gif" : "") +
            "|TIFF Bitmap (TIF)|*.tif|PaintBrush (PCX)|*.pcx|Portable Network Graphics (PNG)|*.png"
            "|Windows Bitmap (BMP)|*.bmp|OS/2 Bitmap (BMP)|*.bmp|Targa Bitmap (TGA)|*.tga"
            "|Portable PixMap (PXM)|*.pxm|Portable PixMap (PPM)|*.ppm|Portable GreyMap (PGM)|*.pgm"
            "|Portable Bitmap (PBM)|*.pbm|JPEG2000 (JP2)|*.jp2|JPEG2000 Code Stream (J2K)|*.j2k"
            "|Multipage PCX (DCX)|*.dcx");
  // The timer starts off. Each 100 ms tick runs UpdateOptionsSummary, which re-reads the live name
  // box, so a typed name changes the summary without any change of type. Execute stops the timer
  // when the dialog ends.
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(100);
  FTimer->SetOnTimer([this](TObject*) { UpdateOptionsSummary(); });
  // The Options button and the summary panel both open the current format's options form.
  AdvancedButton()->OnClick = [this](TObject* s) { AdvancedClick(s); };
  ParaPanel()->OnClick = [this](TObject* s) { AdvancedClick(s); };
}

TSaveImgDialog::~TSaveImgDialog() = default;

// Only the two I/O components and the two views are accepted. Anything else, null included, leaves
// the current attachment as it was.
void TSaveImgDialog::SetAttachedImgIO(TComponent* Value) {
  if (dynamic_cast<TImgIO*>(Value) == nullptr && dynamic_cast<TImgMIO*>(Value) == nullptr &&
      dynamic_cast<TImgMView*>(Value) == nullptr && dynamic_cast<TImgView*>(Value) == nullptr)
    return;
  FAttachedImgIO = Value;
  // Asks for a removal notice, so that Notification can drop the pointer before the component is
  // freed.
  Value->FreeNotification(this);
  // The dialog texts follow the language of a directly attached I/O component; a view keeps the
  // dialog's own language.
  if (auto* io = dynamic_cast<TImgIO*>(Value)) SetMsgLanguage(io->MsgLanguage);
  if (auto* mio = dynamic_cast<TImgMIO*>(Value)) SetMsgLanguage(mio->MsgLanguage);
}

void TSaveImgDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TOpenImgDialog::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FAttachedImgIO) FAttachedImgIO = nullptr;
}

// Finds the single-image I/O behind the attachment, whether it is attached directly or through a
// single-image view. Any other attachment gives null.
TImgIO* TSaveImgDialog::AttachedIO() const {
  if (auto* io = dynamic_cast<TImgIO*>(FAttachedImgIO)) return io;
  if (auto* view = dynamic_cast<TImgView*>(FAttachedImgIO)) return view->GetImageIO();
  return nullptr;
}

TImgMIO* TSaveImgDialog::AttachedMIO() const {
  if (auto* mio = dynamic_cast<TImgMIO*>(FAttachedImgIO)) return mio;
  if (auto* view = dynamic_cast<TImgMView*>(FAttachedImgIO)) return view->GetImageMIO();
  return nullptr;
}

// A multi-image source gives every frame's record: its Options spread frame
// 0's choices to all of them, so Cancel must give each its own back.
std::vector<TIOParamsVals*> TSaveImgDialog::AttachedRecords() const {
  // The order matters: on Cancel, Execute pairs its snapshots in FSaved with these records by
  // index.
  std::vector<TIOParamsVals*> records;
  if (TImgIO* io = AttachedIO()) records.push_back(&io->Params());
  if (TImgMIO* mio = AttachedMIO())
    for (int32_t i = 0; i < mio->GetParamsCount(); ++i) records.push_back(mio->GetParams(i));
  return records;
}

// ================================================================================
// Execute
// ================================================================================

bool TSaveImgDialog::Execute(HWND ParentWnd) {
  // The preview option picks one of the two dialog templates and also sets whether the preview
  // check is visible.
  const bool preview = FExOptions.Contains(TIESaveDlgOpt::sdShowPreview);
  FPreviewEnabled = preview;
  SetTemplate(preview ? IDD_IETEMPLATE : IDD_IETEMPLATE1);
  // With AutoSetFilter on, the constructor's fixed list is replaced by one built from the writable
  // formats of the registry.
  if (AutoSetFilter()) SetFilter(BuildFilter(true));
  SetControlTexts();
  const bool advanced = FExOptions.Contains(TIESaveDlgOpt::sdShowAdvanced);
  AdvancedButton()->SetVisible(advanced);
  ParaPanel()->SetVisible(advanced);
  // Only a directly attached TImgIO gets the full options forms; for a view this flag is left as
  // it is.
  if (TImgIO* io = dynamic_cast<TImgIO*>(FAttachedImgIO)) io->SimplifiedParamsDialogs = false;
  PlaceOptionControls();
  PreviewCheck()->SetVisible(preview);

  TImgMIO* mio = AttachedMIO();
  // A multi-image source with no frames ends the call at once, with no dialog and no snapshot, and
  // returns false.
  if (mio != nullptr && mio->GetParamsCount() == 0) return false;
  // Every record is copied before the dialog runs, so that changes made through Options can be
  // undone on Cancel.
  FSaved.clear();
  for (TIOParamsVals* r : AttachedRecords()) {
    FSaved.push_back(std::make_unique<TIOParamsVals>());
    FSaved.back()->Assign(r);
  }
  // Sets the summary and the button state for the starting name and type before the window shows.
  UpdateOptionsSummary();
  bool ok = false;
  // The dialog's loop may free this component.
  const TComponentRef<TSaveImgDialog> self = this;
  {
    // Stops the timer however the dialog ends, but only while this object still exists.
    auto stop = ScopeExit([this, &self] {
      if (self) FTimer->SetEnabled(false);
    });
    ok = RunFileDialog(true, ParentWnd);
  }
  // If the component was freed inside the dialog's loop, its members must not be touched, so the
  // call returns false at once.
  if (!self) return false;
  const std::vector<TIOParamsVals*> records = AttachedRecords();
  // On Cancel each record gets its snapshot back, in order. Bounding by both sizes keeps a changed
  // frame count from indexing past either list.
  if (!ok)
    for (size_t i = 0; i < records.size() && i < FSaved.size(); ++i) records[i]->Assign(FSaved[i].get());
  FSaved.clear();
  // On OK, a name without an extension takes the chosen type's: "report" with "*.tif" becomes
  // "report.tif".
  if (ok && ExtractFileExt(FileName()).empty())
    SetFileName(FileName() + IEPatternExtension(IEFilterPattern(Filter(), FilterIndex())));
  return ok;
}

// The button sits where the places bar leaves room; the panel left of it.
void TSaveImgDialog::PlaceOptionControls() {
  // With the places bar the panel spans x 195–440 and the button starts at 474. Without it the
  // panel spans 74–319 and the button starts at 333.
  AdvancedButton()->SetBounds(ShowPlacesBar() ? 474 : 333, 0, 75, 23);
  ParaPanel()->SetBounds(ShowPlacesBar() ? 195 : 74, 0, 245, 23);
}

// ================================================================================
// Summary, format, Options
// ================================================================================

String TSaveImgDialog::CurrentPattern() const { return IEFilterPattern(Filter(), FilterIndex()); }

// Finds the format from the name: the live edit box while the window exists, else FileName(). The
// name's extension is tried first, then DefaultExt if the name has no extension. If neither finds
// a record, the text after the last dot of the type's pattern is used, so "*.png" gives "png". No
// record gives empty pages and type 0.
void TSaveImgDialog::CurrentFormat(TIEPreviewPages& Pages, int32_t& FileType) const {
  String name = FileName();
  if (Handle() != nullptr) name = GetDlgItemTextString(GetParent(Handle()), edt1);
  const TIEFormatRecord* entry = nullptr;
  const String ext = ExtractFileExt(name);
  if (!ext.empty()) entry = IEFindFormatByExtension(ext);
  if (ext.empty() && !DefaultExt().empty()) entry = IEFindFormatByExtension(DefaultExt());
  const String pattern = CurrentPattern();
  if (entry == nullptr && !pattern.empty() && pattern.rfind('.') != String::npos)
    entry = IEFindFormatByExtension(pattern.substr(pattern.rfind('.') + 1));
  Pages = entry != nullptr ? entry->OptionsPages : TIEPreviewPages{};
  FileType = entry != nullptr ? entry->FileType : 0;
}

void TSaveImgDialog::UpdateOptionsSummary() {
  TIEPreviewPages pages;
  int32_t type = 0;
  CurrentFormat(pages, type);
  TImgIO* io = dynamic_cast<TImgIO*>(FAttachedImgIO);
  // The chosen type is written into a directly attached I/O's record, so the summary and the
  // options form use it. Cancel undoes this through the snapshots.
  if (io != nullptr) io->Params().FileType = type;
  // The button follows whether the format has option pages. The panel is enabled only when there
  // is a summary, and only a directly attached TImgIO gets one.
  AdvancedButton()->SetEnabled(!pages.Empty());
  const String text = io != nullptr ? IESaveOptionsSummary(io->Params(), type) : String();
  ParaPanel()->SetCaption(text);
  ParaPanel()->SetEnabled(!text.empty());
}

void TSaveImgDialog::AdvancedClick(TObject*) {
  TIEPreviewPages pages;
  int32_t type = 0;
  CurrentFormat(pages, type);
  // A format without option pages opens nothing.
  if (pages.Empty()) return;
  // A single-image source, direct or through a view, is tried before a multi-image one.
  if (TImgIO* io = AttachedIO()) {
    io->Params().FileType = type;
    io->DoPreviews(pages);
  } else if (TImgMIO* mio = AttachedMIO()) {
    mio->DoPreviews(-1, pages);
  }
}

void TSaveImgDialog::SetExtensionFromType() {
  // Needs the live window, because the name is read from the edit box and written back to it.
  if (Handle() == nullptr) return;
  HWND dialog = GetParent(Handle());
  String name = GetDlgItemTextString(dialog, edt1);
  const String ext = IEPatternExtension(CurrentPattern());
  // An empty box stays empty: a bare extension is no name.
  if (name.empty() || ext.empty()) return;
  const size_t dot = name.rfind('.');
  // Drops the old extension, counting only a dot after the last '/', so a dotted folder in a typed
  // path is kept. "a.jpg" with ".bmp" becomes "a.bmp".
  if (dot != String::npos && name.find('/', dot) == String::npos) name.erase(dot);
  CommDlg_OpenSave_SetControlText(dialog, edt1, name + ext);
}

void TSaveImgDialog::DoTypeChange() {
  // Renaming comes first because CurrentFormat prefers the name's extension; with the old one
  // still in the box, the summary would describe the old format.
  SetExtensionFromType();
  UpdateOptionsSummary();
  TOpenImgDialog::DoTypeChange();
}
