// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/psola.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonestaff::sound::detail {

// Gives one pitch in Hz per hop samples of x; 0 marks a frame with no voice found.
std::vector<double> PitchForMarks(std::span<const float> x, int sampleRate, int hop, double minHz, double maxHz) {
  // Halving the rate keeps every lag of a speaking voice and quarters the work.
  std::vector<float> d(x.size() / 2);
  // Each output sample averages a pair of input samples; an odd last sample is dropped.
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = 0.5f * (x[2 * i] + x[2 * i + 1]);
  const double rate = sampleRate / 2.0;
  // Lags are in half-rate samples. For example, at 22050 Hz the half rate is 11025, maxHz 400
  // gives minLag 27, minHz 75 gives maxLag 147, and the window is then 294.
  const int minLag = static_cast<int>(std::floor(rate / maxHz));
  const int maxLag = static_cast<int>(std::ceil(rate / minHz));
  const int window = maxLag * 2;
  const std::size_t frames = x.size() / static_cast<std::size_t>(hop) + 1;
  std::vector<double> f0(frames, 0.0);

  float peak = 0;
  for (float v : x) peak = std::max(peak, std::abs(v));
  const double silence = 0.03 * peak;

  std::vector<double> r(static_cast<std::size_t>(maxLag) + 2);
  for (std::size_t k = 0; k < frames; ++k) {
    // Frames are spaced hop samples apart at the full rate, so each centre is halved to index d.
    const long centre = static_cast<long>(k * static_cast<std::size_t>(hop) / 2);
    const long start = centre - window / 2;
    // Frames too near either end for the window plus the largest lag stay unvoiced.
    if (start < 0 || start + window + maxLag + 1 >= static_cast<long>(d.size())) continue;
    const float* s = d.data() + start;
    double energy = 0;
    for (int n = 0; n < window; ++n) energy += s[n] * s[n];
    // A window whose RMS is under 3 % of the loudest sample is taken as silence.
    if (std::sqrt(energy / window) < silence) continue;
    double best = 0;
    int bestLag = 0;
    for (int lag = minLag; lag <= maxLag + 1; ++lag) {
      double xy = 0, yy = 0;
      for (int n = 0; n < window; ++n) {
        xy += s[n] * s[n + lag];
        yy += s[n + lag] * s[n + lag];
      }
      // This is the normalised correlation of the window with its shifted copy, between -1 and 1.
      r[static_cast<std::size_t>(lag)] = yy > 0 ? xy / std::sqrt(energy * yy) : 0;
    }
    for (int lag = minLag; lag <= maxLag; ++lag) {
      if (r[lag] > best) {
        best = r[lag];
        bestLag = lag;
      }
    }
    // A best correlation under 0.6 is not periodic enough to count as voiced.
    if (best < 0.6) continue;
    // The shortest lag nearly as good as the best: a sub-octave is no pitch.
    for (int lag = minLag + 1; lag < bestLag; ++lag) {
      if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
        bestLag = lag;
        break;
      }
    }
    double lag = bestLag;
    // A parabola is fitted through the peak and its two neighbours. For a=0.8, b=0.9 and c=0.85,
    // den is -0.15 and the lag moves 0.17 toward c. A den that is not negative is no peak, so that
    // case is skipped.
    if (bestLag > minLag && bestLag < maxLag) {
      const double a = r[bestLag - 1], b = r[bestLag], c = r[bestLag + 1];
      const double den = a - 2 * b + c;
      if (den < 0) lag += 0.5 * (a - c) / den;
    }
    f0[k] = rate / lag;
  }
  // A lone voiced or unvoiced frame is a tracking slip.
  std::vector<double> out = f0;
  // Reads from the unsmoothed f0 so that one change cannot cascade into the next frame; the first
  // and last frames are kept as they are.
  for (std::size_t k = 1; k + 1 < frames; ++k) {
    if (f0[k] > 0 && f0[k - 1] == 0 && f0[k + 1] == 0) out[k] = 0;
    if (f0[k] == 0 && f0[k - 1] > 0 && f0[k + 1] > 0) out[k] = 0.5 * (f0[k - 1] + f0[k + 1]);
  }
  return out;
}

PitchMarks FindPitchMarks(std::span<const float> x, int sampleRate, std::span<const double> f0, int hop) {
  PitchMarks m;
  const std::size_t unvoicedStep = static_cast<std::size_t>(sampleRate / 200);
  auto pitchAt = [&](std::size_t n) {
    // Rounds n to the nearest frame and clamps it to the last one; f0 must hold at least one
    // frame.
    const std::size_t k = std::min(f0.size() - 1, (n + static_cast<std::size_t>(hop) / 2) / static_cast<std::size_t>(hop));
    return f0[k];
  };
  auto peakIn = [&](std::size_t from, std::size_t to) {
    to = std::min(to, x.size());
    std::size_t best = from;
    for (std::size_t n = from; n < to; ++n) {
      // The mark goes on the largest positive sample, the first one on ties.
      if (x[n] > x[best]) best = n;
    }
    return best;
  };
  std::size_t n = 0;
  while (n < x.size()) {
    if (pitchAt(n) <= 0) {
      m.at.push_back(n);
      m.voiced.push_back(false);
      // Unvoiced stretches get a mark every sampleRate/200 samples, which is 5 ms.
      n += unvoicedStep;
      continue;
    }
    // A voiced stretch: its first period's peak, then period by period.
    m.at.push_back(peakIn(n, n + static_cast<std::size_t>(sampleRate / pitchAt(n)) + 1));
    m.voiced.push_back(true);
    while (true) {
      const std::size_t last = m.at.back();
      if (pitchAt(last) <= 0) {
        n = last + unvoicedStep;
        break;
      }
      const double period = sampleRate / pitchAt(last);
      // The next peak is searched between 0.75 and 1.25 periods on. For example, 200 Hz at 22050
      // Hz gives a period of 110.25, so the search runs from last+82 to last+138.
      const std::size_t lo = last + static_cast<std::size_t>(0.75 * period);
      if (lo >= x.size()) return m;
      const std::size_t next = peakIn(lo, last + static_cast<std::size_t>(1.25 * period) + 1);
      if (pitchAt(next) <= 0) {
        // When the next peak would fall where there is no voice, the walk resumes one period on
        // and goes back to unvoiced marking.
        n = last + static_cast<std::size_t>(period);
        break;
      }
      m.at.push_back(next);
      m.voiced.push_back(true);
    }
  }
  return m;
}

std::vector<float> Psola(std::span<const float> x, int sampleRate, const PitchMarks& marks,
                         std::span<const double> targetHz) {
  std::vector<float> out(x.size(), 0.0f);
  const std::size_t count = marks.at.size();
  // With fewer than two marks no grain spacing exists, so the input is returned as it is.
  if (count < 2) return std::vector<float>(x.begin(), x.end());
  const long size = static_cast<long>(x.size());
  std::size_t k = 0;
  double t = static_cast<double>(marks.at[0]);
  while (t < static_cast<double>(x.size())) {
    while (k + 1 < count && std::abs(static_cast<double>(marks.at[k + 1]) - t) <= std::abs(static_cast<double>(marks.at[k]) - t)) ++k;
    const long centre = static_cast<long>(marks.at[k]);
    // The first mark takes its left half from the gap to the second mark, and the last mark
    // mirrors its left half, so every grain has two sides.
    const long left = k > 0 ? centre - static_cast<long>(marks.at[k - 1]) : static_cast<long>(marks.at[1] - marks.at[0]);
    const long right = k + 1 < count ? static_cast<long>(marks.at[k + 1]) - centre : left;
    const double analysis = 0.5 * static_cast<double>(left + right);
    const std::size_t at = static_cast<std::size_t>(t);
    const double hz = at < targetHz.size() ? targetHz[at] : 0.0;
    // Unvoiced grains, and samples past targetHz or with 0 Hz, keep the analysis spacing, which
    // leaves that part's timing and pitch unchanged.
    const double step = marks.voiced[k] && hz > 0 ? sampleRate / hz : analysis;
    // A grain laid down closer than its own period adds up louder; keep the
    // power about even.
    const float gain = marks.voiced[k] && hz > 0 ? static_cast<float>(std::sqrt(std::clamp(step / analysis, 0.5, 2.0))) : 1.0f;
    const long dest = static_cast<long>(std::lround(t));
    for (long n = -left; n <= right; ++n) {
      const long src = centre + n;
      const long dst = dest + n;
      if (src < 0 || src >= size || dst < 0 || dst >= size) continue;
      // Each side is half a Hann window: weight 1 at the mark, falling to 0 at the neighbouring
      // marks.
      const double w = n < 0 ? 0.5 * (1 + std::cos(std::numbers::pi * n / left))
                             : 0.5 * (1 + std::cos(std::numbers::pi * n / std::max(1L, right)));
      out[static_cast<std::size_t>(dst)] += gain * static_cast<float>(w) * x[static_cast<std::size_t>(src)];
    }
    // The step is at least one sample, so a very high target still moves t forward.
    t += std::max(1.0, step);
  }
  return out;
}

}  // namespace tonestaff::sound::detail
