/*
 * Reads and replaces the run data held in a database object, which is laid out as a header, a
 * table of entries and then the run data. readObject loads the object and derives from the entry
 * count where the run data starts. readRunData decodes from that offset, and writeRunData writes
 * at the same one, leaving header and entries untouched.
 */
#include "agents/run_info.h"

#include <cstring>
#include <vector>

#include "vantra/vattach.h"
#include "vantra/vmem.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"

namespace vantra::agents {

namespace {

struct ObjectBytes {
    std::vector<uint8_t> bytes;
    uint32_t dataOffset = 0;  // where the run data goes: header + 8 x entries
};

VSTATUS readObject(VHANDLE db, uint32_t objectId, ObjectBytes &out) {
    VHANDLE block = VNULLHANDLE;
    VSTATUS status = VSFDbReadObject(db, objectId, 0, VOBJECT_READ_ALL, &block);
    if (status != VNOERROR) return status;
    const auto *p = static_cast<const uint8_t *>(OSLockObject(block));
    // The bytes are copied out so that the block can be released before the checks below return.
    out.bytes.assign(p, p + OSMemGetSize(block));
    OSUnlockObject(block);
    OSMemFree(block);

    const uint32_t headerSize = ODSLength(ODS_AGENTRUNINFOHEADER);
    if (out.bytes.size() < headerSize) return VERR_AGENT_DAMAGED;
    const void *cursor = out.bytes.data();
    VAGENTRUNINFOHEADER header{};
    ODSReadMemory(&cursor, ODS_AGENTRUNINFOHEADER, &header, 1);
    out.dataOffset = headerSize + uint32_t{ODSLength(ODS_AGENTRUNINFOENTRY)} * header.entries;
    // An object that ends exactly at this offset is valid and simply has no run data yet.
    if (out.bytes.size() < out.dataOffset) return VERR_AGENT_DAMAGED;
    return VNOERROR;
}

}  // namespace

VSTATUS readRunData(VHANDLE db, uint32_t objectId, std::optional<VAGENTRUNDATA> &out) {
    out.reset();
    ObjectBytes object;
    const VSTATUS status = readObject(db, objectId, object);
    if (status != VNOERROR) return status;
    // readObject has ensured that the size is at least dataOffset, so the subtraction cannot wrap.
    // Too few bytes left means success with `out` empty.
    if (object.bytes.size() - object.dataOffset < ODSLength(ODS_AGENTRUNDATA)) return VNOERROR;
    const void *cursor = object.bytes.data() + object.dataOffset;
    VAGENTRUNDATA data{};
    ODSReadMemory(&cursor, ODS_AGENTRUNDATA, &data, 1);
    out = data;
    return VNOERROR;
}

VSTATUS writeRunData(VHANDLE db, uint32_t objectId, const VAGENTRUNDATA &data) {
    ObjectBytes object;
    VSTATUS status = readObject(db, objectId, object);
    if (status != VNOERROR) return status;
    const uint32_t length = ODSLength(ODS_AGENTRUNDATA);
    // The object only ever grows here, and it must do so before the write, which needs the full
    // length in place.
    if (object.bytes.size() < object.dataOffset + length) {
        status = VSFDbReallocObject(db, objectId, object.dataOffset + length);
        if (status != VNOERROR) return status;
    }
    VHANDLE block = VNULLHANDLE;
    status = OSMemAlloc(0, length, &block);
    if (status != VNOERROR) return status;
    void *cursor = OSLockObject(block);
    ODSWriteMemory(&cursor, ODS_AGENTRUNDATA, &data, 1);
    OSUnlockObject(block);
    status = VSFDbWriteObject(db, objectId, block, object.dataOffset, length);
    OSMemFree(block);
    return status;
}

}  // namespace vantra::agents
