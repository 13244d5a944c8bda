// ZKMailCreate: a new message as an open document: a memo, a copy, a forward, a reply or a reply
// to all.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vantra/vdb.h"
#include "vantra/vmail.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"
#include "zkcomp/document_composites.h"
#include "zkmail/mail_forward.h"
#include "zkmail/mail_items.h"
#include "zkmeta/older_records.h"
#include "zksess/callframe.h"

namespace {

// Kinds of new message as the caller passes them. createMessage refuses a number above
// kReplyToAll, so the helpers can treat a kind that is neither a reply nor a forward as a memo.
enum : uint32_t { kMemo = 0, kForward = 1, kReply = 2, kReplyToAll = 3 };

// Routing items a copy of a message must not carry over.
constexpr const char *kRoutingItems[] = {"PostedDate", "DeliveredDate", "RouteServers",
                                         "RouteTimes"};

// Maps a platform status to the API's: VNOERROR becomes ZKSUCCESS and a failure passes on as its
// VERR code.
uint32_t platform(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Both reply kinds take send-to and subject from the source instead of the record, and both use
// the form "Reply".
bool isReply(uint32_t kind) {
    return kind == kReply || kind == kReplyToAll;
}

// The length passed on leaves out the terminating NUL. An empty value does not overwrite an item
// that is already there, because ZKIMailPutValue keeps it.
uint32_t text(VHANDLE note, uint16_t itemNumber, const char *value) {
    return ZKIMailPutValue(note, itemNumber, value, static_cast<uint16_t>(std::strlen(value)));
}

// A copy of the source's note as a new note of the database: a new identity, no routing items, no
// signature.
uint32_t copyOf(const DATABASE *database, VHANDLE source, VHANDLE *note) {
    *note = 0;
    // The identity is generated before the copy exists, so a failure here leaves no note to close.
    OID oid{};
    if (const VSTATUS status = VSFDbGenerateOID(database->vantraHandle, &oid); status != VNOERROR)
        return VERR(status);
    if (const VSTATUS status = VSFNoteCopy(source, note); status != VNOERROR) return VERR(status);
    VHANDLE db = database->vantraHandle;
    // Note id 0 says that no stored note stands behind the copy yet. Keeping the source's id would
    // tie the copy to the source document.
    const NOTEID none = 0;
    VSTATUS status = VSFNoteSetInfo(*note, VNOTE_INFO_DB, &db);
    if (status == VNOERROR) status = VSFNoteSetInfo(*note, VNOTE_INFO_OID, &oid);
    if (status == VNOERROR) status = VSFNoteSetInfo(*note, VNOTE_INFO_ID, &none);
    for (const char *name : kRoutingItems) {
        // An item name can occur several times in a note, so deletion repeats until it fails. With
        // two "RouteServers" items the third call finds none and ends the loop. That failure is
        // expected and is not put into status.
        while (status == VNOERROR &&
               VSFItemDelete(*note, name, static_cast<uint16_t>(std::strlen(name))) == VNOERROR) {
        }
    }
    VBOOL isSigned = VFALSE;
    if (status == VNOERROR) status = VSFNoteIsSignedOrSealed(*note, &isSigned, nullptr);
    // The signature was made for the source note, whose identity and items the copy no longer
    // shares.
    if (status == VNOERROR && isSigned != VFALSE) status = VSFNoteUnsign(*note);
    // On failure the copy is closed here and the caller gets 0. On success the caller owns the
    // note.
    if (status != VNOERROR) {
        VSFNoteClose(*note);
        *note = 0;
    }
    return platform(status);
}

// The reply's send-to: the value of the source's from item, as it is.
uint32_t replyTo(VHANDLE source, VHANDLE note) {
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    // Without a from item there is nobody to answer, so "not found" becomes ZKFAIL_NO_RECIPIENT.
    // Other failures keep their own code.
    if (const VSTATUS status =
            MailGetMessageItemHandle(source, VMAIL_ITEM_FROM, &value, &type, &length);
        status != VNOERROR)
        return VERR(status) == VERR_ITEM_NOT_FOUND ? ZKFAIL_NO_RECIPIENT : VERR(status);
    // The length counts the two-byte type word in front of the text. The rest must fit the 16-bit
    // length of MailAddHeaderItem: a length of 13 gives 11 bytes of name, and 65537 is the largest
    // accepted.
    if (type != VTYPE_TEXT || length < 2 || length - 2 > UINT16_MAX) return ZKFAIL_NO_RECIPIENT;
    const auto *pool = static_cast<const unsigned char *>(OSLockObject(value.pool));
    if (pool == nullptr) return ZKFAIL_PROGRAM;
    // The value is read straight from the locked pool, so the unlock has to come after the call.
    const VSTATUS status = MailAddHeaderItem(note, VMAIL_ITEM_SENDTO, pool + value.offset + 2,
                                             static_cast<uint16_t>(length - 2));
    OSUnlockObject(value.pool);
    return platform(status);
}

// The reply's subject: "Re: " and the whole of the source's subject (up to a NUL in it), written
// through a copy of the record.
uint32_t replySubject(SESSION *session, DOCUMENT *message, VHANDLE source, ZKMAIL record) {
    // The prefix is added each time. A source subject that already starts with "Re: " gets a
    // second one.
    std::string subject = "Re: ";
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    const VSTATUS found =
        MailGetMessageItemHandle(source, VMAIL_ITEM_SUBJECT, &value, &type, &length);
    // A source without a subject is no error: the reply's subject is then just "Re: ".
    if (found != VNOERROR && VERR(found) != VERR_ITEM_NOT_FOUND) return platform(found);
    if (found == VNOERROR && type == VTYPE_TEXT && length > 2) {
        const auto *pool = static_cast<const char *>(OSLockObject(value.pool));
        if (pool == nullptr) return ZKFAIL_PROGRAM;
        const char *text = pool + value.offset + 2;
        // The stored text has no terminating NUL, so the search is bounded by its length. A stored
        // length of 6 holding "Plan" appends 4 bytes and gives "Re: Plan".
        const void *nul = std::memchr(text, '\0', length - 2);
        subject.append(text, nul != nullptr ? static_cast<const char *>(nul) - text : length - 2);
        OSUnlockObject(value.pool);
    }
    // The record is this function's own copy, so the caller's stays unchanged. It points into the
    // local string, which outlives the call below.
    record.subject = subject.data();
    return _PutMailItem(session, message, &record, VMAIL_ITEM_SUBJECT, ZKI_MAILITEM_SIGN);
}

// Delivery priority, delivery report and return receipt from the record (none: normal, basic).
uint32_t deliveryItems(SESSION *session, VHANDLE note, const ZKMAIL *mail) {
    // Both tables are indexed by the record's numbers, so their order is part of the interface:
    // importance 1 writes "L" and 2 writes "H".
    static const char *const priorities[] = {"N", "L", "H"};
    static const char *const reports[] = {"B", "N", "C", "T"};
    const uint32_t importance = mail != nullptr ? mail->importance : 0;
    const uint32_t report = mail != nullptr ? mail->deliveryReport : 0;
    // Trace reports came with the newer interface.
    const uint32_t reportCodes = session->interfaceVersion >= ZKI_VERSION_NEW_LAYOUTS ? 4 : 3;
    // Both numbers are checked before either is used as an index and before anything is written. A
    // report of 3 passes only with the newer interface.
    if (importance > 2 || report >= reportCodes) return ZKFAIL_ILLEGAL_ENUM;
    uint32_t status = text(note, VMAIL_ITEM_DELIVERY_PRIORITY, priorities[importance]);
    if (status == ZKSUCCESS) status = text(note, VMAIL_ITEM_DELIVERY_REPORT, reports[report]);
    if (status == ZKSUCCESS && mail != nullptr && mail->returnReceipt != 0)
        status = text(note, VMAIL_ITEM_RETURN_RECEIPT, "1");
    return status;
}

// Steps 5 to 13: every header and the body of the new message.
uint32_t fillMessage(SESSION *session, DOCUMENT *message, DOCUMENT *source, const ZKMAIL *mail,
                     uint32_t kind) {
    const VHANDLE note = message->comp.note;
    const VHANDLE sourceNote = source != nullptr ? source->comp.note : 0;
    // An empty record stands in for a missing one, since _PutMailItem reads its record without a
    // null check. deliveryItems still gets the original pointer and handles null itself.
    const ZKMAIL none{};
    const ZKMAIL *record = mail != nullptr ? mail : &none;
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    char user[ZKMAXLEN_USER_NAME];
    // The user name is needed twice: as the name a reply to all leaves out, and as the new from
    // item.
    if (const VSTATUS status = SECKFMGetUserName(user); status != VNOERROR) return VERR(status);

    // From here on each step runs only if the previous ones succeeded, so the first failure is the
    // one returned. A reply ignores the record's send-to.
    uint32_t status = isReply(kind) ? replyTo(sourceNote, note)
                                    : _PutMailItem(session, message, record, VMAIL_ITEM_SENDTO,
                                                   ZKI_MAILITEM_SIGN);
    // A reply to all fills copy-to from the source's send-to and copy-to names without the current
    // user. If no other name is left, the create fails with ZKFAIL_NO_RECIPIENT.
    if (status == ZKSUCCESS)
        status = kind == kReplyToAll
                     ? _PutMailRecipients(sourceNote, note, VMAIL_ITEM_COPYTO, user,
                                          ZKIMailAddressees::Visible)
                     : _PutMailItem(session, message, record, VMAIL_ITEM_COPYTO, ZKI_MAILITEM_SIGN);
    if (status == ZKSUCCESS)
        status = _PutMailItem(session, message, record, VMAIL_ITEM_BLINDCOPYTO, 0);
    // The record has no value for categories, so a copied message keeps its own and a note without
    // the item gets an empty one.
    if (status == ZKSUCCESS)
        status = _PutMailItem(session, message, record, VMAIL_ITEM_CATEGORIES, 0);
    // The from item is replaced even in a copy, so the new message comes from the current user and
    // not from the source's sender.
    if (status == ZKSUCCESS)
        status = ZKIMailReplaceValue(note, VMAIL_ITEM_FROM, user,
                                     static_cast<uint16_t>(std::strlen(user)));
    if (status == ZKSUCCESS)
        status = isReply(kind) ? replySubject(session, message, sourceNote, *record)
                               : _PutMailItem(session, message, record, VMAIL_ITEM_SUBJECT,
                                              ZKI_MAILITEM_SIGN);
    // A forward takes its body from the rendered source, and the record's body is not used.
    if (status == ZKSUCCESS)
        status = kind == kForward ? ZKIMailForwardBody(session, source, message)
                                  : _PutMailItem(session, message, record, VMAIL_ITEM_BODY,
                                                 ZKI_MAILITEM_SIGN | ZKI_MAILITEM_SEAL);
    if (status == ZKSUCCESS) status = deliveryItems(session, note, mail);
    // The composed date is never empty, so it also overwrites the date a copy brought along.
    if (status == ZKSUCCESS)
        status = ZKIMailPutValue(note, VMAIL_ITEM_COMPOSED_DATE, &now, sizeof now);
    return status;
}

// Checks the arguments, makes the note, wraps it in a DOCUMENT, has it filled and registers it
// last. The out handle is cleared before the other checks, so a failure past the null check leaves
// ZKNULLHANDLE in it.
uint32_t createMessage(SESSION *session, ZKHANDLE databaseHandle, ZKHANDLE sourceHandle,
                       const ZKMAIL *mail, uint32_t kind, ZKHANDLE *handle) {
    if (handle == nullptr) return ZKFAIL_NULL_PARAMETER;
    *handle = ZKNULLHANDLE;
    DATABASE *database = ZKIFindDatabase(session, databaseHandle);
    if (database == nullptr) return ZKFAIL_INVALID_DATABASE;
    DOCUMENT *source = nullptr;
    // A null source handle is allowed at this point. Whether the kind can do without a source is
    // decided below.
    if (sourceHandle != ZKNULLHANDLE) {
        source = ZKIDocumentFind(session, sourceHandle);
        if (source == nullptr) return ZKFAIL_INVALID_DOCUMENT;
    }
    if (kind > kReplyToAll) return ZKFAIL_ILLEGAL_ENUM;
    // A memo needs a record or a source to copy; the other kinds need a source. A reply with a
    // record but no source therefore gives ZKFAIL_DATA_UNAVAIL.
    if ((kind == kMemo && source == nullptr && mail == nullptr) ||
        (kind != kMemo && source == nullptr))
        return ZKFAIL_DATA_UNAVAIL;

    VHANDLE note = 0;
    uint32_t status = ZKSUCCESS;
    // Only a memo with a source copies its note. Replies and forwards start from a fresh message
    // and read the source later, in fillMessage.
    if (kind == kMemo && source != nullptr) {
        status = copyOf(database, source->comp.note, &note);
    } else {
        status = platform(MailCreateMessage(database->vantraHandle, &note));
        if (status == ZKSUCCESS)
            status = text(note, VMAIL_ITEM_FORM, isReply(kind) ? "Reply" : "Memo");
        // Setting the form can fail after the message was created, so the note is closed here,
        // before a DOCUMENT holds it.
        if (status != ZKSUCCESS && note != 0) MailCloseMessage(note);
    }
    if (status != ZKSUCCESS) return status;

    // Zeroed memory matters: the fields not set below start as null or 0, and the cleanup path
    // also runs on this structure.
    auto *message = static_cast<DOCUMENT *>(std::calloc(1, sizeof(DOCUMENT)));
    if (message == nullptr) {
        VSFNoteClose(note);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    message->comp.note = note;
    message->comp.database = database;
    message->noteClass = VNOTE_CLASS_DOCUMENT;
    message->newDocument = 1;
    message->comp.modified = 1;
    // The handle is given out only when the message is whole: a failure leaves no document.
    status = fillMessage(session, message, source, mail, kind);
    if (status == ZKSUCCESS) status = ZKIDocumentRegister(session, message, handle);
    // Until registration succeeds, this function owns the note and the structure. Composites go
    // first, as they belong to the still open document, and the structure is freed last because
    // the calls before it use it.
    if (status != ZKSUCCESS) {
        ZKICompositesClose(session, &message->comp, 1);
        ZKIDocumentReleaseBuffers(message);
        VSFNoteClose(note);
        std::free(message);
        *handle = ZKNULLHANDLE;
    }
    return status;
}

}  // namespace

extern "C" {

ZKSTATUS ZKMailCreate(ZKHANDLE database, ZKHANDLE source, const ZKMAIL *mail, uint32_t kind,
                      ZKHANDLE *message) {
    // The work runs inside the call boundary, which supplies the session. The kind goes through as
    // a plain number and is checked in createMessage.
    return ZKIHandleCallBoundary(database, [&](SESSION *session) {
        return createMessage(session, database, source, mail, kind, message);
    });
}

}  // extern "C"
