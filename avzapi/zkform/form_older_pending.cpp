// Stands in for the older form records until the unit of older record layouts serves them: a
// caller built before ZKI_VERSION_FORM_RECORD is refused rather than given a record of the wrong
// size.
#include "zkform/form_older.h"

extern "C" {

std::size_t BCKWFormOldSize(uint32_t /*version*/) {
    return 0;
}

uint32_t BCKWFormGetOldFORMFromSpec(uint32_t /*version*/, FORMSPEC * /*spec*/, void * /*form*/,
                                    uint32_t /*fetchFormula*/) {
    return ZKFAIL_NO_ACTION;
}

uint32_t BCKWFormCreateSpecFromOld(SESSION * /*session*/, uint32_t /*version*/,
                                   DATABASE * /*database*/, const void * /*form*/,
                                   FORMSPEC **spec) {
    *spec = nullptr;
    return ZKFAIL_NO_ACTION;
}

}  // extern "C"
