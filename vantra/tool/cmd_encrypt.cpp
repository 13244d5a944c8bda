// vtool encrypt and decrypt: seal a document's items for its recipients, and store it in the
// clear again (or only show it decrypted).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "doc_actions.h"
#include "prologue.h"
#include "tool_common.h"

namespace vtool {

namespace {

// Seals chosen items of a note for its recipients, or turns a sealed note back into a clear one.
// Encrypting marks the items with the seal flag in the open note, optionally replaces the
// recipient list, then makes an encrypted copy and stores that copy. Decrypting works on the open
// note and then either prints it or rebuilds it item by item in a fresh note, which is the one
// stored. In both commands the store is the last step, so an earlier failure returns before
// VSFNoteUpdate is called.
const char kEncryptUsage[] =
    "usage: vtool encrypt DB NOTE ITEM... [--to NAMES]\n"
    "Encrypts the items ITEM of the note and stores it: only the recipients can read them again.\n"
    "The recipients are NAMES (separated by ',' or ';'; persons or servers whose certificate the\n"
    "address book holds), else the ID in use alone. NOTE is a note id or a universal id.\n";

const char kDecryptUsage[] =
    "usage: vtool decrypt DB NOTE [--show]\n"
    "Decrypts the note with the ID in use and stores it in the clear; with --show it only shows\n"
    "the decrypted note (as \"vtool doc show\", --json too) and stores nothing.\n";

// Gives the items `name` the seal flag, or takes it away (the value stays the same).
VSTATUS setSealFlag(VHANDLE note, const std::string &name, bool seal, bool &found) {
    // found stays false with a VNOERROR result when the note has no item of this name, which lets
    // the caller tell a missing item from a failed call.
    found = false;
    // All values of the name are gathered before any item is deleted, because the scan continues
    // from the previous item's block id. Several items can share a name, and each keeps its own
    // flags apart from the seal bit.
    std::vector<std::pair<uint16_t, std::vector<unsigned char>>> values;  // flags, value
    VBLOCKID item{}, value{};
    uint16_t type = 0;
    uint32_t length = 0;
    const auto nameLength = static_cast<uint16_t>(name.size());
    for (VSTATUS st = VSFItemInfo(note, name.c_str(), nameLength, &item, &type, &value, &length);
         st == VNOERROR; st = VSFItemInfoNext(note, item, name.c_str(), nameLength, &item, &type,
                                              &value, &length)) {
        uint16_t flags = 0;
        if (VSTATUS q =
                VSFItemQuery(note, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr);
            q != VNOERROR)
            return q;
        // The value is copied while its pool is locked, since the pointer must not be used after
        // the unlock. The copy includes the two type bytes in front of the data.
        const auto *p = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
        values.emplace_back(seal ? flags | VITEM_SEAL : flags & ~VITEM_SEAL,
                            std::vector<unsigned char>(p, p + length));
        OSUnlockObject(value.pool);
    }
    if (values.empty()) return VNOERROR;
    found = true;
    // Deletes until no item of the name is left; otherwise the appended copies would stand beside
    // the old ones.
    while (VSFItemDelete(note, name.c_str(), nameLength) == VNOERROR) {
    }
    for (const auto &[flags, bytes] : values) {
        // The first two bytes are the item type, low byte first: 0x34 0x12 gives 0x1234.
        // VSFItemAppend takes the type separately, so the data starts at byte 2 and is two bytes
        // shorter than the value.
        const auto itemType = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
        if (VSTATUS st = VSFItemAppend(note, flags, name.c_str(), nameLength, itemType,
                                       bytes.data() + 2, static_cast<uint32_t>(bytes.size() - 2));
            st != VNOERROR)
            return st;
    }
    return VNOERROR;
}

// The names of a "--to" value, stored form, as one text list item.
VSTATUS writeRecipients(VHANDLE note, const char *text) {
    std::vector<std::string> names;
    std::string current;
    // The terminator is handled like a separator, so the last name is added too before the loop
    // ends. Outer blanks are trimmed and empty entries dropped: " Ann Lee ;,Bob" gives "Ann Lee"
    // (first is 1, last is 7, so 7 characters) and "Bob".
    for (const char *p = text;; ++p) {
        if (*p == ',' || *p == ';' || *p == '\0') {
            const std::size_t first = current.find_first_not_of(' ');
            if (first != std::string::npos)
                names.push_back(
                    stored(current.substr(first, current.find_last_not_of(' ') - first + 1)));
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    // Removes the old list first, so that --to replaces the recipients instead of adding to them.
    // The 20 is the length of the item name and must change with it.
    while (VSFItemDelete(note, "PublicEncryptionKeys", 20) == VNOERROR) {
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (VSTATUS st = VSFItemAppendTextList(note, "PublicEncryptionKeys", names[i].c_str(),
                                               static_cast<uint16_t>(names[i].size()), VFALSE);
            st != VNOERROR)
            return st;
    return VNOERROR;
}

}  // namespace

int cmdEncrypt(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kEncryptUsage, stdout);
        return 0;
    }
    const char *to = nullptr;
    std::vector<std::string> items;
    // Items begin at argv[3], after DB and NOTE. --to may stand anywhere among them, and when it
    // is repeated the last one counts.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--to") == 0 && i + 1 < argc)
            to = argv[++i];
        else
            items.push_back(stored(argv[i]));
    }
    // Both tests are needed: "DB NOTE --to NAMES" has enough arguments but names no item.
    if (argc < 4 || items.empty()) return usageError("encrypt", kEncryptUsage);
    // Locals are destroyed in reverse order, so the session, declared first, outlives the database
    // and note handles.
    PlatformSession session;
    if (!session.ok()) return 1;
    DbHandle db;
    NoteHandle note;
    if (int rc = openNote("encrypt", argv[1], argv[2], db, note)) return rc;
    VSTATUS st = VNOERROR;
    for (std::size_t i = 0; i < items.size(); ++i) {
        bool found = false;
        if ((st = setSealFlag(note.handle, items[i], true, found)) != VNOERROR)
            return reportFailure("encrypt", shown(items[i]).c_str(), st);
        if (!found) {
            std::fprintf(stderr, "vtool encrypt: the note has no item \"%s\"\n",
                         shown(items[i]).c_str());
            return 1;
        }
    }
    if (to != nullptr && (st = writeRecipients(note.handle, to)) != VNOERROR)
        return reportFailure("encrypt", "the recipients", st);
    NoteHandle sealed;
    // The sealed copy is what gets stored, not the note opened above. The || chain stops at the
    // first failure and leaves its status in st for the report.
    if ((st = VSFNoteCopyAndEncrypt(note.handle, VSEC_ENCRYPT_WITH_KEY_ITEMS, &sealed.handle)) !=
            VNOERROR ||
        (st = VSFNoteUpdate(sealed.handle, 0)) != VNOERROR)
        return reportFailure("encrypt", argv[2], st);
    std::printf("encrypted %zu item%s of note %s\n", items.size(), items.size() == 1 ? "" : "s",
                argv[2]);
    return 0;
}

int cmdDecrypt(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kDecryptUsage, stdout);
        return 0;
    }
    // --show counts only as the single argument after NOTE; with anything else in that place the
    // usage error follows.
    const bool show = argc == 4 && std::strcmp(argv[3], "--show") == 0;
    if (argc != 3 && !show) return usageError("decrypt", kDecryptUsage);
    PlatformSession session;
    if (!session.ok()) return 1;
    DbHandle db;
    NoteHandle note;
    if (int rc = openNote("decrypt", argv[1], argv[2], db, note)) return rc;
    VSTATUS st = VSFNoteDecrypt(note.handle, 0, nullptr);
    if (st != VNOERROR) return reportFailure("decrypt", argv[2], st);
    if (show) return printNote(note.handle);
    // Stored in the clear: the decrypted note would be sealed again at its next store, so its
    // items go into a new note of the same universal id, without seal flags and recipients.
    NoteHandle clear;
    OID oid{};
    uint16_t noteClass = 0;
    // Besides the OID the class is carried over, so that the rebuilt note remains the same kind of
    // note as the one it replaces.
    if ((st = VSFNoteCreate(db.handle, &clear.handle)) != VNOERROR ||
        (st = VSFNoteGetInfo(note.handle, VNOTE_INFO_OID, &oid)) != VNOERROR ||
        (st = VSFNoteGetInfo(note.handle, VNOTE_INFO_CLASS, &noteClass)) != VNOERROR ||
        (st = VSFNoteSetInfo(clear.handle, VNOTE_INFO_OID, &oid)) != VNOERROR ||
        (st = VSFNoteSetInfo(clear.handle, VNOTE_INFO_CLASS, &noteClass)) != VNOERROR)
        return reportFailure("decrypt", "copying the note", st);
    // The lambda captures nothing, so that it can convert to a plain function pointer; the target
    // note's handle reaches it through the context argument instead.
    st = VSFItemScan(
        note.handle,
        [](uint16_t flags, const char *name, uint16_t nameLength, const void *value,
           uint32_t valueLength, void *context) -> VSTATUS {
            const std::string_view item(name, nameLength);
            // Returning VNOERROR without appending leaves the item out while the scan goes on.
            if (item == "PublicEncryptionKeys" || item == "SecretEncryptionKeys") return VNOERROR;
            const auto *bytes = static_cast<const unsigned char *>(value);
            // As in setSealFlag, the value starts with its two type bytes, which are split off
            // here.
            return VSFItemAppend(*static_cast<VHANDLE *>(context), flags & ~VITEM_SEAL, name,
                                 nameLength, static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)),
                                 bytes + 2, valueLength - 2);
        },
        &clear.handle);
    if (st != VNOERROR) return reportFailure("decrypt", "copying the items", st);
    if ((st = VSFNoteUpdate(clear.handle, 0)) != VNOERROR)
        return reportFailure("decrypt", "storing the note", st);
    std::printf("decrypted note %s\n", argv[2]);
    return 0;
}

}  // namespace vtool
