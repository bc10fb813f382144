// SPDX-License-Identifier: MIT
// JSON Lines: the one line splitter of the project, and a whole buffer's
// lines answered for compiled paths into a table.
#include <string.h>

#include "api/api.h"

void qorj_lines_start(qorj_lines *lines, const char *buffer, size_t len) {
    if (lines == nullptr) return;
    // A NULL buffer counts as empty whatever its length: both ends are then null and the first
    // qorj_lines_next gives false.
    if (buffer == nullptr) len = 0;
    *lines = {buffer, buffer == nullptr ? nullptr : buffer + len, 0};
}

// Lines are spans into the buffer, not copies. "a\r\n\nb" gives "a", an empty line and "b",
// numbered 1 to 3; a final LF starts no further line. When it gives false the outputs are left as
// they were.
bool qorj_lines_next(qorj_lines *lines, const char **line, size_t *line_len, uint64_t *number) {
    if (lines == nullptr || line == nullptr || line_len == nullptr || lines->next == lines->end) return false;
    const char *start = lines->next;
    size_t left = static_cast<size_t>(lines->end - start);
    const char *feed = static_cast<const char *>(memchr(start, '\n', left));
    size_t len = feed == nullptr ? left : static_cast<size_t>(feed - start);
    // Moved on by the line's full length, before a CR is trimmed from `len`. A last line without
    // LF sets `next` to `end`, which ends the walk.
    lines->next = feed == nullptr ? lines->end : feed + 1;
    // A CR before the LF belongs to the line break.
    if (feed != nullptr && len > 0 && start[len - 1] == '\r') len--;
    lines->number += 1;
    *line = start;
    *line_len = len;
    if (number != nullptr) *number = lines->number;
    return true;
}

namespace {

// Counts with the same splitter that qorj_table_fill then walks with, so the rows allocated match
// the rows written.
size_t line_count(const char *buffer, size_t len) {
    qorj_lines lines;
    qorj_lines_start(&lines, buffer, len);
    const char *line;
    size_t line_len, count = 0;
    while (qorj_lines_next(&lines, &line, &line_len, nullptr)) count++;
    return count;
}

// The fault of line `number`, which starts `line_start` bytes into the
// buffer: its offset counted from the buffer's start, its column within
// the line.
qorj_error line_fault(const qorj_error &fault, size_t line_start, uint64_t number) {
    // A line starting at byte 10 with a fault at its byte 4 gives offset 14; the column stays 5.
    qorj_error error = fault;
    error.offset += line_start;
    error.line = static_cast<size_t>(number);
    return error;
}

} // namespace

qorj_status qorj_table_fill(const char *buffer, size_t len, qorj_reading reading, const qorj_paths *paths,
                            qorj_table *table) {
    if (table == nullptr || paths == nullptr || (buffer == nullptr && len != 0)) return QORJ_NULL_ARGUMENT;
    *table = {0, 0, nullptr, nullptr, 0, 0};
    const compiled_paths *compiled = engine_paths(paths);
    size_t rows = line_count(buffer, len), columns = static_cast<size_t>(compiled->path_count);
    // Dividing instead of multiplying keeps the check itself from overflowing, and testing
    // `columns` first avoids a division by zero.
    if (columns != 0 && rows > SIZE_MAX / sizeof(qorj_value) / columns) return QORJ_OUT_OF_MEMORY;
    // The extra byte keeps the size above 0 when there are no rows or no columns.
    auto *cells = static_cast<qorj_value *>(heap_alloc(rows * columns * sizeof(qorj_value) + 1));
    auto *errors = static_cast<qorj_error *>(heap_alloc(rows * sizeof(qorj_error) + 1));
    // One of the two may have been allocated, so both are released.
    if (cells == nullptr || errors == nullptr) {
        heap_release(cells);
        heap_release(errors);
        return QORJ_OUT_OF_MEMORY;
    }
    qorj_lines lines;
    qorj_lines_start(&lines, buffer, len);
    const char *line;
    size_t line_len;
    uint64_t number;
    // Owns both blocks while the rows are filled. The caller's table stays zeroed until the end,
    // so a failure leaves it nothing to free.
    qorj_table filled = {rows, columns, cells, errors, 0, 0};
    for (size_t row = 0; qorj_lines_next(&lines, &line, &line_len, &number); row++) {
        json_text t{reinterpret_cast<const unsigned char *>(line), static_cast<int64_t>(line_len)};
        // A new reader for each line, since lenient_differs is never cleared and would otherwise
        // mark all later rows too.
        qorj_reader reader{reading, no_fault(), 0};
        api_reader r = reading_of(&reader);
        // Cells lie row by row: with 3 columns, row 2 starts at cell 6.
        qorj_value *row_cells = cells + row * columns;
        qorj_status status = answer_paths(t, &reader, &r, compiled, row_cells);
        if (status == QORJ_OUT_OF_MEMORY) {
            qorj_table_free(&filled);
            return QORJ_OUT_OF_MEMORY;
        }
        size_t line_start = static_cast<size_t>(line - buffer);
        for (size_t c = 0; c < columns; c++) {
            // Offsets come back relative to the line and are made relative to the buffer; a cell
            // not found keeps 0.
            if (row_cells[c].found) row_cells[c].offset += line_start;
        }
        errors[row] = status == QORJ_NOT_JSON ? line_fault(reader.error, line_start, number) : no_fault();
        // A line that is not JSON does not stop the fill: its cells stay not found and its error
        // tells why. In the standard reading a blank line is such a row.
        filled.bad_rows += status == QORJ_NOT_JSON ? 1 : 0;
        filled.differing_rows += reader.lenient_differs ? 1 : 0;
    }
    *table = filled;
    return QORJ_OK;
}

// Frees what the table holds, not the table itself, and zeroes it so that a second call finds only
// null blocks.
void qorj_table_free(qorj_table *table) {
    if (table == nullptr) return;
    heap_release(table->cells);
    heap_release(table->errors);
    *table = {0, 0, nullptr, nullptr, 0, 0};
}
