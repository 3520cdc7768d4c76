// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/cp950.h"
#include "engine/text/unicode.h"

#include <gtest/gtest.h>

#include "engine/text/text.h"

namespace tonestaff {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Every double-byte code of the code page: those that decode go back to the
// same code, but for the few whose Unicode character has two Big5 codes.
TEST(Cp950, EveryDoubleByteCodeRoundTrips) {
  int decoded = 0;
  std::vector<std::string> twins;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail > 0x7E && trail < 0xA1) continue;
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = Cp950ToUtf8(code);
      if (utf8 == kReplacement) continue;
      ++decoded;
      const Cp950Result back = Utf8ToCp950(utf8);
      ASSERT_EQ(back.dropped, 0u) << std::hex << lead << trail;
      if (back.big5 != code) {
        // A twin code must at least stand for the same character.
        EXPECT_EQ(Cp950ToUtf8(back.big5), utf8);
        twins.push_back(code);
      }
    }
  }
  EXPECT_GT(decoded, 13000);  // the Big5 characters and symbols
  EXPECT_LE(twins.size(), 10u);
}

TEST(Cp950, KnownCharacters) {
  EXPECT_EQ(Utf8ToCp950("五線譜學聲調").big5, "\xA4\xAD\xBD\x75\xC3\xD0\xBE\xC7\xC1\x6E\xBD\xD5");
  EXPECT_EQ(Utf8ToCp950("\xE3\x80\x80").big5, kIdeographicSpace);
  EXPECT_EQ(Utf8ToCp950("ˊˇˋ˙").big5, std::string(kMarkRising) + std::string(kMarkDipping) +
                                         std::string(kMarkFalling) + std::string(kMarkNeutral));
  EXPECT_EQ(Cp950ToUtf8("abc\xA4\xA3"), "abc不");
  EXPECT_EQ(CodePointToCp950(U'\u4E0D'), std::optional<std::string>("\xA4\xA3"));
  EXPECT_EQ(CodePointToCp950(U'\u00FC'), std::nullopt);  // ü has no Big5 form
}

TEST(Cp950, CharactersWithoutBig5FormAreDroppedAndCounted) {
  // ü, a Simplified-only character (们) and an emoji have no code page 950 form.
  const Cp950Result r = Utf8ToCp950("a\xC3\xBC五们線\xF0\x9F\x98\x80");
  EXPECT_EQ(r.big5, "a" + Utf8ToCp950("五線").big5);
  EXPECT_EQ(r.dropped, 3u);
}

// U+0080 is the lone byte 0x80 in code page 950. Kept, it would take the
// first byte of the next character as its second byte and shift the rest of
// the line; so every converted character is ASCII or a whole pair.
TEST(Cp950, NoConvertedCharacterPairsWithItsNeighbour) {
  const Cp950Result r = Utf8ToCp950("\u0080不識\u0080a\u0080");
  EXPECT_EQ(r.big5, Utf8ToCp950("不識").big5 + "a");
  EXPECT_EQ(r.dropped, 3u);
  EXPECT_EQ(CodePointToCp950(U'\u0080'), std::nullopt);
  // Every code point of the Basic Multilingual Plane, each between two
  // characters: what comes out splits back into ASCII and whole pairs.
  for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const auto big5 = CodePointToCp950(cp);
    if (!big5) continue;
    ASSERT_EQ(big5->size(), 2u) << std::hex << static_cast<unsigned>(cp);
    const auto lead = static_cast<unsigned char>((*big5)[0]);
    ASSERT_TRUE(lead >= 0x81 && lead <= 0xFE) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Cp950, InvalidUtf8IsRejected) {
  for (std::string_view bad : {std::string_view("\xFF"), std::string_view("a\xC3"),
                               std::string_view("\xC0\xAF"), std::string_view("\xED\xA0\x80"),
                               std::string_view("\xF4\x90\x80\x80"), std::string_view("\xE4\xB8")}) {
    EXPECT_FALSE(IsValidUtf8(bad));
    EXPECT_THROW(Utf8ToCp950(bad), EncodingError);
  }
  EXPECT_TRUE(IsValidUtf8("plain, \xE4\xB8\x8D, \xF0\x9F\x98\x80"));
}

TEST(Cp950, BrokenBig5BecomesReplacementCharacters) {
  EXPECT_EQ(Cp950ToUtf8("a\xA4"), "a" + std::string(kReplacement));  // cut-off lead byte
  EXPECT_EQ(Cp950ToUtf8("\xA4\x20x"), std::string(kReplacement) + "x");  // no such code
  EXPECT_EQ(Cp950ToUtf8(std::string("\0b", 2)), std::string("\0b", 2));
}

TEST(Cp950, NextCodePointWalksUtf8) {
  const std::string text = "a不\xF0\x9F\x98\x80";
  std::size_t pos = 0;
  EXPECT_EQ(NextCodePoint(text, pos), U'a');
  EXPECT_EQ(NextCodePoint(text, pos), U'\u4E0D');
  EXPECT_EQ(NextCodePoint(text, pos), U'\U0001F600');
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace tonestaff
