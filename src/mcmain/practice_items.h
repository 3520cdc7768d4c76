// SPDX-License-Identifier: GPL-3.0-or-later
// What the practice drills ask: words and syllables with the tones to give,
// how each is said (a native recording or the synthetic voice) and how it is
// shown. Made on a worker thread; no widgets here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/practice/scheduler.h"
#include "sound/sound.h"

namespace tonestaff {
class NativeVoices;
class Tables;
}  // namespace tonestaff

namespace practice {

enum class Drill { HearAndPick, TonePairs, FourTones, SayIt };

// Where a session's items come from.
enum class ItemSource {
  CommonWords,  // the built-in words that have an agreeing native recording
  Syllables,    // single syllables in each of the four tones
  TextFile,     // the words of a text file the learner chose
  History,      // the words of the lines typed before
  ShownLine,    // the words of the line the window shows
};

struct DrillItem {
  tonestaff::PracticeItem item;                // key and spoken drill tones (1..5)
  std::vector<int> lexical;                    // the tables' tones (你好: 3 3, said 2 3)
  std::string text;                            // UTF-8: the word, or the syllable's letters
  std::vector<std::string> pinyin;             // per syllable, tone marked ("mā")
  std::vector<tonestaff::sound::Syllable> say;  // for the synthetic voice
  std::string nativeFile;                      // a full path; empty when there is no recording
};

// Built-in words of speaker B whose reading agrees with `tables`.
std::vector<DrillItem> CommonWordItems(const tonestaff::NativeVoices& voices, const tonestaff::Tables& tables);

// Every syllable speaker A recorded in all four tones, in tones 1..4 ("ma1"
// .. "ma4"). Without recordings, a short list of common syllables said by the
// synthetic voice.
std::vector<DrillItem> SyllableItems(const tonestaff::NativeVoices& voices);

// The items of the learner's own UTF-8 text (TextDrillItems): a line of
// words gives its words, a sentence its phrases.
std::vector<DrillItem> TextItems(std::string_view utf8, const tonestaff::Tables& tables,
                                 const tonestaff::NativeVoices& voices);

// The two-syllable items of tone pair `pair` (TonePairIndex of the tables'
// tones), or of any pair when it is empty.
std::vector<DrillItem> TonePairItems(const std::vector<DrillItem>& items, std::optional<int> pair);

// The drill's items as the scheduler takes them.
std::vector<tonestaff::PracticeItem> SchedulerItems(const std::vector<DrillItem>& items);

// The name a drill is stored under (progress store).
const char* StoredDrillName(Drill drill);

}  // namespace practice
