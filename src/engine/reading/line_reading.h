// SPDX-License-Identifier: GPL-3.0-or-later
// Readings for every character of a whole line, as the window's walk finds
// them but without its six-slot limit: what paging, sound, judging and
// worksheets all start from.
#pragma once

#include <string_view>
#include <vector>

#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"
#include "engine/text/text.h"

namespace tonestaff {

struct CharReading {
  Big5Text ch;            // the character, two bytes
  ReadingResult reading;  // CurTone -1 when the tables have no reading for ch
  Big5Text word;          // the matched word that chose the reading; empty for a default reading
  int positionInWord = -1;  // 0-based place of ch in word, -1 for a default reading
};

class Refiner;

// The walk's readings alone: `text` holds double-byte characters only
// (KeepDoubleByte). One reading per character, in order. Throws ConvertError
// on a malformed table number.
//
// With `display`, the same walk also drives that sink (the window's six
// slots), segment for segment as ProcessInput would: a typed line is walked
// once for what the window shows and for everything else.
std::vector<CharReading> WalkLine(const Tables& tables, std::string_view text, SegmentSink* display = nullptr);

// The readings of a line as everything that shows or uses them takes them:
// the walk, then the refining stage (the user's words and context rules)
// when `refiner` is given.
std::vector<CharReading> ReadLine(const Tables& tables, std::string_view text, const Refiner* refiner = nullptr);

// Forwards every segment of a walk to two sinks, `first` before `second`.
class TeeSink : public SegmentSink {
 public:
  TeeSink(SegmentSink& first, SegmentSink& second) : first_(first), second_(second) {}
  void BeginSlots() override;
  void ShowSingleRun(std::string_view text) override;
  void ShowWordRun(const CizuRow& row) override;
  void FinishSlots() override;

 private:
  SegmentSink& first_;
  SegmentSink& second_;
};

}  // namespace tonestaff
