#include "store/db_path.h"

#include <cstring>
#include <vector>

#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra::store {

namespace {

// Splits at '/' and '\', folding "." and empty components and applying ".." lexically. False when
// ".." would climb above the start, unless `clampAtStart` (the root's ".." is the root).
bool normalise(std::string_view path, std::vector<std::string> &components, bool clampAtStart) {
    std::string current;
    auto flush = [&]() -> bool {
        if (current.empty() || current == ".") {
        } else if (current == "..") {
            if (!components.empty())
                components.pop_back();
            else if (!clampAtStart)
                return false;
        } else {
            components.push_back(current);
        }
        current.clear();
        return true;
    };
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!flush()) return false;
        } else {
            current += c;
        }
    }
    return flush();
}

std::string join(std::string_view base, const std::vector<std::string> &components) {
    std::string out(base);
    for (const std::string &c : components) {
        if (out.empty() || out.back() != '/') out += '/';
        out += c;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

std::string dataDirectoryPath() {
    char buffer[VMAXPATH];
    uint16_t length = OSGetDataDirectory(buffer);
    return std::string(buffer, length);
}

VSTATUS resolveDatabasePath(const char *path, std::string &absolute) {
    absolute.clear();
    if (path == nullptr) return VERR_BAD_PARAM;
    std::string_view text(path);
    if (text.find("!!") != std::string_view::npos) return VERR_DB_NO_SERVER;
    std::vector<std::string> components;
    if (!text.empty() && (text.front() == '/' || text.front() == '\\')) {
        // An absolute path names what it names; ".." above the root stays at the root.
        normalise(text, components, true);
        absolute = join("/", components);
        return VNOERROR;
    }
    std::string data = dataDirectoryPath();
    if (data.empty()) return VERR_NOT_INITIALIZED;
    if (!normalise(text, components, false)) return VERR_DB_PATH_OUTSIDE;
    absolute = join(data, components);
    return VNOERROR;
}

std::string pathForCallers(const std::string &absolute) {
    std::string data = dataDirectoryPath();
    if (!data.empty() && absolute.size() > data.size() + 1 &&
        absolute.compare(0, data.size(), data) == 0 && absolute[data.size()] == '/')
        return absolute.substr(data.size() + 1);
    return absolute;
}

}  // namespace vantra::store
