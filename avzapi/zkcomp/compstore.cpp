// Writing a composite's records as rich-text items of at most ZKI_COMP_ITEM_MAX bytes each.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vantra/vnote.h"
#include "zkcomp/compconvert.h"

namespace {

// The longest run of whole records within `limit` bytes from `records`, of which `available`
// bytes may be read; 0 when the first record does not fit or a header is damaged.
uint32_t wholeRecords(const unsigned char *records, uint32_t available, uint32_t limit) {
    uint32_t taken = 0;
    while (taken < available) {
        uint32_t length = 0;
        if (!ZKICDCheckedHeader(records + taken, available - taken, nullptr, &length)) break;
        const uint32_t size = length + (length & 1u);
        if (taken + size > limit) break;
        taken += size;
    }
    return std::min(taken, available);
}

class ItemWriter {
  public:
    ItemWriter(VHANDLE note, const char *name, uint16_t flags, unsigned char *buffer)
        : note_(note),
          name_(name),
          nameLength_(static_cast<uint16_t>(std::strlen(name))),
          flags_(flags),
          buffer_(buffer) {}

    uint32_t fill() const { return fill_; }
    void put(const unsigned char *bytes, uint32_t count) {
        std::memcpy(buffer_ + fill_, bytes, count);
        fill_ += count;
    }
    void padToEven() {
        if (fill_ % 2 != 0) buffer_[fill_++] = 0;
    }
    uint32_t write() {
        if (fill_ == 0) return ZKSUCCESS;
        const VSTATUS st =
            VSFItemAppend(note_, flags_, name_, nameLength_, VTYPE_COMPOSITE, buffer_, fill_);
        fill_ = 0;
        return st == VNOERROR ? ZKSUCCESS : (st & 0x3FFFu);
    }

  private:
    VHANDLE note_;
    const char *name_;
    uint16_t nameLength_;
    uint16_t flags_;
    unsigned char *buffer_;
    uint32_t fill_ = 0;
};

// Copies one segment's records into items.
uint32_t storeSegment(COMPSEGMENT *segment, ItemWriter &writer) {
    const unsigned char *place = ZKICompSegmentRecords(segment);
    if (place == nullptr) return ZKFAIL_BAD_FORMAT;
    uint32_t rest = segment->bytesUsed;
    while (rest > 0) {
        if (writer.fill() + rest <= ZKI_COMP_ITEM_MAX) {
            writer.put(place, rest);
            writer.padToEven();
            return ZKSUCCESS;
        }
        const uint32_t run = wholeRecords(place, rest, ZKI_COMP_ITEM_MAX - writer.fill());
        if (run == 0 && writer.fill() == 0) return ZKFAIL_PROGRAM;  // one record beyond an item
        writer.put(place, run);
        place += run;
        rest -= run;
        const uint32_t status = writer.write();
        if (status != ZKSUCCESS) return status;
    }
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t CompSplitBuffer(const unsigned char *records, uint32_t length) {
    return wholeRecords(records, length, std::min(length, ZKI_COMP_ITEM_MAX));
}

uint32_t CompStoreItem(VHANDLE note, COMPOSITE *composite, const char *itemName,
                       uint16_t itemFlags) {
    // Damaged records are found before anything is written.
    uint32_t records = 0;
    uint32_t status = ZKICompCountAll(composite, &records);
    if (status != ZKSUCCESS) return status;
    // Each segment may end without the pad of its last record, which the copy adds.
    uint64_t total = 0;
    for (COMPSEGMENT *segment = composite->segments; segment != nullptr; segment = segment->next)
        total += segment->bytesUsed + 1u;
    if (total == 0) return ZKSUCCESS;
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(total, ZKI_COMP_ITEM_MAX));
    auto *buffer = static_cast<unsigned char *>(std::malloc(size + 1));
    if (buffer == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    ItemWriter writer(note, itemName, itemFlags, buffer);
    for (COMPSEGMENT *segment = composite->segments; segment != nullptr && status == ZKSUCCESS;
         segment = segment->next) {
        const bool wasLocked = segment->locked != 0;
        status = storeSegment(segment, writer);
        if (!wasLocked) ZKICompSegmentUnlock(segment);
    }
    if (status == ZKSUCCESS) status = writer.write();
    std::free(buffer);
    return status;
}

}  // extern "C"
