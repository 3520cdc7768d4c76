// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion between UTF-8 at the program's edges and code page 950 (Big5)
// inside, through iconv.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/unicode.h"

namespace tonestaff {

struct Cp950Result {
  std::string big5;
  std::size_t dropped = 0;  // characters that have no code page 950 form
};

// UTF-8 to Big5. Characters without a Big5 form are left out and counted;
// text that is not valid UTF-8 throws EncodingError. What comes out is ASCII
// bytes and pairs whose first byte is 0x81..0xFE: a character whose form
// would be a lone byte of 0x80 or above (U+0080) is left out too, as it
// would pair with the character after it.
Cp950Result Utf8ToCp950(std::string_view utf8);

// The Big5 form of one code point, or nothing when code page 950 lacks it.
std::optional<std::string> CodePointToCp950(char32_t cp);

// Big5 to UTF-8. A byte sequence that is not a Big5 character becomes U+FFFD.
std::string Cp950ToUtf8(std::string_view big5);

}  // namespace tonestaff
