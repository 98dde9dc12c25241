// What the skinned tree and list views share: font and colours from their
// description, and two external skinned bars that scroll the view and show
// only while the view has something to scroll.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/win_scrollbars.h"
#include "platform/vcl/controls.h"
#include "skin/controls/scrollbar.h"
#include "skin/engine/data/skindata.h"

struct TbsViewSkin {
  int32_t Index = -1;
  TFont* DefaultFont = nullptr;
  TColor DefaultColor = clWindow;
  bool UseSkinFont = true;
};

// The font's charset from the skin's strings, else DefaultFont's.
void ApplySkinCharset(TFont* Font, TbsSkinData* SkinData, TFont* DefaultFont);

// A described view writes in its font's colour, an undescribed one in the
// system's (Default, the message's "system colour" value): a plain list or
// tree keeps the system's text whatever font it inherits, so the skinned
// view hands its colour over itself, with Message (the view's "set text
// colour" message), whenever its skin or window changes.
void ShowViewTextColor(TWinControl* View, uint32_t Message, bool Described, COLORREF Default);

// The text of a disabled memo or view: the disabled font colour of the
// skin's "edit" section, clGrayText when the control is not described or
// the skin has no such section.
TColor DisabledTextColor(TbsSkinData* SkinData, bool Described);

// Font and Color of View from the description named Name (of class
// TDescription), or DefaultFont and DefaultColor without one; the charset
// from the skin's strings, else DefaultFont's. Returns the index.
template <class TDescription>
int32_t ApplyViewSkin(TWinControl* View, TbsSkinData* SkinData, const String& Name, const TbsViewSkin& Look);

// The bars a view owns the events of. Check re-reads the view's scroll
// state into the bars after each move.
class TbsViewBars {
 public:
  TbsViewBars(TWinControl* View, std::function<void()> Check) : FView(View), FCheck(std::move(Check)) {}
  ~TbsViewBars();

  TbsSkinScrollBar* V() const { return FV; }
  TbsSkinScrollBar* H() const { return FH; }
  void SetV(TbsSkinScrollBar* Value) { Link(FV, Value, WM_VSCROLL, true); }
  // Without Arrows the bar's arrows step it by its own SmallChange and its
  // new position scrolls the view.
  void SetH(TbsSkinScrollBar* Value, bool Arrows = true) { Link(FH, Value, WM_HSCROLL, Arrows); }
  // Forgets a bar being destroyed.
  void Removed(TComponent* AComponent);
  // Shows or hides Bar (nil ignored); true when its visibility changed.
  static bool Show(TbsSkinScrollBar* Bar, bool Visible);
  // The horizontal bar leaves the corner to a visible vertical one; a
  // visibility change of an aligned view re-aligns its parent.
  void Finish(bool Changed);
  bool Syncing() const { return FSyncing; }
  // Both bars take Visible.
  void SetVisible(bool Visible);
  // Each bar's own Align again, so the parent places it.
  void Realign();
  // The views keep no frame or native bars: true when a non-client message
  // was answered here.
  static bool AnswerNonClient(TMessage& Message);
  // After the view's own handling: the bars follow a size, paint, key or
  // click, and the view's visibility.
  void Follow(const TMessage& Message);

 private:
  void Link(TbsSkinScrollBar*& Field, TbsSkinScrollBar* Value, uint32_t ScrollMsg, bool Arrows);
  void Scroll(uint32_t ScrollMsg, int32_t Code, int32_t Pos);

  TWinControl* FView;
  std::function<void()> FCheck;
  TbsSkinScrollBar* FV = nullptr;
  TbsSkinScrollBar* FH = nullptr;
  bool FSyncing = false;
};
