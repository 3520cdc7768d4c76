// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/s2t.h"

#include <gtest/gtest.h>

namespace tonestaff {
namespace {

TEST(SimplifiedToTraditional, ConvertsSimplifiedLinesOnly) {
  std::string error;
  const SimplifiedToTraditional* s2t = SharedS2T(&error);
  ASSERT_NE(s2t, nullptr) << error;
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"学习汉语", "學習漢語"},
      {"我们去银行 ok", "我們去銀行 ok"},  // other text stays
      {"软件", "軟體"},                    // Taiwan words for a Simplified line
      {"軟件", "軟件"},                    // a Traditional line is left as typed
      {"學習漢語", "學習漢語"},
      {"abc 123", "abc 123"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(s2t->Convert(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tonestaff
