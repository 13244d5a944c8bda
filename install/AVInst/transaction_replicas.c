/* Local replicas of a server's transaction database and of its template. The server's databases
   and templates are found by the file-name part of their listed paths; each replica holds every
   note but the documents, which the platform's replication brings later. */
#include <string.h>

#include "avinst_core.h"
#include "avinstsub.h"
#include "avzapi.h"
#include "vantra/vdb.h"
#include "vantra/vruntime.h"
#include "vantra/vserver.h"

/* Note classes of the installer's replicas (every class but documents) and the copy flag that
   gives the replica the source's replica id. */
#define REPLICA_NOTE_CLASSES 0x7FFE
#define REPLICA_COPY_FLAGS 1
/* Kinds of the server listing: databases, templates. */
#define LIST_DATABASES 0
#define LIST_TEMPLATES 1

static void showReplicaFailure(AVINSTREPORT *report, AVINSTFAILURE what) {
    if (report->failure != NULL) report->failure(report->context, what, "");
}

const char *AVIFileNamePart(const char *path, int windowsNames) {
    const char *cut = strrchr(path, '\\');
    if (cut == NULL || !windowsNames) {
        /* UNIX paths are listed with '/'; either separator ends a directory there. */
        const char *slash = strrchr(path, '/');
        if (slash != NULL && (cut == NULL || slash > cut)) cut = slash;
    }
    return cut != NULL ? cut + 1 : path;
}

static int asciiLower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

static int sameFileName(const char *a, const char *b, int windowsNames) {
    if (!windowsNames) return strcmp(a, b) == 0;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (asciiLower((unsigned char)*a) != asciiLower((unsigned char)*b)) return 0;
    return *a == *b;
}

/* Walks the server's listing of `kind` and counts the entries named `name`; `found` keeps the
   last one's path, or the first one's when `firstOnly` (the walk then stops there). */
static int countOnServer(const char *server, uint32_t kind, const char *name, int firstOnly,
                         int windowsNames, char found[VMAXPATH]) {
    char title[ZKMAXLEN_DATABASE_INFO];
    char path[ZKMAXLEN_FILEPATH];
    uint32_t entryKind = 0;
    uint32_t mode = ZKLIST_FIRST; /* a fresh listing: an earlier walk's must not be reused */
    int count = 0;
    found[0] = '\0';
    while (ZKDatabaseList(server, NULL, kind, ZKDBLISTF_RECURSIVE, mode, &entryKind, title, path) ==
           ZKSUCCESS) {
        mode = ZKLIST_NEXT;
        if (!sameFileName(AVIFileNamePart(path, windowsNames), name, windowsNames)) continue;
        ++count;
        memcpy(found, path, sizeof path);
        if (firstOnly) break;
    }
    return count;
}

/* Creates the local replica `destination` of the database at the network path `source` and
   closes it. */
static int makeLocalReplica(const char *source, const char *destination, AVINSTREPORT *report,
                            AVINSTFAILURE what) {
    VHANDLE db = VNULLHANDLE;
    VSTATUS status =
        VSFDbCreateAndCopy(source, destination, REPLICA_NOTE_CLASSES, 0, REPLICA_COPY_FLAGS, &db);
    if (status != VNOERROR) {
        report->platformStatus = status;
        showReplicaFailure(report, what);
        return AVINST_NO_LOCAL_REPLICA;
    }
    status = VSFDbClose(db);
    if (status != VNOERROR) {
        report->platformStatus = status;
        return AVINST_NO_LOCAL_REPLICA;
    }
    return 0;
}

int AVIReplicateTransactionDb(const char *server, const char *localTrans, const char *vsfName,
                              AVINSTREPORT *report) {
    char databasePath[VMAXPATH];
    char templatePath[VMAXPATH];
    char netPath[VMAXPATH];
    int count;
    int result;
    VSTATUS status;

    report->platformStatus = 0;
    report->libraryStatus = 0;
    status = NSPingServer(server, NULL, NULL);
    if (status != VNOERROR) {
        report->platformStatus = status;
        showReplicaFailure(report, AVINST_SHOW_SERVER_UNREACHABLE);
        return AVINST_SERVER_UNREACHABLE;
    }

    count = countOnServer(server, LIST_DATABASES, vsfName, 0, report->windowsNames, databasePath);
    if (count != 1) {
        showReplicaFailure(report,
                           count == 0 ? AVINST_SHOW_NO_DATABASE : AVINST_SHOW_SEVERAL_DATABASES);
        return AVINST_NOT_ON_SERVER;
    }
    /* Made at once so that a server path that cannot be reached over the network stops the
       installation before anything local changes. */
    status = OSPathNetConstruct(NULL, server, databasePath, netPath);
    if (status != VNOERROR) {
        report->platformStatus = status;
        showReplicaFailure(report, AVINST_SHOW_NO_PATH);
        return AVINST_NO_LOCAL_REPLICA;
    }

    if (countOnServer(server, LIST_TEMPLATES, AVINST_TEMPLATE_NAME, 1, report->windowsNames,
                      templatePath) == 0) {
        showReplicaFailure(report, AVINST_SHOW_NO_TEMPLATE);
        return AVINST_NOT_ON_SERVER;
    }
    /* A template replica from an earlier installation is replaced; when there is none the
       delete fails, which is no failure here. */
    (void)ZKDatabaseDelete("", AVINST_TEMPLATE_NAME);
    {
        char templateNetPath[VMAXPATH];
        status = OSPathNetConstruct(NULL, server, templatePath, templateNetPath);
        if (status != VNOERROR) {
            report->platformStatus = status;
            showReplicaFailure(report, AVINST_SHOW_NO_PATH);
            return AVINST_NO_LOCAL_REPLICA;
        }
        result = makeLocalReplica(templateNetPath, AVINST_TEMPLATE_NAME, report,
                                  AVINST_SHOW_TEMPLATE_REPLICA);
        if (result != 0) return result;
    }
    return makeLocalReplica(netPath, localTrans, report, AVINST_SHOW_DATABASE_REPLICA);
}

int SetReplicaID(const char *szServerName, const char *szLocalTrans, const char *szVsfName) {
    AVINSTREPORT report;
    memset(&report, 0, sizeof report);
    if (szServerName == NULL || szLocalTrans == NULL || szVsfName == NULL)
        return AVINST_NOT_ON_SERVER;
    return AVIReplicateTransactionDb(szServerName, szLocalTrans, szVsfName, &report);
}
