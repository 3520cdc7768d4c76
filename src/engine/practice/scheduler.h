// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a practice session: which item to ask next.
//
// Spaced repetition in Leitner boxes, with time counted in answers (not in
// days), so a session of any length and a replay of the stored answers agree:
//
//  - An item never asked is new. An answered item sits in a box 0..5.
//  - A wrong answer puts the item in box 0: it is due again after
//    kMissedGap (3) other answers, and due missed items come before anything
//    else.
//  - A right answer moves the item one box up (a new item answered right goes
//    to box 1). An item in box b >= 1 is due again after kBoxGaps[b] answers:
//    5, 12, 30, 80, 200.
//  - When nothing is due, a new item is drawn at random with weight
//    1 + kConfusionWeight (8) x (the worst error rate among the item's tones +
//    the error rate of its tone pair), both rates read from the answers given
//    so far (the confusion matrix). Items on the tones and pairs the learner
//    gets wrong come first, without starving the rest.
//  - When nothing is due and nothing is new, the item due soonest is asked.
//  - The item just asked is never asked twice in a row while another exists.
//
// Deterministic: the choice depends only on the items, the seed and the
// answers recorded (the random draw is seeded by the seed and the number of
// answers so far). Feeding the stored answers of a session to Record rebuilds
// exactly the state it had; so does starting from an AnswerHistory of the same
// answers, which is made once for any set of items. No Qt here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/practice/tone_pair.h"

namespace tonestaff {

// One thing to ask: a key unique in the session (the word's UTF-8 text, or a
// syllable "ma3") and the tones the learner should give, one drill tone per
// syllable (1..4, 5 neutral).
struct PracticeItem {
  std::string key;
  std::vector<int> tones;
};

// Tones expected against tones answered (or heard), syllable by syllable:
// counts[expected - 1][answered - 1] for drill tones 1..5. An answer with a
// different number of syllables counts only its tone pair and total.
class ConfusionMatrix {
 public:
  // Counts one answer. Tones out of 1..5 are left out.
  void Add(std::span<const int> expected, std::span<const int> answered);

  // How often `expected` was answered as `answered` (drill tones 1..5).
  std::int64_t Count(int expected, int answered) const;
  // Syllables with this expected tone, answered with any tone.
  std::int64_t Total(int expected) const;
  // The share of syllables with this expected tone answered with another; 0
  // before any.
  double ToneErrorRate(int expected) const;
  // The share of answers on words of this tone pair (TonePairIndex) that
  // were wrong in any syllable; 0 before any.
  double PairErrorRate(int pair) const;

  // The counts themselves, to keep a matrix and make it again.
  std::int64_t PairTotal(int pair) const { return pair >= 0 && pair < kTonePairs ? pairTotal_[pair] : 0; }
  std::int64_t PairWrong(int pair) const { return pair >= 0 && pair < kTonePairs ? pairWrong_[pair] : 0; }
  void SetCount(int expected, int answered, std::int64_t n);
  void SetPair(int pair, std::int64_t total, std::int64_t wrong);
  bool operator==(const ConfusionMatrix&) const = default;

 private:
  std::array<std::array<std::int64_t, kDrillTones>, kDrillTones> counts_{};
  std::array<std::int64_t, kTonePairs> pairTotal_{};
  std::array<std::int64_t, kTonePairs> pairWrong_{};
};

// What the answers so far say of every key ever answered, whatever the
// session's items: its Leitner box, when it is due and when it was last
// answered; and the confusions and the answer count. A Scheduler started from
// the history of some answers is in the state it reaches by recording them.
class AnswerHistory {
 public:
  struct Entry {
    int box = 0;
    std::int64_t dueAt = 0;
    std::int64_t lastAnswer = 0;  // the answer count just after its last answer
    bool operator==(const Entry&) const = default;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  // Looked up by string_view without making a string: a long history looks
  // up every stored answer's key.
  using Entries = std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>>;

  AnswerHistory() = default;
  // A history as it was kept (the progress store keeps one beside its
  // answers); Record then goes on from it.
  AnswerHistory(Entries entries, ConfusionMatrix confusions, std::int64_t answers)
      : entries_(std::move(entries)), confusions_(confusions), answers_(answers) {}

  // One answer, as Scheduler::Record with its expected tones.
  void Record(std::string_view key, std::span<const int> expected, std::span<const int> answered, bool right);

  const Entry* Find(std::string_view key) const;
  const Entries& All() const { return entries_; }
  const ConfusionMatrix& Confusions() const { return confusions_; }
  std::int64_t AnswerCount() const { return answers_; }

  bool operator==(const AnswerHistory&) const = default;

 private:
  Entries entries_;
  ConfusionMatrix confusions_;
  std::int64_t answers_ = 0;
};

class Scheduler {
 public:
  static constexpr int kMaxBox = 5;
  static constexpr int kMissedGap = 3;
  static constexpr std::array<int, kMaxBox + 1> kBoxGaps{kMissedGap, 5, 12, 30, 80, 200};
  static constexpr double kConfusionWeight = 8;

  // The session's items (keys should be unique; a repeated key is dropped)
  // and the seed of its random draws.
  Scheduler(std::vector<PracticeItem> items, std::uint64_t seed);
  // The same after the answers of `history` were recorded.
  Scheduler(std::vector<PracticeItem> items, std::uint64_t seed, const AnswerHistory& history);

  // The box an answer leaves an item in and the answer count at which it is
  // due again: `box` is its box before, nothing while new; `answers` counts
  // this answer.
  static std::pair<int, std::int64_t> AfterAnswer(std::optional<int> box, bool right, std::int64_t answers);

  // The index in Items() of the item to ask now. Asking again without a
  // Record in between gives the same item. Nothing when there are no items.
  std::optional<std::size_t> Next() const;

  // One answer: the item's key and the tones given, right when they equal the
  // item's tones. Returns whether the answer was right; an unknown key only
  // counts as an answer (false).
  bool Record(std::string_view key, std::span<const int> answered);
  // One answer with its expected tones and its right/wrong given (Say it: the
  // judge decides). Use it to replay stored answers: those on keys not in the
  // session (other drills, other lists) still count in the confusion matrix
  // and in AnswerCount.
  void Record(std::string_view key, std::span<const int> expected, std::span<const int> answered, bool right);

  const std::vector<PracticeItem>& Items() const { return items_; }
  const ConfusionMatrix& Confusions() const { return confusions_; }
  std::int64_t AnswerCount() const { return answers_; }

  // The box of an item (0..kMaxBox), nothing while it is new or unknown.
  std::optional<int> BoxOf(std::string_view key) const;
  // The answer count at which an item is due again; nothing while new.
  std::optional<std::int64_t> DueAt(std::string_view key) const;

  // The weight a new item has in the draw (see the file comment).
  double NewItemWeight(const PracticeItem& item) const;

 private:
  struct State {
    int box = 0;
    std::int64_t dueAt = 0;
    bool seen = false;
  };
  std::vector<PracticeItem> items_;
  std::unordered_map<std::string, std::size_t, AnswerHistory::KeyHash, std::equal_to<>> index_;
  std::vector<State> states_;
  ConfusionMatrix confusions_;
  std::uint64_t seed_ = 0;
  std::int64_t answers_ = 0;
  std::optional<std::size_t> last_;
};

}  // namespace tonestaff
