// SPDX-License-Identifier: GPL-3.0-or-later
// The listening side on arbitrary bytes: as a voice file, as a sound file
// through the sound-file reader, and as samples tracked and judged (or
// calibrated) against tones the same bytes choose. Nothing may crash, hang
// or throw anything but the readers' own errors.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/sound_file.h"
#include "engine/listening/judge.h"
#include "engine/listening/pitch.h"
#include "engine/listening/recording_analysis.h"

using namespace tonestaff;

namespace {

// Recordings longer than this are not judged: the window stops at 10 s.
constexpr std::size_t kLongest = 20 * kPitchRate;

// The bytes as a file the reader opens by name, without touching the disk.
std::string AsFile(const std::uint8_t* data, std::size_t size, int& fd) {
  fd = memfd_create("fuzz_listen", 0);
  if (fd < 0) return {};
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) return {};
  return "/proc/self/fd/" + std::to_string(fd);
}

void Judge(const std::vector<float>& samples, const std::uint8_t* data, std::size_t size,
           const std::optional<SpeakerRange>& range) {
  if (samples.size() > kLongest) return;
  // 1..8 expected tones, 0..4 each, from the first bytes.
  std::vector<int> expected;
  const std::size_t count = size > 0 ? 1 + data[0] % 8 : 1;
  for (std::size_t i = 0; i < count; ++i) expected.push_back(i + 1 < size ? data[i + 1] % 5 : 1);
  const bool calibrating = size > 0 && (data[0] & 0x80);
  const RecordingAnalysis analysis =
      AnalyseRecording(samples, calibrating ? std::span<const int>(kCalibrationTones) : std::span<const int>(expected),
                       range, calibrating);
  const std::size_t wanted = calibrating ? std::size(kCalibrationTones) : expected.size();
  if (analysis.heard.size() != wanted) __builtin_trap();
  if (analysis.calibrated && !analysis.calibrated->Valid()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<SpeakerRange> range;
  try {
    range = SpeakerRangeFromJson(std::string(reinterpret_cast<const char*>(data), size));
    if (!range->Valid()) __builtin_trap();  // the reader refuses invalid ranges
  } catch (const std::runtime_error&) {
  }

  int fd = -1;
  const std::string path = AsFile(data, size, fd);
  if (!path.empty()) {
    try {
      Judge(sound::ReadSoundForPitch(path), data, size, range);
    } catch (const sound::SoundError&) {
    }
  }
  if (fd >= 0) close(fd);

  // The bytes as 16-bit samples at the tracker's rate.
  std::vector<float> samples(size / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::int16_t s;
    std::memcpy(&s, data + 2 * i, 2);
    samples[i] = s / 32768.0f;
  }
  Judge(samples, data, size, range);
  return 0;
}
