// SPDX-License-Identifier: GPL-3.0-or-later
// Pinyin syllables as the generator handles them: lower-case ASCII letters
// ("v" for ü) and a tone 0..4, 0 being the neutral tone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dictgen {

struct Syllable {
  std::string letters;
  int tone = 0;  // 1..4, 0 = neutral

  // "xing2", "de0": the form used as a map key and in messages.
  std::string Key() const { return letters + char('0' + tone); }
  friend auto operator<=>(const Syllable&, const Syllable&) = default;
};

// A syllable with a tone digit: "xing2", "Ya3", "lv4", "lu:4", "nü3", "de5";
// 5 (and a missing digit when allowMissingTone) is the neutral tone. The
// erhua syllable "r" becomes "er". Nothing when it is not a plain syllable.
std::optional<Syllable> ParseNumbered(std::string_view text, bool allowMissingTone = false);

// A syllable with a tone diacritic in UTF-8: "xíng", "nǚ", "ḿ"; no diacritic
// is the neutral tone. Nothing when it is not a plain syllable.
std::optional<Syllable> ParseMarked(std::string_view utf8);

// Splits text into syllables with tone digits, with or without spaces
// between them ("xia4hai2", "le4 se4"). Nothing when any part fails.
std::optional<std::vector<Syllable>> SplitNumbered(std::string_view text);

// The Big5 form in the tables: tone mark (ideographic space for tone 1, the
// neutral dot for 0) followed by the letters.
std::string Big5Syllable(const Syllable& s);

}  // namespace dictgen
