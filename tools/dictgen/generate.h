// SPDX-License-Identifier: GPL-3.0-or-later
// The choices that turn the sources into the two table-builder inputs:
// which reading of a character is its default, which other readings it lists,
// and which words go into the word list.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dictgen/sources.h"

namespace dictgen {

struct Sources {
  TerraDict terra;
  std::map<char32_t, UnihanReadings> unihan;
  std::optional<CedictDict> cedict;  // the npm package's data, when given
  std::optional<WordFrequencies> frequencies;  // a segmenter's word counts, when given
};

// What the generator needs from outside: the code page 950 form of a code
// point (nothing when the code page lacks it) and the Taiwan standard form of
// a text (character for character).
struct Conversions {
  std::function<std::optional<std::string>(char32_t)> toBig5;
  std::function<std::u32string(const std::u32string&)> toTaiwan;
};

struct Options {
  // The reading standard the tables follow: Taiwan's (the notes of
  // CC-CEDICT and the Taiwan values of Unihan win) or the mainland's (they
  // are left out, and CC-CEDICT's words come before Terra's).
  enum class Standard { Taiwan, Mainland } standard = Standard::Taiwan;
  // A character that Unihan's kHanyuPinlu counts takes its most frequent
  // reading in running text as its default (a neutral tone only where
  // CC-CEDICT has the character alone in it: the particles 地 de, 著 zhe).
  bool runningText = true;
  // ... also where one of Terra's readings has more than terraMajority
  // percent (the mainland's choice); else that reading stays the default,
  // unless running text's is a particle.
  bool runningTextOverWeights = false;
  double terraMajority = 50;
  // Taiwan: the corpus is the mainland's, so it cannot vote against a
  // reading it never counts. Where Unihan gives a Taiwan value the corpus
  // does not count (誰 shéi, 識 shì), that value is the default.
  bool taiwanValueOverCorpus = true;
  // Taiwan: where Terra gives a character's readings no percentages, the
  // reading Terra's words use at least this many times as often as the
  // corpus' choice (and in at least terraWordsMinimum words) is the default
  // (血 xiě). 0 switches it off.
  double terraWordsOverCorpus = 3;
  int terraWordsMinimum = 10;
  // ... and CC-CEDICT's words that read such a character the corpus' way
  // read it the new way.
  bool cedictWordsFollowMoved = true;
  // ... unless the corpus counts the default this many times as often.
  double corpusOverTerraWords = 10;
  // For the mainland: between a word's unweighted readings, one CC-CEDICT
  // also gives (睡覺 shuì jiào), then one with a neutral tone (the everyday
  // word: 便宜 pián yi, 東西 dōng xi). Taiwan's words keep Terra's choice.
  bool attestedWords = false;
  bool neutralWords = false;
  // Taiwan: between Terra's unweighted readings of a word that agree as
  // well with the defaults, the one CC-CEDICT also gives (什麼 shén me).
  bool attestedTies = true;
  // ... and before agreement where the readings part on full tones (睡覺).
  bool attestedFullTones = true;
  // A two-character word whose second character reads the way running text
  // reads it at most once in this many times (and the other way at least
  // 1,000 times: 了 le, 都 dōu) is kept only where both Terra and CC-CEDICT
  // give it: a sentence mostly splits it (到了 dào le, 每天都 měitiān dōu).
  // 0 keeps every such word.
  double rareEndingRatio = 40;
  // Taiwan: ... or where running text does not meet it more often across
  // two words than as one: the counts of the words ending in its first
  // character times those of the words starting with its second, over the
  // count of all words, are at most crossingRatio times its own count + 1
  // (孝行 xiàoxìng and 穩住 stay; 天都 and 到了 still go). 0: only both
  // sources keep such a word.
  double crossingRatio = 1;
  // Words that CC-CEDICT gives only as names (上都 Shàngdū) stay out of the
  // word list, so that they cannot match across two words (早上都會). Off:
  // it drops 上海 as well and costs more than it gains.
  bool dropNames = false;
  // CC-CEDICT "Taiwan pr." notes of single characters: Full replaces the
  // reading they name everywhere (Taiwan: 綜 zòng, 緝 qì, 撮 cuò in every
  // word); Ties only decides between Terra's equally weighted readings; None
  // ignores them. Notes on words always apply.
  enum class CharNotes { None, Ties, Full } charNotes = CharNotes::Full;
  // Between Terra's equally weighted readings, after a Taiwan note: Unihan's
  // kMandarin value, or the reading most CC-CEDICT words use.
  enum class TieBreak { Unihan, CedictUse } tieBreak = TieBreak::CedictUse;
  // Mainland: between Terra's equally weighted readings, the one most
  // CC-CEDICT words use comes before Unihan's kMandarin value (翟 zhái, not
  // dí). Off: once running text's word frequencies decide first, kMandarin
  // breaks what they leave better. Taiwan's ties rank so anyway, after its
  // Taiwan value.
  bool usesBeforeUnihan = false;
  // Between Terra's equally weighted readings: the one running text uses
  // most, counted as the frequencies of the source words that read the
  // character so (all their sources agreeing), before everything else.
  bool frequencyTies = true;
  // Where words are dropped, a source word counts 1 + this times the
  // logarithm of its running-text frequency (衣服 yīfu stays, though 脫衣服
  // and 衣服縫邊 read 服 fú). 0 counts every word once: the mainland's
  // choice, whose sentences read a little worse with the weights.
  double frequencyWeight = 10;
  // Taiwan: a CC-CEDICT word that Terra lacks reads a neutral tone with the
  // character's default where that is a full tone of the same letters
  // (吩咐 fēnfù, 甘蔗 gānzhè): Taiwan keeps far fewer neutral tones than
  // the mainland, whose habit CC-CEDICT writes. A default that is itself
  // neutral (了 le, 子 zi) stays.
  bool fullTonesInCedictWords = true;
  // Taiwan: where Terra's equally weighted readings of a word part only on
  // a neutral tone and CC-CEDICT, for all its neutral tones, gives only the
  // full one (瓜子 guāzǐ, 核子 hézǐ), that one wins over agreement with the
  // defaults, unless the neutral one is a particle (過得 guòde).
  bool attestedFullOverNeutral = true;
  // Between Terra's equally weighted readings of a word that part on a full
  // tone and that CC-CEDICT both gives (大夫 dàfū an official, dàifu a
  // doctor), the one running text can use most: a corpus cannot read a word
  // one way more often than it reads each of the word's characters so, so
  // each reading counts the smallest kHanyuPinlu count among the characters
  // where it parts from the other (大 dài 177 and 夫 fu 396, against 夫 fū
  // 102). Before agreement with the defaults.
  bool corpusBoundTies = true;
  // Taiwan: a character's CC-CEDICT "also pr." reading that a word's Taiwan
  // note confirms counts as the character's Taiwan note (熟 shóu, 攜 xī).
  bool confirmedAlsoNotes = true;
  bool wordNotes = true;       // CC-CEDICT "Taiwan pr." notes on words give those words' readings
  bool cedictPhrases = true;   // CC-CEDICT words that Terra lacks join the word list
  bool pruneWords = true;      // drop words that read the source words worse
  bool wordsFollowNotes = true;    // Terra's words take a character note's Taiwan reading where it is the default
  bool keyFirstCharacters = true;  // list default readings twice where longer words need a key
  bool keyInnerCharacters = true;  // ... also for a character inside a source word, not only its first
  double rowsPerSyllable = 30;     // the most word rows a new key may add per source syllable it puts right

  // CC-CEDICT's reading of a word before Terra's (the mainland's choice).
  bool cedictWordsFirst = false;

  // The options of a standard: Taiwan's are the defaults above.
  static Options For(Standard standard) {
    Options o;
    o.standard = standard;
    if (standard == Standard::Mainland) {
      o.charNotes = CharNotes::None;
      o.wordNotes = false;
      o.wordsFollowNotes = false;
      o.attestedWords = o.neutralWords = o.cedictWordsFirst = o.runningTextOverWeights = true;
      o.taiwanValueOverCorpus = o.attestedTies = o.attestedFullTones = false;
      o.terraWordsOverCorpus = 0;
      o.frequencyWeight = 0;
      o.fullTonesInCedictWords = o.attestedFullOverNeutral = false;
      o.crossingRatio = 0;
    }
    return o;
  }
};

struct Counts {
  std::size_t characters = 0, readingRows = 0, words = 0, candidateWords = 0, prunedWords = 0;
  std::size_t simulatedSyllables = 0, simulatedWrong = 0;
  std::size_t keyedDefaults = 0;
};

struct Dictionary {
  std::vector<std::string> danzi;  // Big5 lines without line ends, in file order
  std::vector<std::string> cizu;
  Counts counts;
};

Dictionary Generate(const Sources& sources, const Conversions& conv, const Options& options);

}  // namespace dictgen
