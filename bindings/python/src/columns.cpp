// SPDX-License-Identifier: MIT
#include "columns.h"

#include <pthread.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include "answers.h"
#include "arguments.h"
#include "arrays.h"
#include "compact.h"
#include "paths.h"
#include "qorj.h"
#include "values.h"

namespace {

// The texts that are not JSON whose place and reason a batch keeps: as
// many as the package's warning names (qor_json/_errors.py).
constexpr int FAULTS_KEPT = 3;

// The standard writer wants this much room beyond the text it minifies;
// and one byte for the NUL.
constexpr int64_t WRITER_ROOM = 64 + 1;

// What a value decoded into C memory is, until it becomes a Python object.
enum cell_kind : uint8_t {
    CELL_MISS,
    CELL_NULL,
    CELL_FALSE,
    CELL_TRUE,
    CELL_INTEGER,     // `value`
    CELL_NUMBER_TEXT, // standard: `value` bytes at `at`, too long for 64 bits or not an integer
    CELL_STRING,      // the decoded string: `value` bytes at `at`
    CELL_JSON,        // an array or object as compact JSON: `value` bytes at `at`
};

// A cell's bytes are copied into its share's `copies`, at `at`, while the
// text is in the cache: the main thread makes the Python objects after the
// text has left it, and reading them there, one after another, does not
// wait on a miss for each.
struct cell {
    int64_t value;
    int64_t at;
    cell_kind kind;
};

// A text that is not JSON: its row in its share, its bytes, and why.
struct fault {
    int64_t row;
    const char *text;
    size_t len;
    qorj_error error;
};

// One text of an iterable, read in place.
struct text_span {
    const char *data;
    size_t len;
};

// One thread's share of a batch: a range of lines of a buffer, or of texts.
struct share {
    const qorj_paths *compiled;
    size_t path_count;
    qorj_reading reading;
    bool stop_at_fault;
    const char *begin; // lines from here to `end`, when `texts` is null
    const char *end;
    const text_span *texts;
    int64_t text_count;

    qorj_value *found; // path_count values, reused for every text
    cell *cells;       // path_count cells per text read
    int64_t cell_count;
    int64_t cell_room;
    char *copies;
    int64_t copied;
    int64_t copy_room;
    int64_t texts_read;
    int64_t differing;
    int64_t not_json;
    fault faults[FAULTS_KEPT];
    bool out_of_memory;
};

// Room for `size` more bytes in the share's copies; null when the heap
// refuses.
char *copy_room(share *work, int64_t size) {
    if (work->copied + size > work->copy_room) {
        int64_t room = work->copy_room * 2 + size + 4096;
        char *grown = resize_array(work->copies, room);
        if (grown == nullptr) return nullptr;
        work->copies = grown;
        work->copy_room = room;
    }
    return work->copies + work->copied;
}

// A cell of `kind` holding the `len` bytes at `bytes`, copied.
qorj_status copied_cell(share *work, cell_kind kind, const char *bytes, size_t len, cell *out) {
    if (len == 0) {
        *out = {0, 0, kind}; // nothing to copy, maybe nowhere yet to copy it
        return QORJ_OK;
    }
    char *room = copy_room(work, static_cast<int64_t>(len));
    if (room == nullptr) return QORJ_OUT_OF_MEMORY;
    memcpy(room, bytes, len);
    *out = {static_cast<int64_t>(len), work->copied, kind};
    work->copied += static_cast<int64_t>(len);
    return QORJ_OK;
}

// A cell of `kind` holding what `write` writes into `size` bytes of the
// copies; QORJ_TOO_SMALL gives the length it needs in *needed.
template <typename Write> qorj_status written_cell(share *work, cell_kind kind, int64_t size, cell *out, Write write) {
    char *room = copy_room(work, size);
    if (room == nullptr) return QORJ_OUT_OF_MEMORY;
    size_t length = 0;
    qorj_status status = write(room, static_cast<size_t>(size), &length);
    if (status != QORJ_OK) return status;
    *out = {static_cast<int64_t>(length), work->copied, kind};
    work->copied += static_cast<int64_t>(length);
    return QORJ_OK;
}

// Whether the lenient reading's string spanned is its plain bytes: closed
// by its quote, with no backslash, and no NUL byte, which it drops.
bool plain_lenient_string(const char *json, size_t len) {
    return len >= 2 && json[len - 1] == '"' && memchr(json + 1, '\\', len - 2) == nullptr &&
           memchr(json + 1, '\0', len - 2) == nullptr;
}

qorj_status string_cell(share *work, const char *json, size_t len, qorj_reader *reader, cell *out) {
    // Most strings are plain: their bytes, which the standard reading has
    // checked as UTF-8, are their content.
    bool plain =
        reader->reading == QORJ_STANDARD ? memchr(json + 1, '\\', len - 2) == nullptr : plain_lenient_string(json, len);
    if (plain) return copied_cell(work, CELL_STRING, json + 1, len - 2, out);
    // No decoding makes a string longer than its text.
    return written_cell(
        work, CELL_STRING, static_cast<int64_t>(len) + 1, out,
        [&](char *room, size_t size, size_t *length) { return qorj_as_string(json, len, reader, room, size, length); });
}

qorj_status container_cell(share *work, const char *json, size_t len, qorj_reader *reader, cell *out) {
    if (is_own_compact_form(json, len, QORJ_ARRAY, *reader)) return copied_cell(work, CELL_JSON, json, len, out);
    auto minify = [&](char *room, size_t size, size_t *length) {
        return qorj_minify(json, len, reader, room, size, length);
    };
    int64_t room = static_cast<int64_t>(len) + WRITER_ROOM;
    if (reader->reading == QORJ_STANDARD) return written_cell(work, CELL_JSON, room, out, minify);
    // The lenient form may be longer than the text (a missing value is
    // written null): then written again with the room it needs.
    size_t needed = 0;
    qorj_status status = written_cell(work, CELL_JSON, room, out, [&](char *at, size_t size, size_t *length) {
        qorj_status written = minify(at, size, length);
        needed = *length;
        return written;
    });
    if (status != QORJ_TOO_SMALL) return status;
    return written_cell(work, CELL_JSON, static_cast<int64_t>(needed) + 1, out, minify);
}

qorj_status read_cell(share *work, const char *text, const qorj_value &value, qorj_reader *reader, cell *out) {
    *out = {0, 0, CELL_MISS};
    if (!value.found) return QORJ_OK;
    const char *json = text + value.offset;
    switch (value.kind) {
    case QORJ_NULL: *out = {0, 0, CELL_NULL}; return QORJ_OK;
    case QORJ_BOOL: *out = {0, 0, json[0] == 't' ? CELL_TRUE : CELL_FALSE}; return QORJ_OK;
    case QORJ_NUMBER: {
        int64_t number = 0;
        if (reader->reading == QORJ_LENIENT) {
            qorj_status status = qorj_as_int64(json, value.length, reader, &number);
            if (status == QORJ_OK) *out = {number, 0, CELL_INTEGER};
            return status;
        }
        if (small_integer(json, value.length, &number)) {
            *out = {number, 0, CELL_INTEGER};
            return QORJ_OK;
        }
        return copied_cell(work, CELL_NUMBER_TEXT, json, value.length, out);
    }
    case QORJ_STRING: return string_cell(work, json, value.length, reader, out);
    default: return container_cell(work, json, value.length, reader, out);
    }
}

// Reads one text for every path and appends its cells; false when the
// share stops (the heap refused, or a text that is not JSON ends it).
bool answer_text(share *work, const char *text, size_t len) {
    if (work->cell_count + static_cast<int64_t>(work->path_count) > work->cell_room) {
        int64_t room = work->cell_room * 2 + static_cast<int64_t>(work->path_count) * 64;
        cell *grown = resize_array(work->cells, room);
        if (grown == nullptr) {
            work->out_of_memory = true;
            return false;
        }
        work->cells = grown;
        work->cell_room = room;
    }
    qorj_reader reader{work->reading, {}, 0};
    qorj_status status = qorj_find(text, len, &reader, work->compiled, work->found);
    cell *cells = work->cells + work->cell_count;
    for (size_t p = 0; p < work->path_count; p++) {
        cells[p] = {0, 0, CELL_MISS};
        if (status == QORJ_OK) status = read_cell(work, text, work->found[p], &reader, &cells[p]);
    }
    if (status == QORJ_OUT_OF_MEMORY) {
        work->out_of_memory = true;
        return false;
    }
    if (status == QORJ_NOT_JSON) {
        if (work->not_json < FAULTS_KEPT) work->faults[work->not_json] = {work->texts_read, text, len, reader.error};
        work->not_json++;
    }
    work->cell_count += static_cast<int64_t>(work->path_count);
    work->texts_read++;
    if (reader.lenient_differs) work->differing++;
    return !(status == QORJ_NOT_JSON && work->stop_at_fault);
}

void *run_share(void *argument) {
    share *work = static_cast<share *>(argument);
    if (work->out_of_memory) return nullptr;
    if (work->texts != nullptr) {
        for (int64_t i = 0; i < work->text_count && answer_text(work, work->texts[i].data, work->texts[i].len); i++) {}
        return nullptr;
    }
    qorj_lines lines;
    qorj_lines_start(&lines, work->begin, static_cast<size_t>(work->end - work->begin));
    const char *line;
    size_t line_len;
    while (qorj_lines_next(&lines, &line, &line_len, nullptr) && answer_text(work, line, line_len)) {}
    return nullptr;
}

// Runs every share, without the GIL, the first on this thread and the
// others on threads of their own (or on this one too when a thread cannot
// be had).
void run_shares(share *shares, Py_ssize_t count) {
    PyThreadState *saved = PyEval_SaveThread();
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
    PyEval_RestoreThread(saved);
}

// The processors this thread may run on: threads beyond them only take
// turns.
Py_ssize_t usable_processors() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? online : 1;
}

// Where the line that holds `at` ends, past its LF, in the buffer that
// ends at `end`.
const char *after_line(const char *at, const char *end) {
    qorj_lines lines;
    qorj_lines_start(&lines, at, static_cast<size_t>(end - at));
    const char *line;
    size_t line_len;
    qorj_lines_next(&lines, &line, &line_len, nullptr);
    return lines.next;
}

// The lines of `len` bytes, counted up to `most`: a thread without one has
// nothing to read.
Py_ssize_t lines_up_to(const char *bytes, size_t len, Py_ssize_t most) {
    qorj_lines lines;
    qorj_lines_start(&lines, bytes, len);
    const char *line;
    size_t line_len;
    Py_ssize_t counted = 0;
    while (counted < most && qorj_lines_next(&lines, &line, &line_len, nullptr)) counted++;
    return counted;
}

// Splits `len` bytes of lines into `count` shares that end at line ends.
void split_lines(const char *bytes, size_t len, share *shares, Py_ssize_t count) {
    const char *start = bytes;
    const char *end = bytes + len;
    for (Py_ssize_t i = 0; i < count; i++) {
        const char *stop = end;
        if (i + 1 < count) {
            stop = bytes + len / static_cast<size_t>(count) * static_cast<size_t>(i + 1);
            if (stop < start) stop = start;
            stop = stop < end ? after_line(stop, end) : end;
        }
        shares[i].begin = start;
        shares[i].end = stop;
        start = stop;
    }
}

PyObject *cell_object(const share &work, const cell &value, PyObject *fallback) {
    const char *bytes = work.copies + value.at;
    switch (value.kind) {
    case CELL_MISS: Py_INCREF(fallback); return fallback;
    case CELL_NULL: Py_RETURN_NONE;
    case CELL_FALSE: Py_RETURN_FALSE;
    case CELL_TRUE: Py_RETURN_TRUE;
    case CELL_INTEGER: return PyLong_FromLongLong(value.value);
    case CELL_NUMBER_TEXT: return number_object(bytes, static_cast<size_t>(value.value));
    default: return PyUnicode_DecodeUTF8(bytes, value.value, "surrogateescape");
    }
}

// The texts of an iterable, each read in place and held until the batch is
// done.
struct text_list {
    PyObject *items = nullptr; // a tuple: the caller's iterable may change meanwhile
    text_argument *arguments = nullptr;
    text_span *texts = nullptr;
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
    out->texts = new_array<text_span>(out->count);
    if (out->arguments == nullptr || out->texts == nullptr) {
        raise_out_of_memory();
        return false;
    }
    for (Py_ssize_t i = 0; i < out->count; i++) {
        if (!read_text(PyTuple_GET_ITEM(out->items, i), "source's texts", &out->arguments[i])) return false;
        out->texts[i] = {out->arguments[i].data, out->arguments[i].len};
    }
    return true;
}

// The threads to read a batch on: as many as asked for, but no more than
// the texts (of `texts`, else the lines of `lines`), nor than the processors
// this thread may run on; one at least. One asked for costs no system call,
// which would take as long as a short batch.
Py_ssize_t threads_for(Py_ssize_t asked, const text_list *texts, const text_argument &lines) {
    if (asked <= 1) return 1;
    Py_ssize_t processors = usable_processors();
    Py_ssize_t most = asked < processors ? asked : processors;
    Py_ssize_t given = texts != nullptr ? texts->count : lines_up_to(lines.data, lines.len, most);
    Py_ssize_t threads = given < most ? given : most;
    return threads > 0 ? threads : 1;
}

// Every share's cells and what they met.
struct batch {
    share *shares = nullptr;
    Py_ssize_t count = 0;

    batch() = default;
    batch(const batch &) = delete;
    batch &operator=(const batch &) = delete;
    ~batch() {
        for (Py_ssize_t i = 0; shares != nullptr && i < count; i++) {
            delete_array(shares[i].cells);
            delete_array(shares[i].copies);
            delete_array(shares[i].found);
        }
        delete_array(shares);
    }
};

// The list of path `p`'s values, text after text.
PyObject *column(const batch &read, size_t p, int64_t texts, PyObject *fallback) {
    PyObject *values = PyList_New(texts);
    int64_t at = 0;
    for (Py_ssize_t i = 0; values != nullptr && i < read.count; i++) {
        const share &work = read.shares[i];
        for (int64_t t = 0; t < work.texts_read; t++) {
            PyObject *value = cell_object(work, work.cells[t * static_cast<int64_t>(work.path_count) + p], fallback);
            if (value == nullptr) {
                Py_CLEAR(values);
                break;
            }
            PyList_SET_ITEM(values, at++, value);
        }
    }
    return values;
}

PyObject *column_dict(PyObject *given, const batch &read, int64_t texts, PyObject *fallback) {
    PyObject *columns = PyDict_New();
    for (Py_ssize_t p = 0; columns != nullptr && p < PyTuple_GET_SIZE(given); p++) {
        PyObject *path = PyTuple_GET_ITEM(given, p);
        PyObject *key = PyList_Check(path) ? PyList_AsTuple(path) : (Py_INCREF(path), path);
        PyObject *values = key != nullptr ? column(read, static_cast<size_t>(p), texts, fallback) : nullptr;
        if (values == nullptr || PyDict_SetItem(columns, key, values) != 0) Py_CLEAR(columns);
        Py_XDECREF(key);
        Py_XDECREF(values);
    }
    return columns;
}

// One fault as the package reads it: (number, doc, offset, line, column,
// message), the doc the item of an iterable, else the line's bytes.
PyObject *fault_tuple(const fault &found, int64_t number, const text_list *texts) {
    PyObject *doc = nullptr;
    if (texts != nullptr) {
        doc = PyTuple_GET_ITEM(texts->items, number - 1);
        Py_INCREF(doc);
    } else {
        doc = PyBytes_FromStringAndSize(found.text, static_cast<Py_ssize_t>(found.len));
        if (doc == nullptr) return nullptr;
    }
    return Py_BuildValue("(LNnnns)", static_cast<long long>(number), doc, static_cast<Py_ssize_t>(found.error.offset),
                         static_cast<Py_ssize_t>(found.error.line), static_cast<Py_ssize_t>(found.error.column),
                         found.error.message);
}

// The first faults of the batch, in order, each numbered in the source.
PyObject *fault_list(const batch &read, const text_list *texts) {
    PyObject *faults = PyList_New(0);
    int64_t before = 0; // texts of the shares before
    for (Py_ssize_t i = 0; faults != nullptr && i < read.count; i++) {
        const share &work = read.shares[i];
        for (int64_t f = 0; f < work.not_json && f < FAULTS_KEPT && PyList_GET_SIZE(faults) < FAULTS_KEPT; f++) {
            PyObject *item = fault_tuple(work.faults[f], before + work.faults[f].row + 1, texts);
            if (item == nullptr || PyList_Append(faults, item) != 0) Py_CLEAR(faults);
            Py_XDECREF(item);
            if (faults == nullptr) break;
        }
        before += work.texts_read;
    }
    return faults;
}

PyObject *answer(PyObject *given, const batch &read, PyObject *fallback, const text_list *texts, bool stop_at_fault) {
    int64_t read_texts = 0, differing = 0, not_json = 0;
    for (Py_ssize_t i = 0; i < read.count; i++) {
        if (read.shares[i].out_of_memory) return raise_out_of_memory();
        read_texts += read.shares[i].texts_read;
        differing += read.shares[i].differing;
        not_json += read.shares[i].not_json;
    }
    PyObject *faults = fault_list(read, texts);
    if (faults == nullptr) return nullptr;
    PyObject *columns = nullptr;
    if (stop_at_fault && not_json > 0) {
        columns = Py_None;
        Py_INCREF(columns);
    } else {
        columns = column_dict(given, read, read_texts, fallback);
    }
    if (columns == nullptr) {
        Py_DECREF(faults);
        return nullptr;
    }
    return Py_BuildValue("(NLLLN)", columns, static_cast<long long>(differing), static_cast<long long>(read_texts),
                         static_cast<long long>(not_json), faults);
}

} // namespace

PyObject *columns_of(PyObject *source, PyObject *paths, bool strict, PyObject *fallback, Py_ssize_t threads,
                     bool stop_at_fault) {
    PyObject *given = PySequence_Tuple(paths);
    if (given == nullptr) return nullptr;
    path_set steps;
    qorj_paths *compiled = nullptr;
    PyObject *result = nullptr;
    text_argument lines;
    text_list texts;
    batch read;
    bool is_lines = PyUnicode_Check(source) || PyObject_CheckBuffer(source);
    if (!read_paths(&PyTuple_GET_ITEM(given, 0), PyTuple_GET_SIZE(given), true, "paths", &steps) ||
        !compile_paths(steps, &compiled)) {
        goto done;
    }
    if (is_lines ? !read_text(source, "source", &lines) : !read_text_list(source, &texts)) goto done;
    threads = threads_for(threads, is_lines ? nullptr : &texts, lines);
    read.shares = new_array<share>(threads);
    if (read.shares == nullptr) {
        raise_out_of_memory();
        goto done;
    }
    read.count = threads;
    for (Py_ssize_t i = 0; i < threads; i++) {
        share &work = read.shares[i];
        work.compiled = compiled;
        work.path_count = static_cast<size_t>(steps.count);
        work.reading = strict ? QORJ_STANDARD : QORJ_LENIENT;
        work.stop_at_fault = stop_at_fault;
        work.found = new_array<qorj_value>(steps.count);
        if (work.found == nullptr) work.out_of_memory = true;
        if (!is_lines) {
            // Texts split evenly by number.
            work.texts = texts.texts + texts.count * i / threads;
            work.text_count = texts.count * (i + 1) / threads - texts.count * i / threads;
        }
    }
    if (is_lines) split_lines(lines.data, lines.len, read.shares, threads);
    run_shares(read.shares, threads);
    result = answer(given, read, fallback, is_lines ? nullptr : &texts, stop_at_fault);
done:
    qorj_paths_free(compiled);
    Py_DECREF(given);
    return result;
}
