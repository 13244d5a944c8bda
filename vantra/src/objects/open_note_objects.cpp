#include "objects/open_note_objects.h"

#include <set>

#include "objects/object_access.h"
#include "objects/object_ref.h"
#include "objects/object_table.h"
#include "vantra/vstatus.h"

namespace vantra::objects {

namespace {

// A note sees the objects it owns and those of the database. A note not stored yet may take up
// another note's object (a copy is stored with it), but only one the ID in use may read.
VSTATUS visibleTo(store::Connection &connection, const note::Note &note, const ObjectInfo &info) {
    if (!info.owner || *info.owner == note.id) return VNOERROR;
    if (note.id != 0) return VERR_OBJECT_NOT_FOUND;
    return checkObjectAccess(connection, info, false);
}

// The ids the note's live items name, and the data it carries.
std::set<uint32_t> idsOf(const note::Note &note) {
    std::set<uint32_t> ids;
    for (std::size_t i = 0; i < note.itemSlots(); ++i) {
        const note::Item &item = note.item(i);
        if (item.deleted) continue;
        if (auto ref = objectRefOf(item.bytes())) ids.insert(ref->id);
    }
    for (const auto &entry : note.objects.pending) ids.insert(entry.first);
    return ids;
}

}  // namespace

VSTATUS readNoteObject(note::Note &note, uint32_t id, ObjectRow &row) {
    auto carried = note.objects.pending.find(id);
    if (carried != note.objects.pending.end()) {
        row = carried->second;
        return VNOERROR;
    }
    if (note.objects.foreign) return VERR_OBJECT_NOT_FOUND;
    return note.file->withConnection([&](store::Connection &connection) {
        std::optional<ObjectInfo> info;
        VSTATUS st = findObject(connection, id, info);
        if (st == VNOERROR && !info) st = VERR_OBJECT_NOT_FOUND;
        if (st == VNOERROR) st = visibleTo(connection, note, *info);
        if (st != VNOERROR) return st;
        std::optional<NOTEID> owner;
        return loadObject(connection, id, row, owner);
    });
}

VSTATUS checkNoteObject(note::Note &note, uint32_t id) {
    if (note.objects.pending.count(id) != 0) return VNOERROR;
    if (note.objects.foreign) return VERR_OBJECT_NOT_FOUND;
    return note.file->withConnection([&](store::Connection &connection) {
        std::optional<ObjectInfo> info;
        VSTATUS st = findObject(connection, id, info);
        if (st == VNOERROR && !info) st = VERR_OBJECT_NOT_FOUND;
        return st == VNOERROR ? visibleTo(connection, note, *info) : st;
    });
}

VSTATUS newCarriedId(note::Note &note, uint32_t &id) {
    std::set<uint32_t> avoid = idsOf(note);
    return note.file->withConnection(
        [&](store::Connection &connection) { return freshObjectId(connection, avoid, id); });
}

VSTATUS carryItemObject(note::Note &source, note::Note &destination,
                        std::vector<unsigned char> &value) {
    std::optional<ObjectRef> ref = objectRefOf(value);
    if (!ref) return VNOERROR;
    ObjectRow row;
    VSTATUS st = readNoteObject(source, ref->id, row);
    // A decrypted document gives its attachments' clear data: the destination seals it with its
    // own key when it is encrypted itself.
    if (st == VNOERROR && source.seal) st = source.seal->openFileData(row);
    if (st != VNOERROR) return st;
    uint32_t id = 0;
    if ((st = newCarriedId(destination, id)) != VNOERROR) return st;
    row.id = id;
    row.objectType = ref->objectType;
    destination.objects.pending[id] = std::move(row);
    setRefId(value.data(), id);
    return VNOERROR;
}

VSTATUS carryStoredObjects(note::Note &note) {
    if (note.objects.foreign) return VNOERROR;  // already carries everything it has
    ObjectSet fetched;
    for (std::size_t i = 0; i < note.itemSlots(); ++i) {
        const note::Item &item = note.item(i);
        if (item.deleted) continue;
        std::optional<ObjectRef> ref = objectRefOf(item.bytes());
        if (!ref || note.objects.pending.count(ref->id) != 0 || fetched.count(ref->id) != 0)
            continue;
        ObjectRow row;
        VSTATUS st = readNoteObject(note, ref->id, row);
        if (st == VERR_OBJECT_NOT_FOUND) continue;  // names nothing: stays a bare reference
        if (st != VNOERROR) return st;
        fetched.emplace(ref->id, std::move(row));
    }
    note.objects.pending.merge(fetched);
    note.objects.foreign = true;
    return VNOERROR;
}

void noteObjectsSaved(note::Note &note, const std::vector<Renumbered> &renumbered) {
    // Stored items are the live items in order: the table position finds the item.
    std::size_t next = 0, position = 0;
    for (std::size_t i = 0; i < note.itemSlots() && next < renumbered.size(); ++i) {
        if (note.item(i).deleted) continue;
        if (position++ != renumbered[next].item) continue;
        unsigned char id[4];
        for (int b = 0; b < 4; ++b)
            id[b] = static_cast<unsigned char>(renumbered[next].id >> (8 * b));
        note.patchValue(i, kRefIdOffset, id);
        ++next;
    }
    note.objects.pending.clear();
    note.objects.foreign = false;
}

}  // namespace vantra::objects
