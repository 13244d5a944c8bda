// Reading a view or folder note into a spec kept in the database's design cache. The records
// come from any database (replication brings notes written by anyone), so every length is
// checked against the end of its value.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "zkconv/types/compiled_formula.h"
#include "zkconv/types/valuetypes.h"
#include "zkmeta/design.h"
#include "zkmeta/locked_value.h"
#include "zkods/view_format.h"
#include "zkview/viewspec.h"

using zkview::readRecord;

namespace {

// The text in the records is counted, not terminated, so the copy gets one byte more for the zero.
// Length 0 gives an empty string, and null means only that memory ran out. The caller frees the
// copy.
char *copyText(const unsigned char *bytes, std::size_t length) {
    auto *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

// 1 when a text or text list value holds the special-code marker 0x7F.
uint32_t holdsSpecialCodes(const unsigned char *value, uint32_t length) {
    // Needs at least the two bytes of the type word; readColumnData calls it only for constants
    // that long. A length of exactly 2 leaves nothing to search and gives 0.
    const uint16_t type = ZKI_KVDataTypeRead(value, 1);
    if (type != VTYPE_TEXT && type != VTYPE_TEXT_LIST) return 0;
    return std::memchr(value + 2, 0x7F, length - 2) != nullptr ? 1 : 0;
}

// A canonical 16-bit word of a value.
uint16_t wordAt(const unsigned char *at) {
    // The low byte comes first whatever the host: bytes 34 12 give 0x1234. The caller has checked
    // that two bytes are there.
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// Reads `count` canonical values of Word's width into host order; false past the end. (The
// canonical bytes of an 8-byte number are its little-endian image.)
template <class Word>
bool toHost(const unsigned char *&from, const unsigned char *end, unsigned char *&to,
            uint32_t count) {
    // The whole run is checked before the first value is converted, so on false neither cursor has
    // moved and nothing was written.
    if (static_cast<std::size_t>(end - from) < sizeof(Word) * count) return false;
    for (uint32_t i = 0; i < count; ++i, from += sizeof(Word), to += sizeof(Word)) {
        Word word = 0;
        for (std::size_t b = 0; b < sizeof(Word); ++b)
            word |= static_cast<Word>(from[b]) << (8 * b);
        // Copied bytewise because the target may be unaligned: a number that follows the two-byte
        // type word starts at offset 2.
        std::memcpy(to, &word, sizeof word);
    }
    return true;
}
constexpr auto hostWords = toHost<uint16_t>;
constexpr auto hostLongs = toHost<uint32_t>;
constexpr auto hostNumbers = toHost<uint64_t>;

// The host copy of a constant column value, with its type word first.
bool convertConstant(const unsigned char *value, uint32_t length, unsigned char *out) {
    // Each value keeps its width, so the host form is never longer than the canonical one and
    // `out` needs just `length` bytes. False means that the value is cut short or has a type not
    // handled here.
    const unsigned char *from = value;
    const unsigned char *end = value + length;
    unsigned char *to = out;
    if (!hostWords(from, end, to, 1)) return false;
    const uint16_t type = wordAt(value);
    switch (type) {
        case VTYPE_TEXT:
            break;
        case VTYPE_TEXT_LIST: {
            // The count is looked at before hostWords moves the cursor past it, so its two bytes
            // need their own check.
            if (end - from < 2) return false;
            const uint16_t count = wordAt(from);
            // The count word and one length word per entry are converted together: a list of 3
            // entries converts 4 words, 8 bytes. The entries' characters stay for the copy at the
            // end.
            if (!hostWords(from, end, to, 1u + count)) return false;
            break;
        }
        case VTYPE_NUMBER:
            return hostNumbers(from, end, to, 1);
        case VTYPE_NUMBER_RANGE: {
            if (end - from < 4) return false;
            const uint16_t singles = wordAt(from);
            return hostWords(from, end, to, 2) && hostNumbers(from, end, to, singles);
        }
        case VTYPE_TIME:
            return hostLongs(from, end, to, 2);
        case VTYPE_TIME_RANGE: {
            if (end - from < 4) return false;
            const uint16_t singles = wordAt(from);
            const uint16_t pairs = wordAt(from + 2);
            // A time is two 32-bit words and a pair is two times. With 1 single and 2 pairs that
            // makes 2 + 8 = 10 words, 40 bytes, after the two counts.
            return hostWords(from, end, to, 2) &&
                   hostLongs(from, end, to, 2u * singles + 4u * pairs);
        }
        default:
            return false;
    }
    // Only the two text types get here. Characters have no byte order, so what is left of the
    // value is copied as it is.
    std::memcpy(to, from, static_cast<std::size_t>(end - from));
    return true;
}

// Types other than number and time show as text. The record doesn't tell lists from single values,
// so a list column that dataTypeOf wrote comes back with the single type.
uint32_t valueTypeOf(uint16_t dataType) {
    switch (dataType) {
        case VCOLUMN_DATA_NUMBER:
            return ZKTYPE_NUMBER;
        case VCOLUMN_DATA_TIME:
            return ZKTYPE_DATETIME;
        default:
            return ZKTYPE_TEXT;
    }
}

// One column record.
void readColumnRecord(const VVIEWCOLUMNFORMAT &record, uint32_t index, VIEWSPEC *spec,
                      uint16_t &categories) {
    // Takes over the fixed part of a column. `categories` runs on from column to column, so the
    // calls must come in column order.
    COLUMNSPEC &column = spec->columns[index];
    column.valueType = valueTypeOf(record.dataType);
    column.flags = record.flags;
    // Column numbers in the spec count from 1. With several such columns the last one stays.
    if ((column.flags & ZKCOLUMNF_RESPONSES_ONLY) != 0) spec->responsesOnlyColumn = index + 1;
    if ((column.flags & ZKI_COLUMN_CATEGORY) != 0) {
        // Ordinals count the category columns alone, from 0: categories in columns 1 and 3 get
        // ordinals 0 and 1.
        column.categoryOrdinal = categories++;
        // Zero stands for "no category yet", which is why the number kept is index + 1 and only
        // the first category column sets it.
        if (spec->firstCategoryColumn == 0) spec->firstCategoryColumn = index + 1;
    }
    column.columnFont = record.fontId;
    // The formats are copied as raw bytes between two different types, so a change in the size of
    // either must stop the build.
    static_assert(sizeof record.numberFormat == sizeof column.numberFormat &&
                  sizeof record.timeFormat == sizeof column.timeFormat);
    std::memcpy(&column.numberFormat, record.numberFormat, sizeof record.numberFormat);
    std::memcpy(&column.timeFormat, record.timeFormat, sizeof record.timeFormat);
    column.listSeparator = record.listSeparator;
    const uint16_t flags2 = record.flags2;
    column.headingAlignment =
        static_cast<uint16_t>((flags2 & VCOLUMN_HEADING_ALIGN_MASK) >> VCOLUMN_HEADING_ALIGN_SHIFT);
    column.columnAlignment = static_cast<uint16_t>(flags2 & VCOLUMN_ALIGN_MASK);
    column.totals = static_cast<uint16_t>((flags2 & VCOLUMN_TOTALS_MASK) >> VCOLUMN_TOTALS_SHIFT);
    // Set from the columns themselves, so the view flag holds even when the table record did not
    // carry it.
    if (column.totals != 0) spec->flags |= ZKVIEWF_USES_TOTALS;
    column.width = record.displayWidth;
}

// The variable data of one column: item name, title, compiled formula, constant.
uint32_t readColumnData(const VVIEWCOLUMNFORMAT &record, const unsigned char *&data,
                        const unsigned char *end, COLUMNSPEC &column, VIEWSPEC *spec) {
    const uint16_t nameLength = record.itemNameLength;
    const uint16_t titleLength = record.titleLength;
    const uint16_t formulaLength = record.formulaLength;
    const uint16_t constantLength = record.constantLength;
    // Four 16-bit lengths can add up to 262140, so the sum is taken in size_t. This one check
    // covers all the reads and cursor moves below.
    const std::size_t need = std::size_t{nameLength} + titleLength + formulaLength + constantLength;
    if (static_cast<std::size_t>(end - data) < need) return ZKFAIL_BAD_FORMAT;
    // A column with neither formula nor constant shows an item directly, and the item's name then
    // serves as its formula text.
    if (formulaLength == 0 && constantLength == 0 &&
        (column.formulaText = copyText(data, nameLength)) == nullptr)
        return ZKFAIL_OUT_OF_MEMORY;
    // The cursor passes over each part whether or not it was used; otherwise the next part, and
    // the next column, would be read from the wrong place.
    data += nameLength;
    if (titleLength > 0 && (column.title = copyText(data, titleLength)) == nullptr)
        return ZKFAIL_OUT_OF_MEMORY;
    data += titleLength;
    if (formulaLength > 0) {
        uint32_t kept = 0;
        if (const uint32_t status =
                ZKIFormulaCopy(data, formulaLength, &column.compiledFormula, &kept);
            status != ZKSUCCESS)
            return status;
        // The length kept is the one ZKIFormulaCopy reports for its copy, not the length in the
        // record.
        column.compiledLength = static_cast<uint16_t>(kept);
    }
    data += formulaLength;
    // A constant needs at least its type word. A single byte counts as no constant, yet the cursor
    // still passes over it below.
    if (constantLength >= 2) {
        // Must be set before ZKIColumnSetConstant, which takes the size of the value from the
        // column.
        column.constantLength = constantLength;
        column.needsTranslation = holdsSpecialCodes(data, constantLength);
        ZKIColumnSetConstant(&column, data);
    } else {
        ++spec->columnsWithoutConstant;
    }
    data += constantLength;
    return ZKSUCCESS;
}

// The extended table record and, in format version 2, the extended column records. A record cut
// short after the part format version 1 needs is read as far as it goes.
void readExtended(const unsigned char *data, const unsigned char *end, VIEWSPEC *spec) {
    // The defaults are set before the first return, so a view without a usable extended record
    // still has one line per heading and row and spacing 1.
    spec->formatVersion = 1;
    spec->headingLines = spec->rowLines = 1;
    spec->spacing = 1;
    const std::size_t rest = static_cast<std::size_t>(end - data);
    const std::size_t whole = ODSLength(ODS_VIEWTABLEFORMAT2);
    unsigned char padded[sizeof(VVIEWTABLEFORMAT2)] = {};
    // Leaves the defaults in place when even the version 1 part is cut short, or when the
    // canonical record would not fit the local buffer.
    if (rest < VVIEW_TABLE2_VERSION1_LENGTH || whole > sizeof padded) return;
    // The zeros behind a short record let readRecord take a full one; the fields that were cut off
    // read as 0.
    std::memcpy(padded, data, rest < whole ? rest : whole);
    const unsigned char *at = padded;
    VVIEWTABLEFORMAT2 table{};
    if (!readRecord(at, padded + whole, ODS_VIEWTABLEFORMAT2, table)) return;
    spec->backgroundColor = table.backgroundColor;
    for (int i = 0; i < 3; ++i) spec->fonts[i] = table.fonts[i];
    spec->extendedSetting = table.extendedSetting;
    // Version 2 needs both the complete record and its signature. Without them the version 1
    // values just taken stay, and no column records are looked for.
    if (rest < whole || table.signature != VVIEW_TABLE2_SIGNATURE) return;
    spec->formatVersion = 2;
    // Replaces the version 1 colour set above: the writer puts the full colour here and a mapped
    // one in the older field.
    spec->backgroundColor = table.backgroundColor2;
    spec->alternateColor = table.alternateBackgroundColor;
    spec->headingLines = table.headingLines != 0 ? table.headingLines : 1;
    spec->rowLines = table.rowLines;
    // Stored spacings 0 to 4 become 1 to 5, so a stored 2 gives 3. Anything larger gives 0.
    spec->spacing = table.spacing <= 4 ? table.spacing + 1u : 0;
    data += whole;
    for (uint32_t i = 0; i < spec->columnCount; ++i) {
        // The first record that is short or has the wrong signature ends the loop without an
        // error. Columns already read keep their values, the others stay as allocated.
        VVIEWCOLUMNFORMAT2 column{};
        if (!readRecord(data, end, ODS_VIEWCOLUMNFORMAT2, column) ||
            column.signature != VVIEW_COLUMN2_SIGNATURE)
            break;
        COLUMNSPEC &to = spec->columns[i];
        to.headingFont = column.headingFontId;
        to.targetView = column.targetView;
        to.secondarySortColumn = column.secondarySortColumn;
    }
}

// Steps 5 to 7: "$ViewFormat".
uint32_t readViewFormat(VHANDLE note, VIEWSPEC **result) {
    LockedValue format;
    // Running out of memory is passed on as such; any other failure to get the item means that
    // this is not a usable view.
    if (!format.lock(note, "$ViewFormat", VTYPE_VIEW_FORMAT))
        return ZKIRanOutOfMemory(format.failure()) ? format.failure() : ZKFAIL_INVALID_VIEW;
    const unsigned char *records = format.data();
    const unsigned char *end = records + format.length();
    VVIEWTABLEFORMAT table{};
    if (!readRecord(records, end, ODS_VIEWTABLEFORMAT, table)) return ZKFAIL_BAD_FORMAT;
    const uint16_t count = table.columns;
    // The fixed records of all columns come first, followed by the variable data of all columns in
    // the same order. That is why two cursors run side by side from here on.
    const std::size_t columnRecords = std::size_t{count} * ODSLength(ODS_VIEWCOLUMNFORMAT);
    // Checked before the spec is allocated, so a large column count in a short value costs no
    // memory.
    if (static_cast<std::size_t>(end - records) < columnRecords) return ZKFAIL_BAD_FORMAT;
    const unsigned char *data = records + columnRecords;
    VIEWSPEC *spec = ZKIViewSpecAllocate(count);
    if (spec == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    spec->flags = table.flags;
    uint16_t categories = 0;
    uint32_t status = ZKSUCCESS;
    for (uint32_t i = 0; i < count && status == ZKSUCCESS; ++i) {
        VVIEWCOLUMNFORMAT record{};
        // The fixed records were checked to fit as a whole. `data` starts right behind them and
        // only moves forward, so it remains a valid limit for every column.
        if (!readRecord(records, data, ODS_VIEWCOLUMNFORMAT, record) ||
            record.signature != VVIEW_COLUMN_SIGNATURE) {
            status = ZKFAIL_BAD_FORMAT;
            break;
        }
        readColumnRecord(record, i, spec, categories);
        status = readColumnData(record, data, end, spec->columns[i], spec);
    }
    // The half-filled spec is given up here, and the caller's result pointer is left as it was.
    if (status != ZKSUCCESS) {
        ClearView(spec);
        return status;
    }
    // After the last column `data` stands at the end of the variable data, which is where the
    // extended records begin.
    readExtended(data, end, spec);
    *result = spec;
    return ZKSUCCESS;
}

// Step 8: the compiled selection and form formulas (an empty value is none).
uint32_t loadFormula(VHANDLE note, const char *name, void **compiled, uint16_t *length) {
    LockedValue value;
    // A formula item that can't be locked counts as "no formula" and leaves the spec's fields
    // untouched; only running out of memory is an error.
    if (!value.lock(note, name, VTYPE_FORMULA))
        return ZKIRanOutOfMemory(value.failure()) ? value.failure() : ZKSUCCESS;
    if (value.length() == 0) return ZKSUCCESS;
    uint32_t kept = 0;
    const uint32_t status = ZKIFormulaCopy(value.data(), value.length(), compiled, &kept);
    *length = static_cast<uint16_t>(kept);
    return status;
}

// Steps 3 to 8 on the open note.
uint32_t readNote(VHANDLE note, uint32_t kinds, VIEWSPEC **result) {
    // Asks only whether both items exist, hence the null outputs, so a note lacking either is
    // turned down before a spec is built.
    for (const char *name : {"$TITLE", "$ViewFormat"})
        if (const VSTATUS found = VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)),
                                              nullptr, nullptr, nullptr, nullptr);
            found != VNOERROR)
            return ZKIRanOutOfMemory(VERR(found)) ? VERR(found) : ZKFAIL_INVALID_VIEW;
    VIEWSPEC *spec = nullptr;
    if (const uint32_t status = readViewFormat(note, &spec); status != ZKSUCCESS) return status;
    spec->designKinds = kinds;
    // One of two sources of this flag; the letter 'V' in "$Flags" also sets it, in
    // ZKIViewGetDesignFlags.
    if ((kinds & ZKIDESIGN_PRIVATE) != 0) spec->flags |= ZKVIEWF_PERSONAL;
    uint32_t status = ZKIDesignNoteGetNames(note, &spec->name, &spec->menuName, &spec->cascadeName,
                                            &spec->hidden);
    if (status != ZKSUCCESS) status = status == ZKFAIL_OUT_OF_MEMORY ? status : ZKFAIL_INVALID_VIEW;
    if (status == ZKSUCCESS) {
        // A title without menu part gives an empty menu name: the spec keeps none.
        if (spec->menuName != nullptr && spec->menuName[0] == '\0') {
            std::free(spec->menuName);
            spec->menuName = nullptr;
        }
        // Runs only after the names were read successfully, since the length is taken from the
        // name itself.
        spec->nameLength = static_cast<uint16_t>(std::strlen(spec->name));
        if (spec->hidden != 0) spec->flags |= ZKVIEWF_HIDDEN;
        ZKIViewGetDesignFlags(note, spec);
        status = ZKIViewLoadFormulas(note, spec);
    }
    // One exit for failures of both the names and the formulas: whatever the spec already holds
    // goes with it.
    if (status != ZKSUCCESS) {
        ClearView(spec);
        return status;
    }
    *result = spec;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// Expects column->constantLength to be set and `value` to hold that many canonical bytes. The old
// copy goes first, so after any failure the column has no constant rather than an outdated one.
uint32_t ZKIColumnSetConstant(COLUMNSPEC *column, const void *value) {
    std::free(column->constantValue);
    column->constantValue = nullptr;
    auto *copy = static_cast<unsigned char *>(std::malloc(column->constantLength));
    if (copy == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    if (!convertConstant(static_cast<const unsigned char *>(value), column->constantLength, copy)) {
        std::free(copy);  // a type the library does not show keeps no copy
        return ZKSUCCESS;
    }
    column->constantValue = copy;
    return ZKSUCCESS;
}

// A failure at the second formula leaves the first in the spec; readNote then clears the whole
// spec.
uint32_t ZKIViewLoadFormulas(VHANDLE note, VIEWSPEC *spec) {
    uint32_t status =
        loadFormula(note, "$Formula", &spec->compiledSelection, &spec->selectionLength);
    if (status == ZKSUCCESS)
        status = loadFormula(note, "$FormFormula", &spec->compiledForm, &spec->formLength);
    return status;
}

uint32_t ZKIViewGetDesignFlags(VHANDLE note, VIEWSPEC *spec) {
    LockedValue flags;
    // Without the item, or with an empty one, no flag changes, so the view is not marked as shown
    // in the menu either.
    if (!flags.lock(note, "$Flags", VTYPE_TEXT) || flags.length() == 0) return ZKSUCCESS;
    const auto *letters = flags.data();
    const auto holds = [&](unsigned char letter) {
        return std::memchr(letters, letter, flags.length()) != nullptr;
    };
    if (holds('d')) spec->flags |= ZKVIEWF_DEFAULT_DESIGN;
    if (holds('p')) spec->flags |= ZKVIEWF_PERSONAL_FIRST_USE;
    if (holds('V')) spec->flags |= ZKVIEWF_PERSONAL;
    // The one letter with reversed meaning: 'Y' keeps the view out of the menu. So "d" gives
    // default design and shown in the menu, "dY" default design alone.
    if (!holds('Y')) spec->flags |= ZKVIEWF_SHOW_IN_MENU;
    return ZKSUCCESS;
}

uint32_t ZKIViewGetSpec(DATABASE *database, NOTEID noteId, VIEWSPEC **result) {
    *result = nullptr;
    DBINFO *dbInfo = database->dbInfo;
    // The cache is asked before the note is opened. A spec kept with its deleted mark answers for
    // the note without touching the database.
    if (ZKIDESIGNSPEC *kept = ZKIDbInfoFindSpec(dbInfo, ZKI_SPEC_VIEW, noteId); kept != nullptr) {
        if (kept->deleted != 0) return ZKFAIL_INVALID_VIEW;
        *result = reinterpret_cast<VIEWSPEC *>(kept);
        return ZKSUCCESS;
    }
    uint32_t kinds = 0;
    VHANDLE note = VNULLHANDLE;
    if (noteId == 0) return ZKFAIL_INVALID_VIEW;
    // Running out of memory says nothing about the note: it is reported as it is.
    if (const uint32_t opened = ZKIDesignNoteGetFlagsExt(database, noteId, &kinds, &note);
        opened != ZKSUCCESS)
        return ZKIRanOutOfMemory(opened) ? opened : ZKFAIL_INVALID_VIEW;
    VIEWSPEC *spec = nullptr;
    uint32_t status = (kinds & (ZKIDESIGN_VIEW | ZKIDESIGN_FOLDER)) != 0
                          ? readNote(note, kinds, &spec)
                          : ZKFAIL_INVALID_VIEW;
    // Closed before the status is looked at, so both outcomes release the note.
    VSFNoteClose(note);
    if (status != ZKSUCCESS) return status;
    // The id must be in the head before the spec is added, because later lookups go by note id.
    // The caller receives the cached spec itself, not a copy.
    spec->head.noteId = noteId;
    ZKIDbInfoAddSpec(dbInfo, ZKI_SPEC_VIEW, &spec->head);
    *result = spec;
    return ZKSUCCESS;
}

// A view with no cached spec counts as not shown.
bool ZKIViewSpecIsShown(DBINFO *dbInfo, NOTEID noteId) {
    const ZKIDESIGNSPEC *kept = ZKIDbInfoFindSpec(dbInfo, ZKI_SPEC_VIEW, noteId);
    return kept != nullptr && reinterpret_cast<const VIEWSPEC *>(kept)->showingIndex != nullptr;
}

uint32_t ZKIDbInfoClearViewFolder(SESSION *session, DATABASE *database, NOTEID viewId) {
    DBINFO *dbInfo = database->dbInfo;
    // Walks the links rather than the specs, so that taking out the first entry works just like
    // taking out one in the middle.
    for (ZKIDESIGNSPEC **link = &dbInfo->specs[ZKI_SPEC_VIEW]; *link != nullptr;
         link = &(*link)->next) {
        ZKIDESIGNSPEC *spec = *link;
        if (spec->noteId != viewId) continue;
        // A spec in use must stay, since callers of ZKIViewGetSpec hold pointers to the cached
        // object.
        if (_ZKISessionIsViewFolderActive(session, database, viewId) ||
            ZKIViewSpecIsShown(dbInfo, viewId))
            return ZKFAIL_ACTIVE_RESULT;
        *link = spec->next;
        // Released only after it is unlinked, so the list never leads to a freed spec.
        spec->release(spec);
        return ZKSUCCESS;
    }
    // A view that isn't cached needs no clearing, which counts as success.
    return ZKSUCCESS;
}

}  // extern "C"
