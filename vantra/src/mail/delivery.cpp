/*
 * Finds a person's mail file and stores a message there. mailFilePath turns the address book entry
 * into a path, with "server!!" in front for another server, and storeOnce opens that path, looks
 * for the message's universal id and saves a copy if it is not found. Errors from opening and
 * storing pass through failure, which words the reason and lets passing choose between a later
 * retry and a report to the sender.
 */
#include "mail/delivery.h"

#include "mail/mail_notes.h"
#include "netpath/servers.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace vantra::mail {

namespace {

// Troubles that pass by themselves; everything else is reported to the sender.
bool passing(VSTATUS st) {
    switch (VERR(st)) {
        case VERR_DB_BUSY:
        case VERR_NS_UNREACHABLE:
        case VERR_IO:
        case VERR_MEMORY:
        case VERR_DB_FULL:
        case VERR_HANDLES_FULL:
        case VERR_DB_STORAGE:
            return true;
        default:
            return false;
    }
}

DeliveryResult failure(VSTATUS st, const std::string &path) {
    std::string reason;
    switch (VERR(st)) {
        case VERR_NOEXIST:
            reason = "The mail file \"" + path + "\" does not exist";
            break;
        case VERR_DB_NO_SERVER:
            reason = "The mail server of \"" + path + "\" is not known";
            break;
        default:
            reason = statusText(st) + " (" + path + ")";
    }
    return {passing(st) ? Outcome::Retry : Outcome::Failed, reason};
}

bool leavesDataDirectory(const std::string &file) {
    // "!!" separates server from file in a path, so a mail file holding it would name a server of
    // its own.
    return file.empty() || file[0] == '/' || file[0] == '\\' ||
           file.find("!!") != std::string::npos ||
           (file.size() > 1 && file[1] == ':');  // a drive letter
}

}  // namespace

bool mailFilePath(const Person &person, std::string &path, std::string &reason) {
    if (person.mailFile.empty()) {
        reason = "No mail file is named in the address book for \"" + person.fullName + "\"";
        return false;
    }
    if (leavesDataDirectory(person.mailFile)) {
        reason = "The mail file \"" + person.mailFile +
                 "\" is not a path inside the mail server's data directory";
        return false;
    }
    // A mail file on this server is opened by its bare path; storeOnce takes a path without "!!"
    // as local and does not ping for it.
    if (person.mailServer.empty() || netpath::isThisServer(person.mailServer))
        path = person.mailFile;
    else
        path = netpath::canonicalServerName(person.mailServer) + "!!" + person.mailFile;
    return true;
}

DeliveryResult storeOnce(VHANDLE note, const std::string &path) {
    OID oid{};
    VSTATUS st = VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
    // Without the id there is no way to tell whether an earlier try stored the message, so nothing
    // is opened.
    if (st != VNOERROR) return {Outcome::Failed, statusText(st)};
    DbHandle db;
    if ((st = VSFDbOpen(path.c_str(), &db.handle)) != VNOERROR) {
        // A mail file on a server whose data directory cannot be used now waits for the server,
        // rather than being reported missing.
        const std::size_t separator = path.find("!!");
        // If "Srv!!mail/ann.vsf" gives VERR_NOEXIST but the ping of "Srv" says unreachable, the
        // status is changed before failure sees it, and the outcome is Retry instead of Failed.
        if (separator != std::string::npos && NSPingServer(path.substr(0, separator).c_str(),
                                                           nullptr, nullptr) == VERR_NS_UNREACHABLE)
            st = VERR_NS_UNREACHABLE;
        return failure(st, path);
    }
    NOTEID existing = 0;
    if (VSFDbGetNoteInfoByUNID(db.handle, &oid.unid, &existing, nullptr, nullptr, nullptr) ==
        VNOERROR)
        return {Outcome::Delivered, {}, true};
    // The copy is bound to the mail file before it is updated, and its id is left alone: that id
    // is what the lookup above finds on the next try.
    NoteHandle copy;
    if ((st = VSFNoteCopy(note, &copy.handle)) != VNOERROR ||
        (st = VSFNoteSetInfo(copy.handle, VNOTE_INFO_DB, &db.handle)) != VNOERROR ||
        (st = VSFNoteUpdate(copy.handle, 0)) != VNOERROR)
        return failure(st, path);
    // The defaults of DeliveryResult mean delivered, with no reason and not by an earlier try.
    return {};
}

}  // namespace vantra::mail
