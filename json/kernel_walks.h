// SPDX-License-Identifier: MIT
// The table of one kernel's walks. A walks_*.cpp file includes this, with
// the walk itself, inside an unnamed namespace and under its instruction
// set, so that each translation unit has its own copy of every function of
// the walk, compiled for that set, and none can stand in for another's.
#pragma once

#include "json/kernels.h"
#include "json/queries.h"

// The one place a walker is built, anew for each call. The query stays the caller's, because what
// a walk finds is read from it after run() returns, while the return value says only where or why
// the walk ended.
template <typename K, walk::rules R, typename Query>
inline int64_t walk_with(json_text t, int64_t pos, open_stack *open, Query *q) {
    walk::walker<K, R, Query> w(t, open, *q);
    return w.run(pos);
}

template <typename K> int64_t skip_with(json_text t, int64_t pos, open_stack *open) {
    walk::skip_query query;
    return walk_with<K, walk::rules::lenient>(t, pos, open, &query);
}

template <typename K> int64_t render_with(json_text t, int64_t pos, open_stack *open, string_builder *out) {
    walk::render_query<K> query(out);
    return walk_with<K, walk::rules::lenient>(t, pos, open, &query);
}

// *found is written however the walk ended, so the caller tells a match from a miss by MISS, and
// an exhausted memory by the returned end.
template <typename K>
int64_t member_with(json_text t, int64_t pos, open_stack *open, const rt_string *key, int64_t *found) {
    walk::member_query query(key);
    int64_t end = walk_with<K, walk::rules::lenient>(t, pos, open, &query);
    *found = query.sink.found;
    return end;
}

// Gives separators, not items: "[1,2,3]" gives 2, while "[]" and "[1]" both give 0, so the caller
// must tell an empty container apart itself.
template <typename K> int64_t count_with(json_text t, int64_t pos, open_stack *open, int64_t *separators) {
    walk::count_query query;
    int64_t end = walk_with<K, walk::rules::lenient>(t, pos, open, &query);
    *separators = query.sink.separators;
    return end;
}

template <typename K>
int64_t element_with(json_text t, int64_t pos, open_stack *open, int64_t index, int64_t *found) {
    walk::element_query query;
    // Must be set before the walk, which compares it with the separators passed so far. In
    // "[7,8,9]" index 2 is reached at the comma at position 4, and found becomes 5.
    query.sink.index = index;
    int64_t end = walk_with<K, walk::rules::lenient>(t, pos, open, &query);
    *found = query.sink.found;
    return end;
}

// The hosts' readings.
template <typename K, walk::rules R> struct reading_of {
    static int64_t skip(json_text t, int64_t pos, open_stack *open, int64_t *departure) {
        walk::skip_query query;
        int64_t end = walk_with<K, R>(t, pos, open, &query);
        *departure = query.departure;
        return end;
    }

    static int64_t render(json_text t, int64_t pos, open_stack *open, string_builder *out, int64_t *departure) {
        int64_t end;
        // The two queries are different types, so each lives in its own branch and its departure
        // must be copied out before the branch ends. Only the branch for R is instantiated.
        if constexpr (R == walk::rules::standard) {
            walk::compact_query<K> query(out);
            end = walk_with<K, R>(t, pos, open, &query);
            *departure = query.departure;
        } else {
            walk::render_query<K> query(out);
            end = walk_with<K, R>(t, pos, open, &query);
            *departure = query.departure;
        }
        return end;
    }

    static int64_t count(json_text t, int64_t pos, open_stack *open, int64_t *separators, int64_t *departure) {
        walk::count_query query;
        int64_t end = walk_with<K, R>(t, pos, open, &query);
        *separators = query.sink.separators;
        *departure = query.departure;
        return end;
    }

    // The walk works on the caller's match, so only the departure is copied out here.
    static int64_t find(json_text t, int64_t pos, open_stack *open, path_match *match, int64_t *departure) {
        walk::path_query query(match);
        int64_t end = walk_with<K, R>(t, pos, open, &query);
        *departure = query.departure;
        return end;
    }

    // Positional, in the order of reading_walks; the four signatures differ, so a swapped pair
    // would not compile.
    static constexpr reading_walks table = {skip, render, count, find};
};

// Also positional, but here the compiler cannot catch every slip: the last two entries have the
// same type, and swapping them would quietly give callers of the noted reading the standard one.
template <typename K>
constexpr kernel_walks walks_of = {K::name(),
                                   skip_with<K>,
                                   render_with<K>,
                                   member_with<K>,
                                   count_with<K>,
                                   element_with<K>,
                                   reading_of<K, walk::rules::noted>::table,
                                   reading_of<K, walk::rules::standard>::table};
