/* A new replica identity for a database, and a whole-database copy. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "avinstsub.h"
#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

/* The class of every database the installer operations create. */
#define INSTALLER_DB_CLASS 0xFF01
/* Attempts at a name no other file has before giving up. */
#define TEMPORARY_NAME_ATTEMPTS 100

/* The data directory, kept for the process as the installer module always did. */
static char gDataDirectory[VMAXPATH];

/* A name for the temporary database in the data directory, "AVD" and six characters, that no
   file had when it was made; the database is then created without replacing anything, so a
   file made in between is never overwritten. */
static int temporaryName(unsigned attempt, char name[VMAXPATH]) {
    static unsigned long counter;
    unsigned long mix = (unsigned long)time(NULL) ^ ((unsigned long)(size_t)&counter << 3) ^
                        (++counter * 2654435761ul) ^ (attempt * 40503ul);
    int length = snprintf(name, VMAXPATH, "%s/AVD%06lx.vsf", gDataDirectory, mix & 0xFFFFFFul);
    return length > 0 && length < VMAXPATH ? 0 : ENAMETOOLONG;
}

int CreateNewReplicaID(const char *dbname) {
    VHANDLE target = VNULLHANDLE;
    VHANDLE fresh = VNULLHANDLE;
    DBREPLICAINFO replica;
    char name[VMAXPATH];
    unsigned attempt;
    VSTATUS status;
    int error;

    if (dbname == NULL) return VERR_BAD_PARAM;
    status = VSFDbOpen(dbname, &target);
    if (status != VNOERROR) return status;

    if (OSGetDataDirectory(gDataDirectory) == 0) {
        VSFDbClose(target);
        return ENOENT;
    }
    status = VERR_EXISTS;
    for (attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS && status == VERR_EXISTS; ++attempt) {
        error = temporaryName(attempt, name);
        if (error != 0) {
            VSFDbClose(target);
            return error;
        }
        status = VSFDbCreate(name, INSTALLER_DB_CLASS, VFALSE);
    }
    if (status == VNOERROR) status = VSFDbOpen(name, &fresh);
    if (status == VNOERROR) status = VSFDbReplicaInfoGet(fresh, &replica);
    if (status == VNOERROR) status = VSFDbReplicaInfoSet(target, &replica);
    if (fresh != VNULLHANDLE) VSFDbClose(fresh);
    VSFDbClose(target);
    /* After a failure the temporary database stays for the administrator to look at. */
    if (status == VNOERROR) (void)VSFDbDelete(name);
    return status;
}

int CopyAllDadid(const char *src, const char *dest) {
    VHANDLE source = VNULLHANDLE;
    VHANDLE destination = VNULLHANDLE;
    TIMEDATE since;
    VSTATUS status;

    if (src == NULL || dest == NULL) return VERR_BAD_PARAM;
    status = VSFDbOpen(src, &source);
    if (status != VNOERROR) return status;
    status = VSFDbCreate(dest, INSTALLER_DB_CLASS, VTRUE);
    if (status == VNOERROR) status = VSFDbOpen(dest, &destination);
    if (status == VNOERROR) {
        TimeConstant(VTIME_CONST_WILDCARD, &since);
        status = VSFDbCopy(source, destination, since, VNOTE_CLASS_ALL);
    }
    if (status == VNOERROR) status = VSFDbCopyACL(source, destination);
    if (destination != VNULLHANDLE) VSFDbClose(destination);
    VSFDbClose(source);
    return status;
}
