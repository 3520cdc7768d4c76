// SPDX-License-Identifier: GPL-3.0-or-later
// A sound as the program keeps it, mono 16-bit samples (what the synthetic
// voice makes, what is played and written), and sound files in and out
// through libsndfile. Kept out of the engine so that the engine links no
// audio library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonestaff::sound {

// A sound that cannot be read, made, written or played: the message names
// the file, where there is one, and the reason.
class SoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a syllable sounds in the samples: [start, end).
struct SyllableSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

struct Sound {
  int sampleRate = 22050;
  std::vector<std::int16_t> samples;  // mono
  std::vector<SyllableSpan> spans;    // one per syllable said, pauses included; empty for a file read
  double Seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0; }
};

// Reads any file libsndfile knows (WAV of any common rate and sample
// format, MP3 included) as mono 16-bit samples at its own rate; channels
// are averaged. Throws SoundError: "cannot open FILE: reason", "FILE: not a
// sound file this program can read".
Sound ReadSound(const std::string& path);

// Reads a sound file as the pitch tracker takes it: mono at kPitchRate, in
// full precision (a file of more than 16 bits is not rounded to 16 first).
// Throws SoundError as ReadSound does.
std::vector<float> ReadSoundForPitch(const std::string& path);

// Replaces `path` whole with a 16-bit PCM mono WAV file. Throws SoundError.
void WriteWav(const std::string& path, const Sound& sound);

}  // namespace tonestaff::sound
