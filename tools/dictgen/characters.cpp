// SPDX-License-Identifier: GPL-3.0-or-later
// The character phase: the Taiwan notes on characters, every reading a
// source gives a character, and the default reading of each.
#include <algorithm>

#include "dictgen/generator_p.h"

namespace dictgen::internal {
namespace {

int Count(const std::map<Syllable, int>& m, const Syllable& s) {
  auto it = m.find(s);
  return it == m.end() ? 0 : it->second;
}

}  // namespace

// CC-CEDICT single characters whose whole entry has a Taiwan pronunciation
// note: in Taiwan the character reads so wherever the source reads it the
// mainland way.
void CharacterPhase::CollectTaiwanNotes() {
  if (!s_.src.cedict || s_.opt.charNotes == Options::CharNotes::None) return;
  for (const CedictEntry& e : s_.src.cedict->entries) {
    // A name's note (法 Fa3 in 法國) says nothing about the common word.
    if (!e.taiwan || e.text.size() != 1 || e.properNoun || e.syllables[0] == (*e.taiwan)[0]) continue;
    Note(e.text[0], e.syllables[0], (*e.taiwan)[0]);
  }
  if (s_.opt.confirmedAlsoNotes) CollectConfirmedAlsoNotes();
}

void CharacterPhase::Note(char32_t c, const Syllable& from, const Syllable& to) {
  if (!s_.chars[c].taiwanNote) s_.chars[c].taiwanNote = to;
  s_.cedictNotes[c].emplace(from, to);
  if (s_.opt.charNotes == Options::CharNotes::Full) s_.notes[c].emplace(from, to);
}

// A character's "also pr." reading that a word's Taiwan note gives for
// it (熟 shú, also shóu; 成熟 Taiwan pr. chéng shóu) is Taiwan's reading
// of the character, as if the character had the note itself.
void CharacterPhase::CollectConfirmedAlsoNotes() {
  std::map<char32_t, std::set<std::pair<Syllable, Syllable>>> also;
  for (const CedictEntry& e : s_.src.cedict->entries)
    if (e.also && e.text.size() == 1 && !e.properNoun) also[e.text[0]].emplace(e.syllables[0], (*e.also)[0]);
  for (const CedictEntry& e : s_.src.cedict->entries) {
    if (!e.taiwan || e.text.size() < 2 || e.properNoun) continue;
    for (std::size_t i = 0; i < e.text.size(); ++i) {
      const char32_t c = e.text[i];
      const Syllable& from = e.syllables[i];
      const Syllable& to = (*e.taiwan)[i];
      auto it = also.find(c);
      if (from == to || it == also.end() || !it->second.count({from, to}) || s_.cedictNotes[c].count(from)) continue;
      Note(c, from, to);
    }
  }
}

void CharacterPhase::CollectCharacters() {
  AddTerraReadings();
  AddUnihanReadings();
  if (s_.src.cedict) AddCedictReadings();
  LendToTaiwanForms();
}

void CharacterPhase::AddTerraReadings() {
  for (const Entry& e : s_.src.terra.chars) {
    CharReadings& r = s_.chars[e.text[0]];
    Syllable s = s_.Taiwan(e.text[0], e.syllables[0]);
    auto same = std::find_if(r.terra.begin(), r.terra.end(), [&](const auto& p) { return p.first == s; });
    if (same == r.terra.end()) {
      r.terra.emplace_back(s, e.weight);
    } else if (e.weight >= 0) {
      same->second = std::max(same->second, 0.0) + e.weight;  // two readings merged by a Taiwan note
    }
    r.known.insert(s);
  }
}

void CharacterPhase::AddUnihanReadings() {
  for (const auto& [cp, u] : s_.src.unihan) {
    if (u.mandarin.empty() && u.others.empty() && u.pinlu.empty()) continue;
    CharReadings& r = s_.chars[cp];
    for (const Syllable& s : u.mandarin) {
      r.mandarin.push_back(s_.Taiwan(cp, s));
      r.known.insert(r.mandarin.back());
    }
    for (const Syllable& s : u.others) {
      r.fallback.push_back(s_.Taiwan(cp, s));
      r.known.insert(r.fallback.back());
    }
    for (const auto& [s, n] : u.pinlu) {
      // The corpus is the mainland's: in Taiwan a character reads the way
      // CC-CEDICT's note on it says (危 wēi is wéi).
      const Syllable tw = s_.Taiwan(cp, s_.Taiwan(cp, s), &s_.cedictNotes);
      auto same = std::find_if(r.pinlu.begin(), r.pinlu.end(), [&](const auto& p) { return p.first == tw; });
      if (same == r.pinlu.end()) r.pinlu.emplace_back(tw, n);
      else same->second += n;
      r.known.insert(tw);
    }
  }
}

void CharacterPhase::AddCedictReadings() {
  for (const CedictEntry& e : s_.src.cedict->entries) {
    if (e.text.size() != 1) {
      for (std::size_t i = 0; i < e.text.size(); ++i) ++s_.chars[e.text[i]].cedictUse[e.syllables[i]];
      continue;
    }
    CharReadings& r = s_.chars[e.text[0]];
    r.alone.insert(e.syllables[0]);
    if (e.particle && e.syllables[0].tone == 0) r.particles.insert(e.syllables[0]);
    r.fallback.push_back(e.taiwan ? (*e.taiwan)[0] : s_.Taiwan(e.text[0], e.syllables[0]));
    r.known.insert(r.fallback.back());
  }
}

// A character that code page 950 lacks lends its readings to its Taiwan
// standard form (爲 to 為): they become other readings of that form.
void CharacterPhase::LendToTaiwanForms() {
  std::vector<std::pair<char32_t, Syllable>> lent;
  for (const auto& [cp, r] : s_.chars) {
    if (s_.Big5(cp)) continue;
    Text tw = s_.conv.toTaiwan(Text(1, cp));
    if (tw.size() != 1 || tw[0] == cp || !s_.Big5(tw[0])) continue;
    for (const auto& [s, w] : r.terra) lent.emplace_back(tw[0], s);
  }
  for (const auto& [cp, s] : lent) s_.chars[cp].known.insert(s);
}

// Terra's reading of the highest weight, ties broken as TieRank says.
Syllable CharacterPhase::TerraDefault(const CharReadings& r, bool mainland) const {
  double best = -1;
  for (const auto& [s, w] : r.terra) best = std::max(best, std::max(w, 0.0));
  const Syllable* pick = nullptr;
  for (const auto& [s, w] : r.terra) {
    if (std::max(w, 0.0) != best) continue;
    if (!pick || TieRank(r, s, mainland) > TieRank(r, *pick, mainland)) pick = &s;
  }
  return *pick;
}

// Among Terra's readings of the highest weight: one that CC-CEDICT
// gives as Taiwan's, then the one running text's words use most (as the
// word frequencies count them), then Unihan's Taiwan value (for the
// mainland its first value), then the one most CC-CEDICT words use, then
// Unihan's only value, then the one most Terra words use, then Terra's
// order. usesBeforeUnihan puts CC-CEDICT's use before Unihan's values.
std::tuple<bool, double, int, int, bool, int> CharacterPhase::TieRank(const CharReadings& r, const Syllable& s,
                                                                      bool mainland) const {
  const Options& opt = s_.opt;
  const bool taiwanValue = mainland ? !r.mandarin.empty() && r.mandarin.front() == s
                                    : r.mandarin.size() == 2 && r.mandarin.back() == s;
  const bool unihanValue = r.mandarin.size() == 1 && r.mandarin.front() == s;
  const int used = Count(r.cedictUse, s);
  auto it = r.textUse.find(s);
  const double text = opt.frequencyTies && it != r.textUse.end() ? it->second : 0.0;
  if (opt.tieBreak == Options::TieBreak::CedictUse && opt.usesBeforeUnihan)
    return std::make_tuple(r.taiwanNote == s, text, used, int(taiwanValue), unihanValue, Count(r.wordUse, s));
  if (opt.tieBreak == Options::TieBreak::CedictUse)
    return std::make_tuple(r.taiwanNote == s, text, int(taiwanValue), used, unihanValue, Count(r.wordUse, s));
  return std::make_tuple(r.taiwanNote == s, text, int(taiwanValue || unihanValue), 0, false, used);
}

void CharacterPhase::ChooseDefaults() {
  const bool mainland = s_.opt.standard == Options::Standard::Mainland;
  for (auto& [cp, r] : s_.chars) {
    if (s_.opt.runningText && !r.pinlu.empty()) ChooseByRunningText(r);
    if (!mainland && s_.opt.runningText && !r.pinlu.empty()) ChooseForTaiwan(cp, r);
    if (!r.def) ChooseFromSources(r, mainland);
  }
}

void CharacterPhase::ChooseByRunningText(CharReadings& r) {
  // A neutral tone counts only where it is a particle or suffix of its
  // own (地 de, 子 zi); elsewhere the corpus counts the last syllable
  // of words that only the mainland reads so (認識 rènshi, 時候
  // shíhou), and those words have rows of their own.
  const std::pair<Syllable, double>* best = nullptr;
  for (const auto& p : r.pinlu) {
    if (p.first.tone == 0 && !r.alone.count(p.first)) continue;
    if (!best || p.second > best->second) best = &p;  // equal counts: Unihan's order
  }
  // Terra's percentages stand where one reading has the majority.
  const bool majority = std::any_of(r.terra.begin(), r.terra.end(),
                                    [&](const auto& p) { return p.second > s_.opt.terraMajority; });
  if (best && (s_.opt.runningTextOverWeights || !majority || best->first.tone == 0)) r.def = best->first;
}

// Taiwan: the corpus counts the mainland's running text. It cannot
// vote against a Taiwan reading it never counts (誰 shéi), and where
// Terra's words, which are Taiwan's, read a character otherwise
// (血 xiě, 識 shì, 載 zài), they win unless the corpus' count is
// overwhelming (還 hái, 都 dōu, 給 gěi) or its choice is a particle.
void CharacterPhase::ChooseForTaiwan(char32_t cp, CharReadings& r) {
  const Options& opt = s_.opt;
  if (!r.def && !r.terra.empty()) r.def = TerraDefault(r, /*mainland=*/false);
  auto uses = [&](const Syllable& s) { return Count(r.wordUse, s); };
  const Syllable* top = nullptr;  // the reading most of Terra's words use
  for (const auto& [s, w] : r.terra)
    if (!top || uses(s) > uses(*top)) top = &s;
  if (opt.taiwanValueOverCorpus && r.mandarin.size() == 2 && r.mandarin.back() != r.mandarin.front() &&
      s_.Pinlu(cp, r.mandarin.back()) == 0) {
    s_.moved[cp] = {*r.def, r.mandarin.back()};
    r.def = r.mandarin.back();
  } else if (opt.terraWordsOverCorpus > 0 && r.def && top && *top != *r.def && r.def->tone != 0 &&
             uses(*top) >= opt.terraWordsMinimum && uses(*top) >= opt.terraWordsOverCorpus * uses(*r.def) &&
             s_.Pinlu(cp, *r.def) < opt.corpusOverTerraWords * s_.Pinlu(cp, *top)) {
    s_.moved[cp] = {*r.def, *top};
    r.def = *top;
  }
}

// Without running text's choice: Terra's, Unihan's, any source's reading,
// or the one most of Terra's words use.
void CharacterPhase::ChooseFromSources(CharReadings& r, bool mainland) {
  if (!r.terra.empty()) {
    r.def = TerraDefault(r, mainland);
  } else if (!r.mandarin.empty()) {
    r.def = mainland ? r.mandarin.front() : r.mandarin.back();
  } else if (!r.fallback.empty()) {
    r.def = r.fallback.front();
  } else if (!r.wordUse.empty()) {
    auto most = std::max_element(r.wordUse.begin(), r.wordUse.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    r.def = most->first;
  }
}

}  // namespace dictgen::internal
