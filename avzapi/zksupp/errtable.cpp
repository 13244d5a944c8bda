// The texts and severities of the library's statuses.
#include "zksupp/errtable.h"

#include <cstring>

#include "zkconst.h"

// The order of rows matters where a code occurs twice, since the lookup stops at the first match:
// a second row for an existing code would not be reached. New rows belong above the last one. Text
// and severity are kept apart, so a new status needs a row here and an entry in its category's
// array below. The extern declarations in the header give these const objects external linkage;
// without that include they would be private to this file.
const ZKIERRORROW ErrorStringTable[] = {
    {ZKSUCCESS, "No Error"},
    {0xFFFFFFFFu, "59"},
    {ZKFAIL_PROGRAM, "Software error -- contact Kavel technical support"},
    {ZKFAIL_ILLEGAL_ENUM, "An enumeration parameter value is invalid"},
    {ZKFAIL_NULL_PARAMETER, "A parameter is NULL when a value is required"},
    {ZKFAIL_OVERFLOW, "A data value cannot fit in the supplied buffer"},
    {ZKFAIL_DUPLICATE, "Name is already in use"},
    {ZKFAIL_BAD_FORMAT, "Data is formatted incorrectly"},
    {ZKFAIL_END_OF_DATA, "The last data value has been retrieved"},
    {ZKFAIL_DATA_UNAVAIL, "Requested data is unavailable"},
    {ZKFAIL_READONLY_PROPERTY, "Property value cannot be changed"},
    {ZKFAIL_INVALID_CONVERT, "An illegal conversion was attempted"},
    {ZKFAIL_INVALID_PROPERTY, "Invalid property"},
    {ZKFAIL_NO_ACTION, "Parameter combination performs no action"},
    {ZKFAIL_INVALID_FORMULA, "Formula error near "},
    {ZKFAIL_ACTIVE_RESULT, "An active result prevents the requested operation"},
    {ZKFAIL_NOT_FOUND, "Cannot locate requested information"},
    {ZKFAIL_NOT_SUPPORTED, "This operation is not supported"},
    {ZKFAIL_OUT_OF_MEMORY, "A dynamic memory allocation/reallocation failed"},
    {ZKFAIL_INVALID_HANDLE, "Object handle is invalid or out of thread context"},
    {ZKFAIL_ZELKON_VERSION, "Program compiled with incompatible Zelkon API version"},
    {ZKFAIL_VANTRA_VERSION, "Zelkon API requires Vantra v4.0 or later"},
    {ZKFAIL_NOT_INIT, "Zelkon API function called before ZKInit"},
    {ZKFAIL_NO_VANTRAINI, "The VANTRA.INI file cannot be found on the search path"},
    {ZKFAIL_THREAD_NOT_INIT, "Zelkon API function called before ZKInitThread"},
    {ZKFAIL_NOT_TERM, "Zelkon API termination failed"},
    {ZKFAIL_ADDIN_TERM, "Server AddIn program should terminate"},
    {ZKFAIL_INVALID_CERTIFIER, "Operation requires a valid certifier"},
    {ZKFAIL_LOCAL_SERVER, "Operation requires a true Vantra server"},
    {ZKFAIL_REMOTE_SERVER, "Operation is only valid on the local machine"},
    {ZKFAIL_INVALID_DATABASE, "No such database exists"},
    {ZKFAIL_INVALID_FORM, "No such form exists in the database"},
    {ZKFAIL_FORM_UNAVAIL, "Strict binding is on, but no form is available"},
    {ZKFAIL_DUPLICATE_FIELD_NAME, "Two Fields cannot have the same name within a Form"},
    {ZKFAIL_INVALID_VIEW, "No such View exists in the database"},
    {ZKFAIL_INVALID_FIELD, "No such field exists in the form"},
    {ZKFAIL_SHARED_FIELD_NOT_FOUND, "Missing shared field definition in the database"},
    {ZKFAIL_INVALID_FIELD_NAME, "Field name is invalid"},
    {ZKFAIL_INVALID_COLUMN, "No such column exists in the view"},
    {ZKFAIL_INVALID_AGENT, "No such agent exists in the database"},
    {ZKFAIL_INVALID_INDEX, "Invalid index"},
    {ZKFAIL_NO_VIEW, "Operation requires a view-based index"},
    {ZKFAIL_NO_HIERARCHY, "Operation requires a hierarchical index"},
    {ZKFAIL_INVALID_INDEXKEY, "Missing or invalid index key column number"},
    {ZKFAIL_INVALID_DOCUMENT, "Invalid document handle or ID"},
    {ZKFAIL_DESIGN_DOCUMENT, "Non data document requires docopen_design"},
    {ZKFAIL_INVALID_ITEM, "No such item exists in the document"},
    {ZKFAIL_INVALID_ATTACHMENT, "No such file attachment exists in the document"},
    {ZKFAIL_NO_RECIPIENT, "No mail recipient"},
    {ZKFAIL_INVALID_COMPOSITE, "Invalid composite"},
    {ZKFAIL_INVALID_IMPEXP, "No such import/export format exists"},
    {ZKFAIL_INVALID_FONT, "No such font exists in the document font table"},
    {ZKFAIL_INVALID_DATETIME, "Invalid datetime value"},
    {ZKFAIL_INVALID_FOLDER, "No such Folder exists in the database"},
    {ZKFAIL_INVALID_NAVIGATOR, "No such Navigator exists in the database"},
    {ZKFAIL_INVALID_SUBFORM, "No such Subform exists in the database"},
    {ZKFAIL_NESTED_SUBFORM, "Subform body references another subform"},
    {0xFFFFFFFFu, ""},
};
// Worked out here because the header declares the array without a size, so sizeof works only where
// the rows are visible. The count includes both rows keyed 0xFFFFFFFF.
const std::size_t ZKI_ERROR_TABLE_ROWS = sizeof ErrorStringTable / sizeof ErrorStringTable[0];

namespace {

// Severities by category, indexed by the number within the category.
const uint16_t kNone[] = {0};
// The position is the low byte of the status, so new numbers go at the end; inserting one would
// shift the severities after it. Status 0x0105 reads kMain[5], which is 4. Numbers 0 to 18 have an
// entry.
const uint16_t kMain[] = {0, 10, 6, 6, 4, 4, 6, 2, 2, 6, 6, 6, 6, 6, 6, 4, 4, 8, 2};
const uint16_t kSession[] = {0, 8, 8, 6, 8, 4, 8};
const uint16_t kAddin[] = {0, 2};
const uint16_t kUser[] = {0, 6};
const uint16_t kServer[] = {0, 4, 4};
const uint16_t kDatabase[] = {0, 6};
// Severities differ within a category: 0x0802 gives 6, while its neighbours 0x0801 and 0x0803 give
// 4.
const uint16_t kForm[] = {0, 4, 6, 4};
const uint16_t kView[] = {0, 4};
const uint16_t kField[] = {0, 4, 4, 4};
const uint16_t kColumn[] = {0, 4};
const uint16_t kAgent[] = {0, 4};
const uint16_t kIndex[] = {0, 6, 6, 6, 6};
const uint16_t kDocument[] = {0, 6, 6};
const uint16_t kItem[] = {0, 4};
const uint16_t kAttachment[] = {0, 4};
const uint16_t kMail[] = {0, 4};
const uint16_t kComposite[] = {0, 6, 4, 4};
const uint16_t kDatetime[] = {0, 4};
const uint16_t kFolder[] = {0, 4};
const uint16_t kNavigator[] = {0, 4};
const uint16_t kSubform[] = {0, 4, 4};

// Takes the array by reference so that N is deduced from it and the count cannot drift from the
// list. The entry keeps a pointer to the array, which must therefore have static storage, as the
// ones above do.
template <std::size_t N>
constexpr ZKISEVERITYTABLE table(const uint16_t (&severities)[N]) {
    return {severities, N};
}

}  // namespace

// The position is the category, so a row must not be removed or reordered. Categories without
// numbered statuses hold their place with kNone, which knows number 0 and nothing else: 0x0700 is
// found with severity 0, 0x0701 is not found.
const ZKISEVERITYTABLE error_severity[] = {
    table(kNone),        // 00
    table(kMain),        // 01
    table(kSession),     // 02
    table(kAddin),       // 03
    table(kUser),        // 04
    table(kServer),      // 05
    table(kDatabase),    // 06
    table(kNone),        // 07 access control lists
    table(kForm),        // 08
    table(kView),        // 09
    table(kField),       // 0A
    table(kColumn),      // 0B
    table(kAgent),       // 0C
    table(kIndex),       // 0D
    table(kDocument),    // 0E
    table(kItem),        // 0F
    table(kNone),        // 10 view cells
    table(kAttachment),  // 11
    table(kMail),        // 12
    table(kComposite),   // 13
    table(kNone),        // 14 composite records
    table(kNone),        // 15 text lists
    table(kDatetime),    // 16
    table(kNone),        // 17 date-time lists
    table(kNone),        // 18 number lists
    table(kFolder),      // 19
    table(kNavigator),   // 1A
    table(kSubform),     // 1B
    table(kNone),        // 1C none
};
// 29 rows, 00 to 1C, so 0x1D is the first category refused.
const std::size_t ZKI_SEVERITY_CATEGORIES = sizeof error_severity / sizeof error_severity[0];

// Splits the status into category and number and looks the pair up in two steps, with a bound
// check before each. On false, *severity is left as it was, so the caller must test the result
// first.
bool ZKISeverityOf(uint32_t status, uint32_t *severity) {
    // Keeps bits 8 to 30 and drops the top bit, so 0x80000105 is looked up like 0x0105. The
    // category is not cut to one byte: 0x00010105 gives category 0x101 and is refused instead of
    // passing for category 1.
    const uint32_t category = (status >> 8) & 0x7FFFFFu;
    const uint32_t number = status & 0xFFu;
    if (category >= ZKI_SEVERITY_CATEGORIES) return false;
    const ZKISEVERITYTABLE &entry = error_severity[category];
    // The arrays differ in length, so the bound comes from the entry: 0x0301 is found, 0x0302 is
    // past the end of kAddin.
    if (number >= entry.count) return false;
    *severity = entry.severities[number];
    return true;
}

extern "C" {

// Walks the table from the top and copies the first matching text, cut to fit.
uint32_t _ZKI_LoadErrorString(uint32_t code, char *buffer, uint32_t length) {
    // A length of 0 must stop here, because length - 1 below would wrap round to a huge unsigned
    // value and lift the limit on the copy.
    if (buffer == nullptr || length == 0) return 0;
    for (const ZKIERRORROW &row : ErrorStringTable) {
        if (row.code != code) continue;
        std::size_t copied = std::strlen(row.text);
        // Leaves room for the NUL: with length 5, "No Error" is stored as "No E" and 4 is
        // returned.
        if (copied > length - 1) copied = length - 1;
        std::memcpy(buffer, row.text, copied);
        buffer[copied] = '\0';
        // This is the length stored, not the length of the full text, so a caller cannot tell a
        // cut text from one that just fits.
        return static_cast<uint32_t>(copied);
    }
    return 0;
}

// Same search and same limits as _ZKI_LoadErrorString, to which it passes its arguments unchanged.
uint32_t VantraLoadString(uint32_t code, char *buffer, uint32_t length) {
    return _ZKI_LoadErrorString(code, buffer, length);
}

}  // extern "C"
