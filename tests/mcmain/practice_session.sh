# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that drive the practice window under Xvfb (its test,
# its benchmark, the README's pictures): a display, a private PulseAudio,
# private XDG folders, the window started, and its script log read.
#   practice_session_begin WORK_DIR PULSE_SCRIPT
# sets DISPLAY, XDG_*, TONESTAFF_LOG=WORK_DIR/log, PULSE_SERVER; the caller's
# EXIT trap runs practice_session_end.

practice_session_begin() {
  session_work=$1 session_pulse_script=$2
  session_pids=()
  # Xvfb picks a free display itself: other test runs may hold some.
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$session_work/display" >/dev/null 2>&1 &
  session_pids+=($!)
  for _ in $(seq 100); do [[ -s $session_work/display ]] && break; sleep 0.05; done
  [[ -s $session_work/display ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
  local display=:$(head -1 "$session_work/display")
  "$session_pulse_script" start "$session_work/pulse"
  export DISPLAY=$display XDG_CONFIG_HOME=$session_work/config XDG_DATA_HOME=$session_work/data
  export TONESTAFF_LOG=$session_work/log LC_ALL=C.UTF-8
  export PULSE_SERVER=unix:$session_work/pulse/native QT_AUDIO_BACKEND=pulseaudio
  unset QT_QPA_PLATFORM
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
}

practice_session_end() {
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$session_pulse_script" stop "$session_work/pulse" || true
}

# Lines of the log that start with the text.
count() { grep -c "^$1" "$TONESTAFF_LOG" 2>/dev/null || true; }
# Waits until the log has at least N lines starting with the text.
wait_count() {
  local text=$1 n=$2
  for _ in $(seq 200); do (($(count "$text") >= n)) && return 0; sleep 0.05; done
  echo "FAIL: expected $n lines '$text' in the log, it has $(count "$text")"; tail -5 "$TONESTAFF_LOG"
  exit 1
}
# The last log line that starts with the text, without it.
last() { grep "^$1" "$TONESTAFF_LOG" | tail -1 | cut -c$((${#1} + 1))-; }

# Starts the window program and focuses it: app is its process, wid its window.
start_window() {
  "$1" >/dev/null 2>&1 &
  app=$!
  session_pids+=("$app")
  wid=$(xdotool search --sync --onlyvisible --name '五線譜，學聲調' | head -1)
  xdotool windowfocus --sync "$wid"
  sleep 0.4
}

# F9 in the main window; waits for the drill's first item: drill is its window.
open_drill() {
  local asked
  asked=$(count 'practice: asked ')
  # A key sent while the window is still settling can be lost: F9 again.
  drill=
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$wid"
    xdotool key F9
    for _ in $(seq 30); do
      drill=$(xdotool search --onlyvisible --name 'Hear and pick' 2>/dev/null | head -1) || true
      [[ -n $drill ]] && break 2
      sleep 0.1
    done
  done
  [[ -n $drill ]] || { echo "FAIL: F9 opened no practice window"; exit 1; }
  xdotool windowfocus --sync "$drill"
  wait_count 'practice: asked ' $((asked + 1))
}

# Types the tones of the item asked, the first one off by one when the
# argument is odd; waits for the answer shown.
answer_item() {
  local tones typed k before
  tones=$(last 'practice: asked ')
  tones=${tones##* }
  typed=$tones
  if (($1 % 2)); then typed=$(((${tones:0:1} % 4) + 1))${tones:1}; fi
  before=$(count 'practice: answer ')
  for ((k = 0; k < ${#typed}; ++k)); do xdotool key "${typed:k:1}"; done
  wait_count 'practice: answer ' $((before + 1))
}

# Enter: waits for the next item asked.
next_item() {
  local asked
  asked=$(count 'practice: asked ')
  xdotool key Return
  wait_count 'practice: asked ' $((asked + 1))
}

# F10 in the main window; waits for the figures drawn: view is its window.
open_progress() {
  local drawn
  drawn=$(count 'progress: drawn ')
  xdotool windowfocus --sync "$wid"
  xdotool key F10
  wait_count 'progress: drawn ' $((drawn + 1))
  view=$(xdotool search --sync --onlyvisible --name '^Progress$' | head -1)
}
