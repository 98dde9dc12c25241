// TfIOPreviews: the record read into the edited values, the values shown on
// the active page, the control handlers with their coupling rules, the page
// changes, Reset and OK.
#include <algorithm>

#include "imaging/views/dialogs/iopreviews.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/barctrls.h"
#include "platform/vcl/comctrls_tabs.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Colours index of the PNG and TGA pages: black and white, 256, 24-bit.
int32_t ThreeWayColors(int32_t Samples, int32_t Bits) {
  // Any multi-sample record gives 24-bit (2); one sample gives black and white only at 1 bit and
  // 256 colours at every other depth, so a 16-bit gray record gives 1.
  if (Samples != 1) return 2;
  return Bits == 1 ? 0 : 1;
}

// Colours index of the BMP and TIFF lists: black and white, 16, 256, 24-bit.
int32_t FourWayColors(int32_t Samples, int32_t Bits, int32_t Previous) {
  // Single-sample depths map by range, e.g. 3 bits gives 16 colours (1); a depth outside 1 to 8,
  // such as 16, falls through and returns Previous unchanged, which callers use as their own
  // fallback.
  if (Samples != 1) return 3;
  if (Bits == 1) return 0;
  if (Bits >= 2 && Bits <= 4) return 1;
  if (Bits >= 5 && Bits <= 8) return 2;
  return Previous;
}

// A change of the track bar's position that runs none of its handlers.
void SetPositionQuietly(TTrackBar* Bar, int32_t Position) {
  // The handler is detached only around SetPosition and put back after, so the edit handlers can
  // move the bar and then call its handler themselves with the edit as sender.
  TNotifyEvent saved = std::exchange(Bar->OnChange, nullptr);
  Bar->SetPosition(Position);
  Bar->OnChange = saved;
}

// Indexes 1 to 4 of the TIFF compression list count as fax; EnableTIFFModel greys out the colour
// controls for them.
bool IsFaxCompression(int32_t Index) { return Index >= 1 && Index <= 4; }

// A typed number the track bar could not take is replaced by the one it
// took, which is what OK writes.
void ShowTaken(TEdit* Edit, int32_t Typed, int32_t Taken, const String& Text) {
  // Nothing is written when the bar took the typed number or the edit already shows the text, so a
  // number within the bar's range is left as typed; otherwise the caret goes to the end so typing
  // carries on after the new text.
  if (Typed == Taken || Edit->Text() == Text) return;
  Edit->SetText(Text);
  Edit->SetSelStart(static_cast<int32_t>(Text.size()));
}

}  // namespace

// ================================================================================
// Record to edited values
// ================================================================================

void TfIOPreviews::LoadEditedValues() {
  // With no record the edited values keep what they held; LoadTIFFValues and LoadColorIndexes read
  // FParams unchecked and are reached from here only past this test.
  if (FParams == nullptr) return;
  const TIOParamsVals& r = *FParams;
  TIOPreviewsValues& v = FValues;
  v.JPEGQuality = r.JPEGQuality;
  v.JPEGColorSpace = int32_t(r.JPEGColorSpace);
  v.JPEGDCTMethod = int32_t(r.JPEGDCTMethod);
  v.JPEGSubSampling = r.JPEGSubSampling;
  v.JPEGOptimalHuffman = r.JPEGOptimalHuffman;
  v.JPEGProgressive = r.JPEGProgressive;
  v.J2000Rate = r.J2000Rate;
  v.J2000ColorSpace = r.J2000ColorSpace;
  LoadTIFFValues();
  v.GIFImageIndex = r.GIFImageIndex;
  v.GIFXPos = r.GIFXPos;
  v.GIFYPos = r.GIFYPos;
  v.GIFDelayTime = r.GIFDelayTime;
  v.GIFTransparent = r.GIFTransparent;
  v.GIFTranspColor = r.GIFTransparentColor;
  v.GIFInterlaced = r.GIFInterlaced;
  v.GIFBackground = r.GIFBackground;
  // ComboBox5 shows the GIF depth at index depth minus one, so only 1 to 8 are kept; any other
  // depth, e.g. 16 or 24, becomes 8.
  v.GIFBitsPerSample = r.BitsPerSample >= 1 && r.BitsPerSample <= 8 ? r.BitsPerSample : 8;
  v.BMPCompression = r.BMPCompression;
  v.PCXCompression = r.PCXCompression;
  v.PNGInterlaced = r.PNGInterlaced;
  v.PNGBackground = r.PNGBackground;
  v.PNGFilter = int32_t(r.PNGFilter);
  v.PNGCompression = r.PNGCompression;
  v.TGABackground = r.TGAKeyColor;
  v.TGACompressed = r.TGACompressed;
  v.TGAName = r.TGAJobName;
  v.TGADescriptor = r.TGAIdentifier;
  LoadColorIndexes();
}

void TfIOPreviews::LoadTIFFValues() {
  const TIOParamsVals& r = *FParams;
  TIOPreviewsValues& v = FValues;
  v.TIFFLZWDecoder = r.TIFFLZWDecoder;
  v.TIFFLZWEncoder = r.TIFFLZWEncoder;
  // What the list can show: without LZW an LZW record shows, and so writes,
  // PackBits; codes the list lacks show as uncompressed.
  const bool lzw = IsLZWAvailable();
  // The stored code is the one the list shows, so a ComboBox2Click that leaves the list at its
  // loaded index finds the compression unchanged.
  v.TIFFCompression = uint8_t(IETIFFIndexToCompression(IETIFFCompressionToIndex(r.TIFFCompression, lzw), lzw));
  v.TIFFImageIndex = r.TIFFImageIndex;
  v.TIFFPhotometric = uint8_t(r.TIFFPhotometric);
  v.TIFFXPos = r.TIFFXPos;
  v.TIFFYPos = r.TIFFYPos;
  v.TIFFDocumentName = r.TIFFDocumentName;
  v.TIFFImageDescription = r.TIFFImageDescription;
  v.TIFFPageName = r.TIFFPageName;
  v.TIFFPageNumber = r.TIFFPageNumber;
  v.TIFFPageCount = r.TIFFPageCount;
  // These two fields are the ones the TIFF page edits and writes; the GIF page keeps its own depth
  // in GIFBitsPerSample.
  v.BitsPerSample = r.BitsPerSample;
  v.SamplesPerPixel = r.SamplesPerPixel;
}

void TfIOPreviews::LoadColorIndexes() {
  const int32_t samples = FParams->SamplesPerPixel, bits = FParams->BitsPerSample;
  // A single-sample depth outside 1 to 8 falls back to 24-bit (3), e.g. a 16-bit gray record.
  FValues.BMPColors = samples == 1 ? FourWayColors(1, bits, 3) : 3;
  // 32-bit BMP is not offered: such a record shows, and writes, 24-bit.
  if (ComboBox7->Items()->Count() > 4) ComboBox7->Items()->Delete(4);
  // A single-sample depth other than 1, 4 or 8, e.g. 2, leaves PCXColors at whatever it last held.
  if (samples != 1)
    FValues.PCXColors = 3;
  else if (bits == 1 || bits == 4 || bits == 8)
    FValues.PCXColors = bits == 1 ? 0 : bits == 4 ? 1 : 2;
  // PNG and TGA use the three-way index; WritePNG and WriteTGA widen it back to the four-way list
  // by skipping 16 colours.
  FValues.PNGColors = ThreeWayColors(samples, bits);
  FValues.TGAColors = ThreeWayColors(samples, bits);
}

// ================================================================================
// Edited values to the active page
// ================================================================================

void TfIOPreviews::ShowEditedValues() {
  // FReady is false while the controls are filled, so any change handler their setters run returns
  // before copying half-filled controls into FValues or scheduling a preview; it is set back at
  // the end.
  FReady = false;
  const TIOPreviewsValues& v = FValues;
  SizeBefore->SetCaption(FormatFileSize(FOriginalSize));
  TTabSheet* page = PageControl1->ActivePage();
  // Only the active page's controls are filled; another page is filled by PageControl1Change when
  // it becomes active.
  if (page == TabSheetJPEG1) {
    Edit22->SetText(IntToStr(v.JPEGQuality));
    TrackBar13->SetPosition(v.JPEGQuality);
    ComboBox13->SetItemIndex(v.JPEGColorSpace);
    // Subsampling is offered only for colour space index 2, the same rule TrackBar13Change keeps
    // when ComboBox13 changes.
    Label27->SetEnabled(v.JPEGColorSpace == 2);
    ComboBox1->SetEnabled(v.JPEGColorSpace == 2);
    CheckBox2->SetChecked(v.JPEGOptimalHuffman);
    ComboBox1->SetItemIndex(v.JPEGSubSampling);
    CheckBox3->SetChecked(v.JPEGProgressive);
  } else if (page == TabSheetJ20001) {
    // The rate is kept as a fraction and shown in thousandths: 0.25 shows as 250 in both the edit
    // and the bar.
    Edit15->SetText(IntToStr(int32_t(Round(v.J2000Rate * 1000))));
    TrackBar1->SetPosition(int32_t(Round(v.J2000Rate * 1000)));
    ComboBox15->SetItemIndex(v.J2000ColorSpace);
  } else if (page == TabSheetTIFF1) {
    ShowTIFFValues();
  } else if (page == TabSheetGIF1) {
    // Index is depth minus one, e.g. 8 bits selects item 7; LoadEditedValues keeps the depth in 1
    // to 8.
    ComboBox5->SetItemIndex(v.GIFBitsPerSample - 1);
    CheckBox5->SetChecked(v.GIFInterlaced);
  } else if (page == TabSheetBMP1) {
    ComboBox6->SetItemIndex(v.BMPCompression);
    ComboBox7->SetItemIndex(v.BMPColors);
  } else if (page == TabSheetPCX1) {
    ComboBox8->SetItemIndex(v.PCXCompression ? 1 : 0);
    ComboBox9->SetItemIndex(v.PCXColors);
  } else if (page == TabSheetPNG1) {
    ComboBox10->SetItemIndex(v.PNGColors);
    CheckBox6->SetChecked(v.PNGInterlaced);
    ComboBox11->SetItemIndex(v.PNGFilter);
    ComboBox12->SetItemIndex(v.PNGCompression);
    // The filter list is enabled only for 24-bit (index 2); ComboBox10Change keeps the same rule.
    ComboBox11->SetEnabled(v.PNGColors == 2);
    Label55->SetEnabled(v.PNGColors == 2);
  } else if (page == TabSheetTGA1) {
    ComboBox14->SetItemIndex(v.TGAColors);
    CheckBox1->SetChecked(v.TGACompressed);
  }
  FReady = true;
}

void TfIOPreviews::ShowTIFFValues() {
  const TIOPreviewsValues& v = FValues;
  // A colours index is first derived from depth and samples: 16-bit gray gives 256, other
  // one-sample depths go by FourWayColors with -1 for no match, and 3 samples at 8 or 16 bits or 4
  // samples at 8 bits give 24-bit.
  int32_t colors = -1;
  if (v.SamplesPerPixel == 1 && v.BitsPerSample == 16)
    colors = 2;
  else if (v.SamplesPerPixel == 1)
    colors = FourWayColors(1, v.BitsPerSample, -1);
  else if ((v.SamplesPerPixel == 3 && (v.BitsPerSample == 8 || v.BitsPerSample == 16)) ||
           (v.SamplesPerPixel == 4 && v.BitsPerSample == 8))
    colors = 3;
  // With no match the list keeps its current item, or 24-bit when nothing is selected.
  if (colors < 0) colors = ComboBox4->ItemIndex() < 0 ? 3 : ComboBox4->ItemIndex();
  ComboBox2->SetItemIndex(IETIFFCompressionToIndex(TIETIFFCompression(v.TIFFCompression), IsLZWAvailable()));
  // The photometric code then decides: 5 to 7 force 24-bit, any other code above 1 keeps the
  // derived index but turns black and white into 24-bit, and 0 or 1 give black and white at 1 bit
  // and 256 otherwise, e.g. code 1 at 8 bits gives 2.
  int32_t model = v.TIFFPhotometric;
  if (model >= 5 && model <= 7)
    colors = 3;
  else if (model > 1)
    colors = colors == 0 ? 3 : colors;
  else
    colors = v.BitsPerSample == 1 ? 0 : 2;
  // Code 2 paired with 16 or 256 colours is shown as 3, the pairing CoupleTIFFColors also makes;
  // e.g. code 2 on an 8-bit one-sample record shows colours 2 and model 3.
  if ((colors == 1 || colors == 2) && model == 2) model = 3;
  ComboBox4->SetItemIndex(colors);
  ComboBox3->SetItemIndex(model);
  // Runs after ComboBox2 is set, since it reads that list's index.
  EnableTIFFModel();
}

void TfIOPreviews::EnableTIFFModel() {
  const bool on = !IsFaxCompression(ComboBox2->ItemIndex());
  for (TControl* c : {static_cast<TControl*>(Label19), static_cast<TControl*>(ComboBox4),
                      static_cast<TControl*>(Label7), static_cast<TControl*>(ComboBox3)})
    c->SetEnabled(on);
}

// ================================================================================
// Control handlers
// ================================================================================

void TfIOPreviews::TrackBar13Change(TObject* Sender) {
  if (Sender == ComboBox1 || Sender == ComboBox13) Img2->SetFocus();
  // The subsampling enable rule runs before the FReady test, so it also holds while
  // ShowEditedValues fills the page.
  if (Sender == ComboBox13) {
    Label27->SetEnabled(ComboBox13->ItemIndex() == 2);
    ComboBox1->SetEnabled(ComboBox13->ItemIndex() == 2);
  }
  if (!FReady) return;
  TIOPreviewsValues& v = FValues;
  // Subsampling index 0 or 1 is kept; any other, including -1 with nothing selected, is stored as
  // 2.
  const int32_t sub = ComboBox1->ItemIndex() >= 0 && ComboBox1->ItemIndex() <= 1 ? ComboBox1->ItemIndex() : 2;
  // When every control matches FValues nothing is stored or previewed, so a repeat call on the
  // same values does no work.
  if (TrackBar13->Position() == v.JPEGQuality && ComboBox13->ItemIndex() == v.JPEGColorSpace &&
      sub == v.JPEGSubSampling && CheckBox2->Checked() == v.JPEGOptimalHuffman &&
      CheckBox3->Checked() == v.JPEGProgressive)
    return;
  v.JPEGQuality = TrackBar13->Position();
  // The edit is not rewritten when it is the sender, so a number being typed is not replaced;
  // quality 0 shows as empty text.
  if (Sender != Edit22) Edit22->SetText(v.JPEGQuality > 0 ? IntToStr(v.JPEGQuality) : String());
  v.JPEGColorSpace = ComboBox13->ItemIndex();
  v.JPEGSubSampling = uint8_t(sub);
  v.JPEGOptimalHuffman = CheckBox2->Checked();
  v.JPEGProgressive = CheckBox3->Checked();
  // Quality below 5 cancels any pending preview instead of scheduling one; the second argument is
  // true only when the sender's Tag is 1.
  if (v.JPEGQuality < 5)
    CancelPreview();
  else
    SchedulePreview(true, static_cast<TComponent*>(Sender)->Tag() == 1);
}

void TfIOPreviews::Edit22Change(TObject*) {
  if (!FReady) return;
  // Blank or non-numeric text counts as 0, e.g. "abc" moves the bar to 0 if its range allows, and
  // TrackBar13Change then cancels the preview.
  const int32_t q = StrToIntDef(Trim(Edit22->Text()), 0);
  if (q == FValues.JPEGQuality) return;
  SetPositionQuietly(TrackBar13, q);
  // Called directly because the quiet move ran no handler; Edit22 as sender keeps the edit from
  // being rewritten while typed.
  TrackBar13Change(Edit22);
  const int32_t taken = TrackBar13->Position();
  // Zero shows as empty text, matching TrackBar13Change.
  ShowTaken(Edit22, q, taken, taken > 0 ? IntToStr(taken) : String());
}

void TfIOPreviews::TrackBar1Change(TObject* Sender) {
  if (!FReady) return;
  TIOPreviewsValues& v = FValues;
  // The bar is compared in rounded thousandths, so a stored 0.2504 equals position 250 and changes
  // nothing.
  if (TrackBar1->Position() == int32_t(Round(v.J2000Rate * 1000)) && ComboBox15->ItemIndex() == v.J2000ColorSpace)
    return;
  v.J2000Rate = TrackBar1->Position() / 1000.0;
  v.J2000ColorSpace = ComboBox15->ItemIndex();
  // FTypingRate is set only by Edit15Change, so the edit being typed in is not overwritten.
  if (!FTypingRate) Edit15->SetText(IntToStr(int32_t(Round(v.J2000Rate * 1000))));
  // A zero rate or a blank edit cancels the preview rather than scheduling one.
  if (v.J2000Rate > 0 && !Trim(Edit15->Text()).empty())
    SchedulePreview(true, static_cast<TComponent*>(Sender)->Tag() == 1);
  else
    CancelPreview();
}

void TfIOPreviews::Edit15Change(TObject*) {
  if (!FReady) return;
  // Typed text is thousandths, e.g. "250" gives 0.25; blank or non-numeric text gives 0.
  const double x = StrToIntDef(Trim(Edit15->Text()), 0) / 1000.0;
  if (x == FValues.J2000Rate) return;
  // The flag brackets the direct handler call so TrackBar1Change leaves the edit alone.
  FTypingRate = true;
  SetPositionQuietly(TrackBar1, int32_t(Trunc(x * 1000)));
  TrackBar1Change(Edit15);
  FTypingRate = false;
  const int32_t taken = TrackBar1->Position();
  // Unlike the JPEG edit, a taken 0 shows as "0".
  ShowTaken(Edit15, int32_t(Trunc(x * 1000)), taken, IntToStr(taken));
}

// Colour model and colours follow each other: a change of one fixes the
// other where the pair could not be written.
void TfIOPreviews::CoupleTIFFColors(TObject* Sender) {
  // Both indexes are read before any change, so each rule tests the values as they were when the
  // handler started.
  const int32_t model = ComboBox3->ItemIndex(), colors = ComboBox4->ItemIndex();
  // A new model picks colours: 0 or 1 with more than black and white gives 256, 2 and 5 to 7 give
  // 24-bit, 3 gives 256, and 4 leaves colours alone; e.g. model 3 chosen while 24-bit is shown
  // sets 256.
  if (Sender == ComboBox3) {
    if ((model == 0 || model == 1) && colors > 0) ComboBox4->SetItemIndex(2);
    if (model == 2 || (model >= 5 && model <= 7)) ComboBox4->SetItemIndex(3);
    if (model == 3) ComboBox4->SetItemIndex(2);
  } else if (Sender == ComboBox4) {
    // A new colours choice picks the model: black and white turns any model above 1 into 1, 16
    // colours gives 3, and 256 moves 2 or anything above 3 to 3. A sender that is neither list
    // changes nothing.
    if (colors == 0 && model > 1) ComboBox3->SetItemIndex(1);
    if (colors == 1) ComboBox3->SetItemIndex(3);
    if (colors == 2 && (model == 2 || model > 3)) ComboBox3->SetItemIndex(3);
    // Gray, palette and mask models hold no true-colour samples.
    if (colors == 3 && model >= 0 && model <= 4) ComboBox3->SetItemIndex(2);
  }
}

void TfIOPreviews::ComboBox2Click(TObject* Sender) {
  // Enabling follows the compression list even while FReady is false, i.e. while ShowTIFFValues
  // sets it.
  EnableTIFFModel();
  if (!FReady) return;
  CoupleTIFFColors(Sender);
  TIOPreviewsValues& v = FValues;
  // The index is turned back into a code with the same LZW availability used when loading, so an
  // unchanged choice compares equal below.
  const uint8_t compression = uint8_t(IETIFFIndexToCompression(ComboBox2->ItemIndex(), IsLZWAvailable()));
  // No model selected (-1) is stored as 0.
  const uint8_t model = uint8_t(std::max(ComboBox3->ItemIndex(), 0));
  int32_t bits = 8, samples = 3;
  // Depth and samples come from the colours index after coupling; model 5 then raises samples to
  // 4, e.g. 24-bit with model 5 gives 8 bits and 4 samples.
  SetColorsIndex(ComboBox4->ItemIndex(), bits, samples);
  if (model == 5) samples = 4;
  // No change in any of the four stored fields means no preview.
  if (compression == v.TIFFCompression && model == v.TIFFPhotometric && bits == v.BitsPerSample &&
      samples == v.SamplesPerPixel)
    return;
  v.TIFFCompression = compression;
  v.TIFFPhotometric = model;
  v.BitsPerSample = bits;
  v.SamplesPerPixel = samples;
  SchedulePreview(true, false);
}

// Black and white, 16, 256 colours, 24-bit.
void TfIOPreviews::SetColorsIndex(int32_t Index, int32_t& Bits, int32_t& Samples) {
  // Index 0 to 3 gives 1/1, 4/1, 8/1 and 8/3 bits and samples; the clamp makes -1 (nothing
  // selected) black and white and any index above 3 24-bit.
  static constexpr int32_t bits[] = {1, 4, 8, 8}, samples[] = {1, 1, 1, 3};
  const int32_t i = std::clamp(Index, 0, 3);
  Bits = bits[i];
  Samples = samples[i];
}

void TfIOPreviews::ComboBox5Click(TObject*) {
  if (!FReady) return;
  // The selected index plus one is the depth, as ShowEditedValues set it; a change of depth or
  // interlacing schedules a preview.
  if (ComboBox5->ItemIndex() + 1 != FValues.GIFBitsPerSample || CheckBox5->Checked() != FValues.GIFInterlaced) {
    FValues.GIFBitsPerSample = ComboBox5->ItemIndex() + 1;
    FValues.GIFInterlaced = CheckBox5->Checked();
    SchedulePreview(true, false);
  }
  FValues.GIFInterlaced = CheckBox5->Checked();
}

void TfIOPreviews::ComboBox6Change(TObject*) {
  if (!FReady) return;
  // Compression index 1 stores 1; every other index, -1 included, stores 0.
  const uint8_t compression = ComboBox6->ItemIndex() == 1 ? 1 : 0;
  // The colours index is stored as is, -1 included; WriteBMP's SetColorsIndex turns -1 into black
  // and white.
  if (ComboBox7->ItemIndex() == FValues.BMPColors && compression == FValues.BMPCompression) return;
  FValues.BMPColors = ComboBox7->ItemIndex();
  FValues.BMPCompression = compression;
  SchedulePreview(true, false);
}

void TfIOPreviews::ComboBox8Change(TObject*) {
  if (!FReady) return;
  // Any index above 0 counts as compressed.
  const bool compression = ComboBox8->ItemIndex() > 0;
  if (ComboBox9->ItemIndex() == FValues.PCXColors && compression == FValues.PCXCompression) return;
  FValues.PCXColors = ComboBox9->ItemIndex();
  FValues.PCXCompression = compression;
  SchedulePreview(true, false);
}

void TfIOPreviews::ComboBox10Change(TObject*) {
  if (!FReady) return;
  TIOPreviewsValues& v = FValues;
  if (ComboBox10->ItemIndex() != v.PNGColors || CheckBox6->Checked() != v.PNGInterlaced ||
      ComboBox11->ItemIndex() != v.PNGFilter || ComboBox12->ItemIndex() != v.PNGCompression) {
    v.PNGColors = ComboBox10->ItemIndex();
    v.PNGInterlaced = CheckBox6->Checked();
    v.PNGFilter = ComboBox11->ItemIndex();
    v.PNGCompression = ComboBox12->ItemIndex();
    SchedulePreview(true, false);
  }
  // The enable rule runs even when nothing changed, so it tracks the stored PNG colours.
  ComboBox11->SetEnabled(v.PNGColors == 2);
  Label55->SetEnabled(v.PNGColors == 2);
}

void TfIOPreviews::ComboBox14Click(TObject*) {
  if (!FReady) return;
  // Colours and compression both unchanged means no preview.
  if (ComboBox14->ItemIndex() == FValues.TGAColors && CheckBox1->Checked() == FValues.TGACompressed) return;
  FValues.TGAColors = ComboBox14->ItemIndex();
  FValues.TGACompressed = CheckBox1->Checked();
  SchedulePreview(true, false);
}

// ================================================================================
// Pages, Reset, OK
// ================================================================================

void TfIOPreviews::PageControl1Changing(TObject*, bool&) { FReady = false; }

void TfIOPreviews::PageControl1Change(TObject*) {
  // Values are reloaded from FParams, so edits on the page left behind that OK has not written are
  // dropped; ShowEditedValues then sets FReady itself around filling the new page.
  FReady = true;
  LoadEditedValues();
  ShowEditedValues();
}

void TfIOPreviews::BntResetClick(TObject*) {
  // Without an active page there is nothing to reset; otherwise the record is reloaded and shown,
  // and the preview is updated at once rather than scheduled.
  if (PageControl1->ActivePage() == nullptr) return;
  LoadEditedValues();
  ShowEditedValues();
  UpdatePreview();
}

void TfIOPreviews::Button1Click(TObject*) {
  // OK writes only the active page's values into the opener's record; with no record it does
  // nothing.
  if (FParams != nullptr) WritePage(*FParams);
}

// The active page's edited values, and its FileType, onto a record: the
// opener's at OK, the preview's encoder's for a preview.
void TfIOPreviews::WritePage(TIOParamsVals& r) {
  // At most one page matches; with no active page the record is left untouched.
  TTabSheet* page = PageControl1->ActivePage();
  if (page == TabSheetJPEG1) WriteJPEG(r);
  if (page == TabSheetTIFF1) WriteTIFF(r);
  if (page == TabSheetGIF1) WriteGIF(r);
  if (page == TabSheetBMP1) WriteBMP(r);
  if (page == TabSheetPCX1) WritePCX(r);
  if (page == TabSheetPNG1) WritePNG(r);
  if (page == TabSheetTGA1) WriteTGA(r);
  if (page == TabSheetJ20001) WriteJ2000(r);
}

void TfIOPreviews::WriteJPEG(TIOParamsVals& r) {
  // The track bar reaches 0 and a typed non-number counts as 0; the writer
  // takes 1 to 100.
  r.JPEGQuality = std::clamp(FValues.JPEGQuality, 1, 100);
  // Colour space is clamped to list indexes 0 to 4 before the cast; the DCT method passes back
  // unchanged since no control here edits it.
  r.JPEGColorSpace = TIEJPEGColorSpace(std::clamp(FValues.JPEGColorSpace, 0, 4));
  r.JPEGDCTMethod = TIEJPEGDCTMethod(FValues.JPEGDCTMethod);
  r.JPEGSubSampling = FValues.JPEGSubSampling;
  r.JPEGOptimalHuffman = FValues.JPEGOptimalHuffman;
  r.JPEGProgressive = FValues.JPEGProgressive;
  r.FileType = fcJPEG;
}

void TfIOPreviews::WriteTIFF(TIOParamsVals& r) {
  const TIOPreviewsValues& v = FValues;
  // The record's BitsPerSample and SamplesPerPixel are overwritten from the TIFF page's own edits.
  r.TIFFCompression = TIETIFFCompression(v.TIFFCompression);
  r.TIFFPhotometric = TIETIFFPhotometric(v.TIFFPhotometric);
  r.SamplesPerPixel = v.SamplesPerPixel;
  r.BitsPerSample = v.BitsPerSample;
  r.SetImageIndex(v.TIFFImageIndex);
  r.TIFFXPos = v.TIFFXPos;
  r.TIFFYPos = v.TIFFYPos;
  r.TIFFDocumentName = v.TIFFDocumentName;
  r.TIFFImageDescription = v.TIFFImageDescription;
  r.TIFFPageName = v.TIFFPageName;
  r.TIFFPageNumber = v.TIFFPageNumber;
  r.TIFFPageCount = v.TIFFPageCount;
  r.TIFFLZWDecoder = v.TIFFLZWDecoder;
  r.TIFFLZWEncoder = v.TIFFLZWEncoder;
  r.FileType = fcTIFF;
}

void TfIOPreviews::WriteGIF(TIOParamsVals& r) {
  const TIOPreviewsValues& v = FValues;
  // GIF depth comes from its own field, not the shared one the TIFF page edits.
  r.BitsPerSample = v.GIFBitsPerSample;
  r.GIFInterlaced = v.GIFInterlaced;
  r.SetImageIndex(v.GIFImageIndex);
  r.GIFXPos = v.GIFXPos;
  r.GIFYPos = v.GIFYPos;
  r.GIFDelayTime = v.GIFDelayTime;
  r.GIFTransparent = v.GIFTransparent;
  r.GIFTransparentColor = v.GIFTranspColor;
  r.GIFBackground = v.GIFBackground;
  r.FileType = 2;
}

void TfIOPreviews::WriteBMP(TIOParamsVals& r) {
  // SetColorsIndex writes straight into the record's depth and samples, with -1 clamped to black
  // and white.
  SetColorsIndex(FValues.BMPColors, r.BitsPerSample, r.SamplesPerPixel);
  r.BMPCompression = FValues.BMPCompression;
  r.FileType = 5;
}

void TfIOPreviews::WritePCX(TIOParamsVals& r) {
  SetColorsIndex(FValues.PCXColors, r.BitsPerSample, r.SamplesPerPixel);
  r.PCXCompression = FValues.PCXCompression;
  r.FileType = 4;
}

// Black and white, 256 colours, 24-bit: the last three of the four-way list.
void TfIOPreviews::WritePNG(TIOParamsVals& r) {
  const TIOPreviewsValues& v = FValues;
  // E.g. 256 colours (1) becomes list index 2, 8 bits and 1 sample; 24-bit (2) becomes 3, 8 bits
  // and 3 samples.
  SetColorsIndex(v.PNGColors == 0 ? 0 : v.PNGColors + 1, r.BitsPerSample, r.SamplesPerPixel);
  r.PNGInterlaced = v.PNGInterlaced;
  // Filter is clamped to 0 to 2 and compression level to 0 to 9.
  r.PNGFilter = TIEPNGFilter(std::clamp(v.PNGFilter, 0, 2));
  r.PNGCompression = std::clamp(v.PNGCompression, 0, 9);
  r.PNGBackground = v.PNGBackground;
  r.FileType = 8;
}

void TfIOPreviews::WriteTGA(TIOParamsVals& r) {
  const TIOPreviewsValues& v = FValues;
  // Same widening as WritePNG: 0 stays 0, 1 and 2 become 2 and 3.
  SetColorsIndex(v.TGAColors == 0 ? 0 : v.TGAColors + 1, r.BitsPerSample, r.SamplesPerPixel);
  r.TGACompressed = v.TGACompressed;
  r.TGAKeyColor = v.TGABackground;
  r.TGAJobName = v.TGAName;
  r.TGAIdentifier = v.TGADescriptor;
  r.FileType = 11;
}

void TfIOPreviews::WriteJ2000(TIOParamsVals& r) {
  r.J2000Rate = FValues.J2000Rate;
  // Colour space is clamped to 0 to 2; depth is always 8, with one sample only for colour space 0
  // and three otherwise.
  r.J2000ColorSpace = uint8_t(std::clamp(FValues.J2000ColorSpace, 0, 2));
  r.BitsPerSample = 8;
  r.SamplesPerPixel = FValues.J2000ColorSpace == 0 ? 1 : 3;
  r.FileType = 14;
}
