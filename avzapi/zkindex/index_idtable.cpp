// The documents an index holds as a platform ID table: the ids of its note-id list (the hits of a
// full-text search over it), else the documents of its view (its hits during a full-text
// search). Agents run over such a table, and deleting every entry of an index deletes it.
#include <algorithm>
#include <cstring>

#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "zkindex/index.h"

namespace {

// Entries of the view are read in one call as far as the platform allows.
constexpr uint32_t kAllEntries = 0xFFFFFFFFu;

// Inserts `count` canonical 32-bit ids read from `ids`.
VSTATUS insertIds(VHANDLE table, const uint8_t *ids, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        NOTEID id = 0;
        std::memcpy(&id, ids + 4 * i, sizeof id);
        if (const VSTATUS status = IDInsert(table, id, nullptr); status != VNOERROR) return status;
    }
    return VNOERROR;
}

// The hits of a full-text search without a view: a u32 hit count and 4 more bytes, then the ids.
// No more ids are read than the list holds, whatever the index counts.
uint32_t collectResultList(const INDEX *index, VHANDLE table) {
    const VHANDLE list = index->ftState->resultList;
    const auto *bytes = static_cast<const uint8_t *>(OSLockObject(list));
    uint32_t hits = 0;
    std::memcpy(&hits, bytes, sizeof hits);
    const VSTATUS status = insertIds(table, bytes + 8, std::min(hits, index->entryCount));
    OSUnlockObject(list);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t collectNoteIdList(const INDEX *index, VHANDLE table) {
    for (uint32_t ordinal = 1; ordinal <= index->entryCount; ++ordinal) {
        const VSTATUS status = IDInsert(table, ZKINoteIdListAt(&index->noteIds, ordinal), nullptr);
        if (status != VNOERROR) return VERR(status);
    }
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

bool ZKIIndexHasNoteIdList(const INDEX *index) {
    return index->noteIds.array != nullptr || index->noteIds.pages != nullptr ||
           (index->ftState != nullptr && index->ftState->resultList != 0);
}

uint32_t ZKIIndexCollectListIds(const INDEX *index, VHANDLE table) {
    if (index->ftState != nullptr && index->ftState->resultList != 0)
        return collectResultList(index, table);
    return collectNoteIdList(index, table);
}

uint32_t ZKIIndexCollectViewIds(const INDEX *index, VHANDLE table) {
    VCOLLECTIONPOSITION position{};
    position.tumbler[0] = 1;
    const bool ft = index->ftState != nullptr;
    uint16_t signal = VSIGNAL_MORE;
    for (bool first = true; (signal & VSIGNAL_MORE) != 0; first = false) {
        VHANDLE buffer = 0;
        uint32_t returned = 0;
        signal = 0;
        const VSTATUS status =
            VIFReadEntries(index->collection, &position, ft ? VNAV_CURRENT_HIT : VNAV_CURRENT,
                           first ? 0 : 1, ft ? VNAV_NEXT_HIT : VNAV_NEXT, kAllEntries, VREAD_NOTEID,
                           &buffer, nullptr, nullptr, &returned, &signal);
        if (status != VNOERROR) return VERR(status);
        if (buffer == 0) break;
        const auto *ids = static_cast<const uint8_t *>(OSLockObject(buffer));
        VSTATUS inserted = VNOERROR;
        for (uint32_t i = 0; i < returned && inserted == VNOERROR; ++i) {
            NOTEID id = 0;
            std::memcpy(&id, ids + 4 * i, sizeof id);
            // Category and total rows stand for no document.
            if ((id & ZKINDEXDOCID_SPECIAL_MASK) == 0) inserted = IDInsert(table, id, nullptr);
        }
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        if (inserted != VNOERROR) return VERR(inserted);
    }
    return ZKSUCCESS;
}

uint32_t ZKIIndexGetIDTable(const INDEX *index, VHANDLE *table) {
    *table = 0;
    const bool listed = ZKIIndexHasNoteIdList(index);
    if (!listed && !ZKIIndexHasView(index)) return ZKFAIL_NO_VIEW;
    VHANDLE made = 0;
    if (const VSTATUS status = IDCreateTable(4, &made); status != VNOERROR) return VERR(status);
    const uint32_t status =
        listed ? ZKIIndexCollectListIds(index, made) : ZKIIndexCollectViewIds(index, made);
    if (status != ZKSUCCESS) {
        IDDestroyTable(made);
        return status;
    }
    *table = made;
    return ZKSUCCESS;
}

}  // extern "C"
