// Copying documents with a fresh identity: one note (ZKDocumentCopy, CopyDocument), or every
// response below a view entry, keeping their response structure (CopyHierarchy).
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkdoc/document.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// Keeps only the VERR part of a failing status, the form in which the callers compare it with
// codes such as VERR_NOTE_NOT_FOUND.
uint32_t masked(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Gives the copy its own identity in the destination and, with a parent, makes it a response.
uint32_t prepareCopy(VHANDLE destination, VHANDLE copy, const UNID *parent) {
    // These settings belong together and must precede the update: a fresh OID so that the copy
    // does not pass for the original, note id 0 so that the update assigns a new one, and the
    // destination as the database that the update writes to.
    OID oid{};
    const NOTEID none = 0;
    VSTATUS status = VSFDbGenerateOID(destination, &oid);
    if (status == VNOERROR) status = VSFNoteSetInfo(copy, VNOTE_INFO_OID, &oid);
    if (status == VNOERROR) status = VSFNoteSetInfo(copy, VNOTE_INFO_ID, &none);
    if (status == VNOERROR) status = VSFNoteSetInfo(copy, VNOTE_INFO_DB, &destination);
    if (status != VNOERROR) return VERR(status);
    // One call deletes one item, so the loop runs until no "$REF" is left. Without this a copied
    // response would still name the original's parent, and a new parent would be appended beside
    // the old one.
    while (VSFItemDelete(copy, "$REF", 4) == VNOERROR) {
    }
    return parent != nullptr ? ZKIWriteParent(copy, parent) : ZKSUCCESS;
}

}  // namespace

extern "C" {

// Appends without looking for an existing "$REF"; a caller that replaces a parent removes the old
// item first, as prepareCopy does.
uint32_t ZKIWriteParent(VHANDLE note, const UNID *parent) {
    unsigned char value[ZKI_REF_VALUE_LENGTH];
    ZKIMakeRefValue(parent, value);
    return masked(
        VSFItemAppend(note, VITEM_SUMMARY, "$REF", 4, VTYPE_NOTEREF_LIST, value, sizeof value));
}

void ZKIMakeRefValue(const UNID *unid, unsigned char *value) {
    // A note-reference list of one entry, canonical (least significant byte first).
    value[0] = 1;
    // The high byte of the 16-bit entry count; the UNID follows from byte 2.
    value[1] = 0;
    // Shifting makes the bytes independent of the host's order. A file.w[0] of 0x11223344 becomes
    // 44 33 22 11 in bytes 2 to 5, and note.w[1] ends in byte 17, so the caller's buffer must hold
    // 18 bytes.
    const uint32_t words[4] = {unid->file.w[0], unid->file.w[1], unid->note.w[0], unid->note.w[1]};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            value[2 + 4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
}

uint32_t CopyDocument(VHANDLE source, VHANDLE destination, NOTEID noteId, NOTEID *newId,
                      UNID *newUnid, const UNID *parent) {
    *newId = 0;
    *newUnid = {};
    VHANDLE original = 0;
    if (const VSTATUS status = VSFNoteOpen(source, noteId, 0, &original); status != VNOERROR)
        return VERR(status) == VERR_NOTE_NOT_FOUND ? ZKFAIL_INVALID_DOCUMENT : VERR(status);
    VHANDLE copy = 0;
    const VSTATUS copied = VSFNoteCopy(original, &copy);
    // The original is closed before the result is looked at, so the failing path needs no close of
    // its own.
    VSFNoteClose(original);
    if (copied != VNOERROR) return VERR(copied);

    uint32_t status = prepareCopy(destination, copy, parent);
    if (status == ZKSUCCESS) status = masked(VSFNoteUpdate(copy, 0));
    OID oid{};
    // The id can be read only after the update, since prepareCopy set it to 0. If reading the OID
    // then fails, the nonzero id tells the cleanup below that a stored note has to go.
    if (status == ZKSUCCESS) status = masked(VSFNoteGetInfo(copy, VNOTE_INFO_ID, newId));
    if (status == ZKSUCCESS) status = masked(VSFNoteGetInfo(copy, VNOTE_INFO_OID, &oid));
    VSFNoteClose(copy);
    if (status != ZKSUCCESS) {
        // Nothing of a failed copy stays in the destination.
        if (*newId != 0) VSFNoteDelete(destination, *newId, VNOTE_DELETE_NOSTUB);
        *newId = 0;
        return ZKError(status);
    }
    *newUnid = oid.unid;
    return ZKSUCCESS;
}

// Walks depth first and copies what lies below the entry, not the entry itself; parentUnid names
// the copy that the first level responds to. With responses 1.1, 1.1.1 and 1.2 below entry 1, the
// order is 1.1, 1.1.1, 1.2. The counter is only incremented, so the caller sets its start value.
uint32_t CopyHierarchy(VHANDLE source, VHANDLE destination, VHANDLE collection,
                       const void *position, const UNID *parentUnid, uint32_t *copied) {
    VCOLLECTIONPOSITION at{};
    // Each level moves its own copy of the position, so the caller's loop can go on from where it
    // stood once the recursion returns.
    std::memcpy(&at, position, sizeof at);
    uint16_t skip = VNAV_CHILD;
    for (;;) {
        VHANDLE buffer = 0;
        uint32_t returned = 0;
        const VSTATUS read =
            VIFReadEntries(collection, &at, skip, 1, VNAV_NEXT_PEER, 1, VREAD_NOTEID, &buffer,
                           nullptr, nullptr, &returned, nullptr);
        if (read != VNOERROR) return ZKError(VERR(read));
        if (buffer == 0) return ZKSUCCESS;
        NOTEID noteId = 0;
        if (returned == 1) std::memcpy(&noteId, OSLockObject(buffer), sizeof noteId);
        if (returned == 1) OSUnlockObject(buffer);
        // Freed before the recursion below, so a deep hierarchy does not hold one buffer per
        // level.
        OSMemFree(buffer);
        if (returned != 1) return ZKSUCCESS;

        NOTEID newId = 0;
        UNID newUnid{};
        if (const uint32_t status =
                CopyDocument(source, destination, noteId, &newId, &newUnid, parentUnid);
            status != ZKSUCCESS)
            return ZKError(status);
        if (copied != nullptr) ++*copied;
        if (const uint32_t status =
                CopyHierarchy(source, destination, collection, &at, &newUnid, copied);
            status != ZKSUCCESS)
            return status;
        // The first read stepped down to a child; from here on the level moves along its siblings.
        skip = VNAV_NEXT_PEER;
    }
}

ZKSTATUS ZKDocumentCopy(ZKHANDLE sourceHandle, uint32_t noteId, ZKHANDLE destinationHandle,
                        uint32_t *newNoteId) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKISessionCall call;
        if (!call) return call.status();
        if (newNoteId != nullptr) *newNoteId = 0;
        const DATABASE *source = call.find<ZKIDatabaseCall>(sourceHandle);
        if (source == nullptr) return call.status();
        const DATABASE *destination = call.find<ZKIDatabaseCall>(destinationHandle);
        if (destination == nullptr) return call.status();
        NOTEID newId = 0;
        UNID newUnid{};
        // With no parent given, the copy loses its "$REF": a copied response becomes a main
        // document.
        const uint32_t status = CopyDocument(source->vantraHandle, destination->vantraHandle,
                                             noteId, &newId, &newUnid, nullptr);
        if (status != ZKSUCCESS) return call.report(status);
        if (newNoteId != nullptr) *newNoteId = newId;
        return ZKSUCCESS;
    });
}

}  // extern "C"
