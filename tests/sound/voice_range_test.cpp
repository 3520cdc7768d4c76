// SPDX-License-Identifier: GPL-3.0-or-later
// Voice ranges as the command line and the window read and store them.
#include <gtest/gtest.h>

#include "sound/sound.h"

namespace {

using tonestaff::sound::FormatVoiceRange;
using tonestaff::sound::ParseVoiceRange;

TEST(VoiceRange, ReadsNamedAndGivenRanges) {
  struct Case {
    const char* text;
    double low, high;
  };
  // The names low and high stand for fixed ranges in Hz. A given range is LOW:HIGH and may have
  // fractions.
  for (const Case& c : {Case{"low", 100, 220}, Case{"high", 140, 300}, Case{"120:260", 120, 260},
                        Case{"50:600", 50, 600}, Case{"87.5:199.25", 87.5, 199.25}}) {
    const auto r = ParseVoiceRange(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->low, c.low) << c.text;
    EXPECT_EQ(r->high, c.high) << c.text;
  }
}

TEST(VoiceRange, RejectsWhatIsNoRange) {
  // These are refused: empty text, unknown or differently cased names, a missing bound, low not
  // below high, a bound outside 50 to 600, a third field, spaces, units, a sign, and nan.
  for (const char* text : {"", "medium", "120", "120:", ":260", "260:120", "150:150", "49:200", "100:601",
                           "120:260:300", " 120:260", "120:260Hz", "-100:200", "nan:200", "LOW"}) {
    EXPECT_FALSE(ParseVoiceRange(text)) << '"' << text << '"';
  }
}

TEST(VoiceRange, WhatIsWrittenReadsBackTheSame) {
  EXPECT_EQ(FormatVoiceRange(tonestaff::sound::kLowVoice), "low");
  EXPECT_EQ(FormatVoiceRange(tonestaff::sound::kHighVoice), "high");
  EXPECT_EQ(FormatVoiceRange({120, 260}), "120:260");
  // Each range, once formatted and parsed again, must give back exactly the same doubles,
  // fractions included.
  for (const tonestaff::sound::VoiceRange r : {tonestaff::sound::VoiceRange{87.5, 199.25}, {50, 600}, {100, 300}}) {
    const auto back = ParseVoiceRange(FormatVoiceRange(r));
    ASSERT_TRUE(back) << FormatVoiceRange(r);
    EXPECT_EQ(back->low, r.low);
    EXPECT_EQ(back->high, r.high);
  }
}

}  // namespace
