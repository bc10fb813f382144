// SPDX-License-Identifier: MIT
// Python objects for values the engine found, and the warning that a
// lenient read met something that standard JSON reads otherwise.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdint.h>

#include "json/host.h"

// The reading a call asked for.
inline json_reader reader_for(bool strict) { return {strict ? JSON_STANDARD : JSON_LENIENT, 0}; }

// The number written as the `length` bytes at `text` (standard JSON): an
// int, exactly, for an integer of any size; a float, as float(text) reads
// it, for one with a fraction or an exponent.
PyObject *number_object(const char *text, int64_t length);

// True when the standard number at `text` is an integer that fits in 64
// bits, which then goes to `value`: read without the GIL, where most numbers
// of a batch are.
bool small_integer(const char *text, int64_t length, int64_t *value);

// Warns with qor_json.LenientReadingWarning when `reader` met something in
// a lenient read that standard JSON reads otherwise, as the caller's
// caller's warning. False with the exception set when the warning was
// turned into one (or the warning class cannot be found).
bool warn_if_read_otherwise(const json_reader &reader);

// `answer`, or null when warn_if_read_otherwise failed (the answer is then
// released): what a call returns last.
PyObject *answer_after_warning(const json_reader &reader, PyObject *answer);
