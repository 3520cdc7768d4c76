// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files in and out: the WAV written, what is read back, and the
// reasons given for what cannot be read or written.
#include "sound/sound_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/listening/pitch.h"
#include "test_util.h"

namespace tonestaff::sound {
namespace {

using testing::TempDir;

// Little-endian fields of a RIFF file, as the format lays them out.
void Put16(std::string& s, int v) {
  // Writes the low byte first, then the high byte. For example, 0x1234 gives 0x34 then 0x12, and
  // -1 gives 0xff 0xff, since each mask keeps eight bits.
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& s, std::uint32_t v) {
  // Writes two 16-bit halves with the low half first, which gives the four bytes in little-endian
  // order.
  Put16(s, static_cast<int>(v & 0xffff));
  Put16(s, static_cast<int>(v >> 16));
}

// A 16-bit PCM WAV file, frames interleaved, made here byte by byte.
std::string Wav16(int rate, int channels, const std::vector<std::int16_t>& interleaved) {
  std::string data;
  for (std::int16_t v : interleaved) Put16(data, v);
  std::string s = "RIFF";
  // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk with
  // its header, and 8 for the data header, so 36 plus the sample bytes. Seven mono samples give 36
  // + 14 = 50.
  Put32(s, static_cast<std::uint32_t>(36 + data.size()));
  s += "WAVEfmt ";
  // The fmt chunk of plain PCM holds 16 bytes.
  Put32(s, 16);
  Put16(s, 1);  // PCM
  Put16(s, channels);
  Put32(s, static_cast<std::uint32_t>(rate));
  // The byte rate is rate × channels × 2 bytes per sample. For example, 8000 Hz stereo gives
  // 32000, and the block align on the next line is 4.
  Put32(s, static_cast<std::uint32_t>(rate * channels * 2));
  Put16(s, channels * 2);
  Put16(s, 16);
  s += "data";
  Put32(s, static_cast<std::uint32_t>(data.size()));
  return s + data;
}

TEST(SoundFile, WritesA16BitMonoWavThatReadsBackSampleForSample) {
  TempDir dir;
  Sound sound;
  sound.sampleRate = 16000;
  // Both int16 extremes and small values of each sign are here, so a wrong byte order or sign
  // breaks the round trip.
  sound.samples = {0, 1, -1, 32767, -32768, 1234, -4321};
  const std::string path = (dir.path() / "out.wav").string();
  WriteWav(path, sound);
  // The file must match the one built here byte for byte, so WriteWav's header layout is fixed
  // down to each field.
  EXPECT_EQ(dir.Read("out.wav"), Wav16(16000, 1, sound.samples));
  const Sound back = ReadSound(path);
  EXPECT_EQ(back.sampleRate, 16000);
  EXPECT_EQ(back.samples, sound.samples);
}

TEST(SoundFile, ChannelsAreAveragedAndThePitchReaderBringsTheRateToTheTracker) {
  TempDir dir;
  std::vector<std::int16_t> stereo;
  // Each of the 800 frames is left 8000 and right -2000.
  for (int i = 0; i < 800; ++i) stereo.insert(stereo.end(), {8000, -2000});  // 0.1 s at 8 kHz
  dir.Write("stereo.wav", Wav16(8000, 2, stereo));
  const std::string path = (dir.path() / "stereo.wav").string();

  const Sound mono = ReadSound(path);
  EXPECT_EQ(mono.sampleRate, 8000);
  // Each mono sample is the mean of the pair: (8000 + -2000) / 2 = 3000.
  EXPECT_EQ(mono.samples, std::vector<std::int16_t>(800, 3000));

  const std::vector<float> forPitch = ReadSoundForPitch(path);
  // The sample count scales with the rate, 800 × kPitchRate / 8000, within one sample.
  EXPECT_NEAR(static_cast<double>(forPitch.size()), 800.0 * kPitchRate / 8000, 1);  // the resampler's own rounding
  // The reference value 3000/32768 is about 0.0916, so the pitch reader gives the int16 values
  // divided by 32768.
  EXPECT_NEAR(forPitch[forPitch.size() / 2], 3000.0 / 32768, 1e-3);
}

TEST(SoundFile, WhatCannotBeReadIsNamedWithItsReason) {
  TempDir dir;
  dir.Write("notes.txt", "not a sound at all\n");
  dir.Write("empty.wav", "");
  // Twenty bytes end right after the fmt chunk header (12 for RIFF/WAVE plus 8), before any format
  // field or data.
  dir.Write("cut.wav", Wav16(8000, 1, {1, 2, 3}).substr(0, 20));
  const std::string d = dir.path().string();
  const struct {
    std::string path, message;
  } cases[] = {
      {d + "/none.wav", "cannot open " + d + "/none.wav: No such file or directory"},
      {d + "/notes.txt", d + "/notes.txt: not a sound file this program can read"},
      {d + "/empty.wav", d + "/empty.wav: not a sound file this program can read"},
      {d + "/cut.wav", d + "/cut.wav: not a sound file this program can read"},
  };
  for (const auto& c : cases) {
    // Both readers must refuse each file with the same message.
    for (const bool forPitch : {false, true}) {
      try {
        // Both branches are cast to void so the conditional has one type.
        forPitch ? static_cast<void>(ReadSoundForPitch(c.path)) : static_cast<void>(ReadSound(c.path));
        // This line is reached only when no SoundError was thrown.
        ADD_FAILURE() << c.path << " was read";
      } catch (const SoundError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
    }
  }
}

TEST(SoundFile, AFileThatCannotBeWrittenIsNamedAndNothingIsLeft) {
  TempDir dir;
  Sound sound;
  sound.samples = {1, 2, 3};
  // The directory "missing" is never created, so the file cannot be opened.
  const std::string path = (dir.path() / "missing" / "out.wav").string();
  try {
    WriteWav(path, sound);
    ADD_FAILURE() << "written";
  } catch (const SoundError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  // A failed write must leave no file at the path.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tonestaff::sound
