// VIFReadEntries: a read over the collection's snapshot, handed out in a memory block.
#include <cstring>

#include "runtime/call_boundary.h"
#include "vantra/vcollection.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "views/collection.h"
#include "views/navigate/read_entries.h"
#include "views/navigate/value_names.h"

using namespace vantra;
using namespace vantra::views;

namespace {

constexpr uint16_t kMemTypeEntries = 0x0C41;

// Copies the bytes into a newly allocated block, locked only for the copy. On success the handle
// passes to the caller, and nothing here frees it.
VSTATUS toBlock(const std::vector<uint8_t> &bytes, VHANDLE &handle) {
    VSTATUS st = OSMemAlloc(kMemTypeEntries, static_cast<uint32_t>(bytes.size()), &handle);
    if (st != VNOERROR) return st;
    if (!bytes.empty()) {
        void *block = OSLockObject(handle);
        std::memcpy(block, bytes.data(), bytes.size());
        OSUnlockObject(handle);
    }
    return VNOERROR;
}

}  // namespace

// Runs in three stages: it copies what it needs from the collection under its lock, reads with
// readEntries after unlocking, and publishes the results only once nothing more can fail.
extern "C" VSTATUS VIFReadEntries(VHANDLE collection, VCOLLECTIONPOSITION *position,
                                  uint16_t skipNavigator, uint32_t skipCount,
                                  uint16_t returnNavigator, uint32_t returnCount, uint32_t readMask,
                                  VHANDLE *buffer, uint32_t *bufferLength, uint32_t *entriesSkipped,
                                  uint32_t *entriesReturned, uint16_t *signalFlags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Outputs are cleared before the first check, so an error return leaves a null handle and
        // zero counts. Each of them may be null; only the position is required.
        if (buffer != nullptr) *buffer = VNULLHANDLE;
        if (bufferLength != nullptr) *bufferLength = 0;
        if (entriesSkipped != nullptr) *entriesSkipped = 0;
        if (entriesReturned != nullptr) *entriesReturned = 0;
        if (signalFlags != nullptr) *signalFlags = 0;
        if (position == nullptr) return VERR_BAD_PARAM;
        std::shared_ptr<Collection> target;
        if (const VSTATUS found = findCollection(collection, target); found != VNOERROR)
            return found;

        navigate::ReadRequest request;
        request.skipNavigator = skipNavigator;
        request.skipCount = skipCount;
        request.returnNavigator = returnNavigator;
        request.returnCount = returnCount;
        request.readMask = readMask;
        navigate::ReadResult result;
        // The read moves this copy, so a failure in the read or in the allocation leaves the
        // caller's position as it was.
        VCOLLECTIONPOSITION moved = *position;
        // Take the snapshot under the lock and read without it: the snapshot never changes, and no
        // database lock is ever taken while the collection's lock is held.
        navigate::NavSource source;
        // These vectors are declared outside the locked scope because source keeps pointers to
        // them, which readEntries follows after the lock is released.
        std::vector<NOTEID> hitIds;
        std::vector<uint16_t> hitScores;
        store::DbFileRef viewFile;
        NOTEID viewNoteId = 0;
        {
            std::lock_guard lock(target->mutex);
            // The shared pointer keeps the snapshot alive after unlocking, even if the collection
            // takes another one. A collection without rows gets an empty set, since readEntries
            // dereferences this pointer.
            source.rows = target->rows ? target->rows : std::make_shared<const RowSet>();
            if (target->hasHits) {
                hitIds = target->hitIds;
                hitScores = target->hitScores;
                source.hitIds = &hitIds;
                source.hitScores = &hitScores;
            }
            viewFile = target->viewFile;
            viewNoteId = target->viewNoteId;
        }
        std::shared_ptr<const std::vector<std::string>> names;
        // The names serve only the summary of returned entries, so a read that just moves does
        // without them. `names` must outlive the read, as source holds a bare pointer into it.
        if ((readMask & VREAD_SUMMARY) != 0 && returnCount != 0) {
            names = navigate::collectionValueNames(source.rows, viewFile, viewNoteId);
            source.valueNames = names.get();
        }
        const VSTATUS st = navigate::readEntries(source, moved, request, result);
        if (st != VNOERROR) return st;
        // Only a buffer that is really handed out (or none wanted) lets the position move.
        if (result.hasBuffer && buffer != nullptr) {
            // With a null `buffer` this step is skipped: the bytes are dropped and the length
            // stays 0, but the position and the counts are still handed back.
            VHANDLE handle = VNULLHANDLE;
            const VSTATUS made = toBlock(result.bytes, handle);
            if (made != VNOERROR) return made;
            *buffer = handle;
            if (bufferLength != nullptr) *bufferLength = static_cast<uint32_t>(result.bytes.size());
        }
        *position = moved;
        if (entriesSkipped != nullptr) *entriesSkipped = result.skipped;
        if (entriesReturned != nullptr) *entriesReturned = result.returned;
        if (signalFlags != nullptr) *signalFlags = result.signal;
        return VNOERROR;
    });
}
