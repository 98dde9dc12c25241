// Helpers shared by the image view's source files.
#pragma once

#include "imaging/model/pixels/iebitmap.h"
#include "imaging/model/pixels/iedefs.h"
#include "platform/rtl/components.h"

// The value TIEBitmap::Fill takes for an ie24RGB pixel of Colour.
inline double BackgroundFillValue(TColor Colour) {
  const TRGB c = ColorToTRGB(Colour);
  return c.r | c.g << 8 | c.b << 16;
}

// Sets a flag of Owner for the scope and restores its value when the scope
// ends, however it ends; an owner a handler freed in between is left alone.
class TFlagScope {
 public:
  TFlagScope(TComponent* Owner, bool& Flag, bool Value) : FOwner(Owner), FFlag(Flag), FSaved(Flag) { FFlag = Value; }
  ~TFlagScope() {
    if (FOwner) FFlag = FSaved;
  }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  TComponentRef<TComponent> FOwner;
  bool& FFlag;
  bool FSaved;
};
