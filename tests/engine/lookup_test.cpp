// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/lookup.h"

#include <gtest/gtest.h>

#include <set>

#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;
using testing::BuiltTables;
using testing::RowTables;
using testing::U8;

TEST(LookupReading, DefaultReadingIsTheFirstRow) {
  const Tables t = RowTables({}, {}, {"頡ˊjie", "頡ˊxie", "昌　chang", "的˙de", "呢ˉne", "鬼ˇGUI ", "女ˇnv"});
  struct Case {
    std::string_view ch, pinyin;
    int tone;
  } cases[] = {
      {"頡", "jie", 2},   // later rows of a character are never returned
      {"昌", "chang", 1}, // the ideographic space is tone 1
      {"的", "de", 0},    // the neutral dot gives 0
      {"呢", "ne", 0},    // so does the level mark
      {"鬼", "gui ", 3},  // capitals lowered, the trailing space kept
      {"女", "nv", 3},
  };
  for (const auto& c : cases) {
    const ReadingResult r = LookupReading(t, B5(c.ch));
    EXPECT_EQ(r.CurChar, B5(c.ch));
    EXPECT_EQ(r.CurPinyin, c.pinyin) << c.ch;
    EXPECT_EQ(r.CurTone, c.tone) << c.ch;
  }
}

TEST(LookupReading, MissingCharacterGivesTheBlank) {
  for (const Tables& t : {RowTables({}, {}, {"頡ˊjie"}), Tables{}}) {
    const ReadingResult r = LookupReading(t, B5("天"));
    EXPECT_EQ(r.CurChar, kIdeographicSpace);
    EXPECT_EQ(r.CurPinyin, "");
    EXPECT_EQ(r.CurTone, -1);
  }
}

TEST(FindPolyphoneRange, RangeEndsAtTheNextRow) {
  const Tables t = RowTables({}, {"一0", "丁99", "乃101", "乃104"}, {});
  const auto ding = FindPolyphoneRange(t, B5("丁"));
  ASSERT_TRUE(ding);
  EXPECT_EQ(ding->RangeStart, 99);
  EXPECT_EQ(ding->RangeEnd, 101);
  const auto last = FindPolyphoneRange(t, B5("乃"));  // the closing row is its end bound
  ASSERT_TRUE(last);
  EXPECT_EQ(last->RangeStart, 101);
  EXPECT_EQ(last->RangeEnd, 104);
  EXPECT_FALSE(FindPolyphoneRange(t, B5("天")));
  EXPECT_THROW(FindPolyphoneRange(RowTables({}, {"丁x", "丁3"}, {}), B5("丁")), ConvertError);
  // A key row with nothing after it has no range to walk.
  const auto open = FindPolyphoneRange(RowTables({}, {"丁3"}, {}), B5("丁"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->RangeEnd, open->RangeStart);
}

// Records a walk as text: "single:<chars>", "word:<row>".
class WalkRecorder : public SegmentSink {
 public:
  void BeginSlots() override { calls.push_back("begin"); }
  void ShowSingleRun(std::string_view text) override { calls.push_back("single:" + U8(text)); }
  void ShowWordRun(const CizuRow& row) override {
    calls.push_back("word:" + std::to_string(row.Before) + "," + std::to_string(row.After) + "," +
                    U8(row.Word) + U8(row.Syllables));
  }
  void FinishSlots() override { calls.push_back("finish"); }
  std::vector<std::string> calls;
};

std::vector<std::string> Walk(const Tables& t, std::string_view utf8) {
  WalkRecorder r;
  ProcessInput(t, B5(utf8), r);
  return r.calls;
}

using Calls = std::vector<std::string>;

const Tables& WalkTables() {
  static const Tables t = BuiltTables(
      {"不ˋbu", "不ˊbu", "識ˋshi", "時ˊshi", "務ˋwu", "銀ˊyin", "行ˊxing", "行ˊhang", "人ˊren",
       "甲ˇjia", "乙ˇyi", "長ˊchang", "長ˇzhang", "大ˋda", "了˙le", "了ˇliao", "好ˇhao", "得ˊde",
       "得˙de"},
      {"不識時務ˊbuˋshiˊshiˋwu", "銀行ˊyinˊhang", "甲長大ˇjiaˇzhangˋda", "長大了ˇzhangˋda˙le",
       "得了ˊdeˇliao"});
  return t;
}

TEST(ProcessInput, Segmentation) {
  struct Case {
    const char* name;
    std::string_view input;
    Calls expected;
  } cases[] = {
      {"word fixes the reading of its first character", "不識時務",
       {"begin", "word:0,3,不識時務ˊbuˋshiˊshiˋwu", "finish"}},
      {"characters before the word come first, one by one", "人不識時務",
       {"begin", "single:人", "word:0,3,不識時務ˊbuˋshiˊshiˋwu", "finish"}},
      {"a row with Before 1 needs a character before the key", "行人",
       {"begin", "single:行人", "finish"}},
      {"Before 1 matches with the character before", "銀行人",
       {"begin", "word:1,0,銀行ˊyinˊhang", "single:人", "finish"}},
      {"A B K C: the prefix, then the word around the key", "人甲長大",
       {"begin", "single:人", "word:1,1,甲長大ˇjiaˇzhangˋda", "finish"}},
      {"After 2 is not tried when fewer characters follow", "長大",
       {"begin", "single:長大", "finish"}},
      {"the walk restarts after a word", "銀行長大了",
       {"begin", "word:1,0,銀行ˊyinˊhang", "word:0,2,長大了ˇzhangˋda˙le", "finish"}},
      {"the first matching row in table order wins, not the longest", "甲長大了",
       {"begin", "single:甲", "word:0,2,長大了ˇzhangˋda˙le", "finish"}},
      {"no keys at all", "人人大", {"begin", "single:人人大", "finish"}},
      {"empty input", "", {"begin", "finish"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Walk(WalkTables(), c.input), c.expected) << c.name;
}

TEST(ProcessInput, WalksTheWholeLineWithoutCuttingIt) {
  // Sixty characters after a word: words near the end are still found.
  std::string input = "銀行";
  for (int i = 0; i < 60; ++i) input += "人";
  input += "銀行";
  const Calls calls = Walk(WalkTables(), input);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[3], "word:1,0,銀行ˊyinˊhang");
}

TEST(ProcessInput, EveryWordOfATenMegabyteLineIsFound) {
  // Five million characters, a word every third: every word is found and
  // every other character is shown alone. (That the walk takes linear time
  // is measured by the ProcessInputLongLine benchmark.)
  struct Counter : SegmentSink {
    void BeginSlots() override {}
    void ShowSingleRun(std::string_view text) override { singles += text.size() / 2; }
    void ShowWordRun(const CizuRow& row) override { words += row.Word == B5("銀行"); }
    void FinishSlots() override {}
    std::size_t singles = 0, words = 0;
  } counter;
  std::string line;
  line.reserve(10'000'000);
  while (line.size() < 10'000'000) line += B5("銀行人");
  ProcessInput(WalkTables(), line, counter);
  EXPECT_EQ(counter.words, line.size() / 6);
  EXPECT_EQ(counter.singles, line.size() / 6);
}

TEST(ProcessInput, BadNumberStopsThePassAfterWhatWasShown) {
  const Tables t = RowTables({"0,x,行人ˊhangˊren"}, {"行0", "行1"}, {"行ˊxing", "人ˊren", "天　tian"});
  WalkRecorder r;
  try {
    ProcessInput(t, B5("天行人"), r);
    ADD_FAILURE() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
  EXPECT_EQ(r.calls, (Calls{"begin"}));
}

TEST(ProcessInput, RowsThatCannotDescribeAWordNeverMatch) {
  // Negative counts, and rows without separators, are passed over; the walk ends.
  const Tables t = RowTables({"-1,-1,", "broken", "0,-2,行"}, {"行0", "行3"}, {"行ˊxing"});
  EXPECT_EQ(Walk(t, "行行"), (Calls{"begin", "single:行行", "finish"}));
}

TEST(ReadingsOfWord, MarksAndLetters) {
  CizuRow row;
  row.Word = B5("昌明天");
  row.Syllables = B5("　CHANGˊ") + B5("˙");  // letters kept as written; none after the second mark
  const auto readings = ReadingsOfWord(row);
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_EQ(readings[0].CurTone, 1);
  EXPECT_EQ(readings[0].CurPinyin, "CHANG");
  EXPECT_EQ(readings[1].CurTone, 2);
  EXPECT_EQ(readings[1].CurPinyin, "");
  EXPECT_EQ(readings[2].CurTone, 0);
  EXPECT_EQ(readings[2].CurChar, B5("天"));
}

// Every character of the code page gets from the indexed tables what a scan
// of the rows from the top gives.
TEST(IndexedLookup, AgreesWithAScanOnTheEmbeddedTables) {
  const Tables& t = EmbeddedTables();
  auto scanReading = [&](const std::string& ch) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < t.DanziList().size(); ++i) {
      if (t.DanziList()[i].substr(0, 2) == ch) return i;
    }
    return std::nullopt;
  };
  auto scanIndex = [&](const std::string& ch) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < t.BuinIndex().size(); ++i) {
      if (t.BuinIndex()[i].substr(0, 2) == ch) return i;
    }
    return std::nullopt;
  };
  std::set<std::string> readingKeys, indexKeys, foundReadings, foundKeys;
  for (auto row : t.DanziList()) readingKeys.insert(std::string(row.substr(0, 2)));
  for (auto row : t.BuinIndex()) indexKeys.insert(std::string(row.substr(0, 2)));
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
      const auto reading = t.FirstReadingRow(ch);
      const auto index = t.FirstIndexRow(ch);
      ASSERT_EQ(reading, scanReading(ch));
      ASSERT_EQ(index, scanIndex(ch));
      if (reading) foundReadings.insert(ch);
      if (index) foundKeys.insert(ch);
    }
  }
  // Every character the tables hold was among those asked for and found.
  std::erase_if(readingKeys, [](const std::string& k) { return k.size() != 2 || static_cast<unsigned char>(k[0]) < 0x81; });
  std::erase_if(indexKeys, [](const std::string& k) { return k.size() != 2 || static_cast<unsigned char>(k[0]) < 0x81; });
  EXPECT_EQ(foundReadings, readingKeys);
  EXPECT_EQ(foundKeys, indexKeys);
  EXPECT_GT(foundReadings.size(), 10000u);
}

// The first matching row as a scan of the range in order finds it.
std::optional<std::size_t> ScanMatch(const Tables& t, const PolyphoneRange& range, std::string_view input,
                                     long long consumed, long long remaining) {
  const long long end = std::min<long long>(range.RangeEnd, static_cast<long long>(t.CizuList().size()));
  for (long long i = std::max(range.RangeStart, 0); i < end; ++i) {
    const auto n = static_cast<std::size_t>(i);
    if (!t.CizuRowUsable(n)) continue;
    const auto row = ViewCizuRow(t.CizuList()[n]);
    if (!row->error.empty()) throw ConvertError(row->error);
    if (row->Before < 0 || row->After < 0 || row->Before >= consumed || row->After > remaining) continue;
    const auto length = static_cast<std::size_t>(2 * (row->Before + row->After + 1));
    if (input.substr(static_cast<std::size_t>(2 * (consumed - row->Before - 1)), length) == row->Word) return n;
  }
  return std::nullopt;
}

TEST(IndexedLookup, WordMatchAgreesWithAScanOnTheEmbeddedTables) {
  const Tables& t = EmbeddedTables();
  // Every word of the word table, each between two characters of the reading table.
  std::string input;
  for (std::size_t i = 0; i < t.CizuList().size(); ++i) {
    input += ParseCizuRow(t.CizuList()[i]).Word;
    input += SubStr(t.DanziList()[(i * 7919) % t.DanziList().size()], 1, 2);
  }
  const long long chars = static_cast<long long>(input.size() / 2);
  std::size_t matches = 0;
  for (long long consumed = 1; consumed <= chars; ++consumed) {
    const auto range = FindPolyphoneRange(t, SubStr(input, 2 * consumed - 1, 2));
    if (!range) continue;
    // A stretch of the line around the character, as the walk sees it after a restart.
    const long long from = std::max(0LL, consumed - 12);
    const std::string_view window = std::string_view(input).substr(static_cast<std::size_t>(2 * from), 48);
    const long long at = consumed - from;
    const long long after = static_cast<long long>(window.size() / 2) - at;
    const auto indexed = MatchWordAt(t, *range, window, at, after);
    ASSERT_EQ(indexed, ScanMatch(t, *range, window, at, after)) << consumed;
    matches += indexed.has_value();
  }
  EXPECT_GT(matches, t.CizuList().size() / 2);
}

TEST(IndexedLookup, BadNumberIsMetWhereAScanMeetsIt) {
  // The bad row lies between two good ones: a match before it wins, one after it does not.
  const Tables t = RowTables({"0,1,行人ˊhangˊren", "1,x,行", "1,0,銀行ˊyinˊhang"}, {"行0", "行3"},
                             {"行ˊxing", "人ˊren", "銀ˊyin"});
  const PolyphoneRange range{0, 3};
  EXPECT_EQ(MatchWordAt(t, range, B5("行人"), 1, 1), 0u);
  EXPECT_THROW(MatchWordAt(t, range, B5("銀行"), 2, 0), ConvertError);
  EXPECT_THROW(MatchWordAt(t, range, B5("行行"), 1, 1), ConvertError);
}

}  // namespace
}  // namespace tonestaff
