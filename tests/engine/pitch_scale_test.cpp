// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listening/pitch_scale.h"

#include <gtest/gtest.h>

namespace tonestaff {
namespace {

TEST(PitchScale, SemitonesCountFrom100HzAndAnOctaveIsTwelve) {
  EXPECT_DOUBLE_EQ(Semitones(100), 0);
  EXPECT_DOUBLE_EQ(Semitones(200), 12);
  EXPECT_DOUBLE_EQ(Semitones(50), -12);
  for (double st : {-20.0, -3.5, 0.0, 7.25, 30.0}) EXPECT_NEAR(Semitones(HzOfSemitones(st)), st, 1e-12) << st;
}

// Chao's levels are equal musical steps: from 100 to 400 Hz (two octaves)
// each of the four steps is half an octave, whatever the level.
TEST(PitchScale, LevelsAreEvenStepsInSemitonesBetweenTheEnds) {
  const struct {
    double level, hz;
  } cases[] = {{1, 100}, {2, 141.42135623730951}, {3, 200}, {4, 282.84271247461902}, {5, 400}, {0, 70.710678118654755}, {6, 565.68542494923802}};
  for (const auto& c : cases) EXPECT_NEAR(LevelToHz(c.level, 100, 400), c.hz, 1e-9) << "level " << c.level;
  // Level 3 is the middle of any range in semitones, not in Hz.
  EXPECT_NEAR(Semitones(LevelToHz(3, 140, 300)), (Semitones(140) + Semitones(300)) / 2, 1e-12);
}

}  // namespace
}  // namespace tonestaff
