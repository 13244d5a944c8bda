/*
 * Builds folder notes by copying the design items of an existing view or folder into a new note,
 * and retitles stored ones. The source is opened and scanned into memory, filtered of the items
 * that belong to it alone, and then written out under a new class, title and set of flags. A
 * private folder also gets owner items naming the ID in use. Nothing is stored until the final
 * update, so an error before it leaves the database without a new folder.
 */
#include "folders/folder_design.h"

#include <cstring>
#include <string>
#include <vector>

#include "folders/folder_members.h"
#include "note/text_list.h"
#include "vantra/vfolder.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::folders {

namespace {

// Closes a note handle on every path.
class OpenNote {
  public:
    OpenNote() = default;
    ~OpenNote() {
        if (handle != VNULLHANDLE) VSFNoteClose(handle);
    }
    // A copy would close the same handle a second time.
    OpenNote(const OpenNote &) = delete;
    OpenNote &operator=(const OpenNote &) = delete;
    VHANDLE handle = VNULLHANDLE;
};

// An item held in memory between scanning the source and writing the folder; it owns its bytes, so
// it does not depend on the scan's buffers.
struct CopiedItem {
    uint16_t flags;
    std::string name;
    uint16_t type;
    std::vector<unsigned char> data;  // after the type word
};

// Items that describe the source note itself rather than its design: they are written afresh
// for the folder (title, flags, owners) or by the store (saver, revisions, signature).
bool isOwnItem(std::string_view name) {
    static constexpr std::string_view kOwn[] = {
        "$TITLE", "$Flags",   "$UpdatedBy", "$Revisions", "$Signature",
        "$Seal",  "$Authors", "$Readers",   "$Conflict",  "$REF",
    };
    for (std::string_view own : kOwn)
        if (note::sameName(name, own)) return true;
    return false;
}

// Scan callback: `context` is the CopiedItem vector of writeNewFolder. A skipped item also returns
// VNOERROR, since leaving it out is no failure.
VSTATUS collectDesign(uint16_t flags, const char *name, uint16_t nameLength, const void *value,
                      uint32_t valueLength, void *context) {
    std::string_view itemName(name, nameLength);
    // The value starts with a two-byte type word, so anything shorter has no type to read. A value
    // of exactly 2 bytes is copied with empty data.
    if (isOwnItem(itemName) || valueLength < 2) return VNOERROR;
    const auto *bytes = static_cast<const unsigned char *>(value);
    // The type word is read low byte first: bytes 0x01 0x05 give 0x0501. It is split off because
    // VSFItemAppend takes the type and the data separately.
    CopiedItem item{flags, std::string(itemName), static_cast<uint16_t>(bytes[0] | bytes[1] << 8),
                    std::vector<unsigned char>(bytes + 2, bytes + valueLength)};
    static_cast<std::vector<CopiedItem> *>(context)->push_back(std::move(item));
    return VNOERROR;
}

// The letters a folder keeps from its source: everything but default design (d), first-use (p),
// personal (V), folder (F) and navigator (G), which describe the source note alone.
std::string folderFlags(std::string_view sourceFlags, bool isPrivate) {
    // Starts with the folder's own letters and adds each remaining source letter once. A source of
    // "VYY" gives "FY" for a shared folder and "FVY" for a private one.
    std::string flags = isPrivate ? "FV" : "F";
    for (char c : sourceFlags)
        if (c != '\0' && std::strchr("dpVFG", c) == nullptr && flags.find(c) == std::string::npos)
            flags.push_back(c);
    return flags;
}

VSTATUS appendOwner(VHANDLE note, const char *itemName, uint16_t flags, const std::string &user) {
    return VSFItemAppend(note, flags, itemName, static_cast<uint16_t>(std::strlen(itemName)),
                         VTYPE_TEXT, user.data(), static_cast<uint32_t>(user.size()));
}

}  // namespace

VSTATUS checkFolderName(const char *name, uint16_t length) {
    if (name == nullptr) return VERR_BAD_PARAM;
    // The length test comes first, so memchr looks at no more than VFOLDER_NAME_MAX bytes.
    if (length == 0 || length > VFOLDER_NAME_MAX || std::memchr(name, '\0', length) != nullptr)
        return VERR_FOLDER_NAME;
    return VNOERROR;
}

VSTATUS writeNewFolder(const NewFolder &request, NOTEID &noteId) {
    noteId = 0;
    if (request.sourceId == 0) return VERR_FOLDER_SOURCE;
    OpenNote source;
    VSTATUS st = VSFNoteOpen(request.sourceDb, request.sourceId, 0, &source.handle);
    // A missing source gets the same status as an unsuitable one, while other failures, such as
    // refused access, keep their own.
    if (st == VERR_NOTE_NOT_FOUND) return VERR_FOLDER_SOURCE;
    if (st != VNOERROR) return st;
    uint16_t sourceClass = 0;
    if ((st = VSFNoteGetInfo(source.handle, VNOTE_INFO_CLASS, &sourceClass)) != VNOERROR) return st;
    char flagText[256] = {};
    uint16_t flagLength = VSFItemGetText(source.handle, "$Flags", flagText, sizeof flagText);
    std::string_view sourceFlags(flagText, flagLength);
    // The class must have the view bit, which folders carry as well; the flag G then rules out
    // navigators, which share that class.
    if ((sourceClass & VNOTE_CLASS_VIEW) == 0 || sourceFlags.find('G') != std::string_view::npos)
        return VERR_FOLDER_SOURCE;
    std::vector<CopiedItem> design;
    if ((st = VSFItemScan(source.handle, collectDesign, &design)) != VNOERROR) return st;

    // The name is fetched before the new note is created, so a failure here ends the call early.
    std::string owner;
    if (request.isPrivate) {
        char user[VSEC_NAME_SIZE] = {};
        if ((st = SECKFMGetUserName(user)) != VNOERROR) return st;
        owner = user;
    }

    OpenNote folder;
    if ((st = VSFNoteCreate(request.targetDb, &folder.handle)) != VNOERROR) return st;
    uint16_t folderClass = VNOTE_CLASS_VIEW | (request.isPrivate ? VNOTE_CLASS_PRIVATE : 0);
    if ((st = VSFNoteSetInfo(folder.handle, VNOTE_INFO_CLASS, &folderClass)) != VNOERROR) return st;
    if ((st = VSFItemSetText(folder.handle, "$TITLE", request.name.data(),
                             static_cast<uint16_t>(request.name.size()))) != VNOERROR)
        return st;
    std::string flags = folderFlags(sourceFlags, request.isPrivate);
    if ((st = VSFItemSetText(folder.handle, "$Flags", flags.data(),
                             static_cast<uint16_t>(flags.size()))) != VNOERROR)
        return st;
    // These items cannot clash with the title and flags set above or the owners added below,
    // because collectDesign left those names out.
    for (const CopiedItem &item : design) {
        st = VSFItemAppend(folder.handle, item.flags, item.name.data(),
                           static_cast<uint16_t>(item.name.size()), item.type, item.data.data(),
                           static_cast<uint32_t>(item.data.size()));
        if (st != VNOERROR) return st;
    }
    if (request.isPrivate) {
        // The owner items a personal view carries: the folder belongs to the ID in use.
        const uint16_t authors = VITEM_READWRITERS | VITEM_SUMMARY | VITEM_SIGN;
        const uint16_t readers = VITEM_READERS | VITEM_SUMMARY | VITEM_SIGN;
        if ((st = appendOwner(folder.handle, "$Authors", authors, owner)) != VNOERROR) return st;
        if ((st = appendOwner(folder.handle, "$Readers", readers, owner)) != VNOERROR) return st;
    }
    // The note is first stored here, and only then is there a note id to read.
    if ((st = VSFNoteUpdate(folder.handle, 0)) != VNOERROR) return st;
    return VSFNoteGetInfo(folder.handle, VNOTE_INFO_ID, &noteId);
}

VSTATUS writeFolderTitle(VHANDLE db, NOTEID folderNoteId, std::string_view name) {
    OpenNote folder;
    VSTATUS st = VSFNoteOpen(db, folderNoteId, 0, &folder.handle);
    if (st != VNOERROR) return st;
    if ((st = VSFItemSetText(folder.handle, "$TITLE", name.data(),
                             static_cast<uint16_t>(name.size()))) != VNOERROR)
        return st;
    // Only the title was changed in the open note, so its design, flags and owners are stored as
    // they were.
    return VSFNoteUpdate(folder.handle, 0);
}

}  // namespace vantra::folders
