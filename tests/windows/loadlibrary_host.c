/* SPDX-License-Identifier: MIT */
/* loadlibrary_host: uses qor_json.dll the way a foreign host does, through
 * LoadLibraryA and GetProcAddress only, with no import library. It calls
 * every export from two threads, one that was already running when the
 * library was loaded and one started after, checks each answer, and releases
 * every record it gets with qor_ffi_free_string.
 *
 * usage: loadlibrary_host PATH\TO\qor_json.dll */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Nothing here links against the library: the header only lends its types. */
#define QOR_API
#include "qor_json.h"

/* One pointer for each export. __typeof__ takes the type from the header's declaration without
   evaluating the name, so no reference to the function is left for the linker to resolve, and a
   changed signature in the header carries over to the calls here. */
struct api {
    __typeof__(qor_ffi_cstr_to_string) *cstr_to_string;
    __typeof__(qor_ffi_string_data) *string_data;
    __typeof__(qor_ffi_string_len) *string_len;
    __typeof__(qor_ffi_free_string) *free_string;
    __typeof__(qor_ffi_begin) *begin;
    __typeof__(qor_ffi_end) *end;
    __typeof__(qor_ffi_has_error) *has_error;
    __typeof__(qor_ffi_error_message) *error_message;
    __typeof__(qor_json_validate) *validate;
    __typeof__(qor_json_stringify) *stringify;
    __typeof__(qor_json_type) *type;
    __typeof__(qor_json_count) *count;
    __typeof__(qor_json_array_len) *array_len;
    __typeof__(qor_json_object_len) *object_len;
    __typeof__(qor_json_has_key) *has_key;
    __typeof__(qor_json_get_number) *get_number;
    __typeof__(qor_json_get_bool) *get_bool;
    __typeof__(qor_json_get) *get;
    __typeof__(qor_json_get_string) *get_string;
    __typeof__(qor_json_array_get) *array_get;
};

/* Filled by resolve in the main thread before the early worker is let go and before the late one
   is created. From then on it is only read, so the threads share it without a lock. */
static struct api qor;

/* One thread's results. */
struct tally {
    /* Each tally is written by its own thread alone. The main thread reads a worker's tally only
       after that worker has signalled finished, so the counts need no atomics. */
    const char *thread;
    int passed;
    int failed;
    const char *message_pointer; /* what qor_ffi_error_message gave this thread */
};

/* A failed check is counted and printed but stops nothing, so one run reports every wrong answer.
   The final exit code comes from the counts. */
static void check(struct tally *t, int ok, const char *what) {
    if (ok) {
        t->passed++;
        return;
    }
    t->failed++;
    fprintf(stderr, "[%s] FAILED: %s\n", t->thread, what);
}

/* Compares a returned record with the expected text, then releases it. */
static void check_record(struct tally *t, rt_string *got, const char *want, const char *what) {
    size_t n = strlen(want);
    /* The null test comes first and guards the rest. cap must equal len, so a record with spare
       room fails, and n + 1 bytes are compared to take in the closing NUL: for "true" that is five
       bytes. */
    int ok = got != NULL && qor.string_len(got) == (int64_t)n && got->cap == got->len &&
             memcmp(qor.string_data(got), want, n + 1) == 0;
    if (!ok && got != NULL)
        fprintf(stderr, "[%s] %s: got \"%s\" (len %lld), want \"%s\"\n", t->thread, what,
                qor.string_data(got), (long long)qor.string_len(got), want);
    check(t, ok, what);
    /* Released whatever the outcome, so callers must not touch the record afterwards. A null
       result gets here too and relies on free_string accepting NULL. */
    qor.free_string(got);
}

/* Prints both numbers on a mismatch, which check cannot do; check then counts the result and
   prints the label. */
static void check_number(struct tally *t, int64_t got, int64_t want, const char *what) {
    if (got != want)
        fprintf(stderr, "[%s] %s: got %lld, want %lld\n", t->thread, what, (long long)got,
                (long long)want);
    check(t, got == want, what);
}

/* The operation selects the export to call and also which expected field of the case counts:
   record for those that return text, number for the others. A new operation needs a branch in
   run_case. */
enum op {
    VALIDATE, STRINGIFY, TYPE, COUNT, ARRAY_LEN, OBJECT_LEN,
    HAS_KEY, GET_NUMBER, GET_BOOL, GET, GET_STRING, ARRAY_GET,
};

struct json_case {
    const char *what;
    enum op op;
    const char *text;
    const char *key;     /* keyed operations */
    int32_t index;       /* ARRAY_GET */
    const char *record;  /* expected text, for operations that return a record */
    int64_t number;      /* expected integer, for the others */
};

/* The text has spaces and a newline for stringify to drop, escapes for get_string to decode, and
   the key id twice: a lookup finds the first, 7, while object_len counts both and gives 7 members. */
static const char ORDER[] =
    "{ \"id\": 7, \"name\": \"a\\\"b\\\\c\\td\", \"paid\": true, \"open\": false,\n"
    "  \"items\": [1, \"x\", null, {\"k\": []}], \"delta\": -42, \"id\": 8 }";
static const char LIST[] = "[10, [2, 3], \"z\", true]";

/* Counts go one level deep and include keys: ORDER gives 1 + 7 keys + 7 values = 15, and LIST
   gives 1 + 4 = 5, with [2, 3] as one item. A wrong kind answers -1 for the lengths and get_bool,
   but 0 for get_number and empty text for get and get_string. */
static const struct json_case cases[] = {
    {"validate object", VALIDATE, ORDER, NULL, 0, NULL, 1},
    {"validate empty text", VALIDATE, "", NULL, 0, NULL, 0},
    {"validate two values", VALIDATE, "1 2", NULL, 0, NULL, 0},
    {"stringify object", STRINGIFY, ORDER, NULL, 0,
     "{\"id\":7,\"name\":\"a\\\"b\\\\c\\td\",\"paid\":true,\"open\":false,"
     "\"items\":[1,\"x\",null,{\"k\":[]}],\"delta\":-42,\"id\":8}", 0},
    {"stringify array", STRINGIFY, LIST, NULL, 0, "[10,[2,3],\"z\",true]", 0},
    {"type object", TYPE, ORDER, NULL, 0, "object", 0},
    {"type array", TYPE, LIST, NULL, 0, "array", 0},
    {"type number", TYPE, " -3 ", NULL, 0, "number", 0},
    {"count object", COUNT, ORDER, NULL, 0, NULL, 15},
    {"count array", COUNT, LIST, NULL, 0, NULL, 5},
    {"count scalar", COUNT, "\"s\"", NULL, 0, NULL, 1},
    {"array_len array", ARRAY_LEN, LIST, NULL, 0, NULL, 4},
    {"array_len object", ARRAY_LEN, ORDER, NULL, 0, NULL, -1},
    {"object_len object", OBJECT_LEN, ORDER, NULL, 0, NULL, 7},
    {"object_len array", OBJECT_LEN, LIST, NULL, 0, NULL, -1},
    {"has_key present", HAS_KEY, ORDER, "items", 0, NULL, 1},
    {"has_key absent", HAS_KEY, ORDER, "item", 0, NULL, 0},
    {"get_number first of duplicates", GET_NUMBER, ORDER, "id", 0, NULL, 7},
    {"get_number negative", GET_NUMBER, ORDER, "delta", 0, NULL, -42},
    {"get_number not a number", GET_NUMBER, ORDER, "name", 0, NULL, 0},
    {"get_bool true", GET_BOOL, ORDER, "paid", 0, NULL, 1},
    {"get_bool false", GET_BOOL, ORDER, "open", 0, NULL, 0},
    {"get_bool not a bool", GET_BOOL, ORDER, "id", 0, NULL, -1},
    {"get nested array", GET, ORDER, "items", 0, "[1,\"x\",null,{\"k\":[]}]", 0},
    {"get missing", GET, ORDER, "nope", 0, "", 0},
    {"get_string decodes", GET_STRING, ORDER, "name", 0, "a\"b\\c\td", 0},
    {"get_string of a number", GET_STRING, ORDER, "id", 0, "", 0},
    {"array_get nested", ARRAY_GET, LIST, NULL, 1, "[2,3]", 0},
    {"array_get last", ARRAY_GET, LIST, NULL, 3, "true", 0},
    {"array_get out of range", ARRAY_GET, LIST, NULL, 4, "", 0},
    {"array_get negative", ARRAY_GET, LIST, NULL, -1, "", 0},
};

/* An enum constant is an int, so the loops can compare it with an int index without mixing signed
   and unsigned. */
enum { CASE_COUNT = sizeof cases / sizeof cases[0] };

/* Makes new input records for each call and releases them at the end, so threads that run the same
   case share only the constant table and never a record. */
static void run_case(struct tally *t, const struct json_case *c) {
    rt_string *text = qor.cstr_to_string(c->text);
    /* Cases without a key leave this NULL; it is passed only to the keyed operations, and
       releasing it below is then a call on NULL. */
    rt_string *key = c->key != NULL ? qor.cstr_to_string(c->key) : NULL;
    switch (c->op) {
    case VALIDATE: check_number(t, qor.validate(text), c->number, c->what); break;
    case STRINGIFY: check_record(t, qor.stringify(text), c->record, c->what); break;
    case TYPE: check_record(t, qor.type(text), c->record, c->what); break;
    case COUNT: check_number(t, qor.count(text), c->number, c->what); break;
    case ARRAY_LEN: check_number(t, qor.array_len(text), c->number, c->what); break;
    case OBJECT_LEN: check_number(t, qor.object_len(text), c->number, c->what); break;
    case HAS_KEY: check_number(t, qor.has_key(text, key), c->number, c->what); break;
    case GET_NUMBER: check_number(t, qor.get_number(text, key), c->number, c->what); break;
    case GET_BOOL: check_number(t, qor.get_bool(text, key), c->number, c->what); break;
    case GET: check_record(t, qor.get(text, key), c->record, c->what); break;
    case GET_STRING: check_record(t, qor.get_string(text, key), c->record, c->what); break;
    case ARRAY_GET: check_record(t, qor.array_get(text, c->index), c->record, c->what); break;
    }
    /* The inputs are untouched by the call and still ours to release. */
    check(t, strcmp(qor.string_data(text), c->text) == 0, "input record unchanged");
    qor.free_string(key);
    qor.free_string(text);
}

static void check_handles(struct tally *t) {
    /* Four characters but five bytes, as the last one takes two in UTF-8; a length in characters
       would give 4. */
    rt_string *s = qor.cstr_to_string("caf\xc3\xa9");
    check(t, s != NULL && qor.string_len(s) == 5 && s->cap == 5, "cstr_to_string counts bytes");
    check(t, strcmp(qor.string_data(s), "caf\xc3\xa9") == 0, "string_data gives the bytes back");
    qor.free_string(s);

    /* Even for NULL the caller gets a record of its own, which has to be released like any other. */
    rt_string *none = qor.cstr_to_string(NULL);
    check(t, none != NULL && none->len == 0 && none->data != NULL && none->data[0] == '\0',
          "cstr_to_string(NULL) is a new empty record");
    qor.free_string(none);

    /* This text belongs to the library and is not released here, unlike the records. */
    const char *empty = qor.string_data(NULL);
    check(t, empty != NULL && empty[0] == '\0', "string_data(NULL) is the empty text");
    check_number(t, qor.string_len(NULL), 0, "string_len(NULL)");
    /* It lives on this stack, so it must never reach free_string. Its length is reported as
       stored, 3, although its data reads as empty text. */
    rt_string hollow = {NULL, 3, 3}; /* assembled here, only read by the library */
    check(t, qor.string_data(&hollow)[0] == '\0', "string_data of a record without data");
    check_number(t, qor.string_len(&hollow), 3, "string_len keeps the stored length");
    qor.free_string(NULL);
}

/* A fresh thread's block is zero; the guard only ever clears it here. */
static void check_guard(struct tally *t) {
    /* Asked before begin, so this is the state the thread starts with. In the early thread that
       state was set up by the load, in the late one by the start of the thread. */
    const char *message = qor.error_message();
    check(t, qor.has_error() == 0, "no error before the first guarded call");
    check(t, message != NULL && message[0] == '\0', "empty message before the first guarded call");
    check(t, qor.error_message() == message, "same message buffer on every call");
    /* Kept for main, which compares the addresses of all three threads. */
    t->message_pointer = message;

    /* begin is called twice and end twice further down, so a repeated call has to be harmless and
       leave no error behind. The cases run in between. */
    check_number(t, qor.begin(), 0, "begin returns 0");
    check_number(t, qor.begin(), 0, "begin again returns 0");
    for (int i = 0; i < CASE_COUNT; i++) run_case(t, &cases[i]);
    check_handles(t);
    qor.end();
    qor.end();
    check(t, qor.has_error() == 0, "no error after a guarded call");
    check(t, qor.error_message()[0] == '\0', "empty message after a guarded call");
}

/* Enough rounds that the two threads overlap in the library. */
enum { ROUNDS = 200 };

/* The events belong to main, which creates and closes them. release is one event shared by both
   workers, while each has a finished of its own. */
struct worker {
    struct tally tally;
    HANDLE start;    /* signalled once the library is loaded; NULL = go at once */
    HANDLE finished; /* signalled by the worker when its checks are done */
    HANDLE release;  /* the worker waits for it before it ends */
};

/* Workers stay alive until both are finished, so that their message buffers
 * are live at the same time when main compares them. */
static DWORD WINAPI work(LPVOID argument) {
    struct worker *w = argument;
    /* The early worker stops here until qor is filled in; going on sooner would call through null
       pointers. */
    if (w->start != NULL) WaitForSingleObject(w->start, INFINITE);
    check_guard(&w->tally);
    /* These rounds run after the guard has ended, so the calls must give the same answers without
       it. With the pass inside check_guard each worker runs every case 201 times. */
    for (int round = 0; round < ROUNDS; round++)
        for (int i = 0; i < CASE_COUNT; i++) run_case(&w->tally, &cases[i]);
    /* Signalled before the wait: main sets release only after both workers have finished, so the
       other order would leave all of them waiting for ever. */
    SetEvent(w->finished);
    WaitForSingleObject(w->release, INFINITE);
    return 0;
}

/* A missing name is counted and printed rather than ending the search, so one run lists them all.
   The NULL it returns is stored in qor, which is why nothing may be called until the count is
   known to be 0. */
static FARPROC symbol(HMODULE library, const char *name, int *missing) {
    FARPROC f = GetProcAddress(library, name);
    if (f == NULL) {
        fprintf(stderr, "FAILED: export %s not found\n", name);
        (*missing)++;
    }
    return f;
}

/* Resolves the twenty exports; the number of names that were missing. */
static int resolve(HMODULE lib) {
    /* GetProcAddress gives one generic function pointer type, so each result is cast to the type
       of its own field. The compiler cannot check that name and field belong together; a wrong
       pairing would show only in the answers. */
    int missing = 0;
    qor.cstr_to_string = (__typeof__(qor.cstr_to_string))symbol(lib, "qor_ffi_cstr_to_string", &missing);
    qor.string_data = (__typeof__(qor.string_data))symbol(lib, "qor_ffi_string_data", &missing);
    qor.string_len = (__typeof__(qor.string_len))symbol(lib, "qor_ffi_string_len", &missing);
    qor.free_string = (__typeof__(qor.free_string))symbol(lib, "qor_ffi_free_string", &missing);
    qor.begin = (__typeof__(qor.begin))symbol(lib, "qor_ffi_begin", &missing);
    qor.end = (__typeof__(qor.end))symbol(lib, "qor_ffi_end", &missing);
    qor.has_error = (__typeof__(qor.has_error))symbol(lib, "qor_ffi_has_error", &missing);
    qor.error_message = (__typeof__(qor.error_message))symbol(lib, "qor_ffi_error_message", &missing);
    qor.validate = (__typeof__(qor.validate))symbol(lib, "qor_json_validate", &missing);
    qor.stringify = (__typeof__(qor.stringify))symbol(lib, "qor_json_stringify", &missing);
    qor.type = (__typeof__(qor.type))symbol(lib, "qor_json_type", &missing);
    qor.count = (__typeof__(qor.count))symbol(lib, "qor_json_count", &missing);
    qor.array_len = (__typeof__(qor.array_len))symbol(lib, "qor_json_array_len", &missing);
    qor.object_len = (__typeof__(qor.object_len))symbol(lib, "qor_json_object_len", &missing);
    qor.has_key = (__typeof__(qor.has_key))symbol(lib, "qor_json_has_key", &missing);
    qor.get_number = (__typeof__(qor.get_number))symbol(lib, "qor_json_get_number", &missing);
    qor.get_bool = (__typeof__(qor.get_bool))symbol(lib, "qor_json_get_bool", &missing);
    qor.get = (__typeof__(qor.get))symbol(lib, "qor_json_get", &missing);
    qor.get_string = (__typeof__(qor.get_string))symbol(lib, "qor_json_get_string", &missing);
    qor.array_get = (__typeof__(qor.array_get))symbol(lib, "qor_json_array_get", &missing);
    return missing;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: loadlibrary_host PATH\\TO\\qor_json.dll\n");
        return 2;
    }
    /* Manual-reset, first unsignalled. release has two threads waiting on it, and an auto-reset
       event would let only one of them go. */
    HANDLE loaded = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, NULL);
    struct worker early = {{"early thread", 0, 0, NULL}, loaded, CreateEventA(NULL, TRUE, FALSE, NULL), release};
    struct worker late = {{"late thread", 0, 0, NULL}, NULL, CreateEventA(NULL, TRUE, FALSE, NULL), release};
    /* This must come before the first thread: a NULL start means go at once, so a failed loaded
       event would send the early worker through the empty table. */
    if (loaded == NULL || release == NULL || early.finished == NULL || late.finished == NULL) {
        fprintf(stderr, "FAILED: cannot make events\n");
        return 1;
    }
    /* The early thread runs before the library is loaded, so its block of
     * the library's thread-local storage is made by the load itself. */
    HANDLE early_thread = CreateThread(NULL, 0, work, &early, 0, NULL);
    if (early_thread == NULL) {
        fprintf(stderr, "FAILED: cannot start the early thread\n");
        return 1;
    }

    /* On a failure from here on, returning from main ends the process, and with it the early
       worker that is still waiting. */
    HMODULE lib = LoadLibraryA(argv[1]);
    if (lib == NULL) {
        fprintf(stderr, "FAILED: LoadLibraryA(%s): error %lu\n", argv[1], GetLastError());
        return 1;
    }
    int failed = resolve(lib);
    /* Internal functions stay internal. */
    if (GetProcAddress(lib, "rt_alloc") != NULL || GetProcAddress(lib, "thread_state") != NULL) {
        fprintf(stderr, "FAILED: an internal function is exported\n");
        failed++;
    }
    /* Leaves before loaded is set, so no worker can call through a name that was not found. */
    if (failed > 0) return 1;

    /* Lets the early worker go; the late one needs no event, as it is created only now that the
       table is complete. */
    SetEvent(loaded);
    HANDLE late_thread = CreateThread(NULL, 0, work, &late, 0, NULL);
    if (late_thread == NULL) {
        fprintf(stderr, "FAILED: cannot start the late thread\n");
        return 1;
    }
    HANDLE finished[2] = {early.finished, late.finished};
    /* TRUE waits for both. The finished events signal the end of the checks, not of the threads,
       which stay alive until release is set. */
    WaitForMultipleObjects(2, finished, TRUE, INFINITE);

    struct tally main_tally = {"main thread", 0, 0, NULL};
    /* Main goes through the same checks as a third thread, while both workers are still alive. A
       buffer address reused from an ended thread could otherwise make two threads look as if they
       shared one. */
    check_guard(&main_tally);
    const char *a = early.tally.message_pointer, *b = late.tally.message_pointer;
    const char *m = main_tally.message_pointer;
    check(&main_tally, a != NULL && b != NULL && a != b && m != a && m != b,
          "each thread has its own message buffer");

    SetEvent(release);
    HANDLE threads[2] = {early_thread, late_thread};
    /* Waits for the threads themselves this time, so that no worker is still running when its
       handles are closed and the library is unloaded. */
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    HANDLE handles[] = {early_thread, late_thread, loaded, release, early.finished, late.finished};
    for (size_t i = 0; i < sizeof handles / sizeof handles[0]; i++) CloseHandle(handles[i]);

    /* A failed unload goes into main's tally before the totals are added up, so it also turns the
       exit code to 1. */
    if (!FreeLibrary(lib)) {
        fprintf(stderr, "FAILED: FreeLibrary: error %lu\n", GetLastError());
        main_tally.failed++;
    }

    int passed = early.tally.passed + late.tally.passed + main_tally.passed;
    /* Reuses the variable that held the count of missing exports, which is 0 once this point is
       reached. */
    failed = early.tally.failed + late.tally.failed + main_tally.failed;
    printf("loadlibrary host: %d checks passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
