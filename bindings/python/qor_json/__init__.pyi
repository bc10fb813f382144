# SPDX-License-Identifier: MIT
# Types of the qor_json package; help(qor_json) is its manual.
import json
import os
from types import TracebackType
from typing import (Any, Dict, Iterable, List, Literal, Optional, SupportsIndex, Tuple, Type, TypeVar,
                    Union, overload)

from _typeshed import ReadableBuffer

_Text = Union[str, ReadableBuffer]
_Kind = Literal["null", "bool", "number", "string", "array", "object"]
# A step of a path: a key, or an index (and its decimal key).
_Step = Union[str, bytes, SupportsIndex]
_Path = Union[Tuple[_Step, ...], List[_Step]]
_Key = Union[_Text, _Path]
# Where several paths are given, a JSON Pointer is a path too.
_AnyPath = Union[_Path, str]
_Value = Union[str, int, float, bool, None]
_Default = TypeVar("_Default")
_Errors = Literal["raise", "warn", "ignore"]

backend: Literal["extension", "ctypes"]
kernel: Literal["portable", "sse2", "avx2", "avx512", "neon"]
__all__: List[str]

class JSONDecodeError(json.JSONDecodeError):
    doc: Any  # the text: str, or the bytes-like object given
    def __init__(self, msg: str, doc: Any, pos: int, lineno: Optional[int] = ..., colno: Optional[int] = ...) -> None: ...

class LenientReadingWarning(UserWarning): ...
class NotJSONWarning(UserWarning): ...

def validate(text: _Text, *, strict: bool = ...) -> bool: ...
def check(text: _Text, *, strict: bool = ...) -> None: ...
@overload
def stringify(text: str, *, strict: bool = ...) -> str: ...
@overload
def stringify(text: ReadableBuffer, *, strict: bool = ...) -> bytes: ...
def type_of(text: _Text, *, strict: bool = ...) -> _Kind: ...
def count(text: _Text, *, strict: bool = ...) -> int: ...
def array_len(text: _Text, *, strict: bool = ...) -> Optional[int]: ...
def object_len(text: _Text, *, strict: bool = ...) -> Optional[int]: ...
def has_key(text: _Text, key: _Key, *, strict: bool = ...) -> bool: ...
@overload
def get(text: str, key: _Key, *, strict: bool = ...) -> Optional[str]: ...
@overload
def get(text: ReadableBuffer, key: _Key, *, strict: bool = ...) -> Optional[bytes]: ...
@overload
def get_string(text: str, key: _Key, *, strict: bool = ...) -> Optional[str]: ...
@overload
def get_string(text: ReadableBuffer, key: _Key, *, strict: bool = ...) -> Optional[bytes]: ...
def get_number(text: _Text, key: _Key, *, strict: bool = ...) -> Union[int, float, None]: ...
def get_bool(text: _Text, key: _Key, *, strict: bool = ...) -> Optional[bool]: ...
@overload
def array_get(text: str, index: SupportsIndex, *, strict: bool = ...) -> Optional[str]: ...
@overload
def array_get(text: ReadableBuffer, index: SupportsIndex, *, strict: bool = ...) -> Optional[bytes]: ...
@overload
def parse_pointer(pointer: str) -> Tuple[Union[str, int], ...]: ...
@overload
def parse_pointer(pointer: bytes) -> Tuple[Union[bytes, int], ...]: ...
@overload
def pick(text: str, paths: Iterable[_AnyPath], *, strict: bool = ...) -> Tuple[Optional[str], ...]: ...
@overload
def pick(text: ReadableBuffer, paths: Iterable[_AnyPath], *, strict: bool = ...) -> Tuple[Optional[bytes], ...]: ...
def columns(
    source: Union[_Text, Iterable[_Text]],
    paths: Iterable[_AnyPath],
    *,
    strict: bool = ...,
    default: _Default = ...,
    threads: int = ...,
    errors: _Errors = ...,
) -> Dict[Union[str, Tuple[_Step, ...]], List[Union[_Value, _Default]]]: ...
def read_lines(
    path_or_buffer: Union[str, os.PathLike[str], ReadableBuffer],
    paths: Iterable[_AnyPath],
    *,
    strict: bool = ...,
    default: Any = ...,
    threads: int = ...,
    errors: _Errors = ...,
) -> Any: ...  # a pandas.DataFrame

class QorError(Exception):
    message: str
    def __init__(self, message: str) -> None: ...

class guard:
    def __enter__(self) -> None: ...
    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> Literal[False]: ...
