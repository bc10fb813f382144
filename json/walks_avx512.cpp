// SPDX-License-Identifier: MIT
// The walks of the AVX-512 kernel, every function compiled for AVX-512 (the
// instruction set of QOR_AVX512 in blocks.h), so that the kernel's code is
// inlined into the walk around it.
#include <string.h>

#include "json/kernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(                                                                                     \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,bmi2,popcnt,lzcnt,pclmul"))),          \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi2,avx2,bmi,bmi2,popcnt,lzcnt,pclmul")
#endif

namespace {
#include "json/kernel_walks.h"
} // namespace

const kernel_walks avx512_walks = walks_of<avx512_blocks>;

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
