# SPDX-License-Identifier: MIT
"""The standard reading, the default, against Python's own json module, the
independent reference: bytes decoded as strict UTF-8, then json.loads with
NaN and Infinity refused and the first of duplicate keys kept, as qor_json
keeps it. Random and mutated texts, and texts cut at every byte, on every
block kernel this machine runs (the ctypes binding on the one in use)."""

import json
import random
import re
import sys
import unittest

import qor_json

if qor_json.backend == "extension":
    from qor_json import _extension

# Deep, but within what json.loads reads without reaching the recursion limit.
DEPTH = min(400, sys.getrecursionlimit() // 3)

# Pieces of JSON that readers get wrong, for the texts to be built from.
NUMBERS = ["0", "-0", "0.0e+0", "01", "-01", "1.", ".1", "1e", "1e+", "-", "+1", "1E400", "-1E400", "1e-400",
           "123456789012345678901234567890", "-9223372036854775809", "9223372036854775807", "1.5", "2.50",
           "0.1e1", "1E+2", "00", "0x10", "1.e5", "-.5", "Infinity", "NaN", "-Infinity"]
STRINGS = ['""', '"x"', '"\\"\\\\\\/\\b\\f\\n\\r\\t"', '"\\u00e9"', '"\\ud83d\\ude00"', '"\\ud800"', '"\\udc00x"',
           '"\\u12"', '"\\x"', '"\\U0041"', '"\\\'"', '"é"', '"\U0001f600"', '"\\u0000"', '"a\\', '"ab']
# Keys repeat, so that objects hold duplicates.
KEYS = STRINGS[:6] + ['"a"', '"a"', '"b"']
LITERALS = ["true", "false", "null", "tru", "nul", "True", "nulll", "t", "fals"]

# UTF-8 of every length, and every kind of malformation, inside a string.
UTF8 = [b"\x7f", b"\xc2\x80", b"\xdf\xbf", b"\xe0\xa0\x80", b"\xef\xbf\xbf", b"\xf0\x90\x80\x80", b"\xf4\x8f\xbf\xbf",
        b"\xc0\x80", b"\xc1\xbf", b"\xe0\x80\x80", b"\xf0\x80\x80\x80", b"\xed\xa0\x80", b"\xed\xbf\xbf",
        b"\xf4\x90\x80\x80", b"\xf5\x80\x80\x80", b"\xff", b"\x80", b"\xc2", b"\xe0\xa0", b"\xf0\x90\x80",
        b"\xc2\x41", b"\xef\xbb\xbf"]


class Refused(ValueError):
    pass


def refuse_constant(name):
    raise Refused(name)


class Members(dict):
    """An object as json.loads reads it, keeping the first of duplicate keys
    and how many members were written."""

    def __init__(self, pairs):
        super().__init__()
        self.written = len(pairs)
        for key, value in pairs:
            self.setdefault(key, value)


def reference(data):
    """The value of `data` as standard JSON, or Refused when it is not."""
    try:
        text = data.decode("utf-8")
        return json.loads(text, parse_constant=refuse_constant, object_pairs_hook=Members)
    except (UnicodeDecodeError, ValueError, RecursionError) as error:
        raise Refused(str(error)) from None


def kind_of(value):
    if isinstance(value, bool):
        return "bool"
    if isinstance(value, (int, float)):
        return "number"
    return {dict: "object", Members: "object", list: "array", str: "string", type(None): "null"}[type(value)]


def without_lone_surrogates(text):
    """What the standard reading decodes a lone surrogate to: U+FFFD."""
    return re.sub("[\ud800-\udfff]", "\ufffd", text)


def loaded(answer):
    return json.loads(answer.decode("utf-8"), object_pairs_hook=Members)


def same(a, b):
    """Equal as JSON values: NaN never occurs, 1 and 1.0 are told apart."""
    return type(a) is type(b) and a == b or (isinstance(a, Members) and isinstance(b, Members) and a == b)


def random_text(rng, depth=0):
    roll = rng.random()
    space = rng.choice(["", "", " ", "\t", "\n", "\r\n "])
    if depth < 5 and roll < 0.25:
        members = [rng.choice(KEYS) + space + ":" + random_text(rng, depth + 1) for _ in range(rng.randrange(4))]
        return "{" + space + ",".join(members) + "}"
    if depth < 5 and roll < 0.45:
        return "[" + ",".join(random_text(rng, depth + 1) for _ in range(rng.randrange(4))) + space + "]"
    return space + rng.choice(NUMBERS + STRINGS + LITERALS) + space


def mutated(rng, data):
    """The text with a few bytes changed, inserted or removed."""
    data = bytearray(data)
    for _ in range(rng.randrange(1, 4)):
        at = rng.randrange(len(data) + 1)
        choice = rng.random()
        if choice < 0.3 and at < len(data):
            data[at] = rng.randrange(256)
        elif choice < 0.6:
            data[at:at] = rng.choice(UTF8 + [bytes([rng.randrange(32)]), b",", b"]", b"}", b'"', b"\\", b" "])
        elif at < len(data):
            del data[at]
    return bytes(data)


def texts():
    rng = random.Random(19)  # a fixed random start
    made = [random_text(rng).encode() for _ in range(1500)]
    made += [mutated(rng, rng.choice(made)) for _ in range(1500)]
    # Every control byte, every UTF-8 shape, inside a string and a key.
    made += [b'"' + bytes([c]) + b'"' for c in range(32)] + [b'{"' + bytes([c]) + b'":1}' for c in range(32)]
    made += [b'["' + piece + b'"]' for piece in UTF8] + [b'{"' + piece + b'":' + b'"' + piece + b'"}' for piece in UTF8]
    made += [number.encode() for number in NUMBERS] + [b"[" + number.encode() + b"]" for number in NUMBERS]
    made += [b"[" * DEPTH + b"]" * DEPTH, b'{"a":' * DEPTH + b"1" + b"}" * DEPTH, b"[" * DEPTH + b"]" * (DEPTH - 1)]
    made += [b"\xef\xbb\xbf{}", b"", b" ", b"{} {}", b"1 2", b'{"a":1,"a":2,"b":[1,2]}']
    # Cut at every byte.
    for whole in (b'{"a": [1, -2.5e+3, "\\u00e9\xc3\xa9", true, null], "b": {"c": false}}', b'[0.5,"\\ud83d\\ude00"]'):
        made += [whole[:cut] for cut in range(len(whole) + 1)]
    return made


# Calls that raise for a text that is not JSON, with what follows the text.
RAISING = [(qor_json.check, ()), (qor_json.stringify, ()), (qor_json.type_of, ()), (qor_json.count, ()),
           (qor_json.get, ("a",)), (qor_json.array_get, (0,)), (qor_json.get_number, (("a",),)),
           (qor_json.has_key, ("a",)), (qor_json.pick, (["/a", ""],))]


class StandardReadingTest(unittest.TestCase):
    def check(self, data):
        try:
            value = reference(data)
        except Refused:
            value = Refused
        self.assertEqual(qor_json.validate(data), value is not Refused)
        if value is Refused:
            for function, rest in RAISING:
                with self.assertRaises(qor_json.JSONDecodeError) as caught:
                    function(data, *rest)
                self.check_place(caught.exception, data)
            return
        self.assertIsNone(qor_json.check(data))
        self.assertTrue(same(loaded(qor_json.stringify(data)), value))
        self.assertEqual(qor_json.type_of(data), kind_of(value))
        if isinstance(value, Members):
            self.assertEqual(qor_json.object_len(data), value.written)
            self.assertEqual(qor_json.count(data), 2 * value.written + 1)
            for key, member in list(value.items())[:4]:
                # A lone surrogate has no UTF-8 form to ask with (the
                # reading takes it as U+FFFD).
                if key == without_lone_surrogates(key):
                    self.check_value(data, (key,), member)
            self.assertFalse(qor_json.has_key(data, "no such key"))
        elif isinstance(value, list):
            self.assertEqual(qor_json.array_len(data), len(value))
            self.assertEqual(qor_json.count(data), len(value) + 1)
            for index, element in list(enumerate(value))[:4]:
                self.check_value(data, (index,), element)
                self.assertTrue(same(loaded(qor_json.array_get(data, index)), element))
        else:
            self.check_value(data, (), value)

    def check_place(self, error, data):
        """The fault lies in the text, its line and column told as json's
        are from its place."""
        self.assertIs(error.doc, data)
        self.assertLessEqual(error.pos, len(data))
        self.assertEqual((error.lineno, error.colno),
                         (data.count(b"\n", 0, error.pos) + 1, error.pos - data.rfind(b"\n", 0, error.pos)))

    def check_value(self, data, path, value):
        self.assertTrue(same(loaded(qor_json.get(data, path)), value))
        self.assertTrue(qor_json.has_key(data, path))
        string = qor_json.get_string(data, path)
        self.assertEqual(string, without_lone_surrogates(value).encode() if isinstance(value, str) else None)
        number = qor_json.get_number(data, path)
        if kind_of(value) == "number":
            self.assertTrue(same(number, value), (number, value))
        else:
            self.assertIsNone(number)
        self.assertEqual(qor_json.get_bool(data, path), value if isinstance(value, bool) else None)

    def test_against_python_json_on_every_kernel(self):
        made = texts()
        if qor_json.backend != "extension":
            # The ctypes binding cannot change the library's kernel.
            for data in made:
                with self.subTest(kernel=qor_json.kernel, text=data[:200]):
                    self.check(data)
            return
        kernels = _extension._block_kernels()
        try:
            for index, kernel in enumerate(kernels):
                _extension._use_block_kernel(index)
                for data in made:
                    with self.subTest(kernel=kernel, text=data[:200]):
                        self.check(data)
        finally:
            # The widest: there is no asking which one was in use.
            _extension._use_block_kernel(len(kernels) - 1)


if __name__ == "__main__":
    unittest.main()
