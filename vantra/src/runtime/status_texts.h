// The platform's own string table (module 0 of OSLoadString): the release text and the text of
// every error number.
#pragma once

#include <cstdint>
#include <span>

namespace vantra {

struct StringRow {
    uint16_t id;  // an error number (status & VERR_MASK) or a string id such as VSTR_RELEASE
    const char *text;
};

// Every row of the table, in table order.
std::span<const StringRow> platformStrings();

// The text of `id`, or nullptr when the table has none (the first row of an id wins).
const char *platformString(uint16_t id);

}  // namespace vantra
