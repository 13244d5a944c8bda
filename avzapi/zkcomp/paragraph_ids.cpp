// Paragraph ids carried by records, list kinds of paragraph definitions, and the correction of
// hotspot end records.
#include "zkcomp/composite.h"

namespace {

// Where the record under the cursor keeps a paragraph id; null for records without one (or too
// short to hold it).
unsigned char *paragraphIdOf(const COMPCURSOR &cursor) {
    // Offset of the 16-bit id from the start of the record; in 0xFF82 it follows the signature and
    // length words.
    uint32_t at;
    switch (cursor.signature) {
        case 0x83:
            at = 2;
            break;
        case 0xA6:
            at = 6;
            break;
        case 0xFF82:
            at = 4;
            break;
        default:
            return nullptr;
    }
    // The id's two bytes must lie inside the record: 0xA6 needs a length of 8, and at 7 the answer
    // is null.
    return cursor.length >= at + 2 ? cursor.address + at : nullptr;
}

uint16_t read16(const unsigned char *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8u));
}

// Saves the positioning cursor and releases it; the destructor puts it back.
class SavedPosition {
  public:
    explicit SavedPosition(COMPOSITE *composite)
        : composite_(composite), saved_(composite->position) {
        // The walk that follows starts from an empty cursor and leaves the saved copy as it is.
        composite->position = COMPCURSOR{};
    }
    ~SavedPosition() {
        // The segment the walk stopped in is unlocked while its pointer is still there; a walk
        // that found nothing has none.
        if (composite_->position.segment != nullptr)
            ZKICompSegmentUnlock(composite_->position.segment);
        composite_->position = saved_;
    }
    SavedPosition(const SavedPosition &) = delete;
    SavedPosition &operator=(const SavedPosition &) = delete;

  private:
    COMPOSITE *composite_;
    COMPCURSOR saved_;
};

}  // namespace

extern "C" {

uint32_t ZKICompGetMaxPABID(COMPOSITE *composite, uint32_t recordNumber, uint32_t *maximum) {
    if (composite == nullptr || recordNumber == 0 || maximum == nullptr)
        return ZKFAIL_NULL_PARAMETER;
    *maximum = 0;
    SavedPosition saved(composite);
    // A record number past the end is no error: the maximum stays 0.
    if (CompGetRecord(composite, recordNumber, 0) != ZKSUCCESS) return ZKSUCCESS;
    // The record given is not looked at; the ones after it are.
    while (CompRecords(composite, &composite->position) == ZKSUCCESS) {
        const unsigned char *id = paragraphIdOf(composite->position);
        if (id != nullptr && read16(id) > *maximum) *maximum = read16(id);
    }
    return ZKSUCCESS;
}

uint32_t ZKICompMovePABIDs(COMPOSITE *composite, uint32_t first, uint32_t count, int32_t offset,
                           uint32_t *maximum) {
    if (composite == nullptr || first == 0) return ZKFAIL_NULL_PARAMETER;
    // Returns before maximum is written, so the caller's variable keeps its old value.
    if (offset == 0) return ZKFAIL_NO_ACTION;
    uint32_t highest = 0;
    {
        SavedPosition saved(composite);
        uint32_t status = CompGetRecord(composite, first, 0);
        for (uint32_t done = 0; status == ZKSUCCESS && done < count; ++done) {
            // The first record is already under the cursor, so stepping starts with the second.
            // Running out of records early still ends in success.
            if (done > 0 && CompRecords(composite, &composite->position) != ZKSUCCESS) break;
            unsigned char *id = paragraphIdOf(composite->position);
            // A record without an id still uses up one of count.
            if (id == nullptr) continue;
            const uint16_t old = read16(id);
            if (old > highest) highest = old;
            // highest keeps the id from before the move. An offset of -3 turns 5 into 2; -6 turns
            // it into 65535.
            const auto moved = static_cast<uint16_t>(old + offset);  // wraps at 65536
            id[0] = static_cast<unsigned char>(moved);
            id[1] = static_cast<unsigned char>(moved >> 8);
        }
    }
    if (maximum != nullptr) *maximum = highest;
    return ZKSUCCESS;
}

uint32_t ZKIPABTranlateList(uint32_t direction, uint32_t *listKind, uint16_t *flags) {
    // When both bits are set, 0x0400 wins and the kind is 1.
    if (direction == 1) {
        *listKind = (*flags & 0x0400) != 0 ? 1 : (*flags & 0x1000) != 0 ? 2 : 0;
        return ZKSUCCESS;
    }
    if (direction != 2) return ZKFAIL_NO_ACTION;
    // This direction only adds bits: kind 0 leaves the flags as they are, and an unknown kind
    // fails without touching them.
    switch (*listKind) {
        case 0:
            return ZKSUCCESS;
        case 1:
            *flags = static_cast<uint16_t>(*flags | 0x0400);
            return ZKSUCCESS;
        case 2:
            *flags = static_cast<uint16_t>(*flags | 0x1000);
            return ZKSUCCESS;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
}

uint32_t ZKICompSynchHotspots(COMPOSITE *composite) {
    SavedPosition saved(composite);
    bool beginSeen = false;
    for (uint32_t number = 1; CompGetRecord(composite, number, 0) == ZKSUCCESS; ++number) {
        COMPCURSOR &cursor = composite->position;
        // Only the first 0xAA after a 0xFFAD becomes 0xAE: 0xFFAD, 0xAA, 0xAA ends as 0xFFAD,
        // 0xAE, 0xAA.
        if (beginSeen && cursor.signature == 0xAA) {
            cursor.address[0] = 0xAE;
            cursor.signature = 0xAE;
            beginSeen = false;
        }
        if (cursor.signature == 0xFFAD) beginSeen = true;
    }
    return ZKSUCCESS;
}

}  // extern "C"
