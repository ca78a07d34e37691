#!/usr/bin/env python3
"""Large puzzle files of one shape each, for the input-scaling table.

    inputs.py SHAPE BYTES PUZZLE EXPECTED

Writes a puzzle file of about BYTES bytes to PUZZLE and KALO's exact
standard output for it to EXPECTED.  In every puzzle but `conditions` the
large condition is followed by ten short conditions that pin the letters A to J to the digits 1 to 9
and 0, so the walk visits a few dozen nodes and the run measures the input,
not the search; the large condition is tested once, holds, and its report
prints the whole condition in digits.  The shapes:

    sum         short words over A to J, added: W+W+...+W=N
    mul         a chain of products: W*W*...*W=N
    div         a chain of quotients: W/W/.../W=N
    mod         a chain of remainders: W%W%...%W=N
    parens      nested parentheses, a sum at every level: (W+(W+(...)))=N
    minus       one long run of prefix minuses: ----...-W=N
    conditions  100 sums of BYTES/100 bytes each over the letters A, B and
                C, that no assignment satisfies (no pins; a walk of three
                letters is a short one)

N is the value of the left side under the pins, in KALO's arithmetic
(32 bits, wrapping; quotients truncated toward zero), written in digits.
The expected report is written by the tests' writer of reports,
tests/support/reports.py.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'support'))
import reports  # noqa: E402

LETTERS = 'ABCDEFGHIJ'
PIN = {c: (i + 1) % 10 for i, c in enumerate(LETTERS)}  # A=1 ... I=9, J=0
PINS = ''.join(f'{c}={PIN[c]}\n' for c in LETTERS)

MASK = 0xFFFFFFFF


def signed(v):
    v &= MASK
    return v - (1 << 32) if v & 0x80000000 else v


def quotient(a, b):
    q = abs(signed(a)) // abs(signed(b))
    return (q if (signed(a) < 0) == (signed(b) < 0) else -q) & MASK


def remainder(a, b):
    return (signed(a) - signed(quotient(a, b)) * signed(b)) & MASK


class Words:
    """Short words, two to four letters, from a fixed pseudo-random stream.
    The first letter is never J, so under the pins no word is zero."""

    def __init__(self, letters=LETTERS):
        self.letters = letters
        self.state = 12345

    def _next(self, n):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) % n

    def word(self):
        n = len(self.letters)
        text = self.letters[self._next(min(n, 9))] + ''.join(
            self.letters[self._next(n)] for _ in range(1 + self._next(3)))
        value = 0
        for c in text:
            value = value * 10 + PIN[c]
        return text, value & MASK


def chain(op, size, fold, letters=LETTERS):
    """W op W op ... op W, about `size` bytes, and its value."""
    words = Words(letters)
    parts = []
    length = 0
    value = None
    while length < size:
        text, v = words.word()
        parts.append(text)
        length += len(text) + 1
        value = v if value is None else fold(value, v)
    return op.join(parts), value


def nested(size):
    """(W+(W+(...(W+W)...))), about `size` bytes, and its value."""
    words = Words()
    texts = []
    length = 0
    while length < size:
        text, v = words.word()
        texts.append((text, v))
        length += len(text) + 3
    value = texts[-1][1]
    for _, v in reversed(texts[:-1]):
        value = (v + value) & MASK
    head = ''.join(f'({t}+' for t, _ in texts[:-1])
    return head + texts[-1][0] + ')' * (len(texts) - 1), value


def printed_chain(expression, op):
    """KALO's printout of a left-grouped chain: ((a op b) op c)..."""
    words = expression.split(op)
    out = [words[0]]
    for w in words[1:]:
        out.append(f'{op}{w})')
    return '(' * (len(words) - 1) + ''.join(out)


def digits(text):
    return ''.join(str(PIN[c]) if c in PIN else c for c in text)


def pinned_report(left, left_printed, value):
    conditions = [digits(f'{left_printed} = {value}')] + [f'{PIN[c]} = {PIN[c]}' for c in LETTERS]
    report = reports.report(1, LETTERS, [PIN[c] for c in LETTERS], conditions)
    return (report + reports.TEXTS['closing_found']).decode('latin-1')


def make(shape, size):
    if shape == 'conditions':
        per = size // 100
        body, _ = chain('+', per - 3, lambda a, b: (a + b) & MASK, 'ABC')
        # Among the words some hold two different letters, so the sum is
        # never as small as 1; it wraps only past about 2 MB of words.
        cond = body + '=1\n'
        return cond * 100, None
    body = size - len(PINS) - 16
    if shape in ('sum', 'mul', 'div', 'mod'):
        op = {'sum': '+', 'mul': '*', 'div': '/', 'mod': '%'}[shape]
        fold = {
            'sum': lambda a, b: (a + b) & MASK,
            'mul': lambda a, b: (a * b) & MASK,
            'div': quotient,
            'mod': remainder,
        }[shape]
        left, value = chain(op, body, fold)
        left_printed = printed_chain(left, op)
    elif shape == 'parens':
        left, value = nested(body)
        left_printed = left  # a sum at every level prints its own parentheses
    elif shape == 'minus':
        word, v = Words().word()
        count = body - len(word)
        count -= count % 2  # an even run: the value is the word's own
        left = '-' * count + word
        value = v
        left_printed = left
    else:
        raise SystemExit(f'inputs.py: no shape {shape}')
    # The large condition first: a prefix minus after a condition would
    # continue that condition as a binary minus.
    puzzle = f'{left}={value}\n' + PINS
    return puzzle, pinned_report(left, left_printed, value)


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    shape, size, puzzle_path, expected_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    puzzle, expected = make(shape, size)
    with open(puzzle_path, 'w') as f:
        f.write(puzzle)
    with open(expected_path, 'w') as f:
        f.write(expected if expected is not None else reports.TEXTS['closing_none'].decode('latin-1'))


if __name__ == '__main__':
    main()
