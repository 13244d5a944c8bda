// Library values turned between host order and the canonical order of item values.
#include <cstring>

#include "avzapi.h"
#include "zkprox/proxy.h"

namespace {

// Which side of the conversion is canonical decides where the counts of a list are read.
enum class Order { Host, Canonical };

// Turns the fields of a value between host and canonical order; copies `bytes` would pass the
// value's end: such a field is left as the plain copy made it.
class ValueOrder {
  public:
    ValueOrder(const unsigned char *from, unsigned char *to, uint32_t length, Order source)
        : from_(from), to_(to), length_(length), source_(source) {}

    // The source's field of `width` bytes at `at` as an unsigned number, read in its order.
    uint64_t read(uint32_t at, uint32_t width) const {
        if (!fits(at, width)) return 0;
        if (source_ == Order::Canonical) {
            uint64_t value = 0;
            for (uint32_t i = 0; i < width; ++i) value |= uint64_t{from_[at + i]} << 8 * i;
            return value;
        }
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
    // Writes the field in the other order.
    void field(uint32_t at, uint32_t width) {
        if (!fits(at, width)) return;
        const uint64_t value = read(at, width);
        if (source_ == Order::Host) {
            for (uint32_t i = 0; i < width; ++i)
                to_[at + i] = static_cast<unsigned char>(value >> 8 * i);
            return;
        }
        switch (width) {
            case 2: {
                const auto v = static_cast<uint16_t>(value);
                std::memcpy(to_ + at, &v, sizeof v);
                break;
            }
            case 4: {
                const auto v = static_cast<uint32_t>(value);
                std::memcpy(to_ + at, &v, sizeof v);
                break;
            }
            default:
                std::memcpy(to_ + at, &value, sizeof value);
                break;
        }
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
    Order source_;
};

void turnValue(uint16_t type, const void *source, uint32_t length, void *target, Order order) {
    const auto *from = static_cast<const unsigned char *>(source);
    auto *to = static_cast<unsigned char *>(target);
    if (to != from) std::memmove(to, from, length);
    ValueOrder value(from, to, length, order);
    switch (type) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_DATETIME:
            value.element(type, 0);
            break;
        case ZKTYPE_TEXT_LIST: {
            const auto count = static_cast<uint32_t>(value.read(0, 2));
            for (uint32_t word = 0; word <= count; ++word) value.field(2 * word, 2);
            break;
        }
        case ZKTYPE_NUMBER_LIST:
        case ZKTYPE_DATETIME_LIST: {
            const auto elements = static_cast<uint32_t>(value.read(0, 2) + 2 * value.read(2, 2));
            value.field(0, 2);
            value.field(2, 2);
            for (uint32_t i = 0; i < elements; ++i) value.element(type, 4 + 8 * i);
            break;
        }
        default:  // texts are bytes; formulas and composites are kept in canonical form
            break;
    }
}

}  // namespace

extern "C" {

void ZKIValueHostToCanon(uint16_t type, const void *host, uint32_t length, void *canonical) {
    turnValue(type, host, length, canonical, Order::Host);
}

void ZKIValueCanonToHost(uint16_t type, const void *canonical, uint32_t length, void *host) {
    turnValue(type, canonical, length, host, Order::Canonical);
}

}  // extern "C"
