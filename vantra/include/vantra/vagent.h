/* Agents: opening, running and capturing the output of a database's agents. Every call is thread-safe. */
#ifndef VANTRA_VAGENT_H
#define VANTRA_VAGENT_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

VANTRA_EXTERN_C_END

#endif
