// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 950 conversion both ways on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/text/cp950.h"
#include "engine/text/unicode.h"

using namespace tonestaff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Big5 to UTF-8 always gives valid UTF-8.
  const std::string utf8 = Cp950ToUtf8(bytes);
  if (!IsValidUtf8(utf8)) __builtin_trap();
  // Which converts back without error; a second trip changes nothing more.
  const Cp950Result back = Utf8ToCp950(utf8);
  if (Cp950ToUtf8(Utf8ToCp950(Cp950ToUtf8(back.big5)).big5) != Cp950ToUtf8(back.big5)) __builtin_trap();
  // UTF-8 to Big5: valid input converts, invalid input is refused.
  try {
    const Cp950Result r = Utf8ToCp950(bytes);
    if (!IsValidUtf8(bytes)) __builtin_trap();
    (void)r;
  } catch (const EncodingError&) {
    if (IsValidUtf8(bytes)) __builtin_trap();
  }
  return 0;
}
