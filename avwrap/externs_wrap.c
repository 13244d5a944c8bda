/* The script wrappers: narrow, forward, widen. */
#include "externs_wrap.h"

#include <string.h>

#include "vantra/vacl.h"
#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vfolder.h"
#include "vantra/vmem.h"
#include "vantra/vnames.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vserver.h"
#include "vantra/vtime.h"

/* Drops the high half without a check, so 0xABCD0005 becomes 5 and a length of 65536 becomes 0. */
#define NARROW(word) ((uint16_t)((word) & 0xFFFFu))
/* The inner cast makes the widening zero-extend whatever the signedness of the status type: 0x8001
   gives 0x00008001, not 0xFFFF8001. */
#define WIDEN(status) ((uint32_t)(uint16_t)(status))

/* The platform's status is dropped, so a script can judge the lookup only by the handle in result. */
void NAMELookupUNIX(const char *server, uint32_t flags, uint32_t nameSpaceCount,
                    const char *nameSpaces, uint32_t nameCount, const char *names,
                    uint32_t itemCount, const char *items, uint32_t *result) {
    /* The platform writes a 16-bit handle. Given the script's 32-bit word directly, it would fill
       only half of it, so a local takes the handle and is then assigned whole. */
    VHANDLE handle = VNULLHANDLE;
    (void)NAMELookup(server, NARROW(flags), NARROW(nameSpaceCount), nameSpaces, NARROW(nameCount),
                     names, NARROW(itemCount), items, result != NULL ? &handle : NULL);
    if (result != NULL) *result = handle;
}

void OSMemFreeUNIX(uint32_t handle) {
    (void)OSMemFree(NARROW(handle));
}

uint32_t VSFDbOpenUNIX(const char *path, uint32_t *db) {
    VHANDLE handle = VNULLHANDLE;
    /* A null db is passed on as null, which leaves the platform to answer for a missing output. */
    const VSTATUS status = VSFDbOpen(path, db != NULL ? &handle : NULL);
    /* Written on failure too, so an old value does not survive: opening a missing file turns a
       word holding 7 into 0. */
    if (db != NULL) *db = handle;
    return WIDEN(status);
}

uint32_t VSFDbInfoSetUNIX(uint32_t db, const char *info) {
    return WIDEN(VSFDbInfoSet(NARROW(db), info));
}

uint32_t VSFDbInfoGetUNIX(uint32_t db, char *info) {
    return WIDEN(VSFDbInfoGet(NARROW(db), info));
}

/* Works only on the caller's info text. The database gets the change when that text is passed to
   VSFDbInfoSetUNIX. */
void VSFDbInfoModifyUNIX(char *info, uint32_t part, const char *text) {
    (void)VSFDbInfoModify(info, NARROW(part), text);
}

/* The handle comes by value, so the script's word still holds it after the close and must not be
   used as an open database. */
uint32_t VSFDbCloseUNIX(uint32_t db) {
    return WIDEN(VSFDbClose(NARROW(db)));
}

uint32_t VSFDbDeleteUNIX(const char *path) {
    return WIDEN(VSFDbDelete(path));
}

/* noteId is a full 32-bit number and is not narrowed; cutting it would address a different note.
   The new handle goes through a local, as in VSFDbOpenUNIX. */
uint32_t VSFNoteOpenUNIX(uint32_t db, uint32_t noteId, uint32_t flags, uint32_t *note) {
    VHANDLE handle = VNULLHANDLE;
    const VSTATUS status = VSFNoteOpen(NARROW(db), noteId, NARROW(flags), note != NULL ? &handle : NULL);
    if (note != NULL) *note = handle;
    return WIDEN(status);
}

uint32_t VSFNoteCloseUNIX(uint32_t note) {
    return WIDEN(VSFNoteClose(NARROW(note)));
}

uint32_t VSFNoteUpdateUNIX(uint32_t note, uint32_t flags) {
    return WIDEN(VSFNoteUpdate(NARROW(note), NARROW(flags)));
}

/* The length decides how much is stored, not the terminator: "hello world" with length 5 stores
   "hello". */
uint32_t VSFItemSetTextUNIX(uint32_t note, const char *name, const char *text, uint32_t length) {
    return WIDEN(VSFItemSetText(NARROW(note), name, text, NARROW(length)));
}

uint32_t VSFDbCopyTemplateACLUNIX(uint32_t source, uint32_t destination, const char *manager,
                                  uint32_t defaultLevel) {
    return WIDEN(VSFDbCopyTemplateACL(NARROW(source), NARROW(destination), manager, NARROW(defaultLevel)));
}

uint32_t VSFDbCopyUNIX(uint32_t source, uint32_t destination, TIMEDATE since, uint32_t noteClassMask) {
    return WIDEN(VSFDbCopy(NARROW(source), NARROW(destination), since, NARROW(noteClassMask)));
}

uint32_t VSFDbCreateUNIX(const char *path, uint32_t dbClass, uint32_t force) {
    return WIDEN(VSFDbCreate(path, NARROW(dbClass), (VBOOL)force));
}

void VSFDbInfoParseUNIX(const char *info, uint32_t part, char *buffer, uint32_t length) {
    (void)VSFDbInfoParse(info, NARROW(part), buffer, NARROW(length));
}

void TimeConstantUNIX(uint32_t kind, TIMEDATE *out) {
    TimeConstant(NARROW(kind), out);
}

void OSPathNetConstructUNIX(const char *port, const char *server, const char *file, char *path) {
    (void)OSPathNetConstruct(port, server, file, path);
}

uint32_t FTDeleteIndexUNIX(uint32_t db) {
    return WIDEN(FTDeleteIndex(NARROW(db)));
}

uint32_t FTIndexUNIX(uint32_t db, uint32_t options, const char *stopFile, VFTINDEXSTATS *stats) {
    return WIDEN(FTIndex(NARROW(db), NARROW(options), stopFile, stats));
}

/* formatNoteId, folderType and flags go through whole, unlike the handles and the name length, so
   high bits set in them do reach the platform. */
void FolderCreateUNIX(uint32_t dataDb, uint32_t folderDb, uint32_t formatNoteId, uint32_t formatDb,
                      const char *name, uint32_t nameLength, uint32_t folderType, uint32_t flags,
                      uint32_t *noteId) {
    (void)FolderCreate(NARROW(dataDb), NARROW(folderDb), formatNoteId, NARROW(formatDb), name,
                       NARROW(nameLength), folderType, flags, noteId);
}

void FolderRenameUNIX(uint32_t dataDb, uint32_t folderDb, uint32_t folderNoteId, const char *name,
                      uint32_t nameLength, uint32_t flags) {
    (void)FolderRename(NARROW(dataDb), NARROW(folderDb), folderNoteId, name, NARROW(nameLength), flags);
}

uint32_t VSFDbCopyACLUNIX(uint32_t source, uint32_t destination) {
    return WIDEN(VSFDbCopyACL(NARROW(source), NARROW(destination)));
}

/* Note ids are 32 bits wide, so the platform writes straight into the script's word and no local
   is needed. */
uint32_t VIFFindDesignNoteUNIX(uint32_t collectionFile, const char *name, uint32_t noteClass,
                               uint32_t *noteId) {
    return WIDEN(VIFFindDesignNote(NARROW(collectionFile), name, NARROW(noteClass), noteId));
}

uint32_t VSFDbCopyNoteUNIX(uint32_t source, uint32_t ignored1, uint32_t ignored2, uint32_t noteId,
                           uint32_t destination, uint32_t ignored3, uint32_t ignored4,
                           uint32_t ignored5, uint32_t ignored6) {
    (void)ignored1;
    (void)ignored2;
    (void)ignored3;
    (void)ignored4;
    (void)ignored5;
    (void)ignored6;
    /* The nulls stand where the ignored words would go. Those are plain 32-bit numbers and cannot
       serve as pointers. */
    return WIDEN(VSFDbCopyNote(NARROW(source), NULL, NULL, noteId, NARROW(destination), NULL, NULL,
                               NULL, NULL));
}

void ArvoGetIniStringUNIX(const char *name, char *buffer) {
    size_t capacity;
    if (buffer == NULL) return;
    /* Measured before the call overwrites the fill characters. A buffer holding "xx" gives
       capacity 2, so the value "blue" is read as "bl". */
    capacity = strlen(buffer);
    /* Without this limit the cast below would wrap, and 65536 fill characters would become
       capacity 0. */
    if (capacity > 0xFFFF) capacity = 0xFFFF;
    /* Emptying the buffer keeps the script from taking its own fill characters for a value. The
       write fits even at capacity 0, where it replaces the terminator. */
    if (!OSGetEnvironmentString(name, buffer, (uint16_t)capacity)) buffer[0] = '\0';
}

void ArvoSetIniStringUNIX(const char *name, const char *value) {
    (void)OSSetEnvironmentVariable(name, value);
}
