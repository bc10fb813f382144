// SPDX-License-Identifier: MIT
// Arena mode of the allocation entry point: each thread cuts its requests
// out of large chunks from the C heap, and the process stops when a thread's
// chunks would pass the limit set by QOR_ARENA_MAX_SIZE. All state but the
// switch lives in the thread's own block, so no lock is taken.
#include <stdio.h>
#include <stdlib.h>

#include "ffi/ffi.h"
#include "runtime/runtime.h"

int32_t arena_enabled = 0;

namespace {

constexpr uint64_t CHUNK_SIZE = 8388608;           // 8 MiB
constexpr uint64_t LARGE_CHUNK_SLACK = 64;         // extra room of a one-request chunk
constexpr uint64_t DEFAULT_LIMIT = 4294967296;     // 4 GiB
// Nothing this large can be had; refusing it keeps the rounding and the
// chunk size below from wrapping.
constexpr uint64_t LARGEST_REQUEST = SIZE_MAX / 2;

constexpr char LIMIT_HINT[] = "[qor] Set QOR_ARENA_MAX_SIZE environment variable to increase (e.g. 8G)\n";
static_assert(sizeof LIMIT_HINT - 1 == 72, "the hint line is written whole");

// Digits anywhere in the value make the number (wrapping in 64 bits); its
// last byte alone picks the unit. 0 and an unset or empty value mean 4 GiB.
uint64_t limit_from_environment() {
    const char *value = getenv("QOR_ARENA_MAX_SIZE");
    if (value == nullptr || value[0] == '\0') return DEFAULT_LIMIT;
    uint64_t n = 0;
    char last = '\0';
    for (const char *p = value; *p != '\0'; p++) {
        if (*p >= '0' && *p <= '9') n = n * 10 + static_cast<uint64_t>(*p - '0');
        last = *p;
    }
    if (last == 'G' || last == 'g') n <<= 30;
    else if (last == 'M' || last == 'm') n <<= 20;
    return n == 0 ? DEFAULT_LIMIT : n;
}

[[noreturn]] void stop_at_limit(const ffi_thread_state *t) {
    fprintf(stderr, "[qor] FATAL: arena memory limit exceeded (%zu MB / %zu MB max)\n",
            static_cast<size_t>(t->arena_total >> 20), static_cast<size_t>(t->arena_limit >> 20));
    fwrite(LIMIT_HINT, 1, sizeof LIMIT_HINT - 1, stderr);
    exit(1);
}

// A chunk of `size` bytes, or null with nothing held when the heap refuses
// its record or its memory.
arena_chunk *new_chunk(uint64_t size) {
    auto *chunk = static_cast<arena_chunk *>(heap_alloc(sizeof(arena_chunk)));
    if (chunk == nullptr) return nullptr;
    chunk->base = static_cast<char *>(heap_alloc(static_cast<size_t>(size)));
    if (chunk->base == nullptr) {
        heap_release(chunk);
        return nullptr;
    }
    chunk->used = 0;
    chunk->size = size;
    chunk->next = nullptr;
    return chunk;
}

} // namespace

void arena_set_enabled(bool on) { arena_enabled = on ? 1 : 0; }

void *arena_alloc(uint64_t size) {
    if (size > LARGEST_REQUEST) return nullptr;
    uint64_t r = (size + 7) & ~uint64_t{7};
    ffi_thread_state *t = thread_state();

    // The common case: one comparison and one addition, no limit test.
    arena_chunk *current = t->arena_current;
    if (current != nullptr && r <= current->size - current->used) {
        char *block = current->base + current->used;
        current->used += r;
        return block;
    }

    if (t->arena_limit == 0) t->arena_limit = limit_from_environment();
    // The request is counted, not the chunk it brings, so the total may pass
    // the limit by up to one chunk.
    if (t->arena_total + r > t->arena_limit) stop_at_limit(t);

    arena_chunk *chunk = new_chunk(r <= CHUNK_SIZE ? CHUNK_SIZE : r + LARGE_CHUNK_SLACK);
    if (chunk == nullptr) return heap_alloc(static_cast<size_t>(r));

    t->arena_total += chunk->size;
    if (current != nullptr) current->next = chunk;
    else t->arena_first = chunk;
    t->arena_current = chunk;
    chunk->used = r;
    return chunk->base;
}

void arena_release_thread(void) {
    ffi_thread_state *t = thread_state();
    arena_chunk *chunk = t->arena_first;
    while (chunk != nullptr) {
        arena_chunk *next = chunk->next;
        heap_release(chunk->base);
        heap_release(chunk);
        chunk = next;
    }
    t->arena_first = nullptr;
    t->arena_total = 0;
    t->arena_current = nullptr;
    t->arena_limit = 0;
}
