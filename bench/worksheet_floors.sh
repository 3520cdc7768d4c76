#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The worksheet's floors, on texts bench/worksheet_texts.py makes from the
# program's own tables:
#   - a poem of eight lines (40 characters) on one A4 page;
#   - 3,478 characters in at most 40 pages at the default size;
#   - memory that does not grow with the text: the peak RSS of two texts of
#     different sizes, written to /dev/null, and the slope between them
#     carried to 50 MB (at most 100 MB). With FULL=1 a 50 MB text is written
#     too (it takes hours: the time goes to Qt's PDF engine).
# Prints each figure and exits 1 when a floor is not met.
#   bench/worksheet_floors.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$PWD/$build/tools/tonestaff-cli
texts=$PWD/bench/worksheet_texts.py
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
pages() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }
check() {  # NAME VALUE LIMIT
  if (( $2 <= $3 )); then echo "$1: $2 (floor $3) ok"; else echo "$1: $2 (floor $3) NOT MET"; failed=1; fi
}

python3 "$texts" poem "$work/poem.txt"
"$cli" worksheet "$work/poem.txt" -o "$work/poem.pdf"
check "poem of 8 lines, A4 pages" "$(pages "$work/poem.pdf")" 1

python3 "$texts" prose 3478 "$work/prose.txt"
"$cli" worksheet "$work/prose.txt" -o "$work/prose.pdf" 2>/dev/null
check "3,478 characters, A4 pages" "$(pages "$work/prose.pdf")" 40
for options in "--practice" "--practice --zhuyin" "--size small" "--size large" "--paper letter"; do
  # shellcheck disable=SC2086
  "$cli" worksheet "$work/prose.txt" -o "$work/other.pdf" $options 2>/dev/null
  echo "3,478 characters, $options: $(pages "$work/other.pdf") pages"
done

# Peak memory (kB) and seconds of a worksheet of about $1 MB to /dev/null.
measure() {
  python3 "$texts" megabytes "$1" "$work/big.txt"
  local bytes
  bytes=$(stat -c %s "$work/big.txt")
  /usr/bin/time -f "%M %e" -o "$work/time" "$cli" worksheet "$work/big.txt" -o /dev/null 2>/dev/null
  read -r kb seconds <"$work/time"
  echo "$bytes $kb $seconds"
}
read -r b1 k1 s1 < <(measure 0.3)
read -r b2 k2 s2 < <(measure 1.2)
echo "text of $b1 bytes: peak RSS $k1 kB, $s1 s"
echo "text of $b2 bytes: peak RSS $k2 kB, $s2 s"
at50=$(awk -v b1="$b1" -v k1="$k1" -v b2="$b2" -v k2="$k2" \
  'BEGIN { slope = (k2 - k1) / (b2 - b1); if (slope < 0) slope = 0; printf "%d", (k2 + slope * (50e6 - b2)) / 1024 }')
check "50 MB text, peak RSS in MB (carried from the slope)" "$at50" 100
if [[ ${FULL:-0} == 1 ]]; then
  read -r b3 k3 s3 < <(measure 50)
  check "text of $b3 bytes, peak RSS in MB ($s3 s)" "$((k3 / 1024))" 100
fi
exit $failed
