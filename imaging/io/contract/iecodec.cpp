#include "imaging/io/contract/iecodec.h"

#include <cmath>
#include <string>
#include <utility>

#include "imaging/io/contract/ieparams.h"
#include "platform/rtl/arith.h"

int32_t IEProgressPercent(double Value, double Per) {
  const double p = Value * Per;
  // NaN and values out of range are clamped before truncation, which would
  // otherwise be undefined for them.
  if (!(p > 0)) return 0;
  if (p >= 100) return 100;
  return static_cast<int32_t>(Trunc(p));
}

void IEProgressStart(TIECodecProgress& Progress, int64_t Rows, int64_t Units) {
  Progress.Per1 = Rows > 0 ? 100.0 / static_cast<double>(Rows) : 0.0;
  if (Units > 0) Progress.Per2 = 100.0 / static_cast<double>(Units);
  Progress.Counter = 0;
}

namespace {
// Set by a component's event whose handler freed the component, taken by the
// report that ran it (the same thread).
thread_local bool CallerFreed = false;
// Where a record whose caller was freed points: raised for good.
std::atomic<bool> FreedCallerFlag{true};
}  // namespace

void IEProgressCallerFreed() { CallerFreed = true; }

bool IECallerFreed(const TIECodecProgress& Progress) { return Progress.AbortFlag == &FreedCallerFlag; }

void IEReportProgress(TIECodecProgress& Progress, int64_t Percent) {
  if (!Progress.Event) return;
  CallerFreed = false;
  IEDoProgress(Progress, Percent);
  if (!std::exchange(CallerFreed, false)) return;
  // Neither the flag nor the event's sender may be touched again.
  Progress.AbortFlag = &FreedCallerFlag;
  Progress.Event = nullptr;
  Progress.Sender = nullptr;
}

bool IEProgressRow(TIECodecProgress& Progress, int64_t Row) {
  if (Progress.Event) IEReportProgress(Progress, IEProgressPercent(static_cast<double>(Row), Progress.Per1));
  return IEAborting(Progress);
}

bool IEProgressStep(TIECodecProgress& Progress, bool PerUnit) {
  ++Progress.Counter;
  if (Progress.Event)
    IEReportProgress(Progress, IEProgressPercent(Progress.Counter, PerUnit ? Progress.Per2 : Progress.Per1));
  return IEAborting(Progress);
}

namespace {

// Rows read are the picture, named by Damage; with none the load fails in
// the words of Failure.
void KeepRowsOrFail(TIOParamsVals& Params, TIECodecProgress& Progress, bool RowsRead, TIELoadDamage Damage,
                    std::string Failure) {
  if (RowsRead) {
    Params.LoadDamage = Damage;
    return;
  }
  Params.LoadFailure = std::move(Failure);
  IESetAborting(Progress);
}

}  // namespace

void IECutShort(TIOParamsVals& Params, TIECodecProgress& Progress, bool RowsRead, const char* Format) {
  KeepRowsOrFail(Params, Progress, RowsRead, TIELoadDamage::ldCutShort,
                 std::string("the ") + Format + " file is cut short");
}

void IEDamagedData(TIOParamsVals& Params, TIECodecProgress& Progress, bool RowsRead, const char* Format) {
  KeepRowsOrFail(Params, Progress, RowsRead, TIELoadDamage::ldDamaged,
                 std::string("the ") + Format + " file's image data is damaged");
}

std::string IETooLargeText(const char* Format, int64_t Width, int64_t Height) {
  return std::string(Format) + " picture of " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels is too large: it needs over 2,147,483,647 bytes";
}

void IETooLarge(TIOParamsVals& Params, TIECodecProgress& Progress, const char* Format, int64_t Width, int64_t Height) {
  Params.LoadFailure = IETooLargeText(Format, Width, Height);
  IESetAborting(Progress);
}
