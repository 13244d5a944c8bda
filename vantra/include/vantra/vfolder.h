/* Folders: view-class design notes that hold the documents added to them. Every call is thread-safe. */
#ifndef VANTRA_VFOLDER_H
#define VANTRA_VFOLDER_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

VANTRA_EXTERN_C_END

#endif
