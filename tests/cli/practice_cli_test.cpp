// SPDX-License-Identifier: GPL-3.0-or-later
// The practice verbs of the command-line tool: say --native and progress.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "../test_util.h"
#include "sound/sound_file.h"
#include "progress/store.h"

namespace {

namespace fs = std::filesystem;
using tonestaff::testing::TempDir;

using tonestaff::testing::CliRun;
using tonestaff::testing::Quote;

// Runs the tool with `env` ("NAME=value") set for it.
CliRun Cli(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  // The static TempDir is made once and shared by every call, so each run overwrites the previous
  // run's out and err files; both are read back before returning.
  static TempDir io;
  std::string cmd = "env";
  for (const auto& e : env) cmd += " " + Quote(e);
  cmd += " " + Quote(CLI_PATH);
  for (const auto& a : args) cmd += " " + Quote(a);
  // Standard input is /dev/null so the tool can never wait for input, and the two output streams
  // go to separate files so each can be checked exactly.
  cmd += " </dev/null >" + Quote((io.path() / "out").string()) + " 2>" + Quote((io.path() / "err").string());
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status; a tool that did not exit normally, such as one killed by a
  // signal, is reported as -1.
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, io.Read("out"), io.Read("err")};
}

using tonestaff::sound::Sound;

// A test tone of seconds × rate samples with peak 13000, about 40% of full 16-bit scale; 0.5 s at
// 16000 Hz gives 8000 samples.
Sound Sine(double hz, double seconds, int rate) {
  Sound s;
  s.sampleRate = rate;
  s.samples.resize(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < s.samples.size(); ++i) {
    s.samples[i] = static_cast<std::int16_t>(std::lround(13000 * std::sin(2 * std::numbers::pi * hz * i / rate)));
  }
  return s;
}

// Whether `part` stands at `offset` of `whole`, sample for sample.
bool StandsAt(const std::vector<std::int16_t>& whole, const std::vector<std::int16_t>& part, std::size_t offset) {
  // The length check runs first, so std::equal never reads past the end of `whole`.
  return offset + part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin() + static_cast<long>(offset));
}

// A voices directory made in the test: B's 朋友 and A's ni2, two tones at 16 kHz.
class FakeVoices : public testing::Test {
 protected:
  // The TSV rows point at the WAV files written just before them, with the characters and reading
  // each one stands for.
  void SetUp() override {
    fs::create_directories(dir_.path() / "voices" / "words");
    fs::create_directories(dir_.path() / "voices" / "syllables");
    tonestaff::sound::WriteWav((voices() / "words" / "朋友.wav").string(), word_);
    tonestaff::sound::WriteWav((voices() / "syllables" / "ni2.wav").string(), syllable_);
    dir_.Write("voices/words.tsv", "file\ttraditional\tlexical\tspoken\nwords/朋友.wav\t朋友\tpeng2 you3\t23\n");
    dir_.Write("voices/syllables.tsv", "file\tsyllable\ttone\tcandidates\nsyllables/ni2.wav\tni\t2\t\n");
  }
  fs::path voices() const { return dir_.path() / "voices"; }
  static constexpr int kRate = 16000;
  TempDir dir_;
  // Different frequencies and lengths (8000 and 4800 samples) let the test tell the two recordings
  // apart in the output.
  const Sound word_ = Sine(300, 0.5, kRate), syllable_ = Sine(200, 0.3, kRate);
};

TEST_F(FakeVoices, SayNativeWritesTheRecordingsAndNamesWhatFellBack) {
  const std::string out = (dir_.path() / "out.wav").string();
  const CliRun r = Cli({"TONESTAFF_VOICES_DIR=" + voices().string()}, {"say", "--native", "你好嗎朋友", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  // 你 is said ni2 before 好: A's syllable; 好 and the neutral 嗎 have none.
  // (In 朋友你好 the chain of third tones would make 友 you2, and B's 朋友
  // would not agree.)
  EXPECT_EQ(r.err, "tonestaff-cli: no native recording: 好 hao3\ntonestaff-cli: no native recording: 嗎 ma5\n");
  const Sound s = tonestaff::sound::ReadSound(out);
  EXPECT_EQ(s.sampleRate, kRate);  // the recordings' rate; the synthetic voice is brought to it
  const std::size_t word = word_.samples.size(), syllable = syllable_.samples.size();
  // There must be room beyond both recordings, more than a quarter second (4000 samples), for the
  // synthetic 好嗎.
  ASSERT_GT(s.samples.size(), word + syllable + kRate / 4);
  // The output follows the text: 你's syllable opens it and 朋友's word closes it.
  EXPECT_TRUE(StandsAt(s.samples, syllable_.samples, 0));
  EXPECT_TRUE(StandsAt(s.samples, word_.samples, s.samples.size() - word));
  // Between them the synthetic 好嗎: speech, not silence.
  int peak = 0;
  // This takes the loudest sample between the two recordings; the bound 0.05 × 32768 ≈ 1638 rules
  // out silence.
  for (std::size_t i = syllable; i < s.samples.size() - word; ++i) peak = std::max(peak, std::abs(int{s.samples[i]}));
  EXPECT_GT(peak, 0.05 * 32768);
}

TEST_F(FakeVoices, SayNativeWithoutVoicesIsTheSyntheticVoice) {
  const std::string out = (dir_.path() / "out.wav").string();
  // The voices directory does not exist, so the whole phrase falls back to the synthetic voice at
  // 22050 Hz, and each character's reading is named on stderr.
  const CliRun r = Cli({"TONESTAFF_VOICES_DIR=" + (dir_.path() / "none").string()}, {"say", "--native", "朋友", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no native voices found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("朋 peng2"), std::string::npos) << r.err;
  EXPECT_EQ(tonestaff::sound::ReadSound(out).sampleRate, 22050);
  // --native together with --hum is refused with status 2.
  EXPECT_EQ(Cli({}, {"say", "--native", "--hum", "朋友", "-o", out}).status, 2);
}

TEST(SharedVoicesCli, SayNativeIsTheRecordingItself) {
  const fs::path voices = SHARED_VOICES_DIR;
  // The test is skipped when the shared recordings are not installed.
  if (!fs::exists(voices / "words" / "朋友.mp3")) GTEST_SKIP() << "no voices at " << voices;
  TempDir dir;
  const std::string out = (dir.path() / "out.wav").string();
  const CliRun r = Cli({"TONESTAFF_VOICES_DIR=" + voices.string()}, {"say", "--native", "朋友", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The decoded MP3, sample for sample.
  const Sound said = tonestaff::sound::ReadSound(out);
  const Sound recording = tonestaff::sound::ReadSound((voices / "words" / "朋友.mp3").string());
  EXPECT_EQ(said.sampleRate, recording.sampleRate);
  // With one word that has a recording, nothing is synthesized or resampled, so the output equals
  // the decoded MP3.
  EXPECT_EQ(said.samples, recording.samples);
}

TEST(ProgressCli, PrintsTheStoredFiguresAndRefusesADamagedFile) {
  TempDir dir;
  const fs::path db = dir.path() / "tonestaff" / "progress.sqlite";
  {
    auto store = tonestaff::progress::Store::Open(db);
    tonestaff::progress::Answer a;
    a.drill = "hear";
    // There are three answers and two are right: 你好 was answered 3 3 for 2 3. That gives 2/3 =
    // 66.7% and one 2>3 confusion.
    for (const auto& [item, expected, answered] : std::vector<std::tuple<std::string, std::vector<int>, std::vector<int>>>{
             {"朋友", {2, 3}, {2, 3}}, {"你好", {2, 3}, {3, 3}}, {"媽", {1}, {1}}}) {
      // Each answer gets its own time, one second after the one before.
      a.timeMs += 1000;
      a.item = item;
      a.expected = expected;
      a.answered = answered;
      a.right = expected == answered;
      store.Add(a);
    }
  }
  // The default place is under XDG_DATA_HOME.
  const CliRun text = Cli({"XDG_DATA_HOME=" + dir.path().string(), "TZ=UTC"}, {"progress"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Answers: 3, right 2 (66.7%)"), std::string::npos) << text.out;
  // Tone pair 23 was asked twice, in 朋友 (right) and 你好 (wrong), giving 1/2.
  EXPECT_NE(text.out.find("pair 23  1/2"), std::string::npos) << text.out;
  const CliRun csv = Cli({"TZ=UTC"}, {"progress", "--csv", "--db", db.string()});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Only the first two lines are compared: the substr ends just after the second newline.
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n', csv.out.find('\n') + 1) + 1),
            "section,day,key,right,total,accuracy\r\nanswers,all,,2,3,0.6667\r\n");
  EXPECT_NE(csv.out.find("confusion,all,2>3,0,1,\r\n"), std::string::npos);

  // A missing database gives a message, not an error, and the check after it shows the file is not
  // created.
  EXPECT_EQ(Cli({}, {"progress", "--db", (dir.path() / "none.sqlite").string()}).out, "No answers stored yet.\n");
  EXPECT_FALSE(fs::exists(dir.path() / "none.sqlite"));
  // 3000 'z' bytes are not a database; the last check shows the tool left the file untouched.
  dir.Write("bad.sqlite", std::string(3000, 'z'));
  const CliRun bad = Cli({}, {"progress", "--db", (dir.path() / "bad.sqlite").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("damaged or not a database"), std::string::npos) << bad.err;
  EXPECT_EQ(dir.Read("bad.sqlite"), std::string(3000, 'z'));
}

}  // namespace
