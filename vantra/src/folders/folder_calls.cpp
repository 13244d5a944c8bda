// The folder calls of vfolder.h.
#include <unordered_set>
#include <vector>

#include "acl/stored_acl.h"
#include "acl/stored_note_access.h"
#include "folders/folder_design.h"
#include "folders/folder_members.h"
#include "folders/folder_note.h"
#include "folders/folder_table.h"
#include "idtable/id_build.h"
#include "runtime/call_boundary.h"
#include "store/write_txn.h"
#include "vantra/vfolder.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

using namespace vantra;
using namespace vantra::folders;

namespace {

// Runs `work(connection)` inside a write transaction after checking that the note is a folder
// the ID in use may read.
template <class Work>
VSTATUS changeFolder(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, Work &&work) {
    // The folder note is loaded and the access level judged inside the write transaction, so both
    // still hold when `work` writes. `work` does not run after a failed check, and its own status
    // becomes the result of the transaction.
    store::DbFileRef file;
    VSTATUS st = folderFile(db, folderDb, file);
    if (st != VNOERROR) return st;
    return store::writeTransaction(*file.get(), true, [&](store::Connection &connection) {
        store::NoteRow folder;
        VSTATUS s = loadFolderNote(connection, folderNoteId, folder);
        acl::IdentityAccess who;
        if (s == VNOERROR) s = acl::identityAccess(connection, who);
        // Access is looked up only once the folder has loaded, so a bad folder id is reported
        // ahead of any access problem. Past the next check both `folder` and `who` are filled.
        if (s != VNOERROR) return s;
        // Filing documents in a shared folder takes Author access; a private folder is its
        // owner's (only its owner may read it).
        if ((folder.noteClass & VNOTE_CLASS_PRIVATE) == 0 && who.access.level < ACL_LEVEL_AUTHOR)
            return VSTATUS{VERR_ACL_NO_UPDATE};
        // The access already found is passed on, so `work` can judge single documents without
        // looking it up again.
        return work(connection, who);
    });
}

// Checks that every id names a live document the ID may read.
VSTATUS checkDocuments(store::Connection &connection, const acl::IdentityAccess &who,
                       const std::vector<NOTEID> &ids) {
    // The first id that fails ends the loop with its status. FolderDocAdd calls this before it
    // files anything, so for ids 10 and 11, where 11 is a view, document 10 is not filed either.
    for (NOTEID id : ids) {
        store::NoteRow row;
        VSTATUS st = store::loadNoteRow(connection, id, row, false);
        // A deleted note can still have a row; it is answered like a note that does not exist.
        if (st == VNOERROR && row.deleted) st = VERR_NOTE_NOT_FOUND;
        // Visibility is tested before the class, so an ID that may not read the note gets that
        // status and is not told whether the note is a document.
        if (st == VNOERROR) st = acl::checkNoteVisible(connection, who, id, row.noteClass);
        if (st != VNOERROR) return st;
        // Only the bits within VNOTE_CLASS_ALL are compared; a bit outside that mask does not stop
        // a note from counting as a document.
        if ((row.noteClass & VNOTE_CLASS_ALL) != VNOTE_CLASS_DOCUMENT)
            return VERR_FOLDER_NOT_DOCUMENT;
    }
    return VNOERROR;
}

// The folder's documents the ID may read.
VSTATUS countVisibleMembers(store::Connection &connection, NOTEID folderNoteId, uint32_t &count) {
    // Counts by exclusion: the notes hidden from the ID are gathered first, then each member
    // outside that set adds one. With members 5, 8 and 9 and note 8 hidden, the count is 2.
    count = 0;
    acl::IdentityAccess who;
    std::unordered_set<NOTEID> hidden;
    std::vector<NOTEID> members;
    VSTATUS st = acl::identityAccess(connection, who);
    // An ID that may not read documents at all leaves here with `st` still VNOERROR and a count of
    // 0, which is an answer and not a failure.
    if (st != VNOERROR || !acl::mayReadNote(who, VNOTE_CLASS_DOCUMENT, {})) return st;
    if ((st = acl::hiddenNotes(connection, who, hidden)) != VNOERROR) return st;
    if ((st = loadFolderMembers(connection, folderNoteId, members)) != VNOERROR) return st;
    for (NOTEID id : members) count += hidden.count(id) == 0 ? 1 : 0;
    return VNOERROR;
}

// A folder note this call stored, taken away again unless the call keeps it: a copy without its
// documents is no copy, also when filling it ends in an exception.
class MadeFolder {
  public:
    MadeFolder(VHANDLE db, NOTEID id) : db_(db), id_(id) {}
    // The folder was stored by a note call of its own, before the transaction that fills it, so
    // rolling that transaction back would not remove it. The status of the deletion is dropped
    // because a destructor cannot return one.
    ~MadeFolder() {
        if (id_ != 0) VSFNoteDelete(db_, id_, VNOTE_DELETE_NOSTUB);
    }
    // A second object holding the same id could delete a folder the first was told to keep.
    MadeFolder(const MadeFolder &) = delete;
    MadeFolder &operator=(const MadeFolder &) = delete;
    // Id 0 stands for nothing to delete, so the destructor then does nothing.
    void keep() { id_ = 0; }

  private:
    VHANDLE db_;
    NOTEID id_;
};

// Checks the folder without changing anything (for the calls that write through note handles).
VSTATUS checkFolder(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, bool &isPrivate) {
    // The read transaction is over when this returns, so the answer is a check made beforehand and
    // gives no lock on the folder for the writing that follows.
    store::DbFileRef file;
    VSTATUS st = folderFile(db, folderDb, file);
    if (st != VNOERROR) return st;
    return store::readTransaction(*file.get(), [&](store::Connection &connection) {
        store::NoteRow folder;
        VSTATUS s = loadFolderNote(connection, folderNoteId, folder);
        // This is set even when loading failed, so callers may use `isPrivate` only after a
        // VNOERROR.
        isPrivate = (folder.noteClass & VNOTE_CLASS_PRIVATE) != 0;
        return s;
    });
}

}  // namespace

// Name, type and database file are checked before anything is written; writeNewFolder then copies
// the design and stores the note. `*noteId` is set to 0 first and filled only on success, and a
// null `noteId` is accepted.
extern "C" VSTATUS FolderCreate(VHANDLE dataDb, VHANDLE folderDb, NOTEID formatNoteId,
                                VHANDLE formatDb, const char *name, uint16_t nameLength,
                                uint32_t folderType, uint32_t /*flags*/, NOTEID *noteId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (noteId != nullptr) *noteId = 0;
        VSTATUS st = checkFolderName(name, nameLength);
        if (st != VNOERROR) return st;
        if (folderType != VFOLDER_TYPE_SHARED && folderType != VFOLDER_TYPE_PRIVATE)
            return VERR_BAD_PARAM;
        store::DbFileRef file;
        if ((st = folderFile(dataDb, folderDb, file)) != VNOERROR) return st;
        NewFolder request;
        // Without a separate format database the design note is looked up in the data database
        // itself.
        request.sourceDb = formatDb != VNULLHANDLE ? formatDb : dataDb;
        request.sourceId = formatNoteId;
        request.targetDb = dataDb;
        // The view points into the caller's buffer and is valid for this call only.
        // checkFolderName has already refused a null name.
        request.name = std::string_view(name, nameLength);
        request.isPrivate = folderType == VFOLDER_TYPE_PRIVATE;
        NOTEID created = 0;
        if ((st = writeNewFolder(request, created)) != VNOERROR) return st;
        if (noteId != nullptr) *noteId = created;
        return VNOERROR;
    });
}

// Copies in two steps: writeNewFolder stores an empty folder with the source's design, then a
// separate transaction copies the list of documents. The copy stays private or shared like its
// source.
extern "C" VSTATUS FolderCopy(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, const char *name,
                              uint16_t nameLength, uint32_t /*flags*/, NOTEID *noteId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (noteId != nullptr) *noteId = 0;
        VSTATUS st = checkFolderName(name, nameLength);
        if (st != VNOERROR) return st;
        bool isPrivate = false;
        if ((st = checkFolder(db, folderDb, folderNoteId, isPrivate)) != VNOERROR) return st;
        NewFolder request;
        request.sourceDb = db;
        request.sourceId = folderNoteId;
        request.targetDb = db;
        request.name = std::string_view(name, nameLength);
        request.isPrivate = isPrivate;
        NOTEID created = 0;
        if ((st = writeNewFolder(request, created)) != VNOERROR) return st;
        // The guard must stand between storing the folder and filling it. If the new note is 42
        // and copying the members fails, the early return below destroys the guard, which deletes
        // note 42.
        MadeFolder made(db, created);
        // changeFolder loads the source folder again and applies its access rule, so copying a
        // shared folder needs Author access too.
        st = changeFolder(
            db, folderDb, folderNoteId,
            [&](store::Connection &connection, const acl::IdentityAccess &) {
                // The member table may not exist yet in this database, so it is made before rows
                // are copied.
                VSTATUS s = ensureFolderTable(connection);
                return s != VNOERROR ? s : copyFolderMembers(connection, folderNoteId, created);
            });
        if (st != VNOERROR) return st;
        // Only after the members are stored is the folder kept and its id handed out.
        made.keep();
        if (noteId != nullptr) *noteId = created;
        return VNOERROR;
    });
}

// This does not go through changeFolder, because deleting follows the access rule for deleting a
// stored note and not the Author rule for filing documents.
extern "C" VSTATUS FolderDelete(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId,
                                uint32_t /*flags*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        store::DbFileRef file;
        VSTATUS st = folderFile(db, folderDb, file);
        if (st != VNOERROR) return st;
        // The note and its documents go in one transaction, so a failure leaves both.
        return store::writeTransaction(*file.get(), true, [&](store::Connection &connection) {
            store::NoteRow folder;
            VSTATUS s = loadFolderNote(connection, folderNoteId, folder);
            acl::IdentityAccess who;
            if (s == VNOERROR) s = acl::identityAccess(connection, who);
            // The right to delete is judged on the row just loaded, before the first change.
            if (s == VNOERROR) s = acl::checkStoredNote(who, acl::NoteOperation::Delete, folder);
            if (s == VNOERROR) s = store::deleteNoteRow(connection, folderNoteId, true);
            if (s == VNOERROR) s = removeAllFolderMembers(connection, folderNoteId);
            return s;
        });
    });
}

extern "C" VSTATUS FolderRename(VHANDLE dataDb, VHANDLE folderDb, NOTEID folderNoteId,
                                const char *name, uint16_t nameLength, uint32_t /*flags*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        VSTATUS st = checkFolderName(name, nameLength);
        if (st != VNOERROR) return st;
        bool isPrivate = false;
        // This call makes sure the id names a folder, which writeFolderTitle takes for granted.
        // `isPrivate` is only there because checkFolder wants it.
        if ((st = checkFolder(dataDb, folderDb, folderNoteId, isPrivate)) != VNOERROR) return st;
        return writeFolderTitle(dataDb, folderNoteId, std::string_view(name, nameLength));
    });
}

extern "C" VSTATUS FolderDocAdd(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, VHANDLE table,
                                uint32_t /*flags*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // The ids are copied out of the table before the transaction starts, so a bad table handle
        // fails without touching the database.
        std::vector<NOTEID> ids;
        VSTATUS st = idTableIds(table, ids);
        if (st != VNOERROR) return st;
        return changeFolder(db, folderDb, folderNoteId,
                            [&](store::Connection &connection, const acl::IdentityAccess &who) {
                                // An empty table still has its folder and access checked by
                                // changeFolder, but the member table is not created for it.
                                if (ids.empty()) return VSTATUS{VNOERROR};
                                VSTATUS s = checkDocuments(connection, who, ids);
                                if (s == VNOERROR) s = ensureFolderTable(connection);
                                // The loop stops at the first failure, and its status ends the
                                // transaction.
                                for (std::size_t i = 0; s == VNOERROR && i < ids.size(); ++i)
                                    s = addFolderMember(connection, folderNoteId, ids[i]);
                                return s;
                            });
    });
}

extern "C" VSTATUS FolderDocRemove(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, VHANDLE table,
                                   uint32_t /*flags*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::vector<NOTEID> ids;
        VSTATUS st = idTableIds(table, ids);
        if (st != VNOERROR) return st;
        // The ids are not checked as documents here, unlike when adding, so an entry can be taken
        // out even if its document has since been deleted or hidden.
        return changeFolder(db, folderDb, folderNoteId,
                            [&](store::Connection &connection, const acl::IdentityAccess &) {
                                bool exists = false;
                                VSTATUS s = folderTableExists(connection, exists);
                                // Without a member table no document was ever filed, so there is
                                // nothing to remove and the result is VNOERROR.
                                if (s != VNOERROR || !exists) return s;
                                for (std::size_t i = 0; s == VNOERROR && i < ids.size(); ++i)
                                    s = removeFolderMember(connection, folderNoteId, ids[i]);
                                return s;
                            });
    });
}

extern "C" VSTATUS FolderDocRemoveAll(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId,
                                      uint32_t /*flags*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Only the list of documents is emptied; the folder note and the documents themselves
        // stay.
        return changeFolder(db, folderDb, folderNoteId,
                            [&](store::Connection &connection, const acl::IdentityAccess &) {
                                return removeAllFolderMembers(connection, folderNoteId);
                            });
    });
}

extern "C" VSTATUS FolderDocCount(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId,
                                  uint32_t /*flags*/, uint32_t *count) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // The count is the whole result, so a null pointer is refused here, unlike the optional
        // `noteId` of the calls that make folders.
        if (count == nullptr) return VERR_BAD_PARAM;
        *count = 0;
        store::DbFileRef file;
        VSTATUS st = folderFile(db, folderDb, file);
        if (st != VNOERROR) return st;
        return store::readTransaction(*file.get(), [&](store::Connection &connection) {
            store::NoteRow folder;
            // Loading the folder first makes a wrong id an error; otherwise it would look like an
            // empty folder.
            VSTATUS s = loadFolderNote(connection, folderNoteId, folder);
            return s != VNOERROR ? s : countVisibleMembers(connection, folderNoteId, *count);
        });
    });
}
