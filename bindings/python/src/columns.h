// SPDX-License-Identifier: MIT
// qor_json.columns: the values at several paths in every text of a batch,
// as one list of Python values per path.
//
// The batch is read in two steps: first, without the GIL, every text is
// read once for all the paths and each value found is decoded into C memory
// (a cell: its kind and its number or bytes), split across threads at text
// boundaries; then, with the GIL, the cells become Python objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// What the texts of `source` (a str or byte buffer of JSON Lines, or an
// iterable of texts) hold at `paths` (a sequence of tuples, lists or JSON
// Pointers): (columns, differing, texts, not_json, faults), where columns is
// the dict of one list per path (a miss is `fallback`, and so is every
// value of a text that is not JSON), differing the texts read leniently
// that standard JSON reads otherwise, texts the texts read, not_json those
// the standard reading refused, and faults the first few of them, in order,
// each (number, doc, offset, line, column, message): the text's 1-based
// number in the source, the text (a line as bytes, or the iterable's item),
// where in it the fault lies (its byte offset, and its line and column in
// bytes) and why. With `stop_at_fault`, reading stops at the first text
// that is not JSON, which is then the one fault, and columns is None.
// Null with the error set.
PyObject *columns_of(PyObject *source, PyObject *paths, bool strict, PyObject *fallback, Py_ssize_t threads,
                     bool stop_at_fault);
