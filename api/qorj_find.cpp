// SPDX-License-Identifier: MIT
// Paths answered from one read of a text, as spans into it.
#include "api/api.h"

namespace {

// Where the values of this many paths start is kept on the stack.
constexpr int64_t SMALL_COUNT = 64;

// Steps of a path answered without compiling it stay on the stack up to
// this many; its compiled form up to this many bytes.
constexpr size_t SMALL_STEPS = 32;
constexpr size_t SMALL_BLOCK = 4096;

// The heap block of what did not fit on the stack, released at the end.
struct spill {
    void *block = nullptr;
    spill() = default;
    spill(const spill &) = delete;
    spill &operator=(const spill &) = delete;
    ~spill() { heap_release(block); }
    // `size` bytes: `small` when they fit in its `small_size`, else the heap's.
    void *room(void *small, size_t small_size, size_t size) {
        if (size <= small_size) return small;
        block = heap_alloc(size);
        return block;
    }
};

} // namespace

qorj_status answer_paths(json_text t, qorj_reader *reader, api_reader *r, const compiled_paths *paths, qorj_value *values) {
    int64_t count = paths->path_count;
    for (int64_t i = 0; i < count; i++) values[i] = {false, QORJ_NULL, 0, 0};
    int64_t small_found[SMALL_COUNT];
    spill found_spill;
    auto *found = static_cast<int64_t *>(
        found_spill.room(small_found, sizeof small_found, static_cast<size_t>(count) * sizeof(int64_t)));
    if (found == nullptr) return finish(reader, *r, QORJ_OUT_OF_MEMORY, no_fault());
    int64_t outcome = find_paths(t, r, paths, found);
    if (outcome < 0) return refused(reader, *r, t, outcome);
    for (int64_t i = 0; i < count; i++) {
        int64_t at = found[i];
        if (at == MISS) continue;
        int64_t end = end_of_value(t, r, at);
        if (end < 0) {
            for (int64_t k = 0; k < i; k++) values[k] = {false, QORJ_NULL, 0, 0};
            return refused(reader, *r, t, end);
        }
        values[i] = {true, static_cast<qorj_kind>(kind_at(t, at)), static_cast<size_t>(at),
                     static_cast<size_t>((end < t.len ? end : t.len) - at)};
    }
    return finish(reader, *r, QORJ_OK, no_fault());
}

qorj_status qorj_find(const char *text, size_t len, qorj_reader *reader, const qorj_paths *paths, qorj_value *values) {
    json_text t;
    if (!text_of_call(text, len, &t) || paths == nullptr || values == nullptr) return QORJ_NULL_ARGUMENT;
    api_reader r = reading_of(reader);
    return answer_paths(t, reader, &r, engine_paths(paths), values);
}

qorj_status qorj_find_path(const char *text, size_t len, qorj_reader *reader, const qorj_step *steps, size_t step_count,
                           qorj_value *value) {
    json_text t;
    if (!text_of_call(text, len, &t) || value == nullptr || (steps == nullptr && step_count != 0)) {
        return QORJ_NULL_ARGUMENT;
    }
    *value = {false, QORJ_NULL, 0, 0};
    api_reader r = reading_of(reader);
    path_step small_steps[SMALL_STEPS];
    spill steps_spill;
    if (step_count > SIZE_MAX / sizeof(path_step)) return finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
    auto *path_steps =
        static_cast<path_step *>(steps_spill.room(small_steps, sizeof small_steps, step_count * sizeof(path_step)));
    if (path_steps == nullptr) return finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
    for (size_t k = 0; k < step_count; k++) {
        path_steps[k] = {steps[k].key, steps[k].key == nullptr ? 0 : static_cast<int64_t>(steps[k].key_len),
                         steps[k].index < 0 ? -1 : steps[k].index};
    }
    step_path path{path_steps, static_cast<int64_t>(step_count)};
    size_t size = paths_block_size(&path, 1);
    alignas(8) unsigned char small_block[SMALL_BLOCK];
    spill block_spill;
    void *block = size == 0 ? nullptr : block_spill.room(small_block, sizeof small_block, size);
    if (block == nullptr) return finish(reader, r, QORJ_OUT_OF_MEMORY, no_fault());
    return answer_paths(t, reader, &r, paths_compile(block, &path, 1), value);
}
