// The public list calls on memory handles.
#include <cstring>
#include <mutex>
#include <vector>

#include "list/list_layout.h"
#include "mem/locked_block.h"
#include "runtime/call_boundary.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

// Changes to lists are made one at a time, so two threads appending to one list lose nothing.
std::mutex &listMutex() {
    // One mutex serves all lists, and it is not recursive: code holding it must not call
    // ListAddEntry or ListRemoveEntry.
    static std::mutex mutex;
    return mutex;
}

}  // namespace
}  // namespace vantra

using vantra::ListShape;
using vantra::LockedBlock;

extern "C" {

VSTATUS ListAllocate(VBOOL prefix, VHANDLE *handle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (handle == nullptr) return VERR_BAD_PARAM;
        std::size_t start = vantra::listStart(prefix);
        VSTATUS status = OSMemAlloc(0, static_cast<uint32_t>(start + 2), handle);
        if (status != VNOERROR) return status;
        LockedBlock block(*handle);
        if (prefix)
            vantra::storeHostU16(block.data(), VLIST_PREFIX_TYPE);  // the count is already 0
        return VNOERROR;
    });
}

// Appends the entry as the last one. Its length word goes in at the end of the length words and
// its bytes at the end of the text, so the old text shifts by 2 and whatever follows the list by 2
// + length.
VSTATUS ListAddEntry(VHANDLE list, VBOOL prefix, const void *entry, uint16_t length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (entry == nullptr && length != 0) return VERR_BAD_PARAM;
        // The entry may lie inside this very block, which may move: take a copy first.
        std::vector<unsigned char> bytes(length);
        if (length != 0) std::memcpy(bytes.data(), entry, length);

        // Taken before the shape is read, because the offsets stay valid only while no other call
        // changes the list.
        std::lock_guard guard(vantra::listMutex());
        LockedBlock block(list);
        if (!block) return VERR_INVALID_HANDLE;
        uint32_t blockSize = block.size();
        auto shape = vantra::listShape(block.data(), prefix, blockSize);
        if (!shape) return VERR_LIST_BAD;
        std::size_t grow = 2 + std::size_t{length};
        if (shape->size + grow > VLIST_MAX_SIZE) return VERR_LIST_TOO_BIG;
        std::size_t tail = blockSize - shape->size;  // bytes after the list stay behind it
        VSTATUS status = block.resize(static_cast<uint32_t>(blockSize + grow));
        if (status != VNOERROR) return status;

        // Fetched again because the resize may have moved the block. The shape holds offsets, not
        // pointers, so it still describes the old list.
        unsigned char *p = block.data();
        // The bytes behind the list must move first: shifting the text by 2 would overwrite the
        // start of them. Counting from the count word, appending "xyz" to a list of "ab" moves the
        // text from 4 to 6, puts the length 3 at 4 and "xyz" at 8, and the list grows from 6 to 11
        // bytes.
        std::memmove(p + shape->size + grow, p + shape->size, tail);
        std::memmove(p + shape->lengthsEnd + 2, p + shape->lengthsEnd,
                     shape->size - shape->lengthsEnd);
        vantra::storeHostU16(p + shape->lengthsEnd, length);
        if (length != 0) std::memcpy(p + shape->size + 2, bytes.data(), length);
        vantra::storeHostU16(p + vantra::listStart(prefix),
                             static_cast<uint16_t>(shape->count + 1));
        return VNOERROR;
    });
}

VSTATUS ListRemoveEntry(VHANDLE list, VBOOL prefix, uint16_t entryNumber) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::lock_guard guard(vantra::listMutex());
        LockedBlock block(list);
        if (!block) return VERR_INVALID_HANDLE;
        uint32_t blockSize = block.size();
        auto shape = vantra::listShape(block.data(), prefix, blockSize);
        if (!shape) return VERR_LIST_BAD;
        // Entries are numbered from 0, so an empty list refuses every number.
        if (entryNumber >= shape->count) return VERR_LIST_ENTRY;

        unsigned char *p = block.data();
        std::size_t start = vantra::listStart(prefix);
        std::size_t lengthAt = start + 2 + 2 * std::size_t{entryNumber};
        std::size_t length = vantra::loadHostU16(p + lengthAt);
        // Both the length and the offset must be read before the moves below, which overwrite the
        // length words they come from.
        std::size_t entryAt = vantra::listEntryOffset(p, prefix, *shape, entryNumber);
        // Close the gap of the length word, then the gap of the entry's bytes.
        std::memmove(p + lengthAt, p + lengthAt + 2, entryAt - (lengthAt + 2));
        // The target is 2 lower because the first move already shifted all that precedes the
        // entry. Removing "ab" from "ab", "cde", counted from the count word: the length word at 4
        // moves to 2, then "cde" moves from 8 to 4, leaving 7 of 11 bytes. Bytes behind the list
        // move along with the text.
        std::memmove(p + entryAt - 2, p + entryAt + length, blockSize - (entryAt + length));
        vantra::storeHostU16(p + start, static_cast<uint16_t>(shape->count - 1));
        // Shrinking comes last, since until the moves are done the end of the block still holds
        // live bytes.
        return block.resize(static_cast<uint32_t>(blockSize - 2 - length));
    });
}

// The size counts from the start of the block, so it includes the prefix word when there is one.
// No block size is known here: the count and length words alone determine the result.
uint32_t ListGetSize(const void *list, VBOOL prefix) {
    return vantra::valueBoundary([&]() -> uint32_t {
        if (list == nullptr) return 0;
        auto shape = vantra::listShape(static_cast<const unsigned char *>(list), prefix);
        return static_cast<uint32_t>(shape->size);
    });
}

// A null list gives 0, the same as an empty one.
uint16_t ListGetNumEntries(const void *list, VBOOL prefix) {
    return vantra::valueBoundary([&]() -> uint16_t {
        if (list == nullptr) return 0;
        return vantra::loadHostU16(static_cast<const unsigned char *>(list) +
                                   vantra::listStart(prefix));
    });
}

// Hands out a pointer into the caller's list, not a copy. The text has no NUL after it, so the
// length is needed to find its end, and the pointer is good only until the list changes or moves.
// Either output may be null if it is not wanted.
VSTATUS ListGetText(const void *list, VBOOL prefix, uint16_t entryNumber, const char **text,
                    uint16_t *length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (list == nullptr) return VERR_BAD_PARAM;
        auto *p = static_cast<const unsigned char *>(list);
        uint16_t count = vantra::loadHostU16(p + vantra::listStart(prefix));
        if (entryNumber >= count) return VERR_LIST_ENTRY;
        // The text begins after the count word and all length words: with 3 entries that is 2 + 6
        // = 8 bytes past the list's start.
        ListShape shape{count, vantra::listStart(prefix) + 2 + 2 * std::size_t{count}, 0};
        std::size_t offset = vantra::listEntryOffset(p, prefix, shape, entryNumber);
        if (text != nullptr) *text = reinterpret_cast<const char *>(p + offset);
        if (length != nullptr)
            *length = vantra::loadHostU16(p + vantra::listStart(prefix) + 2 + 2 * entryNumber);
        return VNOERROR;
    });
}

}  // extern "C"
