/*
 * Parses the three row formats and loads them into Tables, whose rows are string views into either
 * program-lifetime text or one shared copy. FromDirectory reads the files and passes them to
 * FromText, which joins them into storage_ and hands views of that copy to FromStaticText; it
 * splits lines and then calls BuildIndexes, which records each key's first row in FirstRows and
 * marks word rows lacking two separators. Row fields are cut at the byte positions the formats
 * number from 1, and numbers are converted only when a row is used.
 */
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
  // An empty text or a lone sign leaves no digits and fails.
  bool ok = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') { ok = false; break; }
    value = value * 10 + (c - '0');
    // The bound is INT_MAX + 1 so that "-2147483648" can accumulate 2147483648 and still fit after
    // negation; one digit more stops the loop long before long long could overflow.
    if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) { ok = false; break; }
  }
  if (negative) value = -value;
  // With the bound above, "2147483648" reaches here and is rejected, while "-2147483648" passes.
  if (ok && (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())) ok = false;
  if (!ok) throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<int>(value);
}

ReadingRowParts SplitReadingRow(std::string_view row) {
  return {SubStr(row, 1, 2), SubStr(row, 3, 2), SubStr(row, 5, 100)};
}

std::string IndexRowKey(std::string_view row) { return SubStr(row, 1, 2); }

// Converted on each call, so a malformed number throws only when that index row is used.
int IndexRowStart(std::string_view row) { return StrToInt(SubStr(row, 3, 100)); }

bool HasCizuSeparators(std::string_view row) {
  const auto first = row.find(',');
  // Two commas anywhere in the row, the same test ParseCizuRow makes before it throws.
  return first != std::string_view::npos && row.find(',', first + 1) != std::string_view::npos;
}

CizuRow ParseCizuRow(std::string_view row) {
  const auto first = row.find(',');
  const auto second = first == std::string_view::npos ? first : row.find(',', first + 1);
  if (second == std::string_view::npos) throw std::invalid_argument("word row without two separators");
  CizuRow r;
  r.Before = StrToInt(row.substr(0, first));
  r.After = StrToInt(row.substr(first + 1, second - first - 1));
  // For "3,0,..." first is 1 and second 3, so p is 4; Word has 2*(3+0+1) = 8 bytes, four two-byte
  // characters, from byte 5, and Syllables starts at byte 13.
  const long long p = static_cast<long long>(second) + 1;  // 1-based position of the second ","
  const long long wordBytes = 2 * (static_cast<long long>(r.Before) + r.After + 1);
  r.Word = SubStr(row, p + 1, wordBytes);
  r.Syllables = SubStr(row, p + wordBytes + 1, 100);
  return r;
}

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  // A zero byte ends the text here as it does in FromText, so both callers see the same rows.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one end, so "a\r\nb" gives two lines and no empty line between them.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A text ending in a line end leaves start at its size and adds no empty last line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
  const auto views = SplitLineViews(text);
  return {views.begin(), views.end()};
}

std::string ReadFile(const std::filesystem::path& path) {
  std::error_code ec;
  std::ifstream in;
  // A directory is never opened, so it fails with the same message as a missing file.
  if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
  if (!in) throw FileError("Cannot open file " + path.filename().string());
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // bad() catches a read that fails after the open succeeded.
  if (in.bad()) throw FileError("Cannot open file " + path.filename().string());
  return content;
}

Tables::Tables() = default;

Tables Tables::FromStaticText(std::string_view czlists, std::string_view multiSort, std::string_view slDanzi) {
  Tables t;
  t.cizu_ = SplitLineViews(czlists);
  t.index_ = SplitLineViews(multiSort);
  t.danzi_ = SplitLineViews(slDanzi);
  t.BuildIndexes();
  return t;
}

Tables Tables::FromText(std::string_view czlists, std::string_view multiSort, std::string_view slDanzi) {
  // One copy holds the three texts; the rows point into it.
  std::string_view texts[3] = {czlists, multiSort, slDanzi};
  std::size_t offsets[3];
  std::string all;
  for (int i = 0; i < 3; ++i) {
    // A zero byte ends a text, as it ends a file read as text.
    if (const auto nul = texts[i].find('\0'); nul != std::string_view::npos) texts[i] = texts[i].substr(0, nul);
    offsets[i] = all.size();
    all.append(texts[i]);
  }
  // The string lives on the heap behind the shared_ptr, so moving the pointer into storage_ leaves
  // the views valid for t and every copy of it.
  auto storage = std::make_shared<const std::string>(std::move(all));
  const std::string_view view = *storage;
  Tables t = FromStaticText(view.substr(offsets[0], texts[0].size()), view.substr(offsets[1], texts[1].size()),
                            view.substr(offsets[2], texts[2].size()));
  t.storage_ = std::move(storage);
  return t;
}

Tables Tables::FromDirectory(const std::filesystem::path& dir) {
  // Read in the order the tables are loaded, so a missing file is named the same way every time.
  const std::string czlists = ReadFile(dir / "czlists.txt");
  const std::string multiSort = ReadFile(dir / "multi_sort.txt");
  return FromText(czlists, multiSort, ReadFile(dir / "sl_danzi.txt"));
}

void Tables::FirstRows::Add(std::string_view key, std::size_t row) {
  if (key.size() == 2) {
    // The 65536-slot table is allocated on the first two-byte key only.
    if (byCode_.empty()) byCode_.assign(1u << 16, 0);
    auto& slot = byCode_[static_cast<unsigned char>(key[0]) << 8 | static_cast<unsigned char>(key[1])];
    // Storing row + 1 keeps 0 for none, so row 0 is stored as 1; a later duplicate key leaves the
    // first row.
    if (slot == 0) slot = static_cast<std::uint32_t>(row + 1);
  } else {
    // try_emplace likewise keeps the first row for a repeated key.
    other_.try_emplace(std::string(key), row);
  }
}

std::optional<std::size_t> Tables::FirstRows::Find(std::string_view key) const {
  if (key.size() == 2) {
    if (byCode_.empty()) return std::nullopt;
    const auto slot = byCode_[static_cast<unsigned char>(key[0]) << 8 | static_cast<unsigned char>(key[1])];
    if (slot == 0) return std::nullopt;
    return slot - 1;
  }
  const auto it = other_.find(std::string(key));
  if (it == other_.end()) return std::nullopt;
  return it->second;
}

void Tables::BuildIndexes() {
  // A row shorter than two bytes gives a shorter key, which goes to the map rather than the table.
  for (std::size_t i = 0; i < danzi_.size(); ++i) firstReading_.Add(danzi_[i].substr(0, 2), i);
  for (std::size_t i = 0; i < index_.size(); ++i) firstIndex_.Add(index_[i].substr(0, 2), i);
  cizuUsable_.assign(cizu_.size(), false);
  rejectedCizu_ = 0;
  for (std::size_t i = 0; i < cizu_.size(); ++i) {
    cizuUsable_[i] = HasCizuSeparators(cizu_[i]);
    if (!cizuUsable_[i]) ++rejectedCizu_;
  }
}

std::optional<std::size_t> Tables::FirstReadingRow(std::string_view ch) const { return firstReading_.Find(ch); }

std::optional<std::size_t> Tables::FirstIndexRow(std::string_view ch) const { return firstIndex_.Find(ch); }

}  // namespace tonestaff
