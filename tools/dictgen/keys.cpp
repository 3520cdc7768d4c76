// SPDX-License-Identifier: GPL-3.0-or-later
// A longer word loses to a shorter one inside it when the walk meets the
// shorter word's key first (一次 inside 第一次). Listing the first
// character's default reading a second time makes that character a key,
// so the walk meets the longer word, or a word that starts it, there.
// For each first character of a source word that reads back wrong, the
// generator tries this with the source words that start the wrong words
// and read all their characters by default (they block the inner word),
// keeps it when it makes fewer syllables of the source words containing
// the affected keys wrong, and then drops the blocking words it can do
// without, longest first.
#include <algorithm>

#include "dictgen/generator_p.h"

namespace dictgen::internal {

FirstCharacterKeys::FirstCharacterKeys(State& s, RowPhase& rows) : s_(s), rowPhase_(rows) {
  for (std::size_t w = 0; w < s_.reference.size(); ++w) {
    byText_.emplace(s_.reference[w].text, w);
    std::set<char32_t> seen(s_.reference[w].text.begin(), s_.reference[w].text.end());
    for (char32_t c : seen) containing_[c].push_back(w);
  }
  kept_.resize(s_.reference.size());
  for (std::size_t w : s_.kept) kept_[w] = 1;
  rows_ = rowPhase_.MakeRows(s_.kept);
}

void FirstCharacterKeys::Run() {
  for (int round = 0; round < 3; ++round) {
    std::size_t accepted = 0;
    for (const auto& [c, found] : FindBlockers()) accepted += TryKey(c, found);
    if (accepted == 0) break;
  }
  s_.kept.clear();
  for (std::size_t w = 0; w < s_.reference.size(); ++w)
    if (kept_[w]) s_.kept.push_back(w);
  s_.counts.keyedDefaults = s_.keyedDefaults.size();
  rowPhase_.Simulate(s_.kept);
}

bool FirstCharacterKeys::AllDefault(std::size_t w) const {
  const Word& word = s_.reference[w];
  for (std::size_t i = 0; i < word.text.size(); ++i)
    if (word.syllables[i] != *s_.Default(word.text[i])) return false;
  return true;
}

// The rows of the given keys made again from the kept words.
void FirstCharacterKeys::Remake(const std::set<char32_t>& keys) {
  for (char32_t k : keys) rows_.erase(k);
  std::set<std::size_t> words;
  for (char32_t k : keys) {
    auto it = containing_.find(k);
    if (it == containing_.end()) continue;
    for (std::size_t w : it->second)
      if (kept_[w]) words.insert(w);
  }
  for (std::size_t w : words)
    for (char32_t k : keys) rowPhase_.AddRows(w, rows_, k);
  for (char32_t k : keys) {
    auto it = rows_.find(k);
    if (it != rows_.end()) RowPhase::SortRows(it->second);
  }
}

// How many syllables of the source words that contain the keys read back wrong.
long FirstCharacterKeys::WrongWith(const std::set<char32_t>& keys) const {
  std::set<std::size_t> words;
  for (char32_t k : keys) {
    auto it = containing_.find(k);
    if (it != containing_.end()) words.insert(it->second.begin(), it->second.end());
  }
  long wrong = 0;
  for (std::size_t w : words) wrong += rowPhase_.ReadBack(rows_, s_.reference[w], nullptr);
  return wrong;
}

// The keys a word's rows go under.
void FirstCharacterKeys::KeysOf(std::size_t w, std::set<char32_t>& keys) const {
  const Word& word = s_.reference[w];
  for (std::size_t i = 0; i < word.text.size(); ++i)
    if (rowPhase_.Keyed(word.text[i], word.syllables[i])) keys.insert(word.text[i]);
}

std::size_t FirstCharacterKeys::CountRows(const std::set<char32_t>& keys) const {
  std::size_t n = 0;
  for (char32_t k : keys) {
    auto it = rows_.find(k);
    if (it != rows_.end()) n += it->second.size();
  }
  return n;
}

// The rows a key adds cost more than the syllables it puts right are worth.
bool FirstCharacterKeys::Costs(const Trial& trial, long wrong) const {
  const double added = static_cast<double>(CountRows(trial.keys)) - static_cast<double>(trial.rowsBefore);
  return added > s_.opt.rowsPerSyllable * static_cast<double>(trial.wrongBefore - wrong);
}

// The words that block a source word that reads back wrong, by the
// character to become a key.
std::map<char32_t, std::set<std::size_t>> FirstCharacterKeys::FindBlockers() const {
  std::map<char32_t, std::set<std::size_t>> blockers;
  for (std::size_t w = 0; w < s_.reference.size(); ++w) {
    const Word& word = s_.reference[w];
    if (word.text.size() < 2 || rowPhase_.ReadBack(rows_, word, nullptr) == 0) continue;
    // The first character; with keyInnerCharacters also one inside the
    // word, where a word that starts there is met before the shorter
    // word that ends there (爺爺 inside 老爺爺, not 老爺).
    const std::size_t last = s_.opt.keyInnerCharacters ? word.text.size() - 2 : 0;
    for (std::size_t k = 0; k <= last; ++k) {
      const char32_t c = word.text[k];
      if (s_.keyedDefaults.count(c) || word.syllables[k] != *s_.Default(c)) continue;
      const std::set<std::size_t> b = BlockersAt(word, k);
      if (!b.empty()) blockers[c].insert(b.begin(), b.end());
    }
  }
  return blockers;
}

// The source words that start at character k of the word, read as it
// does there, and that a new key there would let the walk meet.
std::set<std::size_t> FirstCharacterKeys::BlockersAt(const Word& word, std::size_t k) const {
  std::set<std::size_t> b;
  for (std::size_t len = 2; k + len <= word.text.size(); ++len) {
    auto it = byText_.find(word.text.substr(k, len));
    if (it == byText_.end()) continue;
    const Word& start = s_.reference[it->second];
    if (!std::equal(start.syllables.begin(), start.syllables.end(), word.syllables.begin() + k)) continue;
    // A kept word needs only the new key for the walk to meet it.
    if (kept_[it->second] || AllDefault(it->second)) b.insert(it->second);
  }
  return b;
}

// Lists c's default twice with its blocking words kept; undoes it unless
// fewer syllables come out wrong at a price in rows worth paying.
bool FirstCharacterKeys::TryKey(char32_t c, const std::set<std::size_t>& found) {
  Trial trial{{c}};
  s_.keyedDefaults.insert(c);
  for (std::size_t w : found) KeysOf(w, trial.keys);
  s_.keyedDefaults.erase(c);
  trial.wrongBefore = WrongWith(trial.keys);
  trial.rowsBefore = CountRows(trial.keys);
  s_.keyedDefaults.insert(c);
  std::vector<std::size_t> added;
  for (std::size_t w : found)
    if (!kept_[w]) {
      kept_[w] = 1;
      added.push_back(w);
    }
  Remake(trial.keys);
  const long after = WrongWith(trial.keys);
  if (after >= trial.wrongBefore || Costs(trial, after)) {
    s_.keyedDefaults.erase(c);
    for (std::size_t w : added) kept_[w] = 0;
    Remake(trial.keys);
    return false;
  }
  DropBlockers(std::move(added), trial, after);
  return true;
}

// Drops the blocking words the new key can do without.
void FirstCharacterKeys::DropBlockers(std::vector<std::size_t> added, const Trial& trial, long after) {
  // Longest first: a shorter word that starts a longer one blocks for both.
  std::sort(added.begin(), added.end(), [&](std::size_t a, std::size_t b) {
    return std::make_pair(s_.reference[b].text.size(), a) < std::make_pair(s_.reference[a].text.size(), b);
  });
  for (std::size_t w : added) {
    std::set<char32_t> its;
    KeysOf(w, its);
    kept_[w] = 0;
    Remake(its);
    const long without = WrongWith(trial.keys);
    if (without > after || Costs(trial, without)) {
      kept_[w] = 1;
      Remake(its);
    } else {
      after = without;
    }
  }
}

}  // namespace dictgen::internal
