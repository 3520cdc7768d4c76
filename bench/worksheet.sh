#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Worksheet speed as whole processes: `tonestaff-cli worksheet` over a text of
# 20,000 characters against `tonestaff-cli render` of one set of six slots,
# run pair by pair. Prints min/median/max of each, the pages, pages per
# second and the cost of a page in renders.
#   bench/worksheet.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
cli=$build/tools/tonestaff-cli
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fixed text: characters of the reading table in lines of 8 to 40, with
# commas and full stops, 20,000 characters in all.
python3 - "$work/text.txt" <<'PY'
import random, sys
chars = []
with open("data/danzi.txt", "rb") as f:
    for line in f:
        ch = line[:2].decode("cp950", errors="ignore")
        if ch and (not chars or chars[-1] != ch):
            chars.append(ch)
rng = random.Random(12)
out, n = [], 0
while n < 20000:
    k = min(rng.randint(8, 40), 20000 - n)
    line = [rng.choice(chars[:3000]) for _ in range(k)]
    if k > 4:
        line[k // 2] = "，"
        line[-1] = "。"
    out.append("".join(line))
    n += k
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(out) + "\n")
PY

python3 - "$cli" "$work" "$runs" <<'PY'
import statistics, subprocess, sys, time
cli, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def timed(args):
    t = time.perf_counter()
    subprocess.run(args, check=True)
    return time.perf_counter() - t
sheet, render = [], []
for _ in range(runs):
    sheet.append(timed([cli, "worksheet", f"{work}/text.txt", "-o", f"{work}/sheet.pdf"]))
    render.append(timed([cli, "render", "五線譜學聲調", "-o", f"{work}/window.png"]))
info = subprocess.run(["pdfinfo", f"{work}/sheet.pdf"], capture_output=True, text=True, check=True).stdout
pages = int(next(l.split()[1] for l in info.splitlines() if l.startswith("Pages:")))
def fmt(v):
    return f"median {statistics.median(v)*1000:.0f} ms (min {min(v)*1000:.0f}, max {max(v)*1000:.0f})"
print(f"worksheet, 20,000 characters, {pages} pages: {fmt(sheet)}")
print(f"render, one set of six slots:            {fmt(render)}")
ms, mr = statistics.median(sheet), statistics.median(render)
print(f"{pages / ms:.0f} pages per second; a page costs {ms / pages * 1000:.1f} ms, "
      f"{ms / pages / mr:.3f} x a render of six slots")
PY
