"""The C interface of libkalo (kalo.h), as ctypes sees it: the library,
found by its SONAME or at the path in KALO_LIBRARY, and the prototype of
every call the module makes.

ctypes gives up the GIL for the length of each call into the library (the
library is a CDLL, not a PyDLL), and a callback takes it back while Python
runs in it: so a solve holds the GIL only inside its callbacks.
"""
import ctypes
import os

SONAME = "libkalo.so.0"

# The callbacks' types, as kalo.h declares them.  Bytes and letters come as
# addresses, read with ctypes.string_at for exactly their length.
WRITE_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
SOLUTION_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int)
POLL_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)

# Every call of kalo.h: its result and its arguments.  tests/python holds
# this table to the header.
_handle = ctypes.c_void_p
PROTOTYPES = {
    "kalo_new": (_handle, []),
    "kalo_free": (None, [_handle]),
    "kalo_set_output": (None, [_handle, WRITE_FN, WRITE_FN, ctypes.c_void_p]),
    "kalo_set_solution": (None, [_handle, SOLUTION_FN, ctypes.c_void_p]),
    "kalo_set_poll": (None, [_handle, POLL_FN, ctypes.c_void_p]),
    "kalo_set_threads": (None, [_handle, ctypes.c_int]),
    "kalo_set_limit": (None, [_handle, ctypes.c_ulong]),
    "kalo_set_reports": (None, [_handle, ctypes.c_int]),
    "kalo_solve": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_size_t]),
    "kalo_solve_file": (ctypes.c_int, [_handle, ctypes.c_char_p]),
    "kalo_stop": (None, [_handle]),
    "kalo_progress": (ctypes.c_int, [_handle, ctypes.c_char_p, ctypes.c_size_t]),
    "kalo_count": (ctypes.c_ulong, [_handle]),
    "kalo_version": (ctypes.c_char_p, []),
}


def load():
    """The library with every prototype set; ImportError when it cannot be
    loaded or lacks a call (a libkalo older than this module)."""
    path = os.environ.get("KALO_LIBRARY") or SONAME
    try:
        lib = ctypes.CDLL(path)
    except OSError as e:
        raise ImportError(
            f"kalo: cannot load {path} ({e}); install libkalo0, or set KALO_LIBRARY to the path of libkalo.so.0"
        ) from e
    for name, (result, arguments) in PROTOTYPES.items():
        try:
            function = getattr(lib, name)
        except AttributeError as e:
            raise ImportError(f"kalo: {path} has no {name}: a libkalo older than this module") from e
        function.restype = result
        function.argtypes = arguments
    return lib


lib = load()
