// SPDX-License-Identifier: GPL-3.0-or-later
#include "dictgen/syllable.h"

#include <cctype>
#include <cstdint>

namespace dictgen {
namespace {

bool PlainLetters(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < 'a' || c > 'z') return false;
  return true;
}

// Vowels with tone diacritics: the UTF-8 bytes, the plain letter, the tone.
struct MarkedVowel {
  std::string_view utf8;
  char letter;
  int tone;
};
constexpr MarkedVowel kMarkedVowels[] = {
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

std::optional<Syllable> Finish(std::string letters, int tone) {
  if (letters == "r") letters = "er";
  if (!PlainLetters(letters)) return std::nullopt;
  return Syllable{std::move(letters), tone};
}

}  // namespace

std::optional<Syllable> ParseNumbered(std::string_view text, bool allowMissingTone) {
  if (text.empty()) return std::nullopt;
  int tone = 0;
  if (text.back() >= '1' && text.back() <= '5') {
    tone = text.back() == '5' ? 0 : text.back() - '0';
    text.remove_suffix(1);
  } else if (!allowMissingTone) {
    return std::nullopt;
  }
  std::string letters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 'u' && i + 1 < text.size() && text[i + 1] == ':') {
      letters += 'v';
      ++i;
    } else if (text.substr(i, 2) == "\xC3\xBC") {  // ü
      letters += 'v';
      ++i;
    } else if (c < 0x80 && std::isalpha(c)) {
      letters += static_cast<char>(std::tolower(c));
    } else {
      return std::nullopt;
    }
  }
  return Finish(std::move(letters), tone);
}

std::optional<Syllable> ParseMarked(std::string_view utf8) {
  std::string letters;
  int tone = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (!std::isalpha(c)) return std::nullopt;
      letters += static_cast<char>(std::tolower(c));
      ++i;
      continue;
    }
    bool found = false;
    for (const MarkedVowel& v : kMarkedVowels) {
      if (utf8.substr(i, v.utf8.size()) == v.utf8) {
        letters += v.letter;
        if (v.tone != 0) {
          if (tone != 0) return std::nullopt;  // two tone marks
          tone = v.tone;
        }
        i += v.utf8.size();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return Finish(std::move(letters), tone);
}

std::optional<std::vector<Syllable>> SplitNumbered(std::string_view text) {
  std::vector<Syllable> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !(text[end] >= '1' && text[end] <= '5') && text[end] != ' ') ++end;
    if (end == text.size() || text[end] == ' ') return std::nullopt;  // no tone digit
    auto s = ParseNumbered(text.substr(i, end + 1 - i));
    if (!s) return std::nullopt;
    out.push_back(std::move(*s));
    i = end + 1;
  }
  return out;
}

std::string Big5Syllable(const Syllable& s) {
  static constexpr std::string_view kMarks[] = {
      "\xA3\xBB",  // ˙ neutral
      "\xA1\x40",  // ideographic space, tone 1
      "\xA3\xBD",  // ˊ
      "\xA3\xBE",  // ˇ
      "\xA3\xBF",  // ˋ
  };
  return std::string(kMarks[s.tone]) + s.letters;
}

}  // namespace dictgen
