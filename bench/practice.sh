#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The practice window's speed, in the real window under Xvfb with a private
# PulseAudio and 100,000 stored answers (made up by make_answers.py), each
# run a fresh process:
#   - F9 to the practice window drawn (floor 300 ms), and to its first item
#     asked (items read and the stored answers replayed on a worker);
#   - a key to the first sample taken by the sound device: R (replay) and
#     Enter (the next item, prepared while the learner answered) (floor 50 ms);
#   - F10 to the progress view drawn with all the answers (floor 500 ms).
# The window writes these times to its script log.
#   bench/practice.sh [RUNS] [BUILD_DIR]     (BUILD_DIR default build-bench, built here)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7} build=${2:-build-bench}
if [[ $build == build-bench ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j2 --target tonestaff
fi
window=$build/src/mcmain/tonestaff
out=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; tests/sound/pulse-server.sh stop "$out/pulse"; rm -rf "$out"' EXIT

display=:$((100 + ($$ + 13) % 400))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
tests/sound/pulse-server.sh start "$out/pulse"
export DISPLAY=$display XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data TONESTAFF_LOG=$out/log LC_ALL=C.UTF-8
export PULSE_SERVER=unix:$out/pulse/native QT_AUDIO_BACKEND=pulseaudio
unset QT_QPA_PLATFORM
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
python3 bench/make_answers.py "$out/data/tonestaff/progress.sqlite" 100000

count() { grep -c "^$1" "$out/log" 2>/dev/null || true; }
wait_count() {
  for _ in $(seq 200); do (($(count "$1") >= $2)) && return 0; sleep 0.05; done
  echo "no '$1' in the log" >&2
  exit 1
}
for run in $(seq "$runs"); do
  "$window" >/dev/null 2>&1 &
  app=$!
  pids+=("$app")
  wid=$(xdotool search --sync --onlyvisible --name '五線譜，學聲調' | head -1)
  xdotool windowfocus --sync "$wid"
  sleep 0.5
  asked=$(count 'practice: asked ')
  sounds=$(count 'practice: sound ')
  xdotool key F9
  wait_count 'practice: asked ' $((asked + 1))
  wait_count 'practice: sound ' $((sounds + 1))
  drill=$(xdotool search --sync --onlyvisible --name 'Hear and pick' | head -1)
  xdotool windowfocus --sync "$drill"
  for _ in 1 2 3; do
    sleep 1.2  # the item has been heard
    sounds=$(count 'practice: sound ')
    xdotool key r
    wait_count 'practice: sound ' $((sounds + 1))
    echo "replay $(grep '^practice: sound ' "$out/log" | tail -1 | cut -d' ' -f3)" >> "$out/figures"
  done
  for _ in 1 2 3; do
    tones=$(grep '^practice: asked ' "$out/log" | tail -1)
    tones=${tones##* }
    answers=$(count 'practice: answer ')
    for ((k = 0; k < ${#tones}; ++k)); do xdotool key "${tones:k:1}"; done
    wait_count 'practice: answer ' $((answers + 1))
    sleep 0.8  # the next item is prepared while the learner looks
    sounds=$(count 'practice: sound ')
    xdotool key Return
    wait_count 'practice: sound ' $((sounds + 1))
    echo "next $(grep '^practice: sound ' "$out/log" | tail -1 | cut -d' ' -f3)" >> "$out/figures"
  done
  echo "shown $(grep '^practice: shown ' "$out/log" | tail -1 | cut -d' ' -f3)" >> "$out/figures"
  echo "first-item $(grep '^practice: opened ' "$out/log" | tail -1 | cut -d' ' -f3)" >> "$out/figures"
  drawn=$(count 'progress: drawn ')
  xdotool windowfocus --sync "$wid"
  xdotool key F10
  wait_count 'progress: drawn ' $((drawn + 1))
  echo "progress $(grep '^progress: drawn ' "$out/log" | tail -1 | cut -d' ' -f3)" >> "$out/figures"
  kill "$app"
  wait "$app" 2>/dev/null || true
done
python3 - "$out/figures" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    name, ms = line.split()
    values.setdefault(name, []).append(float(ms))
names = {"shown": "F9 to the practice window drawn (<= 300)",
         "first-item": "F9 to its first item asked",
         "replay": "R to the first sample (<= 50)",
         "next": "Enter to the next item's first sample (<= 50)",
         "progress": "F10 to the progress view drawn, 100,000 answers (<= 500)"}
for key, title in names.items():
    v = values.get(key, [])
    if v:
        print(f"{title:58s} median {statistics.median(v):7.1f} ms  min {min(v):7.1f}  max {max(v):7.1f}  n={len(v)}")
PY
