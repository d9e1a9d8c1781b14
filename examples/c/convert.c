/* convert SOURCE DESTINATION [Member=Value ...]
 *
 * Converts SOURCE into DESTINATION through libtessel-duvu: turns the
 * command line's UTF-8 paths into UTF-16, starts the task, shows its
 * progress on one line until it ends, closes it, and explains a failure by
 * its text. Members given as Member=Value replace the default document's.
 */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <tessel-duvu/tessel-duvu.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The default argument document; further members go before its closing brace. */
static const char kDocument[] = TESSEL_DEFAULT_ARGUMENTS_JSON;

/* A NUL-terminated UTF-16 copy of the UTF-8 text `path` (free it), or NULL
 * when the text is not UTF-8 or memory runs out. */
static tessel_char16* to_utf16(const char* path) {
    /* By the number of continuation bytes: the lead byte's bits, the least code point. */
    static const unsigned char kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    static const unsigned long kLeast[] = {0, 0x80, 0x800, 0x10000};
    const unsigned char* in = (const unsigned char*)path;
    /* A path never needs more UTF-16 units than it has bytes. */
    tessel_char16* out = malloc((strlen(path) + 1) * sizeof *out);
    size_t n = 0;
    while (out != NULL && *in != 0) {
        /* The lead byte tells how many continuation bytes follow. */
        int more = *in < 0x80           ? 0
                   : (*in & 0xE0) == 0xC0 ? 1
                   : (*in & 0xF0) == 0xE0 ? 2
                   : (*in & 0xF8) == 0xF0 ? 3
                                          : -1;
        unsigned long c = more < 0 ? 0 : (unsigned long)(*in++ & kLeadBits[more]);
        for (int i = 0; i < more; ++i, ++in) {
            if ((*in & 0xC0) != 0x80) {
                more = -1;
                break;
            }
            c = (c << 6) | (*in & 0x3F);
        }
        /* Refused: a stray byte, an overlong form, a surrogate, beyond U+10FFFF. */
        if (more < 0 || c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            free(out);
            return NULL;
        }
        if (c >= 0x10000) {
            out[n++] = (tessel_char16)(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = (tessel_char16)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = (tessel_char16)c;
        }
    }
    if (out != NULL) {
        out[n] = 0;
    }
    return out;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s SOURCE DESTINATION [Member=Value ...]\n", argv[0]);
        return 2;
    }
    /* Each Member=Value becomes ,"Member":Value after the defaults; the last of a repeated member counts. */
    size_t extra = 1;
    for (int i = 3; i < argc; ++i) {
        extra += strlen(argv[i]) + 4;
    }
    char* members = malloc(extra);
    char* document = malloc(sizeof kDocument + extra);
    tessel_char16* source = to_utf16(argv[1]);
    tessel_char16* destination = to_utf16(argv[2]);
    int status = 1;
    if (members == NULL || document == NULL) {
        fprintf(stderr, "convert: out of memory\n");
        goto done;
    }
    if (source == NULL || destination == NULL) {
        fprintf(stderr, "convert: %s: not a UTF-8 path\n", source == NULL ? argv[1] : argv[2]);
        status = 2;
        goto done;
    }
    members[0] = '\0';
    for (int i = 3; i < argc; ++i) {
        const char* equals = strchr(argv[i], '=');
        if (equals == NULL) {
            fprintf(stderr, "convert: '%s' is not Member=Value\n", argv[i]);
            status = 2;
            goto done;
        }
        sprintf(members + strlen(members), ",\"%.*s\":%s", (int)(equals - argv[i]), argv[i], equals + 1);
    }
    /* The defaults without their closing brace, the members, the brace. */
    sprintf(document, "%.*s%s}", (int)(sizeof kDocument - 2), kDocument, members);

    tessel_task_id task;
    int result = tessel_conv_raw(source, destination, document, &task);
    if (result != TESSEL_OK) {
        fprintf(stderr, "convert: not started: %s (%d)\n", tessel_result_text(TESSEL_RESULT_OF_CONV_RAW, result), result);
        goto done;
    }
    double progress = 0.0;
    int error = 0;
    while (tessel_conv_getProgress_raw(task, &progress, &error) == TESSEL_OK) {
        printf("\rconverting %s: %5.1f %%", argv[1], progress);
        fflush(stdout);
        if (progress >= 100.0) {
            break;
        }
        nanosleep(&(struct timespec){.tv_nsec = 100000000}, NULL); /* 0.1 s */
    }
    printf("\n");
    tessel_conv_close_raw(task);
    if (error != 0) {
        fprintf(stderr, "convert: %s into %s failed: %s (%d)\n", argv[1], argv[2], tessel_result_text(TESSEL_RESULT_OF_TASK, error), error);
        goto done;
    }
    printf("converted %s into %s\n", argv[1], argv[2]);
    status = 0;
done:
    free(members);
    free(document);
    free(source);
    free(destination);
    return status;
}
