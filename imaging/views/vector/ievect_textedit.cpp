// Text and memo objects edited where they stand: the single-line editor or
// the formatted editor placed over the object, holding its text (a memo's
// text, format index and list are lent, never copied) until editing ends.
#include <exception>
#include <utility>

#include "imaging/model/pixels/iecanvasroutines.h"
#include "imaging/views/vector/ievect_draw.h"
#include "platform/gui/windows.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/stdctrls_native.h"

namespace {
constexpr uint16_t kF2 = 113;

int32_t RoundI(double V) { return static_cast<int32_t>(Round(V)); }

void StyleFont(TFont* Font, const TIEVectObject& O, int32_t Height) {
  const LOGFONT lf = O.Font ? O.Font->ToLogFont() : LOGFONT{};
  if (!lf.lfFaceName.empty()) Font->SetName(lf.lfFaceName);
  Font->SetStyle(IELogFontStyles(&lf));
  Font->SetColor(O.PenColor);
  Font->SetHeight(Height);
  Font->SetCharset(IEVCharset());
}
}  // namespace

void TImgVect::BeginTextEdit() {
  TIEVectObject* o = ObjectOf(TextEdit);
  if (o == nullptr || TextEdit < 0 || (o->Kind != vokText && o->Kind != vokMemo)) {
    TextEdit = -1;
    return;
  }
  if (o->Kind == vokText) {
    FEdit->SetParent(this);
    FEdit->SetAutoSize(false);  // the object's box gives the height, not the font
    FEdit->SetBorderStyle(TBorderStyle::bsNone);
    FEdit->SetCtl3D(false);
    PlaceTextEditor();
    FEdit->OnKeyDown = [this](TObject* S, uint16_t& Key, TShiftState Sh) { TextEditKeyDown(S, Key, Sh); };
    // Attached first, and the window made, so that loading the text reports
    // a change and an auto-sized box fits its text from the start. Loaded
    // even when the editor still holds the same text from an earlier edit
    // (SetText would skip it): the fit, the scroll position and the undo
    // all start afresh.
    FEdit->OnChange = [this](TObject* S) { TextEditChanged(S); };
    FEdit->HandleNeeded();
    FEditStartText = CP1252ToUTF8(o->Text.value_or(String()));
    FEdit->SetTextBuf(FEditStartText.c_str());
    // The editor's and the focus's handlers may free the view.
    if (!Survives([this] { FEdit->SetVisible(true); }) ||
        (FEdit->CanFocus() && !Survives([this] { FEdit->SetFocus(); })))
      return;
  } else {
    FMemo->SetBackgroundImage(BackBuffer.get());
    FMemo->SetParent(this);
    PlaceTextEditor();
    FMemo->OnKeyDown = [this](TObject* S, uint16_t& Key, TShiftState Sh) { MemoEditKeyDown(S, Key, Sh); };
    FMemo->SetFrameWidth(o->PenWidth);
    // Lent only once styled: the editor takes the format of new text from
    // its font and colour at that moment.
    TIETextContent lent;
    if (o->Text) lent.Text = std::move(*o->Text);
    if (o->CharFormatIndex) lent.FormatIndex = std::move(*o->CharFormatIndex);
    if (o->Formats) lent.Formats = std::move(*o->Formats);
    o->Text.reset(), o->CharFormatIndex.reset(), o->Formats.reset();
    FMemo->Lend(std::move(lent));
    if (!Survives([this] { FMemo->SetVisible(true); }) ||
        (FMemo->CanFocus() && !Survives([this] { FMemo->SetFocus(); })))
      return;
  }
  Invalidate();
  FireEvent(OnActivateTextEdit, this);
}

void TImgVect::PlaceTextEditor() {
  const TIEVectObject* o = IsEditingText() ? ObjectOf(TextEdit) : nullptr;
  if (o == nullptr) return;
  // The mapping as it will be painted, not as it was last painted.
  UpdateDisplayTables();
  if (o->Kind == vokText) PlaceSingleLineEditor(*o);
  if (o->Kind == vokMemo) PlaceMemoEditor(*o);
}

void TImgVect::PlaceSingleLineEditor(const TIEVectObject& O) {
  const int32_t x1 = BitmapToScreenX(O.X1), y1 = BitmapToScreenY(O.Y1);
  const int32_t x2 = BitmapToScreenX(O.X2), y2 = BitmapToScreenY(O.Y2);
  FEdit->SetBounds(x1, y1, x2 - x1, y2 - y1);
  FEdit->SetColor(O.BrushStyle != TBrushStyle::bsSolid ? Background() : O.BrushColor);
  const int32_t lfHeight = O.Font ? O.Font->Height : 0;
  StyleFont(FEdit->Font(), O, lfHeight != 0 ? RoundI(lfHeight * Zoom() / 100) : y2 - y1);
}

void TImgVect::PlaceMemoEditor(const TIEVectObject& O) {
  const int32_t x1 = BitmapToScreenX(O.X1), y1 = BitmapToScreenY(O.Y1);
  const int32_t x2 = BitmapToScreenX(O.X2), y2 = BitmapToScreenY(O.Y2);
  FMemo->SetBounds(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
  StyleFont(FMemo->Font(), O, O.Font ? O.Font->Height : 0);
  for (TBrush* b : {FMemo->BoxBackground(), FMemo->CharBackground()}) {
    b->SetColor(O.BrushColor);
    b->SetStyle(O.BrushStyle);
  }
  FMemo->SetDefaultAlignment(O.TextAlign);
  FMemo->SetSingleFormat(O.FixedFormat);
  FMemo->SetLineSpacing(O.LineSpacing);
  FMemo->FramePen()->SetColor(O.BorderColor);
  FMemo->FramePen()->SetStyle(O.BorderStyle);
  FMemo->SetFixedLineHeight(O.FixedLineHeight);
  FMemo->SetZoom(Zoom() / 100);
  FMemo->OnGrow = [this](int32_t Delta) { MemoGrow(Delta); };
}

void TImgVect::EndTextEditing() {
  if (!IsEditingText()) return;
  TIEVectObject* o = ObjectOf(std::exchange(TextEdit, -1));
  if (o == nullptr || !EndTextEdit(*o)) return;
  if (!FDestroying) {
    if (CanFocus() && !Survives([this] { SetFocus(); })) return;
    Invalidate();
  }
  DoVectorialChanged();
}

bool TImgVect::EndTextEdit(TIEVectObject& O) {
  const double z = Zoom() / 100;
  if (O.Kind == vokText) {
    const String text = FEdit->Text();
    O.Text = UTF8ToCP1252(text);
    if (!FDestroying && O.AutoSize) {
      Canvas()->Font()->Assign(FEdit->Font());
      O.X2 = O.X1 + RoundI(Canvas()->TextWidth(text) / z);
    }
    FEdit->OnKeyDown = nullptr;
    FEdit->OnChange = nullptr;
    FEdit->SetVisible(false);
  } else {
    FMemo->CompactFormats();
    if (!FDestroying && O.AutoSize) O.Y2 = O.Y1 + RoundI(FMemo->ClientHeight() / z);
    TIETextContent back = FMemo->TakeBack();
    O.Text = std::move(back.Text);
    O.CharFormatIndex = std::move(back.FormatIndex);
    O.Formats = std::move(back.Formats);
    FMemo->OnKeyDown = nullptr;
    FMemo->OnGrow = nullptr;
    FMemo->SetVisible(false);
  }
  return FireEvent(OnDeactivateTextEdit, this);
}

void TImgVect::TextEditKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift) {
  if (!FireEvent(OnTextKeyDown, Sender, Key, Shift)) return;
  if (Key == VK_RETURN) {
    Key = 0;
    EndMouseEditing();
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    FEdit->Perform(EM_UNDO, 0, 0);
    // The edit's undo covers only its last run of typing.
    if (FEdit->Text() != FEditStartText) FEdit->SetText(FEditStartText);
    EndMouseEditing();
  }
}

void TImgVect::MemoEditKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift) {
  if (!FireEvent(OnTextKeyDown, Sender, Key, Shift)) return;
  if (Key != VK_ESCAPE) return;
  Key = 0;
  EndMouseEditing();
}

void TImgVect::TextEditChanged(TObject*) {
  TIEVectObject* o = ObjectOf(TextEdit);
  if (o == nullptr || !o->AutoSize) return;
  Canvas()->Font()->Assign(FEdit->Font());
  const int32_t w = Canvas()->TextWidth(FEdit->Text());
  FEdit->SetWidth(w);
  o->X2 = o->X1 + RoundI((w + Canvas()->TextWidth("M")) / (Zoom() / 100));
  Invalidate();
}

void TImgVect::MemoGrow(int32_t Delta) {
  TIEVectObject* o = ObjectOf(TextEdit);
  if (o == nullptr || Delta <= 0) return;
  o->Y2 += Delta;
  FSelection.clear();
  // Runs from the editor's paint: a failing selection handler must not
  // stop the box following the text.
  bool stands = true;
  try {
    stands = AddToSelectionNotify(TextEdit);
  } catch (const std::exception&) {
  }
  if (!stands) return;
  PlaceTextEditor();
  Invalidate();
}

void TImgVect::KeyDown(uint16_t& Key, TShiftState Shift) {
  // The editing's end and start run the caller's handlers.
  if (Key == VK_ESCAPE && !Survives([this] { EndTextEditing(); })) return;
  if (Key == kF2 && !FSelection.empty()) {
    const hobj h = FSelection[0];
    const TIEVectObject* o = ObjectOf(h);
    if (o != nullptr && (o->Kind == vokText || o->Kind == vokMemo)) {
      if (!Survives([this] { EndTextEditing(); })) return;
      TextEdit = h;
      if (!Survives([this] { BeginTextEdit(); })) return;
    }
  }
  TImgView::KeyDown(Key, Shift);
}
