/* Signing a database's design with the ID in use: every note of its design collection, then its
   about and using notes. */
#include <stdio.h>
#include <string.h>

#include "avinstsub.h"
#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

/* Entries read from the design collection at once. */
#define DESIGN_CHUNK 0xFFFF

/* Opens, signs, saves and closes one note; a form is opened expanded, as it is signed whole. */
static VSTATUS signNote(VHANDLE db, NOTEID noteId) {
    VHANDLE note = VNULLHANDLE;
    uint16_t noteClass = 0;
    VSTATUS status = VSFNoteOpen(db, noteId, 0, &note);
    if (status != VNOERROR) return status;
    status = VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    if (status == VNOERROR && (noteClass & VNOTE_CLASS_ALL) == VNOTE_CLASS_FORM) {
        VSFNoteClose(note);
        note = VNULLHANDLE;
        status = VSFNoteOpen(db, noteId, VNOTE_OPEN_EXPAND, &note);
    }
    if (status == VNOERROR) status = VSFNoteSign(note);
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
    if (note != VNULLHANDLE) VSFNoteClose(note);
    return status;
}

/* Signs the notes of one chunk of entries (note ids, host order). */
static VSTATUS signChunk(VHANDLE db, VHANDLE buffer, uint32_t entries) {
    const unsigned char *ids = (const unsigned char *)OSLockObject(buffer);
    VSTATUS status = VNOERROR;
    uint32_t i;
    for (i = 0; i < entries && status == VNOERROR; ++i) {
        NOTEID noteId;
        memcpy(&noteId, ids + i * sizeof noteId, sizeof noteId);
        status = signNote(db, noteId);
    }
    OSUnlockObject(buffer);
    return status;
}

static VSTATUS signDesignCollection(VHANDLE db) {
    VHANDLE collection = VNULLHANDLE;
    VCOLLECTIONPOSITION position;
    uint16_t signal = VSIGNAL_MORE;
    VSTATUS status = VIFOpenCollection(db, db, VNOTEID_DESIGN_COLLECTION, VCOLL_OPEN_REBUILD,
                                       VNULLHANDLE, &collection, NULL, NULL, NULL, NULL);
    if (status != VNOERROR) return status;
    memset(&position, 0, sizeof position);
    while (status == VNOERROR && (signal & VSIGNAL_MORE) != 0) {
        VHANDLE buffer = VNULLHANDLE;
        uint32_t entries = 0;
        signal = 0;
        status = VIFReadEntries(collection, &position, VNAV_NEXT, 1, VNAV_NEXT, DESIGN_CHUNK,
                                VREAD_NOTEID, &buffer, NULL, NULL, &entries, &signal);
        if (buffer == VNULLHANDLE) continue;
        if (status == VNOERROR) status = signChunk(db, buffer, entries);
        OSMemFree(buffer);
    }
    VIFCloseCollection(collection);
    return status;
}

/* Signs the special note of the class index when the database has one. */
static VSTATUS signSpecialNote(VHANDLE db, uint16_t classIndex) {
    NOTEID noteId = 0;
    if (VSFDbGetSpecialNoteID(db, classIndex, &noteId) != VNOERROR || noteId == 0) return VNOERROR;
    return signNote(db, noteId);
}

int SignDB(const char *dbname) {
    VHANDLE db = VNULLHANDLE;
    VSTATUS status;

    if (dbname == NULL) return VERR_BAD_PARAM;
    status = VSFDbOpen(dbname, &db);
    if (status == VNOERROR) status = signDesignCollection(db);
    if (status == VNOERROR) status = signSpecialNote(db, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_INFO);
    if (status == VNOERROR) status = signSpecialNote(db, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_HELP);
    if (db != VNULLHANDLE) VSFDbClose(db);
    if (status != VNOERROR) {
        char text[AVINST_TEXT_SIZE];
        if (OSLoadString(0, status, text, sizeof text) == 0) text[0] = '\0';
        printf("Error: %s\n  Error Msg: %s\n", dbname, text);
        fflush(stdout);
    }
    return status;
}

int GetServerName(char *server_name) {
    if (server_name == NULL) return VERR_BAD_PARAM;
    return SECKFMGetUserName(server_name);
}
