// The older ZKFORM layouts of callers built before ZKI_VERSION_FORM_RECORD: filled from a form's
// spec, and turned into a temporary spec through the current record after the older checks.
#include <cstring>

#include "zkform/form_create.h"
#include "zkform/form_older.h"
#include "zkmeta/design.h"
#include "zkmeta/older_records.h"

namespace {

// The platform's form flag bits and the library's bits an older record carries.
constexpr uint32_t kOldPlatformFlags = 0x3F73;
constexpr uint32_t kOldLibraryFlags =
    ZKFORMF_USES_VALIDATION | ZKFORMF_NO_COMPOSE_MENU | ZKFORMF_NO_QUERY_FORM;

bool olderInRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

}  // namespace

extern "C" {

std::size_t BCKWFormOldSize(uint32_t version) {
    return version < ZKI_VERSION_LONG_NAMES
               ? sizeof(ZKIOLDFORM<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU>)
               : sizeof(ZKIOLDFORM<ZKMAXLEN_DESIGN_NAME, ZKMAXLEN_MENU_NAME>);
}

uint32_t BCKWFormGetOldFORMFromSpec(uint32_t version, FORMSPEC *spec, void *record,
                                    uint32_t fetchFormula) {
    ZKIWithOlderLayout<ZKIOLDFORM>(version, record, [&](auto &form) {
        form.flags =
            (spec->platformFlags & kOldPlatformFlags) | (spec->libraryFlags & kOldLibraryFlags);
        uint32_t value = 0;
        ZKIFormTranslateType(1, &value, &spec->platformFlags);
        form.type = static_cast<int32_t>(value);
        ZKIFormTranslateUpdate(1, &value, &spec->platformFlags);
        form.versioning = static_cast<int32_t>(value);
        form.backgroundColor = spec->background;
        ZKICopyIntoField(form.name, spec->name);
        ZKICopyIntoField(form.menuName, spec->menu);
        ZKICopyIntoField(form.cascadeName, spec->cascade);
        if (fetchFormula != 0)
            form.windowTitleFormula = const_cast<char *>(ZKIFormWindowTitleText(spec));
    });
    return ZKSUCCESS;
}

uint32_t BCKWFormCreateSpecFromOld(SESSION *session, uint32_t version, DATABASE *database,
                                   const void *record, FORMSPEC **spec) {
    *spec = nullptr;
    // The older checks first, in their order; the current record they become passes the current
    // ones.
    ZKFORM current = ZKFORM_DEFAULT;
    const uint32_t status = ZKIWithOlderLayout<ZKIOLDFORM>(
        version, const_cast<void *>(record), [&](auto &form) -> uint32_t {
            if (const uint32_t checked =
                    ZKIOlderTitleCheck(session, database, ZKIDESIGN_FORM, form);
                checked != ZKSUCCESS)
                return checked;
            if (!olderInRange(form.type, 0, 2) || !olderInRange(form.versioning, 0, 2))
                return ZKFAIL_ILLEGAL_ENUM;
            current.flags = form.flags & (kOldPlatformFlags | kOldLibraryFlags);
            current.type = form.type;
            current.versioning = form.versioning;
            current.backgroundColor = form.backgroundColor;
            current.windowTitleFormula = form.windowTitleFormula;
            ZKICopyIntoField(current.name, form.name);
            ZKICopyIntoField(current.menuName, form.menuName);
            ZKICopyIntoField(current.cascadeName, form.cascadeName);
            return ZKSUCCESS;
        });
    if (status != ZKSUCCESS) return status;
    return _ZKIFormCreateSpec(session, database, &current, spec);
}

}  // extern "C"
