"""The Python binding over the shared library named by QOR_JSON_LIBRARY."""

from __future__ import annotations

import ctypes
import os
import shutil
import subprocess
import sys
import textwrap
import threading
from pathlib import Path

import pytest

import qor_json
from qor_json import _native

PACKAGE_DIR = Path(qor_json.__file__).resolve().parent


# Each operation with its in-band misses turned into None; str in, str out.
ANSWERS = [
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
    (qor_json.get, ('{"a":1,"a":2}', "a"), "1"),
    (qor_json.get, ('{"a":1}', "A"), None),
    (qor_json.get, ('[{"a":1}]', "a"), None),
    (qor_json.get_string, ('{"a":"q\\"r"}', "a"), 'q"r'),
    (qor_json.get_string, ('{"a":"x\\ny"}', "a"), "x\ny"),
    (qor_json.get_string, ('{"a":""}', "a"), ""),
    (qor_json.get_string, ('{"a":1}', "a"), None),
    (qor_json.get_string, ('{"a":1,"a":"x"}', "a"), None),
    (qor_json.get_string, ('{"b":""}', "a"), None),
    (qor_json.get_number, ('{ "a" : 7 , "b" : -3 }', "b"), -3),
    (qor_json.get_number, ('{"a":0}', "a"), 0),
    (qor_json.get_number, ('{"a":-0}', "a"), 0),
    (qor_json.get_number, ('{"a":1.5}', "a"), 1),
    (qor_json.get_number, ('{"n":9223372036854775808}', "n"), -(2**63)),
    (qor_json.get_number, ('{"a":"0"}', "a"), None),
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
    (qor_json.array_get, ('{"a":1}', 0), None),
]


@pytest.mark.parametrize(
    "operation, arguments, expected",
    ANSWERS,
    ids=[f"{op.__name__}{args!r}" for op, args, _ in ANSWERS],
)
def test_answers(operation, arguments, expected):
    answer = operation(*arguments)
    assert answer == expected
    assert type(answer) is type(expected)


def test_text_answers_follow_the_type_of_the_text():
    assert qor_json.get(b'{"a":"x"}', "a") == b'"x"'
    assert qor_json.get('{"a":"x"}', b"a") == '"x"'
    assert qor_json.get_string(b'{"a":"x"}', b"a") == b"x"
    assert qor_json.array_get(b"[true]", 0) == b"true"
    assert qor_json.stringify(b"[ 1 ]") == b"[1]"
    assert qor_json.type_of(b"[]") == "array"


def test_bytes_that_are_not_utf8_pass_unchanged():
    raw = b'{"k\xff":"\xfe\x80"}'
    assert qor_json.stringify(raw) == raw
    assert qor_json.get_string(raw, b"k\xff") == b"\xfe\x80"
    as_str = raw.decode("utf-8", "surrogateescape")
    assert qor_json.stringify(as_str) == as_str
    assert qor_json.get_string(as_str, "k\udcff") == "\udcfe\udc80"
    assert qor_json.get_string('{"é":"ü"}', "é") == "ü"


@pytest.mark.parametrize(
    "operation, arguments, expected",
    [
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
    ],
)
def test_nul_bytes_are_passed_whole(operation, arguments, expected):
    assert operation(*arguments) == expected


@pytest.mark.parametrize("value", [None, 1, bytearray(b"{}")])
def test_text_and_key_must_be_str_or_bytes(value):
    with pytest.raises(TypeError, match="text must be str or bytes"):
        qor_json.validate(value)
    with pytest.raises(TypeError, match="key must be str or bytes"):
        qor_json.get("{}", value)


@pytest.fixture
def record_ledger(monkeypatch):
    """Watches the records the library hands out until each is released."""
    ledger = {"made": 0, "live": set(), "faults": []}
    lib = _native.lib
    for name in ("qor_json_stringify", "qor_json_type", "qor_json_get", "qor_json_get_string", "qor_json_array_get"):
        real = getattr(lib, name)

        def made(*arguments, real=real):
            record = real(*arguments)
            ledger["made"] += 1
            ledger["live"].add(ctypes.addressof(record.contents))
            return record

        monkeypatch.setattr(lib, name, made)
    real_free = lib.qor_ffi_free_string

    def release(record):
        address = ctypes.addressof(record.contents)
        if address not in ledger["live"]:
            ledger["faults"].append(address)
        ledger["live"].discard(address)
        real_free(record)

    monkeypatch.setattr(lib, "qor_ffi_free_string", release)
    return ledger


def test_every_returned_record_is_released_once(record_ledger):
    text = '{"a":"","b":0,"c":[1]}'
    qor_json.stringify(text)
    qor_json.type_of(text)
    for key in ("a", "b", "c", "z"):
        qor_json.get(text, key)
        qor_json.get_string(text, key)
        qor_json.get_number(text, key)
    qor_json.array_get("[1]", 0)
    qor_json.array_get("[1]", 5)
    assert record_ledger["made"] >= 12
    assert record_ledger["live"] == set()
    assert record_ledger["faults"] == []


def test_a_record_is_released_when_reading_it_fails(record_ledger, monkeypatch):
    def failing_copy(address, size):
        raise MemoryError("no room for the copy")

    monkeypatch.setattr(_native.ctypes, "string_at", failing_copy)
    with pytest.raises(MemoryError, match="no room for the copy"):
        qor_json.get('{"a":1}', "a")
    assert record_ledger["made"] == 1
    assert record_ledger["live"] == set()
    assert record_ledger["faults"] == []


def test_guard_without_error_is_silent():
    with qor_json.guard():
        assert qor_json.count("[1,2]") == 3
    assert _native.lib.qor_ffi_has_error() == 0


def test_guard_lets_an_exception_through():
    with pytest.raises(KeyError):
        with qor_json.guard():
            raise KeyError("from the block")


def run_python(code: str, env: dict[str, str], cwd: Path) -> subprocess.CompletedProcess:
    # Run elsewhere than here: "python -c" imports from its working directory first.
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        env=env,
        cwd=cwd,
        capture_output=True,
        text=True,
        timeout=120,
    )


def environment(**changes: str | None) -> dict[str, str]:
    env = dict(os.environ)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def test_out_of_memory_is_raised_and_reported_by_the_guard(tmp_path):
    # The address space left holds the binding's copy of the text but not
    # the answer as well, which any way of answering must build.
    code = """
        import resource, qor_json
        text = b'"' + b"a" * (32 << 20) + b'"'
        pages = int(open("/proc/self/statm").read().split()[0])
        room = pages * resource.getpagesize() + (48 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (room, resource.RLIM_INFINITY))
        try:
            with qor_json.guard():
                try:
                    qor_json.stringify(text)
                except MemoryError as error:
                    print("stringify:", error)
        except qor_json.QorError as error:
            print("guard:", error.message)
        with qor_json.guard():
            qor_json.count("[1]")
        print("cleared")
    """
    result = run_python(code, environment(PYTHONPATH=str(PACKAGE_DIR.parent)), tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["stringify: out of memory", "guard: out of memory", "cleared"]


def test_threads_answer_independently():
    failures = []

    def work(n: int) -> None:
        text = '{"n":%d,"items":[%s]}' % (n, ",".join(str(i) for i in range(n)))
        for _ in range(200):
            with qor_json.guard():
                if qor_json.get_number(text, "n") != n or qor_json.count(qor_json.get(text, "items")) != n + 1:
                    failures.append(n)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(1, 9)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


@pytest.fixture
def library_file() -> Path:
    path = os.environ.get(_native.LIBRARY_VARIABLE)
    if not path:
        pytest.skip(f"{_native.LIBRARY_VARIABLE} names no library file")
    return Path(path)


WHICH_LIBRARY = "import qor_json, qor_json._native as n; print(n.lib._name); print(qor_json.count('[1]'))"


def test_library_named_by_the_variable_is_final(tmp_path, library_file):
    missing = tmp_path / "libqor_json.so.1"
    result = run_python("import qor_json", environment(QOR_JSON_LIBRARY=str(missing), PYTHONPATH=str(PACKAGE_DIR.parent)), tmp_path)
    assert result.returncode != 0
    assert f"QOR_JSON_LIBRARY={missing}" in result.stderr


def test_library_next_to_the_package_is_found(tmp_path, library_file):
    package = tmp_path / "qor_json"
    shutil.copytree(PACKAGE_DIR, package, ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(library_file, package / "libqor_json.so.1")
    result = run_python(WHICH_LIBRARY, environment(QOR_JSON_LIBRARY=None, PYTHONPATH=str(tmp_path), LD_LIBRARY_PATH=None), tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [str(package / "libqor_json.so.1"), "2"]


def test_library_on_the_search_path_is_found(tmp_path, library_file):
    libraries = tmp_path / "lib"
    libraries.mkdir()
    shutil.copy(library_file, libraries / "libqor_json.so.1")
    env = environment(QOR_JSON_LIBRARY=None, PYTHONPATH=str(PACKAGE_DIR.parent), LD_LIBRARY_PATH=str(libraries))
    result = run_python(WHICH_LIBRARY, env, tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["libqor_json.so.1", "2"]
