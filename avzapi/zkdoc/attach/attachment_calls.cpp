// The attachment calls: listing a document's file attachments, extracting one to a file,
// attaching a file, removing one and copying them between open documents.
#include <sodium.h>

#include <cstring>

#include "vantra/vattach.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "zkdoc/attach/file_objects.h"
#include "zkdoc/document.h"
#include "zkdoc/items/item_access.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// Attached names are cut to fit this many bytes, with the terminating zero counted in, so at most
// 255 bytes of a name reach the caller.
constexpr uint32_t kNameRoom = 256;
// Highest host kind a caller may pass when attaching; 0 is accepted too and stands for the local
// host.
constexpr uint32_t kHostKinds = 7;

// An item is identified by pool and offset together, since two items may share a pool and differ
// only in offset.
bool sameItem(const VBLOCKID &a, const VBLOCKID &b) {
    return a.pool == b.pool && a.offset == b.offset;
}

// A zero pool means that the listing has no position. The copy call relies on this when it assigns
// an empty block id to start from the first attachment.
bool hasPosition(const DOCUMENT *document) {
    return document->attachmentPosition.pool != 0;
}

// The listing's step over the document's attachments, from its position.
struct Step {
    // State carried through one walk. The position is a copy of the document's, which itself moves
    // only after the walk has succeeded.
    uint32_t mode;
    VBLOCKID position;
    bool positioned;
    bool passed;  // the walk has met the attachment at the position
    bool found;
    ZKIATTACHMENT answer;
};

// Called once per attachment in item order; returning true ends the walk. FIRST, REWIND, NEXT and
// CURRENT stop at their answer, while LAST and PREVIOUS keep overwriting a candidate until the
// walk ends or meets the position.
bool visitStep(const ZKIATTACHMENT &a, void *context) {
    auto *step = static_cast<Step *>(context);
    const bool atPosition = step->positioned && sameItem(a.item, step->position);
    switch (step->mode) {
        case ZKLIST_FIRST:
        case ZKLIST_REWIND:
            step->answer = a;
            step->found = true;
            return true;
        case ZKLIST_NEXT:
            // Without a position the first attachment is the next one. Otherwise the answer is the
            // one visited after the position: with a, b, c and the position at a, visiting a sets
            // passed and b is answered.
            if (!step->positioned || step->passed) {
                step->answer = a;
                step->found = true;
                return true;
            }
            step->passed = atPosition;
            return false;
        case ZKLIST_LAST:
            // The last one from the position on (the position's own when none follows).
            if (!step->positioned || step->passed || atPosition) {
                // Each later attachment replaces the one before, so the value left at the end of
                // the walk is the last. With a, b, c and the position at a, the answer goes from a
                // to b to c.
                step->answer = a;
                step->found = true;
                step->passed = true;
            }
            return false;
        case ZKLIST_PREVIOUS:
            if (atPosition) {
                // The candidate saved by the previous visit is now the answer. If the position is
                // the first attachment, nothing was saved and found is still false, which becomes
                // ZKFAIL_END_OF_DATA.
                step->passed = true;
                return true;
            }
            // Not at the position yet, so this one is only a candidate; listCore discards it if
            // the position is never met.
            step->answer = a;
            step->found = true;
            return false;
        default:  // ZKLIST_CURRENT
            if (!atPosition) return false;
            step->answer = a;
            step->found = true;
            return true;
    }
}

// Steps the document's attachment listing; 0 with the attachment, ZKFAIL_END_OF_DATA,
// ZKFAIL_DATA_UNAVAIL (current without a position), ZKFAIL_ILLEGAL_ENUM or the platform's
// status. Reports nothing.
uint32_t listCore(DOCUMENT *document, uint32_t mode, ZKIATTACHMENT *found) {
    // The range check relies on FIRST being the lowest mode and CURRENT the highest. It also keeps
    // unknown values out of the default branch of visitStep, which treats whatever reaches it as
    // CURRENT.
    if (mode < ZKLIST_FIRST || mode > ZKLIST_CURRENT) return ZKFAIL_ILLEGAL_ENUM;
    if (mode == ZKLIST_CURRENT && !hasPosition(document)) return ZKFAIL_DATA_UNAVAIL;
    Step step{mode, document->attachmentPosition, hasPosition(document), false, false, {}};
    if (const uint32_t status = ZKIEachAttachment(document->comp.note, visitStep, &step);
        status != ZKSUCCESS)
        return status;
    // When the walk ends without meeting the position, the candidate is just the note's last
    // attachment and not a predecessor. This also covers PREVIOUS on a listing that has no
    // position.
    if (mode == ZKLIST_PREVIOUS && !step.passed) step.found = false;
    if (!step.found) return mode == ZKLIST_CURRENT ? ZKFAIL_DATA_UNAVAIL : ZKFAIL_END_OF_DATA;
    *found = step.answer;
    // The position moves only on success. A step past either end leaves it where it was, so the
    // caller can turn round and go the other way.
    document->attachmentPosition = step.answer.item;
    return ZKSUCCESS;
}

void fillRecord(const ZKIATTACHMENT &a, ZKATTACHMENT *record) {
    // The kind is kept in the high byte of the host type, counted from 0, and reported counted
    // from 1: 0x0100 gives 2. This reverses the shift made in ZKAttachmentAttach.
    record->host_kind = 1u + (a.file.hostType >> 8);
    record->flags = a.file.compression == VFILE_COMPRESS_NONE ? ZKATTACHF_NO_COMPRESS : 0;
    record->size = a.file.fileSize;
    std::memcpy(&record->created, &a.file.created, sizeof record->created);
    std::memcpy(&record->modified, &a.file.modified, sizeof record->modified);
    // A name of 300 bytes is cut to 255, and the terminator then goes to index 255. The stored
    // name has no terminator of its own, so the length has to come from the record.
    const uint32_t copied = a.file.nameLength < kNameRoom - 1 ? a.file.nameLength : kNameRoom - 1;
    std::memcpy(record->file_name, a.file.name, copied);
    record->file_name[copied] = '\0';
}

// The last part of a path: after its last '/', '\' or ':'.
const char *lastPart(const char *path) {
    // The start moves past each separator found, so the last one decides: "C:\dir\last.txt" gives
    // "last.txt". A path ending in a separator gives an empty string, and one without separators
    // comes back whole.
    const char *part = path;
    for (const char *p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
    return part;
}

// The attachment of that name (required), or ZKFAIL_INVALID_ATTACHMENT.
uint32_t findNamed(DOCUMENT *document, const char *name, VBLOCKID *item) {
    // Letter case is ignored, and when several attachments share a name the first in item order is
    // taken. Like listCore it only returns the status; reporting it is left to the caller.
    bool found = false;
    if (const uint32_t status = ZKIFindAttachment(
            document->comp.note, name, static_cast<uint32_t>(std::strlen(name)), item, &found);
        status != ZKSUCCESS)
        return status;
    return found ? ZKSUCCESS : ZKFAIL_INVALID_ATTACHMENT;
}

}  // namespace

extern "C" {

ZKSTATUS ZKAttachmentList(ZKHANDLE handle, uint32_t mode, ZKATTACHMENT *attachment) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDocumentCall call(handle);
        if (!call) return call.status();
        if (attachment == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        // Cleared before the document is looked up and the listing stepped, so a call that fails
        // from here on leaves a zeroed record and not the previous attachment's data.
        std::memset(attachment, 0, sizeof *attachment);
        DOCUMENT *document = call.find();
        if (document == nullptr) return call.status();
        ZKIATTACHMENT found{};
        // Here the end of the listing is reported through ZKError like any other failure, whereas
        // ZKAttachmentCopy uses the same status silently to end its loops.
        if (const uint32_t status = listCore(document, mode, &found); status != ZKSUCCESS)
            return ZKError(status);
        fillRecord(found, attachment);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKAttachmentExtract(ZKHANDLE handle, const char *name, const char *path) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnItem(handle, name, true,
                         [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                             // Without a destination the file goes into the working directory under
                             // the last part of its name: a name holding a path never places it
                             // anywhere else.
                             const char *destination =
                                 path != nullptr && path[0] != '\0' ? path : lastPart(name);
                             // An empty part, "." or ".." names no file. A caller's own path
                             // passes through the same test, before the attachment is searched
                             // for.
                             if (destination[0] == '\0' || std::strcmp(destination, ".") == 0 ||
                                 std::strcmp(destination, "..") == 0)
                                 return ZKError(ZKFAIL_INVALID_ATTACHMENT);
                             VBLOCKID item{};
                             if (const uint32_t status = findNamed(document, name, &item);
                                 status != ZKSUCCESS)
                                 return ZKError(status);
                             // The key stays null unless the document is marked encrypted and the
                             // platform delivers its attachment key.
                             const void *key = nullptr;
                             unsigned char attachmentKey[VSEC_ATTACHMENT_KEY_SIZE] = {};
                             if (document->encrypted != 0 &&
                                 VSFNoteDecrypt(document->comp.note, 0, attachmentKey) == VNOERROR)
                                 key = attachmentKey;
                             const VSTATUS status =
                                 VSFNoteExtractFile(document->comp.note, item, destination, key);
                             // Wiped before the status is looked at, so the key leaves the stack
                             // whether or not the extraction worked. sodium_memzero is used
                             // because the compiler may drop a plain memset of a buffer that is
                             // not read again.
                             sodium_memzero(attachmentKey, sizeof attachmentKey);
                             return ZKError(status == VNOERROR ? ZKSUCCESS : VERR(status));
                         });
    });
}

ZKSTATUS ZKAttachmentAttach(ZKHANDLE handle, const char *path, const char *name, uint32_t hostKind,
                            uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        // The path is the required string here, not the name: a missing name can be derived from
        // the path, but not the other way round.
        return ZKIOnItem(handle, path, true,
                         [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                             // A name given by the caller is stored whole, even "../escape.txt";
                             // only a name derived from the path is reduced to its last part.
                             // ZKAttachmentExtract therefore has to reduce stored names itself.
                             const char *attachmentName =
                                 name != nullptr && name[0] != '\0' ? name : lastPart(path);
                             if (hostKind > kHostKinds) return ZKError(ZKFAIL_ILLEGAL_ENUM);
                             // Kinds 1 to 7 become 0x0000 to 0x0600 in the high byte, so kind 2 is
                             // stored as 0x0100 and listed as 2 again.
                             uint16_t encoding = hostKind == 0
                                                     ? VFILE_HOST_LOCAL
                                                     : static_cast<uint16_t>((hostKind - 1) << 8);
                             // The senses are opposite: the caller's flag turns compression off,
                             // the platform's bit turns it on, so compression is the default.
                             if ((flags & ZKATTACHF_NO_COMPRESS) == 0) encoding |= VATTACH_COMPRESS;
                             const VSTATUS status = VSFNoteAttachFile(
                                 document->comp.note, "$FILE", 5, path, attachmentName, encoding);
                             if (status != VNOERROR) return ZKError(VERR(status));
                             document->comp.modified = 1;
                             return ZKSUCCESS;
                         });
    });
}

ZKSTATUS ZKAttachmentDelete(ZKHANDLE handle, const char *name) {
    return ZKICallBoundary([&]() -> uint32_t {
        return ZKIOnItem(
            handle, name, true,
            [&]([[maybe_unused]] SESSION *session, DOCUMENT *document) -> uint32_t {
                VBLOCKID item{};
                if (const uint32_t status = findNamed(document, name, &item); status != ZKSUCCESS)
                    return ZKError(status);
                // The item is detached by its block id, so of several attachments with the same
                // name only the one found is removed.
                if (const VSTATUS status = VSFNoteDetachFile(document->comp.note, item);
                    status != VNOERROR)
                    return ZKError(VERR(status));
                // Set only once the platform has removed the item; a name that is not found leaves
                // the document unmodified.
                document->comp.modified = 1;
                return ZKSUCCESS;
            });
    });
}

ZKSTATUS ZKAttachmentCopy(ZKHANDLE sourceHandle, const char *name, ZKHANDLE destinationHandle) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKISessionCall call;
        DOCUMENT *destination = call.find<ZKIDocumentCall>(destinationHandle);
        DOCUMENT *source = call.find<ZKIDocumentCall>(sourceHandle);
        if (source == nullptr) return call.status();
        // Returns the status without reporting it, so that both the named copy and the loop below
        // report a failure once, at their own return.
        auto copy = [&](const VBLOCKID &item) -> uint32_t {
            if (const VSTATUS status = VSFItemCopy(destination->comp.note, item);
                status != VNOERROR)
                return VERR(status);
            destination->comp.modified = 1;
            return ZKSUCCESS;
        };
        if (name != nullptr && name[0] != '\0') {
            VBLOCKID item{};
            uint32_t status = findNamed(source, name, &item);
            if (status == ZKSUCCESS) status = copy(item);
            return ZKError(status);
        }
        // Every attachment, through the listing, whose position is the source's again afterwards.
        // The attachments are counted first and that many copied: a document copied into itself
        // lists its new copies after the originals, and its listing would never end.
        const VBLOCKID kept = source->attachmentPosition;
        source->attachmentPosition = {};
        uint32_t count = 0;
        for (;; ++count) {
            ZKIATTACHMENT next{};
            // listCore is called directly because reaching the end is expected here and must not
            // be left behind as an error for the caller to fetch.
            const uint32_t listed = listCore(source, ZKLIST_NEXT, &next);
            if (listed == ZKFAIL_END_OF_DATA) break;
            if (listed != ZKSUCCESS) return ZKError(listed);
        }
        // Counting left the position on the last attachment; without this reset the copying pass
        // would find the end at once and copy nothing.
        source->attachmentPosition = {};
        for (uint32_t n = 0; n < count; ++n) {
            ZKIATTACHMENT next{};
            const uint32_t listed = listCore(source, ZKLIST_NEXT, &next);
            if (listed == ZKFAIL_END_OF_DATA) break;
            // A failed listing step leaves next empty, so its status is passed on and no copy is
            // tried.
            const uint32_t status = listed != ZKSUCCESS ? listed : copy(next.item);
            if (status != ZKSUCCESS) return ZKError(status);
        }
        source->attachmentPosition = kept;
        return ZKSUCCESS;
    });
}

}  // extern "C"
