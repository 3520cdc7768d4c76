// SPDX-License-Identifier: GPL-3.0-or-later
// calibrate FILE.wav -o VOICE.json: the speaker's pitch range from 媽 麻 馬 罵.
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "audio/wav.h"
#include "cli/common.h"
#include "cli/verbs.h"
#include "engine/atomic_file.h"
#include "engine/judge.h"
#include "engine/pitch.h"

namespace tonestaff::cli {

namespace {

int CalibrateCommand(const Invocation& inv) {
  if (inv.operands.size() != 1) throw UsageError("calibrate takes one sound file");
  const auto output = inv.Value("-o");
  if (!output) throw UsageError("calibrate needs -o VOICE.json");
  const auto range = Calibrate(TrackPitch(ReadSoundForPitch(inv.operands[0])));
  if (!range) {
    throw std::runtime_error(inv.operands[0] +
                             ": four syllables (ma1 ma2 ma3 ma4) with a clear pitch range were not found");
  }
  ReplaceFile(*output, [&](std::ostream& out) { out << VoiceRangeToJson(*range); });
  char line[96];
  std::snprintf(line, sizeof line, "voice range %.1f Hz to %.1f Hz\n", range->lowHz, range->highHz);
  Print(line);
  return 0;
}

}  // namespace

const Verb& CalibrateVerb() {
  static const Verb verb{
      "calibrate",
      "calibrate [OPTIONS] FILE.wav -o VOICE.json",
      "                         FILE.wav holds one speaker saying 媽 麻 馬 罵 (ma1 ma2\n"
      "                         ma3 ma4) in that order with short pauses. Writes the\n"
      "                         speaker's pitch range to VOICE.json for listen --voice:\n"
      "                           {\"low_hz\": 82.0, \"high_hz\": 131.0}\n",
      {{"-o", "VOICE.json", "The voice file to write."}},
      &CalibrateCommand};
  return verb;
}

}  // namespace tonestaff::cli
