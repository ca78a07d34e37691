"""The module kalo: its answers against KALO's own reports and a brute force,
its errors, the Run class and its streams, callbacks, progress and stop,
and solves on several threads at once."""
import ctypes
import io
import itertools
import os
import re
import signal
import threading

import pytest
from hypothesis import given, settings, strategies as st

import kalo
import reports
from kalo import _capi

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(ROOT, "examples")
CASES = os.path.join(ROOT, "tests", "cases", "examples")
LONG = os.path.join(ROOT, "bench", "threads", "ninety_nine.txt")  # some seconds on one thread
WAIT = 120  # seconds before a wait counts as a hang


def read(path):
    with open(path, "rb") as f:
        return f.read()


def reported(out):
    """The solutions of KALO's report text, each as a dict in the report's
    order (ascending digits)."""
    return [r.assignment() for r in reports.read_reports(out).reports]


def with_reports(puzzle, **settings):
    out, err = io.BytesIO(), io.BytesIO()
    with kalo.Run(out=out, err=err, **settings) as run:
        try:
            run.solve(puzzle)
        except kalo.Error:
            pass
    return out.getvalue(), err.getvalue()


# ---- The three functions ----------------------------------------------------

EXAMPLE_NAMES = ["send_more_money_nonzero", "many_solutions", "no_solution", "divide_by_zero", "two_two_four",
                 "wrapping", "constants"]


@pytest.mark.parametrize("name", EXAMPLE_NAMES)
@pytest.mark.parametrize("threads", [1, 4])
def test_functions_agree_with_the_reports(name, threads):
    text = read(os.path.join(EXAMPLES, name + ".txt"))
    want = reported(read(os.path.join(CASES, name, "stdout")))
    assert kalo.solve(text, threads=threads) == want
    assert [list(s.items()) for s in kalo.solve(text)] == [list(s.items()) for s in want]  # the report's order
    assert kalo.count(text, threads=threads) == len(want)
    assert kalo.unique(text, threads=threads) == (want[0] if len(want) == 1 else None)


@pytest.mark.parametrize("limit", [1, 2, 31, 32, 33, 1000])
def test_count_stops_at_the_limit(limit):
    assert kalo.count("A+B=C", limit=limit) == min(limit, 32)
    assert kalo.count("A+B=A+B+1", limit=limit) == 0


@pytest.mark.parametrize("limit", [0, -1])
def test_a_limit_below_one_is_refused(limit):
    with pytest.raises(ValueError):
        kalo.count("A+B=C", limit=limit)


def test_unique_stops_at_the_second_solution():
    seen = []
    with kalo.Run(reports=False, limit=2, on_solution=lambda n, s: seen.append(n)) as run:
        assert run.solve("ABCDEFGHIJ=ABCDEFGHIJ") == 2
    assert seen == [1, 2]
    assert kalo.unique("ABCDEFGHIJ=ABCDEFGHIJ") is None


def test_letters_are_bytes_and_their_characters():
    # 0xE9 is a letter; a str puzzle gives each character one byte.
    from_bytes = kalo.solve(b"\xe9\xe9=11*\xe9 \xe9>7")
    from_str = kalo.solve("éé=11*é é>7")
    assert from_bytes == from_str == [{"é": 8}, {"é": 9}]
    assert [ord(letter) for letter in from_bytes[0]] == [0xE9]
    out, _ = with_reports(b"\xe9\xe9=11*\xe9 \xe9>7")
    assert reported(out) == from_bytes
    with pytest.raises(ValueError):
        kalo.solve("ΩΩ=11*Ω")  # U+03A9 is no byte


@pytest.mark.parametrize(
    "puzzle, message, status",
    [
        ("A+B=", "Parsing error.", 2),
        ("", "Parsing error.", 2),
        ("A,B", "Error: illegal character.", 1),
        ("ABCDEFGHIJK=1", "Error: over 10 variables.", 1),
        ("A" * 1025 + "=1", "Error: number word too long.", 1),
    ],
)
def test_errors_carry_the_message_and_status(puzzle, message, status):
    for call in (kalo.solve, kalo.count, kalo.unique, lambda p: kalo.Run().solve(p)):
        with pytest.raises(kalo.Error) as caught:
            call(puzzle)
        assert (caught.value.message, caught.value.status) == (message, status)
        assert str(caught.value) == message
        assert not isinstance(caught.value, kalo.Stopped)


def test_a_missing_file_is_an_error():
    with kalo.Run() as run:
        with pytest.raises(kalo.Error) as caught:
            run.solve_file("/nonexistent/puzzle")
        assert (caught.value.message, caught.value.status) == ("File error: cannot open input file.", 1)
        assert run.solve_file(os.path.join(EXAMPLES, "many_solutions.txt")) == 32  # and goes on


# ---- Against a brute force ------------------------------------------------------

LETTERS = "ABCDE"


def words(draw_letters):
    return st.text(alphabet=draw_letters, min_size=1, max_size=3)


@st.composite
def puzzles(draw):
    """A few conditions over up to five letters: sums, differences and
    products of words, compared by any relation; small enough that no value
    wraps."""
    relations = ["=", "<", ">", "<=", ">=", "<>"]
    conditions = []
    for _ in range(draw(st.integers(1, 3))):
        terms = draw(st.lists(words(LETTERS + "0123456789"), min_size=1, max_size=3))
        ops = draw(st.lists(st.sampled_from("+-*"), min_size=len(terms) - 1, max_size=len(terms) - 1))
        left = terms[0] + "".join(o + t for o, t in zip(ops, terms[1:]))
        right = draw(words(LETTERS + "0123456789"))
        conditions.append(left + draw(st.sampled_from(relations)) + right)
    return " ".join(conditions)


def brute_force(puzzle):
    """Every solution as a sorted tuple of (letter, digit)."""
    letters = sorted({c for c in puzzle if c.isalpha()})
    found = []
    for digits in itertools.permutations(range(10), len(letters)):
        value = dict(zip(letters, digits))
        text = re.sub("[A-Z0-9]+", lambda m: str(int("".join(str(value.get(c, c)) for c in m.group()))), puzzle)
        text = text.replace("<>", "!=").replace("=", "==").replace("<==", "<=").replace(">==", ">=").replace("!==", "!=")
        if all(eval(c) for c in text.split(" ")):
            found.append(tuple(sorted(value.items())))
    return sorted(found)


@settings(max_examples=60, deadline=None, database=None)
@given(puzzles())
def test_solutions_are_those_of_a_brute_force(puzzle):
    want = brute_force(puzzle)
    got = sorted(tuple(sorted(s.items())) for s in kalo.solve(puzzle))
    assert got == want
    assert kalo.count(puzzle) == len(want)
    assert kalo.count(puzzle, limit=2) == min(2, len(want))
    u = kalo.unique(puzzle)
    assert (None if u is None else tuple(sorted(u.items()))) == (want[0] if len(want) == 1 else None)


# ---- Run --------------------------------------------------------------------------


@pytest.mark.parametrize("threads", [1, 0])
def test_run_streams_are_the_programs_bytes(threads):
    for name in EXAMPLE_NAMES:
        path = os.path.join(EXAMPLES, name + ".txt")
        out, err = io.BytesIO(), io.BytesIO()
        told = []
        with kalo.Run(out=out, err=err.write, threads=threads, on_solution=lambda n, s: told.append(n)) as run:
            count = run.solve_file(path)
            assert count == run.count == len(told)
        assert out.getvalue() == read(os.path.join(CASES, name, "stdout")), name
        assert err.getvalue() == read(os.path.join(CASES, name, "stderr")), name
        assert told == list(range(1, count + 1))


def test_a_stream_must_be_a_function_or_a_file():
    with pytest.raises(TypeError):
        kalo.Run(out=42).solve("A=1")


def test_limit_and_no_reports():
    full, full_err = with_reports("A+B=C")
    out, _ = with_reports("A+B=C", limit=3)
    cut = full[: reports.read_reports(full).reports[3].at]
    assert out == cut + reports.TEXTS["closing_limit"]
    out, err = with_reports("A+B=C", reports=False)
    assert out == reports.TEXTS["closing_found"]
    assert err == b""  # a counter is called only for a message
    assert full_err.startswith(b"KALO 0.91\n")
    assert with_reports("A+B=", reports=False) == (b"", b"Parsing error.\n")


def test_stop_from_the_callback_raises_stopped():
    with kalo.Run() as run:

        def on_solution(number, solution):
            if number == 3:
                run.stop()

        run.on_solution = on_solution
        with pytest.raises(kalo.Stopped) as caught:
            run.solve("A+B=C")
        assert (caught.value.message, caught.value.status) == ("Yes.", 2)
        assert run.count == 3
        run.on_solution = None
        assert run.solve("A+B=C") == 32  # the stop is not left over


class Planted(Exception):
    pass


@pytest.mark.parametrize("where", ["on_solution", "out", "err"])
def test_an_exception_in_a_callback_stops_the_search_and_is_raised(where):
    calls = []

    def fail(*args):
        calls.append(args)
        raise Planted(where)

    with kalo.Run(**{where: fail}) as run:
        with pytest.raises(Planted):
            run.solve("ABCDEFGHIJ=ABCDEFGHIJ")
        assert run.count < 3628800
        assert len(calls) == 1  # none of the run's callbacks after the one that raised
        setattr(run, where, None)
        assert run.solve("A+B=C") == 32


def test_progress_from_the_callback_and_outside():
    texts = []
    with kalo.Run() as run:
        run.on_solution = lambda n, s: texts.append(run.progress())
        assert run.progress() == ""
        run.solve("P+Q=R P>5 Q>R-P-1")
        assert run.progress() == ""
    assert texts and all(re.fullmatch(r"Progress: [0-9]{3}/987", t) for t in texts)


def test_one_solve_at_a_time_on_a_run():
    with kalo.Run() as run:
        inner = []

        def on_solution(number, solution):
            for call in (lambda: run.solve("A=1"), run.close):
                try:
                    call()
                except RuntimeError as e:
                    inner.append(str(e))

        run.on_solution = on_solution
        run.limit = 1
        assert run.solve("A+B=C") == 1
    assert len(inner) == 2
    with pytest.raises(ValueError):
        run.solve("A=1")  # closed


def test_settings_take_effect_at_the_next_solve():
    with kalo.Run(reports=False) as run:

        def on_solution(number, solution):
            run.limit = 1
            run.threads = 4

        run.on_solution = on_solution
        assert run.solve("A+B=C") == 32
        assert run.solve("A+B=C") == 1


# ---- Threads --------------------------------------------------------------------------


def test_two_threads_solve_at_once():
    # One solve is held in its first callback until the other, on the main
    # thread, has solved a puzzle to its end.
    held = threading.Event()
    release = threading.Event()
    result = {}

    def on_solution(number, solution):
        if number == 1:
            held.set()
            assert release.wait(WAIT), "the other solve never ended"

    def first():
        try:
            result["first"] = kalo.Run(on_solution=on_solution, reports=False).solve("A+B=C")
        except BaseException as e:
            result["first"] = e

    t = threading.Thread(target=first)
    t.start()
    assert held.wait(WAIT), "the first solve never reached its callback"
    assert kalo.count("SEND+MORE=MONEY") == 25  # while the first is still in its callback
    assert t.is_alive()
    release.set()
    t.join(WAIT)
    assert result["first"] == 32


def test_a_solve_gives_up_the_gil():
    # While another thread solves a puzzle of some seconds with no callback
    # into Python, this one runs: it sees the search's progress and stops it.
    # A solve that kept the GIL would run to its end first.
    run = kalo.Run()
    result = {}

    def solver():
        try:
            result["count"] = run.solve_file(LONG)
        except BaseException as e:
            result["error"] = e

    t = threading.Thread(target=solver)
    t.start()
    seen = ""
    while t.is_alive() and not seen:
        seen = run.progress()
    run.stop()
    t.join(WAIT)
    assert seen, "no progress while the other thread solved: the solve held the GIL"
    assert isinstance(result.get("error"), kalo.Stopped), result


def interrupt_main_soon(started):
    """SIGINT to the main thread once `started` is set."""

    def send():
        started.wait(WAIT)
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    threading.Thread(target=send, daemon=True).start()


def test_ctrl_c_stops_a_solve_with_callbacks():
    started = threading.Event()
    interrupt_main_soon(started)
    with kalo.Run(reports=False, on_solution=lambda n, s: started.set()) as run:
        with pytest.raises(KeyboardInterrupt):
            run.solve("ABCDEFGHIJ=ABCDEFGHIJ")
        assert run.count < 3628800


def test_ctrl_c_stops_a_solve_without_callbacks():
    # Only the walk's polls run Python: the signal is seen at one of them.
    started = threading.Event()
    interrupt_main_soon(started)
    with kalo.Run() as run:
        def watch():
            while not run.progress():
                pass
            started.set()  # the search runs

        threading.Thread(target=watch, daemon=True).start()
        with pytest.raises(KeyboardInterrupt):
            run.solve_file(LONG)


# ---- The binding ----------------------------------------------------------------------


def header_prototypes():
    """kalo.h's calls: name -> (result, [argument types]), as C spells them."""
    text = read(os.path.join(ROOT, "include", "kalo.h")).decode()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"^\s*#.*$", "", text, flags=re.M)
    found = {}
    for result, name, args in re.findall(r"KALO_API\s+([^;(]*?)(kalo_\w+)\(([^)]*)\);", text, flags=re.S):
        types = [] if args.strip() == "void" else [re.sub(r"\s*\b\w+$", "", a.strip()) for a in args.split(",")]
        found[name] = (" ".join(result.split()), [" ".join(t.split()) for t in types])
    return found


C_TYPES = {
    "void": None,
    "int": ctypes.c_int,
    "unsigned long": ctypes.c_ulong,
    "size_t": ctypes.c_size_t,
    "kalo_run *": ctypes.c_void_p,
    "const kalo_run *": ctypes.c_void_p,
    "const char *": ctypes.c_char_p,
    "char *": ctypes.c_char_p,
    "void *": ctypes.c_void_p,
    "kalo_write_fn": _capi.WRITE_FN,
    "kalo_solution_fn": _capi.SOLUTION_FN,
    "kalo_poll_fn": _capi.POLL_FN,
}


def test_the_prototypes_are_the_headers():
    header = header_prototypes()
    assert sorted(header) == sorted(_capi.PROTOTYPES)
    for name, (result, args) in header.items():
        assert _capi.PROTOTYPES[name][:2] == (C_TYPES[result], [C_TYPES[a] for a in args]), name


def test_the_calls_that_wait_give_up_the_gil():
    # A solve and a wait for the progress text must not hold other threads
    # up (see test_a_solve_gives_up_the_gil); the calls that keep the GIL
    # only set or read a field.
    waits = {name for name, (_, _, takes_long) in _capi.PROTOTYPES.items() if takes_long}
    assert {"kalo_solve", "kalo_solve_file", "kalo_progress"} <= waits
    assert not waits & {"kalo_stop", "kalo_count", "kalo_set_limit"}
