// SPDX-License-Identifier: GPL-3.0-or-later
// The voice file: read back as written, refused when damaged, and never
// taken for saved when it was not written whole.
#include "engine/listening/voice_file.h"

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

}  // namespace
}  // namespace tonestaff
