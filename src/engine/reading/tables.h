// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/text.h"

namespace tonestaff {

// The file names of the three tables.
inline constexpr const char* kSlDanziFile = "sl_danzi.txt";
inline constexpr const char* kMultiSortFile = "multi_sort.txt";
inline constexpr const char* kCzlistsFile = "czlists.txt";

// A number field that is not a valid integer. what() is the text the window
// shows; table() and row() (1-based) say where it stands, when known.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ConvertError(const std::string& message, std::string table, std::size_t row)
      : std::runtime_error(message), table_(std::move(table)), row_(row) {}
  const std::string& table() const { return table_; }
  std::size_t row() const { return row_; }

 private:
  std::string table_;
  std::size_t row_ = 0;
};

// A file that cannot be opened, read or created. what() is the text the
// window shows and names the file alone; detail() names its whole path and
// the system's reason ("cannot open /x/czlists.txt: No such file or directory").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  FileError(const std::string& message, std::string detail)
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// The 16-bit code of a two-byte character, for the edge filters.
inline std::uint16_t CharCode(std::string_view ch) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(ch[0]) << 8 | static_cast<unsigned char>(ch[1]));
}

// Decimal integer as the row formats write it: optional sign and digits, with
// blanks allowed around. Throws ConvertError "'<text>' is not a valid integer
// value", the text in UTF-8.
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

// The fields of a word row as views into it, without converting errors into
// exceptions: `error` holds the conversion message of a bad number.
struct CizuRowView {
  int Before = 0;
  int After = 0;
  std::string_view Word;
  std::string_view Syllables;
  std::string error;
};
// Nothing when the row has no two separators.
std::optional<CizuRowView> ViewCizuRow(std::string_view row);

// Lines of a text: ends at CR, LF or CR LF; a final line without an end
// counts; empty lines are kept; a zero byte ends the text.
std::vector<std::string> SplitLines(std::string_view text);
// The same, as views into the text.
std::vector<std::string_view> SplitLineViews(std::string_view text);

// Reads a whole file; throws FileError "Cannot open file <name>".
std::string ReadFile(const std::filesystem::path& path);

// The word rows of one index range, ready for matching (engine/reading/tables_p.h).
struct RangeWords;

// The rows of one table over a text holding them run together: row i is the
// text from ends[i - 1] (0 for the first) to ends[i]. Plain offsets, so that
// compiled-in tables need no start-up work and are paged in as they are read.
class RowList {
 public:
  RowList() = default;
  RowList(const char* text, const std::uint32_t* ends, std::size_t count) : text_(text), ends_(ends), count_(count) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return {text_ + begin, ends_[i] - begin};
  }

  class iterator {
   public:
    iterator(const RowList* rows, std::size_t i) : rows_(rows), i_(i) {}
    std::string_view operator*() const { return (*rows_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const RowList* rows_;
    std::size_t i_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, count_}; }

 private:
  const char* text_ = nullptr;
  const std::uint32_t* ends_ = nullptr;
  std::size_t count_ = 0;
};

// The first row of every two-byte key of a table, as a scan from the top finds
// it: a directory by lead byte (0 for none, else page number + 1) and pages of
// 256 entries by trail byte (row + 1, 0 for none).
struct FirstRowIndex {
  std::span<const std::uint16_t> directory;  // 256 entries, or empty
  std::span<const std::uint32_t> pages;

  std::optional<std::size_t> Find(std::string_view key) const;
};

// Builds the index of a table's rows into owned vectors.
struct FirstRowIndexData {
  std::vector<std::uint16_t> directory;
  std::vector<std::uint32_t> pages;
  FirstRowIndex view() const { return {directory, pages}; }
};
FirstRowIndexData MakeFirstRowIndex(const RowList& rows);

// A compiled-in table: its rows and, for the reading table and the index,
// the first-row index made when the program was built.
struct StaticTable {
  RowList rows;
  FirstRowIndex first;
};

class Tables {
 public:
  Tables();
  // Rows in the order of the three files' contents; the text is copied.
  static Tables FromText(std::string_view czlists, std::string_view multiSort,
                         std::string_view slDanzi);
  // Tables that live as long as the program (the compiled-in ones): nothing
  // is copied or computed.
  static Tables FromStatic(const StaticTable& czlists, const StaticTable& multiSort, const StaticTable& slDanzi);
  // sl_danzi.txt, czlists.txt and multi_sort.txt of a directory.
  static Tables FromDirectory(const std::filesystem::path& dir);

  const RowList& DanziList() const { return danzi_; }
  const RowList& CizuList() const { return cizu_; }
  const RowList& BuinIndex() const { return index_; }

  // Row number of the first reading row of a character, if any.
  std::optional<std::size_t> FirstReadingRow(std::string_view ch) const;
  // Row number of the first index row whose key is ch, if any.
  std::optional<std::size_t> FirstIndexRow(std::string_view ch) const;
  // A word row without its two "," separators is never matched.
  bool CizuRowUsable(std::size_t row) const { return row < cizu_.size() && HasCizuSeparators(cizu_[row]); }
  std::size_t RejectedCizuRows() const;

  // The words of word-table rows [start, end), the range of index row
  // `indexRow`, made on first use and kept. Safe to call from several
  // threads at once.
  const RangeWords& WordsOfRange(std::size_t indexRow, int start, int end) const;

 private:
  // Text, row ends and indexes made at run time; copies of a Tables share them.
  struct Storage {
    std::string text;
    std::vector<std::uint32_t> ends[3];
    FirstRowIndexData firstReading, firstIndex;
  };

  // The ranges met so far, one slot per index row, shared by copies.
  struct RangeCache;

  std::shared_ptr<const Storage> storage_;
  RowList danzi_, cizu_, index_;
  FirstRowIndex firstReading_, firstIndex_;
  std::shared_ptr<RangeCache> ranges_;
};

// The reading standards a learner can follow: Taiwan's (the default) and the
// mainland's. Each has its own pair of source files and its own tables.
enum class Standard { Taiwan, Mainland };

// "tw" and "cn", as the command line and the settings write them.
std::optional<Standard> ParseStandard(std::string_view name);
std::string_view StandardName(Standard standard);

// The tables compiled into the programs (generated from data/ by the builder).
const Tables& EmbeddedTables(Standard standard = Standard::Taiwan);

}  // namespace tonestaff
