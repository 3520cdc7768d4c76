// SPDX-License-Identifier: GPL-3.0-or-later
// The stage after the walk: the readings the walk found for a line, settled
// by the user's own words and then by context rules. The walk takes the
// first word of the tables it meets; some readings only the sentence around
// a character decides (還 hái or huán), and some words the walk takes stand
// across a boundary (吧女 in 銀行吧女兒). The stage changes readings only; it
// never adds or removes one, and a line it has nothing for costs one look
// at each character.
//
// Context rules are data (data/context.txt, compiled in), UTF-8, one rule a
// line, "#" starting a comment:
//
//   STANDARD TARGET CONDITION... -> RESULT
//
//   STANDARD   tw, cn or both: the reading standard the rule belongs to.
//   TARGET     one character.
//   CONDITION  all must hold; each NAME=A|B|... (one of them) or NAME!=A|B
//              (none of them):
//                next     the text right after the target begins with it
//                         ("$": the line ends after the target)
//                prev     the text right before the target ends with it
//                         ("^": the line begins with the target)
//                word     the walk's word that holds the target ("-": the
//                         walk read the target alone)
//                reading  the walk's reading of the target ("hai2")
//   RESULT     a syllable with its tone digit (huan2, 5 for neutral); keep
//              (leave the walk's reading: an exception listed before a
//              general rule); or split: the two-character word the walk took
//              is read again as the text on either side of its middle would
//              be, each half with the word next to it.
//
// For each character the first rule of its standard whose conditions hold
// decides; rules are tried in file order. After a split the character's
// later rules are tried on its new reading (地 read alone, then de). A character the user's words set
// is left alone.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display/display.h"
#include "engine/reading/line_reading.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"
#include "engine/reading/user_words.h"

namespace tonestaff {

struct ContextCondition {
  enum Kind { kNext, kPrev, kWord, kReading } kind = kNext;
  bool negated = false;
  std::vector<std::string> values;  // Big5, or syllables for kReading ("hai2")
  // For kNext and kPrev: the character of each value next to the target, sorted,
  // so that most texts are turned down at one look; and whether a value is
  // the end of the text.
  std::vector<std::uint16_t> edges;
  bool atEnd = false;
};

struct ContextRule {
  enum Result { kReading, kKeep, kSplit };
  std::string target;  // Big5, one character
  std::vector<ContextCondition> conditions;
  Result result = kKeep;
  std::string letters;  // the reading for kReading
  int tone = 0;
  std::size_t line = 0;  // in the rules' text
};

class ContextRules {
 public:
  // The rules of `standard` in a rules text; bad lines go to `problems`.
  static ContextRules Parse(std::string_view utf8, Standard standard,
                            std::vector<WordListProblem>* problems = nullptr);

  // The rules for a character, in order; empty when it has none.
  std::span<const ContextRule> For(std::uint16_t code) const;
  const std::vector<ContextRule>& All() const { return rules_; }
  bool IsTarget(std::uint16_t code) const { return code != 0 && (*first_)[code] != 0; }


 private:
  std::vector<ContextRule> rules_;  // grouped by target, each group in file order
  std::vector<std::uint32_t> groupEnd_;  // per rule: the index after the last rule of its target
  // Per character code, 1 + the index of its first rule; 0 for none.
  std::shared_ptr<std::array<std::uint32_t, 65536>> first_ = std::make_shared<std::array<std::uint32_t, 65536>>();
};

// data/context.txt as compiled into the program.
std::string_view EmbeddedContextText();
// Its rules for a standard, parsed on first use.
const ContextRules& EmbeddedContextRules(Standard standard);

class Refiner {
 public:
  // Either may be null: no rules, or no words of the user's.
  Refiner(const Tables& tables, const ContextRules* rules, std::shared_ptr<const UserWords> words);

  // Whether Apply could change anything at character `index` of Big5 text:
  // a word of the user's starts there, or the text around it satisfies a
  // rule of its character as far as the text alone can tell.
  bool MayChange(std::string_view big5, std::size_t index) const {
    if (2 * index + 2 > big5.size()) return false;
    const std::uint16_t code = static_cast<std::uint16_t>(static_cast<unsigned char>(big5[2 * index]) << 8 |
                                                          static_cast<unsigned char>(big5[2 * index + 1]));
    if (!candidates_[code]) return false;
    return (words_ && words_->Starts(code)) || RuleMayHold(big5, index);
  }

  // Whether MayChange could hold for a character with this code at all.
  bool Candidate(std::uint16_t code) const { return candidates_[code]; }

  // Settles the walk's readings of `big5` (double-byte characters only):
  // line[k] is the reading of character first + k. Characters outside the
  // readings serve as context only.
  void Apply(std::string_view big5, std::span<CharReading> line, std::size_t first = 0) const;

  const UserWords* Words() const { return words_.get(); }
  // Whether there is anything to apply: rules, or words of the user's.
  bool Active() const { return active_; }

 private:
  bool RuleMayHold(std::string_view big5, std::size_t index) const;
  bool Holds(const ContextCondition& c, std::string_view big5, std::size_t at, const CharReading& r) const;
  // Holds for a condition on the text before or after the target.
  static bool TextHolds(const ContextCondition& c, std::string_view big5, std::size_t at);
  // Reads the two halves of the walk's word at [at, at + 2) again.
  void Split(std::string_view big5, std::span<CharReading> line, std::size_t first, std::size_t k,
             const std::vector<bool>& fixed) const;

  const Tables& tables_;
  const ContextRules* rules_;
  std::shared_ptr<const UserWords> words_;
  std::bitset<65536> candidates_;  // rule targets and the first characters of the user's words
  // Per rule target, the characters beside it without which none of its rules
  // can hold: each rule's first condition on the text before or after it, or
  // the word it names. A target with a rule that has neither is open.
  struct Gate {
    bool open = false;
    bool nextEnd = false;  // a rule may hold where the text ends after the target
    bool prevEnd = false;  // ... or begins with it
    std::bitset<65536> next, prev;
  };
  std::vector<Gate> gates_;
  std::vector<std::uint16_t> gateOf_;  // per character code, 1 + the index of its gate; 0 for none
  bool active_ = false;
};

// A display pass over a typed line: the walk, the stage, then the first six
// readings into the slots. Without a refiner, the walk fills the slots
// directly. A malformed table number throws after the slots have shown what
// came before it, as the walk alone does.
void ShowLine(const Tables& tables, std::string_view text, const Refiner* refiner, SlotRuns& runs);

}  // namespace tonestaff
