// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/text.h"

#include <array>

namespace tonestaff {

std::string SubStr(std::string_view text, long long start, long long count) {
  const auto length = static_cast<long long>(text.size());
  if (start > length || count < 1) return {};
  if (start < 1) start = 1;
  const long long available = length - (start - 1);
  return std::string(text.substr(static_cast<std::size_t>(start - 1),
                                 static_cast<std::size_t>(count < available ? count : available)));
}

int ToneCode(std::string_view mark) {
  static constexpr std::array<std::string_view, 4> marks = {kIdeographicSpace, kMarkRising,
                                                            kMarkDipping, kMarkFalling};
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (mark == marks[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string_view ToneMark(int tone) {
  switch (tone) {
    case 1: return kIdeographicSpace;
    case 2: return kMarkRising;
    case 3: return kMarkDipping;
    case 4: return kMarkFalling;
    default: return kMarkNeutral;
  }
}

namespace {

// Copies double-byte characters whole; single bytes only when keep says so.
// A lead byte without a second byte ends the scan.
template <typename KeepSingle>
std::string FilterCharacters(std::string_view text, KeepSingle keep) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(b)) {
      if (i + 1 >= text.size()) break;
      out.append(text.substr(i, 2));
      i += 2;
    } else {
      if (keep(b)) out.push_back(static_cast<char>(b));
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string KeepDoubleByte(std::string_view text) {
  return FilterCharacters(text, [](unsigned char) { return false; });
}

std::string StripSpaces(std::string_view text) {
  return FilterCharacters(text, [](unsigned char b) { return b != 0x20; });
}

std::string ToneAnchorPrefix(std::string_view pinyin) {
  for (char vowel : {'a', 'e', 'o', 'i', 'u', 'v'}) {
    const auto at = pinyin.find(vowel);
    if (at != std::string_view::npos) return std::string(pinyin.substr(0, at));
  }
  return {};
}

namespace {

// Every letter pinyin marks with a tone, and the plain ü.
constexpr MarkedLetter kMarkedLetters[] = {
    {"\xC4\x81", 'a', 1}, {"\xC3\xA1", 'a', 2}, {"\xC7\x8E", 'a', 3}, {"\xC3\xA0", 'a', 4},  // ā á ǎ à
    {"\xC4\x93", 'e', 1}, {"\xC3\xA9", 'e', 2}, {"\xC4\x9B", 'e', 3}, {"\xC3\xA8", 'e', 4},  // ē é ě è
    {"\xC4\xAB", 'i', 1}, {"\xC3\xAD", 'i', 2}, {"\xC7\x90", 'i', 3}, {"\xC3\xAC", 'i', 4},  // ī í ǐ ì
    {"\xC5\x8D", 'o', 1}, {"\xC3\xB3", 'o', 2}, {"\xC7\x92", 'o', 3}, {"\xC3\xB2", 'o', 4},  // ō ó ǒ ò
    {"\xC5\xAB", 'u', 1}, {"\xC3\xBA", 'u', 2}, {"\xC7\x94", 'u', 3}, {"\xC3\xB9", 'u', 4},  // ū ú ǔ ù
    {"\xC7\x96", 'v', 1}, {"\xC7\x98", 'v', 2}, {"\xC7\x9A", 'v', 3}, {"\xC7\x9C", 'v', 4},  // ǖ ǘ ǚ ǜ
    {"\xC3\xBC", 'v', 0},                                                                      // ü
    {"\xE1\xB8\xBF", 'm', 2},                                                                  // ḿ
    {"\xC5\x84", 'n', 2}, {"\xC5\x88", 'n', 3}, {"\xC7\xB9", 'n', 4},                          // ń ň ǹ
};

// UTF-8 of a vowel (a e i o u v) with one of the four tone diacritics.
std::string_view TonedVowel(char vowel, int tone) {
  for (const MarkedLetter& m : kMarkedLetters) {
    if (m.letter == vowel && m.tone == tone) return m.utf8;
  }
  return {};
}

}  // namespace

std::string PinyinLetters(std::string_view pinyin) {
  std::string out;
  out.reserve(pinyin.size());
  for (char c : pinyin) {
    if (c != ' ') out.push_back(AsciiLower(c));
  }
  return out;
}

std::optional<MarkedLetter> LeadingMarkedLetter(std::string_view utf8) {
  for (const MarkedLetter& m : kMarkedLetters) {
    if (utf8.starts_with(m.utf8)) return m;
  }
  return std::nullopt;
}

std::string DisplayPinyin(std::string_view pinyin) {
  std::string out;
  out.reserve(pinyin.size() + 2);
  for (char c : pinyin) {
    if (c == 'v') out += "\xC3\xBC"; /* ü */
    else out.push_back(c);
  }
  return out;
}

namespace {

bool IsPinyinVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'v';
}

}  // namespace

std::size_t OrthographicToneVowel(std::string_view pinyin) {
  std::size_t at = std::string_view::npos;
  if (auto p = pinyin.find('a'); p != std::string_view::npos) at = p;
  else if (auto q = pinyin.find('e'); q != std::string_view::npos) at = q;
  else if (auto r = pinyin.find("ou"); r != std::string_view::npos) at = r;
  else {
    for (std::size_t k = pinyin.size(); k-- > 0;) {
      if (IsPinyinVowel(pinyin[k])) { at = k; break; }
    }
  }
  return at;
}

std::string MarkedPinyin(std::string_view pinyin, int tone) {
  if (tone < 1 || tone > 4) return DisplayPinyin(pinyin);
  const std::size_t at = OrthographicToneVowel(pinyin);
  if (at == std::string_view::npos) return DisplayPinyin(pinyin);
  return DisplayPinyin(pinyin.substr(0, at)) + std::string(TonedVowel(pinyin[at], tone)) +
         DisplayPinyin(pinyin.substr(at + 1));
}

std::string TrimControl(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace tonestaff
