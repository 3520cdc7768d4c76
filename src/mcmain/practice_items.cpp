// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/practice_items.h"

#include "engine/practice/native_voices.h"
#include "engine/reading/spoken.h"
#include "engine/text/text.h"
#include "engine/practice/tone_pair.h"
#include "progress/store.h"

namespace practice {

using namespace tonestaff;

namespace {

// Syllables the synthetic voice says in all four tones when no recordings
// are installed: common ones with clear initials.
constexpr const char* kFallbackSyllables[] = {"ba", "da", "fang", "guo", "ma", "shi", "tang", "wu", "yi", "zhu"};

// A syllable item: letters as the indexes write them ("lv"), drill tone 1..4.
DrillItem SyllableItem(const std::string& letters, int tone, std::string nativeFile) {
  DrillItem d;
  d.item.key = letters + std::to_string(tone);
  d.item.tones = {tone};
  d.lexical = {tone};
  d.text = letters;
  d.pinyin = {MarkedPinyin(letters, tone)};
  const std::vector<int> spoken{tone};
  d.say = {sound::Syllable{letters, tone, SpokenContour(spoken, 0)}};
  d.nativeFile = std::move(nativeFile);
  return d;
}

// The synthetic voice's syllables for letters and drill tones said alone.
std::vector<sound::Syllable> SayTones(const std::vector<std::string>& letters, const std::vector<int>& drillTones) {
  std::vector<int> spoken;
  for (int t : drillTones) spoken.push_back(FromDrillTone(t));
  std::vector<sound::Syllable> out;
  for (std::size_t i = 0; i < letters.size() && i < spoken.size(); ++i) {
    out.push_back(sound::Syllable{letters[i], spoken[i], SpokenContour(spoken, i)});
  }
  return out;
}

// A word item of the engine's, with its recording as a full path.
DrillItem FromNative(NativeDrillItem&& w, const NativeVoices& voices) {
  DrillItem d;
  d.item.key = w.text;
  d.item.tones = w.tones;
  d.lexical = std::move(w.lexical);
  d.text = std::move(w.text);
  for (std::size_t i = 0; i < w.letters.size() && i < w.tones.size(); ++i) {
    d.pinyin.push_back(MarkedPinyin(w.letters[i], FromDrillTone(w.tones[i])));
  }
  d.say = SayTones(w.letters, w.tones);
  if (!w.file.empty()) d.nativeFile = voices.PathOf(w.file).string();
  return d;
}

}  // namespace

std::vector<DrillItem> CommonWordItems(const NativeVoices& voices, const Tables& tables) {
  std::vector<DrillItem> out;
  for (NativeDrillItem& w : BuiltInDrillWords(voices, tables)) out.push_back(FromNative(std::move(w), voices));
  return out;
}

std::vector<DrillItem> SyllableItems(const NativeVoices& voices) {
  std::vector<DrillItem> out;
  const std::vector<std::string> sets = FourToneSyllables(voices);
  if (sets.empty()) {
    for (const char* letters : kFallbackSyllables) {
      for (int tone = 1; tone <= 4; ++tone) out.push_back(SyllableItem(letters, tone, {}));
    }
    return out;
  }
  for (const std::string& letters : sets) {
    for (int tone = 1; tone <= 4; ++tone) {
      const NativeSyllable* s = voices.FindSyllable(letters, tone);
      out.push_back(SyllableItem(letters, tone, s ? voices.PathOf(s->file).string() : std::string()));
    }
  }
  return out;
}

std::vector<DrillItem> TextItems(std::string_view utf8, const Tables& tables, const NativeVoices& voices) {
  std::vector<DrillItem> out;
  for (NativeDrillItem& w : TextDrillItems(voices, tables, utf8)) out.push_back(FromNative(std::move(w), voices));
  return out;
}

std::vector<DrillItem> TonePairItems(const std::vector<DrillItem>& items, std::optional<int> pair) {
  std::vector<DrillItem> out;
  for (const DrillItem& d : items) {
    // Grouped by the tables' tones, as the engine groups them: 你好 (said
    // 2 3) is a word of pair 33.
    if (d.item.tones.size() != 2 || d.lexical.size() != 2) continue;
    const std::optional<int> p = TonePairIndex(d.lexical);
    if (p && (!pair || *p == *pair)) out.push_back(d);
  }
  return out;
}

std::vector<PracticeItem> SchedulerItems(const std::vector<DrillItem>& items) {
  std::vector<PracticeItem> out;
  out.reserve(items.size());
  for (const DrillItem& d : items) out.push_back(d.item);
  return out;
}

const char* StoredDrillName(Drill drill) {
  switch (drill) {
    case Drill::HearAndPick: return progress::kDrillHearAndPick;
    case Drill::TonePairs: return progress::kDrillTonePairs;
    case Drill::FourTones: return progress::kDrillFourTones;
    case Drill::SayIt: return progress::kDrillSayIt;
  }
  return progress::kDrillHearAndPick;
}

}  // namespace practice
