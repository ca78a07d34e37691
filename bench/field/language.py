"""The puzzle language, read on its own for the field collection's checker:
conditions of number words, + - * / %, a prefix minus and parentheses,
compared by < = > <= <> >=, one after another with no separator.

A number word is a run of digits and letters; every byte of it that is not
one of the ten digits is a letter, and stands for one digit.  Its value is
its decimal reading.  Two arithmetics read the same trees:

    exact   Python integers: nothing wraps; / and % truncate toward zero
    wrap32  32-bit two's complement: every +, -, * and negation wraps; the
            same truncating / and % (the quotient of -2^31 by -1 is -2^31)

In both a division or remainder by zero rejects the assignment: a
condition that meets one is false, wherever the zero divisor stands.

A tree is a tuple: ('word', text), ('neg', operand), (op, left, right) for
op in + - * / %, and a condition (rel, left, right) for rel in the six
relations.
"""
import re

RELATIONS = ('<', '=', '>', '<=', '<>', '>=')
TOKEN = re.compile(r'([0-9A-Za-z\x80-\xfe]+)|(<=|<>|>=|[-+*/%()<=>])|([ \t\r\n]+)')
DIGITS = '0123456789'
TOP = 1 << 32


class PuzzleError(Exception):
    """A text that is no puzzle: a byte the language has no place for, or a
    token where the grammar wants another."""


class DivideByZero(Exception):
    pass


def tokens(text):
    pos, out = 0, []
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise PuzzleError(f'illegal character {text[pos]!r} at {pos}')
        if m.group(1):
            out.append(('word', m.group(1)))
        elif m.group(2):
            out.append((m.group(2), None))
        pos = m.end()
    return out


def parse(text):
    """The conditions of a puzzle text, in input order.  A condition ends
    where its right side cannot go on; the next begins with a word or "(",
    so a "-" after a condition continues it as a binary minus."""
    toks = tokens(text)
    at = 0

    def peek():
        return toks[at][0] if at < len(toks) else None

    def take(kind=None):
        nonlocal at
        if at >= len(toks) or (kind is not None and toks[at][0] != kind):
            got = toks[at][0] if at < len(toks) else 'the end'
            raise PuzzleError(f'expected {kind or "a token"}, found {got} (token {at})')
        at += 1
        return toks[at - 1]

    def primary():
        kind = peek()
        if kind == 'word':
            return ('word', take()[1])
        if kind == '(':
            take()
            inner = expression()
            take(')')
            return inner
        if kind == '-':
            take()
            return ('neg', primary())
        raise PuzzleError(f'expected an operand, found {kind or "the end"} (token {at})')

    def term():
        node = primary()
        while peek() in ('*', '/', '%'):
            op = take()[0]
            node = (op, node, primary())
        return node

    def expression():
        node = term()
        while peek() in ('+', '-'):
            op = take()[0]
            node = (op, node, term())
        return node

    conditions = []
    while True:
        left = expression()
        rel = peek()
        if rel not in RELATIONS:
            raise PuzzleError(f'expected a relation, found {rel or "the end"} (token {at})')
        take()
        conditions.append((rel, left, expression()))
        if peek() is None:
            return conditions
        if peek() not in ('word', '('):
            raise PuzzleError(f'a condition cannot begin with {peek()} (token {at})')


def word_letters(word):
    return [c for c in word if c not in DIGITS]


def letters_of(node, into=None):
    """The letters of a tree, in order of first appearance (a dict as an
    ordered set)."""
    into = {} if into is None else into
    if node[0] == 'word':
        for c in word_letters(node[1]):
            into.setdefault(c)
    else:
        for child in node[1:]:
            letters_of(child, into)
    return into


def words_of(node, into):
    """The words of a tree, appended to `into`, which it returns."""
    if node[0] == 'word':
        into.append(node[1])
    else:
        for child in node[1:]:
            words_of(child, into)
    return into


def puzzle_letters(conditions):
    seen = {}
    for c in conditions:
        letters_of(c, seen)
    return list(seen)


def signed32(v):
    v &= TOP - 1
    return v - TOP if v >= 1 << 31 else v


def quotient(a, b):
    """a / b truncated toward zero (b is not 0)."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def word_value(word, digits):
    v = 0
    for c in word:
        v = v * 10 + (ord(c) - 48 if c in DIGITS else digits[c])
    return v


def evaluate(node, digits, wrap32=False):
    """The value of a tree under `digits` (letter -> digit); a relation
    gives True or False.  Raises DivideByZero on a zero divisor."""
    kind = node[0]
    if kind == 'word':
        v = word_value(node[1], digits)
        return signed32(v) if wrap32 else v
    if kind == 'neg':
        v = -evaluate(node[1], digits, wrap32)
        return signed32(v) if wrap32 else v
    if kind in ('/', '%'):
        b = evaluate(node[2], digits, wrap32)
        if b == 0:
            raise DivideByZero()
        a = evaluate(node[1], digits, wrap32)
        q = quotient(a, b)
        v = q if kind == '/' else a - q * b
        return signed32(v) if wrap32 else v
    a = evaluate(node[1], digits, wrap32)
    b = evaluate(node[2], digits, wrap32)
    if kind == '+':
        v = a + b
    elif kind == '-':
        v = a - b
    elif kind == '*':
        v = a * b
    else:
        return {'<': a < b, '=': a == b, '>': a > b,
                '<=': a <= b, '<>': a != b, '>=': a >= b}[kind]
    return signed32(v) if wrap32 else v


def holds(conditions, digits, wrap32=False):
    """Whether every condition holds under `digits`, with no division by
    zero on the way: a solution."""
    try:
        return all(evaluate(c, digits, wrap32) for c in conditions)
    except DivideByZero:
        return False


def value_range(node):
    """Bounds on the exact value of a tree over every digit of every letter
    (each letter 0 to 9 on its own): where the bounds of every value lie in
    the 32-bit range, the puzzle cannot wrap."""
    kind = node[0]
    if kind == 'word':
        lo = hi = 0
        for c in node[1]:
            lo, hi = lo * 10, hi * 10
            if c in DIGITS:
                lo, hi = lo + ord(c) - 48, hi + ord(c) - 48
            else:
                hi += 9
        return lo, hi
    if kind == 'neg':
        r = value_range(node[1])
        return -r[1], -r[0]
    a, b = value_range(node[1]), value_range(node[2])
    if kind == '+':
        return a[0] + b[0], a[1] + b[1]
    if kind == '-':
        return a[0] - b[1], a[1] - b[0]
    if kind == '*':
        corners = [x * y for x in a for y in b]
        return min(corners), max(corners)
    if kind in ('/', '%'):
        # |a / b| <= |a| and |a % b| <= |a| for any b other than 0
        m = max(abs(a[0]), abs(a[1]))
        return -m, m
    return 0, 1


def may_wrap(conditions):
    """Whether some value in some condition may leave the 32-bit range
    under some assignment: where it cannot, the 32-bit arithmetic and the
    exact one agree on every assignment."""
    def walk(node):
        if node[0] in RELATIONS:
            return walk(node[1]) or walk(node[2])
        r = value_range(node)
        if r[0] < -(1 << 31) or r[1] > (1 << 31) - 1:
            return True
        return node[0] != 'word' and any(walk(child) for child in node[1:])
    return any(walk(c) for c in conditions)
