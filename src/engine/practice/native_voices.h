// SPDX-License-Identifier: GPL-3.0-or-later
// Native recordings of a voices directory, and which of them can say a line.
//
// A voices directory holds two tab-separated indexes with a header line
// (rows that do not parse are skipped and counted):
//   syllables.tsv   file  syllable  tone  candidates
//                   speaker A: one syllable ("ma", ü written v) in tones 1..4
//   words.tsv       file  traditional  lexical  spoken
//                   speaker B: a word in Traditional characters, its lexical
//                   reading ("peng2 you3", ü written ü or v) and its spoken
//                   tones as digits ("23"; 0 or 5 neutral): a reference reading
// with `file` relative to the directory. The recordings are mainland
// readings; a recording is used only where its reference reading agrees with
// the tables' reading of the current standard: the same letters and the same
// spoken tone, syllable by syllable, so a learner never hears a tone the
// window does not show.
//
// No Qt and no audio here: this plans; sound/native_sound.h reads and joins.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/reading/line_reading.h"
#include "engine/reading/tables.h"

namespace tonestaff {

// Speaker A's recording of one syllable in one tone.
struct NativeSyllable {
  std::string file;     // relative to the directory
  std::string letters;  // "ma", "lv"
  int tone = 0;         // 1..4
};

// Speaker B's recording of one word.
struct NativeWord {
  std::string file;              // relative to the directory
  std::string traditional;       // UTF-8
  Big5Text big5;                 // the same in Big5 (two bytes a character)
  std::vector<std::string> letters;  // per syllable, lower case, ü as v
  std::vector<int> spoken;       // per syllable, drill tones 1..5
};

// Letters of a reading as the indexes compare them: ASCII lower case, with
// ü, u: and v all written v ("Lü" -> "lv"); tone digits dropped.
std::string NormalizeLetters(std::string_view pinyin);

class NativeVoices {
 public:
  // The voices directory: $TONESTAFF_VOICES_DIR when set (even when it is
  // missing, so a test can turn the voices off), else
  // /usr/share/tonestaff/voices when it holds syllables.tsv, else the build
  // tree's default (the shared voices folder beside the source tree, set when
  // the program is configured) when present. Nothing when none is found.
  static std::optional<std::filesystem::path> FindDirectory();

  // Reads the indexes of a directory. A missing index is no recordings of
  // that speaker; throws FileError when an index exists but cannot be read.
  static NativeVoices Load(const std::filesystem::path& dir);
  // From the indexes' text (either may be empty), for tests.
  static NativeVoices Parse(std::istream& syllables, std::istream& words, const std::filesystem::path& dir);

  bool Empty() const { return syllables_.empty() && words_.empty(); }
  const std::filesystem::path& Directory() const { return dir_; }
  const std::vector<NativeSyllable>& Syllables() const { return syllables_; }
  const std::vector<NativeWord>& Words() const { return words_; }
  // Index rows that did not parse.
  std::size_t SkippedRows() const { return skipped_; }
  // The longest word, in characters.
  std::size_t LongestWord() const { return longest_; }

  // Speaker A's syllable (letters as NormalizeLetters gives them, tone 1..4).
  const NativeSyllable* FindSyllable(std::string_view letters, int tone) const;
  // Speaker B's recordings of a word, by its Big5 text (a word may have
  // more than one, e.g. 一 alone and in a pattern).
  std::vector<const NativeWord*> FindWords(std::string_view big5) const;
  // The full path of an index's file.
  std::filesystem::path PathOf(const std::string& file) const { return dir_ / file; }

 private:
  std::filesystem::path dir_;
  std::vector<NativeSyllable> syllables_;
  std::vector<NativeWord> words_;
  std::unordered_map<std::string, std::size_t> syllableIndex_;  // "ma3"
  std::unordered_multimap<std::string, std::size_t> wordIndex_;  // Big5 text
  std::size_t skipped_ = 0;
  std::size_t longest_ = 0;
};

// One piece of a planned line: a run of its characters said by one source.
struct NativePiece {
  enum class Source { Word, Syllable, Synthetic };
  Source source = Source::Synthetic;
  std::size_t first = 0;   // the first character of the line it says
  std::size_t count = 1;   // how many characters
  std::string file;        // the recording, relative to the directory (Word, Syllable)
};

struct NativePlan {
  std::vector<NativePiece> pieces;  // in order, covering every character once
  // Characters said by the synthetic voice although they have a reading, in
  // order, with what they would be: "了 le5" (UTF-8 character, letters and
  // drill tone).
  std::vector<std::string> fallbacks;
  // Whether every character with a reading has a recording.
  bool AllNative() const { return fallbacks.empty(); }
};

// Plans a line read by the tables (ReadLine): from the left, the longest
// word of speaker B whose reference reading agrees with the line's letters and
// spoken tones (SpokenTones over the whole line); else speaker A's syllable
// in the tone actually said (never for a neutral tone: A has none); else the
// synthetic voice. A character without a reading is a synthetic piece (a
// pause) and is not a fallback.
NativePlan PlanNative(const NativeVoices& voices, std::span<const CharReading> line);

// A built-in drill item: a word with an agreeing recording of speaker B.
struct NativeDrillItem {
  std::string text;                  // Traditional, UTF-8
  std::vector<std::string> letters;  // per syllable
  std::vector<int> tones;            // spoken, drill tones 1..5: what the learner hears
  std::vector<int> lexical;          // the tables' tones, drill tones 1..5 (你好: 3 3, said 2 3)
  std::string file;                  // relative to the directory
};

// The words of speaker B whose reference reading equals the tables' reading
// of the word said alone (letters and spoken tones), one per text, in the
// index's order. Words the tables cannot read whole, or with a character
// outside Big5, are left out. Patterns such as 一…也… are left out.
std::vector<NativeDrillItem> BuiltInDrillWords(const NativeVoices& voices, const Tables& tables);

// Drill items of the learner's own text (a text file, the history, the shown
// line; UTF-8): one item per line, split where a character has no reading
// (punctuation, a character outside the tables), so a line of words gives
// its words and a sentence gives its phrases. Characters without a Big5 form
// are left out. Tones are the run's spoken tones and the tables' tones; `file`
// is the recording that says the whole item where one agrees (a word of B, or
// A's syllable for one character), else empty. One item per text, in order.
std::vector<NativeDrillItem> TextDrillItems(const NativeVoices& voices, const Tables& tables, std::string_view utf8);

// The two-syllable items grouped by the tone pair of their lexical tones:
// [TonePairIndex] -> indexes into `items`, in order. By the lexical tones,
// so that pair 33 holds the words said 2-3 (你好) and 44 holds 不是 said 2-4:
// the drills expect the spoken tones (`tones`). Items of other lengths are in
// no group.
std::vector<std::vector<std::size_t>> GroupByTonePair(std::span<const NativeDrillItem> items);

// The syllables (letters) speaker A recorded in all four tones, sorted: the
// sets for "same syllable, four tones".
std::vector<std::string> FourToneSyllables(const NativeVoices& voices);

}  // namespace tonestaff
