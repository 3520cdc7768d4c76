#include "lookup.h"

namespace tonestaff {

ReadingResult LookupReading(const Tables& tables, std::string_view ch) {
  ReadingResult r;
  const auto row = tables.FirstReadingRow(ch);
  if (!row) return r;
  const auto parts = SplitReadingRow(tables.DanziList()[*row]);
  r.CurChar = parts.ch;
  r.CurTone = ToneCode(parts.mark);
  r.CurPinyin = parts.pinyin;
  for (char& c : r.CurPinyin) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

std::optional<PolyphoneRange> FindPolyphoneRange(const Tables& tables, std::string_view ch) {
  const auto k = tables.FirstIndexRow(ch);
  if (!k) return std::nullopt;
  const auto& index = tables.BuinIndex();
  PolyphoneRange range;
  range.RangeStart = IndexRowStart(index[*k]);
  // A table without the row after the key has no end bound: an empty range.
  range.RangeEnd = *k + 1 < index.size() ? IndexRowStart(index[*k + 1]) : range.RangeStart;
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

namespace {

// The first row of the range whose word stands in the input around the
// character just walked (the consumed-th, 1-based). Every row of the range is
// parsed in turn, so a bad number in it stops the walk.
std::optional<CizuRow> MatchWordAt(const Tables& tables, const PolyphoneRange& range,
                                   std::string_view input, long long consumed, long long remaining) {
  const auto& rows = tables.CizuList();
  const long long end = std::min<long long>(range.RangeEnd, static_cast<long long>(rows.size()));
  for (long long i = std::max(range.RangeStart, 0); i < end; ++i) {
    if (!tables.CizuRowUsable(static_cast<std::size_t>(i))) continue;
    CizuRow row = ParseCizuRow(rows[static_cast<std::size_t>(i)]);
    // Negative counts describe no word; trying them could match nothing and
    // stall the walk.
    if (row.Before < 0 || row.After < 0) continue;
    if (!(row.Before < consumed && row.After <= remaining)) continue;
    const long long wordBytes = 2 * (static_cast<long long>(row.Before) + row.After + 1);
    if (SubStr(input, 2 * (consumed - row.Before) - 1, wordBytes) == row.Word) return row;
  }
  return std::nullopt;
}

}  // namespace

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
    const auto row = MatchWordAt(tables, *range, input, consumed, remaining);
    if (!row) continue;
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
