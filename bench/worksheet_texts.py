#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Texts for the worksheet floors, made from the program's own tables.

  worksheet_texts.py poem OUT        eight lines of five characters (40), each
                                     ending in a comma or a full stop
  worksheet_texts.py prose N OUT     N characters of prose: words of the word
                                     table and single characters, in sentences
                                     of 4 to 16 characters with punctuation, in
                                     paragraphs of 40 to 200 characters
  worksheet_texts.py megabytes M OUT about M MB of such prose

A fixed seed gives the same text every time.
"""
import random
import sys
from pathlib import Path

DATA = Path(__file__).resolve().parent.parent / "data"


def table(name):
    rows = []
    with open(DATA / name, "rb") as f:
        for line in f:
            text = line.rstrip(b"\r\n").decode("cp950", errors="ignore")
            head = ""
            for ch in text:
                if "\u4e00" <= ch <= "\u9fff":
                    head += ch
                else:
                    break
            if head:
                rows.append(head)
    return rows


def sentences(rng, words, chars):
    """Endless sentences: two words in three, the rest single characters."""
    while True:
        target = rng.randint(4, 16)
        s = ""
        while len(s) < target:
            s += rng.choice(words) if rng.random() < 0.67 else rng.choice(chars)
        yield s + rng.choice("，，，。。！？、；")


def common_characters(words, count=800):
    """The characters found in the most words: everyday ones, not rare ones."""
    seen = {}
    for w in words:
        for ch in w:
            seen[ch] = seen.get(ch, 0) + 1
    return sorted(seen, key=lambda ch: (-seen[ch], ch))[:count]


def prose(rng, count):
    words = [w for w in table("cizu.txt") if 2 <= len(w) <= 4]
    chars = common_characters(words)
    out, n, line = [], 0, ""
    para = rng.randint(40, 200)
    for s in sentences(rng, words, chars):
        han = sum(1 for c in s if "\u4e00" <= c <= "\u9fff")
        if n + han > count:
            s = s[: count - n]
            han = len(s)
            s += "。"
        line += s
        n += han
        if len(line) >= para or n >= count:
            out.append(line)
            line, para = "", rng.randint(40, 200)
        if n >= count:
            break
    return "\n".join(out) + "\n"


def main():
    rng = random.Random(24)
    kind = sys.argv[1]
    if kind == "poem":
        chars = common_characters(table("cizu.txt"))
        lines = ["".join(rng.choice(chars) for _ in range(5)) + ("，" if k % 2 == 0 else "。") for k in range(8)]
        Path(sys.argv[2]).write_text("\n".join(lines) + "\n", encoding="utf-8")
    elif kind == "prose":
        Path(sys.argv[3]).write_text(prose(rng, int(sys.argv[2])), encoding="utf-8")
    elif kind == "megabytes":
        size = float(sys.argv[2]) * 1e6
        chunk = prose(rng, 100000).encode("utf-8")
        with open(sys.argv[3], "wb") as f:
            written = 0
            while written < size:
                f.write(chunk)
                written += len(chunk)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
