// SPDX-License-Identifier: GPL-3.0-or-later
// Internals shared by the speech and the hum.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/sound.h"

namespace tonestaff::sound::detail {

// The pitch a contour asks for at `fraction` (0..1) of the syllable's voiced part.
double ContourHz(const ToneContour& contour, double fraction, VoiceRange range);

// Float samples scaled so the loudest is at 70 % of full scale, as 16-bit.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& x);

// Full-scale float samples (±1) as 16-bit, as they are: clipped, not scaled.
std::vector<std::int16_t> ClippedPcm16(std::span<const float> x);

// espeak-ng's level voice saying the syllables, and the pitch each of its
// samples should have: what the pitch shifter works on.
struct SpeechInput {
  int sampleRate = 0;
  std::vector<float> samples;
  std::vector<SyllableSpan> spans;
  int hop = 0;                    // samples per pitch frame
  std::vector<double> f0;         // espeak-ng's own pitch, per frame (0: unvoiced)
  std::vector<double> targetHz;   // per sample; 0 keeps the pitch as it is
};
SpeechInput PrepareSpeech(std::span<const Syllable> syllables, VoiceRange range);

Sound Speak(std::span<const Syllable> syllables, VoiceRange range);
Sound Hum(std::span<const Syllable> syllables, VoiceRange range);

}  // namespace tonestaff::sound::detail
