#include "design_note.h"

#include <cstdio>
#include <cstring>

#include "tool_common.h"
#include "views/design/view_records.h"

namespace vtool {

namespace {

// Counts from 1 in upper-case hexadecimal: index 0 gives "$0001" and index 9 gives "$000A". The
// name is five characters long up to index 65534, and writeDesign relies on that when it passes 5
// as the length.
std::string columnItemName(std::size_t index) {
    char name[8];
    std::snprintf(name, sizeof name, "$%04X", static_cast<unsigned>(index + 1));
    return name;
}

// Compiles `text` (under `name` for a column) into `out`.
VSTATUS compile(const std::string &text, const std::string &name, MemHandle &out, uint16_t &length,
                FormulaError &error) {
    // `error.status` must be VNOERROR on entry: it is what gets returned when set, so a status
    // left from an earlier failure would make a good formula look bad.
    VSTATUS compileError = VNOERROR;
    uint16_t offset = 0, size = 0;
    // The compiler takes 16-bit lengths. Without this test a text of 65536 bytes would be passed
    // as length 0.
    if (text.size() > 0xFFFF) return error.status = VERR_FORMULA_TOO_COMPLEX;
    const VSTATUS st =
        VSFFormulaCompile(name.empty() ? nullptr : name.c_str(), static_cast<uint16_t>(name.size()),
                          text.data(), static_cast<uint16_t>(text.size()), &out.handle, &length,
                          &compileError, &error.line, &error.column, &offset, &size);
    // The compiler's own reason is preferred to the general status of the call when it gives one.
    if (st != VNOERROR) error.status = compileError != VNOERROR ? compileError : st;
    return error.status != VNOERROR ? error.status : st;
}

// Copies the bytes out while the block is locked, so the result outlives the handle. `length` is
// not checked here and must not pass the end of the block.
std::vector<unsigned char> bytesOf(VHANDLE handle, uint16_t length) {
    const auto *p = static_cast<const unsigned char *>(OSLockObject(handle));
    std::vector<unsigned char> bytes(p, p + length);
    OSUnlockObject(handle);
    return bytes;
}

// `formulas` needs one entry per column, in column order, as each column takes the compiled bytes
// at its own index.
vantra::views::ViewFormatRecords viewFormat(
    const Design &design, const std::vector<std::vector<unsigned char>> &formulas) {
    vantra::views::ViewFormatRecords records;
    records.table.version = 1;
    for (std::size_t i = 0; i < design.columns.size(); ++i) {
        const DesignColumn &c = design.columns[i];
        records.columns.push_back(
            vantra::views::columnRecord(i, c.flags, c.totals, c.dataType, formulas[i], c.title));
    }
    return records;
}

VSTATUS appendValue(VHANDLE note, const char *name, uint16_t type,
                    const std::vector<unsigned char> &data) {
    return VSFItemAppend(note, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)), type,
                         data.data(), static_cast<uint32_t>(data.size()));
}

VSTATUS appendText(VHANDLE note, const char *name, const std::string &text) {
    return VSFItemAppend(note, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)),
                         VTYPE_TEXT, text.data(), static_cast<uint32_t>(text.size()));
}

// The text of a stored compiled formula; "?" for one whose own size passes the bytes it came in.
std::string decompiled(const std::vector<unsigned char> &formula, bool selection) {
    if (formula.size() < 2) return "?";
    const std::size_t size = static_cast<std::size_t>(formula[0] | (formula[1] << 8));
    if (size < 2 || size > formula.size()) return "?";
    MemHandle text;
    uint16_t length = 0;
    if (VSFFormulaDecompile(formula.data(), selection ? VTRUE : VFALSE, &text.handle, &length) !=
        VNOERROR)
        return "?";
    const auto *p = static_cast<const char *>(OSLockObject(text.handle));
    // Built from the returned length, so the text need not end in a zero byte.
    std::string out(p, length);
    OSUnlockObject(text.handle);
    return out;
}

// The value of the first item `name` (type word dropped); empty when absent.
std::vector<unsigned char> itemBytes(VHANDLE note, const char *name, uint16_t &type) {
    VBLOCKID item{}, value{};
    uint32_t length = 0;
    if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), &item, &type, &value,
                    &length) != VNOERROR ||
        length < 2)
        return {};
    // The value lies at an offset within its pool, and its length counts the two-byte type word. A
    // length of 10 therefore gives 8 bytes, and a length of 2 gives an empty result, just like an
    // absent item.
    const auto *p = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
    std::vector<unsigned char> bytes(p + 2, p + length);
    OSUnlockObject(value.pool);
    return bytes;
}

}  // namespace

VSTATUS writeDesign(VHANDLE db, const Design &design, NOTEID &id, FormulaError &error) {
    MemHandle merged;
    uint16_t size = 0;
    // Set before each compilation so that a failure names its formula, and cleared after the last
    // one so that a later storage error is not blamed on a formula.
    error.which = "selection";
    if (VSTATUS st = compile(design.selection, "", merged, size, error); st != VNOERROR) return st;
    std::vector<std::vector<unsigned char>> formulas;
    for (std::size_t i = 0; i < design.columns.size(); ++i) {
        const std::string name = columnItemName(i);
        MemHandle column;
        uint16_t length = 0;
        error.which = "column " + std::to_string(i + 1);
        if (VSTATUS st = compile(design.columns[i].formula, name, column, length, error);
            st != VNOERROR)
            return st;
        // Each compiled column is used twice: its own bytes go into "$ViewFormat", and the merged
        // form goes into "$Formula".
        formulas.push_back(bytesOf(column.handle, length));
        if (VSTATUS st = VSFFormulaSummaryItem(merged.handle, name.data(), 5); st != VNOERROR)
            return st;
        if (VSTATUS st = VSFFormulaMerge(column.handle, merged.handle); st != VNOERROR) return st;
    }
    error.which.clear();
    // Measured again after the merges, because the size from the first compilation covers the
    // selection alone.
    if (VSTATUS st = VSFFormulaGetSize(merged.handle, &size); st != VNOERROR) return st;

    const vantra::views::ViewFormatRecords format = viewFormat(design, formulas);
    NoteHandle note;
    const uint16_t noteClass = VNOTE_CLASS_VIEW;
    bool sorted = false;
    // "$Collation" is written when at least one column is sorted or a category; the descending
    // flag by itself does not count.
    for (const DesignColumn &c : design.columns)
        sorted |= (c.flags & (kColumnSorted | kColumnCategory)) != 0;
    VSTATUS st;
    // The chain stops at the first failure with its status in `st`. VSFNoteUpdate comes last, so a
    // failed item means the note is not saved. A view's "$Flags" is a single zero byte, in which
    // readDesign finds no 'F'.
    if ((st = VSFNoteCreate(db, &note.handle)) != VNOERROR ||
        (st = VSFNoteSetInfo(note.handle, VNOTE_INFO_CLASS, &noteClass)) != VNOERROR ||
        (st = appendText(note.handle, "$TITLE", design.title)) != VNOERROR ||
        (st = appendText(note.handle, "$Flags",
                         design.folder ? std::string("F") : std::string(1, '\0'))) != VNOERROR ||
        (st = appendText(note.handle, "$FormulaClass", "1")) != VNOERROR ||
        (st = appendValue(note.handle, "$Formula", VTYPE_FORMULA, bytesOf(merged.handle, size))) !=
            VNOERROR ||
        (st = appendValue(note.handle, "$ViewFormat", VTYPE_VIEW_FORMAT,
                          vantra::views::viewFormatValue(format))) != VNOERROR ||
        (sorted && (st = appendValue(note.handle, "$Collation", VTYPE_COLLATION,
                                     vantra::views::collationValue(
                                         vantra::views::collationOf(format)))) != VNOERROR) ||
        (st = VSFNoteUpdate(note.handle, 0)) != VNOERROR)
        return st;
    return VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
}

// Columns are added to those already in `design`, so callers pass a fresh one for each note.
VSTATUS readDesign(VHANDLE note, Design &design) {
    char title[256] = "";
    VSFItemGetText(note, "$TITLE", title, sizeof title);
    design.title = title;
    char flags[32] = "";
    VSFItemGetText(note, "$Flags", flags, sizeof flags);
    design.folder = std::strchr(flags, 'F') != nullptr;
    uint16_t type = 0;
    const std::vector<unsigned char> formula = itemBytes(note, "$Formula", type);
    // A missing selection reads as one that takes all documents, while a damaged one reads as "?".
    design.selection = formula.empty() ? "SELECT @All" : decompiled(formula, true);
    const std::vector<unsigned char> format = itemBytes(note, "$ViewFormat", type);
    // A note without column records is still a valid design with no columns; records that cannot
    // be read do give an error.
    if (format.empty()) return VNOERROR;
    vantra::views::ViewFormatRecords records;
    if (VSTATUS st = vantra::views::readViewFormat(format, records); st != VNOERROR) return st;
    for (const vantra::views::ColumnRecord &record : records.columns) {
        DesignColumn column;
        column.flags = record.format.flags;
        column.totals = vantra::views::totalsOf(record.format);
        column.dataType = record.format.dataType;
        column.title = record.title;
        // A column without a formula of its own shows the name of the item it displays.
        column.formula =
            record.formula.empty() ? record.itemName : decompiled(record.formula, false);
        design.columns.push_back(std::move(column));
    }
    return VNOERROR;
}

}  // namespace vtool
