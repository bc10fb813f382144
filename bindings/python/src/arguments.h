// SPDX-License-Identifier: MIT
// A call's arguments: matched to their names, and texts and keys read in
// place, as bytes and a length over the caller's own memory.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stddef.h>
#include <stdint.h>

// Matches a vectorcall's positional and keyword arguments to `names` into
// `values` (borrowed): the first `required` names by position or keyword,
// the rest by keyword alone, left null when not given. False with TypeError
// set when they do not match. With no keyword given it only copies the
// positional ones.
bool unpack_arguments(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                      const char *const *names, Py_ssize_t required, Py_ssize_t count, PyObject **values);

// An optional flag: `fallback` when it was not given (null). False with
// TypeError set, naming `name`, for anything but True or False: a flag
// given as "yes" or "false" is a slip, not a truth.
bool read_flag(PyObject *value, const char *name, bool fallback, bool *flag);

// A text or key as the library reads it: `len` bytes at `data`, those of a
// str's UTF-8 form or of a buffer. What keeps those bytes alive and fixed in
// place (the buffer view, or a str's own encoding) is held until the
// argument goes out of scope, which must happen with the GIL held.
struct text_argument {
    const char *data = "";
    size_t len = 0;
    PyObject *object = nullptr;  // the caller's argument (borrowed): an error's doc
    bool is_str = false;         // answers in text form are then str, else bytes
    Py_buffer view{};            // held while view.obj is set
    PyObject *encoded = nullptr; // a str with lone surrogates, encoded with surrogateescape

    text_argument() = default;
    text_argument(const text_argument &) = delete;
    text_argument &operator=(const text_argument &) = delete;
    ~text_argument();
};

// Reads `value` (str, or anything with the buffer protocol that gives
// C-contiguous single bytes) into `out` without copying it. False with
// TypeError, BufferError or UnicodeEncodeError set, naming `name`, when it
// cannot be read so.
bool read_text(PyObject *value, const char *name, text_argument *out);

// The characters of a str text's first `bytes` bytes of UTF-8: where a
// byte offset into the text lies in the str.
Py_ssize_t characters_before(const text_argument &text, size_t bytes);

// An element index: an int, or an object with __index__; -1 when it lies
// outside 0 to 2^63 - 1, where no element can be. False with TypeError set
// when it is no integer.
bool read_index(PyObject *value, int64_t *index);
