#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A private PulseAudio for the sound tests: its own runtime directory and
# configuration, a null sink "tonestaff_out" and a source "tonestaff_rec"
# that records it (Qt lists no monitor source, so it is remapped).
#   pulse-server.sh start DIR    starts it; PULSE_SERVER=unix:DIR/native
#   pulse-server.sh stop DIR     stops it and removes DIR
set -eu
action=$1
dir=$2
case "$action" in
start)
  [ -f "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null || true
  rm -rf "$dir"
  mkdir -p "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=tonestaff_out rate=22050 channels=1
load-module module-remap-source master=tonestaff_out.monitor source_name=tonestaff_rec
set-default-sink tonestaff_out
set-default-source tonestaff_rec
PA
  cat > "$dir/daemon.conf" <<PA
exit-idle-time = -1
flat-volumes = no
PA
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home" \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --use-pid-file=no --log-target=file:"$dir/log" \
      --exit-idle-time=-1 --disable-shm=yes >/dev/null 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 50); do
    [ -S "$dir/native" ] && exit 0
    sleep 0.1
  done
  echo "pulseaudio did not start:" >&2
  cat "$dir/log" >&2 || true
  exit 1
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: pulse-server.sh start|stop DIR" >&2
  exit 2
  ;;
esac
