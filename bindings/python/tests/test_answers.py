# SPDX-License-Identifier: MIT
"""The answers of every function in the lenient reading, the exports' own,
with their in-band misses as None, and of every kind of text and key."""

import mmap
import unittest
import warnings

import exports
import qor_json
import test_standard_reading

# Each operation in the lenient reading (strict=False) with its misses
# turned into None; str in, str out.
LENIENT_ANSWERS = [
    (qor_json.validate, ('{"a": 1}',), True),
    # Closers are not examined.
    (qor_json.validate, ("[1}",), True),
    (qor_json.validate, ('{"a":1}x',), False),
    (qor_json.validate, ("",), False),
    (qor_json.stringify, ('{ "a" : [1, 2], "b": "x\ty" } tail',), '{"a":[1,2],"b":"x\\ty"}'),
    (qor_json.stringify, ("",), "null"),
    (qor_json.type_of, ("x",), "null"),
    (qor_json.type_of, ("fxxxx",), "bool"),
    (qor_json.type_of, ("{",), "object"),
    (qor_json.count, ('{"a":1,"b":2}',), 5),
    (qor_json.count, ("[[1,2]]",), 2),
    (qor_json.array_len, ("[1,]",), 2),
    (qor_json.array_len, ("[]",), 0),
    (qor_json.array_len, ("{}",), None),
    (qor_json.object_len, ("{}",), 0),
    (qor_json.object_len, ("[]",), None),
    (qor_json.has_key, ('{"a":null}', "a"), True),
    (qor_json.has_key, ('{"a":{"b":1}}', "b"), False),
    (qor_json.has_key, ('{"a\\u0062":1}', "ab"), False),
    (qor_json.has_key, ('{"a\\u0062":1}', "a\\u0062"), True),
    (qor_json.get, ('{"a": [1, 2]}', "a"), "[1,2]"),
    (qor_json.get, ('{"a":"x"}', "a"), '"x"'),
    (qor_json.get, ('{"a":""}', "a"), '""'),
    (qor_json.get, ('{"a":1,"a":2}', "a"), "1"),
    (qor_json.get, ('{"a":1}', "A"), None),
    (qor_json.get, ('[{"a":1}]', "a"), None),
    (qor_json.get_string, ('{"a":"q\\"r"}', "a"), 'q"r'),
    (qor_json.get_string, ('{"a":"x\\ny"}', "a"), "x\ny"),
    (qor_json.get_string, ('{"a":""}', "a"), ""),
    (qor_json.get_string, ('{"a":1}', "a"), None),
    (qor_json.get_string, ('{"a":1,"a":"x"}', "a"), None),
    (qor_json.get_string, ('{"b":""}', "a"), None),
    (qor_json.get_string, ("[]", "a"), None),
    (qor_json.get_number, ('{ "a" : 7 , "b" : -3 }', "b"), -3),
    (qor_json.get_number, ('{"a":0}', "a"), 0),
    (qor_json.get_number, ('{"a":-0}', "a"), 0),
    (qor_json.get_number, ('{"a":1.5}', "a"), 1),
    (qor_json.get_number, ('{"n":9223372036854775808}', "n"), -(2**63)),
    (qor_json.get_number, ('{"a":"0"}', "a"), None),
    (qor_json.get_number, ('{"a":null}', "a"), None),
    (qor_json.get_number, ('{"a":1}', "b"), None),
    (qor_json.get_number, ('{"a":"x","a":2}', "a"), None),
    (qor_json.get_bool, ('{"a":true}', "a"), True),
    (qor_json.get_bool, ('{"a":false}', "a"), False),
    (qor_json.get_bool, ('{"a":0}', "a"), None),
    (qor_json.get_bool, ('{"a":true}', "b"), None),
    (qor_json.array_get, ("[10,20,30]", 1), "20"),
    (qor_json.array_get, ("[1,]", 1), "null"),
    (qor_json.array_get, ("[10,20,30]", 3), None),
    (qor_json.array_get, ("[10,20,30]", -1), None),
    # Beyond 32 bits: must not wrap onto element 1.
    (qor_json.array_get, ("[10,20,30]", 2**32 + 1), None),
    (qor_json.array_get, ("[10,20,30]", -(2**32) + 1), None),
    (qor_json.array_get, ("[10,20,30]", 2**70), None),
    (qor_json.array_get, ("[10,20,30]", True), "20"),
    (qor_json.array_get, ('{"a":1}', 0), None),
]


def lenient(operation, *arguments):
    """The lenient reading's answer, whatever it warns."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
        return operation(*arguments, strict=False)


class AnswerTest(unittest.TestCase):
    def test_lenient_answers(self):
        for operation, arguments, expected in LENIENT_ANSWERS:
            with self.subTest(operation=operation.__name__, arguments=arguments):
                answer = lenient(operation, *arguments)
                self.assertEqual(answer, expected)
                self.assertIs(type(answer), type(expected))

    def test_text_answers_are_bytes_unless_the_text_is_str(self):
        text = b'{"a":"x","b":[true]}'
        with mmap.mmap(-1, len(text)) as mapped:
            mapped.write(text)
            for kind in (bytes, bytearray, memoryview, lambda raw: mapped):
                body = kind(text)
                with self.subTest(kind=type(body).__name__):
                    self.assertEqual(qor_json.get(body, "a"), b'"x"')
                    self.assertEqual(qor_json.get_string(body, b"a"), b"x")
                    self.assertEqual(qor_json.array_get(qor_json.get(body, "b"), 0), b"true")
                    self.assertEqual(qor_json.stringify(body), text)
                    self.assertEqual(qor_json.type_of(body), "object")
        # The key's kind does not matter.
        self.assertEqual(qor_json.get('{"a":"x"}', b"a"), '"x"')

    def test_bytes_that_are_not_utf8_pass_unchanged_when_read_leniently(self):
        raw = b'{"k\xff":"\xfe\x80"}'
        self.assertEqual(lenient(qor_json.stringify, raw), raw)
        self.assertEqual(lenient(qor_json.get_string, raw, b"k\xff"), b"\xfe\x80")
        as_str = raw.decode("utf-8", "surrogateescape")
        self.assertEqual(lenient(qor_json.stringify, as_str), as_str)
        self.assertEqual(lenient(qor_json.get_string, as_str, "k\udcff"), "\udcfe\udc80")
        self.assertEqual(qor_json.get_string('{"é":"ü"}', "é"), "ü")
        # A lone surrogate that surrogateescape did not make has no bytes.
        with self.assertRaises(UnicodeEncodeError):
            qor_json.validate('"\ud800"')

    def test_nul_bytes_are_passed_whole(self):
        cases = [
            # Cut at the NUL, each of these would answer differently.
            (qor_json.validate, (b"[1]\x00",), False),
            (qor_json.array_len, (b"[1,\x002]",), 2),
            (qor_json.get, (b'{"a\x00b":1}', b"a\x00b"), b"1"),
            (qor_json.get, (b'{"a\x00b":1}', b"a"), None),
            (qor_json.get, (b'{"a":1}', b"a\x00"), None),
            (qor_json.has_key, ('{"\x00":1}', "\x00"), True),
            (qor_json.get_number, (b'{"a":1,"a\x00":2}', b"a\x00"), 2),
            # The library drops NUL bytes when it decodes a string.
            (qor_json.get_string, (b'{"a":"x\x00y"}', b"a"), b"xy"),
            (qor_json.get_string, (b'{"a":"\x00"}', b"a"), b""),
        ]
        for operation, arguments, expected in cases:
            with self.subTest(operation=operation.__name__, arguments=arguments):
                self.assertEqual(lenient(operation, *arguments), expected)

    def test_arguments_by_keyword(self):
        self.assertEqual(qor_json.get(text='{"a":1}', key="a"), "1")
        self.assertEqual(qor_json.get('{"a":1}', key="a"), "1")
        self.assertEqual(qor_json.array_get(index=0, text="[5]"), "5")
        self.assertTrue(qor_json.validate(text="[]"))
        for call in (
            lambda: qor_json.get('{"a":1}'),
            lambda: qor_json.get('{"a":1}', "a", "b"),
            lambda: qor_json.get('{"a":1}', "a", text="{}"),
            lambda: qor_json.get('{"a":1}', name="a"),
            lambda: qor_json.validate(),
        ):
            with self.assertRaises(TypeError):
                call()


class LenientReadingTest(unittest.TestCase):
    def test_the_lenient_reading_answers_as_the_exports(self):
        # The exports are the lenient reading's definition; the package
        # answers from the public C API's lenient reading.
        defined = exports.load()
        if defined is None:
            self.skipTest("QOR_JSON_LIBRARY names no library of the exports")
        texts = test_standard_reading.texts() + [b"{", b"[1,", b'{"a"', b'{"a":', b'"abc', b'"a\\', b"x"]
        calls = [(name, ()) for name in ("validate", "stringify", "type_of", "count", "array_len", "object_len")]
        calls += [(name, (key,)) for name in ("has_key", "get", "get_string", "get_number", "get_bool")
                  for key in ("a", "b", "", "\\u00e9", "é")]
        calls += [("array_get", (index,)) for index in range(3)]
        for text in texts:
            for name, rest in calls:
                with self.subTest(function=name, text=text[:200], rest=rest):
                    self.assertEqual(lenient(getattr(qor_json, name), text, *rest), getattr(defined, name)(text, *rest))


if __name__ == "__main__":
    unittest.main()
