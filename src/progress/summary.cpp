// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/summary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tonestaff::progress {

namespace {

// Each call adds one to total and adds one to right only for a right answer, so right never
// exceeds total.
void Count(Tally& t, bool right) {
  ++t.total;
  if (right) ++t.right;
}

// Days since 1970-01-01 of a "YYYY-MM-DD" date.
long DayNumber(const std::string& day) {
  int y = 0;
  unsigned m = 0, d = 0;
  // Text that does not give three numbers counts as day 0. The days passed in here come from
  // DayText, so they always parse.
  if (std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return 0;
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
  // sys_days counts whole days from 1970-01-01, so the next calendar day is always one more; for
  // example, the day after the epoch gives 1.
  return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

// An empty tally shows "-" rather than "0.0%", so no answers reads differently from all answers
// wrong. For example, 3 of 8 gives "37.5%", and 16 bytes hold even "100.0%".
std::string Percent(const Tally& t) {
  if (t.total == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * t.Accuracy());
  return text;
}

std::string Fraction(const Tally& t) { return std::to_string(t.right) + "/" + std::to_string(t.total); }

// Pads on the right to left-align in a column. Text already as wide or wider is kept whole, so a
// long cell shifts the rest of its line instead of being cut. The width counts bytes.
std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// "5 (neutral)" is 11 bytes, which fits the width-12 column of SummaryText with one space to
// spare.
std::string ToneName(int tone) { return tone == 5 ? "5 (neutral)" : std::to_string(tone); }

// A CSV field, quoted when it needs to be (RFC 4180).
std::string Field(const std::string& text) {
  // Text with no comma, quote, CR or LF is written bare. Otherwise it is wrapped in quotes with
  // each quote doubled, so a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Writes one CSV row ending in CRLF. Only day and key go through Field; section is written as
// given. Accuracy is left empty when withAccuracy is false or total is 0, and otherwise has four
// decimals, so 3 of 8 gives 0.3750.
void CsvRow(std::string& out, const std::string& section, const std::string& day, const std::string& key,
            std::int64_t right, std::int64_t total, bool withAccuracy = true) {
  char accuracy[16] = "";
  if (withAccuracy && total > 0) std::snprintf(accuracy, sizeof accuracy, "%.4f", static_cast<double>(right) / static_cast<double>(total));
  out += section + "," + Field(day) + "," + Field(key) + "," + std::to_string(right) + "," + std::to_string(total) +
         "," + accuracy + "\r\n";
}

}  // namespace

namespace {

// The local time of a Unix time in milliseconds, and its date as text.
std::tm LocalTime(std::int64_t timeMs) {
  // Integer division truncates toward zero, so a negative time with a remainder is moved down one
  // second to round toward minus infinity: -1500 ms gives -2, while -1000 ms stays -1.
  const std::time_t seconds = static_cast<std::time_t>(timeMs / 1000 - (timeMs % 1000 < 0 ? 1 : 0));
  std::tm local{};
  // Uses the process's local time zone, so the same answer can fall on another day under another
  // zone.
  localtime_r(&seconds, &local);
  return local;
}

std::string DayText(const std::tm& local) {
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  return day;
}

}  // namespace

std::string LocalDay(std::int64_t timeMs) { return DayText(LocalTime(timeMs)); }

// The row's views point into the answer, which outlives this call. The builder never reads the
// row's id, so 0 stands there.
void SummaryBuilder::Add(const Answer& a) {
  Add(AnswerRow{0, a.timeMs, a.drill, a.item, a.expected, a.answered, a.right, a.responseMs});
}

// Answers must come oldest first: the answer streak, the day streak and firstMs/lastMs all take
// the order of the calls as time order.
void SummaryBuilder::Add(const AnswerRow& a) {
  Summary& s = summary_;
  // The local date as LocalDay has it, made into text only when it changes.
  const std::tm local = LocalTime(a.timeMs);
  // Only a change of local date formats the date and looks it up. today_ points into the std::map,
  // whose nodes stay where they are as other days are inserted, so the cached pointer remains
  // valid.
  if (!today_ || local.tm_mday != lastMonthDay_ || local.tm_mon != lastMonth_ || local.tm_year != lastYear_) {
    const std::string day = DayText(local);
    today_ = &s.days[day];
    lastYear_ = local.tm_year;
    lastMonth_ = local.tm_mon;
    lastMonthDay_ = local.tm_mday;
    // Consecutive dates extend the day run; any gap or step backwards restarts it at 1. For
    // example, answers on three days in a row give 1, 2, 3, and then skipping a day gives 1.
    if (day != lastDay_) {
      dayRun_ = (!lastDay_.empty() && DayNumber(day) == DayNumber(lastDay_) + 1) ? dayRun_ + 1 : 1;
      lastDay_ = day;
    }
  }
  DayFigures& today = *today_;
  Count(s.answers, a.right);
  Count(today.answers, a.right);
  if (!drillCount_ || a.drill != lastDrill_) {
    // The row's drill text lives only as long as the visit, so the builder keeps its own copy to
    // compare against next time. The map entry's pointer stays valid as other drills are added.
    lastDrill_.assign(a.drill);
    drillCount_ = &s.drills[lastDrill_];
  }
  ++*drillCount_;

  // A tone counts per syllable; an answer of another length gets none right.
  const bool aligned = a.expected.size() == a.answered.size();
  for (std::size_t i = 0; i < a.expected.size(); ++i) {
    const int t = a.expected[i];
    // Tones outside 1..kDrillTones are not tallied, because they have no slot in the arrays.
    if (t < 1 || t > kDrillTones) continue;
    const bool right = aligned && a.answered[i] == t;
    Count(s.tones[t - 1], right);
    Count(today.tones[t - 1], right);
  }
  // Pair tallies use the whole answer's rightness, unlike the per-syllable tone tallies above.
  if (const auto pair = TonePairIndex(a.expected)) {
    Count(s.pairs[*pair], a.right);
    Count(today.pairs[*pair], a.right);
  }
  s.confusions.Add(a.expected, a.answered);

  // A wrong answer resets the run. For example, right, right, wrong, right leaves currentStreak 1
  // and bestStreak 2.
  run_ = a.right ? run_ + 1 : 0;
  s.currentStreak = run_;
  s.bestStreak = std::max(s.bestStreak, run_);
  s.dayStreak = dayRun_;
  // firstMs is set on the first answer added, which is the oldest given time order.
  if (s.answers.total == 1) s.firstMs = a.timeMs;
  s.lastMs = a.timeMs;
}

// Returns a copy, so more answers can still be added after it.
Summary SummaryBuilder::Finish() const { return summary_; }

Summary Summarize(const Store& store) {
  SummaryBuilder builder;
  // Scan delivers rows oldest first, which is the order the builder needs, and without copying
  // each answer.
  store.Scan([&](const AnswerRow& a) { builder.Add(a); });
  return builder.Finish();
}

std::string SummaryText(const Summary& s) {
  std::string out;
  if (s.answers.total == 0) return "No answers stored yet.\n";
  out += "Answers: " + std::to_string(s.answers.total) + ", right " + std::to_string(s.answers.right) + " (" +
         Percent(s.answers) + "), from " + LocalDay(s.firstMs) + " to " + LocalDay(s.lastMs) + "\n";
  out += "Streaks: " + std::to_string(s.currentStreak) + " right in a row now, best " +
         std::to_string(s.bestStreak) + "; " + std::to_string(s.dayStreak) + " day(s) in a row\n";
  out += "Drills:";
  for (const auto& [drill, n] : s.drills) out += " " + drill + " " + std::to_string(n);
  out += "\n\nAccuracy per tone (syllables)\n";
  for (int t = 1; t <= kDrillTones; ++t) {
    out += "  tone " + Pad(ToneName(t), 12) + Pad(Fraction(s.tones[t - 1]), 14) + Percent(s.tones[t - 1]) + "\n";
  }
  out += "\nAccuracy per tone pair (answers)\n";
  for (int p = 0; p < kTonePairs; ++p) {
    // The text leaves out pairs never asked, whereas the CSV writes an overall row for every pair.
    if (s.pairs[p].total == 0) continue;
    out += "  pair " + Pad(TonePairName(p), 4) + Pad(Fraction(s.pairs[p]), 14) + Percent(s.pairs[p]) + "\n";
  }
  out += "\nBy day          answers            tone 1  tone 2  tone 3  tone 4  tone 5\n";
  for (const auto& [day, f] : s.days) {
    out += "  " + Pad(day, 12) + Pad(Fraction(f.answers) + " " + Percent(f.answers), 19);
    for (const auto& t : f.tones) out += Pad(Percent(t), 8);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\n";
  }
  out += "\nConfusion matrix (rows: tone expected, columns: tone answered or heard)\n         1       2       3       4       5\n";
  for (int e = 1; e <= kDrillTones; ++e) {
    out += "  " + std::to_string(e) + "  ";
    for (int a = 1; a <= kDrillTones; ++a) {
      std::string n = std::to_string(s.confusions.Count(e, a));
      // Right-aligns each count in six columns; a longer count pushes the rest of its row right.
      out += std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n + "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\n";
  }
  return out;
}

// Rows come in a fixed order: answers, tones, pairs, confusions, streaks, drills. Within the first
// three, the "all" row comes first, then one row per day.
std::string SummaryCsv(const Summary& s) {
  std::string out = "section,day,key,right,total,accuracy\r\n";
  CsvRow(out, "answers", "all", "", s.answers.right, s.answers.total);
  for (const auto& [day, f] : s.days) CsvRow(out, "answers", day, "", f.answers.right, f.answers.total);
  for (int t = 1; t <= kDrillTones; ++t) {
    CsvRow(out, "tone", "all", std::to_string(t), s.tones[t - 1].right, s.tones[t - 1].total);
    for (const auto& [day, f] : s.days) {
      // A per-day row is written only when that day has a count, but the "all" row is always
      // written, with an empty accuracy when its total is 0.
      if (f.tones[t - 1].total > 0) CsvRow(out, "tone", day, std::to_string(t), f.tones[t - 1].right, f.tones[t - 1].total);
    }
  }
  for (int p = 0; p < kTonePairs; ++p) {
    CsvRow(out, "pair", "all", TonePairName(p), s.pairs[p].right, s.pairs[p].total);
    for (const auto& [day, f] : s.days) {
      if (f.pairs[p].total > 0) CsvRow(out, "pair", day, TonePairName(p), f.pairs[p].right, f.pairs[p].total);
    }
  }
  for (int e = 1; e <= kDrillTones; ++e) {
    for (int a = 1; a <= kDrillTones; ++a) {
      // Confusion rows carry the count as total with right 0 and no accuracy.
      CsvRow(out, "confusion", "all", std::to_string(e) + ">" + std::to_string(a), 0, s.confusions.Count(e, a), false);
    }
  }
  // Streak and drill rows put the same value in both right and total.
  CsvRow(out, "streak", "all", "current", s.currentStreak, s.currentStreak, false);
  CsvRow(out, "streak", "all", "best", s.bestStreak, s.bestStreak, false);
  CsvRow(out, "streak", "all", "days", s.dayStreak, s.dayStreak, false);
  for (const auto& [drill, n] : s.drills) CsvRow(out, "drill", "all", drill, n, n, false);
  return out;
}

}  // namespace tonestaff::progress
