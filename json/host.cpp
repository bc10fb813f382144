// SPDX-License-Identifier: MIT
// The entries of json/host.h, each a wrapper over the answers of api/api.h
// that the public C API gives too: the text as a record, a place checked
// before it is read, the results as records, out of memory on the thread's
// error flag.
#include "api/api.h"
#include "ffi/ffi.h"

namespace {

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

} // namespace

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
    int64_t outcome = reported(find_paths(text_of(text), &r, paths, found));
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
