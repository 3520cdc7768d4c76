// SPDX-License-Identifier: GPL-3.0-or-later
// The hum: a train of glottal pulses through three vowel formants (an open
// "ah"), its pitch following each syllable's contour, one note per syllable.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/sound_p.h"

namespace tonestaff::sound::detail {

namespace {

constexpr int kRate = 22050;

// A two-pole resonator at a formant frequency and bandwidth, unit gain at
// its peak.
class Resonator {
 public:
  Resonator(double hz, double bandwidth) {
    const double r = std::exp(-std::numbers::pi * bandwidth / kRate);
    a1_ = 2 * r * std::cos(2 * std::numbers::pi * hz / kRate);
    a2_ = -r * r;
    gain_ = 1 - r;
  }
  float operator()(float in) {
    const double y = gain_ * in + a1_ * y1_ + a2_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return static_cast<float>(y);
  }

 private:
  double a1_, a2_, gain_, y1_ = 0, y2_ = 0;
};

// The derivative of a Rosenberg glottal pulse at phase p (0..1): open for
// 40 % of the period, closing sharply over the next 16 %, then shut.
double GlottalSlope(double p) {
  constexpr double open = 0.40, closing = 0.16;
  if (p < open) return std::sin(std::numbers::pi * p / open) * std::numbers::pi / open * 0.5;
  if (p < open + closing) return -std::sin(0.5 * std::numbers::pi * (p - open) / closing) * 0.5 * std::numbers::pi / closing;
  return 0;
}

double NoteSeconds(const Syllable& s) {
  if (s.tone < 0) return 0.22;
  if (s.contour.neutral) return 0.20;
  return s.contour.points == 3 ? 0.48 : 0.38;
}

}  // namespace

Sound Hum(std::span<const Syllable> syllables, VoiceRange range) {
  constexpr double kGap = 0.06, kEdge = 0.05;
  Sound sound;
  sound.sampleRate = kRate;
  std::vector<float> x(static_cast<std::size_t>(kEdge * kRate), 0.0f);
  Resonator f1(730, 90), f2(1150, 110), f3(2600, 170);
  double phase = 0;
  for (const Syllable& s : syllables) {
    const std::size_t length = static_cast<std::size_t>(NoteSeconds(s) * kRate);
    const std::size_t start = x.size();
    sound.spans.push_back({start, start + (s.tone < 0 ? 0 : length)});
    const double loud = s.contour.neutral ? 0.55 : 1.0;
    for (std::size_t n = 0; n < length; ++n) {
      float v = 0;
      if (s.tone >= 0) {
        const double t = static_cast<double>(n) / kRate;
        const double left = static_cast<double>(length - n) / kRate;
        const double env = loud * std::min({1.0, t / 0.03, left / 0.06});
        const double hz = ContourHz(s.contour, static_cast<double>(n) / static_cast<double>(length - 1), range);
        phase += hz / kRate;
        phase -= std::floor(phase);
        v = static_cast<float>(env * GlottalSlope(phase));
      }
      // Formants in parallel keep each one's level, as a voice's vowel has.
      x.push_back(f1(v) + 0.6f * f2(v) + 0.25f * f3(v));
    }
    for (std::size_t n = 0; n < static_cast<std::size_t>(kGap * kRate); ++n) x.push_back(f1(0) + 0.6f * f2(0) + 0.25f * f3(0));
  }
  x.resize(x.size() + static_cast<std::size_t>(kEdge * kRate), 0.0f);
  sound.samples = ToPcm16(x);
  return sound;
}

}  // namespace tonestaff::sound::detail
