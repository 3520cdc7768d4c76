// SPDX-License-Identifier: GPL-3.0-or-later
#include "dictgen/syllable.h"

#include <cctype>
#include <cstdint>

#include "engine/text/text.h"

namespace dictgen {
namespace {

// True only for a non-empty run of ASCII 'a'..'z'. An empty string is rejected, so input made of
// nothing but a tone digit ("3") gives nothing.
bool PlainLetters(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < 'a' || c > 'z') return false;
  return true;
}

std::optional<Syllable> Finish(std::string letters, int tone) {
  // The erhua "r" is rewritten before the letter check, so "r5" parses to {"er", 0}.
  if (letters == "r") letters = "er";
  if (!PlainLetters(letters)) return std::nullopt;
  return Syllable{std::move(letters), tone};
}

}  // namespace

std::optional<Syllable> ParseNumbered(std::string_view text, bool allowMissingTone) {
  if (text.empty()) return std::nullopt;
  int tone = 0;
  // A trailing 1..4 is the tone and 5 maps to 0, so "de5" gives {"de", 0}. Without a digit the
  // tone stays 0, which is accepted only when allowMissingTone is set.
  if (text.back() >= '1' && text.back() <= '5') {
    tone = text.back() == '5' ? 0 : text.back() - '0';
    text.remove_suffix(1);
  } else if (!allowMissingTone) {
    return std::nullopt;
  }
  std::string letters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // "u:" and the two-byte UTF-8 ü both become the single letter 'v' and skip their second byte,
    // so "lu:4", "nü4" and "lv4" parse alike.
    if (c == 'u' && i + 1 < text.size() && text[i + 1] == ':') {
      letters += 'v';
      ++i;
    } else if (text.substr(i, 2) == "\xC3\xBC") {  // ü
      letters += 'v';
      ++i;
    } else if (c < 0x80 && std::isalpha(c)) {
      letters += tonestaff::AsciiLower(static_cast<char>(c));
    } else {
      return std::nullopt;
    }
  }
  return Finish(std::move(letters), tone);
}

std::optional<Syllable> ParseMarked(std::string_view utf8) {
  std::string letters;
  int tone = 0;
  // ASCII bytes advance by one. Any other byte must start a letter that LeadingMarkedLetter
  // recognises, and the loop then advances by the length of that letter's UTF-8 form.
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (!std::isalpha(c)) return std::nullopt;
      letters += tonestaff::AsciiLower(static_cast<char>(c));
      ++i;
      continue;
    }
    const auto marked = tonestaff::LeadingMarkedLetter(utf8.substr(i));
    if (!marked) return std::nullopt;
    letters += marked->letter;
    // A diacritic with tone 0 adds only its letter. At most one letter may carry a nonzero tone.
    if (marked->tone != 0) {
      if (tone != 0) return std::nullopt;  // two tone marks
      tone = marked->tone;
    }
    i += marked->utf8.size();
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
    // Text that is empty or only spaces returns an empty vector, not nothing.
    if (end == text.size() || text[end] == ' ') return std::nullopt;  // no tone digit
    auto s = ParseNumbered(text.substr(i, end + 1 - i));
    if (!s) return std::nullopt;
    out.push_back(std::move(*s));
    i = end + 1;
  }
  return out;
}

std::string Big5Syllable(const Syllable& s) { return std::string(tonestaff::ToneMark(s.tone)) + s.letters; }

}  // namespace dictgen
