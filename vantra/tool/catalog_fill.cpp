// Filling the catalog of this server's databases from its data directory.
#include "catalog_fill.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <vector>

#include "design_note.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

// What the catalog records of one database.
struct Entry {
    std::string title;
    std::vector<std::string> managers;
    // Held as the in-memory time value and turned into its stored form just before it is written
    // into the catalog document.
    TIMEDATE replicaId{};
};

// Gives the text of one summary item, or an empty string when the item is absent, is not text or
// is shorter than two bytes. The two bytes in front of the text are dropped, so a reported length
// of 6 yields 4 characters.
std::string summaryText(const void *summary, const char *name) {
    uint16_t type = 0;
    const void *value = nullptr;
    uint32_t length = 0;
    if (!VSFSummaryFind(summary, name, static_cast<uint16_t>(std::strlen(name)), &type, &value,
                        &length) ||
        type != VTYPE_TEXT || length < 2)
        return {};
    return std::string(static_cast<const char *>(value) + 2, length - 2);
}

}  // namespace

VSTATUS listDatabases(const std::string &directory, std::vector<std::string> &paths) {
    // The directory is opened like a database, and a file search runs over it. Paths are added to
    // whatever `paths` already holds.
    DbHandle dir;
    if (VSTATUS st = VSFDbOpen(directory.c_str(), &dir.handle); st != VNOERROR) return st;
    return VSFSearch(
        dir.handle, nullptr, nullptr, VSEARCH_FILES | VSEARCH_SUMMARY,
        VSEARCH_CLASS_DATABASES_TEMPLATES | VSEARCH_LIST_RECURSIVE | VSEARCH_LIST_NO_PARENT,
        nullptr,
        [](void *context, const VSEARCHMATCH *, const void *summary) -> VSTATUS {
            // A match of another type is passed over without ending the search, since the callback
            // returns VNOERROR either way.
            if (summaryText(summary, VSEARCH_ITEM_TYPE) == VSEARCH_TYPE_DATABASE)
                static_cast<std::vector<std::string> *>(context)->push_back(
                    summaryText(summary, VSEARCH_ITEM_PATH));
            return VNOERROR;
        },
        &paths, nullptr);
}

namespace {

// The catalog's documents by the path they record.
VSTATUS listedDocuments(VHANDLE catalog, std::map<std::string, NOTEID> &listed) {
    // Two documents that record the same path share one key, so the id met last stays in the map.
    // A document without a path goes under the empty key.
    return VSFSearch(
        catalog, nullptr, nullptr, VSEARCH_SUMMARY, VNOTE_CLASS_DOCUMENT, nullptr,
        [](void *context, const VSEARCHMATCH *match, const void *summary) -> VSTATUS {
            (*static_cast<std::map<std::string, NOTEID> *>(
                context))[summaryText(summary, "Pathname")] = match->id;
            return VNOERROR;
        },
        &listed, nullptr);
}

// Title, managers and replica id of a database; `listed` false when it asks not to be listed.
VSTATUS readEntry(const std::string &path, Entry &entry, bool &listed) {
    // A failure may leave `entry` partly filled, so the caller must use it only after VNOERROR.
    DbHandle db;
    if (VSTATUS st = VSFDbOpen(path.c_str(), &db.handle); st != VNOERROR) return st;
    char info[VDB_INFO_SIZE] = "";
    char title[VDB_INFO_SIZE] = "";
    if (VSTATUS st = VSFDbInfoGet(db.handle, info); st != VNOERROR) return st;
    VSFDbInfoParse(info, VDB_INFO_TITLE, title, sizeof title);
    entry.title = title;
    DBREPLICAINFO replica{};
    if (VSTATUS st = VSFDbReplicaInfoGet(db.handle, &replica); st != VNOERROR) return st;
    entry.replicaId = replica.id;
    // The access list is still read when this comes out false, so an unlisted database whose list
    // cannot be read counts as a failure.
    listed = (replica.flags & VDB_REPL_NOT_IN_CATALOG) == 0;
    VHANDLE acl = VNULLHANDLE;
    if (VSTATUS st = VSFDbReadACL(db.handle, &acl); st != VNOERROR) return st;
    const VSTATUS st = ACLEnumEntries(
        acl,
        [](void *context, const char *name, uint16_t level, const ACL_ROLES *,
           uint16_t) -> VSTATUS {
            if (level == ACL_LEVEL_MANAGER)
                static_cast<std::vector<std::string> *>(context)->push_back(name);
            return VNOERROR;
        },
        &entry.managers);
    // The status is held back until here so that the list is freed when the enumeration fails as
    // well.
    OSMemFree(acl);
    return st;
}

VSTATUS setText(VHANDLE note, const char *name, const std::string &text) {
    // The length is passed as sixteen bits, so the text must be shorter than 65536 bytes.
    return VSFItemSetText(note, name, text.data(), static_cast<uint16_t>(text.size()));
}

// Writes the entry's items into the catalog document (replacing what it held).
VSTATUS writeEntry(VHANDLE note, const std::string &path, const std::string &server,
                   const Entry &entry) {
    VSTATUS st;
    // No other text item: a catalog entry without "Server" names its server by its first text
    // item besides these.
    if ((st = setText(note, "Title", entry.title)) != VNOERROR ||
        (st = setText(note, "Pathname", path)) != VNOERROR)
        return st;
    // The status is ignored because a new document has no such item. Deleting first also clears an
    // old name when `server` is now empty.
    VSFItemDelete(note, "Server", 6);
    if (!server.empty() && (st = setText(note, "Server", server)) != VNOERROR) return st;
    // Runs until no such item is left. The loop below appends, so without this a second run would
    // add the managers to the old ones.
    while (VSFItemDelete(note, "Managers", 8) == VNOERROR) {
    }
    for (const std::string &manager : entry.managers)
        if ((st = VSFItemAppendTextList(note, "Managers", manager.data(),
                                        static_cast<uint16_t>(manager.size()), VFALSE)) != VNOERROR)
            return st;
    while (VSFItemDelete(note, "ReplicaID", 9) == VNOERROR) {
    }
    // ODSWriteMemory takes the address of a pointer, hence the separate `at`; `canonical` still
    // names the start of the eight bytes for the append.
    unsigned char canonical[8];
    void *at = canonical;
    if ((st = ODSWriteMemory(&at, ODS_TIMEDATE, &entry.replicaId, 1)) != VNOERROR) return st;
    return VSFItemAppend(note, VITEM_SUMMARY, "ReplicaID", 9, VTYPE_TIME, canonical,
                         sizeof canonical);
}

// The catalog's default view: every document by title (letter case aside), with its path and
// server.
VSTATUS makeView(VHANDLE catalog) {
    Design design;
    design.title = "Databases";
    design.columns.push_back({"Title", "Title", kColumnSorted | kColumnCaseBlind, 0, kColumnText});
    design.columns.push_back({"Pathname", "Path", 0, 0, kColumnText});
    design.columns.push_back({"Server", "Server", 0, 0, kColumnText});
    NOTEID id = 0;
    FormulaError error;
    if (VSTATUS st = writeDesign(catalog, design, id, error); st != VNOERROR) return st;
    NoteHandle view;
    if (VSTATUS st = VSFNoteOpen(catalog, id, 0, &view.handle); st != VNOERROR) return st;
    // openCatalog looks for a note with this pair of class bits. Without them it would not find
    // the view and would make another on the next run.
    const uint16_t defaultView = VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW;
    if (VSTATUS st = VSFNoteSetInfo(view.handle, VNOTE_INFO_CLASS, &defaultView); st != VNOERROR)
        return st;
    return VSFNoteUpdate(view.handle, 0);
}

// Opens the catalog, made with its title and view when there is none yet.
VSTATUS openCatalog(DbHandle &catalog, std::string &where) {
    where = "opening the catalog";
    VSTATUS st = VSFDbOpen(kCatalogPath, &catalog.handle);
    // Only a missing file leads to creation; any other failure to open is returned below, so an
    // existing catalog is not replaced.
    if (st == VERR_NOEXIST) {
        where = "making the catalog";
        if ((st = VSFDbCreate(kCatalogPath, VDB_CLASS_BY_EXTENSION, VFALSE)) != VNOERROR) return st;
        char info[VDB_INFO_SIZE] = "";
        if ((st = VSFDbOpen(kCatalogPath, &catalog.handle)) != VNOERROR ||
            (st = VSFDbInfoModify(info, VDB_INFO_TITLE, "Catalog")) != VNOERROR ||
            (st = VSFDbInfoSet(catalog.handle, info)) != VNOERROR)
            return st;
    }
    if (st != VNOERROR) return st;
    // Looked up for an existing catalog too, so one left without a view by an earlier failure gets
    // it now.
    NOTEID view = 0;
    if (VSFDbGetSpecialNoteID(catalog.handle, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW, &view) ==
        VNOERROR)
        return VNOERROR;
    where = "making the catalog's view";
    return makeView(catalog.handle);
}

// The slash check keeps "mailbox.vsf" out of "mail", because its fifth character is 'b', while
// "mail/a.vsf" passes. `directory` must come without a trailing slash, and letter case counts.
bool below(const std::string &path, const std::string &directory) {
    if (directory.empty()) return true;
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

// sizeof includes the closing zero, so the length compared is 11. "catalog.vsf" matches, but
// "sub/catalog.vsf" is too long and is treated as an ordinary database.
bool isCatalog(const std::string &path) {
    return path.size() == sizeof kCatalogPath - 1 &&
           strncasecmp(path.c_str(), kCatalogPath, path.size()) == 0;
}

}  // namespace

VSTATUS fillCatalog(const std::string &directory, CatalogCounts &counts, std::string &skipped,
                    std::string &where) {
    DbHandle catalog;
    if (VSTATUS st = openCatalog(catalog, where); st != VNOERROR) return st;
    // Read before anything is written, so it holds just the documents of earlier runs, which the
    // removal loop at the end goes through.
    std::map<std::string, NOTEID> listed;
    where = "reading the catalog";
    if (VSTATUS st = listedDocuments(catalog.handle, listed); st != VNOERROR) return st;
    std::vector<std::string> paths;
    where = "listing the databases";
    if (VSTATUS st = listDatabases(directory, paths); st != VNOERROR) return st;
    char server[256] = "";  // a name of at most 255 bytes
    OSGetEnvironmentString("ServerName", server, sizeof server - 1);

    where = "writing the catalog";
    // Used as a set of the paths whose documents must survive the removal loop.
    std::map<std::string, bool> kept;
    for (const std::string &path : paths) {
        if (isCatalog(path)) continue;
        Entry entry;
        bool wanted = true;
        if (VSTATUS st = readEntry(path, entry, wanted); st != VNOERROR) {
            skipped += path + "\n";
            if (listed.count(path) != 0) kept[path] = true;  // not known to be gone
            continue;
        }
        // The path stays out of `kept`, so a document it had from an earlier run is removed below.
        if (!wanted) continue;
        kept[path] = true;
        const auto found = listed.find(path);
        NoteHandle note;
        VSTATUS st = found != listed.end()
                         ? VSFNoteOpen(catalog.handle, found->second, 0, &note.handle)
                         : VSFNoteCreate(catalog.handle, &note.handle);
        // Each step runs only if the one before it succeeded, and the document is stored by the
        // update at the end.
        if (st == VNOERROR) st = writeEntry(note.handle, path, server, entry);
        if (st == VNOERROR) st = VSFNoteUpdate(note.handle, 0);
        if (st != VNOERROR) return st;
        ++(found != listed.end() ? counts.updated : counts.added);
    }
    for (const auto &[path, id] : listed) {
        // Documents outside `directory` were not checked in this run and stay: filling "mail"
        // leaves the one for "sales/x.vsf" alone.
        if (kept.count(path) != 0 || !below(path, directory)) continue;
        if (VSTATUS st = VSFNoteDelete(catalog.handle, id, 0); st != VNOERROR) return st;
        ++counts.removed;
    }
    return VNOERROR;
}

}  // namespace vtool
