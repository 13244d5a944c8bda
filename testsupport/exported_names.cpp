#include "testsupport/exported_names.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace archivon_test {

#if defined(_WIN32)
// The names in the DLL's export table, read from the module mapped as an image without running
// any of its code or loading what it imports.
std::set<std::string> exportedSymbols(const std::string &path) {
    std::set<std::string> names;
    const std::wstring wide = std::filesystem::u8path(path).wstring();
    HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (module == nullptr) return names;
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &table =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (table.VirtualAddress != 0) {
        const auto *exports =
            reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + table.VirtualAddress);
        const auto *nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
        for (DWORD i = 0; i < exports->NumberOfNames; ++i)
            names.insert(reinterpret_cast<const char *>(base + nameRvas[i]));
    }
    ::FreeLibrary(module);
    return names;
}
#else
std::set<std::string> exportedSymbols(const std::string &path) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        // "address type name"; the symbols of the sanitizer runtime's bookkeeping are not ours,
        // nor is the name of a symbol version node (an absolute symbol, "A").
        if (fields >> address >> type >> name && type != "A" && name.rfind("__odr_asan", 0) != 0 &&
            name.rfind("__asan", 0) != 0)
            names.insert(name.substr(0, name.find('@')));
    }
    return names;
}
#endif

namespace {

std::string fileText(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names declared with `marker`; `callsOnly` keeps the functions.
std::set<std::string> declaredNames(const std::string &directory, const std::string &marker,
                                    bool callsOnly) {
    std::set<std::string> names;
    // The declared name is the last identifier before "(" (a call) or ";" (data).
    const std::regex declaration(
        marker + (callsOnly ? R"(\s+[^;(){}]*?\b(\w+)\s*[(])" : R"(\s+[^;(){}]*?\b(\w+)\s*[(;])"));
    const std::regex comment(R"(/\*[\s\S]*?\*/|//[^\n]*)");
    for (const auto &entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() != ".h") continue;
        const std::string code = std::regex_replace(fileText(entry.path()), comment, " ");
        for (std::sregex_iterator it(code.begin(), code.end(), declaration), end; it != end; ++it) {
            const std::string name = (*it)[1];
            if (name != "__declspec" && name != "__attribute__") names.insert(name);
        }
    }
    return names;
}

}  // namespace

std::set<std::string> declaredPublicNames(const std::string &directory, const std::string &marker) {
    return declaredNames(directory, marker, false);
}

std::set<std::string> declaredPublicCalls(const std::string &directory, const std::string &marker) {
    return declaredNames(directory, marker, true);
}

std::set<std::string> callsOutsideTheBoundary(const std::string &sourceDirectory,
                                              const std::set<std::string> &calls) {
    // A definition: a line that starts at the margin with the declarator (no statement: no '=' or
    // bracket before the name), the parameters, then the body.
    const std::regex definition(
        R"((?:^|\n)(?=[A-Za-z_])[^\n;(){}#/=]*?\b(\w+)\(([^;{}]*?)\)\s*\{)");
    const std::regex guarded(R"(^\s*(?:return\s+)?[\w:]*Boundary\()");
    std::set<std::string> defined, outside;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(sourceDirectory)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".cpp" || name.find("test.cpp") != std::string::npos)
            continue;
        const std::string code = fileText(entry.path());
        for (std::sregex_iterator it(code.begin(), code.end(), definition), end; it != end; ++it) {
            const std::string call = (*it)[1];
            if (!calls.count(call)) continue;
            defined.insert(call);
            const auto body = code.begin() + (it->position(0) + it->length(0));
            if (!std::regex_search(body, code.end(), guarded,
                                   std::regex_constants::match_continuous))
                outside.insert(call);
        }
    }
    for (const std::string &call : calls)
        if (!defined.count(call)) outside.insert(call);
    return outside;
}

}  // namespace archivon_test
