// JSON engine: the node tape, the lenient parser that fills it, the renderer
// and the readers that the twelve qor_json_* operations share.
#pragma once

#include <stdint.h>
#include <string.h>

#include "qor_json.h"
#include "runtime/runtime.h"

// ---- Node tape ------------------------------------------------------------
// Flat array of 64-bit slots; the root is node 0. Layouts, by kind in slot 0:
//   null   [0]
//   bool   [1, 0|1]
//   number [2, value]
//   string [3, body start, body end]
//   array  [4, count, 64 element node indices]                (66 slots)
//   object [5, count, 32 x (key start, key end, value node)]  (98 slots)
// A container with more items than its block holds keeps the first
// capacity - 1 in place; its last item position then holds the index of an
// extension block [next block or 0, items...] with room for as many items
// again, and so on. Blocks are reserved zeroed and filled in by index.
enum node_kind : int64_t {
    KIND_NULL = 0,
    KIND_BOOL = 1,
    KIND_NUMBER = 2,
    KIND_STRING = 3,
    KIND_ARRAY = 4,
    KIND_OBJECT = 5,
};

constexpr int64_t ARRAY_CAPACITY = 64;
constexpr int64_t OBJECT_CAPACITY = 32;
constexpr int64_t ARRAY_BLOCK = 2 + ARRAY_CAPACITY;
constexpr int64_t OBJECT_BLOCK = 2 + 3 * OBJECT_CAPACITY;

struct node_tape {
    int64_t cap;
    int64_t len;
    int64_t *slots;
};

node_tape *tape_new(void);
void tape_free(node_tape *tape);
// Appends one slot; false (tape unchanged) when the heap refuses.
bool tape_push(node_tape *tape, int64_t value);
// Appends n zero slots and gives the index of the first, or -1 when the heap
// refuses. Grows exactly as n single pushes would.
int64_t tape_reserve(node_tape *tape, int64_t n);

// ---- Text -----------------------------------------------------------------
// The bytes of a text record as the parser reads them: a null record, a null
// `data` or a negative length all read as the empty text.
struct json_text {
    const unsigned char *data;
    int64_t len;
};

json_text text_of(const rt_string *s);

// ---- Parser -----------------------------------------------------------------
int64_t skip_ws(const unsigned char *data, int64_t len, int64_t pos);
int64_t scan_string_end(const unsigned char *data, int64_t len, int64_t pos);

// Node index of the value parsed and the first position after it; node -1
// when the heap refused.
struct parse_result {
    int64_t node;
    int64_t pos;
};

// Parses one value at `pos` onto the tape, with no recursion: any depth is
// fine.
parse_result parse_value(node_tape *tape, json_text text, int64_t pos);

// The per-call frame: a new tape holding the parse of the whole text.
struct json_doc {
    node_tape *tape;
    json_text text;
    int64_t root;
    int64_t end;
};

// False when the heap refused; nothing is then held.
bool doc_parse(json_doc *doc, const rt_string *text);
void doc_release(json_doc *doc);

// ---- Reading containers -------------------------------------------------------
// Slot holding item i of the container at `node` (the element index of an
// array, the first of a member's three slots of an object); i < count.
int64_t item_slot(const node_tape *tape, int64_t node, int64_t i);

// Walks a container's items in order, across extension blocks.
struct item_cursor {
    int64_t next;      // slot of the next item
    int64_t left;      // items left in the current block
    int64_t link;      // slot holding the index of the next block
    int64_t width;     // slots per item
    int64_t per_block; // items per extension block
};

item_cursor items_begin(const node_tape *tape, int64_t node);
int64_t items_next(const node_tape *tape, item_cursor *cursor);

// Value node of the first member of the object at `node` whose raw key bytes
// equal `key`, or -1.
int64_t member_lookup(const json_doc *doc, int64_t node, const rt_string *key);

// ---- Rendering -------------------------------------------------------------
// Bytes of a string or key body, clamped to the text.
struct body_range {
    const unsigned char *data;
    int64_t len;
};

inline body_range body_of(json_text text, int64_t start, int64_t end) {
    if (start >= text.len || start < 0 || end <= start) return {text.data, 0};
    int64_t stop = end < text.len ? end : text.len;
    return {text.data + start, stop - start};
}

// Each appends to `out`, which is dead (null buf) if the heap refused.
// render_node writes a whole subtree, containers' items and members included.
void render_node(string_builder *out, const node_tape *tape, int64_t node, json_text text);
void unescape_text(string_builder *out, const unsigned char *body, int64_t n);
void escape_text(string_builder *out, const unsigned char *bytes, int64_t n);
void int_to_string(string_builder *out, int64_t value);
// A string or key body decoded, then escaped again, between quotes.
void write_string(string_builder *out, body_range body);

// ---- The twelve operations answered from the tape ---------------------------
// The definition the exported operations are held to: each runs the per-call
// frame and reads the tape. Same arguments and answers as qor_json_*.
int64_t tape_json_validate(const rt_string *text);
rt_string *tape_json_stringify(const rt_string *text);
rt_string *tape_json_type(const rt_string *text);
int64_t tape_json_count(const rt_string *text);
int64_t tape_json_array_len(const rt_string *text);
int64_t tape_json_object_len(const rt_string *text);
int64_t tape_json_has_key(const rt_string *text, const rt_string *key);
int64_t tape_json_get_number(const rt_string *text, const rt_string *key);
int64_t tape_json_get_bool(const rt_string *text, const rt_string *key);
rt_string *tape_json_get(const rt_string *text, const rt_string *key);
rt_string *tape_json_get_string(const rt_string *text, const rt_string *key);
rt_string *tape_json_array_get(const rt_string *text, int32_t index);

// Name of a node kind: "null", "bool", ..., "unknown" outside 0 to 5.
const char *kind_name(int64_t kind);

// ---- Streaming engine ----------------------------------------------------------
// The same reading as parse_value, straight from the text and without a tape.
// Byte scans that give what skip_ws and scan_string_end give, many bytes at
// a time.
int64_t find_non_ws_run(const unsigned char *data, int64_t len, int64_t pos);
inline int64_t find_non_ws(const unsigned char *data, int64_t len, int64_t pos) {
    // Most values are followed by no whitespace at all.
    if (pos >= len) return pos;
    unsigned char c = data[pos];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return pos;
    return find_non_ws_run(data, len, pos);
}
int64_t find_string_end(const unsigned char *data, int64_t len, int64_t pos);
// Index of the first of n bytes that a string's output cannot copy as it
// stands (backslash, quote, TAB, LF, CR, NUL), or n.
int64_t find_care(const unsigned char *bytes, int64_t n);
// The closing quote of a string whose body starts at `pos` when the body
// needs no care at all, else -1.
int64_t find_plain_string_end(const unsigned char *data, int64_t len, int64_t pos);

// Kinds of the open containers, one bit each (1 = object); the first 1024
// levels need no heap.
struct open_kinds {
    uint64_t inline_words[16];
    uint64_t *words = inline_words;
    int64_t depth = 0;
    int64_t capacity = 1024;

    open_kinds() = default;
    open_kinds(const open_kinds &) = delete;
    open_kinds &operator=(const open_kinds &) = delete;
    ~open_kinds() {
        if (words != inline_words) heap_release(words);
    }
    bool push(bool is_object) {
        if (depth == capacity && !grow()) return false;
        uint64_t bit = uint64_t{1} << (depth % 64);
        uint64_t &word = words[depth / 64];
        word = is_object ? word | bit : word & ~bit;
        depth += 1;
        return true;
    }
    // Doubles the room; false when the heap refused.
    bool grow();
    bool top_is_object() const { return (words[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1; }
    void pop() { depth -= 1; }
};

// Where the value at `pos` ends, as parse_value would return it; -1 when
// the heap refused. Well-formed stretches are read 64 bytes at a time; the
// rest byte by byte through skip_from.
int64_t skip_value(json_text text, int64_t pos, open_kinds *open);

// Where skip_from picks up the reading: a value at `pos`, a member key
// whose opening quote is taken to be at `pos`, or the separator or closer
// after a value that ended at `pos`.
enum class skip_step { at_value, at_key, after_value };

// The block kernels this machine can run (SSE2, AVX2, AVX-512 on x86-64,
// narrowest first), and a way for tests to run each: by default the widest
// is used.
int block_kernel_count(void);
void use_block_kernel(int index);

// Byte-by-byte skipping from any step, until the containers open above
// `floor` are closed and the value that began at `floor` ends there.
int64_t skip_from(json_text text, skip_step step, int64_t pos, open_kinds *open, int64_t floor);

// Writes the compact JSON of the value at `pos` (what render_node writes of
// parse_value's node) and gives where it ends; -1 when the heap refused.
// Well-formed stretches go 64 bytes at a time, the rest through render_from.
int64_t render_value(string_builder *out, json_text text, int64_t pos, open_kinds *open);

// Byte-by-byte rendering from any step, as skip_from skips.
int64_t render_from(string_builder *out, json_text text, skip_step step, int64_t pos, open_kinds *open,
                    int64_t floor);

// The canonical text of the number whose digit run ends at `end`.
void write_number(string_builder *out, json_text text, int64_t pos, int64_t end);

// Appends bytes to a builder, the common case inline. The NUL after the
// bytes is left to sb_take, which the engine's results all go through.
inline void put(string_builder *out, const void *bytes, int64_t n) {
    if (out->buf != nullptr && out->len + n < out->cap) {
        memcpy(out->buf + out->len, bytes, static_cast<size_t>(n));
        out->len += n;
    } else {
        sb_append_bytes(out, static_cast<const char *>(bytes), n);
    }
}

inline void put_char(string_builder *out, char c) { put(out, &c, 1); }

// Appends the n bytes of the text at `pos`. Short runs, the common case, go
// in one fixed-size copy where 32 bytes can be read and written.
inline void put_source(string_builder *out, json_text t, int64_t pos, int64_t n) {
    if (n <= 32 && pos + 32 <= t.len && out->buf != nullptr && out->len + 32 < out->cap) {
        memcpy(out->buf + out->len, t.data + pos, 32);
        out->len += n;
    } else {
        put(out, t.data + pos, n);
    }
}

// The number at `pos` whose digit run ends at `end`, wrapped to 64 bits.
int64_t number_value(json_text text, int64_t pos, int64_t end);

// The items of the container that opens at `open_pos`, one at a time: while
// `more`, the item's value starts at `pos` (an object's at its key range);
// hand its end to walk_advance.
struct item_walk {
    json_text text;
    int64_t pos;
    bool is_object;
    bool more;
    int64_t key_start;
    int64_t key_end;
};

item_walk walk_begin(json_text text, int64_t open_pos);
void walk_advance(item_walk *walk, int64_t value_end);

// Kind of the node parse_value would make of the value at `pos`.
int64_t kind_at(json_text text, int64_t pos);

// Where the value of the first member of the top-level object whose raw key
// bytes equal `key` starts: -1 when there is none, -2 when the heap refused.
int64_t find_member(json_text text, const rt_string *key);
