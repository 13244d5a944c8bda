// Walks the compound-document records of every "$Body" item of a note in order, each checked
// against the end of its value before the visitor sees it.
#pragma once

#include <cstdint>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"

// Calls visit(const ZKICDCURSOR &) for each record of the composite "$Body" items; a non-zero
// result of the visitor ends the walk with it. ZKFAIL_NOT_FOUND without "$Body",
// ZKFAIL_BAD_FORMAT for a damaged record, or the platform's status when the item walk ends
// otherwise than at the last item.
template <typename Visit>
uint32_t ZKIWalkBody(VHANDLE note, Visit &&visit) {
    static const char kBody[] = "$Body";
    const uint16_t nameLength = sizeof kBody - 1;
    VBLOCKID item{};
    uint16_t type = 0;
    VBLOCKID value{};
    uint32_t valueLength = 0;
    VSTATUS status = VSFItemInfo(note, kBody, nameLength, &item, &type, &value, &valueLength);
    if (status != VNOERROR)
        return VERR(status) == VERR_ITEM_NOT_FOUND ? ZKFAIL_NOT_FOUND : VERR(status);
    while (status == VNOERROR) {
        if (type == VTYPE_COMPOSITE && valueLength > 2) {
            const auto *pool = static_cast<const unsigned char *>(OSLockObject(value.pool));
            if (pool == nullptr) return ZKFAIL_PROGRAM;
            const unsigned char *data = pool + value.offset + 2;
            ZKICDCURSOR cursor{data, data + (valueLength - 2), 0, 0, 0};
            uint32_t result = ZKSUCCESS;
            while (cursor.record < cursor.end) {
                if (!ZKICDRecordFits(&cursor)) {
                    result = ZKFAIL_BAD_FORMAT;
                    break;
                }
                if (cursor.length == 0) break;
                result = visit(static_cast<const ZKICDCURSOR &>(cursor));
                if (result != ZKSUCCESS) break;
                const std::size_t step = cursor.length + cursor.odd;
                if (step >= static_cast<std::size_t>(cursor.end - cursor.record)) break;
                cursor.record += step;
            }
            OSUnlockObject(value.pool);
            if (result != ZKSUCCESS) return result;
        }
        status = VSFItemInfoNext(note, item, kBody, nameLength, &item, &type, &value, &valueLength);
    }
    return VERR(status) == VERR_ITEM_NOT_FOUND ? ZKSUCCESS : VERR(status);
}

inline uint16_t ZKIGet16(const unsigned char *bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}
inline uint32_t ZKIGet32(const unsigned char *bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
