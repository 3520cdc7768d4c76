// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/practice/native_voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/text/cp950.h"
#include "engine/reading/line_reading.h"
#include "engine/practice/tone_pair.h"

namespace tonestaff {
namespace {

NativeVoices Voices(const std::string& syllables, const std::string& words) {
  std::istringstream s("file\tsyllable\ttone\tcandidates\n" + syllables), w("file\ttraditional\tlexical\tspoken\n" + words);
  return NativeVoices::Parse(s, w, "/voices");
}

std::vector<CharReading> Line(const std::string& utf8, Standard standard = Standard::Taiwan) {
  return ReadLine(EmbeddedTables(standard), Utf8ToCp950(utf8).big5);
}

// The plan as text: "W:朋友 S:ni2 T:嗎" (word file, syllable file, synthetic run).
std::string Describe(const NativePlan& plan) {
  std::string out;
  for (const auto& p : plan.pieces) {
    if (!out.empty()) out += ' ';
    out += p.source == NativePiece::Source::Word       ? "W:" + p.file
           : p.source == NativePiece::Source::Syllable ? "S:" + p.file
                                                        : "T:" + std::to_string(p.first) + "+" + std::to_string(p.count);
  }
  return out;
}

TEST(NativeVoicesTest, ReadsBothIndexesAndSkipsBadRows) {
  const auto v = Voices(
      "s/ma1.mp3\tma\t1\t媽\r\ns/lv4.mp3\tlv\t4\t綠\ns/bad.mp3\tma\t7\t\nno tabs here\n",
      "w/朋友.mp3\t朋友\tpeng2 you3\t23\nw/女.mp3\t女\tnü3\t3\nw/媽媽.mp3\t媽媽\tma1 ma0\t10\n"
      "w/一_也_.mp3\t一也\tyi1 ye3\t13\nw/x.mp3\t朋友\tpeng2\t2\nw/y.mp3\t𠀀\ta1\t1\n"
      "w/z.mp3\t\xE5\xA5\tyi1\t1\n");
  EXPECT_EQ(v.Syllables().size(), 2u);
  EXPECT_EQ(v.Words().size(), 4u);
  // Tone 7, no tabs, one syllable for two characters, no Big5 form, not UTF-8.
  EXPECT_EQ(v.SkippedRows(), 5u);
  ASSERT_NE(v.FindSyllable("lv", 4), nullptr);
  EXPECT_EQ(v.FindSyllable("lv", 4)->file, "s/lv4.mp3");
  EXPECT_EQ(v.FindSyllable("ma", 2), nullptr);
  const auto nv = v.FindWords(Utf8ToCp950("女").big5);
  ASSERT_EQ(nv.size(), 1u);
  EXPECT_EQ(nv[0]->letters, std::vector<std::string>{"nv"});
  const auto mama = v.FindWords(Utf8ToCp950("媽媽").big5);
  ASSERT_EQ(mama.size(), 1u);
  EXPECT_EQ(mama[0]->spoken, (std::vector{1, 5}));  // 0 in the index is the neutral tone
  // A pattern's characters are apart in its recording: never said as a word.
  EXPECT_TRUE(v.FindWords(Utf8ToCp950("一也").big5).empty());
  EXPECT_EQ(v.PathOf("w/女.mp3"), std::filesystem::path("/voices/w/女.mp3"));
  EXPECT_EQ(NormalizeLetters("Lu:e4"), "lve");
  EXPECT_EQ(NormalizeLetters("NÜ3"), "nv");
}

TEST(NativeVoicesTest, PlansLongestAgreeingWordThenSyllableThenSynthetic) {
  const auto v = Voices("s/ni2.mp3\tni\t2\t\ns/hao3.mp3\thao\t3\t\ns/ma1.mp3\tma\t1\t\n",
                        "w/你.mp3\t你\tni3\t3\nw/好.mp3\t好\thao3\t3\nw/朋.mp3\t朋\tpeng2\t2\n"
                        "w/朋友.mp3\t朋友\tpeng2 you3\t23\nw/友.mp3\t友\tyou3\t3\n");
  struct Case {
    const char* line;
    const char* plan;
    std::vector<std::string> fallbacks;
  } cases[] = {
      // 你 is said ni2 before 好: B's 你 (ni3) disagrees, A's ni2 is used.
      {"你好", "S:s/ni2.mp3 W:w/好.mp3", {}},
      // The longest word wins; the neutral 嗎 has no recording (A has no neutral).
      {"朋友嗎", "W:w/朋友.mp3 T:2+1", {"嗎 ma5"}},
      // Punctuation is a pause, not a fallback; synthetic runs are joined.
      {"嗎，嗎", "T:0+3", {"嗎 ma5", "嗎 ma5"}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    const auto plan = PlanNative(v, Line(c.line));
    EXPECT_EQ(Describe(plan), c.plan) << c.line;
    EXPECT_EQ(plan.fallbacks, c.fallbacks) << c.line;
    EXPECT_EQ(plan.AllNative(), c.fallbacks.empty()) << c.line;
  }
}

TEST(NativeVoicesTest, RecordingIsUsedOnlyWhereItsReadingAgreesWithTheStandard) {
  // B says 東西 dōngxī; the mainland tables say dōngxi (thing), Taiwan's dōngxī.
  const auto v = Voices("s/dong1.mp3\tdong\t1\t\n", "w/東西.mp3\t東西\tdong1 xi1\t11\n");
  const auto taiwan = PlanNative(v, Line("東西", Standard::Taiwan));
  const auto mainland = PlanNative(v, Line("東西", Standard::Mainland));
  EXPECT_EQ(Describe(taiwan), "W:w/東西.mp3");
  EXPECT_EQ(Describe(mainland), "S:s/dong1.mp3 T:1+1");
  EXPECT_EQ(mainland.fallbacks, std::vector<std::string>{"西 xi5"});
}

TEST(NativeVoicesTest, DrillItemsAgreeAndGroupByTonePair) {
  const auto v = Voices("s/ma1.mp3\tma\t1\t\ns/ma2.mp3\tma\t2\t\ns/ma3.mp3\tma\t3\t\ns/ma4.mp3\tma\t4\t\n"
                        "s/ba1.mp3\tba\t1\t\ns/ba2.mp3\tba\t2\t\ns/ba4.mp3\tba\t4\t\n",
                        "w/朋友.mp3\t朋友\tpeng2 you3\t23\nw/朋友2.mp3\t朋友\tpeng2 you3\t23\n"
                        "w/東西.mp3\t東西\tdong1 xi1\t15\nw/一_也_.mp3\t一也\tyi1 ye3\t13\n"
                        "w/媽媽.mp3\t媽媽\tma1 ma0\t10\nw/好.mp3\t好\thao3\t3\n"
                        "w/你好.mp3\t你好\tni3 hao3\t23\n");
  const auto items = BuiltInDrillWords(v, EmbeddedTables(Standard::Taiwan));
  std::vector<std::string> texts;
  for (const auto& i : items) texts.push_back(i.text);
  // 東西 disagrees in Taiwan, the pattern is left out, 朋友 is listed once.
  EXPECT_EQ(texts, (std::vector<std::string>{"朋友", "媽媽", "好", "你好"}));
  EXPECT_EQ(items[1].tones, (std::vector{1, 5}));
  // 你好 is asked as said (2 3) and grouped as written (3 3).
  EXPECT_EQ(items[3].tones, (std::vector{2, 3}));
  EXPECT_EQ(items[3].lexical, (std::vector{3, 3}));
  const auto groups = GroupByTonePair(items);
  ASSERT_EQ(groups.size(), static_cast<std::size_t>(kTonePairs));
  EXPECT_EQ(groups[*TonePairIndex(2, 3)], std::vector<std::size_t>{0});
  EXPECT_EQ(groups[*TonePairIndex(1, 5)], std::vector<std::size_t>{1});
  EXPECT_EQ(groups[*TonePairIndex(3, 3)], std::vector<std::size_t>{3});
  EXPECT_EQ(FourToneSyllables(v), std::vector<std::string>{"ma"});
}

TEST(NativeVoicesTest, LearnersTextGivesOneItemPerLineSplitAtPunctuation) {
  const auto v = Voices("s/hao3.mp3\thao\t3\t\n", "w/朋友.mp3\t朋友\tpeng2 you3\t23\n");
  const auto items = TextDrillItems(v, EmbeddedTables(Standard::Taiwan), "你好嗎？朋友\r\n\nabc 好\n你好嗎\n");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "你好嗎");
  EXPECT_EQ(items[0].tones, (std::vector{2, 3, 5}));  // said as a run
  EXPECT_EQ(items[0].lexical, (std::vector{3, 3, 5}));
  EXPECT_EQ(items[0].letters, (std::vector<std::string>{"ni", "hao", "ma"}));
  EXPECT_EQ(items[0].file, "");  // no recording says it whole
  EXPECT_EQ(items[1].text, "朋友");
  EXPECT_EQ(items[1].file, "w/朋友.mp3");
  EXPECT_EQ(items[2].text, "好");  // ASCII left out; A's syllable says it
  EXPECT_EQ(items[2].file, "s/hao3.mp3");
}

TEST(NativeVoicesTest, DirectoryFromTheEnvironmentFirst) {
  const char* old = std::getenv("TONESTAFF_VOICES_DIR");
  const std::string saved = old ? old : "";
  setenv("TONESTAFF_VOICES_DIR", "/nowhere/voices", 1);
  EXPECT_EQ(NativeVoices::FindDirectory(), std::filesystem::path("/nowhere/voices"));
  // A missing directory is no recordings, not an error.
  EXPECT_TRUE(NativeVoices::Load("/nowhere/voices").Empty());
  if (old) {
    setenv("TONESTAFF_VOICES_DIR", saved.c_str(), 1);
  } else {
    unsetenv("TONESTAFF_VOICES_DIR");
  }
}

// The shipped recordings, where the source tree has them beside it.
class SharedVoicesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(SHARED_VOICES_DIR) / "words.tsv")) {
      GTEST_SKIP() << "no voices at " << SHARED_VOICES_DIR << " (the tonestaff-voices source is not beside the tree)";
    }
    voices_ = NativeVoices::Load(SHARED_VOICES_DIR);
  }
  NativeVoices voices_;
};

TEST_F(SharedVoicesTest, EveryIndexRowReadsAndEveryFileExists) {
  EXPECT_EQ(voices_.Syllables().size(), 1660u);
  EXPECT_GT(voices_.Words().size(), 8000u);
  for (const auto& s : voices_.Syllables()) ASSERT_TRUE(std::filesystem::exists(voices_.PathOf(s.file))) << s.file;
  for (const auto& w : voices_.Words()) ASSERT_TRUE(std::filesystem::exists(voices_.PathOf(w.file))) << w.file;
}

TEST_F(SharedVoicesTest, BuiltInItemsCoverEveryTonePairInBothStandards) {
  for (const Standard standard : {Standard::Taiwan, Standard::Mainland}) {
    const auto items = BuiltInDrillWords(voices_, EmbeddedTables(standard));
    EXPECT_GT(items.size(), 5000u) << StandardName(standard);
    const auto groups = GroupByTonePair(items);
    for (int p = 0; p < kTonePairs; ++p) EXPECT_FALSE(groups[p].empty()) << TonePairName(p);
    // Each item is said by its recording alone.
    for (std::size_t i = 0; i < items.size(); i += 97) {
      const auto plan = PlanNative(voices_, Line(items[i].text, standard));
      ASSERT_EQ(plan.pieces.size(), 1u) << items[i].text;
      EXPECT_EQ(plan.pieces[0].file, items[i].file) << items[i].text;
    }
  }
  const auto four = FourToneSyllables(voices_);
  EXPECT_GT(four.size(), 100u);
  EXPECT_NE(std::ranges::find(four, "ma"), four.end());
}

}  // namespace
}  // namespace tonestaff
