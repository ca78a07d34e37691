#!/usr/bin/env python3
"""KALO's answers on the field collection against its exact solutions.

    check.py PUZZLES.tsv ANSWERS [NAME]

ANSWERS is what `driver check` wrote: a line a puzzle, "id status count
solutions".  Where no value of the puzzle can wrap, KALO must find exactly
the one exact solution.  Where one may, KALO's answer is the 32-bit one:
its count must be the collection's 32-bit count, each of its solutions
must hold in 32-bit arithmetic, and the exact solution must be among them.
Every run must end with status 0.  Prints one line of findings a puzzle
that fails (the first 20) and a summary; the status is 1 if any failed.
"""
import sys

import language as lang


def parse_solution(text):
    return dict((pair[0], int(pair[2])) for pair in text.split(' ') if pair)


def findings(row, answer):
    """What is wrong with KALO's answer to one puzzle: a list of texts."""
    _, _, _, wrap32, solution, text = row
    status, count, solutions = answer
    if status != 0:
        return [f'ends with status {status}']
    want = parse_solution(solution)
    if wrap32 == '-':
        if count != 1 or solutions != [want]:
            return [f'finds {count} solutions where exactly {solution} holds']
        return []
    out = []
    if count != int(wrap32):
        out.append(f'finds {count} solutions, {wrap32} in 32 bits')
    conditions = lang.parse(text)
    for s in solutions:
        if not lang.holds(conditions, s, wrap32=True):
            out.append(f'reports {s}, which does not hold in 32 bits')
    if want not in solutions and count == len(solutions):
        out.append(f'misses the exact solution {solution}')
    return out


def read_answers(path):
    answers = {}
    for line in open(path, encoding='ascii'):
        fields = line.rstrip('\n').split('\t')
        solutions = [parse_solution(s) for s in fields[3].split(';') if s]
        answers[fields[0]] = (int(fields[1]), int(fields[2]), solutions)
    return answers


def main():
    collection, answers_path = sys.argv[1], sys.argv[2]
    name = sys.argv[3] if len(sys.argv) > 3 else 'KALO'
    answers = read_answers(answers_path)
    failed, total, coincidences = [], 0, 0
    for line in open(collection, encoding='ascii'):
        row = line.rstrip('\n').split('\t')
        total += 1
        if row[0] not in answers:
            failed.append(f'{row[0]}: no answer')
            continue
        if row[3] not in ('-', '1'):
            coincidences += 1
        for finding in findings(row, answers[row[0]]):
            failed.append(f'{row[0]}: {finding}: {row[5]}')
    for f in failed[:20]:
        print(f'check: {name}: {f}', file=sys.stderr)
    if failed:
        print(f'check: {name}: {len(failed)} findings on {total} puzzles', file=sys.stderr)
        sys.exit(1)
    print(f'check: {name}: every answer right on {total} puzzles '
          f'({coincidences} with more than one solution in 32 bits)', file=sys.stderr)


if __name__ == '__main__':
    main()
