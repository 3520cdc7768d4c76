// The three read-only tables the display answers from, their row formats and
// their loading.
//
// Reading table (sl_danzi.txt), one row per reading:
//   bytes 1-2 character, 3-4 tone mark, 5.. pinyin ("v" for ü).
//   The first row of a character is its default reading.
// Word table (czlists.txt), one row per (word, key character):
//   Before "," After "," Word Syllables
//   Before/After: decimal counts of the word's characters before and after the
//   key; Word: Before + After + 1 characters; Syllables: per character a tone
//   mark and its letters, e.g. "3,0,不識時務ˊbuˋshiˊshiˋwu".
// Polyphone index (multi_sort.txt), one row per key plus a closing row:
//   bytes 1-2 key character, 3.. decimal row number in the word table where
//   the key's rows start; the next index row holds the end bound.
//
// Files hold one row per line (CR LF, LF or CR). Loading is lenient: a word
// row without its two "," separators is kept in place, so that row numbers
// still agree with the index, but counted as rejected and never matched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text.h"

namespace tonestaff {

// A number field that is not a valid integer.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened or created; the message names the file.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decimal integer as the row formats write it: optional sign and digits, with
// blanks allowed around. Throws ConvertError "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);

struct ReadingRowParts {
  std::string ch, mark, pinyin;
};
ReadingRowParts SplitReadingRow(std::string_view row);

// Key of an index row; the number is converted only when the row is used.
std::string IndexRowKey(std::string_view row);
int IndexRowStart(std::string_view row);  // throws ConvertError

struct CizuRow {
  int Before = 0;
  int After = 0;
  Big5Text Word;
  Big5Text Syllables;
};

// Whether a word row has the two "," separators the parser needs.
bool HasCizuSeparators(std::string_view row);
// Parses a word row; throws ConvertError on a bad number, std::invalid_argument
// when the row has no two separators.
CizuRow ParseCizuRow(std::string_view row);

// Lines of a text: ends at CR, LF or CR LF; a final line without an end
// counts; empty lines are kept; a zero byte ends the text.
std::vector<std::string> SplitLines(std::string_view text);
// The same, as views into the text.
std::vector<std::string_view> SplitLineViews(std::string_view text);

// Reads a whole file; throws FileError "Cannot open file <name>".
std::string ReadFile(const std::filesystem::path& path);

class Tables {
 public:
  Tables();
  // Rows in the order of the three files' contents; the text is copied.
  static Tables FromText(std::string_view czlists, std::string_view multiSort,
                         std::string_view slDanzi);
  // The same over text that lives as long as the program (the compiled-in
  // tables): the rows point into it, nothing is copied.
  static Tables FromStaticText(std::string_view czlists, std::string_view multiSort,
                               std::string_view slDanzi);
  // sl_danzi.txt, czlists.txt and multi_sort.txt of a directory.
  static Tables FromDirectory(const std::filesystem::path& dir);

  const std::vector<std::string_view>& DanziList() const { return danzi_; }
  const std::vector<std::string_view>& CizuList() const { return cizu_; }
  const std::vector<std::string_view>& BuinIndex() const { return index_; }

  // Row number of the first reading row of a character, if any.
  std::optional<std::size_t> FirstReadingRow(std::string_view ch) const;
  // Row number of the first index row whose key is ch, if any.
  std::optional<std::size_t> FirstIndexRow(std::string_view ch) const;
  bool CizuRowUsable(std::size_t row) const { return row < cizuUsable_.size() && cizuUsable_[row]; }
  std::size_t RejectedCizuRows() const { return rejectedCizu_; }

 private:
  // First row of each key, as a scan from the top finds it: two-byte keys in
  // a table addressed by their 16-bit value, other keys (only in malformed
  // rows) in a map.
  class FirstRows {
   public:
    void Add(std::string_view key, std::size_t row);
    std::optional<std::size_t> Find(std::string_view key) const;

   private:
    std::vector<std::uint32_t> byCode_;  // row + 1, 0 for none
    std::unordered_map<std::string, std::size_t> other_;
  };

  void BuildIndexes();

  std::shared_ptr<const std::string> storage_;  // the copied text, when not static
  std::vector<std::string_view> danzi_, cizu_, index_;
  std::vector<bool> cizuUsable_;
  std::size_t rejectedCizu_ = 0;
  FirstRows firstReading_, firstIndex_;
};

// The tables compiled into the programs (generated from data/ by the builder),
// loaded on first use.
const Tables& EmbeddedTables();

// The compiled-in text of the three tables.
struct TableTexts {
  std::string_view czlists, multiSort, slDanzi;
};
TableTexts EmbeddedTableTexts();

}  // namespace tonestaff
