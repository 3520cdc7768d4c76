// SPDX-License-Identifier: GPL-3.0-or-later
// A whole text set out for a worksheet: every line of the text in rows of
// six slots, and the rows in pages. Each read character fills a slot as the
// window fills one; what is not read keeps its place as a small mark.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lookup.h"
#include "engine/tables.h"

namespace tonestaff {

struct WorksheetCell {
  std::string text;       // what stands in the text here, UTF-8
  bool read = false;      // a slot with its reading; otherwise a mark
  ReadingResult reading;  // for a read cell: the character, pinyin and tone
};

struct WorksheetRow {
  std::vector<WorksheetCell> cells;  // 1 to kSlotCount
  std::size_t line = 0;              // 1-based line of the text it comes from
};

// The rows of a UTF-8 text. Lines end at "\n" (a "\r" before it is dropped)
// and each starts a new row; a line with nothing but spaces gives no row.
// A line's characters of code page 950 other than ASCII are read together,
// as the window reads a typed line, so a word is found across the letters
// and spaces between its characters. A character with a reading becomes a
// read cell; one without (punctuation, a character the tables lack) a mark
// of its own; so does a character that code page 950 lacks. A run of other
// ASCII characters (a Latin word, digits) is one mark; spaces only separate.
// With `spoken`, each line's tones are those said aloud (SpokenTones).
// Throws EncodingError on text that is not UTF-8.
class Refiner;
// With `refiner`, the readings go through the stage after the walk.
std::vector<WorksheetRow> LayoutWorksheet(const Tables& tables, std::string_view utf8, bool spoken = false,
                                          const Refiner* refiner = nullptr);

// Pages of rowsPerPage rows (at least one page, even for no rows).
std::size_t WorksheetPageCount(std::size_t rows, std::size_t rowsPerPage);

}  // namespace tonestaff
