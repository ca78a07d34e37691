"""The C interface of libkalo (kalo.h), as ctypes sees it: the library,
found by its SONAME or at the path in KALO_LIBRARY, and the prototype of
every call the module makes.

ctypes gives up the GIL for the length of each solve (called through a
CDLL, not a PyDLL), and a callback takes it back while Python runs in it:
so a solve holds the GIL only inside its callbacks.
"""
import ctypes
import os

SONAME = "libkalo.so.0"

# The callbacks' types, as kalo.h declares them.  Bytes and letters come as
# addresses, read with ctypes.string_at for exactly their length.
WRITE_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
SOLUTION_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int)
POLL_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)

# Every call of kalo.h: its result, its arguments, and whether it may take
# long.  Those that may (a solve, a wait for the progress, the handle's own
# memory) give up the GIL while they run; the others only set or read a
# field, and keep it: giving it up and taking it back costs more than they
# do, and threads that solve many small puzzles would wait on each other
# for it.  tests/python holds this table to the header.
_handle = ctypes.c_void_p
PROTOTYPES = {
    "kalo_new": (_handle, [], True),
    "kalo_free": (None, [_handle], True),
    "kalo_set_output": (None, [_handle, WRITE_FN, WRITE_FN, ctypes.c_void_p], False),
    "kalo_set_solution": (None, [_handle, SOLUTION_FN, ctypes.c_void_p], False),
    "kalo_set_poll": (None, [_handle, POLL_FN, ctypes.c_void_p], False),
    "kalo_set_threads": (None, [_handle, ctypes.c_int], False),
    "kalo_set_limit": (None, [_handle, ctypes.c_ulong], False),
    "kalo_set_reports": (None, [_handle, ctypes.c_int], False),
    "kalo_solve": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_size_t], True),
    "kalo_solve_file": (ctypes.c_int, [_handle, ctypes.c_char_p], True),
    "kalo_stop": (None, [_handle], False),
    "kalo_progress": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_size_t], True),
    "kalo_count": (ctypes.c_ulong, [_handle], False),
    "kalo_version": (ctypes.c_char_p, [], False),
}


class Library:
    """The calls of the library, as attributes with their prototypes."""


def load():
    """The library with every prototype set, its long calls through a CDLL
    (which gives up the GIL for each call) and the others through a PyDLL
    (which keeps it); ImportError when it cannot be loaded or lacks a call
    (a libkalo older than this module)."""
    path = os.environ.get("KALO_LIBRARY") or SONAME
    try:
        long_calls = ctypes.CDLL(path)
        short_calls = ctypes.PyDLL(path)
    except OSError as e:
        raise ImportError(
            f"kalo: cannot load {path} ({e}); install libkalo0, or set KALO_LIBRARY to the path of libkalo.so.0"
        ) from e
    lib = Library()
    for name, (result, arguments, takes_long) in PROTOTYPES.items():
        try:
            function = getattr(long_calls if takes_long else short_calls, name)
        except AttributeError as e:
            raise ImportError(f"kalo: {path} has no {name}: a libkalo older than this module") from e
        function.restype = result
        function.argtypes = arguments
        setattr(lib, name, function)
    return lib


lib = load()
