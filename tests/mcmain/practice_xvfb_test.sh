#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The practice window under Xvfb, driven by keys with xdotool, with sound
# through a private PulseAudio: a hear-and-pick session of 50 answers keeps
# 50 rows equal to what the window showed (its log, its title's score); the
# tones asked are the reference readings of the voices' index; kill -9 in the
# middle of a session loses at most the answer in flight; the progress view
# shows the figures `tonestaff-cli progress --csv` prints.
#   practice_xvfb_test.sh WINDOW_PROGRAM CLI_PROGRAM PULSE_SCRIPT VOICES_DIR [PICTURE_DIR]
set -euo pipefail
window_program=$1 cli=$2 pulse_script=$3 voices=$4
for tool in Xvfb xdotool import sqlite3 pulseaudio; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[[ -f $voices/words.tsv ]] || { echo "SKIP: no native voices in $voices"; exit 77; }
work=$(mktemp -d)
pictures=${5:-$work/pictures}
mkdir -p "$pictures"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$pulse_script" stop "$work/pulse" || true
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((100 + ($$ + 7) % 400))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
"$pulse_script" start "$work/pulse"
export DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TONESTAFF_LOG=$work/log LC_ALL=C.UTF-8
export PULSE_SERVER=unix:$work/pulse/native QT_AUDIO_BACKEND=pulseaudio TONESTAFF_VOICES_DIR=$voices
export TONESTAFF_PRACTICE_SEED=22
unset QT_QPA_PLATFORM
db=$work/data/tonestaff/progress.sqlite
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "FAIL: $*"; exit 1; }
count() { grep -c "^$1" "$work/log" 2>/dev/null || true; }
# Waits until the log has at least N lines starting with the text.
wait_count() {
  local text=$1 n=$2
  for _ in $(seq 100); do (($(count "$text") >= n)) && return 0; sleep 0.1; done
  fail "expected $n lines '$text', log has $(count "$text")"
}

start() {
  "$window_program" >/dev/null 2>&1 &
  app=$!
  pids+=("$app")
  wid=$(xdotool search --sync --onlyvisible --name '五線譜，學聲調' | head -1)
  xdotool windowfocus --sync "$wid"
  sleep 0.3
}
open_drill() {
  local asked
  asked=$(count 'practice: asked ')
  xdotool key F9
  drill=$(xdotool search --sync --onlyvisible --name 'Hear and pick' | head -1)
  xdotool windowfocus --sync "$drill"
  wait_count 'practice: asked ' $((asked + 1))
}
# Answers the item asked: right on even turns, its first tone one off on odd
# ones; waits for the window to show the answer, then asks the next.
answer() {
  local turn=$1 asked tones typed k
  asked=$(grep '^practice: asked ' "$work/log" | tail -1)
  tones=${asked##* }
  typed=$tones
  if ((turn % 2)); then typed=$(((${tones:0:1} % 4) + 1))${tones:1}; fi
  local before
  before=$(count 'practice: answer ')
  for ((k = 0; k < ${#typed}; ++k)); do xdotool key "${typed:k:1}"; done
  wait_count 'practice: answer ' $((before + 1))
}

# The index's reference tones of each word, to check what the window asks.
declare -A reference
while IFS=$'\t' read -r _ word _ spoken; do reference[$word|$spoken]=1; done < <(tail -n +2 "$voices/words.tsv")

start
open_drill
for turn in $(seq 0 49); do
  answer "$turn"
  # The picture of a drill for the README: an answer shown, right or wrong.
  if ((turn == 3)); then import -window "$drill" "$pictures/practice-drill.png"; fi
  xdotool key Return
  wait_count 'practice: asked ' $((turn + 2))
done
wait_count 'practice: stored ' 50
sleep 0.3
title=$(xdotool getwindowname "$drill")
[[ $title == *"25 of 50 right"* ]] || fail "the title shows '$title'"

# Every row is an answer the window showed, in order.
grep '^practice: answer ' "$work/log" | awk '{print $3 "|" $4 "|" $5 "|" ($6 == "right")}' > "$work/shown"
sqlite3 -separator '|' "$db" "SELECT item, expected, answered, \"right\" FROM answers WHERE drill = 'hear' ORDER BY id" \
  > "$work/rows"
diff "$work/shown" "$work/rows" || fail "the stored rows differ from the answers shown"
(($(wc -l < "$work/rows") == 50)) || fail "$(wc -l < "$work/rows") rows, not 50"
while IFS='|' read -r item expected _ _; do
  [[ -n ${reference[$item|$expected]:-} ]] || fail "$item asked as $expected, which the index does not give"
done < "$work/rows"

# The progress view against the command line.
xdotool windowfocus --sync "$wid"
xdotool key F10
wait_count 'progress: drawn ' 1
view=$(xdotool search --sync --onlyvisible --name '^Progress$' | head -1)
sleep 0.5
import -window "$view" "$pictures/progress-view.png"
"$cli" progress --csv > "$work/cli.csv"
shown_answers=$(grep '^progress: answers ' "$work/log" | tail -1 | cut -d' ' -f3-)
cli_answers=$(awk -F, '$1 == "answers" && $2 == "all" {print $4 " " $5}' "$work/cli.csv")
[[ $shown_answers == "$cli_answers" ]] || fail "answers: the view shows '$shown_answers', the command line '$cli_answers'"
for tone in 1 2 3 4 5; do
  shown=$(grep "^progress: tone $tone " "$work/log" | tail -1 | cut -d' ' -f4-)
  cli_tone=$(awk -F, -v t="$tone" '$1 == "tone" && $2 == "all" && $3 == t {print $4 " " $5}' "$work/cli.csv")
  [[ $shown == "${cli_tone:-0 0}" ]] || fail "tone $tone: the view shows '$shown', the command line '$cli_tone'"
done
grep '^progress: confusion ' "$work/log" | awk '{print $3 " " $4}' | sort > "$work/view-confusions"
awk -F, '$1 == "confusion" && $2 == "all" && $5 > 0 {print $3 " " $5}' "$work/cli.csv" | sort > "$work/cli-confusions"
diff "$work/view-confusions" "$work/cli-confusions" || fail "the confusion matrix differs"
[[ -s $work/view-confusions ]] || fail "no confusions shown"
shown_streaks=$(grep '^progress: streak ' "$work/log" | tail -1 | cut -d' ' -f3-)
cli_streaks=$(awk -F, '$1 == "streak" {printf "%s ", $4}' "$work/cli.csv")
[[ "$shown_streaks " == "$cli_streaks" ]] || fail "streaks: the view shows '$shown_streaks', the command line '$cli_streaks'"

# kill -9 with answers being written: at most the one in flight is lost.
kill "$app"
wait "$app" 2>/dev/null || true
start
open_drill
for turn in $(seq 0 9); do
  answer "$turn"
  if ((turn < 9)); then
    asked=$(count 'practice: asked ')
    xdotool key Return
    wait_count 'practice: asked ' $((asked + 1))
  fi
done
kill -9 "$app"
wait "$app" 2>/dev/null || true
rows=$(sqlite3 "$db" 'SELECT count(*) FROM answers')
shown=$(($(count 'practice: answer ')))
((rows >= shown - 1 && rows <= shown)) || fail "$rows rows after kill -9, $shown answers shown"
echo "PASS: 50 answers stored as shown; after kill -9 $rows rows of $shown answers shown"
