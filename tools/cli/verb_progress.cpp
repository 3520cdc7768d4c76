// SPDX-License-Identifier: GPL-3.0-or-later
// progress: the figures of the learner's stored answers, as the progress
// view shows them, as text or CSV.
#include <filesystem>

#include "cli/common.h"
#include "cli/verbs.h"
#include "progress/store.h"
#include "progress/summary.h"

namespace tonestaff::cli {

namespace {

int Progress(const Invocation& inv) {
  if (!inv.operands.empty()) throw UsageError("progress takes no text");
  const auto value = inv.Value("--db");
  const std::filesystem::path path = value ? std::filesystem::path(*value) : progress::Store::DefaultPath();
  progress::Summary summary;
  // No database yet is no answers yet; nothing is created for reading.
  if (std::filesystem::exists(path)) summary = progress::Summarize(progress::Store::OpenReadOnly(path));
  Print(inv.Flag("--csv") ? progress::SummaryCsv(summary) : progress::SummaryText(summary));
  return 0;
}

}  // namespace

const Verb& ProgressVerb() {
  static const Verb verb{
      "progress",
      "progress [OPTIONS]",
      "                         Print the figures of the stored practice answers:\n"
      "                         counts and streaks, accuracy per tone and per tone\n"
      "                         pair overall and by day, and the confusion matrix.\n"
      "                         The database is only read.\n",
      {{"--csv", "", "The same figures as CSV (section,day,key,right,total,\n"
                     "                         accuracy)."},
       {"--db", "FILE", "The database to read; by default\n"
                        "                         $XDG_DATA_HOME/tonestaff/progress.sqlite."}},
      &Progress,
      0};  // the answers stored, no readings made
  return verb;
}

}  // namespace tonestaff::cli
