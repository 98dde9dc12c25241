// In-place editing of text and memo objects with real keys: Escape, Enter,
// growth, zoom, and the memo's text lent to the editor and given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "imaging/views/vector/ievect_testing.h"
#include "platform/gui/win_readback.h"
#include "platform/gui/windows.h"
#include "platform/rtl/tempdir_testing.h"

namespace {
// Fixture for the in-place editing tests: View builds a shown, focused view; Add appends a
// text-like object and selects it; Type sends real keystrokes and pumps the messages.
class VectTextEdit : public TImgVectTest {
 public:
  // The view and its image are both 200 by 150, and the messages are pumped after focusing so that
  // the first key press reaches a painted, focused view.
  TImgVect* View() {
    TImgVect* v = MakeVect(200, 150);
    // Scroll bars coming and going would resize the view, which ends editing.
    v->SetScrollBars(TScrollStyle::ssNone);
    SetImage(v, 200, 150);
    ShowForm();
    v->SetFocus();
    Pump();
    return v;
  }
  // Starts from NextObject's defaults. Selecting the new object is what lets F2 find it, because
  // KeyDown edits the first entry of the selection.
  static hobj Add(TImgVect* V, TIEVectObjectKind Kind, TRect Box, const char* Text) {
    TIEVectObject o = V->NextObject();
    o.Kind = Kind;
    o.X1 = Box.Left, o.Y1 = Box.Top, o.X2 = Box.Right, o.Y2 = Box.Bottom;
    o.Text = String(Text);
    // A nonzero height makes PlaceSingleLineEditor scale the font by the zoom instead of using the
    // box's height.
    o.Font->Height = -13;
    const hobj h = V->AppendObject(o);
    V->AddToSelection(h);
    return h;
  }
  void Type(const String& Text) {
    H().TypeText(Text);
    Pump();
  }
};
// The key code KeyDown compares with to start editing.
constexpr uint32_t kF2 = 113;
}  // namespace

TEST_F(VectTextEdit, EscapeKeepsTheTextEnterTakesItAndAutoSizeWidens) {
  TImgVect* v = View();
  const hobj h = Add(v, vokText, {10, 10, 60, 30}, "abc");
  TIEVectObject& o = *v->ObjectOf(h);
  int32_t activated = 0, deactivated = 0;
  v->OnActivateTextEdit = [&](TObject*) { ++activated; };
  v->OnDeactivateTextEdit = [&](TObject*) { ++deactivated; };
  // Goes through TImgVect::KeyDown, which ends any edit, sets TextEdit and calls BeginTextEdit,
  // and that fires OnActivateTextEdit once.
  Press(kF2);
  ASSERT_TRUE(v->IsEditingText());
  EXPECT_TRUE(v->SingleLineEditor()->Visible());
  EXPECT_EQ(v->SingleLineEditor()->Text(), "abc");
  Type("xy");
  // Moving the caret splits the typing into two runs, so EM_UNDO alone would undo only the "z".
  // Escape then has to restore FEditStartText with SetText.
  Press(VK_LEFT);
  Type("z");
  EXPECT_NE(v->SingleLineEditor()->Text(), "abc");
  // TextEditKeyDown undoes, restores the start text where they differ and ends editing.
  // EndTextEdit then writes back the restored "abc".
  Press(VK_ESCAPE);
  EXPECT_FALSE(v->IsEditingText());
  EXPECT_FALSE(v->SingleLineEditor()->Visible());
  EXPECT_EQ(*o.Text, "abc");
  EXPECT_EQ(activated, 1);
  EXPECT_EQ(deactivated, 1);

  // With AutoSize set, TextEditChanged widens the editor and X2 while typing. EndTextEdit sets X2
  // to X1 plus the final text width divided by the zoom factor.
  o.AutoSize = true;
  Press(kF2);
  v->SingleLineEditor()->SelectAll();
  // The editor holds UTF-8. EndTextEdit stores it through UTF8ToCP1252, which is why the expected
  // text ends in one byte.
  Type("a much longer text \xC3\xA9");
  Press(VK_RETURN);
  EXPECT_FALSE(v->IsEditingText());
  EXPECT_EQ(*o.Text, "a much longer text \xE9");
  // At 100 % zoom X2 is 10 plus the text's width, so this needs the rendered text to be more than
  // 90 pixels wide.
  EXPECT_GT(o.X2, 100) << "the box follows the text";
}

TEST_F(VectTextEdit, F2OnlyForTextsAndTheEditorFollowsTheZoom) {
  TImgVect* v = View();
  // A box object is not a text or a memo, so KeyDown does not start editing for it.
  Add(v, vokBox, {10, 10, 60, 30}, "");
  Press(kF2);
  EXPECT_FALSE(v->IsEditingText());
  v->ClearSelection();
  Add(v, vokText, {10, 10, 60, 30}, "abc");
  Press(kF2);
  ASSERT_TRUE(v->IsEditingText());
  TIEEdit* e = v->SingleLineEditor();
  EXPECT_EQ(e->Left(), v->BitmapToScreenX(10));
  // At 100 % the editor's bounds are the object's box mapped to the screen: 60 − 10 = 50 wide and
  // 30 − 10 = 20 high.
  EXPECT_EQ(e->Width(), 50);
  EXPECT_EQ(e->Height(), 20) << "the object's box, not the font's height";
  // The zoom change must re-place the editor. PlaceTextEditor refreshes the display tables first,
  // so it uses the new mapping: 2 × 50 = 100 and 2 × 20 = 40.
  v->SetZoom(200);
  v->SetViewOrigin(0, 0);
  Pump();
  ASSERT_TRUE(v->IsEditingText());
  EXPECT_EQ(e->Left(), v->BitmapToScreenX(10));
  EXPECT_EQ(e->Width(), v->BitmapToScreenX(60) - v->BitmapToScreenX(10));
  EXPECT_EQ(e->Width(), 100);
  EXPECT_EQ(e->Height(), 40);
  Press(VK_RETURN);
}

TEST_F(VectTextEdit, MemoGrowsAndGetsItsTextBack) {
  TImgVect* v = View();
  const hobj h = Add(v, vokMemo, {10, 10, 90, 30}, "m");
  TIEVectObject& o = *v->ObjectOf(h);
  Press(kF2);
  ASSERT_TRUE(v->IsEditingText());
  // BeginTextEdit moves the text, the format index and the format list into the editor and resets
  // the optionals, so the object holds none of them until editing ends.
  EXPECT_FALSE(o.Text.has_value()) << "lent to the editor";
  EXPECT_EQ(v->MemoEditor()->Text(), "m");
  for (int32_t i = 0; i < 5; ++i) {
    Type("line");
    // MemoEditKeyDown ends editing only on Escape, so Enter reaches the memo as a line break.
    Press(VK_RETURN);
  }
  Pump();
  EXPECT_TRUE(v->IsEditingText()) << "Enter is a line break";
  // OnGrow calls MemoGrow, which adds each positive Delta to Y2.
  EXPECT_GT(o.Y2, 30) << "grew with the text";
  Press(VK_ESCAPE);
  EXPECT_FALSE(v->IsEditingText());
  ASSERT_TRUE(o.Text.has_value());
  // The caret starts before the existing "m", so the typed lines come first and the "m" stays
  // last.
  EXPECT_EQ(o.Text->substr(0, 5), "line\n") << "typed before the caret's start";
  EXPECT_EQ(o.Text->back(), 'm');
  EXPECT_TRUE(o.Formats.has_value());
  // TakeBack moves the content out, leaving the editor empty.
  EXPECT_EQ(v->MemoEditor()->Length(), 0) << "the editor forgot it";
}

TEST_F(VectTextEdit, TypedTextTakesTheObjectsFontAndColour) {
  // A memo that allows several formats keeps the typed text's format in the
  // object, so the editor must be styled before it takes the text.
  for (const char* start : {"", "m"}) {
    SCOPED_TRACE(start);
    TImgVect* v = View();
    const hobj h = Add(v, vokMemo, {10, 10, 150, 80}, start);
    TIEVectObject& o = *v->ObjectOf(h);
    o.FixedFormat = false;
    TFont font;
    font.SetName("Arial");
    font.SetHeight(-30);
    font.SetColor(clRed);
    v->SetObjectFont(h, &font);
    Press(kF2);
    ASSERT_TRUE(v->IsEditingText());
    Type("ab");
    // Only the first pass saves a screenshot, into the artifact folder.
    if (*start == '\0') {
      std::unique_ptr<TBitmap> shot = WindowPixels(v->Handle(), false);
      const std::filesystem::path file = ArtifactDir() / "views_vector_memo_typing.png";
      EXPECT_TRUE(shot && SavePng(*shot, file.string())) << file;
    }
    Press(VK_ESCAPE);
    ASSERT_TRUE(o.Formats.has_value() && o.CharFormatIndex.has_value());
    // There is one format index per character. Every format must carry the font set before F2,
    // which holds only if PlaceMemoEditor styled the editor before Lend.
    ASSERT_EQ(o.CharFormatIndex->size(), o.Text->size());
    for (int32_t i : *o.CharFormatIndex) {
      const TIETextFormat& f = (*o.Formats)[size_t(i)];
      EXPECT_EQ(f.Name(), "Arial");
      EXPECT_EQ(f.Height, -30);
      EXPECT_EQ(f.Color, clRed);
    }
    // Each pass builds and frees its own view, so the two starting texts do not share state.
    delete v;
  }
}

// Also when the editor already holds the same text: the same object edited
// again, or another object with that text.
TEST_F(VectTextEdit, AnAutoSizedTextFitsItsTextWhenEditingStarts) {
  TImgVect* v = View();
  // The box, 10 to 14, is far narrower than the text, so the width checks below pass only if the
  // text is fitted as editing starts.
  const hobj first = Add(v, vokText, {10, 10, 14, 30}, "a longer text");
  v->ObjectOf(first)->AutoSize = true;
  // The copy has the same text. When it is edited after the first object, the editor already holds
  // that text, and SetTextBuf must still report a change.
  const hobj other = v->AppendObject(*v->ObjectOf(first));
  v->ObjectOf(other)->Y1 = 40, v->ObjectOf(other)->Y2 = 60;
  // The first object is edited twice to cover the same object being edited again.
  for (const hobj h : {first, first, other}) {
    SCOPED_TRACE(h);
    v->ClearSelection();
    v->AddToSelection(h);
    Press(kF2);
    ASSERT_TRUE(v->IsEditingText());
    TIEEdit* e = v->SingleLineEditor();
    v->Canvas()->Font()->Assign(e->Font());
    const int32_t w = v->Canvas()->TextWidth("a longer text");
    EXPECT_EQ(e->Width(), w) << "before the first key";
    // TextEditChanged sets X2 to X1 + (w + the width of "M") / zoom factor, which at 100 % is 10 +
    // w + the width of "M".
    EXPECT_EQ(v->ObjectOf(h)->X2, 10 + w + v->Canvas()->TextWidth("M"));
    Press(VK_RETURN);
  }
}

TEST_F(VectTextEdit, ScrollingKeepsTheEditGoing) {
  // The editor moves with its object; the caret, the typing so far and the
  // text Escape goes back to stay as they were.
  TImgVect* v = View();
  // At 200 % a change of view origin moves the editor on the screen by a visible amount.
  v->SetZoom(200);
  const hobj m = Add(v, vokMemo, {10, 10, 90, 60}, "tail");
  TIEVectObject& memo = *v->ObjectOf(m);
  Press(kF2);
  // End puts the caret after "tail", so the typing is appended.
  Press(VK_END);
  Type("ab");
  // Scrolling re-places the editor without ending the edit, and the typing so far stays in the
  // memo.
  v->SetViewOrigin(5, 5);
  Pump();
  ASSERT_TRUE(v->IsEditingText());
  EXPECT_EQ(v->MemoEditor()->Left(), v->BitmapToScreenX(10));
  Type("cd");
  Press(VK_ESCAPE);
  EXPECT_EQ(*memo.Text, "tailabcd");

  v->ClearSelection();
  const hobj t = Add(v, vokText, {10, 10, 60, 30}, "abc");
  Press(kF2);
  Type("xy");
  // Re-placing the editor does not touch FEditStartText, so Escape after scrolling still restores
  // "abc".
  v->SetViewOrigin(0, 0);
  Pump();
  EXPECT_EQ(v->SingleLineEditor()->Left(), v->BitmapToScreenX(10));
  Press(VK_ESCAPE);
  EXPECT_EQ(*v->ObjectOf(t)->Text, "abc");
}

TEST_F(VectTextEdit, AFailingSelectionHandlerDoesNotStopTheMemoGrowing) {
  TImgVect* v = View();
  const hobj h = Add(v, vokMemo, {10, 10, 90, 30}, "");
  int32_t selected = 0;
  // The handler throws inside MemoGrow's call to AddToSelectionNotify. MemoGrow's catch swallows
  // it, so the box keeps growing.
  v->OnSelectObject = [&](TObject*) {
    ++selected;
    throw EConvertError("handler failed");
  };
  Press(kF2);
  for (int32_t i = 0; i < 5; ++i) {
    Type("line");
    Press(VK_RETURN);
  }
  EXPECT_GT(selected, 0);
  EXPECT_TRUE(TakeExceptions().empty()) << "swallowed where the memo grows";
  EXPECT_TRUE(v->IsEditingText());
  EXPECT_GT(v->ObjectOf(h)->Y2, 60);
  // PlaceMemoEditor gives the editor a height of Y2 − Y1 + 1 at 100 %, with Y1 = 10.
  EXPECT_EQ(v->MemoEditor()->Height(), v->ObjectOf(h)->Y2 - 10 + 1);
  v->OnSelectObject = nullptr;
  Press(VK_ESCAPE);
}

TEST_F(VectTextEdit, TheMemoEditorsCursorMovesReachTheView) {
  TImgVect* v = View();
  Add(v, vokMemo, {10, 10, 90, 60}, "two words");
  std::vector<TObject*> senders;
  // The handler is placed on the memo editor itself, even before any edit has started.
  v->SetOnTextEditCursorMoved([&](TObject* Sender) { senders.push_back(Sender); });
  EXPECT_TRUE(v->MemoEditor()->OnCursorMoved) << "set on the editor itself";
  EXPECT_TRUE(v->OnTextEditCursorMoved());
  Press(kF2);
  ASSERT_TRUE(v->IsEditingText());
  senders.clear();
  // The press and the move that selects text each report a cursor move, so two senders are
  // expected.
  PressAt(v->MemoEditor(), 20, 5);
  MoveTo(v->MemoEditor(), 40, 5);
  ReleaseAt(v->MemoEditor(), 40, 5);
  ASSERT_EQ(senders.size(), 2u) << "the press and the selecting move";
  EXPECT_EQ(senders[0], v->MemoEditor());
  // A press inside the editor stays with the editor and does not end the edit.
  EXPECT_TRUE(v->IsEditingText()) << "a press in the editor is not one on the view";
  v->SetOnTextEditCursorMoved(nullptr);
  EXPECT_FALSE(v->MemoEditor()->OnCursorMoved);
}

TEST_F(VectTextEdit, DestroyingTheViewWhileAMemoIsEditedFreesOnce) {
  TImgVect* v = View();
  Add(v, vokMemo, {10, 10, 90, 60}, "kept");
  Press(kF2);
  Type("more");
  ASSERT_TRUE(v->IsEditingText());
  // The memo's text is still lent to the editor when the view is freed. The test passes when the
  // deletion and the following Pump run without a crash.
  delete v;
  Pump();
}
