#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzz targets' starting corpus into a directory.

Each input is one byte giving the key's length, the key, then the JSON text
(the layout that split_input in properties.cpp reads). The texts are small
ones written here: scalars, the lenient parser's odd cases, escapes, and
containers on both sides of the 64-element and 32-member block sizes.
"""
import hashlib
import os
import sys

SCALARS = [
    b"", b" ", b"null", b"nope", b"n", b"true", b"trux", b"t", b"false", b"f",
    b"0", b"-0", b"-", b"007", b"-42", b"1.5", b"1e5", b"+1", b"12abc",
    b"9223372036854775807", b"-9223372036854775808", b"18446744073709551616",
    b'""', b'"abc"', b'"abc', b'"', b'"\\', b'"a\\"b"', b'"\\"\\\\\\n\\r\\t"',
    b'"\\/\\b\\f\\u0041"', b'"a\tb\nc\rd"', b'"a\x00b"', b'"\x01\x7f\xc3\xa9"',
]

CONTAINERS = [
    b"[]", b"[ ]", b"{}", b"{ }", b"[", b"{", b"]", b"}", b"[[]]", b"[{}]",
    b" [ 1 , 2 ] ", b"[1,2", b"[1}", b"[1 2]", b"[1,]", b"[,1]", b"[,]", b"[1]x",
    b'{"a":1}', b'{"a":1', b'{"a"}', b'{"a":}', b'{"a":1,}', b"{a:1}",
    b'{"a" 1}', b'{"a"=1}', b'{"a":1 "b":2}', b'{"a":1,"a":2}',
    b'{"a":{"b":{}}}', b'{"t\tk":1}', b'{"a\\nb":"a\\nb"}', b'{"a\\"b":"c"}',
    b'{"a\\u0062":1}', b'{"":5}', b'{"a" : 1 , "b" : [true , null]}',
    b'[true,"s",-3,{"k":[1,{"x":"y"}]},null]',
]


def array_of(n):
    return b"[" + b",".join(str(i).encode() for i in range(n)) + b"]"


def object_of(n):
    return b"{" + b",".join(b'"k%d":%d' % (i, i) for i in range(n)) + b"}"


def nested(depth):
    return b'{"a":[' * depth + b"1" + b"]}" * depth


BEYOND_BLOCKS = [
    array_of(63), array_of(64), array_of(65), array_of(130),
    object_of(31), object_of(32), object_of(33), object_of(70), nested(40),
]

KEYS = [b"", b"a", b"b", b"k", b"k40", b"a\\nb", b'a\\"b', b"a\\u0062", b"t\tk"]


def inputs():
    for text in SCALARS + CONTAINERS + BEYOND_BLOCKS:
        yield b"\x00" + text
        for key in KEYS:
            if key and key in text:
                yield bytes([len(key)]) + key + text


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for data in inputs():
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
