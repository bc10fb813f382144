# SPDX-License-Identifier: MIT
"""What the package raises and warns, and how a batch's texts that are not
JSON are reported: the same for both bindings, which hand over the place of
each fault in bytes."""

import json
import warnings

# The errors= modes of columns and read_lines.
ERRORS_MODES = ("raise", "warn", "ignore")

# The texts that are not JSON a warning names by their place.
NAMED_IN_WARNING = 3


class JSONDecodeError(json.JSONDecodeError):
    """A text that is not JSON: where it stops being JSON, and why.

    A subclass of json.JSONDecodeError (so of ValueError), with its fields:
    ``msg``, the reason; ``doc``, the text; ``pos``, where in it the first
    byte that cannot continue any JSON text lies (in characters for a str
    text, in bytes for any other), or its length when it ends too early;
    ``lineno`` and ``colno``, 1-based, lines ended by LF, the column in
    characters for a str text and in bytes for any other. For a text of
    columns or read_lines, ``doc`` is that text (the line), ``pos`` and
    ``colno`` count within it, and ``lineno`` is its line's number in the
    source (for an iterable of texts, the text's 1-based number).
    """

    __module__ = "qor_json"

    def __init__(self, msg, doc, pos, lineno=None, colno=None):
        if lineno is None or colno is None:
            lineno, colno = _line_and_column(doc, pos)
        unit = "char" if isinstance(doc, str) else "byte"
        ValueError.__init__(self, f"{msg}: line {lineno} column {colno} ({unit} {pos})")
        self.msg = msg
        self.doc = doc
        self.pos = pos
        self.lineno = lineno
        self.colno = colno

    def __reduce__(self):
        return type(self), (self.msg, self.doc, self.pos, self.lineno, self.colno)


def _line_and_column(doc, pos):
    """The 1-based line and column of `pos` in `doc` (str or bytes-like)."""
    if not isinstance(doc, str):
        doc = bytes(memoryview(doc).cast("B")[:pos])
    feed = "\n" if isinstance(doc, str) else b"\n"
    return doc.count(feed, 0, pos) + 1, pos - doc.rfind(feed, 0, pos)


class LenientReadingWarning(UserWarning):
    """A text read leniently holds something that standard JSON reads otherwise.

    A fraction or an exponent, a leading zero, -0, a number beyond 64 bits,
    a misspelt literal, an escape other than ``\\" \\\\ \\/ \\n \\r \\t``, a
    raw control byte or bytes that are not UTF-8 in a string, a member key
    with an escape, or text that is not JSON at all: the answer may then
    differ from standard JSON's. ``strict=True``, the default, reads
    standard JSON. Python's default filter shows it once per place in the
    code; filter it with
    ``warnings.filterwarnings("ignore", category=qor_json.LenientReadingWarning)``.
    """

    __module__ = "qor_json"


class NotJSONWarning(UserWarning):
    """Texts of a batch read with ``errors="warn"`` that are not JSON.

    One warning per call of columns or read_lines counts them and names the
    first few by line and column; their values are the default. Filter it
    with ``warnings.filterwarnings("ignore", category=qor_json.NotJSONWarning)``
    or ask for ``errors="ignore"``.
    """

    __module__ = "qor_json"


def decode_error(msg, doc, pos, lineno, colno):
    """The JSONDecodeError of a text refused at `pos`, with a hint for a
    text that starts with a byte order mark, which no JSON text does."""
    if pos == 0:
        start = doc[:3] if isinstance(doc, str) else bytes(memoryview(doc).cast("B")[:3])
        if start[:1] == "\ufeff" or start == b"\xef\xbb\xbf":
            msg += " (the text starts with a byte order mark: decode it with 'utf-8-sig')"
        elif start[:2] in (b"\xff\xfe", b"\xfe\xff"):
            msg += " (the text starts with a UTF-16 byte order mark, but JSON is read as UTF-8)"
    return JSONDecodeError(msg, doc, pos, lineno, colno)


def check_errors_mode(errors):
    """errors= must name one of the modes."""
    if errors not in ERRORS_MODES:
        raise ValueError(f"errors must be 'raise', 'warn' or 'ignore', not {errors!r}")


def not_json_in_text(message, doc, offset, line, column, utf8=None):
    """The JSONDecodeError of a text refused at byte `offset` (its `line`
    and byte `column`): for a str doc, whose UTF-8 form is `utf8`, its
    position and column turn into characters."""
    if not isinstance(doc, str):
        return decode_error(message, doc, offset, line, column)
    if utf8 is None:
        utf8 = doc.encode("utf-8", "surrogateescape")
    pos = len(utf8[:offset].decode("utf-8", "surrogateescape"))
    line_start = len(utf8[:offset - (column - 1)].decode("utf-8", "surrogateescape"))
    return decode_error(message, doc, pos, line, pos - line_start + 1)


def not_json_in_batch(fault, source_is_str, first_number=1):
    """The JSONDecodeError of one fault of a batch: (number, doc, offset,
    line, column, message) as the bindings give it, the number counted from
    `first_number`; a line of a str source becomes str."""
    number, doc, offset, _, column, message = fault
    if source_is_str and isinstance(doc, bytes):
        doc = doc.decode("utf-8", "surrogateescape")
    error = not_json_in_text(message, doc, offset, 1, column)
    return JSONDecodeError(error.msg, error.doc, error.pos, number + first_number - 1, error.colno)


def report_batch(faults, not_json, texts, lines, mode, stacklevel):
    """Warns, for errors="warn", that `not_json` of `texts` texts are not
    JSON, naming the first few of `faults` (JSONDecodeErrors); `lines` says
    whether they are lines of a buffer or texts of an iterable."""
    if mode != "warn" or not not_json:
        return
    kind = "lines" if lines else "texts"
    named = "; ".join(f"{kind[:-1]} {error.lineno} column {error.colno}: {error.msg}"
                      for error in faults[:NAMED_IN_WARNING])
    more = ", ..." if not_json > NAMED_IN_WARNING else ""
    warnings.warn(f"{not_json} of {texts} {kind} are not JSON, and their values are the default ({named}{more})",
                  NotJSONWarning, stacklevel=stacklevel + 1)


def warn_lenient_batch(differing, texts, stacklevel):
    """Warns that `differing` of `texts` texts read leniently hold something
    that standard JSON reads otherwise."""
    if differing:
        warnings.warn(f"{differing} of {texts} texts hold something that standard JSON reads otherwise, "
                      "and were read leniently (their answers may differ from standard JSON's); "
                      "strict=True (the default) reads standard JSON", LenientReadingWarning,
                      stacklevel=stacklevel + 1)
