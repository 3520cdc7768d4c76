// SPDX-License-Identifier: GPL-3.0-or-later
// Engine benchmarks on the compiled-in tables: loading, lookup, a display
// pass over six characters, and walks over long lines.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/reading/annotate.h"
#include "engine/text/cp950.h"
#include "engine/display/display.h"
#include "engine/display/recording_canvas.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"

namespace {

using namespace tonestaff;

// A long line made from the tables themselves: the characters of the reading
// table in a fixed shuffled order, with the words of the word table mixed in
// so that the walk finds matches.
std::string LongLine(std::size_t characters) {
  const Tables& t = EmbeddedTables();
  std::string line;
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  while (line.size() < 2 * characters) {
    if (!t.CizuList().empty() && next() % 4 == 0) {
      line += ParseCizuRow(t.CizuList()[(next() >> 8) % t.CizuList().size()]).Word;
    } else {
      line += t.DanziList()[(next() >> 8) % t.DanziList().size()].substr(0, 2);
    }
  }
  line.resize(2 * characters);
  return line;
}

void BM_LoadTablesFromText(benchmark::State& state) {
  // Tables read from files (--tables) are split and indexed when loaded; the
  // compiled-in ones need no such work.
  const Tables& embedded = EmbeddedTables();
  auto join = [](const RowList& rows) {
    std::string text;
    for (auto row : rows) (text += row) += "\r\n";
    return text;
  };
  const std::string czlists = join(embedded.CizuList()), multiSort = join(embedded.BuinIndex()),
                    slDanzi = join(embedded.DanziList());
  for (auto _ : state) {
    Tables t = Tables::FromText(czlists, multiSort, slDanzi);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(czlists.size() + multiSort.size() + slDanzi.size()));
}
BENCHMARK(BM_LoadTablesFromText)->Unit(benchmark::kMicrosecond);

void BM_LookupReading(benchmark::State& state) {
  const Tables& t = EmbeddedTables();
  const std::string line = LongLine(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LookupReading(t, std::string_view(line).substr(i, 2)));
    i = (i + 2) % line.size();
  }
}
BENCHMARK(BM_LookupReading);

void BM_DisplayPassSixCharacters(benchmark::State& state) {
  const Tables& t = EmbeddedTables();
  RecordingCanvas canvas;
  SlotRuns runs(t, canvas);
  for (auto _ : state) {
    canvas.clear();
    ProcessInput(t, kStartupText, runs);
    benchmark::DoNotOptimize(runs.CaptionText());
  }
}
BENCHMARK(BM_DisplayPassSixCharacters);

void BM_ProcessInputLongLine(benchmark::State& state) {
  const Tables& t = EmbeddedTables();
  const std::string line = LongLine(static_cast<std::size_t>(state.range(0)));
  RecordingCanvas canvas;
  SlotRuns runs(t, canvas);
  for (auto _ : state) {
    canvas.clear();
    ProcessInput(t, line, runs);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
// The walk is linear in the line's length: the complexity fit shows it.
BENCHMARK(BM_ProcessInputLongLine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

void BM_AnnotateLine(benchmark::State& state) {
  const Tables& t = EmbeddedTables();
  const std::string line = Cp950ToUtf8(LongLine(static_cast<std::size_t>(state.range(0))));
  LineAnnotator annotator(t, false);
  for (auto _ : state) benchmark::DoNotOptimize(annotator.AnnotateLine(line));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnnotateLine)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
