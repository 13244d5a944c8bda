// Text targets. Every rule appends to the output, which a text in truncation mode cuts at the
// limit; the caller writes the NUL after the result.
#include <cstring>

#include "avzapi.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkconv/engine/conversion.h"
#include "zkconv/parse/parse.h"
#include "zkconv/types/compiled_formula.h"
#include "zkconv/types/format.h"
#include "zksupp/lists/listlayout.h"

namespace {

// Stored text: each NUL is a line break and becomes the session's newline delimiter.
void expandLineBreaks(const ZKICONVERSION &conversion, const char *text, uint32_t length,
                      ZKIOutput &output) {
    const SESSION *session = conversion.session;
    // Start of the stretch not yet appended; everything before it is already in the output. Stored
    // "a\0b" goes out as "a", the delimiter, then "b".
    uint32_t run = 0;
    for (uint32_t i = 0; i < length && !output.full(); ++i) {
        if (text[i] != '\0') continue;
        output.append(text + run, i - run);
        output.append(session->newlineDelimiter, session->newlineDelimiterLength);
        run = i + 1;
    }
    // A text that ends in a NUL leaves run equal to length, so nothing follows its last delimiter.
    if (run < length) output.append(text + run, length - run);
}

// Text going into an item: CR LF, LF CR, a single CR and a single LF each become one NUL, the
// platform's line break in stored text.
void storeLineBreaks(const char *text, uint32_t length, ZKIOutput &output) {
    uint32_t run = 0;
    uint32_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        output.append(text + run, i - run);
        output.append('\0');
        const char partner = c == '\r' ? '\n' : '\r';
        // Only the opposite character counts as a partner: CR LF is stepped over as one break,
        // while LF LF gives two NULs and keeps the blank line. The bound on i + 1 keeps a break in
        // the last byte from reading past the text.
        i += (i + 1 < length && text[i + 1] == partner) ? 2 : 1;
        run = i;
    }
    output.append(text + run, length - run);
}

// Walks the length words and the entry bytes side by side, one index and one offset. The count and
// lengths are taken as they stand, so the list must have been checked against its given length
// before it gets here.
void joinTextList(const ZKICONVERSION &conversion, const ZKISOURCE &source, ZKIOutput &output) {
    char separator[ZKI_LIST_DISPLAY_DELIM_SIZE];
    const uint16_t separatorLength = GetListDispDelim(conversion.format, separator);
    const uint32_t count = ZKILoadWord(source.data);
    // The bytes start behind the count word and one length word per entry: with three entries, at
    // 2 + 2 * 3 = 8.
    uint32_t offset = 2 + 2 * count;
    for (uint32_t i = 0; i < count && !output.full(); ++i) {
        // Written before each entry but the first, whether or not the entry is empty: "a", "bc",
        // "" with ", " as separator gives "a, bc, ".
        if (i > 0) output.append(separator, separatorLength);
        const uint16_t length = ZKILoadWord(source.data + 2 + 2 * i);
        output.append(source.data + offset, length);
        offset += length;
    }
}

// Single values first, then each pair as low value, '-', high value; all separated by the
// display separator. A value the formatter refuses is an empty element.
void joinRangeList(const ZKICONVERSION &conversion, const ZKISOURCE &source, ZKIOutput &output) {
    char separator[ZKI_LIST_DISPLAY_DELIM_SIZE];
    const uint16_t separatorLength = GetListDispDelim(conversion.format, separator);
    const ZKIRangeListView list{source.data};
    const uint32_t singles = list.singles();
    const uint32_t elements = singles + list.ranges();
    char text[ZKI_FORMATTED_ROOM];
    // One buffer serves both ends of a pair because the low value is appended before the high one
    // is formatted over it.
    const auto appendValue = [&](const unsigned char *value) {
        const uint16_t length = ListType2String(value, text, source.type, ZKTYPE_TEXT,
                                                conversion.format, conversion.session);
        output.append(text, length);
    };
    for (uint32_t i = 0; i < elements && !output.full(); ++i) {
        if (i > 0) output.append(separator, separatorLength);
        if (i < singles) {
            appendValue(source.data + 4 + 8 * i);
        } else {
            // Pairs lie behind the 4-byte header and the 8-byte single values, 16 bytes each. With
            // two singles, i = 2 is the first pair: low value at 4 + 16 = 20, high value at 28.
            const unsigned char *pair = source.data + 4 + 8 * singles + 16 * (i - singles);
            appendValue(pair);
            output.append('-');
            appendValue(pair + 8);
        }
    }
}

uint32_t decompile(const ZKISOURCE &source, ZKIOutput &output) {
    VHANDLE text = VNULLHANDLE;
    uint16_t length = 0;
    if (!ZKIFormulaFits(source.data, source.length) ||
        VSFFormulaDecompile(source.data, VFALSE, &text, &length) != VNOERROR)
        return ZKFAIL_BAD_FORMAT;
    const void *locked = OSLockObject(text);
    // The text is appended while the lock is held. A failed lock still reaches OSMemFree below, so
    // the handle is released on both outcomes.
    if (locked != nullptr) {
        output.append(locked, length);
        OSUnlockObject(text);
    }
    OSMemFree(text);
    return locked != nullptr ? ZKSUCCESS : ZKFAIL_BAD_FORMAT;
}

}  // namespace

extern "C" {

uint32_t ZKIToText(const ZKICONVERSION &conversion, const ZKISOURCE &source, ZKIOutput &output) {
    const char *text = reinterpret_cast<const char *>(source.data);
    switch (source.type) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_DATETIME: {
            char formatted[ZKI_FORMATTED_ROOM];
            uint16_t length = 0;
            // Formatting goes to a local buffer first, so a refused value returns its status with
            // the output still untouched.
            const uint32_t status =
                ZKIFormatValue(conversion, source.type, source.data, formatted, &length);
            if (status != ZKSUCCESS) return status;
            output.append(formatted, length);
            return ZKSUCCESS;
        }
        case ZKTYPE_TEXT: {
            // An empty delimiter rules out expansion, which would otherwise drop the NULs and run
            // the lines together. Fetching is tested before item writing, so it wins if both flags
            // are set.
            const bool fetch = (conversion.mode & CONVF_FETCH) != 0 &&
                               (conversion.mode & CONVF_NUL_TERMINATED) == 0 &&
                               conversion.session->newlineDelimiterLength > 0;
            if (fetch)
                expandLineBreaks(conversion, text, source.length, output);
            else if ((conversion.mode & CONVF_WRITE_ITEM) != 0)
                storeLineBreaks(text, source.length, output);
            else
                output.append(text, source.length);
            return ZKSUCCESS;
        }
        case ZKTYPE_TEXT_LIST:
            joinTextList(conversion, source, output);
            return ZKSUCCESS;
        case ZKTYPE_NUMBER_LIST:
        case ZKTYPE_DATETIME_LIST:
            joinRangeList(conversion, source, output);
            return ZKSUCCESS;
        case ZKTYPE_FORMULA:
            return decompile(source, output);
        default:
            return ZKFAIL_INVALID_CONVERT;
    }
}

}  // extern "C"
