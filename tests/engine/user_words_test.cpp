// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/user_words.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;

// Parse skips a byte-order mark, # comments, blank lines and CR, and takes any run of spaces or
// tabs as a separator. The letters v, Ü and u: all become v in lower case, and tone digit 5 is
// stored as 0.
TEST(UserWords, ReadsEntriesWithEveryWayOfWritingUmlautAndTheNeutralTone) {
  std::vector<WordListProblem> problems;
  const UserWords words = UserWords::Parse(
      "\xEF\xBB\xBF# my corrections\n"
      "銀行 yin2 hang2\r\n"
      "\n"
      "  綠  lv4   # trailing comment\n"
      "女兒\tNÜ3 er5\n"
      "旅 lu:3\n",
      &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(words.size(), 4u);
  struct Case {
    const char* word;
    std::vector<std::pair<std::string, int>> readings;
  } cases[] = {
      {"銀行", {{"yin", 2}, {"hang", 2}}},
      {"綠", {{"lv", 4}}},
      {"女兒", {{"nv", 3}, {"er", 0}}},
      {"旅", {{"lv", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Entries are found by their Big5 bytes, and the k-th reading's CurChar is the k-th two-byte
    // character of the word.
    const auto* found = words.Find(B5(c.word));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->size(), c.readings.size());
    for (std::size_t k = 0; k < found->size(); ++k) {
      EXPECT_EQ((*found)[k].CurChar, B5(c.word).substr(2 * k, 2));
      EXPECT_EQ((*found)[k].CurPinyin, c.readings[k].first);
      EXPECT_EQ((*found)[k].CurTone, c.readings[k].second);
    }
  }
  EXPECT_EQ(words.MaxLength(), 2u);
}

// Each bad line is named with its number and skipped; the good lines around
// it are kept.
TEST(UserWords, BadLinesAreReportedAndSkipped) {
  // The zero byte has to be added as a std::string of length 3, because a literal would end at the
  // NUL.
  const std::string text = std::string(
                               "好 hao3\n"
                               "銀行 yin2\n"            // 2: too few syllables
                               "銀行 yin2 hang2 x1\n"   // 3: too many
                               "行 xx2\n"               // 4: not a syllable
                               "行 hang\n"              // 5: no tone digit
                               "行 hang6\n"             // 6: no such tone
                               "\xF0\x9F\x98\x80 a1\n"  // 7: no Big5 form
                               "行 h\xC3ng2\n"          // 8: not UTF-8
                               "行 hang2") +
                           std::string("\0x\n", 3) +  // 9: a zero byte
                           "人 ren2\n";
  std::vector<WordListProblem> problems;
  const UserWords words = UserWords::Parse(text, &problems);
  std::vector<std::size_t> lines;
  for (const auto& p : problems) {
    lines.push_back(p.line);
    EXPECT_FALSE(p.reason.empty());
  }
  EXPECT_EQ(lines, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(words.size(), 2u);
  EXPECT_NE(words.Find(B5("好")), nullptr);
  EXPECT_NE(words.Find(B5("人")), nullptr);  // the line after the zero byte is still read
  EXPECT_EQ(words.Find(B5("行")), nullptr);
}

TEST(UserWords, ALaterLineForTheSameWordWins) {
  // A second line for the same word replaces the first.
  const UserWords words = UserWords::Parse("行 xing2\n行 hang2\n");
  ASSERT_NE(words.Find(B5("行")), nullptr);
  EXPECT_EQ(words.Find(B5("行"))->front().CurPinyin, "hang");
}

// 去 starts no entry, so its position gives 0. At the next position, 銀, the longest entry that fits
// is 銀行, length 2, because 吧 follows it rather than 卡. A position past the text gives 0.
TEST(UserWords, LongestAtFindsTheLongestEntryStartingThere) {
  const UserWords words = UserWords::Parse("銀 yin2\n銀行 yin2 hang2\n銀行卡 yin2 hang2 ka3\n");
  const std::string text = B5("去銀行吧");
  EXPECT_EQ(words.LongestAt(text, 0), 0u);
  EXPECT_EQ(words.LongestAt(text, 1), 2u);  // 銀行卡 does not stand here
  EXPECT_EQ(words.LongestAt(text, 9), 0u);  // past the end
}

// Any bytes at all: no exception, and every line either read or reported.
TEST(UserWords, ArbitraryBytesNeverThrow) {
  // The fixed seed makes the 200 rounds repeatable. About a quarter of the bytes come from
  // newline, space, '#' and '5', so lines, comments and tone digits appear often.
  std::mt19937 random(23);
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 200, '\0');
    for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? "\n #5"[random() % 4] : random() % 256);
    std::vector<WordListProblem> problems;
    EXPECT_NO_THROW(UserWords::Parse(text, &problems));
  }
}

// Only the last valid line for 行 is rewritten, since that is the one Parse lets win. Its trailing
// comment is kept. The earlier line, the bad line and the comment are left as they were.
TEST(WithUserWord, ChangesTheDecidingLineAndKeepsEveryOtherLine) {
  const std::string list =
      "# mine\n"
      "行 xing2\n"
      "bad line here\n"
      "行 hang2  # the one that counts\n"
      "好 hao3";
  const std::string changed = WithUserWord(list, "行", {{"heng", 2}});
  EXPECT_EQ(changed,
            "# mine\n"
            "行 xing2\n"
            "bad line here\n"
            "行 heng2  # the one that counts\n"
            "好 hao3");
  EXPECT_EQ(UserWords::Parse(changed).Find(B5("行"))->front().CurPinyin, "heng");

  // A word not in the list is added on a line of its own.
  const std::string added = WithUserWord(list, "銀行", {{"yin", 2}, {"hang", 2}});
  // When the list has no final newline, one is inserted before the added line, and the added line
  // ends with its own newline.
  EXPECT_EQ(added, list + "\n銀行 yin2 hang2\n");
  EXPECT_EQ(WithUserWord("", "綠", {{"lv", 4}}), "綠 lv4\n");
}

// An absolute XDG_DATA_HOME gives <dir>/tonestaff/words.txt. Otherwise HOME/.local/share is used.
// The old XDG_DATA_HOME is restored at the end.
TEST(UserWords, DefaultListLivesUnderTheDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(DefaultWordListPath(), std::filesystem::path("/data/home/tonestaff/words.txt"));
  ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  ::setenv("HOME", "/home/t", 1);
  EXPECT_EQ(DefaultWordListPath(), std::filesystem::path("/home/t/.local/share/tonestaff/words.txt"));
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

TEST(ParseUserSyllable, KnownSyllablesOnly) {
  EXPECT_TRUE(ParseUserSyllable("zhuang4"));
  EXPECT_TRUE(ParseUserSyllable("ng5"));
  // The input is rejected when it is empty, a digit alone, an initial alone, tone 0, a syllable
  // split by a space, or a non-ASCII letter.
  for (const char* bad : {"", "5", "zh4", "hang0", "han g2", "ä1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseUserSyllable(bad));
  }
}

}  // namespace
}  // namespace tonestaff
