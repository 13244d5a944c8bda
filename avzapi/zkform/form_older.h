// The older ZKFORM layouts of callers built before ZKI_VERSION_FORM_RECORD: the form calls choose
// them here, and the unit of older record layouts serves them (form_older_pending.cpp stands in
// until it does, refusing such callers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zkform/formspec.h"

// Callers from this interface version on exchange the current ZKFORM.
inline constexpr uint32_t ZKI_VERSION_FORM_RECORD = 0x40000;

extern "C" {

// The size of the caller's older form record (0: none is served yet).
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
