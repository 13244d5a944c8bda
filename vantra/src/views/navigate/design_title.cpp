/*
 * Ranks how well an asked name fits a design note's title. The title's entries are cut at the bars
 * into trimmed elements, the name is cut the same way, and the two are compared from the strongest
 * kind of match to weaker ones. Case is ignored for ASCII letters; other bytes must be equal.
 */
#include "views/navigate/design_title.h"

#include <string>

namespace vantra::views::navigate {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Gives at least one element, even for empty text, so the caller may use back() once it has an
// entry.
void splitElements(std::string_view text, std::vector<std::string_view> &out) {
    for (;;) {
        const std::size_t bar = text.find('|');
        out.push_back(trim(text.substr(0, bar)));
        if (bar == std::string_view::npos) return;
        text.remove_prefix(bar + 1);
    }
}

std::string joined(const std::vector<std::string_view> &parts, char separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text.append(parts[i]);
    }
    return text;
}

}  // namespace

TitleMatch matchTitle(std::string_view name, const std::vector<std::string_view> &entries,
                      bool textList) {
    name = trim(name);
    if (name.empty() || entries.empty()) return TitleMatch::None;
    std::vector<std::string_view> elements;
    for (std::string_view entry : entries) splitElements(entry, elements);
    std::vector<std::string_view> nameParts;
    splitElements(name, nameParts);
    if (sameText(joined(nameParts, '|'), joined(elements, '|'))) return TitleMatch::Whole;
    // A name with a bar asks for the full title, so its parts are not tried singly.
    if (nameParts.size() > 1) return TitleMatch::None;
    // The last element is tested first: for "Memo|M", "M" gives Name and "Memo" gives Element.
    if (sameText(name, elements.back())) return TitleMatch::Name;
    for (std::string_view element : elements)
        if (sameText(name, element)) return TitleMatch::Element;
    if (textList) {
        std::vector<std::string_view> trimmed;
        for (std::string_view entry : entries) trimmed.push_back(trim(entry));
        if (sameText(name, joined(trimmed, ';'))) return TitleMatch::Whole;
    }
    return TitleMatch::None;
}

}  // namespace vantra::views::navigate
