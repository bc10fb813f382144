// SPDX-License-Identifier: MIT
// Several paths answered from one read of a text: qor_json.pick.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "arguments.h"
#include "json/host.h"
#include "paths.h"

// The compact JSON of the value at each path, null for a miss; released,
// with whatever is left of them, by the destructor.
struct picked {
    json_paths *compiled = nullptr;
    int64_t *found = nullptr;
    rt_string **values = nullptr;
    int64_t count = 0;

    picked() = default;
    picked(const picked &) = delete;
    picked &operator=(const picked &) = delete;
    ~picked();
};

// Reads `text` once for every path of `paths`, without the GIL for a long
// text. False with MemoryError set when the heap refused.
bool pick_values(const text_argument &text, json_reader *reader, const path_set &paths, picked *out);

// The values as a tuple of str (for a str text) or bytes, None for a miss.
PyObject *picked_tuple(picked *values, bool as_str);
