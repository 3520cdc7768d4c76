// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listening/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tonestaff {
namespace {

// A voiced sound whose F0 follows `f0(t)`: harmonics with falling amplitude,
// phase accumulated sample by sample so glides are exact.
std::vector<float> Voice(double seconds, const std::function<double(double)>& f0, int firstHarmonic = 1,
                         double secondHarmonicGain = 1) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kPitchRate));
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kPitchRate;
    const double f = f0(t);
    phase += 2 * std::numbers::pi * f / kPitchRate;
    double s = 0;
    for (int k = firstHarmonic; k * f < 3500; ++k) s += (k == 2 ? secondHarmonicGain : 1.0) / k * std::sin(k * phase);
    out[i] = static_cast<float>(0.2 * s);
  }
  return out;
}

void AddWhiteNoise(std::vector<float>& x, double snrDb, unsigned seed) {
  double p = 0;
  for (float v : x) p += double(v) * v;
  p /= x.size();
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, std::sqrt(p / std::pow(10, snrDb / 10)));
  for (float& v : x) v += static_cast<float>(g(rng));
}

double Cents(double a, double b) { return 1200 * std::abs(std::log2(a / b)); }

struct TrackCase {
  const char* name;
  std::function<double(double)> f0;
  int firstHarmonic;
  double secondHarmonicGain;
  double snrDb;  // 0: clean
};

// Steady, gliding, high, low voices; a missing fundamental and a strong
// second harmonic (octave traps); noise at 10 dB. Each frame away from the
// edges must be voiced and within 20 cents of the true F0.
TEST(TrackPitch, FollowsKnownContours) {
  const std::vector<TrackCase> cases = {
      {"steady 120 Hz", [](double) { return 120.0; }, 1, 1, 0},
      {"low male 80 Hz", [](double) { return 80.0; }, 1, 1, 0},
      {"high 420 Hz", [](double) { return 420.0; }, 1, 1, 0},
      {"rise 110 to 220 Hz", [](double t) { return 110 * std::exp2(t / 0.6); }, 1, 1, 0},
      {"fall 300 to 150 Hz", [](double t) { return 300 * std::exp2(-t / 0.6); }, 1, 1, 0},
      {"missing fundamental", [](double) { return 150.0; }, 2, 1, 0},
      {"strong second harmonic", [](double) { return 100.0; }, 1, 6, 0},
      {"glide in white noise 10 dB", [](double t) { return 180 * std::exp2(-t / 1.2); }, 1, 1, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto x = Voice(0.6, c.f0, c.firstHarmonic, c.secondHarmonicGain);
    if (c.snrDb > 0) AddWhiteNoise(x, c.snrDb, 7);
    const auto frames = TrackPitch(x);
    ASSERT_EQ(frames.size(), 60u);  // centres at 0, 10, ..., 590 ms
    int worse = 0;
    for (std::size_t i = 3; i + 3 < frames.size(); ++i) {
      ASSERT_GT(frames[i].f0Hz, 0) << "frame " << i << " unvoiced";
      if (Cents(frames[i].f0Hz, c.f0(frames[i].timeS)) > 20) ++worse;
    }
    EXPECT_EQ(worse, 0);
  }
}

TEST(TrackPitch, SilenceAndNoiseAreUnvoiced) {
  std::vector<float> silence(8000, 0.0f);
  for (const auto& f : TrackPitch(silence)) EXPECT_EQ(f.f0Hz, 0);
  std::vector<float> noise(8000, 0.0f);
  std::mt19937 rng(5);
  std::normal_distribution<double> g(0, 0.1);
  for (float& v : noise) v = static_cast<float>(g(rng));
  int voiced = 0;
  for (const auto& f : TrackPitch(noise)) voiced += f.f0Hz > 0;
  EXPECT_LE(voiced, 2);
  EXPECT_TRUE(TrackPitch({}).empty());
}

// A learner's syllable over people talking in the background: three lower
// voices, each swelling and fading at a syllable rate, 10 dB below the
// syllable, from the first sample to the last. Where the syllable sounds the
// track must follow it, not a background voice nor a multiple of its own
// period; where only the background talks the frames are unvoiced. The
// first 150 ms of the syllable are left out of the pitch check: there it is
// still swelling, and one background voice sits an octave below it, so a
// few frames may go either way.
TEST(TrackPitch, FollowsTheSpeakerNotTheVoicesBehind) {
  const double seconds = 1.4, start = 0.45, end = 0.95;
  auto target = [&](double t) { return 270 * std::exp2(-0.4 * (t - start) / (end - start)); };
  std::vector<float> x(static_cast<std::size_t>(seconds * kPitchRate));
  double foreground = 0, background = 0;
  std::vector<float> front(x.size()), back(x.size());
  double phase = 0;
  const double bases[] = {96, 118, 141}, rates[] = {3.1, 4.3, 3.7};
  double phases[] = {0, 0, 0};
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / kPitchRate;
    if (t >= start && t < end) {
      phase += 2 * std::numbers::pi * target(t) / kPitchRate;
      const double envelope = std::sin(std::numbers::pi * (t - start) / (end - start));
      for (int k = 1; k * target(t) < 3500; ++k) front[i] += static_cast<float>(std::sqrt(envelope) / k * std::sin(k * phase));
    }
    for (int v = 0; v < 3; ++v) {
      const double f = bases[v] * (1 + 0.08 * std::sin(2 * std::numbers::pi * 0.7 * (v + 1) * t));
      phases[v] += 2 * std::numbers::pi * f / kPitchRate;
      const double swell = std::pow(std::sin(std::numbers::pi * rates[v] * t + v), 2);
      for (int k = 1; k * f < 3500; ++k) back[i] += static_cast<float>(swell / k * std::sin(k * phases[v]));
    }
    foreground += double(front[i]) * front[i];
    background += double(back[i]) * back[i];
  }
  const double spokenShare = (end - start) / seconds;  // the syllable's power is measured where it sounds
  const double gain = std::sqrt(foreground / spokenShare / background / 10);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.1f * (front[i] + static_cast<float>(gain) * back[i]);

  int wrong = 0, unvoicedInside = 0, voicedOutside = 0, outside = 0;
  for (const auto& f : TrackPitch(x)) {
    if (f.timeS > start + 0.05 && f.timeS < end - 0.05) {
      if (f.f0Hz == 0) ++unvoicedInside;
      else if (f.timeS > start + 0.15 && std::abs(f.f0Hz / target(f.timeS) - 1) > 0.2) ++wrong;
    } else if (f.timeS < start - 0.05 || f.timeS > end + 0.05) {
      ++outside;
      voicedOutside += f.f0Hz > 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(unvoicedInside, 2);
  EXPECT_LE(voicedOutside, outside / 10) << "of " << outside << " frames of background alone";
}

// A creaky end: irregular pulses far apart. It must come out low, not missing.
// After a break of voicing, a stretch whose odd harmonics are all but lost
// (a fast fall into a voiced consonant in synthetic speech does this) is
// periodic at twice its pitch. Against the rest of the voice, an octave
// below, it is brought down to where it belongs.
TEST(TrackPitch, StretchAnOctaveAboveTheVoiceIsBroughtDown) {
  std::vector<float> x = Voice(0.8, [](double t) { return 100 + 10 * t; });
  x.resize(x.size() + static_cast<std::size_t>(0.06 * kPitchRate), 0.0f);
  for (int i = 0; i < static_cast<int>(0.2 * kPitchRate); ++i) {
    const double phase = 2 * std::numbers::pi * 135 * i / kPitchRate;
    double s = 0;
    for (int k = 1; k * 135 < 3500; ++k) s += (k % 2 ? 0.02 : 1.0) / k * std::sin(k * phase);
    x.push_back(static_cast<float>(0.2 * s));
  }
  const auto frames = TrackPitch(x);
  int right = 0, voiced = 0;
  for (const auto& f : frames) {
    if (f.timeS < 0.9 || f.timeS > 1.03 || f.f0Hz <= 0) continue;
    ++voiced;
    right += Cents(f.f0Hz, 135) < 50;
  }
  EXPECT_GE(voiced, 10);
  EXPECT_EQ(right, voiced);
}

TEST(TrackPitch, CreakyEndCountsAsLow) {
  std::vector<float> x = Voice(0.3, [](double t) { return 110 - 60 * t; });
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> jitter(0.9, 1.1);
  std::vector<float> creak(static_cast<std::size_t>(0.2 * kPitchRate), 0.0f);
  for (double t = 0.005; t < 0.19;) {
    const std::size_t at = static_cast<std::size_t>(t * kPitchRate);
    for (int k = 0; k < 60 && at + k < creak.size(); ++k)
      creak[at + k] = static_cast<float>(0.3 * std::exp(-k / 12.0) * std::sin(2 * std::numbers::pi * 400 * k / kPitchRate));
    t += jitter(rng) / 62.0;  // about 62 Hz
  }
  x.insert(x.end(), creak.begin(), creak.end());
  const auto frames = TrackPitch(x);
  int low = 0, missing = 0;
  for (const auto& f : frames) {
    if (f.timeS < 0.33 || f.timeS > 0.47) continue;
    if (f.f0Hz == 0) ++missing;
    else if (f.f0Hz < 75) ++low;
  }
  EXPECT_GE(low, 11) << missing << " frames missing";
}

TEST(ResampleTo, MatchesTheSameSineSampledAtTheNewRate) {
  for (const int from : {8000, 22050, 44100, 48000}) {
    SCOPED_TRACE(from);
    std::vector<float> x(from / 2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * i / from));
    const auto y = ResampleTo(x, from, kPitchRate);
    ASSERT_NEAR(static_cast<double>(y.size()), kPitchRate / 2.0, 2);
    double worst = 0;
    for (std::size_t i = 200; i + 200 < y.size(); ++i)
      worst = std::max(worst, std::abs(y[i] - 0.5 * std::sin(2 * std::numbers::pi * 440 * i / kPitchRate)));
    EXPECT_LT(worst, 0.01);
  }
  EXPECT_TRUE(ResampleTo({}, 44100, 16000).empty());
  std::vector<float> one{0.25f};
  EXPECT_TRUE(ResampleTo(one, 0, 16000).empty());
}

}  // namespace
}  // namespace tonestaff
