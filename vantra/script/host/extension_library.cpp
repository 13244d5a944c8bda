// Loading extension libraries: dlopen on UNIX, LoadLibrary on Windows.
#include "engine_instance.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vantra::script {

#if defined(_WIN32)
// Returns null on failure, and only then writes `problem`.
void *openExtensionLibrary(const std::string &path, std::string &problem) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (module == nullptr) problem = "cannot load " + path + " (error " + std::to_string(::GetLastError()) + ")";
    return reinterpret_cast<void *>(module);
}

void *findExtensionSymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeExtensionLibrary(void *library) {
    ::FreeLibrary(static_cast<HMODULE>(library));
}
#else
void *openExtensionLibrary(const std::string &path, std::string &problem) {
    // RTLD_NOW makes an unresolved symbol fail here instead of in a later call; RTLD_LOCAL keeps
    // the symbols of one extension from resolving those of another.
    void *library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *why = ::dlerror();
        problem = why != nullptr ? why : "cannot load " + path;
    }
    return library;
}

void *findExtensionSymbol(void *library, const char *name) {
    return ::dlsym(library, name);
}

// Function pointers taken from the library, such as its message procedure, must not be called
// after this.
void closeExtensionLibrary(void *library) {
    ::dlclose(library);
}
#endif

}  // namespace vantra::script
