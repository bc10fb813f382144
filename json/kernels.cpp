// The walks, compiled once per block kernel, and the choice among them. Each
// kernel's entry carries the kernel's instruction set and takes the whole
// walk inline (flatten), so that the walk around the kernel is compiled for
// the same instruction set; the lenient walk it hands over to stays out of
// line, for the baseline. The processor is read once, with cpuid and
// xgetbv, and the kernel chosen by what was measured fastest on its family.
#include "json/walk.h"

#if defined(QOR_X86_KERNELS)
#include <cpuid.h>
#endif

namespace {

// The walk of kernel K for query Q over the container at `pos`.
template <typename K, typename Q> inline int64_t walk_with(json_text t, int64_t pos, Q *query) {
    open_kinds open;
    walk::walker<K, Q> w(t, &open, 0, *query);
    return w.run(pos);
}

// One kernel's walks; each entry takes the kernel's instruction set (see the
// wrappers below).
struct kernel {
    const char *name;
    int64_t (*skip)(json_text, int64_t, walk::skip_query *);
    int64_t (*render)(json_text, int64_t, string_builder *);
    int64_t (*member)(json_text, int64_t, walk::member_query *);
    int64_t (*count)(json_text, int64_t, walk::count_query *);
    int64_t (*element)(json_text, int64_t, walk::element_query *);
};

template <typename K> int64_t render_with(json_text t, int64_t pos, string_builder *out) {
    walk::render_query<K> query;
    query.sink.out = out;
    return walk_with<K>(t, pos, &query);
}

template <typename Q> __attribute__((flatten)) int64_t portable_walk(json_text t, int64_t pos, Q *query) {
    return walk_with<portable_blocks>(t, pos, query);
}
__attribute__((flatten)) int64_t portable_render(json_text t, int64_t pos, string_builder *out) {
    return render_with<portable_blocks>(t, pos, out);
}

#if defined(QOR_X86_KERNELS)
template <typename Q> __attribute__((flatten)) int64_t sse2_walk(json_text t, int64_t pos, Q *query) {
    return walk_with<sse2_blocks>(t, pos, query);
}
__attribute__((flatten)) int64_t sse2_render(json_text t, int64_t pos, string_builder *out) {
    return render_with<sse2_blocks>(t, pos, out);
}
template <typename Q> QOR_AVX2 __attribute__((flatten)) int64_t avx2_walk(json_text t, int64_t pos, Q *query) {
    return walk_with<avx2_blocks>(t, pos, query);
}
QOR_AVX2 __attribute__((flatten)) int64_t avx2_render(json_text t, int64_t pos, string_builder *out) {
    return render_with<avx2_blocks>(t, pos, out);
}
template <typename Q> QOR_AVX512 __attribute__((flatten)) int64_t avx512_walk(json_text t, int64_t pos, Q *query) {
    return walk_with<avx512_blocks>(t, pos, query);
}
QOR_AVX512 __attribute__((flatten)) int64_t avx512_render(json_text t, int64_t pos, string_builder *out) {
    return render_with<avx512_blocks>(t, pos, out);
}
#endif

#if defined(QOR_X86_KERNELS)
constexpr kernel KERNELS[] = {
    {portable_blocks::name(), portable_walk, portable_render, portable_walk, portable_walk, portable_walk},
    {sse2_blocks::name(), sse2_walk, sse2_render, sse2_walk, sse2_walk, sse2_walk},
    {avx2_blocks::name(), avx2_walk, avx2_render, avx2_walk, avx2_walk, avx2_walk},
    {avx512_blocks::name(), avx512_walk, avx512_render, avx512_walk, avx512_walk, avx512_walk},
};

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
constexpr kernel KERNELS[] = {
    {portable_blocks::name(), portable_walk, portable_render, portable_walk, portable_walk, portable_walk},
};
int usable_count(void) { return 1; }
int default_kernel(void) { return 0; }
#endif

// The kernel in use, chosen at the first call; threads that race here all
// choose the same one.
const kernel *chosen = nullptr;

const kernel *in_use(void) {
    const kernel *k = __atomic_load_n(&chosen, __ATOMIC_RELAXED);
    if (k == nullptr) {
        k = &KERNELS[default_kernel()];
        __atomic_store_n(&chosen, k, __ATOMIC_RELAXED);
    }
    return k;
}

bool is_container(json_text t, int64_t pos) { return pos < t.len && (t.data[pos] == '[' || t.data[pos] == '{'); }

} // namespace

int block_kernel_count(void) { return usable_count(); }

const char *block_kernel_name(int index) { return index >= 0 && index < usable_count() ? KERNELS[index].name : ""; }

void use_block_kernel(int index) {
    int count = usable_count();
    __atomic_store_n(&chosen, &KERNELS[index >= 0 && index < count ? index : default_kernel()], __ATOMIC_RELAXED);
}

int64_t value_end(json_text t, int64_t pos) {
    if (!is_container(t, pos)) {
        open_kinds open;
        skip_sink sink;
        return lenient_walk(t, step::at_value, pos, &open, 0, sink);
    }
    walk::skip_query query;
    return in_use()->skip(t, pos, &query);
}

int64_t render_value(string_builder *out, json_text t, int64_t pos) {
    int64_t end;
    if (!is_container(t, pos)) {
        open_kinds open;
        render_sink sink{out};
        end = lenient_walk(t, step::at_value, pos, &open, 0, sink);
    } else {
        end = in_use()->render(t, pos, out);
    }
    return out->buf == nullptr ? WALK_OUT_OF_MEMORY : end;
}

int64_t find_member(json_text t, int64_t root, const rt_string *key) {
    walk::member_query query;
    query.sink.key_bytes = reinterpret_cast<const unsigned char *>(key->data);
    query.sink.key_len = key->len;
    if (in_use()->member(t, root, &query) == WALK_OUT_OF_MEMORY) return -2;
    return query.sink.found;
}

int64_t count_items(json_text t, int64_t root) {
    walk::count_query query;
    if (in_use()->count(t, root, &query) == WALK_OUT_OF_MEMORY) return -2;
    return query.sink.separators + 1;
}

int64_t find_element(json_text t, int64_t root, int64_t index) {
    walk::element_query query;
    query.sink.index = index;
    if (in_use()->element(t, root, &query) == WALK_OUT_OF_MEMORY) return -2;
    return query.sink.found;
}
