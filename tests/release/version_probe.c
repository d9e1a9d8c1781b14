/* Prints the version the public header states, after checking that its
 * parts and its comparable number agree. */
#include "tessel-duvu/tessel-duvu.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    char parts[64];
    /* The parts must be ints for %d; parts 1, 2 and 3 give "1.2.3". snprintf cuts the text at 63
       characters plus the null, and a cut text would fail the comparison below. */
    snprintf(parts, sizeof parts, "%d.%d.%d", TESSEL_DUVU_VERSION_MAJOR, TESSEL_DUVU_VERSION_MINOR,
             TESSEL_DUVU_VERSION_PATCH);
    if (strcmp(parts, TESSEL_DUVU_VERSION_STRING) != 0) {
        printf("TESSEL_DUVU_VERSION_STRING %s differs from its parts %s\n", TESSEL_DUVU_VERSION_STRING, parts);
        return 1;
    }
#if TESSEL_DUVU_VERSION_NUMBER != TESSEL_DUVU_VERSION_OF(TESSEL_DUVU_VERSION_MAJOR, TESSEL_DUVU_VERSION_MINOR, \
                                                         TESSEL_DUVU_VERSION_PATCH)
#error "TESSEL_DUVU_VERSION_NUMBER differs from its parts"
#endif
#if TESSEL_DUVU_VERSION_OF(1, 0, 0) <= TESSEL_DUVU_VERSION_OF(0, 999, 999)
#error "TESSEL_DUVU_VERSION_OF does not order versions"
#endif
    /* The cast makes the argument match %ld whatever integer type the macro's value has. */
    printf("%s %ld\n", TESSEL_DUVU_VERSION_STRING, (long)TESSEL_DUVU_VERSION_NUMBER);
    return 0;
}
