// SPDX-License-Identifier: MIT
// The choice of block kernel, and the walks of the exports through it. The
// processor is read once, with cpuid and xgetbv, and the kernel chosen by
// what was measured fastest on its family; tests and the benchmark may
// choose another.
#include "json/kernels.h"

#include "json/lenient.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__) || defined(_M_X64)
const kernel_walks *const KERNELS[] = {&portable_walks, &sse2_walks, &avx2_walks, &avx512_walks};

// What the processor and the operating system offer.
struct processor {
    int usable = 2; // kernels usable, narrowest first: portable and SSE2 always
    bool amd = false;
};

unsigned long long enabled_state(void) {
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

processor read_processor(void) {
    processor p;
    unsigned vendor = 0;
    unsigned highest = __get_cpuid_max(0, &vendor);
    p.amd = vendor == 0x68747541; // "Auth", of AuthenticAMD
    unsigned a, b, c, d;
    if (highest < 7 || !__get_cpuid(1, &a, &b, &c, &d)) return p;
    bool pclmul = (c >> 1) & 1, popcnt = (c >> 23) & 1, osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (!pclmul || !popcnt || !osxsave || !avx) return p;
    unsigned long long state = enabled_state();
    bool ymm = (state & 0x6) == 0x6, zmm = (state & 0xE6) == 0xE6;
    unsigned extended = __get_cpuid_max(0x80000000, nullptr);
    bool lzcnt = false;
    if (extended >= 0x80000001 && __get_cpuid(0x80000001, &a, &b, &c, &d)) lzcnt = (c >> 5) & 1;
    __cpuid_count(7, 0, a, b, c, d);
    bool bmi = (b >> 3) & 1, avx2 = (b >> 5) & 1, bmi2 = (b >> 8) & 1;
    bool avx512f = (b >> 16) & 1, avx512bw = (b >> 30) & 1, avx512vl = (b >> 31) & 1, vbmi2 = (c >> 6) & 1;
    if (!ymm || !avx2 || !bmi || !bmi2 || !lzcnt) return p;
    p.usable = 3;
    if (zmm && avx512f && avx512bw && avx512vl && vbmi2) p.usable = 4;
    return p;
}

// The kernel to use: the widest, but on AMD processors, where the AVX2
// kernel measured faster than the AVX-512 one, the AVX2 kernel.
int preferred(const processor &p) {
    if (p.usable == 4 && p.amd) return 2;
    return p.usable - 1;
}

// The processor, read once: cpuid can cost a trap to the hypervisor. Threads
// that race here all read the same values.
int read_once = 0; // 0: not read; else usable kernels, and 8 on AMD

processor the_processor(void) {
    int read = __atomic_load_n(&read_once, __ATOMIC_RELAXED);
    if (read == 0) {
        processor p = read_processor();
        read = p.usable | (p.amd ? 8 : 0);
        __atomic_store_n(&read_once, read, __ATOMIC_RELAXED);
    }
    return {read & 7, (read & 8) != 0};
}

int usable_count(void) { return the_processor().usable; }
int default_kernel(void) { return preferred(the_processor()); }
#else
const kernel_walks *const KERNELS[] = {&portable_walks};
int usable_count(void) { return 1; }
int default_kernel(void) { return 0; }
#endif

// The kernel in use, chosen at the first call; threads that race here all
// choose the same one.
const kernel_walks *chosen = nullptr;

const kernel_walks *in_use(void) {
    const kernel_walks *k = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
    if (k == nullptr) {
        k = KERNELS[default_kernel()];
        __atomic_store_n(&chosen, k, __ATOMIC_RELAXED);
    }
    return k;
}

bool is_container(json_text t, int64_t pos) { return pos < t.len && (t.data[pos] == '[' || t.data[pos] == '{'); }

} // namespace

int block_kernel_count(void) { return usable_count(); }

const char *block_kernel_name(int index) { return index >= 0 && index < usable_count() ? KERNELS[index]->name : ""; }

void use_block_kernel(int index) {
    int count = usable_count();
    __atomic_store_n(&chosen, KERNELS[index >= 0 && index < count ? index : default_kernel()], __ATOMIC_RELAXED);
}

int64_t value_end(json_text t, int64_t pos) {
    open_kinds open;
    if (!is_container(t, pos)) {
        skip_sink sink;
        return lenient_walk(t, step::at_value, pos, &open, 0, sink);
    }
    return in_use()->skip(t, pos, &open);
}

int64_t render_value(string_builder *out, json_text t, int64_t pos) {
    open_kinds open;
    int64_t end;
    if (!is_container(t, pos)) {
        render_sink sink{out};
        end = lenient_walk(t, step::at_value, pos, &open, 0, sink);
    } else {
        end = in_use()->render(t, pos, &open, out);
    }
    return out->buf == nullptr ? WALK_OUT_OF_MEMORY : end;
}

int64_t find_member(json_text t, int64_t root, const rt_string *key) {
    open_kinds open;
    int64_t found = -1;
    if (in_use()->member(t, root, &open, key, &found) == WALK_OUT_OF_MEMORY) return -2;
    return found;
}

int64_t count_items(json_text t, int64_t root) {
    open_kinds open;
    int64_t separators = 0;
    if (in_use()->count(t, root, &open, &separators) == WALK_OUT_OF_MEMORY) return -2;
    return separators + 1;
}

int64_t find_element(json_text t, int64_t root, int64_t index) {
    open_kinds open;
    int64_t found = -1;
    if (in_use()->element(t, root, &open, index, &found) == WALK_OUT_OF_MEMORY) return -2;
    return found;
}
