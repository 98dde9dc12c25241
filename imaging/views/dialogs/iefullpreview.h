// The full-screen comparison window that the format-options dialog opens:
// an interface that the application's window implements, and the hook
// through which the dialog creates it. The window lives a layer above the
// dialogs, so the dialog knows it only through these; while the hook is
// empty the comparison does nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/components.h"
#include "platform/rtl/strings.h"

class TIEBitmap;
class TImgView;

// The hints of the window's speed buttons, taken from the dialog's buttons
// of the same names.
struct TIEFullPreviewHints {
  String OriginalSize, BestFit, ZoomIn, ZoomOut, OverPreview;
};

class TIEFullPreviewWindow {
 public:
  virtual ~TIEFullPreviewWindow() = default;
  // The window itself, freed by the dialog once ShowModal has returned.
  virtual TComponent* Form() = 0;
  // Shown under the two halves as the sizes before and after conversion.
  virtual void SetOldFileSize(int64_t Value) = 0;
  virtual void SetNewFileSize(int64_t Value) = 0;
  // The bitmap point shown at the centre at the start, and the start zoom.
  virtual void SetCenterX(int32_t Value) = 0;
  virtual void SetCenterY(int32_t Value) = 0;
  virtual void SetStartZoom(double Value) = 0;
  // The dialog's views: the window hands its zoom and centre back to them
  // when it closes.
  virtual void SetSourceView(TImgView* Value) = 0;
  virtual void SetResultView(TImgView* Value) = 0;
  virtual void SetLeftCaption(const String& Value) = 0;
  // Its left view shows Source; its right view and its compare overlay show
  // Result (external bitmaps: the dialog keeps them).
  virtual void SetBitmaps(TIEBitmap* Source, TIEBitmap* Result) = 0;
  virtual void SetHints(const TIEFullPreviewHints& Hints) = 0;
  virtual void SetLabelCaptions(const String& Left, const String& Right) = 0;
  virtual int32_t ShowModal() = 0;
};

// Creates the comparison window owned by Owner; empty until the application
// registers its window.
using TIEFullPreviewFactory = std::function<TIEFullPreviewWindow*(TComponent* Owner)>;
extern TIEFullPreviewFactory IEFullPreviewWindowFactory;
