// SPDX-License-Identifier: GPL-3.0-or-later
// Pitch tracking of a speaking voice: one F0 value every 10 ms, 0 where the
// voice is silent or unvoiced.
//
// Each frame gets candidates from the cumulative mean normalised difference
// function (the YIN family): every dip of it, refined by parabolic
// interpolation. A Viterbi pass over the candidates of all frames, plus one
// "unvoiced" state per frame, picks the path that is both periodic and
// smooth: jumps of an octave cost more than any single frame's dip gains, so
// the path does not flip to a harmonic or subharmonic for a frame or two.
// The floor is low (50 Hz by default) so that a creaky, irregular end of a
// low tone is tracked as low pitch rather than dropped. Where a recording
// starts and ends in a background (room noise, other people talking),
// frames that do not rise clearly above that background lean to unvoiced,
// so that the voices behind the speaker are not tracked.
#pragma once

#include <span>
#include <vector>

namespace tonestaff {

inline constexpr int kPitchRate = 16000;      // samples per second the tracker works at
inline constexpr double kPitchStepS = 0.010;  // one frame every 10 ms

struct PitchFrame {
  double timeS = 0;     // centre of the frame
  double f0Hz = 0;      // 0 when unvoiced
  double rmsDb = -100;  // level of the frame, dB relative to full scale
};

struct PitchOptions {
  double floorHz = 50;
  double ceilingHz = 600;
};

// Tracks mono samples at kPitchRate (use ResampleTo to get there). The frame
// at index i is centred at i * kPitchStepS; the last frame is the last whose
// centre lies inside the signal.
std::vector<PitchFrame> TrackPitch(std::span<const float> samples,
                                   const PitchOptions& options = {});

// Band-limited resampling (windowed sinc) from `fromRate` to `toRate`.
std::vector<float> ResampleTo(std::span<const float> samples, int fromRate, int toRate);

}  // namespace tonestaff
