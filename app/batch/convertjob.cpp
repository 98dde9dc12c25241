/*
 * Assembles one conversion job from its inputs: the chosen output format row, its own shared
 * copies of the I/O parameters and options, the switches, the output settings and the input list,
 * plus whether only lossless work is allowed.
 */
#include "app/batch/convertjob.h"

#include "app/batch/losslesscrop.h"
#include "app/batch/outputformat.h"
#include "app/settings/commonclass.h"
#include "app/settings/optionsdata.h"

TConvertJob MakeConvertJob(int32_t FormatIndex, const TIOParas& Paras, const TOptionsInfo& Options,
                           const TConvertSwitches& Switches, const TRunOutput& Output, std::vector<TJobInput> Inputs) {
  TConvertJob job;
  job.Format = &OutputFormatRow(FormatIndex);
  // The job gets a new TIOParas filled by CopyPublished and held by shared pointer, not a
  // reference to the caller's object.
  auto paras = std::make_shared<TIOParas>();
  CopyPublished(*paras, Paras);
  job.Paras = std::move(paras);
  auto options = std::make_shared<TOptionsInfo>();
  CopyPublished(*options, Options);
  job.Options = std::move(options);
  job.Switches = Switches;
  // Must follow setting job.Format, since it reads the format's Index from that row.
  job.Lossless = CheckLosslessOnly(Options, job.Format->Index, Switches.AdvancedOptions);
  job.Output = Output;
  job.Inputs = std::move(Inputs);
  return job;
}
