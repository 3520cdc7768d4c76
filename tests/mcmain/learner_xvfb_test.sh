#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real window under Xvfb, typed into with xdotool (UTF-8 text needs no
# input method): paging through a 20-character line, the status line, Zhuyin
# in the strip, the reading popup, the clipboard, Ctrl+E in the input line,
# history across a restart, Enter on 退出, and the client area against `tonestaff-cli render`.
#   learner_xvfb_test.sh WINDOW_PROGRAM CLI_PROGRAM [PICTURE_DIR]
set -euo pipefail
window_program=$1 cli=$2
for tool in Xvfb xdotool xclip import compare convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
pictures=${3:-$work/pictures}
mkdir -p "$pictures"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself: a display number of our own choosing may
# be held by another test run or a lock file left behind.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; exit 1; }
display=:$(head -1 "$work/display")
export DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TONESTAFF_LOG=$work/log LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "FAIL: $*"; exit 1; }
# Waits until the log's last line of a kind matches the text (a pattern).
expect_log() {
  local kind=$1 text=$2
  for _ in $(seq 50); do
    [[ -f $work/log ]] && [[ $(grep "^$kind: " "$work/log" | tail -1) == "$kind: "$text ]] && return 0
    sleep 0.1
  done
  cat "$work/log" >&2; fail "expected '$kind: $text', log has: $(grep "^$kind: " "$work/log" 2>/dev/null | tail -1)"
}

start() {
  "$window_program" >/dev/null 2>&1 &
  app=$!
  pids+=("$app")
  wid=$(xdotool search --sync --onlyvisible --name '五線譜，學聲調' | head -1)
  xdotool windowfocus --sync "$wid"
  sleep 0.5
}

# The client area (or its display part above the input line) of the window.
shot() {
  local name=$1 height=${2:-336}
  local at
  at=$(grep '^client: ' "$work/log" | tail -1 | cut -d' ' -f2)
  import -window "$wid" "$work/window.png"
  cp "$work/window.png" "$pictures/$name-full.png"
  convert "$work/window.png" -crop "521x$height+${at%,*}+${at#*,}" +repage "$pictures/$name.png"
}
render() {
  local name=$1 height=$2
  shift 2
  QT_QPA_PLATFORM=offscreen "$cli" render -o "$work/render.png" "$@"
  convert "$work/render.png" -crop "521x$height+0+0" +repage "$pictures/$name.png"
}
same() {
  local diff
  diff=$(compare -metric AE "$pictures/$1.png" "$pictures/$2.png" null: 2>&1 || true)
  [[ $diff == 0 ]]
}

# Types a line and presses Enter. xdotool maps each character to a spare key
# code, and on a loaded machine a key can reach the window before the new map
# and be lost: the window's log shows the line it got, and a line that lost
# characters is typed again (three times at most).
type_line() {
  local text=$1 attempt
  for attempt in 1 2 3; do
    local before
    before=$(grep -c '^entered: ' "$work/log" 2>/dev/null || true)
    xdotool key ctrl+a BackSpace
    xdotool type --delay 300 "$text"
    xdotool key Return
    for _ in $(seq 50); do
      (($(grep -c '^entered: ' "$work/log" 2>/dev/null || echo 0) > ${before:-0})) && break
      sleep 0.1
    done
    [[ $(grep '^entered: ' "$work/log" | tail -1) == "entered: $text" ]] && return 0
    echo "note: xdotool lost keys on attempt $attempt: $(grep '^entered: ' "$work/log" | tail -1)" >&2
  done
  fail "could not type $text"
}

line=我們今天去銀行以後再到學校上課吃飯睡覺了

start
type_line "$line"
expect_log status '1–6 of 20'
# The whole client area as `render` draws it; the input line's cursor
# blinks, so one of a few pictures has it as the render does.
render render-line 336 -- "$line"
ok=0
for _ in 1 2 3 4 5 6; do
  shot window-line 336
  if same window-line render-line; then ok=1; break; fi
  sleep 0.25
done
((ok)) || fail "the client area after Enter differs from render"

xdotool key Next
expect_log status '7–12 of 20'
shot window-page2 256
render render-page2 256 --page 2 -- "$line"
same window-page2 render-page2 || fail "page 2 differs from render --page 2"

xdotool key ctrl+2
sleep 0.5
shot window-zhuyin 256
render render-zhuyin 256 --zhuyin --page 2 -- "$line"
same window-zhuyin render-zhuyin || fail "Zhuyin differs from render --zhuyin"

# The popup of 行 (slot 0 of page 2): hover, then a right-click.
at=$(grep '^client: ' "$work/log" | tail -1 | cut -d' ' -f2)
xdotool mousemove --window "$wid" $((${at%,*} + 61)) $((${at#*,} + 190))
for _ in $(seq 40); do grep -q '^popup: ' "$work/log" 2>/dev/null && break; sleep 0.1; done
popup=$(grep '^popup: ' "$work/log" | tail -1)
[[ $popup == "popup: 行: ㄒㄧㄥˊ (default) · "*"ㄏㄤˊ"*" — in 銀行" ]] || fail "hover popup: $popup"
xdotool mousemove --window "$wid" $((${at%,*} + 141)) $((${at#*,} + 60)) click 3
expect_log popup '以: ㄧˇ (default)*'
# The right-click menu stays until Escape.
sleep 0.3
xdotool key Escape
sleep 0.3
xdotool mousemove --window "$wid" 5 5

xdotool key ctrl+c
for _ in $(seq 20); do [[ $(xclip -o -selection clipboard 2>/dev/null) == "$line ("* ]] && break; sleep 0.1; done
clip=$(xclip -o -selection clipboard)
[[ $clip == "$line (ㄨㄛˇ ˙ㄇㄣ "*"ㄧㄣˊ ㄏㄤˊ"*")" ]] || fail "clipboard: $clip"

# A menu key the line edit would keep for itself (Ctrl+E, end of line)
# reaches the menu with the focus in the input line: the worksheet's save
# dialog opens.
xdotool key ctrl+e
dialog=
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --name 'Save worksheet' 2>/dev/null | head -1) && [[ -n $dialog ]] && break
  sleep 0.1
done
[[ -n $dialog ]] || fail "Ctrl+E in the input line did not open the worksheet's save dialog"
xdotool key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name 'Save worksheet' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool windowfocus --sync "$wid"

xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not quit"

# History across a restart; the view options start again in pinyin.
start
xdotool key Up Return
expect_log status '1–6 of 20'
shot window-history 256
render render-history 256 -- "$line"
same window-history render-history || fail "the recalled line differs from render"

# Escape does not quit; Enter on a focused 退出 does.
xdotool key Escape
sleep 0.3
kill -0 "$app" 2>/dev/null || fail "Escape closed the window"
xdotool key shift+Tab Return
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Enter on 退出 did not close the window"
echo "PASS (pictures in $pictures)"
