// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/sound.h"

#include "sound/sound_p.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/listening/pitch_scale.h"
#include "engine/text/text.h"

namespace tonestaff::sound {

// Named ranges are matched first. Otherwise the text is split at its first colon, and each side
// must parse whole as a double, so "90:250" gives {90, 250}. Leading spaces, a sign or trailing
// characters fail, and so does "120:" with an empty side.
std::optional<VoiceRange> ParseVoiceRange(std::string_view text) {
  if (text == "low") return kLowVoice;
  if (text == "high") return kHighVoice;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view s) -> std::optional<double> {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
  };
  const auto low = number(text.substr(0, colon));
  const auto high = number(text.substr(colon + 1));
  // Written as a negated conjunction so that a side parsed as NaN, which fails every comparison,
  // is refused too; "300:200" fails because low must be below high.
  if (!low || !high || !(*low >= kLowestVoiceHz && *low < *high && *high <= kHighestVoiceHz)) return std::nullopt;
  return VoiceRange{*low, *high};
}

// Matches the named ranges exactly, so {100, 220} comes out as "low" and ParseVoiceRange gives
// kLowVoice back.
std::string FormatVoiceRange(VoiceRange range) {
  auto same = [&](VoiceRange named) { return range.low == named.low && range.high == named.high; };
  if (same(kLowVoice)) return "low";
  if (same(kHighVoice)) return "high";
  // Shortest text that reads back to the same double.
  auto number = [](double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
  };
  // For example, {120, 250.5} gives "120:250.5".
  return number(range.low) + ":" + number(range.high);
}

// Two passes over the same readings. The first computes the spoken tone of every reading at once,
// since a tone can depend on its neighbours. The second keeps only the lowercase a–z letters and
// gives a syllable without letters tone -1 whatever its spoken tone.
std::vector<Syllable> SpokenSyllables(std::span<const ReadingResult> readings) {
  std::vector<int> tones;
  tones.reserve(readings.size());
  // A reading without letters is a pause, as SpokenTones counts it.
  for (const ReadingResult& r : WithSpokenTones(readings)) tones.push_back(r.CurPinyin.empty() ? -1 : r.CurTone);
  std::vector<Syllable> out;
  out.reserve(readings.size());
  for (std::size_t i = 0; i < readings.size(); ++i) {
    Syllable s;
    for (char c : PinyinLetters(readings[i].CurPinyin)) {
      if (c >= 'a' && c <= 'z') s.letters += c;
    }
    s.tone = s.letters.empty() ? -1 : tones[i];
    // The contour is chosen from the whole tone sequence and the index, so a syllable's neighbours
    // can shape it.
    s.contour = SpokenContour(tones, i);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tonestaff::sound

namespace tonestaff::sound {
namespace detail {

// With 3 points and fraction 0.75, pos is 1.5, k is 1, f is 0.5 and s is 0.5, which gives the
// level halfway between levels[1] and levels[2]. A fraction of 1 gives pos 2, and k is capped at
// 1, so f is 1 and the result is exactly levels[2].
double ContourHz(const ToneContour& contour, double fraction, VoiceRange range) {
  if (contour.points < 1) return 0;
  if (contour.points == 1) return LevelToHz(contour.levels[0], range.low, range.high);
  const double pos = std::clamp(fraction, 0.0, 1.0) * (contour.points - 1);
  const int k = std::min(contour.points - 2, static_cast<int>(pos));
  const double f = pos - k;
  // Smooth turns (cosine between the points), as a voice moves.
  const double s = 0.5 - 0.5 * std::cos(f * 3.14159265358979);
  return LevelToHz(contour.levels[k] + (contour.levels[k + 1] - contour.levels[k]) * s, range.low, range.high);
}

// Normalises to the peak: a peak of 0.5 gives a scale of about 45874, so that sample becomes
// 22937. All-zero or empty input gives zeros.
std::vector<std::int16_t> ToPcm16(const std::vector<float>& x) {
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::abs(v));
  const float scale = peak > 0 ? 0.7f * 32767.0f / peak : 0.0f;
  std::vector<std::int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<std::int16_t>(std::lround(x[i] * scale));
  return out;
}

std::vector<std::int16_t> ClippedPcm16(std::span<const float> x) {
  std::vector<std::int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    // The upper bound times 32768 is exactly 32767, so +1.0 cannot round to 32768 outside int16;
    // -1.0 gives -32768.
    const float s = std::clamp(x[i], -1.0f, 32767.0f / 32768.0f);
    out[i] = static_cast<std::int16_t>(std::lround(s * 32768.0f));
  }
  return out;
}

}  // namespace detail

Sound Synthesize(std::span<const Syllable> syllables, Source source, VoiceRange range) {
  // Any source other than Hum is spoken.
  return source == Source::Hum ? detail::Hum(syllables, range) : detail::Speak(syllables, range);
}

}  // namespace tonestaff::sound
