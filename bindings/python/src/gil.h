// SPDX-License-Identifier: MIT
// Library calls with the GIL released, so that other threads run meanwhile.
// Releasing and taking it back costs little alone, but while other threads
// wait for it every release hands it over and the caller queues to get it
// back; on short texts that hand-over costs more than the call, so short
// texts keep it (bench/python measures where releasing starts to pay).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "arguments.h"

// Texts of at least this many bytes are read with the GIL released.
extern Py_ssize_t gil_release_threshold;

// Runs `call`, which must touch no Python object, and gives its answer.
template <typename Call> auto outside_gil(const text_argument &text, Call call) {
    if (text.len < static_cast<size_t>(gil_release_threshold)) return call();
    PyThreadState *saved = PyEval_SaveThread();
    auto answer = call();
    PyEval_RestoreThread(saved);
    return answer;
}
