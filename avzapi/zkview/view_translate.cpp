// Translations between the public view and column enumerations and the platform's flag words.
// Direction 1 reads the platform word into the public value, direction 2 adds the public value's
// bits to the platform word (alignment and spacing are stored rather than added).
#include "zkview/viewspec.h"

namespace {

// Maps public enumeration values to platform bits and back. Writing looks the value up in a small
// table and ORs its bits in through addBits, while reading tests the bits in a fixed order, so a
// table and the reading code beside it must change together. Old bits are not cleared when
// writing, so callers start from a word without them. A direction other than the two known ones
// gives ZKFAIL_ILLEGAL_ENUM.
constexpr uint32_t kDirectionToPublic = 1;
constexpr uint32_t kDirectionToPlatform = 2;

// One public value and the platform bits that stand for it.
template <class Public, class Word>
struct ViewFlagPair {
    Public value;
    Word bits;
};

// Direction 2 of a table: the bits of the value, ZKFAIL_ILLEGAL_ENUM for a value without any.
template <class Public, class Word, std::size_t N>
uint32_t addBits(const ViewFlagPair<Public, Word> (&table)[N], Public value, Word *word) {
    // Bits are added to what the word holds. Open 3 on a word that already has 0x20 gives 0x60,
    // which reads back as 2.
    for (const ViewFlagPair<Public, Word> &pair : table) {
        if (pair.value == value) {
            *word = static_cast<Word>(*word | pair.bits);
            // A default such as open 1 has a row with no bits, so it succeeds with the word
            // unchanged and stays distinct from an unknown value.
            return ZKSUCCESS;
        }
    }
    // The word has not been touched at this point.
    return ZKFAIL_ILLEGAL_ENUM;
}

uint32_t badDirection() {
    return ZKFAIL_ILLEGAL_ENUM;
}

}  // namespace

extern "C" {

uint32_t ZKIViewTranslateOpen(uint32_t direction, int32_t *value, uint32_t *flags) {
    static const ViewFlagPair<int32_t, uint32_t> table[] = {{1, 0}, {2, 0x20}, {3, 0x40}};
    if (direction == kDirectionToPlatform) return addBits(table, *value, flags);
    if (direction != kDirectionToPublic) return badDirection();
    *value = (*flags & 0x20) != 0 ? 2 : (*flags & 0x40) != 0 ? 3 : 1;
    return ZKSUCCESS;
}

uint32_t ZKIViewTranslateRefresh(uint32_t direction, int32_t *value, uint32_t *flags) {
    static const ViewFlagPair<int32_t, uint32_t> table[] = {
        {1, 0}, {2, 0x3000}, {3, 0x1000}, {4, 0x2000}};
    if (direction == kDirectionToPlatform) return addBits(table, *value, flags);
    if (direction != kDirectionToPublic) return badDirection();
    // The two bits form one field and are compared together: 0x1000 is 3, 0x2000 is 4 and both are
    // 2. Testing one bit at a time would take a 2 for a 3 or a 4.
    switch (*flags & 0x3000) {
        case 0x3000:
            *value = 2;
            break;
        case 0x1000:
            *value = 3;
            break;
        case 0x2000:
            *value = 4;
            break;
        default:
            *value = 1;
            break;
    }
    return ZKSUCCESS;
}

// When reading, 0x400 wins over 0x100 if a word has both, and neither gives 1.
uint32_t ZKIViewTranslateHeading(uint32_t direction, int32_t *value, uint32_t *flags) {
    static const ViewFlagPair<int32_t, uint32_t> table[] = {{1, 0}, {2, 0x400}, {3, 0x100}};
    if (direction == kDirectionToPlatform) return addBits(table, *value, flags);
    if (direction != kDirectionToPublic) return badDirection();
    *value = (*flags & 0x400) != 0 ? 2 : (*flags & 0x100) != 0 ? 3 : 1;
    return ZKSUCCESS;
}

// Never fails: a public value without bits (negative ones included) sets nothing.
uint32_t ZKIViewTranslateUnread(uint32_t direction, int32_t *value, uint32_t *flags) {
    static const ViewFlagPair<int32_t, uint32_t> table[] = {{1, 0x10}, {2, 0x4}};
    if (direction == kDirectionToPlatform) {
        // The status is dropped on purpose of the table: 0 has no row, so it leaves the word as it
        // is, and reading a word with neither bit gives 0 again.
        addBits(table, *value, flags);
        return ZKSUCCESS;
    }
    if (direction != kDirectionToPublic) return badDirection();
    *value = (*flags & 0x4) != 0 ? 2 : (*flags & 0x10) != 0 ? 1 : 0;
    return ZKSUCCESS;
}

// The byte is one less than the public value. Writing takes 1 to 256, which fills 0 to 255, while
// reading accepts bytes 0 to 4 and gives 1 to 5.
uint32_t ZKIViewTranslateSpacing(uint32_t direction, int32_t *value, uint8_t *spacingByte) {
    if (direction == kDirectionToPlatform) {
        if (*value < 1 || *value > 256) return ZKFAIL_ILLEGAL_ENUM;
        *spacingByte = static_cast<uint8_t>(*value - 1);
        return ZKSUCCESS;
    }
    if (direction != kDirectionToPublic) return badDirection();
    // The byte is widened to int before the addition, so 255 becomes 256 and is refused instead of
    // wrapping to 0.
    if (*spacingByte + 1 > 5) return ZKFAIL_BAD_FORMAT;
    *value = *spacingByte + 1;
    return ZKSUCCESS;
}

// Every sorted value carries 0x1 in the table; 3 adds 0x4, 4 adds 0x2 and 7 adds both.
uint32_t ZKIColumnTranslateColSort(uint32_t direction, uint32_t *value, uint16_t *flags) {
    static const ViewFlagPair<uint32_t, uint16_t> table[] = {
        {0, 0}, {1, 0x1}, {3, 0x5}, {4, 0x3}, {7, 0x7}};
    if (direction == kDirectionToPlatform) return addBits(table, *value, flags);
    if (direction != kDirectionToPublic) return badDirection();
    // Without the sorted bit, descending and category bits left in the word are ignored and the
    // column reads as unsorted.
    if ((*flags & ZKI_COLUMN_SORTED) == 0) {
        *value = 0;
        return ZKSUCCESS;
    }
    const bool descending = (*flags & ZKI_COLUMN_DESCENDING) != 0;
    const bool category = (*flags & ZKI_COLUMN_CATEGORY) != 0;
    *value = descending && category ? 7 : descending ? 3 : category ? 4 : 1;
    return ZKSUCCESS;
}

// As with the first sort, the descending bit counts only beside the sort bit: 0x3000 reads as 3,
// 0x2000 alone as 0.
uint32_t ZKIColumnTranslateSecondColSort(uint32_t direction, uint32_t *value, uint16_t *flags) {
    static const ViewFlagPair<uint32_t, uint16_t> table[] = {{0, 0}, {1, 0x1000}, {3, 0x3000}};
    if (direction == kDirectionToPlatform) return addBits(table, *value, flags);
    if (direction != kDirectionToPublic) return badDirection();
    *value = (*flags & ZKI_COLUMN_SECOND_SORT) == 0         ? 0
             : (*flags & ZKI_COLUMN_SECOND_DESCENDING) != 0 ? 3
                                                            : 1;
    return ZKSUCCESS;
}

// Never fails: a value without bits sets nothing.
uint32_t ZKIColumnTranslateAction(uint32_t direction, uint32_t *value, uint16_t *flags) {
    static const ViewFlagPair<uint32_t, uint16_t> table[] = {
        {0x100, 0x100}, {0x200, 0x200}, {0x300, 0x300}, {0x800, 0x800}};
    if (direction == kDirectionToPlatform) {
        // Action 0 has no row, so the lookup fails for it and the status is dropped.
        addBits(table, *value, flags);
        return ZKSUCCESS;
    }
    if (direction != kDirectionToPublic) return badDirection();
    // The combined 0x300 is tested before its single bits, or it would read as 0x100. 0x800 comes
    // last and is reported when neither lower bit is set.
    const uint16_t bits = *flags;
    *value = (bits & 0x300) == 0x300 ? 0x300
             : (bits & 0x100) != 0   ? 0x100
             : (bits & 0x200) != 0   ? 0x200
             : (bits & 0x800) != 0   ? 0x800
                                     : 0;
    return ZKSUCCESS;
}

// The stored word is replaced, not added to, and the number is the same on both sides. A value
// outside 0 to 2 is refused in either direction and leaves the target unwritten.
uint32_t ZKIColumnTranslateAlignment(uint32_t direction, int32_t *value, uint16_t *stored) {
    if (direction == kDirectionToPlatform) {
        if (*value < 0 || *value > 2) return ZKFAIL_ILLEGAL_ENUM;
        *stored = static_cast<uint16_t>(*value);
        return ZKSUCCESS;
    }
    if (direction != kDirectionToPublic) return badDirection();
    if (*stored > 2) return ZKFAIL_ILLEGAL_ENUM;
    *value = *stored;
    return ZKSUCCESS;
}

}  // extern "C"
