// SPDX-License-Identifier: MIT
// The choice of block kernel. The processor is read once (cpuid and xgetbv
// on x86-64, the auxiliary vector's HWCAP on aarch64 Linux) and the widest
// kernel it runs is chosen, but the AVX2 one on AMD processors before family
// 0x1A, where 512-bit operations are split in two and the AVX2 kernel
// measured faster; "QOR_JSON_KERNEL" may name another, and the tests and
// the benchmark choose each in turn.
#include "json/kernels.h"

#include <stdlib.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace {

// One row per kernel, narrowest first: its walks and what the processor and
// the operating system must offer for it.
struct kernel_row {
    const kernel_walks *walks;
    unsigned needs;
};

enum feature : unsigned {
    SSE2 = 1,
    AVX2 = 2,     // with BMI1, BMI2, LZCNT, POPCNT, PCLMUL and the YMM state saved
    AVX512 = 4,   // F, BW, VL and VBMI2, with the ZMM state saved
    AMD_SPLIT = 8, // an AMD processor that splits 512-bit operations in two
    PMULL = 16,    // aarch64: the carry-less multiplication
};

#if defined(__x86_64__)
const kernel_row KERNELS[] = {
    {&portable_walks, 0},
    {&sse2_walks, SSE2},
    {&avx2_walks, SSE2 | AVX2},
    {&avx512_walks, SSE2 | AVX2 | AVX512},
};

unsigned long long enabled_state(void) {
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

unsigned read_features(void) {
    unsigned features = SSE2; // every x86-64 processor
    unsigned vendor = 0;
    unsigned highest = __get_cpuid_max(0, &vendor);
    unsigned a, b, c, d;
    if (highest < 1 || !__get_cpuid(1, &a, &b, &c, &d)) return features;
    unsigned family = ((a >> 8) & 0xF) == 0xF ? 0xF + ((a >> 20) & 0xFF) : (a >> 8) & 0xF;
    if (vendor == 0x68747541 && family < 0x1A) features |= AMD_SPLIT; // "Auth", of AuthenticAMD
    if (highest < 7) return features;
    bool pclmul = (c >> 1) & 1, popcnt = (c >> 23) & 1, osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (!pclmul || !popcnt || !osxsave || !avx) return features;
    unsigned long long state = enabled_state();
    bool ymm = (state & 0x6) == 0x6, zmm = (state & 0xE6) == 0xE6;
    unsigned extended = __get_cpuid_max(0x80000000, nullptr);
    bool lzcnt = false;
    if (extended >= 0x80000001 && __get_cpuid(0x80000001, &a, &b, &c, &d)) lzcnt = (c >> 5) & 1;
    __cpuid_count(7, 0, a, b, c, d);
    bool bmi = (b >> 3) & 1, avx2 = (b >> 5) & 1, bmi2 = (b >> 8) & 1;
    bool avx512f = (b >> 16) & 1, avx512bw = (b >> 30) & 1, avx512vl = (b >> 31) & 1, vbmi2 = (c >> 6) & 1;
    if (!ymm || !avx2 || !bmi || !bmi2 || !lzcnt) return features;
    features |= AVX2;
    if (zmm && avx512f && avx512bw && avx512vl && vbmi2) features |= AVX512;
    return features;
}
constexpr const char *KERNEL_NAMES = "portable sse2 avx2 avx512";
#elif defined(__aarch64__)
// NEON is in every ARMv8-A core; PMULL, which the NEON kernel uses where it
// is there, is not.
const kernel_row KERNELS[] = {{&portable_walks, 0}, {&neon_walks, 0}};
unsigned read_features(void) {
#if defined(__linux__)
    return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0 ? unsigned{PMULL} : 0;
#else
    return 0;
#endif
}
constexpr const char *KERNEL_NAMES = "portable neon";
#else
const kernel_row KERNELS[] = {{&portable_walks, 0}};
unsigned read_features(void) { return 0; }
constexpr const char *KERNEL_NAMES = "portable";
#endif

constexpr int KERNEL_COUNT = sizeof KERNELS / sizeof KERNELS[0];

// The processor, read once: cpuid can cost a trap to the hypervisor. Threads
// that race here all read the same value.
unsigned read_once = 0; // features + 32 once read

unsigned features(void) {
    unsigned read = __atomic_load_n(&read_once, __ATOMIC_RELAXED);
    if (read == 0) {
        read = read_features() + 32;
        __atomic_store_n(&read_once, read, __ATOMIC_RELAXED);
    }
    return read - 32;
}

int usable_count(void) {
    int count = 0;
    while (count < KERNEL_COUNT && (KERNELS[count].needs & ~features()) == 0) count++;
    return count;
}

// The kernel "QOR_JSON_KERNEL" names, when the processor runs it; else the
// widest, but AVX2 where 512-bit operations are split.
int automatic_kernel(void) {
    int usable = usable_count();
    if (const char *named = getenv("QOR_JSON_KERNEL")) {
        for (int i = 0; i < usable; i++) {
            if (strcmp(named, KERNELS[i].walks->name) == 0) return i;
        }
    }
    int widest = usable - 1;
    if ((features() & AMD_SPLIT) != 0 && (KERNELS[widest].needs & AVX512) != 0) widest -= 1;
    return widest;
}

// The kernel in use, chosen at the first call; threads that race here all
// choose the same one.
const kernel_walks *chosen = nullptr;

} // namespace

const kernel_walks *walks_in_use(void) {
    const kernel_walks *k = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
    if (k == nullptr) {
        k = KERNELS[automatic_kernel()].walks;
        __atomic_store_n(&chosen, k, __ATOMIC_RELAXED);
    }
    return k;
}

int block_kernel_count(void) { return usable_count(); }

const char *block_kernel_in_use(void) { return walks_in_use()->name; }

const char *block_kernels_built(void) { return KERNEL_NAMES; }

const char *block_kernel_name(int index) {
    return index >= 0 && index < usable_count() ? KERNELS[index].walks->name : "";
}

void use_block_kernel(int index) {
    int count = usable_count();
    __atomic_store_n(&chosen, KERNELS[index >= 0 && index < count ? index : automatic_kernel()].walks,
                     __ATOMIC_RELAXED);
}

#if defined(__aarch64__)
bool cpu_has_pmull(void) { return (features() & PMULL) != 0; }
#endif
