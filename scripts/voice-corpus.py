#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes a corpus of spoken Mandarin syllables with known pitch, reproducibly
from a seed, for measuring tonestaff's pitch tracker and tone judge.

espeak-ng (voice cmn-latn-pinyin) says each syllable; its own tones are about
a third of natural size, so Praat's PSOLA resynthesis replaces every
syllable's pitch with a natural contour in the voice's own range: tone 2
sometimes with an initial dip, tone 3 as 214 or as 21 with a creaky end,
tones in words carried over from the tone before and changed as spoken
(3-3 -> 2-3, yi and bu). The imposed contour is the truth the tracker is
measured against.

Output in OUT:
  manifest.tsv   file, kind (single|word|calibration), voice, noise, text,
                 citation tones, spoken tones (digits, 0 = neutral)
  *.wav          the sounds (clean and with white or babble noise at 20 and
                 10 dB SNR)
  *.f0           the imposed pitch, one line per 10 ms: TIME_S<TAB>F0_HZ
  calibration-VOICE.wav  媽 麻 馬 罵 said by each voice

Usage: voice-corpus.py OUT [--seed N] [--size ci|full] [--set dev|heldout]
       [--cli PATH]
The readings come from `tonestaff-cli annotate`, so the corpus agrees with the
tables the program is built with.
"""
import argparse
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 22050  # espeak-ng's rate; the corpus keeps it, so listen reads a rate it must convert

# Four characters of one syllable in tones 1..4 each. The sets are disjoint
# so that a held-out corpus has syllables the development corpus lacks.
SYLLABLES = {
    "dev": ["八拔把爸", "衣姨椅意", "夫服府父", "通同統痛", "湯糖躺燙", "汪王往忘",
            "淤魚雨玉", "呼湖虎戶", "歌格葛個", "居局舉句", "冤元遠院", "媽麻馬罵"],
    "heldout": ["妖搖咬要", "滴敵底地", "優油有又", "施時使是", "飛肥匪費", "家夾假價"],
}
# espeak-ng variants, each with its range: lowest and highest Hz of the
# imposed contours are drawn around these.
VOICES = {
    "dev": [("m1", 82, 11), ("m3", 105, 10), ("f2", 175, 12), ("f4", 210, 13)],
    "heldout": [("m2", 90, 10), ("f1", 190, 12), ("m6", 98, 12), ("f3", 165, 11)],
}

# Chao shapes: (time 0..1, level 1..5).
SHAPES = {
    1: [[(0, 5), (1, 5)], [(0, 4.7), (1, 5)]],
    2: [[(0, 3), (1, 5)], [(0, 3), (0.3, 2.3), (1, 5)]],
    3: [[(0, 2), (0.5, 1), (1, 4)], "creak"],
    4: [[(0, 5), (1, 1)]],
}


def spoken_tones(chars, tones):
    """The tones as said: in a chain of third tones all but the last become
    second tones; 一 and 不 change before other tones."""
    out = list(tones)
    for i in range(len(out) - 1):
        if tones[i] == 3 and tones[i + 1] == 3:
            out[i] = 2
    for i, ch in enumerate(chars[:-1]):
        nxt = out[i + 1]
        if ch == "一":
            out[i] = 2 if nxt == 4 else 4
        elif ch == "不" and nxt == 4:
            out[i] = 2
    return out


def contour(rng, tone, final, prev_end):
    """Points (time 0..1, level) for one syllable; creak as jittered low points."""
    if tone == 3:
        if final and rng.random() < 0.5:
            pts = [(0, 2), (0.5, 1), (1, 4)]
        else:
            low = rng.uniform(0.9, 1.2)
            pts = [(0, 2.1), (0.55, low)]
            # The creaky end: irregular and below the range, as low voices do.
            t = 0.6
            while t <= 1.0001:
                pts.append((t, low - rng.uniform(0.2, 0.8) * (t - 0.5) * 2))
                t += 0.05
    elif tone == 4 and not final:
        pts = [(0, 5), (1, rng.uniform(2.2, 3))]
    elif tone == 0:
        pts = [(0, 2.5), (1, 2)]
    else:
        pts = list(rng.choice(SHAPES[tone]))
    # Natural variation: turning points move, levels wobble.
    pts = [(min(1, max(0, t + (rng.uniform(-0.08, 0.08) if 0 < t < 1 else 0))),
            v + rng.uniform(-0.25, 0.25)) for t, v in pts]
    pts.sort()
    if prev_end is not None:
        # Carry-over: the start leans towards where the previous tone ended.
        t0, v0 = pts[0]
        pts[0] = (t0, 0.7 * v0 + 0.3 * prev_end)
    return pts


def level_hz(level, low, high):
    return low * (high / low) ** ((level - 1) / 4)


def read_wav(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1
        data = w.readframes(w.getnframes())
        return [s / 32768 for s in struct.unpack("<%dh" % (len(data) // 2), data)], w.getframerate()


def write_wav(path, samples, rate=RATE):
    peak = max(1e-9, max(abs(s) for s in samples))
    g = 0.7 / peak if peak > 0.7 else 1.0
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples),
                                  *(max(-32767, min(32767, int(s * g * 32767))) for s in samples)))


def espeak(text, variant, speed, pitch, path):
    subprocess.run(["espeak-ng", "-v", "cmn-latn-pinyin+" + variant, "-s", str(speed), "-p", str(pitch),
                    "-w", path, text], check=True)


def trim(samples, threshold=0.01):
    idx = [i for i, s in enumerate(samples) if abs(s) > threshold]
    if not idx:
        return samples
    return samples[max(0, idx[0] - 100):idx[-1] + 100]


PRAAT_SCRIPT = r"""
form Resynthesis
  sentence list
endform
jobs = Read Strings from raw text file: list$
n = Get number of strings
for j to n
  selectObject: jobs
  line$ = Get string: j
  tab1 = index(line$, tab$)
  tab2 = index(mid$(line$, tab1 + 1, 10000), tab$) + tab1
  in$ = left$(line$, tab1 - 1)
  out$ = mid$(line$, tab1 + 1, tab2 - tab1 - 1)
  points$ = mid$(line$, tab2 + 1, 10000)
  snd = Read from file: in$
  dur = Get total duration
  pitch = To Pitch: 0.01, 60, 500
  nf = Get number of frames
  t1 = -1
  t2 = -1
  for i to nf
    v = Get value in frame: i, "Hertz"
    if v <> undefined
      t = Get time from frame number: i
      if t1 < 0
        t1 = t
      endif
      t2 = t
    endif
  endfor
  if t1 < 0
    t1 = 0.1 * dur
    t2 = 0.9 * dur
  endif
  selectObject: snd
  manip = To Manipulation: 0.01, 60, 500
  tier = Create PitchTier: "imposed", 0, dur
  pts = Read Strings from raw text file: points$
  np = Get number of strings
  for k to np
    selectObject: pts
    p$ = Get string: k
    sp = index(p$, " ")
    rel = number(left$(p$, sp - 1))
    hz = number(mid$(p$, sp + 1, 100))
    selectObject: tier
    Add point: t1 + rel * (t2 - t1), hz
  endfor
  selectObject: manip
  plusObject: tier
  Replace pitch tier
  selectObject: manip
  res = Get resynthesis (overlap-add)
  Save as WAV file: out$
  appendInfoLine: out$, tab$, fixed$(t1, 4), tab$, fixed$(t2, 4)
  removeObject: snd, pitch, manip, tier, pts, res
endfor
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--size", choices=["ci", "full"], default="full")
    ap.add_argument("--set", choices=["dev", "heldout"], default="dev")
    ap.add_argument("--cli", default="build/tools/tonestaff-cli")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.out, exist_ok=True)
    voices = VOICES[a.set][:2] if a.size == "ci" else VOICES[a.set]
    sets = SYLLABLES[a.set][:6] if a.size == "ci" else SYLLABLES[a.set]
    words_per_voice = 8 if a.size == "ci" else 24
    noises = ["white10", "babble10"] if a.size == "ci" else ["white20", "white10", "babble20", "babble10"]

    chars = sorted(set("".join(sets) + "媽麻馬罵一不"))
    ann = subprocess.run([a.cli, "annotate"], input="".join(chars) + "\n", capture_output=True,
                         text=True, check=True).stdout.split()
    reading = dict(zip(chars, ann))  # 媽 -> ma1

    tmp = tempfile.mkdtemp(prefix="voice-corpus-")
    items = []  # (name, kind, voice, text, citation, spoken)
    for variant, base_low, span in voices:
        low = base_low * rng.uniform(0.92, 1.08)
        high = low * 2 ** (rng.uniform(span - 1.5, span + 1.5) / 12)
        voice = dict(variant=variant, low=low, high=high)
        for group in sets:
            for ch in group:
                items.append(("%s-%s" % (variant, reading[ch]), "single", voice, ch))
        for w in range(words_per_voice):
            n = rng.randint(2, 4)
            pool = [c for g in sets for c in g] + ["一", "不"]
            text = "".join(rng.choice(pool) for _ in range(n))
            items.append(("%s-word%02d" % (variant, w), "word", voice, text))
        items.append(("calibration-%s" % variant, "calibration", voice, "媽麻馬罵"))

    # A word's characters are read as the program reads them together: a
    # character with several readings may take another one in a word.
    texts = sorted({text for _, kind, _, text in items if kind == "word"})
    lines = subprocess.run([a.cli, "annotate"], input="\n".join(texts) + "\n", capture_output=True,
                           text=True, check=True).stdout.splitlines()
    in_word = {t: line.split() for t, line in zip(texts, lines)}

    # Say every syllable, and describe its new contour for Praat.
    jobs, plans = [], []
    for name, kind, voice, text in items:
        readings = in_word[text] if kind == "word" else [reading[c] for c in text]
        assert len(readings) == len(text), (text, readings)
        citation = [int(r[-1]) % 5 for r in readings]
        spoken = spoken_tones(text, citation) if kind == "word" else citation
        # espeak-ng clips tone 4 syllables to a few voiced frames above about 180 words a minute.
        speed = rng.randint(110, 170) if kind != "word" else rng.randint(140, 175)
        syl = []
        prev_end = None
        for i, (r, tone) in enumerate(zip(readings, spoken)):
            raw = os.path.join(tmp, "%s-%d-raw.wav" % (name, i))
            out = os.path.join(tmp, "%s-%d.wav" % (name, i))
            points_file = os.path.join(tmp, "%s-%d.pts" % (name, i))
            espeak(r[:-1] + str(max(tone, 1)), voice["variant"], speed, 50, raw)
            pts = contour(rng, tone, kind != "word" or i == len(text) - 1, prev_end)
            if kind == "word":  # connected speech uses less of the range
                pts = [(t, 3 + 0.85 * (v - 3)) for t, v in pts]
            prev_end = pts[-1][1]
            with open(points_file, "w") as f:
                for t, v in pts:
                    f.write("%.4f %.2f\n" % (t, level_hz(v, voice["low"], voice["high"])))
            jobs.append("%s\t%s\t%s" % (raw, out, points_file))
            syl.append((out, [(t, level_hz(v, voice["low"], voice["high"])) for t, v in pts]))
        plans.append((name, kind, voice, text, citation, spoken, syl))

    joblist = os.path.join(tmp, "jobs.txt")
    with open(joblist, "w") as f:
        f.write("\n".join(jobs) + "\n")
    script = os.path.join(tmp, "resynth.praat")
    with open(script, "w") as f:
        f.write(PRAAT_SCRIPT)
    info = subprocess.run(["praat", "--run", script, joblist], capture_output=True, text=True, check=True).stdout
    voiced = {}
    for line in info.splitlines():
        path, t1, t2 = line.split("\t")
        voiced[path] = (float(t1), float(t2))

    # Assemble: silence, syllables with short gaps (words) or pauses
    # (calibration), silence; the truth pitch on a 10 ms grid.
    clean = {}
    manifest = []
    babble_src = []
    for name, kind, voice, text, citation, spoken, syl in plans:
        samples = [0.0] * int(RATE * rng.uniform(0.15, 0.4))
        truth = []  # (start_s, end_s, points in seconds)
        for out, pts in syl:
            s, rate = read_wav(out)
            assert rate == RATE
            t1, t2 = voiced[out]
            if kind == "word":
                # espeak-ng's own silence around each syllable is cut, so
                # that syllables follow one another as in a word.
                cut = max(0, int((t1 - 0.06) * RATE))
                end = min(len(s), int((t2 + 0.03) * RATE))
                s = s[cut:end]
                t1, t2 = t1 - cut / RATE, t2 - cut / RATE
            start = len(samples) / RATE
            truth.append((start + t1, start + t2, [(start + t1 + t * (t2 - t1), hz) for t, hz in pts]))
            samples += s
            gap = rng.uniform(0.0, 0.04) if kind == "word" else rng.uniform(0.25, 0.5)
            samples += [0.0] * int(RATE * gap)
        samples += [0.0] * int(RATE * rng.uniform(0.15, 0.4))
        path = os.path.join(a.out, name + ".wav")
        write_wav(path, samples)
        clean[name] = samples
        babble_src.append(samples)
        with open(os.path.join(a.out, name + ".f0"), "w") as f:
            for k in range(int(len(samples) / RATE / 0.01) + 1):
                t = k * 0.01
                hz = 0.0
                for a_, b_, pts in truth:
                    if a_ <= t <= b_:
                        for (ta, ha), (tb, hb) in zip(pts, pts[1:]):
                            if ta <= t <= tb:
                                hz = ha + (hb - ha) * ((t - ta) / (tb - ta) if tb > ta else 0)
                                break
                        else:
                            hz = pts[0][1] if t < pts[0][0] else pts[-1][1]
                f.write("%.2f\t%.1f\n" % (t, hz))
        manifest.append((name, kind, voice["variant"], "clean", text, citation, spoken))

    # Noisy copies of the singles and words.
    def power(x):
        act = [v for v in x if abs(v) > 0.005]
        return sum(v * v for v in act) / max(1, len(act))

    babble = []
    for src in babble_src:
        babble += trim(src)
    for name, kind, variant, _, text, citation, spoken in list(manifest):
        if kind == "calibration":
            continue
        x = clean[name]
        px = power(x)
        for noise in noises:
            snr = float(noise[-2:])
            if noise.startswith("white"):
                n = [rng.gauss(0, 1) for _ in x]
            else:
                # Babble: eight talkers at once, each a stream of the
                # corpus's utterances without their pauses.
                n = [0.0] * len(x)
                for _ in range(8):
                    off = rng.randrange(len(babble))
                    for i in range(len(x)):
                        n[i] += babble[(off + i) % len(babble)]
            pn = sum(v * v for v in n) / len(n)
            g = math.sqrt(px / (pn * 10 ** (snr / 10))) if pn > 0 else 0
            noisy = name + "-" + noise
            write_wav(os.path.join(a.out, noisy + ".wav"), [s + g * v for s, v in zip(x, n)])
            os.link(os.path.join(a.out, name + ".f0"), os.path.join(a.out, noisy + ".f0")) \
                if not os.path.exists(os.path.join(a.out, noisy + ".f0")) else None
            manifest.append((noisy, kind, variant, noise, text, citation, spoken))

    with open(os.path.join(a.out, "manifest.tsv"), "w") as f:
        f.write("file\tkind\tvoice\tnoise\ttext\tcitation\tspoken\n")
        for name, kind, variant, noise, text, citation, spoken in manifest:
            f.write("%s.wav\t%s\t%s\t%s\t%s\t%s\t%s\n" % (name, kind, variant, noise, text,
                                                        "".join(map(str, citation)),
                                                        "".join(map(str, spoken))))
    print("%d files in %s" % (len(manifest), a.out), file=sys.stderr)


if __name__ == "__main__":
    main()
