// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/practice/tone_pair.h"

namespace tonestaff {

// One character per tone, with '?' for any tone outside 1..5, so {2, 7, 5} gives "2?5".
std::string FormatTones(std::span<const int> tones) {
  std::string digits;
  for (const int t : tones) digits += (t >= 1 && t <= 5) ? static_cast<char>('0' + t) : '?';
  return digits;
}

std::optional<std::vector<int>> ParseTones(std::string_view digits) {
  std::vector<int> tones;
  for (const char c : digits) {
    // One character outside '1'..'5' rejects the whole string. An empty string gives an empty
    // list, not nothing.
    if (c < '1' || c > '5') return std::nullopt;
    tones.push_back(c - '0');
  }
  return tones;
}

}  // namespace tonestaff
