// SPDX-License-Identifier: GPL-3.0-or-later
#include "dictgen/generate.h"

#include "dictgen/generator_p.h"

namespace dictgen {
namespace internal {

// Looks up the note for character c and its source reading s, and returns the Taiwan reading the
// note maps s to; if c has no notes or no note on s, s comes back unchanged. Null notes means the
// state's own notes.
Syllable State::Taiwan(char32_t c, const Syllable& s, const Notes* notes) const {
  if (!notes) notes = &this->notes;
  auto it = notes->find(c);
  if (it == notes->end()) return s;
  auto jt = it->second.find(s);
  return jt == it->second.end() ? s : jt->second;
}

// Pairs each character with the syllable at the same index, so syl must have at least text.size()
// entries.
std::vector<Syllable> State::Taiwan(const Text& text, const std::vector<Syllable>& syl, const Notes* notes) const {
  std::vector<Syllable> out;
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back(Taiwan(text[i], syl[i], notes));
  return out;
}

const std::string* State::Big5(char32_t cp) {
  auto it = big5_.find(cp);
  if (it == big5_.end()) {
    std::optional<std::string> b = conv.toBig5(cp);
    // A failed conversion, or one that is not exactly two bytes, is cached as an empty string so
    // it is not tried again; the lookup then returns nullptr.
    it = big5_.emplace(cp, b && b->size() == 2 ? *b : std::string()).first;
  }
  return it->second.empty() ? nullptr : &it->second;
}

const Syllable* State::Default(char32_t cp) const {
  auto it = chars.find(cp);
  return it == chars.end() || !it->second.def ? nullptr : &*it->second.def;
}

double State::Pinlu(char32_t cp, const Syllable& s) const {
  auto it = chars.find(cp);
  if (it == chars.end()) return 0;
  // Gives the count of the first pinlu entry that matches s.
  for (const auto& [r, n] : it->second.pinlu)
    if (r == s) return n;
  return 0;
}

double State::Frequency(const Text& text) const {
  auto f = src.frequencies->count.find(text);
  return f == src.frequencies->count.end() ? 0 : f->second;
}

}  // namespace internal

Dictionary Generate(const Sources& sources, const Conversions& conv, const Options& options) {
  internal::State state(sources, conv, options);
  internal::CharacterPhase characters(state);
  internal::WordPhase words(state);
  internal::WordChoice choice(state);
  characters.CollectTaiwanNotes();
  characters.CollectCharacters();
  words.CollectTerraWords();
  words.CountTextUse();
  choice.CountWordEdges();
  // Defaults wait for the word phase's counts (CountTextUse, CountWordEdges); CC-CEDICT's words
  // come after the defaults.
  characters.ChooseDefaults();
  words.CollectCedictWords();
  choice.ChooseWords();
  internal::RowPhase rows(state);
  if (options.pruneWords) rows.PruneWords();
  // Keys are tried on the word list after pruning, and Run replaces state.kept.
  if (options.keyFirstCharacters) internal::FirstCharacterKeys(state, rows).Run();
  return rows.Write();
}

}  // namespace dictgen
