// SPDX-License-Identifier: MIT
// Paths compiled into a tree, and the matching of one read against it. The
// top-level value is node 0; every other node is one step from its parent
// (a key, an index, or both), and paths that share a prefix share its
// nodes, so that one read follows them all. A read watches the containers
// that hold the values of nodes with children, one per depth from the top
// (several nodes may share one: a key step and a step that is both key and
// index name the same member of an object), and answers a node at the first
// member or the element its step names: the first member with a key
// decides, and a node answered is never answered again. A node's container
// that closes leaves its unanswered children missing; the lenient reading
// stops once every path is answered.
#pragma once

#include "json/lenient.h"
#include "json/path_steps.h"

struct path_node {
    const unsigned char *key; // the step's key, or null
    int64_t key_len;
    int64_t index;            // the step's index, or -1
    int32_t first_child;      // -1: none
    int32_t next_sibling;     // -1: none
    int64_t level;            // steps from the top-level value
    int64_t ends;             // paths that end here
    int64_t below;            // paths that end here or under it
    bool key_children;        // some child's step is a key
    bool index_children;      // some child's step is an index
};

struct compiled_paths {
    int64_t path_count;
    int32_t *ends_at; // the node each path ends at
    int64_t node_count;
    path_node *nodes;
    int64_t levels;   // steps of the longest path
};

// Paths compiled into one block of memory: its size, or 0 for paths that
// no block can hold (more steps than a node's number reaches, or a step
// with a negative count or key length); then the paths compiled into such
// a block, which the caller owns and releases with heap_release.
size_t paths_block_size(const step_path *paths, int64_t count);
compiled_paths *paths_compile(void *block, const step_path *paths, int64_t count);

// Parses the JSON Pointer (RFC 6901) of `len` bytes at `pointer` into
// steps: "" is no step; "/a~1b/0" is the key "a/b", then the step that is
// both the key "0" and the index 0. `steps` must have room for len steps
// and `keys` for len bytes; each step's key points into `keys`. Gives the
// number of steps, or -1 when the pointer is malformed (it does not start
// with '/', or a '~' is not followed by '0' or '1'). A token is an index
// when it is "0" or a digit 1-9 followed by digits, and below 2^63; "-",
// leading zeros and larger numbers are keys only.
int64_t pointer_steps(const char *pointer, int64_t len, path_step *steps, char *keys);

// How a member key compares with a key step.
enum class key_rule : unsigned char {
    raw,     // its bytes as they stand: the lenient reading's top-level keys
    compact, // its compact form (decoded, then escaped again): the lenient
             // reading's keys below the top, which qor_json_get, chained,
             // compares in the compact text of the value above
    decoded, // its decoded value: the standard reading
};

bool key_matches(key_rule rule, body_range body, const unsigned char *key, int64_t key_len);

// One read's matching: where each node's value starts, and the containers
// watched.
struct path_match {
    const compiled_paths *paths;
    key_rule top_rule;   // for the steps from the top-level value
    key_rule deep_rule;  // for the steps below
    bool noted;          // the noted reading: keys with escapes and scalars found are checked
    bool stops;          // the read stops once every path is answered (the lenient readings)
    int64_t *found;      // per node: where its value starts, or MISS
    // The nodes whose values are the containers watched, by depth: those of
    // depth d are watched[from[d] .. from[d + 1]), the innermost ending at
    // `watched_end`; after them, the nodes waiting for the container at
    // `descend_at` to open, up to `waiting_end`.
    int32_t *watched;
    int64_t *from;       // per depth from 1
    int64_t *separators; // per depth: separators seen in that array; -1 in an object
    int64_t watch = 0;   // depth of the innermost container watched; 0: none
    int64_t watched_end = 0;
    int64_t waiting_end = 0;
    int64_t descend_at = -1; // the container the waiting nodes step into, or -1
    int64_t unresolved = 0;  // paths not yet answered or missed
    // The first bytes of the member keys the innermost container watched may
    // hold, one bit each, and whether its elements are counted: the walk
    // passes over the others without a call.
    uint64_t key_starts[4] = {0, 0, 0, 0};
    bool counts_elements = false;
    int64_t departure = -1;  // the noted reading's first place read otherwise
    int64_t read_to = 0;     // the last place the read looked at

    // Starts at the top-level value at `root`; true when that answers every path.
    bool start(json_text t, int64_t root);
    bool opened(json_text t, int64_t at, bool is_object, int64_t depth);
    // A member of the object watched; `value`, where its value starts, is
    // found here when it is -1.
    bool member(json_text t, int64_t key_start, int64_t key_end, int64_t value);
    bool separator(json_text t, int64_t comma);
    bool closed(int64_t depth, int64_t at);

    bool may_match_key(unsigned char first) const { return (key_starts[first >> 6] >> (first & 63)) & 1; }

  private:
    void aim(bool is_object);
    bool answered(json_text t, int32_t node, int64_t value);
    bool done() const { return stops && unresolved == 0; }
    void expect(json_text t, int32_t node, int64_t value);
};

// Storage of one path_match for paths of up to SMALL_NODES nodes and
// SMALL_LEVELS levels on the stack, else on the heap.
struct path_match_storage {
    static constexpr int64_t SMALL_NODES = 32, SMALL_LEVELS = 16;
    int64_t small_found[SMALL_NODES];
    int32_t small_watched[SMALL_NODES];
    int64_t small_from[SMALL_LEVELS + 2];
    int64_t small_separators[SMALL_LEVELS + 2];
    void *heap = nullptr;

    path_match_storage() = default;
    path_match_storage(const path_match_storage &) = delete;
    path_match_storage &operator=(const path_match_storage &) = delete;
    ~path_match_storage() { heap_release(heap); }
    // Points `match` at room for `paths`; false when the heap refused.
    bool prepare(path_match *match, const compiled_paths *paths);
};

// The lenient walk's side of a path_match.
struct path_sink : skip_sink {
    static constexpr bool watches = true;
    static constexpr bool tracks_containers = true;
    path_match *match;

    explicit path_sink(path_match *m) : match(m) {}
    bool watching(int64_t depth) const { return depth == match->watch; }
    bool at_member(json_text t, int64_t key_start, int64_t key_end, int64_t value) {
        return match->member(t, key_start, key_end, value);
    }
    bool at_comma(json_text t, int64_t comma) { return match->separator(t, comma); }
    bool opened(json_text t, int64_t at, bool is_object, int64_t depth) {
        return match->opened(t, at, is_object, depth);
    }
    bool closed(int64_t depth, int64_t at) { return match->closed(depth, at); }
};
