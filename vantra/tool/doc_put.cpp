// vtool doc put: stores a new document, or changes a note (the database's about or using note
// among them), from typed values; removes items and signs the note with the ID in use on
// request, all in one save.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "doc_actions.h"
#include "item_values.h"
#include "tool_common.h"

namespace vtool {

int docPut(const Args &args) {
    const char *dbPath = args[0];
    const char *noteText = nullptr;
    uint16_t specialClass = 0;  // the about or using note asked for
    bool sign = false;
    std::vector<ItemArg> items;
    std::vector<std::string> removed;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--note") == 0 && i + 1 < args.size()) {
            noteText = args[++i];
            continue;
        }
        if (std::strcmp(args[i], "--remove") == 0 && i + 1 < args.size()) {
            removed.push_back(stored(args[++i]));
            continue;
        }
        if (std::strcmp(args[i], "--about") == 0 || std::strcmp(args[i], "--using") == 0) {
            const uint16_t wanted = args[i][2] == 'a' ? VNOTE_CLASS_INFO : VNOTE_CLASS_HELP;
            if (specialClass != 0 && specialClass != wanted) {
                std::fprintf(stderr, "vtool doc: --about and --using name different notes\n");
                return 2;
            }
            specialClass = wanted;
            continue;
        }
        if (std::strcmp(args[i], "--sign") == 0) {
            sign = true;
            continue;
        }
        auto item = parseItem("doc", args[i]);
        if (!item) return 2;
        items.push_back(std::move(*item));
    }
    if (noteText != nullptr && specialClass != 0) {
        std::fprintf(stderr, "vtool doc: --note and --%s name different notes\n",
                     specialClass == VNOTE_CLASS_INFO ? "about" : "using");
        return 2;
    }
    DbHandle db;
    NoteHandle note;
    VSTATUS st = VSFDbOpen(dbPath, &db.handle);
    if (st != VNOERROR) return reportFailure("doc", dbPath, st);
    NOTEID existing = 0;
    if (noteText != nullptr) {
        if (int rc = resolveNote("doc", db.handle, noteText, existing)) return rc;
    } else if (specialClass != 0) {
        // The database's about (using) note is changed when it has one, else made.
        const uint16_t special = static_cast<uint16_t>(VNOTE_CLASS_DEFAULT | specialClass);
        if (VSFDbGetSpecialNoteID(db.handle, special, &existing) != VNOERROR) existing = 0;
    }
    if (existing != 0) {
        st = VSFNoteOpen(db.handle, existing, 0, &note.handle);
    } else {
        st = VSFNoteCreate(db.handle, &note.handle);
        if (st == VNOERROR && specialClass != 0) {
            const uint16_t special = static_cast<uint16_t>(VNOTE_CLASS_DEFAULT | specialClass);
            st = VSFNoteSetInfo(note.handle, VNOTE_INFO_CLASS, &special);
        }
    }
    if (st != VNOERROR) return reportFailure("doc", "opening the note", st);
    for (const std::string &name : removed) {
        const auto nameLength = static_cast<uint16_t>(name.size());
        bool found = false;
        while (VSFItemDelete(note.handle, name.c_str(), nameLength) == VNOERROR) found = true;
        if (!found) {
            std::fprintf(stderr, "vtool doc: the note has no item %s\n", shown(name).c_str());
            return 1;
        }
    }
    for (const ItemArg &item : items) {
        const auto nameLength = static_cast<uint16_t>(item.name.size());
        while (VSFItemDelete(note.handle, item.name.c_str(), nameLength) == VNOERROR) {
        }
        st = VSFItemAppend(note.handle, VITEM_SUMMARY, item.name.c_str(), nameLength, item.type,
                           item.data.data(), static_cast<uint32_t>(item.data.size()));
        if (st != VNOERROR) return reportFailure("doc", shown(item.name).c_str(), st);
    }
    // Signed in memory and stored in one save: a user who may create a document but not change
    // it afterwards (Author access) can still store it signed.
    if (sign && (st = VSFNoteSign(note.handle)) != VNOERROR)
        return reportFailure("doc", "signing the note with the ID in use", st);
    if ((st = VSFNoteUpdate(note.handle, 0)) != VNOERROR)
        return reportFailure("doc", "saving the note", st);
    NOTEID id = 0;
    OID oid{};
    VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_OID, &oid);
    std::printf("%" PRIu32 " %s\n", id, unidText(oid.unid).c_str());
    return 0;
}

}  // namespace vtool
