/*
 * Turns the items of a view note into a ViewDesign: its columns, the formula program that yields
 * each entry's values, and the sort keys. readViewDesign loads the note, checks read access and
 * gathers the items; designFromItems decodes them. Columns come first, then totals, then the value
 * slots, and the keys last because they refer to those slots. Design collections bypass the items
 * and get a fixed design.
 */
#include "views/design/view_design.h"

#include "acl/stored_acl.h"
#include "acl/stored_note_access.h"

#include <charconv>
#include <cstring>

#include "folders/folder_members.h"
#include "formula/compiled_form.h"
#include "formula/document.h"
#include "formula/merge.h"
#include "note/text_list.h"
#include "store/item_table.h"
#include "store/note_rows.h"
#include "store/stamps.h"
#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "views/design/view_records.h"

namespace vantra::views {
namespace {

// The columns of "$ViewFormat".
VSTATUS columnsOf(std::span<const unsigned char> format, ViewDesign &design) {
    ViewFormatRecords records;
    VSTATUS st = readViewFormat(format, records);
    if (st != VNOERROR) return st;
    design.viewFlags = records.table.flags;
    for (ColumnRecord &record : records.columns) {
        ViewColumn column;
        column.flags = record.format.flags;
        column.totals = totalsOf(record.format);
        column.dataType = record.format.dataType;
        column.itemName = std::move(record.itemName);
        // Only the presence of a constant is kept. Such a column gets no value slot and no sort
        // key, and its totals do not count towards hasTotals.
        column.constant = !record.constant.empty();
        design.columns.push_back(std::move(column));
    }
    return VNOERROR;
}

// "$Totals": a text list of '0' + kind per column; it wins over the flag word when present.
void applyTotalsList(const DesignItems &items, ViewDesign &design) {
    std::vector<std::string_view> entries;
    // Unlike the other items, "$Totals" arrives with its two-byte type word, low byte first, which
    // is tested here before the list is read.
    const bool list =
        items.totals.size() >= 2 && (items.totals[0] | items.totals[1] << 8) == VTYPE_TEXT_LIST;
    if (!list || !note::textEntries(items.totals, entries)) return;
    // Surplus entries are ignored, and columns beyond the end of the list keep the totals from
    // their format record.
    for (std::size_t i = 0; i < entries.size() && i < design.columns.size(); ++i) {
        if (entries[i].empty()) continue;
        const char last = entries[i].back();
        // Only the last character counts: '3' stores 3. A character outside '0' to '5' leaves the
        // column's earlier value.
        if (last >= '0' && last <= '5') design.columns[i].totals = static_cast<uint8_t>(last - '0');
    }
}

std::size_t findSummary(const formula::Formula &f, std::string_view name) {
    for (std::size_t i = 0; i < f.summaries.size(); ++i)
        if (formula::itemNamesEqual(f.summaries[i].name, name)) return i;
    // The size of the list means that no entry has the name; arrangeProgram tests for it before
    // indexing.
    return f.summaries.size();
}

// Orders the merged formula's summary items as the entry's values: one per column without a
// constant (a column formula not merged reads the note's item of the column's name), then every
// further summary item in the formula's order.
void arrangeProgram(formula::Formula merged, ViewDesign &design) {
    // With columns A, B (constant) and C and merged entries C, X, A, the program becomes A, C, X:
    // A gets slot 0, C slot 1, and columnValues is 2.
    formula::Formula program;
    program.main = std::move(merged.main);
    std::vector<bool> used(merged.summaries.size(), false);
    for (ViewColumn &column : design.columns) {
        if (column.constant) continue;
        column.valueSlot = static_cast<int32_t>(program.summaries.size());
        const std::size_t at = findSummary(merged, column.itemName);
        // Each merged entry serves one column. A second column of the same name falls to the
        // branch below and reads the note's item.
        if (at < merged.summaries.size() && !used[at]) {
            used[at] = true;
            // Copied rather than moved, because findSummary still compares this entry's name for
            // later columns.
            program.summaries.push_back(merged.summaries[at]);
        } else {
            program.summaries.push_back(formula::SummaryEntry{column.itemName, false, {}});
        }
    }
    // Taken before the further items are appended, so it counts the column values alone.
    design.columnValues = static_cast<uint32_t>(program.summaries.size());
    for (std::size_t i = 0; i < merged.summaries.size(); ++i)
        if (!used[i]) program.summaries.push_back(std::move(merged.summaries[i]));
    design.program = std::move(program);
}

// Sorted and categorised columns in column order; the categorised ones before the first
// column that is only sorted make the category levels.
void arrangeKeys(ViewDesign &design) {
    // Stays true until the first key that is not a category. With a category, a sorted column and
    // another category, only the first makes a level and the third becomes an ordinary key.
    // Columns that are neither sorted nor categorised are skipped and do not end the run.
    bool leading = true;
    for (const ViewColumn &column : design.columns) {
        if (column.totals != kTotalsNone && !column.constant) design.hasTotals = true;
        // A constant column must be skipped here, since arrangeProgram gave it no slot to refer
        // to.
        if ((column.flags & (kColumnSorted | kColumnCategory)) == 0 || column.constant) continue;
        KeyColumn key;
        key.valueSlot = static_cast<uint32_t>(column.valueSlot);
        key.descending = (column.flags & kColumnDescending) != 0;
        key.caseBlind = (column.flags & kColumnCaseBlind) != 0;
        key.accentBlind = (column.flags & kColumnAccentBlind) != 0;
        key.category = leading && (column.flags & kColumnCategory) != 0;
        if (!key.category) leading = false;
        if (key.category) ++design.categoryLevels;
        design.keys.push_back(key);
    }
}

uint16_t parseClassMask(const std::string &text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text is read as decimal, and characters after the digits are ignored: "12abc" gives 12.
    // No digits, zero or a value above 16 bits selects documents.
    if (ec != std::errc{} || value == 0 || value > 0xFFFF) return VNOTE_CLASS_DOCUMENT;
    (void)end;
    return static_cast<uint16_t>(value);
}

std::string textOf(const store::StoredItem &item) {
    // The first two bytes are the type word; a value too short to hold them yields an empty text.
    if (item.value.size() < 2) return {};
    return std::string(reinterpret_cast<const char *>(item.value.data() + 2),
                       item.value.size() - 2);
}

}  // namespace

// Needs no database, only the gathered items. The design is complete only when VNOERROR is
// returned, as a failure can leave it partly filled.
VSTATUS designFromItems(const DesignItems &items, ViewDesign &design) {
    design.columns.clear();
    design.keys.clear();
    design.categoryLevels = 0;
    design.hasTotals = false;
    formula::Formula merged;
    if (!items.formula.empty()) {
        VSTATUS st = formula::decodeFormula(items.formula.data(), items.formula.size(), merged);
        // Any decoding failure of the formula is reported as a bad view format.
        if (st != VNOERROR) return VERR_VIEW_FORMAT;
    }
    if (!items.viewFormat.empty()) {
        VSTATUS st = columnsOf(items.viewFormat, design);
        if (st != VNOERROR) return st;
    } else if (!items.collation.empty()) {
        // No column records: the collation's items are sorted columns of their own.
        std::vector<CollationKey> keys;
        VSTATUS st = readCollation(items.collation, keys);
        if (st != VNOERROR) return st;
        for (CollationKey &key : keys) {
            ViewColumn column;
            column.itemName = std::move(key.itemName);
            // Marked as sorted but not as category, so arrangeKeys makes a plain key of each and
            // no category levels.
            column.flags = static_cast<uint16_t>(kColumnSorted | kColumnCaseBlind |
                                                 (key.descending ? kColumnDescending : 0));
            design.columns.push_back(std::move(column));
        }
    }
    // Must run before arrangeKeys, which derives hasTotals from the final totals of the columns.
    applyTotalsList(items, design);
    design.classMask =
        items.formulaClass.empty() ? VNOTE_CLASS_DOCUMENT : parseClassMask(items.formulaClass);
    // Assigns the value slots that arrangeKeys copies into the keys, so these two calls cannot
    // change places.
    arrangeProgram(std::move(merged), design);
    arrangeKeys(design);
    return VNOERROR;
}

// Fills in the fixed design without touching noteId or unid, which the caller sets afterwards.
void designCollectionDesign(ViewDesign &design) {
    design.kind = DesignKind::DesignCollection;
    // A constant text, whereas readViewDesign gives views and folders a version made from their
    // note's modification stamp.
    design.version = "design collection 1";
    design.classMask = 0x0E8C;
    design.viewFlags = kViewNoHierarchy;
    design.columns.clear();
    design.keys.clear();
    formula::Formula program;
    for (const char *name : {"$TITLE", "$FormPrivs", "$FormUsers", "$Body", "$Flags", "$Class",
                             "$Modified", "$Comment"})
        program.summaries.push_back(formula::SummaryEntry{name, false, {}});
    design.program = std::move(program);
    // There are no columns, so all the summary items above count as further items.
    design.columnValues = 0;
    design.keys.push_back(KeyColumn{0, false, true, false, false});
    design.categoryLevels = 0;
    design.hasTotals = false;
}

VSTATUS readViewDesign(store::Connection &connection, NOTEID noteId, ViewDesign &design) {
    design = ViewDesign{};
    NOTEID id = 0;
    VSTATUS st = store::resolveNoteId(connection, noteId, id);
    // Only the special design collection id may be absent; for other ids the error is returned
    // below.
    if (st == VERR_NOTE_NOT_FOUND && noteId == VNOTEID_DESIGN_COLLECTION) {
        // A database without its design collection note still has the collection.
        designCollectionDesign(design);
        design.noteId = noteId;
        return VNOERROR;
    }
    if (st != VNOERROR) return st;
    store::NoteRow row;
    if ((st = store::loadNoteRow(connection, id, row)) != VNOERROR) return st;
    // A deleted note still has a row, but callers get the same answer as for a missing one.
    if (row.deleted) return VERR_NOTE_NOT_FOUND;
    // The view's design is read only by those who may read the view note.
    acl::IdentityAccess who;
    if ((st = acl::identityAccess(connection, who)) != VNOERROR) return st;
    // Comes before the class tests and the item table, so a refused caller learns nothing of the
    // design.
    if ((st = acl::checkStoredNote(who, acl::NoteOperation::Read, row)) != VNOERROR) return st;
    // Tested before the view class, so a note carrying both bits is handled as a design
    // collection.
    if ((row.noteClass & VNOTE_CLASS_DESIGN) != 0) {
        designCollectionDesign(design);
        design.noteId = id;
        design.unid = row.oid.unid;
        return VNOERROR;
    }
    if ((row.noteClass & VNOTE_CLASS_VIEW) == 0) return VERR_VIEW_NOT_VIEW;
    std::vector<store::StoredItem> stored;
    if ((st = store::readItemTable(row.items, stored)) != VNOERROR) return st;
    DesignItems items;
    bool folder = false;
    for (const store::StoredItem &item : stored) {
        if (item.value.size() < 2) continue;
        const uint16_t type = static_cast<uint16_t>(item.value[0] | (item.value[1] << 8));
        auto body = item.value.subspan(2);
        auto is = [&](const char *name) { return formula::itemNamesEqual(item.name, name); };
        // For this and the next three names the first non-empty match is kept. "$Flags" and
        // "$FormulaClass" have no such test, so a later item replaces an earlier one.
        if (is("$Formula") && type == VTYPE_FORMULA && items.formula.empty())
            items.formula = body;
        else if (is("$ViewFormat") && type == VTYPE_VIEW_FORMAT && items.viewFormat.empty())
            items.viewFormat = body;
        else if (is("$Collation") && type == VTYPE_COLLATION && items.collation.empty())
            items.collation = body;
        else if (is("$Totals") && items.totals.empty()) {
            // Keeps the type word, which applyTotalsList checks itself.
            items.totals = item.value;
        } else if (is("$Flags") && type == VTYPE_TEXT) {
            items.flags = textOf(item);
            folder = folders::isFolderFlags(items.flags.data(),
                                            static_cast<uint16_t>(items.flags.size()));
        } else if (is("$FormulaClass") && type == VTYPE_TEXT)
            items.formulaClass = textOf(item);
    }
    if ((st = designFromItems(items, design)) != VNOERROR) return st;
    design.kind = folder ? DesignKind::Folder : DesignKind::View;
    design.noteId = id;
    design.unid = row.oid.unid;
    const store::StampBytes stamp = store::stampBytes(row.modified);
    // The stamp is raw bytes that may include zeros, so the length is passed instead of relying on
    // a terminator.
    design.version.assign(reinterpret_cast<const char *>(stamp.data()), stamp.size());
    return VNOERROR;
}

}  // namespace vantra::views
