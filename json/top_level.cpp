// SPDX-License-Identifier: MIT
// The exports' queries over a top-level value (json/engine.h), each through
// the walks of the kernel in use, or the lenient walk where the value is no
// container.
#include "json/kernels.h"
#include "json/lenient.h"

int64_t value_end(json_text t, int64_t pos) {
    open_stack open;
    if (!container_at(t, pos)) {
        skip_sink sink;
        return lenient_walk(t, step::at_value, pos, &open, sink);
    }
    return walks_in_use()->skip(t, pos, &open);
}

int64_t render_value(string_builder *out, json_text t, int64_t pos) {
    open_stack open;
    int64_t end;
    if (!container_at(t, pos)) {
        render_sink sink{out};
        end = lenient_walk(t, step::at_value, pos, &open, sink);
    } else {
        end = walks_in_use()->render(t, pos, &open, out);
    }
    return out->buf == nullptr ? OUT_OF_MEMORY : end;
}

int64_t find_member(json_text t, int64_t root, const rt_string *key) {
    open_stack open;
    int64_t found = MISS;
    if (walks_in_use()->member(t, root, &open, key, &found) == OUT_OF_MEMORY) return OUT_OF_MEMORY;
    return found;
}

int64_t count_items(json_text t, int64_t root) {
    open_stack open;
    int64_t separators = 0;
    if (walks_in_use()->count(t, root, &open, &separators) == OUT_OF_MEMORY) return OUT_OF_MEMORY;
    return separators + 1;
}

int64_t find_element(json_text t, int64_t root, int64_t index) {
    open_stack open;
    int64_t found = MISS;
    if (walks_in_use()->element(t, root, &open, index, &found) == OUT_OF_MEMORY) return OUT_OF_MEMORY;
    return found;
}
