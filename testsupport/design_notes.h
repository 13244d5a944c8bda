// Design notes for the tests of the platform and of the library: view and folder notes written the
// way the library writes them, form, subform and shared-field notes, and any other design note
// (a class, a title, design letters and items given as they are). Built on the platform's public
// calls only; each writer returns the platform's status and stores nothing after a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantra/vnote.h"
#include "vantra/vtypes.h"
#include "vantra/vviewformat.h"

namespace archivon_test {

using Bytes = std::vector<unsigned char>;

// One item appended as it is: name, type, value (no type word) and item flags.
struct DesignItem {
    std::string name;
    uint16_t type = VTYPE_TEXT;
    Bytes value;
    uint16_t flags = VITEM_SUMMARY;
};

struct DesignNote {
    uint16_t noteClass = VNOTE_CLASS_VIEW;
    std::vector<std::string> title;    // "$TITLE": one entry a text, several a text list
    std::optional<std::string> flags;  // "$Flags" (design letters); none when absent
    bool flagsInSummary = true;        // "$Flags" is a summary item
    std::vector<DesignItem> items;     // appended after the title and the letters, in order
};

// Stores the note and gives its note id in *id (0 after a failure).
VSTATUS writeDesignNote(VHANDLE db, const DesignNote &note, NOTEID *id);

// A compound-document record: the canonical form of the registered record `fixed` of `type`
// (its length field set by the caller), then `tail`, then the pad byte of an odd length.
Bytes cdRecord(uint16_t type, const void *fixed, const Bytes &tail = {});

// A form note (`noteClass` VNOTE_CLASS_FORM, VNOTE_CLASS_FIELD for a shared field): the form
// record "$Info" when `info`, then one composite "$Body" item per entry of `body`, each holding
// the compound-document records given.
DesignNote formNote(const std::vector<std::string> &title, const char *flags,
                    const std::vector<Bytes> &body, bool info = true,
                    uint16_t noteClass = VNOTE_CLASS_FORM);

// The compiled form of a formula (under a column's item name when `name` is given); empty with
// *status set when it does not compile.
Bytes compiledFormula(const std::string &text, const std::string &name = {},
                      VSTATUS *status = nullptr);

// One column of a view note.
struct ViewColumn {
    std::string formula;  // compiled under the column's item name ("$0001", ...)
    uint16_t flags = 0;   // VCOLUMN_ flags
    uint8_t totals = 0;   // VCOLUMN_TOTALS_ kind
    uint16_t dataType = VCOLUMN_DATA_TEXT;
    std::string title;
};

struct ViewDesign {
    std::string title;
    std::string selection = "SELECT @All";
    std::vector<ViewColumn> columns;
    uint16_t viewFlags = 0;  // VVIEW_ flags
    std::string flags;       // "$Flags" ("F" for a folder); empty: a single zero byte
};

// The item name of the column at 0-based `index`: "$0001", ...
std::string columnItemName(std::size_t index);

// Writes a view (or folder) note as the library does: "$TITLE", "$Flags", "$FormulaClass", the
// selection with every column formula merged in under its item name ("$Formula"),
// "$ViewFormat" (format version 1), "$Collation" of the sorted columns and "$Totals" when a
// column has totals. Gives its note id in *id.
VSTATUS writeViewNote(VHANDLE db, const ViewDesign &view, NOTEID *id);

}  // namespace archivon_test
