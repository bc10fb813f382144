// SPDX-License-Identifier: MIT
// Several paths answered from one read of a text: qor_json.pick.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "arguments.h"
#include "paths.h"
#include "qorj.h"

// The compact form of the value at one path: `length` bytes at `bytes`, in
// the text or in `block`; `bytes` null for a miss.
struct picked_value {
    const char *bytes;
    size_t length;
    char *block;
};

// The values at every path; released, with whatever is left of them, by
// the destructor.
struct picked {
    qorj_paths *compiled = nullptr;
    qorj_value *found = nullptr;
    picked_value *values = nullptr;
    size_t count = 0;

    picked() = default;
    picked(const picked &) = delete;
    picked &operator=(const picked &) = delete;
    ~picked();
};

// Reads `text` once for every path of `paths`, without the GIL for a long
// text: QORJ_OK, or the status the call fails with (the reader then says
// why the text is not JSON).
qorj_status pick_values(const text_argument &text, qorj_reader *reader, const path_set &paths, picked *out);

// The values as a tuple of str (for a str text) or bytes, None for a miss.
PyObject *picked_tuple(const picked &values, bool as_str);
