/*
 * Converts between the packed bytes of the two view format items and plain structs with strings.
 * Both layouts put fixed-size records first and variable-length data after them, so the readers
 * take the records in one pass and use their lengths or offsets to cut up the rest. The writers
 * work the other way: they derive counts, lengths and offsets from the strings and ignore those
 * already in the structs. Columns made by columnRecord go through viewFormatValue to become bytes,
 * and collationOf picks the sorted ones for collationValue. Reader and writer of one item must
 * keep the same field order.
 */
#include "views/design/view_records.h"

#include <cstdio>

#include "vantra/vods.h"
#include "vantra/vstatus.h"

namespace vantra::views {
namespace {

// Reads one canonical record of `type` at `at` into `host`, moving `at` past it; false when the
// value ends first.
template <class Record>
bool readRecord(std::span<const unsigned char> value, std::size_t &at, uint16_t type,
                Record &host) {
    // A length of 0 means the type has no canonical form. Comparing the bytes left, rather than at
    // + size, keeps the test free of wraparound, and the at > value.size() test must come first or
    // the subtraction itself would wrap.
    const std::size_t size = ODSLength(type);
    if (size == 0 || at > value.size() || value.size() - at < size) return false;
    // The call works on a local pointer, so `at` moves only after a successful read and by the
    // canonical length, which can differ from sizeof(Record).
    const void *from = value.data() + at;
    if (ODSReadMemory(&from, type, &host, 1) != VNOERROR) return false;
    at += size;
    return true;
}

// Appends one record in canonical form. The pointer is taken after the resize because growing the
// vector may move its storage.
template <class Record>
void writeRecord(std::vector<unsigned char> &out, uint16_t type, const Record &host) {
    const std::size_t at = out.size();
    out.resize(at + ODSLength(type));
    void *to = out.data() + at;
    ODSWriteMemory(&to, type, &host, 1);
}

// Takes strings and byte vectors alike; empty ones add nothing, which is how absent titles and
// constants are written.
template <class Bytes>
void append(std::vector<unsigned char> &out, const Bytes &bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// Leaves the signature and the four lengths alone, since viewFormatValue fills them in when the
// column is written. The constant stays empty.
ColumnRecord columnRecord(std::size_t index, uint16_t flags, uint8_t totals, uint16_t dataType,
                          std::vector<unsigned char> formula, std::string title) {
    ColumnRecord column;
    column.format.flags = flags;
    column.format.displayWidth = 80;
    // The mask keeps a totals kind that is too large from spilling into the neighbouring bits of
    // the word.
    column.format.flags2 =
        static_cast<uint16_t>((totals << VCOLUMN_TOTALS_SHIFT) & VCOLUMN_TOTALS_MASK);
    column.format.dataType = dataType;
    char name[8];
    // Names count from 1 in upper case hex: index 0 gives "$0001" and index 9 gives "$000A".
    // Masking to 16 bits keeps the name at five characters, so it fits the buffer.
    std::snprintf(name, sizeof name, "$%04X", static_cast<unsigned>(index + 1) & 0xFFFFu);
    column.itemName = name;
    column.formula = std::move(formula);
    column.title = std::move(title);
    return column;
}

// The inverse of the packing in columnRecord: the mask drops the other bits of the word before the
// shift.
uint8_t totalsOf(const VVIEWCOLUMNFORMAT &format) {
    return static_cast<uint8_t>((format.flags2 & VCOLUMN_TOTALS_MASK) >> VCOLUMN_TOTALS_SHIFT);
}

// On failure `records` may be partly filled, so callers should use it only after VNOERROR.
VSTATUS readViewFormat(std::span<const unsigned char> value, ViewFormatRecords &records) {
    records = ViewFormatRecords{};
    std::size_t at = 0;
    if (!readRecord(value, at, ODS_VIEWTABLEFORMAT, records.table)) return VERR_VIEW_FORMAT;
    records.columns.resize(records.table.columns);
    // All column records come before any column data, so each must be read before the first name
    // can be located.
    for (ColumnRecord &column : records.columns)
        if (!readRecord(value, at, ODS_VIEWCOLUMNFORMAT, column.format) ||
            column.format.signature != VVIEW_COLUMN_SIGNATURE)
            return VERR_VIEW_FORMAT;
    for (ColumnRecord &column : records.columns) {
        const VVIEWCOLUMNFORMAT &f = column.format;
        // The four lengths are checked together, so the takes below cannot run past the end. With
        // lengths 5, 4, 10 and 0, 19 bytes must remain.
        const std::size_t need =
            std::size_t{f.itemNameLength} + f.titleLength + f.formulaLength + f.constantLength;
        if (value.size() - at < need) return VERR_VIEW_FORMAT;
        auto take = [&](std::size_t length) {
            auto part = value.subspan(at, length);
            at += length;
            return part;
        };
        // The order name, title, formula, constant is that of viewFormatValue; taking them in
        // another order would assign the wrong bytes without an error.
        const auto name = take(f.itemNameLength);
        const auto title = take(f.titleLength);
        column.itemName.assign(name.begin(), name.end());
        column.title.assign(title.begin(), title.end());
        const auto formula = take(f.formulaLength);
        column.formula.assign(formula.begin(), formula.end());
        const auto constant = take(f.constantLength);
        column.constant.assign(constant.begin(), constant.end());
    }
    // Bytes after the last column's data are left unread, so a value with or without the extended
    // table record is accepted.
    return VNOERROR;
}

std::vector<unsigned char> viewFormatValue(const ViewFormatRecords &records) {
    std::vector<unsigned char> out;
    // Works on copies of the records, so the caller's structs keep their old counts and lengths.
    VVIEWTABLEFORMAT table = records.table;
    table.columns = static_cast<uint16_t>(records.columns.size());
    writeRecord(out, ODS_VIEWTABLEFORMAT, table);
    for (const ColumnRecord &column : records.columns) {
        VVIEWCOLUMNFORMAT format = column.format;
        format.signature = VVIEW_COLUMN_SIGNATURE;
        format.itemNameLength = static_cast<uint16_t>(column.itemName.size());
        format.titleLength = static_cast<uint16_t>(column.title.size());
        format.formulaLength = static_cast<uint16_t>(column.formula.size());
        format.constantLength = static_cast<uint16_t>(column.constant.size());
        writeRecord(out, ODS_VIEWCOLUMNFORMAT, format);
    }
    // A second loop, because the data of the first column starts only after the record of the last
    // one.
    for (const ColumnRecord &column : records.columns) {
        append(out, column.itemName);
        append(out, column.title);
        append(out, column.formula);
        append(out, column.constant);
    }
    VVIEWTABLEFORMAT2 table2{};
    table2.length = ODSLength(ODS_VIEWTABLEFORMAT2);
    writeRecord(out, ODS_VIEWTABLEFORMAT2, table2);
    return out;
}

// On failure `keys` may hold the keys read before the bad descriptor.
VSTATUS readCollation(std::span<const unsigned char> value, std::vector<CollationKey> &keys) {
    keys.clear();
    std::size_t at = 0;
    VCOLLATION head{};
    if (!readRecord(value, at, ODS_COLLATION, head)) return VERR_VIEW_FORMAT;
    std::vector<VCOLLATEDESCRIPTOR> descriptors(head.items);
    for (VCOLLATEDESCRIPTOR &descriptor : descriptors)
        if (!readRecord(value, at, ODS_COLLATEDESCRIPTOR, descriptor)) return VERR_VIEW_FORMAT;
    // Name offsets count from the end of the last descriptor, not from the start of the value.
    const auto names = value.subspan(at);
    for (const VCOLLATEDESCRIPTOR &descriptor : descriptors) {
        // The sum is made in size_t so that a large offset plus length cannot wrap and pass the
        // test. An offset of 5 with length 5 needs at least 10 name bytes.
        if (std::size_t{descriptor.nameOffset} + descriptor.nameLength > names.size())
            return VERR_VIEW_FORMAT;
        const auto name = names.subspan(descriptor.nameOffset, descriptor.nameLength);
        keys.push_back({std::string(name.begin(), name.end()),
                        (descriptor.flags & VCOLLATE_DESCENDING) != 0,
                        descriptor.keyType == VCOLLATE_KEY_CATEGORY});
    }
    return VNOERROR;
}

std::vector<unsigned char> collationValue(const std::vector<CollationKey> &keys) {
    // The head precedes the names but states the size of the whole value, so the name lengths are
    // added up first.
    std::size_t names = 0;
    for (const CollationKey &key : keys) names += key.itemName.size();
    VCOLLATION head{};
    head.bufferSize = static_cast<uint16_t>(ODSLength(ODS_COLLATION) +
                                            keys.size() * ODSLength(ODS_COLLATEDESCRIPTOR) + names);
    head.items = static_cast<uint16_t>(keys.size());
    head.signature = VCOLLATION_SIGNATURE;
    std::vector<unsigned char> out;
    writeRecord(out, ODS_COLLATION, head);
    // Offsets grow in key order and the names are appended in that same order below; the two loops
    // must stay in step. Keys "$0001" and "$0003" get offsets 0 and 5.
    std::size_t offset = 0;
    for (const CollationKey &key : keys) {
        VCOLLATEDESCRIPTOR descriptor{};
        descriptor.flags = key.descending ? VCOLLATE_DESCENDING : 0;
        descriptor.signature = VCOLLATE_DESCRIPTOR_SIGNATURE;
        descriptor.keyType = key.category ? VCOLLATE_KEY_CATEGORY : 0;
        descriptor.nameOffset = static_cast<uint16_t>(offset);
        descriptor.nameLength = static_cast<uint16_t>(key.itemName.size());
        writeRecord(out, ODS_COLLATEDESCRIPTOR, descriptor);
        offset += key.itemName.size();
    }
    for (const CollationKey &key : keys) append(out, key.itemName);
    return out;
}

std::vector<CollationKey> collationOf(const ViewFormatRecords &records) {
    std::vector<CollationKey> keys;
    for (const ColumnRecord &column : records.columns) {
        const uint16_t flags = column.format.flags;
        // A category flag alone is enough to make a column a key, even without the sorted flag.
        if ((flags & (VCOLUMN_SORTED | VCOLUMN_CATEGORY)) == 0) continue;
        keys.push_back(
            {column.itemName, (flags & VCOLUMN_DESCENDING) != 0, (flags & VCOLUMN_CATEGORY) != 0});
    }
    return keys;
}

}  // namespace vantra::views
