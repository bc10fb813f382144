// SPDX-License-Identifier: MIT
#include "test_hooks.h"

#include <stdint.h>

#include "json/engine.h"
#include "runtime/runtime.h"

namespace {

PyObject *fail_allocations(PyObject *value, void (*inject)(int64_t)) {
    long long n = PyLong_AsLongLong(value);
    // -1 is also what a failed conversion returns, so only a pending exception tells the two
    // apart; a real -1 goes on to `inject`.
    if (n == -1 && PyErr_Occurred()) return nullptr;
    inject(n);
    Py_RETURN_NONE;
}

} // namespace

PyObject *fail_allocations_from(PyObject *, PyObject *value) { return fail_allocations(value, heap_fail_from); }

PyObject *fail_one_allocation(PyObject *, PyObject *value) { return fail_allocations(value, heap_fail_only); }

PyObject *allocations_failing(PyObject *, PyObject *) {
    // Found out by trying: the one-byte probe goes through the same heap, so asking is itself an
    // allocation that the injected count sees.
    void *probe = heap_alloc(1);
    heap_release(probe);
    return PyBool_FromLong(probe == nullptr);
}

PyObject *block_kernels(PyObject *, PyObject *) {
    PyObject *names = PyTuple_New(block_kernel_count());
    for (int i = 0; names != nullptr && i < block_kernel_count(); i++) {
        PyObject *name = PyUnicode_FromString(block_kernel_name(i));
        if (name == nullptr) {
            Py_CLEAR(names);
            break;
        }
        // Slot i holds the name of kernel i, so a position in this tuple is the index use_kernel
        // takes.
        PyTuple_SET_ITEM(names, i, name);
    }
    return names;
}

PyObject *use_kernel(PyObject *, PyObject *value) {
    long index = PyLong_AsLong(value);
    if (index == -1 && PyErr_Occurred()) return nullptr;
    // Checked as a long, before the cast to int below: where long has 64 bits, 4294967296 would
    // otherwise typically narrow to 0 and select the first kernel.
    if (index < 0 || index >= block_kernel_count()) {
        PyErr_Format(PyExc_ValueError, "no block kernel %ld on this machine", index);
        return nullptr;
    }
    use_block_kernel(static_cast<int>(index));
    Py_RETURN_NONE;
}
