// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/line_reading.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;
using testing::BuiltTables;
using testing::U8;

// 行 reads xíng by default and háng in 銀行; the line is longer than the six
// slots of the window, and the word lies beyond them.
TEST(ReadLine, EveryCharacterWithTheWordThatChoseItsReading) {
  const Tables t = BuiltTables({"銀ˊyin", "行ˊxing", "行ˊhang", "我ˇwo", "們˙men", "去ˋqu", "人ˊren"},
                               {"銀行ˊyinˊhang"});
  const auto line = ReadLine(t, B5("我們去人我們去銀行行"));
  ASSERT_EQ(line.size(), 10u);
  struct Expect {
    std::string_view ch, pinyin, word;
    int tone, position;
  } expected[] = {
      {"我", "wo", "", 3, -1},     {"們", "men", "", 0, -1}, {"去", "qu", "", 4, -1}, {"人", "ren", "", 2, -1},
      {"我", "wo", "", 3, -1},     {"們", "men", "", 0, -1}, {"去", "qu", "", 4, -1},
      {"銀", "yin", "銀行", 2, 0}, {"行", "hang", "銀行", 2, 1},
      {"行", "xing", "", 2, -1},  // after the word the walk starts afresh
  };
  for (std::size_t k = 0; k < line.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(U8(line[k].ch), expected[k].ch);
    EXPECT_EQ(line[k].reading.CurPinyin, expected[k].pinyin);
    EXPECT_EQ(line[k].reading.CurTone, expected[k].tone);
    EXPECT_EQ(U8(line[k].word), expected[k].word);
    EXPECT_EQ(line[k].positionInWord, expected[k].position);
  }
}

TEST(ReadLine, CharacterWithoutReadingKeepsItsPlace) {
  const Tables t = BuiltTables({"銀ˊyin"}, {});
  const auto line = ReadLine(t, B5("銀丁銀"));
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(U8(line[1].ch), "丁");
  EXPECT_EQ(line[1].reading.CurTone, -1);
  EXPECT_TRUE(line[1].reading.CurPinyin.empty());
  EXPECT_EQ(line[2].reading.CurPinyin, "yin");
  EXPECT_TRUE(ReadLine(t, "").empty());
}

}  // namespace
}  // namespace tonestaff
