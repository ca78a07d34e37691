#!/usr/bin/env python3
"""The field collection's own parts (bench/field): the reading of the
puzzle language, the exact solver against a brute force and against KALO's
recorded answers to the bundled examples, the generator's promises and its
digest, and the checker's verdicts on planted wrong answers.

    field_test.py SOURCE_DIR
"""
import hashlib
import itertools
import os
import subprocess
import sys
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                         os.path.join(os.path.dirname(__file__), '..', '..'))
FIELD = os.path.join(SOURCE, 'bench', 'field')
sys.path.insert(0, FIELD)
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'support'))

import check  # noqa: E402
import exact  # noqa: E402
import generate  # noqa: E402
import language as lang  # noqa: E402
import reports  # noqa: E402

# The first 160 puzzles (two cycles) of the collection of seed 1; a change
# that moves them moves bench/field/collection.sha256 too.
SMALL_COUNT = 160
SMALL_DIGEST = '18db2bef9635c61e4dd4cf0d8ce600ea7335b1f8226a3a82fba2548a9533d848'


def read(path):
    with open(path, encoding='latin-1') as f:
        return f.read()


def brute(text, wrap32):
    """Every solution by trying every assignment of distinct digits."""
    conditions = lang.parse(text)
    letters = lang.puzzle_letters(conditions)
    return sorted(tuple(zip(letters, ds)) for ds in itertools.permutations(range(10), len(letters))
                  if lang.holds(conditions, dict(zip(letters, ds)), wrap32))


def kalo_solutions(stdout):
    """The assignments of KALO's reports, each as a dict (the tests' reader
    of reports)."""
    return [r.assignment() for r in reports.read_reports(stdout.encode('latin-1')).reports]


class Language(unittest.TestCase):
    def test_grouping(self):
        cases = [
            ('P+Q*R=S', [('=', ('+', ('word', 'P'), ('*', ('word', 'Q'), ('word', 'R'))), ('word', 'S'))]),
            ('P-Q-R=S', [('=', ('-', ('-', ('word', 'P'), ('word', 'Q')), ('word', 'R')), ('word', 'S'))]),
            ('P/Q%R=S', [('=', ('%', ('/', ('word', 'P'), ('word', 'Q')), ('word', 'R')), ('word', 'S'))]),
            ('-P*Q=R', [('=', ('*', ('neg', ('word', 'P')), ('word', 'Q')), ('word', 'R'))]),
            ('P*-Q=R', [('=', ('*', ('word', 'P'), ('neg', ('word', 'Q'))), ('word', 'R'))]),
            ('--P=Q', [('=', ('neg', ('neg', ('word', 'P'))), ('word', 'Q'))]),
            ('((P))<>Q', [('<>', ('word', 'P'), ('word', 'Q'))]),
            ('P=Q (-R)>=S', [('=', ('word', 'P'), ('word', 'Q')),
                             ('>=', ('neg', ('word', 'R')), ('word', 'S'))]),
            ('1A3<=B2', [('<=', ('word', '1A3'), ('word', 'B2'))]),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(lang.parse(text), want)

    def test_errors(self):
        for text in ['P=Q -R=S', 'P=Q=R', '(P=Q)', 'P', 'P Q=R', 'P=Q+', '', 'A,B=C', 'A_B=C']:
            with self.subTest(text=text):
                with self.assertRaises(lang.PuzzleError):
                    lang.parse(text)

    def test_values(self):
        # (text of the left side, digits, exact value, 32-bit value)
        cases = [
            ('2147483648', {}, 2147483648, -2147483648),
            ('4294967296', {}, 4294967296, 0),
            ('99999999999', {}, 99999999999, 1215752191),
            ('65536*65536', {}, 1 << 32, 0),
            ('-2147483648', {}, -2147483648, -2147483648),
            ('-(2147483647+1)', {}, -2147483648, -2147483648),
            ('-7/2', {}, -3, -3),
            ('-7%2', {}, -1, -1),
            ('7/-2', {}, -3, -3),
            ('7%-2', {}, 1, 1),
            ('(0-2147483647-1)/-1', {}, 2147483648, -2147483648),
            ('(0-2147483647-1)%-1', {}, 0, 0),
            ('1A3', {'A': 5}, 153, 153),
            ('AB', {'A': 0, 'B': 7}, 7, 7),
            ('A/65536', {'A': 9}, 0, 0),
        ]
        for text, digits, value, value32 in cases:
            with self.subTest(text=text):
                tree = lang.parse(text + '=0')[0][1]
                self.assertEqual(lang.evaluate(tree, digits), value)
                self.assertEqual(lang.evaluate(tree, digits, wrap32=True), value32)

    def test_a_zero_divisor_rejects_wherever_it_stands(self):
        for text in ['A/(B-B)>0', 'A%(B-B)<1', 'A/0*0=0', '0*(A/B)=0 A>0']:
            with self.subTest(text=text):
                conditions = lang.parse(text)
                self.assertFalse(lang.holds(conditions, {'A': 1, 'B': 0}))
                self.assertFalse(lang.holds(conditions, {'A': 1, 'B': 0}, wrap32=True))

    def test_may_wrap(self):
        cases = [
            ('SEND+MORE=MONEY', False),
            ('ABCDEFGHI+ABCDEFGHI=BCDEFGHIJ', False),   # at most 1,999,999,998
            ('ABCDEFGHI+ABCDEFGHI+ABCDEFGHI=J', True),  # the sum passes 2^31 - 1
            ('ABCDEFGHIJ=1', True),                     # one word past 2^32
            ('AB*100000000<0', True),
            ('-ABCDEFGHI-ABCDEFGHI-ABCDEFGHI<J', True),  # below -2^31
            ('ABCDE*ABCD=J', False),
            ('ABCDE*ABCDE=J', True),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(lang.may_wrap(lang.parse(text)), want)


class ExactSolver(unittest.TestCase):
    # Small puzzles for each kind of test the solver plans: linear forms
    # (with digits in words, constants and negations), conditions on one
    # letter, other equations of + - * (checked column by column), and
    # conditions evaluated whole; in both arithmetics.
    SMALL = [
        'AB+BA=121',
        'AB+CD=EF A>0 C>0 E>0',
        'A1B+2C=D0D',
        '-A-B=-C A>B',
        'AB*3-C=DE',
        'AB*CD=EC',
        'AB*AB=CAB',
        'A*B*C=D0',
        'ABC/D=E0 ABC%D=1',
        '(A+B)*(A-B)=C',
        'A/(B-C)>3 A<B+C',
        'ABCD*1000000=AB0',          # wraps: the 32-bit answers differ
        'AB*100000000<0 AB<30',
        'ABCDE-EDCBA=4 A>0',
        'A/A=1 B%A=B C=A+B',
        '1=1 A+B=3',
        '1=2 A+B=3',
        'A+B=C A+B=D',
    ]

    def test_against_every_assignment(self):
        for text in self.SMALL:
            for wrap32 in (False, True):
                with self.subTest(text=text, wrap32=wrap32):
                    self.assertEqual(exact.solve_text(text, wrap32), brute(text, wrap32))

    def test_both_ways_of_a_sum_agree(self):
        # The walk and the meet in the middle, on sums of every shape of
        # the collection: puzzles of its kinds before the uniqueness test.
        rng = generate.Stream(99)
        shapes = [generate.shape_two, generate.shape_few, generate.shape_many,
                  generate.shape_crowd, generate.shape_long]
        made = 0
        while made < 3 * len(shapes):
            n, lengths, letters, rights = shapes[made % len(shapes)](rng)
            key = generate.Key(rng, letters)
            text = generate.sum_puzzle(rng, key, lengths, rights)
            if text is None:
                continue
            made += 1
            conditions = lang.parse(text)
            for wrap32 in (False, True):
                with self.subTest(text=text, wrap32=wrap32):
                    walk = exact.solve(conditions, wrap32, halves=False)
                    self.assertEqual(walk, exact.solve(conditions, wrap32, halves=True))
                    if not wrap32:
                        self.assertIn(tuple((c, key.digit[c]) for c in lang.puzzle_letters(conditions)),
                                      walk)

    def test_limit(self):
        self.assertEqual(len(exact.solve_text('SEND+MORE=MONEY', limit=2)), 2)
        self.assertEqual(len(exact.solve_text('SEND+MORE=MONEY S>0 M>0', limit=2)), 1)

    def test_the_examples_as_kalo_answers_them(self):
        # KALO's reports of each bundled example (its end-to-end case) are
        # the 32-bit solutions; where nothing can wrap, the exact ones too.
        # wrapping.txt has 7 in 32 bits and none in exact integers.
        examples = os.path.join(SOURCE, 'examples')
        names = sorted(n[:-4] for n in os.listdir(examples) if n.endswith('.txt'))
        self.assertIn('send_more_money', names)
        for name in names:
            with self.subTest(example=name):
                text = read(os.path.join(examples, name + '.txt'))
                stdout = read(os.path.join(SOURCE, 'tests', 'cases', 'examples', name, 'stdout'))
                want = sorted(kalo_solutions(stdout), key=lambda d: sorted(d.items()))
                got = [dict(s) for s in exact.solve_text(text, wrap32=True)]
                self.assertEqual(sorted(got, key=lambda d: sorted(d.items())), want)
                exact_count = len(exact.solve_text(text))
                if lang.may_wrap(lang.parse(text)):
                    self.assertEqual((name, exact_count), ('wrapping', 0))
                else:
                    self.assertEqual(exact_count, len(want))

    def test_send_more_money(self):
        self.assertEqual(len(exact.solve_text('SEND+MORE=MONEY')), 25)
        self.assertEqual(exact.solve_text('SEND+MORE=MONEY S>0 M>0'),
                         [(('S', 9), ('E', 5), ('N', 6), ('D', 7), ('M', 1), ('O', 0), ('R', 8),
                           ('Y', 2))])


class Generator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text = generate.generate(SMALL_COUNT, 1, 2)
        cls.rows = [line.split('\t') for line in cls.text.splitlines()]

    def test_digest(self):
        self.assertEqual(hashlib.sha256(self.text.encode('ascii')).hexdigest(), SMALL_DIGEST)

    def test_the_same_bytes_on_one_process_and_under_another_hash_seed(self):
        script = ('import sys; sys.path.insert(0, sys.argv[1]); import generate; '
                  'sys.stdout.write(generate.generate(int(sys.argv[2]), 1, 1))')
        for hash_seed in ('0', '4242'):
            with self.subTest(hash_seed=hash_seed):
                out = subprocess.run([sys.executable, '-c', script, FIELD, '100'], check=True,
                                     capture_output=True, text=True,
                                     env=dict(os.environ, PYTHONHASHSEED=hash_seed)).stdout
                self.assertEqual(out, ''.join(line + '\n' for line in self.text.splitlines()[:100]))

    def test_every_puzzle_keeps_the_collection_s_rules(self):
        kinds = set()
        for ident, kind, pair, wrap32, solution, text in self.rows:
            kinds.add(kind)
            with self.subTest(id=ident, text=text):
                conditions = lang.parse(text)
                letters = lang.puzzle_letters(conditions)
                self.assertLessEqual(len(letters), 10)
                digits = check.parse_solution(solution)
                self.assertEqual(list(digits), letters)
                self.assertEqual(exact.solve(conditions, limit=2), [tuple(digits.items())])
                self.assertEqual(wrap32 != '-', lang.may_wrap(conditions))
                if wrap32 != '-':
                    self.assertEqual(int(wrap32), len(exact.solve(conditions, wrap32=True)))
                # X>0 for each word's first letter, in order, after the rest
                tests = [c for c in conditions if c[0] == '>']
                words = [w for c in conditions if c[0] == '=' for w in lang.words_of(c, [])]
                firsts = list(dict.fromkeys(w[0] for w in words))
                self.assertEqual(tests, [('>', ('word', c), ('word', '0')) for c in firsts])
                self.assertEqual(conditions[-len(tests):], tests)
                if kind in ('product', 'longmul'):
                    continue
                left, right = conditions[0][1], conditions[0][2]
                self.assertTrue(lang.words_of(left, []))
                self.assertTrue(all(2 <= len(w) <= 20 for w in words))
                self.assertTrue(2 <= len(lang.words_of(left, [])) <= 49)
                self.assertIn(len(lang.words_of(right, [])), (1, 2))
                if kind in ('long', 'pair_long'):
                    self.assertGreaterEqual(max(len(w) for w in words), 10)
        self.assertEqual(kinds, {'two', 'few', 'many', 'crowd', 'long', 'pair_long', 'pair_short',
                                 'product', 'longmul'})

    def test_pairs_share_their_shape(self):
        pairs = {}
        for row in self.rows:
            if row[2] != '-':
                pairs.setdefault(row[2], {})[row[1]] = lang.parse(row[5])
        self.assertTrue(pairs)
        for number, pair in pairs.items():
            with self.subTest(pair=number):
                long, short = pair['pair_long'], pair['pair_short']
                self.assertTrue(lang.may_wrap(long))
                self.assertFalse(lang.may_wrap(short))
                for side in (1, 2):
                    self.assertEqual(len(lang.words_of(long[0][side], [])),
                                     len(lang.words_of(short[0][side], [])))
                self.assertEqual(len(lang.puzzle_letters(long)), len(lang.puzzle_letters(short)))

    def test_a_prefix_is_the_smaller_collection(self):
        self.assertEqual(generate.generate(40, 1, 1), ''.join(line + '\n' for line in
                                                              self.text.splitlines()[:40]))


class Checker(unittest.TestCase):
    # Rows as the collection has them: (id, kind, pair, wrap32, solution, text)
    PLAIN = ['f1', 'two', '-', '-', 'S=9 E=5 N=6 D=7 M=1 O=0 R=8 Y=2', 'SEND+MORE=MONEY S>0 M>0']
    WRAPS = ['f2', 'long', '-', '7', 'A=2 B=3', 'AB*100000000<0 AB<30']

    def test_verdicts(self):
        right = check.parse_solution(self.PLAIN[4])
        wrong = dict(right, D=1, Y=6)
        wrap_all = [{'A': 2, 'B': b} for b in range(3, 10)]
        cases = [
            ('right', self.PLAIN, (0, 1, [right]), []),
            ('a failed run', self.PLAIN, (2, 1, [right]), ['ends with status 2']),
            ('a second solution', self.PLAIN, (0, 2, [right, wrong]), ['finds 2']),
            ('no solution', self.PLAIN, (0, 0, []), ['finds 0']),
            ('another solution', self.PLAIN, (0, 1, [wrong]), ['finds 1']),
            ('right in 32 bits', self.WRAPS, (0, 7, wrap_all), []),
            ('one short in 32 bits', self.WRAPS, (0, 6, wrap_all[1:]),
             ['finds 6 solutions, 7 in 32 bits', 'misses the exact solution']),
            ('a false one in 32 bits', self.WRAPS, (0, 7, wrap_all[:6] + [{'A': 3, 'B': 0}]),
             ['does not hold in 32 bits']),
            ('more than it keeps', self.WRAPS, (0, 7, wrap_all[3:]), []),
        ]
        for name, row, answer, want in cases:
            with self.subTest(name):
                got = check.findings(row, answer)
                self.assertEqual(len(got), len(want), got)
                for text, pattern in zip(got, want):
                    self.assertIn(pattern, text)


if __name__ == '__main__':
    unittest.main()
