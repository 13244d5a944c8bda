// Stands in for the forwarded body until documents can be rendered through their forms as rich
// text: a forward is refused rather than sent without the document it forwards.
#include "zkmail/mail_forward.h"

extern "C" {

uint32_t ZKIMailForwardBody(SESSION * /*session*/, DOCUMENT *source, DOCUMENT * /*message*/) {
    if (source->boundForm == nullptr) return ZKFAIL_FORM_UNAVAIL;
    return ZKFAIL_NO_ACTION;
}

}  // extern "C"
