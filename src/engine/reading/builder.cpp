// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/builder.h"

#include <algorithm>
#include <set>

#include "engine/text/atomic_file.h"
#include "engine/reading/tables.h"
#include "engine/text/text.h"

namespace tonestaff {

int CompareCollated(std::string_view a, std::string_view b) {
  // Walk both texts character by character: a double-byte character compares
  // by its bytes, a single byte with ASCII letters folded to lower case. Only
  // single bytes are folded, so Big5 trail bytes in the letter range keep
  // their own order.
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (IsLeadByte(x) || IsLeadByte(y)) {
      if (x != y) return x < y ? -1 : 1;
      // Same lead byte: compare the trail byte as it is.
      if (++i >= n) break;
      x = static_cast<unsigned char>(a[i]);
      y = static_cast<unsigned char>(b[i]);
    } else {
      x = static_cast<unsigned char>(AsciiLower(static_cast<char>(x)));
      y = static_cast<unsigned char>(AsciiLower(static_cast<char>(y)));
    }
    if (x != y) return x < y ? -1 : 1;
    ++i;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

struct Collated {
  bool operator()(const std::string& a, const std::string& b) const { return CompareCollated(a, b) < 0; }
};
// A sorted list: ascending by the collation; a string equal to one already
// there is not added again.
using SortedList = std::set<std::string, Collated>;

// Word rows are read back with at most 100 bytes; a longer row would lose
// syllables, so such words are not stored.
constexpr std::size_t kMaxWordRowBytes = 100;

bool IsToneMarkPair(std::string_view pair) {
  return pair == kIdeographicSpace || pair == kMarkRising || pair == kMarkDipping || pair == kMarkFalling;
}

// Step 2: a character's first line is its default reading; every later line
// of it is a non-default reading.
SortedList ClassifyReadings(const std::vector<std::string>& danziLines, SortedList& distinct) {
  SortedList polyReadings;
  for (const auto& line : danziLines) {
    if (!distinct.insert(SubStr(line, 1, 2)).second) polyReadings.insert(line);
  }
  return polyReadings;
}

// One entry per character of the word that takes a non-default reading.
void AddCizuEntries(const std::string& word, std::string_view rest, const SortedList& polyReadings,
                    SortedList& entries) {
  const std::size_t n = word.size() / 2;
  std::size_t p = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Syllables that run out before the characters give no more entries.
    if (p >= rest.size()) break;
    const std::string ch = word.substr(2 * i, 2);
    const std::size_t begin = p;
    p = std::min(p + 2, rest.size());  // the tone mark
    while (p < rest.size() && static_cast<unsigned char>(rest[p]) >= 0x01 && static_cast<unsigned char>(rest[p]) <= 0x7F) ++p;
    if (!polyReadings.contains(ch + std::string(rest.substr(begin, p - begin)))) continue;
    entries.insert(ch + "," + std::to_string(i) + "," + std::to_string(n - 1 - i) + "," + word +
                   StripSpaces(rest));
  }
}

SortedList CollectEntries(const std::vector<std::string>& cizuLines, const SortedList& polyReadings) {
  SortedList entries;
  for (const auto& line : cizuLines) {
    const std::string word = LeadingWord(line);
    if (word.empty()) continue;
    const std::string rest = TrimControl(SubStr(line, static_cast<long long>(word.size()) + 1,
                                                static_cast<long long>(line.size())));
    AddCizuEntries(word, rest, polyReadings, entries);
  }
  return entries;
}

// Step 4: the word rows in entry order, and for each key the index row of
// its first word row. The closing row carries the last key's end bound and
// always follows that key's row.
void MakeRowsAndIndex(const SortedList& entries, BuilderOutput& out) {
  std::string current;
  for (const auto& entry : entries) {
    std::string row = entry.substr(3);  // without the key and its ","
    if (row.size() > kMaxWordRowBytes) continue;
    const std::string key = entry.substr(0, 2);
    if (key != current) {
      out.multiSort.push_back(key + std::to_string(out.czlists.size()));
      current = key;
    }
    out.czlists.push_back(std::move(row));
  }
  // With no word rows the index is the single row "0".
  out.multiSort.push_back(current + std::to_string(out.czlists.size()));
}

// Writes the four outputs and replaces the earlier set only when all four
// are complete.
void SaveSet(const std::filesystem::path& dir, const BuilderOutput& out) {
  const std::pair<const char*, const std::vector<std::string>*> outputs[] = {
      {kSingleFile, &out.single}, {kSlDanziFile, &out.slDanzi}, {kMultiSortFile, &out.multiSort},
      {kCzlistsFile, &out.czlists}};
  std::vector<FileToWrite> files;
  for (const auto& [name, lines] : outputs) {
    files.push_back({dir / name, [lines = lines](std::ostream& o) {
                       for (const auto& line : *lines) o << line << "\r\n";
                     }});
  }
  try {
    ReplaceFiles(files);
  } catch (const ReplaceError& e) {
    throw FileError(std::string("Cannot create file ") + outputs[e.file()].first, e.what());
  }
}

bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }
bool IsBig5Lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

bool IsBig5Text(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b == 0) return false;
    if (b < 0x80) continue;
    if (!IsBig5Lead(b) || i + 1 >= line.size() || !IsTrailByte(static_cast<unsigned char>(line[i + 1]))) {
      return false;
    }
    ++i;
  }
  return true;
}

bool IsReadingRow(std::string_view row) {
  if (row.size() < 5 || !IsBig5Lead(static_cast<unsigned char>(row[0])) ||
      !IsBig5Lead(static_cast<unsigned char>(row[2]))) {
    return false;
  }
  return std::all_of(row.begin() + 4, row.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool IsWordRow(std::string_view row) {
  const std::string word = LeadingWord(row);
  return !word.empty() && !TrimControl(row.substr(std::min(row.size(), word.size()))).empty();
}

// Lines as the builder reads them, each checked; the zero byte, which ends
// the text for the builder, is itself not Big5 text.
template <typename Usable>
void CheckLines(std::string_view text, const std::string& name, Usable usable, std::size_t& rows,
                std::size_t& skipped) {
  std::size_t number = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    const std::string_view line = text.substr(start, i - start);
    ++number;
    if (!IsBig5Text(line)) throw InputError(name + ":" + std::to_string(number) + ": not Big5 text");
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
    if (line.empty()) continue;
    ++rows;
    if (!usable(line)) ++skipped;
  }
}

}  // namespace

std::string LeadingWord(std::string_view line) {
  std::string word;
  for (std::size_t i = 0; i + 1 < line.size() && IsLeadByte(static_cast<unsigned char>(line[i])); i += 2) {
    const auto pair = line.substr(i, 2);
    if (!IsToneMarkPair(pair)) word.append(pair);
  }
  return word;
}

BuilderOutput BuildFromText(std::string_view danziText, std::string_view cizuText) {
  const auto cizuLines = SplitLines(cizuText);
  const auto danziLines = SplitLines(danziText);
  SortedList distinct;
  const SortedList polyReadings = ClassifyReadings(danziLines, distinct);
  const SortedList entries = CollectEntries(cizuLines, polyReadings);
  BuilderOutput out;
  out.single.assign(distinct.begin(), distinct.end());
  out.slDanzi = danziLines;
  MakeRowsAndIndex(entries, out);
  return out;
}

BuildReport CheckBuilderInput(std::string_view danziText, std::string_view cizuText, const std::string& danziName,
                              const std::string& cizuName) {
  BuildReport report;
  CheckLines(danziText, danziName, IsReadingRow, report.danziRows, report.skippedDanzi);
  if (report.danziRows == report.skippedDanzi) throw InputError(danziName + ": no readings");
  CheckLines(cizuText, cizuName, IsWordRow, report.cizuRows, report.skippedCizu);
  if (report.cizuRows == report.skippedCizu) throw InputError(cizuName + ": no words");
  return report;
}

BuildReport BuildTables(const std::filesystem::path& inDir, const std::filesystem::path& outDir) {
  const std::string cizu = ReadFile(inDir / "cizu.txt");
  const std::string danzi = ReadFile(inDir / "danzi.txt");
  const BuildReport report =
      CheckBuilderInput(danzi, cizu, (inDir / "danzi.txt").string(), (inDir / "cizu.txt").string());
  SaveSet(outDir, BuildFromText(danzi, cizu));
  return report;
}

}  // namespace tonestaff
