// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/text/atomic_file.h"
#include "engine/listening/pitch.h"
#include "sound/sound_p.h"

namespace tonestaff::sound {

namespace {

// libsndfile writes into memory through these; the file itself is written
// by the engine's whole-file writer, so that its errors (a full disk, a
// device) are the system's reasons in our words, not libsndfile's texts.
struct MemoryFile {
  std::string bytes;
  sf_count_t pos = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? Length(user) : 0;
  f->pos = std::max<sf_count_t>(0, base + offset);
  return f->pos;
}
sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(Length(user) - f->pos, 0, count);
  std::memcpy(ptr, f->bytes.data() + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}
sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(f->pos + count);
  if (f->bytes.size() < end) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->pos, ptr, static_cast<std::size_t>(count));
  f->pos += count;
  return count;
}
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

struct MonoFloat {
  std::vector<float> samples;  // full scale ±1
  int rate = 0;
};

// libsndfile's own texts ("System error : …", "Format not recognised.") are
// not for a user: the file is opened here for the system's reason, and a
// file it cannot decode is said in our words.
MonoFloat ReadMonoFloat(const std::string& path) {
  SF_INFO info{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SoundError("cannot open " + path + ": " + std::strerror(errno));
  // libsndfile closes the descriptor, also when it cannot open the file.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!file) throw SoundError(path + ": not a sound file this program can read");
  MonoFloat sound;
  sound.rate = info.samplerate;
  const int channels = info.channels;
  if (channels < 1 || info.samplerate <= 0) {
    sf_close(file);
    throw SoundError(path + ": no audio channels");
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

}  // namespace

Sound ReadSound(const std::string& path) {
  const MonoFloat read = ReadMonoFloat(path);
  Sound sound;
  sound.sampleRate = read.rate;
  sound.samples = detail::ClippedPcm16(read.samples);
  return sound;
}

std::vector<float> ReadSoundForPitch(const std::string& path) {
  MonoFloat s = ReadMonoFloat(path);
  if (s.rate == kPitchRate) return std::move(s.samples);
  return ResampleTo(s.samples, s.rate, kPitchRate);
}

void WriteWav(const std::string& path, const Sound& sound) {
  SF_INFO info{};
  info.samplerate = sound.sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  MemoryFile memory;
  SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
  if (!file) throw SoundError("cannot make the sound for " + path);
  const auto frames = static_cast<sf_count_t>(sound.samples.size());
  const bool whole = sf_write_short(file, sound.samples.data(), frames) == frames;
  if (sf_close(file) != 0 || !whole) throw SoundError("cannot make the sound for " + path);
  try {
    ReplaceFile(path, [&](std::ostream& out) { out.write(memory.bytes.data(), static_cast<std::streamsize>(memory.bytes.size())); });
  } catch (const ReplaceError& e) {
    throw SoundError(e.what());
  }
}

}  // namespace tonestaff::sound
