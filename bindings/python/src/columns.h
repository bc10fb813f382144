// SPDX-License-Identifier: MIT
// qor_json.columns: the values at several paths in every text of a batch,
// as one list of Python values per path.
//
// The batch is read in two steps: first, without the GIL, every text is
// read once for all the paths and each value found is decoded into C memory
// (a cell: its kind and its number, bytes or record), split across threads
// at text boundaries; then, with the GIL, the cells become Python objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdint.h>

// (dict of lists, texts read leniently that standard JSON reads otherwise,
// texts) for `source` (a str or byte buffer of JSON Lines, or an iterable of
// texts) and `paths` (a sequence of tuples, lists or JSON Pointers); null
// with the error set. A miss is `fallback`.
PyObject *columns_of(PyObject *source, PyObject *paths, bool strict, PyObject *fallback, Py_ssize_t threads);
