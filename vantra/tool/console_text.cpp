/*
 * Delivers the program's arguments as UTF-8 strings. On Windows each wide argument is converted in
 * two passes, one to measure and one to fill, after the streams and console are set up; elsewhere
 * argv is copied unchanged.
 */
#include "console_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "os/windows_api.h"
// After <windows.h>, which it needs.
#include <shellapi.h>
#endif

namespace vtool {

#if defined(_WIN32)
namespace {

std::string toUtf8(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The size includes the terminating NUL, so 1 is an empty text and 0 a failed conversion; both
    // give an empty string.
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size) - 1);  // without the terminating NUL
    return out;
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char **argv) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);  // fails harmlessly when the output is no console
    SetConsoleCP(CP_UTF8);
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // If the wide command line splits into another number of arguments than argc, the narrow ones
    // are used, so the result has argc elements either way.
    if (wide != nullptr && count == argc) {
        for (int i = 0; i < count; ++i) args.push_back(toUtf8(wide[i]));
    } else {
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    }
    if (wide != nullptr) LocalFree(wide);
    return args;
}

#else

std::vector<std::string> utf8Arguments(int argc, char **argv) {
    return std::vector<std::string>(argv, argv + argc);
}

#endif

}  // namespace vtool
