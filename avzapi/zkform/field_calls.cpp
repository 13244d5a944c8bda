// The field calls: how many fields a form or subform has, each in turn, or one by name, described
// in the caller's ZKFIELD (callers before 0x20306 have a 34-byte name buffer).
#include <strings.h>
#include <cstring>

#include "zkconv/types/format.h"
#include "zkform/formspec.h"
#include "zkmeta/design.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"

namespace {

constexpr uint32_t kVersionLongFieldNames = 0x20306;

// The record of callers before kVersionLongFieldNames, packed as ZKFIELD is.
#include "zkpackon.h"
struct ZKIFIELDOLD {
    uint32_t value_type;
    uint32_t flags;
    uint32_t keyword_kind;
    uint32_t font;
    ZKFORMAT format;
    const char *description;
    const void *keywords;
    const char *default_formula;
    const char *translation_formula;
    const char *validation_formula;
    char name[34];
};
#include "zkpackoff.h"
#if defined(_WIN32)
static_assert(sizeof(void *) != 4 || sizeof(ZKIFIELDOLD) == 106);
#else
static_assert(sizeof(void *) != 4 || sizeof(ZKIFIELDOLD) == 108);
#endif

uint32_t keywordKind(uint32_t flags) {
    if ((flags & ZKI_FIELD_KEYWORDS) == 0) return ZKKEYWORDS_NONE;
    if ((flags & ZKI_FIELD_KEYWORD_UI) == ZKI_FIELD_KEYWORD_UI) return ZKKEYWORDS_ALLOW_NEW;
    if ((flags & 0x8000) != 0) return ZKKEYWORDS_RADIO;
    if ((flags & 0x4000) == 0) return ZKKEYWORDS_STANDARD;
    return ZKKEYWORDS_CHECKBOX;
}

// The formula's text, made once from the compiled formula and kept in the spec.
const char *formulaText(FIELDSPEC *spec, int which) {
    if (spec->texts[which] == nullptr && spec->formulas[which] != nullptr)
        FetchDesignFormula(spec->formulas[which], &spec->texts[which], 0);
    return spec->texts[which];
}

template <typename Record>
void fillRecord(const DATABASE *database, Record *field, FIELDSPEC *spec) {
    field->value_type = spec->valueType;
    field->flags = spec->flags & 0x3D3F;
    field->keyword_kind = keywordKind(spec->flags);
    if (field->keyword_kind != ZKKEYWORDS_NONE) field->keywords = spec->keywords;
    field->font = spec->font;
    GetFormat(&field->format, &spec->format.number, &spec->format.time,
              &spec->format.listSeparators);
    field->description = spec->description;
    const std::size_t length = strnlen(spec->name, spec->nameLength);
    const std::size_t copied = length < sizeof field->name - 1 ? length : sizeof field->name - 1;
    std::memcpy(field->name, spec->name, copied);
    field->name[copied] = '\0';
    if (database->options.fetchDesignFormula != 0) {
        field->default_formula = formulaText(spec, ZKI_FORMULA_DEFAULT);
        field->translation_formula = formulaText(spec, ZKI_FORMULA_TRANSLATION);
        field->validation_formula = formulaText(spec, ZKI_FORMULA_VALIDATION);
    }
}

bool oldCaller(const SESSION *session) {
    return session->interfaceVersion < kVersionLongFieldNames;
}

std::size_t recordSize(const SESSION *session) {
    return oldCaller(session) ? sizeof(ZKIFIELDOLD) : sizeof(ZKFIELD);
}

void fill(const SESSION *session, const DATABASE *database, ZKFIELD *field, FIELDSPEC *spec) {
    if (oldCaller(session))
        fillRecord(database, reinterpret_cast<ZKIFIELDOLD *>(field), spec);
    else
        fillRecord(database, field, spec);
}

// The form's spec, else the subform's: ZKFAIL_INVALID_FORM when neither. Running out of memory
// and a damaged form (ZKFAIL_BAD_FORMAT) are reported as they are.
uint32_t formOrSubform(SESSION *session, DATABASE *database, NOTEID noteId, FORMSPEC **spec) {
    const uint32_t form = _ZKIFormGetSpec(session, database, noteId, nullptr, spec);
    if (form == ZKSUCCESS || ZKIRanOutOfMemory(form) || form == ZKFAIL_BAD_FORMAT) return form;
    const uint32_t subform = ZKISubformGetSpec(database, noteId, spec);
    if (subform == ZKSUCCESS || ZKIRanOutOfMemory(subform) || subform == ZKFAIL_BAD_FORMAT)
        return subform;
    return ZKFAIL_INVALID_FORM;
}

// The field of that name (equal length, letter case aside), through inserted subforms while
// their fields are read.
FIELDSPEC *findField(const FORMSPEC *spec, const char *name, std::size_t length) {
    const bool withSubforms = spec->database->options.readSubformFields != 0;
    for (uint32_t i = 0; i < spec->entryCount; ++i) {
        FIELDSPEC *entry = &spec->entries[i];
        if (entry->subform != nullptr) {
            if (!withSubforms) continue;
            if (FIELDSPEC *found = findField(entry->subform, name, length)) return found;
        } else if (entry->nameLength == length && strncasecmp(entry->name, name, length) == 0) {
            return entry;
        }
    }
    return nullptr;
}

// The start of the field calls after the frame: the caller's record (of the caller's layout;
// none for the count) cleared, its database record and the spec of the form or subform.
uint32_t findSpec(SESSION *session, ZKHANDLE handle, NOTEID noteId, ZKFIELD *field,
                  DATABASE **database, FORMSPEC **spec) {
    const std::size_t size = field != nullptr ? recordSize(session) : 0;
    if (const uint32_t status = ZKIDesignCallStart(session, handle, field, size, database);
        status != ZKSUCCESS)
        return status;
    return formOrSubform(session, *database, noteId, spec);
}

}  // namespace

extern "C" {

uint32_t ZKFieldGetCount(ZKHANDLE handle, NOTEID noteId) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
        DATABASE *database = nullptr;
        FORMSPEC *spec = nullptr;
        if (ZKError(findSpec(session, handle, noteId, nullptr, &database, &spec)) != ZKSUCCESS)
            return 0;
        return ZKIFormSpecFieldCount(spec);
    });
}

ZKSTATUS ZKFieldList(ZKHANDLE handle, NOTEID noteId, uint32_t mode, ZKFIELD *field) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        if (field == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        DATABASE *database = nullptr;
        FORMSPEC *spec = nullptr;
        if (const uint32_t status = findSpec(session, handle, noteId, field, &database, &spec);
            status != ZKSUCCESS)
            return ZKError(status);
        if (const uint32_t status = ListIterate(mode, &spec->fieldPosition, spec->totalFields);
            status != ZKSUCCESS)
            return ZKError(status);
        FIELDSPEC *found = ZKIFormSpecGetFieldSpec(spec, spec->fieldPosition);
        if (found == nullptr) return ZKError(ZKFAIL_END_OF_DATA);
        fill(session, database, field, found);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKFieldFetch(ZKHANDLE handle, NOTEID noteId, const char *name, ZKFIELD *field) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        if (name == nullptr || name[0] == '\0' || field == nullptr)
            return ZKError(ZKFAIL_NULL_PARAMETER);
        // The name may be the record's own, which is cleared next; reading the form may use the
        // session's scratch buffer, so the copy is kept here. No field name is this long.
        char wanted[256];
        const std::size_t length = strnlen(name, sizeof wanted);
        if (length == sizeof wanted) return ZKError(ZKFAIL_INVALID_FIELD);
        std::memcpy(wanted, name, length + 1);
        DATABASE *database = nullptr;
        FORMSPEC *spec = nullptr;
        if (const uint32_t status = findSpec(session, handle, noteId, field, &database, &spec);
            status != ZKSUCCESS)
            return ZKError(status);
        FIELDSPEC *found = findField(spec, wanted, length);
        if (found == nullptr) return ZKError(ZKFAIL_INVALID_FIELD);
        fill(session, database, field, found);
        return ZKSUCCESS;
    });
}

}  // extern "C"
