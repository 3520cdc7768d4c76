// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listening/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <numeric>

#include "engine/listening/statistics_p.h"

namespace tonestaff {
namespace {

// Costs of the Viterbi pass, in units of the normalised difference (0 for a
// perfectly periodic frame, about 1 for noise).
constexpr double kVoicingThreshold = 0.45;  // a frame whose best dip is above this is rather unvoiced
// Per octave of period: of two nearly equal dips, the shorter period wins.
// Under a background of other voices the dips at two and three periods are
// often a little deeper than the one at the period itself, because a
// background voice happens to repeat there too; this keeps the path on the
// true period. It only chooses among a frame's dips: the unvoiced state is
// charged the same as the frame's deepest dip, so a low voice is no less
// voiced for its long period.
constexpr double kShortLagBonus = 0.08;
constexpr double kOctaveJumpCost = 0.6;     // per octave of change between neighbouring frames
constexpr double kVoicingChangeCost = 0.15;
constexpr double kSilenceDb = 35;           // frames this far below the loudest are silence
// The recording's own background, be it room noise or other people
// talking: the level most of its quietest frames share. Frames that do not
// rise clearly above it lean to unvoiced. The rule holds only where the
// recording starts and ends in that background, as one does that is made
// by starting before the speaker and stopping after; a recording cut tight
// round the voice keeps its quiet parts, such as a creaky end.
constexpr double kBackgroundShare = 0.15;     // the quietest share of frames taken as background
constexpr double kAboveBackgroundDb = 6;      // a frame this far above it counts fully as foreground
constexpr double kBackgroundContrastDb = 12;  // loudest minus background needed for the rule
constexpr double kEdgeS = 0.1;                // the stretch at each end that must be background
constexpr int kMaxCandidates = 6;
constexpr double kLoudVowelDb = 8;    // frames this close to the loudest ...
constexpr double kLoudVoicing = 0.2;  // ... lean this much more to voiced
// A voiced stretch whose middle lies this far above the voice's median is
// the voice an octave up: a stretch of poor periodicity (a fast fall into a
// voiced consonant) whose dip at half the period won.
constexpr double kOctaveUpSt = 11;
constexpr double kOctaveRoomSt = 6;  // ... when an octave down still lies this close above the median

struct Biquad {
  double b0, b1, b2, a1, a2;
  double z1 = 0, z2 = 0;
  float Run(float x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return static_cast<float>(y);
  }
};

Biquad LowPass(double cutoff, double rate, double q) {
  const double w = 2 * std::numbers::pi * cutoff / rate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
  return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

Biquad HighPass(double cutoff, double rate, double q) {
  const double w = 2 * std::numbers::pi * cutoff / rate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
  return {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// The voice band the difference function looks at: below 40 Hz is hum and
// DC; above 1.1 kHz are mostly formants and noise, which only blur the dips.
std::vector<float> VoiceBand(std::span<const float> in) {
  Biquad hp = HighPass(40, kPitchRate, 0.7071);
  Biquad lp1 = LowPass(1100, kPitchRate, 0.5412), lp2 = LowPass(1100, kPitchRate, 1.3066);
  std::vector<float> out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = lp2.Run(lp1.Run(hp.Run(in[i])));
  return out;
}

float Dot(const float* a, const float* b, int n) {
  // Four partial sums so that the compiler may keep them in one vector register.
  float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

struct Candidate {
  double f0 = 0;    // 0: the unvoiced state
  double cost = 0;  // local cost
};

// The lags a frame is searched over, from the options' pitch range.
struct LagRange {
  int minLag = 0, maxLag = 0;
  int window = 0;  // integration length: one period of the floor
  int hop = 0;
};

LagRange LagsFor(const PitchOptions& options) {
  const double floorHz = std::clamp(options.floorHz, 30.0, 1000.0);
  const double ceilingHz = std::clamp(options.ceilingHz, floorHz * 2, 2000.0);
  LagRange r;
  r.maxLag = static_cast<int>(std::ceil(kPitchRate / floorHz));
  r.minLag = std::max(2, static_cast<int>(std::floor(kPitchRate / ceilingHz)));
  r.window = r.maxLag;
  r.hop = static_cast<int>(std::lround(kPitchRate * kPitchStepS));
  return r;
}

// Level of the raw signal over one window around a frame's centre, in dB.
double LevelDb(std::span<const float> samples, long centre, int window) {
  const long a = std::max(0L, centre - window / 2);
  const long b = std::min(static_cast<long>(samples.size()), centre + window / 2);
  double s = 0;
  for (long i = a; i < b; ++i) s += double(samples[i]) * samples[i];
  const double rms = b > a ? std::sqrt(s / (b - a)) : 0;
  return rms > 1e-5 ? 20 * std::log10(rms) : -100;
}

// The voice band, zero-padded so that every frame reads whole windows, with
// the prefix sums of its squares.
struct PaddedBand {
  int pad = 0;
  std::vector<float> x;
  std::vector<double> energy;  // energy[i]: Σ x² over [0, i)
};

PaddedBand PadBand(std::span<const float> samples, const LagRange& r) {
  PaddedBand p;
  p.pad = (r.window + r.maxLag) / 2 + 4;
  const std::vector<float> band = VoiceBand(samples);
  p.x.assign(band.size() + 2 * p.pad + r.window + r.maxLag, 0.0f);
  std::copy(band.begin(), band.end(), p.x.begin() + p.pad);
  p.energy.assign(p.x.size() + 1, 0.0);
  for (std::size_t i = 0; i < p.x.size(); ++i) p.energy[i + 1] = p.energy[i] + double(p.x[i]) * p.x[i];
  return p;
}

// A frame's candidates: the dips of its cumulative mean normalised
// difference function, each costing its depth plus the short-lag bonus,
// cheapest first. `deepestBonus` gets the bonus of the deepest dip.
std::vector<Candidate> FrameCandidates(const PaddedBand& p, long centre, const LagRange& r, std::vector<double>& d,
                                       std::vector<double>& dn, double& deepestBonus) {
  std::vector<Candidate> c;
  // The two windows compared for lag τ sit symmetrically around the frame's
  // centre, so that a fast glide is measured where the frame is.
  const long mid = centre + p.pad;
  const int window = r.window, maxLag = r.maxLag;
  if (p.energy[mid + (window + maxLag) / 2 + 1] - p.energy[mid - (window + maxLag) / 2 - 1] <= 1e-9) return c;
  // d(τ) = Σ (x_j − x_{j+τ})² = E(0) + E(τ) − 2 r(τ)
  double running = 0;
  dn[0] = 1;
  for (int tau = 1; tau <= maxLag + 1 && tau < static_cast<int>(d.size()); ++tau) {
    const long start = mid - (window + tau) / 2;
    const float* w = p.x.data() + start;
    const double e0 = p.energy[start + window] - p.energy[start];
    const double et = p.energy[start + tau + window] - p.energy[start + tau];
    d[tau] = std::max(0.0, e0 + et - 2.0 * Dot(w, w + tau, window));
    running += d[tau];
    dn[tau] = running > 0 ? d[tau] * tau / running : 1;
  }
  double deepest = 0;
  for (int tau = std::max(r.minLag, 2); tau < maxLag; ++tau) {
    if (!(dn[tau] <= dn[tau - 1] && dn[tau] < dn[tau + 1]) || dn[tau] > 0.9) continue;
    const double a = dn[tau - 1], b = dn[tau], cc = dn[tau + 1];
    const double den = a - 2 * b + cc;
    double shift = den > 0 ? 0.5 * (a - cc) / den : 0;
    shift = std::clamp(shift, -0.5, 0.5);
    const double value = std::max(0.0, b - 0.25 * (a - cc) * shift);
    const double lag = tau + shift;
    const double bonus = kShortLagBonus * std::log2(lag / r.minLag);
    if (c.empty() || value < deepest) deepest = value, deepestBonus = bonus;
    c.push_back({kPitchRate / lag, value + bonus});
  }
  std::sort(c.begin(), c.end(), [](const Candidate& p, const Candidate& q) { return p.cost < q.cost; });
  if (c.size() > kMaxCandidates) c.resize(kMaxCandidates);
  return c;
}

// Every frame also has the unvoiced state, cheap where the frame is quiet:
// far below the loudest, or no louder than the recording's background.
void AddUnvoicedStates(const std::vector<PitchFrame>& frames, double loudestDb, const std::vector<double>& deepestBonus,
                       std::vector<std::vector<Candidate>>& candidates) {
  const std::size_t frameCount = frames.size();
  std::vector<double> levels(frameCount);
  for (std::size_t f = 0; f < frameCount; ++f) levels[f] = frames[f].rmsDb;
  auto quantile = [](std::vector<double> v, double q) {
    const auto nth = v.begin() + static_cast<std::ptrdiff_t>(q * (v.size() - 1));
    std::nth_element(v.begin(), nth, v.end());
    return *nth;
  };
  const double backgroundDb = quantile(levels, kBackgroundShare);
  const std::size_t edge = static_cast<std::size_t>(std::lround(kEdgeS / kPitchStepS));
  bool hasBackground = frameCount >= 3 * edge && loudestDb - backgroundDb > kBackgroundContrastDb;
  if (hasBackground) {
    const double startDb = quantile({levels.begin(), levels.begin() + edge}, 0.5);
    const double endDb = quantile({levels.end() - edge, levels.end()}, 0.5);
    hasBackground = std::max(startDb, endDb) < backgroundDb + kAboveBackgroundDb;
  }
  for (std::size_t f = 0; f < frameCount; ++f) {
    const double below = loudestDb - frames[f].rmsDb;
    double quiet = std::clamp((below - kSilenceDb) / 10.0, 0.0, 1.0);
    if (hasBackground) {
      const double above = frames[f].rmsDb - backgroundDb;
      quiet = std::max(quiet, std::clamp(1 - above / kAboveBackgroundDb, 0.0, 1.0));
    }
    // Frames near the loudest are the vowels: a poor periodicity there is a
    // fast glide more often than a consonant's noise.
    const double loud = std::clamp(1 - below / kLoudVowelDb, 0.0, 1.0);
    candidates[f].push_back({0, kVoicingThreshold + kLoudVoicing * loud - quiet + deepestBonus[f]});
  }
}

// The cheapest path through every frame's candidates (Viterbi): a change
// of voicing and a jump in pitch cost; each frame gets its path's pitch.
void CheapestPath(const std::vector<std::vector<Candidate>>& candidates, std::vector<PitchFrame>& frames) {
  const std::size_t frameCount = frames.size();
  std::vector<std::vector<double>> total(frameCount);
  std::vector<std::vector<int>> back(frameCount);
  for (std::size_t f = 0; f < frameCount; ++f) {
    const auto& c = candidates[f];
    total[f].assign(c.size(), 0);
    back[f].assign(c.size(), -1);
    for (std::size_t j = 0; j < c.size(); ++j) {
      if (f == 0) {
        total[f][j] = c[j].cost;
        continue;
      }
      const auto& p = candidates[f - 1];
      double best = std::numeric_limits<double>::infinity();
      int arg = 0;
      for (std::size_t i = 0; i < p.size(); ++i) {
        double t = total[f - 1][i];
        if ((p[i].f0 > 0) != (c[j].f0 > 0)) t += kVoicingChangeCost;
        else if (p[i].f0 > 0) t += kOctaveJumpCost * std::abs(std::log2(c[j].f0 / p[i].f0));
        if (t < best) best = t, arg = static_cast<int>(i);
      }
      total[f][j] = best + c[j].cost;
      back[f][j] = arg;
    }
  }
  int state = static_cast<int>(std::min_element(total.back().begin(), total.back().end()) -
                               total.back().begin());
  for (std::size_t f = frameCount; f-- > 0;) {
    frames[f].f0Hz = candidates[f][state].f0;
    state = back[f][state];
  }
}

using listening_detail::Median;

// The Viterbi pass keeps one stretch on course, but after a break of voicing
// it may start a stretch on the wrong octave. Checked against the whole
// recording's voice, such a stretch is brought down.
void HalveOctaveUpStretches(std::vector<PitchFrame>& frames) {
  std::vector<double> voiced;
  for (const auto& f : frames)
    if (f.f0Hz > 0) voiced.push_back(std::log2(f.f0Hz) * 12);
  if (voiced.size() < 20) return;
  const double median = Median(voiced);
  for (std::size_t f = 0; f < frames.size();) {
    if (frames[f].f0Hz <= 0) {
      ++f;
      continue;
    }
    std::size_t end = f;
    std::vector<double> stretch;
    while (end < frames.size() && frames[end].f0Hz > 0) stretch.push_back(std::log2(frames[end++].f0Hz) * 12);
    const double middle = Median(stretch);
    if (middle > median + kOctaveUpSt && middle - 12 < median + kOctaveRoomSt)
      for (std::size_t g = f; g < end; ++g) frames[g].f0Hz /= 2;
    f = end;
  }
}

}  // namespace

std::vector<PitchFrame> TrackPitch(std::span<const float> samples, const PitchOptions& options) {
  std::vector<PitchFrame> frames;
  if (samples.empty()) return frames;
  const LagRange lags = LagsFor(options);
  const std::size_t frameCount = (samples.size() - 1) / lags.hop + 1;
  const PaddedBand band = PadBand(samples, lags);

  frames.resize(frameCount);
  std::vector<std::vector<Candidate>> candidates(frameCount);
  std::vector<double> d(lags.maxLag + 2), dn(lags.maxLag + 2);  // reused by every frame
  std::vector<double> deepestBonus(frameCount, 0.0);
  double loudestDb = -100;
  for (std::size_t f = 0; f < frameCount; ++f) {
    const long centre = static_cast<long>(f) * lags.hop;
    frames[f].timeS = f * kPitchStepS;
    frames[f].rmsDb = LevelDb(samples, centre, lags.window);
    loudestDb = std::max(loudestDb, frames[f].rmsDb);
    candidates[f] = FrameCandidates(band, centre, lags, d, dn, deepestBonus[f]);
  }
  AddUnvoicedStates(frames, loudestDb, deepestBonus, candidates);
  CheapestPath(candidates, frames);
  HalveOctaveUpStretches(frames);
  return frames;
}

std::vector<float> ResampleTo(std::span<const float> samples, int fromRate, int toRate) {
  if (fromRate <= 0 || toRate <= 0 || samples.empty()) return {};
  if (fromRate == toRate) return {samples.begin(), samples.end()};
  const double ratio = static_cast<double>(toRate) / fromRate;
  const double cutoff = 0.5 * std::min(1.0, ratio) * 0.92;  // cycles per input sample
  const int half = static_cast<int>(std::ceil(16 / std::min(1.0, ratio)));
  const std::size_t outCount = static_cast<std::size_t>(std::floor((samples.size() - 1) * ratio)) + 1;
  auto tap = [&](double u) {  // windowed sinc at distance u input samples
    const double arg = 2 * cutoff * u;
    const double sinc = std::abs(arg) < 1e-9 ? 1 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
    const double win = 0.42 + 0.5 * std::cos(std::numbers::pi * u / half) + 0.08 * std::cos(2 * std::numbers::pi * u / half);
    return 2 * cutoff * sinc * win;
  };
  // Output k sits at input position k * from / to; its fraction repeats
  // every to / gcd outputs, so for the usual rates the taps are computed once.
  const long g = std::gcd(static_cast<long>(fromRate), static_cast<long>(toRate));
  const long phases = toRate / g, step = fromRate / g;
  std::vector<float> table;
  if (phases <= 4096) {
    table.resize(static_cast<std::size_t>(phases) * 2 * half);
    for (long p = 0; p < phases; ++p) {
      const double frac = double((p * step) % phases) / phases;
      for (int j = 0; j < 2 * half; ++j) table[p * 2 * half + j] = static_cast<float>(tap(frac + half - 1 - j));
    }
  }
  std::vector<float> out(outCount);
  const long n = static_cast<long>(samples.size());
  for (std::size_t k = 0; k < outCount; ++k) {
    const long centre = static_cast<long>((static_cast<long long>(k) * step) / phases);
    const double frac = double((static_cast<long long>(k) * step) % phases) / phases;
    const float* coef = table.empty() ? nullptr : table.data() + (k % phases) * 2 * half;
    double sum = 0;
    for (int j = 0; j < 2 * half; ++j) {
      const long i = centre - half + 1 + j;
      if (i < 0 || i >= n) continue;
      sum += samples[i] * (coef ? coef[j] : tap(frac + half - 1 - j));
    }
    out[k] = static_cast<float>(sum);
  }
  return out;
}

}  // namespace tonestaff
