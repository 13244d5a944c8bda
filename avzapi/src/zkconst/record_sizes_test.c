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
ZK_RECORD_SIZE(ZKMAIL, 36);
ZK_RECORD_SIZE(ZKITEM, 81);
ZK_RECORD_SIZE(ZKATTACHMENT, 284);
ZK_RECORD_SIZE(ZKINDEXKEY, 16);
ZK_RECORD_SIZE(ZKACLENTRY, 274);
ZK_RECORD_SIZE(ZKNAVIGATORSUMMARY, 199);
ZK_RECORD_SIZE(ZKAGENTSCHEDULE, 40);
ZK_RECORD_SIZE(ZKAGENT, 332);
ZK_RECORD_SIZE(ZKAGENTSUMMARY, 272);
ZK_RECORD_SIZE(ZKVIEW, 318);
ZK_RECORD_SIZE(ZKCOLUMN, 185);
ZK_RECORD_SIZE(ZKVIEWSUMMARY, 272);
ZK_RECORD_SIZE(ZKFORM, 292);
ZK_RECORD_SIZE(ZKSUBFORM, 199);
ZK_RECORD_SIZE(ZKFORMSUMMARY, 268);
ZK_RECORD_SIZE(ZKSUBFORMSUMMARY, 199);
ZK_RECORD_SIZE(ZKFIELD, 137);

/* The composite records, one per record type. */
ZK_RECORD_SIZE(ZKCDRAW, 12);
ZK_RECORD_SIZE(ZKCDPABDEF, 124);
ZK_RECORD_SIZE(ZKCDPABREF, 4);
ZK_RECORD_SIZE(ZKCDTEXT, 12);
ZK_RECORD_SIZE(ZKCDDOCLINK, 52);
ZK_RECORD_SIZE(ZKCDOBJECT, 216);
ZK_RECORD_SIZE(ZKCDDATA, 28);
ZK_RECORD_SIZE(ZKCDFIELD, 80);
ZK_RECORD_SIZE(ZKCDPABNAME, 39);
ZK_RECORD_SIZE(ZKCDHOTSPOT, 16);
ZK_RECORD_SIZE(ZKCDBUTTON, 20);
ZK_RECORD_SIZE(ZKCDFORMULA, 12);
ZK_RECORD_SIZE(ZKCDPAIR, 8);
ZK_RECORD_SIZE(ZKCDACTIONSTYLE, 56);
