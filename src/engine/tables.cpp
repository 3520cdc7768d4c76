#include "tables.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>

namespace tonestaff {

int StrToInt(std::string_view text) {
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  long long value = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') { ok = false; break; }
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) { ok = false; break; }
  }
  if (negative) value = -value;
  if (ok && (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())) ok = false;
  if (!ok) throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<int>(value);
}

ReadingRowParts SplitReadingRow(std::string_view row) {
  return {SubStr(row, 1, 2), SubStr(row, 3, 2), SubStr(row, 5, 100)};
}

std::string IndexRowKey(std::string_view row) { return SubStr(row, 1, 2); }

int IndexRowStart(std::string_view row) { return StrToInt(SubStr(row, 3, 100)); }

bool HasCizuSeparators(std::string_view row) {
  const auto first = row.find(',');
  return first != std::string_view::npos && row.find(',', first + 1) != std::string_view::npos;
}

CizuRow ParseCizuRow(std::string_view row) {
  const auto first = row.find(',');
  const auto second = first == std::string_view::npos ? first : row.find(',', first + 1);
  if (second == std::string_view::npos) throw std::invalid_argument("word row without two separators");
  CizuRow r;
  r.Before = StrToInt(row.substr(0, first));
  r.After = StrToInt(row.substr(first + 1, second - first - 1));
  const long long p = static_cast<long long>(second) + 1;  // 1-based position of the second ","
  const long long wordBytes = 2 * (static_cast<long long>(r.Before) + r.After + 1);
  r.Word = SubStr(row, p + 1, wordBytes);
  r.Syllables = SubStr(row, p + wordBytes + 1, 100);
  return r;
}

std::vector<std::string> SplitLines(std::string_view text) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
  if (!in) throw FileError("Cannot open file " + path.filename().string());
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw FileError("Cannot open file " + path.filename().string());
  return content;
}

Tables Tables::FromText(std::string_view czlists, std::string_view multiSort, std::string_view slDanzi) {
  Tables t;
  t.cizu_ = SplitLines(czlists);
  t.index_ = SplitLines(multiSort);
  t.danzi_ = SplitLines(slDanzi);
  t.BuildIndexes();
  return t;
}

Tables Tables::FromDirectory(const std::filesystem::path& dir) {
  // Read in the order the tables are loaded, so a missing file is named the same way every time.
  const std::string czlists = ReadFile(dir / "czlists.txt");
  const std::string multiSort = ReadFile(dir / "multi_sort.txt");
  return FromText(czlists, multiSort, ReadFile(dir / "sl_danzi.txt"));
}

void Tables::BuildIndexes() {
  // The first row of a key wins, as a scan from the top would find it.
  firstReading_.clear();
  firstIndex_.clear();
  firstReading_.reserve(danzi_.size());
  for (std::size_t i = 0; i < danzi_.size(); ++i) firstReading_.try_emplace(SubStr(danzi_[i], 1, 2), i);
  firstIndex_.reserve(index_.size());
  for (std::size_t i = 0; i < index_.size(); ++i) firstIndex_.try_emplace(IndexRowKey(index_[i]), i);
  cizuUsable_.assign(cizu_.size(), false);
  rejectedCizu_ = 0;
  for (std::size_t i = 0; i < cizu_.size(); ++i) {
    cizuUsable_[i] = HasCizuSeparators(cizu_[i]);
    if (!cizuUsable_[i]) ++rejectedCizu_;
  }
}

std::optional<std::size_t> Tables::FirstReadingRow(std::string_view ch) const {
  const auto it = firstReading_.find(std::string(ch));
  if (it == firstReading_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> Tables::FirstIndexRow(std::string_view ch) const {
  const auto it = firstIndex_.find(std::string(ch));
  if (it == firstIndex_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tonestaff
