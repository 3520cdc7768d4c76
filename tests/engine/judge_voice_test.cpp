// SPDX-License-Identifier: GPL-3.0-or-later
// The judge on real native voices: a few recordings copied into
// tests/fixtures/voices (see its README) pin the confusions that synthetic
// voices never show; the calibration check on real takes reads
// ../shared/voices when it is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sound/sound_file.h"
#include "engine/listening/judge.h"
#include "engine/listening/pitch.h"

namespace tonestaff {
namespace {

std::vector<PitchFrame> Frames(const std::string& path) { return TrackPitch(sound::ReadSoundForPitch(path)); }

std::string Fixture(const char* name) { return std::string(FIXTURE_SOURCE_DIR "/voices/") + name; }

// Speaker A's range as `calibrate` finds it from her ma1-ma4, rounded; the
// words' speaker B calibrates to about 226-311 Hz.
constexpr SpeakerRange kSpeakerA{186, 309};
constexpr SpeakerRange kSpeakerB{226, 311};

// Each recording is heard as the tone said, with the speaker's calibration
// and without any.
TEST(JudgeRealVoices, NativeConfusionsAreHeardRight) {
  struct Case {
    const char* file;
    const char* what;
    std::vector<int> tones;
    SpeakerRange range;
  };
  const std::vector<Case> cases = {
      {"la4.mp3", "tone 4 whose fall ends in creak and lost voicing, not tone 1", {4}, kSpeakerA},
      {"die2.mp3", "tone 2 that dips before it rises, not tone 3", {2}, kSpeakerA},
      {"cuan3.mp3", "tone 3 creaking at its low turn (21, then a rise)", {3}, kSpeakerA},
      {"xiawu.mp3", "下午: a non-final tone 4 that falls only halfway, not tone 3", {4, 3}, kSpeakerB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const auto frames = Frames(Fixture(c.file));
    EXPECT_EQ(CheckRecording(frames, c.tones.size()), RecordingProblem::kNone);
    for (const bool calibrated : {true, false}) {
      const auto heard = JudgeTones(frames, c.tones, calibrated ? std::optional(c.range) : std::nullopt);
      ASSERT_EQ(heard.size(), c.tones.size());
      for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].heard, c.tones[i]) << "syllable " << i << (calibrated ? ", calibrated" : ", uncalibrated");
        EXPECT_TRUE(heard[i].right);
        EXPECT_EQ(heard[i].fixes, 0u) << "a right tone gets no complaint";
      }
    }
  }
}

// The same recordings judged against a tone they were not said in are
// wrong, with what was heard: a learner cannot pass with any contour.
TEST(JudgeRealVoices, TheSameRecordingsAgainstAnotherToneAreWrong) {
  const auto la = Frames(Fixture("la4.mp3"));
  for (int other : {1, 2, 3}) {
    const int expected[] = {other};
    const auto h = JudgeTones(la, expected, kSpeakerA);
    EXPECT_FALSE(h[0].right) << other;
    EXPECT_EQ(h[0].heard, 4);
    EXPECT_NE(h[0].fixes, 0u);
  }
}

// A silent or noisy take is no voice; calibrate takes from the real speakers.
TEST(CheckRecording, SilenceAndNoiseAreNoVoice) {
  std::vector<float> silence(kPitchRate, 0.0f);
  EXPECT_EQ(CheckRecording(TrackPitch(silence), 2), RecordingProblem::kNoVoice);
  std::vector<float> noise(kPitchRate);
  unsigned seed = 1;
  for (float& x : noise) x = 0.1f * ((seed = seed * 1103515245 + 12345) % 2001 / 1000.0f - 1);
  EXPECT_EQ(CheckRecording(TrackPitch(noise), 2), RecordingProblem::kNoVoice);
}

std::filesystem::path VoicesDir() { return VOICES_DIR; }

TEST(CheckCalibration, RealTakesInOneFileOrFourAreAccepted) {
  if (!std::filesystem::exists(VoicesDir() / "syllables" / "ma1.mp3"))
    GTEST_SKIP() << "the real voices are not at " << VoicesDir() << " (../shared/voices beside the worktree)";
  // Speaker A's ma1..ma4, four files.
  std::vector<std::vector<PitchFrame>> takes;
  for (int t = 1; t <= 4; ++t) takes.push_back(Frames(VoicesDir() / "syllables" / ("ma" + std::to_string(t) + ".mp3")));
  const std::vector<std::vector<int>> one = {{1}, {2}, {3}, {4}};
  const CalibrationCheck a = CheckCalibration(takes, one);
  ASSERT_TRUE(a.range) << "heard: " << ::testing::PrintToString(a.heard);
  EXPECT_NEAR(a.range->lowHz, kSpeakerA.lowHz, 15);
  EXPECT_NEAR(a.range->highHz, kSpeakerA.highHz, 20);
  // Speaker B's words 他 麻 马 骂: other words than 媽 麻 馬 罵, tones 1-4.
  takes.clear();
  for (const char* w : {"他", "麻", "马", "骂"}) takes.push_back(Frames(VoicesDir() / "words" / (std::string(w) + ".mp3")));
  const CalibrationCheck b = CheckCalibration(takes, one);
  ASSERT_TRUE(b.range) << "heard: " << ::testing::PrintToString(b.heard);
  // The same four takes out of order are refused, saying what was heard.
  std::swap(takes[1], takes[3]);
  const CalibrationCheck swapped = CheckCalibration(takes, one);
  EXPECT_FALSE(swapped.range);
  EXPECT_EQ(swapped.refusal, CalibrationCheck::Refusal::kShapes);
  EXPECT_EQ(swapped.heard.size(), 4u);
}

}  // namespace
}  // namespace tonestaff
