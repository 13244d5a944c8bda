// Text-list targets: a 16-bit count, the entries' 16-bit lengths, then their bytes.
#include <cstring>

#include "avzapi.h"
#include "zkconv/engine/conversion.h"
#include "zkconv/parse/parse.h"
#include "zkconv/types/format.h"
#include "zksupp/lists/listlayout.h"

namespace {

constexpr uint32_t kWordMax = 0xFFFF;

// Builds the list from the entries that `enumerate` hands to its callback, in two passes: the
// first counts them (the header needs the count before the first entry), the second places them.
// A list whose count or one of whose entries does not fit its 16-bit field is refused.
template <class Enumerate>
uint32_t buildList(ZKIOutput &output, Enumerate &&enumerate) {
    uint32_t count = 0;
    uint64_t bytes = 0;
    bool tooLong = false;
    uint32_t status = enumerate([&](const char *, uint32_t length) {
        ++count;
        bytes += length;
        if (length > kWordMax) tooLong = true;
    });
    if (status != ZKSUCCESS) return status;
    if (tooLong || count > kWordMax) return ZKFAIL_OVERFLOW;
    const uint64_t size = 2 + 2ull * count + bytes;
    if (size > ZKIOutput::kUnlimited) return ZKFAIL_OVERFLOW;
    if (output.counting()) {
        output.place(0, nullptr, static_cast<uint32_t>(size));
        return ZKSUCCESS;
    }
    output.placeWord(0, static_cast<uint16_t>(count));
    uint32_t index = 0;
    uint32_t offset = 2 + 2 * count;
    return enumerate([&](const char *text, uint32_t length) {
        output.placeWord(2 + 2 * index, static_cast<uint16_t>(length));
        output.place(offset, text, length);
        ++index;
        offset += length;
    });
}

// Cuts a text into entries at the accepted separators. In a text of given length a NUL also ends
// an entry, and an entry that would begin with a NUL ends the text. Each entry loses its leading
// and trailing white space; entries left empty are dropped.
template <class Emit>
void splitText(const ZKICONVERSION &conversion, const char *text, uint32_t length, Emit &&emit) {
    char accepted[ZKI_LIST_ALLOW_DELIM_SIZE];
    const uint16_t acceptedCount = GetListAllowDelim(conversion.format, accepted);
    const auto isSeparator = [&](char c) {
        return std::memchr(accepted, c, acceptedCount) != nullptr;
    };
    uint32_t p = 0;
    while (p < length && text[p] != '\0') {
        const uint32_t start = p;
        while (p < length && text[p] != '\0' && !isSeparator(text[p])) ++p;
        uint32_t first = start;
        uint32_t end = p;
        while (first < end && ZKIIsListSpace(text[first])) ++first;
        while (end > first && ZKIIsListSpace(text[end - 1])) --end;
        if (end > first) emit(text + first, end - first);
        if (p < length) ++p;  // the separator, or the NUL that ended the entry
    }
}

}  // namespace

extern "C" {

uint32_t ZKIToTextList(const ZKICONVERSION &conversion, const ZKISOURCE &source,
                       ZKIOutput &output) {
    switch (source.type) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_DATETIME: {
            char formatted[ZKI_FORMATTED_ROOM];
            uint16_t length = 0;
            const uint32_t status =
                ZKIFormatValue(conversion, source.type, source.data, formatted, &length);
            if (status != ZKSUCCESS) return status;
            return buildList(output, [&](auto &&emit) -> uint32_t {
                emit(formatted, length);
                return ZKSUCCESS;
            });
        }
        case ZKTYPE_TEXT:
            return buildList(output, [&](auto &&emit) -> uint32_t {
                splitText(conversion, reinterpret_cast<const char *>(source.data), source.length,
                          emit);
                return ZKSUCCESS;
            });
        case ZKTYPE_TEXT_LIST:
            output.place(0, source.data, source.length);
            return ZKSUCCESS;
        case ZKTYPE_NUMBER_LIST:
        case ZKTYPE_DATETIME_LIST: {
            // One entry per single value, then one per pair: low value, '-', high value.
            const ZKIRangeListView list{source.data};
            const uint32_t singles = list.singles();
            const uint32_t elements = singles + list.ranges();
            return buildList(output, [&](auto &&emit) -> uint32_t {
                char entry[2 * ZKI_FORMATTED_ROOM + 1];
                for (uint32_t i = 0; i < elements; ++i) {
                    if (i < singles) {
                        const uint16_t length = ListType2String(
                            source.data + 4 + 8 * i, entry, source.type, ZKTYPE_TEXT_LIST,
                            conversion.format, conversion.session);
                        emit(entry, length);
                        continue;
                    }
                    const unsigned char *pair = source.data + 4 + 8 * singles + 16 * (i - singles);
                    uint32_t length = ListType2String(pair, entry, source.type, ZKTYPE_TEXT_LIST,
                                                      conversion.format, conversion.session);
                    entry[length++] = '-';
                    length +=
                        ListType2String(pair + 8, entry + length, source.type, ZKTYPE_TEXT_LIST,
                                        conversion.format, conversion.session);
                    emit(entry, length);
                }
                return ZKSUCCESS;
            });
        }
        default:
            return ZKFAIL_INVALID_CONVERT;
    }
}

}  // extern "C"
