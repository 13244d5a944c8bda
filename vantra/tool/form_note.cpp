#include "form_note.h"

#include <cstring>

#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

using FormBytes = std::vector<unsigned char>;

constexpr uint16_t kFormListSeparators = 0x200E;  // comma and semicolon, shown as a comma
constexpr uint32_t kFormDefaultFont = 0x0100000A;

// The compiled formula of a field's default value.
VSTATUS compileDefault(const FormField &field, FormBytes &compiled) {
    // Cleared first, so a field without a formula gives an empty result and a default length of 0
    // in its record.
    compiled.clear();
    if (field.defaultFormula.empty()) return VNOERROR;
    // The compiler takes the source length as a 16-bit word; a longer text would be cut by the
    // cast below, so it is refused here.
    if (field.defaultFormula.size() > 0xFFFF) return VERR_FORMULA_TOO_COMPLEX;
    MemHandle formula;
    uint16_t length = 0;
    VSTATUS compileError = VNOERROR;
    const VSTATUS st = VSFFormulaCompile(
        nullptr, 0, field.defaultFormula.data(), static_cast<uint16_t>(field.defaultFormula.size()),
        &formula.handle, &length, &compileError, nullptr, nullptr, nullptr, nullptr);
    // The compiler reports through two statuses. The one about the formula text says more than the
    // call's general status, so it wins when it is set.
    if (st != VNOERROR) return compileError != VNOERROR ? compileError : st;
    const auto *bytes = static_cast<const unsigned char *>(OSLockObject(formula.handle));
    // The bytes are copied while the object is locked, since the pointer is good only until the
    // unlock.
    compiled.assign(bytes, bytes + length);
    OSUnlockObject(formula.handle);
    return VNOERROR;
}

// A field record: the fixed part, the default formula and the name, padded to a word.
FormBytes fieldRecord(const FormField &field, const FormBytes &defaultFormula) {
    // Zeroed first, so the members not set below, among them the translation and validation
    // lengths that readFormFields adds up, are 0.
    VCDFIELD record{};
    record.signature = VCD_SIG_FIELD;
    // Counts the fixed part, formula and name but not the pad byte added at the end. A reader must
    // therefore round an odd length up to find the next record, as readFormFields does.
    record.length =
        static_cast<uint16_t>(ODSLength(ODS_CDFIELD) + defaultFormula.size() + field.name.size());
    record.flags = field.flags;
    record.dataType = field.type;
    record.listSeparator = kFormListSeparators;
    record.fontId = kFormDefaultFont;
    record.defaultLength = static_cast<uint16_t>(defaultFormula.size());
    record.nameLength = static_cast<uint16_t>(field.name.size());
    FormBytes bytes(ODSLength(ODS_CDFIELD));
    // ODSWriteMemory takes the address of the pointer, so it gets a separate variable and not the
    // vector's own pointer.
    void *to = bytes.data();
    ODSWriteMemory(&to, ODS_CDFIELD, &record, 1);
    bytes.insert(bytes.end(), defaultFormula.begin(), defaultFormula.end());
    bytes.insert(bytes.end(), field.name.begin(), field.name.end());
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    return bytes;
}

// Builds the single record of "$Info". The buffer is sized by ODSLength, the stored size, which
// need not equal sizeof(VCDFORM).
FormBytes formRecord() {
    VCDFORM form{};
    form.signature = VCD_SIG_FORM;
    form.length = static_cast<uint8_t>(ODSLength(ODS_CDFORM));
    form.paperColor = 1;
    form.flags = 0x80;
    FormBytes bytes(ODSLength(ODS_CDFORM));
    void *to = bytes.data();
    ODSWriteMemory(&to, ODS_CDFORM, &form, 1);
    return bytes;
}

// Packs the field names as a text list: a count, then one length per name, then the texts with no
// separators. The words are low byte first, so the names "A" and "Bc" give 02 00 01 00 02 00 41 42
// 63.
FormBytes textListOf(const std::vector<FormField> &fields) {
    FormBytes list;
    const auto put16 = [&list](std::size_t v) {
        list.push_back(static_cast<unsigned char>(v));
        list.push_back(static_cast<unsigned char>(v >> 8));
    };
    put16(fields.size());
    for (const FormField &field : fields) put16(field.name.size());
    for (const FormField &field : fields)
        list.insert(list.end(), field.name.begin(), field.name.end());
    return list;
}

// `name` must end in NUL, as its length comes from strlen. `value` must not start with a type
// word, because the type is passed beside it.
VSTATUS appendFormItem(VHANDLE note, const char *name, uint16_t flags, uint16_t type,
                       const FormBytes &value) {
    return VSFItemAppend(note, flags, name, static_cast<uint16_t>(std::strlen(name)), type,
                         value.data(), static_cast<uint32_t>(value.size()));
}

// Reads byte by byte, so `p` may be at an odd address and the host's byte order does not matter:
// 34 12 gives 0x1234.
uint16_t word16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

// The match is exact and case-sensitive. `type` and `flags` are left as they were when the word is
// unknown. Each kind also gets the editable bit, so "readers" gives 0x0002 | 0x0004 | 0x0010 =
// 0x0016.
bool fieldKind(const std::string &word, uint16_t &type, uint16_t &flags) {
    static const struct {
        const char *word;
        uint16_t type;
        uint16_t flags;
    } kKinds[] = {
        {"text", VTYPE_TEXT, 0},
        {"number", VTYPE_NUMBER, 0},
        {"time", VTYPE_TIME, 0},
        {"textlist", VTYPE_TEXT_LIST, 0},
        {"numberlist", VTYPE_NUMBER_RANGE, 0},
        {"timelist", VTYPE_TIME_RANGE, 0},
        {"richtext", VTYPE_COMPOSITE, 0},
        {"names", VTYPE_TEXT_LIST, kFieldNames},
        {"readers", VTYPE_TEXT_LIST, kFieldNames | kFieldReaders},
        {"authors", VTYPE_TEXT_LIST, kFieldNames | kFieldAuthors},
    };
    for (const auto &kind : kKinds) {
        if (word != kind.word) continue;
        type = kind.type;
        flags = static_cast<uint16_t>(kFieldEditable | kind.flags);
        return true;
    }
    return false;
}

VSTATUS writeForm(VHANDLE db, const std::string &title, const std::vector<FormField> &fields,
                  NOTEID &id, std::string &failedField) {
    FormBytes body;
    // The formulas are compiled before the note exists, so a bad one ends the call with nothing to
    // undo. Records follow the order of `fields`, which "$Fields" repeats.
    for (const FormField &field : fields) {
        FormBytes formula;
        if (VSTATUS st = compileDefault(field, formula); st != VNOERROR) {
            failedField = field.name;
            return st;
        }
        const FormBytes record = fieldRecord(field, formula);
        body.insert(body.end(), record.begin(), record.end());
    }
    NoteHandle note;
    const uint16_t formClass = VNOTE_CLASS_FORM;
    // From here on each step runs only while `st` is still VNOERROR, so the first failure skips
    // the rest, including the update, and is what the caller gets.
    VSTATUS st = VSFNoteCreate(db, &note.handle);
    if (st == VNOERROR) st = VSFNoteSetInfo(note.handle, VNOTE_INFO_CLASS, &formClass);
    if (st == VNOERROR)
        st = VSFItemAppend(note.handle, VITEM_SUMMARY, "$TITLE", 6, VTYPE_TEXT, title.data(),
                           static_cast<uint32_t>(title.size()));
    if (st == VNOERROR) st = appendFormItem(note.handle, "$Info", 0, VTYPE_COMPOSITE, formRecord());
    if (st == VNOERROR) st = appendFormItem(note.handle, "$Body", 0, VTYPE_COMPOSITE, body);
    if (st == VNOERROR && !fields.empty())
        st = appendFormItem(note.handle, "$Fields", VITEM_SUMMARY, VTYPE_TEXT_LIST,
                            textListOf(fields));
    if (st == VNOERROR) st = VSFNoteUpdate(note.handle, 0);
    if (st == VNOERROR) st = VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
    return st;
}

VSTATUS readFormFields(VHANDLE note, std::vector<FormField> &fields) {
    fields.clear();
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    // The fields of the first "$Body" item (the one vtool writes).
    VSTATUS st = VSFItemInfo(note, "$Body", 5, nullptr, &type, &value, &length);
    // A form without "$Body" counts as one with no fields, not as an error.
    if (st != VNOERROR) return VERR(st) == VERR_ITEM_NOT_FOUND ? VNOERROR : st;
    const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
    // `length` includes the type word, so the records start 2 bytes in while `end` is still
    // measured from `base`.
    const unsigned char *p = base + 2, *end = base + length;
    const std::size_t fixed = ODSLength(ODS_CDFIELD);
    while (end - p >= 2) {
        // The high byte of the signature tells where the record's length is. 0xFF means a 16-bit
        // length follows, 0 means a 32-bit one follows, and another value is the length itself:
        // 0x0C05 would be a record of 12 bytes.
        const uint16_t signature = word16(p);
        std::size_t recordLength = 0;
        if ((signature >> 8) == 0xFF) {
            if (end - p < 4) break;
            recordLength = word16(p + 2);
        } else if ((signature >> 8) == 0) {
            if (end - p < 6) break;
            recordLength = word16(p + 2) | (std::size_t{word16(p + 4)} << 16);
        } else {
            recordLength = signature >> 8;
        }
        // A length under 2 could leave the loop standing still, and one beyond the remaining bytes
        // would read past the item. Either ends the walk and keeps the fields found so far.
        if (recordLength < 2 || recordLength > static_cast<std::size_t>(end - p)) break;
        if (signature == VCD_SIG_FIELD && recordLength >= fixed) {
            VCDFIELD record{};
            const void *from = p;
            ODSReadMemory(&from, ODS_CDFIELD, &record, 1);
            // The name lies after three formulas, so their lengths are summed to find it. The sum
            // is made in size_t because three 16-bit lengths can exceed 65535.
            const std::size_t formulas = std::size_t{record.defaultLength} +
                                         record.translationLength + record.validationLength;
            if (fixed + formulas + record.nameLength <= recordLength) {
                FormField field;
                field.type = record.dataType;
                field.flags = record.flags;
                field.name.assign(reinterpret_cast<const char *>(p + fixed + formulas),
                                  record.nameLength);
                if (record.defaultLength >= 2 && word16(p + fixed) <= record.defaultLength) {
                    MemHandle text;
                    uint16_t textLength = 0;
                    if (VSFFormulaDecompile(p + fixed, VFALSE, &text.handle, &textLength) ==
                        VNOERROR) {
                        field.defaultFormula.assign(
                            static_cast<const char *>(OSLockObject(text.handle)), textLength);
                        OSUnlockObject(text.handle);
                    }
                }
                fields.push_back(std::move(field));
            }
        }
        // Steps over the pad byte too: a record of 27 bytes moves `p` by 28.
        p += recordLength + (recordLength % 2);
    }
    OSUnlockObject(value.pool);
    return VNOERROR;
}

}  // namespace vtool
