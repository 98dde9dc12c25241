// Test support (included by window tests only): a walk of steps that a
// timer runs one at a time, each answering whether it is done. The ceiling
// of a hang applies to one wait: it starts again whenever a step is done, so
// a walk of hundreds of steps goes on for as long as each one advances on a
// slow machine, and only a step that waits past the ceiling fails the walk,
// which then names that step and what it waited for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/clock.h"
#include "platform/rtl/patience_testing.h"

// One step: a callable answering true when done (false: again at the next
// tick), with what it waits for when a helper or the test names it.
template <class... A>
class TWalkStep {
 public:
  template <class F, std::enable_if_t<
                         !std::is_same_v<std::decay_t<F>, TWalkStep> && std::is_invocable_r_v<bool, F&, A...>, int> = 0>
  TWalkStep(F Fn) : FFn(std::move(Fn)) {}  // NOLINT: any callable is a step
  TWalkStep(std::string What, std::function<bool(A...)> Fn) : FFn(std::move(Fn)), FWhat(std::move(What)) {}

  bool operator()(A... Args) const { return FFn(Args...); }
  const std::string& What() const { return FWhat; }

 private:
  std::function<bool(A...)> FFn;
  std::string FWhat;
};

// A step named after what it waits for, so that a hang names it.
template <class... A, class F>
TWalkStep<A...> NamedStep(std::string What, F Fn) {
  return TWalkStep<A...>(std::move(What), std::function<bool(A...)>(std::move(Fn)));
}

template <class... A>
class TStepWalk {
 public:
  using TStep = TWalkStep<A...>;

  TStepWalk(std::vector<TStep> Steps, uint64_t CeilingMs)
      : FSteps(std::move(Steps)), FCeilingMs(CeilingMs), FSince(GetTickCount64()) {}

  bool Finished() const { return FNext == FSteps.size(); }
  size_t StepReached() const { return FNext; }

  // Runs the step due; when it is done the next one is due and its wait
  // starts now.
  void Advance(A... Args) {
    if (Finished() || !FSteps[FNext](Args...)) return;
    ++FNext;
    FSince = GetTickCount64();
  }
  // The step due has waited past the ceiling.
  bool Expired() const { return !Finished() && GetTickCount64() - FSince > FCeilingMs; }

  // What the walk stopped at: the step (counted from 1), what it waited for
  // and how long, then Where ("in \"Options\"").
  std::string Hang(const std::string& Where) const {
    if (Finished()) return "";
    const TStep& step = FSteps[FNext];
    std::string s = "step " + std::to_string(FNext + 1) + " of " + std::to_string(FSteps.size()) + " (" +
                    (step.What().empty() ? std::string("a step of the test's own") : step.What()) +
                    ") was not done after waiting " + std::to_string((GetTickCount64() - FSince) / 1000) + " s";
    if (!Where.empty()) s += " " + Where;
    return s;
  }

 private:
  std::vector<TStep> FSteps;
  uint64_t FCeilingMs;
  size_t FNext = 0;
  uint64_t FSince;
};
