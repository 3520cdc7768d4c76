// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/native_sound.h"

#include <algorithm>
#include <cmath>

#include "engine/listening/pitch.h"
#include "sound/sound_p.h"

namespace tonestaff::sound {

namespace {

std::vector<float> ToFloat(std::span<const std::int16_t> pcm) {
  std::vector<float> f(pcm.size());
  // Divides by 32768, so -32768 maps to -1.0 and 32767 to just under 1.0.
  for (std::size_t i = 0; i < pcm.size(); ++i) f[i] = static_cast<float>(pcm[i]) / 32768.0f;
  return f;
}

// Samples at `rate`, resampled only when they are at another.
std::vector<std::int16_t> AtRate(const Sound& s, int rate) {
  // At the same rate the samples are returned unchanged. Otherwise they go through float, are
  // resampled, and come back to 16-bit.
  if (s.sampleRate == rate) return s.samples;
  return detail::ClippedPcm16(ResampleTo(ToFloat(s.samples), s.sampleRate, rate));
}

}  // namespace

Sound SayNative(const NativeVoices& voices, const NativePlan& plan, std::span<const CharReading> line,
                VoiceRange range) {
  // Recordings are read first: the first one sets the rate.
  std::vector<std::optional<Sound>> recordings(plan.pieces.size());
  int rate = 0;
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    if (plan.pieces[p].source == NativePiece::Source::Synthetic) continue;
    try {
      recordings[p] = ReadSound(voices.PathOf(plan.pieces[p].file).string());
    } catch (const SoundError& e) {
      // Adds context to the message and rethrows, so a failure to read one recording fails the
      // whole line.
      throw SoundError(std::string("cannot read a recording: ") + e.what());
    }
    if (rate == 0) rate = recordings[p]->sampleRate;
  }

  // The synthetic voice says its pieces with the contours of the whole line.
  std::vector<ReadingResult> readings;
  for (const auto& c : line) readings.push_back(c.reading);
  // The syllables are made once for the whole line, and each synthetic piece takes its slice by
  // piece.first and piece.count.
  const std::vector<Syllable> syllables = SpokenSyllables(readings);

  Sound out;
  out.spans.resize(line.size());
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    const NativePiece& piece = plan.pieces[p];
    Sound part;
    std::vector<SyllableSpan> spans;
    if (recordings[p]) {
      part = std::move(*recordings[p]);
      // A word's characters share its recording evenly: the recording has
      // no marks of its own.
      for (std::size_t j = 0; j < piece.count; ++j) {
        // For example, a 9000-sample recording of a three-character word gives spans 0–3000,
        // 3000–6000 and 6000–9000.
        spans.push_back({part.samples.size() * j / piece.count, part.samples.size() * (j + 1) / piece.count});
      }
    } else {
      part = Synthesize(std::span(syllables).subspan(piece.first, piece.count), Source::Speech, range);
      spans = part.spans;
    }
    // With no recording, the first synthetic part sets the rate.
    if (rate == 0) rate = part.sampleRate;
    // Span positions are scaled with the samples. For example, a part at 22050 Hz placed into a
    // 44100 Hz line has scale 2, so an end at 1000 becomes 2000.
    const double scale = static_cast<double>(rate) / part.sampleRate;
    const std::vector<std::int16_t> samples = AtRate(part, rate);
    const std::size_t offset = out.samples.size();
    for (std::size_t j = 0; j < piece.count && j < spans.size(); ++j) {
      out.spans[piece.first + j] = {offset + static_cast<std::size_t>(std::lround(spans[j].start * scale)),
                                    offset + std::min(samples.size(), static_cast<std::size_t>(std::lround(spans[j].end * scale)))};
    }
    out.samples.insert(out.samples.end(), samples.begin(), samples.end());
  }
  // With no pieces at all, rate stays 0 and the default sampleRate of Sound is kept.
  out.sampleRate = rate > 0 ? rate : out.sampleRate;
  return out;
}

}  // namespace tonestaff::sound
