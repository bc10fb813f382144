// SPDX-License-Identifier: MIT
// Python objects for values the library found, and the warning that a
// lenient read met something that standard JSON reads otherwise.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stddef.h>
#include <stdint.h>

#include "qorj.h"

// The reading a call asked for: standard JSON unless `strict` is false.
inline qorj_reader reader_for(bool strict) { return {strict ? QORJ_STANDARD : QORJ_LENIENT, {}, 0}; }

// The number written as the `len` bytes at `text` (standard JSON): an int,
// exactly, for an integer of any size; a float, correctly rounded, for one
// with a fraction or an exponent (beyond the double range, an infinity, as
// float("1e400") gives).
PyObject *number_object(const char *text, size_t len);

// True when the standard number at `text` is an integer of at most 18
// digits, which then goes to `value`: read without the GIL, where most
// numbers of a batch are.
bool small_integer(const char *text, size_t len, int64_t *value);

// Warns with qor_json.LenientReadingWarning when `reader` met something in
// a lenient read that standard JSON reads otherwise, as the caller's
// caller's warning. False with the exception set when the warning was
// turned into one (or the warning class cannot be found).
bool warn_if_read_otherwise(const qorj_reader &reader);

// `answer`, or null when warn_if_read_otherwise failed (the answer is then
// released): what a call returns last.
PyObject *answer_after_warning(const qorj_reader &reader, PyObject *answer);
