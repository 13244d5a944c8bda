// Reading the list layouts in callers' memory. Lists come from item values, view cells and
// conversions, so they need not be aligned: every field is read with a byte copy.
#pragma once

#include <cstdint>
#include <cstring>

// A 16-bit word in host order at any address.
inline uint16_t ZKILoadWord(const void *address) {
    uint16_t word;
    std::memcpy(&word, address, sizeof word);
    return word;
}

// A text list: u16 count, count x u16 lengths, then the entries' bytes.
struct ZKITextListView {
    const unsigned char *base;

    uint16_t count() const { return ZKILoadWord(base); }
    uint16_t length(uint32_t index) const { return ZKILoadWord(base + 2 + 2 * index); }
    // Entry `index` (0-based): its bytes after the lengths and the entries before it.
    const char *text(uint32_t index) const {
        const uint32_t entries = count();
        uint32_t offset = 2 + 2 * entries;
        for (uint32_t i = 0; i < index; ++i) offset += length(i);
        return reinterpret_cast<const char *>(base + offset);
    }
    // 2 x (count + 1) + the sum of the lengths.
    uint32_t size() const {
        const uint32_t entries = count();
        uint32_t total = 2 * (entries + 1);
        for (uint32_t i = 0; i < entries; ++i) total += length(i);
        return total;
    }
};

// A number or date-time list: u16 single values e, u16 ranges r, e x 8 bytes, r x 16 bytes.
struct ZKIRangeListView {
    static constexpr uint32_t kValueSize = 8;
    static constexpr uint32_t kRangeSize = 16;

    const unsigned char *base;

    uint32_t singles() const { return ZKILoadWord(base); }
    uint32_t ranges() const { return ZKILoadWord(base + 2); }
    uint32_t size() const { return 4 + kValueSize * (singles() + 2 * ranges()); }
    // Entry `entry` (1-based) and its length: 8 for a single value, 16 for a range; null past
    // the end and for entry 0.
    const unsigned char *entry(uint32_t entry, uint32_t *length) const {
        const uint32_t e = singles();
        *length = 0;
        if (entry == 0 || entry > e + ranges()) return nullptr;
        if (entry <= e) {
            *length = kValueSize;
            return base + 4 + kValueSize * (entry - 1);
        }
        *length = kRangeSize;
        return base + 4 + kValueSize * e + kRangeSize * (entry - e - 1);
    }
};
