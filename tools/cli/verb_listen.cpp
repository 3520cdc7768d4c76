// SPDX-License-Identifier: GPL-3.0-or-later
// listen FILE.wav --expect TEXT: which tone each spoken syllable had.
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/wav.h"
#include "cli/common.h"
#include "cli/verbs.h"
#include "engine/cp950.h"
#include "engine/judge.h"
#include "engine/line_reading.h"
#include "engine/refine.h"
#include "engine/pitch.h"
#include "engine/spoken.h"
#include "engine/text.h"

namespace tonestaff::cli {

namespace {

struct ExpectedSyllable {
  std::string ch;  // UTF-8
  int tone = 0;    // 1..4, 0 neutral
};

// The characters of the text that have a reading, with the tone each is
// said with (一, 不 and third tones change before others); characters
// without a reading are not spoken.
std::vector<ExpectedSyllable> ExpectedTones(const std::string& utf8, const Tables& tables, const Refiner* refiner) {
  const Cp950Result big5 = Utf8ToCp950(utf8);
  const std::vector<CharReading> line = ReadLine(tables, KeepDoubleByte(TrimControl(big5.big5)), refiner);
  std::vector<ReadingResult> readings;
  for (const CharReading& r : line) readings.push_back(r.reading);
  const std::vector<int> spoken = SpokenTones(readings);
  std::vector<ExpectedSyllable> out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (spoken[i] < 0) continue;
    out.push_back({Cp950ToUtf8(line[i].ch), spoken[i]});
  }
  return out;
}

VoiceRange ReadVoice(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return VoiceRangeFromJson(text.str());
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

int Listen(const Invocation& inv) {
  if (inv.operands.size() != 1) throw UsageError("listen takes one sound file");
  const auto expect = inv.Value("--expect");
  if (!expect) throw UsageError("listen needs --expect TEXT");
  const std::vector<ExpectedSyllable> syllables = ExpectedTones(*expect, TablesOf(inv), RefinerOf(inv));
  if (syllables.empty()) throw UsageError("--expect has no character with a reading");
  std::optional<VoiceRange> range;
  if (const auto voice = inv.Value("--voice")) range = ReadVoice(*voice);

  std::vector<int> tones;
  for (const auto& s : syllables) tones.push_back(s.tone);
  const auto heard = JudgeTones(TrackPitch(ReadSoundForPitch(inv.operands[0])), tones, range);

  if (inv.Flag("--json")) {
    nlohmann::json array = nlohmann::json::array();
    for (std::size_t i = 0; i < heard.size(); ++i) {
      const HeardSyllable& h = heard[i];
      array.push_back({{"char", syllables[i].ch},
                       {"expected", h.expected},
                       {"heard", h.heard},
                       {"right", h.right},
                       {"start_s", std::round(h.startS * 100) / 100},
                       {"end_s", std::round(h.endS * 100) / 100},
                       {"verdict", h.verdict}});
    }
    Print(array.dump() + "\n");
    return 0;
  }
  std::string out;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const HeardSyllable& h = heard[i];
    out += syllables[i].ch + '\t' + std::to_string(h.expected) + '\t' + std::to_string(h.heard) + '\t' +
           (h.right ? "right" : "wrong") + '\t' + h.verdict + '\n';
  }
  Print(out);
  return 0;
}

}  // namespace

const Verb& ListenVerb() {
  static const Verb verb{
      "listen",
      "listen [OPTIONS] FILE.wav --expect TEXT",
      "                         Judge the tones of FILE.wav, a recording of TEXT said\n"
      "                         aloud: one line per character with a reading,\n"
      "                         tab-separated: character, expected tone, heard tone\n"
      "                         (0 for a neutral tone heard as one, or no pitch),\n"
      "                         right or wrong, and a short verdict.\n",
      {{"--expect", "TEXT", "The text that was said."},
       {"--voice", "VOICE.json", "The speaker's range from calibrate."},
       {"--json", "", "One JSON array, one object per syllable:\n"
                      "                         char, expected, heard, right, start_s, end_s, verdict."}},
      &Listen};
  return verb;
}

}  // namespace tonestaff::cli
