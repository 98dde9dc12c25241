// The formatted text editor and the single-line edit on a form of the SDL2
// backend under a private X server, typed into with real keys through XTest.
// A screenshot is kept in the output folder and must pass pngcheck. Every
// wait is bounded only by the ceiling a hang reaches.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <memory>
#include <string>

#include "imaging/views/vector/ietextc.h"
#include "platform/gui/backends/xvfb/xvfb_world.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/xvfb/xvfb_forms_testing.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new TXvfbEnvironment);

class IETextXvfb : public TXvfbFormsTest<> {
 protected:
  void SetUp() override {
    TXvfbFormsTest::SetUp();
    if (!Ready()) return;
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption("Text editor");
    Form->SetBounds(100, 100, 420, 260);
    Editor = new TIETextControl(Form.get());
    Editor->SetParent(Form.get());
    Editor->SetBounds(10, 10, 390, 150);
    Editor->Font()->SetName("DejaVu Sans");
    Editor->Font()->SetHeight(-20);
    Editor->Lend(TIETextContent());
    Edit = new TIEEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 180, 200, 24);
    Form->Show();
    Settle();
  }
  void TearDown() override {
    Form.reset();
    TXvfbFormsTest::TearDown();
  }
  bool Bold(int32_t i) { return (Editor->Formats()[size_t(Editor->FormatIndex()[size_t(i)])].Style & 1) != 0; }

  std::unique_ptr<TForm> Form;
  TIETextControl* Editor = nullptr;
  TIEEdit* Edit = nullptr;
};

TEST_F(IETextXvfb, TypingBoldAndTab) {
  ClickOn(Editor);
  ASSERT_TRUE(PumpUntil([&] { return Editor->Focused(); }));
  ASSERT_TRUE(TypeKeys("Hello") && Press("Return") && TypeKeys("world"));
  ASSERT_TRUE(PumpUntil([&] { return Editor->Text() == "Hello\nworld"; })) << Editor->Text();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Press("Left", true));
  ASSERT_TRUE(PumpUntil([&] { return Editor->SelStart() == 8 && Editor->SelEnd() == 11; }));
  ASSERT_TRUE(gWorld->Input.Key("Control_L", true));
  const bool pressed = Press("b");
  gWorld->Input.Key("Control_L", false);
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(PumpUntil([&] { return Bold(8); }));
  for (int32_t i = 0; i < Editor->Length(); ++i) EXPECT_EQ(Bold(i), i >= 8) << i;
  ASSERT_EQ(Editor->Formats().size(), 2u);
  EXPECT_EQ(Editor->Formats()[0].UseCount, 8);
  EXPECT_EQ(Editor->Formats()[1].UseCount, 3);

  ClickOn(Edit);
  ASSERT_TRUE(PumpUntil([&] { return Edit->Focused(); }));
  ASSERT_TRUE(TypeKeys("ab") && Press("Tab") && TypeKeys("c"));
  ASSERT_TRUE(PumpUntil([&] { return Edit->Text() == "abc"; })) << Edit->Text();
  EXPECT_TRUE(Edit->Focused());

  Settle();
  ASSERT_TRUE(SaveScreenShot("text_editor.png"));
  ExpectPngcheckPasses(gWorld->OutDir + "/text_editor.png");
}

}  // namespace
