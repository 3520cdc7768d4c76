// SPDX-License-Identifier: GPL-3.0-or-later
// Sound for the spoken tones of a line: speech from espeak-ng with the
// textbook contour imposed on every syllable, or a voice-like hum that
// follows the same contour. No Qt here; the window and the command line
// play what Synthesize returns or save it with WriteWav (sound_file.h).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/lookup.h"
#include "engine/reading/spoken.h"
#include "sound/sound_file.h"

namespace tonestaff::sound {

// The range the synthetic voice says Chao's five levels in, in Hz: level 1
// at `low`, 5 at `high`, spread as LevelToHz (engine/listening/pitch_scale.h) does.
// The learner's own calibrated range is SpeakerRange (engine/listening/judge.h).
struct VoiceRange {
  double low = 100;
  double high = 220;
};
inline constexpr VoiceRange kLowVoice{100, 220};
inline constexpr VoiceRange kHighVoice{140, 300};

// The pitches a given range may span, in Hz.
inline constexpr double kLowestVoiceHz = 50;
inline constexpr double kHighestVoiceHz = 600;

// "low", "high" or "LOW:HIGH" in Hz (kLowestVoiceHz <= LOW < HIGH <=
// kHighestVoiceHz). The command line and the window both read ranges here.
std::optional<VoiceRange> ParseVoiceRange(std::string_view text);

// The text ParseVoiceRange reads back as `range`: "low", "high" or "LOW:HIGH".
std::string FormatVoiceRange(VoiceRange range);

enum class Source { Speech, Hum };

// One syllable to say: numbered-pinyin letters ("hao", "nv"), its spoken
// tone (0..4; -1 marks a pause: a character without a reading) and contour.
struct Syllable {
  std::string letters;
  int tone = -1;
  ToneContour contour;
};

// The syllables of a run of readings, with the tones said in running speech.
std::vector<Syllable> SpokenSyllables(std::span<const ReadingResult> readings);

// Thread-safe (espeak-ng is used by one caller at a time). Throws SoundError.
Sound Synthesize(std::span<const Syllable> syllables, Source source, VoiceRange range);

}  // namespace tonestaff::sound
