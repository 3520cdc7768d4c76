// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's inside, shared by its phases and included only by the
// generator's own sources: what the sources say of each character and word,
// the choices made so far, and one class per phase.
//
//   characters.cpp   the Taiwan notes, the characters' readings, their defaults
//   words.cpp        the words' readings and what running text says of them
//   word_choice.cpp  one reading per word, and which words the list needs
//   rows.cpp         the word rows, read back as the lookup walks them; pruning; the files
//   keys.cpp         default readings listed twice, so that longer words win
//
// Generate() (generate.cpp) runs them in that order, save that the defaults
// wait for the counts the word phase makes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dictgen/generate.h"

namespace dictgen::internal {

using Text = std::u32string;

// Readings of one character gathered from all sources.
struct CharReadings {
  std::vector<std::pair<Syllable, double>> terra;  // Terra's rows in file order, weight -1 when none
  std::vector<Syllable> mandarin;                  // Unihan kMandarin (Taiwan value last)
  std::vector<Syllable> fallback;                  // other single-character readings, in source order
  std::set<Syllable> known;                        // every reading a source gives
  std::optional<Syllable> taiwanNote;              // CC-CEDICT's Taiwan reading of the character
  std::vector<std::pair<Syllable, double>> pinlu;  // Unihan kHanyuPinlu, mapped to Taiwan's where a note says
  std::set<Syllable> alone;                        // CC-CEDICT's readings of the character as a word of its own
  std::set<Syllable> particles;                    // ... those it calls a particle, in the neutral tone (得 de)
  std::map<Syllable, int> wordUse;                 // how many Terra words read it so
  std::map<Syllable, int> cedictUse;               // how many CC-CEDICT words read it so
  std::map<Syllable, double> textUse;              // how often running text's words read it so
  std::optional<Syllable> def;
};

struct Word {
  Text text;
  std::vector<Syllable> syllables;
};

// One reading of a word as a source gives it.
struct Variant {
  std::vector<Syllable> syllables;
  double weight = -1;
  int rank = 0;  // 0: Taiwan note, 1: Terra (or its Taiwan-form copy), 2: other CC-CEDICT words
  std::size_t order = 0;
};

// Character notes: by character, the reading a source gives and Taiwan's.
using Notes = std::map<char32_t, std::map<Syllable, Syllable>>;

// What the phases share: the sources and options, what each phase has
// found, and the look-ups into it that more than one phase makes.
class State {
 public:
  State(const Sources& s, const Conversions& c, const Options& o) : src(s), conv(c), opt(o) {}

  // The reading with the character notes applied (Full mode; CC-CEDICT's
  // own words always take its notes).
  Syllable Taiwan(char32_t c, const Syllable& s, const Notes* notes = nullptr) const;
  std::vector<Syllable> Taiwan(const Text& text, const std::vector<Syllable>& syl,
                               const Notes* notes = nullptr) const;
  // The code page 950 form of a character; nothing where it lacks one.
  const std::string* Big5(char32_t cp);
  const Syllable* Default(char32_t cp) const;
  // How often kHanyuPinlu's corpus reads a character so; 0 where it does not count it.
  double Pinlu(char32_t cp, const Syllable& s) const;
  // How often running text uses a word; 0 where the list does not have it.
  double Frequency(const Text& text) const;
  // Word variants rank by source: a Taiwan note 0, then Terra's and
  // CC-CEDICT's in the standard's order.
  int TerraRank() const { return opt.cedictWordsFirst ? 2 : 1; }
  int CedictRank() const { return opt.cedictWordsFirst ? 1 : 2; }

  const Sources& src;
  const Conversions& conv;
  const Options& opt;
  Notes notes, cedictNotes;
  std::map<char32_t, CharReadings> chars;
  std::map<Text, std::vector<Variant>> variants;
  std::map<char32_t, std::pair<Syllable, Syllable>> moved;  // Taiwan defaults moved off the corpus' reading: from, to
  std::vector<Word> reference;        // one reading per source word, the reading a sentence should get
  std::vector<std::size_t> kept;      // the words of the word list, as indexes into reference
  std::set<char32_t> keyedDefaults;   // characters whose default reading is listed twice
  Counts counts;

 private:
  std::map<char32_t, std::string> big5_;
};

// The characters: the Taiwan notes on them, every reading a source gives,
// and the default reading of each.
class CharacterPhase {
 public:
  explicit CharacterPhase(State& s) : s_(s) {}
  void CollectTaiwanNotes();
  void CollectCharacters();
  void ChooseDefaults();  // after the word phase has counted the words' use

 private:
  void Note(char32_t c, const Syllable& from, const Syllable& to);
  void CollectConfirmedAlsoNotes();
  void AddTerraReadings();
  void AddUnihanReadings();
  void AddCedictReadings();
  void LendToTaiwanForms();
  void ChooseByRunningText(CharReadings& r);
  void ChooseForTaiwan(char32_t cp, CharReadings& r);
  void ChooseFromSources(CharReadings& r, bool mainland);
  Syllable TerraDefault(const CharReadings& r, bool mainland) const;
  std::tuple<bool, double, int, int, bool, int> TieRank(const CharReadings& r, const Syllable& s,
                                                        bool mainland) const;

  State& s_;
};

// The words' readings as each source gives them, and how often running text
// reads each character each way.
class WordPhase {
 public:
  explicit WordPhase(State& s) : s_(s) {}
  void CollectTerraWords();
  void CountTextUse();
  void CollectCedictWords();  // after the defaults

 private:
  void AddVariant(const Text& text, std::vector<Syllable> syl, double weight, int rank);
  std::vector<Syllable> CedictReading(const CedictEntry& e) const;
  std::vector<Syllable> CedictWordReading(const CedictEntry& e) const;
  bool InTerra(const Text& text) const;

  State& s_;
  std::size_t variantOrder_ = 0;
};

// One reading per word, and the words the list keeps: those that read a
// character other than its default.
class WordChoice {
 public:
  explicit WordChoice(State& s) : s_(s) {}
  void CountWordEdges();
  void ChooseWords();

 private:
  std::set<Text> NamesOnly() const;
  bool Writable(const Text& text);
  bool LeftToSentences(const Text& text, const std::vector<Variant>& vs, const std::vector<Syllable>& syl) const;
  bool EndsInRareReading(const Text& text, const std::vector<Syllable>& syl) const;
  bool MostlyCrossing(const Text& text) const;
  void FollowNotes(const Text& text, std::vector<Syllable>& syl) const;
  void AddReference(const Text& text, std::vector<Syllable> syl);

  State& s_;
  std::map<char32_t, double> wordsEnding_, wordsStarting_;
  double allWords_ = 0;
};

// The word rows the table builder makes for a set of words, in the order
// the lookup tries them: per key character, by "Before,After,Word+Syllables".
struct Row {
  std::string order;
  std::size_t word;  // index into State::reference
  int before, after;
};
using RowMap = std::unordered_map<char32_t, std::vector<Row>>;

// The lookup's rows and walk, to read the source words back as a learner's
// text would be read; pruning by it, and the two files.
class RowPhase {
 public:
  explicit RowPhase(State& s) : s_(s) {}

  // The builder makes a row for a character of a word when the word reads it
  // other than its first danzi line, or when that line is listed twice.
  bool Keyed(char32_t c, const Syllable& s) const { return s != *s_.Default(c) || s_.keyedDefaults.count(c); }
  void AddRows(std::size_t w, RowMap& rows, std::optional<char32_t> only = std::nullopt);
  static void SortRows(std::vector<Row>& v);
  RowMap MakeRows(const std::vector<std::size_t>& words);
  int ReadBack(const RowMap& rows, const Word& ref, std::map<std::size_t, double>* gain, double weight = 1) const;
  std::map<std::size_t, double> Simulate(const std::vector<std::size_t>& words);

  void PruneWords();
  Dictionary Write();

 private:
  // The builder leaves out rows longer than it reads back.
  static constexpr std::size_t kMaxRowBytes = 100;

  double Weight(const Word& ref) const;

  State& s_;
};

// Default readings listed twice, where that makes longer words win over
// shorter ones inside them (keys.cpp says how).
class FirstCharacterKeys {
 public:
  FirstCharacterKeys(State& s, RowPhase& rows);
  void Run();

 private:
  // A key being tried: the keys whose rows it changes, and how things stood
  // before.
  struct Trial {
    std::set<char32_t> keys;
    long wrongBefore = 0;
    std::size_t rowsBefore = 0;
  };

  bool AllDefault(std::size_t w) const;
  void Remake(const std::set<char32_t>& keys);
  long WrongWith(const std::set<char32_t>& keys) const;
  void KeysOf(std::size_t w, std::set<char32_t>& keys) const;
  std::size_t CountRows(const std::set<char32_t>& keys) const;
  bool Costs(const Trial& trial, long wrong) const;
  std::map<char32_t, std::set<std::size_t>> FindBlockers() const;
  std::set<std::size_t> BlockersAt(const Word& word, std::size_t k) const;
  bool TryKey(char32_t c, const std::set<std::size_t>& found);
  void DropBlockers(std::vector<std::size_t> added, const Trial& trial, long after);

  State& s_;
  RowPhase& rowPhase_;
  std::map<Text, std::size_t> byText_;
  std::unordered_map<char32_t, std::vector<std::size_t>> containing_;  // source words by character
  std::vector<char> kept_;  // by source word
  RowMap rows_;
};

}  // namespace dictgen::internal
