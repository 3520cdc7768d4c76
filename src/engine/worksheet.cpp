// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/worksheet.h"

#include "engine/cp950.h"
#include "engine/unicode.h"
#include "engine/display.h"
#include "engine/line_reading.h"
#include "engine/spoken.h"

namespace tonestaff {

namespace {

bool IsAsciiSpace(char32_t cp) { return cp == ' ' || cp == '\t' || cp == '\v' || cp == '\f' || cp == '\r'; }

// Cells of one line, in order; read cells carry their place among the
// line's double-byte characters until the readings are filled in.
void LayoutLine(const Tables& tables, const Refiner* refiner, std::string_view line, std::size_t number, bool spoken,
                std::vector<WorksheetRow>& rows) {
  std::vector<WorksheetCell> cells;
  std::vector<std::size_t> doubleByteCells;  // cell index of each double-byte character
  std::string big5;
  std::string latin;
  auto endLatin = [&] {
    if (latin.empty()) return;
    cells.push_back({std::move(latin), false, {}});
    latin.clear();
  };
  for (std::size_t pos = 0; pos < line.size();) {
    const std::size_t start = pos;
    const char32_t cp = NextCodePoint(line, pos);
    const std::string_view utf8 = line.substr(start, pos - start);
    if (cp < 0x80) {
      if (IsAsciiSpace(cp)) endLatin();
      else latin += utf8;
      continue;
    }
    endLatin();
    const auto code = CodePointToCp950(cp);
    if (code && code->size() == 2) {
      doubleByteCells.push_back(cells.size());
      big5 += *code;
    }
    cells.push_back({std::string(utf8), false, {}});
  }
  endLatin();

  std::vector<ReadingResult> readings;
  for (auto& r : ReadLine(tables, big5, refiner)) readings.push_back(std::move(r.reading));
  if (spoken) {
    const std::vector<int> tones = SpokenTones(readings);
    for (std::size_t k = 0; k < readings.size(); ++k) {
      if (readings[k].CurTone >= 0 && tones[k] >= 0) readings[k].CurTone = tones[k];
    }
  }
  for (std::size_t k = 0; k < readings.size() && k < doubleByteCells.size(); ++k) {
    WorksheetCell& cell = cells[doubleByteCells[k]];
    cell.reading = std::move(readings[k]);
    cell.read = cell.reading.CurTone >= 0;
  }

  for (std::size_t i = 0; i < cells.size(); i += kSlotCount) {
    WorksheetRow row;
    row.line = number;
    const std::size_t end = std::min(cells.size(), i + kSlotCount);
    row.cells.assign(std::make_move_iterator(cells.begin() + static_cast<std::ptrdiff_t>(i)),
                     std::make_move_iterator(cells.begin() + static_cast<std::ptrdiff_t>(end)));
    rows.push_back(std::move(row));
  }
}

}  // namespace

std::vector<WorksheetRow> LayoutWorksheet(const Tables& tables, std::string_view utf8, bool spoken,
                                          const Refiner* refiner) {
  if (!IsValidUtf8(utf8)) throw EncodingError("the text is not valid UTF-8");
  std::vector<WorksheetRow> rows;
  std::size_t number = 0;
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LayoutLine(tables, refiner, line, number, spoken, rows);
  }
  return rows;
}

std::size_t WorksheetPageCount(std::size_t rows, std::size_t rowsPerPage) {
  if (rowsPerPage == 0 || rows == 0) return 1;
  return (rows + rowsPerPage - 1) / rowsPerPage;
}

}  // namespace tonestaff
