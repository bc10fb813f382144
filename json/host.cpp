// SPDX-License-Identifier: MIT
// The entries of json/host.h over the engine. The lenient reading here is
// the exports' one, noted: its walks also note where the standard reading
// would read otherwise, which sets the reader's flag when it lies in the
// part of the text a call read.
#include "ffi/ffi.h"
#include "json/kernels.h"
#include "json/standard.h"

namespace {

int64_t root_of(json_text t) { return find_non_ws(t.data, t.len, 0); }

bool is_container(json_text t, int64_t pos) { return pos < t.len && (t.data[pos] == '[' || t.data[pos] == '{'); }

bool is_standard(const json_reader *reader) { return reader->reading == JSON_STANDARD; }

// A departure found at or before `read_to` sets the flag.
void note(json_reader *reader, int64_t departure, int64_t read_to) {
    if (departure >= 0 && departure <= read_to) reader->read_otherwise = 1;
}

// The first of two departures; -1 for none.
int64_t first_of(int64_t a, int64_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

// The outcome of a walk, with OUT_OF_MEMORY reported.
int64_t reported(int64_t outcome) {
    if (outcome == OUT_OF_MEMORY) report_out_of_memory();
    return outcome;
}

// Where the value at `pos` ends, with its departures noted.
int64_t end_of(json_text t, json_reader *reader, int64_t pos) {
    open_stack open;
    int64_t departure = -1;
    if (is_standard(reader)) {
        if (!is_container(t, pos)) return standard_scalar_end(t, pos);
        return reported(walks_in_use()->standard.skip(t, pos, &open, &departure));
    }
    if (!is_container(t, pos)) {
        if (!scalar_reads_alike(t, pos)) reader->read_otherwise = 1;
        skip_sink sink;
        return lenient_walk(t, step::at_value, pos, &open, sink);
    }
    int64_t end = reported(walks_in_use()->noted.skip(t, pos, &open, &departure));
    note(reader, departure, t.len);
    return end;
}

} // namespace

extern "C" int64_t json_validate(const rt_string *text, json_reader *reader) {
    json_text t = text_of(text);
    if (t.len == 0) return 0;
    int64_t root = root_of(t);
    int64_t end;
    if (is_standard(reader)) {
        // The walk reads a top-level scalar too, and what follows it.
        if (root >= t.len) return 0;
        open_stack open;
        int64_t departure = -1;
        end = reported(walks_in_use()->standard.skip(t, root, &open, &departure));
    } else {
        end = end_of(t, reader, root);
    }
    if (end == OUT_OF_MEMORY) return OUT_OF_MEMORY;
    if (end == NOT_JSON) return 0;
    bool only_whitespace_after = find_non_ws(t.data, t.len, end) == t.len;
    if (!is_standard(reader) && !only_whitespace_after) reader->read_otherwise = 1;
    return only_whitespace_after ? 1 : 0;
}

extern "C" rt_string *json_stringify(const rt_string *text, json_reader *reader) {
    json_text t = text_of(text);
    int64_t root = root_of(t);
    if (!is_standard(reader)) return json_value_text(text, reader, root);
    char first_bytes[256];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    if (root < t.len) {
        // The walk writes as it checks, a top-level scalar and what follows
        // it included; what follows a container is checked here.
        open_stack open;
        int64_t departure = -1;
        int64_t end = walks_in_use()->standard.render(t, root, &open, &out, &departure);
        if (end == OUT_OF_MEMORY) sb_fail(&out);
        else if (end < 0 || find_non_ws(t.data, t.len, end) != t.len) out.len = 0;
    }
    rt_string *result = sb_take(&out);
    if (result == nullptr) report_out_of_memory();
    return result;
}

extern "C" int64_t json_find(const rt_string *text, json_reader *reader, const json_paths *paths, int64_t *found) {
    json_text t = text_of(text);
    int64_t root = root_of(t);
    bool standard = is_standard(reader);
    path_match_storage storage;
    path_match match;
    if (!storage.prepare(&match, paths)) return reported(OUT_OF_MEMORY);
    match.top_rule = standard ? key_rule::decoded : key_rule::raw;
    match.deep_rule = standard ? key_rule::decoded : key_rule::compact;
    match.noted = !standard;
    match.stops = !standard;
    bool answered = match.start(t, root);
    int64_t outcome = 0, departure = -1;
    if (standard) {
        open_stack open;
        int64_t end = root < t.len ? walks_in_use()->standard.find(t, root, &open, &match, &departure) : NOT_JSON;
        if (end >= 0 && find_non_ws(t.data, t.len, end) != t.len) end = NOT_JSON;
        if (end < 0) outcome = reported(end);
    } else if (!answered && match.descend_at == root) {
        open_stack open;
        int64_t end = walks_in_use()->noted.find(t, root, &open, &match, &departure);
        if (end == OUT_OF_MEMORY) outcome = reported(end);
        note(reader, first_of(departure, match.departure), end == STOPPED ? match.read_to : t.len);
    } else {
        note(reader, match.departure, match.read_to);
    }
    for (int64_t i = 0; i < paths->path_count; i++) found[i] = outcome < 0 ? MISS : match.found[paths->ends_at[i]];
    return outcome;
}

extern "C" int64_t json_kind_at(const rt_string *text, int64_t pos) { return kind_at(text_of(text), pos); }

extern "C" int64_t json_value_end(const rt_string *text, json_reader *reader, int64_t pos) {
    return end_of(text_of(text), reader, pos);
}

extern "C" rt_string *json_value_text(const rt_string *text, json_reader *reader, int64_t pos) {
    json_text t = text_of(text);
    char first_bytes[256];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    int64_t end, departure = -1;
    open_stack open;
    if (is_standard(reader)) {
        if (is_container(t, pos)) {
            end = walks_in_use()->standard.render(t, pos, &open, &out, &departure);
            if (end == NOT_JSON) out.len = 0;
        } else {
            end = standard_scalar_end(t, pos);
            put(&out, t.data + pos, (end < t.len ? end : t.len) - pos);
        }
    } else if (is_container(t, pos)) {
        end = walks_in_use()->noted.render(t, pos, &open, &out, &departure);
        note(reader, departure, t.len);
    } else {
        if (!scalar_reads_alike(t, pos)) reader->read_otherwise = 1;
        render_sink sink{&out};
        end = lenient_walk(t, step::at_value, pos, &open, sink);
    }
    if (end == OUT_OF_MEMORY) sb_fail(&out);
    rt_string *result = sb_take(&out);
    if (result == nullptr) report_out_of_memory();
    return result;
}

extern "C" rt_string *json_value_string(const rt_string *text, json_reader *reader, int64_t pos) {
    json_text t = text_of(text);
    char first_bytes[256];
    string_builder out = sb_over(first_bytes, sizeof first_bytes);
    if (kind_at(t, pos) == KIND_STRING) {
        body_range body = body_of(t, pos + 1, find_string_end(t.data, t.len, pos + 1));
        if (is_standard(reader)) {
            write_standard_string(&out, body);
        } else {
            if (!scalar_reads_alike(t, pos)) reader->read_otherwise = 1;
            write_decoded(&out, body);
        }
    }
    rt_string *result = sb_take(&out);
    if (result == nullptr) report_out_of_memory();
    return result;
}

extern "C" int64_t json_value_integer(const rt_string *text, int64_t pos) {
    json_text t = text_of(text);
    if (kind_at(t, pos) != KIND_NUMBER) return 0;
    return number_value(t, pos, number_end(t, pos));
}

extern "C" int64_t json_value_items(const rt_string *text, json_reader *reader, int64_t pos) {
    json_text t = text_of(text);
    int64_t kind = kind_at(t, pos);
    if (kind != KIND_ARRAY && kind != KIND_OBJECT) return -1;
    int64_t q = find_non_ws(t.data, t.len, pos + 1);
    if (q < t.len && t.data[q] == (kind == KIND_OBJECT ? '}' : ']')) return 0;
    open_stack open;
    int64_t separators = 0, departure = -1;
    const reading_walks &walks = is_standard(reader) ? walks_in_use()->standard : walks_in_use()->noted;
    int64_t end = walks.count(t, pos, &open, &separators, &departure);
    if (end == OUT_OF_MEMORY) return reported(end);
    note(reader, departure, t.len);
    return separators + 1;
}
