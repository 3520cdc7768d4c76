// SPDX-License-Identifier: GPL-3.0-or-later
// Readings for whole lines of UTF-8 text: one token per code point, found by
// the same walk the window uses, but over the whole line with no slot limit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/line_reading.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"

namespace tonestaff {

class Refiner;

// How a reading is written: pinyin and tone digit ("hang2", "nv3", 5 for the
// neutral tone), pinyin with tone marks ("háng", "nǚ"), or Zhuyin ("ㄏㄤˊ").
enum class Spelling { kDigits, kMarks, kZhuyin };

// The token of one reading; "-" when there is no reading.
std::string ReadingToken(const ReadingResult& r, Spelling spelling);
inline std::string ReadingToken(const ReadingResult& r, bool marks) {
  return ReadingToken(r, marks ? Spelling::kMarks : Spelling::kDigits);
}

class LineAnnotator {
 public:
  // With spoken, each tone is the one said in running speech (SpokenTones)
  // rather than the one the tables give.
  LineAnnotator(const Tables& tables, Spelling spelling, bool spoken = false)
      : tables_(tables), spelling_(spelling), spoken_(spoken) {}
  LineAnnotator(const Tables& tables, bool marks, bool spoken = false)
      : LineAnnotator(tables, marks ? Spelling::kMarks : Spelling::kDigits, spoken) {}

  // The stage after the walk (user's words, context rules); none by default.
  void SetRefiner(const Refiner* refiner) { refiner_ = refiner; }

  // Receives the tokens of a line in pieces, in order.
  using Writer = std::function<void(std::string_view)>;

  // Space-separated tokens, one per code point. Runs of characters that have
  // a double-byte Big5 form are walked together; any other code point is "-"
  // and ends a run. Throws EncodingError, before anything is written, when the
  // line is not valid UTF-8. Tokens go to `write` as they are made, so that a
  // line of any length needs no more than its own Big5 form besides.
  void AnnotateLine(std::string_view utf8, const Writer& write);
  // The same tokens in one string.
  std::string AnnotateLine(std::string_view utf8);

 private:
  static constexpr std::uint16_t kNoCode = 1;
  // The double-byte Big5 code of a code point, or kNoCode.
  std::uint16_t DoubleByteCode(char32_t cp);

  const Tables& tables_;
  Spelling spelling_;
  bool spoken_;
  const Refiner* refiner_ = nullptr;
  std::vector<CharReading> pending_;  // a run's readings waiting for the stage
  std::vector<std::size_t> candidates_;  // a run's characters the stage has anything for
  std::vector<std::uint16_t> bmp_;  // code point -> Big5 code, filled as met
};

}  // namespace tonestaff
