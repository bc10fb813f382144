// SPDX-License-Identifier: MIT
// Compact JSON out of the tape, byte by byte: the definition of the output.
// Everything is written into one growing builder, with an explicit stack of
// open containers, so the cost is linear in the output and independent of
// the call stack.
#include <string.h>

#include "json/reference/reference.h"

namespace {

// How a decoded byte is written: 0 = as itself, 1 = dropped, else the
// letter that follows a backslash.
unsigned char escape_letter(unsigned char byte) {
    switch (byte) {
    case '\t': return 't';
    case '\n': return 'n';
    case '\r': return 'r';
    case '"': return '"';
    case '\\': return '\\';
    case 0: return 1;
    default: return 0;
    }
}

// What the byte after a backslash stands for.
unsigned char unescaped(unsigned char letter) {
    switch (letter) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return letter;
    }
}

void put_byte(string_builder *out, unsigned char byte) {
    char c = static_cast<char>(byte);
    sb_append_bytes(out, &c, 1);
}

void put_escaped(string_builder *out, unsigned char byte) {
    unsigned char letter = escape_letter(byte);
    if (letter == 0) {
        put_byte(out, byte);
    } else if (letter != 1) {
        char pair[2] = {'\\', static_cast<char>(letter)};
        sb_append_bytes(out, pair, 2);
    }
}

// A string body decoded, then escaped again, between quotes, byte by byte.
void put_string(string_builder *out, body_range body) {
    put_byte(out, '"');
    for (int64_t i = 0; i < body.len; i++) {
        unsigned char byte = body.data[i];
        if (byte == '\\' && i + 1 < body.len) byte = unescaped(body.data[++i]);
        put_escaped(out, byte);
    }
    put_byte(out, '"');
}

void put_text(string_builder *out, const char *fixed) {
    sb_append_bytes(out, fixed, static_cast<int64_t>(strlen(fixed)));
}

// A container being written: its items still to come.
struct open_render {
    item_cursor cursor;
    int64_t left;
    bool is_object;
    bool wrote_item;
};

struct render_stack {
    open_render inline_frames[32];
    open_render *frames = inline_frames;
    int64_t depth = 0;
    int64_t cap = 32;

    ~render_stack() {
        if (frames != inline_frames) heap_release(frames);
    }

    bool push(open_render frame) {
        if (depth == cap) {
            size_t bytes = static_cast<size_t>(cap) * 2 * sizeof(open_render);
            open_render *grown;
            if (frames == inline_frames) {
                grown = static_cast<open_render *>(heap_alloc(bytes));
                if (grown != nullptr) memcpy(grown, frames, sizeof(inline_frames));
            } else {
                grown = static_cast<open_render *>(heap_resize(frames, bytes));
            }
            if (grown == nullptr) return false;
            frames = grown;
            cap *= 2;
        }
        frames[depth++] = frame;
        return true;
    }
};

bool open_container(render_stack *stack, const node_tape *tape, int64_t node) {
    return stack->push({items_begin(tape, node), tape->slots[node + 1],
                        tape->slots[node] == KIND_OBJECT, false});
}

// Writes the node at `node`; a non-empty container only gets its opening
// bracket here and is left open on `stack` for `drain` to fill.
bool write_node(string_builder *out, render_stack *stack, const node_tape *tape, int64_t node,
                json_text text) {
    const int64_t *slots = tape->slots;
    switch (slots[node]) {
    case KIND_BOOL: put_text(out, slots[node + 1] != 0 ? "true" : "false"); return true;
    case KIND_NUMBER: int_to_string(out, slots[node + 1]); return true;
    case KIND_STRING: put_string(out, body_of(text, slots[node + 1], slots[node + 2])); return true;
    case KIND_ARRAY:
    case KIND_OBJECT: {
        bool is_object = slots[node] == KIND_OBJECT;
        if (slots[node + 1] == 0) {
            put_text(out, is_object ? "{}" : "[]");
            return true;
        }
        put_byte(out, is_object ? '{' : '[');
        return open_container(stack, tape, node);
    }
    default: put_text(out, "null"); return true;
    }
}

// Writes the items and closers of every container open on `stack`.
void drain(string_builder *out, render_stack *stack, const node_tape *tape, json_text text) {
    while (stack->depth > 0 && out->buf != nullptr) {
        open_render *top = &stack->frames[stack->depth - 1];
        if (top->left == 0) {
            put_byte(out, top->is_object ? '}' : ']');
            stack->depth -= 1;
            continue;
        }
        if (top->wrote_item) put_byte(out, ',');
        top->wrote_item = true;
        top->left -= 1;
        int64_t slot = items_next(tape, &top->cursor);
        int64_t child = tape->slots[slot];
        if (top->is_object) {
            put_string(out, body_of(text, tape->slots[slot], tape->slots[slot + 1]));
            put_byte(out, ':');
            child = tape->slots[slot + 2];
        }
        if (!write_node(out, stack, tape, child, text)) {
            sb_fail(out);
            return;
        }
    }
}

} // namespace

void render_node(string_builder *out, const node_tape *tape, int64_t node, json_text text) {
    render_stack stack;
    if (!write_node(out, &stack, tape, node, text)) {
        sb_fail(out);
        return;
    }
    drain(out, &stack, tape, text);
}

void unescape_text(string_builder *out, const unsigned char *body, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        unsigned char byte = body[i];
        if (byte == '\\' && i + 1 < n) byte = unescaped(body[++i]);
        if (byte != 0) put_byte(out, byte);
    }
}

void escape_text(string_builder *out, const unsigned char *bytes, int64_t n) {
    for (int64_t i = 0; i < n; i++) put_escaped(out, bytes[i]);
}

void int_to_string(string_builder *out, int64_t value) {
    char digits[20];
    int64_t at = 20;
    // The magnitude as unsigned, so that the most negative value has one.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) put_byte(out, '-');
    sb_append_bytes(out, digits + at, 20 - at);
}
