// Test helpers for text work (included by *_test.cpp only).
#pragma once

#include <cstdint>

// The characters the text entries have taken to measure or draw since the
// process started, on every thread. Lets a test bound the work a control
// does for its text by the count rather than by time.
uint64_t TextCharactersTaken();
