// SPDX-License-Identifier: GPL-3.0-or-later
// The row phase: the word rows the table builder makes, the lookup's walk
// over them to read the source words back, the pruning of words that read
// them worse, and the two files.
#include <algorithm>
#include <cmath>

#include "dictgen/generator_p.h"
#include "engine/text/unicode.h"

namespace dictgen::internal {

void RowPhase::AddRows(std::size_t w, RowMap& rows, std::optional<char32_t> only) {
  const Word& word = s_.reference[w];
  std::string tail;
  for (char32_t c : word.text) tail += *s_.Big5(c);
  for (const Syllable& s : word.syllables) tail += Big5Syllable(s);
  const int n = static_cast<int>(word.text.size());
  for (int i = 0; i < n; ++i) {
    if ((only && word.text[i] != *only) || !Keyed(word.text[i], word.syllables[i])) continue;
    Row row{std::to_string(i) + "," + std::to_string(n - 1 - i) + "," + tail, w, i, n - 1 - i};
    if (row.order.size() > kMaxRowBytes) continue;
    rows[word.text[i]].push_back(std::move(row));
  }
}

void RowPhase::SortRows(std::vector<Row>& v) {
  std::sort(v.begin(), v.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
  v.erase(std::unique(v.begin(), v.end(), [](const Row& a, const Row& b) { return a.order == b.order; }), v.end());
}

RowMap RowPhase::MakeRows(const std::vector<std::size_t>& words) {
  RowMap rows;
  for (std::size_t w : words) AddRows(w, rows);
  for (auto& [k, v] : rows) SortRows(v);
  return rows;
}

// Reads one source word with the lookup's walk over the rows; returns how
// many of its syllables come out wrong. With gain, adds to each matched
// word how many syllables it made right minus how many it made wrong,
// compared with the default readings.
int RowPhase::ReadBack(const RowMap& rows, const Word& ref, std::map<std::size_t, double>* gain,
                       double weight) const {
  const Text& t = ref.text;
  const int n = static_cast<int>(t.size());
  std::vector<bool> right(n);
  for (int i = 0; i < n; ++i) right[i] = *s_.Default(t[i]) == ref.syllables[i];
  int base = 0;
  for (int i = 0; i < n; ++i) {
    auto it = rows.find(t[i]);
    if (it == rows.end()) continue;
    for (const Row& row : it->second) {
      if (row.before > i - base || row.after > n - 1 - i) continue;
      const Word& w = s_.reference[row.word];
      if (t.compare(i - row.before, w.text.size(), w.text) != 0) continue;
      long delta = 0;
      for (int k = 0; k < static_cast<int>(w.text.size()); ++k) {
        const int p = i - row.before + k;
        const bool now = w.syllables[k] == ref.syllables[p];
        delta += static_cast<long>(now) - static_cast<long>(right[p]);
        right[p] = now;
      }
      if (gain) (*gain)[row.word] += weight * static_cast<double>(delta);
      base = i + row.after + 1;
      i = base - 1;
      break;
    }
  }
  int wrong = 0;
  for (int i = 0; i < n; ++i) wrong += !right[i];
  return wrong;
}

// How much a source word counts when words are dropped: running text's
// common words more than rare ones (衣服 yīfu against 脫衣服 and
// 衣服縫邊, which read 服 fú).
double RowPhase::Weight(const Word& ref) const {
  if (s_.opt.frequencyWeight <= 0 || !s_.src.frequencies) return 1;
  return 1 + s_.opt.frequencyWeight * std::log1p(s_.Frequency(ref.text));
}

// Reads every source word back and scores each word that matched.
std::map<std::size_t, double> RowPhase::Simulate(const std::vector<std::size_t>& words) {
  const RowMap rows = MakeRows(words);
  std::map<std::size_t, double> gain;
  s_.counts.simulatedSyllables = s_.counts.simulatedWrong = 0;
  for (const Word& ref : s_.reference) {
    s_.counts.simulatedWrong += ReadBack(rows, ref, &gain, Weight(ref));
    s_.counts.simulatedSyllables += ref.text.size();
  }
  return gain;
}

// Drops the words whose matches, over all source words, make more
// syllables wrong than right (a short word that wins inside longer words
// where its characters read otherwise), until no such word is left.
void RowPhase::PruneWords() {
  for (int round = 0; round < 20; ++round) {
    auto gain = Simulate(s_.kept);
    std::vector<std::size_t> next;
    for (std::size_t w : s_.kept) {
      auto it = gain.find(w);
      if (it == gain.end() || it->second >= 0) next.push_back(w);
    }
    if (next.size() == s_.kept.size()) break;
    s_.kept = std::move(next);
  }
  s_.counts.prunedWords = s_.counts.candidateWords - s_.kept.size();
}

Dictionary RowPhase::Write() {
  Dictionary d;
  std::map<std::string, std::set<Syllable>> used;  // readings the kept words use, by Big5 character
  std::set<std::string> cizu;
  for (std::size_t w : s_.kept) {
    const Word& word = s_.reference[w];
    std::string line;
    for (char32_t c : word.text) line += *s_.Big5(c);
    for (std::size_t i = 0; i < word.text.size(); ++i) {
      line += Big5Syllable(word.syllables[i]);
      used[*s_.Big5(word.text[i])].insert(word.syllables[i]);
    }
    cizu.insert(line);
  }
  d.cizu.assign(cizu.begin(), cizu.end());
  std::map<std::string, std::pair<char32_t, const CharReadings*>> byCode;
  for (const auto& [cp, r] : s_.chars)
    if (r.def && s_.Big5(cp) && tonestaff::IsHan(cp)) byCode.emplace(*s_.Big5(cp), std::make_pair(cp, &r));
  for (const auto& [ch, entry] : byCode) {
    const auto& [cp, r] = entry;
    d.danzi.push_back(ch + Big5Syllable(*r->def));
    if (s_.keyedDefaults.count(cp)) d.danzi.push_back(d.danzi.back());
    std::set<Syllable> others = r->known;
    auto u = used.find(ch);
    if (u != used.end()) others.insert(u->second.begin(), u->second.end());
    others.erase(*r->def);
    for (const Syllable& s : others) d.danzi.push_back(ch + Big5Syllable(s));
  }
  d.counts = s_.counts;
  d.counts.characters = byCode.size();
  d.counts.readingRows = d.danzi.size();
  d.counts.words = d.cizu.size();
  return d;
}

}  // namespace dictgen::internal
