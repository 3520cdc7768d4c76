// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/display/worksheet.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/text/cp950.h"
#include "engine/display/display.h"
#include "test_util.h"

namespace tonestaff {
namespace {

using testing::BuiltTables;

const Tables& Lesson() {
  static const Tables t =
      BuiltTables({"銀ˊyin", "行ˊxing", "行ˊhang", "我ˇwo", "們˙men", "去ˋqu", "你ˇni", "好ˇhao", "不ˋbu", "對ˋdui"},
                  {"銀行ˊyinˊhang"});
  return t;
}

// One cell as text: "行:hang2" for a read cell, "[DNA]" for a mark.
std::string Describe(const WorksheetCell& c) {
  if (!c.read) return "[" + c.text + "]";
  return c.text + ":" + c.reading.CurPinyin + std::to_string(c.reading.CurTone);
}

std::vector<std::string> Rows(const std::vector<WorksheetRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string s = std::to_string(row.line) + "|";
    for (const auto& c : row.cells) s += Describe(c) + " ";
    out.push_back(s);
  }
  return out;
}

// The rows of a whole text, read as a file is.
std::vector<WorksheetRow> LayoutWorksheet(const Tables& tables, const std::string& text, bool spoken = false,
                                          std::size_t slotsPerRow = kSlotCount) {
  std::istringstream in(text);
  std::vector<WorksheetRow> rows;
  ForEachWorksheetRow(in, tables, slotsPerRow, spoken, [&](WorksheetRow&& r) { rows.push_back(std::move(r)); },
                      [](std::size_t line) { ADD_FAILURE() << "line " << line << " is not UTF-8"; });
  return rows;
}

TEST(LayoutWorksheet, RowsOfSixLinesAndMarks) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"seven characters wrap into a second row",
       "我們去銀行我們",
       {"1|我:wo3 們:men0 去:qu4 銀:yin2 行:hang2 我:wo3 ", "1|們:men0 "}},
      {"a word is read across the Latin and spaces between its characters",
       "銀 DNA 行",
       {"1|銀:yin2 [DNA] 行:hang2 "}},
      {"punctuation and characters without a reading are marks in place",
       "我，行。",
       {"1|我:wo3 [，] 行:xing2 [。] "}},
      {"a character outside code page 950 is a mark of its own",
       "我们去",
       {"1|我:wo3 [们] 去:qu4 "}},
      {"every line starts a row; blank lines give none; CR LF ends a line too",
       "我\r\n\n  \t\n去銀行\n",
       {"1|我:wo3 ", "4|去:qu4 銀:yin2 行:hang2 "}},
      {"a Latin run with digits and punctuation is one mark; spaces split runs",
       "Hi, 2 我",
       {"1|[Hi,] [2] 我:wo3 "}},
      {"no text, no rows", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rows(LayoutWorksheet(Lesson(), c.text)), c.rows);
  }
}

// Rows break between words: a matched word, and a character with the
// punctuation around it, move to the next row whole.
TEST(LayoutWorksheet, RowsBreakBetweenWords) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t slots;
    std::vector<std::string> rows;
  } cases[] = {
      {"a word that does not fit starts the next row", "我們去我們銀行", 6,
       {"1|我:wo3 們:men0 去:qu4 我:wo3 們:men0 ", "1|銀:yin2 行:hang2 "}},
      {"closing punctuation stays with the character before it", "我們去我們好，你", 6,
       {"1|我:wo3 們:men0 去:qu4 我:wo3 們:men0 ", "1|好:hao3 [，] 你:ni3 "}},
      {"opening punctuation goes with the character after it", "我們去我們「好」", 6,
       {"1|我:wo3 們:men0 去:qu4 我:wo3 們:men0 ", "1|[「] 好:hao3 [」] "}},
      {"a Latin run after a character keeps its place and may start a row", "我們去我們銀 DNA", 6,
       {"1|我:wo3 們:men0 去:qu4 我:wo3 們:men0 銀:yin2 ", "1|[DNA] "}},
      {"an ASCII comma is closing punctuation too", "我們去我們好,", 6,
       {"1|我:wo3 們:men0 去:qu4 我:wo3 們:men0 ", "1|好:hao3 [,] "}},
      {"a word longer than a row is cut", "銀行", 1, {"1|銀:yin2 ", "1|行:hang2 "}},
      {"rows as wide as asked", "我們去銀行我們去", 16, {"1|我:wo3 們:men0 去:qu4 銀:yin2 行:hang2 我:wo3 們:men0 去:qu4 "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rows(LayoutWorksheet(Lesson(), c.text, false, c.slots)), c.rows);
  }
}

// A text read a line at a time: a line that is not UTF-8 is named and left
// out, and a line longer than a piece goes on under its own number without
// cutting a character.
TEST(ForEachWorksheetRow, LeavesOutBadLinesAndCutsLongOnesBetweenCharacters) {
  std::vector<std::string> rows;
  std::vector<std::size_t> bad;
  auto collect = [&](const std::string& text, std::size_t slots) {
    rows.clear();
    bad.clear();
    std::istringstream in(text);
    std::vector<WorksheetRow> got;
    ForEachWorksheetRow(in, Lesson(), slots, false, [&](WorksheetRow&& r) { got.push_back(std::move(r)); },
                        [&](std::size_t line) { bad.push_back(line); });
    rows = Rows(got);
    return got;
  };
  collect("\xEF\xBB\xBF我\n\xA7\xDA\n去\r\n\xFF\xFE\n你", 6);  // a byte-order mark first
  EXPECT_EQ(rows, (std::vector<std::string>{"1|我:wo3 ", "3|去:qu4 ", "5|你:ni3 "}));
  EXPECT_EQ(bad, (std::vector<std::size_t>{2, 4}));

  // 銀 is three bytes: a piece of 2^16 bytes cannot end on a character's edge.
  std::string longLine;
  while (longLine.size() < kLongestWorksheetLine + 100) longLine += "銀";
  const std::size_t count = longLine.size() / 3;
  const auto got = collect(longLine + "\n去\n", 1000);
  EXPECT_TRUE(bad.empty());
  std::size_t cells = 0;
  for (const auto& row : got) {
    if (row.line != 1) continue;
    for (const auto& cell : row.cells) {
      EXPECT_EQ(cell.text, "銀");
      ++cells;
    }
  }
  EXPECT_EQ(cells, count);
  EXPECT_EQ(rows.back(), "2|去:qu4 ");
}

TEST(LayoutWorksheet, SpokenTonesFollowTheWholeLine) {
  // 你好 said aloud: ní hǎo; 不對: bú duì. The tables give ni3 and bu4.
  EXPECT_EQ(Rows(LayoutWorksheet(Lesson(), "你好，不對")), (std::vector<std::string>{"1|你:ni3 好:hao3 [，] 不:bu4 對:dui4 "}));
  EXPECT_EQ(Rows(LayoutWorksheet(Lesson(), "你好，不對", true)),
            (std::vector<std::string>{"1|你:ni2 好:hao3 [，] 不:bu2 對:dui4 "}));
}

TEST(WorksheetPageCount, FullPagesAndTheRest) {
  EXPECT_EQ(WorksheetPageCount(0, 4), 1u);  // a title page even for no text
  EXPECT_EQ(WorksheetPageCount(8, 4), 2u);
  EXPECT_EQ(WorksheetPageCount(9, 4), 3u);
}

}  // namespace
}  // namespace tonestaff
