#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# PSOLA beside Rubber Band and SoundTouch on the same espeak-ng syllables:
# contour error by Praat, spectral envelope kept, speed. Needs Debian
# librubberband-dev, libsoundtouch-dev and praat; not part of CI.
#   bench/pitch_shifters.sh [REPEATS] [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-5}
out=${2:-$(mktemp -d)}
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target pitch_shifters
# The library delays are compensated in the shifters; no envelope alignment.
build-bench/bench/pitch_shifters "$PWD/tests/sound/pitch.praat" "$(realpath "$out")" "$repeats" --no-align
echo "sounds in $out"
