// SPDX-License-Identifier: MIT
// The entries of json/host.h, each a wrapper over the answers of api/api.h
// that the public C API gives too: the text as a record, a place checked
// before it is read, the host's steps and compiled paths as the engine's,
// the results as records, out of memory on the thread's error flag.
#include "json/host.h"

#include "api/api.h"
#include "ffi/ffi.h"

static_assert(JSON_MISS == MISS && JSON_OUT_OF_MEMORY == OUT_OF_MEMORY && JSON_NOT_JSON == NOT_JSON,
              "the hosts' outcomes are the engine's");

namespace {

// A json_paths handle is the engine's compiled paths, in their one block.
const compiled_paths *engine_compiled(const json_paths *paths) {
    return reinterpret_cast<const compiled_paths *>(paths);
}

api_reader host_reading(const json_reader *reader) { return {reader->reading == JSON_STANDARD, false}; }

void take_note(json_reader *reader, const api_reader &r) {
    if (r.differs) reader->read_otherwise = 1;
}

int64_t reported(int64_t outcome) {
    if (outcome == OUT_OF_MEMORY) report_out_of_memory();
    return outcome;
}

// The builder's bytes as a new record; null, reported, when the heap refused.
rt_string *record_of(string_builder *out) {
    rt_string *result = sb_take(out);
    if (result == nullptr) report_out_of_memory();
    return result;
}

// Each value entry below starts its results in this many bytes on the stack.
constexpr int64_t FIRST_BYTES = 256;

// Whether a value may start at `pos`: within the text, or, in the lenient
// reading, at its end (where a value cut off by the end reads as a null
// that takes no byte).
bool value_place(json_text t, const api_reader *r, int64_t pos) {
    return pos >= 0 && (pos < t.len || (pos == t.len && !r->standard));
}

path_step engine_step(const json_step &step) { return {step.key, step.key_len, step.index}; }

} // namespace

extern "C" json_paths *json_paths_new(const json_path *paths, int64_t count) {
    if (count < 0) return nullptr;
    // The paths with the engine's steps, in one block that goes once compiled.
    // Within what a compiled node's number reaches (paths_block_size), so
    // that no size below wraps.
    int64_t steps = 0;
    for (int64_t i = 0; i < count && steps < INT32_MAX; i++) {
        steps += paths[i].count < 0 || paths[i].count > INT32_MAX ? INT32_MAX : paths[i].count;
    }
    if (steps >= INT32_MAX || count >= INT32_MAX) {
        report_out_of_memory();
        return nullptr;
    }
    size_t size = static_cast<size_t>(count) * sizeof(step_path) + static_cast<size_t>(steps) * sizeof(path_step);
    void *copied = heap_alloc(size == 0 ? 1 : size);
    if (copied == nullptr) {
        report_out_of_memory();
        return nullptr;
    }
    auto *engine_paths = static_cast<step_path *>(copied);
    auto *engine_steps = reinterpret_cast<path_step *>(engine_paths + count);
    for (int64_t i = 0; i < count; i++) {
        int64_t n = paths[i].count < 0 ? 0 : paths[i].count;
        for (int64_t k = 0; k < n; k++) engine_steps[k] = engine_step(paths[i].steps[k]);
        engine_paths[i] = {engine_steps, paths[i].count};
        engine_steps += n;
    }
    size_t block_size = paths_block_size(engine_paths, count);
    void *block = block_size == 0 ? nullptr : heap_alloc(block_size);
    compiled_paths *compiled = block == nullptr ? nullptr : paths_compile(block, engine_paths, count);
    heap_release(copied);
    if (compiled == nullptr) report_out_of_memory();
    return reinterpret_cast<json_paths *>(compiled);
}

extern "C" void json_paths_free(json_paths *paths) { heap_release(paths); }

// The engine's pointer_steps, a token at a time into the host's steps.
extern "C" int64_t json_pointer_steps(const char *pointer, int64_t len, json_step *steps, char *keys) {
    if (len == 0) return 0;
    if (pointer == nullptr || len < 0 || pointer[0] != '/') return -1;
    int64_t count = 0, used = 0;
    for (int64_t at = 1; at <= len; count++) {
        path_step step;
        at = pointer_token(pointer, len, at, keys + used, &step);
        if (at < 0) return -1;
        steps[count] = {step.key, step.key_len, step.index};
        used += step.key_len;
    }
    return count;
}

extern "C" int64_t json_validate(const rt_string *text, json_reader *reader) {
    api_reader r = host_reading(reader);
    int64_t end;
    int64_t valid = reported(validate_text(text_of(text), &r, &end));
    take_note(reader, r);
    return valid;
}

extern "C" rt_string *json_stringify(const rt_string *text, json_reader *reader) {
    api_reader r = host_reading(reader);
    char first_bytes[FIRST_BYTES];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    write_minified(&out, text_of(text), &r);
    take_note(reader, r);
    return record_of(&out);
}

extern "C" int64_t json_find(const rt_string *text, json_reader *reader, const json_paths *paths, int64_t *found) {
    api_reader r = host_reading(reader);
    int64_t outcome = reported(find_paths(text_of(text), &r, engine_compiled(paths), found));
    take_note(reader, r);
    return outcome;
}

extern "C" int64_t json_kind_at(const rt_string *text, int64_t pos) {
    json_text t = text_of(text);
    return pos >= 0 && pos <= t.len ? kind_at(t, pos) : MISS;
}

extern "C" int64_t json_value_end(const rt_string *text, json_reader *reader, int64_t pos) {
    json_text t = text_of(text);
    api_reader r = host_reading(reader);
    if (!value_place(t, &r, pos)) return MISS;
    int64_t end = reported(end_of_value(t, &r, pos));
    take_note(reader, r);
    return end;
}

extern "C" rt_string *json_value_text(const rt_string *text, json_reader *reader, int64_t pos) {
    json_text t = text_of(text);
    api_reader r = host_reading(reader);
    char first_bytes[FIRST_BYTES];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    if (value_place(t, &r, pos)) write_value(&out, t, &r, pos);
    take_note(reader, r);
    return record_of(&out);
}

extern "C" rt_string *json_value_string(const rt_string *text, json_reader *reader, int64_t pos) {
    json_text t = text_of(text);
    api_reader r = host_reading(reader);
    char first_bytes[FIRST_BYTES];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    if (value_place(t, &r, pos)) write_string_value(&out, t, &r, pos);
    take_note(reader, r);
    return record_of(&out);
}

extern "C" int64_t json_value_integer(const rt_string *text, int64_t pos) {
    json_text t = text_of(text);
    if (pos < 0 || pos > t.len || kind_at(t, pos) != KIND_NUMBER) return 0;
    return number_value(t, pos, number_end(t, pos));
}

extern "C" int64_t json_value_items(const rt_string *text, json_reader *reader, int64_t pos) {
    json_text t = text_of(text);
    api_reader r = host_reading(reader);
    if (!value_place(t, &r, pos)) return -1;
    int64_t items = reported(items_of_value(t, &r, pos));
    take_note(reader, r);
    return items;
}
