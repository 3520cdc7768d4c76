#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Its own voice first: `say` each line, then `listen` to it against the same
line, for the low voice, the high voice and the hum. Prints the share of
syllables heard as said per voice and exits 1 below the floor (99 %).

    python3 scripts/voice-roundtrip.py [--cli build/tools/tonestaff-cli]
        [--lines tests/fixtures/everyday-lines.txt] [--floor 99] [-j 2] [--show-wrong]
"""
import argparse, concurrent.futures as cf, json, os, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VOICES = {'low': ['--voice', 'low'], 'high': ['--voice', 'high'], 'hum': ['--hum']}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cli', default=os.path.join(ROOT, 'build/tools/tonestaff-cli'))
    ap.add_argument('--lines', default=os.path.join(ROOT, 'tests/fixtures/everyday-lines.txt'))
    ap.add_argument('--floor', type=float, default=99.0)
    ap.add_argument('-j', type=int, default=2)
    ap.add_argument('--show-wrong', action='store_true')
    a = ap.parse_args()
    lines = [l.strip() for l in open(a.lines, encoding='utf-8') if l.strip()]
    tmp = tempfile.mkdtemp(prefix='roundtrip-')

    def one(job):
        voice, n, line = job
        wav = os.path.join(tmp, f'{voice}-{n}.wav')
        subprocess.run([a.cli, 'say', line, *VOICES[voice], '-o', wav], check=True, capture_output=True)
        r = subprocess.run([a.cli, 'listen', wav, '--expect', line, '--json'], capture_output=True, text=True)
        os.remove(wav)
        heard = json.loads(r.stdout) if r.returncode == 0 else []
        return voice, line, heard

    jobs = [(v, n, l) for v in VOICES for n, l in enumerate(lines)]
    right = {v: 0 for v in VOICES}
    total = {v: 0 for v in VOICES}
    with cf.ThreadPoolExecutor(a.j) as ex:
        for voice, line, heard in ex.map(one, jobs):
            total[voice] += len(heard)
            right[voice] += sum(h['right'] for h in heard)
            if a.show_wrong and not all(h['right'] for h in heard):
                print(voice, line, ' '.join(f"{h['char']}{h['expected']}>{h['heard']}" for h in heard if not h['right']))
    ok = True
    for v in VOICES:
        share = 100 * right[v] / max(1, total[v])
        ok &= share >= a.floor
        print(f'{v}: {share:.2f} % of {total[v]} syllables heard as said (floor {a.floor:g})')
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
