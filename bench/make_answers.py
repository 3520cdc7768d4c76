#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a progress store of made-up answers, for the practice benchmarks and
# the progress view's picture: N answers over DAYS days ending today, on
# two-syllable words of every tone pair, a learner who hears tones 1 and 4
# well, mixes up 2 and 3, and improves day by day. The schema is the store's
# version 2, marked as tonestaff's: the first program to open it for writing
# migrates it and makes the answers' history, as after an upgrade.
#   bench/make_answers.py FILE N [DAYS] [SEED]
import os
import random
import sqlite3
import sys
import time

path, count = sys.argv[1], int(sys.argv[2])
days = int(sys.argv[3]) if len(sys.argv) > 3 else 30
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 22)

# How often each tone is heard as each other one on the first day; the
# errors halve by the last.
confusions = {1: {4: 0.05}, 2: {3: 0.30, 1: 0.05}, 3: {2: 0.25}, 4: {1: 0.08}, 5: {3: 0.10, 2: 0.10}}

os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
if os.path.exists(path):
    os.remove(path)
db = sqlite3.connect(path)
db.executescript(
    "PRAGMA application_id = 1414754418;"  # 0x54537072, "TSpr"
    "CREATE TABLE answers(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, drill TEXT NOT NULL,"
    " item TEXT NOT NULL, expected TEXT NOT NULL, answered TEXT NOT NULL, right INTEGER NOT NULL,"
    " response_ms INTEGER);"
    "CREATE INDEX answers_time ON answers(time_ms);"
    "PRAGMA user_version = 2;")
now_ms = int(time.time() * 1000)
start_ms = now_ms - days * 86400 * 1000
rows = []
for i in range(count):
    t = start_ms + (i * days * 86400 * 1000) // max(1, count)
    progress = (t - start_ms) / (days * 86400 * 1000)
    first, second = rng.randint(1, 4), rng.randint(1, 5)
    expected = [first, second]
    answered = []
    for tone in expected:
        heard = tone
        roll = rng.random()
        for other, p in confusions[tone].items():
            p *= 1 - progress / 2
            if roll < p:
                heard = other
                break
            roll -= p
        answered.append(heard)
    item = f"w{first}{second}-{rng.randint(1, 40)}"
    rows.append((t, "hear", item, "".join(map(str, expected)), "".join(map(str, answered)),
                 int(answered == expected), rng.randint(600, 3000)))
db.executemany("INSERT INTO answers(time_ms, drill, item, expected, answered, right, response_ms)"
               " VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
db.commit()
db.close()
