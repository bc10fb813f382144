// SPDX-License-Identifier: MIT
#include "columns.h"

#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include "answers.h"
#include "arguments.h"
#include "arrays.h"
#include "json/host.h"
#include "json/kinds.h"
#include "paths.h"
#include "values.h"

namespace {

// What a value decoded into C memory is, until it becomes a Python object.
enum cell_kind : uint8_t {
    CELL_MISS,
    CELL_NULL,
    CELL_FALSE,
    CELL_TRUE,
    CELL_INTEGER,     // `value`
    CELL_NUMBER_TEXT, // standard: `value` bytes, too long for 64 bits or not an integer
    CELL_RAW_STRING,  // a string without escapes, its `value` bytes
    CELL_STRING,      // the decoded string in `record`
    CELL_JSON,        // an array or object as compact JSON in `record`
};

// A cell's bytes are first those of the text, then a copy in its share's
// `copies` at `at`: the main thread makes the Python objects after the
// text has left the cache, and reading them there, one after another, does
// not wait on a miss for each.
struct cell {
    int64_t value;
    int64_t at;
    const char *bytes;
    rt_string *record;
    cell_kind kind;
};

// One thread's share of a batch: a range of lines of a buffer, or of texts.
struct share {
    const json_paths *compiled;
    int64_t path_count;
    json_reading reading;
    const char *begin; // lines from here to `end`, when `texts` is null
    const char *end;
    const rt_string *texts;
    int64_t text_count;

    int64_t *found; // path_count positions, reused for every text
    cell *cells;    // path_count cells per text read
    int64_t cell_count;
    int64_t cell_room;
    char *copies;   // the bytes of the cells that point into texts
    int64_t copied;
    int64_t copy_room;
    int64_t texts_read;
    int64_t read_otherwise;
    bool out_of_memory;
};

// No backslash, and no NUL byte, which the lenient reading drops (the
// standard one refuses it).
bool plain_string(const char *body, int64_t length, json_reading reading) {
    size_t size = static_cast<size_t>(length);
    if (memchr(body, '\\', size) != nullptr) return false;
    return reading == JSON_STANDARD || memchr(body, '\0', size) == nullptr;
}

cell read_cell(const rt_string *text, json_reader *reader, int64_t at) {
    if (at < 0) return {0, 0, nullptr, nullptr, CELL_MISS};
    const char *bytes = text->data;
    switch (json_kind_at(text, at)) {
    case KIND_NULL: return {0, 0, nullptr, nullptr, CELL_NULL};
    case KIND_BOOL: return {0, 0, nullptr, nullptr, bytes[at] == 't' ? CELL_TRUE : CELL_FALSE};
    case KIND_NUMBER: {
        if (reader->reading == JSON_LENIENT) return {json_value_integer(text, at), 0, nullptr, nullptr, CELL_INTEGER};
        int64_t end = json_value_end(text, reader, at);
        if (end < 0) return {0, 0, nullptr, nullptr, CELL_MISS};
        int64_t value = 0;
        if (small_integer(bytes + at, end - at, &value)) return {value, 0, nullptr, nullptr, CELL_INTEGER};
        return {end - at, 0, bytes + at, nullptr, CELL_NUMBER_TEXT};
    }
    case KIND_STRING: {
        // Most strings are plain: their bytes, which the standard reading
        // has checked as UTF-8, are their content.
        int64_t end = json_value_end(text, reader, at);
        if (end < 0) return {0, 0, nullptr, nullptr, CELL_MISS};
        // The closing quote is at end - 1, or, in the lenient reading, the
        // string runs to the text's end.
        int64_t body_end = end - 1 < text->len ? end - 1 : text->len;
        const char *body = bytes + at + 1;
        int64_t length = body_end - at - 1;
        if (plain_string(body, length, reader->reading)) {
            return {length, 0, body, nullptr, CELL_RAW_STRING};
        }
        return {0, 0, nullptr, json_value_string(text, reader, at), CELL_STRING};
    }
    default: return {0, 0, nullptr, json_value_text(text, reader, at), CELL_JSON};
    }
}

bool makes_record(const cell &value) { return value.kind == CELL_STRING || value.kind == CELL_JSON; }

bool points_into_text(const cell &value) { return value.kind == CELL_NUMBER_TEXT || value.kind == CELL_RAW_STRING; }

// Copies the bytes of a cell that points into its text; false when the
// heap refuses.
bool copy_bytes(share *work, cell *value) {
    const char *bytes = value->bytes;
    value->bytes = nullptr;
    if (value->value == 0) {
        value->at = 0; // an empty string: nothing to copy, maybe nowhere yet to copy it
        return true;
    }
    if (work->copied + value->value > work->copy_room) {
        int64_t room = work->copy_room * 2 + value->value + 4096;
        char *grown = resize_array(work->copies, room);
        if (grown == nullptr) return false;
        work->copies = grown;
        work->copy_room = room;
    }
    memcpy(work->copies + work->copied, bytes, static_cast<size_t>(value->value));
    value->at = work->copied;
    work->copied += value->value;
    return true;
}

// Reads one text for every path and appends its cells.
void answer_text(share *work, const rt_string *text) {
    if (work->cell_count + work->path_count > work->cell_room) {
        int64_t room = work->cell_room * 2 + work->path_count * 64;
        cell *grown = resize_array(work->cells, room);
        if (grown == nullptr) {
            work->out_of_memory = true;
            return;
        }
        work->cells = grown;
        work->cell_room = room;
    }
    json_reader reader = {work->reading, 0};
    int64_t outcome = json_find(text, &reader, work->compiled, work->found);
    if (outcome == JSON_OUT_OF_MEMORY) {
        work->out_of_memory = true;
        return;
    }
    cell *cells = work->cells + work->cell_count;
    for (int64_t p = 0; p < work->path_count; p++) {
        cells[p] = read_cell(text, &reader, work->found[p]);
        if ((makes_record(cells[p]) && cells[p].record == nullptr) ||
            (points_into_text(cells[p]) && !copy_bytes(work, &cells[p]))) {
            cells[p].kind = CELL_MISS; // nothing to release
            work->out_of_memory = true;
        }
        // Cells of a text are counted as they are made, so that the records
        // of a text cut short by the heap are released too.
        work->cell_count++;
    }
    work->texts_read++;
    if (reader.read_otherwise) work->read_otherwise++;
}

void *run_share(void *argument) {
    share *work = static_cast<share *>(argument);
    if (work->texts != nullptr) {
        for (int64_t i = 0; i < work->text_count && !work->out_of_memory; i++) answer_text(work, &work->texts[i]);
        return nullptr;
    }
    // Lines as qor-json --lines reads them: LF ends a line, a CR before it
    // is dropped, and bytes after the last LF are a line if there are any.
    const char *line = work->begin;
    while (line < work->end && !work->out_of_memory) {
        const char *feed = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(work->end - line)));
        const char *line_end = feed != nullptr ? feed : work->end;
        int64_t length = line_end - line;
        if (feed != nullptr && length > 0 && line[length - 1] == '\r') length--;
        rt_string text = {const_cast<char *>(line), length, length};
        answer_text(work, &text);
        line = feed != nullptr ? feed + 1 : work->end;
    }
    return nullptr;
}

// Runs every share, the first on this thread and the others on threads of
// their own (or on this one too when a thread cannot be had).
void run_shares(share *shares, Py_ssize_t count) {
    pthread_t *threads = new_array<pthread_t>(count);
    bool *started = new_array<bool>(count);
    for (Py_ssize_t i = 1; i < count && threads != nullptr && started != nullptr; i++) {
        started[i] = pthread_create(&threads[i], nullptr, run_share, &shares[i]) == 0;
    }
    for (Py_ssize_t i = 0; i < count; i++) {
        if (started == nullptr || !started[i]) run_share(&shares[i]);
    }
    for (Py_ssize_t i = 1; i < count && started != nullptr; i++) {
        if (started[i]) pthread_join(threads[i], nullptr);
    }
    delete_array(threads);
    delete_array(started);
}

// The processors this thread may run on: threads beyond them only take
// turns.
Py_ssize_t usable_processors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? online : 1;
}

// The texts of `length` bytes of lines, counted up to `most`: a thread
// without one has nothing to read.
Py_ssize_t lines_up_to(const char *bytes, int64_t length, Py_ssize_t most) {
    Py_ssize_t lines = 0;
    const char *end = bytes + length;
    for (const char *line = bytes; line < end && lines < most; lines++) {
        const char *feed = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end - line)));
        line = feed != nullptr ? feed + 1 : end;
    }
    return lines;
}

// Splits `length` bytes of lines into `count` shares that end at line ends.
void split_lines(const char *bytes, int64_t length, share *shares, Py_ssize_t count) {
    const char *start = bytes;
    const char *end = bytes + length;
    for (Py_ssize_t i = 0; i < count; i++) {
        const char *stop = end;
        if (i + 1 < count) {
            stop = bytes + length / count * (i + 1);
            if (stop < start) stop = start;
            const char *feed = static_cast<const char *>(memchr(stop, '\n', static_cast<size_t>(end - stop)));
            stop = feed != nullptr ? feed + 1 : end;
        }
        shares[i].begin = start;
        shares[i].end = stop;
        start = stop;
    }
}

PyObject *cell_object(const share &work, const cell &value, PyObject *fallback) {
    switch (value.kind) {
    case CELL_MISS: Py_INCREF(fallback); return fallback;
    case CELL_NULL: Py_RETURN_NONE;
    case CELL_FALSE: Py_RETURN_FALSE;
    case CELL_TRUE: Py_RETURN_TRUE;
    case CELL_INTEGER: return PyLong_FromLongLong(value.value);
    case CELL_NUMBER_TEXT: return number_object(work.copies + value.at, value.value);
    case CELL_RAW_STRING: return PyUnicode_DecodeUTF8(work.copies + value.at, value.value, "surrogateescape");
    default:
        return PyUnicode_DecodeUTF8(qor_ffi_string_data(value.record), qor_ffi_string_len(value.record),
                                    "surrogateescape");
    }
}

// The texts of an iterable, each read in place and held until the batch is
// done.
struct text_list {
    PyObject *items = nullptr; // a tuple: the caller's iterable may change meanwhile
    text_argument *arguments = nullptr;
    rt_string *texts = nullptr;
    Py_ssize_t count = 0;

    text_list() = default;
    text_list(const text_list &) = delete;
    text_list &operator=(const text_list &) = delete;
    ~text_list() {
        delete_array(arguments, count);
        delete_array(texts);
        Py_XDECREF(items);
    }
};

bool read_text_list(PyObject *source, text_list *out) {
    out->items = PySequence_Tuple(source);
    if (out->items == nullptr) {
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Format(PyExc_TypeError,
                         "source must be JSON Lines (str or a bytes-like object) or an iterable of texts, not '%.200s'",
                         Py_TYPE(source)->tp_name);
        }
        return false;
    }
    out->count = PyTuple_GET_SIZE(out->items);
    out->arguments = new_array<text_argument>(out->count);
    out->texts = new_array<rt_string>(out->count);
    if (out->arguments == nullptr || out->texts == nullptr) {
        raise_out_of_memory();
        return false;
    }
    for (Py_ssize_t i = 0; i < out->count; i++) {
        if (!read_text(PyTuple_GET_ITEM(out->items, i), "source's texts", &out->arguments[i])) return false;
        out->texts[i] = out->arguments[i].record;
    }
    return true;
}

// The threads to read a batch on: as many as asked for, but no more than
// the texts (of `texts`, else the lines of `lines`), nor than the processors
// this thread may run on; one at least. One asked for costs no system call,
// which would take as long as a short batch.
Py_ssize_t threads_for(Py_ssize_t asked, const text_list *texts, const rt_string &lines) {
    if (asked <= 1) return 1;
    Py_ssize_t processors = usable_processors();
    Py_ssize_t most = asked < processors ? asked : processors;
    Py_ssize_t given = texts != nullptr ? texts->count : lines_up_to(lines.data, lines.len, most);
    Py_ssize_t threads = given < most ? given : most;
    return threads > 0 ? threads : 1;
}

// Every share's cells and what they met; released with the records left.
struct batch {
    share *shares = nullptr;
    Py_ssize_t count = 0;

    batch() = default;
    batch(const batch &) = delete;
    batch &operator=(const batch &) = delete;
    ~batch() {
        for (Py_ssize_t i = 0; shares != nullptr && i < count; i++) {
            for (int64_t c = 0; c < shares[i].cell_count; c++) {
                if (makes_record(shares[i].cells[c])) qor_ffi_free_string(shares[i].cells[c].record);
            }
            delete_array(shares[i].cells);
            delete_array(shares[i].copies);
            delete_array(shares[i].found);
        }
        delete_array(shares);
    }
};

// The list of path `p`'s values, text after text.
PyObject *column(const batch &read, int64_t p, int64_t texts, PyObject *fallback) {
    PyObject *values = PyList_New(texts);
    int64_t at = 0;
    for (Py_ssize_t i = 0; values != nullptr && i < read.count; i++) {
        const share &work = read.shares[i];
        for (int64_t t = 0; t < work.texts_read; t++) {
            PyObject *value = cell_object(work, work.cells[t * work.path_count + p], fallback);
            if (value == nullptr) {
                Py_CLEAR(values);
                break;
            }
            PyList_SET_ITEM(values, at++, value);
        }
    }
    return values;
}

PyObject *answer(PyObject *given, const batch &read, PyObject *fallback) {
    int64_t texts = 0;
    int64_t read_otherwise = 0;
    for (Py_ssize_t i = 0; i < read.count; i++) {
        if (read.shares[i].out_of_memory) return raise_out_of_memory();
        texts += read.shares[i].texts_read;
        read_otherwise += read.shares[i].read_otherwise;
    }
    PyObject *columns = PyDict_New();
    for (Py_ssize_t p = 0; columns != nullptr && p < PyTuple_GET_SIZE(given); p++) {
        PyObject *path = PyTuple_GET_ITEM(given, p);
        PyObject *key = PyList_Check(path) ? PyList_AsTuple(path) : (Py_INCREF(path), path);
        PyObject *values = key != nullptr ? column(read, p, texts, fallback) : nullptr;
        if (values == nullptr || PyDict_SetItem(columns, key, values) != 0) Py_CLEAR(columns);
        Py_XDECREF(key);
        Py_XDECREF(values);
    }
    if (columns == nullptr) return nullptr;
    return Py_BuildValue("(NLL)", columns, static_cast<long long>(read_otherwise), static_cast<long long>(texts));
}

} // namespace

PyObject *columns_of(PyObject *source, PyObject *paths, bool strict, PyObject *fallback, Py_ssize_t threads) {
    PyObject *given = PySequence_Tuple(paths);
    if (given == nullptr) return nullptr;
    path_set steps;
    json_paths *compiled = nullptr;
    PyObject *result = nullptr;
    text_argument lines;
    text_list texts;
    batch read;
    bool is_lines = PyUnicode_Check(source) || PyObject_CheckBuffer(source);
    if (!read_paths(&PyTuple_GET_ITEM(given, 0), PyTuple_GET_SIZE(given), true, "paths", &steps)) goto done;
    if (is_lines ? !read_text(source, "source", &lines) : !read_text_list(source, &texts)) goto done;
    threads = threads_for(threads, is_lines ? nullptr : &texts, lines.record);
    compiled = json_paths_new(steps.paths, steps.count);
    read.shares = new_array<share>(threads);
    if (compiled == nullptr || read.shares == nullptr) {
        raise_out_of_memory();
        goto done;
    }
    read.count = threads;
    for (Py_ssize_t i = 0; i < threads; i++) {
        share &work = read.shares[i];
        work.compiled = compiled;
        work.path_count = steps.count;
        work.reading = strict ? JSON_STANDARD : JSON_LENIENT;
        work.found = new_array<int64_t>(steps.count);
        if (work.found == nullptr) work.out_of_memory = true;
        if (!is_lines) {
            // Texts split evenly by number.
            work.texts = texts.texts + texts.count * i / threads;
            work.text_count = texts.count * (i + 1) / threads - texts.count * i / threads;
        }
    }
    if (is_lines) split_lines(lines.record.data, lines.record.len, read.shares, threads);
    Py_BEGIN_ALLOW_THREADS
    run_shares(read.shares, threads);
    Py_END_ALLOW_THREADS
    result = answer(given, read, fallback);
done:
    json_paths_free(compiled);
    Py_DECREF(given);
    return result;
}
