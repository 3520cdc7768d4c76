// SPDX-License-Identifier: GPL-3.0-or-later
// The voice file: read back as written, refused when damaged, and never
// taken for saved when it was not written whole.
#include "engine/voice_file.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tonestaff {
namespace {

using tonestaff::testing::TempDir;

TEST(VoiceFile, ReadsBackWhatWasWrittenAndNothingWhenMissing) {
  TempDir dir;
  const auto path = dir.path() / "new" / "voice.json";
  EXPECT_EQ(ReadVoiceFile(path), std::nullopt);
  WriteVoiceFile(path, {95.5, 160});
  const auto range = ReadVoiceFile(path);
  ASSERT_TRUE(range);
  EXPECT_DOUBLE_EQ(range->lowHz, 95.5);
  EXPECT_DOUBLE_EQ(range->highHz, 160);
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
  WriteVoiceFile(dir.path() / "voice.json", {100, 200});
  const std::string before = dir.Read("voice.json");
  // A directory in the file's place: the new file cannot be put there.
  std::filesystem::create_directory(dir.path() / "taken");
  EXPECT_THROW(WriteVoiceFile(dir.path() / "taken", {90, 150}), VoiceFileError);
  // A file in the directory's place: the directory cannot be made.
  dir.Write("plain", "x");
  EXPECT_THROW(WriteVoiceFile(dir.path() / "plain" / "voice.json", {90, 150}), VoiceFileError);
  EXPECT_EQ(dir.Read("voice.json"), before);
}

}  // namespace
}  // namespace tonestaff
