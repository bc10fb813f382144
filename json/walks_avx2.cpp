// SPDX-License-Identifier: MIT
// The walks of the AVX2 kernel, every function compiled for AVX2 (the
// instruction set of QOR_AVX2 in blocks.h), so that the kernel's code is
// inlined into the walk around it.
#include <string.h>

#include "json/kernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt,pclmul"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,lzcnt,pclmul")
#endif

namespace {
#include "json/kernel_walks.h"
} // namespace

const kernel_walks avx2_walks = walks_of<avx2_blocks>;

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
