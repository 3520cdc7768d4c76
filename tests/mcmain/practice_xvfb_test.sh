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
source "$(dirname "$0")/practice_session.sh"
work=$(mktemp -d)
pictures=${5:-$work/pictures}
mkdir -p "$pictures"
trap 'practice_session_end; rm -rf "$work"' EXIT
practice_session_begin "$work" "$pulse_script"
export TONESTAFF_VOICES_DIR=$voices TONESTAFF_PRACTICE_SEED=22
db=$work/data/tonestaff/progress.sqlite
fail() { echo "FAIL: $*"; exit 1; }

# The index's reference tones of each word, to check what the window asks.
declare -A reference
while IFS=$'\t' read -r _ word _ spoken; do reference[$word|$spoken]=1; done < <(tail -n +2 "$voices/words.tsv")

# Right on even turns, the first tone wrong on odd ones.
start_window "$window_program"
open_drill
for turn in $(seq 0 49); do
  answer_item "$turn"
  if ((turn == 3)); then import -window "$drill" "$pictures/practice-drill.png"; fi
  next_item
done
wait_count 'practice: stored ' 50
sleep 0.3
title=$(xdotool getwindowname "$drill")
[[ $title == *"25 of 50 right"* ]] || fail "the title shows '$title'"

# Every row is an answer the window showed, in order.
grep '^practice: answer ' "$TONESTAFF_LOG" | awk '{print $3 "|" $4 "|" $5 "|" ($6 == "right")}' > "$work/shown"
sqlite3 -separator '|' "$db" "SELECT item, expected, answered, \"right\" FROM answers WHERE drill = 'hear' ORDER BY id" \
  > "$work/rows"
diff "$work/shown" "$work/rows" || fail "the stored rows differ from the answers shown"
(($(wc -l < "$work/rows") == 50)) || fail "$(wc -l < "$work/rows") rows, not 50"
while IFS='|' read -r item expected _ _; do
  [[ -n ${reference[$item|$expected]:-} ]] || fail "$item asked as $expected, which the index does not give"
done < "$work/rows"

# The progress view against the command line.
open_progress
sleep 0.5
import -window "$view" "$pictures/progress-view.png"
"$cli" progress --csv > "$work/cli.csv"
shown=$(last 'progress: answers ')
cli_figures=$(awk -F, '$1 == "answers" && $2 == "all" {print $4 " " $5}' "$work/cli.csv")
[[ $shown == "$cli_figures" ]] || fail "answers: the view shows '$shown', the command line '$cli_figures'"
for tone in 1 2 3 4 5; do
  shown=$(last "progress: tone $tone ")
  cli_figures=$(awk -F, -v t="$tone" '$1 == "tone" && $2 == "all" && $3 == t {print $4 " " $5}' "$work/cli.csv")
  [[ $shown == "${cli_figures:-0 0}" ]] || fail "tone $tone: the view shows '$shown', the command line '$cli_figures'"
done
grep '^progress: confusion ' "$TONESTAFF_LOG" | awk '{print $3 " " $4}' | sort > "$work/view-confusions"
awk -F, '$1 == "confusion" && $2 == "all" && $5 > 0 {print $3 " " $5}' "$work/cli.csv" | sort > "$work/cli-confusions"
diff "$work/view-confusions" "$work/cli-confusions" || fail "the confusion matrix differs"
[[ -s $work/view-confusions ]] || fail "no confusions shown"
shown=$(last 'progress: streak ')
cli_figures=$(awk -F, '$1 == "streak" {printf "%s ", $4}' "$work/cli.csv")
[[ "$shown " == "$cli_figures" ]] || fail "streaks: the view shows '$shown', the command line '$cli_figures'"

# kill -9 with answers being written: at most the one in flight is lost.
kill "$app"
wait "$app" 2>/dev/null || true
start_window "$window_program"
open_drill
for turn in $(seq 0 9); do
  answer_item "$turn"
  if ((turn < 9)); then next_item; fi
done
kill -9 "$app"
wait "$app" 2>/dev/null || true
rows=$(sqlite3 "$db" 'SELECT count(*) FROM answers')
shown=$(count 'practice: answer ')
((rows >= shown - 1 && rows <= shown)) || fail "$rows rows after kill -9, $shown answers shown"
echo "PASS: 50 answers stored as shown; after kill -9 $rows rows of $shown answers shown"
