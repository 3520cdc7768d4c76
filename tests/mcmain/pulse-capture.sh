#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A private PulseAudio server for the capture test: its own runtime
# directory and socket, a named pipe as the default input (16 kHz mono
# s16le) and a null sink as the default output. It runs as any user,
# root included, without --system, and does not touch a desktop's server.
#   pulse-capture.sh start DIR | stop DIR
set -eu
dir=$2
case $1 in
start)
  "$0" stop "$dir" 2>/dev/null || true
  rm -rf "$dir"
  mkdir -p "$dir"
  cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-pipe-source source_name=capture_mic file=$dir/mic.fifo format=s16le rate=16000 channels=1
load-module module-null-sink sink_name=capture_out
set-default-source capture_mic
set-default-sink capture_out
PA
  XDG_RUNTIME_DIR=$dir PULSE_RUNTIME_PATH=$dir PULSE_STATE_PATH=$dir HOME=$dir \
    pulseaudio -n -F "$dir/server.pa" --daemonize=yes --exit-idle-time=-1 --use-pid-file=yes \
      --disable-shm=yes --log-target=file:"$dir/server.log"
  # Ready when it answers on its socket.
  for _ in $(seq 50); do
    PULSE_SERVER=unix:$dir/native pactl info >/dev/null 2>&1 && exit 0
    sleep 0.1
  done
  echo "pulse-capture: the server did not start; its log:" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
  ;;
stop)
  [ -f "$dir/pid" ] || exit 0
  pid=$(cat "$dir/pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$dir/pid"
  ;;
esac
