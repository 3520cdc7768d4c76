// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recording_analysis.h"

#include "engine/pitch.h"

namespace tonestaff {

RecordingAnalysis AnalyseRecording(std::span<const float> samples, std::span<const int> expected,
                                   const std::optional<VoiceRange>& range, bool calibrating) {
  RecordingAnalysis analysis;
  const auto frames = TrackPitch(samples);
  // The caller's range is the default; a calibration that finds a range replaces it, while one
  // that finds none leaves the caller's range, possibly empty, to judge the syllables.
  std::optional<VoiceRange> judgedWith = range;
  if (calibrating) {
    analysis.calibrated = Calibrate(frames);
    if (analysis.calibrated) judgedWith = analysis.calibrated;
  }
  analysis.heard = JudgeTones(frames, expected, judgedWith);
  return analysis;
}

}  // namespace tonestaff
