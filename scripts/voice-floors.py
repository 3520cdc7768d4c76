#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures tonestaff-cli track, calibrate and listen on a corpus made by
voice-corpus.py, and checks the floors:

  track in every condition (clean, white and babble noise), frames both the
  tracker and the imposed contour call voiced: gross errors (> 20 %) <= 2 %,
  median error <= 10 cents
  listen with each voice's calibration: clean single syllables >= 97 %,
  single syllables at 10 dB SNR >= 93 %, syllables in (clean) words >= 93 %;
  clean singles and words judged as if one syllable had been said in another
  tone (a mispronunciation; every syllable in each of its three wrong tones):
  caught >= 95 %

Prints the figures per noise condition, per tone and the confusions; with
--praat also Praat's own pitch against the same truth. Exit status 1 when a
floor is missed.

Usage: voice-floors.py CORPUS [--cli PATH] [--praat] [-j JOBS]
"""
import argparse
import collections
import concurrent.futures
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile


def read_track(text):
    out = []
    for line in text.splitlines():
        t, f = line.split("\t")
        out.append((float(t), float(f)))
    return out


def compare(track, truth):
    """(frames both voiced, gross errors, cent errors)."""
    tru = {round(t * 100): f for t, f in truth}
    both, gross, cents = 0, 0, []
    for t, f in track:
        g = tru.get(round(t * 100), 0)
        if f > 0 and g > 0:
            both += 1
            if abs(f - g) / g > 0.2:
                gross += 1
            else:
                cents.append(abs(1200 * math.log2(f / g)))
    return both, gross, cents


PRAAT = r"""
form Pitch
  sentence list
endform
jobs = Read Strings from raw text file: list$
n = Get number of strings
for j to n
  selectObject: jobs
  f$ = Get string: j
  snd = Read from file: f$
  p = To Pitch: 0.01, 50, 600
  nf = Get number of frames
  for i to nf
    t = Get time from frame number: i
    v = Get value in frame: i, "Hertz"
    if v = undefined
      v = 0
    endif
    appendInfoLine: f$, tab$, fixed$(t, 3), tab$, fixed$(v, 1)
  endfor
  removeObject: snd, p
endfor
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("corpus")
    ap.add_argument("--cli", default="build/tools/tonestaff-cli")
    ap.add_argument("--praat", action="store_true")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    a = ap.parse_args()
    rows = []
    with open(os.path.join(a.corpus, "manifest.tsv")) as f:
        head = f.readline().rstrip("\n").split("\t")
        for line in f:
            rows.append(dict(zip(head, line.rstrip("\n").split("\t"))))

    tmp = tempfile.mkdtemp(prefix="voice-floors-")
    voices = {}
    for r in rows:
        if r["kind"] == "calibration":
            path = os.path.join(tmp, r["voice"] + ".json")
            subprocess.run([a.cli, "calibrate", os.path.join(a.corpus, r["file"]), "-o", path],
                           check=True, capture_output=True)
            voices[r["voice"]] = path
            print("voice %s: %s" % (r["voice"], " ".join(open(path).read().split())))

    def mispronunciations(spoken):
        """Every way a learner may say one syllable in another tone: each
        full-tone syllable in turn, said in each of the three other tones.
        (position, the tones the learner should have said)."""
        out = []
        for k, t in enumerate(spoken):
            if t == "0":
                continue
            for other in "1234":
                if other != t:
                    out.append((k, spoken[:k] + other + spoken[k + 1:]))
        return out

    def run_file(r):
        wav = os.path.join(a.corpus, r["file"])
        tr = subprocess.run([a.cli, "track", wav], check=True, capture_output=True, text=True).stdout
        out = subprocess.run([a.cli, "listen", wav, "--expect", r["text"], "--voice", voices[r["voice"]],
                              "--json"], check=True, capture_output=True, text=True).stdout
        caught = []
        if r["noise"] == "clean":
            # Judged against the tones the speaker should have said, a syllable
            # said in another tone must be called wrong.
            for k, tones in mispronunciations(r["spoken"]):
                m = subprocess.run([a.cli, "listen", wav, "--tones", tones, "--voice", voices[r["voice"]], "--json"],
                                   check=True, capture_output=True, text=True).stdout
                caught.append(not json.loads(m)[k]["right"])
        return tr, out, caught

    todo = [r for r in rows if r["kind"] != "calibration"]
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        results = list(pool.map(run_file, todo))

    track_stats = collections.defaultdict(lambda: [0, 0, []])
    judged = collections.defaultdict(lambda: [0, 0])  # set -> [right, total]
    per_tone = collections.defaultdict(lambda: [0, 0])
    confusion = collections.Counter()
    wrong = []
    failed = []
    caught = collections.defaultdict(lambda: [0, 0])  # kind -> [caught, total]
    for r, (tr_text, out, c) in zip(todo, results):
        caught[r["kind"]][0] += sum(c)
        caught[r["kind"]][1] += len(c)
        wav = os.path.join(a.corpus, r["file"])
        truth = read_track(open(wav[:-4] + ".f0").read())
        tr = read_track(tr_text)
        both, gross, cents = compare(tr, truth)
        s = track_stats[r["noise"]]
        s[0] += both
        s[1] += gross
        s[2] += cents
        verdicts = json.loads(out)
        spoken = [int(c) for c in r["spoken"]]
        key = r["kind"] + "/" + r["noise"]
        if [v["expected"] for v in verdicts] != spoken:
            failed.append("%s: listen expects %s, the corpus says %s" %
                          (r["file"], "".join(str(v["expected"]) for v in verdicts), r["spoken"]))
        for v, tone in zip(verdicts, spoken):
            ok = v["heard"] == tone
            judged[key][0] += ok
            judged[key][1] += 1
            per_tone[(key, tone)][0] += ok
            per_tone[(key, tone)][1] += 1
            confusion[(r["kind"], tone, v["heard"])] += 1
            if not ok:
                wrong.append("%s %s expected %d heard %d: %s" % (r["file"], v["char"], tone, v["heard"],
                                                               v["verdict"]))

    print("\ntrack against the imposed contour (frames both voiced):")
    for noise, (both, gross, cents) in sorted(track_stats.items()):
        g = 100 * gross / max(1, both)
        med = statistics.median(cents) if cents else float("nan")
        print("  %-9s frames %6d  gross %5.2f %%  median %5.2f cents  p90 %6.2f cents" %
              (noise, both, g, med, sorted(cents)[int(0.9 * len(cents))] if cents else float("nan")))
        if g > 2 or med > 10:
            failed.append("track on %s files" % noise)

    if a.praat:
        files = [os.path.join(a.corpus, r["file"]) for r in rows if r["kind"] != "calibration"]
        lst = os.path.join(tmp, "files.txt")
        open(lst, "w").write("\n".join(files) + "\n")
        script = os.path.join(tmp, "pitch.praat")
        open(script, "w").write(PRAAT)
        out = subprocess.run(["praat", "--run", script, lst], check=True, capture_output=True, text=True).stdout
        per_file = collections.defaultdict(list)
        for line in out.splitlines():
            f, t, v = line.split("\t")
            # Praat's frames are not on the 10 ms grid; take the nearest.
            per_file[f].append((round(float(t), 2), float(v)))
        pstats = collections.defaultdict(lambda: [0, 0, []])
        for r in rows:
            if r["kind"] == "calibration":
                continue
            wav = os.path.join(a.corpus, r["file"])
            both, gross, cents = compare(per_file[wav], read_track(open(wav[:-4] + ".f0").read()))
            s = pstats[r["noise"]]
            s[0] += both
            s[1] += gross
            s[2] += cents
        print("Praat's pitch (ac, 50-600 Hz) against the same truth:")
        for noise, (both, gross, cents) in sorted(pstats.items()):
            print("  %-9s frames %6d  gross %5.2f %%  median %5.2f cents" %
                  (noise, both, 100 * gross / max(1, both), statistics.median(cents) if cents else float("nan")))

    print("\nlisten with calibration (right / syllables):")
    for key, (ok, n) in sorted(judged.items()):
        tones = "  ".join("t%d %d/%d" % (t, per_tone[(key, t)][0], per_tone[(key, t)][1])
                          for t in range(5) if per_tone[(key, t)][1])
        print("  %-17s %5.1f %%  (%d/%d)   %s" % (key, 100 * ok / n, ok, n, tones))

    def share(keys):
        ok = sum(judged[k][0] for k in keys)
        n = sum(judged[k][1] for k in keys)
        return 100 * ok / n if n else float("nan"), n

    floors = [("clean single syllables", ["single/clean"], 97),
              ("single syllables at 10 dB SNR", [k for k in judged if k.startswith("single/") and k.endswith("10")], 93),
              ("syllables in words", ["word/clean"], 93)]
    print("\nfloors:")
    for label, keys, floor in floors:
        pct, n = share(keys)
        ok = n > 0 and pct >= floor
        print("  %-32s %5.1f %% of %d  (floor %d %%)  %s" % (label, pct, n, floor, "ok" if ok else "MISSED"))
        if not ok:
            failed.append(label)

    # Every syllable of every clean item in each of its three wrong tones, so
    # that even the small CI corpus gives over a hundred cases per kind and
    # one miss weighs under one per cent: the floor holds at any count.
    for kind, (c, n) in sorted(caught.items()):
        if n == 0:
            continue
        pct = 100 * c / n
        ok = pct >= 95
        print("  %-32s %5.1f %% of %d  (floor 95 %%)  %s" % ("mispronounced %ss caught" % kind, pct, n,
              "ok" if ok else "MISSED"))
        if not ok:
            failed.append("mispronounced %ss caught" % kind)

    print("\nconfusions (kind, expected -> heard: count):")
    for (kind, t, h), c in sorted(confusion.items()):
        if t != h:
            print("  %-6s %d -> %d: %d" % (kind, t, h, c))
    if wrong:
        print("\nwrong verdicts:")
        for w in wrong[:60]:
            print("  " + w)
    if failed:
        print("\nfloors missed: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
