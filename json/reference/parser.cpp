// SPDX-License-Identifier: MIT
// The lenient parser. It examines only what it needs to find where each
// value ends and never fails: every byte string parses to some tape.
// Containers are kept on an explicit stack, so nesting depth costs heap,
// never call stack.
#include <string.h>

#include "json/reference/reference.h"

int64_t skip_ws(const unsigned char *data, int64_t len, int64_t pos) {
    while (pos < len) {
        unsigned char c = data[pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        pos++;
    }
    return pos;
}

int64_t scan_string_end(const unsigned char *data, int64_t len, int64_t pos) {
    while (pos < len) {
        unsigned char c = data[pos];
        if (c == '\\') {
            pos += 2;
        } else if (c == '"') {
            break;
        } else {
            pos++;
        }
    }
    return pos;
}

namespace {

// An array or object whose items are still being parsed.
struct open_container {
    int64_t node;
    int64_t key_start;  // of the member whose value is being parsed
    int64_t key_end;
    int64_t block;      // extension block being filled, 0 while none
    int64_t block_used; // items in it
};

// The stack of open containers: a small inline part, then the heap.
struct container_stack {
    open_container inline_frames[32];
    open_container *frames = inline_frames;
    int64_t depth = 0;
    int64_t cap = 32;

    ~container_stack() {
        if (frames != inline_frames) heap_release(frames);
    }

    bool push(open_container frame) {
        if (depth == cap) {
            int64_t grown_cap = cap * 2;
            size_t bytes = static_cast<size_t>(grown_cap) * sizeof(open_container);
            open_container *grown;
            if (frames == inline_frames) {
                grown = static_cast<open_container *>(heap_alloc(bytes));
                if (grown != nullptr) memcpy(grown, frames, sizeof(inline_frames));
            } else {
                grown = static_cast<open_container *>(heap_resize(frames, bytes));
            }
            if (grown == nullptr) return false;
            frames = grown;
            cap = grown_cap;
        }
        frames[depth++] = frame;
        return true;
    }
};

// Stores the next item of `frame`'s container: the child node of an array,
// the (key start, key end, value node) triple of an object. Past the node's
// own block the items go to extension blocks; see reference.h.
bool store_item(node_tape *tape, open_container *frame, int64_t child) {
    int64_t node = frame->node;
    bool is_object = tape->slots[node] == KIND_OBJECT;
    int64_t width = is_object ? 3 : 1;
    int64_t capacity = is_object ? OBJECT_CAPACITY : ARRAY_CAPACITY;
    int64_t count = tape->slots[node + 1];
    int64_t slot;
    if (count < capacity) {
        slot = node + 2 + width * count;
    } else {
        if (count == capacity || frame->block_used == capacity) {
            int64_t block = tape_reserve(tape, 1 + width * capacity);
            if (block < 0) return false;
            int64_t *slots = tape->slots;
            if (count == capacity) {
                // The last item of the node's own block moves to the first
                // extension block and leaves the link in its place.
                int64_t last = node + 2 + width * (capacity - 1);
                memcpy(slots + block + 1, slots + last, static_cast<size_t>(width) * sizeof(int64_t));
                memset(slots + last, 0, static_cast<size_t>(width) * sizeof(int64_t));
                slots[last] = block;
                frame->block_used = 1;
            } else {
                slots[frame->block] = block;
                frame->block_used = 0;
            }
            frame->block = block;
        }
        slot = frame->block + 1 + width * frame->block_used;
        frame->block_used += 1;
    }
    int64_t *slots = tape->slots;
    if (is_object) {
        slots[slot] = frame->key_start;
        slots[slot + 1] = frame->key_end;
        slots[slot + 2] = child;
    } else {
        slots[slot] = child;
    }
    slots[node + 1] = count + 1;
    return true;
}

int64_t push_scalar(node_tape *tape, int64_t kind, int64_t a, int64_t b, int64_t n) {
    int64_t node = tape->len;
    if (!tape_push(tape, kind)) return -1;
    if (n > 1 && !tape_push(tape, a)) return -1;
    if (n > 2 && !tape_push(tape, b)) return -1;
    return node;
}

// Reads the key of a member whose opening quote is taken to be at `pos`, and
// the separator after it; gives the position where the value starts.
int64_t read_key(json_text text, int64_t pos, open_container *frame) {
    frame->key_start = pos + 1;
    frame->key_end = scan_string_end(text.data, text.len, frame->key_start);
    int64_t q = skip_ws(text.data, text.len, frame->key_end + 1);
    return skip_ws(text.data, text.len, q + 1);
}

} // namespace

parse_result parse_value(node_tape *tape, json_text text, int64_t pos) {
    const unsigned char *data = text.data;
    const int64_t len = text.len;
    container_stack stack;
    int64_t node;
    int64_t p = pos;

    for (;;) {
        // One value at p.
        if (p >= len) {
            node = push_scalar(tape, KIND_NULL, 0, 0, 1);
        } else {
            unsigned char c = data[p];
            if (c == '[' || c == '{') {
                bool is_array = c == '[';
                node = tape_reserve(tape, is_array ? ARRAY_BLOCK : OBJECT_BLOCK);
                if (node < 0) return {-1, p};
                tape->slots[node] = is_array ? KIND_ARRAY : KIND_OBJECT;
                int64_t q = skip_ws(data, len, p + 1);
                if (q < len && data[q] == (is_array ? ']' : '}')) {
                    p = q + 1;
                } else {
                    if (!stack.push({node, 0, 0, 0, 0})) return {-1, p};
                    p = is_array ? q : read_key(text, q, &stack.frames[stack.depth - 1]);
                    continue;
                }
            } else if (c == '"') {
                int64_t end = scan_string_end(data, len, p + 1);
                node = push_scalar(tape, KIND_STRING, p + 1, end, 3);
                p = end + 1;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                int64_t q = c == '-' ? p + 1 : p;
                uint64_t value = 0;
                while (q < len && data[q] >= '0' && data[q] <= '9') {
                    value = value * 10 + (data[q] - '0');
                    q++;
                }
                if (c == '-') value = 0 - value;
                node = push_scalar(tape, KIND_NUMBER, static_cast<int64_t>(value), 0, 2);
                p = q;
            } else if (c == 't' || c == 'f') {
                node = push_scalar(tape, KIND_BOOL, c == 't' ? 1 : 0, 0, 2);
                p += c == 't' ? 4 : 5;
            } else {
                node = push_scalar(tape, KIND_NULL, 0, 0, 1);
                if (c == 'n') p += 4;
            }
        }
        if (node < 0) return {-1, p};

        // The value is complete: hand it to the containers it closes.
        for (;;) {
            if (stack.depth == 0) return {node, p};
            open_container *top = &stack.frames[stack.depth - 1];
            if (!store_item(tape, top, node)) return {-1, p};
            int64_t q = skip_ws(data, len, p);
            if (q < len && data[q] == ',') {
                p = skip_ws(data, len, q + 1);
                if (tape->slots[top->node] == KIND_OBJECT) p = read_key(text, p, top);
                break;
            }
            // The end of the text closes the container; any other byte is
            // consumed as its closer without being examined.
            node = top->node;
            p = q < len ? q + 1 : q;
            stack.depth -= 1;
        }
    }
}

bool doc_parse(json_doc *doc, const rt_string *text) {
    doc->text = text_of(text);
    doc->tape = tape_new();
    if (doc->tape == nullptr) return false;
    int64_t start = skip_ws(doc->text.data, doc->text.len, 0);
    parse_result root = parse_value(doc->tape, doc->text, start);
    if (root.node < 0) {
        doc_release(doc);
        return false;
    }
    doc->root = root.node;
    doc->end = root.pos;
    return true;
}

void doc_release(json_doc *doc) {
    tape_free(doc->tape);
    doc->tape = nullptr;
}
