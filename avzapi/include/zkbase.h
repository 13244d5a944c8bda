/*
 * The basic definitions every header of the Zelkon API shares: the export marker, the status
 * and handle types, and the compile-time size checks of the public records. Plain C.
 */
#ifndef ZKBASE_H
#define ZKBASE_H

#include <stdint.h>

#include "zkconst.h"

#if defined(_WIN32)
#if defined(AVZAPI_BUILDING)
#define ZKAPI_EXPORT __declspec(dllexport)
#else
#define ZKAPI_EXPORT __declspec(dllimport)
#endif
#else
#define ZKAPI_EXPORT __attribute__((visibility("default")))
#endif

/* The interface version of this library, which callers pass to _ZKInit. */
#define ZKAPI_LIBRARY_VERSION 0x45005U

/* A status: ZKSUCCESS, a ZKFAIL_ code, or a platform error number. */
typedef uint32_t ZKSTATUS;

/* Names an open database, index, document or composite of the calling thread. Bits 0-21 count
 * the objects of the thread's session, bits 22-30 name the session, and bit 31 on a document
 * handle names the current document of the index in the other bits. ZKNULLHANDLE is none. */
typedef uint32_t ZKHANDLE;

/* Checks a public record's size where the language can say so: static assertions in C11 and
 * C++11, a negative array size before them. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZKAPI_CHECK_SIZE(type, bytes) \
    static_assert(sizeof(type) == (bytes), #type " is " #bytes " bytes")
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZKAPI_CHECK_SIZE(type, bytes) \
    _Static_assert(sizeof(type) == (bytes), #type " is " #bytes " bytes")
#else
#define ZKAPI_CHECK_SIZE(type, bytes) \
    typedef char zkapi_size_check_##type[sizeof(type) == (bytes) ? 1 : -1]
#endif

#endif
