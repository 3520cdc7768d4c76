// SPDX-License-Identifier: GPL-3.0-or-later
// What a recording says: its pitch is tracked, then, for a calibration, the
// speaker's range is found from 媽 麻 馬 罵, and the syllables are judged
// against the tones expected. One routine for the window's recording
// worker and the command line's listen and calibrate.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/listening/judge.h"

namespace tonestaff {

struct RecordingAnalysis {
  std::vector<PitchFrame> frames;           // the tracked pitch (what a learned range learns from)
  RecordingProblem problem = RecordingProblem::kNone;  // no voice, or far too much of it
  std::vector<HeardSyllable> heard;         // one per expected tone
  CalibrationCheck calibration;             // when calibrating: what was heard, and why refused
  std::optional<SpeakerRange> calibrated;     // when calibrating and the take was accepted
};

// The tones 媽 麻 馬 罵 are said with, what a calibration records.
inline constexpr int kCalibrationTones[] = {1, 2, 3, 4};

// `samples` at the tracker's rate (kPitchRate). With `calibrating`, the take
// is checked (CheckCalibration) and the range it gives, when accepted,
// judges the syllables in place of `range`.
RecordingAnalysis AnalyseRecording(std::span<const float> samples, std::span<const int> expected,
                                   const std::optional<SpeakerRange>& range, bool calibrating);

}  // namespace tonestaff
