// TfIOPreviews: the live preview (encoding into memory with the active
// page's values, decoding into the result view), its scheduling, the size
// texts and the progress bar; hold-to-compare and the full-screen comparison.
#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/io/core/iedetect.h"
#include "imaging/io/metadata/exifreader.h"
#include "imaging/views/dialogs/iefullpreview.h"
#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/comctrls_tabs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/speedctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"

// Builds the encoded-result preview for the format-options dialog. A change schedules UpdateTimer,
// whose tick runs UpdatePreview; under an hourglass cursor that calls ComputePreview, which writes
// the active page's values into the opener's record, encodes the picture into memory in that
// page's format, restores the record and decodes the bytes into Img2, setting the result size.
// Img1Progress maps the codecs' progress onto one bar, split into halves for JPEG and JPEG 2000.
// Holding BntOverPreview lays Img3, sharing Img2's bitmap, over the original. The full-screen
// window comes from IEFullPreviewWindowFactory, and when that is null no window opens.
TIEFullPreviewFactory IEFullPreviewWindowFactory;

namespace {

// One entry per tab page that ComputePreview can encode; SaveAs and LoadAs dispatch on it to the
// matching stream method of the I/O component.
enum class TPreviewCodec { JPEG, J2000, TIFF, GIF, BMP, PCX, PNG, TGA };

void SaveAs(TPreviewCodec Codec, TImgIO* IO, TStream* Stream) {
  switch (Codec) {
    case TPreviewCodec::JPEG: IO->SaveJPEGStream(Stream); break;
    case TPreviewCodec::J2000: IO->SaveJ2KStream(Stream); break;
    case TPreviewCodec::TIFF: IO->SaveTIFFStream(Stream); break;
    case TPreviewCodec::GIF: IO->SaveGIFStream(Stream); break;
    case TPreviewCodec::BMP: IO->SaveBMPStream(Stream); break;
    case TPreviewCodec::PCX: IO->SavePCXStream(Stream); break;
    case TPreviewCodec::PNG: IO->SavePNGStream(Stream); break;
    case TPreviewCodec::TGA: IO->SaveTGAStream(Stream); break;
  }
}

void LoadAs(TPreviewCodec Codec, TImgIO* IO, TStream* Stream) {
  switch (Codec) {
    case TPreviewCodec::JPEG: IO->LoadJPEGStream(Stream); break;
    case TPreviewCodec::J2000: IO->LoadJ2KStream(Stream); break;
    case TPreviewCodec::TIFF: IO->LoadTIFFStream(Stream); break;
    case TPreviewCodec::GIF: IO->LoadGIFStream(Stream); break;
    case TPreviewCodec::BMP: IO->LoadBMPStream(Stream); break;
    case TPreviewCodec::PCX: IO->LoadPCXStream(Stream); break;
    case TPreviewCodec::PNG: IO->LoadPNGStream(Stream); break;
    case TPreviewCodec::TGA: IO->LoadTGAStream(Stream); break;
  }
}

// Bytes of a 24-bit picture of the bitmap, rows padded to 32 bits.
int64_t TrueColorSize(TIEBitmap* Bitmap) {
  // Example: a 64×48 picture gives (1536 + 31) / 32 * 4 = 192 bytes a row and 9216 in all. The
  // stream is presized to this and later trimmed to what the encoder wrote.
  const int64_t row = (int64_t(Bitmap->Width()) * 24 + 31) / 32 * 4;
  return row * Bitmap->Height();
}

}  // namespace

// ================================================================================
// Sizes
// ================================================================================

String TfIOPreviews::FormatFileSize(int64_t Size) {
  // Kilobytes are rounded up: 10240 gives 10 KB and 10241 gives 11 KB. Sizes of 0 and below fall
  // through to N/A.
  if (Size >= 10240) return FormatFloat("#,##0", std::ceil(double(Size) / 1024)) + " KB";
  if (Size >= 1) return FormatFloat("#,##0", double(Size)) + " bytes";
  return "N/A";
}

int64_t TfIOPreviews::GetFileSize(const String& FileName) {
  TSearchRec sr;
  // FindFirst answers 0 when a match is found; FindClose runs on the search record in both cases.
  const int64_t size = FindFirst(FileName, faAnyFile, sr) == 0 ? sr.Size : -1;
  FindClose(sr);
  return size;
}

// ================================================================================
// Scheduling
// ================================================================================

void TfIOPreviews::SchedulePreview(bool Changed, bool Slow) {
  // Cancelling first makes every change restart the wait, so a burst of changes closer together
  // than the interval gives a single preview. Changed false only cancels.
  CancelPreview();
  if (!Changed) return;
  UpdateTimer->SetInterval(Slow ? 1000 : 50);
  UpdateTimer->SetEnabled(true);
}

// The interval goes back to 0 too: a cancelled update is no longer pending.
void TfIOPreviews::CancelPreview() {
  UpdateTimer->SetEnabled(false);
  UpdateTimer->SetInterval(0);
}

bool TfIOPreviews::PreviewPending() const { return UpdateTimer->Interval() != 0; }

// A tick while the dialog is hidden only drops the pending update.
void TfIOPreviews::UpdateTimerTimer(TObject*) {
  if (Visible())
    UpdatePreview();
  else
    CancelPreview();
}

void TfIOPreviews::Img1Progress(TObject*, int32_t Per) {
  // The codec's percentage is divided and then offset. In the decoding half of a two-phase preview
  // (base 50, divisor 2), Per 40 gives 70, and Per 300 gives 200, which is clamped to 100.
  ProgressBar1->SetPosition(std::clamp(int32_t(Trunc(double(Per) / FProgressDivisor)) + FProgressBase, 0, 100));
  ProgressBar1->Repaint();
}

// ================================================================================
// The preview
// ================================================================================

void TfIOPreviews::UpdatePreview() {
  // No preview is computed until FArmed is set. Cancelling here also keeps a pending tick from
  // repeating the work about to be done.
  if (!FArmed) return;
  CancelPreview();
  const TCursor savedCursor = Screen != nullptr ? Screen->Cursor() : crDefault;
  if (Screen != nullptr) Screen->SetCursor(crHourGlass);
  // Runs however ComputePreview ends: the bar returns to 0, the saved cursor comes back, and the
  // dialog is brought to the front again when it has a window handle.
  auto done = ScopeExit([this, savedCursor] {
    ProgressBar1->SetPosition(0);
    if (Screen != nullptr) Screen->SetCursor(savedCursor);
    if (HandleAllocated()) SetForegroundWindow(Handle());
  });
  try {
    ComputePreview();
  } catch (const Exception&) {
    // The result view keeps what it showed.
  }
}

void TfIOPreviews::ComputePreview() {
  TTabSheet* page = PageControl1->ActivePage();
  const std::pair<TTabSheet*, TPreviewCodec> codecs[] = {
      {TabSheetJPEG1, TPreviewCodec::JPEG}, {TabSheetJ20001, TPreviewCodec::J2000},
      {TabSheetTIFF1, TPreviewCodec::TIFF}, {TabSheetGIF1, TPreviewCodec::GIF},
      {TabSheetBMP1, TPreviewCodec::BMP},   {TabSheetPCX1, TPreviewCodec::PCX},
      {TabSheetPNG1, TPreviewCodec::PNG},   {TabSheetTGA1, TPreviewCodec::TGA}};
  const auto found = std::find_if(std::begin(codecs), std::end(codecs), [page](auto& c) { return c.first == page; });
  // An active page that is none of the eight, or no active page, gives no preview and leaves the
  // size caption as it was.
  if (found == std::end(codecs)) return;
  const TPreviewCodec codec = found->second;
  const bool twoPhases = codec == TPreviewCodec::JPEG || codec == TPreviewCodec::J2000;

  TMemoryStream encoded;
  encoded.SetSize(TrueColorSize(Img1->GetIEBitmap()));
  encoded.SetPosition(0);
  Img1->GetImageIO()->SetMonoConversion(FMonoConversion);
  FProgressBase = 0;
  FProgressDivisor = twoPhases ? 2 : 1;
  // Encoding goes through the opener's view when one is attached, so its record is the one used.
  // That record is copied into OriginalIOParam before the page's values overwrite it.
  TImgView* source = FSourceView != nullptr ? FSourceView : Img1;
  TImgIO* encoder = source->GetImageIO();
  TIOParamsVals& record = encoder->Params();
  OriginalIOParam->Params().Assign(&record);
  String original;  // the JPEG whose leading segments the result takes over
  {
    // The opener's record is given back however the encoding ends.
    auto restore = ScopeExit([&] { record.Assign(&OriginalIOParam->Params()); });
    // The active page's edited values go into the record itself, because the encoder reads its
    // options from there.
    WritePage(record);
    // For a JPEG record opened from a JPEG file that has EXIF, the encoder is told to write no
    // metadata. Instead, the original file's leading segments are merged in front after encoding.
    if (codec == TPreviewCodec::JPEG && record.HasEXIFData && FileExists(record.FileName) &&
        IEDetectFileFormat(record.FileName) == fcJPEG) {
      original = record.FileName;
      record.ResetMetadata();
      record.HasEXIFData = false;
    }
    try {
      SaveAs(codec, encoder, &encoded);
    } catch (const Exception&) {
      // What was written is measured and shown.
    }
    // The stream was presized, so trimming it to the write position makes Size the encoded length,
    // also when encoding stopped partway.
    encoded.SetSize(encoded.Position());
  }
  FResultSize = encoded.Size();
  encoded.SetPosition(0);
  // Decoding fills the upper half of the bar for JPEG and JPEG 2000.
  if (twoPhases) FProgressBase = 50;
  TMemoryStream merged;
  TStream* shown = &encoded;
  if (!original.empty()) {
    TimgData data;
    // When reading or merging fails, the plain encoding is shown and measured. The encoded stream
    // is rewound in both cases, because the merge reads from it.
    if (data.ReadFromFile(original) && data.MergeSegmentsIntoStream(&encoded, &merged)) {
      FResultSize = merged.Size();
      shown = &merged;
    }
    encoded.SetPosition(0);
  }
  // An empty result is not decoded, and Img2 keeps its previous picture.
  if (shown->Size() > 0) {
    try {
      LoadAs(codec, Img2->GetImageIO(), shown);
    } catch (const Exception&) {
      // The result view keeps what it showed.
    }
  }
  // The record has been restored by this point, so this is the opener's image count: a TIFF record
  // holding more than one image shows N/A instead of a size.
  const bool pages = codec == TPreviewCodec::TIFF && record.TIFFImageCount > 1;
  SizeAfter->SetCaption(pages ? String("N/A") : FormatFileSize(FResultSize));
}

// ================================================================================
// Hold to compare
// ================================================================================

void TfIOPreviews::BntOverPreviewMouseDown(TObject*, TMouseButton) {
  try {
    // A change still waiting on the timer is computed now, so the overlay reflects the current
    // values.
    if (PreviewPending()) UpdatePreview();
    // Img3 shares Img2's bitmap and takes its zoom and origin inside one paint lock, so it covers
    // the original pane exactly as the result pane shows it.
    Img3->SetExternalBitmap(Img2->GetIEBitmap());
    Img3->LockPaint();
    Img3->SetZoom(Img2->Zoom());
    Img3->SetViewOrigin(Img2->ViewOriginX(), Img2->ViewOriginY());
    Img3->UnlockPaint();
    Img3->SetVisible(true);
    Img3->BringToFront();
    BntOverPreview->SetShowHint(false);
    Label1->SetCaption(Label2->Caption());
  } catch (const Exception&) {
    // The left pane keeps the original.
  }
}

void TfIOPreviews::BntOverPreviewMouseUp(TObject*, TMouseButton) {
  Img3->SetVisible(false);
  Label1->SetCaption(FBeforeCaption);
}

// ================================================================================
// Full-screen comparison
// ================================================================================

void TfIOPreviews::EnableSpeedButtons(bool Value) {
  for (TSpeedButton* b : {BntOverPreview, BntOriginalSize, BestFit, BntZoomIn, BntZoomOut}) b->SetEnabled(Value);
}

void TfIOPreviews::BntLargePreview1Click(TObject*) {
  // Without a registered factory, a double-click does nothing.
  if (!IEFullPreviewWindowFactory) return;
  try {
    ShowFullPreview();
  } catch (const Exception&) {
    // The dialog stays as it was.
  }
}

void TfIOPreviews::ShowFullPreview() {
  if (PreviewPending()) UpdatePreview();
  TIEFullPreviewWindow* preview = IEFullPreviewWindowFactory(this);
  // The factory may decline to build a window.
  if (preview == nullptr) return;
  // Freed here once shown, although the dialog owns it. Its modal loop may
  // free the dialog, and the window with it: each is asked for.
  const TComponentRef<TComponent> form = preview->Form();
  // self and form are component references that read null once their object is freed, and deleting
  // a null Get() does nothing. Restoring the view handlers, the buttons and the 200 ms interaction
  // timer also runs when ShowModal throws.
  auto after = ScopeExit([this, self = TComponentRef<TfIOPreviews>(this), form] {
    if (self) {
      AttachViewChange();
      EnableSpeedButtons(true);
      MouseInteractTimer->SetInterval(200);
    }
    delete form.Get();
  });
  preview->SetCenterX(Img1->ScreenToBitmapX(Img1->GetViewWidth() / 2));
  preview->SetCenterY(Img1->ScreenToBitmapY(Img1->GetViewHeight() / 2));
  preview->SetLeftCaption(FBeforeCaption);
  preview->SetSourceView(Img1);
  preview->SetResultView(Img2);
  // The window starts at the original's zoom, but never below 100.
  preview->SetStartZoom(std::max(Img1->Zoom(), 100.0));
  preview->SetBitmaps(Img1->GetIEBitmap(), Img2->GetIEBitmap());
  preview->SetOldFileSize(FOriginalSize);
  preview->SetNewFileSize(FResultSize);
  // All mouse interaction is removed from the three views while the window shows;
  // MouseInteractTimerTimer gives scrolling back afterwards.
  for (TImgView* v : {Img1, Img2, Img3}) v->SetMouseInteract(TIEMouseInteract{});
  EnableSpeedButtons(false);
  preview->SetHints(TIEFullPreviewHints{BntOriginalSize->Hint(), BestFit->Hint(), BntZoomIn->Hint(), BntZoomOut->Hint(),
                                        BntOverPreview->Hint()});
  preview->SetLabelCaptions(Label1->Caption(), Label2->Caption());
  preview->ShowModal();
}

// Once, 200 ms after the comparison window closed: the click that closed it
// does not start a drag.
void TfIOPreviews::MouseInteractTimerTimer(TObject*) {
  // A zero interval ends the repeat and marks the timer as idle.
  MouseInteractTimer->SetInterval(0);
  for (TImgView* v : {Img1, Img2, Img3}) v->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miScroll});
}
