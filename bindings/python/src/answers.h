// SPDX-License-Identifier: MIT
// Python objects from the library's answers. Every function here that takes
// a record releases it, exactly once, whatever it returns.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "qor_json.h"

// Sets MemoryError with the calling thread's message from the library, for
// a call that answered out of memory; null, to be returned.
PyObject *raise_out_of_memory(void);

// The record's bytes as str (UTF-8, with surrogateescape, so that any bytes
// come back) or as bytes; MemoryError for a null record.
PyObject *record_answer(rt_string *record, bool as_str);
