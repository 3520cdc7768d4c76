// SPDX-License-Identifier: GPL-3.0-or-later
// Readings for every character of a whole line, as the window's walk finds
// them but without its six-slot limit: what paging, sound, judging and
// worksheets all start from.
#pragma once

#include <string_view>
#include <vector>

#include "engine/lookup.h"
#include "engine/tables.h"
#include "engine/text.h"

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
std::vector<CharReading> WalkLine(const Tables& tables, std::string_view text);

// The readings of a line as everything that shows or uses them takes them:
// the walk, then the refining stage (the user's words and context rules)
// when `refiner` is given.
std::vector<CharReading> ReadLine(const Tables& tables, std::string_view text, const Refiner* refiner = nullptr);

}  // namespace tonestaff
