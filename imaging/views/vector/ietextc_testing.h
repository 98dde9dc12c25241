// Test support for the text editing tests (included by *_test.cpp only): an
// editor on a shown, borderless form with a monospaced font, so that widths
// can be predicted from one character.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/views/vector/ietextc.h"
#include "platform/gui/win_clipboard.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/vcl_testing.h"

// Adds a copy of Size bytes as Format to the clipboard, which is open.
inline void PutClipboardBlock(uint32_t Format, const void* Data, size_t Size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, Size);
  if (Size > 0) std::memcpy(GlobalLock(block), Data, Size);
  GlobalUnlock(block);
  SetClipboardData(Format, block);
}

class TTextTest : public TVclTest {
 public:
  void SetUp() override {
    TVclTest::SetUp();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBorderStyle(TBorderStyle::bsNone);
    Form->SetBounds(40, 40, 420, 280);
    Editor = new TIETextControl(Form.get());
    Editor->SetParent(Form.get());
    Editor->SetBounds(10, 10, 400, 200);
    Editor->Font()->SetName("DejaVu Sans Mono");
    Editor->Font()->SetHeight(-16);
    Editor->Font()->SetColor(clBlack);
    Editor->Lend(TIETextContent());
    Form->Show();
    Editor->SetFocus();
    Pump();
  }
  void TearDown() override {
    Form.reset();
    TVclTest::TearDown();
  }

  void Type(const String& Text) {
    H().TypeText(Text);
    Pump();
  }
  // The editor holding Text with one format per character from Formats
  // (cycled), the caret at the start.
  void Load(const String& Text, const TIETextFormatList& Formats) {
    TIETextContent c;
    c.Text = Text;
    for (size_t i = 0; i < Text.size(); ++i) {
      const size_t f = i % Formats.size();
      c.FormatIndex.push_back(int32_t(f));
    }
    c.Formats = Formats;
    for (size_t i = 0; i < Formats.size(); ++i) c.Formats[i].UseCount = 0;
    for (int32_t f : c.FormatIndex) ++c.Formats[size_t(f)].UseCount;
    Editor->Lend(std::move(c));
  }
  TIETextFormat Format(int32_t Height, uint8_t Style = 0, TColor Color = clBlack, uint8_t Alignment = 0) {
    TIETextFormat f;
    f.SetName("DejaVu Sans Mono");
    f.Height = Height;
    f.Style = Style;
    f.Color = Color;
    f.BackColor = clWhite;
    f.BrushStyle = static_cast<uint8_t>(TBrushStyle::bsClear);
    f.Alignment = Alignment;
    return f;
  }
  const TIETextFormat& FormatAt(int32_t Index) {
    return Editor->Formats()[size_t(Editor->FormatIndex()[size_t(Index)])];
  }

  std::unique_ptr<TForm> Form;
  TIETextControl* Editor = nullptr;
};
