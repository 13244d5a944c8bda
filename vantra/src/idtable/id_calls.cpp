// The public ID table calls. Each table is one memory block; its scan position is kept here,
// beside the table, so that the stored bytes never change because someone read them.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "idtable/id_layout.h"
#include "mem/locked_block.h"
#include "mem/mem_internal.h"
#include "runtime/call_boundary.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

// Where the last IDScan of a table stopped. The block's serial tells a reused handle number
// from the table the position belongs to.
struct ScanPosition {
    // Compared with memSerial() on each continued scan.
    uint64_t serial = 0;
    NOTEID last = 0;
};

struct IdTables {
    std::mutex mutex;  // one table change or scan at a time
    // An entry appears when IDScan first returns an id and goes with IDDestroyTable. One left by a
    // block freed some other way does no harm to a later table, because its serial no longer
    // matches.
    std::unordered_map<VHANDLE, ScanPosition> scans;
};

IdTables &idTables() {
    static IdTables *instance = new IdTables;  // never destroyed: tables may outlive statics
    return *instance;
}

}  // namespace
}  // namespace vantra

using vantra::LockedBlock;

extern "C" {

VSTATUS IDCreateTable(uint32_t alignment, VHANDLE *table) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (table == nullptr) return VERR_BAD_PARAM;
        *table = VNULLHANDLE;
        // The entry size is the only alignment accepted.
        if (alignment != vantra::kIdEntrySize) return VERR_BAD_PARAM;
        VSTATUS status = OSMemAlloc(0, VIDTABLE_HEADER_SIZE, table);
        if (status != VNOERROR) return status;
        LockedBlock block(*table);
        vantra::writeEmptyIdHeader(block.data());
        return VNOERROR;
    });
}

// Keeps the ids ascending by inserting at the position found by search. With ids 3 and 8,
// inserting 5 gives at = 1: 8 moves up one slot, 5 takes its place and the count becomes 3. An id
// already there is a success with *inserted left at VFALSE.
VSTATUS IDInsert(VHANDLE table, NOTEID id, VBOOL *inserted) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (inserted != nullptr) *inserted = VFALSE;
        std::lock_guard guard(vantra::idTables().mutex);
        LockedBlock block(table);
        if (!block) return VERR_INVALID_HANDLE;
        // The size before growing. It may exceed the table's own size when other bytes follow the
        // table, and the move below needs it to carry those along.
        uint32_t blockSize = block.size();
        auto tableSize = vantra::idTableSizeWithin(block.data(), blockSize);
        if (!tableSize) return VERR_IDTABLE_BAD;
        uint32_t count = vantra::idCount(block.data());
        uint32_t at = vantra::idLowerBound(block.data(), id);
        // Decided before the block grows, so a duplicate changes nothing.
        if (at < count && vantra::idAt(block.data(), at) == id) return VNOERROR;
        if (blockSize > UINT32_MAX - vantra::kIdEntrySize) return VERR_MEMORY;

        // Growing comes first to make room at the end for the move. The slot pointer is taken only
        // afterwards, so it holds even if the resize moves the block.
        VSTATUS status = block.resize(blockSize + static_cast<uint32_t>(vantra::kIdEntrySize));
        if (status != VNOERROR) return status;
        // Open a slot at `at`; the later ids and any trailer after the table move up together.
        unsigned char *slot = block.data() + vantra::kIdEntriesAt + vantra::kIdEntrySize * at;
        // The length runs from the slot to the old end of the block. Source and target overlap,
        // which rules out memcpy.
        std::memmove(slot + vantra::kIdEntrySize, slot,
                     blockSize - (vantra::kIdEntriesAt + vantra::kIdEntrySize * at));
        vantra::storeLE32(slot, id);
        vantra::storeLE32(block.data() + vantra::kIdCountAt, count + 1);
        if (inserted != nullptr) *inserted = VTRUE;
        return VNOERROR;
    });
}

VSTATUS IDDelete(VHANDLE table, NOTEID id, VBOOL *deleted) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (deleted != nullptr) *deleted = VFALSE;
        std::lock_guard guard(vantra::idTables().mutex);
        LockedBlock block(table);
        if (!block) return VERR_INVALID_HANDLE;
        uint32_t blockSize = block.size();
        if (!vantra::idTableSizeWithin(block.data(), blockSize)) return VERR_IDTABLE_BAD;
        uint32_t count = vantra::idCount(block.data());
        uint32_t at = vantra::idLowerBound(block.data(), id);
        // `at == count` means that all ids are smaller; it is tested first so that idAt is not
        // asked for an entry past the end. An id not found is a success with *deleted left at
        // VFALSE.
        if (at == count || vantra::idAt(block.data(), at) != id) return VNOERROR;

        // Close the slot; the later ids and any trailer after the table move down together.
        unsigned char *slot = block.data() + vantra::kIdEntriesAt + vantra::kIdEntrySize * at;
        std::memmove(slot, slot + vantra::kIdEntrySize,
                     blockSize - (vantra::kIdEntriesAt + vantra::kIdEntrySize * (at + 1)));
        vantra::storeLE32(block.data() + vantra::kIdCountAt, count - 1);
        if (deleted != nullptr) *deleted = VTRUE;
        // Shrinking comes last, since cutting the block before the move would lose its final
        // bytes. The id is already gone when this status is returned.
        return block.resize(blockSize - static_cast<uint32_t>(vantra::kIdEntrySize));
    });
}

// Continues by value, not by index, so the table may change between calls. With ids 3, 5, 9 and 5
// returned last, deleting 5 does no harm: the next call searches from 6 and finds 9. Ids inserted
// below the last one returned are not visited until a new scan starts.
VBOOL IDScan(VHANDLE table, VBOOL first, NOTEID *id) {
    return vantra::valueBoundary([&]() -> VBOOL {
        auto &tables = vantra::idTables();
        std::lock_guard guard(tables.mutex);
        LockedBlock block(table);
        if (!block || !vantra::idTableSizeWithin(block.data(), block.size())) return VFALSE;
        uint64_t serial = vantra::memSerial(table);
        uint32_t count = vantra::idCount(block.data());

        uint32_t at = 0;
        if (!first) {
            auto found = tables.scans.find(table);
            // Continuing needs an earlier successful scan of this same block; a new table under a
            // reused handle number has to start with `first`.
            if (found == tables.scans.end() || found->second.serial != serial) return VFALSE;
            NOTEID last = found->second.last;
            // last + 1 would wrap to 0 and start the scan over without end.
            if (last == UINT32_MAX) return VFALSE;
            at = vantra::idLowerBound(block.data(), last + 1);
        }
        // The stored position stays as it is at the end, so repeated calls keep returning VFALSE
        // until a higher id is inserted.
        if (at >= count) return VFALSE;
        NOTEID next = vantra::idAt(block.data(), at);
        // Recorded even when `id` is null, so such a call still advances the scan.
        tables.scans[table] = vantra::ScanPosition{serial, next};
        if (id != nullptr) *id = next;
        return VTRUE;
    });
}

VSTATUS IDDestroyTable(VHANDLE table) {
    return vantra::callBoundary([&]() -> VSTATUS {
        auto &tables = vantra::idTables();
        std::lock_guard guard(tables.mutex);
        // Dropped under the same lock as the free, so no scan can come between the two.
        tables.scans.erase(table);
        return OSMemFree(table);
    });
}

// Returns 0 for an empty table and also for a bad handle or damaged block; the result alone does
// not tell them apart.
uint32_t IDEntries(VHANDLE table) {
    return vantra::valueBoundary([&]() -> uint32_t {
        std::lock_guard guard(vantra::idTables().mutex);
        LockedBlock block(table);
        if (!block || !vantra::idTableSizeWithin(block.data(), block.size())) return 0;
        return vantra::idCount(block.data());
    });
}

// Counts only the table itself, not bytes that follow it in the block.
uint32_t IDTableSize(VHANDLE table) {
    return vantra::valueBoundary([&]() -> uint32_t {
        std::lock_guard guard(vantra::idTables().mutex);
        LockedBlock block(table);
        if (!block) return 0;
        return vantra::idTableSizeWithin(block.data(), block.size()).value_or(0);
    });
}

// Works on a bare pointer, with no length to check against: the caller must supply at least a full
// header and keep the memory in place during the call. The lock of the handle calls is not taken.
uint32_t IDTableSizeP(const void *table) {
    return vantra::valueBoundary([&]() -> uint32_t {
        auto *p = static_cast<const unsigned char *>(table);
        if (p == nullptr || !vantra::idFormatOk(p)) return 0;
        uint64_t bytes = vantra::idTableBytes(vantra::idCount(p));
        // A count too large for a 32-bit size gives 0, not a wrapped value.
        return bytes <= UINT32_MAX ? static_cast<uint32_t>(bytes) : 0;
    });
}

// The stamp is stored as two little-endian 32-bit words, w[0] first. A null pointer or unknown
// format yields an all-zero stamp.
TIMEDATE IDTableTime(const void *table) {
    return vantra::valueBoundary([&]() -> TIMEDATE {
        TIMEDATE time{};
        auto *p = static_cast<const unsigned char *>(table);
        if (p == nullptr || !vantra::idFormatOk(p)) return time;
        time.w[0] = vantra::loadLE32(p + vantra::kIdTimeAt);
        time.w[1] = vantra::loadLE32(p + vantra::kIdTimeAt + 4);
        return time;
    });
}

// Writes straight into the caller's memory without taking the table lock, so the caller must keep
// other users of the table away. Null or an unknown format is ignored without notice.
void IDTableSetTime(void *table, TIMEDATE time) {
    vantra::valueBoundary([&] {
        auto *p = static_cast<unsigned char *>(table);
        if (p == nullptr || !vantra::idFormatOk(p)) return;
        vantra::storeLE32(p + vantra::kIdTimeAt, time.w[0]);
        vantra::storeLE32(p + vantra::kIdTimeAt + 4, time.w[1]);
    });
}

uint16_t IDTableFlags(const void *table) {
    return vantra::valueBoundary([&]() -> uint16_t {
        auto *p = static_cast<const unsigned char *>(table);
        if (p == nullptr || !vantra::idFormatOk(p)) return 0;
        return vantra::loadLE16(p + vantra::kIdFlagsAt);
    });
}

// Replaces all 16 bits; to change a single flag, read the others with IDTableFlags first and pass
// them back.
void IDTableSetFlags(void *table, uint16_t flags) {
    vantra::valueBoundary([&] {
        auto *p = static_cast<unsigned char *>(table);
        if (p == nullptr || !vantra::idFormatOk(p)) return;
        vantra::storeLE16(p + vantra::kIdFlagsAt, flags);
    });
}

}  // extern "C"
