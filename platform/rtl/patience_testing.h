// How long a test waits for an event before calling it a hang (included by
// tests only). A wait in a test ends on the event; the ceiling is only there
// so that a hang fails instead of stalling the run, so it is far above what a
// loaded machine needs: a minute, times the whole number in the environment
// variable PICTOVAL_TEST_PATIENCE (a slow or shared CI machine raises it; the
// shell tests read the same variable).
#pragma once

#include <cstdint>
#include <cstdlib>

// The factor of PICTOVAL_TEST_PATIENCE, 1 when unset or not a positive number.
inline uint32_t TestPatience() {
  const char* text = std::getenv("PICTOVAL_TEST_PATIENCE");
  const long factor = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return factor > 0 && factor < 1000 ? uint32_t(factor) : 1u;
}

// The ceiling of one wait in milliseconds: Minutes minutes, scaled.
inline uint32_t HangCeilingMs(uint32_t Minutes = 1) { return Minutes * 60000u * TestPatience(); }
