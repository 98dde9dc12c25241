// The convert tab as the conversion preview sees it: an input tab that makes
// jobs and converts one file of a job in preview mode. The preview's library
// sits below the tab's and reaches it through this interface only.
#pragma once

#include "app/batch/convertjob.h"
#include "platform/rtl/graphtypes.h"
#include "platform/rtl/types.h"

class TImgView;
class TOptionsInfo;
class TStream;

class IConversionHost {
 public:
  // A job from the tab's controls with Options; nil: the live options as
  // they are now.
  virtual TConvertJob MakeJob(const TOptionsInfo* Options) const = 0;
  // The file a run of Job would write for Source; empty when the input
  // list does not hold it. Asks nothing.
  virtual String PlannedDestination(const TConvertJob& Job, const String& Source) = 0;
  // One file of Job; in preview mode Stream gets the encoded result, View a
  // copy of the loaded picture, and the text's variables name the file a
  // run would write.
  virtual bool ConvertFile(const TConvertJob& Job, const String& Source, const String& Destination, bool Preview,
                           TStream* Stream, TImgView* View) = 0;
  // Why the last file was not converted, its row's words; empty when it was.
  virtual String LastFailure() const = 0;
  // The size of the source picture the last file loaded; (0, 0) before any.
  virtual TSize LastSourceSize() const = 0;

 protected:
  ~IConversionHost() = default;
};
