#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Trains the tone judge's classifier and writes src/engine/listening/tone_weights.inc.

The features come from the program itself (`tonestaff-cli listen --batch`),
so there is one feature code. Data:
  - speaker A's isolated syllables and speaker B's words from ../shared/voices
    (CC BY-SA, see its README);
  - optionally synthetic corpora made by scripts/voice-corpus.py (--synthetic DIR;
    use seeds other than the floor check's 7).
Speaker B's first 1000 words of two or three characters (words.tsv order) are
never trained on: they are kept for measuring.

Two models: one for a calibrated speaker (features against the range that
`calibrate` gives), one for a range estimated from the recording itself.
Every figure printed is held out: by speaker (trained without that speaker)
or by item (B's kept words, trained on everything else).

    python3 scripts/train-judge.py --cli build/tools/tonestaff-cli [--synthetic DIR]... [--bootstrap]

--bootstrap trains the uncalibrated model only and writes it for both
(the calibration check itself needs a model to hear four distinct tones);
rebuild and run again without it.
Needs python3-numpy (the system python3, /usr/bin/python3) and sox with libsox-fmt-mp3.
"""
import argparse, csv, os, pickle, subprocess, sys, tempfile, concurrent.futures as cf
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VOICES = os.path.normpath(os.path.join(ROOT, '..', 'shared', 'voices'))
if not os.path.isdir(VOICES):
    VOICES = '/work/shared/voices'
HIDDEN = 32
KEPT_WORDS = 1000


def items():
    """(speaker, group, file, tones digits, kept) for the real voices."""
    out = []
    for r in csv.DictReader(open(os.path.join(VOICES, 'syllables.tsv'), encoding='utf-8'), delimiter='\t'):
        out.append(('A', r['file'], os.path.join(VOICES, r['file']), r['tone'], False))
    kept = 0
    for r in csv.DictReader(open(os.path.join(VOICES, 'words.tsv'), encoding='utf-8'), delimiter='\t'):
        n = len(r['traditional'])
        keep = 2 <= n <= 3 and kept < KEPT_WORDS
        kept += keep
        if '_' in r['file'] or len(r['spoken']) != n:
            continue
        out.append(('B', r['file'], os.path.join(VOICES, r['file']), r['spoken'], keep))
    return out


def synthetic(dirs):
    out = []
    for d in dirs:
        for r in csv.DictReader(open(os.path.join(d, 'manifest.tsv'), encoding='utf-8'), delimiter='\t'):
            if r['kind'] == 'calibration':
                continue
            out.append(('S:' + r['voice'], r['file'], os.path.join(d, r['file']), r['spoken'], False))
    return out


def own_voice(cli, tmp, count, lines_file=None):
    """The program's own voices (`say` low, high and hum) on pairs of speaker
    B's words (not the kept ones), and on the lines of `lines_file` (made by
    scripts/roundtrip-lines.py, never the everyday lines the round trip is
    measured on) in the low and the high voice, so that its own speech is
    heard right."""
    rows = list(csv.DictReader(open(os.path.join(VOICES, 'words.tsv'), encoding='utf-8'), delimiter='\t'))
    kept = set([r['traditional'] for r in rows if 2 <= len(r['traditional']) <= 3][:KEPT_WORDS])
    words = [r['traditional'] for r in rows if 2 <= len(r['traditional']) <= 4 and r['traditional'] not in kept]
    step = max(1, len(words) // (2 * count))
    texts = [words[2 * k * step] + words[2 * k * step + step // 2] for k in range(count)]
    jobs = []
    for n, text in enumerate(texts):
        voice = (['--voice', 'low'], ['--voice', 'high'], ['--hum'])[n % 3]
        jobs.append((f'own{n}', text, voice, os.path.join(tmp, f'own{n}.wav')))
    if lines_file:
        lines = [l.strip() for l in open(lines_file, encoding='utf-8') if l.strip()]
        for n, text in enumerate(lines):
            for voice in (['--voice', 'low'], ['--voice', 'high']):
                name = f'line{n}{voice[-1]}'
                jobs.append((name, text, voice, os.path.join(tmp, name + '.wav')))

    def make(job):
        name, text, voice, wav = job
        subprocess.run([cli, 'say', text, *voice, '-o', wav], check=True, capture_output=True)
        out = subprocess.run([cli, 'listen', wav, '--expect', text, '--features'], capture_output=True, text=True).stdout
        return job, out

    its, rows = [], {}
    with cf.ThreadPoolExecutor(2) as ex:
        for (name, text, voice, wav), out in ex.map(make, jobs):
            tones = {}
            for line in out.splitlines():
                p = line.split('\t')
                tones[int(p[1])] = int(p[2])
                rows[(wav, int(p[1]))] = (int(p[2]), [float(x) for x in p[3:]])
            digits = ''.join(str(tones.get(i, 5)) for i in range(max(tones) + 1)) if tones else ''
            its.append(('O:' + voice[-1], name, wav, digits, False))
    return its, rows


def sox_join(files, wav):
    parts = []
    for i, f in enumerate(files):
        p = wav + f'.{i}.wav'
        subprocess.run(['sox', '-q', f, '-r', '16000', '-c', '1', p, 'pad', '0.05', '0.35'], check=True)
        parts.append(p)
    subprocess.run(['sox', '-q', *parts, wav], check=True)


def calibrations(cli, tmp, synth_dirs):
    """Voice file of each speaker, made by the program's own calibrate."""
    takes = {'A': [os.path.join(VOICES, f'syllables/ma{t}.mp3') for t in range(1, 5)],
             'B': [os.path.join(VOICES, 'words', w + '.mp3') for w in ('他', '麻', '马', '骂')]}
    voices = {}
    for who, files in takes.items():
        wav = os.path.join(tmp, who + '.wav')
        sox_join(files, wav)
        voices[who] = wav
    for d in synth_dirs:
        for f in os.listdir(d):
            if f.startswith('calibration-') and f.endswith('.wav'):
                voices['S:' + f[len('calibration-'):-4]] = os.path.join(d, f)
    out = {}
    for who, wav in voices.items():
        v = os.path.join(tmp, who.replace(':', '_') + '.json')
        r = subprocess.run([cli, 'calibrate', wav, '-o', v, '--no-check'], capture_output=True, text=True)
        print(f'calibration {who}: ' + (r.stdout.strip() if r.returncode == 0 else 'refused: ' + r.stderr.strip()))
        if r.returncode == 0:
            out[who] = v
    return out


def features(cli, its, voice_of, tmp, tag):
    """Rows keyed by (file, index): (expected, features)."""
    by_voice = {}
    for it in its:
        v = voice_of(it[0]) if voice_of else None
        if voice_of and v is None:
            continue
        by_voice.setdefault(v, []).append(it)
    jobs = []
    for v, group in by_voice.items():
        for k in range(0, len(group), 400):
            chunk = group[k:k + 400]
            lst = os.path.join(tmp, f'{tag}-{len(jobs)}.tsv')
            with open(lst, 'w', encoding='utf-8') as f:
                for it in chunk:
                    f.write(f'{it[2]}\t{it[3]}\n')
            jobs.append([cli, 'listen', '--batch', lst] + (['--voice', v] if v else []))

    def run(cmd):
        return subprocess.run(cmd, capture_output=True, text=True).stdout

    rows = {}
    with cf.ThreadPoolExecutor(2) as ex:
        for out in ex.map(run, jobs):
            for line in out.splitlines():
                p = line.split('\t')
                rows[(p[0], int(p[1]))] = (int(p[2]), [float(x) for x in p[3:]])
    return rows


def table(its, rows):
    """X, y (tone - 1), item index, syllable count per item; neutral syllables left out."""
    X, y, item = [], [], []
    for n, it in enumerate(its):
        for i, d in enumerate(it[3]):
            t = int(d)
            if t in (0, 5):
                continue
            r = rows.get((it[2], i))
            if r is None:
                continue
            X.append(r[1]); y.append(t - 1); item.append(n)
    return np.array(X, dtype=float), np.array(y), np.array(item)


# Columns of the feature row (engine/listening/judge.cpp FeatureRow) measured in levels
# of the speaker's range, the height, and the log of the duration.
LEVEL_COLUMNS = [0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, 33, 34]
HEIGHT_COLUMN = 7
LOG_DURATION_COLUMN = 15
AUGMENT = False


def augmented(X, rng):
    """The rows as other speakers might say them: a range wider or narrower
    than the one the features were measured against (contours scaled), a
    voice placed higher or lower in it, a faster or slower tempo."""
    X = X.copy()
    n = len(X)
    s = np.exp(rng.uniform(np.log(0.75), np.log(1.33), n))
    X[:, LEVEL_COLUMNS] *= s[:, None]
    X[:, HEIGHT_COLUMN] = X[:, HEIGHT_COLUMN] * s + rng.normal(0, 0.3, n)
    X[:, LOG_DURATION_COLUMN] += rng.uniform(-0.2, 0.2, n)
    return X


def train(X, y, seed=1, epochs=600, decay=3e-4, sw=None):
    rng = np.random.default_rng(seed)
    mean = X.mean(0)
    scale = np.maximum(X.std(0), 0.2)  # a feature one training set never varies must not blow up on another
    Z = (X - mean) / scale
    n, d = Z.shape
    # Balance the tones: each counts as much as the others.
    counts = np.bincount(y, minlength=4).astype(float)
    w = (len(y) / (4 * np.maximum(counts, 1)))[y]
    if sw is not None:
        w = w * sw
    W1 = rng.normal(0, 1 / np.sqrt(d), (HIDDEN, d)); b1 = np.zeros(HIDDEN)
    W2 = rng.normal(0, 1 / np.sqrt(HIDDEN), (4, HIDDEN)); b2 = np.zeros(4)
    params = [W1, b1, W2, b2]
    m = [np.zeros_like(p) for p in params]; v = [np.zeros_like(p) for p in params]
    Y = np.eye(4)[y]
    lr, batch = 0.01, 256
    step = 0
    for ep in range(epochs):
        order = rng.permutation(n)
        for k in range(0, n, batch):
            idx = order[k:k + batch]
            zb, yb, wb = Z[idx], Y[idx], w[idx]
            if AUGMENT:
                zb = (augmented(X[idx], rng) - mean) / scale
            # Input noise: speakers differ more than any two recordings of one.
            zb = zb + rng.normal(0, 0.15, zb.shape)
            H = np.tanh(zb @ W1.T + b1)
            O = H @ W2.T + b2
            O -= O.max(1, keepdims=True)
            P = np.exp(O); P /= P.sum(1, keepdims=True)
            G = (P - yb) * wb[:, None] / len(idx)
            gW2 = G.T @ H + decay * W2; gb2 = G.sum(0)
            GH = (G @ W2) * (1 - H * H)
            gW1 = GH.T @ zb + decay * W1; gb1 = GH.sum(0)
            step += 1
            for p, g, mm, vv in zip(params, [gW1, gb1, gW2, gb2], m, v):
                mm *= 0.9; mm += 0.1 * g
                vv *= 0.999; vv += 0.001 * g * g
                p -= lr * (mm / (1 - 0.9 ** step)) / (np.sqrt(vv / (1 - 0.999 ** step)) + 1e-8)
        if ep == epochs * 2 // 3:
            lr /= 5
    return dict(mean=mean, scale=scale, W1=W1, b1=b1, W2=W2, b2=b2)


ODDS = 3.0  # kExpectedToneOdds of judge.cpp: the expected tone's weight at decision time


def predict(model, X, expected=None):
    """The tone heard for each row (0..3); with `expected`, weighed towards
    it as the judge does (the classifier's inputs never include it)."""
    Z = (X - model['mean']) / model['scale']
    H = np.tanh(Z @ model['W1'].T + model['b1'])
    logits = H @ model['W2'].T + model['b2']
    if expected is not None:
        logits[np.arange(len(expected)), expected] += np.log(ODDS)
    return logits.argmax(1)


def score(model, X, y, item):
    """(syllables right %, whole items right %) of the rows given."""
    if len(y) == 0:
        return float('nan'), float('nan')
    ok = predict(model, X, y) == y  # a native says the tone expected
    whole = {}
    for i, o in zip(item, ok):
        whole[i] = whole.get(i, True) and bool(o)
    return 100 * ok.mean(), 100 * np.mean(list(whole.values()))


def row_weights(its, item, own_lines_weight, synthetic_weight):
    """The own voices' lines count for less than the other data: many, and
    all in one synthesizer's way of speaking, they would otherwise pull the
    classifier towards it. The synthetic corpus may count for more: its
    textbook shapes are what a learner copies."""
    def weight(it):
        if it[1].startswith('line'):
            return own_lines_weight
        return synthetic_weight if it[0].startswith('S:') else 1.0
    return np.array([weight(its[i]) for i in item])


def held_out(its, X, y, item, epochs, seed=1, sw=None):
    """Figures on items never trained on, as a dict."""
    spk = np.array([its[i][0] for i in item])
    kept = np.array([its[i][4] for i in item])
    out = {}
    sel = spk != 'A'
    m = train(X[sel], y[sel], seed=seed, epochs=epochs, sw=sw[sel])
    sel = spk == 'A'
    out['A by speaker (syllables)'] = score(m, X[sel], y[sel], item[sel])
    sel = spk != 'B'
    m = train(X[sel], y[sel], seed=seed, epochs=epochs, sw=sw[sel])
    sel = (spk == 'B') & kept
    out['B kept words by speaker'] = score(m, X[sel], y[sel], item[sel])
    m = train(X[~kept], y[~kept], seed=seed, epochs=epochs, sw=sw[~kept])
    out['B kept words by item'] = score(m, X[kept], y[kept], item[kept])
    return out


def write_inc(path, models, figures, sources):
    def arr(a):
        return '{' + ', '.join(f'{x:.5g}' for x in np.ravel(a)) + '}'

    def arr2(a):
        return '{' + ', '.join(arr(r) for r in a) + '}'

    lines = ['// Generated by scripts/train-judge.py: do not edit. The tone classifier',
             '// of engine/listening/judge.cpp: standardised inputs, one tanh hidden layer, four outputs.',
             '//',
             '// Trained on: ' + sources + '.',
             '// Speaker A (syllables, recorded by Chen Wang) and speaker B (words, by Yue Tan)',
             '// come from the repository hugolpz/audio-cmn (Hugo Lopez, PLIDAM, INALCO;',
             '// words from the Shtooka collection cmn-caen-tan), licensed CC BY-SA: these',
             '// weights, derived from them, are under CC BY-SA as well.',
             '//',
             '// Held-out figures (% of syllables right and % of whole items right, each',
             '// min / median / max over training seeds; never on items trained on):']
    def spread(values):  # min / median / max
        v = sorted(values)
        return f'{v[0]:.2f} / {v[len(v) // 2]:.2f} / {v[-1]:.2f}'

    for k, runs in figures.items():
        lines.append(f'//   {k}: syllables {spread([r[0] for r in runs])}, whole {spread([r[1] for r in runs])}')
    d = len(models['uncalibrated']['mean'])
    lines += ['', f'inline constexpr int kToneModelInputs = {d};', f'inline constexpr int kToneModelHidden = {HIDDEN};',
              'struct ToneModel {', '  double mean[kToneModelInputs];', '  double scale[kToneModelInputs];',
              '  double w1[kToneModelHidden][kToneModelInputs];', '  double b1[kToneModelHidden];',
              '  double w2[4][kToneModelHidden];', '  double b2[4];', '};']
    for name, key in (('kCalibratedModel', 'calibrated'), ('kUncalibratedModel', 'uncalibrated')):
        m = models[key]
        lines.append(f'inline constexpr ToneModel {name} = {{{arr(m["mean"])}, {arr(m["scale"])}, {arr2(m["W1"])}, '
                     f'{arr(m["b1"])}, {arr2(m["W2"])}, {arr(m["b2"])}}};')
    open(path, 'w').write('\n'.join(lines) + '\n')


def main():
    global AUGMENT, ODDS
    ap = argparse.ArgumentParser()
    ap.add_argument('--cli', default=os.path.join(ROOT, 'build/tools/tonestaff-cli'))
    ap.add_argument('--synthetic', action='append', default=[])
    ap.add_argument('--out', default=os.path.join(ROOT, 'src/engine/listening/tone_weights.inc'))
    ap.add_argument('--bootstrap', action='store_true')
    ap.add_argument('--epochs', type=int, default=60)
    ap.add_argument('--no-figures', action='store_true')
    ap.add_argument('--augment', action='store_true', help='train on rows scaled as other speakers\' ranges, '
                                                          'heights and tempos might give them')
    ap.add_argument('--own-lines-weight', type=float, default=0.25, help='weight of a syllable of the own-lines')
    ap.add_argument('--synthetic-weight', type=float, default=1.0, help='weight of a syllable of the synthetic corpora')
    ap.add_argument('--seeds', type=int, default=3, help='training seeds the held-out figures are given over')
    ap.add_argument('--own-lines', help='lines (scripts/roundtrip-lines.py, not the everyday lines) the own '
                                        'voices say for training')
    ap.add_argument('--own', type=int, default=600, help='recordings of the program\'s own voices to train on')
    ap.add_argument('--odds', type=float, default=ODDS, help='the expected tone\'s weight when the held-out '
                    'figures are scored (as kExpectedToneOdds in judge.cpp; 1: the classifier alone)')
    ap.add_argument('--cache', help='keep the features in this file and read them from it when it exists '
                                    '(only while the feature code stays the same)')
    a = ap.parse_args()
    AUGMENT = a.augment
    ODDS = a.odds
    tmp = tempfile.mkdtemp(prefix='train-judge-')
    its = items() + synthetic(a.synthetic)
    print(f'{len(its)} recordings')
    if a.cache and os.path.exists(a.cache):
        sets, own = pickle.load(open(a.cache, 'rb'))
    else:
        sets = {'uncalibrated': features(a.cli, its, None, tmp, 'u')}
        if not a.bootstrap:
            voices = calibrations(a.cli, tmp, a.synthetic)
            sets['calibrated'] = features(a.cli, its, voices.get, tmp, 'c')
        # The own voices are judged uncalibrated in both sets: `say` follows
        # no learner's calibration.
        own = own_voice(a.cli, tmp, a.own, a.own_lines) if a.own or a.own_lines else ([], {})
        if a.cache:
            pickle.dump((sets, own), open(a.cache, 'wb'))
    its += own[0]
    for rows in sets.values():
        rows.update(own[1])
    models, figures = {}, {}
    for mode, rows in sets.items():
        X, y, item = table(its, rows)
        print(f'{mode}: {len(y)} syllables')
        sw = row_weights(its, item, a.own_lines_weight, a.synthetic_weight)
        if not a.no_figures:
            runs = [held_out(its, X, y, item, a.epochs, seed, sw) for seed in range(1, a.seeds + 1)]
            for k in runs[0]:
                v = [r[k] for r in runs]
                figures[f'{mode}, {k}'] = v
                print(f'  {mode}, {k}: ' + ', '.join(f'{x[0]:.2f} % syllables / {x[1]:.2f} % whole' for x in v))
        models[mode] = train(X, y, epochs=a.epochs, sw=sw)
    if a.bootstrap:
        models['calibrated'] = models['uncalibrated']
    sources = 'speaker A\'s syllables, speaker B\'s words except the first 1000 of two or three characters'
    if a.synthetic:
        sources += ', synthetic corpora of scripts/voice-corpus.py (seeds other than 7)'
    if a.own:
        sources += f', {a.own} recordings of the program\'s own voices (say) of pairs of speaker B\'s word texts'
    if a.own_lines:
        n = sum(1 for l in open(a.own_lines, encoding='utf-8') if l.strip())
        sources += (f', the low and high voice saying {n} lines of scripts/roundtrip-lines.py '
                    f'({os.path.basename(a.own_lines)})')
    if a.own_lines:
        sources += f' (weighted {a.own_lines_weight:g})'
    if a.synthetic and a.synthetic_weight != 1:
        sources += f'; the synthetic corpora weighted {a.synthetic_weight:g}'
    if a.augment:
        sources += '; augmented with range, height and tempo changes'
    write_inc(a.out, models, figures, sources)
    print('wrote', a.out)


if __name__ == '__main__':
    main()
