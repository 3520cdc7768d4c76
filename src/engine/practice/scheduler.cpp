// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/practice/scheduler.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace tonestaff {

namespace {

// Tones outside 1..kDrillTones are ignored by every count below.
bool ValidTone(int t) { return t >= 1 && t <= kDrillTones; }

// splitmix64: a small, fully specified generator, so a seed gives the same
// draw with every compiler and library.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A number in [0, 1) from the seed and the answer count.
double Draw(std::uint64_t seed, std::int64_t answers) {
  // The answer count is mixed in after the seed. The same seed and count always give the same
  // number, so Next(), which is const, repeats its choice until an answer is recorded.
  const std::uint64_t bits = Mix(Mix(seed) ^ static_cast<std::uint64_t>(answers));
  // The top 53 bits times 2^-53 give a double in [0, 1) that is never exactly 1.
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

}  // namespace

void ConfusionMatrix::Add(std::span<const int> expected, std::span<const int> answered) {
  // Lengths that differ skip the per-tone counts, but the pair statistics below still count the
  // answer, as wrong.
  if (expected.size() == answered.size()) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (ValidTone(expected[i]) && ValidTone(answered[i])) ++counts_[expected[i] - 1][answered[i] - 1];
    }
  }
  if (const auto pair = TonePairIndex(expected)) {
    ++pairTotal_[*pair];
    if (!std::ranges::equal(expected, answered)) ++pairWrong_[*pair];
  }
}

std::int64_t ConfusionMatrix::Count(int expected, int answered) const {
  return ValidTone(expected) && ValidTone(answered) ? counts_[expected - 1][answered - 1] : 0;
}

std::int64_t ConfusionMatrix::Total(int expected) const {
  if (!ValidTone(expected)) return 0;
  std::int64_t total = 0;
  for (const auto n : counts_[expected - 1]) total += n;
  return total;
}

double ConfusionMatrix::ToneErrorRate(int expected) const {
  const auto total = Total(expected);
  if (total == 0) return 0;
  // Off-diagonal share of the row. Example: expected 3 answered 3 six times and 2 four times gives
  // 4/10 = 0.4.
  return static_cast<double>(total - counts_[expected - 1][expected - 1]) / static_cast<double>(total);
}

double ConfusionMatrix::PairErrorRate(int pair) const {
  // A pair out of range or never asked counts as error rate 0.
  if (pair < 0 || pair >= kTonePairs || pairTotal_[pair] == 0) return 0;
  return static_cast<double>(pairWrong_[pair]) / static_cast<double>(pairTotal_[pair]);
}

// Lets saved counts be restored. Invalid tones are ignored.
void ConfusionMatrix::SetCount(int expected, int answered, std::int64_t n) {
  if (ValidTone(expected) && ValidTone(answered)) counts_[expected - 1][answered - 1] = n;
}

void ConfusionMatrix::SetPair(int pair, std::int64_t total, std::int64_t wrong) {
  if (pair < 0 || pair >= kTonePairs) return;
  pairTotal_[pair] = total;
  pairWrong_[pair] = wrong;
}

void AnswerHistory::Record(std::string_view key, std::span<const int> expected, std::span<const int> answered,
                           bool right) {
  confusions_.Add(expected, answered);
  ++answers_;
  auto it = entries_.find(key);
  const bool seen = it != entries_.end();
  if (!seen) it = entries_.emplace(std::string(key), Entry{}).first;
  Entry& e = it->second;
  // A key never seen before goes to AfterAnswer with no box, so a right first answer lands in box
  // 1.
  std::tie(e.box, e.dueAt) = Scheduler::AfterAnswer(seen ? std::optional<int>(e.box) : std::nullopt, right, answers_);
  // Kept so the Scheduler built from this history can find the item answered last.
  e.lastAnswer = answers_;
}

const AnswerHistory::Entry* AnswerHistory::Find(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::pair<int, std::int64_t> Scheduler::AfterAnswer(std::optional<int> box, bool right, std::int64_t answers) {
  // A wrong answer gives box 0. A right first answer gives box 1, and a right later answer moves
  // up one box, capped at kMaxBox. Example: box 2 answered right at count 10 gives box 3, due at
  // 10 + kBoxGaps[3].
  const int after = !right ? 0 : box ? std::min(*box + 1, kMaxBox) : 1;
  return {after, answers + kBoxGaps[after]};
}

Scheduler::Scheduler(std::vector<PracticeItem> items, std::uint64_t seed, const AnswerHistory& history)
    : Scheduler(std::move(items), seed) {
  confusions_ = history.Confusions();
  answers_ = history.AnswerCount();
  // The item answered last among these is the one Record would have left in
  // last_.
  std::int64_t lastAnswer = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const AnswerHistory::Entry* e = history.Find(items_[i].key);
    if (!e) continue;
    states_[i] = State{e->box, e->dueAt, true};
    // Answer counts only grow, so no two entries share a lastAnswer. The strict > picks the one
    // answered most recently.
    if (e->lastAnswer > lastAnswer) {
      lastAnswer = e->lastAnswer;
      last_ = i;
    }
  }
}

Scheduler::Scheduler(std::vector<PracticeItem> items, std::uint64_t seed) : seed_(seed) {
  for (auto& item : items) {
    // Of items sharing a key, the first is kept.
    if (index_.contains(item.key)) continue;
    index_.emplace(item.key, items_.size());
    items_.push_back(std::move(item));
  }
  states_.resize(items_.size());
}

std::optional<std::size_t> Scheduler::Next() const {
  if (items_.empty()) return std::nullopt;
  // The item just answered waits while another one can be asked.
  const auto allowed = [&](std::size_t i) { return items_.size() == 1 || !last_ || *last_ != i; };

  // Due items: missed ones first, then the one due longest.
  std::optional<std::size_t> due;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const State& s = states_[i];
    // An item is due once dueAt <= answers_.
    if (!s.seen || s.dueAt > answers_ || !allowed(i)) continue;
    if (!due) {
      due = i;
      continue;
    }
    const State& d = states_[*due];
    const bool missed = s.box == 0, dueMissed = d.box == 0;
    // A missed item (box 0) beats an unmissed one. Within the same kind, the earlier dueAt wins,
    // and a tie keeps the lower index.
    if (missed != dueMissed ? missed : s.dueAt < d.dueAt) due = i;
  }
  if (due) return due;

  // A new item, drawn by weight.
  double sum = 0;
  std::vector<double> weights(items_.size(), 0);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (states_[i].seen) continue;
    // Each weight is at least 1, so sum is positive whenever an unseen item exists. last_ is
    // always a seen item, so no allowed() check is needed here.
    weights[i] = NewItemWeight(items_[i]);
    sum += weights[i];
  }
  if (sum > 0) {
    // A weighted draw: r falls in [0, sum), and the weights are subtracted in order. Example:
    // weights 1, 2, 1 with r = 2.5 gives 1.5 after the first, which is under 2, so the second item
    // is chosen.
    double r = Draw(seed_, answers_) * sum;
    std::optional<std::size_t> lastNew;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (weights[i] <= 0) continue;
      lastNew = i;
      if (r < weights[i]) return i;
      r -= weights[i];
    }
    return lastNew;  // rounding left r just above the last weight
  }

  // Everything seen and nothing due: the one due soonest.
  std::optional<std::size_t> soonest;
  // Everything is seen and nothing is due, so the item answered last is excluded unless it is the
  // only one.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!allowed(i)) continue;
    if (!soonest || states_[i].dueAt < states_[*soonest].dueAt) soonest = i;
  }
  return soonest;
}

bool Scheduler::Record(std::string_view key, std::span<const int> answered) {
  const auto it = index_.find(key);
  if (it == index_.end()) {
    // An unknown key still advances the answer count, which moves every due time closer, but it
    // adds no confusion data.
    ++answers_;
    return false;
  }
  const auto& expected = items_[it->second].tones;
  // Right only when the answer matches the expected tones in length and in each element.
  const bool right = std::ranges::equal(expected, answered);
  Record(key, expected, answered, right);
  return right;
}

void Scheduler::Record(std::string_view key, std::span<const int> expected, std::span<const int> answered,
                       bool right) {
  confusions_.Add(expected, answered);
  ++answers_;
  const auto it = index_.find(key);
  // An unknown key given with its own expected tones still feeds the confusion counts.
  if (it == index_.end()) return;
  State& s = states_[it->second];
  std::tie(s.box, s.dueAt) = AfterAnswer(s.seen ? std::optional<int>(s.box) : std::nullopt, right, answers_);
  s.seen = true;
  // Marks the item just answered, so Next() passes it over next time.
  last_ = it->second;
}

std::optional<int> Scheduler::BoxOf(std::string_view key) const {
  const auto it = index_.find(key);
  if (it == index_.end() || !states_[it->second].seen) return std::nullopt;
  return states_[it->second].box;
}

std::optional<std::int64_t> Scheduler::DueAt(std::string_view key) const {
  const auto it = index_.find(key);
  if (it == index_.end() || !states_[it->second].seen) return std::nullopt;
  return states_[it->second].dueAt;
}

double Scheduler::NewItemWeight(const PracticeItem& item) const {
  double worstTone = 0;
  for (const int t : item.tones) worstTone = std::max(worstTone, confusions_.ToneErrorRate(t));
  const auto pair = TonePairIndex(item.tones);
  const double pairRate = pair ? confusions_.PairErrorRate(*pair) : 0;
  // Example: worst tone error 0.5 and pair error 0.25 give 1 + 0.75 × kConfusionWeight. Items with
  // the tones the learner confuses most are drawn more often.
  return 1 + kConfusionWeight * (worstTone + pairRate);
}

}  // namespace tonestaff
