#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# What the refining stage costs annotate, whole process: CPU time (user +
# system) of `tonestaff-cli annotate` over a text, with the stage, with
# --no-context and, when given, with an older binary, run in turn so that a
# busy machine weighs on each alike. Prints min / median / max per variant.
#   bench/context_stage.py --cli build/tools/tonestaff-cli [--old OLD-CLI] --input FILE [--copies 3] [--runs 9]
# On a busy machine CPU times scatter; --instructions counts the instructions
# each variant runs (valgrind's callgrind, once each), which load does not move.
import argparse
import os
import statistics
import subprocess
import tempfile


def cpu_ms(cmd, data_path):
    with open(data_path, 'rb') as stdin:
        proc = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        raise SystemExit(f'{cmd} failed with status {status}')
    return 1000 * (usage.ru_utime + usage.ru_stime)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cli', required=True)
    ap.add_argument('--old')
    ap.add_argument('--input', required=True, help='UTF-8 text, one line per sentence (first tab field used)')
    ap.add_argument('--copies', type=int, default=3)
    ap.add_argument('--runs', type=int, default=9)
    ap.add_argument('--instructions', action='store_true')
    args = ap.parse_args()
    lines = [l.split('\t')[0] for l in open(args.input, encoding='utf-8').read().splitlines()]
    with tempfile.NamedTemporaryFile('w', encoding='utf-8', suffix='.txt', delete=False) as f:
        f.write('\n'.join(lines * args.copies) + '\n')
        data = f.name
    variants = [('with the stage', [args.cli, 'annotate']), ('--no-context', [args.cli, 'annotate', '--no-context'])]
    if args.old:
        variants.insert(0, ('old binary', [args.old, 'annotate']))
    if args.instructions:
        counts = {}
        for name, cmd in variants:
            with open(data, 'rb') as stdin:
                out = subprocess.run(['valgrind', '--tool=callgrind', '--callgrind-out-file=/dev/null'] + cmd,
                                     stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
            counts[name] = int(out.split('Collected :')[1].split()[0])
        base = counts[variants[0][0]]
        for name, _ in variants:
            print(f'{name:16s} {counts[name]:>14,d} instructions   {100 * (counts[name] / base - 1):+5.1f} % against {variants[0][0]}')
        os.unlink(data)
        return
    times = {name: [] for name, _ in variants}
    try:
        for _ in range(args.runs):
            for name, cmd in variants:
                times[name].append(cpu_ms(cmd, data))
    finally:
        os.unlink(data)
    base = statistics.median(times[variants[0][0]])
    print(f'{len(lines) * args.copies} lines, {args.runs} rounds; CPU ms min / median / max')
    for name, _ in variants:
        t = times[name]
        med = statistics.median(t)
        print(f'{name:16s} {min(t):7.1f} {med:7.1f} {max(t):7.1f}   median {100 * (med / base - 1):+5.1f} % against {variants[0][0]}')


if __name__ == '__main__':
    main()
