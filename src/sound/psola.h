// SPDX-License-Identifier: GPL-3.0-or-later
// Pitch tracking and pitch-synchronous overlap-add (PSOLA) resynthesis of a
// recorded voice, private to the sound library.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tonestaff::sound::detail {

// The pitch of every frame of `hop` samples (frame k centred on k * hop), in
// Hz; 0 where the frame is silent or not voiced. Normalised autocorrelation
// on a signal halved in rate, between minHz and maxHz.
std::vector<double> TrackPitch(std::span<const float> x, int sampleRate, int hop, double minHz, double maxHz);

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
