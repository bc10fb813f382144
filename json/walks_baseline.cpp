// SPDX-License-Identifier: MIT
// The walks of the kernels every processor of its kind runs: the portable
// one, and on x86-64 the SSE2 one.
#include <string.h>

#include "json/kernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace {
#include "json/kernel_walks.h"
} // namespace

const kernel_walks portable_walks = walks_of<portable_blocks>;
#if defined(__x86_64__) || defined(_M_X64)
const kernel_walks sse2_walks = walks_of<sse2_blocks>;
#endif
