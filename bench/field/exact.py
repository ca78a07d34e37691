"""Every solution of a puzzle, found by a search of its own in Python
integers: the field collection's judge of "exactly one solution" and the
checker of KALO's answers.

    exact.py [--wrap32] [--limit N] PUZZLE_TEXT...

The search gives each letter a digit, the letters taken column by column
from the right (the lowest place at which a letter stands in a word of an
equation), and tests at every depth what the digits so far decide:

- a condition on one letter (S>0) is a set of digits, tried alone;
- an equation whose sides are sums of words times constants is one linear
  form: the sum of each letter's weight (its places, 10^p, added up with
  their signs) times its digit, plus a constant, is 0.  Once the letters
  of the lowest columns have their digits, the weights of the letters left
  share a factor (10^k in exact integers, 2^k modulo 2^32), and the part
  known so far must be a multiple of it: the columns with their carries.
  Bounds on what the letters left can add cut the rest;
- any other equation of +, -, * and words (TWO*TWO=SQUARE) is tested
  modulo 10^k (modulo 2^k in 32 bits) once its lowest k columns are known,
  and whole at its last letter;
- every other condition is evaluated at its last letter.

With wrap32 the equations are read modulo 2^32, as KALO reads them: since
10^k is a multiple of 2^k, the last k columns decide both sides modulo 2^k.

A puzzle that is one linear form and conditions on one letter (a sum with
its X>0) may instead be solved by halves: every assignment of the first
half of the letters is kept by the value it gives the form, and every
assignment of the other half looks up the value it needs (see solve).
"""
import math
import sys

import language as lang

TOP = 1 << 32


class NoSolution(Exception):
    """A condition that holds under no assignment at all."""


def _residue(v, wrap32):
    """v modulo 2^32 as the residue nearest 0, or v itself."""
    if not wrap32:
        return v
    v %= TOP
    return v - TOP if v > TOP // 2 else v


def linear_form(node, wrap32):
    """({letter: weight}, constant) of a tree that is a sum of words times
    constants, or None.  Raises NoSolution for a constant part that divides
    by zero."""
    kind = node[0]
    if kind == 'word':
        weights, const, place = {}, 0, 1
        for c in reversed(node[1]):
            if c in lang.DIGITS:
                const += (ord(c) - 48) * place
            else:
                weights[c] = weights.get(c, 0) + place
            place *= 10
        return weights, const
    if kind == 'neg':
        inner = linear_form(node[1], wrap32)
        if inner is None:
            return None
        return {c: -w for c, w in inner[0].items()}, -inner[1]
    if kind in ('/', '%'):
        if lang.letters_of(node):
            return None
        try:
            return {}, lang.evaluate(node, {}, wrap32)
        except lang.DivideByZero:
            raise NoSolution() from None
    a, b = linear_form(node[1], wrap32), linear_form(node[2], wrap32)
    if a is None or b is None:
        return None
    if kind == '*':
        if a[0] and b[0]:
            return None
        if a[0]:
            a, b = b, a
        return {c: w * a[1] for c, w in b[0].items()}, a[1] * b[1]
    sign = 1 if kind == '+' else -1
    weights = dict(a[0])
    for c, w in b[0].items():
        weights[c] = weights.get(c, 0) + sign * w
    return weights, a[1] + sign * b[1]


def is_ring(node):
    """A tree of +, -, * and negation over words, with any constant part."""
    if node[0] == 'word':
        return True
    if node[0] in ('/', '%'):
        return not lang.letters_of(node)
    return all(is_ring(child) for child in node[1:])


def low_value(node, digits, k, wrap32):
    """The value of a ring tree with each word cut to its last k places:
    equal to the tree's value modulo 10^k (and so modulo 2^k)."""
    kind = node[0]
    if kind == 'word':
        v, place = 0, 1
        for c in reversed(node[1][-k:]):
            v += (ord(c) - 48 if c in lang.DIGITS else digits[c]) * place
            place *= 10
        return v
    if kind == 'neg':
        return -low_value(node[1], digits, k, wrap32)
    if kind in ('/', '%'):
        return lang.evaluate(node, {}, wrap32)
    a = low_value(node[1], digits, k, wrap32)
    b = low_value(node[2], digits, k, wrap32)
    return a + b if kind == '+' else a - b if kind == '-' else a * b


def _places(node, into):
    """Each letter's lowest place (from the right) in the words of a tree."""
    if node[0] == 'word':
        for p, c in enumerate(reversed(node[1])):
            if c not in lang.DIGITS and into.get(c, p + 1) > p:
                into[c] = p
    else:
        for child in node[1:]:
            _places(child, into)


def _bounds(weights):
    """The least and the greatest sum of weight times digit over distinct
    digits 0 to 9: the largest positive weight takes 9, the next 8, ...;
    the most negative weight takes 0, the next 1, ... (and the reverse for
    the least)."""
    pos = sorted((w for w in weights if w > 0), reverse=True)
    neg = sorted(w for w in weights if w < 0)
    hi = sum(w * (9 - i) for i, w in enumerate(pos)) + sum(w * i for i, w in enumerate(neg))
    lo = sum(w * i for i, w in enumerate(pos)) + sum(w * (9 - i) for i, w in enumerate(neg))
    return lo, hi


class Plan:
    """The letter order and the tests of each depth for one puzzle."""

    def __init__(self, conditions, wrap32):
        self.wrap32 = wrap32
        letters = lang.puzzle_letters(conditions)
        domain = {c: list(range(10)) for c in letters}
        linear, ring, general, equations = [], [], [], []
        self.words = 0  # in the linear forms
        for cond in conditions:
            mine = list(lang.letters_of(cond))
            if len(mine) <= 1:
                if mine:
                    domain[mine[0]] = [d for d in domain[mine[0]]
                                       if lang.holds([cond], {mine[0]: d}, wrap32)]
                elif not lang.holds([cond], {}, wrap32):
                    raise NoSolution()
                continue
            if cond[0] == '=':
                left, right = linear_form(cond[1], wrap32), linear_form(cond[2], wrap32)
                if left is not None and right is not None:
                    weights = dict(left[0])
                    for c, w in right[0].items():
                        weights[c] = weights.get(c, 0) - w
                    weights = {c: _residue(w, wrap32) for c, w in weights.items()}
                    linear.append(({c: w for c, w in weights.items() if w}, left[1] - right[1]))
                    equations.append(cond)
                    self.words += len(lang.words_of(cond, []))
                    continue
                if is_ring(cond[1]) and is_ring(cond[2]):
                    ring.append(cond)
                    equations.append(cond)
                    continue
            general.append(cond)

        self.linear, self.others = linear, len(ring) + len(general)

        # Column by column: by the lowest place in an equation's words; the
        # letters of no equation last.  Ties keep the puzzle's order.
        lowest = {}
        for cond in equations:
            _places(cond, lowest)
        order = sorted(letters, key=lambda c: lowest.get(c, 99))
        self.order = order
        self.domains = [domain[c] for c in order]
        depth_of = {c: i for i, c in enumerate(order)}
        n = len(order)

        # Linear forms: at depth i the weight of letter i, and the factor and
        # bounds of what the letters after it can still add.
        modulus = TOP if wrap32 else 0
        self.starts, self.linear_at = [], [[] for _ in range(n)]
        self.start_tests = []
        for e, (weights, const) in enumerate(linear):
            const = _residue(const, wrap32)
            self.starts.append(const)
            column = [weights.get(c, 0) for c in order]
            for i in range(-1, n):
                rest = column[i + 1:]
                g = modulus
                for w in rest:
                    g = math.gcd(g, w)
                lo, hi = _bounds(rest)
                test = (e, column[i] if i >= 0 else 0, g, lo, hi)
                if i < 0:
                    self.start_tests.append(test)
                elif column[i]:
                    self.linear_at[i].append(test)

        # Other equations: modulo 10^k (2^k) where their last k columns are
        # known, whole at their last letter.
        self.ring_at = [[] for _ in range(n)]
        for cond in ring:
            words = lang.words_of(cond, [])
            longest = max(len(w) for w in words)
            best = {}
            for k in range(1, 33 if wrap32 else longest + 1):
                known = [depth_of[c] for w in words for c in lang.word_letters(w[-k:])]
                best[max(known) if known else 0] = k
            for at, k in best.items():
                # the last test is the whole one: modulo 2^32, or in exact
                # integers at the last letter
                self.ring_at[at].append((cond, k, not wrap32 and k == longest))

        self.general_at = [[] for _ in range(n)]
        for cond in general:
            last = max(depth_of[c] for c in lang.letters_of(cond))
            self.general_at[last].append(cond)


def _linear_ok(p, g, lo, hi, wrap32):
    if g and p % g:
        return False
    if not wrap32:
        return lo <= -p <= hi
    return hi - lo >= TOP - 1 or (-p - lo) % TOP <= hi - lo


def _halves(plan, weights, const, modulus):
    """Every solution of one linear form alone: the assignments of the
    first half of the letters kept by their sums, each assignment of the
    second half looking up the sum that it needs (a meet in the middle)."""
    n = len(plan.order)
    h = n // 2

    def assignments(lo, hi):
        made = [(0, 0, ())]
        for i in range(lo, hi):
            w, domain = weights[i], plan.domains[i]
            made = [(mask | 1 << d, s + w * d, ds + (d,)) for mask, s, ds in made
                    for d in domain if not mask >> d & 1]
        return made

    table = {}
    for mask, s, ds in assignments(0, h):
        table.setdefault(s % modulus if modulus else s, []).append((mask, ds))
    found = []
    for mask, s, ds in assignments(h, n):
        need = -(const + s)
        for other, first in table.get(need % modulus if modulus else need, ()):
            if not other & mask:
                found.append(first + ds)
    return found


def solve(conditions, wrap32=False, limit=None, halves=None):
    """The solutions of a parsed puzzle as tuples of (letter, digit) in the
    puzzle's letter order, in increasing order of those digits; at most
    `limit` of them when it is given.  halves: whether a puzzle of one
    linear form (and conditions on one letter) is solved by halves.  By
    default it is in 32 bits, where each column decides one bit and the
    walk is slower, and for sums of 7 words or more, whose lowest columns
    hold many letters: on 600 generated sums, 2.3 s in all against 18.0 s
    by the walk alone and 3.0 s by halves alone."""
    try:
        plan = Plan(conditions, wrap32)
    except NoSolution:
        return []
    letters = lang.puzzle_letters(conditions)
    partial = list(plan.starts)
    for e, _, g, lo, hi in plan.start_tests:
        if not _linear_ok(partial[e], g, lo, hi, wrap32):
            return []
    if halves is None:
        halves = wrap32 or plan.words >= 7
    if halves and len(plan.linear) == 1 and not plan.others:
        weights, const = plan.linear[0]
        found = _halves(plan, [weights.get(c, 0) for c in plan.order], const,
                        TOP if wrap32 else 0)
        place = [plan.order.index(c) for c in letters]
        found = sorted(tuple(ds[i] for i in place) for ds in found)
        found = [tuple(zip(letters, ds)) for ds in found]
        return found if limit is None else found[:limit]
    order, n = plan.order, len(plan.order)
    digits, used, found = {}, [False] * 10, []
    top = TOP

    def ring_ok(tests):
        for cond, k, whole in tests:
            if whole:
                if not lang.holds([cond], digits):
                    return False
                continue
            m = (1 << k) if wrap32 else 10 ** k
            if (low_value(cond[1], digits, k, wrap32) - low_value(cond[2], digits, k, wrap32)) % m:
                return False
        return True

    def walk(i):
        if i == n:
            found.append(tuple((c, digits[c]) for c in letters))
            return limit is not None and len(found) >= limit
        letter, tests = order[i], plan.linear_at[i]
        rings, generals = plan.ring_at[i], plan.general_at[i]
        saved = [partial[e] for e, *_ in tests]
        for d in plan.domains[i]:
            if used[d]:
                continue
            # _linear_ok written out: 400 puzzles made in 4.8 to 5.2 s
            # against 6.2 to 7.5 s with the call, side by side
            ok = True
            for e, w, g, lo, hi in tests:
                p = partial[e] + w * d
                if g and p % g:
                    ok = False
                    break
                if wrap32:
                    if hi - lo < top - 1 and (-p - lo) % top > hi - lo:
                        ok = False
                        break
                elif not lo <= -p <= hi:
                    ok = False
                    break
            if not ok:
                continue
            digits[letter] = d
            if rings and not ring_ok(rings):
                continue
            if generals and not lang.holds(generals, digits, wrap32):
                continue
            for e, w, *_ in tests:
                partial[e] += w * d
            used[d] = True
            stop = walk(i + 1)
            used[d] = False
            for (e, *_), p in zip(tests, saved):
                partial[e] = p
            if stop:
                return True
        digits.pop(letter, None)
        return False

    walk(0)
    found.sort(key=lambda s: [d for _, d in s])
    return found


def solve_text(text, wrap32=False, limit=None):
    return solve(lang.parse(text), wrap32, limit)


def main():
    args = sys.argv[1:]
    wrap32 = '--wrap32' in args
    args = [a for a in args if a != '--wrap32']
    limit = None
    if args[:1] == ['--limit']:
        limit, args = int(args[1]), args[2:]
    for text in args:
        solutions = solve_text(text, wrap32, limit)
        print(f'{len(solutions)} {text}')
        for s in solutions:
            print('  ' + ' '.join(f'{c}={d}' for c, d in s))


if __name__ == '__main__':
    main()
