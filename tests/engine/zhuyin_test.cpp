// SPDX-License-Identifier: GPL-3.0-or-later
// Zhuyin against an independent reference, the Bopomofo schema of Rime, for
// every syllable and tone the tables use.
#include "engine/reading/zhuyin.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/text/cp950.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"
#include "rime_bopomofo.h"

namespace tonestaff {
namespace {

using testing::AsPrinted;
using testing::kRimeDir;
using testing::RimeBopomofo;

// Syllables without a vowel, which the schema's letters cannot spell. The
// Ministry of Education's Revised Mandarin Chinese Dictionary (重編國語辭典修訂本)
// writes them so: 呣 ㄇ, 嗯 ㄣ and ㄫ, 噷 ㄏㄇ, 哼 (hng) ㄏㄫ.
const std::set<std::string> kNasals = {"m", "n", "ng", "hm", "hng"};

// Every (syllable, tone) of the compiled-in tables: reading rows and word rows.
std::set<std::pair<std::string, int>> TableSyllables() {
  std::set<std::pair<std::string, int>> out;
  const Tables& tables = EmbeddedTables();
  for (std::string_view row : tables.DanziList()) {
    const auto parts = SplitReadingRow(row);
    std::string pinyin;
    for (char c : parts.pinyin) if (c != ' ') pinyin += c;
    out.insert({pinyin, ToneCode(parts.mark)});
  }
  for (std::size_t i = 0; i < tables.CizuList().size(); ++i) {
    if (!tables.CizuRowUsable(i)) continue;
    for (const auto& r : ReadingsOfWord(ParseCizuRow(tables.CizuList()[i]))) out.insert({r.CurPinyin, r.CurTone});
  }
  return out;
}

TEST(Zhuyin, EverySyllableOfTheTablesAgreesWithRimeBopomofo) {
  const RimeBopomofo rime;
  if (!rime.loaded()) GTEST_SKIP() << "rime-data-bopomofo is not installed under " << kRimeDir;
  const auto syllables = TableSyllables();
  ASSERT_GT(syllables.size(), 1000u);
  int checked = 0;
  for (const auto& [pinyin, tone] : syllables) {
    if (pinyin.empty() || kNasals.count(pinyin)) continue;
    // The tables' tone code 0 is the neutral tone, Terra's digit 5.
    const std::string expected = AsPrinted(rime.Spell(pinyin + std::to_string(tone == 0 ? 5 : tone)));
    EXPECT_EQ(Zhuyin(pinyin, tone), expected) << pinyin << " tone " << tone;
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

TEST(Zhuyin, SyllablesWithoutAVowelAsTheDictionaryWritesThem) {
  const struct {
    const char* pinyin;
    int tone;
    const char* expected;
  } cases[] = {
      {"m", 2, "ㄇˊ"}, {"n", 2, "ㄣˊ"}, {"ng", 4, "ㄫˋ"}, {"hm", 1, "ㄏㄇ"}, {"hng", 0, "˙ㄏㄫ"},
  };
  for (const auto& c : cases) EXPECT_EQ(Zhuyin(c.pinyin, c.tone), c.expected) << c.pinyin;
}

TEST(Zhuyin, ToneMarksAndInputsThatAreNotSyllables) {
  // Marks after the symbols, the neutral dot before, nothing for tone 1 or
  // for no reading; the tables' stray spaces and capitals do not matter.
  EXPECT_EQ(Zhuyin("hang", 2), "ㄏㄤˊ");
  EXPECT_EQ(Zhuyin("de", 0), "˙ㄉㄜ");
  EXPECT_EQ(Zhuyin("ma", 1), "ㄇㄚ");
  EXPECT_EQ(Zhuyin("nv", -1), "ㄋㄩ");
  EXPECT_EQ(Zhuyin("Gui ", 4), "ㄍㄨㄟˋ");
  for (const char* junk : {"", " ", "q", "zhv", "xa", "y", "wx", "iu", "bx", "abc"}) {
    EXPECT_EQ(Zhuyin(junk, 2), "") << junk;
  }
}

}  // namespace
}  // namespace tonestaff
