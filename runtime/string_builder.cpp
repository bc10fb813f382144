// SPDX-License-Identifier: MIT
// Growable NUL-terminated byte buffer. Room for n more bytes means
// len + n < cap, so that the closing NUL always fits; capacity only doubles.
#include <string.h>

#include "runtime/runtime.h"

namespace {

constexpr int64_t INITIAL_CAPACITY = 1024;

// Buffers above this keep their room when they become a record: the size
// from which the C heap maps blocks of their own.
constexpr int64_t KEPT_ROOM = 128 * 1024;

// Smallest cap x 2^k (k >= 1) above `need`, or -1 if that overflows.
int64_t grown_capacity(int64_t cap, int64_t need) {
    do {
        if (cap > INT64_MAX / 2) return -1;
        cap *= 2;
    } while (cap <= need);
    return cap;
}

} // namespace

void sb_fail(string_builder *b) {
    if (!b->borrowed) heap_release(b->buf);
    b->buf = nullptr;
    b->len = 0;
    b->cap = 0;
}

string_builder *sb_new(void) {
    auto *b = static_cast<string_builder *>(heap_alloc(sizeof(string_builder)));
    if (b == nullptr) return nullptr;
    b->buf = static_cast<char *>(heap_alloc(INITIAL_CAPACITY));
    if (b->buf == nullptr) {
        heap_release(b);
        return nullptr;
    }
    b->buf[0] = '\0';
    b->len = 0;
    b->cap = INITIAL_CAPACITY;
    b->borrowed = false;
    return b;
}

string_builder sb_over(char *storage, int64_t cap) {
    storage[0] = '\0';
    return {storage, 0, cap, true};
}

rt_string *sb_take(string_builder *b) {
    if (b->buf == nullptr) return nullptr;
    b->buf[b->len] = '\0'; // writers that append in bulk leave it to here
    if (b->borrowed || !rt_heap_path()) {
        rt_string *copy = sb_finish(b);
        if (!b->borrowed) heap_release(b->buf);
        b->buf = nullptr;
        return copy;
    }
    // Plain heap blocks either way: keep the bytes where they are. A large
    // buffer keeps its room (at most twice the bytes): shrinking it would
    // hand the C heap back a smaller block than the next such call asks
    // for, and glibc would then map fresh pages for every call.
    auto *record = static_cast<rt_string *>(rt_alloc(sizeof(rt_string)));
    char *bytes = nullptr;
    if (record != nullptr) {
        bytes = b->cap > KEPT_ROOM ? b->buf : static_cast<char *>(heap_resize(b->buf, static_cast<size_t>(b->len) + 1));
    }
    if (bytes == nullptr) {
        rt_release(record);
        heap_release(b->buf);
        b->buf = nullptr;
        return nullptr;
    }
    record->data = bytes;
    record->len = b->len;
    record->cap = b->len;
    b->buf = nullptr;
    return record;
}

void sb_free(string_builder *b) {
    if (b == nullptr) return;
    if (!b->borrowed) heap_release(b->buf);
    heap_release(b);
}

bool sb_reserve(string_builder *b, int64_t extra) {
    if (b->buf == nullptr || extra < 0 || b->len > INT64_MAX - extra) return false;
    int64_t need = b->len + extra;
    if (need < b->cap) return true;
    int64_t cap = grown_capacity(b->cap, need);
    void *grown = nullptr;
    if (cap > 0 && static_cast<uint64_t>(cap) <= SIZE_MAX) {
        if (b->borrowed) {
            grown = heap_alloc(static_cast<size_t>(cap));
            if (grown != nullptr) memcpy(grown, b->buf, static_cast<size_t>(b->len) + 1);
        } else {
            grown = heap_resize(b->buf, static_cast<size_t>(cap));
        }
    }
    if (grown == nullptr) {
        sb_fail(b);
        return false;
    }
    b->buf = static_cast<char *>(grown);
    b->cap = cap;
    b->borrowed = false;
    return true;
}

int64_t sb_append_bytes(string_builder *b, const char *bytes, int64_t n) {
    if (n == 0) return b->len;
    if (!sb_reserve(b, n)) return 0;
    memcpy(b->buf + b->len, bytes, static_cast<size_t>(n));
    b->len += n;
    b->buf[b->len] = '\0';
    return b->len;
}

int64_t sb_append(string_builder *b, const rt_string *s) {
    if (s == nullptr || s->data == nullptr || b == nullptr || b->buf == nullptr || s->len < 0) return 0;
    return sb_append_bytes(b, s->data, s->len);
}

int64_t sb_append_cstr(string_builder *b, const char *text) {
    if (text == nullptr || b == nullptr || b->buf == nullptr) return 0;
    int64_t n = static_cast<int64_t>(strlen(text));
    if (b->borrowed && !sb_reserve(b, n)) return 0;
    // One reallocation per doubling, ending at the same capacity as sb_append.
    while (b->len + n >= b->cap) {
        if (b->cap > INT64_MAX / 2) {
            sb_fail(b);
            return 0;
        }
        void *grown = heap_resize(b->buf, static_cast<size_t>(b->cap * 2));
        if (grown == nullptr) {
            sb_fail(b);
            return 0;
        }
        b->buf = static_cast<char *>(grown);
        b->cap *= 2;
    }
    if (n > 0) memcpy(b->buf + b->len, text, static_cast<size_t>(n));
    b->len += n;
    b->buf[b->len] = '\0';
    return b->len;
}

rt_string *sb_finish(const string_builder *b) {
    if (b == nullptr) return string_empty();
    if (b->buf == nullptr) return nullptr;
    return string_from_bytes(b->buf, b->len);
}
