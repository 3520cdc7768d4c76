// SPDX-License-Identifier: GPL-3.0-or-later
// The progress store at a learner's scale: the figures of 100,000 stored
// answers (what `tonestaff-cli progress` and the progress view do), their
// history (what a practice session starts from), storing one answer (a
// transaction on disk), and the scheduler's next item over the built-in word
// list's size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/practice/scheduler.h"
#include "progress/replay.h"
#include "progress/store.h"
#include "progress/summary.h"

namespace {

using namespace tonestaff;
namespace fs = std::filesystem;

constexpr int kAnswers = 100'000;

// Made-up answers over 200 days: two-syllable words mostly, one in four wrong.
progress::Answer MadeUp(int i) {
  std::uint32_t state = static_cast<std::uint32_t>(i) * 2654435761u + 1;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  progress::Answer a;
  a.timeMs = 1'760'000'000'000 + static_cast<std::int64_t>(i) * 172'800;  // 200 days
  a.drill = i % 3 ? progress::kDrillHearAndPick : progress::kDrillTonePairs;
  a.item = "w" + std::to_string(next() % 8000);
  const int syllables = next() % 5 == 0 ? 1 : 2;
  for (int s = 0; s < syllables; ++s) a.expected.push_back(1 + static_cast<int>((next() >> 8) % (s == 0 ? 4 : 5)));
  a.answered = a.expected;
  if ((next() >> 8) % 4 == 0) a.answered[0] = a.answered[0] % 4 + 1;
  a.right = a.answered == a.expected;
  a.responseMs = 400 + static_cast<int>((next() >> 8) % 2000);
  return a;
}

// A store of kAnswers answers, made once per run: created by the store (its
// schema), filled in one transaction directly (one fsync per answer would take
// minutes and is not what is measured here).
const fs::path& FilledStore() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / ("tonestaff-progress-bench-" + std::to_string(getpid()) + ".sqlite");
    fs::remove(p);
    progress::Store::Open(p);
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO answers(time_ms, drill, item, expected, answered, right, response_ms)"
                       " VALUES(?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int i = 0; i < kAnswers; ++i) {
      const progress::Answer a = MadeUp(i);
      const std::string expected = FormatTones(a.expected), answered = FormatTones(a.answered);
      sqlite3_bind_int64(insert, 1, a.timeMs);
      sqlite3_bind_text(insert, 2, a.drill.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, a.item.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, expected.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, answered.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 6, a.right);
      sqlite3_bind_int(insert, 7, a.responseMs);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The history of the answers is made and kept, as the first practice
    // session after filling would.
    progress::Store::Open(p).History();
    std::atexit([] { fs::remove(fs::temp_directory_path() / ("tonestaff-progress-bench-" + std::to_string(getpid()) + ".sqlite")); });
    return p;
  }();
  return path;
}

// Open for reading (with the integrity check) and summarise: `progress`.
void BM_OpenAndSummarize100k(benchmark::State& state) {
  const fs::path& path = FilledStore();
  for (auto _ : state) {
    const progress::Summary s = progress::Summarize(progress::Store::OpenReadOnly(path));
    if (s.answers.total != kAnswers) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_OpenAndSummarize100k)->Unit(benchmark::kMillisecond);

// Open for writing (with the integrity check) and read the answers' history:
// what a practice session does before its first item.
void BM_OpenAndReadHistory100k(benchmark::State& state) {
  const fs::path& path = FilledStore();
  for (auto _ : state) {
    progress::Store store = progress::Store::Open(path);
    const AnswerHistory history = store.History();
    if (history.AnswerCount() != kAnswers) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(history);
  }
}
BENCHMARK(BM_OpenAndReadHistory100k)->Unit(benchmark::kMillisecond);

// The same history made from every answer, as when none is kept.
void BM_MakeHistory100k(benchmark::State& state) {
  const progress::Store store = progress::Store::OpenReadOnly(FilledStore());
  for (auto _ : state) benchmark::DoNotOptimize(progress::ReadHistory(store));
}
BENCHMARK(BM_MakeHistory100k)->Unit(benchmark::kMillisecond);

// The figures as text and CSV from a summary.
void BM_FormatSummary100k(benchmark::State& state) {
  const progress::Summary s = progress::Summarize(progress::Store::OpenReadOnly(FilledStore()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(progress::SummaryText(s));
    benchmark::DoNotOptimize(progress::SummaryCsv(s));
  }
}
BENCHMARK(BM_FormatSummary100k)->Unit(benchmark::kMillisecond);

// One answer stored: its own transaction, on disk when it returns.
void BM_AddOneAnswer(benchmark::State& state) {
  const fs::path path = fs::temp_directory_path() / ("tonestaff-add-bench-" + std::to_string(getpid()) + ".sqlite");
  fs::remove(path);
  {
    progress::Store store = progress::Store::Open(path);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(store.Add(MadeUp(i++)));
  }
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
}
BENCHMARK(BM_AddOneAnswer)->Unit(benchmark::kMillisecond);

// The next item over 8,000 words (the built-in list's size), mid-session.
void BM_SchedulerNext8000(benchmark::State& state) {
  std::vector<PracticeItem> items;
  for (int i = 0; i < 8000; ++i) items.push_back({"w" + std::to_string(i), {1 + i % 4, 1 + (i / 4) % 5}});
  Scheduler s(items, 1);
  for (int i = 0; i < 500; ++i) {
    const auto& item = s.Items()[*s.Next()];
    std::vector<int> answer = item.tones;
    if (i % 4 == 0) answer[0] = answer[0] % 4 + 1;
    s.Record(item.key, answer);
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.Next());
}
BENCHMARK(BM_SchedulerNext8000)->Unit(benchmark::kMicrosecond);

}  // namespace
