// The fixed part of a stored field record, read in either of its two layouts.
#include "zkods/field_record.h"

#include <cstddef>
#include <cstring>

#include "zkods/canonical_records.h"

extern "C" {

// Any signature other than VCD_SIG_FIELDOLD is read as the current layout. The result is cleared
// first, so for an older record the keyword length stays 0 and adds nothing to the total below.
bool ZKIFieldRecordRead(uint16_t signature, const unsigned char *record, uint32_t length,
                        VCDFIELD *field, uint32_t *fixed) {
    *field = VCDFIELD{};
    if (signature == VCD_SIG_FIELDOLD) {
        VCDFIELDOLD old{};
        if (!zkods::readFixed(record, length, ODS_CDFIELDOLD, old)) return false;
        static_assert(offsetof(VCDFIELD, keywordsLength) == sizeof(VCDFIELDOLD),
                      "the older field layout is the current one without the keyword length");
        std::memcpy(field, &old, offsetof(VCDFIELD, keywordsLength));
        *fixed = ODSLength(ODS_CDFIELDOLD);
    } else {
        if (!zkods::readFixed(record, length, ODS_CDFIELD, *field)) return false;
        *fixed = ODSLength(ODS_CDFIELD);
    }
    // Summed in 64 bits so that large lengths cannot wrap to a small total and pass. A record
    // longer than the total is accepted.
    const uint64_t total = uint64_t{*fixed} + field->defaultLength + field->translationLength +
                           field->validationLength + field->nameLength + field->descriptionLength +
                           field->keywordsLength;
    return total <= length;
}

}  // extern "C"
