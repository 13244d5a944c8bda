// Field specs: one field record of a form's body (current or older layout), or the shared field
// it refers to, read into a FIELDSPEC. A shared field is read from its own note once per session
// and database and then copied from the DBINFO's shared-field list.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "zkconv/types/compiled_formula.h"
#include "zkconv/types/valuetypes.h"
#include "zkform/body_walk.h"
#include "zkform/formspec.h"
#include "zkods/canonical_records.h"
#include "zkods/field_record.h"

namespace {

constexpr uint32_t kSharedFlag = 0x0800;
constexpr uint32_t kAuthorsFlag = 0x0001;
constexpr uint32_t kEditable = 0x0002;

// A shared field kept in the DBINFO: its note id and the spec every form copies.
struct SHAREDFIELD {
    ZKIDESIGNSPEC head;
    FIELDSPEC field;
};

void releaseShared(ZKIDESIGNSPEC *spec) {
    auto *node = reinterpret_cast<SHAREDFIELD *>(spec);
    node->field.shared = 0;
    ClearField(&node->field);
    std::free(node);
}

// A field record's fixed part, where it ends and the lengths of what follows.
struct FieldLayout {
    VCDFIELD stored;
    uint32_t fixed;
    uint32_t formula[3];
    uint32_t name;
    uint32_t description;
    uint32_t keywords;
};

bool readLayout(uint16_t signature, const unsigned char *record, uint32_t length,
                FieldLayout *layout) {
    if (!ZKIFieldRecordRead(signature, record, length, &layout->stored, &layout->fixed))
        return false;
    const VCDFIELD &f = layout->stored;
    layout->formula[ZKI_FORMULA_DEFAULT] = f.defaultLength;
    layout->formula[ZKI_FORMULA_TRANSLATION] = f.translationLength;
    layout->formula[ZKI_FORMULA_VALIDATION] = f.validationLength;
    layout->name = f.nameLength;
    layout->description = f.descriptionLength;
    layout->keywords = f.keywordsLength;
    return true;
}

// A malloc'd copy of `length` bytes with a NUL after them; null when out of memory.
char *copyText(const unsigned char *bytes, uint32_t length) {
    auto *copy = static_cast<char *>(std::malloc(length + 1u));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    return copy;
}

uint16_t itemFlagsOf(uint32_t flags, uint16_t dataType) {
    uint16_t item = 0;
    if ((flags & 0x0001) != 0 || dataType == VTYPE_USERDATA) item |= VITEM_READWRITERS;
    if ((flags & 0x0004) != 0) item |= VITEM_NAMES;
    if ((flags & 0x0010) != 0) item |= VITEM_READERS;
    if ((flags & 0x0400) != 0) item |= VITEM_PROTECTED;
    if ((flags & 0x1000) != 0) item |= VITEM_SIGN;
    if ((flags & 0x2000) != 0) item |= VITEM_SEAL;
    return item;
}

// Raises the form's step marks for a field with these flags and formulas.
void raiseSteps(FORMSPEC *form, uint32_t f, const bool has[3]) {
    const uint32_t computedBits = f & 0x010A;
    if (((f & kEditable) != 0 && has[ZKI_FORMULA_TRANSLATION]) || computedBits == 0x0108)
        form->translationStep = 1;
    if (((f & kEditable) != 0 && has[ZKI_FORMULA_DEFAULT]) || computedBits == 0 ||
        computedBits == 0x0008)
        form->defaultStep = 1;
    if ((f & kEditable) != 0 && has[ZKI_FORMULA_VALIDATION]) {
        form->validationStep = 1;
        form->libraryFlags |= ZKFORMF_USES_VALIDATION;
    }
}

// Fills the field from a checked record; on failure the field keeps what it owns for ClearField.
uint32_t fillField(uint16_t signature, const unsigned char *record, const FieldLayout &layout,
                   FIELDSPEC *field, bool has[3]) {
    const VCDFIELD &stored = layout.stored;
    field->flags = stored.flags;
    if (stored.dataType == VTYPE_USERDATA) field->flags |= kAuthorsFlag;
    field->font = stored.fontId;
    std::memcpy(&field->format.number, stored.numberFormat, sizeof field->format.number);
    std::memcpy(&field->format.time, stored.timeFormat, sizeof field->format.time);
    field->format.listSeparators = stored.listSeparator;
    field->format.itemFlags = itemFlagsOf(field->flags, stored.dataType);
    field->valueType = GetZKType(stored.dataType);

    const unsigned char *at = record + layout.fixed;
    for (int i = 0; i < 3; ++i) {
        has[i] = layout.formula[i] != 0;
        if (has[i])
            if (const uint32_t status =
                    ZKIFormulaCopy(at, layout.formula[i], &field->formulas[i], nullptr);
                status != ZKSUCCESS)
                return status;
        at += layout.formula[i];
    }
    field->name = copyText(at, layout.name);
    if (field->name == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    field->nameLength = static_cast<uint16_t>(strnlen(field->name, layout.name));
    at += layout.name;
    if (layout.description != 0) {
        field->description = copyText(at, layout.description);
        if (field->description == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        field->descriptionLength = static_cast<uint16_t>(layout.description);
    }
    at += layout.description;
    // Keyword values: a text list, whose count and lengths callers read in host order (a count
    // of 0 is followed by a compiled formula, which stays canonical).
    if (signature == ZKI_SIG_FIELD && (field->flags & ZKI_FIELD_KEYWORDS) != 0 &&
        layout.keywords != 0) {
        field->keywords = static_cast<unsigned char *>(std::malloc(layout.keywords));
        if (field->keywords == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        std::memcpy(field->keywords, at, layout.keywords);
        field->keywordsLength = static_cast<uint16_t>(layout.keywords);
        uint16_t count = 0;
        const unsigned char *words = at;
        if (zkods::readRecord(words, at + layout.keywords, ODS_WORD, count)) {
            const auto held =
                static_cast<uint16_t>(std::min<uint32_t>(1u + count, layout.keywords / 2));
            const void *from = at;
            ODSReadMemory(&from, ODS_WORD, field->keywords, held);
        }
    }
    return ZKSUCCESS;
}

// A copy of the shared field's spec for a form's table: the same texts, marked as not its own.
void copyShared(const FIELDSPEC &from, FIELDSPEC *to) {
    *to = from;
    to->shared = 1;
    for (char *&text : to->texts) text = nullptr;
}

// Reads the shared field of that name from its note into a new cache node.
uint32_t readSharedField(DATABASE *database, const char *name, SHAREDFIELD **made) {
    NOTEID noteId = 0;
    if (VIFFindDesignNote(database->vantraHandle, name, VNOTE_CLASS_FIELD, &noteId) != VNOERROR)
        return ZKFAIL_SHARED_FIELD_NOT_FOUND;
    VHANDLE note = 0;
    if (const VSTATUS status = VSFNoteOpen(database->vantraHandle, noteId, 0, &note);
        status != VNOERROR)
        return VERR(status);
    auto *node = static_cast<SHAREDFIELD *>(std::calloc(1, sizeof(SHAREDFIELD)));
    uint32_t status = node == nullptr ? ZKFAIL_OUT_OF_MEMORY : ZKFAIL_INVALID_FIELD;
    if (node != nullptr) {
        bool found = false;
        uint16_t type = 0;
        if (VSFItemInfo(note, "$Body", 5, nullptr, &type, nullptr, nullptr) != VNOERROR ||
            type != VTYPE_COMPOSITE) {
            status = ZKFAIL_INVALID_FIELD;
        } else {
            const uint32_t walked = ZKIWalkBody(note, [&](const ZKICDCURSOR &cursor) -> uint32_t {
                if (cursor.signature != ZKI_SIG_FIELD) return ZKSUCCESS;
                FieldLayout layout{};
                if (!readLayout(cursor.signature, cursor.record, cursor.length, &layout))
                    return ZKFAIL_BAD_FORMAT;
                bool has[3] = {};
                found = true;
                const uint32_t filled =
                    fillField(cursor.signature, cursor.record, layout, &node->field, has);
                return filled != ZKSUCCESS ? filled : ZKFAIL_END_OF_DATA;  // stop at the first
            });
            status = walked == ZKFAIL_END_OF_DATA ? ZKSUCCESS : walked;
            if (status == ZKSUCCESS && !found) status = ZKFAIL_INVALID_FIELD;
        }
    }
    VSFNoteClose(note);
    if (status != ZKSUCCESS) {
        if (node != nullptr) releaseShared(&node->head);
        return status;
    }
    node->field.flags |= kSharedFlag;
    node->head.noteId = noteId;
    node->head.release = releaseShared;
    *made = node;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

void ClearField(FIELDSPEC *field) {
    for (char *&text : field->texts) {
        std::free(text);
        text = nullptr;
    }
    if (field->subform != nullptr || field->shared != 0) return;
    std::free(field->name);
    std::free(field->description);
    std::free(field->keywords);
    for (void *formula : field->formulas) std::free(formula);
}

uint32_t ZKIFieldGetSpec(DATABASE *database, uint16_t signature, const unsigned char *record,
                         uint32_t length, FORMSPEC *form, FIELDSPEC *field) {
    FieldLayout layout{};
    if (!readLayout(signature, record, length, &layout)) return ZKFAIL_BAD_FORMAT;
    if ((layout.stored.flags & kSharedFlag) == 0) {
        bool has[3] = {};
        const uint32_t status = fillField(signature, record, layout, field, has);
        if (status == ZKSUCCESS) raiseSteps(form, field->flags, has);
        return status;
    }

    // A reference to a shared field: its name follows the fixed part and the three formulas.
    const unsigned char *name =
        record + layout.fixed + layout.formula[0] + layout.formula[1] + layout.formula[2];
    char shared[ZKMAXLEN_DESIGN_NAME] = {};
    if (layout.name == 0 || layout.name >= sizeof shared) return ZKFAIL_SHARED_FIELD_NOT_FOUND;
    std::memcpy(shared, name, layout.name);
    NOTEID noteId = 0;
    if (VIFFindDesignNote(database->vantraHandle, shared, VNOTE_CLASS_FIELD, &noteId) != VNOERROR)
        return ZKFAIL_SHARED_FIELD_NOT_FOUND;
    auto *node = reinterpret_cast<SHAREDFIELD *>(
        ZKIDbInfoFindSpec(database->dbInfo, ZKI_SPEC_FIELD, noteId));
    if (node == nullptr) {
        if (const uint32_t status = readSharedField(database, shared, &node); status != ZKSUCCESS)
            return status;
        ZKIDbInfoAddSpec(database->dbInfo, ZKI_SPEC_FIELD, &node->head);
    }
    copyShared(node->field, field);
    const bool has[3] = {field->formulas[0] != nullptr, field->formulas[1] != nullptr,
                         field->formulas[2] != nullptr};
    raiseSteps(form, field->flags, has);
    return ZKSUCCESS;
}

bool ZKIFieldRecordName(uint16_t signature, const unsigned char *record, uint32_t length,
                        const char **name, uint32_t *nameLength) {
    FieldLayout layout{};
    if (!readLayout(signature, record, length, &layout)) return false;
    const uint32_t at = layout.fixed + layout.formula[0] + layout.formula[1] + layout.formula[2];
    *name = reinterpret_cast<const char *>(record + at);
    *nameLength = layout.name;
    return true;
}

}  // extern "C"
