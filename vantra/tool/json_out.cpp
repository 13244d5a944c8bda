/*
 * Builds one JSON value as text in memory and prints it when the caller asks. Each call that adds
 * a key or value first goes through separate(), which places commas from the state of the
 * innermost level and of a waiting key. Callers must pair keys with values and close what they
 * open, as neither is checked.
 */
#include "json_out.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kmbcs/utf8.h"

namespace vtool {

namespace {
bool g_json = false;

void appendEscaped(std::string &out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        std::size_t used = 1;
        if (c >= 0x80) {
            used = vantra::utf8Decode(text.substr(i), cp);
            if (cp != 0xFFFD || text.substr(i, used) == "\xEF\xBF\xBD") {
                out.append(text.substr(i, used));
                i += used;
                continue;
            }
            used = 1;  // not UTF-8: the byte as its Latin-1 character
        }
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
        i += used;
    }
    out += '"';
}
}  // namespace

bool jsonOutput() {
    return g_json;
}
void setJsonOutput(bool on) {
    g_json = on;
}

// A value right after its key takes no comma, and neither does the first entry of a level or the
// outermost value.
void Json::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    if (!levels_.back().empty) out_ += ',';
    levels_.back().empty = false;
}

Json &Json::open(char opener, char closer) {
    // Must come before the new level is pushed, because the comma belongs to the enclosing level.
    separate();
    out_ += opener;
    levels_.push_back({closer, true});
    return *this;
}

Json &Json::object() {
    return open('{', '}');
}
Json &Json::array() {
    return open('[', ']');
}
Json &Json::end() {
    if (levels_.empty()) return *this;
    out_ += levels_.back().closer;
    levels_.pop_back();
    return *this;
}

Json &Json::key(std::string_view name) {
    separate();
    appendEscaped(out_, name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

Json &Json::text(std::string_view value) {
    separate();
    appendEscaped(out_, value);
    return *this;
}

Json &Json::number(double value) {
    // JSON has no infinity or NaN. The return comes before separate() because null() calls it
    // itself; calling it twice would add a stray comma.
    if (!std::isfinite(value)) return null();
    separate();
    // The shortest of 15 to 17 digits that reads back as the same number.
    char digits[32];
    // 0.1 is done at 15 digits, while 0.1 + 0.2 needs 17 to read back the same.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(digits, sizeof digits, "%.*g", precision, value);
        if (std::strtod(digits, nullptr) == value) break;
    }
    out_ += digits;
    return *this;
}

Json &Json::integer(int64_t value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}

Json &Json::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

Json &Json::null() {
    separate();
    out_ += "null";
    return *this;
}

// Prints the text as it stands, so the levels must be closed first.
void Json::print() const {
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace vtool
