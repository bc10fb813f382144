// SPDX-License-Identifier: MIT
// Paths from Python objects, as the library's steps: a tuple or list of
// steps (a str or bytes-like step is a key; an int an index and its decimal
// key, as a JSON Pointer token in decimal form is; a negative int neither,
// so it never matches; an int from 2^63 on its decimal key alone), or,
// where several paths are given, a JSON Pointer, which the package's
// parse_pointer turns into such a tuple.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "qorj.h"

// Paths read for one call. The steps' keys point into objects that `held`
// keeps (the paths' tuples, the caller's keys, their UTF-8 forms, copies of
// byte buffers) or into `digits`, so that the paths stay whole while the
// GIL is released, whatever other threads do to the caller's lists
// meanwhile. Released with the GIL held.
struct path_set {
    const qorj_step **paths = nullptr; // path i: step_counts[i] steps
    size_t *step_counts = nullptr;
    qorj_step *steps = nullptr;
    char *digits = nullptr; // the decimal keys of index steps
    PyObject *held = nullptr;
    Py_ssize_t count = 0;

    path_set() = default;
    path_set(const path_set &) = delete;
    path_set &operator=(const path_set &) = delete;
    ~path_set();
};

// Reads the `count` paths of `values`: tuples or lists, and also JSON
// Pointers (str or bytes) when `pointers` is set. False with TypeError
// (naming `name`) for a value or step of the wrong type, ValueError (naming
// the pointer) for a malformed pointer, or MemoryError.
bool read_paths(PyObject *const *values, Py_ssize_t count, bool pointers, const char *name, path_set *out);

// Whether a key argument is a path rather than a key.
bool is_path(PyObject *value);

// The paths compiled for qorj_find, *compiled (released with
// qorj_paths_free); false with MemoryError set.
bool compile_paths(const path_set &paths, qorj_paths **compiled);
