// SPDX-License-Identifier: MIT
// The engine: what the qor_json_* exports (exports.cpp) and the hosts'
// entries (host.cpp, json/host.h) run. It reads the text straight from the
// caller's bytes, with no tape. Its parts, each in a file of its own:
//  - blocks.h: the classification that turns 64-byte blocks into bit
//    masks, written once over a vector layer; vector_*.h: the layer of each
//    instruction set (SSE2, AVX2, AVX-512, NEON, and 64-bit words for the
//    portable kernel); targets.h names the instruction sets;
//  - scan.h: the block scan, from the masks to the token starts, with the
//    scalar rules and the standard reading's checks, bit-parallel;
//  - lexical.h: the lexical rules more than one part reads (literals,
//    containers, a member's value, compact strings), each once;
//  - walk.h: the grammar walk over the token starts, with the open
//    containers in a register, under one of three readings' rules;
//  - queries.h: what a walk answers as it goes (skip, write, members,
//    counts, elements, paths);
//  - lenient.h: the byte-by-byte walk of the lenient reading, which takes
//    over where the text stops being well-formed JSON;
//  - kernels.h, kernel_walks.h, walks_*.cpp: each kernel's walks, compiled
//    for its instruction set; kernels.cpp chooses among them,
//    kernel_constants.cpp holds their constants, and top_level.cpp runs the
//    exports' queries through the kernel chosen;
//  - paths.h/.cpp: paths compiled into a tree, JSON Pointers, key rules;
//  - standard.h/.cpp: the standard reading's single values (decoding,
//    where a scalar ends, whether a scalar reads alike in both readings);
//  - diagnose.h/.cpp: where and why a text the standard reading refuses
//    stops being JSON, from a second read, byte by byte;
//  - numbers.h/.cpp: the standard reading's numbers as double and int64_t;
//  - output.cpp: the writers of the compact form; bytes.cpp: small scans
//    and the number rule.
// The tape engine and the plain standard parser under json/reference/ are
// the definitions these answers are tested against; docs/internals.md tells
// the whole story, docs/hacking.md how to change it.
#pragma once

#include <stdint.h>
#include <string.h>

#include "json/host.h"
#include "json/kinds.h"
#include "json/text.h"
#include "qor_json.h"
#include "runtime/runtime.h"

// ---- Byte scans (bytes.cpp) -------------------------------------------------------
// The first position at or after `pos` that is not whitespace, or `len`;
// a position at or past `len` is returned as it is.
int64_t find_non_ws_run(const unsigned char *data, int64_t len, int64_t pos);
inline int64_t find_non_ws(const unsigned char *data, int64_t len, int64_t pos) {
    // Most values are followed by no whitespace at all.
    if (pos >= len) return pos;
    unsigned char c = data[pos];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return pos;
    return find_non_ws_run(data, len, pos);
}

// The closing quote of a string whose body starts at `pos`: a backslash
// takes the byte after it along. Without one, the length, or the length + 1
// when the text ends on a backslash.
int64_t find_string_end(const unsigned char *data, int64_t len, int64_t pos);

// Kind of the value that starts at `pos`, from its first byte.
int64_t kind_at(json_text text, int64_t pos);

// ---- The number rule (bytes.cpp) ------------------------------------------------------
// The lenient reading's number is '-' or a digit, then digits, wrapped to
// 64 bits. Its canonical text, which the writer copies as it stands, has no
// leading zero, is not -0, and has at most CANONICAL_DIGITS digits, too few
// to wrap; the block scan tells runs of more digits bit-parallel
// (walk::long_digit_runs) and the standard reading's grammar is in scan.h.
constexpr int64_t CANONICAL_DIGITS = 18;

// End of the digit run of the number that starts at `pos` ('-' or a digit).
int64_t number_end(json_text text, int64_t pos);

// The number at `pos` whose digit run ends at `end`, wrapped to 64 bits.
int64_t number_value(json_text text, int64_t pos, int64_t end);

// Whether the `n` bytes at `run` are a number in canonical text.
bool canonical_number(const unsigned char *run, int64_t n);

// ---- What comes back in place of a position ------------------------------------------
// One set for every layer of the engine, so that no two layers mean different
// things by the same number; the first three are the hosts' (json/host.h).
constexpr int64_t MISS = JSON_MISS;                   // no such value
constexpr int64_t OUT_OF_MEMORY = JSON_OUT_OF_MEMORY; // the heap refused
constexpr int64_t NOT_JSON = JSON_NOT_JSON;           // the standard reading refused the text
constexpr int64_t STOPPED = -4;                       // a walk stopped at its answer

// ---- Open containers ------------------------------------------------------------------
// Kinds of the open containers, one bit each (1 = object). The innermost 64
// levels are one word, innermost at bit 0, which the block walk keeps in a
// register; the levels under them go to `words` 64 at a time, the first
// 1024 levels needing no heap.
struct open_stack {
    uint64_t top = 0;
    int64_t depth = 0;
    uint64_t inline_words[16];
    uint64_t *words = inline_words;
    int64_t capacity = 16; // words

    open_stack() = default;
    open_stack(const open_stack &) = delete;
    open_stack &operator=(const open_stack &) = delete;
    ~open_stack() {
        if (words != inline_words) heap_release(words);
    }
    // Keeps a full word of levels before a push starts the next one; false
    // when the heap refused.
    bool push(bool is_object) {
        if ((depth & 63) == 0 && depth != 0) {
            if (!keep(top, depth)) return false;
            top = 0;
        }
        top = (top << 1) | (is_object ? 1 : 0);
        depth += 1;
        return true;
    }
    void pop() {
        top >>= 1;
        depth -= 1;
        if ((depth & 63) == 0 && depth != 0) top = words[depth / 64 - 1];
    }
    bool top_is_object() const { return (top & 1) != 0; }
    // Stores the word of the 64 levels below `depth` (a multiple of 64).
    bool keep(uint64_t word, int64_t depth_reached);
};

// ---- Output -------------------------------------------------------------------------------
// Appends bytes to a builder, the common case inline. The NUL after the
// bytes is left to sb_take, which every result goes through.
inline void put(string_builder *out, const void *bytes, int64_t n) {
    if (out->buf != nullptr && out->len + n < out->cap) {
        memcpy(out->buf + out->len, bytes, static_cast<size_t>(n));
        out->len += n;
    } else {
        sb_append_bytes(out, static_cast<const char *>(bytes), n);
    }
}

inline void put_char(string_builder *out, char c) { put(out, &c, 1); }

// Writers of the compact form (output.cpp). Each appends to `out`, which is
// dead (null buf) once the heap refused.
// A string or key body, decoded, then escaped again, between quotes.
void write_string(string_builder *out, body_range body);
// One decoded byte of a string, escaped: TAB, LF, CR, quote and backslash
// as their pairs, NUL dropped.
void write_string_byte(string_builder *out, unsigned char byte);
// The decoded bytes of a string body, bare.
void write_decoded(string_builder *out, body_range body);
// The canonical decimal text of the number at `pos` whose digits end at `end`.
void write_number(string_builder *out, json_text text, int64_t pos, int64_t end);
// The decimal text of a 64-bit integer.
void write_integer(string_builder *out, int64_t value);

// ---- Queries over the top-level value (top_level.cpp) -------------------------------------
// Each runs the block walk of the kernel in use and hands over to the
// lenient walk where the text stops being well-formed.

// Where the value at `pos` ends, as the lenient parse reads it; OUT_OF_MEMORY.
int64_t value_end(json_text text, int64_t pos);

// Writes the compact JSON of the value at `pos` and gives where it ends;
// OUT_OF_MEMORY.
int64_t render_value(string_builder *out, json_text text, int64_t pos);

// Where the value of the first member of the top-level object at `root`
// whose raw key bytes equal `key` starts: MISS or OUT_OF_MEMORY.
int64_t find_member(json_text text, int64_t root, const rt_string *key);

// Items of the top-level array or object at `root`; OUT_OF_MEMORY.
int64_t count_items(json_text text, int64_t root);

// Where item `index` of the top-level array at `root` starts: MISS or
// OUT_OF_MEMORY.
int64_t find_element(json_text text, int64_t root, int64_t index);

// ---- Kernels (kernels.cpp) -----------------------------------------------------------
// The block kernels this machine can run, narrowest first (portable, SSE2,
// AVX2, AVX-512 on x86-64; portable, NEON on aarch64), and a way for tests
// and the benchmark to run each; index -1 (or one out of range) goes back
// to the automatic choice (kernels.cpp: the widest, AVX2 on AMD processors
// before family 0x1A, or the one "QOR_JSON_KERNEL" names).
int block_kernel_count(void);
const char *block_kernel_name(int index);
void use_block_kernel(int index);
// The name of the kernel in use, and the names of every kernel of this
// build, narrowest first, separated by spaces (whether or not this machine
// runs them).
const char *block_kernel_in_use(void);
const char *block_kernels_built(void);
