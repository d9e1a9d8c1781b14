/* A test's seam, preloaded into the tool (LD_PRELOAD): the first open(2)
 * that creates the file TESSEL_TEST_HOLD_PATH, or the hidden file the tool
 * writes it through (".NAME.XXXXXX.tessel-part" beside it), without O_EXCL
 * -- the converter's, not the tool's own exclusive one -- waits until the test
 * lets it go. TESSEL_TEST_HOLD_FDS is "GO,HELD": one byte is written to
 * HELD once the open is held, and the open goes on once a byte (or the end)
 * can be read from GO. So a test acts at a known point between the tool's
 * checks and the converter's opening of the output, never by timing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*open_function)(const char*, int, ...);

static atomic_int held_once;

/* Whether `path` is `target` or the tool's hidden file for it. */
static int names_output(const char* path, const char* target) {
    const char* slash = strrchr(target, '/');
    size_t folder = slash == NULL ? 0 : (size_t)(slash - target) + 1;
    const char* name = target + folder;
    size_t length = strlen(path);
    size_t suffix = strlen(".tessel-part");
    if (strcmp(path, target) == 0) {
        return 1;
    }
    if (strncmp(path, target, folder) != 0 || path[folder] != '.' ||
        strncmp(path + folder + 1, name, strlen(name)) != 0) {
        return 0;
    }
    return length == folder + 1 + strlen(name) + 1 + 6 + suffix && path[folder + 1 + strlen(name)] == '.' &&
           strcmp(path + length - suffix, ".tessel-part") == 0;
}

static void hold(const char* path, int flags) {
    const char* target = getenv("TESSEL_TEST_HOLD_PATH");
    const char* fds = getenv("TESSEL_TEST_HOLD_FDS");
    int go = -1;
    int held = -1;
    char byte = 'x';
    if (target == NULL || fds == NULL || path == NULL || !names_output(path, target) || (flags & O_CREAT) == 0 ||
        (flags & O_EXCL) != 0 || sscanf(fds, "%d,%d", &go, &held) != 2 || atomic_exchange(&held_once, 1) != 0) {
        return;
    }
    if (write(held, &byte, 1) == 1) {
        while (read(go, &byte, 1) < 0) {
        }
    }
    close(held);
    close(go);
}

static int forward(const char* name, const char* path, int flags, mode_t mode) {
    open_function real;
    *(void**)(&real) = dlsym(RTLD_NEXT, name);
    hold(path, flags);
    return real(path, flags, mode);
}

/* open and open64, each taking the mode only with O_CREAT. */
#define HOLDING_OPEN(name)                                  \
    int name(const char* path, int flags, ...) {            \
        mode_t mode = 0;                                    \
        if ((flags & O_CREAT) != 0) {                       \
            va_list rest;                                   \
            va_start(rest, flags);                          \
            mode = (mode_t)va_arg(rest, int);               \
            va_end(rest);                                   \
        }                                                   \
        return forward(#name, path, flags, mode);           \
    }

HOLDING_OPEN(open)
HOLDING_OPEN(open64)
