// SPDX-License-Identifier: GPL-3.0-or-later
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

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/tables.h"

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

// An input the builder cannot use; what() names the file and, for a bad
// line, its number: "danzi.txt:3: not Big5 text".
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a check of the inputs found: rows in each file, and the rows that are
// Big5 text but neither a reading (character, tone mark, letters) nor a word
// (characters, then syllables), which the builder passes over. Blank lines
// are not rows.
struct BuildReport {
  std::size_t danziRows = 0, cizuRows = 0;
  std::size_t skippedDanzi = 0, skippedCizu = 0;
};

// Checks the inputs before anything is built. Every line must be Big5 text:
// ASCII bytes other than the zero byte, and pairs of a lead byte 0x81..0xFE
// and a trail byte 0x40..0x7E or 0xA1..0xFE. The first line that is not
// throws InputError "<name>:<line>: not Big5 text"; a file without one usable
// row throws InputError "<name>: no readings" or "<name>: no words".
BuildReport CheckBuilderInput(std::string_view danziText, std::string_view cizuText,
                              const std::string& danziName = "danzi.txt", const std::string& cizuName = "cizu.txt");

// Reads cizu.txt then danzi.txt from inDir, checks them and writes the four
// outputs into outDir. Throws FileError "Cannot open file cizu.txt" before
// writing anything when an input is missing, InputError when an input cannot
// be used, "Cannot create file <name>" when an output cannot be written. The
// four outputs are written to temporary files first and put in place only
// when all four are complete; a run that fails leaves the earlier set as it
// was.
BuildReport BuildTables(const std::filesystem::path& inDir, const std::filesystem::path& outDir);
inline BuildReport BuildTables(const std::filesystem::path& dir) { return BuildTables(dir, dir); }

// The fourth output file; the other three are the tables (engine/reading/tables.h).
inline constexpr const char* kSingleFile = "single.txt";

}  // namespace tonestaff
