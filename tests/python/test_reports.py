"""The tests' reader and writer of reports for Python and the shell
(tests/support/reports.py) held to the program: every end-to-end case's
standard output reads back to its own bytes, and a text that is no run's
output is told with where, not taken for reports."""
import os
import subprocess
import sys

import pytest

import reports

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CASES = os.path.join(ROOT, "tests", "cases")


def case_outputs():
    """The standard output of every case that runs a search (not --help or
    --version)."""
    for folder, _, files in sorted(os.walk(CASES)):
        if "stdout" not in files:
            continue
        args = os.path.join(folder, "args")
        if os.path.exists(args) and open(args, "rb").read().startswith(b"--"):
            continue
        yield os.path.relpath(folder, CASES), open(os.path.join(folder, "stdout"), "rb").read()


def test_every_case_reads_back_to_its_own_bytes():
    with_reports = 0
    for name, out in case_outputs():
        got = reports.read_reports(out)
        assert got.text() == out, name
        with_reports += 1 if got.reports else 0
    assert with_reports > 10


def test_a_case_reads_as_its_solutions():
    out = open(os.path.join(CASES, "examples", "send_more_money_nonzero", "stdout"), "rb").read()
    got = reports.read_reports(out)
    assert [r.assignment() for r in got.reports] == [
        {"O": 0, "M": 1, "Y": 2, "E": 5, "N": 6, "D": 7, "R": 8, "S": 9}]
    assert got.reports[0].conditions[1:] == [b"9 > 0", b"1 > 0"]
    assert got.closing == reports.TEXTS["closing_found"]


GOOD = reports.report(1, "BA", "21", ["(1+2) = 3"]) + reports.report(2, "AB", "40", ["(4+0) = 4"])
T = reports.TEXTS


@pytest.mark.parametrize("text, said", [
    (b"Solutoin 1:\n1 = 1\n\n", "neither a report nor a closing line"),
    (reports.heading(0) + b"1 = 1\n\n", "no solution number"),
    (T["report_heading"] + b"01" + T["report_heading_end"] + b"1 = 1\n\n", "no solution number"),
    (reports.heading(1) + b"A" + T["item_equals"] + b"\n1 = 1\n\n", "no item"),
    (reports.heading(1) + b"B" + T["item_equals"] + b"3" + T["item_end"] + b"A" + T["item_equals"] + b"2"
     + T["item_end"] + T["assignment_end"] + b"2 = 2\n\n", "not above"),
    (reports.heading(1) + T["report_end"], "without a condition"),
    (reports.report(1, "A", "2", ["A = 2"]), "no condition in digits"),
    (GOOD[:-5], "cut off"),
    (reports.report(2, "A", "1", ["1 = 1"]), "report 2 where 1 should come"),
    (GOOD + T["closing_found"] + b"x", "neither"),
])
def test_a_text_that_is_no_runs_output_is_told_where(text, said):
    with pytest.raises(reports.ReportError, match=said):
        reports.read_reports(text)


def test_every_prefix_is_read_or_told():
    out = open(os.path.join(CASES, "examples", "two_two_four", "stdout"), "rb").read()
    whole = 0
    for n in range(len(out) + 1):
        try:
            got = reports.read_reports(out[:n])
        except reports.ReportError:
            continue
        assert got.text() == out[:n]
        whole += 1
    assert whole == len(reports.read_reports(out).reports) + 2  # the empty text, each report's end, the closing


def test_the_command_writes_what_the_module_does():
    def command(*args):
        return subprocess.run([sys.executable, reports.__file__, *args], check=True, capture_output=True).stdout
    assert command("report", "3", "AZm", "109", "1 = 1", "9 > 8") == reports.report(3, "AZm", "109", ["1 = 1", "9 > 8"])
    assert command("text", "closing_none") == reports.TEXTS["closing_none"]
