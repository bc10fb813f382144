// SPDX-License-Identifier: MIT
// The table of one kernel's walks. A walks_*.cpp file includes this, with
// the walk itself, inside an unnamed namespace and under its instruction
// set, so that each translation unit has its own copy of every function of
// the walk, compiled for that set, and none can stand in for another's.
#pragma once

#include "json/kernels.h"
#include "json/walk.h"

template <typename K, typename Query> inline int64_t walk_with(json_text t, int64_t pos, open_kinds *open, Query *q) {
    walk::walker<K, Query> w(t, open, 0, *q);
    return w.run(pos);
}

template <typename K> int64_t skip_with(json_text t, int64_t pos, open_kinds *open) {
    walk::skip_query query;
    return walk_with<K>(t, pos, open, &query);
}

template <typename K> int64_t render_with(json_text t, int64_t pos, open_kinds *open, string_builder *out) {
    walk::render_query<K> query;
    query.sink.out = out;
    return walk_with<K>(t, pos, open, &query);
}

template <typename K>
int64_t member_with(json_text t, int64_t pos, open_kinds *open, const rt_string *key, int64_t *found) {
    walk::member_query query(key);
    int64_t end = walk_with<K>(t, pos, open, &query);
    *found = query.sink.found;
    return end;
}

template <typename K> int64_t count_with(json_text t, int64_t pos, open_kinds *open, int64_t *separators) {
    walk::count_query query;
    int64_t end = walk_with<K>(t, pos, open, &query);
    *separators = query.sink.separators;
    return end;
}

template <typename K>
int64_t element_with(json_text t, int64_t pos, open_kinds *open, int64_t index, int64_t *found) {
    walk::element_query query;
    query.sink.index = index;
    int64_t end = walk_with<K>(t, pos, open, &query);
    *found = query.sink.found;
    return end;
}

template <typename K>
constexpr kernel_walks walks_of = {K::name(), skip_with<K>, render_with<K>, member_with<K>, count_with<K>,
                                   element_with<K>};
