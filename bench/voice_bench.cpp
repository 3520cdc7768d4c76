// SPDX-License-Identifier: GPL-3.0-or-later
// Tracking and judging speed per second of audio. The target is 20 ms of
// work per second of audio: the verdict must follow the end of a recording
// at once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/listening/judge.h"
#include "engine/listening/pitch.h"

namespace {

using namespace tonestaff;

// Three syllables (rising, dipping, falling) with pauses and a little noise:
// 2 seconds at the tracker's rate.
std::vector<float> Utterance() {
  std::vector<float> x(2 * kPitchRate, 0.0f);
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0, 0.003);
  const double starts[] = {0.3, 0.8, 1.3}, lows[] = {110, 95, 140}, slopes[] = {1.2, -0.8, -1.5};
  double phase = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / kPitchRate;
    double s = noise(rng);
    for (int k = 0; k < 3; ++k) {
      const double u = t - starts[k];
      if (u < 0 || u > 0.35) continue;
      const double f = lows[k] * std::exp2(slopes[k] * u);
      phase += 2 * std::numbers::pi * f / kPitchRate;
      for (int h = 1; h * f < 3000; ++h) s += 0.15 / h * std::sin(h * phase);
    }
    x[i] = static_cast<float>(s);
  }
  return x;
}

void BM_TrackAndJudge(benchmark::State& state) {
  const std::vector<float> x = Utterance();
  const int expected[] = {2, 3, 4};
  const SpeakerRange range{90, 180};
  for (auto _ : state) {
    const auto frames = TrackPitch(x);
    benchmark::DoNotOptimize(JudgeTones(frames, expected, range));
  }
  const double seconds = double(x.size()) / kPitchRate;
  // Milliseconds of work per second of audio.
  state.counters["ms_per_audio_s"] =
      benchmark::Counter(seconds / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrackAndJudge)->Unit(benchmark::kMillisecond);

void BM_Resample44100(benchmark::State& state) {
  std::vector<float> x(44100 * 2);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.01 * i));
  for (auto _ : state) benchmark::DoNotOptimize(ResampleTo(x, 44100, kPitchRate));
}
BENCHMARK(BM_Resample44100)->Unit(benchmark::kMillisecond);

}  // namespace
