#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# From a recording stopping to its verdict drawn on the staffs, in the real
# window under Xvfb (offscreen where there is no Xvfb): the window's own voice
# saying 我家有四口人 in a 3 s take and in a 6 s one (a long breath before),
# and, where ../shared/voices is there, the first learners' sentences, each
# in a take of its own. Floor: no verdict later than 150 ms (the slowest of
# RUNS runs).
#   bench/verdict.sh [RUNS] [BUILD_DIR]     (BUILD_DIR default build-bench, built here)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21} build=${2:-build-bench} floor_ms=150
if [[ $build == build-bench ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j2 --target verdict_latency
fi
work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C.UTF-8
if command -v Xvfb >/dev/null; then
  # Xvfb picks a free display itself: other runs may hold some.
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
  [[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=:$(head -1 "$work/display")
  unset QT_QPA_PLATFORM
else
  export QT_QPA_PLATFORM=offscreen
fi

takes=("model voice|0.5|-|" "model voice, long breath|3.5|-|")
learners=../shared/voices/learners
if [[ -f $learners/metadata.json ]]; then
  while IFS=$'\t' read -r wav text; do takes+=("$text|0.5|$learners/$wav|$text"); done < <(
    python3 -c 'import json,sys
for u in json.load(open(sys.argv[1]))[:3]: print(u["wav_file"] + "\t" + u["text"])' "$learners/metadata.json")
fi
worst=0
for take in "${takes[@]}"; do
  IFS='|' read -r name lead wav text <<<"$take"
  if [[ $wav == - ]]; then
    line=$("$build/bench/verdict_latency" "$runs" "$lead" 2>/dev/null | head -1)
  else
    line=$("$build/bench/verdict_latency" "$runs" "$lead" "$wav" "$text" 2>/dev/null | head -1)
  fi
  echo "$name: $line"
  max=$(sed -n 's/.*max \([0-9.]*\) ms.*/\1/p' <<<"$line")
  [[ -n $max ]] || { echo "FAIL: $name: no figure"; exit 1; }
  worst=$(python3 -c "print(max($worst, $max))")
done
if python3 -c "import sys; sys.exit(0 if $worst <= $floor_ms else 1)"; then
  echo "PASS: every verdict drawn within $floor_ms ms (slowest $worst ms)"
else
  echo "FAIL: a verdict took $worst ms, over $floor_ms ms"
  exit 1
fi
