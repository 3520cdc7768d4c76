// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files in and out, through libsndfile. Kept out of the engine so that
// the engine links no audio library.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonestaff {

struct Sound {
  std::vector<float> samples;  // mono, full scale ±1
  int rate = 0;                // samples per second
};

class SoundFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads any file libsndfile knows (WAV of any common rate and sample format);
// channels are averaged. Throws SoundFileError naming the file and the reason.
Sound ReadSound(const std::string& path);

// Reads a sound file and brings it to the pitch tracker's rate.
std::vector<float> ReadSoundForPitch(const std::string& path);

// Writes mono 16-bit PCM WAV. Throws SoundFileError.
void WriteWav(const std::string& path, std::span<const float> samples, int rate);

}  // namespace tonestaff
