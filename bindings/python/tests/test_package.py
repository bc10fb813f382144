# SPDX-License-Identifier: MIT
"""The package as its users see it: which binding answers, its public names
and documentation, the guard, threads, and how the ctypes binding finds the
shared library."""

import ctypes
import inspect
import os
import shutil
import tempfile
import threading
import unittest
from pathlib import Path

import qor_json
import support

LIBRARY = os.environ.get("QOR_JSON_LIBRARY")


def extension_module():
    try:
        from qor_json import _extension
    except ImportError:
        return None
    return _extension


def ctypes_module():
    try:
        from qor_json import _ctypes_backend
    except ImportError:
        return None
    return _ctypes_backend


def copy_python_files(target):
    """The package without its compiled module: a bare library's package."""
    shutil.copytree(support.PACKAGE_DIR, target, ignore=shutil.ignore_patterns("__pycache__", "*.so", "*.pyd"))
    return target


class BackendTest(unittest.TestCase):
    def test_the_backend_asked_for_answers(self):
        forced = os.environ.get("QOR_JSON_BACKEND")
        if not forced:
            self.skipTest("QOR_JSON_BACKEND is not set")
        self.assertEqual(qor_json.backend, forced)

    def test_an_unknown_backend_is_refused(self):
        result = support.run_python("import qor_json", support.PACKAGE_DIR.parent, QOR_JSON_BACKEND="cffi")
        self.assertIn("QOR_JSON_BACKEND=cffi: expected 'extension' or 'ctypes'", result.stderr)

    def test_without_the_extension_the_package_falls_back_to_ctypes(self):
        if LIBRARY is None:
            self.skipTest("QOR_JSON_LIBRARY names no library")
        with tempfile.TemporaryDirectory() as place:
            copy_python_files(Path(place) / "qor_json")
            code = "import qor_json; print(qor_json.backend, qor_json.get('{\"a\":1}', 'a'))"
            fallback = support.run_python(code, place, PYTHONPATH=place, QOR_JSON_BACKEND=None)
            self.assertEqual(fallback.stdout, "ctypes 1\n", fallback.stderr)
            # Asked for, the extension is never replaced silently.
            forced = support.run_python(code, place, PYTHONPATH=place, QOR_JSON_BACKEND="extension")
            self.assertIn("No module named 'qor_json._extension'", forced.stderr)

    def test_an_older_interpreter_says_why_it_answers_through_ctypes(self):
        if LIBRARY is None:
            self.skipTest("QOR_JSON_LIBRARY names no library")
        # Told it runs on 3.8: tests/other_interpreters.sh runs real ones.
        code = """
            import sys
            sys.version_info = (3, 8, 18, "final", 0)
            import qor_json
            import qor_json
            print(qor_json.backend, qor_json.get('{"a":[1,2]}', ("a", 1)))
        """
        result = support.run_python(code, support.PACKAGE_DIR.parent, QOR_JSON_BACKEND=None)
        self.assertEqual(result.stdout, "ctypes 2\n", result.stderr)
        self.assertEqual(result.stderr.count("qor_json supports CPython 3.9 and later: on 3.8"), 1, result.stderr)
        forced = support.run_python(code, support.PACKAGE_DIR.parent, QOR_JSON_BACKEND="extension")
        self.assertIn("ImportError: qor_json's extension needs CPython 3.9 or later, and this is 3.8", forced.stderr)

    def test_only_the_api_is_public(self):
        public = sorted(name for name in dir(qor_json) if not name.startswith("_"))
        self.assertEqual(public, sorted(qor_json.__all__))
        self.assertNotIn("lib", public)

    def test_both_bindings_take_the_same_arguments_and_say_the_same(self):
        extension, fallback = extension_module(), ctypes_module()
        if extension is None or fallback is None:
            self.skipTest("needs both the extension and the shared library")
        for name in qor_json.__all__:
            native = getattr(extension, name, None)
            if not callable(native) or isinstance(native, type):
                continue
            with self.subTest(function=name):
                python = getattr(fallback, name)
                self.assertEqual(native.__doc__, inspect.cleandoc(python.__doc__))
                self.assertEqual(inspect.signature(native), inspect.signature(python))

    def test_the_extension_exports_its_entry_point_alone(self):
        extension = extension_module()
        if extension is None:
            self.skipTest("the extension is not built")
        module = ctypes.CDLL(extension.__file__)
        self.assertTrue(hasattr(module, "PyInit__extension"))
        for engine_function in ("qor_json_get", "qor_ffi_free_string", "qor_ffi_begin"):
            self.assertFalse(hasattr(module, engine_function), engine_function)


class GuardTest(unittest.TestCase):
    def test_a_guard_without_error_is_silent(self):
        with qor_json.guard():
            self.assertEqual(qor_json.count("[1,2]"), 3)

    def test_a_guard_lets_an_exception_through(self):
        with self.assertRaises(KeyError):
            with qor_json.guard():
                raise KeyError("from the block")


class ThreadTest(unittest.TestCase):
    def test_threads_answer_independently(self):
        # Short texts keep the GIL through the call, long ones release it.
        failures = []

        def work(n):
            items = ",".join(str(i) for i in range(n * 1000))
            text = '{"n":%d,"items":[%s]}' % (n, items)
            for body in (text, text.encode()):
                for _ in range(20):
                    with qor_json.guard():
                        small = qor_json.get_number('{"n":%d}' % n, "n")
                        if (qor_json.get_number(body, "n"), small) != (n, n):
                            failures.append(n)
                        if qor_json.count(qor_json.get(body, "items")) != n * 1000 + 1:
                            failures.append(n)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(1, 9)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])


@unittest.skipIf(LIBRARY is None, "QOR_JSON_LIBRARY names no library")
class LibrarySearchTest(unittest.TestCase):
    WHICH_LIBRARY = "import qor_json._ctypes_backend as c; print(c._lib._name); print(c.count('[1]'))"

    def setUp(self):
        self.place = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.place)

    def test_the_library_named_by_the_variable_is_final(self):
        missing = self.place / "libqor_json.so.1"
        result = support.run_python("import qor_json", self.place, QOR_JSON_LIBRARY=str(missing),
                                    QOR_JSON_BACKEND="ctypes")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f"QOR_JSON_LIBRARY={missing}", result.stderr)

    def test_a_library_next_to_the_package_is_found(self):
        package = copy_python_files(self.place / "qor_json")
        shutil.copy(LIBRARY, package / "libqor_json.so.1")
        result = support.run_python(self.WHICH_LIBRARY, self.place, QOR_JSON_LIBRARY=None,
                                    QOR_JSON_BACKEND="ctypes", PYTHONPATH=str(self.place),
                                    LD_LIBRARY_PATH=None)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [str(package / "libqor_json.so.1"), "2"])

    def test_a_library_on_the_search_path_is_found(self):
        shutil.copy(LIBRARY, self.place / "libqor_json.so.1")
        result = support.run_python(self.WHICH_LIBRARY, self.place, QOR_JSON_LIBRARY=None,
                                    QOR_JSON_BACKEND="ctypes", LD_LIBRARY_PATH=str(self.place))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["libqor_json.so.1", "2"])


if __name__ == "__main__":
    unittest.main()
