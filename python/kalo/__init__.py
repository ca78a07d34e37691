"""KALO from Python: solve digit puzzles of the cryptarithm kind
(SEND+MORE=MONEY S>0 M>0), count their solutions, and find out whether a
puzzle has exactly one.

    >>> import kalo
    >>> kalo.unique("SEND+MORE=MONEY S>0 M>0")
    {'O': 0, 'M': 1, 'Y': 2, 'E': 5, 'N': 6, 'D': 7, 'R': 8, 'S': 9}
    >>> kalo.count("A+B=C")
    32
    >>> kalo.count("A+B=C", limit=2)
    2

A puzzle is the text of a puzzle file: bytes as they stand, or a str whose
characters are each one byte (U+0000 to U+00FF, as Latin-1 encodes them).
A letter is a byte, so in a solution each letter is the one-character str
chr(byte): "A" for the byte 65, "é" (U+00E9) for the byte 0xE9; ord(letter)
gives the byte back.  A solution is a dict of letters to digits in the order
of KALO's report, ascending digits.

The module is a thin layer over libkalo (kalo.h, kalo(3)) through ctypes;
each solve gives up the GIL while it searches, so threads solve at once.
An error is a kalo.Error with KALO's message and exit status; a puzzle
with no solution is no error.
"""
import ctypes
import os
import signal
import threading

from . import _capi

__all__ = ["Error", "Stopped", "Run", "solve", "count", "unique", "version"]

_lib = _capi.lib
_main_thread = threading.main_thread().ident
# The handlers of SIGINT are read and set at every solve of the main thread:
# through _signal, the C module that signal wraps, without the wrapper's
# conversions to enums, which cost a small solve a fifth of its time.
try:
    import _signal as _signals
except ImportError:  # another Python than CPython
    _signals = signal
_SIGINT = int(signal.SIGINT)
_default_int_handler = signal.default_int_handler


class Error(Exception):
    """A solve that KALO ended with a message: `message` is its text
    ("Parsing error."), `status` the program's exit status (1 an input
    error, 2 a parsing error, exhausted memory or a stop, 3 an internal
    error)."""

    def __init__(self, message, status):
        super().__init__(message)
        self.message = message
        self.status = status

    def __repr__(self):
        return f"{type(self).__name__}({self.message!r}, {self.status})"


class Stopped(Error):
    """The search was stopped (Run.stop, or a callback's exception), as the
    user's abort stops the program: "Yes.", status 2."""


def version():
    """The library's version, "0.91"."""
    return _lib.kalo_version().decode("ascii")


def _puzzle_bytes(puzzle):
    if isinstance(puzzle, str):
        return puzzle.encode("latin-1")  # one byte a character; above U+00FF: UnicodeEncodeError
    return bytes(puzzle)


def _writer(target):
    """A stream's sink as a function of bytes: None, a function, or a binary
    file (anything with write)."""
    if target is None or callable(target):
        return target
    if hasattr(target, "write"):
        return target.write
    raise TypeError(f"a stream goes to None, a function of bytes or a binary file, not {type(target).__name__}")


class Run:
    """One solver, as kalo_run is: where its output goes, what it is told
    of each solution, how it searches; then as many solves as you like, one
    at a time.

    out, err: where standard output's bytes (the reports and the closing
        line) and the error stream's (banner, echo, messages) go: None
        drops them, else a function of bytes or a binary file
        (sys.stdout.buffer, io.BytesIO()).
    on_solution: called on the solving thread with each solution's number
        (1 for the first) and the solution, a dict of letters to digits,
        before its report is written.
    threads: the threads of the walk, 1 by default, 0 for every core; the
        reports and the callbacks come in the same order on any number.
    limit: the search ends after this many solutions (None: no limit),
        with the closing line "Stopped at the solution limit.".
    reports: False writes no report text: the solutions go to on_solution
        and into the count alone (out gets the closing line).

    The attributes may be changed between solves; a change takes effect at
    the next solve.  A callback that raises stops the search, and the
    solve raises that exception; none of the run's callbacks is called
    again in that solve.  Ctrl-C stops a solve on the main thread, which
    then raises KeyboardInterrupt: within 65536 nodes of a walk on one
    thread, else at its next callback (while it solves, the main thread's
    handler of SIGINT is the run's own, when it was Python's default).
    """

    def __init__(self, *, out=None, err=None, on_solution=None, threads=1, limit=None, reports=True):
        handle = _lib.kalo_new()
        if not handle:
            raise MemoryError("kalo_new: out of memory")
        self._handle = handle
        self._busy = threading.Lock()
        self._error = None  # what a callback raised, raised again by the solve
        self._tail = b""  # the end of the error stream: the message
        self._applied = None  # the settings the library has
        self.out = out
        self.err = err
        self.on_solution = on_solution
        self.threads = threads
        self.limit = limit
        self.reports = reports
        # The library's callbacks into this run, made once; they must live
        # as long as the handle.
        self._c_out = _capi.WRITE_FN(self._take_out)
        self._c_err = _capi.WRITE_FN(self._take_err)
        self._c_solution = _capi.SOLUTION_FN(self._take_solution)
        self._c_poll = _capi.POLL_FN(self._poll)
        _lib.kalo_set_poll(handle, self._c_poll, None)

    # ---- The callbacks: nothing may leave them but through _fail --------

    def _fail(self, error):
        if self._error is None:
            self._error = error
        _lib.kalo_stop(self._handle)

    # After a callback raised, the run's own functions are called no more.

    def _take_out(self, ctx, bytes_at, n):
        try:
            if self._error is None:
                self._out(ctypes.string_at(bytes_at, n))
        except BaseException as e:
            self._fail(e)

    def _take_err(self, ctx, bytes_at, n):
        try:
            data = ctypes.string_at(bytes_at, n)
            self._tail = (self._tail + data)[-512:]
            if self._err is not None and self._error is None:
                self._err(data)
        except BaseException as e:
            self._fail(e)

    def _take_solution(self, ctx, number, letters, digits, n):
        try:
            if self._error is None:
                solution = dict(zip(ctypes.string_at(letters, n).decode("latin-1"), ctypes.string_at(digits, n)))
                self._on_solution(number, solution)
        except BaseException as e:
            self._fail(e)

    def _poll(self, ctx):
        # Python runs here, every 65536 nodes of a walk on one thread, so that
        # Ctrl-C's handler runs (_interrupt) and stops it.
        return 0

    def _interrupt(self, signum, frame):
        # In place of Python's own handler of Ctrl-C while the main thread
        # solves: the KeyboardInterrupt that it raises at the first line of
        # a callback could not be caught there (ctypes only reports it), so
        # the search is stopped and the solve raises it once it returns.
        self._fail(KeyboardInterrupt())

    # ---- Solving --------------------------------------------------------

    def _solve(self, call):
        if self._handle is None:
            raise ValueError("the Run is closed")
        if not self._busy.acquire(blocking=False):
            raise RuntimeError("this Run is solving already: a Run solves one puzzle at a time")
        try:
            self._prepare()
            watch = threading.get_ident() == _main_thread and _signals.getsignal(_SIGINT) is _default_int_handler
            if watch:
                _signals.signal(_SIGINT, self._interrupt)
            try:
                status = call()
            finally:
                if watch:
                    _signals.signal(_SIGINT, _default_int_handler)
            error, self._error = self._error, None
            if error is not None:
                raise error
            if status != 0:
                lines = self._tail.rstrip(b"\n").rsplit(b"\n", 1)
                message = lines[-1].decode("latin-1")
                raise (Stopped if status == 2 and message == "Yes." else Error)(message, status)
            return self.count
        finally:
            self._error = None
            self._busy.release()

    def _prepare(self):
        threads = int(self.threads)
        limit = 0 if self.limit is None else int(self.limit)
        if threads < 0:
            raise ValueError("threads: 0 (every core) or more")
        if self.limit is not None and limit < 1:
            raise ValueError("limit: None or a number of solutions, 1 or more")
        self._out = _writer(self.out)
        self._err = _writer(self.err)
        self._on_solution = self.on_solution
        self._tail = b""
        # The library is told only what changed: each call gives up the GIL
        # and takes it back, which threads that solve many small puzzles
        # feel.
        applied = (self._out is not None, self._on_solution is not None, threads, limit, bool(self.reports))
        if applied == self._applied:
            return
        h = self._handle
        _lib.kalo_set_output(h, self._c_out if self._out is not None else _capi.WRITE_FN(), self._c_err, None)
        _lib.kalo_set_solution(h, self._c_solution if self._on_solution is not None else _capi.SOLUTION_FN(), None)
        _lib.kalo_set_threads(h, threads)
        _lib.kalo_set_limit(h, limit)
        _lib.kalo_set_reports(h, 1 if self.reports else 0)
        self._applied = applied

    def solve(self, puzzle):
        """Solves the puzzle file whose text is `puzzle` (bytes, or a str of
        characters up to U+00FF); returns the number of its solutions (up to
        the limit).  Raises Error for a puzzle that KALO refuses, Stopped
        when the search was stopped, and what a callback raised."""
        data = _puzzle_bytes(puzzle)
        return self._solve(lambda: _lib.kalo_solve(self._handle, data, len(data)))

    def solve_file(self, path):
        """The same for the puzzle file at `path`."""
        encoded = os.fsencode(path)
        return self._solve(lambda: _lib.kalo_solve_file(self._handle, encoded))

    @property
    def count(self):
        """The solutions of the last solve, however it ended (its end, the
        limit, a stop, an error); 0 before the first and during one."""
        return _lib.kalo_count(self._handle) if self._handle is not None else 0

    def stop(self):
        """From any thread or a callback: ends the search as the user's
        abort does; the solve raises Stopped.  Forgotten when no solve
        runs."""
        if self._handle is not None:
            _lib.kalo_stop(self._handle)

    def progress(self):
        """The progress text a key shows in the program ("Progress:
        62103/98765") at the search's current node; "" when no search runs.
        From another thread it waits for the walk's next look at its
        requests."""
        if self._handle is None:
            return ""
        buf = ctypes.create_string_buffer(64)
        n = _lib.kalo_progress(self._handle, buf, len(buf))
        return buf.raw[: min(n, len(buf) - 1)].decode("ascii")

    def close(self):
        """Gives the solver back; a closed Run solves no more."""
        if self._handle is not None:
            if not self._busy.acquire(blocking=False):
                raise RuntimeError("a Run cannot be closed while it solves")
            try:
                _lib.kalo_free(self._handle)
                self._handle = None
            finally:
                self._busy.release()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle is not None:
            _lib.kalo_free(handle)
            self._handle = None


# ---- The common questions ----------------------------------------------------


def solve(puzzle, *, threads=1):
    """Every solution of `puzzle`, in KALO's order, each a dict of letters
    to digits."""
    solutions = []
    with Run(reports=False, threads=threads, on_solution=lambda number, s: solutions.append(s)) as run:
        run.solve(puzzle)
    return solutions


def count(puzzle, limit=None, *, threads=1):
    """The number of solutions of `puzzle`, or `limit` when it has that many
    or more (the search then ends there)."""
    with Run(reports=False, threads=threads, limit=limit) as run:
        return run.solve(puzzle)


def unique(puzzle, *, threads=1):
    """The solution of `puzzle` when it has exactly one, else None; the
    search ends at a second solution."""
    found = []
    with Run(reports=False, threads=threads, limit=2, on_solution=lambda number, s: found.append(s)) as run:
        run.solve(puzzle)
    return found[0] if len(found) == 1 else None
