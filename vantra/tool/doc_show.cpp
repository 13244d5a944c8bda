// vtool doc show: a note's information and its items in order.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "doc_actions.h"
#include "item_values.h"
#include "json_out.h"
#include "tool_common.h"

namespace vtool {

namespace {

// The item owns copies of its name and value bytes, so printing can wait until the whole scan is
// over. `length` counts the type word too: a number's 8 bytes are listed as 10.
struct ShownItem {
    std::string name;
    uint16_t flags;
    uint16_t type;
    uint32_t length;
    std::string value;
    std::vector<unsigned char> stored;  // type word first, for typed JSON
};

// Runs as the callback of VSFItemScan, with printNote's vector as `context`. The name comes with
// its length, so it is not taken to end in NUL.
VSTATUS collectItem(uint16_t flags, const char *name, uint16_t nameLength, const void *value,
                    uint32_t valueLength, void *context) {
    const auto *bytes = static_cast<const unsigned char *>(value);
    // The type word is stored low byte first whatever the host's byte order: bytes 01 05 give
    // 0x0501.
    const auto type = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    static_cast<std::vector<ShownItem> *>(context)->push_back(
        {shown({name, nameLength}), flags, type, valueLength, valueText(bytes, valueLength),
         std::vector<unsigned char>(bytes, bytes + valueLength)});
    return VNOERROR;
}

}  // namespace

// Reads args[0] and args[1] unchecked, so the caller must have made sure of two arguments. A
// nonzero result of openNote becomes the command's own result. `db` is declared before `note`
// because locals are destroyed in reverse order, which lets the note go before its database.
int docShow(const Args &args) {
    DbHandle db;
    NoteHandle note;
    if (int rc = openNote("doc", args[0], args[1], db, note)) return rc;
    return printNote(note.handle);
}

int printNote(VHANDLE note) {
    NOTEID id = 0;
    OID oid{};
    uint16_t noteClass = 0, flags = 0;
    TIMEDATE modified{}, added{};
    VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
    VSFNoteGetInfo(note, VNOTE_INFO_OID, &oid);
    VSFNoteGetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    VSFNoteGetInfo(note, VNOTE_INFO_FLAGS, &flags);
    VSFNoteGetInfo(note, VNOTE_INFO_MODIFIED, &modified);
    VSFNoteGetInfo(note, VNOTE_INFO_ADDED, &added);
    // The items are gathered before the first line is printed, so a failed scan gives only the
    // error and no half-finished listing or JSON.
    std::vector<ShownItem> items;
    if (VSTATUS st = VSFItemScan(note, collectItem, &items); st != VNOERROR)
        return reportFailure("doc", "reading the items", st);

    if (jsonOutput()) {
        Json json;
        json.object()
            .fieldInt("noteId", id)
            .field("unid", unidText(oid.unid))
            .fieldInt("sequence", oid.sequence);
        isoField(json, "sequenceTime", oid.sequenceTime)
            .fieldInt("class", noteClass)
            .fieldInt("flags", flags);
        isoField(json, "modified", modified);
        isoField(json, "added", added).key("items").array();
        for (const ShownItem &item : items) {
            json.object()
                .field("name", item.name)
                .field("flags", flagText(item.flags))
                .fieldInt("type", item.type)
                .fieldInt("length", item.length)
                .key("value");
            // Writes the value that the open "value" key is waiting for; it has to add exactly one
            // JSON value, even for an item it cannot read.
            valueJson(json, item.stored.data(), static_cast<uint32_t>(item.stored.size()));
            json.end();
        }
        // The first end() closes the "items" array, the second the outer object.
        json.end().end().print();
        return 0;
    }
    std::printf("note id    %" PRIu32 "\n", id);
    std::printf("unid       %s\n", unidText(oid.unid).c_str());
    std::printf("sequence   %" PRIu32 " (%s)\n", oid.sequence, stampText(oid.sequenceTime).c_str());
    std::printf("class      0x%04X\n", noteClass);
    std::printf("flags      0x%04X\n", flags);
    std::printf("modified   %s\n", stampText(modified).c_str());
    std::printf("added      %s\n", stampText(added).c_str());
    std::printf(
        "items (flags: S summary, N names, R readers, A authors, P protected, "
        "H placeholder, G signed, E sealed):\n");
    for (const ShownItem &item : items)
        std::printf("  %-20s %-4s type 0x%04X %6" PRIu32 "  %s\n", item.name.c_str(),
                    flagText(item.flags).c_str(), item.type, item.length, item.value.c_str());
    return 0;
}

}  // namespace vtool
