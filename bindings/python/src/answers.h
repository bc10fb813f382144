// SPDX-License-Identifier: MIT
// Python objects and exceptions from the library's answers: bytes as a str
// or bytes answer, a text that is not JSON as qor_json.JSONDecodeError, and
// the heap's refusal as MemoryError.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "arguments.h"
#include "qorj.h"

// Sets MemoryError, and the thread's error state that qor_json.guard
// reports; null, to be returned.
PyObject *raise_out_of_memory(void);

// `len` bytes as the answer to a text: str (UTF-8, with surrogateescape, so
// that any bytes come back) when `as_str`, else bytes.
PyObject *text_answer(const char *bytes, size_t len, bool as_str);

// Raises qor_json.JSONDecodeError for `text`, which the reading refused
// with `error`: its position in characters for a str, in bytes for any
// other text. Null, to be returned.
PyObject *raise_not_json(const text_argument &text, const qorj_error &error);

// Raises what a call that gave `status` (not QORJ_OK) on `text` owes its
// caller: JSONDecodeError for a text that is not JSON (the reader's error),
// MemoryError when the heap refused. Null, to be returned.
PyObject *raise_status(qorj_status status, const text_argument &text, const qorj_reader &reader);
