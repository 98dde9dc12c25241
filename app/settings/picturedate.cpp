/*
 * Dates pictures: JPEG files by their EXIF recording date when it is above 0, and every other case
 * by the file's last-write date, telling one process-wide observer of each path first.
 */
#include "app/settings/picturedate.h"

#include <utility>

#include "app/settings/marloutils.h"
#include "imaging/io/metadata/exifreader.h"
#include "platform/rtl/files.h"
#include "platform/rtl/strings.h"

namespace {
// A function-local static, so the observer exists before any caller sets it and stays empty until
// then.
std::function<void(const String&)>& Observer() {
  static std::function<void(const String&)> observer;
  return observer;
}
}  // namespace

void SetPictureDateObserver(std::function<void(const String& Path)> Fn) { Observer() = std::move(Fn); }

TDateTime ReadExifDate(const String& Path) {
  try {
    TimgData data(255);
    data.ReadFromFile(Path);
    if (!data.HasEXIFSegment() || !data.ExifInfo) return 0;
    const TDateTime date = data.ExifInfo->GetDateTimeOriginal();
    return date > 0 ? date : 0;
  } catch (...) {
    return 0;
  }
}

TDateTime GetPictureDate(const String& Path) {
  if (Observer()) Observer()(Path);
  const String ext = AnsiUpperCase(ExtractFileExt(Path));
  if (ext == ".JPG" || ext == ".JPEG") {
    const TDateTime exif = ReadExifDate(Path);
    if (exif > 0) return exif;
  }
  return GetFileDate(Path);
}
