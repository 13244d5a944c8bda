/*
 * Builds the stored form of design notes and writes them through the platform's public calls. A
 * view starts in writeViewNote, where mergedSelection compiles the formulas; the same compiled
 * columns then feed the "$ViewFormat" value, and the finished DesignNote goes to writeDesignNote,
 * which creates, fills, updates and closes the note. Item values are assembled as byte vectors,
 * with ODSWriteMemory putting host structures into canonical form. The names from columnItemName
 * tie the merged formula, the column format and the collation together, so all of them must use
 * the same column index.
 */
#include "testsupport/design_notes.h"

#include <cstdio>
#include <cstring>

#include "vantra/vcdrecords.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"

namespace archivon_test {

namespace {

// The name and value travel with explicit lengths, so neither needs a terminator and a value may
// hold zero bytes. The name length is narrowed to 16 bits.
VSTATUS appendItem(VHANDLE note, const std::string &name, uint16_t flags, uint16_t type,
                   const void *value, std::size_t length) {
    return VSFItemAppend(note, flags, name.data(), static_cast<uint16_t>(name.size()), type, value,
                         static_cast<uint32_t>(length));
}

VSTATUS appendText(VHANDLE note, const std::string &name, const std::string &text,
                   uint16_t flags = VITEM_SUMMARY) {
    return appendItem(note, name, flags, VTYPE_TEXT, text.data(), text.size());
}

// The value of a text list (no type word).
Bytes textListValue(const std::vector<std::string> &entries) {
    // One word for the count and one per entry for its length come first, then the texts without
    // separators. {"ab", "c"} gives 6 bytes of words (2, 2, 1) and 3 bytes of text, 9 in all.
    Bytes words(2 + 2 * entries.size());
    void *at = words.data();
    const auto count = static_cast<uint16_t>(entries.size());
    ODSWriteMemory(&at, ODS_WORD, &count, 1);
    for (const std::string &entry : entries) {
        const auto length = static_cast<uint16_t>(entry.size());
        ODSWriteMemory(&at, ODS_WORD, &length, 1);
    }
    // The texts are added only after the last write through `at`, because growing the vector can
    // move its buffer.
    for (const std::string &entry : entries) words.insert(words.end(), entry.begin(), entry.end());
    return words;
}

// The bytes of a compiled formula in memory.
Bytes formulaBytes(VHANDLE formula) {
    uint16_t size = 0;
    if (VSFFormulaGetSize(formula, &size) != VNOERROR) return {};
    const auto *bytes = static_cast<const unsigned char *>(OSLockObject(formula));
    // The bytes are copied while the object is locked, and the handle stays with the caller, who
    // still has to free it.
    Bytes copy(bytes, bytes + size);
    OSUnlockObject(formula);
    return copy;
}

// A compiled formula in memory of the platform (for merging); 0 after a failure.
VHANDLE formulaHandle(const Bytes &compiled) {
    VHANDLE handle = VNULLHANDLE;
    if (OSMemAlloc(VMEMTYPE_COMPILED_FORMULA, static_cast<uint32_t>(compiled.size()), &handle) !=
        VNOERROR)
        return VNULLHANDLE;
    // The caller owns the returned handle and releases it with OSMemFree.
    std::memcpy(OSLockObject(handle), compiled.data(), compiled.size());
    OSUnlockObject(handle);
    return handle;
}

// `type` must be the ODS type of `Record`; the template cannot check that the two agree.
template <class Record>
void appendRecord(Bytes &out, uint16_t type, const Record &host) {
    // The position is kept as an offset and turned into a pointer only after the resize, which may
    // move the buffer. The space reserved is the canonical length, which need not equal
    // sizeof(Record).
    const std::size_t at = out.size();
    out.resize(at + ODSLength(type));
    void *to = out.data() + at;
    ODSWriteMemory(&to, type, &host, 1);
}

void appendBytes(Bytes &out, const std::string &text) {
    out.insert(out.end(), text.begin(), text.end());
}

// "$ViewFormat" of format version 1: the records, the column data and an extended table record
// with no settings.
Bytes viewFormatValue(const ViewDesign &view, const std::vector<Bytes> &formulas) {
    // `formulas` must hold one compiled formula per column, in column order, since both loops
    // index it by column.
    Bytes out;
    VVIEWTABLEFORMAT table{};
    table.version = 1;
    table.columns = static_cast<uint16_t>(view.columns.size());
    table.flags = view.viewFlags;
    appendRecord(out, ODS_VIEWTABLEFORMAT, table);
    for (std::size_t i = 0; i < view.columns.size(); ++i) {
        const ViewColumn &column = view.columns[i];
        VVIEWCOLUMNFORMAT record{};
        record.signature = VVIEW_COLUMN_SIGNATURE;
        record.flags = column.flags;
        // These three lengths are what lets a reader split the data written by the second loop.
        // For the first column, titled "Name" with a 20-byte formula, they are 5, 4 and 20, so its
        // data takes 29 bytes.
        record.itemNameLength = static_cast<uint16_t>(columnItemName(i).size());
        record.titleLength = static_cast<uint16_t>(column.title.size());
        record.formulaLength = static_cast<uint16_t>(formulas[i].size());
        record.displayWidth = 80;
        // The totals kind is shifted into its bit field, and the mask keeps an oversized kind from
        // reaching the neighbouring bits.
        record.flags2 =
            static_cast<uint16_t>((column.totals << VCOLUMN_TOTALS_SHIFT) & VCOLUMN_TOTALS_MASK);
        record.dataType = column.dataType;
        appendRecord(out, ODS_VIEWCOLUMNFORMAT, record);
    }
    // A separate pass, because the records of all columns stand together before the first column's
    // data. The order of name, title and formula must match the lengths above.
    for (std::size_t i = 0; i < view.columns.size(); ++i) {
        appendBytes(out, columnItemName(i));
        appendBytes(out, view.columns[i].title);
        out.insert(out.end(), formulas[i].begin(), formulas[i].end());
    }
    VVIEWTABLEFORMAT2 table2{};
    table2.length = ODSLength(ODS_VIEWTABLEFORMAT2);
    appendRecord(out, ODS_VIEWTABLEFORMAT2, table2);
    return out;
}

// "$Collation" of the sorted (and categorised) columns in column order; empty without one.
Bytes collationValue(const ViewDesign &view) {
    std::vector<std::size_t> sorted;
    std::size_t names = 0;
    for (std::size_t i = 0; i < view.columns.size(); ++i)
        if ((view.columns[i].flags & (VCOLUMN_SORTED | VCOLUMN_CATEGORY)) != 0) {
            sorted.push_back(i);
            // The total length of the names is summed up front because the header, written first,
            // already states the size of the whole value.
            names += columnItemName(i).size();
        }
    if (sorted.empty()) return {};
    VCOLLATION head{};
    head.bufferSize = static_cast<uint16_t>(
        ODSLength(ODS_COLLATION) + sorted.size() * ODSLength(ODS_COLLATEDESCRIPTOR) + names);
    head.items = static_cast<uint16_t>(sorted.size());
    head.signature = VCOLLATION_SIGNATURE;
    Bytes out;
    appendRecord(out, ODS_COLLATION, head);
    // Name offsets count from the start of the name area behind the descriptors, not from the
    // start of the value. With two sorted columns they are 0 and 5.
    uint16_t offset = 0;
    for (const std::size_t i : sorted) {
        const uint16_t flags = view.columns[i].flags;
        VCOLLATEDESCRIPTOR descriptor{};
        descriptor.flags = (flags & VCOLUMN_DESCENDING) != 0 ? VCOLLATE_DESCENDING : 0;
        descriptor.signature = VCOLLATE_DESCRIPTOR_SIGNATURE;
        // A column that is both sorted and categorised gets the category key type.
        descriptor.keyType = (flags & VCOLUMN_CATEGORY) != 0 ? VCOLLATE_KEY_CATEGORY : 0;
        descriptor.nameOffset = offset;
        descriptor.nameLength = static_cast<uint16_t>(columnItemName(i).size());
        appendRecord(out, ODS_COLLATEDESCRIPTOR, descriptor);
        offset = static_cast<uint16_t>(offset + descriptor.nameLength);
    }
    // The names follow in the order of the descriptors, otherwise the offsets would point at the
    // wrong names.
    for (const std::size_t i : sorted) appendBytes(out, columnItemName(i));
    return out;
}

// "$Totals": '0' and the totals kind per column; empty when no column has totals.
Bytes totalsValue(const ViewDesign &view) {
    std::vector<std::string> totals;
    bool any = false;
    for (const ViewColumn &column : view.columns) {
        // Kind 3 becomes "03" and a column without totals "00". The second character is a digit
        // only for kinds 0 to 9.
        totals.push_back({'0', static_cast<char>('0' + column.totals)});
        // Columns without totals keep their entry, so that an entry's position in the list is its
        // column's index.
        any |= column.totals != 0;
    }
    return any ? textListValue(totals) : Bytes{};
}

// The selection with every column formula merged in under its item name; the columns' own
// compiled formulas in `columns`.
VSTATUS mergedSelection(const ViewDesign &view, Bytes &merged, std::vector<Bytes> &columns) {
    VSTATUS status = VNOERROR;
    const Bytes selection = compiledFormula(view.selection, {}, &status);
    if (status != VNOERROR) return status;
    // The selection's bytes go into a fresh memory object, which becomes the target that the
    // column formulas are merged into.
    const VHANDLE handle = formulaHandle(selection);
    if (handle == VNULLHANDLE) return VERR_MEMORY;
    for (std::size_t i = 0; i < view.columns.size() && status == VNOERROR; ++i) {
        const std::string name = columnItemName(i);
        // The result is stored before the status is checked, so after a failure `columns` ends
        // with an empty entry; writeViewNote then returns without using it.
        columns.push_back(compiledFormula(view.columns[i].formula, name, &status));
        // Leaving the loop instead of returning lets the selection's handle be freed below.
        if (status != VNOERROR) break;
        const VHANDLE column = formulaHandle(columns.back());
        // The column's item name is registered in the selection first, then the column's formula
        // is merged in. The column's own handle is only needed for the merge and is freed whether
        // or not that succeeds.
        status = column == VNULLHANDLE ? VERR_MEMORY
                                       : VSFFormulaSummaryItem(handle, name.data(),
                                                               static_cast<uint16_t>(name.size()));
        if (status == VNOERROR) status = VSFFormulaMerge(column, handle);
        if (column != VNULLHANDLE) OSMemFree(column);
    }
    // The lengths 9 and 4 count the characters of "$Conflict" and "$REF" without the terminator.
    if (status == VNOERROR && (view.viewFlags & VVIEW_SHOW_CONFLICTS) != 0)
        status = VSFFormulaSummaryItem(handle, "$Conflict", 9);
    if (status == VNOERROR && (view.viewFlags & VVIEW_NO_HIERARCHY) != 0)
        status = VSFFormulaSummaryItem(handle, "$REF", 4);
    if (status == VNOERROR) merged = formulaBytes(handle);
    OSMemFree(handle);
    return status;
}

}  // namespace

// Once the note exists, each step runs only while the status is still VNOERROR, and every path
// ends at VSFNoteClose. The first failure is therefore the status returned, and VSFNoteUpdate is
// skipped after it.
VSTATUS writeDesignNote(VHANDLE db, const DesignNote &design, NOTEID *id) {
    *id = 0;
    VHANDLE note = VNULLHANDLE;
    VSTATUS status = VSFNoteCreate(db, &note);
    if (status != VNOERROR) return status;
    status = VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &design.noteClass);
    // An empty title list adds no "$TITLE" item at all.
    if (status == VNOERROR && design.title.size() == 1)
        status = appendText(note, "$TITLE", design.title[0]);
    else if (status == VNOERROR && !design.title.empty()) {
        const Bytes list = textListValue(design.title);
        status =
            appendItem(note, "$TITLE", VITEM_SUMMARY, VTYPE_TEXT_LIST, list.data(), list.size());
    }
    // The test is for presence, not content: an empty string still writes an empty "$Flags" item.
    if (status == VNOERROR && design.flags)
        status = appendText(note, "$Flags", *design.flags,
                            design.flagsInSummary ? VITEM_SUMMARY : uint16_t{0});
    for (const DesignItem &item : design.items)
        if (status == VNOERROR)
            status = appendItem(note, item.name, item.flags, item.type, item.value.data(),
                                item.value.size());
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
    // The id is read only after a successful update.
    if (status == VNOERROR) status = VSFNoteGetInfo(note, VNOTE_INFO_ID, id);
    VSFNoteClose(note);
    return status;
}

DesignNote formNote(const std::vector<std::string> &title, const char *flags,
                    const std::vector<Bytes> &body, bool info, uint16_t noteClass) {
    DesignNote note;
    note.noteClass = noteClass;
    note.title = title;
    // A null pointer leaves "$Flags" out, while "" gives an empty item.
    if (flags != nullptr) note.flags = flags;
    // The form record: white paper, the first flag word's default bit.
    if (info) {
        VCDFORM form{};
        form.signature = VCD_SIG_FORM;
        // The length has to be in place before cdRecord copies the structure, and this field has
        // room for one byte only.
        form.length = static_cast<uint8_t>(ODSLength(ODS_CDFORM));
        form.paperColor = 1;
        form.flags = 0x80;
        note.items.push_back({"$Info", VTYPE_COMPOSITE, cdRecord(ODS_CDFORM, &form), 0});
    }
    for (const Bytes &records : body) note.items.push_back({"$Body", VTYPE_COMPOSITE, records, 0});
    return note;
}

// The record's length field is written as found in `fixed`; neither the tail nor the pad is added
// to it here. A 10-byte fixed part with a 3-byte tail makes 13 bytes and is padded to 14.
Bytes cdRecord(uint16_t type, const void *fixed, const Bytes &tail) {
    Bytes record(ODSLength(type));
    void *to = record.data();
    ODSWriteMemory(&to, type, fixed, 1);
    record.insert(record.end(), tail.begin(), tail.end());
    if (record.size() % 2 != 0) record.push_back(0);
    return record;
}

Bytes compiledFormula(const std::string &text, const std::string &name, VSTATUS *status) {
    VHANDLE handle = VNULLHANDLE;
    uint16_t length = 0;
    const VSTATUS compiled =
        VSFFormulaCompile(name.empty() ? nullptr : name.data(), static_cast<uint16_t>(name.size()),
                          text.data(), static_cast<uint16_t>(text.size()), &handle, &length,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != nullptr) *status = compiled;
    if (compiled != VNOERROR) return {};
    const auto *bytes = static_cast<const unsigned char *>(OSLockObject(handle));
    Bytes copy(bytes, bytes + length);
    OSUnlockObject(handle);
    OSMemFree(handle);
    return copy;
}

std::string columnItemName(std::size_t index) {
    char name[8];
    // Index 0 gives "$0001" and index 9 "$000A". The mask limits the number to four hex digits, so
    // the name is always 5 characters and fits the buffer; index 65535 wraps to "$0000".
    std::snprintf(name, sizeof name, "$%04X", static_cast<unsigned>(index + 1) & 0xFFFFu);
    return name;
}

VSTATUS writeViewNote(VHANDLE db, const ViewDesign &view, NOTEID *id) {
    *id = 0;
    Bytes merged;
    std::vector<Bytes> formulas;
    // All formulas are compiled and merged before any note is created, so a formula that does not
    // compile leaves the database untouched.
    if (const VSTATUS status = mergedSelection(view, merged, formulas); status != VNOERROR)
        return status;
    DesignNote note;
    note.noteClass = VNOTE_CLASS_VIEW;
    note.title = {view.title};
    // The count constructor is needed for the single zero byte, since a "\0" literal would convert
    // to an empty string.
    note.flags = view.flags.empty() ? std::string(1, '\0') : view.flags;
    note.items = {{"$FormulaClass", VTYPE_TEXT, {'1'}},
                  {"$Formula", VTYPE_FORMULA, merged},
                  {"$ViewFormat", VTYPE_VIEW_FORMAT, viewFormatValue(view, formulas)}};
    // A view without sorted or categorised columns gets no "$Collation" item.
    if (Bytes collation = collationValue(view); !collation.empty())
        note.items.push_back({"$Collation", VTYPE_COLLATION, std::move(collation)});
    if (Bytes totals = totalsValue(view); !totals.empty())
        note.items.push_back({"$Totals", VTYPE_TEXT_LIST, std::move(totals)});
    return writeDesignNote(db, note, id);
}

}  // namespace archivon_test
