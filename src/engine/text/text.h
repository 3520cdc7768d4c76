// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-level rules of Big5 (code page 950) text, tone codes and pinyin helpers.
//
// Inside the engine every text is Big5 bytes in a std::string. A character is
// a lead byte of 0x80 or above plus the byte after it, whatever that is; a
// byte below 0x80 is a single ASCII character. Positions in SubStr are 1-based
// byte positions, the rule every cut in the engine follows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tonestaff {

using Big5Text = std::string;

// Tone marks as they stand in the tables. Tone 1 is written with the
// ideographic space, which is also the blank the caption shows.
inline constexpr std::string_view kIdeographicSpace = "\xA1\x40"; /* U+3000 */
inline constexpr std::string_view kMarkRising = "\xA3\xBD";       /* ˊ */
inline constexpr std::string_view kMarkDipping = "\xA3\xBE";      /* ˇ */
inline constexpr std::string_view kMarkFalling = "\xA3\xBF";      /* ˋ */
inline constexpr std::string_view kMarkLevel = "\xA3\xBC";        /* ˉ (gives 0) */
inline constexpr std::string_view kMarkNeutral = "\xA3\xBB";      /* ˙ (gives 0) */

inline bool IsLeadByte(unsigned char b) { return b >= 0x80; }

// The clamped 1-based substring: empty when start is past the end or count is
// below 1; a start below 1 becomes 1 with count unchanged.
std::string SubStr(std::string_view text, long long start, long long count);

// 1..4 for the four tone marks (ideographic space, ˊ, ˇ, ˋ), 0 for anything else.
int ToneCode(std::string_view mark);

// The mark that writes a tone code in the tables; the neutral dot for 0.
std::string_view ToneMark(int tone);

// Only the double-byte characters, in order. A lead byte that is the last
// byte of the text has no second byte and is dropped.
std::string KeepDoubleByte(std::string_view text);

// Every character but the ASCII space. Double-byte characters are copied
// whole even when their second byte is 0x20; a lone trailing lead byte is dropped.
std::string StripSpaces(std::string_view text);

// The part of a syllable before the letter that carries the tone mark: the
// first "a", else "e", "o", "i", "u", "v" (the tables' ü). Empty when none occurs.
std::string ToneAnchorPrefix(std::string_view pinyin);

// ASCII A..Z to a..z; every other byte as it is.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The letters of a reading as the tables write them, lower-cased, without
// stray spaces: the form the spelling rules take.
std::string PinyinLetters(std::string_view pinyin);

// A letter with a tone diacritic as pinyin writes it in UTF-8: "ǎ" is a with
// tone 3, "ǘ" is v (the tables' ü) with tone 2, "ḿ" m with tone 2. The plain
// "ü" is v with tone 0.
struct MarkedLetter {
  std::string_view utf8;
  char letter;
  int tone;
};

// The marked letter that the UTF-8 text begins with, or nothing.
std::optional<MarkedLetter> LeadingMarkedLetter(std::string_view utf8);

// The syllable as a person reads it, in UTF-8: "v" becomes "ü".
std::string DisplayPinyin(std::string_view pinyin);

// The index of the letter that carries the tone mark in pinyin orthography:
// "a" or "e" when present, the "o" of "ou", else the last vowel ("liu" -> 2,
// "gui" -> 2, "nv" -> 1). npos when the syllable has no vowel.
std::size_t OrthographicToneVowel(std::string_view pinyin);

// The syllable with its tone written as a diacritic in UTF-8, placed by the
// orthographic rule (a or e; o in "ou"; else the last vowel): "bú", "liú", "nǚ".
// Tone 0 and -1 leave it unmarked.
std::string MarkedPinyin(std::string_view pinyin, int tone);

// Bytes 0x20 and below removed from both ends.
std::string TrimControl(std::string_view text);

}  // namespace tonestaff
