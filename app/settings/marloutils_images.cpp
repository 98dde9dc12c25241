// Component texts, alpha flattening and the fit zoom.
#include "app/settings/marloutils.h"

#include <algorithm>
#include <memory>

#include "imaging/model/pixels/iebitmap.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/objtext.h"
#include "platform/rtl/streams.h"

String ComponentToText(TComponent* Component) {
  TMemoryStream binary;
  WriteComponent(&binary, Component);
  // WriteComponent leaves the position at the end of what it wrote, so the stream is rewound
  // before ObjectBinaryToText reads it from the start.
  binary.SetPosition(0);
  TStringStream text;
  ObjectBinaryToText(&binary, &text);
  return text.DataString();
}

TComponent* TextToComponent(const String& Text) {
  TStringStream text(Text);
  TMemoryStream binary;
  ObjectTextToBinary(&text, &binary);
  // Rewound for the same reason, so ReadComponent reads the binary form from its first byte.
  binary.SetPosition(0);
  return ReadComponent(&binary);
}

void FlattenAlpha(TIEBitmap* Bitmap, TColor Colour) { IEMergeAlphaWithBackground(Bitmap, Colour); }

double FitZoom(int32_t BitmapWidth, int32_t BitmapHeight, int32_t ClientWidth, int32_t ClientHeight) {
  // The 4-pixel margin comes off before any comparison: 1000x500 in 504x504 leaves 500x500,
  // min(0.5, 1.0) gives 50.
  const double w = ClientWidth - 4, h = ClientHeight - 4;
  // An empty side returns before the divisions below.
  if (BitmapWidth == 0 || BitmapHeight == 0) return 100;
  if (BitmapWidth <= w && BitmapHeight <= h) return 100;
  return 100 * std::min(w / BitmapWidth, h / BitmapHeight);
}
