/* Full-text indexes and searches. Every call is thread-safe. */
#ifndef VANTRA_VFULLTEXT_H
#define VANTRA_VFULLTEXT_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

VANTRA_EXTERN_C_END

#endif
