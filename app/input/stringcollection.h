// A window's message and label texts, numbered S01..SNN as the window's
// handlers refer to them; placeholders "%1%".."%4%" are filled by
// FormatMessageArgs.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/components.h"
#include "platform/rtl/types.h"

template <int32_t N>
class TMyStringCollectionOf : public TComponent {
 public:
  explicit TMyStringCollectionOf(TComponent* AOwner) : TComponent(AOwner) {}

  // Slot I of 1..N; empty for any other I.
  String S(int32_t I) const { return I >= 1 && I <= N ? FTexts[size_t(I - 1)] : String(); }
  void SetS(int32_t I, const String& Value) {
    if (I >= 1 && I <= N) FTexts[size_t(I - 1)] = Value;
  }

 private:
  std::array<String, N> FTexts;
};

class TMyStringCollection30 : public TMyStringCollectionOf<30> {
 public:
  using TMyStringCollectionOf::TMyStringCollectionOf;
  const char* ClassName() const override { return "TMyStringCollection30"; }
};

class TMyStringCollection99 : public TMyStringCollectionOf<99> {
 public:
  using TMyStringCollectionOf::TMyStringCollectionOf;
  const char* ClassName() const override { return "TMyStringCollection99"; }
};
