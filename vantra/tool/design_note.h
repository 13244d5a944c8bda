// View and folder design notes as vtool writes and reads them: "$TITLE", "$Flags",
// "$FormulaClass", "$Formula" (the selection with each column's formula merged in under the
// column's item name), "$ViewFormat" (the column records) and "$Collation" (the sorted columns).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vantra/vtypes.h"
#include "vantra/vviewformat.h"

namespace vtool {

// Column flag bits of "$ViewFormat".
inline constexpr uint16_t kColumnSorted = VCOLUMN_SORTED;
inline constexpr uint16_t kColumnCategory = VCOLUMN_CATEGORY;
inline constexpr uint16_t kColumnDescending = VCOLUMN_DESCENDING;
inline constexpr uint16_t kColumnCaseBlind = VCOLUMN_CASE_BLIND;
inline constexpr uint16_t kColumnAccentBlind = VCOLUMN_ACCENT_BLIND;

// Data types of a column.
inline constexpr uint16_t kColumnNumber = VCOLUMN_DATA_NUMBER;
inline constexpr uint16_t kColumnText = VCOLUMN_DATA_TEXT;

// Every text here is in the stored character set.
struct DesignColumn {
    std::string formula;
    std::string title;
    uint16_t flags = 0;
    uint8_t totals = 0;  // 0 none, 1 sum
    uint16_t dataType = kColumnText;
};

struct Design {
    std::string title;
    bool folder = false;
    std::string selection = "SELECT @All";
    std::vector<DesignColumn> columns;
};

// Where a formula failed to compile: its status and position (line and column from 1).
struct FormulaError {
    std::string which;  // "selection" or "column N"
    VSTATUS status = VNOERROR;
    uint16_t line = 0, column = 0;
};

// Writes a new view or folder note; its note id in `id`. A formula that does not compile gives
// its status with `error` filled, and nothing is stored.
VSTATUS writeDesign(VHANDLE db, const Design &design, NOTEID &id, FormulaError &error);

// Reads a design note back (the formulas decompiled).
VSTATUS readDesign(VHANDLE note, Design &design);

}  // namespace vtool
