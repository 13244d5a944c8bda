// Appending an object item whose value is a caller's memory block.
#include <string_view>

#include "note/note.h"
#include "objects/object_ref.h"
#include "objects/open_note_objects.h"
#include "runtime/call_boundary.h"
#include "vantra/vattach.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

using namespace vantra;

extern "C" VSTATUS VSFItemAppendObject(VHANDLE noteHandle, uint16_t flags, const char *name,
                                       uint16_t nameLength, VBLOCKID value, uint32_t valueLength,
                                       VBLOCKID *item) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<note::Note> note;
        VSTATUS st = note::findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        if (name == nullptr) return VERR_BAD_PARAM;
        // The descriptor is read from the block only after its bounds are known.
        const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
        if (base == nullptr) return VERR_INVALID_HANDLE;
        uint32_t size = OSMemGetSize(value.pool);
        OSUnlockObject(value.pool);
        if (value.offset > size || valueLength > size - value.offset) return VERR_OBJECT_RANGE;
        std::span<const unsigned char> bytes(base + value.offset, valueLength);
        if (bytes.size() < 2 || (bytes[0] | (bytes[1] << 8)) != VTYPE_OBJECT) return VERR_ITEM_TYPE;
        std::optional<objects::ObjectRef> ref = objects::objectRefOf(bytes);
        if (!ref) return VERR_OBJECT_BAD;
        std::lock_guard lock(note->mutex);
        if ((st = objects::checkNoteObject(*note, ref->id)) != VNOERROR) return st;
        std::size_t index = 0;
        st = note->adopt(flags, std::string_view(name, nameLength), value, valueLength, &index);
        if (st != VNOERROR) return st;
        // The item's pool was made by adopt: its BLOCKID is there to give.
        return item != nullptr ? note->itemId(index, *item) : VNOERROR;
    });
}
