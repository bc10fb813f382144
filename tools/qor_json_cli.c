/* SPDX-License-Identifier: MIT */
/* qor-json: the command-line host, over the public C API (qorj.h), in the
 * standard reading or, with --lenient, in the exports' one. One text per
 * file, or with --lines one text per line of any number of files, streamed
 * in bounded memory. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "arguments.h"
#include "line_reader.h"
#include "messages.h"
#include "operations.h"
#include "output.h"
#include "paths.h"
#include "platform.h"
#include "qorj.h"
#include "whole_text.h"

enum {
    INPUT_BLOCK = 1 << 20,
    OUTPUT_BLOCK = 1 << 18,
    MESSAGE_BLOCK = 1 << 16,
    VALUE_BLOCK = 1 << 16,
};

static void usage(FILE *to) {
    fprintf(to,
            "usage: qor-json [--lenient] [--lines] [-q] OP [KEY|INDEX] [FILE...]\n"
            "       qor-json [--lenient] [--lines] [-q] fields -p POINTER... [--csv|--json] [--header] [FILE...]\n"
            "       qor-json --version\n"
            "Reads one JSON text from each FILE, or from standard input when FILE is -\n"
            "or absent, and prints the answer. With several FILEs, answer N is line N,\n"
            "written as --lines writes it; a FILE that cannot be read gets an empty line.\n\n"
            "Operations:\n");
    list_operations(to);
    fprintf(to,
            "\nOptions go before or after OP, before the first FILE; -- ends them.\n"
            "  --lines          every line of every FILE is one text (LF ends a line, a CR\n"
            "                   before it is dropped); output line N answers input line N,\n"
            "                   a miss is an empty line, and get-string prints line feed,\n"
            "                   carriage return and backslash as \\n, \\r and \\\\\n"
            "  --lenient        read as the library's exports do: integers only, literals\n"
            "                   known by their first letter, \\u not decoded; get-number\n"
            "                   prints the integer, and every text gets an answer\n"
            "  --strict         the standard reading, the default (kept for scripts)\n"
            "  -q, --quiet      only the answers and the exit status: no word on a text\n"
            "                   that is not JSON, no notice, no hint\n"
            "  -p, --pointer POINTER\n"
            "                   a JSON Pointer in place of KEY: /user/name; /tags/0 is member\n"
            "                   \"0\" of an object, element 0 of an array; ~1 is / and ~0 is ~\n"
            "                   in a key; the empty pointer is the whole text\n"
            "  --csv            fields: CSV (RFC 4180) instead of tab-separated values\n"
            "  --json           fields: one JSON array per line\n"
            "  --header         fields: a first line naming the pointers\n\n"
            "Texts are read as standard JSON (RFC 8259): fractions, exponents and escapes\n"
            "such as \\u00e9 as JSON means them, get-number prints the number as written.\n"
            "A text that is not JSON gets an empty answer (validate: 0) and one line on\n"
            "stderr, FILE:LINE:COLUMN: reason (the column in bytes, <stdin> for standard\n"
            "input); with --lines, LINE is the line's number, and the run ends with one\n"
            "line counting such lines. With --lenient, when a text may read otherwise as\n"
            "standard JSON, the run ends with one line on stderr counting such texts.\n\n"
            "fields prints strings decoded and other values as compact JSON. TSV writes\n"
            "tab, LF, CR and backslash as \\t \\n \\r \\\\ (as jq's @tsv) and a miss as an\n"
            "empty field; CSV writes a miss as an empty field and an empty string as \"\";\n"
            "JSON writes a miss as null (use CSV where a miss must differ from null).\n\n"
            "Exit status: 0 when answered; 1 for an answer marked (exit 1), for a miss\n"
            "(--lenient: get, array-get and fields only), or for a text that is not JSON,\n"
            "without --lines only; 2 for a usage error, a FILE that cannot be read (the\n"
            "other files are still read), out of memory, or output that cannot be\n"
            "written. With several FILEs, the worst of their statuses.\n\n"
            "Environment: QOR_JSON_KERNEL names the engine's block kernel to use (one of\n"
            "those --version lists); a name that is not one the processor runs leaves\n"
            "the automatic choice, with one line on stderr saying so.\n\n"
            "Examples:\n"
            "  qor-json validate *.json\n"
            "  qor-json --lines validate events.ndjson 2> faults.txt\n"
            "  qor-json --lines get user_id events.ndjson > user_ids.txt\n"
            "  qor-json --lines get-number -p /request/latency_ms events.ndjson\n"
            "  qor-json --lines fields -p /id -p /user/name -p /tags/0 --header events.ndjson\n"
            "More: docs/command-line.md\n");
}

static void version(void) {
    printf(
        "qor-json %s\n"
        "reads standard JSON (RFC 8259) by default since 2.0.0; --lenient reads as the library's exports\n"
        "kernel %s (this build has %s)\n",
        qorj_version(), qorj_kernel(), qorj_kernels());
}

/* An input as messages name it, and as a fault's place names it. */
static const char *input_name(const char *path) { return strcmp(path, "-") == 0 ? "standard input" : path; }

static const char *fault_file(const char *path) { return strcmp(path, "-") == 0 ? "<stdin>" : path; }

/* A failed write to a closed pipe ends the run quietly: the reader has all
 * it wanted. */
static void complain_about_output(const struct output *out) {
    if (out->error != 0 && out->error != EPIPE) complain("standard output", strerror(out->error));
}

/* What one run holds: its question, how it reads, where answers go, and
 * the texts for its closing notice. */
struct run {
    struct question question;
    qorj_reader reader;
    struct output out;
    struct tally tally;
    int quiet; /* nothing said about the texts */
};

/* Answers one text; the reader's fault and flag are for this text alone. */
static enum verdict answer_one(struct run *run, const char *text, size_t len, enum layout layout) {
    run->reader.lenient_differs = 0;
    enum verdict verdict = answer(&run->question, text, len, &run->reader, layout, &run->out);
    int standard = run->reader.reading == QORJ_STANDARD;
    run->tally.texts++;
    if (standard ? verdict == NOT_JSON : run->reader.lenient_differs != 0) run->tally.flagged++;
    return verdict;
}

static int worse(int status, int other) { return status > other ? status : other; }

/* Writes the answers the output holds, and then what was said about them;
 * sets `stop` when the answers cannot go out. */
static void send_answers(struct run *run, int *stop) {
    int sent = output_flush(&run->out);
    fflush(stderr);
    if (sent) return;
    complain_about_output(&run->out);
    *stop = 1;
}

/* The fault of a text the standard reading refused, and the hints, unless
 * the run is quiet. */
static void say_about_text(const struct run *run, const char *path, const struct whole_text *whole,
                           enum verdict verdict) {
    if (run->quiet) return;
    const qorj_error *fault = &run->reader.error;
    int standard = run->reader.reading == QORJ_STANDARD;
    if (verdict == NOT_JSON) report_fault(fault_file(path), fault->line, fault->column, fault->message);
    hint_byte_order_mark(input_name(path), whole->data, whole->len);
    hint_more_values(input_name(path), whole->data, whole->len, standard ? fault : NULL);
}

/* Answers FILE as one text and gives its exit status. With several FILEs,
 * each answer is one line, as with --lines, so that line N answers FILE N,
 * and a FILE without an answer gets an empty one. Sets `stop` when the run
 * cannot go on: qorj ran out of memory, or the output failed. The answers
 * before go out first, either way. */
static int answer_text(struct run *run, const char *path, int several, int *stop) {
    const char *name = input_name(path);
    struct whole_text whole;
    if (!whole_text_open(&whole, path)) {
        complain(name, strerror(errno));
        if (several) output_byte(&run->out, '\n');
        send_answers(run, stop);
        return FAILURE_STATUS;
    }
    run->tally = (struct tally){0, 0};
    uint64_t start = output_mark(&run->out);
    enum verdict verdict = answer_one(run, whole.data, whole.len, several ? ONE_LINE : AS_RETURNED);
    if (verdict != OUT_OF_MEMORY && whole_text_intact(&whole)) say_about_text(run, path, &whole, verdict);
    int intact = whole_text_intact(&whole);
    whole_text_close(&whole);
    if (verdict == OUT_OF_MEMORY) {
        output_retract(&run->out, start, 0);
        output_flush(&run->out);
        complain(name, qorj_status_message(QORJ_OUT_OF_MEMORY));
        *stop = 1;
        return FAILURE_STATUS;
    }
    if (!intact) {
        output_retract(&run->out, start, several);
        complain(name, "the file shrank while it was read (truncated meanwhile): no answer");
        send_answers(run, stop);
        return FAILURE_STATUS;
    }
    send_answers(run, stop);
    if (*stop) return FAILURE_STATUS;
    if (!run->quiet && run->reader.reading == QORJ_LENIENT) report_tally(&run->tally, QORJ_LENIENT, 0, name);
    return verdict == ANSWERED ? 0 : 1;
}

/* Every FILE, each one text; the worst of their statuses. */
static int answer_texts(struct run *run, const char **paths, int path_count) {
    int status = 0, stop = 0;
    for (int i = 0; i < path_count && !stop; i++) {
        status = worse(status, answer_text(run, paths[i], path_count > 1, &stop));
    }
    return status;
}

/* Answers every line the reader gives; 0 when the run must stop: the output
 * failed, or qorj ran out of memory. The output goes out before each wait
 * for input, so a slow stream's answers are not held back; so does what was
 * said about its lines. */
static int answer_lines_of(struct run *run, const char *path, struct line_reader *reader) {
    uint64_t line_number = 0;
    do {
        struct line line;
        while (line_reader_next(reader, &line)) {
            line_number++;
            if (line_number == 1 && !run->quiet) hint_byte_order_mark(input_name(path), line.data, line.len);
            uint64_t start = output_mark(&run->out);
            enum verdict verdict = answer_one(run, line.data, line.len, ONE_LINE);
            if (verdict == OUT_OF_MEMORY) {
                /* The answers to the lines before stand; this one's does not. */
                output_retract(&run->out, start, 0);
                output_flush(&run->out);
                fprintf(stderr, "qor-json: %s: line %llu: %s\n", input_name(path), (unsigned long long)line_number,
                        qorj_status_message(QORJ_OUT_OF_MEMORY));
                return 0;
            }
            if (verdict == NOT_JSON && !run->quiet) {
                report_fault(fault_file(path), line_number, run->reader.error.column, run->reader.error.message);
            }
        }
        int sent = output_flush(&run->out);
        fflush(stderr);
        if (!sent) return 0;
    } while (line_reader_fill(reader));
    return 1;
}

static int answer_lines(struct run *run, const char **paths, int path_count) {
    struct line_reader reader;
    if (!line_reader_open(&reader, INPUT_BLOCK)) {
        complain("input buffer", strerror(ENOMEM));
        return FAILURE_STATUS;
    }
    int status = 0, stopped = 0;
    for (int i = 0; i < path_count && !stopped; i++) {
        int fd = open_input(paths[i]);
        if (fd < 0) {
            complain(input_name(paths[i]), strerror(errno));
            status = FAILURE_STATUS;
            continue;
        }
        line_reader_start(&reader, fd);
        stopped = !answer_lines_of(run, paths[i], &reader);
        close_input(fd);
        if (reader.error != 0) {
            complain(input_name(paths[i]), strerror(reader.error));
            status = FAILURE_STATUS;
        }
    }
    line_reader_close(&reader);
    if (stopped) {
        complain_about_output(&run->out);
        return FAILURE_STATUS;
    }
    if (!run->quiet) report_tally(&run->tally, run->reader.reading, is_validate(run->question.operation), NULL);
    return status;
}

static int answer_request(const struct request *request, struct run *run) {
    if (argument_of(request->operation) == POINTERS && request->header) {
        write_field_names(request->format, request->pointers, request->pointer_count, &run->out);
    }
    /* No FILE is standard input. */
    static const char *standard_input[] = {"-"};
    const char **files = request->file_count > 0 ? request->files : standard_input;
    int file_count = request->file_count > 0 ? request->file_count : 1;
    if (request->lines) return answer_lines(run, files, file_count);
    return answer_texts(run, files, file_count);
}

int main(int argc, char **argv) {
    prepare_standard_streams();
    /* Messages go out with the answers they are about, not one write each. */
    static char messages[MESSAGE_BLOCK];
    setvbuf(stderr, messages, _IOFBF, sizeof messages);
    struct request request;
    int ready = read_request(argc, argv, &request);
    if (ready && !request.quiet) report_kernel_choice();
    if (ready && request.help) usage(stdout);
    if (ready && request.version) version();
    if (!ready || request.help || request.version) {
        free_request(&request);
        return ready ? 0 : FAILURE_STATUS;
    }
    struct run run = {{request.operation, NULL, 0, NULL, request.format, {NULL, 0}},
                      {request.lenient ? QORJ_LENIENT : QORJ_STANDARD, {QORJ_NO_FAULT, "", 0, 0, 0}, 0},
                      {0},
                      {0, 0},
                      request.quiet};
    qorj_paths *paths = compile_paths(&request);
    int status = FAILURE_STATUS;
    if (paths != NULL) {
        run.question.paths = paths;
        run.question.path_count = qorj_paths_count(paths);
        run.question.values = malloc(sizeof *run.question.values * run.question.path_count);
        if (run.question.values == NULL || !value_buffer_open(&run.question.buffer, VALUE_BLOCK) ||
            !output_open(&run.out, STANDARD_OUTPUT, OUTPUT_BLOCK)) {
            complain("buffers", strerror(ENOMEM));
        } else {
            status = answer_request(&request, &run);
            output_close(&run.out);
        }
        value_buffer_close(&run.question.buffer);
        free(run.question.values);
        qorj_paths_free(paths);
    }
    free_request(&request);
    return status;
}
