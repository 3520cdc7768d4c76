// SPDX-License-Identifier: GPL-3.0-or-later
// The pitch of what `tonestaff-cli say` writes, tracked by Praat: every
// syllable must carry the contour of its spoken tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << command;
  return out;
}

struct Frame {
  double t, hz;
};

struct Timed {
  double start, end;
  std::string syllable;  // "ni2"
};

struct ContourCase {
  const char* name;
  const char* text;
  const char* flags;     // --hum, --voice
  double low, high;      // the voice range the flags select
  const char* expected;  // the spoken syllables, space-separated
};

// A pitch on Chao's scale of the voice: 1 at low, 5 at high.
double Level(double hz, double low, double high) { return 1 + 4 * std::log(hz / low) / std::log(high / low); }
double Semitones(double from, double to) { return 12 * std::log2(to / from); }

class SayContour : public ::testing::TestWithParam<ContourCase> {};

TEST_P(SayContour, EverySyllableHasItsTone) {
  const ContourCase& c = GetParam();
  tonestaff::testing::TempDir dir;
  const std::string wav = (dir.path() / "say.wav").string();
  const std::string timings =
      Output(std::string(CLI_PATH) + " say " + c.flags + " --timings -o " + wav + " -- " + c.text);
  std::vector<Timed> syllables;
  std::istringstream tin(timings);
  for (Timed s; tin >> s.start >> s.end >> s.syllable;) syllables.push_back(s);
  std::string said;
  for (const auto& s : syllables) said += (said.empty() ? "" : " ") + s.syllable;
  ASSERT_EQ(said, c.expected);

  std::vector<Frame> frames;
  std::istringstream pin(Output("praat --run " PITCH_SCRIPT " " + wav + " 60 450"));
  for (Frame f; pin >> f.t >> f.hz;) frames.push_back(f);
  ASSERT_FALSE(frames.empty());

  int previousTone = -1;
  for (const Timed& s : syllables) {
    const int tone = s.syllable.back() - '0';
    std::vector<double> hz;
    for (const Frame& f : frames) {
      if (f.t >= s.start && f.t < s.end && f.hz > 0) hz.push_back(f.hz);
    }
    SCOPED_TRACE(std::string(c.text) + " " + s.syllable);
    ASSERT_GE(hz.size(), 5u) << "too little voice";
    // The edges of a syllable belong to the voice's glide between syllables.
    const std::size_t trim = hz.size() / 10;
    const std::vector<double> core(hz.begin() + static_cast<long>(trim), hz.end() - static_cast<long>(trim));
    auto mean = [](auto from, auto to) {
      double sum = 0;
      for (auto it = from; it != to; ++it) sum += *it;
      return sum / static_cast<double>(to - from);
    };
    const double first = mean(core.begin(), core.begin() + 3);
    const double last = mean(core.end() - 3, core.end());
    double lowest = core.front(), highest = core.front();
    for (double v : core) {
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    const double firstLevel = Level(first, c.low, c.high), lastLevel = Level(last, c.low, c.high);
    const double lowLevel = Level(lowest, c.low, c.high), highLevel = Level(highest, c.low, c.high);
    switch (tone) {
      case 1:  // high and level
        EXPECT_GE(lowLevel, 4.0);
        EXPECT_LT(std::abs(Semitones(first, last)), 2.0);
        break;
      case 2:  // rising from the middle to the top
        EXPECT_GE(Semitones(first, last), 5.0);
        EXPECT_LE(firstLevel, 3.7);
        EXPECT_GE(lastLevel, 4.3);
        break;
      case 3:  // low, with a rise back only at the end of a phrase
        EXPECT_LE(lowLevel, 1.7);
        EXPECT_LE(firstLevel, 2.7);
        // Before a pause (a gap in the timings) or at the end: 214.
        if (&s == &syllables.back() || (&s + 1)->start - s.end > 0.15) {
          EXPECT_GE(Semitones(lowest, last), 5.0);
        } else {
          EXPECT_LE(highLevel, 2.7);
        }
        break;
      case 4: {  // falling from the top to the bottom
        EXPECT_LE(Semitones(first, last), -5.0);
        EXPECT_GE(firstLevel, 4.3);
        EXPECT_LE(lastLevel, 1.7);
        // ... all the way: a fall squeezed into the start of the vowel
        // that then lies flat at the bottom is heard as a low tone.
        const auto bottom = std::count_if(core.begin(), core.end(), [&](double v) { return Level(v, c.low, c.high) <= 1.5; });
        EXPECT_LE(static_cast<double>(bottom) / static_cast<double>(core.size()), 0.5);
        break;
      }
      case 5: {  // short and level, pitched by the tone before
        const double expected = previousTone == 1 ? 2 : previousTone == 2 ? 3 : previousTone == 3 ? 4 : previousTone == 4 ? 1 : 3;
        EXPECT_NEAR(Level(mean(core.begin(), core.end()), c.low, c.high), expected, 0.6);
        EXPECT_LT(highLevel - lowLevel, 1.0);
        break;
      }
      default:
        ADD_FAILURE() << "unexpected tone";
    }
    previousTone = tone;
  }
  // A neutral syllable is shorter than the others of its line.
  for (std::size_t i = 0; i + 1 < syllables.size(); ++i) {
    if (syllables[i + 1].syllable.back() == '5') {
      EXPECT_LT(syllables[i + 1].end - syllables[i + 1].start, syllables[i].end - syllables[i].start)
          << syllables[i + 1].syllable;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Say, SayContour,
    ::testing::Values(
        ContourCase{"SpeechFirst", "媽", "", 100, 220, "ma1"},
        ContourCase{"SpeechSecond", "麻", "", 100, 220, "ma2"},
        ContourCase{"SpeechThird", "馬", "", 100, 220, "ma3"},
        ContourCase{"SpeechFourth", "罵", "", 100, 220, "ma4"},
        ContourCase{"SpeechThirdAndYi", "你好，一定", "", 100, 220, "ni2 hao3 yi2 ding4"},
        ContourCase{"SpeechYiAndBu", "一天不是", "", 100, 220, "yi4 tian1 bu2 shi4"},
        ContourCase{"SpeechThirdChainOrdinal", "展覽館第一", "", 100, 220, "zhan2 lan2 guan3 di4 yi1"},
        ContourCase{"SpeechNeutral", "他的書是的", "", 100, 220, "ta1 de5 shu1 shi4 de5"},
        ContourCase{"SpeechHighVoice", "你好一定", "--voice high", 140, 300, "ni2 hao3 yi2 ding4"},
        ContourCase{"SpeechHighFallIntoAGlide", "請在這裡", "--voice high", 140, 300, "qing3 zai4 zhe4 li3"},
        ContourCase{"SpeechHighNeutral", "我的書是的", "--voice high", 140, 300, "wo3 de5 shu1 shi4 de5"},
        ContourCase{"HumEachTone", "媽麻馬罵", "--hum", 100, 220, "ma1 ma2 ma3 ma4"},
        ContourCase{"HumThirdAlone", "馬", "--hum", 100, 220, "ma3"},
        ContourCase{"HumChanges", "你好一定不是展覽館", "--hum", 100, 220, "ni2 hao3 yi2 ding4 bu2 shi4 zhan2 lan2 guan3"},
        ContourCase{"HumNeutral", "他的書是的我的", "--hum", 100, 220, "ta1 de5 shu1 shi4 de5 wo3 de5"},
        ContourCase{"HumHighVoice", "媽麻馬罵", "--hum --voice high", 140, 300, "ma1 ma2 ma3 ma4"},
        ContourCase{"HumGivenRange", "一天不是", "--hum --voice 120:260", 120, 260, "yi4 tian1 bu2 shi4"}),
    [](const ::testing::TestParamInfo<ContourCase>& info) { return std::string(info.param.name); });

}  // namespace
