/* Mail messages, mail files and the router. Every call is thread-safe. */
#ifndef VANTRA_VMAIL_H
#define VANTRA_VMAIL_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

VANTRA_EXTERN_C_END

#endif
