// vtool mail create-file: a mail file for a person - the database, its access control list (the
// owner and this server are managers, nobody else has access) and the person's "MailFile" and
// "MailServer" in the address book, so the router delivers there.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "kmbcs/kmbcs_case.h"
#include "mail_file.h"
#include "prologue.h"
#include "tool_common.h"

namespace vtool {

namespace {

// The person document of `canonicalName` in names.vsf; 0 when there is none.
NOTEID personDocument(VHANDLE names, const std::string &canonicalName) {
    TIMEDATE all{}, until{};
    // The wildcard as start time sets no lower limit, so the table takes in documents of whatever
    // age rather than recent changes alone.
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    MemHandle table;
    // A table that cannot be built gives 0, the same answer as a search without a match, so
    // registerMailFile treats both as "no person document".
    if (VSFDbGetModifiedNoteTable(names, VNOTE_CLASS_DOCUMENT, all, &table.handle, &until) !=
        VNOERROR)
        return 0;
    NOTEID id = 0;
    for (VBOOL more = IDScan(table.handle, VTRUE, &id); more;
         more = IDScan(table.handle, VFALSE, &id)) {
        // The table can also carry ids of deleted notes, marked by this bit; they are passed over
        // before any attempt to open them.
        if ((id & VNOTEID_DELETED) != 0) continue;
        // Declared inside the loop so that each pass closes its note, on `continue` and on the
        // early return too.
        NoteHandle note;
        char form[32] = "", fullName[VSEC_NAME_SIZE] = "";
        if (VSFNoteOpen(names, id, 0, &note.handle) != VNOERROR) continue;
        // Both buffers start empty on each pass, so a note without one of these items is compared
        // as "" and not with the text of the note before it. Only entry 0 of "FullName" takes part
        // in the match.
        VSFItemGetText(note.handle, "Form", form, sizeof form);
        VSFItemGetTextListEntry(note.handle, "FullName", 0, fullName, sizeof fullName);
        if (std::strcmp(form, "Person") == 0 && vantra::kmbcsEqualsNoCase(fullName, canonicalName))
            return id;
    }
    return 0;
}

// Gives the mail file `path` to the person's document; false when there is no such document.
VSTATUS registerMailFile(const std::string &owner, const char *path, const std::string &server,
                         bool &registered) {
    registered = false;
    DbHandle names;
    // An address book that does not open is no error here: `registered` stays false and
    // mailCreateFile prints its hint instead of failing.
    if (VSFDbOpen("names.vsf", &names.handle) != VNOERROR) return VNOERROR;
    const NOTEID id = personDocument(names.handle, owner);
    if (id == 0) return VNOERROR;
    // Declared after `names`, so it is destroyed first and the note is closed before its database.
    NoteHandle person;
    VSTATUS st;
    // The two items change only the open note until VSFNoteUpdate writes it, so a failure in an
    // earlier step returns with the stored document as it was.
    if ((st = VSFNoteOpen(names.handle, id, 0, &person.handle)) != VNOERROR ||
        (st = VSFItemSetText(person.handle, "MailFile", stored(path).c_str(), 0xFFFF)) !=
            VNOERROR ||
        (st = VSFItemSetText(person.handle, "MailServer", server.c_str(), 0xFFFF)) != VNOERROR ||
        (st = VSFNoteUpdate(person.handle, 0)) != VNOERROR)
        return st;
    registered = true;
    return VNOERROR;
}

}  // namespace

// Reads args[0] without a check, so the caller must have made sure of at least one argument.
int mailCreateFile(const char *usage, const Args &args) {
    const char *path = args[0];
    const char *owner = nullptr;
    const char *title = nullptr;
    // An option counts only with a word after it: a trailing "--owner" falls through to the
    // unknown-argument error. When an option is repeated, the last value wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--owner") == 0 && i + 1 < args.size())
            owner = args[++i];
        else if (std::strcmp(args[i], "--title") == 0 && i + 1 < args.size())
            title = args[++i];
        else
            return usageError("mail", usage, std::string("unknown argument ") + args[i]);
    }
    if (owner == nullptr) return usageError("mail", usage, "give the mail file's --owner");
    char canonical[VSEC_NAME_SIZE] = "";
    // The canonical form is what goes into the access list and what personDocument compares with
    // "FullName", so the name is settled before a file is created.
    if (DNCanonicalize(0, nullptr, stored(owner).c_str(), canonical, sizeof canonical, nullptr) !=
        VNOERROR)
        return usageError("mail", usage, std::string("\"") + owner + "\" is not a name");
    char server[VSEC_NAME_SIZE] = "";
    // When the setting is absent the buffer stays empty, and the access list below then gets no
    // server entry.
    OSGetEnvironmentString("ServerName", server, sizeof server - 1);

    // A failed create returns before the cleanup further down, so VSFDbDelete runs only on a path
    // that this call has created.
    VSTATUS st = VSFDbCreate(path, VDB_CLASS_BY_EXTENSION, VFALSE);
    if (st != VNOERROR) return reportFailure("mail", path, st);
    DbHandle db;
    MemHandle acl;
    char info[VDB_INFO_SIZE] = "";
    const std::string shownTitle = title != nullptr ? title : "Mail of " + std::string(owner);
    // Each step runs only if the one before succeeded, and `st` keeps the first failure. The
    // entries are changed in the list held in memory; VSFDbStoreACL must come after them to put
    // them into the database.
    if ((st = VSFDbOpen(path, &db.handle)) == VNOERROR &&
        (st = VSFDbInfoModify(info, VDB_INFO_TITLE, stored(shownTitle).c_str())) == VNOERROR &&
        (st = VSFDbInfoSet(db.handle, info)) == VNOERROR &&
        (st = VSFDbReadACL(db.handle, &acl.handle)) == VNOERROR &&
        (st = ACLAddEntry(acl.handle, canonical, ACL_LEVEL_MANAGER, nullptr, ACL_FLAG_PERSON)) ==
            VNOERROR &&
        (server[0] == '\0' || (st = ACLAddEntry(acl.handle, server, ACL_LEVEL_MANAGER, nullptr,
                                                ACL_FLAG_SERVER)) == VNOERROR) &&
        (st = ACLUpdateEntry(acl.handle, "-Default-", ACL_UPDATE_LEVEL, nullptr, ACL_LEVEL_NOACCESS,
                             nullptr, 0)) == VNOERROR &&
        (st = VSFDbStoreACL(db.handle, acl.handle, 0, 1)) == VNOERROR)
        st = storeMailForms(db.handle);
    if (st != VNOERROR) {
        // Nothing half-made stays behind.
        VSFDbClose(db.handle);
        // Cleared so that the destructor of `db` does not close the same handle a second time.
        db.handle = VNULLHANDLE;
        VSFDbDelete(path);
        return reportFailure("mail", "setting up the mail file", st);
    }
    bool registered = false;
    // The mail file is complete by now, so an error here gives exit status 1 but leaves the file
    // in place.
    if ((st = registerMailFile(canonical, path, server, registered)) != VNOERROR)
        return reportFailure("mail", "recording the mail file in names.vsf", st);
    std::printf("created mail file %s for %s\n", path, shown(canonical).c_str());
    if (!registered)
        std::printf(
            "names.vsf has no person document for %s: mail reaches this file once one "
            "names it (MailFile)\n",
            shown(canonical).c_str());
    return 0;
}

}  // namespace vtool
