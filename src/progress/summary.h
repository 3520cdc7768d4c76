// SPDX-License-Identifier: GPL-3.0-or-later
// The figures a learner sees of their answers: accuracy per tone and per tone
// pair, overall and by day; the confusion matrix; counts and streaks; the same
// as text and as CSV. The progress view and `tonestaff-cli progress` both
// print these, so they agree. No Qt here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/practice/scheduler.h"
#include "engine/practice/tone_pair.h"
#include "progress/store.h"

namespace tonestaff::progress {

// Right out of total.
struct Tally {
  std::int64_t right = 0;
  std::int64_t total = 0;
  // right / total, 0 when there is none.
  double Accuracy() const { return total > 0 ? static_cast<double>(right) / static_cast<double>(total) : 0; }
  bool operator==(const Tally&) const = default;
};

// One day's figures. A tone counts per syllable (right when the syllable's
// tone was answered right); a pair counts per answer on a word of that pair
// (right when the whole answer was right).
struct DayFigures {
  Tally answers;
  std::array<Tally, kDrillTones> tones{};  // [tone - 1], drill tones 1..5
  std::array<Tally, kTonePairs> pairs{};   // [TonePairIndex]
};

struct Summary {
  Tally answers;                           // all answers
  std::array<Tally, kDrillTones> tones{};  // as DayFigures, over all days
  std::array<Tally, kTonePairs> pairs{};
  std::map<std::string, DayFigures> days;  // by local date "YYYY-MM-DD", in order
  std::map<std::string, std::int64_t> drills;  // answers per drill name
  ConfusionMatrix confusions;              // expected tone against answered tone
  int currentStreak = 0;  // right answers in a row, up to the last answer
  int bestStreak = 0;     // the longest such run
  int dayStreak = 0;      // days in a row with answers, ending on the last day practised
  std::int64_t firstMs = 0;  // the first and last answer's time; 0 when none
  std::int64_t lastMs = 0;
};

// Adds answers one at a time, oldest first, so a summary is made while the
// store is read (Store::ForEach) without holding every answer.
class SummaryBuilder {
 public:
  void Add(const Answer& answer);
  void Add(const AnswerRow& answer);
  // The summary of the answers added so far.
  Summary Finish() const;

 private:
  Summary summary_;
  int run_ = 0;
  std::string lastDay_;
  int dayRun_ = 0;
  // The last answer's local date and its figures: answers come in time
  // order, so most share the day before them and need no lookup.
  int lastYear_ = 0, lastMonth_ = -1, lastMonthDay_ = 0;
  DayFigures* today_ = nullptr;
  std::int64_t* drillCount_ = nullptr;
  std::string lastDrill_;
};

// The summary of a whole store.
Summary Summarize(const Store& store);

// The local calendar date of a Unix time in milliseconds: "YYYY-MM-DD".
std::string LocalDay(std::int64_t timeMs);

// The figures as text for a terminal: counts and streaks, accuracy per tone
// and per pair, by day, and the confusion matrix.
std::string SummaryText(const Summary& summary);

// The same figures as CSV (RFC 4180, a header line), one row each:
//   section,day,key,right,total,accuracy
// section is answers | tone | pair | confusion | streak | drill; day is the
// date or "all"; key is the tone ("3"), the pair ("23"), "expected>answered"
// ("2>3", right = 0, total = the count) or the streak's name; accuracy is
// right / total with four decimals, empty for confusion, streak and drill rows
// and where total is 0.
std::string SummaryCsv(const Summary& summary);

}  // namespace tonestaff::progress
