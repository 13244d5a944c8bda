#include "design_note.h"

#include <cstdio>
#include <cstring>

#include "tool_common.h"

namespace vtool {

namespace {

constexpr std::size_t kTableRecord = 10;
constexpr std::size_t kColumnRecord = 32;
constexpr uint16_t kColumnSignature = 0x4356;

void putU16(std::vector<unsigned char> &out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

uint16_t getU16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void putBytes(std::vector<unsigned char> &out, const std::string &text) {
    out.insert(out.end(), text.begin(), text.end());
}

std::string columnItemName(std::size_t index) {
    char name[8];
    std::snprintf(name, sizeof name, "$%04X", static_cast<unsigned>(index + 1));
    return name;
}

// Compiles `text` (under `name` for a column) into `out`.
VSTATUS compile(const std::string &text, const std::string &name, MemHandle &out, uint16_t &length,
                FormulaError &error) {
    VSTATUS compileError = VNOERROR;
    uint16_t offset = 0, size = 0;
    if (text.size() > 0xFFFF) return error.status = VERR_FORMULA_TOO_COMPLEX;
    const VSTATUS st =
        VSFFormulaCompile(name.empty() ? nullptr : name.c_str(), static_cast<uint16_t>(name.size()),
                          text.data(), static_cast<uint16_t>(text.size()), &out.handle, &length,
                          &compileError, &error.line, &error.column, &offset, &size);
    if (st != VNOERROR) error.status = compileError != VNOERROR ? compileError : st;
    return error.status != VNOERROR ? error.status : st;
}

std::vector<unsigned char> bytesOf(VHANDLE handle, uint16_t length) {
    const auto *p = static_cast<const unsigned char *>(OSLockObject(handle));
    std::vector<unsigned char> bytes(p, p + length);
    OSUnlockObject(handle);
    return bytes;
}

std::vector<unsigned char> viewFormat(const Design &design,
                                      const std::vector<std::vector<unsigned char>> &formulas) {
    std::vector<unsigned char> out;
    out.push_back(1);
    out.push_back(0);
    putU16(out, static_cast<uint16_t>(design.columns.size()));
    putU16(out, 0);
    putU16(out, 0);  // view flags
    putU16(out, 0);
    for (std::size_t i = 0; i < design.columns.size(); ++i) {
        const DesignColumn &c = design.columns[i];
        putU16(out, kColumnSignature);
        putU16(out, c.flags);
        putU16(out, 5);  // "$0001"
        putU16(out, static_cast<uint16_t>(c.title.size()));
        putU16(out, static_cast<uint16_t>(formulas[i].size()));
        putU16(out, 0);                                // no constant
        putU16(out, 80);                               // width
        for (int b = 0; b < 4; ++b) out.push_back(0);  // font
        putU16(out, static_cast<uint16_t>((c.totals & 0x0F) << 2));
        for (int b = 0; b < 8; ++b) out.push_back(0);  // number and time formats
        putU16(out, c.dataType);
        putU16(out, 0);
    }
    for (std::size_t i = 0; i < design.columns.size(); ++i) {
        putBytes(out, columnItemName(i));
        putBytes(out, design.columns[i].title);
        out.insert(out.end(), formulas[i].begin(), formulas[i].end());
    }
    return out;
}

std::vector<unsigned char> collation(const Design &design) {
    std::vector<std::size_t> sorted;
    for (std::size_t i = 0; i < design.columns.size(); ++i)
        if (design.columns[i].flags & (kColumnSorted | kColumnCategory)) sorted.push_back(i);
    std::vector<unsigned char> out;
    putU16(out, static_cast<uint16_t>(6 + sorted.size() * 13));
    putU16(out, static_cast<uint16_t>(sorted.size()));
    out.push_back(0);
    out.push_back('D');
    for (std::size_t r = 0; r < sorted.size(); ++r) {
        const uint16_t flags = design.columns[sorted[r]].flags;
        out.push_back((flags & kColumnDescending) ? 1 : 0);
        out.push_back('f');
        out.push_back((flags & kColumnCategory) ? 7 : 0);
        out.push_back(0);
        putU16(out, static_cast<uint16_t>(5 * r));
        putU16(out, 5);
    }
    for (std::size_t i : sorted) putBytes(out, columnItemName(i));
    return out;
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

std::string decompiled(const unsigned char *formula, bool selection) {
    MemHandle text;
    uint16_t length = 0;
    if (VSFFormulaDecompile(formula, selection ? VTRUE : VFALSE, &text.handle, &length) != VNOERROR)
        return "?";
    const auto *p = static_cast<const char *>(OSLockObject(text.handle));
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
    const auto *p = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
    std::vector<unsigned char> bytes(p + 2, p + length);
    OSUnlockObject(value.pool);
    return bytes;
}

}  // namespace

VSTATUS writeDesign(VHANDLE db, const Design &design, NOTEID &id, FormulaError &error) {
    MemHandle merged;
    uint16_t size = 0;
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
        formulas.push_back(bytesOf(column.handle, length));
        if (VSTATUS st = VSFFormulaSummaryItem(merged.handle, name.data(), 5); st != VNOERROR)
            return st;
        if (VSTATUS st = VSFFormulaMerge(column.handle, merged.handle); st != VNOERROR) return st;
    }
    error.which.clear();
    if (VSTATUS st = VSFFormulaGetSize(merged.handle, &size); st != VNOERROR) return st;

    NoteHandle note;
    const uint16_t noteClass = VNOTE_CLASS_VIEW;
    bool sorted = false;
    for (const DesignColumn &c : design.columns)
        sorted |= (c.flags & (kColumnSorted | kColumnCategory)) != 0;
    VSTATUS st;
    if ((st = VSFNoteCreate(db, &note.handle)) != VNOERROR ||
        (st = VSFNoteSetInfo(note.handle, VNOTE_INFO_CLASS, &noteClass)) != VNOERROR ||
        (st = appendText(note.handle, "$TITLE", design.title)) != VNOERROR ||
        (st = appendText(note.handle, "$Flags",
                         design.folder ? std::string("F") : std::string(1, '\0'))) != VNOERROR ||
        (st = appendText(note.handle, "$FormulaClass", "1")) != VNOERROR ||
        (st = appendValue(note.handle, "$Formula", VTYPE_FORMULA, bytesOf(merged.handle, size))) !=
            VNOERROR ||
        (st = appendValue(note.handle, "$ViewFormat", VTYPE_VIEW_FORMAT,
                          viewFormat(design, formulas))) != VNOERROR ||
        (sorted && (st = appendValue(note.handle, "$Collation", VTYPE_COLLATION,
                                     collation(design))) != VNOERROR) ||
        (st = VSFNoteUpdate(note.handle, 0)) != VNOERROR)
        return st;
    return VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
}

VSTATUS readDesign(VHANDLE note, Design &design) {
    char title[256] = "";
    VSFItemGetText(note, "$TITLE", title, sizeof title);
    design.title = title;
    char flags[32] = "";
    VSFItemGetText(note, "$Flags", flags, sizeof flags);
    design.folder = std::strchr(flags, 'F') != nullptr;
    uint16_t type = 0;
    const std::vector<unsigned char> formula = itemBytes(note, "$Formula", type);
    design.selection = formula.empty() ? "SELECT @All" : decompiled(formula.data(), true);
    const std::vector<unsigned char> format = itemBytes(note, "$ViewFormat", type);
    if (format.size() < kTableRecord) return VNOERROR;
    const uint16_t count = getU16(format.data() + 2);
    std::size_t data = kTableRecord + std::size_t{count} * kColumnRecord;
    if (data > format.size()) return VERR_VIEW_FORMAT;
    for (uint16_t i = 0; i < count; ++i) {
        const unsigned char *rec = format.data() + kTableRecord + std::size_t{i} * kColumnRecord;
        if (getU16(rec) != kColumnSignature) return VERR_VIEW_FORMAT;
        DesignColumn column;
        column.flags = getU16(rec + 2);
        const std::size_t nameLength = getU16(rec + 4), titleLength = getU16(rec + 6),
                          formulaLength = getU16(rec + 8), constantLength = getU16(rec + 10);
        column.totals = static_cast<uint8_t>((getU16(rec + 18) >> 2) & 0x0F);
        column.dataType = getU16(rec + 28);
        if (data + nameLength + titleLength + formulaLength + constantLength > format.size())
            return VERR_VIEW_FORMAT;
        const auto *at = reinterpret_cast<const char *>(format.data() + data + nameLength);
        column.title.assign(at, titleLength);
        column.formula =
            formulaLength > 0
                ? decompiled(format.data() + data + nameLength + titleLength, false)
                : std::string(reinterpret_cast<const char *>(format.data() + data), nameLength);
        data += nameLength + titleLength + formulaLength + constantLength;
        design.columns.push_back(std::move(column));
    }
    return VNOERROR;
}

}  // namespace vtool
