// SPDX-License-Identifier: MIT
// The walks of the AVX2 kernel, every function compiled for its instruction set
// (json/targets.h), so that the kernel's code is inlined into the walk
// around it.
#include <string.h>

#include "json/kernels.h"
#include "json/targets.h"

#if defined(__x86_64__)
#include <immintrin.h>

QOR_TARGET_BEGIN(QOR_AVX2_SET)

// The walk's headers, in an unnamed namespace: this file's copy of every
// function of the walk is its own (see kernel_walks.h).
#define QOR_KERNEL_UNIT
namespace {
#include "json/kernel_walks.h"
#include "json/vector_avx2.h"
} // namespace

const kernel_walks avx2_walks = walks_of<block_kernel<avx2_vector>>;

QOR_TARGET_END
#endif
