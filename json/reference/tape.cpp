// SPDX-License-Identifier: MIT
// The node tape: one record and one slot array that doubles from 8 slots.
#include <string.h>

#include "json/reference/reference.h"

namespace {

// A growable array of int64_t slots, and the readers that walk containers stored in it. A
// container node is its kind, its item count, then its own block of items. Once the count passes
// the block's capacity, the last item's place holds the index of a further block, which itself
// starts with the link to the next one. Nodes and blocks are named by slot index, not by pointer,
// since growth can move the array. Readers take items in order with items_begin and then
// items_next, or a single one with item_slot.
constexpr int64_t INITIAL_SLOTS = 8;

// Doubles the slot array until `need` slots fit; false when the heap refuses.
bool grow_to(node_tape *tape, int64_t need) {
    int64_t cap = tape->cap;
    while (cap < need) {
        // Keeps the doubled capacity, at 8 bytes a slot, within int64_t.
        if (cap > INT64_MAX / 16) return false;
        cap *= 2;
    }
    if (cap == tape->cap) return true;
    void *grown = heap_resize(tape->slots, static_cast<size_t>(cap) * sizeof(int64_t));
    if (grown == nullptr) return false;
    // Set only once the resize has succeeded, so a refusal leaves the record unchanged. A need of
    // 20 takes 8 slots to 32.
    tape->slots = static_cast<int64_t *>(grown);
    tape->cap = cap;
    return true;
}

} // namespace

node_tape *tape_new(void) {
    auto *tape = static_cast<node_tape *>(heap_alloc(sizeof(node_tape)));
    if (tape == nullptr) return nullptr;
    tape->slots = static_cast<int64_t *>(heap_alloc(INITIAL_SLOTS * sizeof(int64_t)));
    if (tape->slots == nullptr) {
        heap_release(tape);
        return nullptr;
    }
    tape->cap = INITIAL_SLOTS;
    tape->len = 0;
    return tape;
}

void tape_free(node_tape *tape) {
    if (tape == nullptr) return;
    heap_release(tape->slots);
    heap_release(tape);
}

bool tape_push(node_tape *tape, int64_t value) {
    if (tape->len >= tape->cap && !grow_to(tape, tape->len + 1)) return false;
    tape->slots[tape->len++] = value;
    return true;
}

int64_t tape_reserve(node_tape *tape, int64_t n) {
    if (!grow_to(tape, tape->len + n)) return -1;
    int64_t first = tape->len;
    memset(tape->slots + first, 0, static_cast<size_t>(n) * sizeof(int64_t));
    tape->len += n;
    return first;
}

// ---- Reading containers ----------------------------------------------------

namespace {

struct block_shape {
    int64_t width;    // slots per item
    int64_t capacity; // items in the node's own block
};

block_shape shape_of(const node_tape *tape, int64_t node) {
    if (tape->slots[node] == KIND_OBJECT) return {3, OBJECT_CAPACITY};
    return {1, ARRAY_CAPACITY};
}

} // namespace

item_cursor items_begin(const node_tape *tape, int64_t node) {
    block_shape shape = shape_of(tape, node);
    int64_t count = tape->slots[node + 1];
    item_cursor cursor{node + 2, count, -1, shape.width, shape.capacity};
    if (count > shape.capacity) {
        cursor.left = shape.capacity - 1;
        cursor.link = node + 2 + shape.width * (shape.capacity - 1);
    }
    return cursor;
}

// There is no end test: left counts the current block only, so the caller must stop after the
// container's count of items.
int64_t items_next(const node_tape *tape, item_cursor *cursor) {
    if (cursor->left == 0) {
        int64_t block = tape->slots[cursor->link];
        cursor->link = block;
        cursor->next = block + 1;
        cursor->left = cursor->per_block;
    }
    int64_t slot = cursor->next;
    cursor->next += cursor->width;
    cursor->left -= 1;
    return slot;
}

int64_t item_slot(const node_tape *tape, int64_t node, int64_t i) {
    block_shape shape = shape_of(tape, node);
    int64_t count = tape->slots[node + 1];
    if (count <= shape.capacity || i < shape.capacity - 1) return node + 2 + shape.width * i;
    // Were the capacity 4, item 8 would give j = 5, past the 3 items in the node's own block; one
    // hop then leaves j = 1 in the second linked block.
    int64_t j = i - (shape.capacity - 1);
    int64_t block = tape->slots[node + 2 + shape.width * (shape.capacity - 1)];
    while (j >= shape.capacity) {
        block = tape->slots[block];
        j -= shape.capacity;
    }
    return block + 1 + shape.width * j;
}
