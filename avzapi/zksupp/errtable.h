// The library's message table and severity tables.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZKIERRORROW {
    uint32_t code;
    const char *text;
};

extern "C" {

// The message table, searched from the top for the first row with a code. Its second row,
// keyed 0xFFFFFFFF with the text "59", answers a lookup of 0xFFFFFFFF; the last row, keyed the
// same with an empty text, ends the table.
extern const ZKIERRORROW ErrorStringTable[];
extern const std::size_t ZKI_ERROR_TABLE_ROWS;

// One table per category 00 to 1C, indexed by the number within the category (entry 0 stands
// for number 0).
struct ZKISEVERITYTABLE {
    const uint16_t *severities;
    std::size_t count;
};
extern const ZKISEVERITYTABLE error_severity[];
extern const std::size_t ZKI_SEVERITY_CATEGORIES;

}  // extern "C"

// The severity of a library status that has a table entry; false when it has none.
bool ZKISeverityOf(uint32_t status, uint32_t *severity);

extern "C" {

// Copies the table's text for `code` (at most length - 1 characters and NUL) and returns its
// length; without a row for the code the buffer is not touched and 0 is returned.
uint32_t _ZKI_LoadErrorString(uint32_t code, char *buffer, uint32_t length);

// The library's own text lookup; the UNIX build reads the message table.
uint32_t VantraLoadString(uint32_t code, char *buffer, uint32_t length);

}  // extern "C"
