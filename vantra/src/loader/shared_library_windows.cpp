#if defined(_WIN32)
#include "os/windows_api.h"

#include <cstring>

#include "loader/shared_library.h"
#include "os/wide_path.h"

namespace vantra::loader {

namespace {

// The program's own module is never freed; its handle is told apart by value.
HMODULE programModule() {
    return ::GetModuleHandleW(nullptr);
}

}  // namespace

void *openLibrary(const std::string &path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return nullptr;
    // The library's own directory is searched for its dependencies, not the working directory.
    return ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void *openProgram() {
    return programModule();
}

void *findSymbol(void *library, const char *name) {
    FARPROC found = ::GetProcAddress(static_cast<HMODULE>(library), name);
    void *address = nullptr;
    static_assert(sizeof address == sizeof found, "a procedure address fits a data pointer");
    std::memcpy(&address, &found, sizeof address);
    return address;
}

void closeLibrary(void *library) {
    if (library != programModule()) ::FreeLibrary(static_cast<HMODULE>(library));
}

std::string programFile() {
    wchar_t buffer[32768];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, sizeof buffer / sizeof buffer[0]);
    if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return {};
    return utf8Path(std::wstring(buffer, length));
}

}  // namespace vantra::loader
#endif
