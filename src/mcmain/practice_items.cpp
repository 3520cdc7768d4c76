// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/practice_items.h"

#include <unordered_set>

#include "engine/cp950.h"
#include "engine/line_reading.h"
#include "engine/native_voices.h"
#include "engine/spoken.h"
#include "engine/text.h"
#include "engine/tone_pair.h"
#include "progress/store.h"

namespace practice {

using namespace tonestaff;

namespace {

// Syllables the synthetic voice says in all four tones when no recordings
// are installed: common ones with clear initials.
constexpr const char* kFallbackSyllables[] = {"ba", "da", "fang", "guo", "ma", "shi", "tang", "wu", "yi", "zhu"};

// Runs of text up to this many characters are asked as one item.
constexpr std::size_t kLongestItem = 4;

// A syllable item: letters as the indexes write them ("lv"), drill tone 1..4.
DrillItem SyllableItem(const std::string& letters, int tone, std::string nativeFile) {
  DrillItem d;
  d.item.key = letters + std::to_string(tone);
  d.item.tones = {tone};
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

// The items of one run of text without ASCII in it.
void AddTextItems(std::string_view utf8, const Tables& tables, const NativeVoices* voices,
                  std::unordered_set<std::string>& seen, std::vector<DrillItem>& out) {
  std::string big5;
  try {
    big5 = KeepDoubleByte(Utf8ToCp950(utf8).big5);
  } catch (const std::exception&) {
    return;  // not UTF-8: nothing to practise
  }
  std::vector<CharReading> line;
  try {
    line = ReadLine(tables, big5);
  } catch (const std::exception&) {
    return;
  }
  // A short run is one item: a list's word, said as a whole. A longer one is
  // parted where the walk found words (the characters between them alone).
  const bool whole = line.size() <= kLongestItem;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t n = whole ? line.size() : 1;
    if (!whole && line[i].positionInWord == 0 && line[i].word.size() >= 4) n = line[i].word.size() / 2;
    n = std::min(n, line.size() - i);
    std::vector<ReadingResult> readings;
    bool readable = true;
    std::string wordBig5;
    for (std::size_t k = i; k < i + n; ++k) {
      readable = readable && line[k].reading.CurTone >= 0;
      readings.push_back(line[k].reading);
      wordBig5 += line[k].ch;
    }
    i += n;
    if (!readable) continue;
    DrillItem d;
    d.text = Cp950ToUtf8(wordBig5);
    if (!seen.insert(d.text).second) continue;
    d.say = sound::SpokenSyllables(readings);  // the word said on its own
    std::vector<std::string> letters;
    for (const sound::Syllable& s : d.say) {
      d.item.tones.push_back(ToDrillTone(s.tone));
      d.pinyin.push_back(MarkedPinyin(s.letters, s.tone));
      letters.push_back(NormalizeLetters(s.letters));
    }
    d.item.key = d.text;
    if (voices) {
      for (const NativeWord* w : voices->FindWords(wordBig5)) {
        if (w->letters == letters && w->spoken == d.item.tones) {
          d.nativeFile = voices->PathOf(w->file).string();
          break;
        }
      }
      if (d.nativeFile.empty() && n == 1 && d.item.tones[0] <= 4) {
        if (const NativeSyllable* s = voices->FindSyllable(letters[0], d.item.tones[0])) {
          d.nativeFile = voices->PathOf(s->file).string();
        }
      }
    }
    out.push_back(std::move(d));
  }
}

}  // namespace

std::vector<DrillItem> CommonWordItems(const NativeVoices& voices, const Tables& tables) {
  std::vector<DrillItem> out;
  for (NativeDrillItem& w : BuiltInDrillWords(voices, tables)) {
    DrillItem d;
    d.item.key = w.text;
    d.item.tones = w.tones;
    d.text = std::move(w.text);
    for (std::size_t i = 0; i < w.letters.size() && i < w.tones.size(); ++i) {
      d.pinyin.push_back(MarkedPinyin(w.letters[i], FromDrillTone(w.tones[i])));
    }
    d.say = SayTones(w.letters, w.tones);
    d.nativeFile = voices.PathOf(w.file).string();
    out.push_back(std::move(d));
  }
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

std::vector<DrillItem> TextItems(std::string_view utf8, const Tables& tables, const NativeVoices* voices) {
  std::vector<DrillItem> out;
  std::unordered_set<std::string> seen;
  // Lines, spaces and ASCII punctuation part words: a list with one word a
  // line is read word by word, not as one run of text.
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t end = at;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) > 0x7F) ++end;
    if (end > at) AddTextItems(utf8.substr(at, end - at), tables, voices, seen, out);
    at = end + 1;
  }
  return out;
}

std::vector<DrillItem> TonePairItems(const std::vector<DrillItem>& items, std::optional<int> pair) {
  std::vector<DrillItem> out;
  for (const DrillItem& d : items) {
    if (d.item.tones.size() != 2) continue;
    const std::optional<int> p = TonePairIndex(d.item.tones);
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
