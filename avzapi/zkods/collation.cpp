// "$Collation": the sorted columns of a view, or the key of the design collection.
#include "zkods/view_format.h"

#include <cstring>

namespace zkview {

std::size_t collationLength(const CollationKey *keys, uint32_t count) {
    // Names are stored without terminators, so only their lengths count: two names of 3 and 5
    // bytes add 8 to the head and the two descriptors.
    std::size_t length =
        ODSLength(ODS_COLLATION) + count * std::size_t{ODSLength(ODS_COLLATEDESCRIPTOR)};
    for (uint32_t i = 0; i < count; ++i) length += keys[i].nameLength;
    return length;
}

void putCollation(unsigned char *buffer, const CollationKey *keys, uint32_t count) {
    VCOLLATION head{};
    // Taken from the same function that callers size the buffer with, so the stored size and the
    // bytes written below agree.
    head.bufferSize = static_cast<uint16_t>(collationLength(keys, count));
    head.items = static_cast<uint16_t>(count);
    head.signature = VCOLLATION_SIGNATURE;
    unsigned char *at = buffer;
    writeRecord(at, ODS_COLLATION, head);
    // Name offsets count from the first name, not from the start of the value: names of 3 and 5
    // bytes get offsets 0 and 3.
    uint16_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        VCOLLATEDESCRIPTOR descriptor{};
        descriptor.flags = keys[i].descending ? VCOLLATE_DESCENDING : 0;
        descriptor.signature = VCOLLATE_DESCRIPTOR_SIGNATURE;
        descriptor.keyType = keys[i].category ? VCOLLATE_KEY_CATEGORY : 0;
        descriptor.nameOffset = offset;
        descriptor.nameLength = keys[i].nameLength;
        writeRecord(at, ODS_COLLATEDESCRIPTOR, descriptor);
        offset = static_cast<uint16_t>(offset + keys[i].nameLength);
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(at, keys[i].name, keys[i].nameLength);
        at += keys[i].nameLength;
    }
}

}  // namespace zkview
