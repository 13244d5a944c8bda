// The platform's table of loaded libraries. Module handles are small ids (1..65535), so they fit
// the 16-bit module fields of callers on every host; 0 stands for the platform itself. A freed
// id is given out again only after the ids above it have been used.
#pragma once

#include <cstdint>
#include <string>

#include "vantra/vtypes.h"

namespace vantra::loader {

// Loads the library file `path` and gives its handle and, when `entry` is not null, its filter
// entry point (null when it has none). VERR_LIB_NOT_FOUND, VERR_LIB_LOAD, VERR_HANDLES_FULL.
VSTATUS loadModule(const std::string &path, VHMODULE &module, void **entry);

// A handle for the running program itself (its exported symbols).
VSTATUS openProgramModule(VHMODULE &module);

// Unloads; VERR_INVALID_HANDLE for an unknown handle.
VSTATUS freeModule(VHMODULE module);

// The text `id` of the module's string table (its exported VantraModuleString); false when the
// module is unknown, has no table or no text for `id`.
bool moduleString(VHMODULE module, uint16_t id, std::string &text);

}  // namespace vantra::loader
