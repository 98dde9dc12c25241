// What the text editing asks of the system's language settings: the primary
// language (which decides the wide line break and the charset of drawn memo
// text) and the double-byte lead bytes of the code page. Both are replaceable
// so that other settings can be tried; the defaults describe Windows-1252
// text on an English system.
#pragma once

#include <cstdint>

inline constexpr uint16_t LANG_CHINESE = 0x04;
inline constexpr uint16_t LANG_ENGLISH = 0x09;
inline constexpr uint16_t LANG_GREEK = 0x08;
inline constexpr uint16_t LANG_JAPANESE = 0x11;
inline constexpr uint16_t LANG_RUSSIAN = 0x19;

// The primary language of the system's default language (LANG_ENGLISH
// unless replaced).
uint16_t IEPrimaryLanguage();
// Replaces the primary language and answers the previous one.
uint16_t IESetPrimaryLanguage(uint16_t Language);
// Whether text may also break before any byte of 128 or more (Japanese and
// Chinese).
bool IEWideLineBreak();

using TLeadBytePredicate = bool (*)(uint8_t Byte);
// Whether Byte starts a double-byte character. Windows-1252 has no lead
// bytes, so the default answers false.
bool IsDBCSLeadByte(uint8_t Byte);
// Replaces the predicate (nullptr: the default) and answers the previous one.
TLeadBytePredicate SetLeadBytePredicate(TLeadBytePredicate Predicate);
