// OSLoadLibrary and OSFreeLibrary: libraries loaded by name over the dynamic loader.
#include <string>

#include "loader/library_path.h"
#include "loader/module_table.h"
#include "runtime/call_boundary.h"
#include "vantra/vloader.h"
#include "vantra/vstatus.h"

extern "C" {

VSTATUS OSLoadLibrary(const char *name, uint32_t flags, VHMODULE *module, void **entry) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Cleared before any check, so a refused call leaves 0 and null in whichever outputs were
        // given.
        if (module != nullptr) *module = 0;
        if (entry != nullptr) *entry = nullptr;
        // The module output is required, as its id is what OSFreeLibrary needs later; entry may be
        // null when the caller has no use for it. Flags must be 0.
        if (module == nullptr || flags != 0) return VERR_BAD_PARAM;
        std::string path;
        VSTATUS status = vantra::loader::libraryPath(name, path);
        if (status != VNOERROR) return status;
        return vantra::loader::loadModule(path, *module, entry);
    });
}

VSTATUS OSFreeLibrary(VHMODULE module) {
    return vantra::callBoundary([&]() -> VSTATUS { return vantra::loader::freeModule(module); });
}

}  // extern "C"
