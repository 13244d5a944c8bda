// The values of a view note's "$ViewFormat" and "$Collation" items, read and written through their
// registered canonical records (vantra/vviewformat.h): the one place the index engine, vtool and
// the tests take them apart and put them together.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "vantra/vtypes.h"
#include "vantra/vviewformat.h"

namespace vantra::views {

// One column of "$ViewFormat": its record and the data after the records.
struct ColumnRecord {
    VVIEWCOLUMNFORMAT format{};  // the lengths are those of the strings below
    std::string itemName;
    std::string title;
    std::vector<unsigned char> formula;   // compiled
    std::vector<unsigned char> constant;  // a value, type word first; empty for none
};

// A column as vtool and the tests write one: its "$0001"-style item name, flags, totals kind,
// data type, compiled formula and title, at the default width.
ColumnRecord columnRecord(std::size_t index, uint16_t flags, uint8_t totals, uint16_t dataType,
                          std::vector<unsigned char> formula, std::string title = {});

// The kind of totals of a column record.
uint8_t totalsOf(const VVIEWCOLUMNFORMAT &format);

struct ViewFormatRecords {
    VVIEWTABLEFORMAT table{};  // the column count is that of `columns`
    std::vector<ColumnRecord> columns;
};

// Reads a "$ViewFormat" value (after its type word). VERR_VIEW_FORMAT when it is cut short or a
// column record lacks its signature.
VSTATUS readViewFormat(std::span<const unsigned char> value, ViewFormatRecords &records);

// The "$ViewFormat" value (no type word) of format version 1: the records, the column data and an
// extended table record with no settings.
std::vector<unsigned char> viewFormatValue(const ViewFormatRecords &records);

// One sorted column of "$Collation".
struct CollationKey {
    std::string itemName;
    bool descending = false;
    bool category = false;
};

// Reads a "$Collation" value (after its type word). VERR_VIEW_FORMAT when it is cut short.
VSTATUS readCollation(std::span<const unsigned char> value, std::vector<CollationKey> &keys);

// The "$Collation" value (no type word) of these keys.
std::vector<unsigned char> collationValue(const std::vector<CollationKey> &keys);

// The sorted (and categorised) columns of a view format as collation keys, in column order.
std::vector<CollationKey> collationOf(const ViewFormatRecords &records);

}  // namespace vantra::views
