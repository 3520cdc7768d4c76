// SPDX-License-Identifier: GPL-3.0-or-later
// Tones as the practice drills count them, and the 20 tone pairs of
// two-syllable words.
//
// Drills, the scheduler and the progress store write a spoken tone as the
// learner types it: 1..4, and 5 for the neutral tone (the tables and
// SpokenTones say 0 for it; ToDrillTone and FromDrillTone convert).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonestaff {

// The number of tones a drill asks: 1..4 and 5 (neutral).
inline constexpr int kDrillTones = 5;

// A spoken tone (0 neutral, 1..4) as a drill tone (5 neutral, 1..4);
// anything else gives 0 (no tone).
constexpr int ToDrillTone(int spoken) { return spoken == 0 ? 5 : (spoken >= 1 && spoken <= 4 ? spoken : 0); }

// A drill tone back as a spoken tone; anything else gives -1.
constexpr int FromDrillTone(int drill) { return drill == 5 ? 0 : (drill >= 1 && drill <= 4 ? drill : -1); }

// The 20 tone pairs: first tone 1..4, second tone 1..4 or 5 (neutral).
inline constexpr int kTonePairs = 20;

// The pair of the first two tones of `tones` (drill tones), 0..19 in the
// order 11, 12, 13, 14, 15, 21, ..., 45; nothing when there are fewer than
// two tones or the first is neutral or out of range.
constexpr std::optional<int> TonePairIndex(int first, int second) {
  if (first < 1 || first > 4 || second < 1 || second > 5) return std::nullopt;
  return (first - 1) * 5 + (second - 1);
}
inline std::optional<int> TonePairIndex(std::span<const int> tones) {
  if (tones.size() < 2) return std::nullopt;
  return TonePairIndex(tones[0], tones[1]);
}

// The pair's name as a learner reads it: "23", "45" (4 before neutral).
inline std::string TonePairName(int index) {
  return {static_cast<char>('1' + index / 5), static_cast<char>('1' + index % 5)};
}

// Drill tones as digits ("235"), and back; Parse gives nothing for a
// character that is not 1..5.
std::string FormatTones(std::span<const int> tones);
std::optional<std::vector<int>> ParseTones(std::string_view digits);

}  // namespace tonestaff
