// Runtime strings and memory: the allocation entry point, the heap seam that
// every allocation of the library passes, string operations and the builder.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qor_json.h"

// ---- Heap seam ------------------------------------------------------------
// Every allocation of the library goes through these three, so that tests
// can make the N-th one fail and check that nothing is written through it.
void *heap_alloc(size_t size);
void *heap_resize(void *block, size_t size);
void heap_release(void *block);

// Makes the calling thread's `nth` next allocation (1 = the very next one)
// and every one after it fail until the injection is cleared with 0.
void heap_fail_from(int64_t nth);

// ---- Allocation entry point -------------------------------------------------
// Plain heap block of exactly `size` bytes; null when the heap refuses.
void *rt_alloc(uint64_t size);

// Gives back a block from rt_alloc; only heap blocks can be given back.
void rt_release(void *block);

// True when rt_alloc hands out plain C heap blocks, as it does unless the
// runtime switched arena mode on.
bool rt_heap_path(void);

// ---- String operations -------------------------------------------------------
// Each returns a new record (buffer, then record, both from rt_alloc); a
// rejected argument gives an empty record, an exhausted heap gives null.
rt_string *string_empty(void);
rt_string *string_from_bytes(const char *bytes, int64_t n);
rt_string *string_concat(const rt_string *a, const rt_string *b);
rt_string *string_slice(const rt_string *s, int64_t start, int64_t end);
rt_string *string_repeat(const rt_string *s, int64_t count);
rt_string *string_from_char(int64_t c);
int64_t string_eq(const rt_string *a, const rt_string *b);

// Releases a record made by the operations above (heap path only).
void string_release(rt_string *s);

// ---- String builder -----------------------------------------------------------
// Growable NUL-terminated buffer on the C heap: 1024 bytes at first, doubling.
// A builder whose growth failed has a null `buf`: it takes no more bytes and
// sb_finish gives null for it. A builder may start in storage of its user's
// (`borrowed`), which it leaves for the heap when it outgrows it.
struct string_builder {
    char *buf;
    int64_t len;
    int64_t cap;
    bool borrowed;
};

// A builder over the caller's `storage` of `cap` bytes (cap >= 1).
string_builder sb_over(char *storage, int64_t cap);

// The builder's bytes as a new record, taking over its heap buffer where
// the allocation entry point hands out plain heap blocks; the builder is
// spent either way (its buffer released or taken). Null when the heap
// refused.
rt_string *sb_take(string_builder *b);

string_builder *sb_new(void);
int64_t sb_append(string_builder *b, const rt_string *s);
int64_t sb_append_cstr(string_builder *b, const char *text);
rt_string *sb_finish(const string_builder *b);
void sb_free(string_builder *b);

// Appends n raw bytes, growing like sb_append; the builder's new len, or 0
// when the builder is dead or the bytes cannot fit.
int64_t sb_append_bytes(string_builder *b, const char *bytes, int64_t n);

// Releases the buffer and marks the builder dead.
void sb_fail(string_builder *b);

// Makes room for `extra` more bytes (and the NUL) ahead of time; false when
// the heap refuses, which leaves the builder dead.
bool sb_reserve(string_builder *b, int64_t extra);
