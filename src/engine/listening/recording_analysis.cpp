// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listening/recording_analysis.h"

#include "engine/listening/pitch.h"

namespace tonestaff {

// Tracks the pitch with default options, notes a whole-recording problem, and always goes on to
// judge the tones, even when no voice was found. When calibrating, the frames form a single take
// and the expected tones its one list; only an accepted range replaces `range` for judging.
RecordingAnalysis AnalyseRecording(std::span<const float> samples, std::span<const int> expected,
                                   const std::optional<SpeakerRange>& range, bool calibrating) {
  RecordingAnalysis analysis;
  analysis.frames = TrackPitch(samples);
  analysis.problem = CheckRecording(analysis.frames, expected.size());
  std::optional<SpeakerRange> judgedWith = range;
  if (calibrating) {
    const std::vector<std::vector<PitchFrame>> takes{analysis.frames};
    const std::vector<std::vector<int>> tones{std::vector<int>(expected.begin(), expected.end())};
    analysis.calibration = CheckCalibration(takes, tones);
    analysis.calibrated = analysis.calibration.range;
    if (analysis.calibrated) judgedWith = analysis.calibrated;
  }
  analysis.heard = JudgeTones(analysis.frames, expected, judgedWith);
  return analysis;
}

}  // namespace tonestaff
