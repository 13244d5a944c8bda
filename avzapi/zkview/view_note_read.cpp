// Reading a view or folder note into a spec kept in the database's design cache. The records
// come from any database (replication brings notes written by anyone), so every length is
// checked against the end of its value.
#include <cstdlib>
#include <cstring>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkconv/types/valuetypes.h"
#include "zkmeta/design.h"
#include "zkview/view_format.h"
#include "zkview/viewspec.h"

using namespace zkview;

namespace {

// A locked item value (after its type word) released on every path.
class LockedValue {
  public:
    LockedValue() = default;
    LockedValue(const LockedValue &) = delete;
    LockedValue &operator=(const LockedValue &) = delete;
    ~LockedValue() {
        if (pool_ != VNULLHANDLE) OSUnlockObject(pool_);
    }
    // False when the item is absent, of another type, or cannot be locked.
    bool lock(VHANDLE note, const char *name, uint16_t type) {
        uint16_t found = 0;
        VBLOCKID value{};
        uint32_t length = 0;
        if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, &found,
                        &value, &length) != VNOERROR ||
            found != type || length < 2)
            return false;
        const auto *bytes = static_cast<const unsigned char *>(OSLockObject(value.pool));
        if (bytes == nullptr) return false;
        pool_ = value.pool;
        data_ = bytes + value.offset + 2;
        length_ = length - 2;
        return true;
    }
    const unsigned char *data() const { return data_; }
    uint32_t length() const { return length_; }

  private:
    VHANDLE pool_ = VNULLHANDLE;
    const unsigned char *data_ = nullptr;
    uint32_t length_ = 0;
};

void *copyBytes(const void *bytes, std::size_t length) {
    void *copy = std::malloc(length > 0 ? length : 1);
    if (copy != nullptr && length > 0) std::memcpy(copy, bytes, length);
    return copy;
}

char *copyText(const unsigned char *bytes, std::size_t length) {
    auto *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

// 1 when a text or text list value holds the special-code marker 0x7F.
uint32_t holdsSpecialCodes(const unsigned char *value, uint32_t length) {
    const uint16_t type = ZKI_KVDataTypeRead(value, 1);
    if (type != VTYPE_TEXT && type != VTYPE_TEXT_LIST) return 0;
    return std::memchr(value + 2, 0x7F, length - 2) != nullptr ? 1 : 0;
}

// Reads `count` canonical values of Word's width into host order; false past the end. (The
// canonical bytes of an 8-byte number are its little-endian image.)
template <class Word>
bool toHost(const unsigned char *&from, const unsigned char *end, unsigned char *&to,
            uint32_t count) {
    if (static_cast<std::size_t>(end - from) < sizeof(Word) * count) return false;
    for (uint32_t i = 0; i < count; ++i, from += sizeof(Word), to += sizeof(Word)) {
        Word word = 0;
        for (std::size_t b = 0; b < sizeof(Word); ++b)
            word |= static_cast<Word>(from[b]) << (8 * b);
        std::memcpy(to, &word, sizeof word);
    }
    return true;
}
constexpr auto hostWords = toHost<uint16_t>;
constexpr auto hostLongs = toHost<uint32_t>;
constexpr auto hostNumbers = toHost<uint64_t>;

// The host copy of a constant column value, with its type word first.
bool convertConstant(const unsigned char *value, uint32_t length, unsigned char *out) {
    const unsigned char *from = value;
    const unsigned char *end = value + length;
    unsigned char *to = out;
    if (!hostWords(from, end, to, 1)) return false;
    const uint16_t type = getWord(value);
    switch (type) {
        case VTYPE_TEXT:
            break;
        case VTYPE_TEXT_LIST: {
            if (end - from < 2) return false;
            const uint16_t count = getWord(from);
            if (!hostWords(from, end, to, 1u + count)) return false;
            break;
        }
        case VTYPE_NUMBER:
            return hostNumbers(from, end, to, 1);
        case VTYPE_NUMBER_RANGE: {
            if (end - from < 4) return false;
            const uint16_t singles = getWord(from);
            return hostWords(from, end, to, 2) && hostNumbers(from, end, to, singles);
        }
        case VTYPE_TIME:
            return hostLongs(from, end, to, 2);
        case VTYPE_TIME_RANGE: {
            if (end - from < 4) return false;
            const uint16_t singles = getWord(from);
            const uint16_t pairs = getWord(from + 2);
            return hostWords(from, end, to, 2) &&
                   hostLongs(from, end, to, 2u * singles + 4u * pairs);
        }
        default:
            return false;
    }
    std::memcpy(to, from, static_cast<std::size_t>(end - from));
    return true;
}

uint32_t valueTypeOf(uint16_t dataType) {
    switch (dataType) {
        case kDataNumber:
            return ZKTYPE_NUMBER;
        case kDataTime:
            return ZKTYPE_DATETIME;
        default:
            return ZKTYPE_TEXT;
    }
}

// One column record.
void readColumnRecord(const unsigned char *record, uint32_t index, VIEWSPEC *spec,
                      uint16_t &categories) {
    COLUMNSPEC &column = spec->columns[index];
    column.valueType = valueTypeOf(getWord(record + kColDataType));
    column.flags = getWord(record + kColFlags);
    if ((column.flags & ZKCOLUMNF_RESPONSES_ONLY) != 0) spec->responsesOnlyColumn = index + 1;
    if ((column.flags & ZKI_COLUMN_CATEGORY) != 0) {
        column.categoryOrdinal = categories++;
        if (spec->firstCategoryColumn == 0) spec->firstCategoryColumn = index + 1;
    }
    column.columnFont = getLong(record + kColFont);
    std::memcpy(&column.numberFormat, record + kColNumberFormat, 4);
    std::memcpy(&column.timeFormat, record + kColTimeFormat, 4);
    column.listSeparator = getWord(record + kColListSeparator);
    const uint16_t flags2 = getWord(record + kColFlags2);
    column.headingAlignment = static_cast<uint16_t>((flags2 >> 6) & 0x3);
    column.columnAlignment = static_cast<uint16_t>(flags2 & 0x3);
    column.totals = static_cast<uint16_t>((flags2 >> 2) & 0xF);
    if (column.totals != 0) spec->flags |= ZKVIEWF_USES_TOTALS;
    column.width = getWord(record + kColWidth);
}

// The variable data of one column: item name, title, compiled formula, constant.
uint32_t readColumnData(const unsigned char *record, const unsigned char *&data,
                        const unsigned char *end, COLUMNSPEC &column, VIEWSPEC *spec) {
    const uint16_t nameLength = getWord(record + kColNameLength);
    const uint16_t titleLength = getWord(record + kColTitleLength);
    const uint16_t formulaLength = getWord(record + kColFormulaLength);
    const uint16_t constantLength = getWord(record + kColConstantLength);
    const std::size_t need = std::size_t{nameLength} + titleLength + formulaLength + constantLength;
    if (static_cast<std::size_t>(end - data) < need) return ZKFAIL_BAD_FORMAT;
    if (formulaLength == 0 && constantLength == 0 &&
        (column.formulaText = copyText(data, nameLength)) == nullptr)
        return ZKFAIL_OUT_OF_MEMORY;
    data += nameLength;
    if (titleLength > 0 && (column.title = copyText(data, titleLength)) == nullptr)
        return ZKFAIL_OUT_OF_MEMORY;
    data += titleLength;
    if (formulaLength > 0) {
        if ((column.compiledFormula = copyBytes(data, formulaLength)) == nullptr)
            return ZKFAIL_OUT_OF_MEMORY;
        column.compiledLength = formulaLength;
    }
    data += formulaLength;
    if (constantLength >= 2) {
        column.constantLength = constantLength;
        column.needsTranslation = holdsSpecialCodes(data, constantLength);
        ZKIColumnSetConstant(&column, data);
    } else {
        ++spec->columnsWithoutConstant;
    }
    data += constantLength;
    return ZKSUCCESS;
}

// The extended table record and, in format version 2, the extended column records.
void readExtended(const unsigned char *data, const unsigned char *end, VIEWSPEC *spec) {
    spec->formatVersion = 1;
    spec->headingLines = spec->rowLines = 1;
    spec->spacing = 1;
    const std::size_t rest = static_cast<std::size_t>(end - data);
    if (rest < kExtSetting + 2) return;
    spec->backgroundColor = getWord(data + kExtBackground);
    for (int i = 0; i < 3; ++i) spec->fonts[i] = getLong(data + kExtFonts + 4 * i);
    spec->extendedSetting = getWord(data + kExtSetting);
    if (rest < kExtendedTableRecord || getWord(data + kExtSignature) != kExtendedTableSignature)
        return;
    spec->formatVersion = 2;
    spec->backgroundColor = getWord(data + kExtBackground2);
    spec->alternateColor = getWord(data + kExtAlternate);
    spec->headingLines = data[kExtHeadingLines] != 0 ? data[kExtHeadingLines] : 1;
    spec->rowLines = data[kExtRowLines];
    spec->spacing = data[kExtSpacing] <= 4 ? data[kExtSpacing] + 1u : 0;
    const unsigned char *column = data + kExtendedTableRecord;
    for (uint32_t i = 0; i < spec->columnCount; ++i, column += kExtendedColumnRecord) {
        if (static_cast<std::size_t>(end - column) < kExtendedColumnRecord ||
            getWord(column) != kExtendedColumnSignature)
            break;
        COLUMNSPEC &to = spec->columns[i];
        to.headingFont = getLong(column + kXcolHeadingFont);
        TIMEDATE parts[2] = {};
        for (int w = 0; w < 4; ++w)
            parts[w / 2].w[w % 2] = getLong(column + kXcolTargetView + 4 * w);
        to.targetView.file = parts[0];
        to.targetView.note = parts[1];
        to.secondarySortColumn = getWord(column + kXcolSecondSort);
    }
}

// Steps 5 to 7: "$ViewFormat".
uint32_t readViewFormat(VHANDLE note, VIEWSPEC **result) {
    LockedValue format;
    if (!format.lock(note, "$ViewFormat", VTYPE_VIEW_FORMAT)) return ZKFAIL_INVALID_VIEW;
    const unsigned char *begin = format.data();
    const unsigned char *end = begin + format.length();
    if (format.length() < kTableRecord) return ZKFAIL_BAD_FORMAT;
    const uint16_t count = getWord(begin + 2);
    const unsigned char *data = begin + kTableRecord + std::size_t{count} * kColumnRecord;
    if (static_cast<std::size_t>(end - begin) < kTableRecord + std::size_t{count} * kColumnRecord)
        return ZKFAIL_BAD_FORMAT;
    VIEWSPEC *spec = ZKIViewSpecAllocate(count);
    if (spec == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    spec->flags = getWord(begin + 6);
    uint16_t categories = 0;
    uint32_t status = ZKSUCCESS;
    for (uint32_t i = 0; i < count && status == ZKSUCCESS; ++i) {
        const unsigned char *record = begin + kTableRecord + i * kColumnRecord;
        if (getWord(record) != kColumnSignature) {
            status = ZKFAIL_BAD_FORMAT;
            break;
        }
        readColumnRecord(record, i, spec, categories);
        status = readColumnData(record, data, end, spec->columns[i], spec);
    }
    if (status != ZKSUCCESS) {
        ClearView(spec);
        return status;
    }
    readExtended(data, end, spec);
    *result = spec;
    return ZKSUCCESS;
}

// Step 8: the compiled selection and form formulas.
uint32_t loadFormula(VHANDLE note, const char *name, void **compiled, uint16_t *length) {
    LockedValue value;
    if (!value.lock(note, name, VTYPE_FORMULA)) return ZKSUCCESS;
    if (value.length() > 0xFFFF) return ZKFAIL_BAD_FORMAT;
    if ((*compiled = copyBytes(value.data(), value.length())) == nullptr)
        return ZKFAIL_OUT_OF_MEMORY;
    *length = static_cast<uint16_t>(value.length());
    return ZKSUCCESS;
}

// Steps 3 to 8 on the open note.
uint32_t readNote(VHANDLE note, uint32_t kinds, VIEWSPEC **result) {
    if (VSFItemInfo(note, "$TITLE", 6, nullptr, nullptr, nullptr, nullptr) != VNOERROR ||
        VSFItemInfo(note, "$ViewFormat", 11, nullptr, nullptr, nullptr, nullptr) != VNOERROR)
        return ZKFAIL_INVALID_VIEW;
    VIEWSPEC *spec = nullptr;
    if (const uint32_t status = readViewFormat(note, &spec); status != ZKSUCCESS) return status;
    spec->designKinds = kinds;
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
        spec->nameLength = static_cast<uint16_t>(std::strlen(spec->name));
        if (spec->hidden != 0) spec->flags |= ZKVIEWF_HIDDEN;
        ZKIViewGetDesignFlags(note, spec);
        status = ZKIViewLoadFormulas(note, spec);
    }
    if (status != ZKSUCCESS) {
        ClearView(spec);
        return status;
    }
    *result = spec;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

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

uint32_t ZKIViewLoadFormulas(VHANDLE note, VIEWSPEC *spec) {
    uint32_t status =
        loadFormula(note, "$Formula", &spec->compiledSelection, &spec->selectionLength);
    if (status == ZKSUCCESS)
        status = loadFormula(note, "$FormFormula", &spec->compiledForm, &spec->formLength);
    return status;
}

uint32_t ZKIViewGetDesignFlags(VHANDLE note, VIEWSPEC *spec) {
    LockedValue flags;
    if (!flags.lock(note, "$Flags", VTYPE_TEXT) || flags.length() == 0) return ZKSUCCESS;
    const auto *letters = flags.data();
    const auto holds = [&](unsigned char letter) {
        return std::memchr(letters, letter, flags.length()) != nullptr;
    };
    if (holds('d')) spec->flags |= ZKVIEWF_DEFAULT_DESIGN;
    if (holds('p')) spec->flags |= ZKVIEWF_PERSONAL_FIRST_USE;
    if (holds('V')) spec->flags |= ZKVIEWF_PERSONAL;
    if (!holds('Y')) spec->flags |= ZKVIEWF_SHOW_IN_MENU;
    return ZKSUCCESS;
}

uint32_t ZKIViewGetSpec(DATABASE *database, NOTEID noteId, VIEWSPEC **result) {
    *result = nullptr;
    DBINFO *dbInfo = database->dbInfo;
    if (ZKIDESIGNSPEC *kept = ZKIDbInfoFindSpec(dbInfo, ZKI_SPEC_VIEW, noteId); kept != nullptr) {
        if (kept->deleted != 0) return ZKFAIL_INVALID_VIEW;
        *result = reinterpret_cast<VIEWSPEC *>(kept);
        return ZKSUCCESS;
    }
    uint32_t kinds = 0;
    VHANDLE note = VNULLHANDLE;
    if (noteId == 0 || ZKIDesignNoteGetFlagsExt(database, noteId, &kinds, &note) != ZKSUCCESS)
        return ZKFAIL_INVALID_VIEW;
    VIEWSPEC *spec = nullptr;
    uint32_t status = (kinds & (ZKIDESIGN_VIEW | ZKIDESIGN_FOLDER)) != 0
                          ? readNote(note, kinds, &spec)
                          : ZKFAIL_INVALID_VIEW;
    VSFNoteClose(note);
    if (status != ZKSUCCESS) return status;
    spec->head.noteId = noteId;
    ZKIDbInfoAddSpec(dbInfo, ZKI_SPEC_VIEW, &spec->head);
    *result = spec;
    return ZKSUCCESS;
}

bool ZKIViewSpecIsShown(DBINFO *dbInfo, NOTEID noteId) {
    const ZKIDESIGNSPEC *kept = ZKIDbInfoFindSpec(dbInfo, ZKI_SPEC_VIEW, noteId);
    return kept != nullptr && reinterpret_cast<const VIEWSPEC *>(kept)->showingIndex != nullptr;
}

}  // extern "C"
