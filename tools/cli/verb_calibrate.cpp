// SPDX-License-Identifier: GPL-3.0-or-later
// calibrate FILE.wav... -o VOICE.json: the speaker's pitch range from four
// syllables (or words) in tones 1, 2, 3, 4, checked before it is kept.
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/sound_file.h"
#include "cli/common.h"
#include "cli/verbs.h"
#include "cli/verdict_text.h"
#include "engine/listening/judge.h"
#include "engine/listening/pitch.h"
#include "engine/listening/voice_file.h"

namespace tonestaff::cli {

namespace {

// "1234" or "11 2 3 44": the tones said, one group per file.
std::vector<std::vector<int>> TonesPerFile(const std::string& text, std::size_t files) {
  // Parsing starts with one empty group. A space or comma opens a new group only when the current
  // one already holds digits, so runs of separators never make empty groups: "11 2, 3 44" gives
  // {1,1} {2} {3} {4,4}.
  std::vector<std::vector<int>> groups(1);
  for (char c : text) {
    if (c == ' ' || c == ',') {
      if (!groups.back().empty()) groups.emplace_back();
      continue;
    }
    // Only '1' to '4' are accepted; '0', '5' or any other character is a usage error.
    if (c < '1' || c > '4') throw UsageError("--tones takes digits 1-4");
    groups.back().push_back(c - '0');
  }
  // Drops the empty group left by a trailing separator or by empty text; empty text therefore
  // yields no groups and fails the count check below.
  if (groups.back().empty()) groups.pop_back();
  // One group for one file; one digit per file when the files are four.
  if (files > 1 && groups.size() == 1 && groups[0].size() == files) {
    std::vector<std::vector<int>> each;
    for (int t : groups[0]) each.push_back({t});
    return each;
  }
  // Otherwise groups and files must match one to one; "11 22" with three files is a usage error.
  if (groups.size() != files) throw UsageError("--tones needs one group of digits per file");
  return groups;
}

int CalibrateCommand(const Invocation& inv) {
  if (inv.operands.empty()) throw UsageError("calibrate takes one or more sound files");
  const auto output = inv.Value("-o");
  if (!output) throw UsageError("calibrate needs -o VOICE.json");
  // The tones are checked before any sound file is read, so a bad --tones fails without touching
  // the files.
  const std::vector<std::vector<int>> tones = TonesPerFile(inv.Value("--tones").value_or("1234"), inv.operands.size());
  std::vector<std::vector<PitchFrame>> takes;
  // Files are tracked in operand order, so takes[i] pairs with tones[i] in CheckCalibration.
  for (const auto& file : inv.operands) takes.push_back(TrackPitch(sound::ReadSoundForPitch(file)));
  const CalibrationCheck check = CheckCalibration(takes, tones);
  std::optional<SpeakerRange> range = check.range;
  // check.range is used when the check accepted the take; only with --no-check does the unchecked
  // candidate stand in, and with neither the take is refused.
  if (!range && inv.Flag("--no-check") && check.candidate) range = check.candidate;
  // The refusal names only the first file, even when several were given.
  if (!range) throw std::runtime_error(inv.operands[0] + ": " + CalibrationRefusalText(check));
  WriteVoiceFile(*output, *range);
  char line[96];
  // The range is printed with one decimal, e.g. "voice range 82.0 Hz to 131.0 Hz"; snprintf cuts
  // the text at the 96-byte buffer rather than overrunning it.
  std::snprintf(line, sizeof line, "voice range %.1f Hz to %.1f Hz\n", range->lowHz, range->highHz);
  Print(line);
  return 0;
}

}  // namespace

const Verb& CalibrateVerb() {
  // The final 0 gives this verb none of the common options.
  static const Verb verb{
      "calibrate",
      "calibrate [OPTIONS] FILE.wav... -o VOICE.json",
      "                         The files hold one speaker saying four syllables in\n"
      "                         tones 1, 2, 3, 4 in that order (媽 麻 馬 罵), in one\n"
      "                         file or one file each; or words whose tones are given\n"
      "                         with --tones. The take is refused, saying what was\n"
      "                         heard, unless the four tones sound distinct over a\n"
      "                         plausible range. Writes the speaker's pitch range to\n"
      "                         VOICE.json for listen --voice:\n"
      "                           {\"low_hz\": 82.0, \"high_hz\": 131.0}\n",
      {{"-o", "VOICE.json", "The voice file to write."},
       {"--tones", "DIGITS", "The tones said (default 1234), e.g. \"11 22 33 44\" for\n"
                             "                         four two-syllable words, one group per file."},
       {"--no-check", "", "Keep the range even when the tones do not sound distinct\n"
                          "                         (for scripts that know the take is right)."}},
      &CalibrateCommand,
      0};
  return verb;
}

}  // namespace tonestaff::cli
