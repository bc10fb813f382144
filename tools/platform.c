/* SPDX-License-Identifier: MIT */
/* POSIX calls, and their Windows C runtime names with binary mode. */
#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>

#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

/* One call never moves more than this, which every platform's count type
 * holds. */
enum { LARGEST_TRANSFER = 1 << 30 };

static size_t transfer_size(size_t size) { return size < LARGEST_TRANSFER ? size : LARGEST_TRANSFER; }

void prepare_standard_streams(void) {
#ifdef _WIN32
    /* Text mode would turn "\n" into "\r\n" and end the input at 0x1A. */
    _setmode(STANDARD_INPUT, _O_BINARY);
    _setmode(STANDARD_OUTPUT, _O_BINARY);
#else
    /* `qor-json ... | head` must end with status 2 and no message, also when
     * the parent ignores SIGPIPE already: one behaviour for both. */
    signal(SIGPIPE, SIG_IGN);
#endif
}

int open_input(const char *path) {
    if (strcmp(path, "-") == 0) return STANDARD_INPUT;
#ifdef _WIN32
    return _open(path, _O_RDONLY | _O_BINARY);
#else
    int fd;
    do fd = open(path, O_RDONLY); while (fd < 0 && errno == EINTR);
    return fd;
#endif
}

void close_input(int fd) {
    if (fd == STANDARD_INPUT) return;
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

#ifndef _WIN32
/* The mapping that the SIGBUS handler may mend, page-aligned. */
static const char *volatile guarded = NULL;
static volatile size_t guarded_size = 0;
static volatile sig_atomic_t guarded_shrank = 0;
static size_t page_size = 0;

/* Puts zero pages where the file's pages were, from the page of the read
 * that faulted to the end of the mapping, and returns to that read, which
 * then goes on. A fault anywhere else is the default action's. */
static void mend_mapping(int signal_number, siginfo_t *info, void *context) {
    (void)context;
    const char *start = guarded;
    const char *at = info->si_addr;
    if (start != NULL && at >= start && at < start + guarded_size) {
        size_t from = (size_t)(at - start) / page_size * page_size;
        size_t rest = (guarded_size + page_size - 1) / page_size * page_size - from;
        void *zeros = mmap((void *)(start + from), rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            guarded_shrank = 1;
            return;
        }
    }
    struct sigaction fatal;
    memset(&fatal, 0, sizeof fatal);
    fatal.sa_handler = SIG_DFL;
    sigaction(signal_number, &fatal, NULL);
}

static void guard_mapping(const char *start, size_t size) {
    if (page_size == 0) {
        page_size = (size_t)sysconf(_SC_PAGESIZE);
        struct sigaction mend;
        memset(&mend, 0, sizeof mend);
        mend.sa_sigaction = mend_mapping;
        mend.sa_flags = SA_SIGINFO;
        sigemptyset(&mend.sa_mask);
        sigaction(SIGBUS, &mend, NULL);
    }
    guarded_shrank = 0;
    guarded_size = size;
    guarded = start;
}
#endif

int map_file(int fd, const char **bytes, size_t *size) {
#ifdef _WIN32
    struct _stati64 info;
    if (_fstati64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size <= 0) return 0;
    HANDLE mapping = CreateFileMappingA((HANDLE)_get_osfhandle(fd), NULL, PAGE_READONLY, 0, 0, NULL);
    if (mapping == NULL) return 0;
    void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    /* The view keeps the mapping alive. */
    CloseHandle(mapping);
    if (view == NULL) return 0;
#else
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return 0;
    if ((unsigned long long)info.st_size > SIZE_MAX) return 0;
    void *view = mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) return 0;
    /* Texts are mostly read from the start on. */
    madvise(view, (size_t)info.st_size, MADV_SEQUENTIAL);
    guard_mapping(view, (size_t)info.st_size);
#endif
    *bytes = view;
    *size = (size_t)info.st_size;
    return 1;
}

int mapping_shrank(void) {
#ifdef _WIN32
    return 0;
#else
    return guarded_shrank;
#endif
}

void unmap_file(const char *bytes, size_t size) {
#ifdef _WIN32
    (void)size;
    UnmapViewOfFile(bytes);
#else
    guarded = NULL;
    guarded_shrank = 0;
    munmap((void *)bytes, size);
#endif
}

ptrdiff_t read_some(int fd, char *into, size_t size) {
#ifdef _WIN32
    return _read(fd, into, (unsigned)transfer_size(size));
#else
    ptrdiff_t got;
    do got = read(fd, into, transfer_size(size)); while (got < 0 && errno == EINTR);
    return got;
#endif
}

#ifdef _WIN32
/* Writes through the system rather than the C runtime, whose _write loses
 * the system's code when a pipe's reader goes away in the middle of a write
 * (Wine then gives EINVAL with no code at all): the code is read here, where
 * it is set. Windows gives ERROR_NO_DATA, Wine ERROR_PIPE_NOT_CONNECTED. */
static ptrdiff_t write_some(int fd, const char *from, size_t size) {
    DWORD put = 0;
    if (WriteFile((HANDLE)_get_osfhandle(fd), from, (DWORD)transfer_size(size), &put, NULL)) return (ptrdiff_t)put;
    DWORD code = GetLastError();
    int closed_pipe = code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED;
    errno = closed_pipe ? EPIPE : code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
    return -1;
}
#endif

int write_all(int fd, const char *from, size_t size) {
    while (size > 0) {
#ifdef _WIN32
        ptrdiff_t put = write_some(fd, from, size);
#else
        ptrdiff_t put = write(fd, from, transfer_size(size));
        if (put < 0 && errno == EINTR) continue;
#endif
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return 0;
        }
        from += put;
        size -= (size_t)put;
    }
    return 1;
}
