// The public form and subform records filled from their specs, and the record a new form starts
// from.
#include <cstring>

#include "zkform/formspec.h"
#include "zkmeta/design.h"
#include "zktext/kmbcs_split.h"

namespace {

// The ZKFORMF_ bits a caller sees: the platform's first flag word's kept bits and the library's.
constexpr uint32_t kFormFlagsMask = 0x1F3F73;

}  // namespace

extern "C" {

const ZKFORM ZKFORM_DEFAULT = {
    0,              // flags
    0,              // type: document
    0,              // versioning: none
    0,              // version trigger
    0,              // conflict action: create
    0,              // open flags
    ZKCOLOR_WHITE,  // background colour
    nullptr,        // window-title formula
    "",             // name
    "",             // menu name
    "",             // cascade name
};

const char *ZKIFormWindowTitleText(FORMSPEC *spec) {
    if (spec->windowTitleText == nullptr && spec->windowTitleFormula != nullptr)
        FetchDesignFormula(spec->windowTitleFormula, &spec->windowTitleText, 0);
    return spec->windowTitleText;
}

uint32_t ZKIFormGetFORMFromSpec(FORMSPEC *spec, ZKFORM *form) {
    form->flags = ((spec->platformFlags & 0xFFFF) | spec->libraryFlags) & kFormFlagsMask;
    uint32_t value = 0;
    ZKIFormTranslateType(1, &value, &spec->platformFlags);
    form->type = static_cast<int32_t>(value);
    ZKIFormTranslateUpdate(1, &value, &spec->platformFlags);
    form->versioning = static_cast<int32_t>(value);
    if (form->versioning >= 1) {
        ZKIFormTranslateUpdateTrigger(1, &value, &spec->platformFlags);
        form->versionTrigger = static_cast<int32_t>(value);
    }
    ZKIFormTranslateOpen(1, &form->openFlags, &spec->platformFlags);
    form->conflictAction = static_cast<int32_t>(spec->conflictAction);
    form->backgroundColor = spec->background;
    ZKICopyTextCut(form->name, spec->name, ZKI_DESIGN_NAME_MAX);
    ZKICopyTextCut(form->menuName, spec->menu, ZKI_MENU_NAME_MAX);
    ZKICopyTextCut(form->cascadeName, spec->cascade, ZKI_MENU_NAME_MAX);
    if (spec->database->options.fetchDesignFormula != 0)
        form->windowTitleFormula = const_cast<char *>(ZKIFormWindowTitleText(spec));
    return ZKSUCCESS;
}

uint32_t ZKISubformGetSUBFORMFromSpec(const FORMSPEC *spec, ZKSUBFORM *subform) {
    subform->flags = spec->libraryFlags;
    ZKICopyTextCut(subform->name, spec->name, ZKI_DESIGN_NAME_MAX);
    ZKICopyTextCut(subform->menuName, spec->menu, ZKI_MENU_NAME_MAX);
    return ZKSUCCESS;
}

}  // extern "C"
