// SPDX-License-Identifier: GPL-3.0-or-later
// A whole text set out for a worksheet: every line of the text in rows of
// slots as wide as the page, and the rows in pages. Each read character
// fills a slot as the window fills one; what is not read keeps its place as
// a small mark. Rows break between words, never inside one, so that a
// learner sees 銀行 whole.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"

namespace tonestaff {

struct WorksheetCell {
  std::string text;       // what stands in the text here, UTF-8
  bool read = false;      // a slot with its reading; otherwise a mark
  ReadingResult reading;  // for a read cell: the character, pinyin and tone
  // The cell goes on from the one before it: the next character of a
  // matched word, or closing punctuation. A row does not break before it.
  bool joined = false;
};

struct WorksheetRow {
  std::vector<WorksheetCell> cells;  // 1 to the row's slots
  std::size_t line = 0;              // 1-based line of the text it comes from
};

// The rows of one line of UTF-8 text (no "\n"; a trailing "\r" is dropped),
// at most `slotsPerRow` cells each; a line with nothing but spaces gives
// none. A line's characters of code page 950 other than ASCII are read
// together, as the window reads a typed line, so a word is found across the
// letters and spaces between its characters. A character with a reading
// becomes a read cell; one without (punctuation, a character the tables
// lack) a mark of its own; so does a character that code page 950 lacks. A
// run of other ASCII characters (a Latin word, digits) is one mark; spaces
// only separate. With `spoken`, the tones are those said aloud
// (SpokenTones). A row ends before a cell that starts a word; only a word
// longer than a row is cut. The line must be valid UTF-8.
// With `refiner`, the readings go through the stage after the walk (the
// user's words, context rules).
class Refiner;
std::vector<WorksheetRow> LayoutWorksheetLine(const Tables& tables, std::string_view line, std::size_t number,
                                              std::size_t slotsPerRow, bool spoken = false,
                                              const Refiner* refiner = nullptr);

// Reads `in` a line at a time and hands each line's rows to `row`, so a
// text of any size needs memory for one line only. A line that is not
// valid UTF-8 is left out and its number given to `badLine`; a byte-order
// mark at the start is skipped. A line longer
// than kLongestWorksheetLine bytes goes on in a further piece under the same
// number, cut between characters.
constexpr std::size_t kLongestWorksheetLine = 1 << 16;
void ForEachWorksheetRow(std::istream& in, const Tables& tables, std::size_t slotsPerRow, bool spoken,
                         const std::function<void(WorksheetRow&&)>& row,
                         const std::function<void(std::size_t line)>& badLine, const Refiner* refiner = nullptr);

// Pages of rowsPerPage rows (at least one page, even for no rows).
std::size_t WorksheetPageCount(std::size_t rows, std::size_t rowsPerPage);

}  // namespace tonestaff
