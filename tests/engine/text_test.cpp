// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;

// SubStr takes a 1-based start and a count as long long, so negative and oversized values can be
// passed. A start below 1 is raised to 1, the result stops at the string's end, and a count below
// 1 gives "". For example, start 5 and count 100 on six bytes gives "56".
TEST(SubStr, ClampsStartAndCount) {
  const std::string six = "123456";
  struct Case {
    long long start, count;
    std::string expected;
  } cases[] = {
      {0, 2, "12"},      // start raised to 1
      {-1, 4, "1234"},   // start raised, count unchanged
      {7, 1, ""},        // past the end
      {5, 100, "56"},    // stops at the end
      {1, 0, ""},        // count below 1
      {3, -5, ""},
      {6, 1, "6"},
      {1, 6, "123456"},
  };
  for (const auto& c : cases) {
    // The cases carry no name, so start and count are printed to tell which one failed.
    EXPECT_EQ(SubStr(six, c.start, c.count), c.expected) << c.start << "," << c.count;
  }
  // Start 3 on a two-byte string is past the end even with count 0, and the empty string gives ""
  // for any start.
  EXPECT_EQ(SubStr("ab", 3, 0), "");
  EXPECT_EQ(SubStr("", 1, 1), "");
}

TEST(ToneCode, FourMarksAndEverythingElse) {
  // ToneCode gives 1 for the ideographic space and 2 to 4 for the rising, dipping and falling
  // marks. Every other string gives 0: kMarkLevel, kMarkNeutral, plain ASCII, the empty string and
  // a lone high byte.
  EXPECT_EQ(ToneCode(kIdeographicSpace), 1);
  EXPECT_EQ(ToneCode(kMarkRising), 2);
  EXPECT_EQ(ToneCode(kMarkDipping), 3);
  EXPECT_EQ(ToneCode(kMarkFalling), 4);
  for (std::string_view other : {kMarkLevel, kMarkNeutral, std::string_view("ab"), std::string_view(""),
                                 std::string_view("\xA1")}) {
    EXPECT_EQ(ToneCode(other), 0);
  }
  // ToneMark must stay the inverse of ToneCode for tones 1 to 4.
  for (int tone = 1; tone <= 4; ++tone) EXPECT_EQ(ToneCode(ToneMark(tone)), tone);
}

// KeepDoubleByte walks the text in characters. A byte of 0x80 or more takes the next byte with it,
// whatever that byte is, and lone ASCII bytes are dropped.
TEST(KeepDoubleByte, KeepsCharactersOnly) {
  struct Case {
    std::string in, expected;
  } cases[] = {
      {"ab " + B5("五") + "1" + B5("線") + "z", B5("五線")},
      {"hello world 42", ""},
      {"", ""},
      // A trail byte below 0x80 belongs to its character.
      {"\xA4\x40x\xA4\x61", "\xA4\x40\xA4\x61"},
      // A lead byte with no byte after it is dropped.
      {B5("五") + "\xA4", B5("五")},
      {"ab\xC3", ""},
  };
  // Trace of "\xA4\x40x\xA4\x61": A4 takes 40, 'x' is dropped, and A4 takes 61, which leaves four
  // bytes.
  for (const auto& c : cases) EXPECT_EQ(KeepDoubleByte(c.in), c.expected);
}

// StripSpaces steps over double-byte characters whole, so only a standalone 0x20 is removed. The
// ideographic space is a double-byte character and stays.
TEST(StripSpaces, DropsOnlyAsciiSpaces) {
  EXPECT_EQ(StripSpaces(std::string(kIdeographicSpace) + "chang ming"),
            std::string(kIdeographicSpace) + "changming");
  // A double-byte character whose second byte is 0x20 is copied whole.
  EXPECT_EQ(StripSpaces("\x81\x20 a"), "\x81\x20" "a");
  // A lone lead byte at the end is dropped here too, leaving "xy".
  EXPECT_EQ(StripSpaces("x y\xA4"), "xy");
}

// ToneAnchorPrefix returns the letters before the vowel that carries the tone. The cases fix a
// before u, o before i, e before u and v, and i before u. A syllable with no vowel, such as m, ng
// or hm, gives "".
TEST(ToneAnchorPrefix, FixedVowelPriority) {
  struct Case {
    std::string_view pinyin, prefix;
  } cases[] = {
      {"zhuang", "zhu"}, {"xiong", "xi"}, {"liu", "l"},  {"gui ", "gu"}, {"lue", "lu"},
      {"ang", ""},       {"m", ""},       {"", ""},      {"nv", "n"},    {"lve", "lv"},
      {"ng", ""},        {"hm", ""},      {"shi", "sh"}, {"A", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToneAnchorPrefix(c.pinyin), c.prefix) << c.pinyin;
}

TEST(Pinyin, DisplayAndMarkedForms) {
  // DisplayPinyin writes v as ü in UTF-8 (C3 BC) and copies the other letters.
  EXPECT_EQ(DisplayPinyin("nv"), "n\xC3\xBC");
  EXPECT_EQ(DisplayPinyin("lve"), "l\xC3\xBC" "e");
  EXPECT_EQ(DisplayPinyin("zhuang"), "zhuang");
  struct Case {
    std::string_view pinyin;
    int tone;
    std::string_view marked;
  } cases[] = {
      {"bu", 2, "bú"},   {"shi", 4, "shì"},  {"liu", 2, "liú"},   {"gui", 4, "guì"},
      {"nv", 3, "nǚ"},   {"lve", 4, "lüè"},  {"zhuang", 1, "zhuāng"}, {"dou", 3, "dǒu"},
      {"de", 0, "de"},   {"m", 2, "m"},      {"lv", -1, "lü"},    {"xiong", 2, "xióng"},
  };
  // Tones 0 and -1 add no diacritic, though v still becomes ü. The vowelless "m" stays plain even
  // for tone 2.
  for (const auto& c : cases) EXPECT_EQ(MarkedPinyin(c.pinyin, c.tone), c.marked) << c.pinyin;
}

// What MarkedPinyin writes reads back as the same letter and tone.
TEST(Pinyin, MarkedLettersReadBack) {
  // "ng" is appended after each marked vowel, so LeadingMarkedLetter must stop after the first
  // letter's bytes instead of reading to the end.
  for (char vowel : {'a', 'e', 'i', 'o', 'u', 'v'}) {
    for (int tone = 1; tone <= 4; ++tone) {
      const auto m = LeadingMarkedLetter(MarkedPinyin(std::string(1, vowel), tone) + "ng");
      ASSERT_TRUE(m) << vowel << tone;
      EXPECT_EQ(m->letter, vowel);
      EXPECT_EQ(m->tone, tone);
    }
  }
  // These forms are not produced by the loop above: m and n with acute or grave, and a plain ü
  // read as tone 0.
  struct Case {
    std::string_view utf8;
    char letter;
    int tone;
  } cases[] = {{"ǘ", 'v', 2}, {"ü", 'v', 0}, {"ḿ", 'm', 2}, {"ńg", 'n', 2}, {"ǹ", 'n', 4}, {"ǎo", 'a', 3}};
  for (const auto& c : cases) {
    const auto m = LeadingMarkedLetter(c.utf8);
    ASSERT_TRUE(m) << c.utf8;
    EXPECT_EQ(m->letter, c.letter) << c.utf8;
    EXPECT_EQ(m->tone, c.tone) << c.utf8;
  }
  // Only the first letter is examined. A plain letter, empty text, a cut two-byte sequence or a
  // mark after an ASCII letter gives no result.
  for (std::string_view plain : {"a", "", "\xC3", "x\xC3\xA1"}) EXPECT_FALSE(LeadingMarkedLetter(plain)) << plain;
}

TEST(Pinyin, LettersAreLowerCasedWithoutSpaces) {
  // Spaces anywhere are removed and only ASCII letters are lowered. '@' and '[' sit just outside
  // the range A to Z.
  EXPECT_EQ(PinyinLetters(" Zhong GUO "), "zhongguo");
  EXPECT_EQ(PinyinLetters("\xA4\x40" "Ab"), "\xA4\x40" "ab");  // other bytes as they are
  EXPECT_EQ(AsciiLower('@'), '@');
  EXPECT_EQ(AsciiLower('['), '[');
  EXPECT_EQ(AsciiLower('Q'), 'q');
}

// Bytes up to and including 0x20 are trimmed from both ends, such as tab, CR, LF and 0x01. Inner
// spaces stay.
TEST(TrimControl, RemovesBytesUpToSpaceAtBothEnds) {
  EXPECT_EQ(TrimControl("\t  ab c\r\n"), "ab c");
  EXPECT_EQ(TrimControl(" \x01 "), "");
  EXPECT_EQ(TrimControl(B5("　五 ")), B5("　五"));  // the ideographic space is no blank
}

}  // namespace
}  // namespace tonestaff
