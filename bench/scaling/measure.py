#!/usr/bin/env python3
"""How KALO's cost grows with the size of the puzzle file.

    measure.py KALO WORKDIR OUT_TSV [BASELINE_KALO]

Makes the inputs of the table with inputs.py in WORKDIR (kept there for the
next run), runs KALO on each with the error stream and standard output
written to files in WORKDIR and standard input from /dev/null, checks both
streams byte for byte, and writes one line per input to OUT_TSV:

    name  shape  bytes  runs  median_seconds  peak_rss_bytes  [the same three for BASELINE]

The peak is the largest resident set of any run, as GNU time reports it
(/usr/bin/time, Debian package time).  With BASELINE_KALO (another build of KALO) the two programs run in
turn on every input, so their ratios come from runs side by side.

Settings, from the environment: BENCH_SCALING_RUNS runs per program and
input (default 3; the inputs of 64 MB and more get at most 2).
"""
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
MB = 1 << 20

# name, shape, bytes
CASES = [
    ('sum 1 MB', 'sum', 1 * MB),
    ('sum 8 MB', 'sum', 8 * MB),
    ('sum 64 MB', 'sum', 64 * MB),
    ('chain of * 8 MB', 'mul', 8 * MB),
    ('chain of / 8 MB', 'div', 8 * MB),
    ('chain of % 8 MB', 'mod', 8 * MB),
    ('nested parentheses 8 MB', 'parens', 8 * MB),
    ('prefix minus 8 MB', 'minus', 8 * MB),
    ('100 conditions of 1 MB', 'conditions', 100 * MB),
]


def make_input(workdir, shape, size):
    puzzle = workdir / f'{shape}-{size}.txt'
    expected = workdir / f'{shape}-{size}.expected'
    if not puzzle.exists() or not expected.exists():
        subprocess.run([sys.executable, str(HERE / 'inputs.py'), shape, str(size),
                        str(puzzle), str(expected)], check=True)
    return puzzle, expected


# The peak is taken by GNU time, a small process: a child forked from this
# one would start its count at this process's own resident set (Linux keeps
# the high-water mark across exec), which the large expected outputs swell.
TIME = '/usr/bin/time'


def run_once(kalo, puzzle, workdir, out_path, err_path):
    peak_path = workdir / 'run.peak'
    with open(out_path, 'wb') as out, open(err_path, 'wb') as err, \
            open(os.devnull, 'rb') as null:
        start = time.perf_counter()
        status = subprocess.run([TIME, '-f', '%M', '-o', str(peak_path), kalo, str(puzzle)],
                                stdin=null, stdout=out, stderr=err).returncode
        seconds = time.perf_counter() - start
    peak_kb = int(peak_path.read_text().split()[-1])
    return status, seconds, peak_kb * 1024


def same_file(path, data_parts):
    with open(path, 'rb') as f:
        for part in data_parts:
            if f.read(len(part)) != part:
                return False
        return f.read(1) == b''


def check(kalo, puzzle, expected, out_path, err_path, status):
    if status != 0:
        tail = Path(err_path).read_bytes()[-200:].decode(errors='replace')
        raise SystemExit(f'measure: {kalo} ends {puzzle.name} with status {status}: {tail}')
    if not same_file(out_path, [expected.read_bytes()]):
        raise SystemExit(f'measure: {kalo} writes a different standard output for {puzzle.name}')
    echo = [b'KALO 0.91\nParsing...\n', puzzle.read_bytes(), b'Thinking...\n']
    if not same_file(err_path, echo):
        raise SystemExit(f'measure: {kalo} writes a different error stream for {puzzle.name}')


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    kalo, workdir, out_tsv = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    programs = [kalo] + sys.argv[4:5]
    runs = int(os.environ.get('BENCH_SCALING_RUNS', '3'))
    workdir.mkdir(parents=True, exist_ok=True)
    lines = []
    for name, shape, size in CASES:
        puzzle, expected = make_input(workdir, shape, size)
        n = min(runs, 2) if size >= 64 * MB else runs
        seconds = {p: [] for p in programs}
        peak = {p: 0 for p in programs}
        for _ in range(n):
            for p in programs:
                out_path, err_path = workdir / 'run.out', workdir / 'run.err'
                status, t, rss = run_once(p, puzzle, workdir, out_path, err_path)
                check(p, puzzle, expected, out_path, err_path, status)
                seconds[p].append(t)
                peak[p] = max(peak[p], rss)
        fields = [name, shape, str(puzzle.stat().st_size), str(n)]
        for p in programs:
            fields += [f'{statistics.median(seconds[p]):.4f}', str(peak[p])]
        lines.append('\t'.join(fields))
        print(f'bench: scaling: {name}: ' + ', '.join(
            f'{statistics.median(seconds[p]):.3f} s, {peak[p] / MB:.0f} MB' for p in programs),
            file=sys.stderr)
        for f in (workdir / 'run.out', workdir / 'run.err', workdir / 'run.peak'):
            f.unlink(missing_ok=True)
    out_tsv.write_text('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
