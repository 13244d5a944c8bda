// How VIFFindDesignNote matches a name against a design note's "$TITLE".
//
// A stored title is a text or a text list. Its elements are the parts between '|' (of a text)
// or the list's entries; each element has blanks (spaces, tabs) trimmed from both ends, and the
// whole title is the trimmed elements joined by '|'. A name (also trimmed) matches, without
// regard to ASCII case:
//  - the whole title ("Reports\Monthly|M" matches the text "Reports\Monthly | M" and the list
//    "Reports\Monthly", "M"), so a title built by the caller finds its note;
//  - any single element, when the name holds no '|': the name after the last '|', every alias,
//    and the menu text as written in the title ("Reports\Monthly", "(Hidden Menu)"); parts of
//    the menu text (the menu name without its cascade, or without its parentheses) do not match;
//  - for a text-list title, the entries joined by ';' (how a text list reads as one text).
// An empty name matches nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantra::views::navigate {

// How well a name matched: better matches win when several notes match.
enum class TitleMatch : uint8_t { None = 0, Element = 1, Name = 2, Whole = 3 };

// `entries`: the title text as one entry, or the entries of a text-list title.
TitleMatch matchTitle(std::string_view name, const std::vector<std::string_view> &entries,
                      bool textList);

}  // namespace vantra::views::navigate
