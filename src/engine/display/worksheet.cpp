// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/display/worksheet.h"

#include <algorithm>

#include "engine/text/cp950.h"
#include "engine/reading/line_reading.h"
#include "engine/reading/spoken.h"
#include "engine/text/unicode.h"

namespace tonestaff {

namespace {

bool IsAsciiSpace(char32_t cp) { return cp == ' ' || cp == '\t' || cp == '\v' || cp == '\f' || cp == '\r'; }

// Punctuation that closes what comes before it, so it stays on its row.
bool IsClosing(char32_t cp) {
  static constexpr std::u32string_view kClosing =
      U"，。、；：！？）」』》〉】〕｝…—．,.;:!?)]}\uFF5E\u2019\u201D\uFE50\uFE51\uFE52\uFE54\uFE55\uFE56\uFE57";
  return kClosing.find(cp) != std::u32string_view::npos;
}

// Punctuation that opens what comes after it.
bool IsOpening(char32_t cp) {
  static constexpr std::u32string_view kOpening = U"（「『《〈【〔｛\u2018\u201C";
  return kOpening.find(cp) != std::u32string_view::npos;
}

// Cuts the line's cells into rows: whole runs of joined cells while they
// fit, a run longer than a row in row-sized pieces.
void BreakIntoRows(std::vector<WorksheetCell>& cells, std::size_t number, std::size_t slotsPerRow,
                   std::vector<WorksheetRow>& rows) {
  slotsPerRow = std::max<std::size_t>(1, slotsPerRow);
  WorksheetRow row;
  row.line = number;
  auto endRow = [&] {
    if (row.cells.empty()) return;
    rows.push_back(std::move(row));
    row = WorksheetRow{};
    row.line = number;
  };
  for (std::size_t start = 0; start < cells.size();) {
    std::size_t end = start + 1;
    while (end < cells.size() && cells[end].joined) ++end;
    const std::size_t length = end - start;
    if (row.cells.size() + length > slotsPerRow) endRow();
    for (std::size_t k = start; k < end; ++k) {
      if (row.cells.size() == slotsPerRow) endRow();
      row.cells.push_back(std::move(cells[k]));
    }
    start = end;
  }
  endRow();
}

}  // namespace

std::vector<WorksheetRow> LayoutWorksheetLine(const Tables& tables, std::string_view line, std::size_t number,
                                              std::size_t slotsPerRow, bool spoken, const Refiner* refiner) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<WorksheetCell> cells;
  std::vector<std::size_t> doubleByteCells;  // cell index of each double-byte character
  std::string big5;
  std::string latin;
  bool latinJoined = false;  // the run starts with closing punctuation
  bool openPending = false;  // the last cell opens what follows
  auto add = [&](std::string text, bool joined) {
    cells.push_back({std::move(text), false, {}, joined || openPending});
    openPending = false;
  };
  auto endLatin = [&] {
    if (latin.empty()) return;
    add(std::move(latin), latinJoined);
    latin.clear();
  };
  for (std::size_t pos = 0; pos < line.size();) {
    const std::size_t start = pos;
    const char32_t cp = NextCodePoint(line, pos);
    const std::string_view utf8 = line.substr(start, pos - start);
    if (cp < 0x80) {  // "Hi," and "(2)" are one mark each
      if (IsAsciiSpace(cp)) {
        endLatin();
      } else {
        if (latin.empty()) latinJoined = IsClosing(cp) && !cells.empty();
        latin += utf8;
      }
      continue;
    }
    endLatin();
    const auto code = CodePointToCp950(cp);
    if (code && code->size() == 2) {
      doubleByteCells.push_back(cells.size());
      big5 += *code;
    }
    add(std::string(utf8), IsClosing(cp) && !cells.empty());
    if (IsOpening(cp)) openPending = true;
  }
  endLatin();

  std::vector<CharReading> read = ReadLine(tables, big5, refiner);
  std::vector<ReadingResult> readings;
  readings.reserve(read.size());
  for (auto& r : read) readings.push_back(r.reading);
  if (spoken) readings = WithSpokenTones(readings);
  for (std::size_t k = 0; k < readings.size() && k < doubleByteCells.size(); ++k) {
    const std::size_t at = doubleByteCells[k];
    WorksheetCell& cell = cells[at];
    cell.reading = std::move(readings[k]);
    cell.read = cell.reading.CurTone >= 0;
    // The next character of the same word, with nothing between them.
    if (read[k].positionInWord > 0 && k > 0 && at > 0 && doubleByteCells[k - 1] == at - 1) cell.joined = true;
  }
  std::vector<WorksheetRow> rows;
  BreakIntoRows(cells, number, slotsPerRow, rows);
  return rows;
}

void ForEachWorksheetRow(std::istream& in, const Tables& tables, std::size_t slotsPerRow, bool spoken,
                         const std::function<void(WorksheetRow&&)>& row,
                         const std::function<void(std::size_t line)>& badLine, const Refiner* refiner) {
  std::string piece, carry;
  std::size_t number = 0;
  bool lineGoesOn = false;  // the last piece was cut from a longer line
  bool lineBad = false;
  std::streambuf* buffer = in.rdbuf();
  while (true) {
    piece = std::move(carry);
    carry.clear();
    bool ended = false, eof = false;
    while (piece.size() < kLongestWorksheetLine) {
      const int c = buffer->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        eof = true;
        break;
      }
      if (c == '\n') {
        ended = true;
        break;
      }
      piece.push_back(static_cast<char>(c));
    }
    if (eof && piece.empty() && !lineGoesOn) break;
    if (!ended && !eof) {
      // Cut before the last character's lead byte, so a character stays whole.
      std::size_t cut = piece.size();
      for (std::size_t back = 1; back <= 4 && back <= piece.size(); ++back) {
        if ((static_cast<unsigned char>(piece[piece.size() - back]) & 0xC0) != 0x80) {
          cut = piece.size() - back;
          break;
        }
      }
      if (cut == 0) cut = piece.size();
      carry = piece.substr(cut);
      piece.resize(cut);
    }
    if (!lineGoesOn) {
      ++number;
      lineBad = false;
      // A byte-order mark that some editors put first is not text.
      if (number == 1 && piece.starts_with("\xEF\xBB\xBF")) piece.erase(0, 3);
    }
    if (!IsValidUtf8(piece)) {
      if (!lineBad) badLine(number);
      lineBad = true;
    } else if (!lineBad) {
      for (auto& r : LayoutWorksheetLine(tables, piece, number, slotsPerRow, spoken, refiner)) row(std::move(r));
    }
    lineGoesOn = !ended && !eof;
    if (eof) break;
  }
  if (buffer->sgetc() == std::char_traits<char>::eof()) in.setstate(std::ios::eofbit);
}

std::size_t WorksheetPageCount(std::size_t rows, std::size_t rowsPerPage) {
  if (rowsPerPage == 0 || rows == 0) return 1;
  return (rows + rowsPerPage - 1) / rowsPerPage;
}

}  // namespace tonestaff
