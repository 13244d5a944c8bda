// Helpers for the index engine's tests: a collection's snapshot, rows described as short texts,
// key tables.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "formula/item_value.h"
#include "store/database.h"
#include "vantra/vcollection.h"
#include "views/collection.h"
#include "views/index/index_state.h"

namespace vantra::test {

inline std::shared_ptr<const views::RowSet> snapshotOf(VHANDLE collection) {
    std::shared_ptr<views::Collection> c;
    if (views::findCollection(collection, c) != VNOERROR) return nullptr;
    std::lock_guard lock(c->mutex);
    return c->rows;
}

// The view's index built afresh in memory, as a rebuild gives it, leaving the stored rows and
// their log alone (so the collections under test keep correcting their snapshots).
inline std::shared_ptr<const views::RowSet> rebuiltInMemory(VHANDLE db, NOTEID view) {
    store::DbFileRef file;
    EXPECT_EQ(store::findDatabaseFile(db, file), VNOERROR);
    if (!file) return nullptr;
    views::IndexState state;
    std::shared_ptr<const views::RowSet> rows;
    EXPECT_EQ(views::buildIndexInMemory(*file.get(), file, view, state, rows), VNOERROR);
    EXPECT_TRUE(state.stats.rebuilt);
    EXPECT_FALSE(state.stats.stored);
    return rows;
}

inline views::IndexStats statsOf(VHANDLE collection) {
    views::IndexStats stats;
    EXPECT_EQ(views::collectionIndexStats(collection, stats), VNOERROR);
    return stats;
}

// A value as text: a text or the elements of a text list joined by ":", a number without
// trailing zeros, "-" for no value.
inline std::string valueText(const std::vector<unsigned char> &value) {
    if (value.size() <= 2) return "-";
    itemvalue::Reader reader;
    if (!reader.open(itemvalue::readU16(value.data()), value.data() + 2, value.size() - 2))
        return "?";
    std::string out;
    for (std::size_t i = 0; i < reader.count(); ++i) {
        if (i > 0) out += ":";
        if (reader.elementType() == itemvalue::kNumber) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", reader.number(i));
            out += buffer;
        } else if (reader.elementType() == itemvalue::kText) {
            out += reader.text(i);
        }
    }
    return out;
}

// A row's values: a category's or total's own, a document's as the index keeps them.
inline views::RowValues valuesOf(const views::RowSet &set, int32_t row) {
    const views::Row &r = set.rows[static_cast<std::size_t>(row)];
    if (r.kind != views::RowKind::Document) return r.values.list();
    std::vector<views::DocumentData> documents;
    const int32_t rows[] = {row};
    EXPECT_EQ(views::readDocuments(set, rows, documents), VNOERROR);
    views::RowValues values;
    if (!documents.empty())
        for (const auto &value : documents[0].values)
            values.emplace_back(value.begin(), value.end());
    return values;
}

// A document row's UNID as the index keeps it.
inline UNID unidOf(const views::RowSet &set, int32_t row) {
    std::vector<views::DocumentData> documents;
    const int32_t rows[] = {row};
    EXPECT_EQ(views::readDocuments(set, rows, documents), VNOERROR);
    return documents.empty() ? UNID{} : documents[0].unid;
}

// "C<level> <value of column `labelSlot` for documents, of the category's column for
// categories> <value of `totalSlot`>", kinds C (category), D (document), R (response), T (total).
inline std::vector<std::string> describe(const views::RowSet &set, uint32_t labelSlot,
                                         int totalSlot = -1) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < set.rows.size(); ++at) {
        const views::Row &row = set.rows[at];
        const views::RowValues values = valuesOf(set, static_cast<int32_t>(at));
        std::string line;
        switch (row.kind) {
            case views::RowKind::Category: {
                line = "C" + std::to_string(row.level) + " ";
                std::string label = "-";
                for (const auto &v : values)
                    if (v.size() > 2 && itemvalue::readU16(v.data()) == 0x0500) {
                        label = valueText(v);
                        break;
                    }
                if (label == "-") label = "\"\"";
                line += label;
                break;
            }
            case views::RowKind::Total:
                line = "T" + std::to_string(row.level);
                break;
            case views::RowKind::Document:
                line = std::string(row.response ? "R" : "D") + std::to_string(row.level) + " " +
                       valueText(values.at(labelSlot));
        }
        if (totalSlot >= 0 && row.kind != views::RowKind::Document)
            line += " " + valueText(values.at(static_cast<std::size_t>(totalSlot)));
        out.push_back(line);
    }
    return out;
}

// A key table of text and number keys, as the library builds it (host-order head).
struct Key {
    bool isNumber = false;
    std::string text;
    double number = 0;
};
inline std::vector<unsigned char> keyTable(const std::vector<Key> &keys) {
    std::vector<std::vector<unsigned char>> values;
    for (const Key &k : keys) {
        std::vector<unsigned char> v(2);
        if (k.isNumber) {
            itemvalue::writeU16(v.data(), 0x0300);
            v.resize(10);
            itemvalue::writeDouble(v.data() + 2, k.number);
        } else {
            itemvalue::writeU16(v.data(), 0x0500);
            v.insert(v.end(), k.text.begin(), k.text.end());
            v.push_back(0);  // the library converts texts NUL-terminated
        }
        values.push_back(std::move(v));
    }
    std::vector<unsigned char> table(4 + 4 * keys.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const uint16_t zero = 0, length = static_cast<uint16_t>(values[i].size());
        std::memcpy(table.data() + 4 + 4 * i, &zero, 2);
        std::memcpy(table.data() + 6 + 4 * i, &length, 2);
        table.insert(table.end(), values[i].begin(), values[i].end());
    }
    const uint16_t total = static_cast<uint16_t>(table.size()),
                   count = static_cast<uint16_t>(keys.size());
    std::memcpy(table.data(), &total, 2);
    std::memcpy(table.data() + 2, &count, 2);
    return table;
}

// The position as "t0.t1...".
inline std::string positionText(const VCOLLECTIONPOSITION &p) {
    std::string out;
    for (uint16_t l = 0; l <= p.level && l < VCOLLECTION_MAX_LEVELS; ++l) {
        if (l > 0) out += ".";
        out += std::to_string(p.tumbler[l]);
    }
    return out;
}

}  // namespace vantra::test
