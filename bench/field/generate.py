#!/usr/bin/env python3
"""The field collection: about 40,000 puzzles of the kinds that the field
tests its solvers on, each with exactly one solution.

    generate.py OUT_DIR [--count N] [--seed S] [--jobs J]

Writes OUT_DIR/puzzles.tsv (N puzzles, default 40,000, seed 1) and prints
its SHA-256.  The same arguments give the same bytes on every machine and
under every hash seed: each puzzle comes from its own stream of a
generator of our own (splitmix64), seeded by the seed and its unit's
number, so the processes (J, default the CPUs) only share the work, and
the first N puzzles of a larger collection are the collection of N.

One line a puzzle, tab-separated:

    id      f00001, f00002, ...
    kind    two      two addends of 3 to 9 letters
            few      3 to 9 addends of 2 to 8 letters
            many     10 to 29 addends of 2 to 6 letters into one long result
            crowd    30 to 49 addends of 2 to 5 letters
            long     2 to 12 addends, at least one of 10 to 20 letters: values
                     that wrap 32 bits
            pair_long, pair_short
                     a long-word sum and a sum of the same shape (as many
                     addends, words on the right and letters) whose words
                     are too short to wrap
            product  A*A=C, A*B=C, A*B*C=D
            longmul  a long multiplication: the product, each partial
                     product, and their sum with the rows shifted by 0s
    pair    the pair's number, or -
    wrap32  - where no value of any assignment leaves the 32-bit range;
            else the number of solutions in 32-bit arithmetic (KALO's):
            more than 1 where another assignment meets the sum modulo 2^32
    solution  the one exact solution: LETTER=DIGIT in the puzzle's order
    puzzle  the puzzle text: the conditions, then X>0 for each word's first
            letter, in order of first appearance
"""
import hashlib
import multiprocessing
import os
import sys

import exact
import language as lang

ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
MASK64 = (1 << 64) - 1
ATTEMPTS = 2000  # tries at a puzzle of one kind before giving up: 78 at most over 3,000 units


class Stream:
    """splitmix64: a small generator whose every output is fixed by its
    seed, whatever the Python version."""

    def __init__(self, seed):
        self.state = seed & MASK64

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def below(self, n):
        limit = (1 << 64) - (1 << 64) % n
        while True:
            v = self.next64()
            if v < limit:
                return v % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def choice(self, seq):
        return seq[self.below(len(seq))]

    def sample(self, seq, k):
        pool = list(seq)
        for i in range(k):
            j = i + self.below(len(pool) - i)
            pool[i], pool[j] = pool[j], pool[i]
        return pool[:k]


def leading(words):
    """X>0 for the first letter of each word, in order of first appearance."""
    seen = {}
    for w in words:
        seen.setdefault(w[0])
    return ' '.join(f'{c}>0' for c in seen)


class Key:
    """A digit for each of some letters, and the words they spell."""

    def __init__(self, rng, count):
        self.letters = rng.sample(ALPHABET, count)
        self.digit = dict(zip(self.letters, rng.sample(range(10), count)))
        self.letter = {d: c for c, d in self.digit.items()}
        self.nonzero = [c for c in self.letters if self.digit[c]]

    def word(self, rng, length):
        return rng.choice(self.nonzero) + ''.join(rng.choice(self.letters)
                                                  for _ in range(length - 1))

    def spell(self, value):
        """The word of a positive value, or None where a digit has no letter."""
        if value <= 0 or any(int(ch) not in self.letter for ch in str(value)):
            return None
        return ''.join(self.letter[int(ch)] for ch in str(value))

    def value(self, word):
        return lang.word_value(word, self.digit)


def sum_puzzle(rng, key, lengths, rights):
    """A sum of words of the given lengths equal to `rights` words (1 or 2),
    true under the key; None where its words cannot be spelt, or one would
    be longer than 20 letters."""
    words = [key.word(rng, n) for n in lengths]
    total = sum(key.value(w) for w in words)
    if rights == 1:
        result = [key.spell(total)]
    else:
        digits = len(str(total))
        if digits < 3:
            return None
        first = key.word(rng, rng.between(2, digits - 1))
        rest = total - key.value(first)
        result = [first, key.spell(rest) if rest >= 10 else None]
    if None in result or max(len(w) for w in result) > 20:
        return None
    return '+'.join(words) + '=' + '+'.join(result) + ' ' + leading(words + result)


# shape: (addends, word lengths, letters, words on the right) for a stream
def shape_two(rng):
    return 2, [rng.between(3, 9) for _ in range(2)], rng.between(6, 10), 1


def shape_few(rng):
    n = rng.between(3, 9)
    return n, [rng.between(2, 8) for _ in range(n)], rng.between(6, 10), 1 + (rng.below(8) == 0)


def shape_many(rng):
    n = rng.between(10, 29)
    return n, [rng.between(2, 6) for _ in range(n)], rng.between(7, 10), 1


def shape_crowd(rng):
    n = rng.between(30, 49)
    return n, [rng.between(2, 5) for _ in range(n)], rng.between(8, 10), 1


def shape_long(rng):
    """Two long addends, or a few words of all lengths with at least one
    long one."""
    if rng.below(3) == 0:
        n, lengths = 2, [rng.between(10, 20), rng.between(10, 20)]
    else:
        n = rng.between(2, 12)
        lengths = [rng.between(2, 20) for _ in range(n)]
        lengths[rng.below(n)] = rng.between(10, 20)
    return n, lengths, rng.between(6, 10), 1 + (rng.below(8) == 0)


def short_lengths(rng, n):
    """Word lengths for n addends short enough that most such sums stay
    inside 32 bits (pair_rows draws again where one may wrap)."""
    top = 8 if n < 10 else 6
    return [rng.between(2, top) for _ in range(n)]


def unique_sum(rng, shape, wrap=None):
    """A sum of the shape with exactly one solution, with its row.  wrap:
    True, False or None (either) for whether a value may wrap."""
    for _ in range(ATTEMPTS):
        n, lengths, letters, rights = shape(rng)
        key = Key(rng, letters)
        text = sum_puzzle(rng, key, lengths, rights)
        if text is None:
            continue
        row = judge(text, key, wrap)
        if row:
            return row
    raise RuntimeError('no unique puzzle of the shape')


class SolverFault(Exception):
    """The exact solver misses the assignment that a puzzle was made from."""


def judge(text, key, wrap=None):
    """[wrap32, solution, text] for a puzzle made from the key's digits that
    has exactly one exact solution (and a wrap status as asked), else None."""
    conditions = lang.parse(text)
    wraps = lang.may_wrap(conditions)
    if wrap is not None and wraps != wrap:
        return None
    made = tuple((c, key.digit[c]) for c in lang.puzzle_letters(conditions))
    solutions = exact.solve(conditions, limit=2)
    if len(solutions) < 2 and solutions != [made]:
        raise SolverFault(f'{text}: the exact solver finds {solutions}, not {made}')
    if len(solutions) != 1:
        return None
    count = '-'
    if wraps:
        found = exact.solve(conditions, wrap32=True)
        if made not in found:
            raise SolverFault(f'{text}: the 32-bit solutions {found} lack {made}')
        count = str(len(found))
    return [count, ' '.join(f'{c}={d}' for c, d in made), text]


def product_puzzle(rng):
    key = Key(rng, 10)
    form = rng.below(10)
    if form < 3:
        a = key.word(rng, rng.between(2, 5))
        factors = [a, a]
    elif form < 8:
        factors = [key.word(rng, rng.between(2, 5)), key.word(rng, rng.between(2, 4))]
    else:
        factors = [key.word(rng, rng.between(2, 3)) for _ in range(3)]
    value = 1
    for w in factors:
        value *= key.value(w)
    result = key.spell(value)
    if result is None or value >= 1 << 31:
        return None
    return '*'.join(factors) + '=' + result + ' ' + leading(factors + [result]), key


def longmul_puzzle(rng):
    """A*B=C, then A times each digit of B from the last, then the partial
    products shifted by 0s and added up to C.  B's letters differ and are
    not 0, so no two rows are the same and none is empty."""
    key = Key(rng, 10)
    a = key.word(rng, rng.between(2, 4))
    b = key.word(rng, rng.between(2, 3))
    if len(set(b)) < len(b) or any(key.digit[c] == 0 for c in b):
        return None
    c = key.spell(key.value(a) * key.value(b))
    rows = [key.spell(key.value(a) * key.digit[d]) for d in reversed(b)]
    if c is None or None in rows or key.value(a) * key.value(b) >= 1 << 31:
        return None
    parts = [f'{a}*{b}={c}'] + [f'{a}*{d}={p}' for d, p in zip(reversed(b), rows)]
    parts.append('+'.join(p + '0' * i for i, p in enumerate(rows)) + '=' + c)
    words = [a, b, c]
    for d, p in zip(reversed(b), rows):
        words += [d, p]
    return ' '.join(parts) + ' ' + leading(words), key


def unique_of(rng, make):
    for _ in range(ATTEMPTS):
        made = make(rng)
        if made is not None:
            row = judge(*made)
            if row:
                return row
    raise RuntimeError('no unique puzzle')


def pair_rows(rng):
    """A long-word sum that may wrap, and one of the same shape that cannot."""
    long_row = unique_sum(rng, shape_long, wrap=True)
    conditions = lang.parse(long_row[2])
    n = len(lang.words_of(conditions[0][1], []))
    rights = len(lang.words_of(conditions[0][2], []))
    letters = len(lang.puzzle_letters(conditions))
    short_row = unique_sum(rng, lambda r: (n, short_lengths(r, n), letters, rights), wrap=False)
    return long_row, short_row


# The kinds of one cycle of 78 units (80 puzzles: a pair is two), in the
# order they are made; a collection is these cycles one after another.
# Long words are 5% of the puzzles, as in the field's collection, where
# they are KALO's slowest.
SHAPES = {'two': shape_two, 'few': shape_few, 'many': shape_many, 'crowd': shape_crowd,
          'long': shape_long}
CYCLE_COUNTS = [('two', 28), ('few', 21), ('many', 10), ('crowd', 6), ('long', 2),
                ('pair', 2), ('product', 5), ('longmul', 4)]


def cycle():
    """The cycle's units spread evenly: each kind at its share of the
    places, ties broken by the list above."""
    places = []
    for k, (kind, count) in enumerate(CYCLE_COUNTS):
        for j in range(count):
            places.append(((2 * j + 1) / (2 * count), k, kind))
    return [kind for _, _, kind in sorted(places)]


CYCLE = cycle()


def unit_rows(args):
    """The rows of unit u: [kind, wrap32, solution, puzzle] each."""
    seed, u = args
    rng = Stream(seed * 0x100000001B3 + u)
    kind = CYCLE[u % len(CYCLE)]
    if kind == 'pair':
        long_row, short_row = pair_rows(rng)
        return [['pair_long'] + long_row, ['pair_short'] + short_row]
    if kind == 'product':
        return [['product'] + unique_of(rng, product_puzzle)]
    if kind == 'longmul':
        return [['longmul'] + unique_of(rng, longmul_puzzle)]
    return [[kind] + unique_sum(rng, SHAPES[kind])]


def generate(count, seed, jobs):
    """The collection's lines: whole units until `count` puzzles, a pair cut
    at the end left out."""
    units, total = [], 0
    while total < count:
        kind = CYCLE[len(units) % len(CYCLE)]
        units.append(len(units))
        total += 2 if kind == 'pair' else 1
    work = [(seed, u) for u in units]
    if jobs > 1:
        with multiprocessing.Pool(jobs) as pool:
            made = pool.map(unit_rows, work, chunksize=4)
    else:
        made = [unit_rows(w) for w in work]
    lines, pairs = [], 0
    for rows in made:
        if len(lines) + len(rows) > count:
            break
        pair = '-'
        if len(rows) == 2:
            pairs += 1
            pair = str(pairs)
        for kind, wrap32, solution, text in rows:
            lines.append('\t'.join([f'f{len(lines) + 1:05d}', kind, pair, wrap32, solution, text]))
    return ''.join(line + '\n' for line in lines)


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith('-'):
        sys.exit(__doc__)
    out, options = args[0], dict(zip(args[1::2], args[2::2]))
    unknown = set(options) - {'--count', '--seed', '--jobs'}
    if unknown or len(args) % 2 == 0:
        sys.exit(__doc__)
    count = int(options.get('--count', 40000))
    seed = int(options.get('--seed', 1))
    jobs = int(options.get('--jobs', len(os.sched_getaffinity(0))))
    text = generate(count, seed, jobs)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'puzzles.tsv'), 'w', encoding='ascii', newline='\n') as f:
        f.write(text)
    print(hashlib.sha256(text.encode('ascii')).hexdigest())


if __name__ == '__main__':
    main()
