// Collation keys: the bytes whose memcmp order is the view's order. One segment per sorted
// column, in column order, then the note id, so ties between equal values fall to the older
// note and every entry's key is unique.
//
// A segment is the column value's elements, each a tag byte and its data, closed by 0x01:
//   0x02 number  8 bytes, big-endian IEEE bits with the sign flipped (negatives all inverted)
//   0x03 time    8 bytes, big-endian hundredths since the Julian epoch, sign flipped
//   0x04 text    the text folded to lower case and without accents, then the text as the column
//                compares it (raw, case-folded or accent-folded; empty when it ignores both);
//                each part escapes 0x00 as 00 FF and ends with 00 00
// An empty value (no elements, or empty texts, which are left out) is the bare 0x01, so it sorts
// first. A descending column inverts every byte of
// its segment. Segments are self-delimiting, which lets a reader split a key into its columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vantra/vtypes.h"
#include "views/design/view_design.h"

namespace vantra::views {

inline constexpr unsigned char kKeyEnd = 0x01;
inline constexpr unsigned char kKeyNumber = 0x02;
inline constexpr unsigned char kKeyTime = 0x03;
inline constexpr unsigned char kKeyText = 0x04;

struct KeyCompare {
    bool descending = false;
    bool caseBlind = false;
    bool accentBlind = false;
};

inline KeyCompare compareOf(const KeyColumn &key) {
    return {key.descending, key.caseBlind, key.accentBlind};
}

// Appends the segment of an item value (type word first, canonical); values of types other than
// numbers, times and texts count as empty.
void appendKeySegment(std::string &key, std::span<const unsigned char> value, KeyCompare how);

// Appends the note id (big-endian) that ends every key.
void appendKeyNoteId(std::string &key, NOTEID id);

// The byte length of the segment starting at `at`; 0 when the bytes are not a whole segment.
std::size_t keySegmentLength(std::string_view key, std::size_t at, bool descending);

// KMBCS text folded for comparison: ASCII and Latin-1 letters to lower case and/or to their
// letters without accents; characters of more than one byte stay as they are.
std::string foldText(std::string_view text, bool caseBlind, bool accentBlind);

}  // namespace vantra::views

namespace vantra::views {

// The leading bytes of the segment of a one-element value up to the end of its primary part
// (type tag and the fully folded text, or the number or time): every key whose first column
// holds an element equal to it, ignoring case and accents, starts with these bytes.
std::string keyPrimaryPrefix(std::span<const unsigned char> element, bool descending);

}  // namespace vantra::views
