// The table builder: makes the word table and the polyphone index from a
// character list ("danzi.txt") and a word list ("cizu.txt").
//
// danzi.txt: one reading per line in the reading-row format (character, tone
//   mark, pinyin); a character's first line is its default reading.
// cizu.txt: a word, then per character a tone mark and pinyin letters, e.g.
//   "不識時務ˊbuˋshiˊshiˋwu"; blanks around the syllables are ignored.
// Outputs, each row ended by CR LF:
//   single.txt      distinct characters of danzi.txt, sorted
//   sl_danzi.txt    the danzi lines as read
//   multi_sort.txt  the index rows, sorted, each key's row followed by the row
//                   that carries its end bound, the closing row last
//   czlists.txt     the word rows, grouped by key character
// Sorting is Big5 byte order with ASCII letters compared case-insensitively,
// the same on every machine.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tonestaff {

struct BuilderOutput {
  std::vector<std::string> single, slDanzi, multiSort, czlists;
};

// The builder's steps over in-memory file contents.
BuilderOutput BuildFromText(std::string_view danziText, std::string_view cizuText);

// The characters of a cizu line before its syllables; tone marks and the
// ideographic space among them are skipped.
std::string LeadingWord(std::string_view line);

// Big5 byte order, ASCII letters case-insensitive.
int CompareCollated(std::string_view a, std::string_view b);

// Reads cizu.txt then danzi.txt from inDir and writes the four outputs into
// outDir. Throws FileError "Cannot open file cizu.txt" before writing anything
// when an input is missing, "Cannot create file <name>" when an output cannot
// be written. Each output is written to a temporary file and renamed, so an
// earlier output is either replaced whole or left as it was.
void BuildTables(const std::filesystem::path& inDir, const std::filesystem::path& outDir);
inline void BuildTables(const std::filesystem::path& dir) { BuildTables(dir, dir); }

// The output file names, in the order they are written.
inline constexpr const char* kSingleFile = "single.txt";
inline constexpr const char* kSlDanziFile = "sl_danzi.txt";
inline constexpr const char* kMultiSortFile = "multi_sort.txt";
inline constexpr const char* kCzlistsFile = "czlists.txt";

}  // namespace tonestaff
