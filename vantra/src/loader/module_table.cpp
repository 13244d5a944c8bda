/*
 * Loads library files and keeps their system handles in one process-wide table, under the 16-bit
 * ids that callers hold instead. A file is checked, opened and searched for its entry point
 * without the lock, which is then taken to enter the handle. From there the table owns the handle
 * until freeModule takes it out and closes it.
 */
#include "loader/module_table.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "loader/shared_library.h"
#include "vantra/vloader.h"
#include "vantra/vstatus.h"

namespace vantra::loader {

namespace {

using StringTableFunction = const char *(*)(unsigned);

struct ModuleTable {
    // Recursive: a library's string function may itself load a library.
    std::recursive_mutex mutex;
    std::map<uint16_t, void *> modules;  // id -> handle of the loaded library
    uint16_t lastId = 0;
};

ModuleTable &table() {
    static ModuleTable *const instance = new ModuleTable;  // outlives other units' destructors
    return *instance;
}

// The next free id after the last one given out, wrapping round and skipping 0.
bool takeId(ModuleTable &t, void *handle, VHMODULE &module) {
    // With all 65535 ids in use the search below would never end.
    if (t.modules.size() >= 0xFFFF) return false;
    uint16_t id = t.lastId;
    // If the last id was 65535 and 1 is still in use, the next one is 2.
    do id = static_cast<uint16_t>(id == 0xFFFF ? 1 : id + 1);
    while (t.modules.count(id) != 0);
    t.lastId = id;
    t.modules.emplace(id, handle);
    module = id;
    return true;
}

VSTATUS enter(void *handle, VHMODULE &module) {
    ModuleTable &t = table();
    std::lock_guard<std::recursive_mutex> guard(t.mutex);
    if (!takeId(t, handle, module)) {
        // Without an id nobody could free this handle later, so it is closed here.
        closeLibrary(handle);
        return VERR_HANDLES_FULL;
    }
    return VNOERROR;
}

}  // namespace

VSTATUS loadModule(const std::string &path, VHMODULE &module, void **entry) {
    module = 0;
    if (entry != nullptr) *entry = nullptr;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? VERR_LIB_NOT_FOUND : VERR_LIB_LOAD;
    // Directories and other special files are refused before the system loader sees them.
    if (!S_ISREG(st.st_mode)) return VERR_LIB_LOAD;
    void *handle = openLibrary(path);
    if (handle == nullptr) return VERR_LIB_LOAD;
    // Looked up before the handle is entered, because once it has an id another thread could free
    // it. A library without the symbol still loads.
    void *found = findSymbol(handle, VLIB_FILTER_ENTRY);
    VSTATUS status = enter(handle, module);
    if (status == VNOERROR && entry != nullptr) *entry = found;
    return status;
}

VSTATUS openProgramModule(VHMODULE &module) {
    module = 0;
    void *handle = openProgram();
    if (handle == nullptr) return VERR_LIB_LOAD;
    return enter(handle, module);
}

VSTATUS freeModule(VHMODULE module) {
    void *handle = nullptr;
    {
        ModuleTable &t = table();
        std::lock_guard<std::recursive_mutex> guard(t.mutex);
        auto found = t.modules.find(module);
        if (found == t.modules.end()) return VERR_INVALID_HANDLE;
        handle = found->second;
        t.modules.erase(found);
    }
    // Closed after the lock is released, since unloading can run the library's own cleanup code.
    // The id is already gone, so a second free finds nothing.
    closeLibrary(handle);
    return VNOERROR;
}

bool moduleString(VHMODULE module, uint16_t id, std::string &text) {
    ModuleTable &t = table();
    // Held while the library's text is copied, so a concurrent free cannot unload it meanwhile.
    std::lock_guard<std::recursive_mutex> guard(t.mutex);
    auto found = t.modules.find(module);
    if (found == t.modules.end()) return false;
    void *symbol = findSymbol(found->second, VLIB_STRING_TABLE);
    if (symbol == nullptr) return false;
    const char *value = reinterpret_cast<StringTableFunction>(symbol)(id);
    if (value == nullptr) return false;
    text = value;
    return true;
}

}  // namespace vantra::loader
