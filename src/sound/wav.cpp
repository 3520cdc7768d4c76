// SPDX-License-Identifier: GPL-3.0-or-later
#include <sndfile.h>

#include "sound/sound.h"

namespace tonestaff::sound {

void WriteWav(const std::string& path, const Sound& sound) {
  SF_INFO info{};
  info.samplerate = sound.sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw SoundError("cannot write " + path + ": " + sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(sound.samples.size());
  const sf_count_t written = sf_write_short(file, sound.samples.data(), frames);
  const std::string error = written != frames ? sf_strerror(file) : "";
  if (sf_close(file) != 0 || written != frames) throw SoundError("cannot write " + path + ": " + error);
}

}  // namespace tonestaff::sound
