/*
 * The byte size of every public record on the 32-bit Windows build, where callers and the
 * library exchange them packed and pointers are 32 bits wide. Compiled in every build; the
 * checks apply to the 32-bit Windows build, which CI compiles, so a record whose layout drifts
 * fails that build. A new public record gets its line here. The file defines no symbol.
 */
#include "avzapi.h"

#if defined(_WIN32) && !defined(_WIN64)
#define ZK_RECORD_SIZE(record, bytes) \
    _Static_assert(sizeof(record) == (bytes), #record " is " #bytes " bytes on 32-bit Windows")
#else
#define ZK_RECORD_SIZE(record, bytes) \
    _Static_assert(sizeof(record) >= (bytes), #record " holds at least its " #bytes " bytes")
#endif

ZK_RECORD_SIZE(ZKDATETIME, 8);
ZK_RECORD_SIZE(ZKTIMEPARTS, 40);
ZK_RECORD_SIZE(ZKFORMAT, 36);
ZK_RECORD_SIZE(ZKINTL, 148);
ZK_RECORD_SIZE(USERREG, 40);
ZK_RECORD_SIZE(ZKNAMEPARTS, 68);
ZK_RECORD_SIZE(ZKREPLSTATS, 80);
ZK_RECORD_SIZE(ZKNAVIGATORSUMMARY, 199);
ZK_RECORD_SIZE(ZKCDPABDEF, 124);
ZK_RECORD_SIZE(ZKCDPABNAME, 39);
ZK_RECORD_SIZE(ZKCDPAIR, 8);
ZK_RECORD_SIZE(ZKCDDOCLINK, 52);
ZK_RECORD_SIZE(ZKCDFIELD, 80);
ZK_RECORD_SIZE(ZKCDBUTTON, 20);
