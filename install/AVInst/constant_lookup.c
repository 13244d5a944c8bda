/* The lookup of the library's public constants by name, for the installer's scripts. */
#include <errno.h>
#include <string.h>

#include "avinstsub.h"
#include "src/zkconst/constant_table.h"

double constant(const char *name, int arg) {
    const ZKICONSTANT *table;
    size_t count = 0;
    size_t i;
    (void)arg;
    errno = 0;
    /* Every name of the list begins with an upper-case letter (all of them with 'Z'). */
    if (name == NULL || name[0] < 'A' || name[0] > 'Z') {
        errno = EINVAL;
        return 0;
    }
    table = ZKIConstantTable(&count);
    for (i = 0; i < count; ++i) {
        if (strcmp(table[i].name, name) != 0) continue;
        if (!table[i].numeric) {
            errno = ENOENT;
            return 0;
        }
        return (double)table[i].value;
    }
    errno = EINVAL;
    return 0;
}
