// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/lookup.h"

#include <algorithm>

#include "engine/reading/tables_p.h"

namespace tonestaff {

ReadingResult LookupReading(const Tables& tables, std::string_view ch) {
  ReadingResult r;
  const auto row = tables.FirstReadingRow(ch);
  if (!row) return r;
  const auto parts = SplitReadingRow(tables.DanziList()[*row]);
  r.CurChar = parts.ch;
  r.CurTone = ToneCode(parts.mark);
  r.CurPinyin = parts.pinyin;
  for (char& c : r.CurPinyin) c = AsciiLower(c);
  return r;
}

std::optional<PolyphoneRange> FindPolyphoneRange(const Tables& tables, std::string_view ch) {
  const auto k = tables.FirstIndexRow(ch);
  if (!k) return std::nullopt;
  const auto& index = tables.BuinIndex();
  auto startOf = [&](std::size_t row) {
    try {
      return IndexRowStart(index[row]);
    } catch (const ConvertError& e) {
      throw ConvertError(e.what(), kMultiSortFile, row + 1);
    }
  };
  PolyphoneRange range;
  range.IndexRow = *k;
  range.RangeStart = startOf(*k);
  // A table without the row after the key has no end bound: an empty range.
  range.RangeEnd = *k + 1 < index.size() ? startOf(*k + 1) : range.RangeStart;
  return range;
}

std::vector<ReadingResult> ReadingsOfWord(const CizuRow& row) {
  std::vector<ReadingResult> readings;
  std::string_view chars = row.Word;
  std::string_view syl = row.Syllables;
  while (!chars.empty()) {
    ReadingResult r;
    r.CurChar = SubStr(chars, 1, 2);
    chars.remove_prefix(r.CurChar.size());
    const std::string mark = SubStr(syl, 1, 2);
    syl.remove_prefix(mark.size());
    r.CurTone = ToneCode(mark);
    std::size_t n = 0;
    while (n < syl.size() && static_cast<unsigned char>(syl[n]) >= 0x01 && static_cast<unsigned char>(syl[n]) <= 0x7F) ++n;
    r.CurPinyin = std::string(syl.substr(0, n));
    syl.remove_prefix(n);
    readings.push_back(std::move(r));
  }
  return readings;
}

std::optional<std::size_t> MatchWordAt(const Tables& tables, const PolyphoneRange& range, std::string_view input,
                                       long long consumed, long long remaining) {
  // Each shape (Before, After) that fits around the character gives one
  // window of the input to look up; the lowest row found is the one a scan
  // of the range in order would meet first.
  const RangeWords& words = tables.WordsOfRange(range.IndexRow, range.RangeStart, range.RangeEnd);
  std::optional<std::size_t> best;
  const long long key = consumed - 1;  // 0-based character index of the key
  for (const int position : words.edgePositions) {
    if (key + position < 0 || position > remaining) continue;
    const auto edge = input.substr(static_cast<std::size_t>(2 * (key + position)), 2);
    for (const auto index : words.ShapesWithEdge(EdgeKey(position, CharCode(edge)))) {
      const auto& shape = words.shapes[index];
      if (!(shape.before < consumed && shape.after <= remaining)) continue;
      const auto offset = static_cast<std::size_t>(2 * (consumed - shape.before - 1));
      const auto length = 2 * (static_cast<std::size_t>(shape.before) + static_cast<std::size_t>(shape.after) + 1);
      const auto found = shape.firstRow.find(input.substr(offset, length));
      if (found != shape.firstRow.end() && (!best || found->second < *best)) best = found->second;
    }
  }
  // A scan would have stopped at a row with a bad number before reaching it.
  if (words.firstBadRow && (!best || *words.firstBadRow < *best)) {
    throw ConvertError(words.badMessage, kCzlistsFile, *words.firstBadRow + 1);
  }
  return best;
}

void ProcessInput(const Tables& tables, std::string_view inputText, SegmentSink& sink) {
  sink.BeginSlots();
  // The part of the input not yet consumed by a matched word.
  std::string_view input = inputText;
  long long consumed = 0;
  long long remaining = static_cast<long long>(input.size() / 2);
  while (remaining > 0) {
    const std::string ch = SubStr(input, 2 * consumed + 1, 2);
    ++consumed;
    --remaining;
    const auto range = FindPolyphoneRange(tables, ch);
    if (!range) continue;
    const auto matched = MatchWordAt(tables, *range, input, consumed, remaining);
    if (!matched) continue;
    const auto row = std::optional<CizuRow>(ParseCizuRow(tables.CizuList()[*matched]));
    const std::string prefix = SubStr(input, 1, 2 * (consumed - row->Before - 1));
    if (!prefix.empty()) sink.ShowSingleRun(prefix);
    sink.ShowWordRun(*row);
    // Restart after the word; the rest of the line is walked whole.
    const auto cut = static_cast<std::size_t>(2 * consumed + 2 * row->After);
    input.remove_prefix(std::min(cut, input.size()));
    consumed = 0;
    remaining = static_cast<long long>(input.size() / 2);
  }
  if (!input.empty()) sink.ShowSingleRun(input);
  sink.FinishSlots();
}

}  // namespace tonestaff
