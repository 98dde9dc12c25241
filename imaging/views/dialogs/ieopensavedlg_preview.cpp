// TOpenImgDialog: the preview of the selected file, its information lines,
// playing the frames and the full-size preview window.
#include <filesystem>

#include "imaging/io/contract/ieformatcode.h"
#include "imaging/io/contract/ieparams.h"
#include "imaging/io/core/iecounts.h"
#include "imaging/io/core/iedetect.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/ieimgmio.h"
#include "imaging/views/dialogs/ieopensavedlg.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/headless.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"

namespace {

// The extensions the preview loads (the portable maps by all their
// extensions); others show their information only.
bool PreviewLoads(const String& Ext) {
  // Each extension is closed by a "." and the lookup adds one to the upper-cased extension, so
  // ".TIF" matches only the entry ".TIF." and never the start of ".TIFF.". For example, ".tiff"
  // becomes ".TIFF." and is found.
  static const String kExtensions =
      ".JPG.JPE.JPEG.BMP.GIF.TIF.TIFF.CUR.ICO.PNG.PCX.JP2.J2K.TGA.PPM.PGM.PBM.PXM.WMF.PSD.";
  const String e = UpperCase(Ext);
  // Only a single-dot extension is looked up, so a string such as ".JPG.BMP" can't match across
  // two entries. An empty extension, or a lone ".", is rejected.
  return e.size() > 1 && e.find('.', 1) == String::npos && kExtensions.find(e + ".") != String::npos;
}

// The caller passes an extension that is already lower case and includes its dot.
bool IsMediaExtension(const String& LowerExt) {
  return LowerExt == ".mpg" || LowerExt == ".mpeg" || LowerExt == ".wmv";
}

// GIF counts as readable only when the format registry has a row for fcGIF that carries a read
// procedure.
bool GIFReadable() {
  const TIEFormatRecord* row = IEFindFormatByType(fcGIF);
  return row != nullptr && row->ReadProc != nullptr;
}

// The size of an existing regular file in 64 bits, or -1.
int64_t ReadableFileSize(const String& Path) {
  // The error_code overloads keep the call from throwing. A folder, a missing path or a failed
  // size query gives -1, which DoSelectionChange treats as no picture.
  std::error_code ec;
  if (Path.empty() || !std::filesystem::is_regular_file(Path, ec)) return -1;
  const uintmax_t size = std::filesystem::file_size(Path, ec);
  return ec ? -1 : int64_t(size);
}

String MemoryText(int64_t Bytes) {
  // This is truncating division with no separators, unlike IEFileSizeText: 1500 bytes gives "1 KB"
  // and 1023 gives "1023 byte".
  return Bytes >= 1024 ? std::to_string(Bytes / 1024) + " KB" : std::to_string(Bytes) + " byte";
}

}  // namespace

// ================================================================================
// Selection change
// ================================================================================

void TOpenImgDialog::DoSelectionChange() {
  // FBusy is held for the whole load. A selection change raised while a preview is loading
  // therefore skips the preview, but OnSelectionChange still fires below.
  if (FPreviewEnabled && !FBusy) {
    auto busy = FlagScope(FBusy);
    const String path = GetFileName();
    FFileSize = ReadableFileSize(path);
    bool valid = FFileSize >= 0;
    // EHeadlessHang is rethrown so it isn't mistaken for a failed load. Any other std::exception
    // only clears the preview.
    try {
      if (valid) LoadPreview(path, valid);
    } catch (const EHeadlessHang&) {
      throw;
    } catch (const std::exception&) {
      valid = false;
    }
    if (!valid) ClearPreview();
  }
  FireEvent(OnSelectionChange, this);
}

// This resets both views, the two buttons and the progress bar to the state of "no file".
void TOpenImgDialog::ClearPreview() {
  ShowImageInfo(nullptr);
  FImgMView->SetPlaying(false);
  FImgMView->Clear();
  FImgView->ClearImage();
  FPreviewButton->SetEnabled(false);
  FPlayButton->SetDown(false);
  FPlayButton->SetEnabled(false);
  FProgressBar->SetVisible(false);
}

void TOpenImgDialog::LoadPreview(const String& Path, bool& Valid) {
  // With the preview unchecked, only the header is read and Valid keeps the caller's true.
  if (!FPreviewCheck->Checked()) {
    ShowHeaderOnly(Path);
    return;
  }
  // Screen may be null. The saved cursor is restored by the scope guard, even when a load throws.
  TCursor savedCursor = Screen != nullptr ? Screen->Cursor() : crDefault;
  if (Screen != nullptr) Screen->SetCursor(crHourGlass);
  auto restoreCursor = ScopeExit([savedCursor] {
    if (Screen != nullptr) Screen->SetCursor(savedCursor);
  });
  // Both views are emptied first, because the file type decides which of the two is shown.
  FImgView->SetBackground(clWhite);
  FImgMView->SetBackground(clWhite);
  FImgMView->SetPlaying(false);
  FImgMView->Clear();
  FImgView->ClearImage();
  FPlayButton->SetDown(false);
  const int32_t type = IEDetectFileFormat(Path);
  // Which view is used depends on FramesWanted. A false result from either branch makes
  // DoSelectionChange clear the preview.
  Valid = FramesWanted(Path, type) ? ShowFrames(Path, type) : ShowSinglePicture(Path, type);
  // The bar is hidden whatever percentage LoaderProgress last reported.
  FProgressBar->SetVisible(false);
  AutoFitPreview();
}

bool TOpenImgDialog::FramesWanted(const String& Path, int32_t FileType) const {
  if (!FShowAllFrames) return false;
  const String ext = LowerCase(ExtractFileExt(Path));
  switch (FileType) {
    case fcAVI:
    case fcDCX: return true;
    case fcGIF: return GIFReadable() && IECountGIFFrames(Path) > 1;
    case fcTIFF: return IECountTIFFPages(Path) > 1;
    default: return IsMediaExtension(ext);
  }
}

bool TOpenImgDialog::ShowFrames(const String& Path, int32_t FileType) {
  RestoreThumbnailSize();
  FPlayButton->SetEnabled(true);
  FImgMView->SetVisible(true);
  FImgView->SetVisible(false);
  MoveProgressBar(FImgMView);
  TImgMIO* mio = FImgMView->GetImageMIO();
  mio->AutoAdjustDPI = FAutoAdjustDPI;
  mio->FilteredAdjustDPI = FFilteredAdjustDPI;
  const String ext = LowerCase(ExtractFileExt(Path));
  // Video frames come from the media readers, which the view asks itself.
  if (PreviewLoads(ext) || FileType == fcAVI || IsMediaExtension(ext)) FImgMView->LoadFromFileOnDemand(Path);
  FFrameCount = FImgMView->GetImageCount();
  FPreviewButton->SetEnabled(true);
  if (FFrameCount == 0) {
    ShowHeaderOnly(Path);
    return true;
  }
  // The first frame's record is filled once its picture is in.
  if (!FImgMView->LoadImageNow(0)) return false;
  FImgMView->SetSelectedImage(0);
  ShowImageInfo(mio->GetParams(0));
  // Auto-play presses the button and then runs its handler, as a user's click would.
  if (FAlwaysAnimate && (ext == ".avi" || (ext == ".gif" && GIFReadable()))) {
    FPlayButton->SetDown(true);
    PlayButtonClick(FPlayButton);
  }
  return true;
}

bool TOpenImgDialog::ShowSinglePicture(const String& Path, int32_t FileType) {
  FPlayButton->SetEnabled(false);
  FImgView->SetVisible(true);
  FImgMView->SetVisible(false);
  MoveProgressBar(FImgView);
  TImgIO* io = FImgView->GetImageIO();
  TIOParamsVals& p = io->Params();
  // The load is requested at the view's client size, with automatic JPEG scaling and
  // thumbnail-only set. ShowImageInfo therefore reads the JPEG's original size instead of Width
  // and Height.
  p.Width = FImgView->ClientWidth();
  p.Height = FImgView->ClientHeight();
  p.JPEGScale = TIEJPEGScale::jsAuto;
  p.SetThumbnailOnly(true);
  io->AutoAdjustDPI = FAutoAdjustDPI;
  io->FilteredAdjustDPI = FFilteredAdjustDPI;
  const String ext = LowerCase(ExtractFileExt(Path));
  // A file the preview can't load still counts as valid and shows its header information.
  if (!PreviewLoads(ext)) {
    ShowHeaderOnly(Path);
    return true;
  }
  io->LoadFromFileByContent(Path);
  if (io->AbortFlag) return false;
  // This frame count only feeds the information line. ICO is counted here although FramesWanted
  // never sends it to the thumbnail view.
  switch (FileType) {
    case fcAVI: FFrameCount = p.AVIFrameCount; break;
    case fcGIF: FFrameCount = IECountGIFFrames(Path); break;
    case fcTIFF: FFrameCount = IECountTIFFPages(Path); break;
    case fcICO: FFrameCount = IECountICOImages(Path); break;
    case fcDCX: FFrameCount = IECountDCXPages(Path); break;
    default: FFrameCount = 1;
  }
  // An empty view clears the information lines, yet the result stays true.
  ShowImageInfo(FImgView->IsEmpty() ? nullptr : &p);
  FPreviewButton->SetEnabled(true);
  return true;
}

// The header alone: for an unchecked preview, and for files whose pictures
// the preview does not load.
void TOpenImgDialog::ShowHeaderOnly(const String& Path) {
  // Only the parameters are read. A FileType of 0, or an aborted read, clears the lines.
  TImgIO* io = FImgView->GetImageIO();
  io->ReadParamsFromFile(Path);
  const int32_t type = io->Params().FileType;
  FFrameCount = type == fcDCX ? IECountDCXPages(Path) : 1;
  ShowImageInfo(type != 0 && !io->AbortFlag ? &io->Params() : nullptr);
}

void TOpenImgDialog::MoveProgressBar(TWinControl* View) {
  // The bar is reparented into the view that is visible and restarted at 0.
  FProgressBar->SetParent(View);
  FProgressBar->SetPosition(0);
}

void TOpenImgDialog::LoaderProgress(TObject*, int32_t Percent) {
  FProgressBar->SetPosition(Percent);
  // The bar disappears once a load reports 100 percent.
  FProgressBar->SetVisible(Percent < 100);
}

void TOpenImgDialog::AutoFitPreview() {
  TIEBitmap* b = FImgView->GetIEBitmap();
  // A picture larger than the client area on either axis is fitted. Otherwise it is shown at 100%:
  // an 800x600 picture in a 300x200 view is fitted.
  if (b->Width() > FImgView->ClientWidth() || b->Height() > FImgView->ClientHeight())
    FImgView->FitToWindow();
  else
    FImgView->SetZoom(100);
}

// ================================================================================
// Information lines
// ================================================================================

void TOpenImgDialog::ShowImageInfo(const TIOParamsVals* Params) {
  // A nil record empties all five labels.
  if (Params == nullptr) {
    for (TLabel* l : FPicLabels) l->SetCaption(String());
    for (TLabel* l : FInfoLabels) l->SetCaption(String());
    return;
  }
  // JPEG uses its original dimensions, because the preview may have loaded a scaled-down picture.
  const bool jpeg = Params->FileType == fcJPEG;
  const int64_t w = jpeg ? Params->JPEGOriginalWidth : Params->Width;
  const int64_t h = jpeg ? Params->JPEGOriginalHeight : Params->Height;
  String size = std::to_string(w) + " x " + std::to_string(h) + " pixel";
  if (FFrameCount > 1) size += " , " + std::to_string(FFrameCount) + " frames";
  FPicLabels[0]->SetCaption(size);
  const int32_t bits = Params->SamplesPerPixel * Params->BitsPerSample;
  FPicLabels[1]->SetCaption(IEColorCountText(Params->SamplesPerPixel, Params->BitsPerSample) + " Colors (" +
                            std::to_string(bits) + " bit)");
  FPicLabels[2]->SetCaption(std::to_string(Params->DpiX) + " x " + std::to_string(Params->DpiY) + " dpi");
  // The memory estimate assumes 1 bit per pixel for bilevel images and 24 bits for every other
  // layout, with each row padded to a multiple of 32 bits. For 1000x10 at 24 bits, (24000+31)/32*4
  // = 3000 bytes per row; times 10 rows gives 30000, shown as "29 KB".
  const int64_t b = Params->SamplesPerPixel == 1 && Params->BitsPerSample == 1 ? 1 : 24;
  const int64_t mem = (w * b + 31) / 32 * 4 * h;
  FInfoLabels[0]->SetCaption("File: " + IEFileSizeText(FFileSize) + "   Mem: " + MemoryText(mem));
  String description;
  IEFormatDescription(*Params, description);
  FInfoLabels[1]->SetCaption(description);
}

// ================================================================================
// Handlers of the child controls
// ================================================================================

void TOpenImgDialog::PreviewCheckClick(TObject*) {
  // Checking the box again reruns the whole selection path, which also fires OnSelectionChange.
  if (FPreviewCheck->Checked()) {
    DoSelectionChange();
    return;
  }
  // Unchecking leaves the empty image view showing, at 100%.
  ShowImageInfo(nullptr);
  FImgView->SetBackground(clWhite);
  FImgView->ClearImage();
  FImgView->SetZoom(100);
  FImgMView->SetBackground(clWhite);
  FImgMView->SetPlaying(false);
  FImgMView->Clear();
  FImgMView->SetVisible(false);
  FImgView->SetVisible(true);
  FPreviewButton->SetEnabled(false);
}

void TOpenImgDialog::ThumbnailSelect(TObject*, int32_t Index) {
  // A negative index falls back to frame 0. The lines are updated only when that frame's record
  // exists and has a file type.
  FFrameIndex = Index < 0 ? 0 : Index;
  TImgMIO* mio = FImgMView->GetImageMIO();
  if (FFrameIndex < mio->GetParamsCount() && mio->GetParams(FFrameIndex)->FileType != 0)
    ShowImageInfo(mio->GetParams(FFrameIndex));
}

void TOpenImgDialog::RestoreThumbnailSize() {
  // This is the default thumbnail geometry, used by ShowFrames and restored when playing stops.
  FImgMView->SetThumbWidth(100);
  FImgMView->SetThumbHeight(109);
  FImgMView->SetHorizBorder(4);
  FImgMView->SetVertBorder(4);
}

void TOpenImgDialog::PlayButtonClick(TObject*) {
  const bool play = FPlayButton->Down();
  if (play) {
    // Each frame fills the view while playing.
    FImgMView->SetThumbWidth(FImgMView->Width() - 2 * GetSystemMetrics(SM_CXEDGE));
    FImgMView->SetThumbHeight(FImgMView->Height() - 2 * GetSystemMetrics(SM_CYEDGE));
    FImgMView->SetHorizBorder(0);
    FImgMView->SetVertBorder(0);
  } else {
    RestoreThumbnailSize();
  }
  FImgMView->SetPlaying(play);
  // The full-size preview is unavailable while frames play.
  FPreviewButton->SetEnabled(!play);
}

void TOpenImgDialog::PreviewButtonClick(TObject*) {
  // A click on the disabled button is ignored.
  if (FPreviewButton->Enabled()) ShowFullSizePreview();
}

// ================================================================================
// Full-size preview
// ================================================================================

namespace {

// The sizeable tool window "PreviewForm" with its view "ImgView", closing on Esc.
std::unique_ptr<TForm> MakePreviewForm(const String& Caption, TImgView*& View) {
  // The form is owned by the returned pointer and the view by the form. The Esc handler captures
  // the raw form pointer, which stays valid for as long as the form lives.
  auto form = std::make_unique<TForm>(nullptr);
  form->SetName("PreviewForm");
  form->SetBorderStyle(TBorderStyle::bsSizeToolWin);
  form->SetCaption(Caption);
  form->SetPosition(TPosition::poScreenCenter);
  // KeyPreview lets the form receive Esc before the focused view does.
  form->SetKeyPreview(true);
  TForm* f = form.get();
  form->OnKeyDown = [f](TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_ESCAPE) f->Close();
  };
  View = new TImgView(f);
  View->SetName("ImgView");
  View->SetParent(f);
  View->SetAlign(TAlign::alClient);
  View->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miZoom, TIEMouseInteractItems::miScroll});
  View->SetBackgroundStyle(TIEBackgroundStyle::iebsChessboard);
  View->SetBackground(clWhite);
  View->SetEnableAlphaChannel(true);
  View->SetCenter(true);
  View->SetScrollBars(TScrollStyle::ssBoth);
  return form;
}

}  // namespace

void TOpenImgDialog::ShowFullSizePreview() {
  TImgView* view = nullptr;
  std::unique_ptr<TForm> form = MakePreviewForm(GetFileName(), view);
  TIEBitmap* picture = view->GetIEBitmap();
  // When the thumbnail view is visible, its selected frame is copied and the frame's bitmap
  // released after the copy. With no selection the window opens empty.
  if (FImgMView->Visible()) {
    const int32_t sel = FImgMView->SelectedIndex();
    if (TIEBitmap* b = sel >= 0 ? FImgMView->GetImageBitmap(sel) : nullptr) {
      picture->Assign(b);
      FImgMView->ReleaseImageBitmap(b, false);
    }
  } else {
    picture->Assign(FImgView->GetIEBitmap());
  }
  view->Update();
  // Without a Screen, the size is computed for a 1024x768 screen.
  const TSize screen{Screen != nullptr ? Screen->Width() : 1024, Screen != nullptr ? Screen->Height() : 768};
  const TSize client = IEPreviewClientSize(TSize{picture->Width(), picture->Height()}, screen);
  form->SetClientWidth(client.cx);
  form->SetClientHeight(client.cy);
  // The form is destroyed when this method returns, after the modal loop ends.
  form->ShowModal();
}
