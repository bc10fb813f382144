"""Answers about JSON text from the qor_json shared library.

Every function takes the JSON text as ``str`` or ``bytes`` and parses all of
it again; nothing is kept between calls. ``str`` is passed as UTF-8 (with
``surrogateescape``, so text decoded that way round-trips), ``bytes`` as they
are, NUL bytes included. Functions that answer with text answer in the type of
the JSON text they were given: ``str`` for ``str``, ``bytes`` for ``bytes``.
Keys may be ``str`` or ``bytes`` independently of the text.

The parser is lenient and never fails: every text gets an answer, and only
:func:`validate` judges a text as a whole. Where the library answers a miss
in-band (an empty record, 0, -1), this module answers ``None``, so a miss is
never mistaken for a value.

Memory: every record the library returns is copied into a Python object and
released at once, exactly once, also when an exception interrupts. When the
library runs out of memory, functions that answer with text or with
:func:`count` raise :class:`MemoryError`; the others give their miss answer,
and :func:`guard` reports the error.

Threads: any number of threads may call these functions at the same time.
The error state behind :func:`guard` belongs to the calling thread.

The shared library is found through the environment variable
``QOR_JSON_LIBRARY`` (a path) when set, else next to this package, else
through the system's search path for shared libraries.
"""

from __future__ import annotations

import contextlib
from typing import AnyStr, Iterator, Union

from ._native import Input, error_message, lib, take

__all__ = [
    "QorError",
    "array_get",
    "array_len",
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

Key = Union[str, bytes]

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1


class QorError(Exception):
    """An error that the library recorded during a guarded call."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


def _input(value: str | bytes, name: str) -> Input:
    if isinstance(value, str):
        return Input(value.encode("utf-8", "surrogateescape"))
    if isinstance(value, bytes):
        return Input(value)
    raise TypeError(f"{name} must be str or bytes, not {type(value).__name__}")


def _like(text: AnyStr, answer: bytes) -> AnyStr:
    """The answer in the type of the text that was asked about."""
    if isinstance(text, str):
        return answer.decode("utf-8", "surrogateescape")
    return answer


def validate(text: str | bytes) -> bool:
    """True if the text is not empty and holds one value with only whitespace around it.

    "One value" is as the lenient parser reads it: ``validate("[1 2]")`` is
    True (separators are not examined), ``validate('{"a":1}x')`` is False.
    """
    return lib.qor_json_validate(_input(text, "text").ref) == 1


def stringify(text: AnyStr) -> AnyStr:
    """The top-level value re-serialised as compact JSON; what follows it is ignored."""
    return _like(text, take(lib.qor_json_stringify(_input(text, "text").ref)))


def type_of(text: str | bytes) -> str:
    """The kind of the top-level value: "null", "bool", "number", "string", "array" or "object".

    A text with no value at its start (empty, whitespace, ``x``) is "null".
    """
    return take(lib.qor_json_type(_input(text, "text").ref)).decode("ascii")


def count(text: str | bytes) -> int:
    """Shallow item count: 2 x members + 1 for an object, elements + 1 for an array, else 1."""
    items = lib.qor_json_count(_input(text, "text").ref)
    if items == 0:
        raise MemoryError(error_message() or "out of memory")
    return items


def array_len(text: str | bytes) -> int | None:
    """Element count of a top-level array; None when the top-level value is not an array."""
    length = lib.qor_json_array_len(_input(text, "text").ref)
    return None if length < 0 else length


def object_len(text: str | bytes) -> int | None:
    """Member count of a top-level object; None when the top-level value is not an object."""
    length = lib.qor_json_object_len(_input(text, "text").ref)
    return None if length < 0 else length


def has_key(text: str | bytes, key: Key) -> bool:
    """True if the top-level object has a member with this key, whatever its value.

    Keys are compared with the member keys' raw source bytes: escapes are not
    decoded, so the text key ``a\\u0062`` matches the key ``"a\\\\u0062"``, not ``"ab"``.
    The same holds for every keyed function below.
    """
    return lib.qor_json_has_key(_input(text, "text").ref, _input(key, "key").ref) == 1


def get(text: AnyStr, key: Key) -> AnyStr | None:
    """The first member with this key, as compact JSON; None when there is none.

    Only the top-level object's own members are searched. A string value
    comes back with its quotes, so it is never confused with a miss.
    """
    answer = take(lib.qor_json_get(_input(text, "text").ref, _input(key, "key").ref))
    return _like(text, answer) if answer else None


def get_string(text: AnyStr, key: Key) -> AnyStr | None:
    """The decoded content of the first member with this key, when that member is a string.

    None when there is no such member or its value is not a string. The
    library answers both a miss and an empty string with empty text, so an
    empty answer is checked with :func:`get`: an empty string is ``""``.
    Decoding turns ``\\n``, ``\\r`` and ``\\t`` into their control bytes and
    every other escape pair into its second byte (``\\u0041`` gives ``u0041``),
    and drops NUL bytes.
    """
    body, key_record = _input(text, "text"), _input(key, "key")
    answer = take(lib.qor_json_get_string(body.ref, key_record.ref))
    if not answer and not take(lib.qor_json_get(body.ref, key_record.ref)).startswith(b'"'):
        return None
    return _like(text, answer)


def get_number(text: str | bytes, key: Key) -> int | None:
    """The integer value of the first member with this key, when that member is a number.

    None when there is no such member or its value is not a number. Numbers
    are read as signed 64-bit integers: ``1.5`` reads as 1 and larger values
    wrap. The library answers a miss with 0, so a 0 is checked with :func:`get`.
    """
    body, key_record = _input(text, "text"), _input(key, "key")
    number = lib.qor_json_get_number(body.ref, key_record.ref)
    if number == 0 and not take(lib.qor_json_get(body.ref, key_record.ref))[:1].isdigit():
        return None
    return number


def get_bool(text: str | bytes, key: Key) -> bool | None:
    """The value of the first member with this key, when that member is a bool; else None."""
    answer = lib.qor_json_get_bool(_input(text, "text").ref, _input(key, "key").ref)
    return None if answer < 0 else answer == 1


def array_get(text: AnyStr, index: int) -> AnyStr | None:
    """Element ``index`` of the top-level array, as compact JSON; None when there is none.

    Counting starts at 0 from the front; a negative index is no element.
    """
    if not _INT32_MIN <= index <= _INT32_MAX:
        # Out of the library's 32-bit range, so no array has it; passing it
        # on would wrap it onto some other element.
        return None
    answer = take(lib.qor_json_array_get(_input(text, "text").ref, index))
    return _like(text, answer) if answer else None


@contextlib.contextmanager
def guard() -> Iterator[None]:
    """Brackets calls as one guarded call on this thread.

    On entry the thread's error state is cleared; on a normal exit, if the
    library recorded an error meanwhile, :class:`QorError` is raised with its
    message. An exception raised inside the block passes through unchanged.
    Guards do not nest: the state is one per thread.
    """
    lib.qor_ffi_begin()
    try:
        yield
    finally:
        lib.qor_ffi_end()
    if lib.qor_ffi_has_error():
        raise QorError(error_message())
