#!/usr/bin/env python3
"""Writes N made-up words, one a line, for make_puzzles' figures: upper-case
words of 3 to 6 letters drawn from 13 letters, so that many of their sums
fit in ten letters.

    words.py N SEED
"""
import random
import sys

count, seed = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)
letters = "AEINORSTDLMCU"
seen = set()
while len(seen) < count:
    word = "".join(rng.choice(letters) for _ in range(rng.randint(3, 6)))
    if word not in seen:
        seen.add(word)
        print(word)
