// Fuzz target for the text overlay's variables: arbitrary bytes loaded as a
// picture (by content), then every variable expanded from the picture's
// EXIF values, maker note and JPEG comment and from the same bytes as the
// file the 35 mm value is read from. Nothing may crash or read out of
// bounds. Values are put in as the file holds them and never read again for
// variables (a make may read "($A)"), so the last variable, which has no
// value, stands unless the text was cut at the picture's cap.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/batch/pipeline.h"
#include "app/settings/guarded.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/io/metadata/exifreader.h"
#include "imaging/model/pixels/iebitmap.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/forms.h"

namespace {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

const char* const kTemplate =
    "($A)($B)($C1)($C2)($C3)($D1)($D2)($D3)($D4)($D5)($D6)($D7)($E)($F)($G)($H1)($H2)($H3)($H4)($H5)($H6)($H7)"
    "($J)($K)($L)($M)($N)($O)($P)($Q)($R)($S)($I)($SN)";

struct TTarget {
  TTarget() : App(nullptr), Screen(nullptr), View(nullptr), Reader(255) {
    IEInitImageIO();
    View.SetLegacyBitmap(false);
    // A failed lookup is a normal outcome here.
    SetGuardedHook([](const String&, const String&) {});
    Path = "/tmp/text_variables_fuzz-XXXXXX";
    const int fd = ::mkstemp(Path.data());
    Check(fd >= 0);
    ::close(fd);
  }
  ~TTarget() { ::unlink(Path.c_str()); }
  TApplication App;
  TScreen Screen;
  TImgView View;
  TimgData Reader;
  std::string Path;
};

TTarget& Target() {
  static TTarget target;
  return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TTarget& t = Target();
  const int fd = ::open(t.Path.c_str(), O_WRONLY | O_TRUNC);
  Check(fd >= 0);
  Check(Size == 0 || ::write(fd, Data, Size) == static_cast<ssize_t>(Size));
  ::close(fd);
  TImgIO* io = t.View.GetImageIO();
  TMemoryStream in;
  if (Size > 0) in.WriteBuffer(Data, static_cast<int64_t>(Size));
  in.SetPosition(0);
  try {
    io->LoadFromStream(&in);
  } catch (...) {
  }
  io->Params().FileName = t.Path;
  const String text = ExpandTextVariables(kTemplate, t.View, t.Path, "/out/x.jpg", t.Reader);
  // Empty only when the expansion failed as a whole; else it ends in the
  // variable without a value, or is cut at the picture's cap.
  const TIEBitmap* picture = t.View.GetIEBitmap();
  const size_t cap = ExpandedTextCap(picture->Width(), picture->Height());
  Check(text.size() <= cap + 3);
  Check(text.empty() || text.ends_with("($SN)") || (text.size() >= cap && text.ends_with("...")));
  return 0;
}
