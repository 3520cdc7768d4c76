// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listening/judge.h"
#include "engine/listening/pitch_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tonestaff {
namespace {

// Pitch tracks built from Chao's tone letters: a syllable is a list of
// levels spread evenly over its duration, in a voice from 100 to 200 Hz.
constexpr SpeakerRange kVoice{100, 200};

double LevelHz(double level) { return LevelToHz(level, kVoice.lowHz, kVoice.highHz); }

struct Syl {
  std::vector<double> levels;  // e.g. {2, 1, 4} for 214
  double seconds = 0.3;
  double gapS = 0.15;          // silence after it; 0 joins it to the next
  double dipDb = 0;            // loudness dip at its end, for joined syllables
};

std::vector<PitchFrame> Track(const std::vector<Syl>& syllables) {
  std::vector<PitchFrame> out;
  auto push = [&](double f0, double db) { out.push_back({out.size() * kPitchStepS, f0, db}); };
  for (int i = 0; i < 15; ++i) push(0, -90);
  for (const Syl& s : syllables) {
    const int n = static_cast<int>(std::lround(s.seconds / kPitchStepS));
    for (int i = 0; i < n; ++i) {
      const double u = double(i) / (n - 1) * (s.levels.size() - 1);
      const std::size_t k = std::min(static_cast<std::size_t>(u), s.levels.size() - 2);
      const double level = s.levels.size() == 1 ? s.levels[0] : s.levels[k] + (u - k) * (s.levels[k + 1] - s.levels[k]);
      const bool edge = i < 3 || i >= n - 3;
      push(LevelHz(level), -20 - (edge ? s.dipDb : 0));
    }
    for (int i = 0; i < std::lround(s.gapS / kPitchStepS); ++i) push(0, -90);
  }
  for (int i = 0; i < 15; ++i) push(0, -90);
  return out;
}

struct ToneCase {
  const char* name;
  std::vector<double> levels;
  int expected;
  int heard;  // 0: no native tone has this shape; any tone but the expected one
};

TEST(JudgeTones, NamesTheToneOfEachChaoShape) {
  const std::vector<ToneCase> cases = {
      {"55 as tone 1", {5, 5}, 1, 1},
      {"35 as tone 2", {3, 5}, 2, 2},
      {"325 as tone 2 (initial dip)", {3, 2.4, 5}, 2, 2},
      {"214 as tone 3", {2, 1, 4}, 3, 3},
      {"21 as tone 3 (half third)", {2, 1, 1}, 3, 3},
      {"51 as tone 4", {5, 1}, 4, 4},
      {"tone 2 said as 214", {2, 1, 4}, 2, 3},
      {"tone 1 said falling", {5, 1}, 1, 4},
      {"tone 4 said level and low", {2, 2}, 4, 0},
      {"tone 1 said level and low", {1.8, 1.8}, 1, 0},
      {"tone 3 said high and level", {5, 5}, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int expected[] = {c.expected};
    const auto h = JudgeTones(Track({{c.levels}}), expected, kVoice);
    ASSERT_EQ(h.size(), 1u);
    if (c.heard != 0) {
      EXPECT_EQ(h[0].heard, c.heard);
    }
    EXPECT_EQ(h[0].right, c.heard == c.expected);
    EXPECT_NE(h[0].heard, c.heard == c.expected ? 0 : c.expected);
    EXPECT_TRUE(h[0].voiced);
  }
}

// A wrong tone says what was heard and what to change; a right one gets no
// complaint at all.
TEST(JudgeTones, WrongToneSaysWhatToChangeAndRightToneNothing) {
  const int expected[] = {2};
  const auto dipped = JudgeTones(Track({{{2, 1, 4}}}), expected, kVoice);
  EXPECT_EQ(dipped[0].heard, 3);
  EXPECT_TRUE(dipped[0].fixes & kRiseFromStart) << dipped[0].fixes;
  const auto flat = JudgeTones(Track({{{3.2, 3.4}}}), expected, kVoice);
  EXPECT_FALSE(flat[0].right);
  EXPECT_TRUE(flat[0].fixes & kRiseMore) << flat[0].fixes;
  const int four[] = {4};
  const auto shallow = JudgeTones(Track({{{3, 3.2}}}), four, kVoice);
  EXPECT_FALSE(shallow[0].right);
  EXPECT_TRUE(shallow[0].fixes & (kFallFurther | kFallFromTop)) << shallow[0].fixes;
  for (const auto& [levels, tone] : std::vector<std::pair<std::vector<double>, int>>{
           {{3, 5}, 2}, {{5, 5}, 1}, {{2, 1, 4}, 3}, {{5, 1}, 4}}) {
    const int e[] = {tone};
    const auto h = JudgeTones(Track({{levels}}), e, kVoice);
    EXPECT_TRUE(h[0].right) << tone;
    EXPECT_EQ(h[0].fixes, 0u) << tone;
  }
}

// A tone 3 rises back only at the end of a take; before another syllable
// natives say it low (21), so a learner is never told to rise there.
TEST(JudgeTones, OnlyAFinalToneThreeIsToldToRiseBack) {
  const int alone[] = {3};
  const auto final = JudgeTones(Track({{{5, 5}}}), alone, kVoice);
  ASSERT_FALSE(final[0].right);
  EXPECT_TRUE(final[0].fixes & kDipThenRise) << final[0].fixes;
  const int before[] = {3, 1};
  const auto inner = JudgeTones(Track({{{5, 5}}, {{5, 5}}}), before, kVoice);
  ASSERT_EQ(inner.size(), 2u);
  ASSERT_FALSE(inner[0].right);
  EXPECT_FALSE(inner[0].fixes & kDipThenRise) << inner[0].fixes;
  EXPECT_TRUE(inner[0].fixes & (kStartLower | kGoLower)) << inner[0].fixes;
}

// Syllables joined by voicing are split at the dip in loudness; one
// syllable per expected tone, in order, with contours on the staff's levels.
TEST(JudgeTones, SplitsJoinedSyllablesAtTheLoudnessDip) {
  const auto track = Track({{{5, 5}, 0.25, 0, 12}, {{3, 5}, 0.3, 0, 12}, {{5, 1}, 0.25, 0.1, 0}});
  const int expected[] = {1, 2, 4};
  const auto h = JudgeTones(track, expected, kVoice);
  ASSERT_EQ(h.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(h[i].heard, expected[i]) << i;
  EXPECT_NEAR(h[0].endS, 0.15 + 0.25, 0.05);
  EXPECT_NEAR(h[1].startS, 0.15 + 0.25, 0.05);
  // Tone 1 lies on the top line (level 5), tone 4 ends near the bottom.
  EXPECT_NEAR(h[0].contour[h[0].contour.size() / 2].level, 5, 0.1);
  EXPECT_NEAR(h[2].contour.back().level, 1, 0.2);
}

// Borders are placed over the whole line at once. Two level syllables
// parted only by a 40 ms break of voicing stay two, while a low tone 3
// broken by a longer voiceless stretch before a 60 ms scrap of its rise is
// one syllable: joining the nearest pair of parts would do the opposite and
// shift every syllable after it.
TEST(JudgeTones, PlacesBordersWhereSyllablesOfTypicalLengthResult) {
  const auto track = Track({{{5, 5}, 0.2, 0.04},
                            {{5, 5}, 0.2, 0.1},
                            {{2, 1}, 0.25, 0.1},
                            {{2, 1, 1}, 0.1, 0.08},
                            {{2.5, 3.5}, 0.06, 0.1}});
  const int expected[] = {1, 1, 3, 3};
  const auto h = JudgeTones(track, expected, kVoice);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_NEAR(h[0].endS, 0.15 + 0.2, 0.03);
  EXPECT_NEAR(h[1].startS, 0.15 + 0.24, 0.03);
  EXPECT_NEAR(h[3].startS, 0.15 + 0.24 + 0.3 + 0.35, 0.03);
  EXPECT_NEAR(h[3].endS, 0.15 + 0.24 + 0.3 + 0.35 + 0.18 + 0.06, 0.03);
  EXPECT_EQ(h[0].heard, 1);
  EXPECT_EQ(h[1].heard, 1);
}

TEST(JudgeTones, MissingVoiceIsHeardAsNothing) {
  const int three[] = {1, 2, 4};
  const auto h = JudgeTones(Track({{{5, 5}}, {{3, 5}}}), three, kVoice);
  EXPECT_TRUE(h[1].voiced);
  EXPECT_FALSE(h[2].voiced);
  EXPECT_EQ(h[2].heard, 0);
  EXPECT_FALSE(h[2].right);
  const auto none = JudgeTones(Track({}), three, kVoice);
  for (const auto& s : none) {
    EXPECT_EQ(s.heard, 0);
    EXPECT_FALSE(s.right);
  }
  EXPECT_TRUE(JudgeTones(Track({{{5, 5}}}), std::vector<int>{}, kVoice).empty());
}

// A neutral tone is right when short and placed by the tone before it.
TEST(JudgeTones, NeutralToneIsShortAndPlacedByThePreviousTone) {
  struct Case {
    const char* name;
    std::vector<Syl> track;
    int first;
    bool right;
  };
  const std::vector<Case> cases = {
      {"high after tone 3", {{{2, 1, 1}, 0.3}, {{3.5, 3.2}, 0.14}}, 3, true},
      {"low after tone 1", {{{5, 5}, 0.3}, {{2.5, 2}, 0.14}}, 1, true},
      {"low after tone 3", {{{2, 1, 1}, 0.3}, {{1, 1}, 0.14}}, 3, false},
      {"long after tone 1", {{{5, 5}, 0.3}, {{2.5, 2}, 0.42}}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int expected[] = {c.first, 0};
    const auto h = JudgeTones(Track(c.track), expected, kVoice);
    EXPECT_EQ(h[1].right, c.right) << h[1].fixes;
    EXPECT_EQ(h[1].heard == 0, c.right);
  }
}

TEST(Calibrate, FindsTheRangeOfMaMaMaMa) {
  const auto track = Track({{{5, 5}}, {{3, 5}}, {{2, 1, 4}}, {{5, 1}}});
  const auto r = Calibrate(track);
  ASSERT_TRUE(r);
  EXPECT_NEAR(12 * std::log2(r->lowHz / kVoice.lowHz), 0, 1.0);
  EXPECT_NEAR(12 * std::log2(r->highHz / kVoice.highHz), 0, 1.0);
  // Three syllables, or a voice that stays on one note, calibrate nothing.
  EXPECT_FALSE(Calibrate(Track({{{5, 5}}, {{3, 5}}, {{5, 1}}})));
  EXPECT_FALSE(Calibrate(Track({{{3, 3}}, {{3, 3}}, {{3, 3}}, {{3, 3}}})));
}

// Judged against the calibrated range, a tone 1 said too low is not tone 1;
// without the range only the shape counts.
TEST(JudgeTones, CalibrationMakesHeightCount) {
  const int expected[] = {1};
  const auto low = Track({{{1.2, 1.2}}});
  EXPECT_NE(JudgeTones(low, expected, kVoice)[0].heard, 1);
  EXPECT_EQ(JudgeTones(low, expected)[0].heard, 1);
}

TEST(VoiceRangeJson, RoundTripsAndRejectsBadFiles) {
  const SpeakerRange r = SpeakerRangeFromJson(SpeakerRangeToJson({92.5, 171.2}));
  EXPECT_DOUBLE_EQ(r.lowHz, 92.5);
  EXPECT_DOUBLE_EQ(r.highHz, 171.2);
  for (const char* bad : {"", "[]", "{\"low_hz\": 90}", "{\"low_hz\": \"90\", \"high_hz\": 150}",
                          "{\"low_hz\": 150, \"high_hz\": 90}", "{\"low_hz\": 0, \"high_hz\": 90}",
                          "{\"low_hz\": 90, \"high_hz\": 1e9}", "{\"low_hz\": 90, \"high_hz\": 150"}) {
    EXPECT_THROW(SpeakerRangeFromJson(bad), std::runtime_error) << bad;
  }
}


// The range learned over a learner's recordings is kept beside the
// calibration, counts only after a few recordings, and old files still read.
TEST(VoiceFile, LearnsTheRangeOverRecordingsAndReadsOldFiles) {
  const VoiceFile old = VoiceFileFromJson("{\"low_hz\": 100, \"high_hz\": 200}");
  EXPECT_FALSE(old.learned.Valid());
  EXPECT_DOUBLE_EQ(RangeToUse(old).lowHz, 100);

  // The learner really speaks a fifth higher than the calibration said.
  VoiceFile file = old;
  const auto higher = Track({{{5, 5}, 0.3}, {{3, 5}, 0.3}, {{2, 1, 4}, 0.3}, {{5, 1}, 0.3}});
  std::vector<PitchFrame> shifted = higher;
  for (auto& f : shifted) f.f0Hz *= 1.5;
  LearnRange(file, shifted);
  EXPECT_EQ(file.learnedCount, 1);
  EXPECT_GT(file.learned.lowHz, 140);
  EXPECT_DOUBLE_EQ(RangeToUse(file).lowHz, 100) << "one recording is not enough to move it";
  for (int i = 0; i < 4; ++i) LearnRange(file, shifted);
  EXPECT_GT(RangeToUse(file).lowHz, 110);
  EXPECT_LT(RangeToUse(file).lowHz, file.learned.lowHz);

  const VoiceFile back = VoiceFileFromJson(VoiceFileToJson(file));
  EXPECT_EQ(back.learnedCount, 5);
  EXPECT_NEAR(back.learned.highHz, file.learned.highHz, 0.1);
  // Too little voice teaches nothing.
  LearnRange(file, Track({{{5, 5}, 0.2}}));
  EXPECT_EQ(file.learnedCount, 5);
  EXPECT_THROW(VoiceFileFromJson("{\"low_hz\": 100, \"high_hz\": 200, \"learned\": {\"low_hz\": 100}}"),
               std::runtime_error);
}

// A calibration take is refused, saying what was heard, when it holds no
// voice, too few syllables, tones not heard as four distinct shapes, or a
// range too narrow for four tones.
TEST(CheckCalibration, RefusesPoorTakes) {
  using R = CalibrationCheck::Refusal;
  const std::vector<std::vector<int>> mamamama = {{1, 2, 3, 4}};
  auto check = [&](const std::vector<Syl>& take) {
    const std::vector<std::vector<PitchFrame>> takes = {Track(take)};
    return CheckCalibration(takes, mamamama);
  };
  const auto good = check({{{5, 5}}, {{3, 5}}, {{2, 1, 4}}, {{5, 1}}});
  ASSERT_TRUE(good.range);
  EXPECT_EQ(good.heard, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(check({}).refusal, R::kNoVoice);
  const auto same = check({{{5, 1}}, {{5, 1}}, {{5, 1}}, {{5, 1}}});
  EXPECT_FALSE(same.range);
  EXPECT_EQ(same.refusal, R::kShapes);
  EXPECT_EQ(same.heard, (std::vector<int>{4, 4, 4, 4}));
  // Four distinct shapes in a range of two semitones.
  const auto narrow = check({{{4.9, 4.9}}, {{4.4, 4.9}}, {{4.5, 4.2, 4.7}}, {{4.9, 4.3}}});
  EXPECT_FALSE(narrow.range);
  EXPECT_NE(narrow.refusal, R::kNone);
  // Tones out of order, or not four of them, are no calibration take.
  const std::vector<std::vector<int>> backwards = {{4, 3, 2, 1}};
  const std::vector<std::vector<PitchFrame>> one = {Track({{{5, 1}}, {{2, 1, 4}}, {{3, 5}}, {{5, 5}}})};
  EXPECT_EQ(CheckCalibration(one, backwards).refusal, R::kSyllables);
  // Four files, one syllable each, give the range of one file.
  const std::vector<std::vector<PitchFrame>> four = {Track({{{5, 5}}}), Track({{{3, 5}}}), Track({{{2, 1, 4}}}),
                                                     Track({{{5, 1}}})};
  const std::vector<std::vector<int>> each = {{1}, {2}, {3}, {4}};
  const auto split = CheckCalibration(four, each);
  ASSERT_TRUE(split.range);
  EXPECT_NEAR(split.range->lowHz, good.range->lowHz, 3);
  EXPECT_NEAR(split.range->highHz, good.range->highHz, 3);
}


// A recording with far more voice than its syllables need is flagged, and a
// calibration take like that is refused.
TEST(CheckRecording, FlagsFarTooMuchVoice) {
  const auto four = Track({{{5, 5}}, {{3, 5}}, {{2, 1, 4}}, {{5, 1}}});
  EXPECT_EQ(CheckRecording(four, 4), RecordingProblem::kNone);
  EXPECT_EQ(CheckRecording(four, 1), RecordingProblem::kNone) << "1.2 s of voice is plausible for one syllable said slowly";
  std::vector<Syl> chatter;
  for (int i = 0; i < 16; ++i) chatter.push_back({{5, 1}, 0.4});  // 6.4 s of voice
  EXPECT_EQ(CheckRecording(Track(chatter), 1), RecordingProblem::kTooLong);
  const std::vector<std::vector<PitchFrame>> takes = {Track(chatter)};
  const std::vector<std::vector<int>> tones = {{1, 2, 3, 4}};
  EXPECT_EQ(CheckCalibration(takes, tones).refusal, CalibrationCheck::Refusal::kTooLong);
}

}  // namespace

// Learners mean the tone they are shown: a dip of middle depth, which the
// classifier can hardly place between tone 2 and tone 3, passes as either;
// it is still no tone 1 or 4.
TEST(JudgeTones, AContourBetweenTwoTonesPassesAsTheToneShown) {
  const std::vector<double> between = {2.2, 1.4, 4.5};
  for (const auto& [tone, right] : std::vector<std::pair<int, bool>>{{2, true}, {3, true}, {1, false}, {4, false}}) {
    const int e[] = {tone};
    const auto h = JudgeTones(Track({{between}}), e, kVoice);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].right, right) << "expected tone " << tone << ", heard " << h[0].heard;
    if (right) {
      EXPECT_EQ(h[0].fixes, 0u) << tone;
    }
  }
}

}  // namespace tonestaff
