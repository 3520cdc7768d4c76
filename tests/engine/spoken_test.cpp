// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/spoken.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;

// Readings from characters and numbered syllables as the tables give them
// ("yi1 ding4"; 5 is the neutral tone, "-" no reading).
std::vector<ReadingResult> Readings(std::string_view chars, std::string_view syllables) {
  // Each whitespace-separated syllable makes one ReadingResult, and k counts them, so the
  // characters and syllables must line up one to one; "一定" with "yi1 ding4" gives two results.
  std::vector<ReadingResult> out;
  const std::string big5 = B5(chars);
  std::istringstream in{std::string(syllables)};
  std::string syl;
  for (std::size_t k = 0; in >> syl; ++k) {
    ReadingResult r;
    // Character k is taken as the two bytes at 2k of B5's output, so every character of chars must
    // take two bytes there, and there must be at least as many characters as syllables.
    r.CurChar = big5.substr(2 * k, 2);
    // A "-" leaves CurPinyin and CurTone at a default ReadingResult's values, which the cases use
    // for a syllable with no reading.
    if (syl != "-") {
      // The last byte is the tone digit and the rest is the pinyin: "ding4" gives "ding" and tone
      // 4. Digit 5 is stored as tone 0, the form the tables use for the neutral tone.
      r.CurPinyin = syl.substr(0, syl.size() - 1);
      const int digit = syl.back() - '0';
      r.CurTone = digit == 5 ? 0 : digit;
    }
    out.push_back(r);
  }
  return out;
}

// Digits undoes that notation for SpokenTones' output: a negative tone becomes '-', 0 becomes '5',
// and any other tone its own digit. For example, {3, -1, 3} gives "3-3".
std::string Digits(const std::vector<int>& tones) {
  std::string s;
  for (int t : tones) s += t < 0 ? '-' : static_cast<char>('0' + (t == 0 ? 5 : t));
  return s;
}

// The name becomes the gtest parameter name, so each name must be unique and made only of letters,
// digits or underscores.
struct SpokenCase {
  const char* name;
  const char* chars;
  const char* syllables;
  const char* spoken;  // one digit per syllable, 5 neutral
};

class SpokenTonesTest : public ::testing::TestWithParam<SpokenCase> {};

TEST_P(SpokenTonesTest, Case) {
  const auto& c = GetParam();
  // Each case goes through Readings, then SpokenTones, then Digits, and the whole digit string is
  // compared at once, so one wrong syllable fails the case.
  EXPECT_EQ(Digits(SpokenTones(Readings(c.chars, c.syllables))), c.spoken) << c.chars;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenTonesTest,
    ::testing::Values(
        SpokenCase{"YiBeforeFourth", "一定", "yi1 ding4", "24"},
        SpokenCase{"YiBeforeFirst", "一天", "yi1 tian1", "41"},
        SpokenCase{"YiBeforeSecond", "一年", "yi1 nian2", "42"},
        SpokenCase{"YiBeforeThird", "一起", "yi1 qi3", "43"},
        SpokenCase{"YiFromWordTableRecomputed", "一人", "yi4 ren2", "42"},
        SpokenCase{"YiBeforeNeutralFromFourth", "一個", "yi1 ge5", "25"},
        SpokenCase{"YiAlone", "一", "yi1", "1"},
        SpokenCase{"YiAtEnd", "統一", "tong3 yi1", "31"},
        SpokenCase{"YiEndsWordInsideLine", "統一中國", "tong3 yi1 zhong1 guo2", "3112"},
        SpokenCase{"YiBeforeNoReading", "一Ａ", "yi1 -", "1-"},
        SpokenCase{"Ordinal", "第一天", "di4 yi1 tian1", "411"},
        SpokenCase{"AfterTen", "十一月", "shi2 yi1 yue4", "214"},
        SpokenCase{"DigitByDigit", "一九四九", "yi1 jiu3 si4 jiu3", "1343"},
        SpokenCase{"PlaceValueChanges", "一百一千", "yi1 bai3 yi1 qian1", "4341"},
        SpokenCase{"WanBeforePlaceValue", "一萬一千", "yi1 wan4 yi1 qian1", "2441"},
        SpokenCase{"YiBetweenEqual", "看一看", "kan4 yi1 kan4", "454"},
        SpokenCase{"YiOtherReadingUntouched", "一", "yi4", "1"},
        SpokenCase{"BuBeforeFourth", "不是", "bu4 shi4", "24"},
        SpokenCase{"BuBeforeOthers", "不好不行不吃", "bu4 hao3 bu4 xing2 bu4 chi1", "434241"},
        SpokenCase{"BuFromWordTableBeforeFourth", "不識", "bu2 shi4", "24"},
        SpokenCase{"BuAtEnd", "不", "bu4", "4"},
        SpokenCase{"BuBetweenEqual", "好不好", "hao3 bu4 hao3", "353"},
        SpokenCase{"ThirdBeforeThird", "你好", "ni3 hao3", "23"},
        SpokenCase{"ThirdChain", "展覽館", "zhan3 lan3 guan3", "223"},
        SpokenCase{"ThirdChainOfFour", "我也很好", "wo3 ye3 hen3 hao3", "2223"},
        SpokenCase{"ThirdBeforeNeutral", "姐姐", "jie3 jie5", "35"},
        SpokenCase{"ThirdChainBrokenByNoReading", "好Ａ好", "hao3 - hao3", "3-3"},
        SpokenCase{"ThirdBeforeOther", "好人", "hao3 ren2", "32"},
        SpokenCase{"YiBeforeThirdChain", "一起走", "yi1 qi3 zou3", "423"},
        SpokenCase{"NeutralKept", "我的", "wo3 de5", "35"},
        SpokenCase{"Empty", "", "", ""}),
    [](const ::testing::TestParamInfo<SpokenCase>& info) { return std::string(info.param.name); });

// In the tones, 0 is neutral and -1 a pause. The cases show a neutral's level following the tone
// before it: 2 after the first, 3 after the second, 4 after the third, 1 after the fourth, and 3
// after a pause.
TEST(SpokenContour, ShapesAndNeutralPlacement) {
  const std::vector<int> tones = {1, 0, 2, 0, 3, 0, 4, 0, 3, -1, 0, 3};
  struct Expect {
    std::size_t i;
    std::vector<double> levels;
    bool neutral;
  } cases[] = {
      {0, {5, 5}, false}, {1, {2, 2}, true},  {2, {3, 5}, false}, {3, {3, 3}, true},
      {4, {2, 1}, false},  // half third before another syllable
      {5, {4, 4}, true},  {6, {5, 1}, false}, {7, {1, 1}, true},
      {8, {2, 1, 4}, false},  // full third before a pause
      {10, {3, 3}, true},     // neutral after a pause sits in the middle
      {11, {2, 1, 4}, false},  // and at the end
  };
  for (const auto& e : cases) {
    const ToneContour c = SpokenContour(tones, e.i);
    // ASSERT stops this case when the point count differs, so the loop below never reads more
    // levels than the contour has.
    ASSERT_EQ(static_cast<std::size_t>(c.points), e.levels.size()) << e.i;
    for (std::size_t k = 0; k < e.levels.size(); ++k) EXPECT_EQ(c.levels[k], e.levels[k]) << e.i;
    EXPECT_EQ(c.neutral, e.neutral) << e.i;
  }
  // Index 9 is the pause and index 99 is past the end; both give a contour with no points.
  EXPECT_EQ(SpokenContour(tones, 9).points, 0);
  EXPECT_EQ(SpokenContour(tones, 99).points, 0);
}

}  // namespace
}  // namespace tonestaff
