// SPDX-License-Identifier: GPL-3.0-or-later
// Sound for the spoken tones of a line: speech from espeak-ng with the
// textbook contour imposed on every syllable, or a voice-like hum that
// follows the same contour. No Qt here; the window and the command line
// play or save what Synthesize returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lookup.h"
#include "engine/spoken.h"

namespace tonestaff::sound {

// Synthesis failed (espeak-ng missing its data, a file not written).
class SoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The pitch range Chao's five levels are spread over, in Hz.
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

// The pitch in Hz of a level on Chao's scale (1..5), spread evenly in
// semitones over the range.
double LevelToHz(double level, VoiceRange range);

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

// Where a syllable sounds in the samples: [start, end).
struct SyllableSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

struct Sound {
  int sampleRate = 22050;
  std::vector<std::int16_t> samples;  // mono
  std::vector<SyllableSpan> spans;    // one per syllable given, pauses included
  double Seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0; }
};

// Thread-safe (espeak-ng is used by one caller at a time). Throws SoundError.
Sound Synthesize(std::span<const Syllable> syllables, Source source, VoiceRange range);

// 16-bit PCM mono WAV through libsndfile. Throws SoundError.
void WriteWav(const std::string& path, const Sound& sound);

}  // namespace tonestaff::sound
