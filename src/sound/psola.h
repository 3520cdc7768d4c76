// SPDX-License-Identifier: GPL-3.0-or-later
// Pitch-synchronous overlap-add (PSOLA) resynthesis of espeak-ng's voice,
// and the pitch its marks are placed by; private to the sound library.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tonestaff::sound::detail {

// The pitch of every frame of `hop` samples (frame k centred on k * hop), in
// Hz; 0 where the frame is silent or not voiced: where PSOLA sets its marks
// and where a syllable's vowel lies. Normalised autocorrelation on a signal
// halved in rate, between minHz and maxHz.
//
// Not the engine's TrackPitch, which hears a learner: that one works at
// 16 kHz in 10 ms frames, with a low floor for a creaky third tone and a
// path chosen against room noise and octave slips. Here the voice is
// espeak-ng's, clean and level, at its own rate, and the marks want frames
// twice as close; the sounds the program makes are shaped by this one.
std::vector<double> PitchForMarks(std::span<const float> x, int sampleRate, int hop, double minHz, double maxHz);

struct PitchMarks {
  std::vector<std::size_t> at;  // sample positions, increasing
  std::vector<bool> voiced;     // one per mark
};

// One mark per glottal period (at its largest positive peak) in voiced
// frames, and marks at a fixed short spacing elsewhere.
PitchMarks FindPitchMarks(std::span<const float> x, int sampleRate, std::span<const double> f0, int hop);

// The same samples said at targetHz[n] (0: keep the original period) with
// the same timing: two-period grains around each analysis mark, windowed
// and laid down one target period apart.
std::vector<float> Psola(std::span<const float> x, int sampleRate, const PitchMarks& marks,
                         std::span<const double> targetHz);

}  // namespace tonestaff::sound::detail
