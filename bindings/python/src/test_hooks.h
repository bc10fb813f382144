// SPDX-License-Identifier: MIT
// The module's entries for its own tests and benchmark, never for users:
// the allocation failures that the out-of-memory tests inject into the
// engine's heap seam, and the block kernel the tests answer on.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// From the `n`-th allocation of the calling thread on, every one fails (0:
// none); the `n`-th alone; whether allocations fail now, which tells a test
// whether a call reached the N-th. They count the engine's allocations and
// this module's alike (arrays.h).
PyObject *fail_allocations_from(PyObject *, PyObject *value);
PyObject *fail_one_allocation(PyObject *, PyObject *value);
PyObject *allocations_failing(PyObject *, PyObject *);

// The kernels this machine runs, narrowest first, and a way to use one of
// them by its index in that tuple.
PyObject *block_kernels(PyObject *, PyObject *);
PyObject *use_kernel(PyObject *, PyObject *value);
