/*
 * Loads a source picture into a view. A PSD is read through the picture classes, redrawn into a
 * bitmap, saved to a memory stream and handed to the view's loader. Any other file goes to the
 * loader by its content. The outcome is left in the loader's parameters: the file type, a failure
 * text and a damage mark.
 */
#include "app/batch/psdpicture.h"

#include "app/batch/convertroad.h"
#include "app/settings/guarded.h"
#include "imaging/io/codecs/psd/graphicex.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/views/view/imgview.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

bool LoadPsdIntoView(TImgView* View, const String& Path) {
  TImgIO* io = View->GetImageIO();
  bool cut = false, damaged = false;
  String refused;  // the reader's words for what it cannot read
  // The catches only record why the read failed and rethrow, so the outcome still comes from
  // Guarded's result while the failure text can name the cause.
  const bool ok = Guarded([&] {
    TPicture picture;
    try {
      picture.LoadFromFile(Path);
    } catch (const EReadError&) {
      // The file ends before the data its header describes.
      cut = true;
      throw;
    } catch (const EInvalidGraphic& e) {
      refused = e.Message();
      throw;
    }
    const auto* psd = dynamic_cast<const TPSDGraphic*>(picture.Graphic());
    damaged = psd != nullptr && psd->Damaged();
    TBitmap bitmap;
    bitmap.Assign(picture.Graphic());
    TMemoryStream stream;
    bitmap.SaveToStream(&stream);
    stream.SetPosition(0);
    io->LoadFromStream(&stream);
  });
  if (!ok || io->AbortFlag.load()) {
    // A failed read sets the file type to 0, which LoadSourcePicture hands back as its result.
    io->Params().FileType = 0;
    if (cut) io->Params().LoadFailure = "the PSD file is cut short";
    if (!refused.empty()) io->Params().LoadFailure = refused;
    return false;
  }
  io->Params().FileType = kPsdLoadedFileType;
  if (damaged) io->Params().LoadDamage = TIELoadDamage::ldDamaged;
  return true;
}

int32_t LoadSourcePicture(TImgView* View, const String& Path) {
  TImgIO* io = View->GetImageIO();
  if (UpperCase(ExtractFileExt(Path)) == ".PSD") {
    // The boolean is not used here: the file type the PSD loader leaves behind, 0 on failure, is
    // returned instead.
    LoadPsdIntoView(View, Path);
    return io->Params().FileType;
  }
  io->Params().JPEGAdjustOrientation = true;
  io->Params().TIFFAdjustOrientation = true;
  return io->LoadFromFileByContent(Path);
}
