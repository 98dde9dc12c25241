// A PSD file read through the picture classes (its merged image) into a
// view, as the road and the input tabs' previews load it; and any picture
// file loaded as the run and the previews load a source.
#pragma once

#include <cstdint>

#include "platform/rtl/types.h"

class TImgView;

// False when it could not be read; the view's file type then is 0, else
// the road's mark of a loaded PSD.
bool LoadPsdIntoView(TImgView* View, const String& Path);

// A source picture loaded whole into a view the way the run reads it: a
// ".psd" file through LoadPsdIntoView, any other by its content with JPEG
// and TIFF pictures turned upright by their orientation tags. The viewer,
// the adjustments preview and the text preview of the advanced options
// load through it. Returns the view's file type afterwards: 0 when nothing
// could be read (the abort flag may be up too), the road's PSD mark for a
// PSD.
int32_t LoadSourcePicture(TImgView* View, const String& Path);
