# SPDX-License-Identifier: MIT
"""What columns takes and gives, in pure Python: its source's kind, its
threads and the dict of its answers, for the package and its ctypes
binding; the extension does the same in C (columns.cpp), and the tests hold
the two to the same answers."""

import operator


def is_buffer(source):
    """Whether a columns source is a buffer of JSON Lines rather than an
    iterable of texts."""
    try:
        memoryview(source).release()
    except TypeError:
        return False
    return True


def check_threads(threads):
    """threads= must be a whole number of threads, at least one."""
    if not hasattr(type(threads), "__index__") or operator.index(threads) < 1:
        raise ValueError(f"threads must be an int of 1 or more, not {threads!r}")


def column_dict(paths, answers):
    """The columns keyed by the paths as given, lists turned into tuples so
    that they can be keys."""
    return {tuple(path) if isinstance(path, list) else path: answer for path, answer in zip(paths, answers)}
