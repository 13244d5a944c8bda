/*
 * Converts stored bytes or a list of ids into a new table block, and a table back into a list.
 * Both builders clear the caller's handle and settle the size before they allocate, then fill the
 * block while it is locked. Strictly ascending ids are the rule that ties them together: one
 * checks it, the other creates it.
 */
#include "idtable/id_build.h"

#include <algorithm>
#include <cstring>

#include "idtable/id_layout.h"
#include "mem/locked_block.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra {

VSTATUS idTableFromBytes(const void *bytes, std::size_t length, VHANDLE *table) {
    if (table == nullptr || bytes == nullptr) return VERR_BAD_PARAM;
    *table = VNULLHANDLE;
    auto *p = static_cast<const unsigned char *>(bytes);
    if (length > UINT32_MAX || !idTableSizeWithin(p, length)) return VERR_IDTABLE_BAD;
    // The table routines search by halving, so stored ids must really be ascending.
    uint32_t count = idCount(p);
    // Equal neighbours are refused as well: 5, 9, 9 fails at i = 2. Tables with no id or one id
    // skip the loop.
    for (uint32_t i = 1; i < count; ++i)
        if (idAt(p, i - 1) >= idAt(p, i)) return VERR_IDTABLE_BAD;
    VSTATUS status = OSMemAlloc(0, static_cast<uint32_t>(length), table);
    if (status != VNOERROR) return status;
    LockedBlock block(*table);
    std::memcpy(block.data(), p, length);
    return VNOERROR;
}

VSTATUS idTableFromIds(std::vector<NOTEID> ids, VHANDLE *table) {
    if (table == nullptr) return VERR_BAD_PARAM;
    *table = VNULLHANDLE;
    // unique() drops only adjacent duplicates, so sorting comes first: 7, 3, 7 becomes 3, 7, 7 and
    // then 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Computed in 64 bits so that a size beyond the 32-bit limit of a block is seen before it is
    // narrowed.
    uint64_t bytes = idTableBytes(ids.size());
    if (bytes > UINT32_MAX) return VERR_MEMORY;
    VSTATUS status = OSMemAlloc(0, static_cast<uint32_t>(bytes), table);
    if (status != VNOERROR) return status;
    LockedBlock block(*table);
    writeEmptyIdHeader(block.data());
    storeLE32(block.data() + kIdCountAt, static_cast<uint32_t>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i)
        storeLE32(block.data() + kIdEntriesAt + kIdEntrySize * i, ids[i]);
    return VNOERROR;
}

VSTATUS idTableIds(VHANDLE table, std::vector<NOTEID> &ids) {
    LockedBlock block(table);
    if (!block) return VERR_INVALID_HANDLE;
    if (!idTableSizeWithin(block.data(), block.size())) return VERR_IDTABLE_BAD;
    uint32_t count = idCount(block.data());
    std::vector<NOTEID> out(count);
    for (uint32_t i = 0; i < count; ++i) out[i] = idAt(block.data(), i);
    // Handed over only once complete, so a failing call leaves the caller's ids as they were.
    ids = std::move(out);
    return VNOERROR;
}

}  // namespace vantra
