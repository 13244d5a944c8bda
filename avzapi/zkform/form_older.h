// The older ZKFORM layouts of callers built before ZKI_VERSION_FORM_RECORD (form_older.cpp), which
// the form calls choose here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zkform/formspec.h"
#include "zkmeta/older_records.h"

// Callers from this interface version on exchange the current ZKFORM.
inline constexpr uint32_t ZKI_VERSION_FORM_RECORD = ZKI_VERSION_NEW_LAYOUTS;

#if defined(_WIN32)
#pragma pack(push, 1)
#endif
// The older form record: flags, type, versioning, background colour, window-title formula and the
// names; no version trigger, conflict action or open setting.
template <std::size_t Name, std::size_t Menu>
struct ZKIOLDFORM {
    uint32_t flags;
    int32_t type;
    int32_t versioning;
    uint32_t backgroundColor;
    char *windowTitleFormula;
    char name[Name];
    char menuName[Menu];
    char cascadeName[Menu];
};
#if defined(_WIN32)
#pragma pack(pop)
#endif

static_assert(sizeof(void *) != 4 ||
              (sizeof(ZKIOLDFORM<ZKMAXLEN_DESIGN_NAME, ZKMAXLEN_MENU_NAME>) == 280 &&
               sizeof(ZKIOLDFORM<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU>) == 152));

extern "C" {

// The size of the caller's older form record.
std::size_t BCKWFormOldSize(uint32_t version);
// Fills the caller's older record (cleared) from a spec; the window-title formula only with
// `fetchFormula`. Returns 0 or a status.
uint32_t BCKWFormGetOldFORMFromSpec(uint32_t version, FORMSPEC *spec, void *form,
                                    uint32_t fetchFormula);
// A temporary spec from the caller's older record, validated as such a record is. *spec is null
// after a failure.
uint32_t BCKWFormCreateSpecFromOld(SESSION *session, uint32_t version, DATABASE *database,
                                   const void *form, FORMSPEC **spec);

}  // extern "C"
