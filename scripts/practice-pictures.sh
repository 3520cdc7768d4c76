#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's pictures of the practice window and the progress view, taken
# under Xvfb: a hear-and-pick item answered (the first tone wrong on purpose)
# and the progress view over made-up answers (bench/make_answers.py, 21 days).
#   scripts/practice-pictures.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build} dest=${2:-docs}
source tests/mcmain/practice_session.sh
work=$(mktemp -d)
trap 'practice_session_end; rm -rf "$work"' EXIT
practice_session_begin "$work" tests/sound/pulse-server.sh
export TONESTAFF_PRACTICE_SEED=5
python3 bench/make_answers.py "$work/data/tonestaff/progress.sqlite" 2400 21

start_window "$build/src/mcmain/tonestaff"
open_drill
answer_item 1
sleep 0.5
import -window "$drill" "$dest/practice-drill.png"
open_progress
sleep 0.8
import -window "$view" "$dest/progress-view.png"
for f in "$dest/practice-drill.png" "$dest/progress-view.png"; do
  convert "$f" -strip -colors 64 "PNG8:$f"
done
ls -l "$dest/practice-drill.png" "$dest/progress-view.png"
