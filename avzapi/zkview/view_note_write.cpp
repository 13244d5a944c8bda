// Writing a new view note from a spec: title, design letters, the selection formula with every
// column formula merged in, the form formula, the view format records, the collation and the
// totals list, exactly as the platform's view indexer reads them.
#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "zkmeta/design.h"
#include "zksupp/error.h"
#include "zkview/view_format.h"
#include "zkview/viewspec.h"

using namespace zkview;

namespace {

constexpr uint16_t kSignedSummary = ZKITEMF_SIGN | ZKITEMF_SUMMARY;
constexpr char kDefaultSelection[] = "@@SELECT@@ @@102@@";

uint16_t formulaSize(VHANDLE formula) {
    uint16_t size = 0;
    VSFFormulaGetSize(formula, &size);
    return size;
}

// Appends a compiled formula item (signed summary).
uint32_t appendFormula(VHANDLE note, const char *name, VHANDLE formula) {
    const void *bytes = OSLockObject(formula);
    if (bytes == nullptr) return ZKFAIL_PROGRAM;
    const VSTATUS status =
        VSFItemAppend(note, kSignedSummary, name, static_cast<uint16_t>(std::strlen(name)),
                      VTYPE_FORMULA, bytes, formulaSize(formula));
    OSUnlockObject(formula);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint16_t dataTypeOf(uint32_t valueType) {
    switch (valueType) {
        case ZKTYPE_NUMBER:
        case ZKTYPE_NUMBER_LIST:
            return kDataNumber;
        case ZKTYPE_DATETIME:
        case ZKTYPE_DATETIME_LIST:
            return kDataTime;
        default:
            return kDataText;
    }
}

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
    if (spec->columnCount > 0) {
        formulas.columns = static_cast<VHANDLE *>(std::calloc(spec->columnCount, sizeof(VHANDLE)));
        if (formulas.columns == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        formulas.count = spec->columnCount;
    }
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        char name[ZKI_COLUMN_NAME_LENGTH];
        ZKIColumnCreateItemName(i + 1, name);
        const char *text =
            spec->columns[i].formulaText != nullptr ? spec->columns[i].formulaText : "";
        if (const uint32_t status = ZKIDesignCompileFormula(session, name, ZKI_COLUMN_NAME_LENGTH,
                                                            text, &formulas.columns[i]);
            status != ZKSUCCESS)
            return status;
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
    if (spec->formText != nullptr)
        return ZKIDesignCompileFormula(session, nullptr, 0, spec->formText, &formulas.form);
    return ZKSUCCESS;
}

// The column record of one column.
void putColumnRecord(unsigned char *record, const VIEWSPEC *spec, const COLUMNSPEC &column,
                     uint16_t compiledLength) {
    putWord(record, kColumnSignature);
    putWord(record + kColFlags, column.flags);
    putWord(record + kColNameLength, ZKI_COLUMN_NAME_LENGTH);
    putWord(record + kColTitleLength, titleLength(column));
    putWord(record + kColFormulaLength, compiledLength);
    putWord(record + kColConstantLength, 0);
    putWord(record + kColWidth, column.width);
    putLong(record + kColFont, column.columnFont);
    uint16_t flags2 =
        static_cast<uint16_t>((column.columnAlignment & 0x3) | ((column.totals & 0xF) << 2));
    if (spec->formatVersion >= 2)
        flags2 = static_cast<uint16_t>(flags2 | ((column.headingAlignment & 0x3) << 6));
    putWord(record + kColFlags2, flags2);
    std::memcpy(record + kColNumberFormat, &column.numberFormat, 4);
    std::memcpy(record + kColTimeFormat, &column.timeFormat, 4);
    putWord(record + kColDataType, dataTypeOf(column.valueType));
    putWord(record + kColListSeparator, column.listSeparator);
}

void putExtendedTable(unsigned char *record, const VIEWSPEC *spec) {
    putWord(record, kExtendedTableRecord);
    const bool two = spec->formatVersion >= 2;
    putWord(record + kExtBackground,
            two ? MapExtColorToV3Color(spec->backgroundColor) : spec->backgroundColor);
    for (int i = 0; i < 3; ++i) putLong(record + kExtFonts + 4 * i, spec->fonts[i]);
    putWord(record + kExtSetting, spec->extendedSetting);
    if (!two) return;
    putWord(record + kExtAlternate, spec->alternateColor);
    putWord(record + kExtSignature, kExtendedTableSignature);
    record[kExtRowLines] = spec->rowLines;
    record[kExtSpacing] = static_cast<uint8_t>(spec->spacing > 0 ? spec->spacing - 1 : 0);
    putWord(record + kExtBackground2, spec->backgroundColor);
    record[kExtHeadingLines] = spec->headingLines;
}

void putExtendedColumn(unsigned char *record, const COLUMNSPEC &column) {
    putWord(record, kExtendedColumnSignature);
    putLong(record + kXcolHeadingFont, column.headingFont);
    const TIMEDATE parts[2] = {column.targetView.file, column.targetView.note};
    for (int i = 0; i < 4; ++i) putLong(record + kXcolTargetView + 4 * i, parts[i / 2].w[i % 2]);
    putWord(record + kXcolSecondSort, column.secondarySortColumn);
}

// Step 9: "$ViewFormat" in one buffer of its exact length.
uint32_t appendViewFormat(VHANDLE note, const DATABASE *database, const VIEWSPEC *spec,
                          const Formulas &formulas) {
    const bool two = spec->formatVersion >= 2;
    std::size_t length = kTableRecord + kExtendedTableRecord;
    for (uint32_t i = 0; i < spec->columnCount; ++i)
        length += kColumnRecord + ZKI_COLUMN_NAME_LENGTH + titleLength(spec->columns[i]) +
                  formulaSize(formulas.columns[i]) + (two ? kExtendedColumnRecord : 0);
    if (length > 0xFFFF) return ZKFAIL_OVERFLOW;
    auto *buffer = static_cast<unsigned char *>(std::calloc(1, length));
    if (buffer == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    buffer[0] = 1;
    putWord(buffer + 2, static_cast<uint16_t>(spec->columnCount));
    putWord(buffer + 6, static_cast<uint16_t>(spec->flags));
    unsigned char *data = buffer + kTableRecord + spec->columnCount * kColumnRecord;
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        const COLUMNSPEC &column = spec->columns[i];
        const uint16_t compiledLength = formulaSize(formulas.columns[i]);
        putColumnRecord(buffer + kTableRecord + i * kColumnRecord, spec, column, compiledLength);
        ZKIColumnCreateItemName(i + 1, reinterpret_cast<char *>(data));
        data += ZKI_COLUMN_NAME_LENGTH;
        std::memcpy(data, column.title != nullptr ? column.title : "", titleLength(column));
        data += titleLength(column);
        if (const void *compiled = OSLockObject(formulas.columns[i]); compiled != nullptr) {
            std::memcpy(data, compiled, compiledLength);
            OSUnlockObject(formulas.columns[i]);
        }
        data += compiledLength;
    }
    putExtendedTable(data, spec);
    data += kExtendedTableRecord;
    for (uint32_t i = 0; two && i < spec->columnCount; ++i, data += kExtendedColumnRecord)
        putExtendedColumn(data, spec->columns[i]);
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
    uint32_t sorted = 0;
    for (uint32_t i = 0; i < spec->columnCount; ++i)
        if ((spec->columns[i].flags & ZKI_COLUMN_SORTED) != 0) ++sorted;
    if (sorted == 0) return ZKSUCCESS;
    const std::size_t length =
        kCollationHeader + sorted * (kCollationEntry + ZKI_COLUMN_NAME_LENGTH);
    auto *buffer = static_cast<unsigned char *>(std::calloc(1, length));
    if (buffer == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    putWord(buffer, static_cast<uint16_t>(length));
    putWord(buffer + 2, static_cast<uint16_t>(sorted));
    buffer[5] = 'D';
    unsigned char *entry = buffer + kCollationHeader;
    unsigned char *names = entry + sorted * kCollationEntry;
    uint16_t rank = 0;
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        const uint16_t flags = spec->columns[i].flags;
        if ((flags & ZKI_COLUMN_SORTED) == 0) continue;
        entry[0] = (flags & ZKI_COLUMN_DESCENDING) != 0 ? 1 : 0;
        entry[1] = 'f';
        entry[2] = (flags & ZKI_COLUMN_CATEGORY) != 0 ? 7 : 0;
        putWord(entry + 4, static_cast<uint16_t>(ZKI_COLUMN_NAME_LENGTH * rank));
        putWord(entry + 6, ZKI_COLUMN_NAME_LENGTH);
        ZKIColumnCreateItemName(i + 1,
                                reinterpret_cast<char *>(names + ZKI_COLUMN_NAME_LENGTH * rank));
        entry += kCollationEntry;
        ++rank;
    }
    const uint16_t flags = length < database->options.summaryLimit ? ZKITEMF_SUMMARY : 0;
    const VSTATUS status = VSFItemAppend(note, flags, "$Collation", 10, VTYPE_COLLATION, buffer,
                                         static_cast<uint32_t>(length));
    std::free(buffer);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Step 11: "$Totals", one entry per column: '0' and the totals kind.
uint32_t appendTotals(VHANDLE note, const VIEWSPEC *spec) {
    bool any = false;
    for (uint32_t i = 0; i < spec->columnCount; ++i) any |= spec->columns[i].totals != 0;
    if (!any) return ZKSUCCESS;
    const std::size_t length = 2 + spec->columnCount * 4;
    auto *buffer = static_cast<unsigned char *>(std::calloc(1, length));
    if (buffer == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    putWord(buffer, static_cast<uint16_t>(spec->columnCount));
    unsigned char *text = buffer + 2 + spec->columnCount * 2;
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        putWord(buffer + 2 + i * 2, 2);
        text[2 * i] = '0';
        text[2 * i + 1] = static_cast<unsigned char>('0' + spec->columns[i].totals);
    }
    const VSTATUS status = VSFItemAppend(note, ZKITEMF_SUMMARY, "$Totals", 7, VTYPE_TEXT_LIST,
                                         buffer, static_cast<uint32_t>(length));
    std::free(buffer);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Steps 12 and 13: class, owner items of a private view, signature, store.
uint32_t storeNote(VHANDLE note, const VIEWSPEC *spec, NOTEID *newId) {
    uint16_t noteClass = VNOTE_CLASS_VIEW;
    if ((spec->flags & ZKVIEWF_PERSONAL) != 0) {
        noteClass |= VNOTE_CLASS_PRIVATE;
        char user[VSEC_NAME_SIZE] = {};
        if (const VSTATUS status = SECKFMGetUserName(user); status != VNOERROR) return VERR(status);
        if (const uint32_t status = ZKIDesignNoteSetOwnership(note, user); status != ZKSUCCESS)
            return status;
    }
    VSTATUS status = VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    if (status == VNOERROR) status = VSFNoteSign(note);
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0);
    if (status != VNOERROR) return VERR(status);
    if (newId != nullptr) VSFNoteGetInfo(note, VNOTE_INFO_ID, newId);
    return ZKSUCCESS;
}

uint32_t writeItems(SESSION *session, DATABASE *database, VIEWSPEC *spec, VHANDLE note,
                    NOTEID *newId) {
    uint32_t status =
        _ZKIDesignNoteSetTitle(session, note, spec->name, spec->menuName, spec->cascadeName, 1);
    if (status == ZKSUCCESS) status = ZKIViewSetDesignFlags(note, spec);
    if (status == ZKSUCCESS) {
        const VSTATUS appended =
            VSFItemAppend(note, kSignedSummary, "$FormulaClass", 13, VTYPE_TEXT, "1", 1);
        if (appended != VNOERROR) status = VERR(appended);
    }
    Formulas formulas;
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

void ZKIColumnCreateItemName(uint32_t column, char *name) {
    static const char digits[] = "0123456789ABCDEF";
    name[0] = '$';
    for (int i = 0; i < 4; ++i) name[1 + i] = digits[(column >> (4 * (3 - i))) & 0xF];
}

uint32_t ZKIViewSetDesignFlags(VHANDLE note, const VIEWSPEC *spec) {
    char letters[4];
    uint16_t length = 0;
    if ((spec->flags & ZKVIEWF_DEFAULT_DESIGN) != 0) letters[length++] = 'd';
    if ((spec->flags & ZKVIEWF_PERSONAL_FIRST_USE) != 0) letters[length++] = 'p';
    if ((spec->flags & ZKVIEWF_PERSONAL) != 0) letters[length++] = 'V';
    if ((spec->flags & ZKVIEWF_SHOW_IN_MENU) == 0) letters[length++] = 'Y';
    // Without a letter the item holds one zero byte: present, and so read back as shown in the
    // menu.
    if (length == 0) letters[length++] = '\0';
    const VSTATUS status = VSFItemSetText(note, "$Flags", letters, length);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t _ZKIViewCreateFromSpec(SESSION *session, DATABASE *database, VIEWSPEC *spec,
                                NOTEID *newId) {
    VHANDLE note = VNULLHANDLE;
    if (const VSTATUS status = VSFNoteCreate(database->vantraHandle, &note); status != VNOERROR)
        return VERR(status);
    const uint32_t status = writeItems(session, database, spec, note, newId);
    VSFNoteClose(note);
    return status;
}

}  // extern "C"
