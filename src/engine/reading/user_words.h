// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own word list: readings a teacher sets for words (or single
// characters) that the tables read wrongly. They win over the tables' words.
//
// The file is plain UTF-8 text, one entry a line:
//
//   # a comment runs from "#" to the end of the line
//   銀行 yin2 hang2
//   得 dei3
//   東西 dong1 xi5
//
// The word comes first, then one syllable per character, separated by
// spaces or tabs: letters and a tone digit, 1 to 4 for the four tones and 5
// for the neutral tone. ü may be written "v", "ü" or "u:" (lv4, lü4, lu:4);
// capitals are allowed. Every syllable must be one Mandarin has (the
// inventory Zhuyin spells), and every character of the word one that code
// page 950 writes with two bytes. Blank lines and comments are ignored. A
// bad line is reported with its number and reason and skipped; a later line
// for the same word replaces an earlier one. Reading never throws on content.
#pragma once

#include <bitset>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/reading/lookup.h"
#include "engine/text/text.h"

namespace tonestaff {

// A line of the list that was skipped: 1-based line number and the reason.
struct WordListProblem {
  std::size_t line = 0;
  std::string reason;
};

// One syllable of an entry: letters as the tables write them ("v" for ü) and
// tone code (0 for neutral). Nothing when the text is not a known syllable
// with a tone digit.
struct UserSyllable {
  std::string letters;
  int tone = 0;
};
std::optional<UserSyllable> ParseUserSyllable(std::string_view text);

// The syllable as the list writes it: "nv3", "ma5".
std::string UserSyllableText(const UserSyllable& syllable);

class UserWords {
 public:
  // The entries of a list's text; skipped lines go to `problems` when given.
  static UserWords Parse(std::string_view utf8, std::vector<WordListProblem>* problems = nullptr);

  bool empty() const { return words_.empty(); }
  std::size_t size() const { return words_.size(); }

  // The readings of a word given in Big5, one per character, or null.
  const std::vector<ReadingResult>* Find(std::string_view big5Word) const;
  // The longest entry that stands at character `index` of Big5 text (double-
  // byte characters only): its character count, 0 when none.
  std::size_t LongestAt(std::string_view big5, std::size_t index) const;
  // Whether some entry begins with the character of this code.
  bool Starts(std::uint16_t code) const { return starts_ && starts_->test(code); }
  // The most characters an entry has.
  std::size_t MaxLength() const { return maxChars_; }

 private:
  std::unordered_map<std::string, std::vector<ReadingResult>> words_;
  std::shared_ptr<std::bitset<65536>> starts_;
  std::size_t maxChars_ = 0;
};

// The text of a list with the entry for `wordUtf8` set to `syllables` (one
// per character, as ParseUserSyllable reads them): the last line that gives
// the word is replaced, or a line is added at the end. Every other line,
// comments and bad lines included, stays as it was.
std::string WithUserWord(std::string_view listUtf8, std::string_view wordUtf8,
                         const std::vector<UserSyllable>& syllables);

// $XDG_DATA_HOME/tonestaff/words.txt, or ~/.local/share/tonestaff/words.txt.
std::filesystem::path DefaultWordListPath();

}  // namespace tonestaff
