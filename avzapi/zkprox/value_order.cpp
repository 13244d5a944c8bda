// Library values in host order written in the canonical order of item values.
#include <cstring>

#include "avzapi.h"
#include "zkprox/proxy.h"

namespace {

// Copies `bytes` would pass the value's end: such a field is left as the plain copy made it.
class CanonicalWriter {
  public:
    CanonicalWriter(const unsigned char *from, unsigned char *to, uint32_t length)
        : from_(from), to_(to), length_(length) {}

    // The host field of `width` bytes at `at` as an unsigned number.
    uint64_t host(uint32_t at, uint32_t width) const {
        if (!fits(at, width)) return 0;
        switch (width) {
            case 2: {
                uint16_t v;
                std::memcpy(&v, from_ + at, sizeof v);
                return v;
            }
            case 4: {
                uint32_t v;
                std::memcpy(&v, from_ + at, sizeof v);
                return v;
            }
            default: {
                uint64_t v;
                std::memcpy(&v, from_ + at, sizeof v);
                return v;
            }
        }
    }
    // Writes the field least significant byte first.
    void field(uint32_t at, uint32_t width) {
        if (!fits(at, width)) return;
        const uint64_t value = host(at, width);
        for (uint32_t i = 0; i < width; ++i)
            to_[at + i] = static_cast<unsigned char>(value >> 8 * i);
    }
    // A number (one 64-bit double) or a date-time (two 32-bit words).
    void element(uint16_t type, uint32_t at) {
        if (type == ZKTYPE_NUMBER || type == ZKTYPE_NUMBER_LIST) {
            field(at, 8);
        } else {
            field(at, 4);
            field(at + 4, 4);
        }
    }

  private:
    bool fits(uint32_t at, uint32_t width) const { return at <= length_ && width <= length_ - at; }
    const unsigned char *from_;
    unsigned char *to_;
    uint32_t length_;
};

}  // namespace

extern "C" {

void ZKIValueHostToCanon(uint16_t type, const void *host, uint32_t length, void *canonical) {
    const auto *from = static_cast<const unsigned char *>(host);
    auto *to = static_cast<unsigned char *>(canonical);
    if (to != from) std::memcpy(to, from, length);
    CanonicalWriter writer(from, to, length);
    switch (type) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_DATETIME:
            writer.element(type, 0);
            break;
        case ZKTYPE_TEXT_LIST: {
            const auto count = static_cast<uint32_t>(writer.host(0, 2));
            for (uint32_t word = 0; word <= count; ++word) writer.field(2 * word, 2);
            break;
        }
        case ZKTYPE_NUMBER_LIST:
        case ZKTYPE_DATETIME_LIST: {
            const auto elements = static_cast<uint32_t>(writer.host(0, 2) + 2 * writer.host(2, 2));
            writer.field(0, 2);
            writer.field(2, 2);
            for (uint32_t i = 0; i < elements; ++i) writer.element(type, 4 + 8 * i);
            break;
        }
        default:  // texts are bytes; formulas and composites are kept in canonical form
            break;
    }
}

}  // extern "C"
