# SPDX-License-Identifier: MIT
"""The two readings: the standard reading's answers (strict=True), and the
warning that a lenient read met something standard JSON reads otherwise."""

import unittest
import warnings

import qor_json
import support

# (function, arguments, answer with strict=True): the standard reading,
# where a text that is not JSON has every function's miss.
STRICT_ANSWERS = [
    (qor_json.validate, ('{"a": 1}',), True),
    (qor_json.validate, (" 1.5e-3 ",), True),
    (qor_json.validate, ('"\\u00e9\\/"',), True),
    (qor_json.validate, ("[1 2]",), False),
    (qor_json.validate, ("[1,]",), False),
    (qor_json.validate, ('{"a":1}x',), False),
    (qor_json.validate, ("01",), False),
    (qor_json.validate, ("tru",), False),
    (qor_json.validate, ("",), False),
    (qor_json.validate, ("\ufeff1",), False),
    (qor_json.stringify, ('{ "a" : [1, 2.50], "b": "x \\u0041" } ',), '{"a":[1,2.50],"b":"x \\u0041"}'),
    (qor_json.stringify, ("-0",), "-0"),
    (qor_json.stringify, ("[1 2]",), None),
    (qor_json.stringify, ("",), None),
    (qor_json.type_of, ("1e5",), "number"),
    (qor_json.type_of, ("x",), None),
    (qor_json.type_of, ("{",), None),
    (qor_json.count, ('{"a":1,"b":2}',), 5),
    (qor_json.count, ("[[1,2]]",), 2),
    (qor_json.count, ('"s"',), 1),
    (qor_json.count, ("[1 2]",), None),
    (qor_json.array_len, ("[1,[2,3]]",), 2),
    (qor_json.array_len, ("[1,]",), None),
    (qor_json.array_len, ("{}",), None),
    (qor_json.object_len, ('{"a":1,"a":2}',), 2),
    (qor_json.object_len, ("[]",), None),
    (qor_json.has_key, ('{"a\\u0062":1}', "ab"), True),
    (qor_json.has_key, ('{"a\\u0062":1}', "a\\u0062"), False),
    (qor_json.has_key, ('{"a":1} x', "a"), False),
    (qor_json.get, ('{"a": 1.50 }', "a"), "1.50"),
    (qor_json.get, ('{"a": "\\u00e9" }', "a"), '"\\u00e9"'),
    (qor_json.get, ('{"a": [1, {"b" : 2}] }', "a"), '[1,{"b":2}]'),
    (qor_json.get, ('{"a":1,"a":2}', "a"), "1"),
    (qor_json.get, ('{"a":1,}', "a"), None),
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
    (qor_json.get_number, ('{"a":01}', "a"), None),
    (qor_json.get_number, ('{"a":"1"}', "a"), None),
    (qor_json.get_bool, ('{"a":true}', "a"), True),
    (qor_json.get_bool, ('{"a":false}', "a"), False),
    (qor_json.get_bool, ('{"a":tru}', "a"), None),
    (qor_json.array_get, ("[1, 2.50 ]", 1), "2.50"),
    (qor_json.array_get, ("[1 2]", 0), None),
    (qor_json.pick, ('{"a":[1.5,{"b":"\\u0041"}]}', ["/a/0", ("a", 1, "b"), "/x"]), ("1.5", '"\\u0041"', None)),
    (qor_json.pick, ('{"a":1} x', ["/a"]), (None,)),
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


@unittest.skipIf(qor_json.backend != "extension", "the standard reading needs the extension")
class StrictTest(unittest.TestCase):
    def test_strict_answers(self):
        for function, arguments, expected in STRICT_ANSWERS:
            with self.subTest(function=function.__name__, arguments=arguments):
                answer = function(*arguments, strict=True)
                self.assertEqual(answer, expected)
                self.assertIs(type(answer), type(expected))

    def test_bytes_in_bytes_out(self):
        self.assertEqual(qor_json.get(b'{"a": "\\u00e9" }', "a", strict=True), b'"\\u00e9"')
        self.assertEqual(qor_json.get_string(b'{"a":"\\u00e9"}', "a", strict=True), "é".encode())
        # Standard JSON is UTF-8: other bytes are not JSON.
        self.assertIsNone(qor_json.get(b'{"a":"\xff"}', "a", strict=True))
        self.assertFalse(qor_json.validate(b'"\xed\xa0\x80"', strict=True))


@unittest.skipIf(qor_json.backend != "extension", "the ctypes binding does not warn")
class LenientWarningTest(unittest.TestCase):
    def test_warned_where_read_otherwise_and_only_there(self):
        for function, arguments in READ_OTHERWISE:
            with self.subTest(function=function.__name__, arguments=arguments):
                with self.assertWarnsRegex(qor_json.LenientReadingWarning, "strict=True reads standard JSON") as caught:
                    function(*arguments)
                self.assertEqual(caught.filename, __file__)
        quiet = [(function, arguments, False) for function, arguments in CLEAN]
        quiet += [(function, arguments, True) for function, arguments in READ_OTHERWISE]
        for function, arguments, strict in quiet:
            with self.subTest(function=function.__name__, arguments=arguments, strict=strict):
                with warnings.catch_warnings():
                    warnings.simplefilter("error", qor_json.LenientReadingWarning)
                    function(*arguments, strict=strict)

    def test_once_per_call_site(self):
        code = """
            import qor_json
            for _ in range(3):
                qor_json.get('{"a":1.5}', "a")
            qor_json.get('{"a":1.5}', "a")
            qor_json.columns([b'{"a":1.5}', b'{"a":1}', b'{"a":01}'], ["/a"])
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
                qor_json.get('{"a":1.5}', "a")
            with self.assertRaises(qor_json.LenientReadingWarning):
                qor_json.columns(b'{"a":1.5}', ["/a"])


@unittest.skipIf(qor_json.backend != "ctypes", "for the ctypes binding")
class CtypesReadingTest(unittest.TestCase):
    def test_strict_needs_the_extension(self):
        calls = [(function, arguments) for function, arguments, _ in STRICT_ANSWERS]
        calls.append((qor_json.columns, (b"{}", ["/a"])))
        for function, arguments in calls:
            with self.subTest(function=function.__name__):
                with self.assertRaisesRegex(NotImplementedError, "the standard reading needs qor_json's compiled extension"):
                    function(*arguments, strict=True)

    def test_no_warning(self):
        with warnings.catch_warnings():
            warnings.simplefilter("error", qor_json.LenientReadingWarning)
            for function, arguments in READ_OTHERWISE:
                function(*arguments)


if __name__ == "__main__":
    unittest.main()
