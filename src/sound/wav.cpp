// SPDX-License-Identifier: GPL-3.0-or-later
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/atomic_file.h"
#include "sound/sound.h"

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
// Any whence other than SEEK_CUR or SEEK_END counts from 0. A negative result is held at 0, and a
// seek past the end is allowed; a later Write fills the gap with zero bytes.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? Length(user) : 0;
  f->pos = std::max<sf_count_t>(0, base + offset);
  return f->pos;
}
// Gives fewer bytes near the end and 0 at or past it, because the count is clamped to what
// remains.
sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(Length(user) - f->pos, 0, count);
  std::memcpy(ptr, f->bytes.data() + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}
// Grows the buffer only when the write reaches past its end; a write after a seek back overwrites
// in place.
sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(f->pos + count);
  if (f->bytes.size() < end) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->pos, ptr, static_cast<std::size_t>(count));
  f->pos += count;
  return count;
}
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

}  // namespace

// The whole WAV is built in memory first and written only once sf_close has succeeded. Any
// encoding failure therefore throws before the path is touched, and ReplaceFile's message is
// passed on as a SoundError.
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
  // sf_close runs before the short-write check, so the handle is closed on both paths.
  if (sf_close(file) != 0 || !whole) throw SoundError("cannot make the sound for " + path);
  try {
    ReplaceFile(path, [&](std::ostream& out) { out.write(memory.bytes.data(), static_cast<std::streamsize>(memory.bytes.size())); });
  } catch (const ReplaceError& e) {
    throw SoundError(e.what());
  }
}

}  // namespace tonestaff::sound
