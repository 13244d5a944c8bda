// The body of a forwarded message: the source document shown through its form.
#pragma once

#include <cstdint>

#include "zkdoc/document.h"

extern "C" {

// Writes the source document, rendered through the form it is bound to, as the message's "Body".
// ZKFAIL_FORM_UNAVAIL when the source is bound to no form. Not reported.
uint32_t ZKIMailForwardBody(SESSION *session, DOCUMENT *source, DOCUMENT *message);

}  // extern "C"
