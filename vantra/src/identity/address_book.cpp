/*
 * Finds, reads and writes the documents of the address-book database, which each operation opens
 * for itself and closes on return. Reading goes through scanAddressBook, and
 * addressBookCertificate is a visitor on top of it. Writing goes through findEntry, whose note id
 * decides whether writeAddressEntry opens an existing document or creates one, before replacing
 * its items and saving it. The readers take a missing database as an empty one; writing creates
 * it.
 */
#include "identity/address_book.h"

#include <vector>

#include "identity/id_names.h"
#include "note/live_documents.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::identity {

namespace {

// Closes the database on every return path. Declare it before any NoteHandle on the same database:
// locals are destroyed in reverse order, so the note is then closed first.
class DbHandle {
  public:
    ~DbHandle() {
        if (handle != VNULLHANDLE) VSFDbClose(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

class NoteHandle {
  public:
    ~NoteHandle() {
        if (handle != VNULLHANDLE) VSFNoteClose(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

// Creating yields no handle, hence the second open. With `create` false, VERR_NOEXIST reaches the
// caller, which decides what a missing book means.
VSTATUS openAddressBook(bool create, DbHandle &db) {
    VSTATUS status = VSFDbOpen(kAddressBookPath, &db.handle);
    if (status == VERR_NOEXIST && create) {
        status = VSFDbCreate(kAddressBookPath, VDB_CLASS_BY_EXTENSION, VFALSE);
        if (status == VERR_EXISTS) status = VNOERROR;  // made meanwhile by another registration
        if (status == VNOERROR) status = VSFDbOpen(kAddressBookPath, &db.handle);
    }
    return status;
}

std::string itemText(VHANDLE note, const char *name) {
    char buffer[512];
    const uint16_t length = VSFItemGetText(note, name, buffer, sizeof buffer);
    return std::string(buffer, length);
}

// The note id of the document with the entry's form and key; 0 when there is none.
VSTATUS findEntry(VHANDLE db, const AddressEntry &entry, NOTEID &found) {
    found = 0;
    TIMEDATE all;
    TimeConstant(2, &all);  // the wildcard: every note
    VHANDLE table = VNULLHANDLE;
    TIMEDATE until;
    VSTATUS status = VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until);
    // Nothing in the table is no failure here: `found` stays 0, which tells the caller that there
    // is no such document.
    if (status == VERR_NO_MODIFIED) return VNOERROR;
    if (status != VNOERROR) return status;
    NOTEID id = 0;
    // `first` is true for one call only, which starts the scan; later calls go on from there. A
    // match sets `found` and so ends the loop before the next IDScan.
    for (VBOOL first = VTRUE; found == 0 && IDScan(table, first, &id); first = VFALSE) {
        // Ids of deleted notes carry this flag and must not count as an existing entry.
        if ((id & VNOTEID_DELETED) != 0) continue;
        NoteHandle note;
        // A note that cannot be opened is passed over, so it counts as no match instead of failing
        // the search.
        if (VSFNoteOpen(db, id, 0, &note.handle) != VNOERROR) continue;
        if (sameName(itemText(note.handle, "Form"), entry.form) &&
            sameName(itemText(note.handle, entry.keyItem.c_str()), entry.key))
            found = id;
    }
    IDDestroyTable(table);
    return VNOERROR;
}

VSTATUS replaceText(VHANDLE note, const std::string &name, const std::string &text,
                    uint16_t flags) {
    const auto nameLength = static_cast<uint16_t>(name.size());
    // One delete may leave further items of the same name, so this repeats until the call fails.
    // Otherwise the appended text would stand beside an old value.
    while (VSFItemDelete(note, name.c_str(), nameLength) == VNOERROR) {
    }
    return VSFItemAppend(note, flags, name.c_str(), nameLength, VTYPE_TEXT, text.data(),
                         static_cast<uint32_t>(text.size()));
}

}  // namespace

VSTATUS scanAddressBook(const std::function<bool(VHANDLE note)> &visit) {
    DbHandle db;
    VSTATUS status = openAddressBook(false, db);
    if (status == VERR_NOEXIST) return VNOERROR;
    if (status != VNOERROR) return status;
    std::vector<NOTEID> ids;
    if ((status = note::liveDocumentIds(db.handle, ids)) != VNOERROR) return status;
    // The handle belongs to this loop and is closed at the end of each round, so a visitor must
    // not keep it.
    for (NOTEID id : ids) {
        NoteHandle note;
        if (VSFNoteOpen(db.handle, id, 0, &note.handle) != VNOERROR) continue;
        if (!visit(note.handle)) break;
    }
    return VNOERROR;
}

std::string addressItemText(VHANDLE note, const char *name) {
    // 0xFFFF is the largest size the uint16_t length parameter can carry, which leaves room for
    // long values such as certificate chains.
    std::vector<char> buffer(0xFFFF);
    const uint16_t length =
        VSFItemGetText(note, name, buffer.data(), static_cast<uint16_t>(buffer.size()));
    return std::string(buffer.data(), length);
}

// Documents without a certificate are ignored, and equal copies agree: texts A, "", A give A,
// while A, B give VERR_ID_CERT_AMBIGUOUS. Use `text` only after VNOERROR, since it is also filled
// in the ambiguous case.
VSTATUS addressBookCertificate(std::string_view name, std::string &text) {
    text.clear();
    bool ambiguous = false;
    VSTATUS status = scanAddressBook([&](VHANDLE note) {
        const std::string form = itemText(note, "Form");
        const char *key = sameName(form, "Person")   ? "FullName"
                          : sameName(form, "Server") ? "ServerName"
                                                     : nullptr;
        if (key == nullptr || !sameName(itemText(note, key), name)) return true;
        std::string found = addressItemText(note, "Certificate");
        if (found.empty()) return true;
        if (!text.empty() && found != text) ambiguous = true;
        text = std::move(found);
        // Returning false ends the scan, as no later document can settle the conflict.
        return !ambiguous;
    });
    if (status != VNOERROR) return status;
    return ambiguous ? VERR_ID_CERT_AMBIGUOUS : VNOERROR;
}

VSTATUS checkAddressEntry(const AddressEntry &entry, bool overwrite) {
    // An existing document is no obstacle to overwriting, so the database is not even opened.
    if (overwrite) return VNOERROR;
    DbHandle db;
    VSTATUS status = openAddressBook(false, db);
    if (status == VERR_NOEXIST) return VNOERROR;
    if (status != VNOERROR) return status;
    NOTEID found = 0;
    if ((status = findEntry(db.handle, entry, found)) != VNOERROR) return status;
    return found != 0 ? VERR_EXISTS : VNOERROR;
}

VSTATUS writeAddressEntry(const AddressEntry &entry, bool overwrite) {
    DbHandle db;
    VSTATUS status = openAddressBook(true, db);
    if (status != VNOERROR) return status;
    NOTEID found = 0;
    if ((status = findEntry(db.handle, entry, found)) != VNOERROR) return status;
    // Tested here too, so the rule holds without a prior call of checkAddressEntry.
    if (found != 0 && !overwrite) return VERR_EXISTS;
    NoteHandle note;
    status = found != 0 ? VSFNoteOpen(db.handle, found, 0, &note.handle)
                        : VSFNoteCreate(db.handle, &note.handle);
    if (status != VNOERROR) return status;
    // The chain stops at the first failure with `status` holding its cause. Any early return from
    // here on skips VSFNoteUpdate, the call that saves the note.
    if ((status = replaceText(note.handle, "Form", entry.form, VITEM_SUMMARY)) != VNOERROR ||
        (status = replaceText(note.handle, "Type", entry.form, VITEM_SUMMARY)) != VNOERROR ||
        (status = replaceText(note.handle, entry.keyItem, entry.key,
                              VITEM_SUMMARY | VITEM_NAMES)) != VNOERROR)
        return status;
    for (const auto &[name, text] : entry.texts) {
        if (text.empty()) {
            while (VSFItemDelete(note.handle, name.c_str(), static_cast<uint16_t>(name.size())) ==
                   VNOERROR) {
            }
            continue;
        }
        if ((status = replaceText(note.handle, name, text, VITEM_SUMMARY)) != VNOERROR)
            return status;
    }
    return VSFNoteUpdate(note.handle, 0);
}

}  // namespace vantra::identity
