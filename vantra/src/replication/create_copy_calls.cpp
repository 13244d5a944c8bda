// VSFDbCreateAndCopy: a new database holding the notes of another, as a replica when asked.
#include "runtime/call_boundary.h"
#include "vantra/vdb.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace {

// Fills the new database from the source; the caller deletes it when this fails.
VSTATUS fill(VHANDLE source, VHANDLE destination, uint16_t noteClassMask, uint32_t flags) {
    char info[VDB_INFO_SIZE];
    VSTATUS st = VSFDbInfoGet(source, info);
    if (st == VNOERROR) st = VSFDbInfoSet(destination, info);
    if (st == VNOERROR && (flags & VDB_CREATECOPY_REPLICA) != 0) {
        DBREPLICAINFO replica{};
        st = VSFDbReplicaInfoGet(source, &replica);
        if (st == VNOERROR) st = VSFDbReplicaInfoSet(destination, &replica);
    }
    if (st == VNOERROR && noteClassMask != 0) {
        TIMEDATE every{};
        TimeConstant(VTIME_CONST_WILDCARD, &every);
        st = VSFDbCopy(source, destination, every, noteClassMask);
    }
    return st;
}

}  // namespace

extern "C" VSTATUS VSFDbCreateAndCopy(const char *source, const char *destination,
                                      uint16_t noteClassMask, uint16_t /*reserved*/, uint32_t flags,
                                      VHANDLE *db) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (db == nullptr || source == nullptr || destination == nullptr) return VERR_BAD_PARAM;
        *db = VNULLHANDLE;
        VHANDLE from = VNULLHANDLE;
        VSTATUS st = VSFDbOpen(source, &from);
        if (st != VNOERROR) return st;
        uint16_t dbClass = 0;
        if ((st = VSFDbClassGet(from, &dbClass)) != VNOERROR) {  // a directory gives an error here
            VSFDbClose(from);
            return st;
        }
        // A copy is encrypted only when asked, whatever the source is: with its own new key.
        const bool encrypt = (flags & VDB_CREATECOPY_ENCRYPT) != 0;
        if ((st =
                 VSFDbCreateExtended(destination, dbClass, VFALSE, encrypt ? VDB_CREATE_ENCRYPT : 0,
                                     encrypt ? VDB_ENCRYPT_STRONG : 0, 0)) != VNOERROR) {
            VSFDbClose(from);
            return st;  // an existing file is left alone
        }
        VHANDLE to = VNULLHANDLE;
        st = VSFDbOpen(destination, &to);
        if (st == VNOERROR) st = fill(from, to, noteClassMask, flags);
        VSFDbClose(from);
        if (st != VNOERROR) {
            if (to != VNULLHANDLE) VSFDbClose(to);
            VSFDbDelete(destination);  // only what this call created
            return st;
        }
        *db = to;
        return VNOERROR;
    });
}
