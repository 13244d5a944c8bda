// Field-by-field conversion between canonical and host forms. Canonical values are assembled and
// taken apart byte by byte and host members are copied with memcpy, so neither the host's byte
// order nor the canonical data's alignment matters.
#include <cstring>

#include "ods/ods_registry.h"
#include "runtime/call_boundary.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"

namespace vantra {

namespace {

// The scalar code moves these types as fixed 8- and 16-byte blocks, so a platform where their
// sizes differ has to fail here instead of overrunning or part-filling a member.
static_assert(sizeof(TIMEDATE) == 8 && sizeof(UNID) == 16 && sizeof(double) == 8);

// Counted below the outermost type, which sits at depth 0: eight nested levels are accepted, a
// ninth gives size 0. This also ends the recursion for a type that contains itself.
constexpr int kMaxNesting = 8;

// Each byte is widened to 64 bits before the shift, because a shift of 32 or more on a plain int
// is undefined. Bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
uint64_t loadLittleEndian(const unsigned char *p, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
    return value;
}

// Writes the low `bytes` bytes of the value and drops higher ones: 0x1234 with a width of 2
// becomes 34 12.
void storeLittleEndian(unsigned char *p, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The canonical width of one element of a scalar kind, and how many 32-bit words make up a
// TIMEDATE or UNID.
int scalarWidth(OdsKind kind) {
    switch (kind) {
        case OdsKind::U8:
        case OdsKind::Bytes:
        case OdsKind::Pad:
            return 1;
        case OdsKind::U16:
            return 2;
        case OdsKind::U32:
        case OdsKind::I32:
            return 4;
        case OdsKind::F64:
        case OdsKind::TimeDate:
            return 8;
        case OdsKind::Unid:
            return 16;
        // A nested field has no width of its own; canonicalSize and walk handle this kind before
        // they use the result.
        case OdsKind::Nested:
            break;
    }
    return 0;
}

// Sums the packed field sizes. A zero from any nested level makes the whole result zero, so a
// nonzero size proves that every nested type was found and the nesting is bounded, which walk
// depends on.
uint32_t canonicalSize(const OdsType &type, int depth) {
    if (depth > kMaxNesting) return 0;
    uint32_t total = 0;
    for (const OdsField &field : type.fields) {
        uint32_t element = static_cast<uint32_t>(scalarWidth(field.kind));
        if (field.kind == OdsKind::Nested) {
            const OdsType *nested = odsFindType(field.nestedType);
            element = nested ? canonicalSize(*nested, depth + 1) : 0;
            if (element == 0) return 0;
        }
        // Cannot wrap: element and count are at most 65535 each and total was at most 65535
        // before, so the largest sum is 4294836225 + 65535 = 4294901760, still below 2^32.
        total += element * field.count;
        if (total > 0xFFFF) return 0;
    }
    return total;
}

// Reads one element of a scalar kind into the host member at `host`.
void readScalar(OdsKind kind, const unsigned char *c, unsigned char *host) {
    switch (kind) {
        case OdsKind::U8:
        case OdsKind::Bytes:
            *host = *c;
            return;
        case OdsKind::U16: {
            const auto v = static_cast<uint16_t>(loadLittleEndian(c, 2));
            std::memcpy(host, &v, sizeof v);
            return;
        }
        case OdsKind::U32:
        case OdsKind::I32: {  // the same bits; int32_t is two's complement
            const auto v = static_cast<uint32_t>(loadLittleEndian(c, 4));
            std::memcpy(host, &v, sizeof v);
            return;
        }
        case OdsKind::F64: {
            // The bytes are assembled as an integer first, so the double gets the right bit
            // pattern on a host of either byte order.
            const uint64_t bits = loadLittleEndian(c, 8);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            std::memcpy(host, &v, sizeof v);
            return;
        }
        case OdsKind::TimeDate:
        case OdsKind::Unid:  // two or four 32-bit words in order
            // Byte order is converted within each word while word 0 stays first. Treating a
            // TIMEDATE as one 64-bit value would swap its words on a big-endian host.
            for (int word = 0; word < scalarWidth(kind) / 4; ++word) {
                const auto v = static_cast<uint32_t>(loadLittleEndian(c + 4 * word, 4));
                std::memcpy(host + 4 * word, &v, sizeof v);
            }
            return;
        case OdsKind::Pad:
        case OdsKind::Nested:
            return;
    }
}

void writeScalar(OdsKind kind, unsigned char *c, const unsigned char *host) {
    switch (kind) {
        case OdsKind::U8:
        case OdsKind::Bytes:
            *c = *host;
            return;
        // Must not touch `host`, which walk passes as null for filler.
        case OdsKind::Pad:
            *c = 0;
            return;
        case OdsKind::U16: {
            uint16_t v;
            std::memcpy(&v, host, sizeof v);
            storeLittleEndian(c, v, 2);
            return;
        }
        case OdsKind::U32:
        case OdsKind::I32: {
            uint32_t v;
            std::memcpy(&v, host, sizeof v);
            storeLittleEndian(c, v, 4);
            return;
        }
        case OdsKind::F64: {
            uint64_t bits;
            std::memcpy(&bits, host, sizeof bits);
            storeLittleEndian(c, bits, 8);
            return;
        }
        case OdsKind::TimeDate:
        case OdsKind::Unid:
            for (int word = 0; word < scalarWidth(kind) / 4; ++word) {
                uint32_t v;
                std::memcpy(&v, host + 4 * word, sizeof v);
                storeLittleEndian(c + 4 * word, v, 4);
            }
            return;
        case OdsKind::Nested:
            return;
    }
}

// Walks the fields of `count` structures, handing each element's canonical and host addresses
// to `convert(kind, canonical, host)`; nested types are walked in place. Returns the canonical
// address after the last structure.
template <typename Canonical, typename Host, typename Convert>
Canonical walk(const OdsType &type, Canonical canonical, Host host, std::size_t count,
               Convert &convert) {
    // The two sides advance differently: the host steps by the full structure size, including
    // alignment padding, while the canonical address moves only by what the fields occupy. A count
    // of 0 returns the address unchanged.
    for (std::size_t n = 0; n < count; ++n, host += type.hostSize) {
        for (const OdsField &field : type.fields) {
            Host member = host + field.hostOffset;
            if (field.kind == OdsKind::Nested) {
                // The lookup result is dereferenced unchecked, which holds because callers have
                // first obtained a nonzero odsCanonicalSize. An array member is walked as
                // field.count structures, and the returned address is where the next field starts.
                canonical =
                    walk(*odsFindType(field.nestedType), canonical, member, field.count, convert);
                continue;
            }
            const int width = scalarWidth(field.kind);
            // For a two-element U16 member the host offsets are 0 and 2, taken from hostStride.
            // Filler has no member, so it gets a null host address but still advances the
            // canonical one.
            for (uint16_t i = 0; i < field.count; ++i, canonical += width)
                convert(field.kind, canonical,
                        field.kind == OdsKind::Pad ? nullptr : member + i * field.hostStride);
        }
    }
    return canonical;
}

}  // namespace

uint32_t odsCanonicalSize(const OdsType &type) {
    return canonicalSize(type, 0);
}

void odsRead(const OdsType &type, const unsigned char *canonical, void *host, std::size_t count) {
    // Filler arrives with a null host address and is skipped; walk has already accounted for its
    // bytes.
    auto convert = [](OdsKind kind, const unsigned char *c, unsigned char *h) {
        if (h) readScalar(kind, c, h);
    };
    walk(type, canonical, static_cast<unsigned char *>(host), count, convert);
}

void odsWrite(const OdsType &type, unsigned char *canonical, const void *host, std::size_t count) {
    // No null test here, unlike in odsRead: filler has to reach writeScalar so that its zero bytes
    // are written.
    auto convert = [](OdsKind kind, unsigned char *c, const unsigned char *h) {
        writeScalar(kind, c, h);
    };
    walk(type, canonical, static_cast<const unsigned char *>(host), count, convert);
}

}  // namespace vantra

extern "C" {

// Gives 0 for an unknown type as well as for one without a usable size. The narrowing loses
// nothing, since larger sizes were already turned into 0.
uint16_t ODSLength(uint16_t type) {
    return vantra::valueBoundary([&]() -> uint16_t {
        const vantra::OdsType *found = vantra::odsFindType(type);
        return found ? static_cast<uint16_t>(vantra::odsCanonicalSize(*found)) : 0;
    });
}

// Works as a cursor: on success *canonical moves past the records read, so calls can be chained.
// No buffer length is passed, so the caller must have size * count bytes readable there and room
// for `count` host structures. A count of 0 succeeds without moving.
VSTATUS ODSReadMemory(const void **canonical, uint16_t type, void *host, uint16_t count) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (canonical == nullptr || *canonical == nullptr || host == nullptr) return VERR_BAD_PARAM;
        const vantra::OdsType *found = vantra::odsFindType(type);
        const uint32_t size = found ? vantra::odsCanonicalSize(*found) : 0;
        // One test covers an unknown number and a type whose size cannot be computed, and it has
        // to come before odsRead, which relies on it.
        if (size == 0) return VERR_ODS_TYPE;
        const auto *source = static_cast<const unsigned char *>(*canonical);
        vantra::odsRead(*found, source, host, count);
        *canonical = source + static_cast<std::size_t>(size) * count;
        return VNOERROR;
    });
}

// The mirror of ODSReadMemory: the target needs room for ODSLength(type) * count bytes, and the
// pointer moves only after the conversion is done.
VSTATUS ODSWriteMemory(void **canonical, uint16_t type, const void *host, uint16_t count) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (canonical == nullptr || *canonical == nullptr || host == nullptr) return VERR_BAD_PARAM;
        const vantra::OdsType *found = vantra::odsFindType(type);
        const uint32_t size = found ? vantra::odsCanonicalSize(*found) : 0;
        if (size == 0) return VERR_ODS_TYPE;
        auto *target = static_cast<unsigned char *>(*canonical);
        vantra::odsWrite(*found, target, host, count);
        *canonical = target + static_cast<std::size_t>(size) * count;
        return VNOERROR;
    });
}

}  // extern "C"
