#include "app/settings/marloutils.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/windows.h"

// The room the picture has once it fits: a bar that shows only while the
// picture does not fit gives its room back, so the fit zoom is the same
// whichever zoom the view had before.
double FitZoom(TImgView* View) {
  TIEBitmap* b = View->GetIEBitmap();
  int32_t w = View->ClientWidth(), h = View->ClientHeight();
  if (!View->ScrollBarsAlwaysVisible()) {
    if (View->VScrollShown) w += GetSystemMetrics(SM_CXVSCROLL);
    if (View->HScrollShown) h += GetSystemMetrics(SM_CYHSCROLL);
  }
  return FitZoom(b->Width(), b->Height(), w, h);
}
