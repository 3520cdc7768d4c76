// Engine benchmarks on the compiled-in tables: loading, lookup, a display
// pass over six characters, and walks over long lines.
#include <benchmark/benchmark.h>

#include <string>

#include "annotate.h"
#include "cp950.h"
#include "display.h"
#include "lookup.h"
#include "tables.h"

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

void BM_LoadTables(benchmark::State& state) {
  const TableTexts texts = EmbeddedTableTexts();
  for (auto _ : state) {
    Tables t = Tables::FromStaticText(texts.czlists, texts.multiSort, texts.slDanzi);
    benchmark::DoNotOptimize(t);
  }
  state.counters["rows"] = static_cast<double>(EmbeddedTables().DanziList().size() +
                                               EmbeddedTables().CizuList().size() +
                                               EmbeddedTables().BuinIndex().size());
}
BENCHMARK(BM_LoadTables)->Unit(benchmark::kMicrosecond);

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
}
BENCHMARK(BM_ProcessInputLongLine)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_AnnotateLine(benchmark::State& state) {
  const Tables& t = EmbeddedTables();
  const std::string line = Cp950ToUtf8(LongLine(static_cast<std::size_t>(state.range(0))));
  LineAnnotator annotator(t, false);
  for (auto _ : state) benchmark::DoNotOptimize(annotator.AnnotateLine(line));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnnotateLine)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
