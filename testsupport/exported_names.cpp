#include "testsupport/exported_names.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace archivon_test {

std::set<std::string> exportedSymbols(const std::string &path) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        // "address type name"; the symbols of the sanitizer runtime's bookkeeping are not ours.
        if (fields >> address >> type >> name && name.rfind("__odr_asan", 0) != 0 &&
            name.rfind("__asan", 0) != 0)
            names.insert(name.substr(0, name.find('@')));
    }
    return names;
}

std::set<std::string> declaredPublicNames(const std::string &directory, const std::string &marker) {
    std::set<std::string> names;
    // The declared name is the last identifier before "(" (a call) or ";" (data).
    const std::regex declaration(marker + R"(\s+[^;(){}]*?\b(\w+)\s*[(;])");
    const std::regex comment(R"(/\*[\s\S]*?\*/|//[^\n]*)");
    for (const auto &entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = std::regex_replace(text.str(), comment, " ");
        for (std::sregex_iterator it(code.begin(), code.end(), declaration), end; it != end; ++it) {
            const std::string name = (*it)[1];
            if (name != "__declspec" && name != "__attribute__") names.insert(name);
        }
    }
    return names;
}

}  // namespace archivon_test
