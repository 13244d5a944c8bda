// The text descriptions vtool makes forms and agents from: lines "KEY: VALUE"; a line that
// begins with a blank or a tab continues the value before it (on a new line), and blank lines
// and lines that begin with '#' are passed over. Each line whose key names the kind ("form",
// "agent") begins a new element, so one file may describe several. Texts are host text (UTF-8).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vtool {

struct DescriptionLine {
    std::string key;    // as written, lower case expected
    std::string value;  // blanks around it trimmed; continued lines joined with '\n'
    int line = 0;       // where the key stands, from 1
};

struct DescribedElement {
    std::string name;                    // the value of the kind's own line
    int line = 0;                        // where that line stands
    std::vector<DescriptionLine> lines;  // the lines after it, in order
};

// Reads `path` ("-": standard input) and splits it into the elements of `kind`. Nothing, after
// a message naming `family`, the file and the line, when it cannot be read, a line is not
// "KEY: VALUE", a line stands before the first element or the file describes none.
std::optional<std::vector<DescribedElement>> readDescription(const char *family, const char *path,
                                                             const char *kind);

// "FILE:LINE: " for messages about a description.
std::string descriptionPlace(const char *path, int line);

}  // namespace vtool
