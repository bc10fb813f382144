// The heap seam and the allocation entry point.
#include <stdlib.h>

#include "runtime/runtime.h"

namespace {

// Allocations left before injected failures begin; 0 = no injection.
thread_local int64_t allocations_before_failure = 0;

bool injected_failure() {
    if (allocations_before_failure == 0) return false;
    if (allocations_before_failure == 1) return true;
    allocations_before_failure -= 1;
    return false;
}

} // namespace

void heap_fail_from(int64_t nth) { allocations_before_failure = nth > 0 ? nth : 0; }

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
    if (size > SIZE_MAX) return nullptr;
    return heap_alloc(static_cast<size_t>(size));
}

void rt_release(void *block) { heap_release(block); }

bool rt_heap_path(void) { return true; }
