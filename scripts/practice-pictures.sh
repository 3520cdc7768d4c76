#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's pictures of the practice window and the progress view, taken
# under Xvfb: a hear-and-pick item answered (one tone wrong on purpose) and
# the progress view over made-up answers (bench/make_answers.py, 21 days).
#   scripts/practice-pictures.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build} dest=${2:-docs}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; tests/sound/pulse-server.sh stop "$work/pulse"; rm -rf "$work"' EXIT
display=:$((100 + ($$ + 29) % 400))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
tests/sound/pulse-server.sh start "$work/pulse"
export DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TONESTAFF_LOG=$work/log LC_ALL=C.UTF-8
export PULSE_SERVER=unix:$work/pulse/native QT_AUDIO_BACKEND=pulseaudio TONESTAFF_PRACTICE_SEED=5
unset QT_QPA_PLATFORM
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
python3 bench/make_answers.py "$work/data/tonestaff/progress.sqlite" 2400 21

wait_for() { for _ in $(seq 100); do grep -q "^$1" "$work/log" 2>/dev/null && return 0; sleep 0.1; done; exit 1; }
"$build/src/mcmain/tonestaff" >/dev/null 2>&1 &
pids+=($!)
wid=$(xdotool search --sync --onlyvisible --name '五線譜，學聲調' | head -1)
xdotool windowfocus --sync "$wid"
sleep 0.5
xdotool key F9
wait_for 'practice: asked '
drill=$(xdotool search --sync --onlyvisible --name 'Hear and pick' | head -1)
xdotool windowfocus --sync "$drill"
tones=$(grep '^practice: asked ' "$work/log" | tail -1)
tones=${tones##* }
xdotool key $(((${tones:0:1} % 4) + 1))
for ((k = 1; k < ${#tones}; ++k)); do xdotool key "${tones:k:1}"; done
wait_for 'practice: answer '
sleep 0.5
import -window "$drill" "$dest/practice-drill.png"
xdotool windowfocus --sync "$wid"
xdotool key F10
wait_for 'progress: drawn '
sleep 0.8
view=$(xdotool search --sync --onlyvisible --name '^Progress$' | head -1)
import -window "$view" "$dest/progress-view.png"
for f in "$dest/practice-drill.png" "$dest/progress-view.png"; do
  convert "$f" -strip -colors 64 "PNG8:$f"
done
ls -l "$dest/practice-drill.png" "$dest/progress-view.png"
