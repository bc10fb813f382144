/* SPDX-License-Identifier: MIT */
/* qor-json: the command-line host. It uses only the public header and the
 * shared library, the way any host would. One text per run, or with --lines
 * one text per line of any number of files, streamed in bounded memory. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "line_reader.h"
#include "operations.h"
#include "output.h"
#include "platform.h"
#include "qor_json.h"

enum {
    INPUT_BLOCK = 1 << 20,
    OUTPUT_BLOCK = 1 << 18,
    FAILURE_STATUS = 2, /* usage errors, unreadable input, failed output */
};

static void usage(FILE *to) {
    fprintf(to,
            "usage: qor-json OP [KEY|INDEX] [FILE]\n"
            "       qor-json --lines OP [KEY|INDEX] [FILE...]\n"
            "       qor-json --version\n"
            "Reads one JSON text from FILE, or from standard input when FILE is - or\n"
            "absent, and prints the answer.\n"
            "With --lines (before or after OP), every line of every FILE is one text\n"
            "(LF ends a line, a CR before it is dropped) and output line N answers input\n"
            "line N; a miss is an empty line, and get-string prints line feed, carriage\n"
            "return and backslash as \\n, \\r and \\\\.\n\n");
    list_operations(to);
    fprintf(to,
            "\nExit status: 0 when answered; 1 for an answer marked (exit 1), without\n"
            "--lines only; 2 for a usage error, a FILE that cannot be read (with --lines\n"
            "the other files are still read) or output that cannot be written.\n\n"
            "Example: the user_id of every record of a JSON Lines file\n"
            "  qor-json --lines get user_id events.ndjson > user_ids.txt\n");
}

/* Every message is one line: what is at fault, then why. */
static void complain(const char *subject, const char *reason) {
    fprintf(stderr, "qor-json: %s: %s\n", subject, reason);
}

static int usage_error(const char *subject, const char *reason) {
    if (subject != NULL) fprintf(stderr, "qor-json: %s: %s (see qor-json --help)\n", subject, reason);
    else fprintf(stderr, "qor-json: %s (see qor-json --help)\n", reason);
    return FAILURE_STATUS;
}

static const char *input_name(const char *path) { return strcmp(path, "-") == 0 ? "standard input" : path; }

/* A failed write to a closed pipe ends the run quietly: the reader has all
 * it wanted. */
static void complain_about_output(const struct output *out) {
    if (out->error != 0 && out->error != EPIPE) complain("standard output", strerror(out->error));
}

static int parse_index(const char *s, int32_t *index) {
    char *end;
    errno = 0;
    long long value = strtoll(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return 0;
    *index = (int32_t)value;
    return 1;
}

/* The whole input, NUL bytes included, in a record of the host's own
 * (released with free); 0 with errno set when reading fails. */
static int read_all(int fd, rt_string *text) {
    size_t capacity = 65536, len = 0;
    char *bytes = malloc(capacity + 1);
    if (bytes == NULL) return errno = ENOMEM, 0;
    for (;;) {
        if (len == capacity) {
            char *grown = realloc(bytes, capacity * 2 + 1);
            if (grown == NULL) {
                free(bytes);
                return errno = ENOMEM, 0;
            }
            bytes = grown;
            capacity *= 2;
        }
        ptrdiff_t got = read_some(fd, bytes + len, capacity - len);
        if (got == 0) break;
        if (got < 0) {
            int read_error = errno;
            free(bytes);
            return errno = read_error, 0;
        }
        len += (size_t)got;
    }
    bytes[len] = '\0';
    text->data = bytes;
    text->len = text->cap = (int64_t)len;
    return 1;
}

static int answer_text(const struct question *question, const char *path, struct output *out) {
    int fd = open_input(path);
    rt_string text;
    int have_text = fd >= 0 && read_all(fd, &text);
    int read_error = errno;
    if (fd >= 0) close_input(fd);
    if (!have_text) {
        complain(input_name(path), strerror(read_error));
        return FAILURE_STATUS;
    }
    enum verdict verdict = answer(question, &text, AS_RETURNED, out);
    free(text.data);
    if (verdict == OUT_OF_MEMORY) {
        complain(input_name(path), qor_ffi_error_message());
        return FAILURE_STATUS;
    }
    if (!output_flush(out)) {
        complain_about_output(out);
        return FAILURE_STATUS;
    }
    return verdict == NO_OR_MISS ? 1 : 0;
}

/* Answers every line the reader gives; 0 when the run must stop: the output
 * failed, or the library ran out of memory. The output goes out before each
 * wait for input, so a slow stream's answers are not held back. */
static int answer_lines_of(const struct question *question, const char *path, struct line_reader *reader,
                           struct output *out) {
    long long line_number = 0;
    do {
        rt_string line;
        while (line_reader_next(reader, &line)) {
            line_number++;
            if (answer(question, &line, ONE_LINE, out) == OUT_OF_MEMORY) {
                fprintf(stderr, "qor-json: %s: line %lld: %s\n", input_name(path), line_number,
                        qor_ffi_error_message());
                return 0;
            }
        }
        if (!output_flush(out)) return 0;
    } while (line_reader_fill(reader));
    return 1;
}

static int answer_lines(const struct question *question, char **paths, int path_count, struct output *out) {
    static char *standard_input[] = {"-"};
    if (path_count == 0) {
        paths = standard_input;
        path_count = 1;
    }
    struct line_reader reader;
    if (!line_reader_open(&reader, INPUT_BLOCK)) {
        complain("input buffer", strerror(ENOMEM));
        return FAILURE_STATUS;
    }
    int status = 0;
    for (int i = 0; i < path_count; i++) {
        int fd = open_input(paths[i]);
        if (fd < 0) {
            complain(input_name(paths[i]), strerror(errno));
            status = FAILURE_STATUS;
            continue;
        }
        line_reader_start(&reader, fd);
        int go_on = answer_lines_of(question, paths[i], &reader, out);
        close_input(fd);
        if (reader.error != 0) {
            complain(input_name(paths[i]), strerror(reader.error));
            status = FAILURE_STATUS;
        }
        if (!go_on) {
            complain_about_output(out);
            status = FAILURE_STATUS;
            break;
        }
    }
    line_reader_close(&reader);
    return status;
}

static int is_lines_flag(const char *argument) { return strcmp(argument, "--lines") == 0; }

static int is_help_flag(const char *argument) { return !strcmp(argument, "--help") || !strcmp(argument, "-h"); }

int main(int argc, char **argv) {
    prepare_standard_streams();
    if (argc == 2 && !strcmp(argv[1], "--version")) {
        printf("qor-json %s\n", QOR_JSON_VERSION_STRING);
        return 0;
    }
    int next = 1;
    int lines = next < argc && is_lines_flag(argv[next]);
    if (lines) next++;
    if (next >= argc) return usage_error(NULL, "no OP given");
    const char *name = argv[next++];
    if (is_help_flag(name)) {
        usage(stdout);
        return 0;
    }
    struct question question = {find_operation(name), {NULL, 0, 0}, 0};
    if (question.operation == NULL) {
        int option = name[0] == '-' && name[1] != '\0';
        return usage_error(name, option ? "unknown option" : "unknown operation");
    }
    if (!lines && next < argc && is_lines_flag(argv[next])) {
        lines = 1;
        next++;
    }
    enum argument argument = argument_of(question.operation);
    if (argument != NONE) {
        if (next >= argc) return usage_error(name, argument == KEY ? "missing KEY" : "missing INDEX");
        const char *given = argv[next++];
        if (argument == KEY) {
            question.key.data = (char *)given;
            question.key.len = question.key.cap = (int64_t)strlen(given);
        } else if (!parse_index(given, &question.index)) {
            return usage_error(given, "INDEX is not a 32-bit integer");
        }
    }
    if (!lines && argc - next > 1) return usage_error(argv[next + 1], "one FILE only, unless --lines");

    struct output out;
    if (!output_open(&out, STANDARD_OUTPUT, OUTPUT_BLOCK)) {
        complain("output buffer", strerror(ENOMEM));
        return FAILURE_STATUS;
    }
    qor_ffi_begin();
    int status = lines ? answer_lines(&question, argv + next, argc - next, &out)
                       : answer_text(&question, next < argc ? argv[next] : "-", &out);
    qor_ffi_end();
    output_close(&out);
    return status;
}
