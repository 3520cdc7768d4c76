// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/worksheet.h"

#include <gtest/gtest.h>

#include "engine/cp950.h"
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

TEST(LayoutWorksheet, SpokenTonesFollowTheWholeLine) {
  // 你好 said aloud: ní hǎo; 不對: bú duì. The tables give ni3 and bu4.
  EXPECT_EQ(Rows(LayoutWorksheet(Lesson(), "你好，不對")), (std::vector<std::string>{"1|你:ni3 好:hao3 [，] 不:bu4 對:dui4 "}));
  EXPECT_EQ(Rows(LayoutWorksheet(Lesson(), "你好，不對", true)),
            (std::vector<std::string>{"1|你:ni2 好:hao3 [，] 不:bu2 對:dui4 "}));
}

TEST(LayoutWorksheet, RefusesTextThatIsNotUtf8) {
  EXPECT_THROW(LayoutWorksheet(Lesson(), "\xA7\xDA"), EncodingError);  // 我 in Big5
}

TEST(WorksheetPageCount, FullPagesAndTheRest) {
  EXPECT_EQ(WorksheetPageCount(0, 4), 1u);  // a title page even for no text
  EXPECT_EQ(WorksheetPageCount(8, 4), 2u);
  EXPECT_EQ(WorksheetPageCount(9, 4), 3u);
}

}  // namespace
}  // namespace tonestaff
