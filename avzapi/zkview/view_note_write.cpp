// Writing a new view note from a spec: title, design letters, the selection formula with every
// column formula merged in, the form formula, the view format records, the collation and the
// totals list, exactly as the platform's view indexer reads them.
#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vsecurity.h"
#include "zkmeta/design.h"
#include "zkods/view_format.h"
#include "zksupp/error.h"
#include "zkview/viewspec.h"

using zkview::CollationKey;
using zkview::collationLength;
using zkview::putCollation;
using zkview::writeRecord;

namespace {

// For the formula items and "$FormulaClass". "$ViewFormat" chooses its flags by size instead.
constexpr uint16_t kSignedSummary = ZKITEMF_SIGN | ZKITEMF_SUMMARY;
// Used only when the spec has no selection text at all; an empty text is compiled as it stands.
constexpr char kDefaultSelection[] = "@@SELECT@@ @@102@@";

// The size starts at 0, so a call that stores nothing gives 0 rather than a random length.
uint16_t formulaSize(VHANDLE formula) {
    uint16_t size = 0;
    VSFFormulaGetSize(formula, &size);
    return size;
}

// Appends a compiled formula item (signed summary).
uint32_t appendFormula(VHANDLE note, const char *name, VHANDLE formula) {
    // The handle has to stay locked while the item is appended, as `bytes` points into it. It is
    // unlocked before the status is judged, so a failed append leaves no lock behind.
    const void *bytes = OSLockObject(formula);
    if (bytes == nullptr) return ZKFAIL_PROGRAM;
    const VSTATUS status =
        VSFItemAppend(note, kSignedSummary, name, static_cast<uint16_t>(std::strlen(name)),
                      VTYPE_FORMULA, bytes, formulaSize(formula));
    OSUnlockObject(formula);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// The record has no list types, so a list is stored under its element type; valueTypeOf turns that
// back into the single type.
uint16_t dataTypeOf(uint32_t valueType) {
    switch (valueType) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_NUMBER_LIST:
            return VCOLUMN_DATA_NUMBER;
        case ZKTYPE_DATETIME:
        case ZKTYPE_DATETIME_LIST:
            return VCOLUMN_DATA_TIME;
        default:
            return VCOLUMN_DATA_TEXT;
    }
}

// Gives both the length written in the column record and the number of bytes copied, which must
// agree for the reader to find the next part. No title counts as 0.
uint16_t titleLength(const COLUMNSPEC &column) {
    return column.title != nullptr ? static_cast<uint16_t>(std::strlen(column.title)) : 0;
}

// The compiled formulas being written: the selection (into which the columns merge), each
// column's own, and the form formula. All freed together.
struct Formulas {
    VHANDLE selection = VNULLHANDLE;
    VHANDLE form = VNULLHANDLE;
    VHANDLE *columns = nullptr;
    uint32_t count = 0;
    // Handles that were never compiled are still null and are skipped, so the object can go away
    // after a failure at any step.
    ~Formulas() {
        if (selection != VNULLHANDLE) OSMemFree(selection);
        if (form != VNULLHANDLE) OSMemFree(form);
        for (uint32_t i = 0; columns != nullptr && i < count; ++i)
            if (columns[i] != VNULLHANDLE) OSMemFree(columns[i]);
        std::free(columns);
    }
};

// Steps 5 to 7: the selection with every column merged in under its item name.
uint32_t compileFormulas(SESSION *session, const VIEWSPEC *spec, Formulas &formulas) {
    const char *selection =
        spec->selectionText != nullptr ? spec->selectionText : kDefaultSelection;
    if (const uint32_t status =
            ZKIDesignCompileFormula(session, nullptr, 0, selection, &formulas.selection);
        status != ZKSUCCESS)
        return status;
    // With no columns nothing is allocated: calloc may return null for zero elements, which would
    // be mistaken for lack of memory.
    if (spec->columnCount > 0) {
        formulas.columns = static_cast<VHANDLE *>(std::calloc(spec->columnCount, sizeof(VHANDLE)));
        if (formulas.columns == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        // Set only once the array exists, so that the destructor's loop matches it.
        formulas.count = spec->columnCount;
    }
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        char name[ZKI_COLUMN_NAME_LENGTH];
        // Item names count from 1 and have no closing zero, which is why the length goes along
        // with the name in every call here.
        ZKIColumnCreateItemName(i + 1, name);
        const char *text =
            spec->columns[i].formulaText != nullptr ? spec->columns[i].formulaText : "";
        if (const uint32_t status = ZKIDesignCompileFormula(session, name, ZKI_COLUMN_NAME_LENGTH,
                                                            text, &formulas.columns[i]);
            status != ZKSUCCESS)
            return status;
        // The selection takes in the column's item name first, then its formula. The column's own
        // handle is still needed afterwards: appendViewFormat writes the same formula into the
        // column data.
        VSTATUS status = VSFFormulaSummaryItem(formulas.selection, name, ZKI_COLUMN_NAME_LENGTH);
        if (status == VNOERROR) status = VSFFormulaMerge(formulas.columns[i], formulas.selection);
        if (status != VNOERROR) return VERR(status);
    }
    VSTATUS status = VNOERROR;
    if ((spec->flags & ZKVIEWF_SHOW_CONFLICT) != 0)
        status = VSFFormulaSummaryItem(formulas.selection, "$Conflict", 9);
    if (status == VNOERROR && (spec->flags & ZKVIEWF_NO_HIERARCHY) != 0)
        status = VSFFormulaSummaryItem(formulas.selection, "$REF", 4);
    if (status != VNOERROR) return VERR(status);
    // Without a form text the handle stays null, and writeItems then leaves out "$FormFormula".
    if (spec->formText != nullptr)
        return ZKIDesignCompileFormula(session, nullptr, 0, spec->formText, &formulas.form);
    return ZKSUCCESS;
}

// The column record of one column.
VVIEWCOLUMNFORMAT columnRecord(const VIEWSPEC *spec, const COLUMNSPEC &column,
                               uint16_t compiledLength) {
    // Fields not set below stay zero. Among them is constantLength, so a column written here has
    // no constant and the reader counts it among those without one.
    VVIEWCOLUMNFORMAT record{};
    record.signature = VVIEW_COLUMN_SIGNATURE;
    record.flags = column.flags;
    record.itemNameLength = ZKI_COLUMN_NAME_LENGTH;
    record.titleLength = titleLength(column);
    record.formulaLength = compiledLength;
    record.displayWidth = column.width;
    record.fontId = column.columnFont;
    // Each value is cut to its mask, so one that is too large can't spill into the neighbouring
    // bits of the shared word.
    uint16_t flags2 =
        static_cast<uint16_t>((column.columnAlignment & VCOLUMN_ALIGN_MASK) |
                              ((column.totals << VCOLUMN_TOTALS_SHIFT) & VCOLUMN_TOTALS_MASK));
    // Heading alignment belongs to version 2; in version 1 its bits stay zero.
    if (spec->formatVersion >= 2)
        flags2 = static_cast<uint16_t>(flags2 |
                                       ((column.headingAlignment << VCOLUMN_HEADING_ALIGN_SHIFT) &
                                        VCOLUMN_HEADING_ALIGN_MASK));
    record.flags2 = flags2;
    static_assert(sizeof record.numberFormat == sizeof column.numberFormat &&
                  sizeof record.timeFormat == sizeof column.timeFormat);
    std::memcpy(record.numberFormat, &column.numberFormat, sizeof record.numberFormat);
    std::memcpy(record.timeFormat, &column.timeFormat, sizeof record.timeFormat);
    record.dataType = dataTypeOf(column.valueType);
    record.listSeparator = column.listSeparator;
    return record;
}

VVIEWTABLEFORMAT2 extendedTableRecord(const VIEWSPEC *spec) {
    VVIEWTABLEFORMAT2 record{};
    // The length is that of the stored record, which may differ from the size of the host
    // structure.
    record.length = ODSLength(ODS_VIEWTABLEFORMAT2);
    const bool two = spec->formatVersion >= 2;
    // In version 2 this older field gets a mapped colour while the full one goes to
    // backgroundColor2 below, which readExtended prefers. In version 1 the colour is stored as it
    // is.
    record.backgroundColor =
        two ? MapExtColorToV3Color(spec->backgroundColor) : spec->backgroundColor;
    for (int i = 0; i < 3; ++i) record.fonts[i] = spec->fonts[i];
    record.extendedSetting = spec->extendedSetting;
    // Version 1 stops here with the signature unset; readExtended takes a record for version 2
    // only when the signature matches.
    if (!two) return record;
    record.alternateBackgroundColor = spec->alternateColor;
    record.signature = VVIEW_TABLE2_SIGNATURE;
    record.rowLines = spec->rowLines;
    // The reverse of readExtended, which adds 1: spacing 3 is stored as 2. Both 0 and 1 are stored
    // as 0 and read back as 1.
    record.spacing = static_cast<uint8_t>(spec->spacing > 0 ? spec->spacing - 1 : 0);
    record.backgroundColor2 = spec->backgroundColor;
    record.headingLines = spec->headingLines;
    return record;
}

// Written after the extended table record, one per column in column order, since readExtended
// matches them to columns by position alone.
VVIEWCOLUMNFORMAT2 extendedColumnRecord(const COLUMNSPEC &column) {
    VVIEWCOLUMNFORMAT2 record{};
    record.signature = VVIEW_COLUMN2_SIGNATURE;
    record.headingFontId = column.headingFont;
    record.targetView = column.targetView;
    record.secondarySortColumn = column.secondarySortColumn;
    return record;
}

// Step 9: "$ViewFormat" in one buffer of its exact length.
uint32_t appendViewFormat(VHANDLE note, const DATABASE *database, const VIEWSPEC *spec,
                          const Formulas &formulas) {
    const bool two = spec->formatVersion >= 2;
    const std::size_t columnLength = ODSLength(ODS_VIEWCOLUMNFORMAT);
    // This sum must follow exactly what is written below, part by part, because the writing has no
    // further check against the end of the buffer.
    std::size_t length = ODSLength(ODS_VIEWTABLEFORMAT) + ODSLength(ODS_VIEWTABLEFORMAT2);
    for (uint32_t i = 0; i < spec->columnCount; ++i)
        length += columnLength + ZKI_COLUMN_NAME_LENGTH + titleLength(spec->columns[i]) +
                  formulaSize(formulas.columns[i]) + (two ? ODSLength(ODS_VIEWCOLUMNFORMAT2) : 0);
    // Refused before anything is allocated: the finished value may take at most 65535 bytes.
    if (length > 0xFFFF) return ZKFAIL_OVERFLOW;
    // Zeroed memory, so a column formula that can't be locked leaves zeros in its place instead of
    // leftover bytes.
    auto *buffer = static_cast<unsigned char *>(std::calloc(1, length));
    if (buffer == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    VVIEWTABLEFORMAT table{};
    table.version = 1;
    table.columns = static_cast<uint16_t>(spec->columnCount);
    // Only the low 16 bits of the flags fit the record. The design flags travel separately, as
    // letters in "$Flags".
    table.flags = static_cast<uint16_t>(spec->flags);
    unsigned char *records = buffer;
    writeRecord(records, ODS_VIEWTABLEFORMAT, table);
    // Two cursors as in the reader: `records` fills the fixed column records while `data` starts
    // behind the last of them and takes the names, titles and formulas.
    unsigned char *data = records + spec->columnCount * columnLength;
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        const COLUMNSPEC &column = spec->columns[i];
        const uint16_t compiledLength = formulaSize(formulas.columns[i]);
        // The formula length in the record is the same value that moves `data` on below, so record
        // and data stay in step.
        writeRecord(records, ODS_VIEWCOLUMNFORMAT, columnRecord(spec, column, compiledLength));
        ZKIColumnCreateItemName(i + 1, reinterpret_cast<char *>(data));
        data += ZKI_COLUMN_NAME_LENGTH;
        // The empty string stands in for a null title because memcpy needs a valid pointer even
        // for zero bytes.
        std::memcpy(data, column.title != nullptr ? column.title : "", titleLength(column));
        data += titleLength(column);
        if (const void *compiled = OSLockObject(formulas.columns[i]); compiled != nullptr) {
            std::memcpy(data, compiled, compiledLength);
            OSUnlockObject(formulas.columns[i]);
        }
        data += compiledLength;
    }
    // After the loop `data` is at the end of the variable data, the place where the reader looks
    // for the extended records.
    writeRecord(data, ODS_VIEWTABLEFORMAT2, extendedTableRecord(spec));
    for (uint32_t i = 0; two && i < spec->columnCount; ++i)
        writeRecord(data, ODS_VIEWCOLUMNFORMAT2, extendedColumnRecord(spec->columns[i]));
    // A value that reaches the database's summary limit is still signed but kept out of the
    // summary.
    const uint16_t flags = length < database->options.summaryLimit
                               ? static_cast<uint16_t>(ZKITEMF_SIGN | ZKITEMF_SUMMARY)
                               : static_cast<uint16_t>(ZKITEMF_SIGN);
    const VSTATUS status = VSFItemAppend(note, flags, "$ViewFormat", 11, VTYPE_VIEW_FORMAT, buffer,
                                         static_cast<uint32_t>(length));
    std::free(buffer);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Step 10: "$Collation" naming the sorted columns in column order.
uint32_t appendCollation(VHANDLE note, const DATABASE *database, const VIEWSPEC *spec) {
    // Counted first so that both arrays can be allocated at their exact size. A view with no
    // sorted column gets no "$Collation" at all.
    uint32_t sorted = 0;
    for (uint32_t i = 0; i < spec->columnCount; ++i)
        if ((spec->columns[i].flags & ZKI_COLUMN_SORTED) != 0) ++sorted;
    if (sorted == 0) return ZKSUCCESS;
    // The keys point into this array, so it must live until the collation has been put into its
    // buffer.
    auto *names = static_cast<char *>(std::calloc(sorted, ZKI_COLUMN_NAME_LENGTH));
    auto *keys = static_cast<CollationKey *>(std::calloc(sorted, sizeof(CollationKey)));
    // Either allocation may have failed alone; free accepts null, so both can be released without
    // asking which.
    if (names == nullptr || keys == nullptr) {
        std::free(names);
        std::free(keys);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    uint32_t rank = 0;
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        const uint16_t flags = spec->columns[i].flags;
        if ((flags & ZKI_COLUMN_SORTED) == 0) continue;
        // Rank counts sorted columns, not all columns: with columns 2 and 4 sorted, the names
        // "$0002" and "$0004" go to places 0 and 1.
        char *name = names + ZKI_COLUMN_NAME_LENGTH * rank;
        ZKIColumnCreateItemName(i + 1, name);
        keys[rank++] = {name, ZKI_COLUMN_NAME_LENGTH, (flags & ZKI_COLUMN_DESCENDING) != 0,
                        (flags & ZKI_COLUMN_CATEGORY) != 0};
    }
    const std::size_t length = collationLength(keys, sorted);
    auto *buffer = static_cast<unsigned char *>(std::calloc(1, length));
    // Holds if the buffer can't be allocated; otherwise the result of the append replaces it.
    // Either way the arrays are freed below.
    uint32_t status = ZKFAIL_OUT_OF_MEMORY;
    if (buffer != nullptr) {
        putCollation(buffer, keys, sorted);
        // Unlike "$ViewFormat", this item is not marked for signing, whatever its size.
        const uint16_t itemFlags = length < database->options.summaryLimit ? ZKITEMF_SUMMARY : 0;
        const VSTATUS appended = VSFItemAppend(note, itemFlags, "$Collation", 10, VTYPE_COLLATION,
                                               buffer, static_cast<uint32_t>(length));
        status = appended == VNOERROR ? ZKSUCCESS : VERR(appended);
        std::free(buffer);
    }
    std::free(names);
    std::free(keys);
    return status;
}

// Step 11: "$Totals", one entry per column: '0' and the totals kind.
uint32_t appendTotals(VHANDLE note, const VIEWSPEC *spec) {
    bool any = false;
    for (uint32_t i = 0; i < spec->columnCount; ++i) any |= spec->columns[i].totals != 0;
    // The item is written only if at least one column has totals.
    if (!any) return ZKSUCCESS;
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        // Columns without totals get an entry too, so that the position in the list tells the
        // column. Kinds 0, 2, 0 give "00", "02", "00".
        const char entry[2] = {'0', static_cast<char>('0' + spec->columns[i].totals)};
        if (const VSTATUS status = VSFItemAppendTextList(note, "$Totals", entry, 2, VTRUE);
            status != VNOERROR)
            return VERR(status);
    }
    return ZKSUCCESS;
}

// Steps 12 and 13: class, owner items of a private view, signature, store.
uint32_t storeNote(VHANDLE note, const VIEWSPEC *spec, NOTEID *newId) {
    uint16_t noteClass = VNOTE_CLASS_VIEW;
    // The flag alone decides this: the view gets the private class bit and the current user as
    // owner. The owner items must be in the note before it is signed.
    if ((spec->flags & ZKVIEWF_PERSONAL) != 0) {
        noteClass |= VNOTE_CLASS_PRIVATE;
        char user[VSEC_NAME_SIZE] = {};
        if (const VSTATUS status = SECKFMGetUserName(user); status != VNOERROR) return VERR(status);
        if (const uint32_t status = ZKIDesignNoteSetOwnership(note, user); status != ZKSUCCESS)
            return status;
    }
    // The order matters: class, signature, then storing. A signature made after the update would
    // not be in the stored note, and each step runs only if the one before it worked.
    VSTATUS status = VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    if (status == VNOERROR) status = VSFNoteSign(note);
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
    if (status != VNOERROR) return VERR(status);
    // Asked for only after the note was stored; callers that don't need the id pass null.
    if (newId != nullptr) VSFNoteGetInfo(note, VNOTE_INFO_ID, newId);
    return ZKSUCCESS;
}

uint32_t writeItems(SESSION *session, DATABASE *database, VIEWSPEC *spec, VHANDLE note,
                    NOTEID *newId) {
    // Each step runs only while the status is still success, so the first failure skips the rest.
    // The note is stored in the very last step, so an earlier failure leaves no unfinished view in
    // the database.
    uint32_t status =
        _ZKIDesignNoteSetTitle(session, note, spec->name, spec->menuName, spec->cascadeName, 1);
    if (status == ZKSUCCESS) status = ZKIViewSetDesignFlags(note, spec);
    if (status == ZKSUCCESS) {
        const VSTATUS appended =
            VSFItemAppend(note, kSignedSummary, "$FormulaClass", 13, VTYPE_TEXT, "1", 1);
        if (appended != VNOERROR) status = VERR(appended);
    }
    // Lives to the end of the function because appendViewFormat still reads the column handles.
    // Its destructor frees them on success and failure alike.
    Formulas formulas;
    // All columns must be merged in before "$Formula" is appended, or the stored selection would
    // lack them.
    if (status == ZKSUCCESS) status = compileFormulas(session, spec, formulas);
    if (status == ZKSUCCESS) status = appendFormula(note, "$Formula", formulas.selection);
    if (status == ZKSUCCESS && formulas.form != VNULLHANDLE)
        status = appendFormula(note, "$FormFormula", formulas.form);
    if (status == ZKSUCCESS) status = appendViewFormat(note, database, spec, formulas);
    if (status == ZKSUCCESS) status = appendCollation(note, database, spec);
    if (status == ZKSUCCESS) status = appendTotals(note, spec);
    if (status == ZKSUCCESS) status = storeNote(note, spec, newId);
    return status;
}

}  // namespace

extern "C" {

// Writes '$' and four hexadecimal digits, highest first, with no closing zero. Column 26 is 0x001A
// and gives "$001A". Only the low 16 bits of the number are used.
void ZKIColumnCreateItemName(uint32_t column, char *name) {
    static const char digits[] = "0123456789ABCDEF";
    name[0] = '$';
    for (int i = 0; i < 4; ++i) name[1 + i] = digits[(column >> (4 * (3 - i))) & 0xF];
}

uint32_t ZKIViewSetDesignFlags(VHANDLE note, const VIEWSPEC *spec) {
    // There are four letters to choose from, and the zero byte is added only when none applied, so
    // four places are enough.
    char letters[4];
    uint16_t length = 0;
    if ((spec->flags & ZKVIEWF_DEFAULT_DESIGN) != 0) letters[length++] = 'd';
    if ((spec->flags & ZKVIEWF_PERSONAL_FIRST_USE) != 0) letters[length++] = 'p';
    if ((spec->flags & ZKVIEWF_PERSONAL) != 0) letters[length++] = 'V';
    // Reversed like the reader's test: the letter is written when the view is not to appear in the
    // menu. A spec with none of these flags gives "Y".
    if ((spec->flags & ZKVIEWF_SHOW_IN_MENU) == 0) letters[length++] = 'Y';
    // Without a letter the item holds one zero byte: present, and so read back as shown in the
    // menu.
    if (length == 0) letters[length++] = '\0';
    const VSTATUS status = VSFItemSetText(note, "$Flags", letters, length);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// The spec stays with the caller and isn't added to the design cache here. `newId` is filled only
// after the note was stored.
uint32_t _ZKIViewCreateFromSpec(SESSION *session, DATABASE *database, VIEWSPEC *spec,
                                NOTEID *newId) {
    VHANDLE note = VNULLHANDLE;
    if (const VSTATUS status = VSFNoteCreate(database->vantraHandle, &note); status != VNOERROR)
        return VERR(status);
    const uint32_t status = writeItems(session, database, spec, note, newId);
    // Closed whether or not the writing worked, before the status goes back to the caller.
    VSFNoteClose(note);
    return status;
}

}  // extern "C"
