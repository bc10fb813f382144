# SPDX-License-Identifier: MIT
"""Paths in place of keys, JSON Pointers, and pick: every answer held to
the chain of single-step calls that defines it."""

import random
import re
import unittest
import warnings

import documents
import qor_json

STRICT_READINGS = (False, True)

TEXT = '{"a": {"b": [10, {"c": "x"}], "0": "zero", "a/b": 1, "t~": 2}, "n": [[], {}], "s": "str"}'

# (path, what get answers): tuples and lists, ints as indices and as
# decimal keys, and the misses that must never wrap or overflow.
PATH_ANSWERS = [
    (("a", "b", 1, "c"), '"x"'),
    (["a", "b", 0], "10"),
    (("a", 0), '"zero"'),
    (("a", "0"), '"zero"'),
    (("a", "a/b"), "1"),
    ((b"a", bytearray(b"t~")), "2"),
    (("n", 0), "[]"),
    ((), '{"a":{"b":[10,{"c":"x"}],"0":"zero","a/b":1,"t~":2},"n":[[],{}],"s":"str"}'),
    # Through a scalar, past the end, a negative index, beyond 2^63.
    (("s", 0), None),
    (("s", "x"), None),
    (("a", "b", 2), None),
    (("a", "b", -1), None),
    (("a", "b", 2**63), None),
    (("a", "b", 2**64 + 1), None),
    (("a", "b", "1"), None),  # a key step never takes an element
    (("n", 1, "a"), None),
    (("missing",), None),
]

POINTERS = [
    ("", ()),
    ("/", ("",)),
    ("/entities/hashtags/0/text", ("entities", "hashtags", 0, "text")),
    ("/a~1b/t~0", ("a/b", "t~")),
    ("/~01", ("~1",)),
    ("/01/-/1.5/+1", ("01", "-", "1.5", "+1")),
    ("/9223372036854775807", (2**63 - 1,)),
    ("/9223372036854775808", ("9223372036854775808",)),
    ("/é/ü", ("é", "ü")),
    (b"/k/0", (b"k", 0)),
]

MALFORMED = ["a", "a/b", "/a~", "/a~2", "/~x", b"x"]


class PathTest(unittest.TestCase):
    def test_paths_in_place_of_keys(self):
        for strict in STRICT_READINGS:
            for path, expected in PATH_ANSWERS:
                with self.subTest(path=path, strict=strict):
                    self.assertEqual(qor_json.get(TEXT, path, strict=strict), expected)
                    self.assertEqual(qor_json.has_key(TEXT, path, strict=strict), expected is not None)
                    self.assertEqual(qor_json.pick(TEXT, [path], strict=strict), (expected,))
        self.assertEqual(qor_json.get_string(TEXT, ("a", "b", 1, "c")), "x")
        self.assertEqual(qor_json.get_number(TEXT, ["a", "b", 0]), 10)
        self.assertIsNone(qor_json.get_number(TEXT, ["a", "b", 1]))
        self.assertIsNone(qor_json.get_bool(TEXT, ("s",)))
        self.assertEqual(qor_json.get(TEXT.encode(), ("a", "b", 0)), b"10")

    def test_a_key_step_and_an_int_step_meet_the_same_member(self):
        # "0" and 0 are different steps (only 0 takes an element), but in an
        # object both take the first member "0", whatever other paths ask.
        text = '{"0":"x","1":[true],"1":"later"}'
        for strict in STRICT_READINGS:
            with self.subTest(strict=strict):
                self.assertEqual(qor_json.pick(text, [("0",), (0,)], strict=strict), ('"x"', '"x"'))
                self.assertEqual(qor_json.pick(text, [(1, 0), ("1",)], strict=strict), ("true", "[true]"))

    def test_a_str_key_is_a_key_even_when_it_looks_like_a_pointer(self):
        text = '{"/a":1,"a":2}'
        self.assertEqual(qor_json.get(text, "/a"), "1")
        self.assertEqual(qor_json.get(text, qor_json.parse_pointer("/a")), "2")

    def test_pointers(self):
        for pointer, path in POINTERS:
            with self.subTest(pointer=pointer):
                self.assertEqual(qor_json.parse_pointer(pointer), path)
        for pointer in MALFORMED:
            with self.subTest(pointer=pointer):
                with self.assertRaisesRegex(ValueError, "malformed JSON Pointer " + re.escape(repr(pointer))):
                    qor_json.parse_pointer(pointer)
                with self.assertRaises(ValueError):
                    qor_json.pick(TEXT, [pointer])
        self.assertEqual(qor_json.pick(TEXT, ["/a/b/1/c", "/a/a~1b", "/a/0", ""])[:3], ('"x"', "1", '"zero"'))

    def test_wrong_steps_and_paths_are_named(self):
        for path in (("a", 1.5), ["a", None], (("a",),)):
            with self.subTest(path=path):
                with self.assertRaisesRegex(TypeError, "key: a path's steps must be str, bytes or int"):
                    qor_json.get(TEXT, path)
                with self.assertRaisesRegex(TypeError, "paths: a path's steps must be str, bytes or int"):
                    qor_json.pick(TEXT, [path])
        with self.assertRaisesRegex(TypeError, "paths must hold paths"):
            qor_json.pick(TEXT, [1])
        with self.assertRaises(TypeError):
            qor_json.parse_pointer(1)

    def test_pick_and_paths_are_the_chain_of_single_steps(self):
        rng = random.Random(20)  # a fixed random start
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", qor_json.LenientReadingWarning)
            for strict in STRICT_READINGS:
                for round_number in range(300):
                    text, value = documents.random_document(rng, fractions=strict)
                    # "0" and 0 in one call too: see the test above.
                    paths = [documents.random_path(rng, value, rng.random() < 0.5) for _ in range(rng.randrange(1, 6))]
                    expected = tuple(documents.chain(text, path, strict) for path in paths)
                    with self.subTest(text=text, paths=paths, strict=strict):
                        self.assertEqual(qor_json.pick(text, paths, strict=strict), expected)
                        as_pointers = [qor_json.parse_pointer(_pointer_of(path)) for path in paths]
                        self.assertEqual(qor_json.pick(text, as_pointers, strict=strict), expected)
                        for path, answer in zip(paths, expected):
                            self.assertEqual(qor_json.get(text, path, strict=strict), answer)
                            self.assertEqual(qor_json.has_key(text, path, strict=strict), answer is not None)


def _pointer_of(path):
    """The pointer of a path whose int steps are indices or decimal keys
    alike, as its pointer says: negative ints have no pointer and stay keys
    that nothing matches."""
    tokens = []
    for step in path:
        if isinstance(step, int) and step < 0:
            step = "-1x"  # no key in the documents
        tokens.append("/" + str(step).replace("~", "~0").replace("/", "~1"))
    return "".join(tokens)


if __name__ == "__main__":
    unittest.main()
