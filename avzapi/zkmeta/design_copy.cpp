// Whether a design name is free for a kind, and copying a design note into a database.
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "zkmeta/design.h"
#include "zksess/callframe.h"

namespace {

// The note class searched for a kind: the last of view, form and agent that the kind holds.
uint16_t classOfKind(uint32_t kind) {
    uint16_t noteClass = 0;
    if ((kind & (ZKIDESIGN_VIEW | ZKIDESIGN_FOLDER | ZKIDESIGN_NAVIGATOR)) != 0)
        noteClass = VNOTE_CLASS_VIEW;
    if ((kind & (ZKIDESIGN_FORM | ZKIDESIGN_SUBFORM)) != 0) noteClass = VNOTE_CLASS_FORM;
    if ((kind & ZKIDESIGN_AGENT) != 0) noteClass = VNOTE_CLASS_FILTER;
    return noteClass;
}

VSTATUS findDesignNote(VHANDLE db, const char *name, uint16_t noteClass, bool privateNote,
                       NOTEID *noteId) {
    return privateNote ? VIFFindPrivateDesignNote(db, name, noteClass, noteId)
                       : VIFFindDesignNote(db, name, noteClass, noteId);
}

// The name a copy would take in the target: a form's or subform's name is its last '|' part.
const char *nameToLookFor(uint32_t kind, const char *newName) {
    if ((kind & (ZKIDESIGN_FORM | ZKIDESIGN_SUBFORM)) == 0) return newName;
    const char *bar = std::strrchr(newName, '|');
    const char *name = bar != nullptr ? bar + 1 : newName;
    while (*name == ' ' || *name == '\t') ++name;
    return name;
}

// Steps 4 to 7 of the copy: a copy of the open source note becomes a new note of the target,
// retitled when asked, and is stored.
uint32_t storeCopy(SESSION *session, VHANDLE sourceNote, const DATABASE *target,
                   const char *newName, NOTEID *newId, uint32_t oneText) {
    VHANDLE copy = 0;
    VSTATUS status = VSFNoteCopy(sourceNote, &copy);
    if (status != VNOERROR) return VERR(status);
    OID oid{};
    const NOTEID none = 0;
    status = VSFDbGenerateOID(target->vantraHandle, &oid);
    if (status == VNOERROR) status = VSFNoteSetInfo(copy, VNOTE_INFO_OID, &oid);
    if (status == VNOERROR) status = VSFNoteSetInfo(copy, VNOTE_INFO_ID, &none);
    if (status == VNOERROR) status = VSFNoteSetInfo(copy, VNOTE_INFO_DB, &target->vantraHandle);
    uint32_t result = status == VNOERROR ? ZKSUCCESS : VERR(status);
    if (result == ZKSUCCESS && newName != nullptr) {
        while (VSFItemDelete(copy, "$TITLE", 6) == VNOERROR) {
        }
        result = _ZKIDesignNoteSetTitle(session, copy, newName, nullptr, nullptr, oneText);
    }
    if (result == ZKSUCCESS) {
        status = VSFNoteUpdate(copy, 0);
        if (status != VNOERROR) result = VERR(status);
    }
    if (result == ZKSUCCESS && newId != nullptr) VSFNoteGetInfo(copy, VNOTE_INFO_ID, newId);
    VSFNoteClose(copy);
    return result;
}

// Steps 1 to 3 of the copy on the open source note: its kind, the default bit cleared, and the
// name the copy takes free in the target; then the copy is stored.
uint32_t copyOpenNote(SESSION *session, uint32_t kind, uint32_t sourceKind, VHANDLE note,
                      const DATABASE *target, bool sameDatabase, const char *newName, NOTEID *newId,
                      uint32_t oneText) {
    if ((sourceKind & ZKIDESIGN_KIND_MASK) != (kind & ZKIDESIGN_KIND_MASK))
        return ZKFAIL_BAD_FORMAT;
    // The copy is never the database's default.
    uint16_t noteClass = 0;
    VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    if ((noteClass & VNOTE_CLASS_DEFAULT) != 0) {
        noteClass &= static_cast<uint16_t>(~VNOTE_CLASS_DEFAULT);
        VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    }
    char sourceName[ZKMAXLEN_FULL_DESIGN_NAME];
    const char *lookFor = sourceName;
    if (newName != nullptr)
        lookFor = nameToLookFor(kind, newName);
    else if (sameDatabase)
        return ZKFAIL_DUPLICATE;
    else if (const uint32_t status = ZKIDesignNoteGetVIFName(note, sourceName, nullptr);
             status != ZKSUCCESS)
        return ZKIRanOutOfMemory(status) ? status : ZKFAIL_NOT_FOUND;
    NOTEID taken = 0;
    if (findDesignNote(target->vantraHandle, lookFor, noteClass,
                       (noteClass & VNOTE_CLASS_PRIVATE) != 0, &taken) == VNOERROR)
        return ZKFAIL_DUPLICATE;
    return storeCopy(session, note, target, newName, newId, oneText);
}

}  // namespace

extern "C" {

uint32_t _ZKIDesignNoteIsVIFNameUnique(SESSION *session, const DATABASE *database, uint32_t kind,
                                       const char *name, const char *menu, const char *cascade) {
    const uint16_t noteClass = classOfKind(kind);
    const char *searched = name != nullptr ? name : "";
    if (noteClass != VNOTE_CLASS_FORM &&
        ZKIDesignNoteMakeName(name, menu, cascade, session->scratch) == ZKSUCCESS)
        searched = session->scratch;
    NOTEID found = 0;
    if (findDesignNote(database->vantraHandle, searched, noteClass, (kind & ZKIDESIGN_PRIVATE) != 0,
                       &found) != VNOERROR)
        return 1;
    if ((kind & ZKIDESIGN_AGENT) != 0) return 0;
    uint32_t foundKind = 0;
    if (ZKIDesignNoteGetFlagsExt(database, found, &foundKind, nullptr) != ZKSUCCESS) return 0;
    if ((foundKind & ZKIDESIGN_KIND_MASK) == (kind & ZKIDESIGN_KIND_MASK)) return 0;
    // Views and folders share one name space.
    constexpr uint32_t viewOrFolder = ZKIDESIGN_VIEW | ZKIDESIGN_FOLDER;
    if ((foundKind & viewOrFolder) != 0 && (kind & viewOrFolder) != 0) return 0;
    return 1;
}

uint32_t _ZKIDesignNoteCopy(SESSION *session, uint32_t kind, const DATABASE *source, NOTEID noteId,
                            const DATABASE *target, const char *newName, NOTEID *newId,
                            uint32_t oneText) {
    if (newName != nullptr && newName[0] == '\0') newName = nullptr;
    uint32_t sourceKind = 0;
    VHANDLE note = 0;
    if (const uint32_t status = ZKIDesignNoteGetFlagsExt(source, noteId, &sourceKind, &note);
        status != ZKSUCCESS)
        return ZKIRanOutOfMemory(status) ? status : ZKFAIL_NOT_FOUND;
    const uint32_t result = copyOpenNote(session, kind, sourceKind, note, target,
                                         source->dbInfo == target->dbInfo, newName, newId, oneText);
    VSFNoteClose(note);
    return result;
}

uint32_t ZKIDesignCopyCall(SESSION *session, ZKHANDLE source, NOTEID noteId, ZKHANDLE target,
                           const char *newName, NOTEID *newId, uint32_t kind, uint32_t oneText,
                           uint32_t refusal) {
    if (newId != nullptr) *newId = 0;
    const DATABASE *from = ZKIFindDatabase(session, source);
    const DATABASE *to = ZKIFindDatabase(session, target);
    if (from == nullptr || to == nullptr) return ZKFAIL_INVALID_DATABASE;
    if (newName != nullptr && strnlen(newName, ZKMAXLEN_DESIGN_NAME) > ZKI_DESIGN_NAME_MAX)
        return ZKFAIL_OVERFLOW;
    const uint32_t status =
        _ZKIDesignNoteCopy(session, kind, from, noteId, to, newName, newId, oneText);
    if (status == ZKSUCCESS || status == ZKFAIL_DUPLICATE || ZKIRanOutOfMemory(status))
        return status;
    return refusal;
}

}  // extern "C"
