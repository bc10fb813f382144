// SPDX-License-Identifier: MIT
// The instruction sets of the wide kernels, each named once: what the
// kernels' functions carry (blocks.h), what walks_*.cpp compile their walks
// under, and what kernels.cpp asks of the processor before it uses them
// (AVX2 with BMI1, BMI2, LZCNT, POPCNT and PCLMUL; AVX-512 F, BW, VL and
// VBMI2 besides; on aarch64, NEON with the crypto extension, for PMULL,
// which the NEON kernel uses only where the processor says it has it).
#pragma once

#define QOR_AVX2_SET "avx2,bmi,bmi2,popcnt,lzcnt,pclmul"
#define QOR_AVX512_SET "avx512f,avx512bw,avx512vl,avx512vbmi2," QOR_AVX2_SET
#if defined(__clang__)
#define QOR_NEON_SET "aes"
#else
#define QOR_NEON_SET "+crypto"
#endif

// Compiles the functions from QOR_TARGET_BEGIN to QOR_TARGET_END for an
// instruction set.
#define QOR_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define QOR_TARGET_BEGIN(set) QOR_PRAGMA(clang attribute push(__attribute__((target(set))), apply_to = function))
#define QOR_TARGET_END QOR_PRAGMA(clang attribute pop)
#else
#define QOR_TARGET_BEGIN(set) QOR_PRAGMA(GCC push_options) QOR_PRAGMA(GCC target(set))
#define QOR_TARGET_END QOR_PRAGMA(GCC pop_options)
#endif
