// SPDX-License-Identifier: MIT
// The walks of the kernels every processor of its kind runs: the portable
// one, and on x86-64 the SSE2 one.
#include <string.h>

#include "json/kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The walk's headers, in an unnamed namespace: this file's copy of every
// function of the walk is its own (see kernel_walks.h).
#define QOR_KERNEL_UNIT
namespace {
#include "json/kernel_walks.h"
} // namespace

const kernel_walks portable_walks = walks_of<portable_blocks>;
#if defined(__x86_64__)
const kernel_walks sse2_walks = walks_of<sse2_blocks>;
#endif
