"""python3 -m kalo check FILE: the puzzle setter's batch check.

Reads puzzles from FILE ("-": standard input), one a line, and writes for
each a line of three fields parted by tabs: the verdict, its detail and the
puzzle as it was read.

    1        O=0 M=1 Y=2 E=5 N=6 D=7 R=8 S=9    SEND+MORE=MONEY S>0 M>0
    2+                                          A+B=C
    0                                           A+B=A+B+1
    error 2  Parsing error.                     A+

The verdict is the number of solutions, 0 or 1, or 2+ for two or more (the
search of each puzzle ends at its second solution); the detail is the
solution of a puzzle with one, as KALO's report lists it (ascending
digits), else empty.  A puzzle that KALO refuses has the verdict "error"
and its exit status, and KALO's message as the detail.  Letters and puzzles
are written as the bytes they were read as.
"""
import argparse
import sys

import kalo


def solution_text(solution):
    return b" ".join(letter.encode("latin-1") + b"=" + str(digit).encode() for letter, digit in solution.items())


def check_line(run, found, puzzle):
    """The output line for one puzzle (bytes, without its line end)."""
    found.clear()
    try:
        n = run.solve(puzzle)
    except kalo.Error as e:
        return b"error %d\t%s\t%s\n" % (e.status, e.message.encode("latin-1"), puzzle)
    verdict = b"2+" if n >= 2 else str(n).encode()
    detail = solution_text(found[0]) if n == 1 else b""
    return verdict + b"\t" + detail + b"\t" + puzzle + b"\n"


def check(lines, out):
    found = []
    with kalo.Run(reports=False, limit=2, on_solution=lambda number, solution: found.append(solution)) as run:
        for line in lines:
            out.write(check_line(run, found, line[:-1] if line.endswith(b"\n") else line))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m kalo", description="KALO from Python: the setter's tools.")
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("check", help="count the solutions of each puzzle of a file, one a line (0, 1 or 2+)")
    p.add_argument("file", help='the puzzles, one a line ("-": standard input)')
    args = parser.parse_args(argv)
    try:
        source = sys.stdin.buffer if args.file == "-" else open(args.file, "rb")
    except OSError as e:
        print(f"python3 -m kalo check: cannot open {args.file}: {e.strerror}", file=sys.stderr)
        return 1
    with source:
        check(source, sys.stdout.buffer)
    sys.stdout.buffer.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
