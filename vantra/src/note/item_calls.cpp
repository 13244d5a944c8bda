// Finding, reading, appending, copying and deleting items.
#include <cstring>
#include <string>
#include <vector>

#include "note/note.h"
#include "objects/open_note_objects.h"
#include "runtime/call_boundary.h"
#include "store/note_limits.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::note {
namespace {

std::string_view nameOf(const char *name, uint16_t length) {
    return name == nullptr ? std::string_view() : std::string_view(name, length);
}

// Gives an item's facts; giving its value's BLOCKID marks the value as held by the caller. The
// item's BLOCKID comes first: when it cannot be made, nothing is given and the note is unchanged.
VSTATUS describe(Note &note, std::size_t index, VBLOCKID *item, uint16_t *type, VBLOCKID *value,
                 uint32_t *valueLength) {
    VBLOCKID id{};
    if (item != nullptr)
        if (VSTATUS st = note.itemId(index, id); st != VNOERROR) return st;
    const Item &found = value != nullptr ? note.exposeValue(index) : note.item(index);
    if (item != nullptr) *item = id;
    if (type != nullptr) *type = found.type;
    if (value != nullptr) *value = found.value;
    if (valueLength != nullptr) *valueLength = found.length;
    return VNOERROR;
}

// Runs an item call on an open note under its lock, once the handle is known to name one and the
// call's own arguments are sound (a bad handle is reported before bad arguments). The handle is
// pinned for the call rather than the note referenced: these calls are short, run no caller's
// code and close nothing, so a close on another thread waits for them.
template <typename Call>
VSTATUS onLockedNote(VHANDLE noteHandle, bool argumentsSound, Call &&call) {
    store::HandlePin pin(noteHandle);
    Note *note = pin.objectAs<Note>();
    if (note == nullptr) return VERR_INVALID_HANDLE;
    if (!argumentsSound) return VERR_BAD_PARAM;
    std::lock_guard lock(note->mutex);
    return call(*note);
}

// The slot of a live item named by its BLOCKID.
std::optional<std::size_t> liveItem(const Note &note, VBLOCKID item) {
    std::optional<std::size_t> index = note.indexOf(item);
    if (!index || note.item(*index).deleted) return std::nullopt;
    return index;
}

}  // namespace
}  // namespace vantra::note

using namespace vantra;
using namespace vantra::note;

extern "C" VSTATUS VSFItemInfo(VHANDLE noteHandle, const char *name, uint16_t nameLength,
                               VBLOCKID *item, uint16_t *type, VBLOCKID *value,
                               uint32_t *valueLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return onLockedNote(noteHandle, name != nullptr, [&](Note &note) -> VSTATUS {
            std::optional<std::size_t> index = note.find(nameOf(name, nameLength));
            if (!index) return VERR_ITEM_NOT_FOUND;
            return describe(note, *index, item, type, value, valueLength);
        });
    });
}

extern "C" VSTATUS VSFItemInfoNext(VHANDLE noteHandle, VBLOCKID previous, const char *name,
                                   uint16_t nameLength, VBLOCKID *item, uint16_t *type,
                                   VBLOCKID *value, uint32_t *valueLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return onLockedNote(noteHandle, name != nullptr, [&](Note &note) -> VSTATUS {
            // The previous item may have been deleted since: the walk goes on from where it stood.
            std::optional<std::size_t> at = note.indexOf(previous);
            if (!at) return VERR_INVALID_HANDLE;
            std::optional<std::size_t> index = note.find(nameOf(name, nameLength), *at + 1);
            if (!index) return VERR_ITEM_NOT_FOUND;
            return describe(note, *index, item, type, value, valueLength);
        });
    });
}

extern "C" VSTATUS VSFItemQuery(VHANDLE noteHandle, VBLOCKID item, char *name, uint16_t nameSize,
                                uint16_t *nameLength, uint16_t *flags, uint16_t *type,
                                VBLOCKID *value, uint32_t *valueLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return onLockedNote(noteHandle, true, [&](Note &note) -> VSTATUS {
            std::optional<std::size_t> index = liveItem(note, item);
            if (!index) return VERR_ITEM_NOT_FOUND;
            const Item &found = note.item(*index);
            if (name != nullptr && nameSize > 0) {
                std::size_t copied =
                    found.name.size() < nameSize ? found.name.size() : nameSize - 1u;
                std::memcpy(name, found.name.data(), copied);
                name[copied] = '\0';
            }
            if (nameLength != nullptr) *nameLength = static_cast<uint16_t>(found.name.size());
            if (flags != nullptr) *flags = found.flags;
            return describe(note, *index, nullptr, type, value, valueLength);
        });
    });
}

extern "C" VSTATUS VSFItemScan(VHANDLE noteHandle, VITEMSCANPROC routine, void *context) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<Note> note;
        VSTATUS st = findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        if (routine == nullptr) return VERR_BAD_PARAM;
        // The routine runs without the note's lock, so it may call item functions on this note;
        // the names and values it is given do not move (the note keeps them until it closes).
        struct Entry {
            uint16_t flags;
            std::string_view name;
            const unsigned char *data;
            uint32_t length;
        };
        std::vector<Entry> entries;
        {
            std::lock_guard lock(note->mutex);
            for (std::size_t i = 0; i < note->itemSlots(); ++i) {
                if (note->item(i).deleted) continue;
                const Item &item = note->exposeValue(i);
                entries.push_back({item.flags, item.name, item.data, item.length});
            }
        }
        for (const Entry &e : entries) {
            st = routine(e.flags, e.name.data(), static_cast<uint16_t>(e.name.size()), e.data,
                         e.length, context);
            if (st != VNOERROR) return st;
        }
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFItemAppend(VHANDLE noteHandle, uint16_t flags, const char *name,
                                 uint16_t nameLength, uint16_t type, const void *value,
                                 uint32_t valueLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        const bool sound = name != nullptr && (value != nullptr || valueLength == 0);
        return onLockedNote(noteHandle, sound, [&](Note &note) -> VSTATUS {
            if (uint64_t{valueLength} + 2 > store::kMaxItemBytes) return VERR_ITEM_TOO_BIG;
            return note.append(flags, nameOf(name, nameLength), type,
                               {static_cast<const unsigned char *>(value), valueLength});
        });
    });
}

extern "C" VSTATUS VSFItemAppendByBLOCKID(VHANDLE noteHandle, uint16_t flags, const char *name,
                                          uint16_t nameLength, VBLOCKID value, uint32_t valueLength,
                                          VBLOCKID *item) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return onLockedNote(noteHandle, name != nullptr, [&](Note &note) -> VSTATUS {
            std::size_t index = 0;
            if (VSTATUS st =
                    note.adopt(flags, nameOf(name, nameLength), value, valueLength, &index);
                st != VNOERROR)
                return st;
            // The item's pool was made by adopt: its BLOCKID is there to give.
            return item != nullptr ? note.itemId(index, *item) : VNOERROR;
        });
    });
}

extern "C" VSTATUS VSFItemCopy(VHANDLE noteHandle, VBLOCKID item) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<Note> destination;
        VSTATUS st = findNote(noteHandle, destination);
        if (st != VNOERROR) return st;
        std::shared_ptr<Note> source = noteOfItem(item);
        if (!source) return VERR_INVALID_HANDLE;
        auto copy = [&]() -> VSTATUS {
            std::optional<std::size_t> index = source->indexOf(item);
            if (!index || source->item(*index).deleted) return VERR_ITEM_NOT_FOUND;
            // Copied out first: appending to the note the item comes from must not read the item's
            // record while the item vector grows.
            Item copied = source->item(*index);
            // An object item (an attachment) takes a copy of its object's data along.
            std::vector<unsigned char> value(copied.bytes().begin(), copied.bytes().end());
            VSTATUS s = objects::carryItemObject(*source, *destination, value);
            return s == VNOERROR ? destination->append(copied.flags, copied.name, value) : s;
        };
        if (source == destination) {
            std::lock_guard lock(destination->mutex);
            return copy();
        }
        std::scoped_lock lock(source->mutex, destination->mutex);
        return copy();
    });
}

extern "C" VSTATUS VSFItemDelete(VHANDLE noteHandle, const char *name, uint16_t nameLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return onLockedNote(noteHandle, name != nullptr, [&](Note &note) -> VSTATUS {
            std::optional<std::size_t> index = note.find(nameOf(name, nameLength));
            if (!index) return VERR_ITEM_NOT_FOUND;
            note.remove(*index);
            return VNOERROR;
        });
    });
}

extern "C" VSTATUS VSFItemDeleteByBLOCKID(VHANDLE noteHandle, VBLOCKID item) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return onLockedNote(noteHandle, true, [&](Note &note) -> VSTATUS {
            std::optional<std::size_t> index = liveItem(note, item);
            if (!index) return VERR_ITEM_NOT_FOUND;
            note.remove(*index);
            return VNOERROR;
        });
    });
}
