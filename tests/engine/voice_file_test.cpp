// SPDX-License-Identifier: GPL-3.0-or-later
// The voice file: read back as written, refused when damaged, and never
// taken for saved when it was not written whole.
#include "engine/listening/voice_file.h"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace tonestaff {
namespace {

using tonestaff::testing::TempDir;

TEST(VoiceFile, ReadsBackWhatWasWrittenAndNothingWhenMissing) {
  TempDir dir;
  const auto path = dir.path() / "new" / "voice.json";
  EXPECT_EQ(ReadVoiceFile(path), std::nullopt);
  WriteVoiceFile(path, SpeakerRange{95.5, 160});
  const auto voice = ReadVoiceFile(path);
  ASSERT_TRUE(voice);
  EXPECT_DOUBLE_EQ(voice->range.lowHz, 95.5);
  EXPECT_DOUBLE_EQ(voice->range.highHz, 160);
  EXPECT_EQ(voice->learnedCount, 0);
  // A learned range is kept beside the calibration.
  VoiceFile learned = *voice;
  learned.learned = SpeakerRange{90, 170};
  learned.learnedCount = 3;
  WriteVoiceFile(path, learned);
  const auto again = ReadVoiceFile(path);
  ASSERT_TRUE(again);
  EXPECT_DOUBLE_EQ(again->range.lowHz, 95.5);
  EXPECT_DOUBLE_EQ(again->learned.highHz, 170);
  EXPECT_EQ(again->learnedCount, 3);
}

TEST(VoiceFile, DamagedFilesAreRefusedNamingTheFile) {
  TempDir dir;
  for (const char* text : {"", "{\"low_hz\": 95", "{\"low_hz\": 160, \"high_hz\": 95}", "not json"}) {
    SCOPED_TRACE(text);
    dir.Write("voice.json", text);
    try {
      ReadVoiceFile(dir.path() / "voice.json");
      ADD_FAILURE() << "read";
    } catch (const VoiceFileError& e) {
      EXPECT_NE(std::string(e.what()).find("voice.json"), std::string::npos) << e.what();
    }
  }
}

// A write that cannot be finished is an error, and the earlier file stands.
TEST(VoiceFile, AFailedWriteIsReportedAndKeepsTheEarlierFile) {
  TempDir dir;
  WriteVoiceFile(dir.path() / "voice.json", SpeakerRange{100, 200});
  const std::string before = dir.Read("voice.json");
  // A directory in the file's place: the new file cannot be put there.
  std::filesystem::create_directory(dir.path() / "taken");
  EXPECT_THROW(WriteVoiceFile(dir.path() / "taken", SpeakerRange{90, 150}), VoiceFileError);
  // A file in the directory's place: the directory cannot be made.
  dir.Write("plain", "x");
  EXPECT_THROW(WriteVoiceFile(dir.path() / "plain" / "voice.json", SpeakerRange{90, 150}), VoiceFileError);
  EXPECT_EQ(dir.Read("voice.json"), before);
}

// A judged recording whose voice glides over `seconds` between two pitches,
// a level voice frame every 10 ms.
RecordingAnalysis Glide(double fromHz, double toHz, double seconds,
                        RecordingProblem problem = RecordingProblem::kNone) {
  RecordingAnalysis a;
  a.problem = problem;
  const int n = static_cast<int>(std::lround(seconds / 0.01));
  for (int i = 0; i < n; ++i)
    a.frames.push_back({0.1 + 0.01 * i, fromHz * std::pow(toHz / fromHz, double(i) / (n - 1)), -20});
  return a;
}

// What one recording adds to the voice file: only a judged recording with
// voice enough to tell, and only beside a calibration.
TEST(VoiceFile, LearnsFromJudgedRecordingsOnlyAndKeepsTheCalibration) {
  TempDir dir;
  const auto path = dir.path() / "voice.json";
  EXPECT_EQ(LearnFromRecording(path, Glide(150, 300, 1.5)), std::nullopt) << "no calibration, nothing to keep it beside";
  EXPECT_FALSE(std::filesystem::exists(path));

  WriteVoiceFile(path, SpeakerRange{100, 160});
  const std::string calibrated = dir.Read("voice.json");
  struct Refused {
    const char* why;
    RecordingAnalysis analysis;
  } refused[] = {
      {"no voice heard", Glide(150, 300, 1.5, RecordingProblem::kNoVoice)},
      {"far more voice than the line needs", Glide(150, 300, 1.5, RecordingProblem::kTooLong)},
      {"too short to tell a range", Glide(150, 300, 0.3)},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(LearnFromRecording(path, r.analysis), std::nullopt);
    EXPECT_EQ(dir.Read("voice.json"), calibrated);
  }

  const auto learned = LearnFromRecording(path, Glide(150, 300, 1.5));
  ASSERT_TRUE(learned);
  EXPECT_EQ(learned->learnedCount, 1);
  EXPECT_GT(learned->learned.lowHz, 145);
  EXPECT_LT(learned->learned.highHz, 305);
  const auto read = ReadVoiceFile(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->learnedCount, 1);
  EXPECT_DOUBLE_EQ(read->range.lowHz, 100) << "the calibration stays as it was";
  EXPECT_DOUBLE_EQ(read->range.highHz, 160);
}

// The main window and the practice window learn on threads of their own:
// each update reads the file again, so none is lost.
TEST(VoiceFile, RecordersOnTwoThreadsLoseNoUpdate) {
  TempDir dir;
  const auto path = dir.path() / "voice.json";
  WriteVoiceFile(path, SpeakerRange{100, 160});
  const RecordingAnalysis a = Glide(150, 300, 1.0);
  auto learn = [&] {
    for (int i = 0; i < 20; ++i) LearnFromRecording(path, a);
  };
  std::thread one(learn), two(learn);
  one.join();
  two.join();
  EXPECT_EQ(ReadVoiceFile(path)->learnedCount, 40);
}

}  // namespace
}  // namespace tonestaff
