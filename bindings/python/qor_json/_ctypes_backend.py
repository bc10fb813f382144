# SPDX-License-Identifier: MIT
"""The package's functions over the bare library of the public C API (qorj.h), through ctypes.

This is the fallback for a package without the compiled extension beside it
(the Windows zip's qorj.dll beside a CPython that has no compiled module,
say). It makes the calls the extension makes, to the same functions of
the same engine, so it answers exactly as the extension does, in both
readings, warnings included; it is slower, and it copies a read-only buffer
other than ``bytes`` (ctypes reaches the memory of writable buffers and of
``bytes`` only). ``threads`` is accepted and the batch read on one thread.

The library is looked for, in order:

1. at the path in the environment variable ``QORJ_LIBRARY``, when set;
2. next to this package (a copy of, or a link to, the library in its directory);
3. through the system's search path for shared libraries.
"""

import ctypes
import ctypes.util
import os
import re
import sys
import threading
import warnings
from pathlib import Path

from . import _errors, _paths, _records

LIBRARY_VARIABLE = "QORJ_LIBRARY"

# Formats of one-byte items, with or without a byte order mark.
_BYTE_FORMAT = re.compile(r"[@=<>!]?[Bbc]")

# qorj_status, qorj_reading and qorj_kind, as qorj.h numbers them.
_OK, _NOT_JSON, _WRONG_KIND, _OUT_OF_RANGE, _TOO_SMALL = 0, 1, 2, 3, 4
_OUT_OF_MEMORY = 7
_STANDARD, _LENIENT = 0, 1
_NULL, _BOOL, _NUMBER, _STRING, _ARRAY, _OBJECT = range(6)

# The standard writer wants this much room beyond the text it minifies.
_WRITER_ROOM = 64 + 1


class _Error(ctypes.Structure):
    _fields_ = [("reason", ctypes.c_int), ("message", ctypes.c_char_p), ("offset", ctypes.c_size_t),
                ("line", ctypes.c_size_t), ("column", ctypes.c_size_t)]


class _Reader(ctypes.Structure):
    _fields_ = [("reading", ctypes.c_int), ("error", _Error), ("lenient_differs", ctypes.c_int)]


class _Value(ctypes.Structure):
    _fields_ = [("found", ctypes.c_bool), ("kind", ctypes.c_int), ("offset", ctypes.c_size_t),
                ("length", ctypes.c_size_t)]


class _Step(ctypes.Structure):
    _fields_ = [("key", ctypes.c_char_p), ("key_len", ctypes.c_size_t), ("index", ctypes.c_int64)]


class _Table(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_size_t), ("columns", ctypes.c_size_t), ("cells", ctypes.POINTER(_Value)),
                ("errors", ctypes.POINTER(_Error)), ("bad_rows", ctypes.c_size_t),
                ("differing_rows", ctypes.c_size_t)]


class _Lines(ctypes.Structure):
    _fields_ = [("next", ctypes.c_void_p), ("end", ctypes.c_void_p), ("number", ctypes.c_uint64)]


def _file_names():
    """The library's file names on this platform, the versioned one first."""
    if sys.platform == "win32":
        return ["qorj.dll"]
    if sys.platform == "darwin":
        return ["libqorj.1.dylib", "libqorj.dylib"]
    return ["libqorj.so.1", "libqorj.so"]


def _load():
    explicit = os.environ.get(LIBRARY_VARIABLE)
    if explicit:
        # A path the user named is final: loading something else instead
        # would hide the mistake.
        try:
            return ctypes.CDLL(explicit)
        except OSError as error:
            raise ImportError(f"{LIBRARY_VARIABLE}={explicit}: {error}") from error

    beside = Path(__file__).resolve().parent
    for name in _file_names():
        if (beside / name).is_file():
            return ctypes.CDLL(str(beside / name))

    failures = []
    for name in _file_names():
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            failures.append(str(error))
    found = ctypes.util.find_library("qorj")
    if found:
        return ctypes.CDLL(found)
    # The variable that named the exports' library before 2.0 is a likely slip.
    old = " (QOR_JSON_LIBRARY names the exports' library, which this package no longer loads)"
    raise ImportError(
        "the qorj shared library (qor_json's public C API) was not found: set "
        f"{LIBRARY_VARIABLE} to its path, place it next to the package, or "
        "install it where the system's loader looks (" + "; ".join(failures) + ")"
        + (old if os.environ.get("QOR_JSON_LIBRARY") else "")
    )


def _declare(lib):
    text, size, status = ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int
    reader, value, sizes = ctypes.POINTER(_Reader), ctypes.POINTER(_Value), ctypes.POINTER(ctypes.c_size_t)
    steps = ctypes.POINTER(_Step)
    signatures = {
        "qorj_kernel": (ctypes.c_char_p, []),
        "qorj_kernels": (ctypes.c_char_p, []),
        "qorj_kind_name": (ctypes.c_char_p, [ctypes.c_int]),
        "qorj_validate": (status, [text, size, reader]),
        "qorj_minify": (status, [text, size, reader, text, size, sizes]),
        "qorj_minify_alloc": (status, [text, size, reader, ctypes.POINTER(ctypes.c_void_p), sizes]),
        "qorj_free": (None, [ctypes.c_void_p]),
        "qorj_paths_from_steps": (status, [ctypes.POINTER(steps), sizes, size, ctypes.POINTER(ctypes.c_void_p)]),
        "qorj_paths_free": (None, [ctypes.c_void_p]),
        "qorj_find": (status, [text, size, reader, ctypes.c_void_p, value]),
        "qorj_find_path": (status, [text, size, reader, steps, size, value]),
        "qorj_as_int64": (status, [text, size, reader, ctypes.POINTER(ctypes.c_int64)]),
        "qorj_as_string": (status, [text, size, reader, text, size, sizes]),
        "qorj_items": (status, [text, size, reader, sizes]),
        "qorj_lines_start": (None, [ctypes.POINTER(_Lines), text, size]),
        "qorj_lines_next": (ctypes.c_bool, [ctypes.POINTER(_Lines), ctypes.POINTER(ctypes.c_void_p), sizes,
                                            ctypes.POINTER(ctypes.c_uint64)]),
        "qorj_table_fill": (status, [text, size, ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_Table)]),
        "qorj_table_free": (None, [ctypes.POINTER(_Table)]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


_lib = _declare(_load())

# The guard's state, one per thread, as the extension's is.
_thread = threading.local()


class _Text:
    """A text or key as the library reads it: the address of its bytes and
    their number, kept alive (and a buffer held) for as long as this lives,
    which is the call. `bytes` is the UTF-8 form of a str text."""

    __slots__ = ("given", "data", "address", "length", "is_str", "bytes")

    def __init__(self, value, name):
        self.given = value
        self.is_str = isinstance(value, str)
        self.bytes = None
        if self.is_str:
            # surrogateescape: a text decoded that way round-trips.
            value = self.bytes = value.encode("utf-8", "surrogateescape")
        if isinstance(value, bytes):
            # Points into the bytes object itself, which the pointer keeps.
            self.data = ctypes.c_char_p(value)
            self.address = ctypes.cast(self.data, ctypes.c_void_p).value
            self.length = len(value)
        else:
            array = _byte_array(value, name)
            self.data = array
            self.address = ctypes.addressof(array)
            self.length = len(array)

    def at(self, value):
        """The bytes of a span (a _Value found in this text)."""
        return ctypes.string_at(self.address + value.offset, value.length)

    def answer(self, data):
        """Bytes as the answer to this text: str for a str text, else bytes."""
        return data.decode("utf-8", "surrogateescape") if self.is_str else data

    def first_byte(self):
        """The first byte that is not whitespace, or b"" for none."""
        for start in range(0, self.length, 256):
            left = ctypes.string_at(self.address + start, min(256, self.length - start)).lstrip(b" \t\n\r")
            if left:
                return left[:1]
        return b""


def _byte_array(value, name):
    """The bytes of a buffer as a ctypes array, over them where it can be."""
    try:
        view = memoryview(value)
    except TypeError:
        raise TypeError(f"{name} must be str or a bytes-like object, not '{type(value).__name__}'") from None
    if not view.c_contiguous:
        raise BufferError(f"{name} must be a C-contiguous buffer")
    if view.itemsize != 1 or not _BYTE_FORMAT.fullmatch(view.format):
        raise TypeError(f"{name} must be a buffer of bytes, not of '{view.format}' items")
    view = view.cast("B")
    if view.readonly:
        return (ctypes.c_char * view.nbytes).from_buffer_copy(view)
    # Holds the buffer, as the extension does, until the call is done.
    return (ctypes.c_char * view.nbytes).from_buffer(view)


def _reader_for(strict):
    if not isinstance(strict, bool):
        raise TypeError(f"strict must be True or False, not '{type(strict).__name__}'")
    return _Reader(_STANDARD if strict else _LENIENT)


def _out_of_memory():
    _thread.error = "out of memory"
    return MemoryError("out of memory")


def _not_json(text, reader):
    """The JSONDecodeError of a text the reading refused."""
    error = reader.error
    return _errors.not_json_in_text(error.message.decode(), text.given, error.offset, error.line, error.column,
                                    text.bytes)


def _raise_for(status, text, reader):
    """Raises what a call that gave `status` on `text` owes its caller."""
    if status == _NOT_JSON:
        raise _not_json(text, reader)
    if status == _OUT_OF_MEMORY:
        raise _out_of_memory()
    raise SystemError(f"qorj: status {status}")


def _finish(status, text, reader, answer):
    """`answer` for QORJ_OK, after the lenient reading's warning; else the exception owed."""
    if status != _OK:
        _raise_for(status, text, reader)
    _warn_if_read_otherwise(reader)
    return answer


def _warn_if_read_otherwise(reader):
    if reader.reading == _LENIENT and reader.lenient_differs:
        # The warning is the caller's: the first frame outside this module.
        frame, level = sys._getframe(0), 1
        while frame is not None and frame.f_globals.get("__name__") == __name__:
            frame, level = frame.f_back, level + 1
        warnings.warn("this text holds something that standard JSON reads otherwise, so the answer, read "
                      "leniently, may differ from standard JSON's; strict=True (the default) reads standard "
                      "JSON", _errors.LenientReadingWarning, stacklevel=level)


def _minified(address, length, reader):
    """The compact form of `length` bytes at `address`: (status, bytes)."""
    block, written = ctypes.c_void_p(), ctypes.c_size_t()
    status = _lib.qorj_minify_alloc(address, length, ctypes.byref(reader), ctypes.byref(block),
                                    ctypes.byref(written))
    if status != _OK:
        return status, None
    try:
        return status, ctypes.string_at(block.value, written.value)
    finally:
        _lib.qorj_free(block)


def _compact(text, value, reader):
    """(status, the compact form of a value found): in the standard reading
    a scalar, or a container with no whitespace byte at all, is its own."""
    if reader.reading == _STANDARD:
        data = text.at(value)
        if value.kind not in (_ARRAY, _OBJECT) or not any(c in data for c in b" \n\r\t"):
            return _OK, data
    return _minified(text.address + value.offset, value.length, reader)


def _decoded(text, value, reader):
    """(status, the decoded content of a string found)."""
    data = text.at(value)
    if reader.reading == _STANDARD and b"\\" not in data:
        return _OK, data[1:-1]
    room = ctypes.create_string_buffer(value.length + 1)
    written = ctypes.c_size_t()
    status = _lib.qorj_as_string(text.address + value.offset, value.length, ctypes.byref(reader), room,
                                 value.length + 1, ctypes.byref(written))
    return status, room.raw[:written.value]


def _number(text, value, reader):
    """(status, the number found)."""
    if reader.reading == _STANDARD:
        written = text.at(value)
        return _OK, float(written) if any(c in written for c in b".eE") else int(written)
    number = ctypes.c_int64()
    status = _lib.qorj_as_int64(text.address + value.offset, value.length, ctypes.byref(reader),
                                ctypes.byref(number))
    return status, number.value


class _Steps:
    """Steps as the library takes them, from (key bytes or None, index or
    -1) pairs, their keys kept alive."""

    def __init__(self, pairs):
        self.count = len(pairs)
        self.array = (_Step * max(1, self.count))()
        for i, (key, index) in enumerate(pairs):
            self.array[i] = _Step(key, 0 if key is None else len(key), index)


def _key_steps(key):
    """The steps of a key argument: a key, or a path."""
    if isinstance(key, (tuple, list)):
        return _Steps(_paths.steps_of(key, "key"))
    name = _Text(key, "key")
    return _Steps([(ctypes.string_at(name.address, name.length), -1)])


def _find(text, steps, reader):
    """(status, the value at the steps)."""
    value = _Value()
    status = _lib.qorj_find_path(text.address, text.length, ctypes.byref(reader), steps.array, steps.count,
                                 ctypes.byref(value))
    return status, value


def _keyed(text, key, strict, name="text"):
    """(text, reader, status, value found) of a keyed call."""
    reader = _reader_for(strict)
    text = _Text(text, name)
    status, value = _find(text, _key_steps(key), reader)
    return text, reader, status, value


def validate(text, *, strict=True):
    """True if the text is one JSON value with only whitespace around it, else False.

    The one call that answers False rather than raising for a text that is
    not JSON; check() says where and why. Lenient reading (strict=False):
    "one value" as the lenient parser reads it: ``validate("[1}",
    strict=False)`` is True (closers are not examined).
    """
    reader = _reader_for(strict)
    text = _Text(text, "text")
    status = _lib.qorj_validate(text.address, text.length, ctypes.byref(reader))
    return _finish(_OK if status == _NOT_JSON else status, text, reader, status == _OK)


def check(text, *, strict=True):
    """None if the text is one JSON value with only whitespace around it; else JSONDecodeError.

    The error says where the text stops being JSON and why: ``msg``,
    ``pos`` (in characters for a str text, in bytes for any other),
    ``lineno``, ``colno`` and ``doc``, as json.JSONDecodeError does.
    Lenient reading (strict=False): raised for the empty text, something
    after the value, or a value that the end of the text cuts off.
    """
    reader = _reader_for(strict)
    text = _Text(text, "text")
    status = _lib.qorj_validate(text.address, text.length, ctypes.byref(reader))
    if status == _NOT_JSON:
        _warn_if_read_otherwise(reader)
    return _finish(status, text, reader, None)


def stringify(text, *, strict=True):
    """The text as compact JSON: without the whitespace outside strings, every other byte as written.

    Lenient reading (strict=False): the top-level value re-serialised; what
    follows it is ignored.

    The answer is str for a str text, bytes for any other text.
    """
    reader = _reader_for(strict)
    text = _Text(text, "text")
    status, data = _minified(text.address, text.length, reader)
    return _finish(status, text, reader, None if data is None else text.answer(data))


def type_of(text, *, strict=True):
    """The kind of the top-level value: "null", "bool", "number", "string", "array" or "object".

    Lenient reading (strict=False): a text with no value at its start
    (empty, whitespace, ``x``) is "null".
    """
    reader = _reader_for(strict)
    text = _Text(text, "text")
    status, value = _find(text, _Steps([]), reader)
    return _finish(status, text, reader, _lib.qorj_kind_name(value.kind).decode())


def _top_level_items(text, strict):
    """(kind of a top-level container, or None; its items)."""
    reader = _reader_for(strict)
    text = _Text(text, "text")
    items = ctypes.c_size_t()
    status = _lib.qorj_items(text.address, text.length, ctypes.byref(reader), ctypes.byref(items))
    kind = None
    if status == _OK:
        # The library counted a container's items: it opens at the first
        # byte that is not whitespace.
        kind = _OBJECT if text.first_byte() == b"{" else _ARRAY
    return _finish(_OK if status == _WRONG_KIND else status, text, reader, (kind, items.value))


def count(text, *, strict=True):
    """Shallow item count: 2 x members + 1 for an object, elements + 1 for an array, else 1."""
    kind, items = _top_level_items(text, strict)
    return 2 * items + 1 if kind == _OBJECT else items + 1 if kind == _ARRAY else 1


def array_len(text, *, strict=True):
    """Element count of a top-level array; None when the top-level value is not an array."""
    kind, items = _top_level_items(text, strict)
    return items if kind == _ARRAY else None


def object_len(text, *, strict=True):
    """Member count of a top-level object; None when the top-level value is not an object."""
    kind, items = _top_level_items(text, strict)
    return items if kind == _OBJECT else None


def has_key(text, key, *, strict=True):
    """True if the top-level object has a member with this key, whatever its value.

    ``key`` is a key (str or bytes-like), or a path: a tuple or list of
    steps, each a key or an int index (see parse_pointer); True when the
    path leads to a value. Keys compare by their decoded value, so the key
    ``"ab"`` matches ``"a\\u0062"``; in the lenient reading (strict=False)
    by the member keys' raw source bytes. The same holds for every keyed
    function.
    """
    text, reader, status, value = _keyed(text, key, strict)
    return _finish(status, text, reader, bool(value.found))


def _compact_answer(text, reader, status, value):
    data = None
    if status == _OK and value.found:
        status, data = _compact(text, value, reader)
    return _finish(status, text, reader, None if data is None else text.answer(data))


def get(text, key, *, strict=True):
    """The first member with this key (or the value at this path), as compact JSON; None when there is none.

    Only the top-level object's own members are searched for a key. A string
    comes back with its quotes, so it is never confused with a miss. The
    value's bytes as written, less whitespace; in the lenient reading
    (strict=False) the value re-serialised.

    The answer is str for a str text, bytes for any other text.
    """
    return _compact_answer(*_keyed(text, key, strict))


def get_string(text, key, *, strict=True):
    """The decoded content of the first member with this key (or the value at this path), when it is a string.

    None when there is no such value or it is not a string; an empty string
    gives an empty answer. Every escape is decoded (a lone surrogate as
    U+FFFD). Lenient reading (strict=False): decoding turns ``\\n``, ``\\r``
    and ``\\t`` into their control bytes and every other escape pair into
    its second byte (``\\u0041`` gives ``u0041``), and drops NUL bytes.

    The answer is str for a str text, bytes for any other text.
    """
    text, reader, status, value = _keyed(text, key, strict)
    data = None
    if status == _OK and value.found and value.kind == _STRING:
        status, data = _decoded(text, value, reader)
    return _finish(status, text, reader, None if data is None else text.answer(data))


def get_number(text, key, *, strict=True):
    """The number of the first member with this key (or the value at this path), when it is a number.

    None when there is no such value or it is not a number. An int for an
    integer, of any size, and a float for a number with a fraction or an
    exponent. Lenient reading (strict=False): numbers are read as signed
    64-bit integers: ``1.5`` reads as 1 and larger values wrap.
    """
    text, reader, status, value = _keyed(text, key, strict)
    number = None
    if status == _OK and value.found and value.kind == _NUMBER:
        status, number = _number(text, value, reader)
    return _finish(status, text, reader, number)


def get_bool(text, key, *, strict=True):
    """The value of the first member with this key (or the value at this path), when it is a bool; else None."""
    text, reader, status, value = _keyed(text, key, strict)
    # Both readings tell the literals by their first letter.
    answer = text.at(value)[:1] == b"t" if value.found and value.kind == _BOOL else None
    return _finish(status, text, reader, answer)


def array_get(text, index, *, strict=True):
    """Element ``index`` of the top-level array, as compact JSON; None when there is none.

    Counting starts at 0 from the front; a negative index is no element.
    The element's bytes as written, less whitespace; in the lenient reading
    (strict=False) the element re-serialised.

    The answer is str for a str text, bytes for any other text.
    """
    reader = _reader_for(strict)
    text = _Text(text, "text")
    if not hasattr(type(index), "__index__"):
        raise TypeError(f"index must be an integer, not '{type(index).__name__}'")
    index = index.__index__()
    # An index step alone: the element, never a member; beyond 2^63 - 1
    # and below 0, a step that takes nothing.
    steps = _Steps([(None, index if 0 <= index < 2**63 else -1)])
    return _compact_answer(text, reader, *_find(text, steps, reader))


parse_pointer = _paths.parse_pointer


class _Compiled:
    """Paths compiled for qorj_find, released with this."""

    def __init__(self, paths, name):
        self.handle = ctypes.c_void_p()
        self.steps = [_Steps(_paths.steps_of(_paths.path_of(path, name), name)) for path in paths]
        count = len(self.steps)
        arrays = (ctypes.POINTER(_Step) * max(1, count))(*[steps.array for steps in self.steps])
        counts = (ctypes.c_size_t * max(1, count))(*[steps.count for steps in self.steps])
        self.count = count
        status = _lib.qorj_paths_from_steps(arrays, counts, count, ctypes.byref(self.handle))
        if status == _OUT_OF_MEMORY:
            raise _out_of_memory()

    def __del__(self):
        if self.handle:
            _lib.qorj_paths_free(self.handle)

    def find(self, address, length, reader):
        """(status, the values found)."""
        values = (_Value * max(1, self.count))()
        return _lib.qorj_find(address, length, ctypes.byref(reader), self.handle, values), values


def pick(text, paths, *, strict=True):
    """What ``get`` answers for each of several paths, from one read of the text: a tuple.

    A path is a tuple or list of steps, or a JSON Pointer (str). None for a
    path that leads to no value. The answers are str for a str text, bytes
    for any other text.
    """
    reader = _reader_for(strict)
    text = _Text(text, "text")
    compiled = _Compiled(list(paths), "paths")
    status, values = compiled.find(text.address, text.length, reader)
    answers = []
    for i in range(compiled.count):
        data = None
        if status == _OK and values[i].found:
            status, data = _compact(text, values[i], reader)
        answers.append(None if data is None else text.answer(data))
    return _finish(status, text, reader, tuple(answers))


def _cell(text, value, reader, default):
    """(status, a value found as columns gives it)."""
    if not value.found:
        return _OK, default
    if value.kind == _NULL:
        return _OK, None
    if value.kind == _BOOL:
        return _OK, text.at(value)[:1] == b"t"
    if value.kind == _NUMBER:
        return _number(text, value, reader)
    status, data = _decoded(text, value, reader) if value.kind == _STRING else _compact(text, value, reader)
    return status, data.decode("utf-8", "surrogateescape") if status == _OK else None


def _line_at(text, offset):
    """(the bytes, the start) of the line of a buffer that holds `offset`,
    found by the library's line splitter."""
    lines = _Lines()
    start = text.address + offset
    _lib.qorj_lines_start(ctypes.byref(lines), start, text.length - offset)
    line, length = ctypes.c_void_p(), ctypes.c_size_t()
    _lib.qorj_lines_next(ctypes.byref(lines), ctypes.byref(line), ctypes.byref(length), None)
    return ctypes.string_at(line.value, length.value)


def _columns(source, paths, strict, default, threads, stop_at_fault):
    """columns' answer as the extension gives it: (columns, differing,
    texts, not_json, faults)."""
    reader_reading = _reader_for(strict).reading
    _records.check_threads(threads)
    paths = list(paths)
    compiled = _Compiled(paths, "paths")
    answers = [[] for _ in paths]
    if isinstance(source, str) or _records.is_buffer(source):
        differing, texts, not_json, faults = _table(_Text(source, "source"), compiled, reader_reading, default,
                                                    answers)
    else:
        differing, texts, not_json, faults = _each_text(source, compiled, reader_reading, default, answers)
    if stop_at_fault and not_json:
        return None, differing, texts, not_json, faults[:1]
    return _records.column_dict(paths, answers), differing, texts, not_json, faults


def _table(text, compiled, reading, default, answers):
    """Every line of a buffer answered, through the library's table."""
    table = _Table()
    status = _lib.qorj_table_fill(text.address, text.length, reading, compiled.handle, ctypes.byref(table))
    if status == _OUT_OF_MEMORY:
        raise _out_of_memory()
    try:
        faults = []
        reader = _Reader(reading)
        for row in range(table.rows):
            error = table.errors[row]
            if error.reason and len(faults) < _errors.NAMED_IN_WARNING:
                line = _line_at(text, error.offset - (error.column - 1))
                faults.append((row + 1, line, error.column - 1, 1, error.column, error.message.decode()))
            for column, answer in enumerate(answers):
                value = table.cells[row * table.columns + column]
                status, found = _cell(text, value, reader, default) if not error.reason else (_OK, default)
                if status == _OUT_OF_MEMORY:
                    raise _out_of_memory()
                answer.append(found)
        return table.differing_rows, table.rows, table.bad_rows, faults
    finally:
        _lib.qorj_table_free(ctypes.byref(table))


def _each_text(source, compiled, reading, default, answers):
    """Every text of an iterable answered, one after another."""
    differing = texts = not_json = 0
    faults = []
    try:
        items = iter(source)
    except TypeError:
        raise TypeError("source must be JSON Lines (str or a bytes-like object) or an iterable of texts, "
                        f"not '{type(source).__name__}'") from None
    for item in items:
        text = _Text(item, "source's texts")
        reader = _Reader(reading)
        status, values = compiled.find(text.address, text.length, reader)
        texts += 1
        for i, answer in enumerate(answers):
            found = default
            if status == _OK:
                status, found = _cell(text, values[i], reader, default)
            answer.append(found if status == _OK else default)
        if status == _OUT_OF_MEMORY:
            raise _out_of_memory()
        if status == _NOT_JSON:
            not_json += 1
            error = reader.error
            if len(faults) < _errors.NAMED_IN_WARNING:
                faults.append((texts, item, error.offset, error.line, error.column, error.message.decode()))
        differing += 1 if reader.lenient_differs else 0
    return differing, texts, not_json, faults


def _kernel():
    return _lib.qorj_kernel().decode()


def _kernels():
    return _lib.qorj_kernels().decode()


def _guard_begin():
    _thread.error = None


def _guard_end():
    pass


def _recorded_error():
    """The calling thread's error message, or None when no error is recorded."""
    return getattr(_thread, "error", None)
