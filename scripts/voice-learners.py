#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Word-by-word agreement of `listen` with the teachers' verdicts on the
learners' sentences in ../shared/voices/learners (OMPAL subset, CC BY 4.0):
a word is right for the judge when all its syllables are heard right.
Judged uncalibrated (no calibration take exists for these speakers).

    python3 scripts/voice-learners.py [--cli build/tools/tonestaff-cli] [--show]
"""
import argparse, json, os, subprocess, sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEARNERS = os.path.normpath(os.path.join(ROOT, '..', 'shared', 'voices', 'learners'))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cli', default=os.path.join(ROOT, 'build/tools/tonestaff-cli'))
    ap.add_argument('--dir', default=LEARNERS)
    ap.add_argument('--show', action='store_true')
    a = ap.parse_args()
    if not os.path.isdir(a.dir):
        print(f'no learners\' recordings at {a.dir}: skipped')
        return
    meta = json.load(open(os.path.join(a.dir, 'metadata.json'), encoding='utf-8'))
    agree = total = 0
    table = {}  # (teachers say right, judge says right) -> count
    for u in meta:
        r = subprocess.run([a.cli, 'listen', os.path.join(a.dir, u['wav_file']), '--expect', u['text'], '--json'],
                           capture_output=True, text=True)
        heard = json.loads(r.stdout) if r.returncode == 0 else []
        k = 0
        marks = []
        for w in u['words']:
            n = len(w['text'])
            part = heard[k:k + n]
            k += n
            judge = len(part) == n and all(h['right'] for h in part)
            teacher = w['consensus'] == 'correct'
            table[(teacher, judge)] = table.get((teacher, judge), 0) + 1
            agree += teacher == judge
            total += 1
            marks.append(w['text'] + ('' if teacher == judge else '(' + ('+' if teacher else '-') + ')'))
        if a.show:
            who = 'native' if u['is_native'] else 'learner'
            print(f"{u['utterance_id']} {who}: " + ' '.join(marks))
    print(f'agreement with the teachers: {100 * agree / max(1, total):.1f} % of {total} words')
    print(f"  teachers right: judge right {table.get((True, True), 0)}, wrong {table.get((True, False), 0)}; "
          f"teachers wrong: judge wrong {table.get((False, False), 0)}, right {table.get((False, True), 0)}")


if __name__ == '__main__':
    main()
