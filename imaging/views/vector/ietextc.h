// Text editing of the vector view: the single-line edit placed over a text
// object, and the formatted text editor in which every character carries its
// own format record. The editor also serves as a renderer that paints memo
// text onto any canvas at any zoom.
//
// Text is a byte string in Windows-1252; it becomes UTF-8 only where glyphs
// are drawn or measured and on the clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/types.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

// ---- The single-line edit --------------------------------------------------------

// Keeps Tab and the navigation keys (Page Up .. Down) for itself; a typed Tab
// is swallowed.
class TIEEdit : public TEdit {
 public:
  explicit TIEEdit(TComponent* AOwner) : TEdit(AOwner) {}
  const char* ClassName() const override { return "TIEEdit"; }
  void Dispatch(TMessage& Message) override;

 protected:
  void KeyPress(char32_t& Key) override;

 private:
  void CMWantSpecialKey(TMessage& Message);
};

// ---- Format records --------------------------------------------------------------

enum class TIETextAlignment : uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };

// One character format, kept as the 280-byte record that the object stream
// and the clipboard carry (little-endian, field by field):
//   0 use count (int32), 4 font name (length byte + 255), 260 height (int32),
//   264 style bits (bold, italic, underline, strike-out), 265 padding (3),
//   268 font colour, 272 background colour (int32), 276 brush style,
//   277 alignment, 278 padding (2).
struct TIETextFormat {
  static constexpr size_t kSize = 280;

  int32_t UseCount = 0;
  uint8_t FontName[256] = {};  // length byte, then the name's bytes, then zeros
  int32_t Height = 0;
  uint8_t Style = 0;
  int32_t Color = 0;
  int32_t BackColor = 0;
  uint8_t BrushStyle = 0;
  uint8_t Alignment = 0;

  // Windows-1252 bytes, cut to 255.
  String Name() const;
  void SetName(const String& Value);

  // The record's bytes, padding zero.
  void WriteTo(uint8_t* Out) const;
  // From bytes that may come from anywhere: the bytes after the name are
  // zeroed, the alignment is clamped to 0..3, the style to its four bits, the
  // brush style to the known styles and the height to +-2000.
  static TIETextFormat ReadFrom(const uint8_t* In);
  // Equal in everything but the use count (bytes 4..279).
  bool SameFormat(const TIETextFormat& Other) const;
};

using TIETextFormatList = std::vector<TIETextFormat>;

// What the owner lends the editor: the text, each character's index into the
// format list, and the format list.
struct TIETextContent {
  String Text;
  std::vector<int32_t> FormatIndex;
  TIETextFormatList Formats;
};

// "IMGLIB TEXTMEMO2": 280 bytes per copied character, one format record each.
uint32_t IETextMemoClipboardFormat();

// ---- The formatted text editor -----------------------------------------------------

class TIETextControl : public TCustomControl {
 public:
  explicit TIETextControl(TComponent* AOwner);
  ~TIETextControl() override;
  const char* ClassName() const override { return "TIETextControl"; }

  // The owner's text, format index and format list move in (then Initialise
  // runs) and always move back out through TakeBack, so exactly one of the
  // two holds them at any time.
  void Lend(TIETextContent Content);
  TIETextContent TakeBack();
  // Caret and selection to 0, missing index or list made, layout cleared,
  // current format from the first character.
  void Initialise();

  const String& Text() const { return FContent.Text; }
  int32_t Length() const { return static_cast<int32_t>(FContent.Text.size()); }
  const std::vector<int32_t>& FormatIndex() const { return FContent.FormatIndex; }
  const TIETextFormatList& Formats() const { return FContent.Formats; }

  // ---- Editing
  void InsertChar(uint8_t C);
  void DeleteChar(int32_t Index);
  void DeleteSelection();
  // Removes the records no character uses and renumbers the index.
  void CompactFormats();
  // False when nothing was copied (no selection, or the clipboard is held).
  bool CopySelection();
  // Text on the clipboard replaces the selection; nothing to insert keeps it.
  void Paste();
  // Name, height, style and colour to the selection and the current format.
  void ApplyFont(TFont* Font);
  void SetBackground(TColor Color);
  void ToggleStyle(TFontStyle Style);
  // For the caret's paragraph and the current format.
  void SetAlignment(uint8_t Value);
  void GrowFont();
  void ShrinkFont();
  void CaretFromPoint(int32_t X, int32_t Y);

  // ---- Layout and drawing (unzoomed units; the result is drawn at Zoom)
  // False when the control's growth, in edit mode, ran a handler that freed
  // the control.
  bool PaintText(TCanvas* Canvas, int32_t Left, int32_t Top, int32_t Width, int32_t Height, bool EditMode);
  void Update() override { Invalidate(); }

  // ---- State
  int32_t Caret() const { return FCaret; }
  void SetCaret(int32_t Value);
  int32_t SelStart() const { return FSelStart; }
  int32_t SelEnd() const { return FSelEnd; }
  void SetSelection(int32_t Start, int32_t End);
  // Client position and height of the caret after the last layout.
  int32_t CaretX() const { return FCaretX; }
  int32_t CaretY() const { return FCaretY; }
  int32_t CaretHeight() const { return FCaretHeight; }
  // Layout of character Index after the last layout (-1 when not laid out).
  int32_t CharX(int32_t Index) const { return FCharX[Index]; }
  int32_t CharY(int32_t Index) const { return FCharY[Index]; }
  int32_t CharWidth(int32_t Index) const { return FCharWidth[Index]; }

  TIETextFormat& CurrentFormat() { return FCurrentFormat; }
  TFont* Font() const { return FFont.get(); }
  TBrush* CharBackground() const { return FCharBackground.get(); }
  TPen* FramePen() const { return FFramePen.get(); }
  TBrush* BoxBackground() const { return FBoxBackground.get(); }
  bool Antialiased() const { return FAntialiased; }
  void SetAntialiased(bool Value) { FAntialiased = Value; }
  uint8_t DefaultAlignment() const { return FDefaultAlignment; }
  void SetDefaultAlignment(uint8_t Value) { FDefaultAlignment = Value; }
  double Zoom() const { return FZoom; }
  void SetZoom(double Value) { FZoom = Value; }
  bool MaskPass() const { return FMaskPass; }
  void SetMaskPass(bool Value) { FMaskPass = Value; }
  bool SingleFormat() const { return FSingleFormat; }
  void SetSingleFormat(bool Value);
  int32_t LineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(int32_t Value) { FLineSpacing = Value; }
  int32_t FixedLineHeight() const { return FFixedLineHeight; }
  void SetFixedLineHeight(int32_t Value) { FFixedLineHeight = Value; }
  bool CollectText() const { return FCollectText; }
  void SetCollectText(bool Value) { FCollectText = Value; }
  String& CollectedText() { return FCollectedText; }
  // Copied under the control before drawing when the box is not solid.
  TBitmap* BackgroundImage() const { return FBackgroundImage; }
  void SetBackgroundImage(TBitmap* Value) { FBackgroundImage = Value; }
  bool Rounded() const { return FRounded; }
  void SetRounded(bool Value) { FRounded = Value; }
  int32_t FrameWidth() const { return FFrameWidth; }
  void SetFrameWidth(int32_t Value) { FFrameWidth = Value; }
  bool WideLineBreak() const { return FWideLineBreak; }
  void SetWideLineBreak(bool Value) { FWideLineBreak = Value; }

  // Raised after the mouse changed the selection.
  TNotifyEvent OnCursorMoved;
  // Asks the owner for more height (the difference in pixels).
  std::function<void(int32_t Delta)> OnGrow;

  void Dispatch(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char32_t& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void DblClick() override;

 private:
  class TLayout;
  friend class TLayout;

  // ---- Formats
  TIETextFormat FormatOf(int32_t Index) const;
  TIETextFormat DefaultFormat() const;
  // The list's equal record (use count raised), else a new one; its index.
  int32_t UseFormat(const TIETextFormat& Format);
  void ReleaseFormat(int32_t Index);
  // Gives every selected character Change(its format), through UseFormat.
  void ChangeSelection(const std::function<void(TIETextFormat&)>& Change);
  void ChangeFormats(const std::function<void(TIETextFormat&)>& Change);
  void FormatFromCaret();

  // ---- Buffers
  void ClearLayout(int32_t From);
  void ResizeLayout();
  bool IsTrailByte(int32_t Index) const;
  bool IsLeadByteAt(int32_t Index) const;

  // ---- Keys
  bool CtrlKey(uint16_t Key);
  void MoveCaret(int32_t NewCaret, bool Extend);
  int32_t PreviousCharStart(int32_t Index) const;
  int32_t NextCharStart(int32_t Index) const;
  int32_t WordLeft(int32_t Index) const;
  int32_t WordRight(int32_t Index) const;
  int32_t LineStart(int32_t Index) const;
  int32_t LineEnd(int32_t Index) const;
  int32_t RowNeighbour(int32_t Direction) const;
  void Backspace();
  void DeleteForward();
  void EditFontDialog();
  void EditColorDialog();
  void SetAlignmentKey(uint8_t Value);

  // ---- Messages
  void CNChar(TMessage& Message);
  void CMWantSpecialKey(TMessage& Message);
  void WMSetFocus(TMessage& Message);
  void WMKillFocus(TMessage& Message);
  void WMSize(TMessage& Message);
  void WMClipboard(TMessage& Message);
  // False when OnCursorMoved freed the control.
  bool CursorMoved();

  // ---- Painting
  void PaintBackground();
  void ShowTextCaret();

  TIETextContent FContent;
  int32_t FCaret = 0;
  std::unique_ptr<TBitmap> FBackBuffer;
  // Position, width, height and internal leading of each character, and one
  // more entry for the end. Kept as int32 so that large fonts cannot wrap.
  std::vector<int32_t> FCharX, FCharY, FCharWidth, FCharHeight, FCharLeading;
  // Top and height of each laid-out row, and its first character.
  struct TRow {
    int32_t Top, Height, Start;
  };
  std::vector<TRow> FRows;
  int32_t FCaretX = 0, FCaretY = 0, FCaretHeight = 0;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FCharBackground;
  std::unique_ptr<TPen> FFramePen;
  std::unique_ptr<TBrush> FBoxBackground;
  bool FAntialiased = true;
  uint8_t FDefaultAlignment = 0;
  double FZoom = 1.0;
  int32_t FSelStart = 0, FSelEnd = 0;
  TPoint FAnchor{0, 0};
  TIETextFormat FCurrentFormat;
  bool FMaskPass = false;
  bool FSingleFormat = false;
  int32_t FLineSpacing = 0;
  int32_t FFixedLineHeight = 0;
  bool FCollectText = false;
  String FCollectedText;
  TBitmap* FBackgroundImage = nullptr;
  bool FRounded = false;
  int32_t FFrameWidth = 1;
  bool FWideLineBreak = false;
};
