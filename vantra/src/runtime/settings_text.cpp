/*
 * Reads and rewrites settings text purely in memory; no file is touched here. Reading and
 * rewriting both cut the text with splitLines and recognise variables with splitVariable, so the
 * line that a rewrite replaces is the same one that a read takes its value from. The two validity
 * checks mirror those rules: what they accept is read back unchanged once written. withSetting
 * does not call them itself, so they have to come first.
 */
#include "runtime/settings_text.h"
#include "runtime/ascii_case.h"

#include <cstddef>

namespace vantra {

namespace {

// Applied to the very first character of a line only. Leading blanks are not skipped, so " ;x=1"
// is a variable named " ;x".
bool isCommentStart(char c) {
    return c == ';' || c == '#';
}

// One line of the text: [begin, end) without its line break; `ending` is "\n", "\r\n" or ""
// (the last line without a break).
struct Line {
    // Both views point into the text given to splitLines, which must outlive the lines.
    std::string_view content;
    // A text that ends in a CR with no LF after it gives a lone "\r" here, so whether a line is
    // really ended is told by looking for '\n', not by testing for empty.
    std::string_view ending;
};

// Nothing is dropped: contents and endings joined in order give the text back, which is what lets
// a rewrite keep lines byte for byte. "A=1\r\nB" gives "A=1" with "\r\n", then "B" with "".
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    // An empty text gives no lines, and a final '\n' does not produce an empty line after it.
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::size_t contentEnd = end;
        // The comparison with `pos` keeps an empty line from looking at the character before its
        // own start, which for the first line would lie outside the text.
        if (contentEnd > pos && text[contentEnd - 1] == '\r') --contentEnd;
        std::size_t lineEnd = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(
            {text.substr(pos, contentEnd - pos), text.substr(contentEnd, lineEnd - contentEnd)});
        pos = lineEnd;
    }
    return lines;
}

// Splits a variable line into name and value; false for any other line.
bool splitVariable(std::string_view content, std::string_view &name, std::string_view &value) {
    // The test for empty has to come first, as front() on an empty view is undefined.
    if (content.empty() || isCommentStart(content.front())) return false;
    // Only the first '=' divides, so "Equals=a=b" gives "Equals" and "a=b". Blanks around it are
    // not trimmed: "A = 1" has the name "A ".
    std::size_t eq = content.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    name = content.substr(0, eq);
    // With '=' as the last character this is substr at the very end, which is allowed and gives an
    // empty value.
    value = content.substr(eq + 1);
    return true;
}

}  // namespace

bool isValidSettingName(std::string_view name) {
    if (name.empty() || isCommentStart(name.front())) return false;
    // The length 4 is given because the set itself contains a NUL; built from the bare literal,
    // the view would stop before it and NULs would pass.
    return name.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

// An empty value is valid, and so is one with '=', since only the first '=' of a line divides it.
bool isValidSettingValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool settingNamesEqual(std::string_view a, std::string_view b) {
    return equalsAsciiNoCase(a, b);
}

// The entries are copies and stay valid after the text is gone.
SettingsEntries parseSettings(std::string_view text) {
    SettingsEntries entries;
    for (const Line &line : splitLines(text)) {
        std::string_view name, value;
        if (!splitVariable(line.content, name, value)) continue;
        bool seen = false;
        // Looks through all earlier entries for each variable line, so the work grows with the
        // square of the number of names; in return the file's order is kept without a second
        // structure.
        for (const auto &e : entries) seen = seen || settingNamesEqual(e.first, name);
        if (!seen) entries.emplace_back(std::string(name), std::string(value));
    }
    return entries;
}

// Replaces at most one line, the first that matches, and appends only when none does. Name and
// value go in unchecked, so a line break in either would produce an extra line.
std::string withSetting(std::string_view text, std::string_view name, std::string_view value) {
    std::vector<Line> lines = splitLines(text);
    // New lines follow the file's own convention so a file edited on another system stays whole.
    std::string_view newline = "\n";
    // The first line with a break decides for the whole text. With no break anywhere, "\n" stands.
    for (const Line &line : lines)
        if (line.ending.find('\n') != std::string_view::npos) {
            newline = line.ending;
            break;
        }

    std::string out;
    // Enough for an appended "name=value" and a one-byte break; it only saves reallocations, and
    // the string still grows if more is needed.
    out.reserve(text.size() + name.size() + value.size() + 2);
    bool replaced = false;
    for (const Line &line : lines) {
        std::string_view lineName, lineValue;
        // Once a line has been replaced, later duplicates fall through to the plain copy.
        // Replacing a later one instead of the first would have no effect on reading.
        if (!replaced && splitVariable(line.content, lineName, lineValue) &&
            settingNamesEqual(lineName, name)) {
            // Uses the name and ending found in the line, so setting "NAMES" on "Names=a\r\n"
            // gives "Names=" with the new value and "\r\n". A last line without a break stays
            // without one.
            out.append(lineName).append("=").append(value).append(line.ending);
            replaced = true;
        } else {
            out.append(line.content).append(line.ending);
        }
    }
    if (!replaced) {
        // Without this, appending "B=2" to "A=1" would give "A=1B=2", a single variable A with the
        // value "1B=2". An empty text needs no break in front.
        if (!lines.empty() && lines.back().ending.find('\n') == std::string_view::npos)
            out.append(newline);
        out.append(name).append("=").append(value).append(newline);
    }
    return out;
}

}  // namespace vantra
