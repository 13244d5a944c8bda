// A view, folder or the design collection as the index engine sees it: which notes it holds,
// how it computes each entry's values, how entries are ordered, categorised and totalled. Read
// from a view note's "$Formula", "$ViewFormat", "$Collation", "$Totals" and "$Flags" items, or
// made up for the design collection.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "formula/ast.h"
#include "store/sqlite_conn.h"
#include "vantra/vtypes.h"

namespace vantra::views {

// Column flag bits of "$ViewFormat".
inline constexpr uint16_t kColumnSorted = 0x0001;
inline constexpr uint16_t kColumnCategory = 0x0002;
inline constexpr uint16_t kColumnDescending = 0x0004;
inline constexpr uint16_t kColumnResponsesOnly = 0x0010;
inline constexpr uint16_t kColumnCaseBlind = 0x4000;
inline constexpr uint16_t kColumnAccentBlind = 0x8000;

// View flag bits of "$ViewFormat".
inline constexpr uint16_t kViewNoHierarchy = 0x0002;
inline constexpr uint16_t kViewShowConflicts = 0x0008;

// Totals kinds (second flag word bits 2-5, or "$Totals").
inline constexpr uint8_t kTotalsNone = 0;
inline constexpr uint8_t kTotalsSum = 1;
inline constexpr uint8_t kTotalsAveragePerDocument = 3;

struct ViewColumn {
    std::string itemName;  // "$0001", ...
    uint16_t flags = 0;
    uint8_t totals = kTotalsNone;
    uint16_t dataType = 2;   // 0 number, 1 time, 2 text
    bool constant = false;   // a constant value: the column has no value slot
    int32_t valueSlot = -1;  // its place among the entry's values; -1 for a constant column
};

// A sorted (or categorised) column as the collation key uses it.
struct KeyColumn {
    uint32_t valueSlot = 0;
    bool descending = false;
    bool caseBlind = false;
    bool accentBlind = false;
    bool category = false;  // one of the leading categorised columns: makes category rows
};

enum class DesignKind : uint8_t { View, Folder, DesignCollection };

struct ViewDesign {
    DesignKind kind = DesignKind::View;
    NOTEID noteId = 0;
    UNID unid{};
    // What identifies this version of the design: the note's modified time (canonical bytes), or a
    // fixed text for the design collection. A stored index made for another version is rebuilt.
    std::string version;
    uint16_t classMask = 0x0001;  // the note classes the view holds ("$FormulaClass")
    uint16_t viewFlags = 0;
    std::vector<ViewColumn> columns;
    // The formula run on each note: the selection as main program; its summary items are the
    // entry's values in order (one per column without constant, then the view's further items).
    formula::Formula program;
    uint32_t columnValues = 0;  // columns without constant value
    std::vector<KeyColumn> keys;
    uint32_t categoryLevels = 0;  // leading categorised key columns
    bool hasTotals = false;
    bool hierarchy() const {
        return (viewFlags & kViewNoHierarchy) == 0 && kind != DesignKind::DesignCollection;
    }
};

// Reads the design of view-class note `noteId` of the database on `connection` (the caller holds
// it). The design collection id (and a note of the design class) gives the design collection.
// VERR_NOTE_NOT_FOUND for a missing note, VERR_VIEW_NOT_VIEW for a note of another class,
// VERR_VIEW_FORMAT for format items that cannot be read.
VSTATUS readViewDesign(store::Connection &connection, NOTEID noteId, ViewDesign &design);

// The design of the design collection: every design note, by "$TITLE".
void designCollectionDesign(ViewDesign &design);

// Builds a design from the stored items of a view note (exposed for tests of damaged items).
struct DesignItems {
    std::span<const unsigned char> formula;     // "$Formula" value without its type word
    std::span<const unsigned char> viewFormat;  // "$ViewFormat" value without its type word
    std::span<const unsigned char> collation;   // "$Collation" value without its type word
    std::span<const unsigned char> totals;      // "$Totals" value with its type word
    std::string flags;                          // "$Flags" text
    std::string formulaClass;                   // "$FormulaClass" text
};
VSTATUS designFromItems(const DesignItems &items, ViewDesign &design);

}  // namespace vantra::views
