// SPDX-License-Identifier: MIT
// Compiled paths, JSON Pointers, and the matching of one read; see paths.h.
#include "json/paths.h"

#include "json/standard.h"

namespace {

// Compares bytes as they are emitted with the `len` bytes at `want`.
struct byte_matcher {
    const unsigned char *want;
    int64_t len;
    int64_t at = 0;
    bool differs = false;
    void operator()(unsigned char byte) {
        if (at >= len || want[at] != byte) differs = true;
        at++;
    }
    bool matched() const { return !differs && at == len; }
};

// What a lenient key body's bytes decode to, each then written as the
// compact form writes a string's bytes.
void emit_compact(body_range body, byte_matcher &match) {
    for_each_decoded(body, [&](unsigned char byte) {
        unsigned char compact[2];
        int n = compact_byte(byte, compact);
        for (int i = 0; i < n; i++) match(compact[i]);
        return !match.differs;
    });
}

// Most keys are short: a loop beats a call.
bool has_backslash(body_range body) {
    for (int64_t i = 0; i < body.len; i++) {
        if (body.data[i] == '\\') return true;
    }
    return false;
}

} // namespace

bool key_matches(key_rule rule, body_range body, const unsigned char *key, int64_t key_len) {
    bool same_bytes =
        body.len == key_len && (key_len == 0 || memcmp(body.data, key, static_cast<size_t>(key_len)) == 0);
    // A body without escapes is its own decoded value.
    if (rule == key_rule::raw || (rule == key_rule::decoded && !has_backslash(body))) return same_bytes;
    byte_matcher match{key, key_len};
    if (rule == key_rule::compact) emit_compact(body, match);
    else decode_standard(body, match);
    return match.matched();
}

// ---- Compiled paths ----------------------------------------------------------

namespace {

bool same_step(const path_node &node, const path_step &step) {
    bool node_has_key = node.key_len >= 0, step_has_key = step.key != nullptr;
    if (node_has_key != step_has_key || node.index != step.index) return false;
    return !node_has_key ||
           (node.key_len == step.key_len &&
            (step.key_len == 0 || memcmp(node.key, step.key, static_cast<size_t>(step.key_len)) == 0));
}

} // namespace

size_t paths_block_size(const step_path *paths, int64_t count) {
    // Counted so that no sum wraps, and held to what a node's number holds.
    uint64_t steps = 0, key_bytes = 0;
    for (int64_t i = 0; i < count; i++) {
        if (paths[i].count < 0) return 0;
        steps += static_cast<uint64_t>(paths[i].count);
        for (int64_t k = 0; k < paths[i].count; k++) {
            const path_step &step = paths[i].steps[k];
            if (step.key == nullptr) continue;
            if (step.key_len < 0) return 0;
            key_bytes += static_cast<uint64_t>(step.key_len);
            if (key_bytes >= INT64_MAX / 2) return 0;
        }
        if (steps >= INT32_MAX || static_cast<uint64_t>(count) >= INT32_MAX) return 0;
    }
    uint64_t nodes = steps + 1;
    return sizeof(compiled_paths) + nodes * sizeof(path_node) + static_cast<uint64_t>(count) * sizeof(int32_t) +
           key_bytes;
}

compiled_paths *paths_compile(void *block_of_size, const step_path *paths, int64_t count) {
    // One block: the record, the nodes, the path ends and the keys' bytes.
    auto *block = static_cast<unsigned char *>(block_of_size);
    int64_t steps = 0;
    for (int64_t i = 0; i < count; i++) steps += paths[i].count;
    int64_t nodes = steps + 1;
    auto *compiled = reinterpret_cast<compiled_paths *>(block);
    compiled->nodes = reinterpret_cast<path_node *>(block + sizeof(compiled_paths));
    compiled->ends_at = reinterpret_cast<int32_t *>(compiled->nodes + nodes);
    unsigned char *keys = reinterpret_cast<unsigned char *>(compiled->ends_at + count);
    compiled->path_count = count;
    compiled->levels = 0;
    compiled->nodes[0] = {nullptr, -1, -1, -1, -1, 0, 0, 0, false, false};
    int64_t used = 1;
    for (int64_t i = 0; i < count; i++) {
        int32_t at = 0;
        compiled->nodes[0].below += 1;
        for (int64_t k = 0; k < paths[i].count; k++) {
            const path_step &step = paths[i].steps[k];
            int32_t child = compiled->nodes[at].first_child, last = -1;
            while (child >= 0 && !same_step(compiled->nodes[child], step)) {
                last = child;
                child = compiled->nodes[child].next_sibling;
            }
            if (child < 0) {
                child = static_cast<int32_t>(used++);
                path_node &node = compiled->nodes[child];
                node = {nullptr, -1, step.index < 0 ? -1 : step.index, -1, -1, k + 1, 0, 0, false, false};
                if (step.key != nullptr) {
                    if (step.key_len > 0) memcpy(keys, step.key, static_cast<size_t>(step.key_len));
                    node.key = keys;
                    node.key_len = step.key_len;
                    keys += step.key_len;
                }
                if (last < 0) compiled->nodes[at].first_child = child;
                else compiled->nodes[last].next_sibling = child;
                compiled->nodes[at].key_children |= step.key != nullptr;
                compiled->nodes[at].index_children |= step.index >= 0;
            }
            at = child;
            compiled->nodes[at].below += 1;
        }
        compiled->nodes[at].ends += 1;
        compiled->ends_at[i] = at;
        if (paths[i].count > compiled->levels) compiled->levels = paths[i].count;
    }
    compiled->node_count = used;
    return compiled;
}

// The token of a pointer that starts at `at` (past its '/'): its unescaped
// bytes into `key`, and the step it names into *step, its key pointing into
// `key`. Gives where the next token starts (past the text after the last
// one), or -1 when a '~' is not followed by '0' or '1'.
static int64_t pointer_token(const char *pointer, int64_t len, int64_t at, char *key, path_step *step) {
    int64_t key_len = 0, i = at;
    for (; i < len && pointer[i] != '/'; i++) {
        char c = pointer[i];
        if (c == '~') {
            if (i + 1 >= len || (pointer[i + 1] != '0' && pointer[i + 1] != '1')) return -1;
            c = pointer[++i] == '0' ? '~' : '/';
        }
        key[key_len++] = c;
    }
    // RFC 6901's array index: 0, or a digit 1-9 and digits; below 2^63.
    int64_t index = -1;
    bool decimal = key_len > 0 && (key_len == 1 || key[0] != '0');
    for (int64_t k = 0; decimal && k < key_len; k++) decimal = key[k] >= '0' && key[k] <= '9';
    if (decimal) {
        uint64_t value = 0;
        for (int64_t k = 0; k < key_len && value <= INT64_MAX; k++) {
            uint64_t digit = static_cast<uint64_t>(key[k] - '0');
            value = value > (static_cast<uint64_t>(INT64_MAX) - digit) / 10 ? static_cast<uint64_t>(INT64_MAX) + 1
                                                                             : value * 10 + digit;
        }
        if (value <= static_cast<uint64_t>(INT64_MAX)) index = static_cast<int64_t>(value);
    }
    *step = {key, key_len, index};
    return i + 1; // past the '/' that ends the token, or the end
}

int64_t pointer_steps(const char *pointer, int64_t len, path_step *steps, char *keys) {
    if (len == 0) return 0;
    if (pointer == nullptr || len < 0 || pointer[0] != '/') return -1;
    int64_t count = 0, used = 0;
    for (int64_t at = 1; at <= len; count++) {
        at = pointer_token(pointer, len, at, keys + used, &steps[count]);
        if (at < 0) return -1;
        used += steps[count].key_len;
    }
    return count;
}

// ---- Matching ------------------------------------------------------------------

bool path_match_storage::prepare(path_match *match, const compiled_paths *paths) {
    match->paths = paths;
    int64_t nodes = paths->node_count, levels = paths->levels + 2;
    if (nodes <= SMALL_NODES && levels <= SMALL_LEVELS + 2) {
        match->found = small_found;
        match->watched = small_watched;
        match->from = small_from;
        match->separators = small_separators;
        return true;
    }
    size_t size =
        static_cast<size_t>(nodes + 2 * levels) * sizeof(int64_t) + static_cast<size_t>(nodes) * sizeof(int32_t);
    heap = heap_alloc(size);
    if (heap == nullptr) return false;
    match->found = static_cast<int64_t *>(heap);
    match->from = match->found + nodes;
    match->separators = match->from + levels;
    match->watched = reinterpret_cast<int32_t *>(match->separators + levels);
    return true;
}

bool path_match::start(json_text t, int64_t root) {
    for (int64_t i = 0; i < paths->node_count; i++) found[i] = MISS;
    unresolved = paths->path_count;
    read_to = root;
    return answered(t, 0, root);
}

bool path_match::answered(json_text t, int32_t node, int64_t value) {
    const path_node &n = paths->nodes[node];
    found[node] = value;
    unresolved -= n.ends;
    // A number or literal is read as it is found; a string or container
    // when it is written.
    int64_t kind = kind_at(t, value);
    if (noted && n.ends != 0 && departure < 0 && kind != KIND_STRING && kind != KIND_ARRAY && kind != KIND_OBJECT &&
        !scalar_reads_alike(t, value)) {
        departure = value;
    }
    if (n.first_child >= 0) expect(t, node, value);
    if (value > read_to) read_to = value;
    return done();
}

// The children of `node` step into the value at `value` once its container
// opens; a value they cannot step into leaves them missing.
void path_match::expect(json_text t, int32_t node, int64_t value) {
    int64_t kind = kind_at(t, value);
    const path_node &n = paths->nodes[node];
    bool steps_in = (kind == KIND_OBJECT && n.key_children) || (kind == KIND_ARRAY && n.index_children);
    if (steps_in) {
        // An empty container has nothing to step to.
        steps_in = !empty_container(t, value);
    }
    if (!steps_in) {
        unresolved -= paths->nodes[node].below - paths->nodes[node].ends;
        return;
    }
    if (descend_at != value) {
        descend_at = value;
        waiting_end = watched_end;
    }
    watched[waiting_end++] = node;
}

// Sets what the walk looks at in the innermost container watched: the first
// bytes its children's keys may start with, as the key rules read them, or
// whether it counts elements.
void path_match::aim(bool is_object) {
    // Four words in registers, stored once: single words stored into an
    // array that a wider load then reads back would stall it.
    uint64_t low = 0, mid = 0, upper = 0, high = 0;
    auto set = [&](unsigned char byte) {
        uint64_t bit = uint64_t{1} << (byte & 63);
        low |= byte < 64 ? bit : 0;
        mid |= byte >= 64 && byte < 128 ? bit : 0;
        upper |= byte >= 128 && byte < 192 ? bit : 0;
        high |= byte >= 192 ? bit : 0;
    };
    bool counts = false;
    for (int64_t w = from[watch]; w < watched_end; w++) {
        int32_t node = watched[w];
        bool raw = (paths->nodes[node].level == 0 ? top_rule : deep_rule) == key_rule::raw && !noted;
        for (int32_t child = paths->nodes[node].first_child; child >= 0; child = paths->nodes[child].next_sibling) {
            const path_node &c = paths->nodes[child];
            counts |= !is_object && c.index > 0;
            if (!is_object || c.key_len < 0) continue;
            // An empty key's body ends at once; an escape may stand for any
            // first byte, and the compact form writes control bytes escaped.
            set(c.key_len == 0 ? '"' : c.key[0]);
            if (!raw) {
                set('\\');
                low |= 0xFFFFFFFF; // the control bytes, 0x00 to 0x1F
            }
        }
    }
    key_starts[0] = low;
    key_starts[1] = mid;
    key_starts[2] = upper;
    key_starts[3] = high;
    counts_elements = counts;
}

bool path_match::opened(json_text t, int64_t at, bool is_object, int64_t depth) {
    if (at != descend_at) return false;
    read_to = at;
    watch = depth;
    from[depth] = watched_end;
    watched_end = waiting_end;
    separators[depth] = is_object ? -1 : 0;
    descend_at = -1;
    aim(is_object);
    if (is_object) return false;
    bool all = false;
    for (int64_t w = from[depth]; w < watched_end; w++) {
        for (int32_t child = paths->nodes[watched[w]].first_child; child >= 0;
             child = paths->nodes[child].next_sibling) {
            if (paths->nodes[child].index == 0) all = answered(t, child, find_non_ws(t.data, t.len, at + 1));
        }
    }
    return all;
}

bool path_match::member(json_text t, int64_t key_start, int64_t key_end, int64_t value) {
    read_to = key_start;
    body_range body = body_of(t, key_start, key_end);
    bool plain = !has_backslash(body);
    bool all = false;
    for (int64_t w = from[watch]; w < watched_end; w++) {
        int32_t node = watched[w];
        key_rule rule = paths->nodes[node].level == 0 ? top_rule : deep_rule;
        // A body without escapes is its own decoded value: most keys differ
        // from the steps in their length or first byte.
        bool as_raw = rule == key_rule::raw || (rule == key_rule::decoded && plain);
        for (int32_t child = paths->nodes[node].first_child; child >= 0; child = paths->nodes[child].next_sibling) {
            const path_node &c = paths->nodes[child];
            if (c.key_len < 0 || found[child] != MISS) continue;
            bool matches = as_raw
                               ? body.len == c.key_len &&
                                     (body.len == 0 || (body.data[0] == c.key[0] &&
                                                        memcmp(body.data, c.key, static_cast<size_t>(body.len)) == 0))
                               : key_matches(rule, body, c.key, c.key_len);
            // A key with escapes that the standard reading would match
            // otherwise.
            if (noted && !plain && departure < 0 && matches != key_matches(key_rule::decoded, body, c.key, c.key_len)) {
                departure = key_start;
            }
            if (!matches) continue;
            if (value < 0) value = member_value_at(t, key_end);
            all = answered(t, child, value);
        }
    }
    return all;
}

bool path_match::separator(json_text t, int64_t comma) {
    if (separators[watch] < 0) return false;
    read_to = comma;
    int64_t index = ++separators[watch];
    bool all = false;
    for (int64_t w = from[watch]; w < watched_end; w++) {
        for (int32_t child = paths->nodes[watched[w]].first_child; child >= 0;
             child = paths->nodes[child].next_sibling) {
            if (paths->nodes[child].index == index) all = answered(t, child, find_non_ws(t.data, t.len, comma + 1));
        }
    }
    return all;
}

bool path_match::closed(int64_t depth, int64_t at) {
    if (depth >= watch) return false; // a container inside the one watched
    read_to = at;
    for (int64_t w = from[watch]; w < watched_end; w++) {
        for (int32_t child = paths->nodes[watched[w]].first_child; child >= 0;
             child = paths->nodes[child].next_sibling) {
            if (found[child] == MISS) unresolved -= paths->nodes[child].below;
        }
    }
    watched_end = from[watch];
    waiting_end = watched_end;
    watch = depth;
    if (watch > 0) aim(separators[watch] < 0);
    return done();
}
