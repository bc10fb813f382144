# SPDX-License-Identifier: MIT
"""Answers about JSON text from the qor_json engine.

Every function takes the JSON text as ``str`` or as any object with the
buffer protocol that holds bytes (``bytes``, ``bytearray``, ``memoryview``,
``mmap.mmap``, a NumPy array of bytes), and parses all of it again; nothing
is kept between calls. The text is read where it lies, never copied: a
buffer through the view it exports, held for the call (so an ``mmap`` cannot
be closed meanwhile), a ``str`` through its UTF-8 form, which CPython keeps.
A ``str`` that is not valid UTF-8 is read with ``surrogateescape``, so text
decoded that way round-trips. Buffers are read whole, NUL bytes included;
one that is not C-contiguous or not made of single bytes is refused. Keys
may be of any of these kinds, independently of the text.

Functions that answer with text answer ``str`` for a ``str`` text and
``bytes`` for any other.

The parser is lenient and never fails: every text gets an answer, and only
:func:`validate` judges a text as a whole. Where the library answers a miss
in-band (an empty record, 0, -1), this module answers ``None``, so a miss is
never mistaken for a value.

Memory: every record the library returns is copied into a Python object and
released at once, exactly once. When the library runs out of memory,
functions that answer with text, :func:`count`, :func:`get_string` and
:func:`get_number` raise :class:`MemoryError`; the others give their miss
answer, and :func:`guard` reports the error.

Threads: any number of threads may call these functions at the same time.
For texts of 16 KiB and more the GIL is released during the call, so threads
answer in parallel; shorter calls keep it, since handing it over would cost
more than they take. The error state behind :func:`guard` belongs to the
calling thread.

The functions come from the compiled extension inside the package. Where it
is missing (a package of Python files beside a bare shared library), they
come from a ctypes binding of the shared library instead, found through
``QOR_JSON_LIBRARY`` (a path), else next to this package, else through the
system's search path. ``QOR_JSON_BACKEND=extension`` or ``ctypes`` forces
one of the two; :data:`backend` tells which one answers.
"""

import importlib as _importlib
import os as _os


def _choose_backend():
    """The module that answers, and its name."""
    forced = _os.environ.get("QOR_JSON_BACKEND", "")
    if forced not in ("", "extension", "ctypes"):
        raise ImportError(f"QOR_JSON_BACKEND={forced}: expected 'extension' or 'ctypes'")
    if forced != "ctypes":
        try:
            return _importlib.import_module(f"{__name__}._extension"), "extension"
        except ModuleNotFoundError as missing:
            # Only a missing extension falls back: one that is there but
            # fails to load says why.
            if forced or missing.name != f"{__name__}._extension":
                raise
    return _importlib.import_module(f"{__name__}._ctypes_backend"), "ctypes"


#: Which binding answers: "extension" or "ctypes".
_implementation, backend = _choose_backend()

validate = _implementation.validate
stringify = _implementation.stringify
type_of = _implementation.type_of
count = _implementation.count
array_len = _implementation.array_len
object_len = _implementation.object_len
has_key = _implementation.has_key
get = _implementation.get
get_string = _implementation.get_string
get_number = _implementation.get_number
get_bool = _implementation.get_bool
array_get = _implementation.array_get


class QorError(Exception):
    """An error that the library recorded during a guarded call."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


class guard:
    """Brackets calls as one guarded call on this thread: ``with qor_json.guard(): ...``

    On entry the thread's error state is cleared; on a normal exit, if the
    library recorded an error meanwhile, :class:`QorError` is raised with its
    message. An exception raised inside the block passes through unchanged.
    Guards do not nest: the state is one per thread.
    """

    def __enter__(self):
        _implementation._guard_begin()

    def __exit__(self, kind, value, traceback):
        _implementation._guard_end()
        if kind is None:
            message = _implementation._recorded_error()
            if message is not None:
                raise QorError(message)
        return False


__all__ = [
    "QorError",
    "array_get",
    "array_len",
    "backend",
    "count",
    "get",
    "get_bool",
    "get_number",
    "get_string",
    "guard",
    "has_key",
    "object_len",
    "stringify",
    "type_of",
    "validate",
]
