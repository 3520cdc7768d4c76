// SPDX-License-Identifier: GPL-3.0-or-later
// Speech: espeak-ng's Mandarin pinyin voice says the syllables, then every
// syllable's voiced part is given its textbook contour by PSOLA.
//
// espeak-ng is fed the spoken tones as numbered pinyin. Its own rule turns a
// third tone before a third tone into a second; SpokenTones has already
// applied that change, so no two third tones stand side by side in what it
// reads, and whatever pitch espeak-ng gives is replaced by the contour anyway.
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "sound/psola.h"
#include "sound/sound_p.h"

namespace tonestaff::sound::detail {

namespace {

struct Capture {
  std::vector<float> samples;
  std::vector<std::pair<int, int>> words;  // text position (1-based), start in ms
};

int OnSynth(short* wav, int count, espeak_EVENT* events) {
  auto* capture = static_cast<Capture*>(events ? events->user_data : nullptr);
  if (!capture) return 0;
  for (int i = 0; wav && i < count; ++i) capture->samples.push_back(wav[i] / 32768.0f);
  for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_WORD) capture->words.emplace_back(e->text_position, e->audio_position);
  }
  return 0;
}

std::mutex gEspeakMutex;
int gRate = 0;

// Once per process; espeak-ng keeps its voice and callback globally.
int InitEspeak() {
  if (gRate > 0) return gRate;
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) throw SoundError("espeak-ng cannot start (is espeak-ng-data installed?)");
  if (espeak_SetVoiceByName("cmn-latn-pinyin") != EE_OK) throw SoundError("espeak-ng has no voice cmn-latn-pinyin");
  espeak_SetSynthCallback(OnSynth);
  espeak_SetParameter(espeakRATE, 150, 0);
  // A level voice: its own tones would only fight the contours put on it,
  // and the third tone's creak leaves no periods to shape.
  espeak_SetParameter(espeakRANGE, 0, 0);
  gRate = rate;
  return rate;
}

// espeak-ng says the syllables as numbered pinyin in its level voice; the
// word events tell where each syllable's text starts in the sound.
Capture SayLevel(std::span<const Syllable> syllables, std::vector<int>& positions, int& rate) {
  Capture capture;
  std::string text;
  for (const Syllable& s : syllables) {
    if (!text.empty()) text += ' ';
    positions.push_back(static_cast<int>(text.size()) + 1);  // 1-based; ASCII only
    text += s.tone < 0 ? std::string(",") : s.letters + static_cast<char>('0' + (s.tone == 0 ? 5 : s.tone));
  }
  std::lock_guard lock(gEspeakMutex);
  rate = InitEspeak();
  if (!text.empty()) {
    const auto rc = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &capture);
    if (rc != EE_OK) throw SoundError("espeak-ng could not say the text");
  }
  return capture;
}

// Each syllable starts at the word event of its text position and ends where
// the next one starts (the last at the end of the sound); a pause is empty.
std::vector<SyllableSpan> SpansFromWordEvents(std::span<const Syllable> syllables, const Capture& capture,
                                              const std::vector<int>& positions, int rate) {
  const std::vector<float>& x = capture.samples;
  std::vector<long> starts(syllables.size(), -1);
  for (const auto& [position, ms] : capture.words) {
    const auto it = std::find(positions.begin(), positions.end(), position);
    if (it != positions.end()) starts[static_cast<std::size_t>(it - positions.begin())] = static_cast<long>(ms) * rate / 1000;
  }
  std::size_t end = x.size();
  while (end > 0 && std::abs(x[end - 1]) < 1e-3f) --end;
  std::vector<SyllableSpan> spans(syllables.size());
  for (std::size_t i = syllables.size(); i-- > 0;) {
    const std::size_t start = starts[i] >= 0 ? std::min(static_cast<std::size_t>(starts[i]), end) : end;
    spans[i] = {start, syllables[i].tone < 0 ? start : end};
    if (starts[i] >= 0) end = start;
  }
  return spans;
}

// A syllable before a pause ends where its sound does: quiet 10 ms blocks
// at its end are cut off.
void EndSpansWhereSoundEnds(std::span<const float> x, int rate, std::vector<SyllableSpan>& spans) {
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::abs(v));
  const std::size_t block = static_cast<std::size_t>(rate / 100);
  for (SyllableSpan& span : spans) {
    while (span.end >= span.start + 2 * block) {
      double energy = 0;
      for (std::size_t n = span.end - block; n < span.end; ++n) energy += x[n] * x[n];
      if (std::sqrt(energy / block) > 0.02 * peak) break;
      span.end -= block;
    }
  }
}

// The contour runs over the syllable's longest voiced stretch (its vowel);
// voiced frames around it (a voiced initial) hold its edge pitch. A gap of
// a few frames inside a vowel (espeak-ng's glide from a into i, where the
// periods blur) does not end the stretch: ended there, a falling tone would
// be squeezed into the vowel's first half and its end held flat and low.
constexpr double kVowelGapS = 0.02;

void ImposeContour(const Syllable& syllable, SyllableSpan span, VoiceRange range, SpeechInput& in) {
  const std::size_t hop = static_cast<std::size_t>(in.hop);
  const std::size_t maxGap = static_cast<std::size_t>(kVowelGapS * in.sampleRate) / hop;
  const std::vector<double>& f0 = in.f0;
  std::size_t first = 0, last = 0, runStart = 0, runEnd = 0, gap = 0;
  bool inRun = false;
  const std::size_t k0 = (span.start + hop - 1) / hop;
  const std::size_t k1 = std::min(f0.size(), (span.end + hop - 1) / hop);
  for (std::size_t k = k0; k <= k1; ++k) {
    const bool voiced = k < k1 && f0[k] > 0;
    if (voiced) {
      if (!inRun) runStart = k;
      inRun = true;
      runEnd = k;
      gap = 0;
      continue;
    }
    if (inRun && k < k1 && ++gap <= maxGap) continue;
    if (inRun && (runEnd - runStart) * hop > last - first) {
      first = runStart * hop;
      last = runEnd * hop;
    }
    inRun = false;
    gap = 0;
  }
  if (last <= first) return;
  for (std::size_t n = span.start; n < std::min(span.end, in.samples.size()); ++n) {
    const double fraction = (static_cast<double>(n) - first) / static_cast<double>(last - first);
    in.targetHz[n] = ContourHz(syllable.contour, fraction, range);
  }
}

}  // namespace

SpeechInput PrepareSpeech(std::span<const Syllable> syllables, VoiceRange range) {
  SpeechInput in;
  std::vector<int> positions;  // where each syllable starts in espeak-ng's text
  Capture capture = SayLevel(syllables, positions, in.sampleRate);
  in.spans = SpansFromWordEvents(syllables, capture, positions, in.sampleRate);
  in.samples = std::move(capture.samples);
  EndSpansWhereSoundEnds(in.samples, in.sampleRate, in.spans);

  in.hop = in.sampleRate / 200;
  in.f0 = PitchForMarks(in.samples, in.sampleRate, in.hop, 60, 400);
  in.targetHz.assign(in.samples.size(), 0.0);
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    if (syllables[i].tone < 0 || in.spans[i].end <= in.spans[i].start) continue;
    ImposeContour(syllables[i], in.spans[i], range, in);
  }
  return in;
}

Sound Speak(std::span<const Syllable> syllables, VoiceRange range) {
  const SpeechInput in = PrepareSpeech(syllables, range);
  Sound sound;
  sound.sampleRate = in.sampleRate;
  sound.spans = in.spans;
  const PitchMarks marks = FindPitchMarks(in.samples, in.sampleRate, in.f0, in.hop);
  sound.samples = ToPcm16(Psola(in.samples, in.sampleRate, marks, in.targetHz));
  return sound;
}

}  // namespace tonestaff::sound::detail
