// SPDX-License-Identifier: MIT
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

// Makes only the calling thread's `nth` next allocation fail: the heap
// refusing one large block while small ones can still be had.
void heap_fail_only(int64_t nth);

// ---- Allocation entry point -------------------------------------------------
// Heap path: a plain heap block of exactly `size` bytes. Arena mode: a block
// of `size` rounded up to 8, cut from the calling thread's current chunk.
// Null when the heap refuses.
void *rt_alloc(uint64_t size);

// Gives back a heap-path block from rt_alloc. In arena mode it does nothing:
// chunk blocks cannot be given back one by one.
void rt_release(void *block);

// True when rt_alloc hands out plain C heap blocks, as it does unless the
// runtime switched arena mode on.
bool rt_heap_path(void);

// ---- Arena mode -----------------------------------------------------------------
// One block of C heap memory that a thread cuts its arena requests from.
// The record and the memory are two separate heap blocks.
struct arena_chunk {
    char *base;
    uint64_t used;       // bytes handed out, counted from base
    uint64_t size;       // bytes of memory at base
    arena_chunk *next;   // the chunk the same thread made after this one
};

// Process-wide switch of rt_alloc's arena path; non-zero selects it. 0 at
// load, and no exported operation sets it: every record the library returns
// must stay releasable by qor_ffi_free_string.
extern int32_t arena_enabled;

// For tests and the runtime's own programs. Flip it only while no other
// thread allocates, and switch off only once no block handed out in the mode
// will be given to rt_release any more.
void arena_set_enabled(bool on);

// rt_alloc's arena path; stops the process when a new chunk would pass the
// thread's limit from QOR_ARENA_MAX_SIZE.
void *arena_alloc(uint64_t size);

// Releases the calling thread's chunks and returns its arena fields to the
// start state (limit not yet read). Every block cut from them is gone.
void arena_release_thread(void);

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
