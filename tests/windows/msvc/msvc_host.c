/* SPDX-License-Identifier: MIT */
/* msvc_host: a program built the way MSVC builds one (clang in MSVC mode,
 * linked by lld-link) against qor_json.lib and qorj.lib from the Windows zip.
 * With no MSVC C runtime to be had here, it uses only kernel32.dll,
 * version.dll, qor_json.dll and qorj.dll. It calls both libraries through
 * their import libraries, then reads each DLL's version resource back the
 * way Explorer's Details tab does and holds it to the version in qor_json.h.
 *
 * usage: msvc_host   (beside qor_json.dll and qorj.dll) */
#include "qor_json.h"
#include "qorj.h"

/* In MSVC mode `unsigned long` has 32 bits even on 64-bit Windows. The overlay of fixed_file_info
   on resource bytes depends on that width. */
typedef unsigned long DWORD;
typedef int BOOL;
typedef void *HANDLE;
typedef unsigned short WORD;

/* Windows numbers standard output -11 but takes it as an unsigned DWORD, so the cast wraps it to
   0xFFFFFFF5. */
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define VS_FIXEDFILEINFO_SIGNATURE 0xFEEF04BDu
#define VFT_DLL 2u

/* These prototypes are written by hand, so the compiler cannot compare them with the system's. The
   calling convention and argument widths must match what kernel32.dll and version.dll export. */
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD which);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE file, const void *data, DWORD size,
                                               DWORD *written, void *overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned status);
__declspec(dllimport) HANDLE __stdcall GetModuleHandleA(const char *name);
__declspec(dllimport) DWORD __stdcall GetModuleFileNameA(HANDLE module, char *path, DWORD size);
__declspec(dllimport) DWORD __stdcall GetFileVersionInfoSizeA(const char *path, DWORD *unused);
__declspec(dllimport) BOOL __stdcall GetFileVersionInfoA(const char *path, DWORD unused, DWORD size,
                                                         void *info);
__declspec(dllimport) BOOL __stdcall VerQueryValueA(const void *info, const char *query,
                                                    void **value, unsigned *size);

/* The fixed part of a version resource, as Windows lays it out. */
struct fixed_file_info {
    /* Thirteen 32-bit members, 52 bytes with no padding. The struct is laid over bytes inside
       version_info, so neither the order nor the width of a member may change. */
    DWORD signature;
    DWORD struct_version;
    /* Each ms/ls pair packs four 16-bit numbers: major and minor in the ms half, patch and a
       fourth number in the ls half. */
    DWORD file_version_ms;
    DWORD file_version_ls;
    DWORD product_version_ms;
    DWORD product_version_ls;
    DWORD flags_mask;
    DWORD flags;
    DWORD os;
    DWORD type;
    DWORD subtype;
    DWORD date_ms;
    DWORD date_ls;
};

/* Tallies kept by check and read by host_start for the summary line and the exit status. */
static int passed, failed;

static unsigned long length(const char *s) {
    unsigned long n = 0;
    while (s[n] != '\0') n++;
    return n;
}

/* WriteFile needs somewhere to put the count when no OVERLAPPED is passed, so `written` is
   supplied though it is not read. */
static void say(const char *s) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s, (DWORD)length(s), &written, 0);
}

/* Fills the buffer from its end backwards, since the lowest digit comes out first. The longest
   value, -9223372036854775808, takes 20 characters and a NUL, which fits in 24. */
static void say_number(long long n) {
    char digits[24];
    int i = sizeof digits - 1;
    int negative = n < 0;
    /* Negating in unsigned arithmetic keeps the most negative value defined, where `-n` would
       overflow. */
    unsigned long long u = negative ? 0ull - (unsigned long long)n : (unsigned long long)n;
    digits[i] = '\0';
    /* The test comes after the body so that 0 still prints one digit. */
    do {
        digits[--i] = (char)('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) digits[--i] = '-';
    say(digits + i);
}

/* `a` needs no terminator, because its length is passed in; `b` must end in NUL. Comparing lengths
   first keeps the loop inside both, and a NUL embedded in `a` makes the two differ. */
static int same_bytes(const char *a, unsigned long a_len, const char *b) {
    if (a_len != length(b)) return 0;
    for (unsigned long i = 0; i < a_len; i++)
        if (a[i] != b[i]) return 0;
    return 1;
}

/* A failure is printed and counted but does not stop the run. A caller whose next step depends on
   the condition has to test it again and return. */
static void check(int ok, const char *what) {
    if (ok) {
        passed++;
        return;
    }
    failed++;
    say("FAILED: ");
    say(what);
    say("\n");
}

/* Compares a returned record with `want`, then releases it. */
static void check_record(rt_string *got, const char *want, const char *what) {
    /* The null test comes first so that a missing record counts as an ordinary failure instead of
       being read. */
    check(got != 0 && same_bytes(qor_ffi_string_data(got), (unsigned long)qor_ffi_string_len(got), want),
          what);
    qor_ffi_free_string(got);
}

/* The text has spaces between tokens and an escaped tab in "name". stringify must drop the spaces
   and keep the escape as written, while get_string must turn it into a real tab byte. */
static void check_calls(void) {
    rt_string *text = qor_ffi_cstr_to_string("{\"id\": 7, \"items\": [1, \"x\"], \"paid\": true, \"name\": \"a\\tb\"}");
    rt_string *items = qor_ffi_cstr_to_string("items");
    rt_string *id = qor_ffi_cstr_to_string("id");
    rt_string *paid = qor_ffi_cstr_to_string("paid");
    rt_string *name = qor_ffi_cstr_to_string("name");
    rt_string *missing = qor_ffi_cstr_to_string("missing");

    qor_ffi_begin();
    check(qor_json_validate(text) == 1, "validate");
    check(qor_json_object_len(text) == 4, "object_len");
    check(qor_json_get_number(text, id) == 7, "get_number");
    check(qor_json_get_bool(text, paid) == 1, "get_bool");
    check(qor_json_has_key(text, missing) == 0, "has_key of a missing key");
    check_record(qor_json_type(text), "object", "type");
    check_record(qor_json_get(text, items), "[1,\"x\"]", "get");
    check_record(qor_json_get_string(text, name), "a\tb", "get_string decodes");
    check_record(qor_json_get(text, missing), "", "get of a missing key");
    check_record(qor_json_stringify(text), "{\"id\":7,\"items\":[1,\"x\"],\"paid\":true,\"name\":\"a\\tb\"}",
                 "stringify");
    qor_ffi_end();
    /* Asked once after qor_ffi_end, this covers the whole bracket, including the lookups of the
       missing key: a miss must give an empty record and leave no error behind. */
    check(qor_ffi_has_error() == 0, "no error after the guarded calls");

    qor_ffi_free_string(missing);
    qor_ffi_free_string(name);
    qor_ffi_free_string(paid);
    qor_ffi_free_string(id);
    qor_ffi_free_string(items);
    qor_ffi_free_string(text);
}

static void check_qorj_calls(void) {
    static const char text[] = "{\"id\": 7,\r\n \"items\": [1, \"x\"]}";
    /* The order here fixes the order of the answers: values[0] is for "/items/1" and values[1] for
       "/id", although "id" comes first in the text. */
    const char *pointers[] = {"/items/1", "/id"};
    qorj_paths *paths = 0;
    qorj_value values[2];
    qorj_reader reader = {QORJ_STANDARD, {QORJ_NO_FAULT, "", 0, 0, 0}, 0};
    int64_t id = 0;
    check(qorj_paths_new(pointers, 0, 2, &paths, 0) == QORJ_OK, "qorj_paths_new");
    /* `sizeof text` counts the terminating NUL, so one is taken off to pass the JSON alone. */
    check(qorj_find(text, sizeof text - 1, &reader, paths, values) == QORJ_OK, "qorj_find");
    /* A value is a span of `text`, given as offset and length, and a string's span includes its
       quotes. */
    check(values[0].found && same_bytes(text + values[0].offset, (unsigned long)values[0].length, "\"x\""),
          "qorj_find's span");
    check(qorj_as_int64(text + values[1].offset, values[1].length, &reader, &id) == QORJ_OK && id == 7,
          "qorj_as_int64");
    /* Taking off 2 also drops the closing brace. "/items/1" is complete before the cut, yet its
       `found`, set by the earlier call, must now be cleared because the text as a whole is not
       JSON. */
    check(qorj_find(text, sizeof text - 2, &reader, paths, values) == QORJ_NOT_JSON && !values[0].found,
          "qorj_find of a text cut short");
    /* CR LF counts as one line break. The second line, cut after `]`, holds 18 bytes, so the end
       is reported at column 19. */
    check(reader.error.reason == QORJ_END_IN_CONTAINER && reader.error.line == 2 && reader.error.column == 19,
          "the fault's place");
    qorj_paths_free(paths);
    check(same_bytes(qorj_version(), length(qorj_version()), QOR_JSON_VERSION_STRING), "qorj_version");
}

/* Filled by check_version_resource and read by check_string_value; the second DLL overwrites the
   first. Pointers from VerQueryValueA lead into this buffer and are good only until then. Being
   static, it also keeps 8 KB out of a stack frame, which would otherwise need a stack-probing
   helper that the C runtime normally supplies. */
static char version_info[8192];

/* One value of the U.S. English, Unicode string table: `want`, or any
 * non-empty text when `want` is NULL. */
static void check_string_value(const char *query, const char *want) {
    char *value = 0;
    unsigned size = 0;
    int found = VerQueryValueA(version_info, query, (void **)&value, &size) && value != 0;
    int ok = found && (want == 0 ? length(value) > 0 : same_bytes(value, length(value), want));
    if (!ok) {
        say(query);
        say(": \"");
        /* Shows what was found before check prints its FAILED line, so a wrong value can be told
           from a missing one. */
        say(found ? value : "(missing)");
        say("\"\n");
    }
    check(ok, query);
}

/* Goes from module handle to path, to resource size, to the resource block, then queries the
   block. Each step feeds the next, so the function returns early when one gives nothing to go on.
   GetModuleHandleA adds no reference, so there is no handle to release. */
static void check_version_resource(const char *dll_name) {
    char path[520];
    HANDLE dll = GetModuleHandleA(dll_name);
    check(dll != 0, "the DLL is loaded through its import library");
    if (dll == 0 || GetModuleFileNameA(dll, path, sizeof path) == 0) return;

    DWORD unused;
    DWORD size = GetFileVersionInfoSizeA(path, &unused);
    /* The upper bound matters as much as the lower: a resource larger than version_info is
       reported here and never read into it. */
    check(size > 0 && size <= sizeof version_info, "the DLL has a version resource");
    if (size == 0 || size > sizeof version_info) return;
    if (!GetFileVersionInfoA(path, 0, size, version_info)) {
        check(0, "GetFileVersionInfoA");
        return;
    }

    struct fixed_file_info *fixed = 0;
    unsigned fixed_size = 0;
    check(VerQueryValueA(version_info, "\\", (void **)&fixed, &fixed_size) &&
              fixed_size >= sizeof *fixed && fixed->signature == VS_FIXEDFILEINFO_SIGNATURE,
          "fixed version information");
    /* check only records the result, so the pointer and signature are tested again before the
       fields are used. */
    if (fixed == 0 || fixed->signature != VS_FIXEDFILEINFO_SIGNATURE) return;
    /* Version 1.2.3 would give high 0x00010002 and low 0x00030000, so the fourth number must be
       zero. */
    DWORD high = ((DWORD)QOR_JSON_VERSION_MAJOR << 16) | QOR_JSON_VERSION_MINOR;
    DWORD low = (DWORD)QOR_JSON_VERSION_PATCH << 16;
    check(fixed->file_version_ms == high && fixed->file_version_ls == low, "FILEVERSION");
    check(fixed->product_version_ms == high && fixed->product_version_ls == low, "PRODUCTVERSION");
    check(fixed->type == VFT_DLL, "FILETYPE is a DLL");

    check_string_value("\\StringFileInfo\\040904B0\\FileVersion", QOR_JSON_VERSION_STRING);
    check_string_value("\\StringFileInfo\\040904B0\\ProductVersion", QOR_JSON_VERSION_STRING);
    check_string_value("\\StringFileInfo\\040904B0\\ProductName", "qor_json");
    /* This value differs between the two DLLs, while ProductName must be "qor_json" in both. */
    check_string_value("\\StringFileInfo\\040904B0\\OriginalFilename", dll_name);
    check_string_value("\\StringFileInfo\\040904B0\\FileDescription", 0);
    check_string_value("\\StringFileInfo\\040904B0\\LegalCopyright", 0);
}

/* Runs every group even after failures, so the summary counts them all. It ends through
   ExitProcess instead of returning, with status 0 only when nothing failed. */
void host_start(void) {
    check_calls();
    check_qorj_calls();
    check_version_resource("qor_json.dll");
    check_version_resource("qorj.dll");
    say("msvc host: ");
    say_number(passed);
    say(" checks passed, ");
    say_number(failed);
    say(" failed (qor_json.dll and qorj.dll version " QOR_JSON_VERSION_STRING ")\n");
    ExitProcess(failed == 0 ? 0 : 1);
}
