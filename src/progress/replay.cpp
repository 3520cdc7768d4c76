// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/replay.h"

namespace tonestaff::progress {

// Only answers passed to Record are counted, so a drill with no stored answers gives 0.
std::int64_t ReplayAnswers(const Store& store, Scheduler& scheduler, std::string_view drill) {
  std::int64_t replayed = 0;
  store.Scan([&](const AnswerRow& a) {
    if (!drill.empty() && a.drill != drill) return;
    scheduler.Record(a.item, a.expected, a.answered, a.right);
    ++replayed;
  });
  return replayed;
}

// Same filter as ReplayAnswers, but it records into a fresh AnswerHistory.
AnswerHistory ReadHistory(const Store& store, std::string_view drill) {
  AnswerHistory history;
  store.Scan([&](const AnswerRow& a) {
    if (drill.empty() || a.drill == drill) history.Record(a.item, a.expected, a.answered, a.right);
  });
  return history;
}

}  // namespace tonestaff::progress
