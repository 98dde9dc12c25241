// Set<E>: a Delphi-style set over an enumeration of at most 256 values.
#pragma once

#include <bit>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>

// Keeps one bit per ordinal in four 64-bit words: ordinal i is bit i % 64 of word i / 64, so
// ordinal 200 is bit 8 of word 3.
template <class E>
class Set {
  static_assert(std::is_enum_v<E>, "Set<E> takes an enumeration");

 public:
  static constexpr unsigned kMaxElements = 256;

  // constexpr throughout so header constants built from sets need no
  // start-up initialiser.
  constexpr Set() = default;
  constexpr Set(std::initializer_list<E> elements) {
    for (E e : elements) Include(e);
  }

  constexpr Set& Include(E e) {
    unsigned i = Index(e);
    FWords[i / 64] |= Bit(i);
    return *this;
  }
  constexpr Set& Exclude(E e) {
    unsigned i = Index(e);
    FWords[i / 64] &= ~Bit(i);
    return *this;
  }
  constexpr bool Contains(E e) const { return Test(Index(e)); }
  // The set is empty exactly when all four words are zero.
  constexpr bool Empty() const { return (FWords[0] | FWords[1] | FWords[2] | FWords[3]) == 0; }
  // Sums the set bits of each word.
  constexpr size_t Count() const {
    size_t n = 0;
    for (uint64_t w : FWords) n += static_cast<size_t>(std::popcount(w));
    return n;
  }
  constexpr void Clear() {
    for (uint64_t& w : FWords) w = 0;
  }

  // Union, difference and intersection work word by word on a, which is taken by value, so neither
  // operand changes.
  friend constexpr Set operator+(Set a, const Set& b) {
    for (unsigned k = 0; k < kWords; ++k) a.FWords[k] |= b.FWords[k];
    return a;
  }
  friend constexpr Set operator-(Set a, const Set& b) {
    for (unsigned k = 0; k < kWords; ++k) a.FWords[k] &= ~b.FWords[k];
    return a;
  }
  friend constexpr Set operator*(Set a, const Set& b) {
    for (unsigned k = 0; k < kWords; ++k) a.FWords[k] &= b.FWords[k];
    return a;
  }
  // Compound assignments reuse the binary operators and then copy the result back.
  constexpr Set& operator+=(const Set& b) { return *this = *this + b; }
  constexpr Set& operator-=(const Set& b) { return *this = *this - b; }
  constexpr Set& operator*=(const Set& b) { return *this = *this * b; }
  friend constexpr bool operator==(const Set& a, const Set& b) {
    for (unsigned k = 0; k < kWords; ++k)
      if (a.FWords[k] != b.FWords[k]) return false;
    return true;
  }
  friend constexpr bool operator!=(const Set& a, const Set& b) { return !(a == b); }
  // a <= b: every element of a is in b.
  friend constexpr bool operator<=(const Set& a, const Set& b) { return (a - b).Empty(); }
  friend constexpr bool operator>=(const Set& a, const Set& b) { return b <= a; }

  // Bit i of the result is element with ordinal i (only ordinals 0..63).
  constexpr uint64_t ToBits() const { return FWords[0]; }
  // Only the first word is filled, so ordinals 64 and above are always absent from the result.
  static constexpr Set FromBits(uint64_t bits) {
    Set s;
    s.FWords[0] = bits;
    return s;
  }

  // Visits members in ascending ordinal order. Skip advances past clear bits and stops at 256,
  // which is the index end() holds.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = E;
    using difference_type = std::ptrdiff_t;
    using pointer = const E*;
    using reference = E;
    constexpr iterator(const Set* s, unsigned i) : FSet(s), FIndex(i) { Skip(); }
    constexpr E operator*() const { return static_cast<E>(FIndex); }
    constexpr iterator& operator++() {
      ++FIndex;
      Skip();
      return *this;
    }
    // Only the index is compared, so end() matches any iterator that has run past the last member.
    constexpr bool operator!=(const iterator& o) const { return FIndex != o.FIndex; }
    constexpr bool operator==(const iterator& o) const { return FIndex == o.FIndex; }

   private:
    constexpr void Skip() {
      while (FIndex < kMaxElements && !FSet->Test(FIndex)) ++FIndex;
    }
    const Set* FSet;
    unsigned FIndex;
  };
  constexpr iterator begin() const { return iterator(this, 0); }
  constexpr iterator end() const { return iterator(this, kMaxElements); }

 private:
  static constexpr unsigned kWords = kMaxElements / 64;
  // The ordinal is reduced modulo 256, so an ordinal of 300 would take index 44.
  static constexpr unsigned Index(E e) {
    auto v = static_cast<std::underlying_type_t<E>>(e);
    return static_cast<unsigned>(v) % kMaxElements;
  }
  // Only the low six bits of the index choose the bit; i / 64 elsewhere chooses the word.
  static constexpr uint64_t Bit(unsigned i) { return uint64_t(1) << (i % 64); }
  constexpr bool Test(unsigned i) const { return (FWords[i / 64] & Bit(i)) != 0; }
  // Zero-initialised, so a default-constructed set is empty, also in constant expressions.
  uint64_t FWords[kWords]{};
};
