#include "mail/mail_box.h"

#include <unistd.h>

#include <array>

#include "mail/memo_body.h"
#include "netpath/servers.h"
#include "store/db_path.h"
#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vmail.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::mail {

namespace {

void addOnce(std::vector<std::string> &names, const std::string &name) {
    for (const std::string &known : names)
        if (sameText(known, name)) return;
    names.push_back(name);
}

VSTATUS putNames(VHANDLE note, const char *item, const std::vector<std::string> &names) {
    if (names.empty()) return VNOERROR;
    return replaceTextList(note, item, names, VITEM_SUMMARY | VITEM_NAMES);
}

// Senders may deposit but neither read nor change what others deposited; the server (its
// router, named `server`) and whoever made the mail box manage it. Without an identity to name no
// ACL is set (everyone then has every right, as in any database without one).
VSTATUS protect(VHANDLE mailBox, const std::string &server) {
    VHANDLE acl = VNULLHANDLE;
    VSTATUS st = ACLCreate(&acl);
    if (st != VNOERROR) return st;
    st = ACLUpdateEntry(acl, ACL_DEFAULT_NAME, ACL_UPDATE_LEVEL, nullptr, ACL_LEVEL_DEPOSITOR,
                        nullptr, 0);
    if (st == VNOERROR && !server.empty()) {
        st = ACLAddEntry(acl, server.c_str(), ACL_LEVEL_MANAGER, nullptr, 0);
        if (st == VERR_ACL_EXISTS) st = VNOERROR;
    }
    // A store refused for want of an identity leaves the mail box as any database without an
    // ACL; only running out of memory counts as a failure to protect it.
    if (st == VNOERROR && VSFDbStoreACL(mailBox, acl, 0, 0) == VERR_MEMORY) st = VERR_MEMORY;
    OSMemFree(acl);
    return st;
}

// A mail box this process makes goes again, however its making ends, until it is protected: no
// one may find it open to everyone. Its files are named before it is made, since taking them
// away must not need memory, which may be what ran out.
class NewMailBox {
  public:
    explicit NewMailBox(DbHandle &db) : db_(db) {}
    ~NewMailBox() {
        if (!made_ || kept_) return;
        db_.close();
        for (const std::string &file : files_) ::unlink(file.c_str());
    }
    NewMailBox(const NewMailBox &) = delete;
    NewMailBox &operator=(const NewMailBox &) = delete;

    VSTATUS name(const std::string &path) {
        std::string absolute;
        const VSTATUS st = store::resolveDatabasePath(path.c_str(), absolute);
        if (st != VNOERROR) return st;
        files_ = {absolute, absolute + "-wal", absolute + "-shm", absolute + "-journal"};
        return VNOERROR;
    }
    void made() { made_ = true; }
    void keep() { kept_ = true; }

  private:
    DbHandle &db_;
    std::array<std::string, 4> files_;
    bool made_ = false;
    bool kept_ = false;
};

}  // namespace

VSTATUS openMailBox(const std::string &path, DbHandle &db) {
    db.close();
    VSTATUS st = VSFDbOpen(path.c_str(), &db.handle);
    // Another server's mail box is made by its own router, so that server owns it.
    if (st != VERR_NOEXIST || path.find("!!") != std::string::npos) return st;
    const std::string server = netpath::thisServerName();
    NewMailBox box(db);
    if ((st = box.name(path)) != VNOERROR) return st;
    st = VSFDbCreate(path.c_str(), VDB_CLASS_DATABASE, VFALSE);
    if (st != VNOERROR && st != VERR_EXISTS) return st;
    const bool made = st == VNOERROR;  // else another process made it meanwhile and sets it up
    if (made) box.made();
    if ((st = VSFDbOpen(path.c_str(), &db.handle)) != VNOERROR || !made) return st;
    VSFDbInfoSet(db.handle, "Outgoing mail");
    if ((st = protect(db.handle, server)) != VNOERROR) return st;
    box.keep();
    return VNOERROR;
}

std::string outgoingMailBoxPath() {
    char server[256] = "";
    if (!OSGetEnvironmentString("MailServer", server, sizeof server - 1) || server[0] == '\0' ||
        netpath::isThisServer(server))
        return VMAIL_MAILBOX_PATH;
    return netpath::canonicalServerName(server) + "!!" + VMAIL_MAILBOX_PATH;
}

std::vector<std::string> recipientsOf(VHANDLE message) {
    std::vector<std::string> names;
    for (const std::string &name : textEntriesOf(message, "Recipients")) addOnce(names, name);
    if (!names.empty()) return names;
    for (const char *item : {"SendTo", "CopyTo", "BlindCopyTo"})
        for (const std::string &name : textEntriesOf(message, item)) addOnce(names, name);
    return names;
}

VSTATUS depositCopy(VHANDLE message, VHANDLE mailBox) {
    NoteHandle copy;
    VSTATUS st = VSFNoteCopy(message, &copy.handle);
    if (st != VNOERROR) return st;
    OID oid{};
    if ((st = VSFNoteSetInfo(copy.handle, VNOTE_INFO_DB, &mailBox)) != VNOERROR ||
        (st = VSFDbGenerateOID(mailBox, &oid)) != VNOERROR ||
        (st = VSFNoteSetInfo(copy.handle, VNOTE_INFO_OID, &oid)) != VNOERROR)
        return st;
    deleteItems(copy.handle, VMAIL_DEPOSITED_BY);
    deleteItems(copy.handle, VMAIL_ROUTING_STATE);
    TIMEDATE posted;
    if (!timeOf(copy.handle, "PostedDate", posted)) {
        OSCurrentTIMEDATE(&posted);
        if ((st = replaceTime(copy.handle, "PostedDate", posted, VITEM_SUMMARY)) != VNOERROR)
            return st;
    }
    return VSFNoteUpdate(copy.handle, 0);
}

VSTATUS sendMessage(const formula::MailRequest &request) {
    if (request.sendTo.empty()) return VERR_MAIL_NO_RECIPIENT;
    char from[VSEC_NAME_SIZE] = "";
    VSTATUS st = SECKFMGetUserName(from);
    if (st != VNOERROR) return st;
    std::vector<std::string> recipients;
    for (const auto *list : {&request.sendTo, &request.copyTo, &request.blindCopyTo})
        for (const std::string &name : *list) addOnce(recipients, canonicalName(name));

    DbHandle mailBox;
    if ((st = openMailBox(outgoingMailBoxPath(), mailBox)) != VNOERROR) return st;
    NoteHandle note;
    if ((st = MailCreateMessage(mailBox.handle, &note.handle)) != VNOERROR) return st;
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    const uint16_t summary = VITEM_SUMMARY;
    if ((st = replaceText(note.handle, "Form", "Memo", summary)) != VNOERROR ||
        (st = putNames(note.handle, "SendTo", request.sendTo)) != VNOERROR ||
        (st = putNames(note.handle, "CopyTo", request.copyTo)) != VNOERROR ||
        (st = putNames(note.handle, "BlindCopyTo", request.blindCopyTo)) != VNOERROR ||
        (st = putNames(note.handle, "Recipients", recipients)) != VNOERROR ||
        (st = replaceText(note.handle, "From", from, summary | VITEM_NAMES)) != VNOERROR ||
        (st = replaceText(note.handle, "Subject", request.subject, summary)) != VNOERROR ||
        (st = putMemoBody(note.handle, request)) != VNOERROR ||
        (st = replaceTime(note.handle, "ComposedDate", now, summary)) != VNOERROR ||
        (st = replaceTime(note.handle, "PostedDate", now, summary)) != VNOERROR)
        return st;
    return VSFNoteUpdate(note.handle, 0);
}

}  // namespace vantra::mail
