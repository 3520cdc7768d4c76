#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lines for tuning and training on the program's own voices that are not
the everyday lines the round trip is measured on: words of the program's
own word list (data/cizu.txt, CP950) strung together into lines of six to
ten characters, reproducibly from a seed.

    python3 scripts/roundtrip-lines.py OUT.txt [--count 150] [--seed 3]

Words that occur in tests/fixtures/everyday-lines.txt are left out, so that
nothing measured there is tuned or trained on.
"""
import argparse, os, random, re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('--count', type=int, default=150)
    ap.add_argument('--seed', type=int, default=3)
    a = ap.parse_args()
    text = open(os.path.join(ROOT, 'data/cizu.txt'), 'rb').read().decode('cp950', errors='ignore')
    everyday = open(os.path.join(ROOT, 'tests/fixtures/everyday-lines.txt'), encoding='utf-8').read()
    words = []
    for line in text.splitlines():
        m = re.match(r'[\u4e00-\u9fff]+', line)
        if m and 2 <= len(m.group()) <= 4 and m.group() not in everyday:
            words.append(m.group())
    words = sorted(set(words))
    rng = random.Random(a.seed)
    lines = []
    while len(lines) < a.count:
        line = ''
        while len(line) < rng.randint(6, 10):
            line += rng.choice(words)
        lines.append(line)
    open(a.out, 'w', encoding='utf-8').write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
