// Display formats: packing and unpacking, the list separators, and the session's format calls.
#include "zkconv/types/format.h"

#include <cstring>

#include "zksess/call_boundary.h"
#include "zksess/callframe.h"

namespace {

// Highest codes of the time-format bytes and of the list separator.
constexpr uint32_t kMaxNumberFormat = 3;
constexpr uint32_t kMaxDateFormat = 3;
constexpr uint32_t kMaxTimeFormat = 1;
constexpr uint32_t kMaxZoneFormat = 2;
constexpr uint32_t kMaxStructure = 3;
constexpr int32_t kMaxListSeparator = 5;

// Together with the shift below this splits the separator word: 0x200E gives accepted bits 0x00E
// and display code 2.
constexpr uint16_t kAcceptMask = 0x0FFF;
constexpr unsigned kSeparatorShift = 12;

// Codes compared as unsigned, so that a negative one is out of range too.
bool above(int32_t code, uint32_t maximum) {
    // A code of -1 becomes 4294967295 and so exceeds each maximum.
    return static_cast<uint32_t>(code) > maximum;
}

}  // namespace

extern "C" {

// A new session's format reads back with these same values.
const ZKFORMAT ZKFORMAT_DEFAULT = ZKFORMATDEFAULT;

void GetFormat(ZKFORMAT *format, const VNUMFMT *number, const VTIMEFMT *time,
               const uint16_t *listSeparators) {
    *format = ZKFORMAT{};
    if (number != nullptr) {
        format->digits = number->digits;
        format->number_format = number->format;
        format->number_display = number->attributes;
    }
    if (time != nullptr) {
        format->date_format = time->date;
        format->time_format = time->time;
        format->zone_format = time->zone;
        format->structure = time->structure;
    }
    if (listSeparators != nullptr) {
        // No range check on this side: a stored code of 6 to 15 comes out as it is, though
        // PutFormat would refuse to store it.
        format->list_separator = *listSeparators >> kSeparatorShift;
        format->list_accept = *listSeparators & kAcceptMask;
    }
}

uint32_t PutFormat(const ZKFORMAT *format, VNUMFMT *number, VTIMEFMT *time,
                   uint16_t *listSeparators) {
    // A part whose pointer is null is not checked either, so a bad number_format does not stop a
    // caller who packs just the time bytes.
    if (number != nullptr && above(format->number_format, kMaxNumberFormat))
        return ZKFAIL_ILLEGAL_ENUM;
    if (time != nullptr &&
        (above(format->date_format, kMaxDateFormat) || above(format->time_format, kMaxTimeFormat) ||
         above(format->zone_format, kMaxZoneFormat) || above(format->structure, kMaxStructure)))
        return ZKFAIL_ILLEGAL_ENUM;
    if (listSeparators != nullptr &&
        (format->list_separator < 0 || format->list_separator > kMaxListSeparator))
        return ZKFAIL_ILLEGAL_ENUM;

    if (number != nullptr) {
        // Digits have no range check and keep their low 8 bits, so 300 is stored as 44.
        number->digits = static_cast<uint8_t>(format->digits);
        number->format = static_cast<uint8_t>(format->number_format);
        // Unknown display bits are dropped without an error: 0x0F is stored as 7.
        number->attributes = static_cast<uint8_t>(
            format->number_display &
            (ZKNUMDISPF_PUNCTUATE | ZKNUMDISPF_NEGATIVE_PARENS | ZKNUMDISPF_PERCENT));
        number->unused = 0;
    }
    if (time != nullptr) {
        time->date = static_cast<uint8_t>(format->date_format);
        time->time = static_cast<uint8_t>(format->time_format);
        time->zone = static_cast<uint8_t>(format->zone_format);
        time->structure = static_cast<uint8_t>(format->structure);
    }
    // The code was checked to be 0 to 5, so the shifted value stays within 16 bits. Code 5 with
    // accept bits 0xFF gives 0x501F, as bits outside ZKSEPALLOWF_ALL are dropped.
    if (listSeparators != nullptr)
        *listSeparators = static_cast<uint16_t>((format->list_accept & ZKSEPALLOWF_ALL) |
                                                (format->list_separator << kSeparatorShift));
    return ZKSUCCESS;
}

uint16_t GetListDispDelim(const ZKIVALUEFORMAT *format, char *text) {
    // A word of 0x3004 gives code 3 and so "; ". A null format gives code 0 and takes the default
    // branch.
    const unsigned code = format != nullptr ? format->listSeparators >> kSeparatorShift : 0;
    const char *separator = ", ";
    switch (code) {
        case 1:
            separator = " ";
            break;
        case 3:
            separator = "; ";
            break;
        case 4:
            separator = "\n";
            break;
        case 5:
            separator = "\n\n";
            break;
        default:  // 2, and every code without a separator of its own
            break;
    }
    const size_t length = std::strlen(separator);
    // Copies the NUL as well. The longest separators have 2 characters, so 3 bytes are written at
    // most, which is ZKI_LIST_DISPLAY_DELIM_SIZE.
    std::memcpy(text, separator, length + 1);
    return static_cast<uint16_t>(length);
}

uint16_t GetListAllowDelim(const ZKIVALUEFORMAT *format, char *text) {
    // The display code is still in the upper bits; the single-flag tests below pass over it.
    const uint16_t accept = format != nullptr ? format->listSeparators : 0;
    uint16_t count = 0;
    if ((accept & ZKSEPALLOWF_SPACE) != 0) text[count++] = ' ';
    if ((accept & ZKSEPALLOWF_COMMA) != 0) text[count++] = ',';
    if ((accept & ZKSEPALLOWF_SEMICOLON) != 0) text[count++] = ';';
    if ((accept & ZKSEPALLOWF_NEWLINE) != 0) text[count++] = '\n';
    // A blank line adds its own LF, so both newline flags together give two. With all five flags
    // the text is 5 characters and a NUL, which fills ZKI_LIST_ALLOW_DELIM_SIZE exactly.
    if ((accept & ZKSEPALLOWF_BLANKLINE) != 0) text[count++] = '\n';
    // Reached also when bits are set but none of the five flags is among them, as with 0x2020. The
    // 4 bytes copied include the NUL, which the returned 3 leaves out.
    if (count == 0) {
        std::memcpy(text, ";,\n", 4);
        return 3;
    }
    text[count] = '\0';
    return count;
}

ZKSTATUS ZKGetFormat(ZKFORMAT *format) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        // A failed entry is returned as it is, without going through ZKError.
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (format == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        const ZKIVALUEFORMAT &packed = session->format;
        GetFormat(format, &packed.number, &packed.time, &packed.listSeparators);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKSetFormat(const ZKFORMAT *format) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (format == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        // A reference, so PutFormat writes straight into the session. The item flags are not among
        // the parts passed and keep their value.
        ZKIVALUEFORMAT &packed = session->format;
        // PutFormat checks every part before it stores any, so a refusal changes nothing.
        if (PutFormat(format, &packed.number, &packed.time, &packed.listSeparators) != ZKSUCCESS)
            return ZKError(ZKFAIL_ILLEGAL_ENUM);
        return ZKSUCCESS;
    });
}

}  // extern "C"
