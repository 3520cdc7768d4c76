// SPDX-License-Identifier: GPL-3.0-or-later
// listen FILE.wav --expect TEXT: which tone each spoken syllable had.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sound/sound_file.h"
#include "cli/common.h"
#include "cli/verbs.h"
#include "cli/verdict_text.h"
#include "engine/text/atomic_file.h"
#include "engine/text/cp950.h"
#include "engine/listening/judge.h"
#include "engine/reading/line_session.h"
#include "engine/listening/recording_analysis.h"
#include "engine/listening/voice_file.h"
#include "engine/reading/refine.h"
#include "engine/text/text.h"

namespace tonestaff::cli {

namespace {

// The characters of the text that have a reading, with the tone each is
// said with in the whole text (一, 不 and third tones change before others);
// characters without a reading are not spoken.
PageExpectation ExpectedTones(const std::string& utf8, const Tables& tables, const Refiner* refiner) {
  // The text is converted to Big5; the result's dropped count is not looked at here, so characters
  // without a Big5 form are simply not expected. Control characters are trimmed and only
  // double-byte characters kept before the session reads the line with the refiner, so its
  // expectation covers what the reading engine sees.
  const Cp950Result big5 = Utf8ToCp950(utf8);
  LineSession session(tables);
  session.SetRefiner(refiner);
  session.SetLine(KeepDoubleByte(TrimControl(big5.big5)));
  return session.LineExpectation();
}

// ReadVoiceFile gives an empty optional when it has no file, and that case is reported as a
// missing file.
VoiceFile ReadVoice(const std::string& path) {
  const auto file = ReadVoiceFile(path);
  if (!file) throw std::runtime_error("cannot open " + path + ": no such file");
  return *file;
}

// "3", "2405": one digit per syllable, 0 or 5 for the neutral tone.
std::vector<int> TonesFromDigits(const std::string& digits) {
  // '5' becomes 0, so the neutral tone is always 0 afterwards: "2405" gives {2, 4, 0, 0}. An empty
  // string is a usage error as well.
  std::vector<int> tones;
  for (char c : digits) {
    if (c < '0' || c > '5') throw UsageError("--tones takes digits 0-5, one per syllable");
    tones.push_back(c == '5' ? 0 : c - '0');
  }
  if (tones.empty()) throw UsageError("--tones takes digits 0-5, one per syllable");
  return tones;
}

// The classifier's inputs of every syllable: FILE, index, expected tone,
// then the features, tab-separated (the training script reads these).
std::string FeatureLines(const std::string& file, const std::vector<int>& tones,
                         const std::optional<SpeakerRange>& range) {
  // rows runs parallel to tones; an empty row is skipped, so the printed index still names the
  // syllable's position. A line looks like "a.wav<TAB>2<TAB>4<TAB>..." with each feature in %.4g.
  const auto rows = ToneFeatureRows(TrackPitch(sound::ReadSoundForPitch(file)), tones, range);
  std::string out;
  char number[32];
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].empty()) continue;
    out += file + '\t' + std::to_string(i) + '\t' + std::to_string(tones[i]);
    for (double v : rows[i]) {
      std::snprintf(number, sizeof number, "\t%.4g", v);
      out += number;
    }
    out += '\n';
  }
  return out;
}

int Listen(const Invocation& inv) {
  // The voice file is read before the mode is chosen, so batch, feature and judged runs all use
  // the same range.
  std::optional<VoiceFile> voice;
  if (const auto path = inv.Value("--voice")) voice = ReadVoice(*path);
  std::optional<SpeakerRange> range;
  if (voice) range = RangeToUse(*voice);

  // --batch LIST: one "FILE<TAB>TONES" per line, features only.
  if (const auto list = inv.Value("--batch")) {
    // In batch mode the operands are not used. A line without a tab is skipped silently; a line
    // that fails is reported on standard error and the batch goes on, and the status is 0 either
    // way.
    std::ifstream in(*list);
    if (!in) throw std::runtime_error("cannot open " + *list);
    std::string line;
    while (std::getline(in, line)) {
      const auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      try {
        Print(FeatureLines(line.substr(0, tab), TonesFromDigits(line.substr(tab + 1)), range));
      } catch (const std::exception& e) {
        std::cerr << "tonestaff-cli: " << line.substr(0, tab) << ": " << e.what() << '\n';
      }
    }
    return 0;
  }

  // Every mode below needs exactly one sound file.
  if (inv.operands.size() != 1) throw UsageError("listen takes one sound file");
  std::vector<std::string> chars;
  std::vector<int> tones;
  // --tones wins over --expect when both are given; the digits then stand as the characters, so
  // "2405" prints the labels "2", "4", "0", "0".
  if (const auto digits = inv.Value("--tones")) {
    tones = TonesFromDigits(*digits);
    for (int t : tones) chars.push_back(std::to_string(t));
  } else {
    const auto expect = inv.Value("--expect");
    if (!expect) throw UsageError("listen needs --expect TEXT or --tones DIGITS");
    // Each expected syllable's Big5 character goes back to UTF-8 for output, paired by index with
    // its tone.
    for (const auto& s : ExpectedTones(*expect, TablesOf(inv), RefinerOf(inv)).syllables) {
      chars.push_back(Cp950ToUtf8(s.ch));
      tones.push_back(s.tone);
    }
    if (tones.empty()) throw UsageError("--expect has no character with a reading");
  }
  // --features prints the classifier inputs and stops before any judging.
  if (inv.Flag("--features")) {
    Print(FeatureLines(inv.operands[0], tones, range));
    return 0;
  }

  const RecordingAnalysis analysis = AnalyseRecording(sound::ReadSoundForPitch(inv.operands[0]), tones, range, false);
  // Silence ends the run with status 1 and no output; too much voice is only a warning and the
  // syllables are still judged.
  switch (analysis.problem) {
    case RecordingProblem::kNoVoice:
      std::cerr << "tonestaff-cli: " << inv.operands[0] << ": no voice heard: check the microphone\n";
      return 1;
    case RecordingProblem::kTooLong:
      std::cerr << "tonestaff-cli: " << inv.operands[0] << ": warning: far more voice than "
                << tones.size() << " syllables need; the syllables may be misplaced\n";
      break;
    case RecordingProblem::kNone:
      break;
  }
  const auto& heard = analysis.heard;
  // --learn needs --voice, so the --voice value dereferenced below is present.
  if (inv.Flag("--learn")) {
    if (!voice) throw UsageError("--learn needs --voice VOICE.json");
    LearnFromRecording(*inv.Value("--voice"), analysis);
  }

  // chars and heard are read by the same index. Times are rounded to hundredths of a second: 1.234
  // becomes 1.23.
  if (inv.Flag("--json")) {
    nlohmann::json array = nlohmann::json::array();
    for (std::size_t i = 0; i < heard.size(); ++i) {
      const HeardSyllable& h = heard[i];
      array.push_back({{"char", chars[i]},
                       {"expected", h.expected},
                       {"heard", h.heard},
                       {"right", h.right},
                       {"start_s", std::round(h.startS * 100) / 100},
                       {"end_s", std::round(h.endS * 100) / 100},
                       {"verdict", VerdictText(h)}});
    }
    Print(array.dump() + "\n");
    return 0;
  }
  // Without --json each syllable prints as a tab-separated line: character, expected tone, heard
  // tone, right or wrong, verdict.
  std::string out;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const HeardSyllable& h = heard[i];
    out += chars[i] + '\t' + std::to_string(h.expected) + '\t' + std::to_string(h.heard) + '\t' +
           (h.right ? "right" : "wrong") + '\t' + VerdictText(h) + '\n';
  }
  Print(out);
  return 0;
}

}  // namespace

const Verb& ListenVerb() {
  // No common mask is given, so this verb takes every common option.
  static const Verb verb{
      "listen",
      "listen [OPTIONS] FILE.wav --expect TEXT|--tones DIGITS",
      "                         Judge the tones of FILE.wav, a recording of TEXT said\n"
      "                         aloud: one line per character with a reading,\n"
      "                         tab-separated: character, expected tone, heard tone\n"
      "                         (0 for a neutral tone heard as one, or no pitch),\n"
      "                         right or wrong, and a short verdict.\n",
      {{"--expect", "TEXT", "The text that was said."},
       {"--tones", "DIGITS", "The tones said, one digit per syllable (0 or 5: neutral),\n"
                             "                         in place of --expect."},
       {"--voice", "VOICE.json", "The speaker's range from calibrate."},
       {"--learn", "", "Learn the speaker's range from this recording too,\n"
                       "                         kept in VOICE.json beside the calibration."},
       {"--features", "", "Print the judge's inputs per syllable instead (for\n"
                          "                         scripts/train-judge.py): FILE, index, expected, features."},
       {"--batch", "LIST", "Features of many recordings: LIST has FILE<TAB>DIGITS lines."},
       {"--json", "", "One JSON array, one object per syllable:\n"
                      "                         char, expected, heard, right, start_s, end_s, verdict."}},
      &Listen};
  return verb;
}

}  // namespace tonestaff::cli
