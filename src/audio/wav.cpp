// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/wav.h"

#include <fcntl.h>
#include <sndfile.h>

#include <cerrno>
#include <cstring>

#include "engine/pitch.h"

namespace tonestaff {

// libsndfile's own texts ("System error : …", "Format not recognised.") are
// not for a user: the file is opened here for the system's reason, and a
// file it cannot decode is said in our words.
Sound ReadSound(const std::string& path) {
  SF_INFO info{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SoundFileError("cannot open " + path + ": " + std::strerror(errno));
  // libsndfile closes the descriptor, also when it cannot open the file.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!file) throw SoundFileError(path + ": not a sound file this program can read");
  Sound sound;
  sound.rate = info.samplerate;
  const int channels = info.channels;
  if (channels < 1 || info.samplerate <= 0) {
    sf_close(file);
    throw SoundFileError(path + ": no audio channels");
  }
  std::vector<float> block(4096 * static_cast<std::size_t>(channels));
  for (;;) {
    const sf_count_t got = sf_readf_float(file, block.data(), 4096);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      float s = 0;
      for (int c = 0; c < channels; ++c) s += block[i * channels + c];
      sound.samples.push_back(s / channels);
    }
  }
  sf_close(file);
  return sound;
}

std::vector<float> ReadSoundForPitch(const std::string& path) {
  Sound s = ReadSound(path);
  if (s.rate == kPitchRate) return std::move(s.samples);
  return ResampleTo(s.samples, s.rate, kPitchRate);
}

void WriteWav(const std::string& path, std::span<const float> samples, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw SoundFileError(path + ": " + sf_strerror(nullptr));
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const sf_count_t n = static_cast<sf_count_t>(samples.size());
  const bool ok = sf_writef_float(file, samples.data(), n) == n;
  sf_close(file);
  if (!ok) throw SoundFileError(path + ": write failed");
}

}  // namespace tonestaff
