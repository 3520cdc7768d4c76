// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/refine.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "engine/text/cp950.h"
#include "engine/text/unicode.h"

namespace tonestaff {

namespace {

// Keeps empty parts: "a||b" split on '|' gives "a", "", "b", and an empty text gives one empty
// part.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Splits on spaces, then on tabs, dropping the empty pieces, so runs of mixed blanks separate
// fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::string_view f : Split(line, ' ')) {
    for (std::string_view g : Split(f, '\t')) {
      if (!g.empty()) fields.push_back(g);
    }
  }
  return fields;
}

// Double-byte Big5 of a UTF-8 text, or nothing when a character has none.
std::optional<std::string> ToBig5(std::string_view utf8) {
  // Yields nothing for empty or malformed UTF-8.
  if (utf8.empty() || !IsValidUtf8(utf8)) return std::nullopt;
  // Rules name the same few hundred characters again and again.
  thread_local std::unordered_map<char32_t, std::optional<std::string>> known;
  std::string big5;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, pos);
    // The cache lives per thread and also remembers code points that have no CP950 form.
    auto it = known.find(cp);
    if (it == known.end()) it = known.emplace(cp, CodePointToCp950(cp)).first;
    // A code point whose CP950 form is not two bytes, such as ASCII, fails the whole text.
    if (!it->second || it->second->size() != 2) return std::nullopt;
    big5 += *it->second;
  }
  return big5;
}

// For a blank or comment-only line it returns nothing and leaves reason empty. `mine` is set
// before the target and conditions are checked, so a rule for the other standard is still fully
// checked and its errors are reported.
std::optional<ContextRule> ParseRule(std::string_view line, Standard standard, bool& mine, std::string& reason) {
  const auto fields = Fields(line);
  mine = false;
  if (fields.empty()) return std::nullopt;
  // The layout is standard, target, zero or more conditions, "->", result, so four fields is the
  // shortest rule: a rule with no conditions.
  if (fields.size() < 4 || fields[fields.size() - 2] != "->") {
    reason = "a rule is STANDARD TARGET CONDITION... -> RESULT";
    return std::nullopt;
  }
  if (fields[0] != "both" && fields[0] != "tw" && fields[0] != "cn") {
    reason = "the standard is tw, cn or both";
    return std::nullopt;
  }
  mine = fields[0] == "both" || fields[0] == StandardName(standard);
  ContextRule rule;
  const auto target = ToBig5(fields[1]);
  if (!target || target->size() != 2) {
    reason = "the target is one Big5 character";
    return std::nullopt;
  }
  rule.target = *target;
  // The conditions are fields 2 up to, but not including, the "->" field.
  for (std::size_t k = 2; k + 2 < fields.size(); ++k) {
    const std::string_view c = fields[k];
    const std::size_t eq = c.find('=');
    // A leading '=' has no name and is rejected.
    if (eq == std::string_view::npos || eq == 0) {
      reason = "a condition is NAME=VALUES or NAME!=VALUES";
      return std::nullopt;
    }
    ContextCondition cond;
    // "NAME!=VALUES" is recognised by the '!' just before the first '='.
    cond.negated = c[eq - 1] == '!';
    const std::string_view name = c.substr(0, cond.negated ? eq - 1 : eq);
    if (name == "next") cond.kind = ContextCondition::kNext;
    else if (name == "prev") cond.kind = ContextCondition::kPrev;
    else if (name == "word") cond.kind = ContextCondition::kWord;
    else if (name == "reading") cond.kind = ContextCondition::kReading;
    else {
      reason = "unknown condition \"" + std::string(name) + "\"";
      return std::nullopt;
    }
    // Values are separated by '|'. "-" for word, "^" for prev and "$" for next become empty
    // values, standing for "no word" and the start or end of the text. Reading values are stored
    // in the form UserSyllableText gives.
    for (std::string_view v : Split(c.substr(eq + 1), '|')) {
      if (cond.kind == ContextCondition::kReading) {
        const auto s = ParseUserSyllable(v);
        if (!s) {
          reason = "\"" + std::string(v) + "\" is not a syllable with a tone digit";
          return std::nullopt;
        }
        cond.values.push_back(UserSyllableText(*s));
      } else if ((cond.kind == ContextCondition::kWord && v == "-") || (cond.kind == ContextCondition::kPrev && v == "^") ||
                 (cond.kind == ContextCondition::kNext && v == "$")) {
        cond.values.emplace_back();
      } else {
        const auto big5 = ToBig5(v);
        if (!big5) {
          reason = "\"" + std::string(v) + "\" is not Big5 text";
          return std::nullopt;
        }
        cond.values.push_back(*big5);
      }
    }
    // For next, each value's first character is kept as an edge; for prev, its last character. The
    // edges are sorted so TextHolds can binary-search them, and an empty value sets atEnd.
    if (cond.kind == ContextCondition::kNext || cond.kind == ContextCondition::kPrev) {
      for (const std::string& v : cond.values) {
        if (v.empty()) cond.atEnd = true;
        else cond.edges.push_back(CharCode(cond.kind == ContextCondition::kNext ? std::string_view(v).substr(0, 2)
                                                                               : std::string_view(v).substr(v.size() - 2)));
      }
      std::sort(cond.edges.begin(), cond.edges.end());
    }
    rule.conditions.push_back(std::move(cond));
  }
  // The text's conditions first: they turn most places down at one look.
  std::stable_sort(rule.conditions.begin(), rule.conditions.end(), [](const ContextCondition& a, const ContextCondition& b) {
    const auto rank = [](const ContextCondition& c) { return c.kind == ContextCondition::kNext || c.kind == ContextCondition::kPrev ? 0 : 1; };
    return rank(a) < rank(b);
  });
  const std::string_view result = fields.back();
  if (result == "keep") {
    rule.result = ContextRule::kKeep;
  } else if (result == "split") {
    rule.result = ContextRule::kSplit;
  } else if (const auto s = ParseUserSyllable(result)) {
    rule.result = ContextRule::kReading;
    rule.letters = s->letters;
    rule.tone = s->tone;
  } else {
    reason = "the result is a syllable with a tone digit, keep or split";
    return std::nullopt;
  }
  return rule;
}

std::string ReadingText(const ReadingResult& r) {
  // Tone 0 is written as the digit 5, so the result can be compared with reading condition values.
  return PinyinLetters(r.CurPinyin) + static_cast<char>('0' + (r.CurTone == 0 ? 5 : r.CurTone));
}

}  // namespace

// Lines are counted from 1, and '#' starts a comment. The std::map groups rules by target code in
// code order, keeping file order within each group, and rules for the other standard are dropped
// after being checked.
ContextRules ContextRules::Parse(std::string_view utf8, Standard standard, std::vector<WordListProblem>* problems) {
  ContextRules rules;
  std::map<std::uint16_t, std::vector<ContextRule>> byTarget;
  std::size_t n = 0;
  for (std::string_view line : SplitLineViews(utf8)) {
    ++n;
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::string reason;
    bool mine = false;
    auto rule = ParseRule(line, standard, mine, reason);
    if (!rule) {
      if (!reason.empty() && problems) problems->push_back({n, std::move(reason)});
      continue;
    }
    if (!mine) continue;
    rule->line = n;
    byTarget[CharCode(rule->target)].push_back(std::move(*rule));
  }
  for (auto& [code, group] : byTarget) {
    (*rules.first_)[code] = static_cast<std::uint32_t>(rules.rules_.size() + 1);
    for (auto& rule : group) rules.rules_.push_back(std::move(rule));
    // Every entry added for this group records the group's end. Groups of 2 and then 3 rules give
    // groupEnd_ = [2,2,5,5,5].
    rules.groupEnd_.resize(rules.rules_.size(), static_cast<std::uint32_t>(rules.rules_.size()));
  }
  return rules;
}

std::span<const ContextRule> ContextRules::For(std::uint16_t code) const {
  const std::uint32_t first = (*first_)[code];
  if (first == 0) return {};
  // For the second group above, first is 3, giving subspan(2, 5 - 2), which is rules 2..4.
  return std::span<const ContextRule>(rules_).subspan(first - 1, groupEnd_[first - 1] - (first - 1));
}

// Builds a cheap gate per target code, with gateOf_ holding its index plus one. A rule with a
// non-negated next or prev condition adds only that condition's edge characters, since it cannot
// hold otherwise. Failing that, a non-negated word condition with no "alone" value adds the
// target's neighbour within each word. Any other rule opens the gate.
Refiner::Refiner(const Tables& tables, const ContextRules* rules, std::shared_ptr<const UserWords> words)
    : tables_(tables), rules_(rules), words_(std::move(words)) {
  if (rules_) {
    gateOf_.assign(65536, 0);
    for (const ContextRule& rule : rules_->All()) {
      const std::uint16_t code = CharCode(rule.target);
      candidates_.set(code);
      if (gateOf_[code] == 0) {
        gates_.emplace_back();
        gateOf_[code] = static_cast<std::uint16_t>(gates_.size());
      }
      Gate& gate = gates_[gateOf_[code] - 1];
      const auto text = std::find_if(rule.conditions.begin(), rule.conditions.end(), [](const ContextCondition& c) {
        return !c.negated && (c.kind == ContextCondition::kNext || c.kind == ContextCondition::kPrev);
      });
      if (text != rule.conditions.end()) {
        const bool next = text->kind == ContextCondition::kNext;
        for (const std::uint16_t edge : text->edges) (next ? gate.next : gate.prev).set(edge);
        if (text->atEnd) (next ? gate.nextEnd : gate.prevEnd) = true;
        continue;
      }
      const auto word = std::find_if(rule.conditions.begin(), rule.conditions.end(), [](const ContextCondition& c) {
        return !c.negated && c.kind == ContextCondition::kWord &&
               std::none_of(c.values.begin(), c.values.end(), [](const std::string& v) { return v.empty(); });
      });
      if (word == rule.conditions.end()) {
        gate.open = true;
        continue;
      }
      for (const std::string& w : word->values) {
        for (std::size_t at = 0; at + 2 <= w.size(); at += 2) {
          if (w.compare(at, 2, rule.target) != 0) continue;
          // When the target is not first in the word, the character before it must precede it.
          // When it is first, the one after must follow it. A one-character word gives no
          // neighbour, so the gate opens.
          if (at > 0) gate.prev.set(CharCode(std::string_view(w).substr(at - 2, 2)));
          else if (w.size() >= 4) gate.next.set(CharCode(std::string_view(w).substr(2, 2)));
          else gate.open = true;
        }
      }
    }
  }
  if (words_) {
    for (std::size_t code = 0; code < candidates_.size(); ++code) {
      // A character that starts a user word is also a candidate, even without a rule.
      if (words_->Starts(static_cast<std::uint16_t>(code))) candidates_.set(code);
    }
  }
  active_ = candidates_.any();
}

// Unless the gate is open, the character passes only when its next neighbour (or the text's end)
// is in the gate's next set, or its previous neighbour (or the start) is in the prev set. Then
// every rule's text conditions are checked.
bool Refiner::RuleMayHold(std::string_view big5, std::size_t index) const {
  const std::string_view ch = big5.substr(2 * index, 2);
  const std::uint16_t code = CharCode(ch);
  // One look at the characters beside it turns most places down.
  const std::uint16_t g = gateOf_.empty() ? 0 : gateOf_[code];
  if (g == 0) return false;  // no rule of its own
  const Gate& gate = gates_[g - 1];
  if (!gate.open) {
    const auto at = [&](std::size_t i) {
      return static_cast<std::uint16_t>(static_cast<unsigned char>(big5[2 * i]) << 8 | static_cast<unsigned char>(big5[2 * i + 1]));
    };
    const bool next = 2 * index + 4 > big5.size() ? gate.nextEnd : gate.next[at(index + 1)];
    if (!next && !(index == 0 ? gate.prevEnd : gate.prev[at(index - 1)])) return false;
  }
  // A rule could hold when the text around the character satisfies it: its
  // conditions on the text before and after, and any word it names standing
  // there. What the walk gives (its word, its reading) is not known yet.
  const auto textHolds = [&](const ContextCondition& c) {
    switch (c.kind) {
      case ContextCondition::kNext:
      case ContextCondition::kPrev: return TextHolds(c, big5, index);
      // Reading conditions and negated word conditions depend on what the walk gives, so they are
      // assumed to hold here.
      case ContextCondition::kReading: return true;
      case ContextCondition::kWord:
        if (c.negated) return true;
        for (const std::string& word : c.values) {
          if (word.empty()) return true;  // read alone
          for (std::size_t at = 0; at + 2 <= word.size(); at += 2) {
            // at > 2*index would put the word's start before the text. For example, at character
            // 1, a word whose copy of ch is its third character cannot stand there.
            if (word.compare(at, 2, ch) != 0 || at > 2 * index) continue;
            if (big5.substr(2 * index - at, word.size()) == word) return true;
          }
        }
        return false;
    }
    return true;
  };
  for (const ContextRule& rule : rules_->For(code)) {
    if (std::all_of(rule.conditions.begin(), rule.conditions.end(), textHolds)) return true;
  }
  return false;
}

bool Refiner::TextHolds(const ContextCondition& c, std::string_view big5, std::size_t at) {
  // One look at the character beside the target turns most texts down.
  const bool next = c.kind == ContextCondition::kNext;
  // At the edge of the text on that side, the condition holds exactly when an empty value was
  // given, with the answer flipped for "!=".
  const bool end = next ? 2 * at + 4 > big5.size() : at == 0;
  if (end) return c.atEnd != c.negated;
  const std::size_t side = next ? 2 * at + 2 : 2 * at - 2;
  const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(big5[side]) << 8 |
                                               static_cast<unsigned char>(big5[side + 1]));
  // If the neighbour is not the edge character of any value, no value can match, and only a
  // negated condition holds.
  if (!std::binary_search(c.edges.begin(), c.edges.end(), code)) return c.negated;
  bool any = false;
  for (const std::string& v : c.values) {
    // An empty value stands for the end of the text on that side.
    if (next) any = v.empty() ? 2 * at + 2 >= big5.size() : big5.substr(2 * at + 2).starts_with(v);
    else any = v.empty() ? at == 0 : big5.substr(0, 2 * at).ends_with(v);
    if (any) break;
  }
  return any != c.negated;
}

bool Refiner::Holds(const ContextCondition& c, std::string_view big5, std::size_t at,
                    const CharReading& r) const {
  if (c.kind == ContextCondition::kNext || c.kind == ContextCondition::kPrev) return TextHolds(c, big5, at);
  bool any = false;
  for (const std::string& v : c.values) {
    switch (c.kind) {
      case ContextCondition::kNext:
      case ContextCondition::kPrev: break;
      case ContextCondition::kWord: any = r.word == v; break;
      // A character without a reading never matches a reading value.
      case ContextCondition::kReading: any = r.reading.CurTone >= 0 && ReadingText(r.reading) == v; break;
    }
    if (any) break;
  }
  return any != c.negated;
}

// k and k+1 are the two halves. The left half is re-walked from the start of the walk segment
// before k, and the right half through the two segments after k+1. Both stop at the user's fixed
// words. positionInWord > 0 marks a character that continues a word.
void Refiner::Split(std::string_view big5, std::span<CharReading> line, std::size_t first, std::size_t k,
                    const std::vector<bool>& fixed) const {
  // The left half is read with the walk's segment before it, the right half
  // with the two segments after it: enough for the word each half belongs to.
  std::size_t begin = k;
  if (begin > 0) {
    --begin;
    while (begin > 0 && line[begin].positionInWord > 0) --begin;
  }
  std::size_t end = k + 2;
  for (int segments = 0; segments < 2 && end < line.size(); ++segments) {
    ++end;
    while (end < line.size() && line[end].positionInWord > 0) ++end;
  }
  // The user's words stay as they are: the halves are read up to them.
  for (std::size_t i = k + 1; i > begin; --i) {
    if (fixed[i - 1]) {
      begin = i;
      break;
    }
  }
  for (std::size_t i = k + 1; i < end; ++i) {
    if (fixed[i]) {
      end = i;
      break;
    }
  }
  // Leaves the line unchanged when a fixed word leaves either half with no characters.
  if (begin > k || end <= k + 1) return;
  auto left = WalkLine(tables_, big5.substr(2 * (first + begin), 2 * (k + 1 - begin)));
  auto right = WalkLine(tables_, big5.substr(2 * (first + k + 1), 2 * (end - k - 1)));
  // The readings are written back only when each walk gives exactly one reading per character.
  if (left.size() != k + 1 - begin || right.size() != end - k - 1) return;
  std::move(left.begin(), left.end(), line.begin() + static_cast<std::ptrdiff_t>(begin));
  std::move(right.begin(), right.end(), line.begin() + static_cast<std::ptrdiff_t>(k + 1));
}

// first is the character index of line[0] within big5. The user's words are applied first and
// fixed; the context rules then skip fixed characters.
void Refiner::Apply(std::string_view big5, std::span<CharReading> line, std::size_t first) const {
  if (line.empty()) return;
  // The user's words: leftmost, then longest.
  std::vector<bool> fixed;
  if (words_ && !words_->empty()) {
    // Words are matched within the readings given, so that none runs past them.
    const std::string_view within = big5.substr(0, 2 * (first + line.size()));
    // Greedy leftmost-longest matching: a match of n characters advances k by n inside the inner
    // loop, so words never overlap.
    for (std::size_t k = 0; k < line.size();) {
      const std::size_t n = words_->LongestAt(within, first + k);
      if (n == 0) {
        ++k;
        continue;
      }
      const auto* readings = words_->Find(within.substr(2 * (first + k), 2 * n));
      // fixed is allocated only when needed, and an empty vector means nothing is fixed.
      if (fixed.empty()) fixed.assign(line.size(), false);
      for (std::size_t i = 0; i < n; ++i, ++k) {
        line[k].reading = (*readings)[i];
        // Every character of a matched word records the whole word, which starts i characters
        // back.
        line[k].word = big5.substr(2 * (first + k - i), 2 * n);
        line[k].positionInWord = static_cast<int>(i);
        fixed[k] = true;
      }
    }
  }
  if (!rules_) return;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const std::uint16_t code = CharCode(big5.substr(2 * (first + k), 2));
    if (!rules_->IsTarget(code) || (!fixed.empty() && fixed[k])) continue;
    // Rules are tried in file order. The first reading or keep rule that holds ends the search,
    // and keep leaves the reading as it is. A split rule on a character outside a two-character
    // word also ends the search without change.
    for (const ContextRule& rule : rules_->For(code)) {
      const bool holds = std::all_of(rule.conditions.begin(), rule.conditions.end(),
                                     [&](const ContextCondition& c) { return Holds(c, big5, first + k, line[k]); });
      if (!holds) continue;
      if (rule.result == ContextRule::kReading) {
        line[k].reading.CurPinyin = rule.letters;
        line[k].reading.CurTone = rule.tone;
      } else if (rule.result == ContextRule::kSplit && line[k].word.size() == 4) {
        // If the character is the second of its word, the pair starts one character earlier.
        const std::size_t start = line[k].positionInWord == 1 && k > 0 ? k - 1 : k;
        if (start + 1 < line.size()) {
          if (fixed.empty()) fixed.assign(line.size(), false);
          Split(big5, line, first, start, fixed);
        }
        continue;  // the later rules see the character as read again
      }
      break;
    }
  }
}

// If the whole-line walk throws, the slots are filled by ProcessInput without refining, and that
// walk fails at the same row after showing what came before it. Otherwise only the first
// kSlotCount refined readings are shown.
void ShowLine(const Tables& tables, std::string_view text, const Refiner* refiner, SlotRuns& runs) {
  std::vector<CharReading> line;
  try {
    line = WalkLine(tables, text);
  } catch (const ConvertError&) {
    refiner = nullptr;  // the walk into the slots stops where this one did, and throws
  }
  if (!refiner) return ProcessInput(tables, text, runs);
  refiner->Apply(text, line);
  std::vector<ReadingResult> readings;
  for (std::size_t k = 0; k < line.size() && k < kSlotCount; ++k) readings.push_back(std::move(line[k].reading));
  runs.ShowReadings(readings);
}

}  // namespace tonestaff
