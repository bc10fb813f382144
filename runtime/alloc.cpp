// SPDX-License-Identifier: MIT
// The heap seam and the allocation entry point.
#include <stdlib.h>

#include "runtime/runtime.h"

namespace {

// Allocations left before injected failures begin; 0 = no injection.
thread_local int64_t allocations_before_failure = 0;
// Whether the injection ends after its first failure.
thread_local bool fail_once = false;

bool injected_failure() {
    if (allocations_before_failure == 0) return false;
    if (allocations_before_failure == 1) {
        if (fail_once) allocations_before_failure = 0;
        return true;
    }
    allocations_before_failure -= 1;
    return false;
}

} // namespace

void heap_fail_from(int64_t nth) {
    allocations_before_failure = nth > 0 ? nth : 0;
    fail_once = false;
}

void heap_fail_only(int64_t nth) {
    allocations_before_failure = nth > 0 ? nth : 0;
    fail_once = true;
}

void *heap_alloc(size_t size) {
    if (injected_failure()) return nullptr;
    return malloc(size);
}

void *heap_resize(void *block, size_t size) {
    if (injected_failure()) return nullptr;
    return realloc(block, size);
}

void heap_release(void *block) { free(block); }

void *rt_alloc(uint64_t size) {
    if (arena_enabled != 0) return arena_alloc(size);
    if (size > SIZE_MAX) return nullptr;
    return heap_alloc(static_cast<size_t>(size));
}

void rt_release(void *block) {
    // Chunk blocks live as long as their chunk; the rare heap block handed
    // out when no chunk could be had is not told apart and is kept too.
    if (arena_enabled != 0) return;
    heap_release(block);
}

bool rt_heap_path(void) { return arena_enabled == 0; }
