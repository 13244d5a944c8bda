// The file search of VSFSearch: the databases and directories below a directory handle, each
// handed to the callback with a summary buffer ("$Path", "$Type", "$Info"; vantra/vsearch.h).
// VSFSearch itself lives with the note search (formula/search_calls.cpp), which calls this
// through the directory-search service this unit registers when the library loads.
#pragma once

#include "vantra/vsearch.h"

namespace vantra::search {

VSTATUS searchDirectory(VHANDLE directory, const void *formula, uint16_t searchFlags,
                        uint16_t fileClass, const TIMEDATE *since, VSEARCHPROC callback,
                        void *context, TIMEDATE *until);

}  // namespace vantra::search
