// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/practice/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tonestaff {
namespace {

// n two-syllable items "w0".."w<n-1>" cycling through the 20 tone pairs.
std::vector<PracticeItem> PairItems(int n) {
  std::vector<PracticeItem> items;
  for (int i = 0; i < n; ++i) items.push_back({"w" + std::to_string(i), {1 + (i / 5) % 4, 1 + i % 5}});
  return items;
}

// Asks and answers `count` items, right unless `wrong` says so, and returns
// the keys asked in order.
template <typename Wrong>
std::vector<std::string> Session(Scheduler& s, int count, Wrong wrong) {
  std::vector<std::string> asked;
  for (int i = 0; i < count; ++i) {
    const auto next = s.Next();
    if (!next) break;
    const PracticeItem& item = s.Items()[*next];
    asked.push_back(item.key);
    std::vector<int> answer = item.tones;
    if (wrong(item.key, i)) answer[0] = answer[0] % 4 + 1;  // another tone
    EXPECT_EQ(s.Record(item.key, answer), !wrong(item.key, i));
  }
  return asked;
}

TEST(SchedulerTest, MissedItemComesBackWithinAFewAnswersAndNotAtOnce) {
  for (const std::uint64_t seed : {1u, 7u, 42u}) {
    Scheduler s(PairItems(60), seed);
    // Miss the 10th item asked, once.
    const auto asked = Session(s, 40, [](const std::string&, int i) { return i == 9; });
    const std::string missed = asked[9];
    const auto back = std::find(asked.begin() + 10, asked.end(), missed);
    ASSERT_NE(back, asked.end()) << "seed " << seed;
    const auto gap = back - (asked.begin() + 9);
    EXPECT_GE(gap, 2) << "asked again at once, seed " << seed;
    EXPECT_LE(gap, 4) << "seed " << seed;
  }
}

TEST(SchedulerTest, MissedItemComesBeforeOtherDueItems) {
  Scheduler s({{"a", {1}}, {"b", {2}}, {"c", {3}}}, 3);
  s.Record("b", std::vector{2});  // right: due after 5 answers
  s.Record("a", std::vector{1});
  s.Record("a", std::vector{1});
  s.Record("c", std::vector{4});  // wrong, later: due after 3
  for (int i = 0; i < 10; ++i) s.Record("a", std::vector{1});
  // b has waited longer, but the missed c comes first.
  ASSERT_LT(*s.DueAt("b"), *s.DueAt("c"));
  EXPECT_EQ(s.Items()[*s.Next()].key, "c");
}

TEST(SchedulerTest, KnownItemIsSpacedOutMoreEachTime) {
  Scheduler s(PairItems(400), 11);
  const auto asked = Session(s, 600, [](const std::string&, int) { return false; });
  // The first item asked, always answered right: the gaps between its turns grow.
  std::vector<long> turns;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (asked[i] == asked[0]) turns.push_back(static_cast<long>(i));
  }
  ASSERT_GE(turns.size(), 4u);
  EXPECT_GE(turns[1] - turns[0], 5);
  for (std::size_t i = 2; i < turns.size(); ++i) {
    EXPECT_GT(turns[i] - turns[i - 1], turns[i - 1] - turns[i - 2]) << "turn " << i;
  }
  EXPECT_GE(turns.back() - turns[turns.size() - 2], 30);
}

TEST(SchedulerTest, ConfusedToneIsDrawnMoreOften) {
  // Half the items have a second tone, half have none.
  std::vector<PracticeItem> items;
  for (int i = 0; i < 100; ++i) items.push_back({"i" + std::to_string(i), i % 2 ? std::vector{2, 4} : std::vector{1, 4}});
  // The share of second-tone items among the new items a session draws.
  const auto withSecondTone = [](Scheduler& s) {
    std::set<std::string> drawn;
    int count = 0;
    for (const auto& key : Session(s, 60, [](const std::string&, int) { return false; })) {
      if (drawn.insert(key).second) count += std::stoi(key.substr(1)) % 2;
    }
    return static_cast<double>(count) / static_cast<double>(drawn.size());
  };
  // The same seed and the same number of earlier answers (from other
  // sessions): in one the learner heard every second tone as a third.
  Scheduler confused(items, 5), plain(items, 5);
  for (int i = 0; i < 40; ++i) {
    confused.Record("old" + std::to_string(i), std::vector{2, 1}, std::vector{3, 1}, false);
    plain.Record("old" + std::to_string(i), std::vector{2, 1}, std::vector{2, 1}, true);
  }
  EXPECT_DOUBLE_EQ(confused.Confusions().ToneErrorRate(2), 1.0);
  const double inConfused = withSecondTone(confused), inPlain = withSecondTone(plain);
  // Weight 9 against 1 for the confused tone: far more than half the draws.
  EXPECT_GE(inConfused, 0.75);
  EXPECT_LE(inPlain, 0.65);
  EXPECT_GE(inConfused - inPlain, 0.2) << inConfused << " against " << inPlain;
}

TEST(SchedulerTest, ConfusedTonePairWeighsItsWords) {
  Scheduler s(PairItems(20), 1);
  const auto w23 = s.Items()[7];  // tones 2, 3
  ASSERT_EQ(w23.tones, (std::vector{2, 3}));
  const double before = s.NewItemWeight(w23);
  s.Record("x", std::vector{2, 3}, std::vector{2, 2}, false);  // 2-3 heard as 2-2
  s.Record("y", std::vector{2, 3}, std::vector{2, 3}, true);
  // Tone 3: one of two wrong; pair 23: one of two.
  EXPECT_DOUBLE_EQ(s.NewItemWeight(w23), before + Scheduler::kConfusionWeight * (0.5 + 0.5));
  EXPECT_DOUBLE_EQ(s.NewItemWeight({"z", {1, 1}}), 1.0);
}

TEST(SchedulerTest, ReplayingTheAnswersRebuildsTheSameState) {
  Scheduler live(PairItems(50), 99);
  std::vector<std::pair<std::string, std::vector<int>>> stored;
  for (int i = 0; i < 200; ++i) {
    const auto& item = live.Items()[*live.Next()];
    std::vector<int> answer = item.tones;
    if (i % 7 == 3) answer[1] = answer[1] % 5 + 1;
    stored.emplace_back(item.key, answer);
    live.Record(item.key, answer);
  }
  Scheduler replay(PairItems(50), 99);
  for (const auto& [key, answer] : stored) replay.Record(key, answer);
  EXPECT_EQ(replay.AnswerCount(), live.AnswerCount());
  for (const auto& item : live.Items()) {
    EXPECT_EQ(replay.BoxOf(item.key), live.BoxOf(item.key)) << item.key;
    EXPECT_EQ(replay.DueAt(item.key), live.DueAt(item.key)) << item.key;
  }
  // The sessions go on alike, and asking twice changes nothing.
  EXPECT_EQ(replay.Next(), replay.Next());
  const auto a = Session(live, 50, [](const std::string&, int i) { return i % 5 == 0; });
  const auto b = Session(replay, 50, [](const std::string&, int i) { return i % 5 == 0; });
  EXPECT_EQ(a, b);
  // Another seed orders the new items differently.
  Scheduler other(PairItems(50), 100);
  EXPECT_NE(Session(other, 20, [](const std::string&, int) { return false; }),
            std::vector<std::string>(a.begin(), a.begin() + 20));
}

TEST(SchedulerTest, EdgeCases) {
  EXPECT_FALSE(Scheduler({}, 1).Next());
  // One item is asked again and again; a repeated key is dropped.
  Scheduler one({{"a", {3}}, {"a", {4}}}, 1);
  ASSERT_EQ(one.Items().size(), 1u);
  EXPECT_EQ(one.Next(), 0u);
  EXPECT_FALSE(one.Record("a", std::vector{4}));
  EXPECT_EQ(one.Next(), 0u);
  EXPECT_EQ(one.BoxOf("a"), 0);
  EXPECT_FALSE(one.BoxOf("missing"));
}

TEST(ConfusionMatrixTest, CountsSyllablesAndPairs) {
  ConfusionMatrix m;
  m.Add(std::vector{2, 3}, std::vector{3, 3});
  m.Add(std::vector{2, 5}, std::vector{2, 5});
  m.Add(std::vector{2, 3}, std::vector{2});  // another length: pair only
  m.Add(std::vector{6}, std::vector{1});     // no such tone
  EXPECT_EQ(m.Count(2, 3), 1);
  EXPECT_EQ(m.Count(2, 2), 1);
  EXPECT_EQ(m.Count(3, 3), 1);
  EXPECT_EQ(m.Count(5, 5), 1);
  EXPECT_EQ(m.Total(2), 2);
  EXPECT_EQ(m.Total(1), 0);
  EXPECT_DOUBLE_EQ(m.ToneErrorRate(2), 0.5);
  EXPECT_DOUBLE_EQ(m.ToneErrorRate(1), 0.0);
  EXPECT_DOUBLE_EQ(m.PairErrorRate(*TonePairIndex(2, 3)), 1.0);
  EXPECT_DOUBLE_EQ(m.PairErrorRate(*TonePairIndex(2, 5)), 0.0);
}

TEST(TonePairTest, TwentyPairsInReadingOrder) {
  std::vector<std::string> names;
  for (int first = 1; first <= 4; ++first) {
    for (int second = 1; second <= 5; ++second) {
      const auto index = TonePairIndex(first, second);
      ASSERT_TRUE(index);
      EXPECT_EQ(*index, static_cast<int>(names.size()));
      names.push_back(TonePairName(*index));
      EXPECT_EQ(names.back(), std::to_string(first * 10 + second));
    }
  }
  EXPECT_FALSE(TonePairIndex(5, 1));  // a word never starts on the neutral tone here
  EXPECT_FALSE(TonePairIndex(std::vector{3}));
  EXPECT_EQ(ParseTones("2354"), (std::vector{2, 3, 5, 4}));
  EXPECT_FALSE(ParseTones("20"));
  EXPECT_EQ(FormatTones(std::vector{1, 5}), "15");
}

}  // namespace
}  // namespace tonestaff
