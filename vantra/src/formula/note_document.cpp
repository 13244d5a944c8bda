/*
 * Maps the document interface onto an open note handle. Lookups return pointers into the note's
 * own item memory, so an ItemRef must not outlive the open note. Values pass through setItem()
 * with the type word in front, while the append call takes the type separately, so the code splits
 * it off. Writing means reading the old flags, deleting every item of the name and appending one
 * new item. The replica id is the only thing cached.
 */
#include "formula/note_document.h"

#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

namespace {
bool validName(std::string_view name) {
    return !name.empty() && name.size() <= VITEM_NAME_MAX;
}
}  // namespace

bool NoteDocument::findItem(std::string_view name, ItemRef &out) {
    if (!validName(name)) return false;
    uint16_t type = 0;
    // The length reported here includes the two-byte type word, hence the minimum of 2 and the
    // shift below: a length of 10 gives 8 data bytes starting 2 past the value.
    VBLOCKID value{};
    uint32_t length = 0;
    if (VSFItemInfo(note_, name.data(), static_cast<uint16_t>(name.size()), nullptr, &type, &value,
                    &length) != VNOERROR ||
        length < 2)
        return false;
    // A value's memory stays at its address while the note is open, locked or not.
    auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
    if (base == nullptr) return false;
    OSUnlockObject(value.pool);
    out.type = type;
    out.data = base + value.offset + 2;
    out.length = length - 2;
    return true;
}

void NoteDocument::findItems(std::string_view name, std::vector<ItemRef> &out) {
    if (!validName(name)) return;
    const auto nameLength = static_cast<uint16_t>(name.size());
    VBLOCKID item{}, value{};
    uint16_t type = 0;
    uint32_t length = 0;
    // item is both the place to continue from and the place the next hit is written to. Any status
    // but VNOERROR ends the walk, so a failure looks like the end of the items and keeps what was
    // found so far.
    for (VSTATUS st = VSFItemInfo(note_, name.data(), nameLength, &item, &type, &value, &length);
         st == VNOERROR;
         st = VSFItemInfoNext(note_, item, name.data(), nameLength, &item, &type, &value, &length)) {
        if (length < 2) continue;
        // As in findItem: the value stays at its address while the note is open.
        auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
        if (base == nullptr) continue;
        OSUnlockObject(value.pool);
        out.push_back({type, base + value.offset + 2, length - 2});
    }
}

VSTATUS NoteDocument::setItem(std::string_view name, const uint8_t *value, std::size_t length) {
    if (!validName(name) || value == nullptr || length < 2) return VERR_BAD_PARAM;
    // A replaced item keeps its flags; a new one is a summary item unless it is larger than any
    // summary may be (summaries are read whole by searches and views).
    constexpr std::size_t kLargestSummary = 15360;
    // length counts the type word: 15360 bytes in all still make a summary item, 15361 do not.
    uint16_t flags = length <= kLargestSummary ? VITEM_SUMMARY : 0;
    VBLOCKID item{};
    // The flags have to be read before removeItem() deletes the item that holds them.
    if (VSFItemInfo(note_, name.data(), static_cast<uint16_t>(name.size()), &item, nullptr, nullptr,
                    nullptr) == VNOERROR) {
        uint16_t existing = 0;
        if (VSFItemQuery(note_, item, nullptr, 0, nullptr, &existing, nullptr, nullptr, nullptr) ==
            VNOERROR)
            flags = existing;
    }
    const VSTATUS removed = removeItem(name);
    // If the old items cannot be removed nothing is appended, so no second item of the name
    // arises.
    if (removed != VNOERROR) return removed;
    // The type word is stored low byte first: bytes 0x01 0x05 give 0x0501.
    const uint16_t type = static_cast<uint16_t>(value[0] | (value[1] << 8));
    return VSFItemAppend(note_, flags, name.data(), static_cast<uint16_t>(name.size()), type,
                         value + 2, static_cast<uint32_t>(length - 2));
}

VSTATUS NoteDocument::removeItem(std::string_view name) {
    if (!validName(name)) return VNOERROR;
    // Deletes until the name is no longer found, so duplicates go as well. A name that fails
    // validName() can have no item and counts as removed.
    while (true) {
        const VSTATUS s = VSFItemDelete(note_, name.data(), static_cast<uint16_t>(name.size()));
        if (VERR(s) == VERR_ITEM_NOT_FOUND) return VNOERROR;
        if (s != VNOERROR) return s;
    }
}

NOTEID NoteDocument::noteId() {
    // The status is not passed on; an id the call leaves unwritten is returned as 0. The getters
    // below start from zeroed values in the same way.
    NOTEID id = 0;
    VSFNoteGetInfo(note_, VNOTE_INFO_ID, &id);
    return id;
}

UNID NoteDocument::unid() {
    OID oid{};
    VSFNoteGetInfo(note_, VNOTE_INFO_OID, &oid);
    return oid.unid;
}

TIMEDATE NoteDocument::modified() {
    TIMEDATE t{};
    VSFNoteGetInfo(note_, VNOTE_INFO_MODIFIED, &t);
    return t;
}

uint16_t NoteDocument::noteClass() {
    uint16_t c = 0;
    VSFNoteGetInfo(note_, VNOTE_INFO_CLASS, &c);
    return c;
}

TIMEDATE NoteDocument::replicaId() {
    // Looked up once per object. A failed read through db_ falls back to the note, and the outcome
    // is kept even when it is zero.
    if (!replicaId_) {
        DBREPLICAINFO info{};
        if (db_ != VNULLHANDLE && VSFDbReplicaInfoGet(db_, &info) == VNOERROR)
            replicaId_ = info.id;
        else
            replicaId_ = replicaIdOfNote(note_);
    }
    return *replicaId_;
}

}  // namespace vantra::formula
