#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The practice window's speed, in the real window under Xvfb with a private
# PulseAudio and 100,000 stored answers (made up by make_answers.py), each
# run a fresh process:
#   - F9 to the practice window drawn (floor 300 ms), and to its first item
#     asked (items read and the answers' history read on a worker); the
#     first session after make_answers.py (whose store has no history kept
#     yet, as after an upgrade) makes the history from all the answers and is
#     timed on its own;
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
source tests/mcmain/practice_session.sh
out=$(mktemp -d)
trap 'practice_session_end; rm -rf "$out"' EXIT
practice_session_begin "$out" tests/sound/pulse-server.sh
python3 bench/make_answers.py "$out/data/tonestaff/progress.sqlite" 100000

# Presses a key and notes the time to the sound it starts under a name.
sound_after() {
  local key=$1 name=$2 sounds
  sounds=$(count 'practice: sound ')
  xdotool key "$key"
  wait_count 'practice: sound ' $((sounds + 1))
  echo "$name $(last 'practice: sound ' | cut -d' ' -f1)" >> "$out/figures"
}
# The first session makes and keeps the history of the answers.
start_window "$build/src/mcmain/tonestaff"
open_drill
echo "first-item-upgrade $(last 'practice: opened ' | cut -d' ' -f1)" >> "$out/figures"
kill "$app"
wait "$app" 2>/dev/null || true
for run in $(seq "$runs"); do
  start_window "$build/src/mcmain/tonestaff"
  open_drill
  echo "shown $(last 'practice: shown ' | cut -d' ' -f1)" >> "$out/figures"
  echo "first-item $(last 'practice: opened ' | cut -d' ' -f1)" >> "$out/figures"
  for _ in 1 2 3; do
    sleep 1.2  # the item has been heard
    sound_after r replay
  done
  for turn in 1 2 3; do
    answer_item 0
    sleep 0.8  # the next item is prepared while the learner looks
    sound_after Return next
  done
  open_progress
  echo "progress $(last 'progress: drawn ' | cut -d' ' -f1)" >> "$out/figures"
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
         "first-item-upgrade": "F9 to the first item, history not kept yet",
         "replay": "R to the first sample (<= 50)",
         "next": "Enter to the next item's first sample (<= 50)",
         "progress": "F10 to the progress view drawn, 100,000 answers (<= 500)"}
for key, title in names.items():
    v = values.get(key, [])
    if v:
        print(f"{title:58s} median {statistics.median(v):7.1f} ms  min {min(v):7.1f}  max {max(v):7.1f}  n={len(v)}")
PY
