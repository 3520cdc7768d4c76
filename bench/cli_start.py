#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up of `tonestaff-cli show` against `true`, measured side by side.

Each round runs `true` and then `show` once, so that both see the same load
on the machine; the wall time of each run (fork, exec, run, wait) is taken
with a monotonic clock. Prints min / median / max of both and the difference
of the medians, and exits 1 when `show` takes more than --budget-ms
(default 3) longer than `true` at the median.

  bench/cli_start.py [--cli build/tools/tonestaff-cli] [--rounds 201]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def run_ms(argv):
    start = time.perf_counter_ns()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return (time.perf_counter_ns() - start) / 1e6


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default="build/tools/tonestaff-cli")
    ap.add_argument("--rounds", type=int, default=201)
    ap.add_argument("--budget-ms", type=float, default=3.0)
    args = ap.parse_args()
    true = shutil.which("true")
    show = [args.cli, "show", "五線譜學聲調"]
    if subprocess.run(show, stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit(f"{args.cli} show failed")
    for _ in range(5):  # warm the page cache
        run_ms([true])
        run_ms(show)
    times = {"true": [], "show": []}
    for _ in range(args.rounds):
        times["true"].append(run_ms([true]))
        times["show"].append(run_ms(show))
    print(f"{'':6} {'min':>8} {'median':>8} {'max':>8}  (ms, {args.rounds} rounds, load {os.getloadavg()[0]:.1f})")
    for name, values in times.items():
        print(f"{name:6} {min(values):8.2f} {statistics.median(values):8.2f} {max(values):8.2f}")
    diff = statistics.median(times["show"]) - statistics.median(times["true"])
    print(f"show - true at the median: {diff:.2f} ms (budget {args.budget_ms:g} ms)")
    sys.exit(0 if diff <= args.budget_ms else 1)


if __name__ == "__main__":
    main()
