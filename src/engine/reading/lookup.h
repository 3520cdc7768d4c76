// SPDX-License-Identifier: GPL-3.0-or-later
// Reading lookup and input segmentation: the default reading of a character,
// and the walk over a typed line that finds the words fixing a polyphonic
// character's reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/tables.h"
#include "engine/text/text.h"

namespace tonestaff {

// The current reading. When nothing was found: the ideographic space, empty
// pinyin and tone -1.
struct ReadingResult {
  Big5Text CurChar{kIdeographicSpace};
  Big5Text CurPinyin;
  int CurTone = -1;
};

// The default reading of one two-byte character: its first row in the reading
// table, pinyin lower-cased (ASCII letters only).
ReadingResult LookupReading(const Tables& tables, std::string_view ch);

struct PolyphoneRange {
  int RangeStart = 0;
  int RangeEnd = 0;  // exclusive
  std::size_t IndexRow = 0;  // the key's row in the index
};

// The word-table rows of a key character, from its index row and the row after
// it. Nothing when ch is not a key. Throws ConvertError on a bad number.
std::optional<PolyphoneRange> FindPolyphoneRange(const Tables& tables, std::string_view ch);

// The row number of the first word row of the range whose word stands in the
// input around its consumed-th character (1-based), with `remaining`
// characters after it, as a scan of the range in order finds it. Throws
// ConvertError when the scan would meet a row with a bad number first.
std::optional<std::size_t> MatchWordAt(const Tables& tables, const PolyphoneRange& range, std::string_view input,
                                       long long consumed, long long remaining);

// The readings a word row gives its characters, in order: per character its
// mark (tone code) and the ASCII letters after it, used as written.
std::vector<ReadingResult> ReadingsOfWord(const CizuRow& row);

// Where a walk sends what it finds, in input order.
class SegmentSink {
 public:
  virtual ~SegmentSink() = default;
  virtual void BeginSlots() = 0;
  // Characters shown one by one with their default readings.
  virtual void ShowSingleRun(std::string_view text) = 0;
  // A matched word, shown with the readings of its row.
  virtual void ShowWordRun(const CizuRow& row) = 0;
  virtual void FinishSlots() = 0;
};

// Walks InputText (double-byte characters only) left to right: at each key
// character, the first row of its range whose word stands around it in the
// input wins; the characters before the word go to ShowSingleRun, the word to
// ShowWordRun, and the walk restarts after the word. The rest goes to
// ShowSingleRun at the end. Throws ConvertError on a malformed table number,
// after the sink has seen what came before.
void ProcessInput(const Tables& tables, std::string_view inputText, SegmentSink& sink);

}  // namespace tonestaff
