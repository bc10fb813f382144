// SPDX-License-Identifier: MIT
// One value at a place in a text, in either reading. The lenient reading is
// the exports' one, noted: its walks also note where the standard reading
// would read otherwise, which marks the reader when it lies in the part of
// the text a call read.
#include "api/api.h"

#include "json/kernels.h"
#include "json/lenient.h"
#include "json/standard.h"

namespace {

// A departure found at or before `read_to` marks the reader.
void note(api_reader *r, int64_t departure, int64_t read_to) {
    if (departure >= 0 && departure <= read_to) r->differs = true;
}

const reading_walks &walks_of(const api_reader *r) {
    return r->standard ? walks_in_use()->standard : walks_in_use()->noted;
}

} // namespace

bool value_place(json_text t, const api_reader *r, int64_t pos) {
    return pos >= 0 && (pos < t.len || (pos == t.len && !r->standard));
}

int64_t end_of_value(json_text t, api_reader *r, int64_t pos) {
    open_stack open;
    int64_t departure = -1;
    if (r->standard) {
        if (!container_at(t, pos)) return standard_scalar_end(t, pos);
        return walks_in_use()->standard.skip(t, pos, &open, &departure);
    }
    if (!container_at(t, pos)) {
        if (!scalar_reads_alike(t, pos)) r->differs = true;
        skip_sink sink;
        return lenient_walk(t, step::at_value, pos, &open, sink);
    }
    int64_t end = walks_in_use()->noted.skip(t, pos, &open, &departure);
    note(r, departure, t.len);
    return end;
}

int64_t write_value(string_builder *out, json_text t, api_reader *r, int64_t pos) {
    int64_t end, departure = -1;
    open_stack open;
    if (r->standard) {
        if (container_at(t, pos)) {
            end = walks_in_use()->standard.render(t, pos, &open, out, &departure);
            if (end == NOT_JSON) out->len = 0;
        } else {
            end = standard_scalar_end(t, pos);
            put(out, t.data + pos, (end < t.len ? end : t.len) - pos);
        }
    } else if (container_at(t, pos)) {
        end = walks_in_use()->noted.render(t, pos, &open, out, &departure);
        note(r, departure, t.len);
    } else {
        if (!scalar_reads_alike(t, pos)) r->differs = true;
        render_sink sink{out};
        end = lenient_walk(t, step::at_value, pos, &open, sink);
    }
    if (end == OUT_OF_MEMORY || out->buf == nullptr) {
        sb_fail(out);
        return OUT_OF_MEMORY;
    }
    return end;
}

void write_string_value(string_builder *out, json_text t, api_reader *r, int64_t pos) {
    if (kind_at(t, pos) != KIND_STRING) return;
    body_range body = body_of(t, pos + 1, find_string_end(t.data, t.len, pos + 1));
    if (r->standard) {
        write_standard_string(out, body);
    } else {
        if (!scalar_reads_alike(t, pos)) r->differs = true;
        write_decoded(out, body);
    }
}

int64_t items_of_value(json_text t, api_reader *r, int64_t pos) {
    int64_t kind = kind_at(t, pos);
    if (kind != KIND_ARRAY && kind != KIND_OBJECT) return -1;
    if (empty_container(t, pos)) return 0;
    open_stack open;
    int64_t separators = 0, departure = -1;
    int64_t end = walks_of(r).count(t, pos, &open, &separators, &departure);
    if (end == OUT_OF_MEMORY) return OUT_OF_MEMORY;
    note(r, departure, t.len);
    return separators + 1;
}
