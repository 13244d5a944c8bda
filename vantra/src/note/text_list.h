// Text and text-list values in canonical form (type word first): reading their entries and
// building a text list.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace vantra::note {

// The entries of a text value (an empty text has none) or of a text-list value. False for other
// types and for a list whose lengths pass its end.
bool textEntries(std::span<const unsigned char> value, std::vector<std::string_view> &entries);

// A text-list value (type word VTYPE_TEXT_LIST first) of the entries.
std::vector<unsigned char> textListValue(const std::vector<std::string_view> &entries);

// True when names are equal without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b);

}  // namespace vantra::note
