// SPDX-License-Identifier: MIT
// The extension's own arrays. They come from the engine's heap seam, as the
// engine's blocks do, so that one count covers every allocation of a call
// and a test can make any one of them fail (_fail_allocations_from); and
// they come with every item made, so that a call may stop at any point and
// its destructors release what it holds and nothing else. Plain C memory:
// usable without the GIL.
#pragma once

#include <new>
#include <stdint.h>
#include <type_traits>

#include "runtime/runtime.h"

// `count` items, each value-initialised: zero for numbers, pointers and
// plain structs. Never null for none, so that null always means that the
// heap refused.
template <typename T> T *new_array(int64_t count) {
    size_t items = count > 0 ? static_cast<size_t>(count) : 0;
    if (items > SIZE_MAX / sizeof(T) - 1) return nullptr;
    T *array = static_cast<T *>(heap_alloc((items > 0 ? items : 1) * sizeof(T)));
    for (size_t i = 0; array != nullptr && i < items; i++) new (&array[i]) T();
    return array;
}

// Releases an array of plain items from new_array or resize_array; null is
// nothing.
template <typename T> void delete_array(T *array) {
    static_assert(std::is_trivially_destructible_v<T>, "items with a destructor: give their count");
    heap_release(array);
}

// Releases an array of `count` items from new_array, each destroyed; null
// is nothing.
template <typename T> void delete_array(T *array, int64_t count) {
    if (array == nullptr) return;
    for (int64_t i = 0; i < count; i++) array[i].~T();
    heap_release(array);
}

// An array of plain items (null for none yet) grown to `count`, at least
// one, the first items kept and the new ones not made; null when the heap
// refuses, the array then standing as it was.
template <typename T> T *resize_array(T *array, int64_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "items are moved as bytes");
    size_t items = count > 0 ? static_cast<size_t>(count) : 1;
    if (items > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T *>(heap_resize(array, items * sizeof(T)));
}
