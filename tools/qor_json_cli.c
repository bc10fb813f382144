/* SPDX-License-Identifier: MIT */
/* qor-json: the command-line host. It links the engine and asks it through
 * the host entries (json/host.h), in the lenient reading of the exports or,
 * with --strict, the standard one. One text per file, or with --lines one
 * text per line of any number of files, streamed in bounded memory. */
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
#include "whole_text.h"

enum {
    INPUT_BLOCK = 1 << 20,
    OUTPUT_BLOCK = 1 << 18,
};

static void usage(FILE *to) {
    fprintf(to,
            "usage: qor-json [--strict] [--lines] OP [KEY|INDEX] [FILE...]\n"
            "       qor-json [--strict] [--lines] fields -p POINTER... [--csv|--json] [--header] [FILE...]\n"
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
            "  --strict         read standard JSON (RFC 8259): fractions, exponents and\n"
            "                   escapes such as \\u00e9 as JSON means them; get-number prints\n"
            "                   the number as written; a text that is not JSON gets an empty\n"
            "                   answer (validate: 0)\n"
            "  -p, --pointer POINTER\n"
            "                   a JSON Pointer in place of KEY: /user/name; /tags/0 is member\n"
            "                   \"0\" of an object, element 0 of an array; ~1 is / and ~0 is ~\n"
            "                   in a key; the empty pointer is the whole text\n"
            "  --csv            fields: CSV (RFC 4180) instead of tab-separated values\n"
            "  --json           fields: one JSON array per line\n"
            "  --header         fields: a first line naming the pointers\n\n"
            "Without --strict, texts are read under the lenient rules of the library:\n"
            "integers only, literals known by their first letter, \\u not decoded. When a\n"
            "text may read otherwise as standard JSON, the run ends with one line on\n"
            "stderr counting such texts; with --strict, that line counts texts that are\n"
            "not JSON.\n\n"
            "fields prints strings decoded and other values as compact JSON. TSV writes\n"
            "tab, LF, CR and backslash as \\t \\n \\r \\\\ (as jq's @tsv) and a miss as an\n"
            "empty field; CSV writes a miss as an empty field and an empty string as \"\";\n"
            "JSON writes a miss as null (use CSV where a miss must differ from null).\n\n"
            "Exit status: 0 when answered; 1 for an answer marked (exit 1), for a miss\n"
            "under --strict, or for a text that is not JSON, without --lines only; 2 for a\n"
            "usage error, a FILE that cannot be read (the other files are still read),\n"
            "out of memory, or output that cannot be written. With several FILEs, the\n"
            "worst of their statuses.\n\n"
            "Examples:\n"
            "  qor-json --strict validate *.json\n"
            "  qor-json --lines get user_id events.ndjson > user_ids.txt\n"
            "  qor-json --strict --lines get-number -p /request/latency_ms events.ndjson\n"
            "  qor-json --lines fields -p /id -p /user/name -p /tags/0 --header events.ndjson\n"
            "More: docs/command-line.md\n");
}

static const char *input_name(const char *path) { return strcmp(path, "-") == 0 ? "standard input" : path; }

/* A failed write to a closed pipe ends the run quietly: the reader has all
 * it wanted. */
static void complain_about_output(const struct output *out) {
    if (out->error != 0 && out->error != EPIPE) complain("standard output", strerror(out->error));
}

/* What one run holds: its question, how it reads, where answers go, and
 * the texts for its closing notice. */
struct run {
    struct question question;
    struct json_reader reader;
    struct output out;
    struct tally tally;
    int tallied; /* not validate under --strict: its answers say it already */
};

/* Answers one text; the engine's flag is for this text alone. */
static enum verdict answer_one(struct run *run, const rt_string *text, enum layout layout) {
    run->reader.read_otherwise = 0;
    enum verdict verdict = answer(&run->question, text, &run->reader, layout, &run->out);
    int flagged = run->reader.reading == JSON_STANDARD ? verdict == NOT_JSON : run->reader.read_otherwise != 0;
    run->tally.texts++;
    if (flagged && run->tallied) run->tally.flagged++;
    return verdict;
}

static int worse(int status, int other) { return status > other ? status : other; }

/* Writes the answers the output holds; sets `stop` when it cannot. */
static void send_answers(struct run *run, int *stop) {
    if (output_flush(&run->out)) return;
    complain_about_output(&run->out);
    *stop = 1;
}

/* Answers FILE as one text and gives its exit status. With several FILEs,
 * each answer is one line, as with --lines, so that line N answers FILE N,
 * and a FILE without an answer gets an empty one. Sets `stop` when the run
 * cannot go on: the engine ran out of memory, or the output failed. The
 * answers before go out first, either way. */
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
    enum verdict verdict = answer_one(run, &whole.text, several ? ONE_LINE : AS_RETURNED);
    if (verdict != OUT_OF_MEMORY && whole_text_intact(&whole)) {
        hint_byte_order_mark(name, &whole.text);
        hint_more_values(name, &whole.text);
    }
    int intact = whole_text_intact(&whole);
    whole_text_close(&whole);
    if (verdict == OUT_OF_MEMORY) {
        output_retract(&run->out, start, 0);
        output_flush(&run->out);
        complain(name, qor_ffi_error_message());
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
    report_tally(&run->tally, run->reader.reading, !run->tallied, name);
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
 * failed, or the engine ran out of memory. The output goes out before each
 * wait for input, so a slow stream's answers are not held back. */
static int answer_lines_of(struct run *run, const char *path, struct line_reader *reader) {
    long long line_number = 0;
    do {
        rt_string line;
        while (line_reader_next(reader, &line)) {
            line_number++;
            if (line_number == 1) hint_byte_order_mark(input_name(path), &line);
            uint64_t start = output_mark(&run->out);
            if (answer_one(run, &line, ONE_LINE) == OUT_OF_MEMORY) {
                /* The answers to the lines before stand; this one's does not. */
                output_retract(&run->out, start, 0);
                output_flush(&run->out);
                fprintf(stderr, "qor-json: %s: line %lld: %s\n", input_name(path), line_number,
                        qor_ffi_error_message());
                return 0;
            }
        }
        if (!output_flush(&run->out)) return 0;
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
    report_tally(&run->tally, run->reader.reading, !run->tallied, NULL);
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
    struct request request;
    int ready = read_request(argc, argv, &request);
    if (ready && request.help) usage(stdout);
    if (ready && request.version) printf("qor-json %s\n", QOR_JSON_VERSION_STRING);
    if (!ready || request.help || request.version) {
        free_request(&request);
        return ready ? 0 : FAILURE_STATUS;
    }
    struct run run = {{request.operation, NULL, 0, NULL, request.format},
                      {request.strict ? JSON_STANDARD : JSON_LENIENT, 0},
                      {0},
                      {0, 0},
                      !(request.strict && is_validate(request.operation))};
    struct json_paths *paths = compile_paths(&request, &run.question.path_count);
    int status = FAILURE_STATUS;
    if (paths != NULL) {
        run.question.paths = paths;
        run.question.found = malloc(sizeof *run.question.found * (size_t)run.question.path_count);
        if (run.question.found == NULL || !output_open(&run.out, STANDARD_OUTPUT, OUTPUT_BLOCK)) {
            complain("buffers", strerror(ENOMEM));
        } else {
            qor_ffi_begin();
            status = answer_request(&request, &run);
            qor_ffi_end();
            output_close(&run.out);
        }
        free(run.question.found);
        json_paths_free(paths);
    }
    free_request(&request);
    return status;
}
