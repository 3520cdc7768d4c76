// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/tables.h"

#include <gtest/gtest.h>

#include "engine/reading/annotate.h"
#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;

// StrToInt accepts leading spaces and one sign, and reads up to 2147483647. A trailing space, a
// lone sign, any other character, or a value past that limit throws ConvertError, whose message
// quotes the input.
TEST(StrToInt, DigitsSignsAndErrors) {
  EXPECT_EQ(StrToInt("0"), 0);
  EXPECT_EQ(StrToInt("1003"), 1003);
  EXPECT_EQ(StrToInt("-12"), -12);
  EXPECT_EQ(StrToInt("+7"), 7);
  EXPECT_EQ(StrToInt("  42"), 42);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  for (std::string_view bad : {"", "x", "12a", "1 ", "-", "2147483648", "99999999999999999999", "1,2"}) {
    try {
      StrToInt(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const ConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

TEST(SplitReadingRow, CharacterMarkPinyin) {
  // SplitReadingRow takes the first character, then the mark, then the rest as pinyin, keeping any
  // trailing space as the second row shows.
  const auto first = SplitReadingRow(B5("昌　chang"));
  EXPECT_EQ(first.ch, B5("昌"));
  EXPECT_EQ(first.mark, kIdeographicSpace);
  EXPECT_EQ(first.pinyin, "chang");
  const auto spaced = SplitReadingRow(B5("頡ˊjie "));
  EXPECT_EQ(spaced.mark, kMarkRising);
  EXPECT_EQ(spaced.pinyin, "jie ");
  // A row shorter than one character does not throw: ch keeps what there is and the mark is empty.
  const auto shortRow = SplitReadingRow("\xA4");
  EXPECT_EQ(shortRow.ch, "\xA4");
  EXPECT_EQ(shortRow.mark, "");
}

TEST(IndexRow, KeyAndStart) {
  // An index row is a character followed by its decimal start row; a non-digit or an empty number
  // throws ConvertError.
  EXPECT_EQ(IndexRowKey(B5("丁99")), B5("丁"));
  EXPECT_EQ(IndexRowStart(B5("丁99")), 99);
  EXPECT_THROW(IndexRowStart(B5("丁9x")), ConvertError);
  EXPECT_THROW(IndexRowStart(B5("丁")), ConvertError);
}

TEST(ParseCizuRow, Fields) {
  // The word takes Before + After + 1 characters: 3 + 0 + 1 = 4 here, and 0 + 1 + 1 = 2 for 實力
  // below.
  const CizuRow r = ParseCizuRow(B5("3,0,不識時務ˊbuˋshiˊshiˋwu"));
  EXPECT_EQ(r.Before, 3);
  EXPECT_EQ(r.After, 0);
  EXPECT_EQ(r.Word, B5("不識時務"));
  EXPECT_EQ(r.Syllables, B5("ˊbuˋshiˊshiˋwu"));

  const CizuRow key0 = ParseCizuRow(B5("0,1,實力ˊshiˋli"));
  EXPECT_EQ(key0.Word, B5("實力"));
  EXPECT_EQ(key0.Syllables, B5("ˊshiˋli"));

  // Two-digit counts: Before 11 takes 12 characters of word.
  const std::string word12 = B5("一二三四五六七八九十百千");
  const CizuRow wide = ParseCizuRow("11,0," + word12 + B5("ˋyi"));
  EXPECT_EQ(wide.Before, 11);
  EXPECT_EQ(wide.Word, word12);
  EXPECT_EQ(wide.Syllables, B5("ˋyi"));

  // Syllables are cut at 100 bytes.
  const std::string longSyllables(130, 'a');
  // 130 bytes of syllables come back as 100.
  EXPECT_EQ(ParseCizuRow("0,0," + B5("一") + longSyllables).Syllables, std::string(100, 'a'));
}

TEST(ParseCizuRow, Errors) {
  try {
    ParseCizuRow(B5("x,0,實ˊshi"));
    ADD_FAILURE();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
  // An empty After field is a conversion error too.
  EXPECT_THROW(ParseCizuRow(B5("0,,實ˊshi")), ConvertError);
  // Rows with fewer than two commas have no separators. They throw std::invalid_argument rather
  // than ConvertError, so a caller can tell the two apart.
  for (std::string_view row : {"", "0", "0,1"}) {
    EXPECT_FALSE(HasCizuSeparators(row));
    EXPECT_THROW(ParseCizuRow(row), std::invalid_argument);
  }
}

TEST(SplitLines, LineEndsEmptyLinesAndZeroByte) {
  using V = std::vector<std::string>;
  // CRLF, LF and CR each end a line, and a final line end adds no empty line. In the last case the
  // zero byte ends the text, so "c" and "d" are dropped.
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines("\n"), (V{""}));
  EXPECT_EQ(SplitLines(""), V{});
  EXPECT_EQ(SplitLines(std::string("a\nb\0c\nd", 7)), (V{"a", "b"}));
}

TEST(Tables, RowsWithoutSeparatorsAreRejectedButKeepTheirPlace) {
  // Of the four cizu rows, the empty one and "broken" are rejected but stay in the list, so row
  // indexes still match the text. Index 4 is past the end and is not usable.
  const Tables t = Tables::FromText(B5("0,0,實ˊshi\r\n\r\nbroken\r\n0,0,力ˋli\r\n"), B5("實0\r\n實1\r\n"),
                                    B5("實ˊshi\r\n"));
  ASSERT_EQ(t.CizuList().size(), 4u);
  EXPECT_EQ(t.RejectedCizuRows(), 2u);
  EXPECT_TRUE(t.CizuRowUsable(0));
  EXPECT_FALSE(t.CizuRowUsable(1));
  EXPECT_FALSE(t.CizuRowUsable(2));
  EXPECT_TRUE(t.CizuRowUsable(3));
  EXPECT_FALSE(t.CizuRowUsable(4));
}

TEST(Tables, FirstRowOfACharacterWins) {
  // 丁 appears only in the index text, so it has no reading row but does have index row 0. 頡's
  // second row is ignored.
  const Tables t = Tables::FromText("", B5("丁0\r\n丁5\r\n丁9\r\n"), B5("頡ˊjie\r\n頡ˊxie\r\n昌　chang\r\n"));
  EXPECT_EQ(t.FirstReadingRow(B5("頡")), 0u);
  EXPECT_EQ(t.FirstReadingRow(B5("昌")), 2u);
  EXPECT_EQ(t.FirstReadingRow(B5("丁")), std::nullopt);
  EXPECT_EQ(t.FirstIndexRow(B5("丁")), 0u);
}

TEST(Tables, FromDirectoryNamesTheMissingFile) {
  testing::TempDir dir;
  // An empty directory fails, and the error names czlists.txt.
  try {
    Tables::FromDirectory(dir.path());
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file czlists.txt");
  }
}

TEST(Tables, EmbeddedTablesHoldTheStartupText) {
  const Tables& t = EmbeddedTables();
  EXPECT_GT(t.DanziList().size(), 0u);
  EXPECT_EQ(t.RejectedCizuRows(), 0u);
  for (std::size_t i = 0; i < 6; ++i) {
    // Each of the six characters is taken as two bytes of B5's output and must have a reading row.
    EXPECT_TRUE(t.FirstReadingRow(B5("五線譜學聲調").substr(2 * i, 2))) << i;
  }
}

// Each standard has its own compiled-in tables, made from its own sources:
// they part where Taiwan and the mainland read a word or character otherwise
// and agree elsewhere.
TEST(Tables, EmbeddedTablesOfEachStandard) {
  const Tables& taiwan = EmbeddedTables(Standard::Taiwan);
  const Tables& mainland = EmbeddedTables(Standard::Mainland);
  // The two standards' tables are separate objects, and the tables with no argument are Taiwan's.
  EXPECT_NE(&taiwan, &mainland);
  EXPECT_EQ(&EmbeddedTables(), &taiwan);
  EXPECT_EQ(mainland.RejectedCizuRows(), 0u);
  LineAnnotator tw(taiwan, false), cn(mainland, false);
  struct Case {
    const char* text;
    const char* taiwan;
    const char* mainland;
  };
  // The first two words are read differently by the two standards, and the last two are read the
  // same.
  for (const Case& c : {Case{"垃圾", "le4 se4", "la1 ji1"}, Case{"危險", "wei2 xian3", "wei1 xian3"},
                        Case{"銀行", "yin2 hang2", "yin2 hang2"}, Case{"看著", "kan4 zhe5", "kan4 zhe5"}}) {
    EXPECT_EQ(tw.AnnotateLine(c.text), c.taiwan) << c.text;
    EXPECT_EQ(cn.AnnotateLine(c.text), c.mainland) << c.text;
  }
}

}  // namespace
}  // namespace tonestaff
