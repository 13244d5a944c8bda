/*
 * The library's list of public constant names with their values, and the
 * lookup by name that the installer's scripts reach through the Perl module.
 * Internal: not part of the public header. Usable from C and C++.
 */
#ifndef AVZAPI_ZKCONST_CONSTANT_TABLE_H
#define AVZAPI_ZKCONST_CONSTANT_TABLE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One name of the list. A few names stand for no number (record
 * initialisers and header markers); they have numeric 0 and value 0. */
typedef struct ZKICONSTANT {
    const char *name;
    uint32_t value;
    int numeric;
} ZKICONSTANT;

/* The whole list, in the order of the public header; *count receives the
 * number of rows when count is not null. */
const ZKICONSTANT *ZKIConstantTable(size_t *count);

/* Looks name up, byte for byte and with case. Returns 0 and stores the value
 * for a name with a number; ENOENT for a name of the list that stands for no
 * number; EINVAL for a null name or one the list does not hold. *value (when
 * value is not null) is 0 after ENOENT and EINVAL. Where long has 32 bits,
 * values above LONG_MAX arrive as the negative number with the same bits. */
int ZKIConstantLookup(const char *name, long *value);

#ifdef __cplusplus
}
#endif

#endif /* AVZAPI_ZKCONST_CONSTANT_TABLE_H */
