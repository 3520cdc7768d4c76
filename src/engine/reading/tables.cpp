// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/tables.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

#include <cerrno>
#include <cstring>

#include "engine/text/cp950.h"
#include "engine/reading/tables_p.h"

namespace tonestaff {

namespace {

// Turns the three reading-table texts into a Tables object and answers lookups on it. Text is
// split into rows on CR, LF or CRLF, and the rows are stored run together in one shared buffer.
// Each keyed table gets a first-row index that maps a two-byte key through a 256-entry directory
// to pages of 256 slots. Word rows have the form "Before,After,word syllables", and their integer
// fields go through one strict parser that either reports or throws ConvertError. WordsOfRange
// builds the word rows of one index row lazily, grouped by shape and by edge character, and
// publishes the result once for every thread.
std::optional<int> TryStrToInt(std::string_view text) {
  // Only leading spaces are skipped; a trailing space fails the digit test below.
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // An empty field, or a bare sign, is not a number.
  if (digits.empty()) return std::nullopt;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // The cap is INT_MAX + 1 so that "-2147483648" still parses, and it stops the long long from
    // growing further; without a minus sign, that value is turned down below.
    if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

std::string NotAnInteger(std::string_view text) {
  // The field is table text, Big5; messages are UTF-8.
  return "'" + Cp950ToUtf8(text) + "' is not a valid integer value";
}

}  // namespace

// Used where a bad field should stop the load; the message shows the field converted from Big5.
int StrToInt(std::string_view text) {
  const auto value = TryStrToInt(text);
  if (!value) throw ConvertError(NotAnInteger(text));
  return *value;
}

ReadingRowParts SplitReadingRow(std::string_view row) {
  // The row is cut at fixed positions, in SubStr's counting: two bytes at 1, two at 3, and up to
  // 100 from 5.
  return {SubStr(row, 1, 2), SubStr(row, 3, 2), SubStr(row, 5, 100)};
}

std::string IndexRowKey(std::string_view row) { return SubStr(row, 1, 2); }

int IndexRowStart(std::string_view row) { return StrToInt(SubStr(row, 3, 100)); }

// Checks only for two commas, not their fields; RejectedCizuRows counts the rows without them.
bool HasCizuSeparators(std::string_view row) {
  const auto first = row.find(',');
  return first != std::string_view::npos && row.find(',', first + 1) != std::string_view::npos;
}

std::optional<CizuRowView> ViewCizuRow(std::string_view row) {
  const auto first = row.find(',');
  const auto second = first == std::string_view::npos ? first : row.find(',', first + 1);
  // A missing separator gives nullopt, while a bad number gives a view carrying an error.
  if (second == std::string_view::npos) return std::nullopt;
  CizuRowView r;
  const std::string_view before = row.substr(0, first);
  const std::string_view after = row.substr(first + 1, second - first - 1);
  const auto b = TryStrToInt(before);
  // After is parsed only if Before parsed, so the error names the first bad field.
  const auto a = b ? TryStrToInt(after) : std::nullopt;
  if (!b || !a) {
    r.error = NotAnInteger(b ? after : before);
    return r;
  }
  r.Before = *b;
  r.After = *a;
  // The word is the 2 x (Before + After + 1) bytes after the second ",", the
  // syllables at most 100 bytes after it; both stop at the end of the row.
  const std::string_view rest = row.substr(second + 1);
  // Computed in long long so that large counts cannot overflow int, and clamped at 0 for negative
  // counts; for example, Before 1 and After 0 give 4 bytes.
  const long long wordBytes = std::max(0LL, 2 * (static_cast<long long>(r.Before) + r.After + 1));
  const std::size_t w = static_cast<std::size_t>(std::min<long long>(wordBytes, static_cast<long long>(rest.size())));
  r.Word = rest.substr(0, w);
  r.Syllables = rest.substr(w, 100);
  return r;
}

CizuRow ParseCizuRow(std::string_view row) {
  auto view = ViewCizuRow(row);
  if (!view) throw std::invalid_argument("word row without two separators");
  if (!view->error.empty()) throw ConvertError(view->error);
  return {view->Before, view->After, std::string(view->Word), std::string(view->Syllables)};
}

std::vector<std::string_view> SplitLineViews(std::string_view text) {
  // Text after a NUL byte is ignored.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CRLF counts as one break, while a lone CR or LF each ends a line, so "a\n\nb" gives "a", ""
    // and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A final line break adds no empty line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
  const auto views = SplitLineViews(text);
  return {views.begin(), views.end()};
}

std::string ReadFile(const std::filesystem::path& path) {
  const std::string message = "Cannot open file " + path.filename().string();
  std::error_code ec;
  // A directory is reported with the EISDIR message before any open is tried.
  if (std::filesystem::is_directory(path, ec)) {
    throw FileError(message, "cannot read " + path.string() + ": " + std::strerror(EISDIR));
  }
  std::ifstream in(path, std::ios::binary);
  // The first message is short, naming only the file; the second gives the full path and the
  // system's reason.
  if (!in.is_open() || !in) throw FileError(message, "cannot open " + path.string() + ": " + std::strerror(errno));
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw FileError(message, "cannot read " + path.string() + ": " + std::strerror(errno));
  return content;
}

// Readers of the same tables may run on several threads. A range is made
// once by whichever reader meets it first and published with one atomic
// store; a reader that loses the race to publish drops its own copy. Reading
// a published range costs one acquire load.
struct Tables::RangeCache {
  // One slot per index row, each null until its range is built.
  explicit RangeCache(std::size_t rows) : slots(rows) {}
  ~RangeCache() {
    // Runs when the last Tables sharing the cache is gone and frees every published range.
    for (auto& slot : slots) delete slot.load(std::memory_order_relaxed);
  }
  RangeCache(const RangeCache&) = delete;
  RangeCache& operator=(const RangeCache&) = delete;

  std::vector<std::atomic<const RangeWords*>> slots;  // by index row
};

Tables::Tables() = default;

Tables Tables::FromStatic(const StaticTable& czlists, const StaticTable& multiSort, const StaticTable& slDanzi) {
  Tables t;
  t.cizu_ = czlists.rows;
  t.index_ = multiSort.rows;
  t.danzi_ = slDanzi.rows;
  t.firstIndex_ = multiSort.first;
  t.firstReading_ = slDanzi.first;
  // Shared, so copies of these Tables share the ranges built so far.
  t.ranges_ = std::make_shared<RangeCache>(t.index_.size());
  return t;
}

Tables Tables::FromText(std::string_view czlists, std::string_view multiSort, std::string_view slDanzi) {
  // One copy holds the three texts' rows run together.
  auto storage = std::make_shared<Storage>();
  const std::string_view texts[3] = {czlists, multiSort, slDanzi};
  RowList lists[3];
  std::size_t offsets[3];
  for (int i = 0; i < 3; ++i) {
    offsets[i] = storage->text.size();
    for (auto row : SplitLineViews(texts[i])) {
      storage->text.append(row);
      // Line breaks are not stored; each end is the offset just past a row, counted from the start
      // of its own table.
      storage->ends[i].push_back(static_cast<std::uint32_t>(storage->text.size() - offsets[i]));
    }
  }
  // The row lists are made only after every append, because appending may move the buffer that
  // they point into.
  for (int i = 0; i < 3; ++i) lists[i] = RowList(storage->text.data() + offsets[i], storage->ends[i].data(), storage->ends[i].size());
  storage->firstIndex = MakeFirstRowIndex(lists[1]);
  storage->firstReading = MakeFirstRowIndex(lists[2]);
  // The word table gets no first-row index.
  Tables t = FromStatic({lists[0], {}}, {lists[1], storage->firstIndex.view()}, {lists[2], storage->firstReading.view()});
  // Keeps alive the text that the row lists point into.
  t.storage_ = std::move(storage);
  return t;
}

Tables Tables::FromDirectory(const std::filesystem::path& dir) {
  // Read in the order the tables are loaded, so a missing file is named the same way every time.
  const std::string czlists = ReadFile(dir / "czlists.txt");
  const std::string multiSort = ReadFile(dir / "multi_sort.txt");
  return FromText(czlists, multiSort, ReadFile(dir / "sl_danzi.txt"));
}

FirstRowIndexData MakeFirstRowIndex(const RowList& rows) {
  FirstRowIndexData index;
  // A directory entry of 0 means that lead byte has no page; page numbers start at 1.
  index.directory.assign(256, 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key = rows[i].substr(0, 2);
    if (key.size() != 2) continue;  // found by a scan, see Find
    auto& page = index.directory[static_cast<unsigned char>(key[0])];
    if (page == 0) {
      index.pages.resize(index.pages.size() + 256, 0);
      // The first lead byte met gets page 1, its slots at 0..255; the next new lead byte gets page
      // 2.
      page = static_cast<std::uint16_t>(index.pages.size() / 256);
    }
    auto& slot = index.pages[(page - 1u) * 256u + static_cast<unsigned char>(key[1])];
    // Only the first row of each key is kept, stored as i + 1 so that 0 can mean empty.
    if (slot == 0) slot = static_cast<std::uint32_t>(i + 1);
  }
  return index;
}

std::optional<std::size_t> FirstRowIndex::Find(std::string_view key) const {
  // An index built with no rows, such as the word table's, finds nothing.
  if (key.size() != 2 || directory.empty()) return std::nullopt;
  const std::uint16_t page = directory[static_cast<unsigned char>(key[0])];
  if (page == 0) return std::nullopt;
  const std::uint32_t slot = pages[(page - 1u) * 256u + static_cast<unsigned char>(key[1])];
  if (slot == 0) return std::nullopt;
  return slot - 1;
}

namespace {

// Keys that are not two bytes long come only from malformed rows or a cut-off
// character; they are found as a scan finds them.
std::optional<std::size_t> FindFirstRow(const RowList& rows, const FirstRowIndex& index, std::string_view key) {
  // Two-byte keys go through the index; any other key is found by a linear scan over the rows.
  if (key.size() == 2) return index.Find(key);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].substr(0, 2) == key) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> Tables::FirstReadingRow(std::string_view ch) const {
  return FindFirstRow(danzi_, firstReading_, ch);
}

std::optional<std::size_t> Tables::FirstIndexRow(std::string_view ch) const {
  return FindFirstRow(index_, firstIndex_, ch);
}

std::size_t Tables::RejectedCizuRows() const {
  std::size_t rejected = 0;
  for (auto row : cizu_) rejected += !HasCizuSeparators(row);
  return rejected;
}

namespace {

std::size_t EdgeSlotOf(std::uint32_t key, std::size_t mask) {
  // A multiplicative hash, shifted and masked to a power-of-two table size.
  return static_cast<std::size_t>((key * 0x9E3779B1u) >> 7) & mask;
}

void FillEdgeTable(const std::map<std::uint32_t, std::vector<std::uint32_t>>& byEdge, RangeWords& words) {
  std::size_t size = 4;
  while (size < 2 * byEdge.size()) size *= 2;
  words.edgeSlots.assign(size, {});
  for (const auto& [key, shapes] : byEdge) {
    std::size_t slot = EdgeSlotOf(key, size - 1);
    while (words.edgeSlots[slot].count != 0) slot = (slot + 1) & (size - 1);
    words.edgeSlots[slot] = {key, static_cast<std::uint32_t>(words.shapeIndexes.size()),
                             static_cast<std::uint32_t>(shapes.size())};
    words.shapeIndexes.insert(words.shapeIndexes.end(), shapes.begin(), shapes.end());
  }
}

}  // namespace

std::span<const std::uint32_t> RangeWords::ShapesWithEdge(std::uint32_t key) const {
  if (edgeSlots.empty()) return {};
  const std::size_t mask = edgeSlots.size() - 1;
  // The loop always ends, because the table always has an empty slot.
  for (std::size_t slot = EdgeSlotOf(key, mask);; slot = (slot + 1) & mask) {
    const EdgeSlot& e = edgeSlots[slot];
    if (e.count == 0) return {};
    if (e.key == key) return {shapeIndexes.data() + e.begin, e.count};
  }
}

const RangeWords& Tables::WordsOfRange(std::size_t indexRow, int start, int end) const {
  // A default-made Tables has no cache and throws here.
  if (!ranges_ || indexRow >= ranges_->slots.size()) throw std::out_of_range("no such index row");
  auto& cached = ranges_->slots[indexRow];
  // Once a row's range is published, start and end are no longer read; later calls get the first
  // result.
  if (const RangeWords* known = cached.load(std::memory_order_acquire)) return *known;
  auto words = std::make_unique<RangeWords>();
  std::map<std::uint32_t, std::vector<std::uint32_t>> byEdge;
  // The range is clipped to the word rows, and a negative start counts from 0.
  const long long last = std::min<long long>(end, static_cast<long long>(cizu_.size()));
  for (long long i = std::max(start, 0); i < last; ++i) {
    const auto row = static_cast<std::size_t>(i);
    auto view = ViewCizuRow(cizu_[row]);
    if (!view) continue;
    if (!view->error.empty()) {
      // Only the first bad row and its message are kept; the bad rows after it are skipped without
      // a record.
      if (!words->firstBadRow) {
        words->firstBadRow = row;
        words->badMessage = view->error;
      }
      continue;
    }
    // Negative counts and cut-off words describe nothing that can stand in a line.
    if (view->Before < 0 || view->After < 0) continue;
    // Skips words cut off by the end of the row, whose length does not match their counts.
    if (view->Word.size() != 2 * (static_cast<std::size_t>(view->Before) + static_cast<std::size_t>(view->After) + 1)) {
      continue;
    }
    auto shape = std::find_if(words->shapes.begin(), words->shapes.end(), [&](const RangeWords::Shape& s) {
      return s.before == view->Before && s.after == view->After;
    });
    if (shape == words->shapes.end()) {
      words->shapes.push_back({view->Before, view->After, {}});
      shape = words->shapes.end() - 1;
    }
    // For a duplicate word, the first row stays.
    shape->firstRow.try_emplace(view->Word, row);
    const int position = EdgePosition(view->Before, view->After);
    const auto edge = view->Word.substr(2 * static_cast<std::size_t>(view->Before + position), 2);
    auto& candidates = byEdge[EdgeKey(position, CharCode(edge))];
    const auto index = static_cast<std::uint32_t>(shape - words->shapes.begin());
    // Each shape is listed once per edge key, and each position once.
    if (std::find(candidates.begin(), candidates.end(), index) == candidates.end()) candidates.push_back(index);
    if (std::find(words->edgePositions.begin(), words->edgePositions.end(), position) == words->edgePositions.end()) {
      words->edgePositions.push_back(position);
    }
  }
  FillEdgeTable(byEdge, *words);
  const RangeWords* expected = nullptr;
  // Only the first reader to publish wins; a loser's unique_ptr frees its own copy on return, and
  // expected now holds the winner.
  if (cached.compare_exchange_strong(expected, words.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *words.release();
  }
  return *expected;  // another reader published the same range first
}

std::optional<Standard> ParseStandard(std::string_view name) {
  if (name == "tw") return Standard::Taiwan;
  if (name == "cn") return Standard::Mainland;
  return std::nullopt;
}

// Every standard other than Mainland is named "tw".
std::string_view StandardName(Standard standard) { return standard == Standard::Mainland ? "cn" : "tw"; }

}  // namespace tonestaff
