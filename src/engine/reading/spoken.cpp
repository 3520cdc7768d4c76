// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/spoken.h"

#include <string>
#include <string_view>

#include "engine/text/text.h"

namespace tonestaff {

namespace {

// Big5 codes of the characters the rules look at.
constexpr std::string_view kYi = "\xA4\x40";    /* 一 */
constexpr std::string_view kBu = "\xA4\xA3";    /* 不 */
constexpr std::string_view kDi = "\xB2\xC4";    /* 第 */
constexpr std::string_view kShi = "\xA4\x51";   /* 十 */

// Digits, read one by one in numbers and years (一九四九), and 十.
bool IsDigitChar(std::string_view ch) {
  static constexpr std::string_view kDigits[] = {
      "\xB9\x73" /* 零 */, "\xA4\x40" /* 一 */, "\xA4\x47" /* 二 */, "\xA4\x54" /* 三 */, "\xA5\x7C" /* 四 */,
      "\xA4\xAD" /* 五 */, "\xA4\xBB" /* 六 */, "\xA4\x43" /* 七 */, "\xA4\x4B" /* 八 */, "\xA4\x45" /* 九 */};
  for (auto d : kDigits) {
    if (ch == d) return true;
  }
  return false;
}

// Place-value characters: 一 before them counts (一百 yì bǎi, 一萬 yí wàn).
bool IsPlaceValue(std::string_view ch) {
  return ch == kShi || ch == "\xA6\xCA" /* 百 */ || ch == "\xA4\x64" /* 千 */ || ch == "\xB8\x55" /* 萬 */ ||
         ch == "\xBB\xF5" /* 億 */;
}

// First characters of words that end in a whole yī.
bool EndsWordWithYi(std::string_view before) {
  static constexpr std::string_view kFirst[] = {
      "\xB2\xCE" /* 統 */, "\xB0\xDF" /* 唯 */, "\xB8\x55" /* 萬 */, "\xA4\xA7" /* 之 */, "\xB3\xE6" /* 單 */,
      "\xB1\x4D" /* 專 */, "\xAF\xC2" /* 純 */, "\xB3\x76" /* 逐 */, "\xB9\xBA" /* 劃 */};
  for (auto f : kFirst) {
    if (before == f) return true;
  }
  return false;
}

bool HasReading(const ReadingResult& r) { return r.CurTone >= 0 && !r.CurPinyin.empty(); }

}  // namespace

std::vector<int> SpokenTones(std::span<const ReadingResult> readings) {
  const std::size_t n = readings.size();
  std::vector<int> tones(n);
  for (std::size_t i = 0; i < n; ++i) tones[i] = HasReading(readings[i]) ? readings[i].CurTone : -1;
  const std::vector<int> written = tones;

  auto charAt = [&](std::size_t k) -> std::string_view { return readings[k].CurChar; };
  auto hasNext = [&](std::size_t i) { return i + 1 < n && written[i + 1] >= 0; };
  auto hasPrev = [&](std::size_t i) { return i > 0 && written[i - 1] >= 0; };
  auto betweenEqual = [&](std::size_t i) {
    return hasPrev(i) && hasNext(i) && charAt(i - 1) == charAt(i + 1) && charAt(i - 1) != charAt(i);
  };

  for (std::size_t i = 0; i < n; ++i) {
    if (written[i] < 0) continue;
    const std::string letters = PinyinLetters(readings[i].CurPinyin);
    if (charAt(i) == kYi && letters == "yi") {
      if (betweenEqual(i)) {
        tones[i] = 0;
      } else if (!hasNext(i)) {
        tones[i] = 1;
      } else if (hasPrev(i) && (charAt(i - 1) == kDi || charAt(i - 1) == kShi || IsDigitChar(charAt(i - 1)))) {
        tones[i] = 1;
      } else if (IsDigitChar(charAt(i + 1))) {
        tones[i] = 1;
      } else if (hasPrev(i) && EndsWordWithYi(charAt(i - 1)) && !IsPlaceValue(charAt(i + 1))) {
        tones[i] = 1;
      } else {
        const int next = written[i + 1];
        tones[i] = (next == 4 || next == 0) ? 2 : 4;
      }
    } else if (charAt(i) == kBu && letters == "bu") {
      if (betweenEqual(i)) {
        tones[i] = 0;
      } else {
        tones[i] = hasNext(i) && written[i + 1] == 4 ? 2 : 4;
      }
    }
  }

  // Third tones, on the tones as the tables give them: a run of them ends at
  // a syllable of another tone or without a reading, and all but its last
  // are said rising.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (written[i] == 3 && written[i + 1] == 3 && tones[i] == 3) tones[i] = 2;
  }
  return tones;
}

ToneContour SpokenContour(std::span<const int> spokenTones, std::size_t i) {
  ToneContour c;
  if (i >= spokenTones.size()) return c;
  const bool beforeAnother = i + 1 < spokenTones.size() && spokenTones[i + 1] >= 0;
  switch (spokenTones[i]) {
    case 1: c.levels = {5, 5, 5}; c.points = 2; break;
    case 2: c.levels = {3, 5, 5}; c.points = 2; break;
    case 3:
      if (beforeAnother) {
        c.levels = {2, 1, 1};
        c.points = 2;
      } else {
        c.levels = {2, 1, 4};
        c.points = 3;
      }
      break;
    case 4: c.levels = {5, 1, 1}; c.points = 2; break;
    case 0: {
      const int before = i > 0 ? spokenTones[i - 1] : -1;
      const double level = before == 1 ? 2 : before == 2 ? 3 : before == 3 ? 4 : before == 4 ? 1 : 3;
      c.levels = {level, level, level};
      c.points = 2;
      c.neutral = true;
      break;
    }
    default: break;
  }
  return c;
}

std::vector<ReadingResult> WithSpokenTones(std::span<const ReadingResult> readings) {
  const std::vector<int> tones = SpokenTones(readings);
  std::vector<ReadingResult> out(readings.begin(), readings.end());
  for (std::size_t k = 0; k < out.size() && k < tones.size(); ++k) {
    if (out[k].CurTone >= 0 && tones[k] >= 0) out[k].CurTone = tones[k];
  }
  return out;
}

}  // namespace tonestaff
