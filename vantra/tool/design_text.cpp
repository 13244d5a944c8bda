/*
 * Splits a description into named elements with their keyed lines. The whole input is read into
 * memory first and then parsed line by line, each line being passed over, joined to the value
 * before it, used to start an element or added to the current one. The first bad line ends the
 * parse with a message and no result, so callers never get part of a description.
 */
#include "design_text.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vtool {

namespace {

std::string trimmedText(const std::string &text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// True with an empty `text` for an empty file, which readDescription then reports as describing
// nothing.
bool readWhole(const char *path, std::string &text) {
    std::ostringstream buffer;
    if (std::string(path) == "-") {
        buffer << std::cin.rdbuf();
        text = buffer.str();
        return !std::cin.bad();
    }
    // Binary mode keeps the bytes as they are; the '\r' of a CRLF line end is removed by the
    // parser.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

}  // namespace

std::string descriptionPlace(const char *path, int line) {
    return std::string(std::string(path) == "-" ? "(standard input)" : path) + ":" +
           std::to_string(line) + ": ";
}

std::optional<std::vector<DescribedElement>> readDescription(const char *family, const char *path,
                                                             const char *kind) {
    std::string text;
    if (!readWhole(path, text)) {
        std::fprintf(stderr, "vtool %s: %s cannot be read\n", family, path);
        return std::nullopt;
    }
    std::vector<DescribedElement> elements;
    // Points at the value that an indented line would continue, inside the current element's
    // `lines`. Adding a line may move that storage, so the pointer is set anew after each addition
    // and cleared when an element starts.
    DescriptionLine *last = nullptr;
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    // Captures `number` by reference, so the message names the line being parsed when it is
    // called.
    auto fail = [&](const std::string &problem) -> std::optional<std::vector<DescribedElement>> {
        std::fprintf(stderr, "vtool %s: %s%s\n", family, descriptionPlace(path, number).c_str(),
                     problem.c_str());
        return std::nullopt;
    };
    while (std::getline(lines, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string trimmed = trimmedText(raw);
        // '#' marks a comment in the first column alone; an indented "# note" is text of the value
        // above. Blank lines leave `last` alone, so a value may continue after one.
        if (trimmed.empty() || (trimmed[0] == '#' && raw[0] == '#')) continue;
        if (raw[0] == ' ' || raw[0] == '\t') {
            if (last == nullptr) return fail("a continued line follows no \"KEY: VALUE\" line");
            // "text:" followed by the indented lines "a" and "b" gives "a\nb": an empty value
            // takes the first line without a leading line break.
            last->value += last->value.empty() ? trimmed : "\n" + trimmed;
            continue;
        }
        // The first colon divides the line, so "formula: a:b" has the key "formula" and the value
        // "a:b". A line with nothing before the colon is refused.
        const std::size_t colon = raw.find(':');
        if (colon == std::string::npos || trimmedText(raw.substr(0, colon)).empty())
            return fail("\"" + trimmed + "\" is not \"KEY: VALUE\"");
        DescriptionLine line{trimmedText(raw.substr(0, colon)), trimmedText(raw.substr(colon + 1)),
                             number};
        if (line.key == kind) {
            elements.push_back({line.value, number, {}});
            last = nullptr;
            // The name itself may not continue: a following indented line is an error.
            continue;
        }
        if (elements.empty())
            return fail("\"" + line.key + "\" comes before the first \"" + kind + ":\" line");
        elements.back().lines.push_back(std::move(line));
        last = &elements.back().lines.back();
    }
    if (elements.empty()) {
        std::fprintf(stderr, "vtool %s: %s describes no %s (a \"%s: NAME\" line)\n", family, path,
                     kind, kind);
        return std::nullopt;
    }
    return elements;
}

}  // namespace vtool
