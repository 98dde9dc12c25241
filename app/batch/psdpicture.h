// A PSD file read through the picture classes (its merged image) into a
// view, as the road and the input tabs' previews load it.
#pragma once

#include "platform/rtl/types.h"

class TImgView;

// False when it could not be read; the view's file type then is 0, else
// the road's mark of a loaded PSD.
bool LoadPsdIntoView(TImgView* View, const String& Path);
