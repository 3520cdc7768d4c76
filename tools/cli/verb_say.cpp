// SPDX-License-Identifier: GPL-3.0-or-later
// say TEXT...: the spoken tones of the whole text as speech or a hum, to a
// WAV file or to the sound server.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdio>
#include <iostream>

#include "cli/common.h"
#include "cli/verbs.h"
#include "engine/text/cp950.h"
#include "engine/reading/line_reading.h"
#include "engine/practice/native_voices.h"
#include "engine/reading/refine.h"
#include "engine/text/text.h"
#include "sound/native_sound.h"
#include "sound/sound.h"

namespace tonestaff::cli {

namespace {

// Plays through PulseAudio (or PipeWire's PulseAudio service) and waits
// until the last sample has sounded.
void Play(const sound::Sound& s) {
  // 16-bit little-endian mono at the sound's own rate, matching the int16 samples written below.
  pa_sample_spec format{};
  format.format = PA_SAMPLE_S16LE;
  format.rate = static_cast<std::uint32_t>(s.sampleRate);
  format.channels = 1;
  // A short buffer: the default holds seconds, and draining waits for them.
  pa_buffer_attr buffer{};
  // (uint32_t)-1 leaves that field to the server; only the target length is set.
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  // The target length is in bytes: a tenth of a second of samples at two bytes each. At 22050 Hz
  // that is 2205 × 2 = 4410 bytes.
  buffer.tlength = static_cast<std::uint32_t>(s.sampleRate / 10 * 2);
  buffer.prebuf = static_cast<std::uint32_t>(-1);
  buffer.minreq = static_cast<std::uint32_t>(-1);
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  // Null server and device name mean the default server and sink.
  pa_simple* stream = pa_simple_new(nullptr, "tonestaff-cli", PA_STREAM_PLAYBACK, nullptr, "say", &format, nullptr,
                                    &buffer, &error);
  if (!stream) throw sound::SoundError(std::string("no audio device (") + pa_strerror(error) + "); use -o FILE.wav");
  // Drain runs only if the write succeeded, and it returns once the samples have been played. The
  // stream is freed on both paths before any throw.
  const bool ok = pa_simple_write(stream, s.samples.data(), s.samples.size() * sizeof(std::int16_t), &error) >= 0 &&
                  pa_simple_drain(stream, &error) >= 0;
  pa_simple_free(stream);
  if (!ok) throw sound::SoundError(std::string("playing failed: ") + pa_strerror(error));
}

// The native recordings where they agree with the line's readings; names on
// standard error each syllable the synthetic voice says instead.
sound::Sound SayNative(const std::vector<CharReading>& line, sound::VoiceRange range) {
  // With no directory found, the voices are empty: the note is printed and every syllable falls
  // back on the synthetic voice.
  const auto dir = NativeVoices::FindDirectory();
  const NativeVoices voices = dir ? NativeVoices::Load(*dir) : NativeVoices();
  if (voices.Empty()) {
    std::cerr << "tonestaff-cli: note: no native voices found (set TONESTAFF_VOICES_DIR or install tonestaff-voices);"
                 " the synthetic voice says everything\n";
  }
  const NativePlan plan = PlanNative(voices, line);
  for (const auto& fallback : plan.fallbacks) std::cerr << "tonestaff-cli: no native recording: " << fallback << "\n";
  return sound::SayNative(voices, plan, line, range);
}

int Say(const Invocation& inv) {
  // --native and --hum pick different sources, so giving both is a usage error.
  if (inv.Flag("--native") && inv.Flag("--hum")) throw UsageError("--native and --hum cannot be used together");
  // The low range is used unless --voice parses; a value that does not parse is a usage error that
  // states the allowed Hz bounds.
  sound::VoiceRange range = sound::kLowVoice;
  if (const auto v = inv.Value("--voice")) {
    const auto parsed = sound::ParseVoiceRange(*v);
    if (!parsed) {
      throw UsageError("--voice takes low, high or LOW:HIGH in Hz (" +
                       std::to_string(static_cast<int>(sound::kLowestVoiceHz)) + "-" +
                       std::to_string(static_cast<int>(sound::kHighestVoiceHz)) + "), not " + *v);
    }
    range = *parsed;
  }
  // The operands are joined into one text before conversion; characters that have no Big5 form are
  // counted and reported, not treated as an error.
  const Cp950Result big5 = Utf8ToCp950(JoinOperands(inv.operands));
  if (big5.dropped > 0) {
    std::cerr << "tonestaff-cli: note: " << big5.dropped << " character(s) without a Big5 form were left out\n";
  }
  const std::string text = KeepDoubleByte(big5.big5);
  // Text with no double-byte character left, such as Latin letters only, is a usage error.
  if (text.empty()) throw UsageError("say needs Chinese text");
  // One reading per character of the line; SpokenSyllables turns them into the syllables the
  // synthetic voice says.
  const std::vector<CharReading> line = ReadLine(TablesOf(inv), text, RefinerOf(inv));
  std::vector<ReadingResult> readings;
  for (const auto& c : line) readings.push_back(c.reading);
  const auto syllables = sound::SpokenSyllables(readings);
  // The native path works from the full line readings; the synthetic path works from the spoken
  // syllables, as speech or as a hum.
  const sound::Sound s = inv.Flag("--native") ? SayNative(line, range)
                                              : sound::Synthesize(syllables, inv.Flag("--hum") ? sound::Source::Hum
                                                                                                : sound::Source::Speech,
                                                                  range);
  // s.spans is read by the same index as syllables. A syllable with a negative tone is skipped.
  // Sample positions divided by the rate give seconds, so 11025 at 22050 Hz prints 0.500. Tone 0
  // prints as 5, so "le5" matches "ni2" in form.
  if (inv.Flag("--timings")) {
    std::string out;
    for (std::size_t i = 0; i < syllables.size(); ++i) {
      if (syllables[i].tone < 0) continue;
      char line[96];
      std::snprintf(line, sizeof line, "%.3f\t%.3f\t%s%d\n", static_cast<double>(s.spans[i].start) / s.sampleRate,
                    static_cast<double>(s.spans[i].end) / s.sampleRate, syllables[i].letters.c_str(),
                    syllables[i].tone == 0 ? 5 : syllables[i].tone);
      out += line;
    }
    Print(out);
    // The timings are flushed before playback, so they appear before Play blocks until the sound
    // ends.
    FlushOutput();
  }
  // With -o the sound is written to a WAV file and not played; otherwise it goes to the sound
  // server.
  if (const auto file = inv.Value("-o")) {
    sound::WriteWav(*file, s);
  } else {
    Play(s);
  }
  return 0;
}

}  // namespace

const Verb& SayVerb() {
  // No common mask is given, so this verb takes every common option.
  static const Verb verb{
      "say",
      "say [OPTIONS] [--] TEXT...",
      "                         Say every character of TEXT (the arguments joined by\n"
      "                         spaces) with the tones of running speech, each\n"
      "                         syllable on its textbook contour. Plays it, or writes\n"
      "                         a 16-bit mono WAV file with -o. A character without a\n"
      "                         reading is a short pause.\n",
      {{"-o", "FILE", "Write a WAV file instead of playing."},
       {"--hum", "", "A hum that follows the contours instead of speech."},
       {"--native", "", "The native recordings (tonestaff-voices, or the\n"
                        "                         directory $TONESTAFF_VOICES_DIR): a recorded word\n"
                        "                         whose reading agrees, else the syllable in the tone\n"
                        "                         said, else the synthetic voice; names each syllable\n"
                        "                         that fell back on standard error (\"了 le5\")."},
       {"--voice", "RANGE", "low (100-220 Hz, the default), high (140-300 Hz)\n"
                            "                         or LOW:HIGH in Hz."},
       {"--timings", "", "Print each syllable's start and end in seconds\n"
                         "                         and its spoken syllable (\"ni2\")."}},
      &Say};
  return verb;
}

}  // namespace tonestaff::cli
