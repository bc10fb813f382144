# SPDX-License-Identifier: MIT
"""The package's functions over a bare qor_json shared library, through ctypes.

This is the fallback for a library without the compiled extension beside the
package (the Windows DLL beside a CPython that has no compiled module, say).
It answers exactly as the extension does; it is slower, and it copies a
read-only buffer other than ``bytes`` (ctypes reaches the memory of writable
buffers and of ``bytes`` only).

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


def validate(text):
    """True if the text is not empty and holds one value with only whitespace around it.

    "One value" is as the lenient parser reads it: ``validate("[1 2]")`` is
    True (separators are not examined), ``validate('{"a":1}x')`` is False.
    """
    return _lib.qor_json_validate(_ref(text, "text")) == 1


def stringify(text):
    """The top-level value re-serialised as compact JSON; what follows it is ignored.

    The answer is str for a str text, bytes for any other text.
    """
    return _answer(_lib.qor_json_stringify(_ref(text, "text")), text)


def type_of(text):
    """The kind of the top-level value: "null", "bool", "number", "string", "array" or "object".

    A text with no value at its start (empty, whitespace, ``x``) is "null".
    """
    return _take(_lib.qor_json_type(_ref(text, "text"))).decode("ascii")


def count(text):
    """Shallow item count: 2 x members + 1 for an object, elements + 1 for an array, else 1."""
    items = _lib.qor_json_count(_ref(text, "text"))
    if items == 0:
        raise MemoryError(_error_message() or "out of memory")
    return items


def array_len(text):
    """Element count of a top-level array; None when the top-level value is not an array."""
    length = _lib.qor_json_array_len(_ref(text, "text"))
    return None if length < 0 else length


def object_len(text):
    """Member count of a top-level object; None when the top-level value is not an object."""
    length = _lib.qor_json_object_len(_ref(text, "text"))
    return None if length < 0 else length


def has_key(text, key):
    """True if the top-level object has a member with this key, whatever its value.

    Keys are compared with the member keys' raw source bytes: escapes are not
    decoded, so the text key ``a\\u0062`` matches the key ``"a\\\\u0062"``, not ``"ab"``.
    The same holds for every keyed function.
    """
    return _lib.qor_json_has_key(_ref(text, "text"), _ref(key, "key")) == 1


def get(text, key):
    """The first member with this key, as compact JSON; None when there is none.

    Only the top-level object's own members are searched. A string value
    comes back with its quotes, so it is never confused with a miss.

    The answer is str for a str text, bytes for any other text.
    """
    answer = _answer(_lib.qor_json_get(_ref(text, "text"), _ref(key, "key")), text)
    return answer if answer else None


def get_string(text, key):
    """The decoded content of the first member with this key, when that member is a string.

    None when there is no such member or its value is not a string; an empty
    string member gives an empty answer. Decoding turns ``\\n``, ``\\r`` and ``\\t``
    into their control bytes and every other escape pair into its second byte
    (``\\u0041`` gives ``u0041``), and drops NUL bytes.

    The answer is str for a str text, bytes for any other text.
    """
    body, name = _ref(text, "text"), _ref(key, "key")
    answer = _answer(_lib.qor_json_get_string(body, name), text)
    # Empty is both the miss and the empty string: the member's kind decides.
    if not answer and _member_first_byte(body, name) != b'"':
        return None
    return answer


def get_number(text, key):
    """The integer value of the first member with this key, when that member is a number.

    None when there is no such member or its value is not a number. Numbers
    are read as signed 64-bit integers: ``1.5`` reads as 1 and larger values wrap.
    """
    body, name = _ref(text, "text"), _ref(key, "key")
    number = _lib.qor_json_get_number(body, name)
    # 0 is both the miss and the number 0: the member's kind decides.
    if number == 0 and not _starts_number(_member_first_byte(body, name)):
        return None
    return number


def get_bool(text, key):
    """The value of the first member with this key, when that member is a bool; else None."""
    answer = _lib.qor_json_get_bool(_ref(text, "text"), _ref(key, "key"))
    return None if answer < 0 else answer == 1


def array_get(text, index):
    """Element ``index`` of the top-level array, as compact JSON; None when there is none.

    Counting starts at 0 from the front; a negative index is no element.

    The answer is str for a str text, bytes for any other text.
    """
    body = _ref(text, "text")
    if not hasattr(type(index), "__index__"):
        raise TypeError(f"index must be an integer, not '{type(index).__name__}'")
    index = operator.index(index)
    if not _INT32_MIN <= index <= _INT32_MAX:
        # Passed on, an index beyond 32 bits would wrap onto some other element.
        return None
    answer = _answer(_lib.qor_json_array_get(body, index), text)
    return answer if answer else None


def _guard_begin():
    _lib.qor_ffi_begin()


def _guard_end():
    _lib.qor_ffi_end()


def _recorded_error():
    """The calling thread's error message, or None when no error is recorded."""
    return _error_message() if _lib.qor_ffi_has_error() else None
