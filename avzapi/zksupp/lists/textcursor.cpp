// The text-list cursor: the design, access-list and server listings walk a private copy of a
// platform text list, one text at a time, elements of one or more texts each.
#include <cstdlib>
#include <cstring>

#include "avzapi.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "zksupp/lists/listiter.h"
#include "zktext/kmbcs_split.h"

namespace {

void rewind(TEXTLISTCURSOR *cursor) {
    cursor->position = 0;
    cursor->nextLength = static_cast<uint16_t *>(cursor->list) + 1;
    cursor->nextText = reinterpret_cast<const char *>(cursor->nextLength + cursor->count);
}

void stepForward(TEXTLISTCURSOR *cursor) {
    cursor->nextText += *cursor->nextLength;
    ++cursor->nextLength;
    ++cursor->position;
}

void stepBack(TEXTLISTCURSOR *cursor) {
    --cursor->nextLength;
    cursor->nextText -= *cursor->nextLength;
    --cursor->position;
}

// A malloc'd copy of the locked platform list, or null.
void *copyList(VHANDLE list) {
    const void *locked = OSLockObject(list);
    if (locked == nullptr) return nullptr;
    const uint32_t size = ListGetSize(locked, 0);
    void *copy = size >= 2 ? std::malloc(size) : nullptr;
    if (copy != nullptr) std::memcpy(copy, locked, size);
    OSUnlockObject(list);
    return copy;
}

}  // namespace

extern "C" {

void TextListRelease(TEXTLISTCURSOR *cursor) {
    std::free(cursor->list);
    *cursor = TEXTLISTCURSOR{};
}

uint16_t TextListCopy(VHANDLE list, TEXTLISTCURSOR *cursor) {
    TextListRelease(cursor);
    void *copy = copyList(list);
    // The platform's list is consumed whether or not the copy could be made.
    OSMemFree(list);
    if (copy == nullptr) return 0;
    cursor->list = copy;
    cursor->count = *static_cast<uint16_t *>(copy);
    rewind(cursor);
    return cursor->count;
}

uint32_t TextListIterate(TEXTLISTCURSOR *cursor, uint32_t mode, uint16_t stride, char *buffer,
                         uint16_t bufferSize) {
    if (cursor->list == nullptr || cursor->count == 0) return ZKFAIL_END_OF_DATA;
    // Every element has at least one text.
    const uint32_t s = stride == 0 ? 1 : stride;
    switch (mode) {
        case ZKLIST_FIRST:
        case ZKLIST_REWIND:
            cursor->position = 0;
            break;
        case ZKLIST_LAST: {
            // The first text of the last element.
            const uint32_t target = cursor->count >= s ? cursor->count - s : 0;
            if (cursor->position == 0) rewind(cursor);
            while (cursor->position < target) stepForward(cursor);
            while (cursor->position > target) stepBack(cursor);
            break;
        }
        case ZKLIST_NEXT:
            if (cursor->position >= cursor->count) return ZKFAIL_END_OF_DATA;
            break;
        case ZKLIST_PREVIOUS:
            if (cursor->position < 2 * s) return ZKFAIL_END_OF_DATA;
            for (uint32_t i = 0; i < 2 * s; ++i) stepBack(cursor);
            break;
        case ZKLIST_CURRENT:
            if (cursor->position < s) return ZKFAIL_DATA_UNAVAIL;
            for (uint32_t i = 0; i < s; ++i) stepBack(cursor);
            break;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
    if (cursor->position == 0) rewind(cursor);
    if (cursor->position >= cursor->count) return ZKFAIL_END_OF_DATA;

    if (buffer != nullptr && bufferSize != 0) {
        const uint16_t length = *cursor->nextLength;
        uint32_t copied = length < bufferSize ? length : bufferSize;
        std::memcpy(buffer, cursor->nextText, copied);
        buffer[copied] = '\0';
        if (copied < length) ReviseSplitCharacter(&copied, buffer, 1);
    }
    stepForward(cursor);
    return ZKSUCCESS;
}

}  // extern "C"
