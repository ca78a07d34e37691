#!/usr/bin/python3
"""Writes the wrapping benchmark's puzzles: sums of number words over at
most ten letters, every word's first letter not zero, each with exactly
one solution, in groups of one shape each, with long words (whose values
wrap 32 bits) and the same shapes with short words (whose values do not).
Fixed seeds: the same file every time.

Each sum is made from a digit for every letter: random addends, their sum
spelt with the same letters, so the exact sum is one solution.  A puzzle is
kept when KALO finds that one alone: the 32-bit arithmetic admits every
exact solution, so then the exact sum has no other either.

    make_puzzles.py build/bin/kalo > puzzles.txt
"""
import os
import random
import string
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import reports  # noqa: E402  the tests' reader of reports


def spell(n, letter_of):
    return "".join(letter_of[int(c)] for c in str(n))


def sum_puzzle(rng, lengths, alphabet):
    letters = rng.sample(alphabet, 10)
    letter_of = dict(enumerate(letters))
    addends = []
    for n in lengths:
        first = rng.randint(1, 9)
        rest = [rng.randint(0, 9) for _ in range(n - 1)]
        addends.append(int("".join(map(str, [first] + rest))))
    words = [spell(a, letter_of) for a in addends]
    total = spell(sum(addends), letter_of)
    leading = []
    for w in words + [total]:
        if w[0] not in leading:
            leading.append(w[0])
    return "+".join(words) + "=" + total + "".join(" %s>0" % c for c in leading)


def prefix_puzzle(rng, long_length, short_lengths, alphabet):
    """One long word and shorter ones: the sum keeps the long word's first
    digits, as in CINCO+...+CENTOEDEZOITO=CENTOENOVENTA."""
    lengths = [long_length] + short_lengths
    rng.shuffle(lengths)
    return sum_puzzle(rng, lengths, alphabet)


GROUPS = [
    # (label, seed, count, maker)
    ("few long words: 2 to 6 words of 10 to 20 letters", 1, 24,
     lambda r, a: sum_puzzle(r, [r.randint(10, 20) for _ in range(r.randint(2, 6))], a)),
    ("the same shape, short: 2 to 6 words of 4 to 8 letters", 2, 24,
     lambda r, a: sum_puzzle(r, [r.randint(4, 8) for _ in range(r.randint(2, 6))], a)),
    ("one long word of 10 to 16 letters among 3 to 7 of 2 to 7", 3, 24,
     lambda r, a: prefix_puzzle(r, r.randint(10, 16), [r.randint(2, 7) for _ in range(r.randint(3, 7))], a)),
    ("the same shape, short: one word of 8 letters among 3 to 7 of 2 to 6", 4, 24,
     lambda r, a: prefix_puzzle(r, 8, [r.randint(2, 6) for _ in range(r.randint(3, 7))], a)),
    ("many words: 30 to 49 words of 2 to 7 letters", 5, 16,
     lambda r, a: sum_puzzle(r, [r.randint(2, 7) for _ in range(r.randint(30, 49))], a)),
    ("many long words: 30 to 49 words of 2 to 16 letters", 6, 16,
     lambda r, a: sum_puzzle(r, [r.randint(2, 16) for _ in range(r.randint(30, 49))], a)),
]


def solutions(kalo, puzzle):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(puzzle + "\n")
    try:
        out = subprocess.run([kalo, f.name], capture_output=True, text=True, check=True).stdout
    finally:
        os.unlink(f.name)
    return len(reports.read_reports(out.encode("latin-1")).reports)


def main():
    kalo = sys.argv[1]
    alphabet = list(string.ascii_uppercase)
    print("CINCO+OITO+DEZ+ONZE+DEZOITO+VINTE+CENTOEDEZOITO=CENTOENOVENTA C>0 O>0 D>0 V>0")
    for label, seed, count, maker in GROUPS:
        rng = random.Random(seed)
        print("# " + label)
        kept = 0
        while kept < count:
            puzzle = maker(rng, alphabet)
            if solutions(kalo, puzzle) == 1:
                print(puzzle)
                kept += 1


main()
