#include "engine/builder.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <unistd.h>

#include "engine/tables.h"
#include "engine/text.h"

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
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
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

void SaveLines(const std::filesystem::path& dir, const char* name, const std::vector<std::string>& lines) {
  // Written beside the target and renamed over it: a failure leaves the old
  // file as it was.
  const auto target = dir / name;
  auto temp = target;
  temp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) {
      for (const auto& line : lines) out << line << "\r\n";
      out.flush();
    }
    if (!out) {
      out.close();
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      throw FileError(std::string("Cannot create file ") + name);
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw FileError(std::string("Cannot create file ") + name);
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

void BuildTables(const std::filesystem::path& inDir, const std::filesystem::path& outDir) {
  const std::string cizu = ReadFile(inDir / "cizu.txt");
  const std::string danzi = ReadFile(inDir / "danzi.txt");
  const BuilderOutput out = BuildFromText(danzi, cizu);
  SaveLines(outDir, kSingleFile, out.single);
  SaveLines(outDir, kSlDanziFile, out.slDanzi);
  SaveLines(outDir, kMultiSortFile, out.multiSort);
  SaveLines(outDir, kCzlistsFile, out.czlists);
}

}  // namespace tonestaff
