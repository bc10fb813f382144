/* SPDX-License-Identifier: MIT */
#include "arguments.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "messages.h"

/* "-" is standard input and "-5" a negative INDEX: neither is an option. */
static int is_option(const char *argument) {
    if (argument[0] != '-' || argument[1] == '\0') return 0;
    /* Skips the digits after the dash. "-12" reaches the end and is an operand; "-1x" stops at the
       x and is an option. "--" stops at its second dash and so counts as an option, which
       read_request relies on to notice it. */
    const char *digit = argument + 1;
    while (*digit >= '0' && *digit <= '9') digit++;
    return *digit != '\0';
}

static int parse_index(const char *s, int32_t *index) {
    char *end;
    /* strtoll sets errno on overflow but does not clear it on success, so an older error would
       otherwise be taken for this call's. */
    errno = 0;
    long long value = strtoll(s, &end, 10);
    /* Refuses text with no digits, trailing characters such as "3x", and overflow of long long.
       The explicit range then refuses 2147483648, which long long can hold but int32_t cannot.
       *index is left alone on failure. */
    if (end == s || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return 0;
    *index = (int32_t)value;
    return 1;
}

/* Sets a flag that may be given once; 0 after the usage error. */
static int set_once(int *flag, const char *option) {
    /* The comma drops usage_error's own result and makes the return value 0. */
    if (*flag) return usage_error(option, "given twice"), 0;
    *flag = 1;
    return 1;
}

static int set_format(struct request *r, int *format_given, enum field_format format, const char *option) {
    /* A separate flag is needed because r->format already holds the TSV default. Repeating the
       same format is refused as well. */
    if (*format_given) return usage_error(option, "one output format only: --csv or --json"), 0;
    *format_given = 1;
    r->format = format;
    return 1;
}

/* The option at argv[*i], with its POINTER when it takes one (*i moves past
 * it); 0 after the usage error. */
static int read_option(int argc, char **argv, int *i, struct request *r, int *format_given) {
    const char *option = argv[*i];
    if (!strcmp(option, "--lines")) return set_once(&r->lines, option);
    if (!strcmp(option, "--strict")) return set_once(&r->strict, option);
    if (!strcmp(option, "--lenient")) return set_once(&r->lenient, option);
    if (!strcmp(option, "-q") || !strcmp(option, "--quiet")) return set_once(&r->quiet, option);
    if (!strcmp(option, "--header")) return set_once(&r->header, option);
    if (!strcmp(option, "--csv")) return set_format(r, format_given, FIELDS_CSV, option);
    if (!strcmp(option, "--json")) return set_format(r, format_given, FIELDS_JSON, option);
    /* The assignment yields 1, which is also the success result, so help may be repeated without
       error. */
    if (!strcmp(option, "--help") || !strcmp(option, "-h")) return r->help = 1;
    if (!strcmp(option, "--version")) return r->version = 1;
    if (!strcmp(option, "-p") || !strcmp(option, "--pointer")) {
        /* Whatever follows is taken as the POINTER, even if it looks like an option. Moving *i
           keeps the caller's loop from reading it a second time. */
        if (*i + 1 >= argc) return usage_error(option, "missing POINTER"), 0;
        *i += 1;
        r->pointers[r->pointer_count++] = argv[*i];
        return 1;
    }
    if (!strncmp(option, "--pointer=", 10)) {
        /* Skips the 10 characters of "--pointer=" and borrows the rest of the same argv string.
           Nothing after the equals sign gives the empty pointer. */
        r->pointers[r->pointer_count++] = option + 10;
        return 1;
    }
    return usage_error(option, "unknown option"), 0;
}

/* OP, then its KEY or INDEX unless -p stands for it, then the FILEs; gives
 * how many operands come before the first FILE, or 0 after the usage error. */
static int read_operands(const char **operands, int count, struct request *r, int *argument_taken) {
    /* Needs at least one operand, and must run after all options are read, since pointer_count
       decides whether the next operand is a KEY or a FILE. */
    r->operation = find_operation(operands[0]);
    if (r->operation == NULL) return usage_error(operands[0], "unknown operation"), 0;
    int next = 1;
    enum argument argument = argument_of(r->operation);
    if (next < count && r->pointer_count == 0 && (argument == KEY || argument == INDEX)) {
        *argument_taken = 1;
        const char *given = operands[next++];
        if (argument == KEY) r->key = given;
        else if (!parse_index(given, &r->index)) return usage_error(given, "INDEX is not a 32-bit integer"), 0;
    }
    for (; next < count; next++) r->files[r->file_count++] = operands[next];
    /* For `OP KEY a.json` this is 3 - 1 = 2; for `OP -p /x a.json` it is 2 - 1 = 1. OP itself is
       always counted, so 0 is left free to mean failure. */
    return count - r->file_count;
}

/* What the operation asks of KEY, INDEX, -p and the output flags. */
static int check_arguments(struct request *r, int argument_taken, int format_given) {
    const char *name = name_of(r->operation);
    enum argument argument = argument_of(r->operation);
    char reason[96];
    if (r->pointer_count > 0 && argument != KEY && argument != POINTERS) {
        snprintf(reason, sizeof reason, "%s takes no POINTER", name);
        return usage_error(r->pointers[0], reason), 0;
    }
    if (argument == POINTERS && r->pointer_count == 0) return usage_error(name, "missing -p POINTER"), 0;
    if (argument == KEY && !argument_taken && r->pointer_count == 0) {
        return usage_error(name, "missing KEY (or -p POINTER)"), 0;
    }
    if (argument == INDEX && !argument_taken) return usage_error(name, "missing INDEX"), 0;
    if (argument == KEY && r->pointer_count > 0 && argument_taken) {
        return usage_error(r->key, "a KEY and -p POINTER both given: -p takes the place of KEY"), 0;
    }
    if (argument == KEY && r->pointer_count > 1) {
        snprintf(reason, sizeof reason, "%s takes one POINTER (fields takes several)", name);
        return usage_error(r->pointers[1], reason), 0;
    }
    if (r->strict && r->lenient) return usage_error("--lenient", "one reading only, and --strict is given"), 0;
    if (argument != POINTERS && (format_given || r->header)) {
        /* Names an option the user really typed. Without --header, format_given must be set here,
           so the format can only be CSV or JSON. */
        const char *option = r->header ? "--header" : r->format == FIELDS_CSV ? "--csv" : "--json";
        return usage_error(option, "for fields only"), 0;
    }
    return 1;
}

/* Works in three passes: the loop separates options from operands, read_operands gives the
   operands their roles, and check_arguments tests the combination. A failure in one skips the
   rest. */
int read_request(int argc, char **argv, struct request *r) {
    memset(r, 0, sizeof *r);
    r->format = FIELDS_TSV;
    /* No list takes more than one entry per argument, so argc slots are enough for each and the
       later appends need no bounds check. */
    r->pointers = malloc(sizeof *r->pointers * (size_t)argc);
    r->files = malloc(sizeof *r->files * (size_t)argc);
    const char **operands = malloc(sizeof *operands * (size_t)argc);
    if (r->pointers == NULL || r->files == NULL || operands == NULL) {
        /* Only the scratch list is freed here. The lists in `r` stay there for free_request, also
           when this function returns 0. */
        free(operands);
        return complain("arguments", strerror(ENOMEM)), 0;
    }
    /* Options first, wherever they stand; which operand is the first FILE
     * is known once OP is. */
    int operand_count = 0, options_ended = 0, format_given = 0, argument_taken = 0;
    /* Starting below zero means a command line without options can never seem to have one after a
       FILE. */
    int last_option_at = -1;           /* operands before the last option */
    const char *last_option = NULL;
    int ok = 1;
    for (int i = 1; i < argc && ok; i++) {
        const char *argument = argv[i];
        if (options_ended || !is_option(argument)) {
            operands[operand_count++] = argument;
            continue;
        }
        last_option = argument;
        /* With `OP KEY a.json --csv` this becomes 3, more than the 2 operands before the first
           FILE, and is refused below. With `OP KEY --lines a.json` it is 2 and passes. */
        last_option_at = operand_count;
        if (!strcmp(argument, "--")) options_ended = 1;
        else ok = read_option(argc, argv, &i, r, &format_given);
    }
    if (ok && r->version && argc != 2) {
        ok = 0;
        /* Blames the first argument that is not the leading --version. argv[2] exists, because
           --version was seen and argc is not 2. */
        usage_error(strcmp(argv[1], "--version") ? argv[1] : argv[2], "--version takes no other argument");
    }
    /* Help and version need no OP, so operands given beside --help are not looked at. */
    if (ok && !r->help && !r->version) {
        if (operand_count == 0) {
            ok = 0;
            usage_error(NULL, "no OP given");
        } else {
            int before_files = read_operands(operands, operand_count, r, &argument_taken);
            ok = before_files > 0;
            if (ok && r->file_count > 0 && last_option_at > before_files) {
                char reason[160];
                snprintf(reason, sizeof reason, "an option after FILE %.80s: options go before FILE (-- ends them)",
                         r->files[0]);
                ok = 0;
                usage_error(last_option, reason);
            }
            if (ok) ok = check_arguments(r, argument_taken, format_given);
        }
    }
    /* Frees the array only. r->key and r->files hold the argv strings themselves, so they stay
       good. */
    free(operands);
    return ok;
}

void free_request(struct request *r) {
    free(r->pointers);
    free(r->files);
}
