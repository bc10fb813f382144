# SPDX-License-Identifier: MIT
"""Answers about JSON text from the qor_json engine.

Every function takes the JSON text as ``str`` or as any object with the
buffer protocol that holds bytes (``bytes``, ``bytearray``, ``memoryview``,
``mmap.mmap``, a NumPy array of bytes), and parses it again; nothing is
kept between calls. The text is read where it lies, never copied: a buffer
through the view it exports, held for the call (so an ``mmap`` cannot be
closed meanwhile), a ``str`` through its UTF-8 form, which CPython keeps.
A ``str`` that is not valid UTF-8 is read with ``surrogateescape``, so text
decoded that way round-trips. Buffers are read whole, NUL bytes included;
one that is not C-contiguous or not made of single bytes is refused. Keys
may be of any of these kinds, independently of the text.

Functions that answer with text answer ``str`` for a ``str`` text and
``bytes`` for any other.

Two readings. By default a text is read leniently, as the library's exports
read the JSON its runtime writes: integers only (``1.5`` reads as 1),
literals known by their first letter, separators not examined, escapes
other than ``\\" \\\\ \\n \\r \\t`` standing for their second letter, keys
compared by their raw bytes. Every text gets an answer. When a text holds
something that standard JSON reads otherwise, the call warns with
:class:`LenientReadingWarning`. With ``strict=True`` (every function takes
it) a text is read as standard JSON (RFC 8259): a text that is not JSON
gets the function's miss (None; False for :func:`validate` and
:func:`has_key`), numbers come back as ``int`` of any size or ``float``,
strings decode fully and keys compare by their decoded value. Data from
elsewhere wants ``strict=True``.

A miss is ``None``, never an in-band value, so it is never mistaken for one.

Paths: every function that takes a key also takes a path in its place, a
tuple or list of steps: a ``str`` or bytes step is a key, an ``int`` step an
index into an array (and the member with its decimal key in an object, as a
JSON Pointer token is). :func:`parse_pointer` turns a JSON Pointer into a
path. :func:`pick` answers several paths from one read of a text;
:func:`columns` and :func:`read_lines` answer paths over JSON Lines, as
lists of Python values or a pandas DataFrame.

Memory: every record the library returns is copied into a Python object and
released at once, exactly once. When the library runs out of memory,
functions that answer with text, :func:`count`, :func:`get_string`,
:func:`get_number`, :func:`pick` and :func:`columns` raise
:class:`MemoryError`; the others give their miss answer, and :func:`guard`
reports the error.

Threads: any number of threads may call these functions at the same time.
For texts of 16 KiB and more the GIL is released during the call, so threads
answer in parallel; shorter calls keep it, since handing it over would cost
more than they take. :func:`columns` releases it for the whole batch and
can split it across threads of its own. The error state behind
:func:`guard` belongs to the calling thread.

The functions come from the compiled extension inside the package. Where it
is missing (a package of Python files beside a bare shared library), they
come from a ctypes binding of the shared library instead, found through
``QOR_JSON_LIBRARY`` (a path), else next to this package, else through the
system's search path; that binding reads leniently only (``strict=True``
raises NotImplementedError) and never warns. ``QOR_JSON_BACKEND=extension``
or ``ctypes`` forces one of the two; :data:`backend` tells which one
answers. docs/python.md in the project is the manual in depth.
"""

import importlib as _importlib
import mmap as _mmap
import os as _os
import sys as _sys
import warnings as _warnings

from . import _paths

# The extension is built for CPython 3.9 and later; an older interpreter (an
# installed package imported by the wrong python3) can still answer through
# the shared library.
_SUPPORTED = (3, 9)


class LenientReadingWarning(UserWarning):
    """A text read leniently holds something that standard JSON reads otherwise.

    A fraction or an exponent, a leading zero, -0, a number beyond 64 bits,
    a misspelt literal, an escape other than ``\\" \\\\ \\/ \\n \\r \\t``, a
    raw control byte or bytes that are not UTF-8 in a string, a member key
    with an escape, or text that is not JSON at all: the answer may then
    differ from standard JSON's. ``strict=True`` reads standard JSON.
    Python's default filter shows it once per place in the code; filter it
    with ``warnings.filterwarnings("ignore", category=qor_json.LenientReadingWarning)``.
    """


def _choose_backend():
    """The module that answers, and its name."""
    forced = _os.environ.get("QOR_JSON_BACKEND", "")
    if forced not in ("", "extension", "ctypes"):
        raise ImportError(f"QOR_JSON_BACKEND={forced}: expected 'extension' or 'ctypes'")
    if _sys.version_info < _SUPPORTED:
        return _old_interpreter_backend(forced), "ctypes"
    if forced != "ctypes":
        try:
            return _importlib.import_module(f"{__name__}._extension"), "extension"
        except ModuleNotFoundError as missing:
            # Only a missing extension falls back: one that is there but
            # fails to load says why.
            if forced or missing.name != f"{__name__}._extension":
                raise
    return _importlib.import_module(f"{__name__}._ctypes_backend"), "ctypes"


def _old_interpreter_backend(forced):
    """The ctypes binding, with a warning that says why, on an interpreter
    older than the extension supports; an ImportError that says why when
    that cannot work either."""
    version = "%d.%d" % _sys.version_info[:2]
    if forced == "extension":
        raise ImportError(f"qor_json's extension needs CPython 3.9 or later, and this is {version}")
    try:
        binding = _importlib.import_module(f"{__name__}._ctypes_backend")
    except ImportError as error:
        raise ImportError(f"qor_json supports CPython 3.9 and later; on {version} it could answer through "
                          f"the shared library alone, and that failed: {error}") from error
    _warnings.warn(f"qor_json supports CPython 3.9 and later: on {version} its compiled extension cannot "
                   "load, so it answers through its ctypes binding of the shared library (slower, lenient "
                   "reading only)", RuntimeWarning, stacklevel=2)
    return binding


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
parse_pointer = _implementation.parse_pointer
pick = _implementation.pick


def _lenient_columns(source, paths, strict, default, threads, stacklevel):
    """columns' answer, warning at `stacklevel` when texts read leniently
    hold something that standard JSON reads otherwise."""
    answer, otherwise, texts = _implementation._columns(source, paths, strict, default, threads)
    if otherwise:
        _warnings.warn(f"{otherwise} of {texts} texts hold something that standard JSON reads otherwise, "
                       "and were read leniently (their answers may differ from standard JSON's); "
                       "strict=True reads standard JSON", LenientReadingWarning, stacklevel=stacklevel + 1)
    return answer


def _refuse_file_name(source):
    """A file's name given to columns as its text: the text of JSON Lines
    would be the name itself. A name holds no line break; one that reads
    as JSON is taken as the text it is (as standard JSON where the backend
    has that reading, which never warns; the ctypes one never does)."""
    if isinstance(source, _os.PathLike):
        raise TypeError(f"columns reads texts, not a file: {_os.fspath(source)!r} is a path; "
                        "qor_json.read_lines(path, paths) reads a JSON Lines file")
    # JSON first: it costs less than asking the file system.
    if (isinstance(source, str) and len(source) < 4096 and "\n" not in source
            and not validate(source, strict=backend == "extension") and _os.path.isfile(source)):
        raise ValueError(f"columns reads texts, and {source!r} is the name of a file, not JSON: "
                         "qor_json.read_lines(path, paths) reads a JSON Lines file (or pass its contents)")


def columns(source, paths, *, strict=False, default=None, threads=1):
    """The values at several paths in every text of a batch: a dict of one list per path.

    ``source`` is JSON Lines, as ``str`` or any byte buffer (``bytes``,
    ``bytearray``, ``memoryview``, ``mmap``): LF ends a line, a CR before it
    is dropped, an empty last line is no text, and an empty line within is
    an empty text, whose paths all miss. Or it is an iterable of texts
    (``str`` or bytes-like), each one text. ``paths`` are tuples or lists of
    steps, or JSON Pointers (``str``); the dict's keys are the paths as
    given, lists turned into tuples, in the order given.

    Values come decoded: a string as ``str``, a number as ``int`` (or
    ``float`` for a fraction or an exponent, with ``strict=True``), a bool
    as ``bool``, null as ``None``, an array or object as its compact JSON
    text (``str``); a path that leads to no value gives ``default``.

    The paths are compiled once and every text is read once for all of
    them. The GIL is released for the whole batch, and ``threads=N`` splits
    a batch at text boundaries across N threads; an N above the number of
    texts, or of the processors this process may run on, is taken as that
    number, and one below 1 is a ValueError. In the lenient reading, one
    LenientReadingWarning per call counts the texts that standard JSON reads
    otherwise.

    A ``str`` that names a file and is not JSON is a ValueError: the file
    is read by :func:`read_lines`.
    """
    _refuse_file_name(source)
    return _lenient_columns(source, paths, strict, default, threads, stacklevel=2)


def read_lines(path_or_buffer, paths, *, strict=False, default=None, threads=1):
    """The values at several paths in every line of a JSON Lines file or buffer, as a pandas DataFrame.

    ``path_or_buffer`` is a file's path (``str`` or ``os.PathLike``), which
    is mapped into memory, not read whole, or a buffer as :func:`columns`
    takes it. One column per path, named by its JSON Pointer (a tuple path
    by its pointer form: ``("a/b", 0)`` is ``"/a~1b/0"``), with the values
    that :func:`columns` gives. pandas is imported only here: ImportError
    when it is not installed (Debian: ``python3-pandas``).
    """
    try:
        import pandas
    except ImportError as error:
        raise ImportError("qor_json.read_lines answers a pandas DataFrame and pandas is not installed "
                          "(Debian: apt-get install python3-pandas); qor_json.columns gives the same "
                          "values as a dict of lists") from error
    paths = list(paths)
    names = [_paths.pointer_of(path) for path in paths]
    if isinstance(path_or_buffer, (str, _os.PathLike)):
        with open(path_or_buffer, "rb") as file:
            if _os.fstat(file.fileno()).st_size == 0:  # an empty file cannot be mapped
                found = _lenient_columns(b"", paths, strict, default, threads, stacklevel=2)
            else:
                with _mmap.mmap(file.fileno(), 0, access=_mmap.ACCESS_READ) as mapped:
                    found = _lenient_columns(mapped, paths, strict, default, threads, stacklevel=2)
    else:
        found = _lenient_columns(path_or_buffer, paths, strict, default, threads, stacklevel=2)
    return pandas.DataFrame(dict(zip(names, found.values())), columns=names)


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
    "LenientReadingWarning",
    "QorError",
    "array_get",
    "array_len",
    "backend",
    "columns",
    "count",
    "get",
    "get_bool",
    "get_number",
    "get_string",
    "guard",
    "has_key",
    "object_len",
    "parse_pointer",
    "pick",
    "read_lines",
    "stringify",
    "type_of",
    "validate",
]
