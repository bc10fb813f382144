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

Two readings. By default a text is read as standard JSON (RFC 8259):
numbers come back as ``int`` of any size or ``float``, strings decode
fully, keys compare by their decoded value, and a text that is not JSON
raises :class:`JSONDecodeError` (a ``json.JSONDecodeError``, so a
``ValueError``) that says where and why, from every function but
:func:`validate`, which answers False. A value found is never an answer
about a text that is not JSON. ``strict=False`` (every function takes it)
reads leniently instead, as the library's exports read the JSON its
runtime writes: integers only (``1.5`` reads as 1), literals known by their
first letter, separators not examined, escapes other than
``\\" \\\\ \\n \\r \\t`` standing for their second letter, keys compared by
their raw bytes. Every text then gets an answer, and when a text holds
something that standard JSON reads otherwise, the call warns with
:class:`LenientReadingWarning`.

A miss is ``None``, never an in-band value, so it is never mistaken for one.

Paths: every function that takes a key also takes a path in its place, a
tuple or list of steps: a ``str`` or bytes step is a key, an ``int`` step an
index into an array (and the member with its decimal key in an object, as a
JSON Pointer token is). :func:`parse_pointer` turns a JSON Pointer into a
path. :func:`pick` answers several paths from one read of a text;
:func:`columns` and :func:`read_lines` answer paths over JSON Lines, as
lists of Python values or a pandas DataFrame; a line that is not JSON
raises, warns or gives the default as their ``errors=`` says.

Memory: every answer is made from the text or from bytes the library wrote
for the call, which are released before it returns. When the library runs
out of memory, a function raises :class:`MemoryError`, and :func:`guard`
reports it.

Threads: any number of threads may call these functions at the same time.
For texts of 16 KiB and more the GIL is released during the call, so threads
answer in parallel; shorter calls keep it, since handing it over would cost
more than they take. :func:`columns` releases it for the whole batch and
can split it across threads of its own. A buffer read without the GIL must
not be changed meanwhile (as with NumPy's arrays, nothing stops another
thread from writing to a ``bytearray`` or a writable ``mmap``): it is read
in place, never copied. The error state behind :func:`guard` belongs to
the calling thread.

The functions come from the compiled extension inside the package. Where it
is missing (a package of Python files beside a bare shared library), they
come from a ctypes binding of the library of the public C API (``libqorj``,
``qorj.dll``) instead, found through ``QORJ_LIBRARY`` (a path), else next
to this package, else through the system's search path; it answers as the
extension does, more slowly. ``QOR_JSON_BACKEND=extension`` or ``ctypes``
forces one of the two; :data:`backend` tells which one answers, and
:data:`kernel` which block kernel of the engine reads the texts
(``QOR_JSON_KERNEL`` may name another; one that this build lacks or this
processor cannot run leaves the automatic choice, with a warning).
docs/python.md in the project is the manual in depth.
"""

import importlib as _importlib
import os as _os
import sys as _sys
import warnings as _warnings

from . import _errors, _paths, _records
from ._errors import JSONDecodeError, LenientReadingWarning, NotJSONWarning

# The extension is built for CPython 3.9 and later; an older interpreter (an
# installed package imported by the wrong python3) can still answer through
# the shared library.
_SUPPORTED = (3, 9)

# read_lines reads a file in blocks of this many bytes, cut at line ends.
_FILE_BLOCK = 64 << 20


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
                   "load, so it answers through its ctypes binding of the shared library (slower)",
                   RuntimeWarning, stacklevel=2)
    return binding


def _kernel_in_use():
    """The block kernel in use; a warning, once, when QOR_JSON_KERNEL names
    one that is not it."""
    in_use = _implementation._kernel()
    named = _os.environ.get("QOR_JSON_KERNEL")
    if named is not None and named != in_use:
        built = _implementation._kernels()
        why = ("is a kernel this processor cannot run" if named in built.split()
               else f"is not a kernel of this build ({built})")
        _warnings.warn(f"QOR_JSON_KERNEL={named} {why}; using {in_use}", RuntimeWarning, stacklevel=3)
    return in_use


#: Which binding answers: "extension" or "ctypes".
_implementation, backend = _choose_backend()
#: The engine's block kernel in use: "portable", "sse2", "avx2", "avx512" or "neon".
kernel = _kernel_in_use()

validate = _implementation.validate
check = _implementation.check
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
parse_pointer = _paths.parse_pointer
pick = _implementation.pick


class _Batch:
    """What columns' reads of one source met, block after block: the
    columns, the texts read, and those that are not JSON."""

    def __init__(self, strict, mode, source_is_str, lines):
        self.strict = strict
        self.mode = mode
        self.source_is_str = source_is_str
        self.lines = lines
        self.found = None
        self.texts = 0
        self.differing = 0
        self.not_json = 0
        self.faults = []

    def read(self, source, paths, default, threads):
        """Reads one block of the source; JSONDecodeError for errors="raise"."""
        found, differing, texts, not_json, faults = _implementation._columns(
            source, paths, self.strict, default, threads, self.mode == "raise")
        if not_json and self.mode == "raise":
            raise _errors.not_json_in_batch(faults[0], self.source_is_str, self.texts + 1)
        self.faults += [_errors.not_json_in_batch(fault, self.source_is_str, self.texts + 1)
                        for fault in faults[:_errors.NAMED_IN_WARNING - len(self.faults)]]
        self.differing += differing
        self.not_json += not_json
        self.texts += texts
        if self.found is None:
            self.found = found
        else:
            for column, more in zip(self.found.values(), found.values()):
                column.extend(more)

    def answer(self, stacklevel):
        """The columns, after the call's warnings."""
        _errors.warn_lenient_batch(self.differing, self.texts, stacklevel + 1)
        _errors.report_batch(self.faults, self.not_json, self.texts, self.lines, self.mode, stacklevel + 1)
        return self.found


def _batch_of(source, paths, strict, default, threads, errors, stacklevel):
    """columns' answer for one source, with its warnings at `stacklevel`."""
    _errors.check_errors_mode(errors)
    lines = isinstance(source, str) or _records.is_buffer(source)
    batch = _Batch(strict, errors, isinstance(source, str), lines)
    batch.read(source, paths, default, threads)
    return batch.answer(stacklevel + 1)


def _refuse_file_name(source, strict):
    """A file's name given to columns as its text: the text of JSON Lines
    would be the name itself. A name holds no line break; one that reads
    as JSON is taken as the text it is."""
    if isinstance(source, _os.PathLike):
        raise TypeError(f"columns reads texts, not a file: {_os.fspath(source)!r} is a path; "
                        "qor_json.read_lines(path, paths) reads a JSON Lines file")
    # JSON first: it costs less than asking the file system.
    if (isinstance(source, str) and len(source) < 4096 and "\n" not in source
            and not _quietly_valid(source, strict) and _os.path.isfile(source)):
        raise ValueError(f"columns reads texts, and {source!r} is the name of a file, not JSON: "
                         "qor_json.read_lines(path, paths) reads a JSON Lines file (or pass its contents)")


def _quietly_valid(source, strict):
    with _warnings.catch_warnings():
        _warnings.simplefilter("ignore", LenientReadingWarning)
        return validate(source, strict=strict)


def columns(source, paths, *, strict=True, default=None, threads=1, errors="raise"):
    """The values at several paths in every text of a batch: a dict of one list per path.

    ``source`` is JSON Lines, as ``str`` or any byte buffer (``bytes``,
    ``bytearray``, ``memoryview``, ``mmap``): LF ends a line, a CR before it
    is dropped, an empty last line is no text, and an empty line within is
    an empty text, which is not JSON. Or it is an iterable of texts (``str``
    or bytes-like), each one text. ``paths`` are tuples or lists of steps,
    or JSON Pointers (``str``); the dict's keys are the paths as given,
    lists turned into tuples, in the order given.

    Values come decoded: a string as ``str``, a number as ``int`` (or
    ``float`` for a fraction or an exponent), a bool as ``bool``, null as
    ``None``, an array or object as its compact JSON text (``str``); a path
    that leads to no value gives ``default``.

    A text that is not JSON: ``errors="raise"`` (the default) raises
    :class:`JSONDecodeError` for the first, whose ``lineno`` is its line's
    number in the source (for an iterable, the text's number), ``doc`` the
    text and ``colno`` the column in it; ``errors="warn"`` gives ``default``
    for each of its paths, and one :class:`NotJSONWarning` per call counts
    such texts and names the first few; ``errors="ignore"`` gives
    ``default`` without a word. The lenient reading (``strict=False``)
    answers every text, and one LenientReadingWarning per call counts those
    that standard JSON reads otherwise.

    The paths are compiled once and every text is read once for all of
    them. The GIL is released for the whole batch (the source must not be
    changed meanwhile), and ``threads=N`` splits a batch at text boundaries
    across N threads; an N above the number of texts, or of the processors
    this process may run on, is taken as that number, and one below 1 is a
    ValueError.

    A ``str`` that names a file and is not JSON is a ValueError: the file
    is read by :func:`read_lines`.
    """
    _refuse_file_name(source, strict)
    return _batch_of(source, paths, strict, default, threads, errors, stacklevel=2)


def _file_blocks(file, size):
    """The bytes of a file in blocks that end at line ends (but the last):
    each a source of whole lines, read as it goes, so that a file is never
    held whole and its size may change meanwhile."""
    # The pieces of the line that the last block boundary cut, joined once
    # its end is read: a line longer than many blocks costs one copy.
    carry = []
    while True:
        chunk = file.read(size)
        if not chunk:
            if any(carry):
                yield b"".join(carry)
            return
        first = chunk.find(b"\n")
        if first < 0:
            carry.append(chunk)
            continue
        last = chunk.rfind(b"\n")
        # The line that the block boundary cut, then the block's own lines,
        # read in place.
        carry.append(memoryview(chunk)[:first + 1])
        yield b"".join(carry)
        if last > first:
            yield memoryview(chunk)[first + 1:last + 1]
        carry = [memoryview(chunk)[last + 1:]]


def read_lines(path_or_buffer, paths, *, strict=True, default=None, threads=1, errors="raise"):
    """The values at several paths in every line of a JSON Lines file or buffer, as a pandas DataFrame.

    ``path_or_buffer`` is a file's path (``str`` or ``os.PathLike``), read
    in blocks of 64 MiB cut at line ends, never whole, or a buffer as
    :func:`columns` takes it. One column per path, named by its JSON Pointer
    (a tuple path by its pointer form: ``("a/b", 0)`` is ``"/a~1b/0"``),
    with the values that :func:`columns` gives; ``errors`` as there, a
    fault's ``lineno`` being its line's number in the file. pandas is
    imported only here: ImportError when it is not installed (Debian:
    ``python3-pandas``).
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
        _errors.check_errors_mode(errors)
        batch = _Batch(strict, errors, False, True)
        with open(path_or_buffer, "rb", buffering=0) as file:
            for block in _file_blocks(file, _FILE_BLOCK):
                batch.read(block, paths, default, threads)
        if batch.found is None:  # an empty file
            batch.read(b"", paths, default, threads)
        found = batch.answer(stacklevel=2)
    else:
        found = _batch_of(path_or_buffer, paths, strict, default, threads, errors, stacklevel=2)
    return pandas.DataFrame(dict(zip(names, found.values())), columns=names)


class QorError(Exception):
    """An error that the library recorded during a guarded call."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


class guard:
    """Brackets calls as one guarded call on this thread: ``with qor_json.guard(): ...``

    On entry the thread's error state is cleared; on a normal exit, if the
    library recorded an error meanwhile (out of memory, which the call also
    raised as MemoryError), :class:`QorError` is raised with its message.
    An exception raised inside the block passes through unchanged. Guards
    do not nest: the state is one per thread.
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
    "JSONDecodeError",
    "LenientReadingWarning",
    "NotJSONWarning",
    "QorError",
    "array_get",
    "array_len",
    "backend",
    "check",
    "columns",
    "count",
    "get",
    "get_bool",
    "get_number",
    "get_string",
    "guard",
    "has_key",
    "kernel",
    "object_len",
    "parse_pointer",
    "pick",
    "read_lines",
    "stringify",
    "type_of",
    "validate",
]
