#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sound benchmarks: whole-process `say` beside espeak-ng alone writing the
# same syllables, synthesis speed, and click-to-sound latency of the window
# through a private PulseAudio.   bench/sound.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target tonestaff-cli sound_bench sound_latency
out=$(mktemp -d)
trap 'tests/sound/pulse-server.sh stop "$out/pulse"; rm -rf "$out"' EXIT

cli=build-bench/tools/tonestaff-cli
# The syllables say speaks for the line, as espeak-ng gets them.
syllables=$("$cli" say 五線譜學聲調 --timings -o "$out/x.wav" | cut -f3 | tr '\n' ' ')
hyperfine -N -w 3 -r "$runs" --export-json "$out/say.json" \
  "$cli say 五線譜學聲調 -o $out/a.wav" \
  "espeak-ng -v cmn-latn-pinyin -w $out/b.wav '$syllables'" >/dev/null
python3 - "$out/say.json" <<'PY'
import json, statistics, sys
r = json.load(open(sys.argv[1]))["results"]
for x in r:
    t = [v * 1000 for v in x["times"]]
    print(f"{x['command'][:60]:60s} median {statistics.median(t):6.1f} ms  min {min(t):6.1f}  max {max(t):6.1f}")
print(f"ratio of medians: {statistics.median(r[0]['times']) / statistics.median(r[1]['times']):.2f}")
PY
build-bench/bench/sound_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=false
tests/sound/pulse-server.sh start "$out/pulse"
QT_QPA_PLATFORM=offscreen PULSE_SERVER="unix:$out/pulse/native" build-bench/bench/sound_latency "$runs"
