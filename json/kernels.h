// SPDX-License-Identifier: MIT
// The walks of each block kernel, behind one table each: the dispatch
// (kernels.cpp) chooses a table once, and each table's walks are compiled
// in a translation unit of their own for the kernel's instruction set
// (walks_*.cpp).
#pragma once

#include "json/engine.h"
#include "json/kernel_constants.h"
#include "json/paths.h"

// Each walk reads the value that starts at `pos` (a container; in the
// standard reading any value), with `open` empty, and gives where it ends,
// or STOPPED when it stopped at its answer, OUT_OF_MEMORY, or NOT_JSON in
// the standard reading.

// The walks of a host's reading: the noted lenient one or the standard one.
// `departure` gets where the noted reading first met something the standard
// one reads otherwise, or -1.
struct reading_walks {
    int64_t (*skip)(json_text text, int64_t pos, open_stack *open, int64_t *departure);
    // Writes the compact form to `out`.
    int64_t (*render)(json_text text, int64_t pos, open_stack *open, string_builder *out, int64_t *departure);
    // Separators of the container at `pos`.
    int64_t (*count)(json_text text, int64_t pos, open_stack *open, int64_t *separators, int64_t *departure);
    // Follows the paths of `match`, started at `pos`.
    int64_t (*find)(json_text text, int64_t pos, open_stack *open, path_match *match, int64_t *departure);
};

struct kernel_walks {
    const char *name;
    // The lenient reading of the exports.
    int64_t (*skip)(json_text text, int64_t pos, open_stack *open);
    int64_t (*render)(json_text text, int64_t pos, open_stack *open, string_builder *out);
    // Where the value of the first top-level member `key` starts, or MISS.
    int64_t (*member)(json_text text, int64_t pos, open_stack *open, const rt_string *key, int64_t *found);
    // Separators at the top level.
    int64_t (*count)(json_text text, int64_t pos, open_stack *open, int64_t *separators);
    // Where top-level item `index` (>= 1) starts, or MISS.
    int64_t (*element)(json_text text, int64_t pos, open_stack *open, int64_t index, int64_t *found);
    reading_walks noted;
    reading_walks standard;
};

extern const kernel_walks portable_walks;
#if defined(__x86_64__)
extern const kernel_walks sse2_walks;
extern const kernel_walks avx2_walks;
extern const kernel_walks avx512_walks;
#endif
#if defined(__aarch64__)
extern const kernel_walks neon_walks;
// Whether the processor has PMULL (the crypto extension), read once.
bool cpu_has_pmull(void);
#endif

// The walks of the kernel in use.
const kernel_walks *walks_in_use(void);
