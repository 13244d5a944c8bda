// The item write at the end of a conversion.
#include "zkconv/engine/item_writer.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "avzapi.h"
#include "vantra/vnote.h"
#include "zkconv/engine/item_deletion.h"
#include "zkconv/types/valuetypes.h"
#include "zkprox/proxy.h"
#include "zksupp/lists/listlayout.h"

namespace {

// A list of at most one value becomes that value, or an empty text.
void storeSingleValuesPlain(uint16_t *type, const unsigned char **data, uint32_t *length) {
    if (*type == ZKTYPE_TEXT_LIST) {
        const uint16_t count = ZKILoadWord(*data);
        if (count == 0) {
            *type = ZKTYPE_TEXT;
            *length = 0;
        } else if (count == 1) {
            *type = ZKTYPE_TEXT;
            *length = ZKILoadWord(*data + 2);
            *data += 4;
        }
    } else if (*type == ZKTYPE_NUMBER_LIST || *type == ZKTYPE_DATETIME_LIST) {
        const ZKIRangeListView list{*data};
        if (list.singles() == 0 && list.ranges() == 0) {
            *type = ZKTYPE_TEXT;
            *length = 0;
        } else if (list.singles() == 1 && list.ranges() == 0) {
            *type = *type == ZKTYPE_NUMBER_LIST ? ZKTYPE_NUMBER : ZKTYPE_DATETIME;
            *length = 8;
            *data += 4;
        }
    }
}

// Whether the value has fields of more than one byte, which items keep in canonical order.
bool hasOrderedFields(uint16_t type) {
    return type == ZKTYPE_NUMBER || type == ZKTYPE_DATETIME || type == ZKTYPE_TEXT_LIST ||
           type == ZKTYPE_NUMBER_LIST || type == ZKTYPE_DATETIME_LIST;
}

uint16_t itemFlags(uint32_t mode, const ZKIVALUEFORMAT &format, uint16_t type, uint32_t length,
                   uint32_t summaryLimit) {
    uint32_t flags = (type != ZKTYPE_FORMULA && length <= summaryLimit) ? ZKITEMF_SUMMARY : 0;
    flags |= format.itemFlags;
    if ((mode & CONVF_CALLER_FLAG_BITS) != 0) {
        if ((mode & ZKITEMF_OVERRIDE_FLAGS) != 0)
            flags = mode & CONVF_ITEM_FLAGS;
        else if ((mode & ZKITEMF_OVERRIDE_SUMMARY) != 0)
            flags = (flags & ~static_cast<uint32_t>(ZKITEMF_SUMMARY)) | (mode & ZKITEMF_SUMMARY);
    }
    return static_cast<uint16_t>(flags);
}

}  // namespace

extern "C" {

uint32_t ZKIWriteItem(SESSION *session, const ZKIITEMTARGET &target, const char *itemName,
                      uint32_t mode, const ZKIVALUEFORMAT &format, uint16_t type,
                      const unsigned char *data, uint32_t length) {
    storeSingleValuesPlain(&type, &data, &length);
    // The engine's values are in host order; the item gets the canonical copy on every host.
    std::unique_ptr<unsigned char, decltype(&std::free)> canonical(nullptr, &std::free);
    if (hasOrderedFields(type)) {
        canonical.reset(static_cast<unsigned char *>(std::malloc(length == 0 ? 1 : length)));
        if (!canonical) return ZKFAIL_OUT_OF_MEMORY;
        ZKIValueHostToCanon(type, data, length, canonical.get());
        data = canonical.get();
    }
    const uint16_t flags = itemFlags(mode, format, type, length, target.summaryLimit);
    const size_t nameSize = std::strlen(itemName);
    // Longer names are the platform's to refuse; they must not wrap to a shorter one.
    const auto nameLength = static_cast<uint16_t>(nameSize < 0xFFFF ? nameSize : 0xFFFF);
    const bool replace = (mode & CONVF_REPLACE) != 0;

    if (replace) {
        const uint32_t status = _DeleteItemPrep(session, target.note, itemName, nameLength);
        if (status != ZKSUCCESS) return status;
    }
    const VSTATUS appended =
        VSFItemAppend(target.note, flags, itemName, nameLength, GetVantraType(type), data, length);
    if (appended != VNOERROR) {
        // The old items stay, and the recording must not reach a later write.
        if (replace) _DeleteItemForget(session);
        return appended & VERR_MASK;
    }
    return replace ? _DeleteItem(session, target.note, itemName, nameLength) : ZKSUCCESS;
}

}  // extern "C"
