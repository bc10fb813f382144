# SPDX-License-Identifier: MIT
"""The texts of a columns source and the dict it answers, in pure Python,
for the ctypes binding; the extension does the same in C (columns.cpp), and
the tests hold the two to the same answers."""

import operator


def records_of(source):
    """The texts of `source`: the lines of a str or byte buffer, as
    ``qor-json --lines`` reads them (LF ends a line, a CR before it is
    dropped, an empty last line is no text; an empty line within is an empty
    text), or the items of any other iterable, each one text."""
    if isinstance(source, str):
        source = source.encode("utf-8", "surrogateescape")
    try:
        data = memoryview(source)
    except TypeError:
        if not hasattr(source, "__iter__"):
            raise TypeError("source must be JSON Lines (str or a bytes-like object) or an iterable of texts, "
                            f"not '{type(source).__name__}'") from None
        return iter(source)
    lines = data.cast("B").tobytes().split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return (line[:-1] if line.endswith(b"\r") else line for line in lines)


def check_threads(threads):
    """threads= must be a whole number of threads, at least one."""
    if not hasattr(type(threads), "__index__") or operator.index(threads) < 1:
        raise ValueError(f"threads must be an int of 1 or more, not {threads!r}")


def column_dict(paths, answers):
    """The columns keyed by the paths as given, lists turned into tuples so
    that they can be keys."""
    return {tuple(path) if isinstance(path, list) else path: answer for path, answer in zip(paths, answers)}
