// SPDX-License-Identifier: GPL-3.0-or-later
// The native voices' indexes on arbitrary bytes, and a line planned with them.
// The input is the syllable index, a NUL, then the word index.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/text/cp950.h"
#include "engine/reading/line_reading.h"
#include "engine/practice/native_voices.h"

using namespace tonestaff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto nul = bytes.find('\0');
  std::istringstream syllables(std::string(bytes.substr(0, nul)));
  std::istringstream words(nul == std::string_view::npos ? std::string() : std::string(bytes.substr(nul + 1)));
  // Lenient: a bad row is skipped, never an exception.
  const NativeVoices voices = NativeVoices::Parse(syllables, words, "/voices");
  for (const NativeWord& w : voices.Words()) {
    if (w.big5.size() != 2 * w.spoken.size() || w.letters.size() != w.spoken.size()) __builtin_trap();
  }
  // Every character of a line is said once, in order, by one piece.
  static const std::string line = Utf8ToCp950("朋友，你好嗎？我們走了一一東西").big5;
  const auto read = ReadLine(EmbeddedTables(), line);
  const NativePlan plan = PlanNative(voices, read);
  std::size_t next = 0;
  for (const NativePiece& p : plan.pieces) {
    if (p.first != next || p.count == 0) __builtin_trap();
    next += p.count;
  }
  if (next != read.size()) __builtin_trap();
  return 0;
}
