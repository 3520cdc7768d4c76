// SPDX-License-Identifier: GPL-3.0-or-later
// Synthesis speed: seconds of sound made per second of work, for a sentence
// in speech and in hum (counter "x_real_time").
#include <benchmark/benchmark.h>

#include "engine/text/cp950.h"
#include "engine/reading/line_reading.h"
#include "engine/reading/tables.h"
#include "sound/sound.h"

namespace {

using namespace tonestaff;

std::vector<sound::Syllable> Sentence() {
  const std::string big5 = Utf8ToCp950("我們明天一起去銀行，不是去學校。").big5;
  std::vector<ReadingResult> readings;
  for (auto& c : ReadLine(EmbeddedTables(), big5)) readings.push_back(c.reading);
  return sound::SpokenSyllables(readings);
}

void BM_Synthesize(benchmark::State& state) {
  const auto syllables = Sentence();
  const auto source = state.range(0) == 0 ? sound::Source::Speech : sound::Source::Hum;
  double seconds = 0;
  for (auto _ : state) {
    const sound::Sound s = sound::Synthesize(syllables, source, sound::kLowVoice);
    seconds += s.Seconds();
    benchmark::DoNotOptimize(s.samples.data());
  }
  state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) == 0 ? "speech" : "hum");
}
BENCHMARK(BM_Synthesize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
