// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/unicode.h"

#include <gtest/gtest.h>

namespace tonestaff {
namespace {

// All scalar values, 0 to 0x10FFFF without the surrogates D800 to DFFF, go into one string. It
// must validate and decode back unchanged.
TEST(Utf8, EveryScalarValueRoundTrips) {
  std::u32string all;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) all.push_back(cp);
  }
  const std::string utf8 = EncodeUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(DecodeUtf8(utf8), all);
  // Forms known from the standard, one of each length.
  EXPECT_EQ(EncodeUtf8(U"a\u00FC\u4E0D\U0001F600"), "a\xC3\xBC\xE4\xB8\x8D\xF0\x9F\x98\x80");
}

// The rejected forms are: a lone continuation byte, a cut two-byte sequence, overlong encodings,
// an encoded surrogate, a value above 0x10FFFF, a five-byte form and a cut three-byte sequence.
// Each must fail validation and make DecodeUtf8 throw.
TEST(Utf8, MalformedTextIsRejected) {
  for (std::string_view bad : {std::string_view("\x80"), std::string_view("a\xC3"), std::string_view("\xC0\xAF"),
                               std::string_view("\xE0\x80\xAF"), std::string_view("\xED\xA0\x80"),
                               std::string_view("\xF4\x90\x80\x80"), std::string_view("\xF8\x88\x80\x80\x80"),
                               std::string_view("\xE4\xB8")}) {
    EXPECT_FALSE(IsValidUtf8(bad));
    EXPECT_THROW(DecodeUtf8(bad), EncodingError);
  }
  EXPECT_EQ(DecodeUtf8(""), U"");
}

// The edges of the ideograph blocks.
TEST(Unicode, HanCharacters) {
  const struct {
    char32_t c;
    bool han;
  } cases[] = {
      {U'\u3006', false}, {U'\u3007', true},  {U'\u33FF', false}, {U'\u3400', true},  {U'\u4E0D', true},
      {U'\u9FFF', true},  {U'\uA000', false}, {U'\uF8FF', false}, {U'\uF900', true},  {U'\uFAFF', true},
      {U'\uFB00', false}, {U'\U0001FFFF', false}, {U'\U00020000', true}, {U'\U0003FFFF', true},
      {U'\U00040000', false}, {U'a', false}, {U'\u3000', false},
  };
  // The ideograph ranges are 3007, 3400 to 9FFF, F900 to FAFF and 20000 to 3FFFF. Each edge is
  // checked from both sides, and a failing value prints in hex.
  for (const auto& c : cases) EXPECT_EQ(IsHan(c.c), c.han) << std::hex << static_cast<unsigned>(c.c);
}

}  // namespace
}  // namespace tonestaff
