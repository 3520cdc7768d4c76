// SPDX-License-Identifier: GPL-3.0-or-later
// The scales pitch is spoken of in: semitones, and Chao's five tone levels
// spread over a range of the voice. One mapping for the judge, which hears
// a learner against the learner's calibrated range (SpeakerRange in
// judge.h), and for the synthetic voice, which says the contours in the
// range it is given (sound::VoiceRange).
#pragma once

#include <cmath>

namespace tonestaff {

// Semitones above 100 Hz, and back: differences of these are intervals.
inline double Semitones(double hz) { return 12 * std::log2(hz / 100.0); }
inline double HzOfSemitones(double semitones) { return 100 * std::exp2(semitones / 12); }

// The pitch of a level on Chao's scale, spread evenly in semitones: level 1
// at lowHz, level 5 at highHz, levels beyond 1..5 beyond the ends.
inline double LevelToHz(double level, double lowHz, double highHz) {
  return lowHz * std::pow(highHz / lowHz, (level - 1.0) / 4.0);
}

}  // namespace tonestaff
