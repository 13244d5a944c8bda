/*
 * Finds a note's item by name, accepts it when its type and length leave room for a whole object
 * descriptor, and decodes that descriptor from canonical form into the caller's struct.
 */
#include "zkagent/agent_object_item.h"

#include <cstring>

#include "avzapi.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"

extern "C" {

uint32_t ZKIAgentReadObjectItem(VHANDLE note, const char *name, VOBJECTDESCRIPTOR *descriptor,
                                bool *isObject) {
    *isObject = false;
    *descriptor = VOBJECTDESCRIPTOR{};
    uint16_t type = 0;
    VBLOCKID value{};
    uint32_t length = 0;
    const VSTATUS status = VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)),
                                       nullptr, &type, &value, &length);
    if (status != VNOERROR) return VERR(status);
    // The value starts with its type word; the descriptor follows.
    if (type != VTYPE_OBJECT || length < sizeof(uint16_t) + ODSLength(ODS_OBJECTDESCRIPTOR))
        return ZKSUCCESS;
    // The pool is locked just long enough to decode, so the caller's descriptor does not depend on
    // the lock. The length check comes first, which keeps the read inside the value.
    const auto *bytes = static_cast<const uint8_t *>(OSLockObject(value.pool));
    const void *cursor = bytes + value.offset + sizeof(uint16_t);
    ODSReadMemory(&cursor, ODS_OBJECTDESCRIPTOR, descriptor, 1);
    OSUnlockObject(value.pool);
    *isObject = true;
    return ZKSUCCESS;
}

}  // extern "C"
