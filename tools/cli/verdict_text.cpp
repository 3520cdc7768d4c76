// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/verdict_text.h"

#include <array>

namespace tonestaff::cli {

// The checks run in order: no voice first, then a right tone, and only then the heard tone
// followed by the fixes joined by " and ".
std::string VerdictText(const HeardSyllable& h) {
  if (!h.voiced) return "no voice heard";
  // An expected tone of 0 is named "neutral tone"; tones 1 to 4 are named by their number.
  if (h.right) return h.expected == 0 ? "neutral tone" : "tone " + std::to_string(h.expected);
  // Word i describes bit i of h.fixes. The array size is kToneFixCount, so every bit the loop
  // tests has a word.
  static constexpr std::array<const char*, kToneFixCount> kWords = {
      "start higher",         "start lower",      "rise from the start", "rise more",
      "fall further",         "fall from the top", "stay level",          "go lower",
      "dip, then rise",       "make it shorter",  "say it lower",        "say it higher",
      "say the syllable"};
  std::string fixes;
  for (int i = 0; i < kToneFixCount; ++i) {
    // The fixes are listed in bit order, whatever order the judge found them in. For example,
    // fixes = 0b101 gives "start higher and rise from the start".
    if (!(h.fixes & (1u << i))) continue;
    fixes += (fixes.empty() ? "" : " and ") + std::string(kWords[i]);
  }
  const std::string heard = h.heard == 0 ? "heard no tone" : "heard tone " + std::to_string(h.heard);
  // A heard tone of 0 reads "heard no tone". With no fix bits set, only the heard part is
  // returned, with no colon.
  return fixes.empty() ? heard : heard + ": " + fixes;
}

std::string CalibrationRefusalText(const CalibrationCheck& check) {
  using R = CalibrationCheck::Refusal;
  std::string heard;
  // Each heard tone is prefixed with a space and a 0 prints as "?". So {1, 0, 3, 4} becomes " 1 ?
  // 3 4", which follows "heard tones" in the kShapes message.
  for (int t : check.heard) heard += ' ' + (t == 0 ? std::string("?") : std::to_string(t));
  switch (check.refusal) {
    // kNone gives an empty string; the return after the switch gives the same for any value
    // outside the cases.
    case R::kNone: return "";
    case R::kNoVoice: return "no voice heard: check the microphone";
    case R::kTooLong: return "the recording holds far more voice than four syllables: say only the four";
    case R::kSyllables: return "four syllables in tones 1, 2, 3, 4 were not found";
    case R::kShapes:
      return "the four syllables did not sound like four distinct tones (heard tones" + heard +
             "): say them again, clearly";
    case R::kNarrow: return "the voice range is too narrow for four tones: say them again, high to low";
  }
  return "";
}

}  // namespace tonestaff::cli
