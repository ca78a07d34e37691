#!/usr/bin/env python3
"""Writes N generated two-word sums, one puzzle a line (WORD+WORD=WORD with
the leading letters not 0), as a puzzle setter's candidates would be:

    sums.py N SEED
"""
import random
import sys

count, seed = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)
letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
for _ in range(count):
    while True:
        pool = rng.sample(letters, rng.randint(5, 10))
        a = "".join(rng.choice(pool) for _ in range(rng.randint(2, 5)))
        b = "".join(rng.choice(pool) for _ in range(rng.randint(2, 5)))
        c = "".join(rng.choice(pool) for _ in range(max(len(a), len(b)) + rng.randint(0, 1)))
        if len(set(a + b + c)) <= 10:
            break
    leading = " ".join(sorted({w[0] + ">0" for w in (a, b, c)}))
    print(f"{a}+{b}={c} {leading}")
