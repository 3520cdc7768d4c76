// SPDX-License-Identifier: GPL-3.0-or-later
// What a recording says: its pitch is tracked, then, for a calibration, the
// speaker's range is found from 媽 麻 馬 罵, and the syllables are judged
// against the tones expected. One routine for the window's recording
// worker and the command line's listen and calibrate.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/judge.h"

namespace tonestaff {

struct RecordingAnalysis {
  std::vector<HeardSyllable> heard;         // one per expected tone
  std::optional<VoiceRange> calibrated;     // when calibrating and a range was found
};

// The tones 媽 麻 馬 罵 are said with, what a calibration records.
inline constexpr int kCalibrationTones[] = {1, 2, 3, 4};

// `samples` at the tracker's rate (kPitchRate). With `calibrating`, the range
// found (when one is) judges the syllables in place of `range`.
RecordingAnalysis AnalyseRecording(std::span<const float> samples, std::span<const int> expected,
                                   const std::optional<VoiceRange>& range, bool calibrating);

}  // namespace tonestaff
