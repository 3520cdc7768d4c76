// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/refine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/reading/annotate.h"
#include "engine/display/recording_canvas.h"
#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;
using testing::BuiltTables;

// The tokens of a line's readings, "ba5 nv3 ...".
std::string Tokens(const std::vector<CharReading>& line) {
  std::string out;
  for (const CharReading& r : line) out += (out.empty() ? "" : " ") + ReadingToken(r.reading, Spelling::kDigits);
  return out;
}

// Small tables in which the walk goes wrong the way it does on real text:
// 吧女 is met before 女兒, and 還 reads hái alone.
Tables SmallTables() {
  return BuiltTables({"吧　ba", "吧˙ba", "女ˇnv", "兒ˊer", "還ˊhai", "還ˊhuan", "錢ˊqian", "有ˇyou", "我ˇwo", "行ˊxing",
                      "行ˊhang", "銀ˊyin"},
                     {"吧女　baˇnv", "女兒ˇnvˊer", "銀行ˊyinˊhang"});
}

TEST(Refine, ContextRulesDecideWhatTheWalkCannot) {
  const Tables tables = SmallTables();
  std::vector<WordListProblem> problems;
  const ContextRules rules = ContextRules::Parse(
      "# comment\n"
      "both 吧 word=吧女 -> split\n"
      "both 吧 word=- -> ba5\n"
      "both 還 next=錢 -> huan2\n"
      "tw 還 next=$ -> huan2\n"
      "cn 還 prev=^ next=有 -> huan2\n",
      Standard::Taiwan, &problems);
  EXPECT_TRUE(problems.empty());
  const Refiner refiner(tables, &rules, nullptr);
  struct Case {
    const char* text;
    const char* bare;
    const char* refined;
  } cases[] = {
      // The split reads 吧 alone (then ba5 by the next rule) and 女兒 as a word.
      {"銀行吧女兒", "yin2 hang2 ba1 nv3 er2", "yin2 hang2 ba5 nv3 er2"},
      {"還錢", "hai2 qian2", "huan2 qian2"},
      {"我還", "wo3 hai2", "wo3 huan2"},       // at the end of the line
      {"還有", "hai2 you3", "hai2 you3"},      // the mainland's rule is not Taiwan's
      {"還我", "hai2 wo3", "hai2 wo3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Tokens(ReadLine(tables, B5(c.text))), c.bare);
    EXPECT_EQ(Tokens(ReadLine(tables, B5(c.text), &refiner)), c.refined);
  }
  const ContextRules mainland = ContextRules::Parse("cn 還 prev=^ next=有 -> huan2\n", Standard::Mainland);
  const Refiner cn(tables, &mainland, nullptr);
  EXPECT_EQ(Tokens(ReadLine(tables, B5("還有"), &cn)), "huan2 you3");
  EXPECT_EQ(Tokens(ReadLine(tables, B5("我還有"), &cn)), "wo3 hai2 you3");
}

TEST(Refine, UserWordsComeFirstLeftmostLongestAndRulesLeaveThemAlone) {
  const Tables tables = SmallTables();
  const ContextRules rules = ContextRules::Parse("both 還 next=錢 -> huan2\n", Standard::Taiwan);
  auto words = std::make_shared<const UserWords>(UserWords::Parse("還錢 hai2 qian2\n錢有 qian3 you1\n行 heng2\n銀行 yin3 xing2\n"));
  const Refiner refiner(tables, &rules, words);
  // 還錢 is the user's (leftmost), so 錢有 does not apply and the rule does not touch 還.
  EXPECT_EQ(Tokens(ReadLine(tables, B5("還錢有"), &refiner)), "hai2 qian2 you3");
  // The longer entry wins over 行 alone.
  const auto line = ReadLine(tables, B5("銀行"), &refiner);
  EXPECT_EQ(Tokens(line), "yin3 xing2");
  EXPECT_EQ(line[1].word, B5("銀行"));
  EXPECT_EQ(line[1].positionInWord, 1);
}

TEST(Refine, BadRuleLinesAreReportedWithTheirNumbers) {
  std::vector<WordListProblem> problems;
  const ContextRules rules = ContextRules::Parse(
      "both 還 next=錢 -> huan2\n"
      "both 還 -> \n"                 // 2: no result
      "xx 還 next=錢 -> huan2\n"      // 3: no such standard
      "both 還還 next=錢 -> huan2\n"  // 4: two characters
      "both 還 near=錢 -> huan2\n"    // 5: no such condition
      "both 還 reading=hai9 -> keep\n"  // 6: not a syllable
      "both 還 next=錢 -> huan\n"     // 7: no tone
      "both 還 next=錢 huan2\n",      // 8: no arrow
      Standard::Taiwan, &problems);
  std::vector<std::size_t> lines;
  for (const auto& p : problems) lines.push_back(p.line);
  EXPECT_EQ(lines, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(rules.All().size(), 1u);
}

// The readings of every rule of the program's own list are readings the
// tables list for that character: a rule only chooses among them.
TEST(Refine, EmbeddedRulesGiveOnlyReadingsTheTablesList) {
  for (const Standard standard : {Standard::Taiwan, Standard::Mainland}) {
    SCOPED_TRACE(StandardName(standard));
    std::vector<WordListProblem> problems;
    const ContextRules rules = ContextRules::Parse(EmbeddedContextText(), standard, &problems);
    for (const auto& p : problems) ADD_FAILURE() << "context.txt:" << p.line << ": " << p.reason;
    ASSERT_FALSE(rules.All().empty());
    const Tables& tables = EmbeddedTables(standard);
    for (const ContextRule& rule : rules.All()) {
      std::set<std::string> listed;
      for (auto row = tables.FirstReadingRow(rule.target); row && *row < tables.DanziList().size(); ++*row) {
        const ReadingRowParts parts = SplitReadingRow(tables.DanziList()[*row]);
        if (parts.ch != rule.target) break;
        const int tone = ToneCode(parts.mark);
        listed.insert(PinyinLetters(parts.pinyin) + std::to_string(tone == 0 ? 5 : tone));
      }
      std::vector<std::string> given;
      if (rule.result == ContextRule::kReading) given.push_back(rule.letters + std::to_string(rule.tone == 0 ? 5 : rule.tone));
      for (const auto& c : rule.conditions) {
        if (c.kind == ContextCondition::kReading) given.insert(given.end(), c.values.begin(), c.values.end());
      }
      for (const std::string& reading : given) {
        EXPECT_TRUE(listed.count(reading)) << "context.txt:" << rule.line << ": " << reading << " is not a reading of "
                                           << testing::U8(rule.target);
      }
    }
  }
}

// The example a new user met: 吧 of 銀行吧女兒 is the particle.
TEST(Refine, TheParticleBeforeADaughter) {
  const Tables& tables = EmbeddedTables(Standard::Taiwan);
  const Refiner refiner(tables, &EmbeddedContextRules(Standard::Taiwan), nullptr);
  const std::string text = B5("我們去銀行吧女兒喜歡綠色的");
  EXPECT_EQ(ReadLine(tables, text)[5].reading.CurTone, 1);  // the bare walk takes 吧女
  const auto line = ReadLine(tables, text, &refiner);
  EXPECT_EQ(line[5].reading.CurPinyin, "ba");
  EXPECT_EQ(line[5].reading.CurTone, 0);
  EXPECT_EQ(line[6].word, B5("女兒"));
}

// annotate refines a run in pieces; across piece ends the tokens are those
// of the whole line read at once.
TEST(Refine, AnnotateInPiecesAgreesWithTheWholeLine) {
  const Tables& tables = EmbeddedTables(Standard::Taiwan);
  auto words = std::make_shared<const UserWords>(UserWords::Parse("喜歡綠 xi3 huan5 lv4\n"));
  const Refiner refiner(tables, &EmbeddedContextRules(Standard::Taiwan), words);
  std::string utf8;
  for (int k = 0; k < 1500; ++k) utf8 += k % 7 == 0 ? "他還給我一本書" : "我們去銀行吧女兒喜歡綠色的";
  LineAnnotator annotator(tables, Spelling::kDigits);
  annotator.SetRefiner(&refiner);
  const std::string tokens = annotator.AnnotateLine(utf8);
  const std::string whole = Tokens(ReadLine(tables, B5(utf8), &refiner));
  const auto differ = std::mismatch(tokens.begin(), tokens.end(), whole.begin(), whole.end());
  EXPECT_TRUE(differ.first == tokens.end() && differ.second == whole.end())
      << "first difference at byte " << (differ.first - tokens.begin()) << " of " << tokens.size() << ": "
      << tokens.substr(std::max<std::ptrdiff_t>(0, differ.first - tokens.begin() - 60), 120) << " | "
      << whole.substr(std::max<std::ptrdiff_t>(0, differ.second - whole.begin() - 60), 120);
  EXPECT_TRUE(tokens != Tokens(ReadLine(tables, B5(utf8))));  // the stage did change something
  EXPECT_TRUE(tokens.starts_with("ta1 huan2 gei3 wo3 yi1 ben3 shu1 wo3 men5 qu4 yin2 hang2 ba5 nv3 er2 xi3 huan5 lv4 se4 de5 "));
}

// The display pass shows the refined readings in its slots; without a
// refiner it is the walk's own pass.
TEST(Refine, TheSlotsShowTheRefinedReading) {
  const Tables& tables = EmbeddedTables(Standard::Taiwan);
  const Refiner refiner(tables, &EmbeddedContextRules(Standard::Taiwan), nullptr);
  RecordingCanvas canvas;
  SlotRuns runs(tables, canvas);
  ShowLine(tables, B5("銀行吧女兒喜"), &refiner, runs);
  EXPECT_EQ(runs.Slots()[2].pinyin, "ba");
  EXPECT_EQ(runs.Slots()[2].tone, 0);
  ShowLine(tables, B5("銀行吧女兒喜"), nullptr, runs);
  EXPECT_EQ(runs.Slots()[2].tone, 1);
  EXPECT_EQ(runs.CaptionText(), B5("銀行吧女兒喜"));
}

}  // namespace
}  // namespace tonestaff
