# SPDX-License-Identifier: MIT
"""Paths in pure Python: JSON Pointer (RFC 6901), which both bindings read
through parse_pointer, a path's pointer form, which names read_lines'
columns, and the steps of a path as the ctypes binding hands them over."""

import functools
import operator
import re

# A step that is an index is also its decimal key, as a pointer token is;
# from 2^63 on it is the key alone, as the engine takes it.
_INDEX_LIMIT = 2**63
_INDEX = re.compile("0|[1-9][0-9]*")
_INDEX_BYTES = re.compile(b"0|[1-9][0-9]*")
_BAD_TILDE = re.compile("~(?![01])")
_BAD_TILDE_BYTES = re.compile(b"~(?![01])")


def parse_pointer(pointer):
    """The path of a JSON Pointer (RFC 6901): ``"/entities/hashtags/0/text"``
    gives ``("entities", "hashtags", 0, "text")``.

    ``~1`` stands for ``/`` and ``~0`` for ``~`` in a token; a token in
    decimal form ("0", or a digit 1-9 followed by digits, below 2^63) becomes
    an int, which steps into an array by index and into an object by its
    decimal key, as the pointer's token does; every other token is a key.
    ``""`` is the empty path, the whole text. The pointer is str or bytes,
    and so are its keys. ValueError, naming the pointer, when it does not
    start with ``/`` or a ``~`` is not followed by ``0`` or ``1``.
    """
    if not isinstance(pointer, (str, bytes)):
        raise TypeError(f"pointer must be str or bytes, not '{type(pointer).__name__}'")
    return _parsed(pointer)


# Pointers repeat (the same few fields of every record): each is parsed once.
@functools.lru_cache(maxsize=4096)
def _parsed(pointer):
    if isinstance(pointer, str):
        slash, bad_tilde, index = "/", _BAD_TILDE, _INDEX
        escapes = (("~1", "/"), ("~0", "~"))
    else:
        slash, bad_tilde, index = b"/", _BAD_TILDE_BYTES, _INDEX_BYTES
        escapes = ((b"~1", b"/"), (b"~0", b"~"))
    if not pointer:
        return ()
    if not pointer.startswith(slash) or bad_tilde.search(pointer):
        raise ValueError(f"malformed JSON Pointer {pointer!r}: it must start with '/', "
                         "and '~' must be followed by '0' or '1'")
    steps = []
    for token in pointer[1:].split(slash):
        if index.fullmatch(token) and int(token) < _INDEX_LIMIT:
            steps.append(int(token))
        else:
            # ~1 first: "~01" is "~1", not "/".
            steps.append(token.replace(*escapes[0]).replace(*escapes[1]))
    return tuple(steps)


def pointer_of(path):
    """The JSON Pointer of a path, as str: ``("a/b", 0)`` gives ``"/a~1b/0"``."""
    if isinstance(path, (str, bytes)):
        return path if isinstance(path, str) else path.decode("utf-8", "surrogateescape")
    tokens = []
    for step in path:
        if isinstance(step, (bytes, bytearray, memoryview)):
            step = bytes(step).decode("utf-8", "surrogateescape")
        elif not isinstance(step, str):
            step = str(operator.index(step))
        tokens.append("/" + step.replace("~", "~0").replace("/", "~1"))
    return "".join(tokens)


def steps_of(path, name):
    """The steps of a path (a tuple or list) as (key bytes or None, index or
    -1) pairs, as the engine's steps are: a str, bytes or other byte buffer
    is a key; an int an index and its decimal key; a negative int neither,
    so it never matches. TypeError naming `name` for any other step."""
    steps = []
    for position, step in enumerate(path):
        if isinstance(step, str):
            steps.append((step.encode("utf-8", "surrogateescape"), -1))
        elif isinstance(step, (bytes, bytearray, memoryview)):
            steps.append((bytes(step), -1))
        elif hasattr(type(step), "__index__"):
            index = operator.index(step)
            if index < 0:
                steps.append((None, -1))
            else:
                steps.append((str(index).encode(), index if index < _INDEX_LIMIT else -1))
        else:
            raise TypeError(f"{name}: a path's steps must be str, bytes or int, "
                            f"not '{type(step).__name__}' (step {position})")
    return steps


def path_of(value, name):
    """A path given to pick or columns: a tuple or list of steps, or a
    JSON Pointer (str or bytes)."""
    if isinstance(value, (tuple, list)):
        return value
    if isinstance(value, (str, bytes)):
        return parse_pointer(value)
    raise TypeError(f"{name} must hold paths: tuples or lists of steps, or JSON Pointers (str), "
                    f"not '{type(value).__name__}'")
