// Opening, creating, storing, copying and closing notes, and their information.
#include <cstring>

#include "acl/stored_acl.h"
#include "acl/stored_note_access.h"
#include "note/note.h"
#include "note/updated_by.h"
#include "objects/open_note_objects.h"
#include "runtime/call_boundary.h"
#include "runtime/settings_file.h"
#include "store/database.h"
#include "store/note_rows.h"
#include "store/stamps.h"
#include "store/write_txn.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::note {
namespace {

OID freshOid() {
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    OID oid{};
    oid.unid = store::newUnid(now);
    oid.sequenceTime = now;
    return oid;
}

// Gives the note its handle; the handle table takes over the caller's reference.
VSTATUS registerNote(std::shared_ptr<Note> note, VHANDLE *handle) {
    return store::addHandle(std::move(note), *handle);
}

// Puts the saver into "$UpdatedBy" of the in-memory note; `undo` takes it out again when the save
// fails.
struct UpdatedByChange {
    std::optional<std::size_t> index;
    bool appended = false;
    Item before;
};

VSTATUS recordSaver(Note &note, UpdatedByChange &change) {
    std::string name = updaterName();
    if (name.empty()) return VNOERROR;
    change.index = note.find(kUpdatedBy);
    std::span<const unsigned char> old;
    if (change.index) old = note.item(*change.index).bytes();
    std::vector<unsigned char> value = updatedByValue(old, name);
    if (change.index) {
        change.before = note.item(*change.index);
        return note.replaceValue(*change.index, value);
    }
    std::size_t index = 0;
    VSTATUS st = note.append(VITEM_SUMMARY | VITEM_NAMES, kUpdatedBy, value, &index);
    if (st == VNOERROR) {
        change.index = index;
        change.appended = true;
    }
    return st;
}

void undoSaver(Note &note, const UpdatedByChange &change) {
    if (!change.index) return;
    if (change.appended) {
        note.dropLast();
        return;
    }
    note.restoreValue(*change.index, change.before);
}

// Takes the saver out of the open note again unless the save went through, so that a failure,
// running out of memory included, leaves the note as it was.
class SaverRollback {
  public:
    SaverRollback(Note &note, const UpdatedByChange &change) : note_(note), change_(change) {}
    ~SaverRollback() {
        if (!stored_) undoSaver(note_, change_);
    }
    SaverRollback(const SaverRollback &) = delete;
    SaverRollback &operator=(const SaverRollback &) = delete;
    void stored() { stored_ = true; }

  private:
    Note &note_;
    const UpdatedByChange &change_;
    bool stored_ = false;
};

}  // namespace
}  // namespace vantra::note

using namespace vantra;
using namespace vantra::note;

extern "C" VSTATUS VSFNoteOpen(VHANDLE db, NOTEID noteId, uint16_t /*flags*/, VHANDLE *noteHandle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (noteHandle == nullptr) return VERR_BAD_PARAM;
        *noteHandle = VNULLHANDLE;
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        auto note = std::make_shared<Note>(std::move(file));
        store::DbFile &opened = *note->file.get();
        // The access check and the note's items see one state of the file: they are read while
        // the row's statement holds its read transaction, and a special id's look-up runs in the
        // same transaction. The handle is not given out without the right to read: the class,
        // and the Readers items of a stored note.
        auto read = [&](store::Connection &connection) -> VSTATUS {
            NOTEID id = 0;
            VSTATUS s = store::resolveNoteId(connection, noteId, id);
            acl::IdentityAccess who;
            if (s == VERR_NOTE_NOT_FOUND && noteId == VNOTEID_ICON) {
                if ((s = acl::identityAccess(connection, who)) != VNOERROR) return s;
                acl::NoteAccessRequest iconRead;
                iconRead.note.noteClass = VNOTE_CLASS_ICON;
                if ((s = acl::checkNoteAccess(who, iconRead)) != VNOERROR) return s;
                note->noteClass = VNOTE_CLASS_ICON;
                note->oid = freshOid();
                return VSTATUS{VNOERROR};
            }
            if (s != VNOERROR) return s;
            return store::withNoteRow(
                connection, id,
                [&](const store::NoteRow &row, std::span<const unsigned char> table) -> VSTATUS {
                    if (row.deleted) return VERR_NOTE_NOT_FOUND;
                    // The items are read into the note once, and the access facts taken from
                    // them; the note is not given out unless the check lets it be read.
                    VSTATUS r = note->loadItems(table);
                    const bool readable = r == VNOERROR;
                    if (r != VNOERROR && r != VERR_DB_DAMAGED) return r;
                    const acl::IdentityAccess *reader = nullptr;
                    if ((r = acl::identityAccess(connection, who, reader)) != VNOERROR) return r;
                    acl::NoteAccessRequest noteRead;
                    noteRead.note = acl::noteFacts(row.noteClass, readable, note->items(),
                                                   [](const Item &item) { return item.bytes(); });
                    if ((r = acl::checkNoteAccess(*reader, noteRead)) != VNOERROR) return r;
                    note->id = row.id;
                    note->oid = row.oid;
                    note->noteClass = row.noteClass;
                    note->flags = row.flags;
                    note->modified = row.modified;
                    note->added = row.added;
                    note->readSequence = row.oid.sequence;
                    // The stored table is the one the loaded items give back, but for a note
                    // stored without items.
                    if (table.empty())
                        note->savedImage = noteImage(*note, note->itemTable());
                    else if (note->loadedTable().empty())
                        note->savedImage.setRead(*note, table, false);
                    else
                        note->savedImage.setRead(*note, note->loadedTable(), true);
                    return VSTATUS{VNOERROR};
                });
        };
        const bool special = (noteId & 0xFFFF0000u) == VNOTEID_SPECIAL;
        st = special ? store::readTransaction(opened, read) : opened.withConnection(read);
        if (st != VNOERROR) return st;
        return registerNote(std::move(note), noteHandle);
    });
}

extern "C" VSTATUS VSFNoteCreate(VHANDLE db, VHANDLE *noteHandle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (noteHandle == nullptr) return VERR_BAD_PARAM;
        *noteHandle = VNULLHANDLE;
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        auto note = std::make_shared<Note>(std::move(file));
        note->oid = freshOid();
        return registerNote(std::move(note), noteHandle);
    });
}

extern "C" VSTATUS VSFNoteUpdate(VHANDLE noteHandle, uint16_t flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<Note> note;
        VSTATUS st = findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        std::lock_guard lock(note->mutex);
        SettingsReadScope settings;  // the saver's name and the access check read them together
        // A note unchanged since it was read or stored has nothing to store: no new sequence
        // number, no saver added, nothing written. Only a note deleted meanwhile is reported, as a
        // save would report it.
        if (note->id != 0 && note->savedImage && note->objects.pending.empty() &&
            note->savedImage.matches(noteImage(*note, note->itemTable())))
            return store::readTransaction(*note->file.get(), [&](store::Connection &connection) {
                store::NoteRow row;
                VSTATUS s = store::loadNoteRow(connection, note->id, row, false);
                return s == VNOERROR && row.deleted ? VERR_NOTE_NOT_FOUND : s;
            });
        UpdatedByChange change;
        if ((st = recordSaver(*note, change)) != VNOERROR) return st;
        SaverRollback rollback(*note, change);
        std::vector<unsigned char> table;
        if ((st = storedItemTable(*note, table)) != VNOERROR) return st;
        // Copied before the write: once the note is stored, nothing may fail any more.
        const std::vector<unsigned char> liveTable = note->itemTable();
        NoteImage image;
        image.reserve(noteImageSize(*note, liveTable));
        store::StoreRequest request;
        request.id = note->id;
        request.oid = note->oid;
        request.noteClass = note->noteClass;
        request.flags = note->flags;
        request.items = table;
        if (note->id != 0 && (flags & VNOTE_UPDATE_FORCE) == 0)
            request.expectedSequence = note->readSequence;
        store::StoreOutcome outcome;
        std::vector<objects::Renumbered> renumbered;
        bool durable = (flags & VNOTE_UPDATE_NOCOMMIT) == 0;
        st = store::writeTransaction(
            *note->file.get(), durable,
            [&](store::Connection &connection) {
                renumbered.clear();
                // Checked inside the write transaction, so the ACL and the stored note cannot
                // change between the check and the write.
                acl::IdentityAccess who;
                store::NoteRow stored;
                VSTATUS s = acl::identityAccess(connection, who);
                if (s == VNOERROR)
                    s = acl::checkNoteStore(connection, who, request, &stored, &request.unidUnused);
                // The row the check read is the one the store replaces, and the universal id it
                // looked up is not looked up again.
                request.loaded = request.id != 0 && stored.id == request.id ? &stored : nullptr;
                if (s == VNOERROR) s = store::storeNoteRow(connection, request, outcome);
                request.loaded = nullptr;
                request.unidUnused = false;
                // The note's objects are stored in the same transaction: the note and its data are
                // saved together or not at all.
                if (s == VNOERROR)
                    s = objects::syncNoteObjects(connection, outcome.id, table,
                                                 note->objects.pending, !note->objects.foreign,
                                                 &renumbered, outcome.inserted);
                return s;
            },
            [&](store::Connection &connection) {
                // A save writes no ACL; unless it changed the note's readers, the access checked
                // stays the access of the state it committed.
                if (!outcome.readersChanged) acl::keepAccessAcrossCommit(connection);
            });
        if (st != VNOERROR) return st;
        rollback.stored();
        objects::noteObjectsSaved(*note, renumbered);
        note->id = outcome.id;
        note->oid = outcome.oid;
        note->modified = outcome.modified;
        note->added = outcome.added;
        note->readSequence = outcome.oid.sequence;
        // Renumbered objects changed the items after they were copied; the next update then
        // stores the note once more instead of trusting a stale image.
        if (renumbered.empty()) {
            writeNoteImage(*note, liveTable, image);
            note->savedImage = std::move(image);
        } else {
            note->savedImage.reset();
        }
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFNoteClose(VHANDLE noteHandle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        {
            store::HandlePin pin(noteHandle);
            if (pin.objectAs<Note>() == nullptr) return VERR_INVALID_HANDLE;
        }
        store::removeHandle(noteHandle);  // the note and its values go with the last reference
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFNoteCopy(VHANDLE noteHandle, VHANDLE *copyHandle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (copyHandle == nullptr) return VERR_BAD_PARAM;
        *copyHandle = VNULLHANDLE;
        std::shared_ptr<Note> note;
        VSTATUS st = findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        std::shared_ptr<Note> copy;
        {
            std::lock_guard lock(note->mutex);
            copy = std::make_shared<Note>(note->file);
            copy->id = note->id;
            copy->oid = note->oid;
            copy->noteClass = note->noteClass;
            copy->flags = note->flags;
            copy->modified = note->modified;
            copy->added = note->added;
            copy->readSequence = note->readSequence;
            copy->objects = note->objects;
            if (note->seal) copy->seal = note->seal->clone();
            for (std::size_t i = 0; i < note->itemSlots(); ++i) {
                const Item &item = note->item(i);
                if (item.deleted) continue;
                if ((st = copy->append(item.flags, item.name, item.bytes())) != VNOERROR) return st;
            }
        }
        return registerNote(std::move(copy), copyHandle);
    });
}

extern "C" VSTATUS VSFNoteGetInfo(VHANDLE noteHandle, uint16_t code, void *value) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (value == nullptr) return VERR_BAD_PARAM;
        std::shared_ptr<Note> note;
        VSTATUS st = findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        std::lock_guard lock(note->mutex);
        auto give = [value](const auto &v) { std::memcpy(value, &v, sizeof v); };
        switch (code) {
            case VNOTE_INFO_ID:
                give(note->id);
                break;
            case VNOTE_INFO_OID:
                give(note->oid);
                break;
            case VNOTE_INFO_CLASS:
                give(note->noteClass);
                break;
            case VNOTE_INFO_MODIFIED:
            case VNOTE_INFO_ACCESSED:
                give(note->modified);
                break;
            case VNOTE_INFO_FLAGS:
                give(note->flags);
                break;
            case VNOTE_INFO_ADDED:
                give(note->added);
                break;
            default:
                return VERR_BAD_PARAM;
        }
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFNoteSetInfo(VHANDLE noteHandle, uint16_t code, const void *value) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (value == nullptr) return VERR_BAD_PARAM;
        std::shared_ptr<Note> note;
        VSTATUS st = findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        store::DbFileRef target;
        if (code == VNOTE_INFO_DB) {
            VHANDLE db = VNULLHANDLE;
            std::memcpy(&db, value, sizeof db);
            if ((st = store::findDatabaseFile(db, target)) != VNOERROR) return st;
        }
        std::lock_guard lock(note->mutex);
        switch (code) {
            case VNOTE_INFO_DB:
                if (!(target == note->file)) {
                    // The data of its attachments and objects goes with it.
                    if ((st = objects::carryStoredObjects(*note)) != VNOERROR) return st;
                    // A note id means nothing in another database: the note becomes new there, and
                    // its universal id decides whether it replaces a note at its first update.
                    note->file = std::move(target);
                    note->id = 0;
                    note->readSequence.reset();
                    note->added = TIMEDATE{};
                }
                break;
            case VNOTE_INFO_ID:
                std::memcpy(&note->id, value, sizeof note->id);
                note->readSequence.reset();
                break;
            case VNOTE_INFO_OID:
                std::memcpy(&note->oid, value, sizeof note->oid);
                break;
            case VNOTE_INFO_CLASS:
                std::memcpy(&note->noteClass, value, sizeof note->noteClass);
                break;
            default:
                return VERR_BAD_PARAM;
        }
        return VNOERROR;
    });
}
