/*
 * Implements three command-line verbs that take a WAV recording: printing its pitch track, saving
 * a calibrated voice range as JSON, and judging spoken tones against expected text. Each verb
 * loads samples with ReadSoundForPitch and runs TrackPitch on them. Calibrate passes the frames to
 * Calibrate, while listen passes them to JudgeTones along with tones derived from the annotated
 * text and an optional saved range. Failures are thrown as runtime_error, and every verb returns 0
 * when it finishes.
 */
#include "voice/voice_verbs.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/wav.h"
#include "engine/annotate.h"
#include "engine/judge.h"
#include "engine/pitch.h"

namespace tonestaff::cli {
namespace {

struct ExpectedSyllable {
  std::string ch;  // UTF-8
  int tone = 0;    // 1..4, 0 neutral
};

// Characters of the text with the tone each is spoken with. Characters
// without a reading (punctuation, Latin letters) are not spoken and left out.
std::vector<ExpectedSyllable> ExpectedTones(const std::string& utf8, const Tables& tables) {
  // The annotator's output is read as whitespace-separated tokens, walked in step with the code
  // points of the input text.
  LineAnnotator annotator(tables, false);
  std::istringstream tokens(annotator.AnnotateLine(utf8));
  std::vector<ExpectedSyllable> out;
  std::size_t pos = 0;
  std::string token;
  while (tokens >> token) {
    // One token per code point; take the code point's bytes.
    std::size_t len = 1;
    // The lead byte gives the code point's length: 0xE5, for example, gives 3 bytes, and any byte
    // below 0xC0 counts as one.
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    if (lead >= 0xF0) len = 4;
    else if (lead >= 0xE0) len = 3;
    else if (lead >= 0xC0) len = 2;
    const std::string ch = utf8.substr(pos, len);
    // The position advances even for skipped tokens, which keeps later tokens aligned with their
    // characters.
    pos += len;
    if (token == "-" || token.empty()) continue;
    // A reading ends in its tone digit, so "ma3" gives tone 3, and 5 maps to neutral 0.
    const char digit = token.back();
    if (digit < '1' || digit > '5') continue;
    out.push_back({ch, digit == '5' ? 0 : digit - '0'});
  }
  return out;
}

// Reads the whole file in binary mode, throwing if it cannot be opened.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int TrackVerb(const std::string& wav, std::ostream& out) {
  const std::vector<float> samples = ReadSoundForPitch(wav);
  std::string text;
  char line[64];
  for (const PitchFrame& f : TrackPitch(samples)) {
    std::snprintf(line, sizeof line, "%.2f\t%.1f\n", f.timeS, f.f0Hz);
    text += line;
  }
  out << text;
  return 0;
}

int CalibrateVerb(const std::string& wav, const std::string& voicePath, std::ostream& out) {
  const std::vector<float> samples = ReadSoundForPitch(wav);
  const auto range = Calibrate(TrackPitch(samples));
  if (!range) throw std::runtime_error(wav + ": four syllables with a clear pitch range were not found");
  std::ofstream file(voicePath, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot write " + voicePath);
  file << VoiceRangeToJson(*range);
  // The check after close catches write errors that only surface when buffered data is flushed.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + voicePath);
  char line[96];
  std::snprintf(line, sizeof line, "voice range %.1f Hz to %.1f Hz\n", range->lowHz, range->highHz);
  out << line;
  return 0;
}

int ListenVerb(const std::string& wav, const std::string& expectUtf8, const Tables& tables,
               const std::optional<std::string>& voicePath, bool json, std::ostream& out) {
  const std::vector<ExpectedSyllable> syllables = ExpectedTones(expectUtf8, tables);
  if (syllables.empty()) throw std::runtime_error("--expect has no character with a reading");
  std::optional<VoiceRange> range;
  if (voicePath) {
    try {
      range = VoiceRangeFromJson(ReadFile(*voicePath));
    } catch (const std::exception& e) {
      // Prefixes read or parse errors with the path, so the user sees which voice file failed.
      throw std::runtime_error(*voicePath + ": " + e.what());
    }
  }
  const std::vector<float> samples = ReadSoundForPitch(wav);
  std::vector<int> tones;
  for (const auto& s : syllables) tones.push_back(s.tone);
  const auto heard = JudgeTones(TrackPitch(samples), tones, range);
  if (json) {
    nlohmann::json array = nlohmann::json::array();
    // Each judged syllable is paired with the expected character at the same index.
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
    out << array.dump() << "\n";
    return 0;
  }
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const HeardSyllable& h = heard[i];
    out << syllables[i].ch << '\t' << h.expected << '\t' << h.heard << '\t' << (h.right ? "right" : "wrong")
        << '\t' << h.verdict << '\n';
  }
  return 0;
}

}  // namespace tonestaff::cli
