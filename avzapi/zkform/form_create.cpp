// A caller's form or subform record checked and turned into the temporary spec from which the
// new design note is written.
#include <cstdlib>
#include <cstring>

#include "zkform/form_create.h"
#include "zkmeta/design.h"

namespace {

// The platform's form flag bits a caller sets directly, and the library's own bits.
constexpr uint32_t kPlatformFormFlags = 0x3F73;
constexpr uint32_t kLibraryFormFlags = 0x1F0000;
constexpr uint32_t kSubformFlags =
    ZKSUBFORMF_SUBFORM_DIALOG | ZKSUBFORMF_NEW_FORM_PROMPT | ZKSUBFORMF_HIDDEN_R3;
// Every design form record carries this bit in its first flag word.
constexpr uint32_t kFormRecordBit = 0x0080;

bool inRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// A record's text field holds its NUL within the field.
template <std::size_t N>
bool terminated(const char (&text)[N]) {
    return strnlen(text, N) < N;
}

// The title of the record's names checked into the session's scratch buffer, and no design note
// of the kind taking the name.
uint32_t checkTitle(SESSION *session, DATABASE *database, uint32_t kind, const char *name,
                    const char *menu, const char *cascade) {
    if (const uint32_t status = ZKIDesignNoteMakeName(name, menu, cascade, session->scratch);
        status != ZKSUCCESS)
        return status;
    if (_ZKIDesignNoteIsVIFNameUnique(session, database, kind, name, menu, cascade) == 0)
        return ZKFAIL_DUPLICATE;
    return ZKSUCCESS;
}

// A malloc'd copy of a non-empty text into `copy` (left null for an empty one).
bool copyIfGiven(const char *text, char **copy) {
    if (text == nullptr || text[0] == '\0') return true;
    *copy = strdup(text);
    return *copy != nullptr;
}

FORMSPEC *newSpec(DATABASE *database, uint32_t kind) {
    auto *spec = static_cast<FORMSPEC *>(std::calloc(1, sizeof(FORMSPEC)));
    if (spec == nullptr) return nullptr;
    spec->database = database;
    spec->kind = kind;
    return spec;
}

// The names of the record into the spec; false when out of memory.
bool copyNames(FORMSPEC *spec, const char *name, const char *menu, const char *cascade) {
    if (!copyIfGiven(name, &spec->name) || !copyIfGiven(menu, &spec->menu) ||
        !copyIfGiven(cascade, &spec->cascade))
        return false;
    spec->nameLength = static_cast<uint16_t>(spec->name != nullptr ? std::strlen(spec->name) : 0);
    return true;
}

}  // namespace

extern "C" {

uint32_t _ZKIFormValidateFORM(SESSION *session, DATABASE *database, const ZKFORM *form) {
    if (!terminated(form->name) || !terminated(form->menuName) || !terminated(form->cascadeName))
        return ZKFAIL_OVERFLOW;
    if (const uint32_t status = checkTitle(session, database, ZKIDESIGN_FORM, form->name,
                                           form->menuName, form->cascadeName);
        status != ZKSUCCESS)
        return status;
    if (!inRange(form->type, 0, 2) || !inRange(form->versioning, 0, 3) ||
        !inRange(form->versionTrigger, 0, 2) || !inRange(form->conflictAction, 0, 1))
        return ZKFAIL_ILLEGAL_ENUM;
    return ZKSUCCESS;
}

uint32_t _ZKIFormCreateSpec(SESSION *session, DATABASE *database, const ZKFORM *form,
                            FORMSPEC **made) {
    *made = nullptr;
    if (const uint32_t status = _ZKIFormValidateFORM(session, database, form); status != ZKSUCCESS)
        return status;
    FORMSPEC *spec = newSpec(database, ZKIDESIGN_FORM);
    if (spec == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    spec->platformFlags = form->flags & kPlatformFormFlags;
    spec->libraryFlags = form->flags & kLibraryFormFlags;
    // The values were checked above, so the tables cannot refuse them.
    uint32_t value = static_cast<uint32_t>(form->type);
    ZKIFormTranslateType(2, &value, &spec->platformFlags);
    value = static_cast<uint32_t>(form->versioning);
    ZKIFormTranslateUpdate(2, &value, &spec->platformFlags);
    value = form->openFlags;
    ZKIFormTranslateOpen(2, &value, &spec->platformFlags);
    if (form->versioning >= 1 && form->versionTrigger != 0) {
        value = static_cast<uint32_t>(form->versionTrigger);
        ZKIFormTranslateUpdateTrigger(2, &value, &spec->platformFlags);
    }
    spec->conflictAction = static_cast<uint32_t>(form->conflictAction);
    spec->background = static_cast<uint16_t>(form->backgroundColor);
    if (!copyNames(spec, form->name, form->menuName, form->cascadeName) ||
        !copyIfGiven(form->windowTitleFormula, &spec->windowTitleText)) {
        ClearForm(spec);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    *made = spec;
    return ZKSUCCESS;
}

uint32_t _ZKISubformValidateSUBFORM(SESSION *session, DATABASE *database,
                                    const ZKSUBFORM *subform) {
    if (!terminated(subform->name) || !terminated(subform->menuName)) return ZKFAIL_OVERFLOW;
    return checkTitle(session, database, ZKIDESIGN_SUBFORM, subform->name, subform->menuName,
                      nullptr);
}

uint32_t _ZKISubformCreateSpec(SESSION *session, DATABASE *database, const ZKSUBFORM *subform,
                               FORMSPEC **made) {
    *made = nullptr;
    if (const uint32_t status = _ZKISubformValidateSUBFORM(session, database, subform);
        status != ZKSUCCESS)
        return status;
    FORMSPEC *spec = newSpec(database, ZKIDESIGN_SUBFORM);
    if (spec == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    spec->platformFlags = kFormRecordBit;
    spec->background = ZKCOLOR_WHITE;
    spec->libraryFlags = subform->flags & kSubformFlags;
    if (!copyNames(spec, subform->name, subform->menuName, nullptr)) {
        ClearForm(spec);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    *made = spec;
    return ZKSUCCESS;
}

}  // extern "C"
