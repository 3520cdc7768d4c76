// SPDX-License-Identifier: GPL-3.0-or-later
// Judging spoken tones: a recording's pitch track is split into one voiced
// part per expected syllable, each part's contour is put on Chao's five
// levels within the speaker's own range, and the tone it shows is compared
// with the tone expected.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/pitch.h"

namespace tonestaff {

// The speaker's pitch range: the high level (Chao 5) and the low (Chao 1).
struct VoiceRange {
  double lowHz = 0;
  double highHz = 0;
  bool Valid() const { return lowHz > 0 && highHz > lowHz * 1.12; }
};

// One point of a contour: time in seconds from the start of the recording,
// and a Chao level (1 low .. 5 high; may lie outside when the voice does).
struct LevelPoint {
  double timeS = 0;
  double level = 0;
};

struct HeardSyllable {
  int expected = 0;   // 1..4, 0 for the neutral tone
  int heard = 0;      // 1..4; 0 for a neutral tone heard as one, or no pitch at all
  bool right = false;
  bool voiced = false;  // a voiced part was found for this syllable
  double startS = 0, endS = 0;
  std::vector<LevelPoint> contour;
  std::string verdict;  // a few words: "tone 2", "heard tone 3: starts too low and dips"
};

// The voice range from a recording of 媽 麻 馬 罵 (ma1 ma2 ma3 ma4) in that
// order. Nothing when four voiced syllables cannot be found or their pitch
// spans less than a whole tone.
std::optional<VoiceRange> Calibrate(std::span<const PitchFrame> frames);

// Judges a recording against the spoken tones expected (1..4, 0 neutral), one
// per syllable. Without a valid range, the range is guessed from the
// recording itself and heights count for less than shapes.
std::vector<HeardSyllable> JudgeTones(std::span<const PitchFrame> frames,
                                      std::span<const int> expected,
                                      const std::optional<VoiceRange>& range = std::nullopt);

// The voice file: {"low_hz": 95.0, "high_hz": 160.0}. Reading throws
// std::runtime_error on malformed text or an invalid range.
std::string VoiceRangeToJson(const VoiceRange& range);
VoiceRange VoiceRangeFromJson(const std::string& text);

}  // namespace tonestaff
