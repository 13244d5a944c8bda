/*
 * Wraps the dlfcn calls and finds the program's file through the /proc/self/exe link.
 */
#if !defined(_WIN32)
#include <dlfcn.h>
#include <unistd.h>

#include "loader/shared_library.h"

namespace vantra::loader {

void *openLibrary(const std::string &path) {
    // RTLD_NOW makes unresolved functions fail the load instead of a later call.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *openProgram() {
    return ::dlopen(nullptr, RTLD_NOW);
}

void *findSymbol(void *library, const char *name) {
    return ::dlsym(library, name);
}

void closeLibrary(void *library) {
    ::dlclose(library);
}

std::string programFile() {
    char buffer[4096];
    // readlink adds no ending zero, so the returned length bounds the text.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace vantra::loader
#endif
