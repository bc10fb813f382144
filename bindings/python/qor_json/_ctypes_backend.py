# SPDX-License-Identifier: MIT
"""The package's functions over a bare qor_json shared library, through ctypes.

This is the fallback for a library without the compiled extension beside the
package (the Windows DLL beside a CPython that has no compiled module, say).
It answers exactly as the extension does in the lenient reading; it is
slower, and it copies a read-only buffer other than ``bytes`` (ctypes
reaches the memory of writable buffers and of ``bytes`` only). The library
exports the lenient reading alone, so ``strict=True`` raises
NotImplementedError here, and no LenientReadingWarning is issued: the
exports do not say what they met. Paths are chains of single-step calls
(_follow).

The library is looked for, in order:

1. at the path in the environment variable ``QOR_JSON_LIBRARY``, when set;
2. next to this package (a copy of, or a link to, the library in its directory);
3. through the system's search path for shared libraries.
"""

import ctypes
import ctypes.util
import operator
import os
import re
import sys
from pathlib import Path

from . import _paths, _records

LIBRARY_VARIABLE = "QOR_JSON_LIBRARY"

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1

# Formats of one-byte items, with or without a byte order mark.
_BYTE_FORMAT = re.compile(r"[@=<>!]?[Bbc]")


class _RtString(ctypes.Structure):
    """The library's string record: bytes followed by one NUL, a length and a capacity.

    ``data`` is declared as c_char_p so that a record made here keeps the
    bytes object it points into; it is never read back as such (a returned
    record's bytes are read by address and length).
    """

    _fields_ = [
        ("data", ctypes.c_char_p),
        ("len", ctypes.c_int64),
        ("cap", ctypes.c_int64),
    ]


_Record = ctypes.POINTER(_RtString)


def _file_names():
    """The library's file names on this platform, the versioned one first."""
    if sys.platform == "win32":
        return ["qor_json.dll"]
    if sys.platform == "darwin":
        return ["libqor_json.1.dylib", "libqor_json.dylib"]
    return ["libqor_json.so.1", "libqor_json.so"]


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
    found = ctypes.util.find_library("qor_json")
    if found:
        return ctypes.CDLL(found)
    raise ImportError(
        "the qor_json shared library was not found: set "
        f"{LIBRARY_VARIABLE} to its path, place it next to the package, or "
        "install it where the system's loader looks (" + "; ".join(failures) + ")"
    )


def _declare(lib):
    text = _Record
    i32, i64 = ctypes.c_int32, ctypes.c_int64
    signatures = {
        # Bytes as an address: a c_char_p result would stop at the first NUL.
        "qor_ffi_string_data": (ctypes.c_void_p, [text]),
        "qor_ffi_string_len": (i64, [text]),
        "qor_ffi_free_string": (None, [text]),
        "qor_json_validate": (i64, [text]),
        "qor_json_stringify": (text, [text]),
        "qor_json_type": (text, [text]),
        "qor_json_count": (i64, [text]),
        "qor_json_array_len": (i64, [text]),
        "qor_json_object_len": (i64, [text]),
        "qor_json_has_key": (i64, [text, text]),
        "qor_json_get_number": (i64, [text, text]),
        "qor_json_get_bool": (i64, [text, text]),
        "qor_json_get": (text, [text, text]),
        "qor_json_get_string": (text, [text, text]),
        "qor_json_array_get": (text, [text, i32]),
        "qor_ffi_begin": (i32, []),
        "qor_ffi_end": (None, []),
        "qor_ffi_has_error": (i32, []),
        "qor_ffi_error_message": (ctypes.c_char_p, []),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


_lib = _declare(_load())


def _ref(value, name):
    """A record over the bytes of a text or key, by reference, as the
    library's functions take it. The record keeps those bytes alive (and a
    buffer held) for as long as it lives, which is the call.

    It is assembled from the bytes and their length, not from a C string, so
    a NUL inside the text does not cut it short. The library only reads such
    a record and never releases it.
    """
    if isinstance(value, str):
        # surrogateescape: a text decoded that way round-trips.
        value = value.encode("utf-8", "surrogateescape")
    if isinstance(value, bytes):
        # Points into the bytes object itself, which the record keeps.
        return ctypes.byref(_RtString(value, len(value), len(value)))
    array = _byte_array(value, name)
    record = _RtString(ctypes.addressof(array), len(array), len(array))
    # Kept by the record alone, so that the buffer is let go with it (ctypes'
    # cast would tie the two in a cycle that only the collector breaks).
    record.array = array
    return ctypes.byref(record)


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


def _error_message():
    """The calling thread's error message; the buffer is the library's."""
    return (_lib.qor_ffi_error_message() or b"").decode("utf-8", "replace")


def _take(record):
    """Copies a returned record's bytes and releases the record, exactly once.

    A null record means the library ran out of memory; it is reported as
    MemoryError with the library's message.
    """
    if not record:
        raise MemoryError(_error_message() or "out of memory")
    try:
        return ctypes.string_at(_lib.qor_ffi_string_data(record), _lib.qor_ffi_string_len(record))
    finally:
        _lib.qor_ffi_free_string(record)


def _answer(record, text):
    """A returned record as the answer to `text`: str for a str text, else bytes."""
    answer = _take(record)
    return answer.decode("utf-8", "surrogateescape") if isinstance(text, str) else answer


def _member_first_byte(body, name):
    """The first byte of the member's compact JSON, which tells its kind (b"" for none)."""
    return _take(_lib.qor_json_get(body, name))[:1]


def _starts_number(first):
    return first != b"" and first in b"-0123456789"


def _lenient_only(strict):
    if not isinstance(strict, bool):
        raise TypeError(f"strict must be True or False, not '{type(strict).__name__}'")
    if strict:
        raise NotImplementedError(
            "strict=True: the standard reading needs qor_json's compiled extension; "
            "this package answers through its ctypes binding of the shared library")




def validate(text, *, strict=False):
    """True if the text holds one value with only whitespace around it.

    Lenient reading: "one value" as the lenient parser reads it:
    ``validate("[1 2]")`` is True (separators are not examined),
    ``validate('{"a":1}x')`` is False. With ``strict=True``: True exactly
    for standard JSON (RFC 8259).
    """
    _lenient_only(strict)
    return _lib.qor_json_validate(_ref(text, "text")) == 1


def stringify(text, *, strict=False):
    """The top-level value as compact JSON; what follows it is ignored.

    Lenient reading: the value re-serialised. With ``strict=True``: the
    text without the whitespace outside strings, every other byte as written;
    None for a text that is not JSON.

    The answer is str for a str text, bytes for any other text.
    """
    _lenient_only(strict)
    return _answer(_lib.qor_json_stringify(_ref(text, "text")), text)


def type_of(text, *, strict=False):
    """The kind of the top-level value: "null", "bool", "number", "string", "array" or "object".

    Lenient reading: a text with no value at its start (empty, whitespace,
    ``x``) is "null". With ``strict=True``: None for a text that is not JSON.
    """
    _lenient_only(strict)
    return _take(_lib.qor_json_type(_ref(text, "text"))).decode("ascii")


def count(text, *, strict=False):
    """Shallow item count: 2 x members + 1 for an object, elements + 1 for an array, else 1.

    With ``strict=True``: None for a text that is not JSON.
    """
    _lenient_only(strict)
    items = _lib.qor_json_count(_ref(text, "text"))
    if items == 0:
        raise MemoryError(_error_message() or "out of memory")
    return items


def array_len(text, *, strict=False):
    """Element count of a top-level array; None when the top-level value is not an array."""
    _lenient_only(strict)
    length = _lib.qor_json_array_len(_ref(text, "text"))
    return None if length < 0 else length


def object_len(text, *, strict=False):
    """Member count of a top-level object; None when the top-level value is not an object."""
    _lenient_only(strict)
    length = _lib.qor_json_object_len(_ref(text, "text"))
    return None if length < 0 else length


def has_key(text, key, *, strict=False):
    """True if the top-level object has a member with this key, whatever its value.

    ``key`` is a key (str or bytes-like), or a path: a tuple or list of
    steps, each a key or an int index (see parse_pointer); True when the
    path leads to a value. Lenient reading: keys are compared with the
    member keys' raw source bytes, so the key ``"ab"`` does not match
    ``"a\\u0062"``; with ``strict=True`` keys compare by their decoded value.
    The same holds for every keyed function.
    """
    _lenient_only(strict)
    keyed = _keyed(text, key)
    return keyed is not None and _lib.qor_json_has_key(*keyed) == 1


def get(text, key, *, strict=False):
    """The first member with this key (or the value at this path), as compact JSON; None when there is none.

    Only the top-level object's own members are searched for a key. A string
    comes back with its quotes, so it is never confused with a miss. With
    ``strict=True`` the value's bytes as written, less whitespace.

    The answer is str for a str text, bytes for any other text.
    """
    _lenient_only(strict)
    keyed = _keyed(text, key)
    if keyed is None:
        return None
    answer = _answer(_lib.qor_json_get(*keyed), text)
    return answer if answer else None


def get_string(text, key, *, strict=False):
    """The decoded content of the first member with this key (or the value at this path), when it is a string.

    None when there is no such value or it is not a string; an empty string
    gives an empty answer. Lenient reading: decoding turns ``\\n``, ``\\r``
    and ``\\t`` into their control bytes and every other escape pair into
    its second byte (``\\u0041`` gives ``u0041``), and drops NUL bytes. With
    ``strict=True`` every escape is decoded (a lone surrogate as U+FFFD).

    The answer is str for a str text, bytes for any other text.
    """
    _lenient_only(strict)
    keyed = _keyed(text, key)
    if keyed is None:
        return None
    answer = _answer(_lib.qor_json_get_string(*keyed), text)
    # Empty is both the miss and the empty string: the member's kind decides.
    if not answer and _member_first_byte(*keyed) != b'"':
        return None
    return answer


def get_number(text, key, *, strict=False):
    """The number of the first member with this key (or the value at this path), when it is a number.

    None when there is no such value or it is not a number. Lenient reading:
    numbers are read as signed 64-bit integers: ``1.5`` reads as 1 and larger
    values wrap. With ``strict=True``: an int for an integer, of any size,
    and a float for a number with a fraction or an exponent.
    """
    _lenient_only(strict)
    keyed = _keyed(text, key)
    if keyed is None:
        return None
    number = _lib.qor_json_get_number(*keyed)
    # 0 is both the miss and the number 0: the member's kind decides.
    if number == 0 and not _starts_number(_member_first_byte(*keyed)):
        return None
    return number


def get_bool(text, key, *, strict=False):
    """The value of the first member with this key (or the value at this path), when it is a bool; else None."""
    _lenient_only(strict)
    keyed = _keyed(text, key)
    if keyed is None:
        return None
    answer = _lib.qor_json_get_bool(*keyed)
    return None if answer < 0 else answer == 1


def array_get(text, index, *, strict=False):
    """Element ``index`` of the top-level array, as compact JSON; None when there is none.

    Counting starts at 0 from the front; a negative index is no element.
    With ``strict=True`` the element's bytes as written, less whitespace.

    The answer is str for a str text, bytes for any other text.
    """
    _lenient_only(strict)
    body = _ref(text, "text")
    if not hasattr(type(index), "__index__"):
        raise TypeError(f"index must be an integer, not '{type(index).__name__}'")
    index = operator.index(index)
    if not _INT32_MIN <= index <= _INT32_MAX:
        # Passed on, an index beyond 32 bits would wrap onto some other element.
        return None
    answer = _answer(_lib.qor_json_array_get(body, index), text)
    return answer if answer else None


parse_pointer = _paths.parse_pointer


def pick(text, paths, *, strict=False):
    """What ``get`` answers for each of several paths, from one read of the text: a tuple.

    A path is a tuple or list of steps, or a JSON Pointer (str). None for a
    path that leads to no value. The answers are str for a str text, bytes
    for any other text.
    """
    _lenient_only(strict)
    found = [_follow(text, _paths.path_of(path, "paths"), "paths") for path in paths]
    if isinstance(text, str):
        # A list, not a generator: one per call would wait for the collector.
        return tuple([None if value is None else value.decode("utf-8", "surrogateescape") for value in found])
    return tuple(found)


def _follow(text, path, name, text_name="text"):
    """The compact JSON of the value at `path` in `text`, by the chain of
    single-step calls that defines it: qor_json_get for a key,
    qor_json_array_get for an index, each on the previous answer. None for
    a miss."""
    steps = _paths.steps_of(path, name)
    current = _ref(text, text_name)
    found = _take(_lib.qor_json_stringify(current)) if not steps else None
    for key, index in steps:
        found = b""
        if 0 <= index <= _INT32_MAX:
            found = _take(_lib.qor_json_array_get(current, index))
        if not found and key is not None:
            found = _take(_lib.qor_json_get(current, _ref(key, "key")))
        if not found:
            return None
        current = _ref(found, "text")
    return found


def _keyed(text, key):
    """The text and key that a keyed call reads: the caller's, or, for a
    path, the value it leads to as the one member of ``{"": value}``. None
    when the path leads to no value."""
    if not isinstance(key, (tuple, list)):
        return _ref(text, "text"), _ref(key, "key")
    found = _follow(text, key, "key")
    if found is None:
        return None
    return _ref(b'{"":' + found + b"}", "text"), _ref(b"", "key")


def _decoded(found):
    """A value's compact JSON as columns answers it: str, int, bool or None,
    and a container as its JSON text."""
    first = found[:1]
    if first in (b"{", b"["):
        return found.decode("utf-8", "surrogateescape")
    if first == b"t" or first == b"f":
        return first == b"t"
    if first == b"n":
        return None
    member = _ref(b'{"":' + found + b"}", "text"), _ref(b"", "key")
    if first == b'"':
        return _take(_lib.qor_json_get_string(*member)).decode("utf-8", "surrogateescape")
    return _lib.qor_json_get_number(*member)


def _columns(source, paths, strict, default, threads):
    """columns' answer, the number of texts read leniently that standard
    JSON reads otherwise (never known here: 0), and the number of texts."""
    _lenient_only(strict)
    _records.check_threads(threads)
    paths = list(paths)
    steps = [_paths.path_of(path, "paths") for path in paths]
    answers = [[] for _ in paths]
    texts = 0
    for record in _records.records_of(source):
        texts += 1
        for path, answer in zip(steps, answers):
            found = _follow(record, path, "paths", "source's texts")
            answer.append(default if found is None else _decoded(found))
    return _records.column_dict(paths, answers), 0, texts


def _guard_begin():
    _lib.qor_ffi_begin()


def _guard_end():
    _lib.qor_ffi_end()


def _recorded_error():
    """The calling thread's error message, or None when no error is recorded."""
    return _error_message() if _lib.qor_ffi_has_error() else None
