// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8, the text at the program's edges, and the one class of Unicode
// characters the program asks about: the Han characters.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tonestaff {

class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the text is valid UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Decodes the next code point of valid UTF-8 at pos and advances pos. It does
// not check the text again: callers have done so once for the whole text.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// Whole texts between UTF-8 and code points. DecodeUtf8 throws EncodingError
// when the text is not valid UTF-8.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

// The CJK ideographs: the unified blocks with extension A, the compatibility
// ideographs, the supplementary planes' ideographs, and 〇 (U+3007).
bool IsHan(char32_t c);

}  // namespace tonestaff
