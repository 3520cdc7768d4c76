// SPDX-License-Identifier: GPL-3.0-or-later
// Zhuyin (Bopomofo), the spelling learners in Taiwan read, for the pinyin
// syllables of the tables ("v" for ü).
#pragma once

#include <string>
#include <string_view>

namespace tonestaff {

// The Zhuyin symbols of a syllable, in UTF-8, without a tone mark:
// "xing" -> "ㄒㄧㄥ", "zhi" -> "ㄓ", "lve" -> "ㄌㄩㄝ", "ng" -> "ㄫ".
// Empty when the letters are not a Mandarin syllable. A trailing ASCII space,
// as some table rows carry, and capitals are allowed.
std::string ZhuyinSymbols(std::string_view pinyin);

// The symbols with the tone: tone 1 unmarked, ˊ ˇ ˋ after the symbols for
// tones 2 to 4, ˙ before them for the neutral tone (tone code 0). A tone
// code outside 0..4 (no reading) gives the bare symbols.
std::string Zhuyin(std::string_view pinyin, int tone);

// The tone mark alone, as Zhuyin writes it: "" for tone 1 and for codes
// outside 0..4, "ˊ" "ˇ" "ˋ" for 2 to 4, "˙" for the neutral tone.
std::string_view ZhuyinToneMark(int tone);

}  // namespace tonestaff
