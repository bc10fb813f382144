// SPDX-License-Identifier: MIT
// A whole text: where its top-level value ends, whether it is one value,
// and its compact form.
#include "api/api.h"

#include "json/kernels.h"

int64_t top_value_end(json_text t, api_reader *r) {
    int64_t root = text_root(t);
    if (!r->standard) return end_of_value(t, r, root);
    if (root >= t.len) return NOT_JSON;
    // The walk reads a top-level scalar too, and what follows it.
    open_stack open;
    int64_t departure = -1;
    return walks_in_use()->standard.skip(t, root, &open, &departure);
}

int64_t validate_text(json_text t, api_reader *r, int64_t *value_end) {
    *value_end = 0;
    if (t.len == 0) return 0;
    int64_t end = top_value_end(t, r);
    *value_end = end;
    if (end == OUT_OF_MEMORY) return OUT_OF_MEMORY;
    if (end == NOT_JSON) return 0;
    bool alone = find_non_ws(t.data, t.len, end) == t.len;
    if (!alone && !r->standard) r->differs = true;
    return alone ? 1 : 0;
}

int64_t write_minified(string_builder *out, json_text t, api_reader *r) {
    int64_t root = text_root(t);
    if (!r->standard) {
        int64_t end = write_value(out, t, r, root);
        return end == OUT_OF_MEMORY ? OUT_OF_MEMORY : 0;
    }
    if (root >= t.len) return NOT_JSON;
    // The walk writes as it checks, a top-level scalar and what follows it
    // included; what follows a container is checked here.
    open_stack open;
    int64_t departure = -1;
    int64_t end = walks_in_use()->standard.render(t, root, &open, out, &departure);
    if (end == OUT_OF_MEMORY || out->buf == nullptr) {
        sb_fail(out);
        return OUT_OF_MEMORY;
    }
    if (end < 0 || find_non_ws(t.data, t.len, end) != t.len) {
        out->len = 0;
        return NOT_JSON;
    }
    return 0;
}
