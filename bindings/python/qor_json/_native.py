"""Finding the qor_json shared library and declaring the functions it exports.

The library is looked for, in order:

1. at the path in the environment variable ``QOR_JSON_LIBRARY``, when set;
2. next to this package (a copy of the library placed in its directory);
3. through the system's search path for shared libraries.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from pathlib import Path
from typing import Any

LIBRARY_VARIABLE = "QOR_JSON_LIBRARY"


class RtString(ctypes.Structure):
    """The library's string record: bytes followed by one NUL, a length and a capacity."""

    _fields_ = [
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("len", ctypes.c_int64),
        ("cap", ctypes.c_int64),
    ]


RecordPointer = ctypes.POINTER(RtString)


def _file_names() -> list[str]:
    """The library's file names on this platform, the versioned one first."""
    if sys.platform == "win32":
        return ["qor_json.dll"]
    if sys.platform == "darwin":
        return ["libqor_json.1.dylib", "libqor_json.dylib"]
    return ["libqor_json.so.1", "libqor_json.so"]


def _load() -> ctypes.CDLL:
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


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
    text = RecordPointer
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


lib = _declare(_load())


class Input:
    """A record over a copy of the caller's bytes, NUL bytes included.

    It is assembled here from the bytes and their length, not from a C
    string, so a NUL inside the text does not cut it short. The library only
    reads such a record and never releases it; Python reclaims it.
    """

    __slots__ = ("_buffer", "_record")

    def __init__(self, data: bytes) -> None:
        # One byte more than the data: the record's bytes end in a NUL.
        self._buffer = ctypes.create_string_buffer(data, len(data) + 1)
        start = ctypes.cast(self._buffer, ctypes.POINTER(ctypes.c_char))
        self._record = RtString(start, len(data), len(data))

    @property
    def ref(self) -> Any:
        """The record by reference, as the library's functions take it."""
        return ctypes.byref(self._record)


def take(record: Any) -> bytes:
    """Copies a returned record's bytes and releases the record, exactly once.

    A null record means the library ran out of memory; it is reported as
    MemoryError with the library's message.
    """
    if not record:
        raise MemoryError(error_message() or "out of memory")
    try:
        return ctypes.string_at(lib.qor_ffi_string_data(record), lib.qor_ffi_string_len(record))
    finally:
        lib.qor_ffi_free_string(record)


def error_message() -> str:
    """The calling thread's error message; the buffer is the library's."""
    return (lib.qor_ffi_error_message() or b"").decode("utf-8", "replace")
