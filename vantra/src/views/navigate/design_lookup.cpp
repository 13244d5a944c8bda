/*
 * Looks up one design note by scanning the notes table of an open database. Two C entry points
 * check their arguments and call findDesignNote with the private flag off or on. It reads the
 * candidates of the class in ascending note id, ranks each title with matchTitle, and keeps the
 * best one that passes the owner test (private lookups) and the Readers test. Because rows arrive
 * in id order, replacing the best only by a strictly better match gives ties to the lowest id.
 */
#include "views/navigate/design_lookup.h"

#include <string>
#include <vector>

#include "acl/stored_acl.h"
#include "identity/id_in_use.h"
#include "note/text_list.h"
#include "runtime/call_boundary.h"
#include "store/database.h"
#include "store/item_table.h"
#include "store/sqlite_conn.h"
#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vnames.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "views/navigate/design_title.h"

namespace vantra::views::navigate {

namespace {

// The mask clears the top bit of the 16-bit class and leaves the private bit in the comparison, so
// a shared lookup does not pick up private notes.
const char *const kDesignNotesOfClass =
    "SELECT note_id, items FROM notes WHERE deleted = 0 AND (note_class & 32767) = ?1 "
    "ORDER BY note_id";

// The canonical form of a name, or the name itself when it is not a well-formed name.
std::string canonical(std::string_view name) {
    std::string text(name);
    char out[1024];
    uint16_t length = 0;
    if (DNCanonicalize(0, nullptr, text.c_str(), out, sizeof out, &length) != VNOERROR) return text;
    return std::string(out, length);
}

// Gives the first item of that name. The pointer refers into `items`, so it must not be used after
// the vector is refilled for the next row.
const store::StoredItem *findItem(const std::vector<store::StoredItem> &items, const char *name) {
    for (const store::StoredItem &item : items)
        if (note::sameName(item.name, name)) return &item;
    return nullptr;
}

// A note the ID may not read (its Readers items) is not found.
bool readable(const acl::IdentityAccess &who, uint16_t noteClass,
              const std::vector<store::StoredItem> &items) {
    acl::NoteAccessRequest read;
    read.note.noteClass = noteClass;
    for (const store::StoredItem &item : items) read.note.addItem(item.flags, item.value);
    return acl::checkNoteAccess(who, read) == VNOERROR;
}

// `owner` must already be canonical, since just the entries are converted here. An entry "Server
// One/Org" then equals the owner "CN=Server One/O=Org". A note without the item, or with one that
// is not text, belongs to nobody.
bool ownedBy(const std::vector<store::StoredItem> &items, const std::string &owner) {
    const store::StoredItem *readers = findItem(items, kOwnerItem);
    std::vector<std::string_view> entries;
    if (readers == nullptr || !note::textEntries(readers->value, entries)) return false;
    for (std::string_view entry : entries)
        if (note::sameName(canonical(entry), owner)) return true;
    return false;
}

}  // namespace

VSTATUS findDesignNote(VHANDLE db, std::string_view name, uint16_t noteClass, bool privateNote,
                       NOTEID &noteId) {
    noteId = 0;
    // The private bit is removed first and set again from `privateNote`, so callers may pass it or
    // not. A class of the private bit alone leaves 0 and is refused.
    const uint16_t base = noteClass & VNOTE_CLASS_ALL & ~VNOTE_CLASS_PRIVATE;
    if (base == 0) return VERR_BAD_PARAM;
    const uint16_t wanted = privateNote ? (base | VNOTE_CLASS_PRIVATE) : base;

    std::string owner;
    if (privateNote) {
        // Without an ID in use nobody owns a private note.
        if (identity::processUserName(owner) != VNOERROR) return VERR_NOT_FOUND;
        owner = canonical(owner);
    }
    store::DbFileRef file;
    VSTATUS st = store::findDatabaseFile(db, file);
    if (st != VNOERROR) return st;

    TitleMatch best = TitleMatch::None;
    NOTEID found = 0;
    st = file->withConnection([&](store::Connection &connection) -> VSTATUS {
        sqlite3_stmt *raw = nullptr;
        VSTATUS prepared = connection.prepare(kDesignNotesOfClass, &raw);
        if (prepared != VNOERROR) return prepared;
        acl::IdentityAccess who;
        VSTATUS access = acl::identityAccess(connection, who);
        if (access != VNOERROR) return access;
        if (who.access.level == ACL_LEVEL_NOACCESS) return VERR_ACL_NO_ACCESS;
        store::Statement query(raw);
        query.bindInt(1, wanted);
        int rc;
        std::vector<store::StoredItem> items;
        std::vector<std::string_view> entries;
        while ((rc = query.step()) == SQLITE_ROW) {
            // A damaged row is passed over: it cannot be the note asked for.
            if (store::readItemTable(query.columnBlob(1), items) != VNOERROR) continue;
            const store::StoredItem *title = findItem(items, "$TITLE");
            entries.clear();
            if (title == nullptr || !note::textEntries(title->value, entries)) continue;
            // The first two bytes of the value hold its type, low byte first. matchTitle needs it
            // because entries joined by semicolons are accepted for a text list but not for a
            // single text.
            const bool textList = title->value.size() >= 2 &&
                                  (title->value[0] | (title->value[1] << 8)) == VTYPE_TEXT_LIST;
            const TitleMatch match = matchTitle(name, entries, textList);
            // The title is compared before the owner and access checks, and `best` is raised after
            // them. A note that fails those checks therefore cannot hide a weaker match that
            // passes.
            if (match <= best) continue;
            if (privateNote && !ownedBy(items, owner)) continue;
            if (!readable(who, wanted, items)) continue;
            best = match;
            found = static_cast<NOTEID>(query.columnInt(0));
            // Nothing ranks above a whole match and later rows have higher ids, so the scan can
            // stop.
            if (best == TitleMatch::Whole) break;
        }
        // SQLITE_ROW is a success here: it is what `rc` still holds after the early break.
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? VNOERROR : store::statusOf(rc);
    });
    // A scan that fails midway reports its error and drops any match found so far, leaving
    // `noteId` at 0.
    if (st != VNOERROR) return st;
    if (best == TitleMatch::None) return VERR_NOT_FOUND;
    noteId = found;
    return VNOERROR;
}

}  // namespace vantra::views::navigate

using vantra::views::navigate::findDesignNote;

extern "C" VSTATUS VIFFindDesignNote(VHANDLE db, const char *name, uint16_t noteClass,
                                     NOTEID *noteId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Cleared before the other checks, so a null name also leaves the caller with 0.
        if (noteId != nullptr) *noteId = 0;
        if (name == nullptr || noteId == nullptr) return VERR_BAD_PARAM;
        return findDesignNote(db, name, noteClass, false, *noteId);
    });
}

extern "C" VSTATUS VIFFindPrivateDesignNote(VHANDLE db, const char *name, uint16_t noteClass,
                                            NOTEID *noteId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (noteId != nullptr) *noteId = 0;
        if (name == nullptr || noteId == nullptr) return VERR_BAD_PARAM;
        return findDesignNote(db, name, noteClass, true, *noteId);
    });
}
