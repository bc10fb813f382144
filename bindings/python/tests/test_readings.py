# SPDX-License-Identifier: MIT
"""The two readings: standard JSON by default, a text that is not JSON
raised as JSONDecodeError with its place and reason, and the lenient
reading on request, with the warning that it met something standard JSON
reads otherwise."""

import json
import pickle
import unittest
import warnings

import qor_json
import support

# (function, arguments, answer): the standard reading, asked for by no
# keyword at all.
STANDARD_ANSWERS = [
    (qor_json.validate, ('{"a": 1}',), True),
    (qor_json.validate, (" 1.5e-3 ",), True),
    (qor_json.validate, ('"\\u00e9\\/"',), True),
    (qor_json.validate, ("[1 2]",), False),
    (qor_json.validate, ("[1,]",), False),
    (qor_json.validate, ('{"a":1}x',), False),
    (qor_json.validate, ("01",), False),
    (qor_json.validate, ("",), False),
    (qor_json.validate, ("\ufeff1",), False),
    (qor_json.check, (' {"a": [1, 2.5e3]} ',), None),
    (qor_json.stringify, ('{ "a" : [1, 2.50], "b": "x \\u0041" } ',), '{"a":[1,2.50],"b":"x \\u0041"}'),
    (qor_json.stringify, ("-0",), "-0"),
    (qor_json.type_of, ("1e5",), "number"),
    (qor_json.type_of, (' "s" ',), "string"),
    (qor_json.count, ('{"a":1,"b":2}',), 5),
    (qor_json.count, ("[[1,2]]",), 2),
    (qor_json.count, ('"s"',), 1),
    (qor_json.array_len, ("[1,[2,3]]",), 2),
    (qor_json.array_len, ("{}",), None),
    (qor_json.object_len, ('{"a":1,"a":2}',), 2),
    (qor_json.object_len, ("[]",), None),
    (qor_json.has_key, ('{"a\\u0062":1}', "ab"), True),
    (qor_json.has_key, ('{"a\\u0062":1}', "a\\u0062"), False),
    (qor_json.get, ('{"a": 1.50 }', "a"), "1.50"),
    (qor_json.get, ('{"a": "\\u00e9" }', "a"), '"\\u00e9"'),
    (qor_json.get, ('{"a": [1, {"b" : 2}] }', "a"), '[1,{"b":2}]'),
    (qor_json.get, ('{"a":1,"a":2}', "a"), "1"),
    (qor_json.get, ('{"a":1}', "b"), None),
    # Containers that hold fractions, with whitespace and without: their
    # bytes to the end, which the lenient reading would end at a '.'.
    (qor_json.get, ('{"a": {"b": 0.5, "c": [1e2, -0.25]}, "d": 1}', "a"), '{"b":0.5,"c":[1e2,-0.25]}'),
    (qor_json.get, ('{"a":{"b":0.5,"c":[1e2,"x y"]},"d":1}', "a"), '{"b":0.5,"c":[1e2,"x y"]}'),
    (qor_json.array_get, ('[[0.5],{"b":-1.5e-3}]', 1), '{"b":-1.5e-3}'),
    (qor_json.get_string, ('{"a":"\\u00e9\\n\\/\\b"}', "a"), "é\n/\b"),
    (qor_json.get_string, ('{"a":"\\ud83d\\ude00"}', "a"), "\U0001f600"),
    (qor_json.get_string, ('{"a":"\\ud800x"}', "a"), "\ufffdx"),
    (qor_json.get_string, ('{"a":"\\udc00\\ud800"}', "a"), "\ufffd\ufffd"),
    (qor_json.get_string, ('{"a":"x\\u0000y"}', "a"), "x\x00y"),
    (qor_json.get_string, ('{"a":1}', "a"), None),
    (qor_json.get_number, ('{"a":1.5}', "a"), 1.5),
    (qor_json.get_number, ('{"a":-0}', "a"), 0),
    (qor_json.get_number, ('{"a":1e2}', "a"), 100.0),
    (qor_json.get_number, ('{"a":-0.0}', "a"), -0.0),
    (qor_json.get_number, ('{"a":123456789012345678901234567890}', "a"), 123456789012345678901234567890),
    (qor_json.get_number, ('{"a":-9223372036854775809}', "a"), -9223372036854775809),
    (qor_json.get_number, ('{"a":1E400}', "a"), float("inf")),
    (qor_json.get_number, ('{"a":-1E400}', "a"), float("-inf")),
    (qor_json.get_number, ('{"a":"1"}', "a"), None),
    (qor_json.get_bool, ('{"a":true}', "a"), True),
    (qor_json.get_bool, ('{"a":false}', "a"), False),
    (qor_json.get_bool, ('{"a":null}', "a"), None),
    (qor_json.array_get, ("[1, 2.50 ]", 1), "2.50"),
    (qor_json.array_get, ("[1, 2.50 ]", -1), None),
    (qor_json.pick, ('{"a":[1.5,{"b":"\\u0041"}]}', ["/a/0", ("a", 1, "b"), "/x"]), ("1.5", '"\\u0041"', None)),
    (qor_json.pick, ('{"a":[1.5,{"b":2.5}], "c": [ 0.5 ]}', ["/a", "/c"]), ('[1.5,{"b":2.5}]', "[0.5]")),
]

# Every call on texts that are not JSON: (arguments after the text).
CALLS = [
    (qor_json.check, ()),
    (qor_json.stringify, ()),
    (qor_json.type_of, ()),
    (qor_json.count, ()),
    (qor_json.array_len, ()),
    (qor_json.object_len, ()),
    (qor_json.has_key, ("a",)),
    (qor_json.get, ("a",)),
    (qor_json.get, (("a", 0),)),
    (qor_json.get_string, ("a",)),
    (qor_json.get_number, ("a",)),
    (qor_json.get_bool, ("a",)),
    (qor_json.array_get, (0,)),
    (qor_json.pick, (["/a", ""],)),
]

# Texts that are not JSON, with where and why: (text, msg, pos, lineno,
# colno). pos and colno count characters in a str; the value found before
# the fault (the member "a") is never answered.
NOT_JSON = [
    ("", "no value: the text is empty or only whitespace", 0, 1, 1),
    ('{"a":1,}', "expected a string as an object key", 7, 1, 8),
    ('{"a":1} x', "expected nothing but whitespace after the value", 8, 1, 9),
    ('{"a":[1 2]}', "expected ',' or ']' after an array element", 8, 1, 9),
    ('{"a":1.}', "expected a digit", 7, 1, 8),
    ('{"a":01}', "a number with a leading zero", 6, 1, 7),
    ('{"a":tru}', "expected true, false or null", 8, 1, 9),
    ('{"a":"x', "the text ends inside a string", 7, 1, 8),
    ('{"a":"\\x"}', "a backslash before a letter JSON has no escape for", 7, 1, 8),
    ('{"a":"\t"}', "a control byte in a string, not escaped", 6, 1, 7),
    # CRLF lines and characters of two, three and four bytes of UTF-8
    # before the fault: lines end at LF, and columns count characters.
    ('{"a": "é",\r\n "ü€": [\r\n  "😀😀", x]}', "expected a value", 30, 3, 9),
    ("\ufeff{}", "expected a value (the text starts with a byte order mark: decode it with 'utf-8-sig')", 0, 1, 1),
]

# The same faults in bytes: pos and colno count bytes.
NOT_JSON_BYTES = [
    (b'{"a": "\xc3\xa9",\r\n "\xc3\xbc\xe2\x82\xac": [\r\n  "\xf0\x9f\x98\x80\xf0\x9f\x98\x80", x]}',
     "expected a value", 40, 3, 15),
    (b'{"a":"\xff"}', "bytes that are not UTF-8", 6, 1, 7),
    (b"\xff\xfe{\x00}\x00", "expected a value (the text starts with a UTF-16 byte order mark, but JSON is read as "
     "UTF-8)", 0, 1, 1),
]

# Texts that the lenient reading reads otherwise than standard JSON, with a
# call that reads the place; and clean texts for the same calls.
READ_OTHERWISE = [
    (qor_json.get, ('{"a":1.5}', "a")),
    (qor_json.get_number, ('{"a":01}', "a")),
    (qor_json.get_string, ('{"a":"\\u00e9"}', "a")),
    (qor_json.validate, ("[1 2]",)),
    (qor_json.stringify, ('{"a":tru}',)),
]
CLEAN = [
    (qor_json.get, ('{"a":[1,"x"]}', "a")),
    (qor_json.get_number, ('{"a":-7}', "a")),
    (qor_json.get_string, ('{"a":"\\n\\"x"}', "a")),
    (qor_json.validate, ("[1,2]",)),
    (qor_json.stringify, ('{"a":true}',)),
]


class DefaultReadingTest(unittest.TestCase):
    def test_the_default_is_the_standard_reading(self):
        for function, arguments, expected in STANDARD_ANSWERS:
            with self.subTest(function=function.__name__, arguments=arguments):
                answer = function(*arguments)
                self.assertEqual(answer, expected)
                self.assertIs(type(answer), type(expected))
                self.assertEqual(function(*arguments, strict=True), answer)

    def test_bytes_in_bytes_out(self):
        self.assertEqual(qor_json.get(b'{"a": "\\u00e9" }', "a"), b'"\\u00e9"')
        self.assertEqual(qor_json.get_string(b'{"a":"\\u00e9"}', "a"), "é".encode())
        self.assertFalse(qor_json.validate(b'"\xed\xa0\x80"'))

    def test_every_call_raises_for_a_text_that_is_not_json(self):
        for text, message, pos, lineno, colno in NOT_JSON:
            self.assertFalse(qor_json.validate(text))
            for function, rest in CALLS:
                with self.subTest(function=function.__name__, text=text, rest=rest):
                    with self.assertRaises(qor_json.JSONDecodeError) as caught:
                        function(text, *rest)
                    error = caught.exception
                    self.assertEqual((error.msg, error.doc, error.pos, error.lineno, error.colno),
                                     (message, text, pos, lineno, colno))

    def test_positions_in_bytes_for_a_bytes_like_text(self):
        for text, message, pos, lineno, colno in NOT_JSON_BYTES:
            for kind in (bytes, bytearray, memoryview):
                with self.subTest(text=text, kind=kind.__name__):
                    doc = kind(text)
                    with self.assertRaises(qor_json.JSONDecodeError) as caught:
                        qor_json.get(doc, "a")
                    error = caught.exception
                    self.assertIs(error.doc, doc)
                    self.assertEqual((error.msg, error.pos, error.lineno, error.colno), (message, pos, lineno, colno))
                    self.assertEqual(str(error), f"{message}: line {lineno} column {colno} (byte {pos})")

    def test_an_error_is_json_s_own(self):
        text = '[1,\r\n "é" 2]'
        with self.assertRaises(json.JSONDecodeError) as caught:
            qor_json.check(text)
        error = caught.exception
        self.assertIsInstance(error, ValueError)
        # Where json.loads places the same fault, by the same rules.
        with self.assertRaises(json.JSONDecodeError) as theirs:
            json.loads(text)
        self.assertEqual((error.pos, error.lineno, error.colno),
                         (theirs.exception.pos, theirs.exception.lineno, theirs.exception.colno))
        self.assertEqual(str(error), "expected ',' or ']' after an array element: line 2 column 6 (char 10)")
        copy = pickle.loads(pickle.dumps(error))
        self.assertEqual((type(copy), copy.args, copy.msg, copy.doc, copy.pos, copy.lineno, copy.colno),
                         (type(error), error.args, error.msg, error.doc, error.pos, error.lineno, error.colno))

    def test_a_str_with_lone_surrogates_counts_its_characters(self):
        # Made by surrogateescape from bytes that are not UTF-8: each is a
        # character of the str and a byte of the text.
        text = b'["\xff\xfe\xc3\xa9", x]'.decode("utf-8", "surrogateescape")
        with self.assertRaises(qor_json.JSONDecodeError) as caught:
            qor_json.check(text)
        self.assertEqual((caught.exception.pos, caught.exception.colno), (2, 3))
        self.assertEqual(caught.exception.msg, "bytes that are not UTF-8")


class CheckTest(unittest.TestCase):
    def test_check_answers_none_or_raises(self):
        self.assertIsNone(qor_json.check(b" [1, {}] \n"))
        with self.assertRaisesRegex(qor_json.JSONDecodeError, r"^the text ends with an array or object open: line 1 column 2 \(char 1\)$"):
            qor_json.check("[")  # the text ends there: the place is its length
        # The lenient reading refuses less: a value and nothing after it.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
            self.assertIsNone(qor_json.check("[1}", strict=False))  # closers are not examined
            for text, message in [("", "no value: the text is empty or only whitespace"),
                                  ("[1] x", "expected nothing but whitespace after the value"),
                                  ('{"a":"x', "the text ends inside a string")]:
                with self.subTest(text=text):
                    with self.assertRaises(qor_json.JSONDecodeError) as caught:
                        qor_json.check(text, strict=False)
                    self.assertEqual(caught.exception.msg, message)


class LenientWarningTest(unittest.TestCase):
    def test_warned_where_read_otherwise_and_only_there(self):
        for function, arguments in READ_OTHERWISE:
            with self.subTest(function=function.__name__, arguments=arguments):
                with self.assertWarnsRegex(qor_json.LenientReadingWarning,
                                           r"strict=True \(the default\) reads standard JSON") as caught:
                    function(*arguments, strict=False)
                self.assertEqual(caught.filename, __file__)
        quiet = [(function, arguments, False) for function, arguments in CLEAN]
        quiet += [(function, arguments, True) for function, arguments in READ_OTHERWISE if function is qor_json.validate]
        for function, arguments, strict in quiet:
            with self.subTest(function=function.__name__, arguments=arguments, strict=strict):
                with warnings.catch_warnings():
                    warnings.simplefilter("error", qor_json.LenientReadingWarning)
                    function(*arguments, strict=strict)

    def test_once_per_call_site(self):
        code = """
            import qor_json
            for _ in range(3):
                qor_json.get('{"a":1.5}', "a", strict=False)
            qor_json.get('{"a":1.5}', "a", strict=False)
            qor_json.columns([b'{"a":1.5}', b'{"a":1}', b'{"a":01}'], ["/a"], strict=False)
        """
        result = support.run_python(code, support.PACKAGE_DIR.parent.parent)
        self.assertEqual(result.returncode, 0, result.stderr)
        warned = [line for line in result.stderr.splitlines() if "LenientReadingWarning" in line]
        self.assertEqual(len(warned), 3, result.stderr)
        self.assertTrue(warned[0].startswith("<string>:4: "), warned[0])
        self.assertTrue(warned[1].startswith("<string>:5: "), warned[1])
        self.assertIn("2 of 3 texts", warned[2])

    def test_a_warning_turned_error_leaks_nothing(self):
        with warnings.catch_warnings():
            warnings.simplefilter("error", qor_json.LenientReadingWarning)
            with self.assertRaises(qor_json.LenientReadingWarning):
                qor_json.get('{"a":1.5}', "a", strict=False)
            with self.assertRaises(qor_json.LenientReadingWarning):
                qor_json.columns(b'{"a":1.5}', ["/a"], strict=False)


if __name__ == "__main__":
    unittest.main()
