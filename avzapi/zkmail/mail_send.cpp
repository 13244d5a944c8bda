// ZKMailSend: the routing items of a message written, a copy saved in the user's mail file when
// asked, and a copy deposited for the router.
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vmail.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"
#include "zkdbase/database.h"
#include "zkmail/mail_items.h"
#include "zkmeta/design.h"
#include "zksess/callframe.h"

namespace {

constexpr uint16_t kMailServerMax = 127;
constexpr uint16_t kMailFileMax = 255;

uint32_t sendStatus(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Stores the form the message names in it.
uint32_t embedForm(const DOCUMENT *message) {
    char form[ZKMAXLEN_DESIGN_NAME] = "";
    if (VSFItemGetText(message->comp.note, "Form", form, sizeof form) == 0)
        return ZKFAIL_FORM_UNAVAIL;
    return EmbedForm(message->comp.database, message->comp.note, form);
}

// Stores a copy of the message (a new identity, a new note) in the database. The first failure
// is returned.
uint32_t deposit(VHANDLE note, VHANDLE db) {
    OID oid{};
    if (const VSTATUS status = VSFDbGenerateOID(db, &oid); status != VNOERROR) return VERR(status);
    VHANDLE copy = 0;
    if (const VSTATUS status = VSFNoteCopy(note, &copy); status != VNOERROR) return VERR(status);
    const NOTEID none = 0;
    VSTATUS status = VSFNoteSetInfo(copy, VNOTE_INFO_DB, &db);
    if (status == VNOERROR) status = VSFNoteSetInfo(copy, VNOTE_INFO_OID, &oid);
    if (status == VNOERROR) status = VSFNoteSetInfo(copy, VNOTE_INFO_ID, &none);
    if (status == VNOERROR) status = VSFNoteUpdate(copy, 0);
    const VSTATUS closed = VSFNoteClose(copy);
    return sendStatus(status != VNOERROR ? status : closed);
}

// Deposits a copy of the message in the database at `path` on the server (this machine when
// null): the one the session keeps in `keptSlot`, else opened by `open` and kept when the
// session's option says so, else closed by `close` afterwards.
template <class Open, class Close>
uint32_t depositThere(SESSION *session, VHANDLE note, const char *server, const char *path,
                      VHANDLE &keptSlot, Open open, Close close) {
    VHANDLE db = keptSlot;
    if (db == 0) {
        char buffer[ZKMAXLEN_FILEPATH];
        const char *chosen = nullptr;
        if (const uint32_t status = ZKIDbPathOnServer(session, server, path, buffer, &chosen);
            status != ZKSUCCESS)
            return status;
        if (const VSTATUS status = open(chosen, &db); status != VNOERROR) return VERR(status);
        if (session->keepMailDbOpen != 0) keptSlot = db;
    }
    const uint32_t status = deposit(note, db);
    if (keptSlot != db) close(db);
    return status;
}

uint32_t saveInMailFile(SESSION *session, VHANDLE note, const char *server) {
    char mailFile[kMailFileMax + 1];
    if (!OSGetEnvironmentString("MailFile", mailFile, kMailFileMax) || mailFile[0] == '\0')
        return ZKFAIL_INVALID_DATABASE;
    return depositThere(session, note, server, mailFile, session->keptMailFile, MailOpenMessageFile,
                        MailCloseMessageFile);
}

uint32_t depositInMailBox(SESSION *session, VHANDLE note, const char *server) {
    return depositThere(session, note, server, VMAIL_MAILBOX_PATH, session->keptMailDatabase,
                        VSFDbOpen, VSFDbClose);
}

uint32_t sendMessage(SESSION *session, ZKHANDLE handle, uint32_t flags) {
    DOCUMENT *message = ZKIDocumentFind(session, handle);
    if (message == nullptr) return ZKFAIL_INVALID_DOCUMENT;
    const VHANDLE note = message->comp.note;
    if ((flags & ZKMAILF_EMBED_FORM) != 0)
        if (const uint32_t status = embedForm(message); status != ZKSUCCESS) return status;

    char server[kMailServerMax + 1] = "";
    const bool local = (flags & ZKMAILF_LOCAL) != 0 ||
                       !OSGetEnvironmentString("MailServer", server, kMailServerMax) ||
                       server[0] == '\0';
    if (const uint32_t status = _PutMailRecipients(note, note, VMAIL_ITEM_RECIPIENTS, nullptr,
                                                   ZKIMailAddressees::Everyone);
        status != ZKSUCCESS)
        return status;
    // The sender is always the ID in use, whatever the message said before.
    char user[ZKMAXLEN_USER_NAME];
    if (const VSTATUS status = SECKFMGetUserName(user); status != VNOERROR) return VERR(status);
    if (const uint32_t status = ZKIMailReplaceValue(note, VMAIL_ITEM_FROM, user,
                                                    static_cast<uint16_t>(std::strlen(user)));
        status != ZKSUCCESS)
        return status;
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    if (const uint32_t status = ZKIMailReplaceValue(note, VMAIL_ITEM_POSTED_DATE, &now, sizeof now);
        status != ZKSUCCESS)
        return status;

    // The sender's copy first: when it cannot be saved the message is not sent either, so a
    // failure always means "not sent" and a caller that tries again sends it once.
    const char *mailServer = local ? nullptr : server;
    if ((flags & ZKMAILF_SAVE_MAIL) != 0)
        if (const uint32_t saved = saveInMailFile(session, note, mailServer); saved != ZKSUCCESS)
            return saved;
    return local ? sendStatus(MailTransferMessageLocal(note))
                 : depositInMailBox(session, note, mailServer);
}

}  // namespace

extern "C" {

ZKSTATUS ZKMailSend(ZKHANDLE message, uint32_t flags) {
    return ZKIHandleCallBoundary(
        message, [&](SESSION *session) { return sendMessage(session, message, flags); });
}

}  // extern "C"
