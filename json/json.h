// JSON engine: the node tape, the lenient parser that fills it, the renderer
// and the readers that the twelve qor_json_* operations share.
#pragma once

#include <stdint.h>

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
// Each appends to `out`, which is dead (null buf) if the heap refused.
// render_node writes a whole subtree, containers' items and members included.
void render_node(string_builder *out, const node_tape *tape, int64_t node, json_text text);
void unescape_text(string_builder *out, const unsigned char *body, int64_t n);
void escape_text(string_builder *out, const unsigned char *bytes, int64_t n);
void int_to_string(string_builder *out, int64_t value);

// Bytes of a string or key body, clamped to the text.
struct body_range {
    const unsigned char *data;
    int64_t len;
};

body_range body_of(json_text text, int64_t start, int64_t end);
