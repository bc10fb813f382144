// SPDX-License-Identifier: MIT
// The walks of each block kernel, behind one table each: the dispatch
// (kernels.cpp) chooses a table once, and each table's walks are compiled
// in a translation unit of their own for the kernel's instruction set
// (walks_*.cpp).
#pragma once

#include "json/engine.h"

// Each walk reads the container that opens at `pos`, with `open` empty, and
// gives where it ends (or WALK_STOPPED when it stopped at its answer, or
// WALK_OUT_OF_MEMORY).
struct kernel_walks {
    const char *name;
    int64_t (*skip)(json_text text, int64_t pos, open_kinds *open);
    // Writes the compact form to `out`.
    int64_t (*render)(json_text text, int64_t pos, open_kinds *open, string_builder *out);
    // Where the value of the first top-level member `key` starts, or -1.
    int64_t (*member)(json_text text, int64_t pos, open_kinds *open, const rt_string *key, int64_t *found);
    // Separators at the top level.
    int64_t (*count)(json_text text, int64_t pos, open_kinds *open, int64_t *separators);
    // Where top-level item `index` (>= 1) starts, or -1.
    int64_t (*element)(json_text text, int64_t pos, open_kinds *open, int64_t index, int64_t *found);
};

extern const kernel_walks portable_walks;
#if defined(__x86_64__) || defined(_M_X64)
extern const kernel_walks sse2_walks;
extern const kernel_walks avx2_walks;
extern const kernel_walks avx512_walks;
#endif
