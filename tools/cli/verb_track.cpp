// SPDX-License-Identifier: GPL-3.0-or-later
// track FILE.wav: the pitch of a recording, one line per 10 ms frame.
#include <cstdio>
#include <iostream>
#include <string>

#include "sound/sound_file.h"
#include "cli/common.h"
#include "cli/verbs.h"
#include "engine/listening/pitch.h"

namespace tonestaff::cli {

namespace {

int Track(const Invocation& inv) {
  // Exactly one operand is accepted; none or two or more raise a usage error before any file is
  // opened.
  if (inv.operands.size() != 1) throw UsageError("track takes one sound file");
  // Per the help text, any sample rate is accepted and the channels are mixed, so TrackPitch
  // receives one sequence of float samples.
  const std::vector<float> samples = sound::ReadSoundForPitch(inv.operands[0]);
  std::string out;
  char line[64];
  for (const PitchFrame& f : TrackPitch(samples)) {
    // Time is printed to hundredths of a second and F0 to tenths. For example, a frame at 0.35 s
    // voiced at 220 Hz prints 0.35, a tab, 220.0.
    std::snprintf(line, sizeof line, "%.2f\t%.1f\n", f.timeS, f.f0Hz);
    out += line;
  }
  // Every frame's line is collected first and printed once at the end.
  Print(out);
  return 0;
}

}  // namespace

const Verb& TrackVerb() {
  static const Verb verb{
      "track",
      "track [OPTIONS] FILE.wav",
      "                         Print the pitch of the voice in FILE.wav (any sample\n"
      "                         rate; channels are mixed), one line per 10 ms frame:\n"
      "                           TIME_S<TAB>F0_HZ\n"
      "                         with F0 0 where the frame is silent or unvoiced.\n",
      {},
      &Track,
      0};
  return verb;
}

}  // namespace tonestaff::cli
