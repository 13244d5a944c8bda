/* Basic types of the Vantra programming interface. Plain C, usable from C and C++. */
#ifndef VANTRA_VTYPES_H
#define VANTRA_VTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VANTRA_EXTERN_C_BEGIN extern "C" {
#define VANTRA_EXTERN_C_END }
#else
#define VANTRA_EXTERN_C_BEGIN
#define VANTRA_EXTERN_C_END
#endif

/* Marks the public calls and data: exported from the library that defines them (built with
   VANTRA_BUILDING), imported by its users. Everything else in the library stays hidden. */
#if defined(_WIN32)
#if defined(VANTRA_BUILDING)
#define VANTRA_API __declspec(dllexport)
#else
#define VANTRA_API __declspec(dllimport)
#endif
#else
#define VANTRA_API __attribute__((visibility("default")))
#endif

/* Checks a public record's size where the language can say so: static assertions in C11 and
   C++11, a negative array size before them. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define VANTRA_CHECK_SIZE(type, bytes) \
    static_assert(sizeof(type) == (bytes), #type " is " #bytes " bytes")
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VANTRA_CHECK_SIZE(type, bytes) \
    _Static_assert(sizeof(type) == (bytes), #type " is " #bytes " bytes")
#else
#define VANTRA_CHECK_SIZE(type, bytes) \
    typedef char vantra_size_check_##type[sizeof(type) == (bytes) ? 1 : -1]
#endif

VANTRA_EXTERN_C_BEGIN

/* A platform status: 16 bits, 0 = success. The error number is status & VERR_MASK. */
typedef uint16_t VSTATUS;
#define VNOERROR ((VSTATUS)0)
#define VERR_MASK 0x3fff
#define VERR(s) ((VSTATUS)((s)&VERR_MASK))

/* Database, note, collection, memory, ID-table, search and certifier handles: 16 bits, 0 = none. */
typedef uint16_t VHANDLE;
#define VNULLHANDLE ((VHANDLE)0)

/* A module handle (libraries loaded by name; 0 = the platform's own strings). */
typedef uint16_t VHMODULE;

typedef int VBOOL;
#define VTRUE 1
#define VFALSE 0

/* Note id: 32 bits. Special ids are 0xFFFF0000 | class. */
typedef uint32_t NOTEID;

/* The platform's time stamp: 8 bytes, two 32-bit words, GMT. The layout of the two words is the
   platform's own (see docs/platform.md); order stamps with TimeDateCompare. */
typedef struct {
    uint32_t w[2];
} TIMEDATE;

/* Universal note id: an 8-byte file part and an 8-byte note part (the note's creation stamp). */
typedef struct {
    TIMEDATE file;
    TIMEDATE note;
} UNID;

/* Names an item or an item value: a memory handle (pool) and an offset into the locked block. */
typedef struct {
    VHANDLE pool;
    uint16_t offset;
} VBLOCKID;

VANTRA_EXTERN_C_END

#endif
