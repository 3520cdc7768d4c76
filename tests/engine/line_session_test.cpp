// SPDX-License-Identifier: GPL-3.0-or-later
// The shown line's one owner: pages, the expectations a recording is judged
// against, the popup's choices and another standard's reading, without a
// window.
#include "engine/reading/line_session.h"

#include <gtest/gtest.h>

#include "engine/display/display.h"
#include "engine/display/recording_canvas.h"
#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;
using testing::BuiltTables;
using testing::U8;

// The syllables of an expectation as "slot:char:tone" strings.
std::vector<std::string> Said(const PageExpectation& e) {
  std::vector<std::string> out;
  for (const auto& s : e.syllables) out.push_back(std::to_string(s.slot) + ":" + U8(s.ch) + ":" + std::to_string(s.tone));
  return out;
}

// A page's last character takes the tone it is said with in the whole line,
// not the tone it would have if the line ended at the page edge: 一 before
// 定 is yí, 你 before 好 is ní.
TEST(LineSession, RecordingOfAPageIsJudgedAgainstTheTonesOfTheWholeLine) {
  struct Case {
    const char* line;
    std::vector<std::string> firstPage, secondPage;
  } cases[] = {
      {"我們都很好一定", {"0:我:3", "1:們:0", "2:都:1", "3:很:2", "4:好:3", "5:一:2"}, {"0:定:4"}},
      {"大家來說說你好", {"0:大:4", "1:家:1", "2:來:2", "3:說:1", "4:說:0", "5:你:2"}, {"0:好:3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LineSession session(EmbeddedTables(Standard::Taiwan));
    session.SetLine(B5(c.line));
    EXPECT_EQ(Said(session.PageExpectation()), c.firstPage);
    ASSERT_TRUE(session.SetPage(1));
    EXPECT_EQ(Said(session.PageExpectation()), c.secondPage);
    // The strip's spoken tones on the first page agree with the expectation.
    session.SetPage(0);
    EXPECT_EQ(session.PageReadings(true).back().CurTone, 2);
    EXPECT_EQ(session.PageExpectation().Tones().back(), 2);
  }
}

TEST(LineSession, PagesOfSixAreClampedToTheLine) {
  const Tables t = BuiltTables({"銀ˊyin", "行ˊxing", "行ˊhang", "我ˇwo", "們˙men", "去ˋqu", "人ˊren"},
                               {"銀行ˊyinˊhang"});
  LineSession session(t);
  session.SetLine(B5("我們去人我銀行去人我們去人我"));  // 14 characters; 銀行 across the first edge
  EXPECT_EQ(session.PageCount(), 3);
  EXPECT_EQ(session.PageLength(), 6);
  EXPECT_FALSE(session.SetPage(-1)) << "already on the first page";
  EXPECT_TRUE(session.SetPage(1));
  EXPECT_EQ(session.PageStart(), 6u);
  // 行 keeps the reading its word gives it on the next page.
  ASSERT_NE(session.AtSlot(0), nullptr);
  EXPECT_EQ(U8(session.AtSlot(0)->ch), "行");
  EXPECT_EQ(session.AtSlot(0)->reading.CurPinyin, "hang");
  EXPECT_TRUE(session.SetPage(99));
  EXPECT_EQ(session.Page(), 2);
  EXPECT_EQ(session.PageLength(), 2);
  EXPECT_EQ(session.AtSlot(2), nullptr) << "a blank slot";
  EXPECT_EQ(session.AtSlot(-1), nullptr);
  EXPECT_EQ(session.PageExpectation().syllables.size(), 2u);
  EXPECT_EQ(session.LineExpectation().syllables.size(), 14u);

  session.SetLine("");
  EXPECT_EQ(session.PageCount(), 1);
  EXPECT_EQ(session.Page(), 0);
  EXPECT_TRUE(session.PageExpectation().empty());
}

TEST(LineSession, CharactersWithoutAReadingAreNotExpected) {
  const Tables t = BuiltTables({"銀ˊyin", "我ˇwo"}, {});
  LineSession session(t);
  session.SetLine(B5("我丁銀"));
  EXPECT_EQ(Said(session.PageExpectation()), (std::vector<std::string>{"0:我:3", "2:銀:2"}));
}

TEST(LineSession, PopupChoicesListEveryReadingOnceDefaultFirstWithTheWord) {
  const Tables t = BuiltTables({"銀ˊyin", "行ˊxing", "行ˊhang", "行ˊxing", "我ˇwo"}, {"銀行ˊyinˊhang"});
  LineSession session(t);
  session.SetLine(B5("銀行我行"));
  const ReadingChoices inWord = session.Choices(1);
  EXPECT_EQ(U8(inWord.ch), "行");
  EXPECT_EQ(U8(inWord.word), "銀行");
  ASSERT_EQ(inWord.readings.size(), 2u) << "xing is listed twice in the tables, named once";
  EXPECT_EQ(inWord.readings[0].CurPinyin, "xing");
  EXPECT_EQ(inWord.readings[1].CurPinyin, "hang");
  EXPECT_TRUE(session.Choices(3).word.empty()) << "a default reading has no word";
  EXPECT_TRUE(session.Choices(4).readings.empty()) << "a blank slot";
}

// Another standard reads the line again and keeps the page.
TEST(LineSession, OtherTablesReadTheLineAgainOnTheSamePage) {
  LineSession session(EmbeddedTables(Standard::Taiwan));
  session.SetLine(B5("我們都很好的垃圾"));
  session.SetPage(1);
  ASSERT_NE(session.AtSlot(0), nullptr);
  EXPECT_EQ(session.AtSlot(0)->reading.CurPinyin, "le");
  session.SetTables(EmbeddedTables(Standard::Mainland));
  EXPECT_EQ(session.Page(), 1);
  EXPECT_EQ(session.AtSlot(0)->reading.CurPinyin, "la");
  EXPECT_EQ(session.AtSlot(1)->reading.CurPinyin, "ji");
}

// The walk that fills the session drives the six slots exactly as a display
// pass of its own does.
TEST(LineSession, OneWalkFillsTheSlotsAsTheDisplayPassDoes) {
  const Tables& t = EmbeddedTables(Standard::Taiwan);
  for (const char* line : {"不識時務", "女兒去銀行綠", "我們今天去銀行以後再到學校"}) {
    SCOPED_TRACE(line);
    RecordingCanvas alone, teed;
    SlotRuns reference(t, alone), shown(t, teed);
    ProcessInput(t, B5(line), reference);
    LineSession session(t);
    session.SetLine(B5(line), &shown);
    EXPECT_EQ(teed.calls().size(), alone.calls().size());
    for (std::size_t k = 0; k < kSlotCount; ++k) {
      EXPECT_EQ(shown.Slots()[k].ch, reference.Slots()[k].ch);
      EXPECT_EQ(shown.Slots()[k].pinyin, reference.Slots()[k].pinyin);
      EXPECT_EQ(shown.Slots()[k].tone, reference.Slots()[k].tone);
    }
    EXPECT_EQ(shown.CaptionText(), reference.CaptionText());
    EXPECT_EQ(session.Line().size(), B5(line).size() / 2);
  }
}

}  // namespace
}  // namespace tonestaff
