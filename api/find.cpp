// SPDX-License-Identifier: MIT
// Compiled paths answered from one read of a text.
#include "api/api.h"

#include "json/kernels.h"

namespace {

// The first of two departures; -1 for none.
int64_t first_of(int64_t a, int64_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

void note(api_reader *r, int64_t departure, int64_t read_to) {
    if (departure >= 0 && departure <= read_to) r->differs = true;
}

} // namespace

int64_t find_paths(json_text t, api_reader *r, const json_paths *paths, int64_t *found) {
    int64_t root = text_root(t);
    bool standard = r->standard;
    path_match_storage storage;
    path_match match;
    if (!storage.prepare(&match, paths)) return OUT_OF_MEMORY;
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
        if (end < 0) outcome = end;
    } else if (!answered && match.descend_at == root) {
        open_stack open;
        int64_t end = walks_in_use()->noted.find(t, root, &open, &match, &departure);
        if (end == OUT_OF_MEMORY) outcome = end;
        note(r, first_of(departure, match.departure), end == STOPPED ? match.read_to : t.len);
    } else {
        note(r, match.departure, match.read_to);
    }
    for (int64_t i = 0; i < paths->path_count; i++) {
        int64_t at = outcome < 0 ? MISS : match.found[paths->ends_at[i]];
        // The lenient reading may take a member's value to start past the
        // end (its key or ':' cut off): it is the null at the end.
        found[i] = at > t.len ? t.len : at;
    }
    return outcome;
}
