// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/user_words.h"

#include <cstdlib>

#include "engine/text/cp950.h"
#include "engine/reading/tables.h"
#include "engine/text/unicode.h"
#include "engine/reading/zhuyin.h"

namespace tonestaff {

namespace {

// A line of the list without its end (LF, CR LF or a lone CR).
struct ListLine {
  std::string_view text;
  // end includes the line's end bytes, so end - begin can exceed text.size(); WithUserWord splices
  // at begin + text.size() so that the old line end stays in place.
  std::size_t begin = 0, end = 0;  // byte range of the line with its end
};

// Every line, the last one even without an end; a zero byte is kept inside
// its line (and makes it bad) rather than ending the text.
std::vector<ListLine> Lines(std::string_view text) {
  std::vector<ListLine> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    std::size_t next = i + 1;
    // A CR directly followed by LF counts as one line end, so "a\r\nb" gives two lines rather than
    // three.
    if (text[i] == '\r' && next < text.size() && text[next] == '\n') ++next;
    lines.push_back({text.substr(start, i - start), start, next});
    start = next;
    // Setting i to next - 1 lets the loop's ++i land on next, skipping the LF of a CR LF pair: for
    // "a\r\nb", i goes from 1 to 2, then 3.
    i = next - 1;
  }
  // A text that ends with a line end adds no empty final line.
  if (start < text.size()) lines.push_back({text.substr(start), start, text.size()});
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Runs of spaces and tabs separate fields and never yield empty ones: "  銀行\tyin2  hang2" gives
// three fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The line before its comment.
std::string_view Content(std::string_view line) {
  // Any '#' cuts the line. A UTF-8 multi-byte character never contains that byte, so no character
  // of a word is split.
  const std::size_t hash = line.find('#');
  return hash == std::string_view::npos ? line : line.substr(0, hash);
}

// The Big5 form of a word, two bytes a character; nothing when a character
// has none.
std::optional<std::string> WordToBig5(std::string_view utf8, std::size_t& chars) {
  std::string big5;
  chars = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto form = CodePointToCp950(NextCodePoint(utf8, pos));
    // Only two-byte CP950 forms are accepted, so the result is always 2 * chars bytes long;
    // ParseLine relies on this when it slices out each character.
    if (!form || form->size() != 2) return std::nullopt;
    big5 += *form;
    ++chars;
  }
  return big5;
}

struct Entry {
  std::string big5;
  std::vector<ReadingResult> readings;
};

// One line's entry, or the reason it is bad; nothing for a blank line.
std::optional<Entry> ParseLine(std::string_view line, std::string& reason) {
  // Lines keeps a zero byte inside its line, so it is rejected here first.
  if (line.find('\0') != std::string_view::npos) {
    reason = "the line holds a zero byte";
    return std::nullopt;
  }
  if (!IsValidUtf8(line)) {
    reason = "the line is not valid UTF-8";
    return std::nullopt;
  }
  const auto fields = Fields(Content(line));
  // A blank or comment-only line returns nothing with an empty reason, which Parse skips without
  // reporting a problem.
  if (fields.empty()) return std::nullopt;
  std::size_t chars = 0;
  auto big5 = WordToBig5(fields[0], chars);
  if (!big5) {
    reason = "\"" + std::string(fields[0]) + "\" has a character without a Big5 form";
    return std::nullopt;
  }
  // Counts must agree: "銀行 yin2" has 2 characters but 1 syllable and is rejected.
  if (fields.size() - 1 != chars) {
    reason = "\"" + std::string(fields[0]) + "\" has " + std::to_string(chars) + " character(s) but " +
             std::to_string(fields.size() - 1) + " syllable(s)";
    return std::nullopt;
  }
  Entry entry{std::move(*big5), {}};
  for (std::size_t k = 1; k < fields.size(); ++k) {
    const auto syllable = ParseUserSyllable(fields[k]);
    if (!syllable) {
      reason = "\"" + std::string(fields[k]) + "\" is not a syllable with a tone digit 1-5";
      return std::nullopt;
    }
    entry.readings.push_back({entry.big5.substr(2 * (k - 1), 2), syllable->letters, syllable->tone});
  }
  return entry;
}

}  // namespace

std::optional<UserSyllable> ParseUserSyllable(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The tone digit must be the last byte; a 5 becomes tone 0 when the syllable is built.
  const char digit = text.back();
  if (digit < '1' || digit > '5') return std::nullopt;
  text.remove_suffix(1);
  std::string letters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = AsciiLower(text[i]);
    // "u:" and "U:" both become v, and the colon is consumed.
    if (c == 'u' && i + 1 < text.size() && text[i + 1] == ':') {
      letters += 'v';
      ++i;
    } else if (text.substr(i, 2) == "\xC3\xBC" || text.substr(i, 2) == "\xC3\x9C") {  // ü, Ü
      letters += 'v';
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      letters += c;
    } else {
      return std::nullopt;
    }
  }
  // A syllable is rejected when ZhuyinSymbols gives nothing for its letters.
  if (ZhuyinSymbols(letters).empty()) return std::nullopt;
  return UserSyllable{std::move(letters), digit == '5' ? 0 : digit - '0'};
}

std::string UserSyllableText(const UserSyllable& syllable) {
  // The neutral tone 0 is written back as 5: {"ma", 0} gives "ma5".
  return syllable.letters + static_cast<char>('0' + (syllable.tone == 0 ? 5 : syllable.tone));
}

UserWords UserWords::Parse(std::string_view utf8, std::vector<WordListProblem>* problems) {
  UserWords words;
  // The byte-order mark is removed before splitting, so the first word does not begin with it;
  // line numbers are unchanged.
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);  // a byte-order mark some editors write
  const auto lines = Lines(utf8);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string reason;
    auto entry = ParseLine(lines[n].text, reason);
    if (!entry) {
      if (!reason.empty() && problems) problems->push_back({n + 1, std::move(reason)});
      continue;
    }
    // The bitset is made only with the first entry; until then Starts answers false. Copies of a
    // UserWords share it through the shared_ptr.
    if (!words.starts_) words.starts_ = std::make_shared<std::bitset<65536>>();
    words.starts_->set(CharCode(entry->big5));
    words.maxChars_ = std::max(words.maxChars_, entry->readings.size());
    // Plain assignment overwrites an earlier entry, so a later line for the same word wins.
    words.words_[std::move(entry->big5)] = std::move(entry->readings);
  }
  return words;
}

const std::vector<ReadingResult>* UserWords::Find(std::string_view big5Word) const {
  const auto it = words_.find(std::string(big5Word));
  return it == words_.end() ? nullptr : &it->second;
}

std::size_t UserWords::LongestAt(std::string_view big5, std::size_t index) const {
  const std::size_t chars = big5.size() / 2;
  // The starts bitset rejects most positions before any map lookup is made.
  if (index >= chars || !Starts(CharCode(big5.substr(2 * index, 2)))) return 0;
  // Lengths are tried from longest to shortest: with maxChars_ 3, five characters and index 3, n
  // starts at min(3, 2) = 2.
  for (std::size_t n = std::min(maxChars_, chars - index); n >= 1; --n) {
    if (Find(big5.substr(2 * index, 2 * n))) return n;
  }
  return 0;
}

std::string WithUserWord(std::string_view listUtf8, std::string_view wordUtf8,
                         const std::vector<UserSyllable>& syllables) {
  std::string entry(wordUtf8);
  for (const UserSyllable& s : syllables) entry += ' ' + UserSyllableText(s);
  // The line that decides the word today is the last one that gives it.
  const auto lines = Lines(listUtf8);
  std::optional<std::size_t> last;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string reason;
    const auto fields = IsValidUtf8(lines[n].text) ? Fields(Content(lines[n].text)) : std::vector<std::string_view>{};
    // Only a line that parses as a good entry counts as giving the word; bad lines with the same
    // first field are left untouched.
    if (!fields.empty() && fields[0] == wordUtf8 && ParseLine(lines[n].text, reason)) last = n;
  }
  if (last) {
    const ListLine& line = lines[*last];
    // A comment after the entry stays.
    const std::size_t hash = line.text.find('#');
    std::string replaced = entry;
    // The comment is kept after two spaces, and the splice ends at the line's text, so its
    // original line end survives.
    if (hash != std::string_view::npos) replaced += "  " + std::string(line.text.substr(hash));
    return std::string(listUtf8.substr(0, line.begin)) + replaced + std::string(listUtf8.substr(line.begin + line.text.size()));
  }
  std::string out(listUtf8);
  // A line end is added first when the list lacks one, so the new entry does not join the last
  // line.
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';
  return out + entry + '\n';
}

std::filesystem::path DefaultWordListPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // XDG_DATA_HOME is used only when it is an absolute path; otherwise HOME is used, or "." when
  // HOME is unset or empty.
  if (data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
  }
  return base / "tonestaff" / "words.txt";
}

}  // namespace tonestaff
