"""python3 -m kalo check against the library's own example, unique.c, on the
same puzzles: the same verdict for every line, and the one solution of a
puzzle with one as KALO's report gives it."""
import os
import subprocess
import sys

import pytest

from test_kalo import ROOT, reported, with_reports

PUZZLES = [
    b"SEND+MORE=MONEY S>0 M>0",
    b"A+B=C",
    b"A+B=A+B+1",
    b"A+",
    b"A,B",
    b"\xe9\xe9=11*\xe9 \xe9>8",
    b"",
    b"AB=BA A>B\r",
    b"ABC*DE=FGHIJ A>0 D>0 F>0",
    b"ABCDEFGHIJK=1",
]


@pytest.fixture(scope="module")
def unique(tmp_path_factory):
    """The installed example's program: the build's (KALO_UNIQUE), else
    compiled here against the build tree."""
    if os.environ.get("KALO_UNIQUE"):
        return os.environ["KALO_UNIQUE"]
    program = str(tmp_path_factory.mktemp("unique") / "unique")
    lib = os.path.dirname(os.environ["KALO_LIBRARY"])
    subprocess.run(["cc", "-o", program, os.path.join(ROOT, "examples", "api", "unique.c"),
                    "-I" + os.path.join(ROOT, "include"), "-L" + lib, "-lkalo", "-Wl,-rpath," + lib], check=True)
    return program


def check(args, stdin=None):
    return subprocess.run([sys.executable, "-m", "kalo", "check", *args], input=stdin, capture_output=True,
                          env=dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python")))


def test_check_agrees_with_the_librarys_example(unique, tmp_path):
    puzzles = tmp_path / "puzzles"
    puzzles.write_bytes(b"\n".join(PUZZLES))  # the last line without its line end
    ours = check([str(puzzles)])
    assert ours.returncode == 0, ours.stderr
    theirs = subprocess.run([unique], stdin=open(puzzles, "rb"), capture_output=True, check=True).stdout
    ours_lines = ours.stdout.split(b"\n")
    theirs_lines = theirs.split(b"\n")
    assert len(ours_lines) == len(theirs_lines) == len(PUZZLES) + 1
    for puzzle, line, their in zip(PUZZLES, ours_lines, theirs_lines):
        verdict, detail, echoed = line.split(b"\t", 2)
        assert echoed == puzzle
        words = their.split(b" ", 2)
        if words[0] == b"error":
            assert verdict == b"error " + words[1], puzzle
            assert detail and not detail.endswith(b"\n"), puzzle
        else:
            assert verdict == (b"2+" if words[0] == b"2" else words[0]), puzzle
            if verdict == b"1":
                out, _ = with_reports(puzzle)
                [solution] = reported(out)
                assert detail == b" ".join(k.encode("latin-1") + b"=%d" % v for k, v in solution.items())
            else:
                assert detail == b"", puzzle
    assert ours_lines[3] == b"error 2\tParsing error.\tA+"
    assert ours_lines[5] == b"1\t\xe9=9\t\xe9\xe9=11*\xe9 \xe9>8"


def test_check_reads_standard_input():
    got = check(["-"], stdin=b"A+B=C\nSEND+MORE=MONEY S>0 M>0\n")
    assert got.stdout == b"2+\t\tA+B=C\n1\tO=0 M=1 Y=2 E=5 N=6 D=7 R=8 S=9\tSEND+MORE=MONEY S>0 M>0\n"


def test_check_of_a_missing_file_fails_with_a_message():
    got = check(["/nonexistent/puzzles"])
    assert got.returncode == 1
    assert got.stdout == b""
    assert b"cannot open /nonexistent/puzzles" in got.stderr
