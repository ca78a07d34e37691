"""KALO's solution reports read and written the plain way, for Python and
the shell: the same reader and writer as reports.h, from the same texts,
those of src/solve/report_format.h, read from that file.  Held to the
program's own output by tests/python/test_reports.py, which reads every
end-to-end case back to its bytes.  A text that is no run's output raises
ReportError, which says where and why.

As a command, for the shell scripts:
    reports.py text NAME                            one of the texts, as it is
    reports.py report NUMBER LETTERS DIGITS COND... one report (LETTERS[i] has DIGITS[i])
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FORMAT = os.path.join(ROOT, "src", "solve", "report_format.h")

NAMES = ("report_heading", "report_heading_end", "item_equals", "item_end", "assignment_end", "report_end",
         "closing_found", "closing_none", "closing_limit")


class ReportError(ValueError):
    pass


def _unescape(literal):
    escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"'}
    out = re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), "\0"), literal)
    if "\0" in out:
        raise ReportError(f"{FORMAT}: an escape this reader does not know in \"{literal}\"")
    return out.encode("latin-1")


def read_texts(path=FORMAT):
    """The texts of the report, by name, as bytes."""
    with open(path, encoding="latin-1") as f:
        source = f.read()
    found = dict(re.findall(r'inline constexpr std::string_view (\w+) = "((?:[^"\\]|\\.)*)";', source))
    missing = [name for name in NAMES if name not in found]
    if missing:
        raise ReportError(f"{path}: no text {', '.join(missing)}")
    return {name: _unescape(found[name]) for name in NAMES}


TEXTS = read_texts()
CLOSINGS = (TEXTS["closing_found"], TEXTS["closing_none"], TEXTS["closing_limit"])


def _bytes(x):
    return x.encode("latin-1") if isinstance(x, str) else bytes(x)


def heading(number):
    """b"Solution N:" and its line end."""
    return TEXTS["report_heading"] + str(number).encode() + TEXTS["report_heading_end"]


def report(number, letters, digits, conditions):
    """The report numbered `number` in which letters[i] has digits[i] (in
    any order: the report lists them by digit), with the printouts of the
    conditions (without line ends)."""
    letters = _bytes(letters)
    digits = [int(d) for d in (digits.decode() if isinstance(digits, bytes) else digits)]
    items = sorted(zip(digits, letters))
    s = heading(number)
    for digit, letter in items:
        s += bytes([letter]) + TEXTS["item_equals"] + str(digit).encode() + TEXTS["item_end"]
    if items:
        s += TEXTS["assignment_end"]
    for c in conditions:
        s += _bytes(c) + b"\n"
    return s + TEXTS["report_end"]


class Report:
    def __init__(self, number, letters, digits, conditions, at, end):
        self.number = number
        self.letters = letters          # bytes, in the report's order (ascending digits)
        self.digits = digits            # ints, the digit of each letter
        self.conditions = conditions    # bytes, without line ends
        self.at = at                    # where its heading starts
        self.end = end                  # just past its empty line

    def assignment(self):
        """{letter: digit} in the report's order, each letter a one-byte str."""
        return {chr(l): d for l, d in zip(self.letters, self.digits)}

    def text(self):
        return report(self.number, self.letters, self.digits, self.conditions)


def _is_letter(b):
    return 65 <= b <= 90 or 97 <= b <= 122 or 128 <= b <= 254


def _shown(text, at):
    part = text[at:at + 24]
    return repr(part) + ("..." if at + 24 < len(text) else "")


def read_report(text, at):
    """The report whose heading starts at `at`; ReportError when there is none."""
    def wrong(where, what):
        raise ReportError(f"byte {where}, in the report at byte {at}: {what}, found {_shown(text, where)}")
    t = TEXTS
    p = at
    if not text.startswith(t["report_heading"], p):
        wrong(p, "no heading")
    p += len(t["report_heading"])
    m = re.compile(rb"[1-9][0-9]{0,18}").match(text, p)
    if m is None or not text.startswith(t["report_heading_end"], m.end()):
        wrong(p, "no solution number (1 or more, no leading 0) and heading end")
    number = int(m.group())
    p = m.end() + len(t["report_heading_end"])
    letters, digits = b"", []
    while p < len(text) and _is_letter(text[p]):
        item_at = p
        letter = text[p:p + 1]
        q = p + 1
        if not (text.startswith(t["item_equals"], q) and text[q + len(t["item_equals"]):][:1].isdigit()
                and text.startswith(t["item_end"], q + len(t["item_equals"]) + 1)):
            wrong(item_at, "no item")
        digit = text[q + len(t["item_equals"])] - 0x30
        if digits and digit <= digits[-1]:
            wrong(item_at, "a digit not above the one before it")
        if letter in letters:
            wrong(item_at, "a letter that the line has already")
        letters += letter
        digits.append(digit)
        p = q + len(t["item_equals"]) + 1 + len(t["item_end"])
    if letters:
        if not text.startswith(t["assignment_end"], p):
            wrong(p, "no end of the assignment line")
        p += len(t["assignment_end"])
    conditions = []
    while not text.startswith(t["report_end"], p):
        eol = text.find(b"\n", p)
        if eol < 0:
            wrong(p, "a report cut off")
        if eol == p or not (text[p:p + 1].isdigit() or text[p:p + 1] in (b"(", b"-")):
            wrong(p, "no condition in digits")
        conditions.append(text[p:eol])
        p = eol + 1
    if not conditions:
        wrong(p, "a report without a condition")
    return Report(number, letters, digits, conditions, at, p + len(t["report_end"]))


class Reports:
    def __init__(self):
        self.reports = []
        self.closing = b""   # the closing line, line end included; empty when none came
        self.end = 0         # where the last whole report ends

    def text(self):
        return b"".join(r.text() for r in self.reports) + self.closing


def read_reports(text, first=1):
    """A run's standard output (bytes): whole reports, numbered on from
    `first`, and at most a closing line after them."""
    got = Reports()
    p = 0
    while p < len(text) and text.startswith(TEXTS["report_heading"], p):
        r = read_report(text, p)
        want = first + len(got.reports)
        if r.number != want:
            raise ReportError(f"byte {p}: report {r.number} where {want} should come")
        got.reports.append(r)
        p = got.end = r.end
    rest = text[p:]
    if rest in CLOSINGS:
        got.closing = rest
    elif rest:
        raise ReportError(f"byte {p}: neither a report nor a closing line: {_shown(text, p)}")
    return got


def main(argv):
    if len(argv) == 2 and argv[0] == "text" and argv[1] in TEXTS:
        sys.stdout.buffer.write(TEXTS[argv[1]])
    elif len(argv) >= 4 and argv[0] == "report":
        sys.stdout.buffer.write(report(int(argv[1]), argv[2], argv[3], argv[4:]))
    else:
        print(__doc__.split("As a command, for the shell scripts:\n")[1], end="", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
