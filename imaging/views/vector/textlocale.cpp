/*
 * Holds process-wide language and lead-byte settings in atomics. Each setter exchanges the value
 * and returns the previous one, so a caller can put it back.
 */
#include "imaging/views/vector/textlocale.h"

#include <atomic>

namespace {
std::atomic<uint16_t> gLanguage{LANG_ENGLISH};

bool NoLeadBytes(uint8_t) { return false; }
std::atomic<TLeadBytePredicate> gLeadByte{NoLeadBytes};
}  // namespace

uint16_t IEPrimaryLanguage() { return gLanguage.load(); }

uint16_t IESetPrimaryLanguage(uint16_t Language) { return gLanguage.exchange(Language); }

bool IEWideLineBreak() {
  const uint16_t language = IEPrimaryLanguage();
  return language == LANG_JAPANESE || language == LANG_CHINESE;
}

bool IsDBCSLeadByte(uint8_t Byte) { return gLeadByte.load()(Byte); }

TLeadBytePredicate SetLeadBytePredicate(TLeadBytePredicate Predicate) {
  // A null predicate is replaced by NoLeadBytes, so IsDBCSLeadByte always has a function to call.
  return gLeadByte.exchange(Predicate != nullptr ? Predicate : NoLeadBytes);
}
