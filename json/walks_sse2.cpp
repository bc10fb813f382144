// SPDX-License-Identifier: MIT
// The walks of the SSE2 kernel, which every x86-64 processor runs.
#include <string.h>

#include "json/kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

// The walk's headers, in an unnamed namespace: this file's copy of every
// function of the walk is its own (see kernel_walks.h).
#define QOR_KERNEL_UNIT
namespace {
#include "json/kernel_walks.h"
#include "json/vector_sse2.h"
} // namespace

const kernel_walks sse2_walks = walks_of<block_kernel<sse2_vector>>;
#endif
