// SPDX-License-Identifier: MIT
// Paths compiled for qorj_find: from JSON Pointers or from steps, into the
// engine's compiled form (json/paths.h), one block the caller owns.
#include <string.h>

#include "api/api.h"

namespace {

// The steps of every path in one block of the heap, with room for the keys
// that JSON Pointers unescape.
struct parsed_paths {
    step_path *paths = nullptr;
    path_step *steps = nullptr;
    char *keys = nullptr;
    void *block = nullptr;

    parsed_paths() = default;
    parsed_paths(const parsed_paths &) = delete;
    parsed_paths &operator=(const parsed_paths &) = delete;
    ~parsed_paths() { heap_release(block); }

    // Room for `count` paths of `steps` steps and `key_bytes` bytes of keys
    // in all; false when the sizes overflow or the heap refused.
    bool reserve(size_t count, size_t steps, size_t key_bytes) {
        size_t limit = SIZE_MAX / 2 / sizeof(path_step);
        if (count > limit || steps > limit || key_bytes > SIZE_MAX / 2) return false;
        size_t size = count * sizeof(step_path) + steps * sizeof(path_step) + key_bytes;
        block = heap_alloc(size == 0 ? 1 : size);
        if (block == nullptr) return false;
        paths = static_cast<step_path *>(block);
        this->steps = reinterpret_cast<path_step *>(paths + count);
        keys = reinterpret_cast<char *>(this->steps + steps);
        return true;
    }
};

// Compiles `count` paths into a new block: QORJ_OK or QORJ_OUT_OF_MEMORY.
qorj_status compile(const step_path *paths, size_t count, qorj_paths **compiled) {
    size_t size = paths_block_size(paths, static_cast<int64_t>(count));
    void *block = size == 0 ? nullptr : heap_alloc(size);
    if (block == nullptr) return QORJ_OUT_OF_MEMORY;
    *compiled = reinterpret_cast<qorj_paths *>(paths_compile(block, paths, static_cast<int64_t>(count)));
    return QORJ_OK;
}

} // namespace

qorj_status qorj_paths_new(const char *const *pointers, const size_t *lengths, size_t count, qorj_paths **paths,
                           size_t *bad) {
    if (paths == nullptr || (pointers == nullptr && count != 0)) return QORJ_NULL_ARGUMENT;
    *paths = nullptr;
    // A pointer of n bytes has at most n steps, whose keys take at most n bytes.
    size_t total = 0;
    for (size_t i = 0; i < count; i++) {
        if (pointers[i] == nullptr && (lengths == nullptr || lengths[i] != 0)) return QORJ_NULL_ARGUMENT;
        size_t len = lengths != nullptr ? lengths[i] : strlen(pointers[i]);
        if (len > SIZE_MAX / 2 - total) return QORJ_OUT_OF_MEMORY;
        total += len;
    }
    parsed_paths parsed;
    if (!parsed.reserve(count, total, total)) return QORJ_OUT_OF_MEMORY;
    size_t used = 0;
    for (size_t i = 0; i < count; i++) {
        int64_t len = static_cast<int64_t>(lengths != nullptr ? lengths[i] : strlen(pointers[i]));
        int64_t steps = pointer_steps(pointers[i], len, parsed.steps + used, parsed.keys + used);
        if (steps < 0) {
            if (bad != nullptr) *bad = i;
            return QORJ_BAD_POINTER;
        }
        parsed.paths[i] = {parsed.steps + used, steps};
        used += static_cast<size_t>(len);
    }
    return compile(parsed.paths, count, paths);
}

qorj_status qorj_paths_from_steps(const qorj_step *const *steps, const size_t *step_counts, size_t count,
                                  qorj_paths **paths) {
    if (paths == nullptr || (count != 0 && (steps == nullptr || step_counts == nullptr))) return QORJ_NULL_ARGUMENT;
    *paths = nullptr;
    size_t total = 0;
    for (size_t i = 0; i < count; i++) {
        if (steps[i] == nullptr && step_counts[i] != 0) return QORJ_NULL_ARGUMENT;
        if (step_counts[i] > SIZE_MAX / 2 - total) return QORJ_OUT_OF_MEMORY;
        total += step_counts[i];
    }
    parsed_paths parsed;
    if (!parsed.reserve(count, total, 0)) return QORJ_OUT_OF_MEMORY;
    size_t used = 0;
    for (size_t i = 0; i < count; i++) {
        for (size_t k = 0; k < step_counts[i]; k++) {
            const qorj_step &step = steps[i][k];
            parsed.steps[used + k] = {step.key, step.key == nullptr ? 0 : static_cast<int64_t>(step.key_len),
                                      step.index < 0 ? -1 : step.index};
        }
        parsed.paths[i] = {parsed.steps + used, static_cast<int64_t>(step_counts[i])};
        used += step_counts[i];
    }
    return compile(parsed.paths, count, paths);
}

void qorj_paths_free(qorj_paths *paths) { heap_release(paths); }

size_t qorj_paths_count(const qorj_paths *paths) {
    return paths == nullptr ? 0 : static_cast<size_t>(engine_paths(paths)->path_count);
}
