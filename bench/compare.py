#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times whole processes side by side, pair by pair in one run, and prints
medians and ratios. Each pair is run alternately so that the machine's noise
falls on both alike.

    compare.py --build DIR --sentences FILE [--runs N]
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time


def run_once(cmd, stdin_path=None, env=None):
    """Wall time in seconds and peak resident memory in KiB of one process."""
    stdin = open(stdin_path, 'rb') if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status  # reaped here, so that Popen does not wait for it again
    elapsed = time.perf_counter() - start
    if stdin_path:
        stdin.close()
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed with status {status}")
    return elapsed, usage.ru_maxrss


def pair(name, a, b, runs, stdin_path=None, env=None):
    results = {a[0]: [], b[0]: []}
    for _ in range(runs):
        for label, cmd in (a, b):
            results[label].append(run_once(cmd, stdin_path, env))
    print(f"\n{name} ({runs} runs each, alternating)")
    stats = {}
    for label, samples in results.items():
        times = sorted(t for t, _ in samples)
        rss = max(m for _, m in samples)
        stats[label] = (statistics.median(times), times[0], times[-1], rss)
        print(f"  {label:28s} median {stats[label][0]*1000:9.1f} ms  min {times[0]*1000:9.1f}  "
              f"max {times[-1]*1000:9.1f}  peak RSS {rss/1024:7.1f} MiB")
    return stats


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--build', required=True, help='build directory of the bench preset')
    p.add_argument('--sentences', required=True, help='one sentence per line, UTF-8')
    p.add_argument('--peer', default=os.path.join(os.path.dirname(__file__), 'peer', 'annotate.mjs'))
    p.add_argument('--runs', type=int, default=7)
    args = p.parse_args()

    cli = os.path.join(args.build, 'tools', 'tonestaff-cli')
    window = os.path.join(args.build, 'src', 'mcmain', 'tonestaff')
    bare = os.path.join(args.build, 'bench', 'bare_window')
    with open(args.sentences, encoding='utf-8') as f:
        chars = sum(len(line.rstrip('\n')) for line in f)

    s = pair('annotate the sentences', ('tonestaff-cli annotate', [cli, 'annotate']),
             ('pinyin-pro (node)', ['node', args.peer]), args.runs, args.sentences)
    ours, theirs = s['tonestaff-cli annotate'][0], s['pinyin-pro (node)'][0]
    print(f"  characters: {chars}; tonestaff {chars/ours:,.0f}/s, pinyin-pro {chars/theirs:,.0f}/s; "
          f"ratio {theirs/ours:.1f}x (target >= 10x)")

    env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
    if os.path.exists(window) and os.path.exists(bare):
        s = pair('window start to first painted frame', ('tonestaff', [window, '--quit-after-first-frame']),
                 ('bare Qt window', [bare]), args.runs, None, env)
        w, b = s['tonestaff'], s['bare Qt window']
        print(f"  start ratio {w[0]/b[0]:.2f} (target <= 1.5); peak memory +{(w[3]-b[3])/1024:.1f} MiB (target <= 15 MB)")

    runs = max(args.runs * 5, 30)
    times = sorted(run_once([cli, 'show', '五線譜學聲調'])[0] for _ in range(runs))
    print(f"\ntonestaff-cli show 五線譜學聲調 ({runs} runs): median {statistics.median(times)*1000:.1f} ms, "
          f"min {times[0]*1000:.1f}, max {times[-1]*1000:.1f} (target < 10 ms)")


if __name__ == '__main__':
    main()
