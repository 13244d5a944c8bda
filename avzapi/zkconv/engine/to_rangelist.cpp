// Number-list and date-time-list targets: 16-bit counts of single values and pairs, the single
// values, then the pairs (low value, high value).
#include <cstring>

#include "avzapi.h"
#include "zkconv/engine/conversion.h"
#include "zksupp/lists/listlayout.h"

namespace {

constexpr uint32_t kWordMax = 0xFFFF;

// Builds the list from the elements that `enumerate` hands to its callback, in two passes: the
// first counts single values and pairs (single values come first, so their count places the
// pairs), the second places them.
template <class Enumerate>
uint32_t buildList(ZKIOutput &output, uint16_t *singlesOut, Enumerate &&enumerate) {
    uint32_t singles = 0;
    uint32_t pairs = 0;
    uint32_t status = enumerate([&](const ZKIRANGEELEMENT &element) {
        if (element.pair)
            ++pairs;
        else
            ++singles;
    });
    if (status != ZKSUCCESS) return status;
    if (singles > kWordMax || pairs > kWordMax) return ZKFAIL_OVERFLOW;
    if (singlesOut != nullptr) *singlesOut = static_cast<uint16_t>(singles);
    const uint32_t size = 4 + 8 * (singles + 2 * pairs);
    if (output.counting()) {
        output.place(0, nullptr, size);
        return ZKSUCCESS;
    }
    output.placeWord(0, static_cast<uint16_t>(singles));
    output.placeWord(2, static_cast<uint16_t>(pairs));
    uint32_t single = 0;
    uint32_t pair = 0;
    return enumerate([&](const ZKIRANGEELEMENT &element) {
        if (element.pair) {
            const uint32_t offset = 4 + 8 * singles + 16 * pair++;
            output.place(offset, element.low, 8);
            output.place(offset + 8, element.high, 8);
        } else {
            output.place(4 + 8 * single++, element.low, 8);
        }
    });
}

}  // namespace

extern "C" {

uint32_t ZKIToRangeList(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                        uint16_t targetType, ZKIOutput &output, uint16_t *singles) {
    switch (source.type) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_DATETIME:
            return buildList(output, singles, [&](auto &&emit) -> uint32_t {
                ZKIRANGEELEMENT element{};
                std::memcpy(element.low, source.data, 8);
                emit(element);
                return ZKSUCCESS;
            });
        case ZKTYPE_TEXT: {
            // Elements one after the other; after each, one character (its separator) is passed.
            const char *text = reinterpret_cast<const char *>(source.data);
            return buildList(output, singles, [&](auto &&emit) -> uint32_t {
                uint32_t position = 0;
                for (;;) {
                    ZKIRANGEELEMENT element{};
                    bool atEnd = false;
                    const uint32_t status = ZKIScanElement(conversion, text, source.length,
                                                           targetType, &position, &element, &atEnd);
                    if (status != ZKSUCCESS) return status;
                    if (atEnd) return ZKSUCCESS;
                    emit(element);
                    ++position;
                }
            });
        }
        case ZKTYPE_TEXT_LIST: {
            // Each entry is one single value or one pair, read from its start.
            const uint32_t count = ZKILoadWord(source.data);
            return buildList(output, singles, [&](auto &&emit) -> uint32_t {
                uint32_t offset = 2 + 2 * count;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint16_t length = ZKILoadWord(source.data + 2 + 2 * i);
                    const char *entry = reinterpret_cast<const char *>(source.data + offset);
                    offset += length;
                    ZKIRANGEELEMENT element{};
                    bool atEnd = false;
                    uint32_t position = 0;
                    const uint32_t status = ZKIScanElement(conversion, entry, length, targetType,
                                                           &position, &element, &atEnd);
                    if (status != ZKSUCCESS) return status;
                    if (atEnd) return ZKFAIL_BAD_FORMAT;
                    emit(element);
                }
                return ZKSUCCESS;
            });
        }
        case ZKTYPE_NUMBER_LIST:
        case ZKTYPE_DATETIME_LIST:
            if (singles != nullptr) *singles = ZKILoadWord(source.data);
            output.place(0, source.data, source.length);
            return ZKSUCCESS;
        default:
            return ZKFAIL_INVALID_CONVERT;
    }
}

}  // extern "C"
