# SPDX-License-Identifier: MIT
"""The twenty exports of qor_json.h, called through ctypes on the library
QOR_JSON_LIBRARY names: the definition of the lenient reading, which the
package's strict=False is held to. Their in-band misses (0, "", -1) become
None as the package answers them, by a second call that reads the
member's first byte where an answer cannot tell."""

import ctypes
import os


class _RtString(ctypes.Structure):
    _fields_ = [("data", ctypes.c_char_p), ("len", ctypes.c_int64), ("cap", ctypes.c_int64)]


_Record = ctypes.POINTER(_RtString)


def load():
    """The exports, or None when QOR_JSON_LIBRARY names no library."""
    path = os.environ.get("QOR_JSON_LIBRARY")
    if not path:
        return None
    lib = ctypes.CDLL(path)
    i64 = ctypes.c_int64
    for name, result, arguments in [
        ("qor_ffi_string_data", ctypes.c_void_p, [_Record]),
        ("qor_ffi_string_len", i64, [_Record]),
        ("qor_ffi_free_string", None, [_Record]),
        ("qor_json_validate", i64, [_Record]),
        ("qor_json_stringify", _Record, [_Record]),
        ("qor_json_type", _Record, [_Record]),
        ("qor_json_count", i64, [_Record]),
        ("qor_json_array_len", i64, [_Record]),
        ("qor_json_object_len", i64, [_Record]),
        ("qor_json_has_key", i64, [_Record, _Record]),
        ("qor_json_get_number", i64, [_Record, _Record]),
        ("qor_json_get_bool", i64, [_Record, _Record]),
        ("qor_json_get", _Record, [_Record, _Record]),
        ("qor_json_get_string", _Record, [_Record, _Record]),
        ("qor_json_array_get", _Record, [_Record, ctypes.c_int32]),
    ]:
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return Exports(lib)


class Exports:
    """The package's single-key calls as the exports answer them, bytes in
    and out."""

    def __init__(self, lib):
        self.lib = lib

    def _take(self, record):
        try:
            return ctypes.string_at(self.lib.qor_ffi_string_data(record), self.lib.qor_ffi_string_len(record))
        finally:
            self.lib.qor_ffi_free_string(record)

    def _first_byte(self, text, key):
        return self._take(self.lib.qor_json_get(_ref(text), _ref(key)))[:1]

    def validate(self, text):
        return self.lib.qor_json_validate(_ref(text)) == 1

    def stringify(self, text):
        return self._take(self.lib.qor_json_stringify(_ref(text)))

    def type_of(self, text):
        return self._take(self.lib.qor_json_type(_ref(text))).decode()

    def count(self, text):
        return self.lib.qor_json_count(_ref(text))

    def array_len(self, text):
        length = self.lib.qor_json_array_len(_ref(text))
        return None if length < 0 else length

    def object_len(self, text):
        length = self.lib.qor_json_object_len(_ref(text))
        return None if length < 0 else length

    def has_key(self, text, key):
        return self.lib.qor_json_has_key(_ref(text), _ref(key)) == 1

    def get(self, text, key):
        return self._take(self.lib.qor_json_get(_ref(text), _ref(key))) or None

    def get_string(self, text, key):
        answer = self._take(self.lib.qor_json_get_string(_ref(text), _ref(key)))
        # Empty is both the miss and the empty string: the member's kind decides.
        return answer if answer or self._first_byte(text, key) == b'"' else None

    def get_number(self, text, key):
        number = self.lib.qor_json_get_number(_ref(text), _ref(key))
        # 0 is both the miss and the number 0: the member's kind decides.
        first = self._first_byte(text, key)
        return number if number != 0 or (first != b"" and first in b"-0123456789") else None

    def get_bool(self, text, key):
        answer = self.lib.qor_json_get_bool(_ref(text), _ref(key))
        return None if answer < 0 else answer == 1

    def array_get(self, text, index):
        return self._take(self.lib.qor_json_array_get(_ref(text), index)) or None


def _ref(value):
    """A record over bytes, NUL bytes and all, by reference."""
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    return ctypes.byref(_RtString(value, len(value), len(value)))
